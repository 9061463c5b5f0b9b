// Entities built from records, the table, visibility, name look-up and the
// hierarchy drawing.
#include "corvane/scene/entity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corvane/render/current_view.h"
#include "corvane/render/render_switches.h"
#include "tests/corvane/scene/scene_fixture.h"
#include "tests/support/fatal.h"
#include "tests/support/maths_expect.h"

namespace {

// Records every draw: the entity's name and the ambient switch at that moment.
struct DRAW_LOG {
  // Each entity's name, in the order the entities' Render was called.
  std::vector<std::string> names;
  // The value of RenderAmbient at each Render call, matching names entry for entry, so a test can
  // see which parts were drawn with ambient turned off.
  std::vector<int> ambient;
};

// An entity whose Render draws nothing and appends to a DRAW_LOG instead, so the hierarchy tests
// can check the order of the walk and the ambient switch seen by each part.
class LOGGING_ENTITY : public ENTITY {
 public:
  // The log is not owned and must outlive the entity; AddLogging passes the fixture's own log_.
  LOGGING_ENTITY(const BANK_RECORD* record, DRAW_LOG* log) : ENTITY(record), log_(log) {}
  // Ignores the instance and node arguments; only the entity's name and the global ambient switch
  // are recorded.
  void Render(INSTANCE*, int*) override {
    log_->names.push_back(name);
    log_->ambient.push_back(RenderAmbient);
  }

 private:
  DRAW_LOG* log_;
};

class EntityTest : public SceneTest {
 protected:
  // Puts back the globals that the tests change (the shadow pass, the ambient switch, the
  // hierarchy name cases and the camera projection moved in
  // VisibilityUsesTheNodeMatrixAndTheCamera), so no test inherits another's state.
  void TearDown() override {
    ShadowPass = 0;
    RenderAmbient = 0;
    HierarchyNameCases = HIERARCHY_NAME_CASES::UNLIT_NAMED_PARTS;
    CurrentViewState.camera_texture_projection.Identity();
    SceneTest::TearDown();
  }

  // Entities of a bank as logging entities; returns the first slot.
  int AddLogging(const WRITTEN_BANK& bank) {
    const int count = static_cast<int>(bank.EntityCount());
    // Add(count) reserves a run of slots; the loops below treat it as contiguous, from first to
    // first + count - 1.
    const int first = Entities.Add(count);
    for (int i = 0; i < count; ++i) {
      const BANK_RECORD record = bank.Entity(i);
      Entities[first + i] = TRACKED_NEW("EntityTest") LOGGING_ENTITY(&record, &log_);
    }
    // A second pass runs once every slot of the run is filled. SetChildrenFromRecord turns
    // bank-relative child indices into table slots by adding first. An index of count or more ends
    // in the corrupt-bank error, as the last test shows with a count of 0.
    for (int i = 0; i < count; ++i) Entities[first + i]->SetChildrenFromRecord(bank.Entity(i), first, count);
    return first;
  }

  // Shared by every LOGGING_ENTITY that AddLogging creates; Draw clears it before each walk.
  DRAW_LOG log_;
};

}  // namespace

// A null record gives the defaults: a position, rotation and scale placement with unit scale, no
// tracks, no children, no tree, and a zero box with w = 1.
TEST_F(EntityTest, DefaultEntity) {
  MARKER_ENTITY entity(nullptr);
  EXPECT_STREQ(entity.name, "User Entity");
  EXPECT_EQ(entity.flags, 0u);
  EXPECT_EQ(entity.placement.kind, TRANSFORM::KIND_POS_ROT_SCALE);
  EXPECT_TRUE(Vector4Near(entity.placement.prs.scale, VECTOR4(1, 1, 1, 1), 0));
  EXPECT_EQ(entity.track_count, 0);
  EXPECT_EQ(entity.child_count, 0);
  EXPECT_EQ(entity.tree, nullptr);
  for (const VECTOR4& corner : entity.bound_box.corners) EXPECT_TRUE(Vector4Near(corner, VECTOR4(0, 0, 0, 1), 0));
  EXPECT_TRUE(Vector4Near(entity.size, VECTOR4(0, 0, 0, 1), 0));
}

TEST_F(EntityTest, FieldsFromTheRecord) {
  MODEL_BANK_WRITER bank;
  BANK_ENTITY& e = bank.AddEntity("Pole", 1);
  e.flags = 0x5000;
  e.centre = VECTOR3(1, 2, 3);
  e.radius = 40.0f;
  e.SetBox(VECTOR3(-1, 0, -2), VECTOR3(1, 10, 2));
  e.position = VECTOR3(5, 6, 7);
  e.rotation = VECTOR3(0.1f, 0.2f, 0.3f);
  e.scale = VECTOR3(2, 2, 2);
  BANK_ENTITY& m = bank.AddEntity("Matrix", 1);
  m.transform_kind = 1;
  m.matrix.RotationY(0.5f);
  m.matrix.m[3][0] = 9;
  m.matrix.m[0][3] = 42;  // the fourth column is not stored
  bank.AddEntity("NoBox", 1).bounds_max = VECTOR3(3, 4, 5);
  bank.AddEntity("Odd", 1).transform_kind = 7;
  const WRITTEN_BANK image(bank.Write());

  const auto pole_owner = MarkerOf(image, 0);
  MARKER_ENTITY& pole = *pole_owner;
  EXPECT_STREQ(pole.name, "Pole");
  EXPECT_EQ(pole.flags, 0x5000u);
  EXPECT_EQ(pole.type, uint32_t(ENTITY_TYPE_MARKER));
  EXPECT_EQ(pole.radius, 40.0f);
  EXPECT_TRUE(Vector4Near(pole.centre, VECTOR4(1, 2, 3, 1), 0));
  // The size is the box's max minus its min: (1 - -1, 10 - 0, 2 - -2) = (2, 10, 4).
  EXPECT_TRUE(Vector4Near(pole.size, VECTOR4(2, 10, 4, 1), 0));
  // Corner 0 holds the box's min and corner 7 its max.
  EXPECT_TRUE(Vector4Near(pole.bound_box.corners[0], VECTOR4(-1, 0, -2, 1), 0));
  EXPECT_TRUE(Vector4Near(pole.bound_box.corners[7], VECTOR4(1, 10, 2, 1), 0));
  EXPECT_EQ(pole.placement.kind, TRANSFORM::KIND_POS_ROT_SCALE);
  EXPECT_TRUE(Vector4Near(pole.placement.prs.position, VECTOR4(5, 6, 7, 1), 0));
  EXPECT_TRUE(Vector4Near(pole.placement.prs.rotation, VECTOR4(0.1f, 0.2f, 0.3f, 1), 0));
  EXPECT_TRUE(Vector4Near(pole.placement.prs.scale, VECTOR4(2, 2, 2, 1), 0));

  const auto matrix_owner = MarkerOf(image, 1);
  MARKER_ENTITY& matrix = *matrix_owner;
  EXPECT_EQ(matrix.placement.kind, TRANSFORM::KIND_MATRIX);
  MATRIX expected;
  expected.RotationY(0.5f);
  // The expected matrix keeps the translation m[3][0] = 9 but not the 42 written at m[0][3],
  // because that column comes back as the identity's.
  expected.m[3][0] = 9;
  EXPECT_TRUE(MatrixNear(matrix.placement.matrix, expected, 0));

  const auto no_box_owner = MarkerOf(image, 2);
  MARKER_ENTITY& no_box = *no_box_owner;
  // Without SetBox the corners stay at the origin, while the size still follows bounds_max.
  for (const VECTOR4& corner : no_box.bound_box.corners) EXPECT_TRUE(Vector4Near(corner, VECTOR4(0, 0, 0, 1), 0));
  EXPECT_TRUE(Vector4Near(no_box.size, VECTOR4(3, 4, 5, 1), 0));

  const auto odd_owner = MarkerOf(image, 3);
  MARKER_ENTITY& odd = *odd_owner;
  // An unknown transform kind (7) falls back to a position, rotation and scale placement with a
  // zero position.
  EXPECT_EQ(odd.placement.kind, TRANSFORM::KIND_POS_ROT_SCALE);
  EXPECT_TRUE(Vector4Near(odd.placement.prs.position, VECTOR4(0, 0, 0, 1), 0));
}

// A name that fills all sixteen bytes has no terminator. The copy must stop at sixteen characters
// and end the string itself, rather than run on into the flags bytes written after it.
TEST_F(EntityTest, UnterminatedSixteenCharacterNameIsCopiedWhole) {
  MODEL_BANK_WRITER bank;
  bank.AddEntity("ABCDEFGHIJKLMNOP", 1).flags = 0x41414141;  // 'AAAA' right after the type
  const WRITTEN_BANK image(bank.Write());
  const auto entity_owner = MarkerOf(image, 0);
  MARKER_ENTITY& entity = *entity_owner;
  EXPECT_STREQ(entity.name, "ABCDEFGHIJKLMNOP");
}

// SetPos and SetRot write only into placement.prs; under a matrix placement both end in the fatal
// error with these messages.
TEST_F(EntityTest, SetPosAndSetRotNeedAPositionPlacement) {
  MARKER_ENTITY entity(nullptr);
  entity.SetPos(VECTOR4(1, 2, 3));
  entity.SetRot(VECTOR4(0.5f, 0, 0));
  EXPECT_TRUE(Vector4Near(entity.placement.prs.position, VECTOR4(1, 2, 3), 0));
  EXPECT_TRUE(Vector4Near(entity.placement.prs.rotation, VECTOR4(0.5f, 0, 0), 0));
  entity.placement.kind = TRANSFORM::KIND_MATRIX;
  EXPECT_FATAL(entity.SetPos(VECTOR4()), "Unable to SetPos");
  EXPECT_FATAL(entity.SetRot(VECTOR4()), "Unable to SetRot");
}

TEST_F(EntityTest, FindChildMatchesSixteenCharactersIgnoringCase) {
  MODEL_BANK_WRITER bank;
  bank.AddEntity("Root", 1).children = {1, 3};
  bank.AddEntity("Leg", 1).children = {2};
  bank.AddEntity("LongNameOfAFoot!", 1);
  bank.AddEntity("Leg", 1);  // a second "Leg" later in the walk
  const WRITTEN_BANK image(bank.Write());
  for (int i = 0; i < 5; ++i) {  // the bank's run starts further in
    const int slot = Entities.Add();
    Entities[slot] = TRACKED_NEW("EntityTest") MARKER_ENTITY(nullptr);
  }
  const int first = AddBankAsMarkers(image);
  // Five unrelated markers fill slots 0 to 4, so FindChild must return table slots, not bank
  // indices.
  ASSERT_EQ(first, 5);
  const ENTITY* root = Entities[first];
  struct CASE {
    const char* name;
    int expected;
  };
  const CASE cases[] = {
      {"Root", first},
      {"ROOT", first},
      {"leg", first + 1},  // depth first: the first Leg
      {"longnameofafoot!", first + 2},
      {"LongNameOfAFoot!-and-more", first + 2},  // only 16 characters count
      {"LongNameOfAFoo", -1},
      {"Arm", -1},
  };
  // The walk is depth first from Root: Root, then the first Leg (first + 1), its foot (first + 2),
  // then the second Leg (first + 3). That is why "leg" finds first + 1. The comparison ignores
  // case and covers sixteen characters: a longer name still matches, but a 14-character prefix
  // does not. Failure gives -1.
  for (const CASE& c : cases) EXPECT_EQ(root->FindChild(c.name), c.expected) << c.name;
  EXPECT_EQ(Entities[first + 1]->FindChild("Root"), -1);  // only this entity and below
}

// The child table keeps the record's order: {2, 1} becomes {first + 2, first + 1}. The 100 filler
// markers make first 100, so a bank index cannot pass for a slot.
TEST_F(EntityTest, ChildTablesBecomeTableIndices) {
  MODEL_BANK_WRITER bank;
  bank.AddEntity("A", 1).children = {2, 1};
  bank.AddEntity("B", 1);
  bank.AddEntity("C", 1);
  const WRITTEN_BANK image(bank.Write());
  for (int i = 0; i < 100; ++i) Entities[Entities.Add()] = TRACKED_NEW("EntityTest") MARKER_ENTITY(nullptr);
  const int first = AddBankAsMarkers(image);
  ASSERT_EQ(first, 100);
  ASSERT_EQ(Entities[first]->child_count, 2);
  EXPECT_EQ(Entities[first]->children[0], first + 2);
  EXPECT_EQ(Entities[first]->children[1], first + 1);
}

// The cases fit the rule that a box is culled only when all eight corners lie outside the same
// face. Straddling other axes does not save a box wholly beyond x = 1. A box enclosing the volume,
// or touching x = 1 exactly, stays visible.
TEST_F(EntityTest, ClipCodesDecideVisibility) {
  // The culling matrix is the identity: the visible volume is 0..1 on each axis.
  struct CASE {
    const char* what;
    VECTOR3 lo, hi;
    bool never_culled;
    bool visible;
  };
  const CASE cases[] = {
      {"inside", {0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}, false, true},
      {"beyond x = w, straddling y and z", {1.5f, -1, -1}, {2, 2, 2}, false, false},
      {"below y = 0, straddling x", {-1, -3, 0.5f}, {2, -2, 0.6f}, false, false},
      {"enclosing the whole volume", {-5, -5, -5}, {5, 5, 5}, false, true},
      {"touching the x = w face from beyond", {1, 0.2f, 0.2f}, {2, 0.8f, 0.8f}, false, true},
      {"outside but never culled", {3, 3, 3}, {4, 4, 4}, true, true},
  };
  MODEL_BANK_WRITER bank;
  for (const CASE& c : cases) bank.AddEntity("Box", 1).SetBox(c.lo, c.hi);
  const WRITTEN_BANK image(bank.Write());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto entity_owner = MarkerOf(image, i);
    MARKER_ENTITY& entity = *entity_owner;
    INSTANCE instance;
    // IsVisible reads the instance's node at index node, so one node must exist for index 0.
    instance.nodes.Add();
    // INSTANCE_NEVER_CULLED makes IsVisible report visible even for a box wholly outside.
    if (cases[i].never_culled) instance.flags |= INSTANCE_NEVER_CULLED;
    int node = 0;
    EXPECT_EQ(entity.IsVisible(&instance, &node), cases[i].visible) << cases[i].what;
  }
}

TEST_F(EntityTest, VisibilityUsesTheNodeMatrixAndTheCamera) {
  MODEL_BANK_WRITER bank;
  bank.AddEntity("Box", 1).SetBox(VECTOR3(0.2f, 0.2f, 0.2f), VECTOR3(0.8f, 0.8f, 0.8f));
  const WRITTEN_BANK image(bank.Write());
  const auto entity_owner = MarkerOf(image, 0);
  MARKER_ENTITY& entity = *entity_owner;
  INSTANCE instance;
  instance.nodes.Add()->node_matrix.Translation(5, 0, 0);
  int node = 0;
  // The node matrix moves the box to x = 5.2..5.8, outside the 0..1 volume.
  EXPECT_FALSE(entity.IsVisible(&instance, &node));
  // The camera's texture projection moves it back by 5, to 0.2..0.8, so the box is visible again.
  // TearDown resets this projection.
  CurrentViewState.camera_texture_projection.Translation(-5, 0, 0);
  EXPECT_TRUE(entity.IsVisible(&instance, &node));
}

// With row vectors, a quarter turn about z maps (x, y, z) to (-y, x, z). The max corner (1, 2, 3)
// becomes (-2, 1, 3), and the m[3][2] translation adds 10 to z, giving 13. The size swaps x and y
// to (2, 1, 3). Only the bounds change: the placement's position stays (4, 4, 4).
TEST_F(EntityTest, TransformBakesAMatrixIntoTheBounds) {
  MODEL_BANK_WRITER bank;
  BANK_ENTITY& e = bank.AddEntity("Box", 1);
  e.SetBox(VECTOR3(0, 0, 0), VECTOR3(1, 2, 3));
  e.position = VECTOR3(4, 4, 4);
  const WRITTEN_BANK image(bank.Write());
  const auto entity_owner = MarkerOf(image, 0);
  MARKER_ENTITY& entity = *entity_owner;
  MATRIX turn;
  turn.RotationZ(static_cast<float>(M_PI / 2));
  turn.m[3][2] = 10;
  entity.Transform(&turn);
  EXPECT_TRUE(Vector4Near(entity.size, VECTOR4(2, 1, 3, 1), 1e-5f));
  EXPECT_TRUE(Vector4Near(entity.bound_box.corners[7], VECTOR4(-2, 1, 13, 1), 1e-5f));
  EXPECT_TRUE(Vector4Near(entity.placement.prs.position, VECTOR4(4, 4, 4, 1), 0));
}

TEST_F(EntityTest, ReleaseTwiceAndTheTableReleasesAtReset) {
  MODEL_BANK_WRITER bank;
  bank.AddEntity("A", 1).children = {1};
  bank.AddEntity("B", 1);
  const WRITTEN_BANK image(bank.Write());
  const int first = AddBankAsMarkers(image);
  Entities[first]->Release();
  // Release frees the child table and zeroes its count, so a second Release finds nothing to free.
  EXPECT_EQ(Entities[first]->child_count, 0);
  EXPECT_EQ(Entities[first]->children, nullptr);
  Entities[first]->Release();
  // RemoveAt empties both slots of the run.
  Entities.RemoveAt(first, 2);
  EXPECT_EQ(Entities[first], nullptr);
  EXPECT_EQ(Entities[first + 1], nullptr);
}

// ROOT -> (SBDER -> (BINDING), SKIRHT, SKIL, HAT)
class HierarchyDrawing : public EntityTest {
 protected:
  // Builds ROOT with children SBDER (which holds BINDING), SKIRHT, SKIL and HAT, logged in slots
  // first_ to first_ + 5. BuildNodes gives instance_ the nodes the walk reads. RenderAmbient is
  // set to 1, so any part drawn with ambient off shows as 0 in the log.
  void SetUp() override {
    EntityTest::SetUp();
    MODEL_BANK_WRITER bank;
    bank.AddEntity("ROOT", 1).children = {1, 3, 4, 5};
    bank.AddEntity("SBDER", 1).children = {2};
    bank.AddEntity("BINDING", 1);
    bank.AddEntity("SKIRHT", 1);
    bank.AddEntity("SKIL", 1);
    bank.AddEntity("HAT", 1);
    image_ = std::make_unique<WRITTEN_BANK>(bank.Write());
    first_ = AddLogging(*image_);
    BuildNodes(instance_, first_);
    RenderAmbient = 1;
  }

  std::vector<std::string> Draw() {
    // Clears the log so that each Draw returns only its own walk.
    log_ = DRAW_LOG();
    int node = 0;
    Entities[first_]->RenderHierarchy(&instance_, &node);
    EXPECT_EQ(node, 6);  // always past the whole hierarchy
    // The walk must put RenderAmbient back to 1 even after parts drawn with it off.
    EXPECT_EQ(RenderAmbient, 1);
    return log_.names;
  }

  std::unique_ptr<WRITTEN_BANK> image_;
  int first_ = 0;
  INSTANCE instance_;
};

using NAMES = std::vector<std::string>;

// Under the default UNLIT_NAMED_PARTS, SKIRHT and SKIL are drawn with ambient 0 and every other
// part with 1.
TEST_F(HierarchyDrawing, DrawsInPreOrderWithNamedPartsUnlit) {
  EXPECT_EQ(Draw(), (NAMES{"ROOT", "SBDER", "BINDING", "SKIRHT", "SKIL", "HAT"}));
  EXPECT_EQ(log_.ambient, (std::vector<int>{1, 1, 1, 0, 0, 1}));
}

TEST_F(HierarchyDrawing, SecondTitleDrawsNamedPartsLikeAnyOther) {
  HierarchyNameCases = HIERARCHY_NAME_CASES::NONE;
  EXPECT_EQ(Draw(), (NAMES{"ROOT", "SBDER", "BINDING", "SKIRHT", "SKIL", "HAT"}));
  EXPECT_EQ(log_.ambient, (std::vector<int>{1, 1, 1, 1, 1, 1}));
}

// In the shadow pass SBDER's own draw is skipped but BINDING below it is still drawn, under either
// name-case setting.
TEST_F(HierarchyDrawing, ShadowPassLeavesOutTheBoardButNotItsChildren) {
  ShadowPass = 1;
  EXPECT_EQ(Draw(), (NAMES{"ROOT", "BINDING", "SKIRHT", "SKIL", "HAT"}));
  HierarchyNameCases = HIERARCHY_NAME_CASES::NONE;
  EXPECT_EQ(Draw(), (NAMES{"ROOT", "BINDING", "SKIRHT", "SKIL", "HAT"}));
}

// Clearing PRS_VISIBLE on SBDER's node drops both SBDER and BINDING in the normal pass. The shadow
// pass ignores that flag, giving the same list as with SBDER visible.
TEST_F(HierarchyDrawing, NodesNotSeenSkipTheirSubtreeOutsideTheShadowPass) {
  instance_.Node(1)->flags &= ~PRS_VISIBLE;  // SBDER
  EXPECT_EQ(Draw(), (NAMES{"ROOT", "SKIRHT", "SKIL", "HAT"}));
  ShadowPass = 1;
  EXPECT_EQ(Draw(), (NAMES{"ROOT", "BINDING", "SKIRHT", "SKIL", "HAT"}));
}

// PRS_HIDDEN prunes the whole subtree in both passes. Draw still checks that the node counter ends
// at 6.
TEST_F(HierarchyDrawing, HiddenNodesSkipTheirSubtreeInEveryPass) {
  instance_.Node(1)->flags |= PRS_HIDDEN;
  instance_.Node(5)->flags |= PRS_HIDDEN;
  EXPECT_EQ(Draw(), (NAMES{"ROOT", "SKIRHT", "SKIL"}));
  ShadowPass = 1;
  EXPECT_EQ(Draw(), (NAMES{"ROOT", "SKIRHT", "SKIL"}));
}

TEST_F(EntityTest, HostileRecordsEndInTheFatalError) {
  MODEL_BANK_WRITER writer;
  BANK_ENTITY& e = writer.AddEntity("A", 1);
  e.SetBox(VECTOR3(0, 0, 0), VECTOR3(1, 1, 1));
  e.children = {0};
  BANK_TRACK track;
  track.keys = {{0, 1}, {1, 2}};
  e.tracks = {track};
  const BANK_IMAGE good = writer.Write();
  // Offsets are patched relative to the end of the main block, so each case points just short of
  // it or far beyond it.
  const uint32_t end = static_cast<uint32_t>(good.main_block.size());
  struct CASE {
    const char* what;
    uint32_t field, value;
  };
  // Each patch must make the constructor (run through MarkerOf) end in the corrupt-bank error:
  // tables too close to the end to hold their data, offsets far enough to wrap, a huge track
  // count, a zero table under a nonzero count, and a nonzero stored tree count.
  const CASE constructor_cases[] = {
      {"corners past the end", entity_record::kCorners, end - 8},
      {"corners far away", entity_record::kCorners, 0xFFFFFFF0u},
      {"tracks past the end", entity_record::kTrackTable, end - 20},
      {"a huge track count", entity_record::kTrackCount, 0x7FFFFFFF},
      {"tracks without a table", entity_record::kTrackTable, 0},
      {"a stored tree far away", entity_record::kTreeNodeCount, 1},
  };
  for (const CASE& c : constructor_cases) {
    // Each case patches a fresh copy of the good image, so only one field is wrong at a time.
    WRITTEN_BANK bank(good);
    bank.PatchEntity(0, c.field, c.value);
    EXPECT_CORRUPT_BANK(MarkerOf(bank, 0)) << c.what;
  }
  {
    // The record itself cut short.
    const BANK_BLOCK cut(good.main_block.data(), good.entity_offsets[0] + 100);
    // BANK_RECORD itself rejects a record whose kSize bytes do not fit in the shortened block.
    EXPECT_CORRUPT_BANK(BANK_RECORD(cut, good.entity_offsets[0], entity_record::kSize, "entity"));
  }
  // These fields are read only by SetChildrenFromRecord, so the constructor succeeds and the error
  // must come from that call. 0xFFFFFFFF read as a signed count is -1.
  const CASE child_cases[] = {
      {"a huge child count", entity_record::kChildCount, 0x40000000},
      {"a negative child count", entity_record::kChildCount, 0xFFFFFFFFu},
      {"children far away", entity_record::kChildTable, 0xFFFFFFFCu},
      {"children without a table", entity_record::kChildTable, 0},
  };
  for (const CASE& c : child_cases) {
    WRITTEN_BANK bank(good);
    bank.PatchEntity(0, c.field, c.value);
    const auto entity = MarkerOf(bank, 0);
    EXPECT_CORRUPT_BANK(entity->SetChildrenFromRecord(bank.Entity(0), 0, 1)) << c.what;
  }
  {
    // A child index outside the bank.
    WRITTEN_BANK bank(good);
    const auto entity = MarkerOf(bank, 0);
    // With a bank count of 0, the child index 0 is out of range; with first 7 and count 1 it
    // becomes slot 7.
    EXPECT_CORRUPT_BANK(entity->SetChildrenFromRecord(bank.Entity(0), 0, 0));
    entity->SetChildrenFromRecord(bank.Entity(0), 7, 1);
    EXPECT_EQ(entity->children[0], 7);
  }
}
