// The card's texture table on its own: slots found first-fit, growth by
// exactly what is asked, textures released and deleted as their slots are
// emptied, and lookups outside the table.
#include "corvane/render/texture_table.h"

#include <gtest/gtest.h>

#include "corvane/render/texture.h"
#include "tests/support/fatal.h"

namespace {

int g_texture_table_releases = 0;
int g_texture_table_deletes = 0;

// Counts its releases and its deletion.
class COUNTED_TEXTURE : public TEXTURE {
 public:
  ~COUNTED_TEXTURE() override { ++g_texture_table_deletes; }
  void Release() override {
    ++g_texture_table_releases;
    TEXTURE::Release();
  }
};

class TextureTableTest : public ::testing::Test {
 protected:
  void SetUp() override { g_texture_table_releases = g_texture_table_deletes = 0; }
  TEXTURE* Fill(int32_t slot) {
    auto* texture = new COUNTED_TEXTURE;
    table.Set(slot, texture);
    return texture;
  }
  TEXTURE_TABLE table;
};

TEST_F(TextureTableTest, SlotsAreFoundFirstFitAndTheTableGrowsByWhatIsAsked) {
  EXPECT_EQ(table.Add(1), 0);
  Fill(0);
  EXPECT_EQ(table.Add(3), 1);  // no room: three new slots at the end
  EXPECT_EQ(table.Count(), 4);
  Fill(1);
  Fill(3);
  EXPECT_EQ(table.Add(1), 2);  // the hole between two textures
  Fill(2);
  table.RemoveAt(1, 2);
  EXPECT_EQ(table.Add(2), 1);  // the run the removal left
  EXPECT_EQ(table.Add(3), 4);  // runs too short are passed over
  EXPECT_EQ(table.Count(), 7);
  table.GrowTo(5);
  EXPECT_EQ(table.Count(), 7);
  table.GrowTo(9);
  EXPECT_EQ(table.Count(), 9);
  EXPECT_EQ(table.LastUsedIn(0, 9), 3);
  EXPECT_EQ(table.LastUsedIn(4, 100), -1);
}

TEST_F(TextureTableTest, EmptiedSlotsReleaseAndDeleteTheirTextures) {
  table.Add(4);
  Fill(0);
  Fill(2);
  TEXTURE* kept = Fill(3);
  table.RemoveAt(0, 3);
  EXPECT_EQ(g_texture_table_releases, 2);
  EXPECT_EQ(g_texture_table_deletes, 2);
  EXPECT_EQ(table[0], nullptr);
  EXPECT_EQ(table[3], kept);
  table.RemoveAt(3, 1000000);  // past the end: nothing more to empty
  EXPECT_EQ(g_texture_table_deletes, 3);
  Fill(1);
  table.Reset();
  EXPECT_EQ(g_texture_table_deletes, 4);
  EXPECT_EQ(table.Count(), 0);
}

TEST_F(TextureTableTest, LookupsOutsideTheTableFindNothingAndSettingThereIsFatal) {
  table.Add(2);
  TEXTURE* texture = Fill(1);
  EXPECT_EQ(table[1], texture);
  EXPECT_EQ(table[-1], nullptr);
  EXPECT_EQ(table[2], nullptr);
  EXPECT_EQ(table[INT32_MAX], nullptr);
  COUNTED_TEXTURE other;
  EXPECT_FATAL(table.Set(2, &other), "TEXTURE_TABLE::Set, Invalid texture slot 2");
  EXPECT_FATAL(table.Set(-1, &other), "TEXTURE_TABLE::Set, Invalid texture slot -1");
  // A texture in the slot already would be lost.
  EXPECT_FATAL(table.Set(1, &other), "TEXTURE_TABLE::Set, Invalid texture slot 1");
  EXPECT_EQ(table[1], texture);
}

}  // namespace
