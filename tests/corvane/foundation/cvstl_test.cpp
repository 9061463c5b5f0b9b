/*
 * Checks the container templates in cvstl.h, counting element lifetimes to prove ownership. ARRAY
 * keeps a table of pointers to heap elements, so elements never move; it grows to the larger of
 * double its capacity or what is needed, and destroys elements it removes. STRUCT_ARRAY holds its
 * values inline. SPARSE_ARRAY holds pointers with empty slots, reuses runs of them, and calls
 * Release before destroying an element.
 */
#include <gtest/gtest.h>

#include <vector>

#include "corvane/foundation/cvstl.h"

namespace {

// Counts constructions and destructions so each test can prove every
// element is released exactly once.
struct Counted {
  static int alive;
  static int destroyed;
  int value = 0;
  Counted() { ++alive; }
  Counted(const Counted& other) : value(other.value) { ++alive; }
  ~Counted() {
    --alive;
    ++destroyed;
  }
};
int Counted::alive = 0;
int Counted::destroyed = 0;

// The key that the Sort test orders Counted elements by.
int SortKey(const Counted& element) { return element.value; }

class CountedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Counted::alive = 0;
    Counted::destroyed = 0;
  }
  // alive returns to zero only if every construction, copies included, was matched by exactly one
  // destruction.
  void TearDown() override { EXPECT_EQ(Counted::alive, 0); }
};

// Indexing an ARRAY yields a pointer to the element, hence the arrow.
std::vector<int> Values(const ARRAY<Counted>& array) {
  std::vector<int> values;
  for (int i = 0; i < array.count; ++i) values.push_back(array[i]->value);
  return values;
}

void Number(ARRAY<Counted>& array) {
  for (int i = 0; i < array.count; ++i) array[i]->value = i;
}

}  // namespace

using ArrayTest = CountedTest;

TEST_F(ArrayTest, AddOfZeroAllocatesNothing) {
  ARRAY<Counted> array;
  EXPECT_EQ(array.Add(0), nullptr);
  EXPECT_EQ(array.items, nullptr);
  EXPECT_EQ(array.capacity, 0);
  EXPECT_STREQ(array.name, "NO NAME");
}

TEST_F(ArrayTest, GrowthAtLeastDoublesOrTakesWhatIsNeeded) {
  ARRAY<Counted> array;
  // The new capacity is the larger of twice the old capacity and the count needed. Add(2) gives
  // max(0, 2) = 2; Add(3) needs 5, which is more than 4, so 5; Add(1) needs 6, and 10 is larger.
  array.Add(2);
  EXPECT_EQ(array.capacity, 2);
  Counted* first_new = array.Add(3);
  EXPECT_EQ(array.capacity, 5);
  EXPECT_EQ(first_new, array[2]);
  array.Add(1);
  EXPECT_EQ(array.capacity, 10);
  EXPECT_EQ(array.count, 6);
}

TEST_F(ArrayTest, RemoveAtClosesTheGapAndDestroysOnce) {
  ARRAY<Counted> array;
  array.Add(5);
  Number(array);
  array.RemoveAt(1, 2);
  EXPECT_EQ(Values(array), (std::vector<int>{0, 3, 4}));
  EXPECT_EQ(Counted::destroyed, 2);
  array.RemoveAt(2, 1);  // the last element: nothing to move
  EXPECT_EQ(Values(array), (std::vector<int>{0, 3}));
  array.Reset();
  // Reset destroys the three elements left (2 + 3 = 5 in all) and frees the table.
  EXPECT_EQ(Counted::destroyed, 5);
  EXPECT_EQ(array.capacity, 0);
}

TEST_F(ArrayTest, InsertAtOpensRoomInTheMiddle) {
  ARRAY<Counted> array;
  array.Add(3);
  Number(array);
  // InsertAt returns the first inserted element. An index equal to the count appends.
  Counted* inserted = array.InsertAt(1, 2);
  inserted->value = 10;
  array[2]->value = 11;
  EXPECT_EQ(Values(array), (std::vector<int>{0, 10, 11, 1, 2}));
  array.InsertAt(5, 1)->value = 12;  // at the end
  EXPECT_EQ(Values(array), (std::vector<int>{0, 10, 11, 1, 2, 12}));
}

TEST_F(ArrayTest, AppendCopyAndAddItemOwnTheirElements) {
  ARRAY<Counted> source;
  Counted prototype;
  prototype.value = 7;
  source.Append(prototype);
  // AddItem takes ownership of the given heap object and returns it.
  source.AddItem(TRACKED_NEW("test") Counted())->value = 8;

  ARRAY<Counted> copy;
  copy.Add(4);
  // Copy destroys the four elements that copy held (the teardown check would catch a leak) and
  // fills copy with new copies, so the two arrays own distinct objects.
  copy.Copy(source);
  EXPECT_EQ(Values(copy), (std::vector<int>{7, 8}));
  EXPECT_NE(copy[0], source[0]);
}

TEST_F(ArrayTest, ElementsNeverMoveWhenTheTableGrows) {
  ARRAY<Counted> array;
  Counted* first = array.Add(1);
  // Growth moves only the pointer table, so the address of element 0 stays valid.
  for (int i = 0; i < 100; ++i) array.Add(1);
  EXPECT_EQ(array[0], first);
}

TEST_F(ArrayTest, SortIsAnExchangeSortOnTheKey) {
  struct Case {
    bool ascending;
    std::vector<int> expected;
  };
  // false sorts descending, true ascending.
  for (const Case& c : {Case{false, {3, 2, 1}}, Case{true, {1, 2, 3}}}) {
    ARRAY<Counted> array;
    array.Add(3);
    array[0]->value = 3;
    array[1]->value = 1;
    array[2]->value = 2;
    array.Sort(c.ascending);
    EXPECT_EQ(Values(array), c.expected);
  }
}

TEST(StructArray, AddRemoveCopyAndSort) {
  STRUCT_ARRAY<int> array;
  for (int value : {5, 1, 4, 2, 3}) array.Add(value);
  EXPECT_EQ(array.count, 5);
  EXPECT_EQ(array.capacity, 8);  // 1, 2, 4, 8
  array.RemoveAt(1, 2);
  EXPECT_EQ(std::vector<int>(array.data, array.data + array.count), (std::vector<int>{5, 2, 3}));
  STRUCT_ARRAY<int> copy;
  copy.Copy(array);
  copy.Sort(true);
  EXPECT_EQ(std::vector<int>(copy.data, copy.data + copy.count), (std::vector<int>{2, 3, 5}));
  copy.Reset();
  EXPECT_EQ(copy.data, nullptr);
  EXPECT_EQ(copy.count, 0);
}

// Capacity is 1 after the first Add, so the second Add reallocates while its argument still refers
// to the old storage.
TEST(StructArray, AddOfAnElementOfItselfSurvivesGrowth) {
  STRUCT_ARRAY<int> array;
  array.Add(42);
  array.Add(array[0]);  // grows while the argument refers into the table
  EXPECT_EQ(array[1], 42);
}

namespace {
struct FakeShader {
  int deletes = 0;
  void Delete() { ++deletes; }
};
}  // namespace

TEST(StructArray, SetAtGrowsWithNullsAndDeletesTheOldShader) {
  STRUCT_ARRAY<FakeShader*> table;
  FakeShader first, second;
  // Setting index 4 on an empty table grows the count to 5 and fills slots 0 to 3 with null.
  table.SetAt(4, &first);
  EXPECT_EQ(table.count, 5);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(table[i], nullptr);
  // Overwriting a slot calls Delete on the pointer it replaces, never on the new one.
  table.SetAt(4, &second);
  EXPECT_EQ(first.deletes, 1);
  EXPECT_EQ(second.deletes, 0);
  EXPECT_EQ(table[4], &second);
}

namespace {

// Release is counted apart from destruction, so the tests can tell that the table releases an
// element before deleting it.
struct Handle {
  static int releases;
  static int alive;
  Handle() { ++alive; }
  ~Handle() { --alive; }
  void Release() { ++releases; }
};
int Handle::releases = 0;
int Handle::alive = 0;

// A table holding A, empty, B, empty, empty.
void FillWithGaps(SPARSE_ARRAY<Handle>& table) {
  const int first = table.Add(5);
  ASSERT_EQ(first, 0);
  table[0] = TRACKED_NEW("test") Handle();
  table[2] = TRACKED_NEW("test") Handle();
}

}  // namespace

// In A, empty, B, empty, empty: one slot fits at index 1 and two fit at 3 and 4. No run of three
// exists, so the table grows by exactly 3 to a count of 8 and returns 5.
TEST(SparseArray, AddFindsTheFirstRunOrGrowsByExactlyN) {
  struct Case {
    uint32_t n;
    int expected_index;
    int expected_count;
  };
  const Case cases[] = {{1, 1, 5}, {2, 3, 5}, {3, 5, 8}};
  for (const Case& c : cases) {
    SPARSE_ARRAY<Handle> table;
    FillWithGaps(table);
    EXPECT_EQ(table.Add(c.n), c.expected_index) << "n = " << c.n;
    EXPECT_EQ(table.count, c.expected_count) << "n = " << c.n;
  }
  // Each table in the loop was destroyed at the end of its scope, and its Handles with it.
  EXPECT_EQ(Handle::alive, 0);
}

TEST(SparseArray, AddWithoutStoringReturnsTheSameIndex) {
  SPARSE_ARRAY<Handle> table;
  const int first = table.Add(1);
  // Add stores nothing, so the slot stays empty and the next Add finds it again.
  EXPECT_EQ(table.Add(1), first);
}

TEST(SparseArray, RemoveAtReleasesThenDestroysAndNeverShrinks) {
  Handle::releases = 0;
  SPARSE_ARRAY<Handle> table;
  FillWithGaps(table);
  table.RemoveAt(1, 1);  // an empty slot: nothing happens
  table.RemoveAt(3, 0);
  EXPECT_EQ(Handle::releases, 0);
  // Only A and B are released; the count stays at 5 because removal never shrinks the table.
  table.RemoveAt(0, 3);
  EXPECT_EQ(Handle::releases, 2);
  EXPECT_EQ(Handle::alive, 0);
  EXPECT_EQ(table.count, 5);
  EXPECT_EQ(table[0], nullptr);
}

TEST(SparseArray, RemoveAtStopsAtTheEndOfTheTable) {
  Handle::releases = 0;
  SPARSE_ARRAY<Handle> table;
  FillWithGaps(table);
  table.RemoveAt(2, 10);  // runs past the end: B goes, nothing beyond is read
  // A start beyond the end does nothing.
  table.RemoveAt(40, 2);
  EXPECT_EQ(Handle::releases, 1);
  EXPECT_EQ(table.count, 5);
  EXPECT_NE(table[0], nullptr);
  // Reset destroys A, which the removals left in place.
  table.Reset();
}

TEST(SparseArray, GrowToAddsEmptySlotsAndLastUsedInFindsTheHighestUsedSlot) {
  SPARSE_ARRAY<Handle> table;
  FillWithGaps(table);  // A, -, B, -, -
  // GrowTo never shrinks: 3 leaves the count at 5, while 9 adds four empty slots.
  table.GrowTo(3);
  EXPECT_EQ(table.count, 5);
  table.GrowTo(9);
  EXPECT_EQ(table.count, 9);
  for (int i = 5; i < 9; ++i) EXPECT_EQ(table[i], nullptr);
  // LastUsedIn(start, n) scans from start to start + n − 1 and returns the highest filled index,
  // or −1 if none is filled.
  EXPECT_EQ(table.LastUsedIn(0, 5), 2);
  EXPECT_EQ(table.LastUsedIn(1, 1), -1);
  EXPECT_EQ(table.LastUsedIn(3, 20), -1);  // past the end counts as empty
  table.Reset();
}

TEST(SparseArray, ReserveThenReuseWithoutGrowing) {
  SPARSE_ARRAY<Handle> table;
  // Add(4) grows the table to four slots, and RemoveAt on empty slots keeps the count. So the next
  // four Adds reuse indices 0 to 3 without growing.
  table.RemoveAt(table.Add(4), 4);
  for (int i = 0; i < 4; ++i) {
    const int index = table.Add(1);
    EXPECT_EQ(index, i);
    table[index] = TRACKED_NEW("test") Handle();
  }
  EXPECT_EQ(table.count, 4);
  table.Reset();
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(Handle::alive, 0);
}

namespace {
// An element whose release removes it from its table itself.
struct SelfRemoving;
// Release has no other way to reach its table, so it finds it through this global.
SPARSE_ARRAY<SelfRemoving>* g_owner = nullptr;
struct SelfRemoving {
  int slot = 0;
  void Release() {
    (*g_owner)[slot] = nullptr;
    delete this;
  }
};
}  // namespace

TEST(SparseArray, AReleaseThatEmptiesItsSlotIsNotDestroyedTwice) {
  SPARSE_ARRAY<SelfRemoving> table;
  g_owner = &table;
  const int index = table.Add(1);
  table[index] = TRACKED_NEW("test") SelfRemoving();
  table[index]->slot = index;
  // Reset releases the element, which empties its own slot and deletes itself. The test relies on
  // Reset seeing the slot empty afterwards and not destroying the element a second time.
  table.Reset();
  EXPECT_EQ(table.count, 0);
}
