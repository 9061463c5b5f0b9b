// Marker entities and the dormant model viewer.
#include "corvane/scene/marker.h"

#include <gtest/gtest.h>

#include "corvane/scene/keyframe_controller.h"
#include "corvane/scene/model_viewer.h"
#include "corvane/scene/spatial_tree.h"
#include "tests/corvane/scene/scene_fixture.h"
#include "tests/support/maths_expect.h"

// The record holds 12 floats, four rows of three. The matrix gets a fourth column of 0, 0, 0, 1,
// so the 99 put in m[0][3] reads back as 0. A marker built without a record starts from a default
// MATRIX.
TEST_F(SceneTest, MarkerMatrixRowsComeFromTheRecord) {
  MODEL_BANK_WRITER writer;
  BANK_ENTITY& bone = writer.AddEntity("Bone", 1);
  MATRIX rows;
  float value = 1.0f;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) rows.m[r][c] = value++;
  rows.m[0][3] = 99.0f;  // not stored
  bone.SetRows(MARKER_RECORD_MATRIX, rows);
  bone.SetU32(0x108, 0xDEADBEEF);  // not read
  const WRITTEN_BANK bank(writer.Write());
  const auto marker = MarkerOf(bank, 0);
  EXPECT_EQ(marker->type, uint32_t(ENTITY_TYPE_MARKER));
  // (a, b, c, 0), (d, e, f, 0), (g, h, i, 0), (j, k, l, 1)
  const float expected[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(marker->marker_matrix.m[r][c], expected[r][c]) << r << c;

  MARKER_ENTITY made_by_code(nullptr);
  EXPECT_TRUE(MatrixNear(made_by_code.marker_matrix, MATRIX(), 0));
}

TEST_F(SceneTest, MarkersDrawNothingButTheirChildrenAreVisited) {
  MODEL_BANK_WRITER writer;
  writer.AddEntity("Hip", 1).children = {1};
  writer.AddEntity("Knee", 1).children = {2};
  writer.AddEntity("Foot", 1);
  const WRITTEN_BANK bank(writer.Write());
  const int first = AddBankAsMarkers(bank);
  INSTANCE instance;
  BuildNodes(instance, first);
  int node = 0;
  // RenderHierarchy moves the node counter past every node of the chain Hip, Knee, Foot.
  Entities[first]->RenderHierarchy(&instance, &node);
  EXPECT_EQ(node, 3);
  instance.Node(1)->flags |= PRS_HIDDEN;
  node = 0;
  // Hiding node 1 still advances the counter through all three nodes, so later nodes keep their
  // indices.
  Entities[first]->RenderHierarchy(&instance, &node);
  EXPECT_EQ(node, 3);
}

TEST_F(SceneTest, EntityTracksAndStoredTreeFromTheRecord) {
  MODEL_BANK_WRITER writer;
  BANK_ENTITY& e = writer.AddEntity("Slope", 1);
  BANK_TRACK track;
  track.kind = 4;
  track.after = 3;
  track.keys = {{0, 0}, {3, 1}};
  e.tracks = {track, track};
  e.tracks[1].kind = 5;
  e.tracks[1].keys.push_back({5, 2});
  BANK_TREE_NODE root;
  root.polygons = {0};
  root.min = VECTOR3(0, 0, 0);
  root.max = VECTOR3(1, 1, 1);
  e.tree.nodes = {root};
  e.tree.vertices = {VECTOR3(0, 0, 0), VECTOR3(1, 0, 0), VECTOR3(0, 0, 1)};
  e.tree.polygons = {{{0, 1, 2}, 1, 6}};
  const WRITTEN_BANK bank(writer.Write());
  const auto entity = MarkerOf(bank, 0);
  ASSERT_EQ(entity->track_count, 2);
  EXPECT_EQ(entity->tracks[0].kind, 4u);
  EXPECT_EQ(entity->tracks[0].after_mode, 3u);
  EXPECT_EQ(entity->tracks[1].key_count, 3);
  // TrackLength is 5, the last key time of the second track, not 3 from the first.
  EXPECT_EQ(entity->TrackLength(), 5.0f);
  ASSERT_NE(entity->tree, nullptr);
  EXPECT_EQ(entity->tree->polygons.Count(), 1);
  EXPECT_EQ(entity->tree->polygons[0].material, 6);
  entity->Release();
  // Release frees the tree and the tracks and nulls both, so the second Release finds nothing left
  // to free.
  EXPECT_EQ(entity->tree, nullptr);
  EXPECT_EQ(entity->tracks, nullptr);
  entity->Release();
}

TEST(ModelViewer, IsBuiltDormant) {
  EXPECT_EQ(ModelViewer.on, 0);
  EXPECT_EQ(ModelViewer.banks.Count(), 0);
  EXPECT_STREQ(ModelViewer.banks.name, "MODEL_VIEWER::ModelBank");
  EXPECT_EQ(ModelViewer.current, 0);
  EXPECT_EQ(ModelViewer.instance.NodeCount(), 0);
  // ModelViewer is a global that starts switched off, with no banks, bank 0 selected, no nodes and
  // its default view offset and target.
  EXPECT_TRUE(Vector4Near(ModelViewer.view_offset, VECTOR4(-0.5f, -0.5f, 2.0f, 1.0f), 0));
  EXPECT_TRUE(Vector4Near(ModelViewer.view_target, VECTOR4(0, 0, 0, 1), 0));
  // The list owns its entries.
  MODEL_VIEWER viewer;
  viewer.banks.Add()->first.Add(3);
  viewer.banks.Add()->second.Add(4);
  // Removing the first entry, whose first list holds items, leaves only the second entry.
  viewer.banks.RemoveAt(0);
  EXPECT_EQ(viewer.banks.Count(), 1);
}
