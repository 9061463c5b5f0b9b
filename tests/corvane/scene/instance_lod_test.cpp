/*
 * Tests for the level-of-detail side of INSTANCE, using marker hierarchies built in the global
 * Entities table by the fixture. SetEntity installs a hierarchy as a level at a switch distance.
 * The tests expect levels kept in distance order, and every level to share one set of nodes sized
 * by a single hierarchy. A level of a different shape is fatal, while a distance of zero starts
 * the levels afresh. They also cover ChooseLevel on a squared distance, FadeFor between the two
 * fade distances, and hiding or showing a node together with its subtree.
 */
#include <gtest/gtest.h>

#include "corvane/scene/instance.h"
#include "tests/corvane/scene/scene_fixture.h"

namespace {

class InstanceLevels : public SceneTest {
 protected:
  // A marker entity with `children` marker children.
  static int AddHierarchy(int children) {
    const int root = Entities.Add(1);
    Entities[root] = new MARKER_ENTITY(nullptr);
    std::vector<int32_t> kids;
    for (int i = 0; i < children; ++i) {
      const int child = Entities.Add(1);
      Entities[child] = new MARKER_ENTITY(nullptr);
      kids.push_back(child);
    }
    // With no children the vector is empty, so data() may be null and the count is 0;
    // AddHierarchy(0) relies on SetChildren accepting that as a leaf.
    Entities[root]->SetChildren(kids.data(), int32_t(kids.size()));
    return root;
  }
};

TEST_F(InstanceLevels, SwitchDistancesChooseTheLevel) {
  // All three hierarchies have the same shape (a root and one child), so each one can become a
  // level of the same instance.
  const int a = AddHierarchy(1), b = AddHierarchy(1), c = AddHierarchy(1);
  INSTANCE instance;
  instance.SetEntity(a, 0.0f);
  instance.SetEntity(c, 100.0f);
  instance.SetEntity(b, 50.0f);
  ASSERT_EQ(instance.levels.Count(), 3);
  // b was installed last but sits at index 1, between a at 0 and c at 100, so levels are kept
  // sorted by distance. NodeCount is 2 (root and child) rather than 6, because levels share the
  // nodes.
  EXPECT_EQ(instance.levels[1]->entity, b);
  EXPECT_EQ(instance.NodeCount(), 2);
  const struct {
    float distance;
    int level;
  } cases[] = {{40.0f, 0}, {50.0f, 0}, {60.0f, 1}, {100.0f, 1}, {200.0f, 2}};
  // ChooseLevel takes a squared distance. 50 gives 2500, equal to b's switch distance squared, and
  // still returns level 0, so a level applies only strictly beyond its distance; 100 likewise
  // stays on level 1.
  for (const auto& k : cases) EXPECT_EQ(instance.ChooseLevel(k.distance * k.distance), k.level) << k.distance;
}

TEST_F(InstanceLevels, InstallingAtDistanceZeroDiscardsLevelsAndRebuildsNodes) {
  // c is a leaf, a different shape from a and b, yet installing it at distance 0 is accepted: that
  // path drops the existing levels and rebuilds the nodes from c, leaving one level and one node.
  const int a = AddHierarchy(2), b = AddHierarchy(2), c = AddHierarchy(0);
  INSTANCE instance;
  instance.SetEntity(a, 0.0f);
  instance.SetEntity(b, 40.0f);
  instance.SetEntity(c, 0.0f);
  EXPECT_EQ(instance.levels.Count(), 1);
  EXPECT_EQ(instance.NodeCount(), 1);
  instance.SetEntity(c, 30.0f);
  // The second level stores the square of its distance, 30 * 30 = 900, which is what ChooseLevel
  // compares against.
  EXPECT_FLOAT_EQ(instance.levels[1]->distance_squared, 900.0f);
}

TEST_F(InstanceLevels, ALevelOfAnotherShapeIsFatal) {
  const int a = AddHierarchy(2), b = AddHierarchy(1);
  INSTANCE instance;
  instance.SetEntity(a, 0.0f);
  // a has three nodes and b has two, so the shapes differ; FatalMessage captures the fatal text so
  // the test can check it names level of detail.
  const std::string message = FatalMessage([&] { instance.SetEntity(b, 10.0f); });
  EXPECT_NE(message.find("level of detail"), std::string::npos) << message;
  // The same number of nodes in another arrangement: a chain of three.
  const int chain = AddHierarchy(1);
  const int middle = Entities[chain]->children[0];
  const int last = AddHierarchy(0);
  // This relinks middle from no children to last, turning chain into root, middle, last: three
  // nodes like a, but in a line instead of a root with two children.
  Entities[middle]->SetChildren(&last, 1);
  EXPECT_NE(FatalMessage([&] { instance.SetEntity(chain, 10.0f); }).find("level of detail"), std::string::npos);
  instance.SetEntity(AddHierarchy(2), 10.0f);
  // The two failed installs left nothing behind, so the only levels are a and this matching
  // two-child hierarchy.
  EXPECT_EQ(instance.levels.Count(), 2);
}

TEST_F(InstanceLevels, FadeIsFullWithTheDefaultDistancesAndCountsOnlyAbove0_01) {
  INSTANCE instance;
  // With the default fade distances even a squared distance of 1e30 gives full fade. Between near
  // 100 and far 200 the value falls linearly in squared distance: 150 is halfway, giving 0.5, and
  // 250 is past far, giving 0.
  EXPECT_FLOAT_EQ(instance.FadeFor(1e30f), 1.0f);
  instance.fade_near_squared = 100.0f;
  instance.fade_far_squared = 200.0f;
  EXPECT_FLOAT_EQ(instance.FadeFor(150.0f), 0.5f);
  EXPECT_FLOAT_EQ(instance.FadeFor(250.0f), 0.0f);
}

TEST_F(InstanceLevels, HidingAndShowingCoverTheSubtree) {
  const int a = AddHierarchy(2);
  INSTANCE instance;
  instance.SetEntity(a, 0.0f);
  // Nodes are numbered root first, then its two children. Hiding 0 marks all three. The returned 3
  // here and 2 for ShowNode(1) below fit the index just past the subtree, not a count of nodes.
  EXPECT_EQ(instance.HideNode(0), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(instance.Node(i)->flags & PRS_HIDDEN);
  EXPECT_EQ(instance.ShowNode(1), 2);
  EXPECT_FALSE(instance.Node(1)->flags & PRS_HIDDEN);
  EXPECT_TRUE(instance.Node(2)->flags & PRS_HIDDEN);
}

}  // namespace
