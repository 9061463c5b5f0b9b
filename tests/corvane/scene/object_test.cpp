#include "corvane/scene/object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "corvane/foundation/memory.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/scene.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/view.h"
#include "corvane/render/render_switches.h"
#include "tests/support/fatal.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/corvane/scene/draw_fixture.h"
#include "tests/corvane/scene/mesh_bank.h"

namespace {

TEST(ObjectFormat, StrideAndFormatFromTheEntityFlags) {
  struct {
    uint32_t flags;
    int32_t stride;
    uint32_t format;
    int32_t weights;
  } cases[] = {{0x12, 28, 0x016, 1}, {0x311, 48, 0x312, 0}, {0x001, 12, 0x002, 0}, {0x008, 24, 0x00A, 3},
               {0x00B, 16, 0x006, 1}};
  for (const auto& c : cases) {
    int32_t stride, weights;
    uint32_t format;
    OBJECT::FormatFromFlags(c.flags, &stride, &format, &weights);
    EXPECT_EQ(stride, c.stride) << std::hex << c.flags;
    EXPECT_EQ(format, c.format) << std::hex << c.flags;
    EXPECT_EQ(weights, c.weights) << std::hex << c.flags;
  }
}

// A quad of two triangles around the origin at z, in flags 0x11 (position
// and normal, facing -z), or with one blend weight (0x13) of `weight`.
BANK_ENTITY& AddQuad(MODEL_BANK_WRITER& writer, const char* name, float half, float z, bool skinned = false,
                     float weight = 0.5f) {
  BANK_ENTITY& e = writer.AddEntity(name, ENTITY_TYPE_OBJECT);
  e.flags = skinned ? 0x12 : 0x11;
  const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (const auto& c : corners) {
    PutFloats(e.vertex_data, {c[0], c[1], z});
    if (skinned) PutFloats(e.vertex_data, {weight});
    PutFloats(e.vertex_data, {0.0f, 0.0f, -1.0f});
  }
  e.vertex_count = 4;
  e.indices = {0, 2, 1, 0, 3, 2};
  BANK_MESH_GROUP group;
  group.index_count = 6;
  group.values = {{1, 2, 0, 0, 0, 0, 0, 0}};
  e.groups.push_back(group);
  e.SetBox(VECTOR3(-half, -half, z), VECTOR3(half, half, z));
  return e;
}

class Objects : public DrawTest {};

TEST_F(Objects, BuildsGroupsRangesAndBuffers) {
  MODEL_BANK_WRITER writer;
  writer.AddMaterial("white");
  AddQuad(writer, "quad", 1.0f, 5.0f);
  LOADED_BANK loaded(writer);
  auto* mesh = static_cast<OBJECT*>(Entities[loaded.slots.first_entity]);
  EXPECT_EQ(mesh->vertex_count, 4);
  EXPECT_EQ(mesh->index_count, 6);
  ASSERT_EQ(mesh->group_count, 1);
  EXPECT_EQ(mesh->groups[0].lowest_index, 0);
  EXPECT_EQ(mesh->groups[0].vertex_range, 4);
  EXPECT_EQ(mesh->groups[0].material, loaded.slots.first_material);
  EXPECT_TRUE(mesh->IsLoaded());
  EXPECT_FALSE(mesh->IsTranslucent());
  ENTITY_TRIANGLES triangles;
  mesh->GetTriangles(triangles);
  EXPECT_EQ(triangles.indices.Count(), 6);
  mesh->Unload();
  EXPECT_FALSE(mesh->IsLoaded());
}

// A rigid mesh keeps no copy of its vertices beside the card's buffer: its
// triangles and its transform read them back from the buffer. A skinned
// mesh, drawn from blended positions, keeps its bind pose.
TEST_F(Objects, ARigidMeshReadsItsVerticesFromTheCardsBuffer) {
  struct {
    bool skinned;
    float first_x;  // vertex 0's x in the triangles once the buffer's is changed
  } cases[] = {{false, 7.0f}, {true, -1.0f}};
  for (const auto& c : cases) {
    MODEL_BANK_WRITER writer;
    writer.AddMaterial("white");
    AddQuad(writer, "quad", 1.0f, 5.0f, c.skinned);
    LOADED_BANK loaded(writer);
    auto* mesh = static_cast<OBJECT*>(Entities[loaded.slots.first_entity]);
    ENTITY_TRIANGLES before;
    mesh->GetTriangles(before);
    ASSERT_EQ(before.positions.Count(), 4);
    EXPECT_EQ(before.positions[0].x, -1.0f);
    EXPECT_EQ(before.positions[2].z, 5.0f);
    VERTEX_BUFFER* buffer = card_->vertex_buffers[mesh->vertex_buffer];
    uint8_t* vertices = nullptr;
    buffer->Lock(&vertices, nullptr);
    ASSERT_NE(vertices, nullptr);
    buffer->SetPosition(0, VECTOR3(7.0f, -1.0f, 5.0f));
    buffer->Unlock();
    ENTITY_TRIANGLES after;
    mesh->GetTriangles(after);
    ASSERT_EQ(after.positions.Count(), 4);
    EXPECT_EQ(after.positions[0].x, c.first_x) << c.skinned;
    EXPECT_EQ(after.positions[1].x, 1.0f);
    if (c.skinned) continue;
    // Moved by 10 along y: the buffer holds the moved vertices.
    MATRIX move;
    move.m[3][1] = 10.0f;
    mesh->Transform(&move);
    ENTITY_TRIANGLES moved;
    mesh->GetTriangles(moved);
    ASSERT_EQ(moved.positions.Count(), 4);
    EXPECT_EQ(moved.positions[0].x, 7.0f);
    EXPECT_EQ(moved.positions[0].y, 9.0f);
    EXPECT_EQ(moved.positions[2].y, 11.0f);
    buffer->Lock(&vertices, nullptr);
    EXPECT_EQ(buffer->GetPosition(2).y, 11.0f);
    buffer->Unlock();
  }
}

TEST_F(Objects, GroupsPastTheIndicesAndIndicesPastTheVerticesAreFatal) {
  MODEL_BANK_WRITER writer;
  writer.AddMaterial("white");
  BANK_ENTITY& e = AddQuad(writer, "quad", 1.0f, 5.0f);
  e.groups[0].index_count = 9;
  EXPECT_NE(FatalMessage([&] { LOADED_BANK loaded(writer); }).find("Corrupt model bank"), std::string::npos);
  e.groups[0].index_count = 6;
  e.indices[1] = 4;
  EXPECT_NE(FatalMessage([&] { LOADED_BANK loaded(writer); }).find("Corrupt model bank"), std::string::npos);
}

TEST_F(Objects, BoneBytesBeyondTheNodesAreFatalWhenTheInstanceIsBuilt) {
  MODEL_BANK_WRITER writer;
  writer.AddMaterial("white");
  AddQuad(writer, "skin", 0.5f, 5.0f, true);  // bones 1 and 2, but no children
  LOADED_BANK loaded(writer);
  INSTANCE instance;
  const std::string message = FatalMessage([&] { instance.SetEntity(loaded.slots.first_entity, 0.0f); });
  EXPECT_NE(message.find("bone node"), std::string::npos) << message;
}

// A group whose material is a link that resolves to no material (here an
// empty slot) draws nothing, instead of drawing with whatever was set last.
TEST_F(Objects, GroupWhoseMaterialLinksToNothingDrawsNothing) {
  MODEL_BANK_WRITER writer;
  writer.AddMaterial("white");
  AddQuad(writer, "quad", 1.0f, 5.0f);
  LOADED_BANK loaded(writer);
  INSTANCE instance;
  instance.SetEntity(loaded.slots.first_entity, 0.0f);
  instance.UpdateTransforms();
  instance.nodes[0]->flags |= PRS_VISIBLE;
  auto draws = [&] {
    Fake()->ClearCalls();
    EXPECT_EQ(card_->device->BeginScene(), D3D_OK);
    instance.Draw();
    card_->device->EndScene();
    return Fake()->CountCalls("DrawIndexedPrimitive");
  };
  EXPECT_EQ(draws(), 1u);
  MATERIAL* white = Materials[loaded.slots.first_material];
  white->kind = MATERIAL_KIND_LINK;
  white->link = 999;
  EXPECT_EQ(draws(), 0u);
}

// The view's linear fog changes no pixel nearer than where it starts: a mesh
// whose every vertex lies inside that distance from the camera is drawn
// without fog; one reaching past it, or placed by a matrix that stretches
// unevenly (whose reach is not measured), keeps it.
TEST_F(Objects, MeshesWhollyInsideTheFogStartAreDrawnWithoutFog) {
  MODEL_BANK_WRITER writer;
  writer.AddMaterial("white");
  AddQuad(writer, "quad", 1.0f, 0.0f);  // every vertex 1.414 from its origin
  LOADED_BANK loaded(writer);
  CAMERA camera;  // at the origin, looking down +z
  VIEW view;
  view.SetTarget(0, 0);
  view.SetCamera(&camera);
  const uint32_t grey = 0xFF808080;
  view.SetFog(35.0f, 100.0f, &grey);
  struct Case {
    const char* name;
    MATRIX placement;
    bool fogged;
  };
  MATRIX step;
  const Case cases[] = {
      {"near the camera", MATRIX().Translation(0, 0, 10), false},
      {"reaching past the start", MATRIX().Translation(0, 0, 34), true},
      {"beyond the start", MATRIX().Translation(0, 0, 50), true},
      {"turned and scaled, inside", MATRIX().Scaling(3, 3, 3).Multiply(step.RotationY(0.7f)).Multiply(
                                        step.Translation(0, 0, 30)), false},
      {"scaled to reach past the start", MATRIX().Scaling(4, 4, 4).Multiply(step.Translation(0, 0, 30)), true},
      {"stretched unevenly", MATRIX().Scaling(1, 1, 1.5f).Multiply(step.Translation(0, 0, 10)), true},
  };
  view.Begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    INSTANCE instance;
    instance.SetEntity(loaded.slots.first_entity, 0.0f);
    instance.SetNodeMatrix(c.placement, 0);
    instance.UpdateTransforms();
    instance.nodes[0]->flags |= PRS_VISIBLE;
    Fake()->ClearCalls();
    instance.Draw();
    EXPECT_EQ(Fake()->CountCalls("DrawIndexedPrimitive"), 1u);
    EXPECT_EQ(State(D3DRS_FOGENABLE), DWORD(c.fogged ? TRUE : FALSE));
  }
  view.End();
  EXPECT_EQ(RenderFog, 1);  // the switch is the instance's again after the draw
}

// The scene builds an instance for each child of the bank's root: one whose
// set-up ends in the fatal error is freed, not left behind.
TEST_F(Objects, SceneInstanceWhoseSetUpIsFatalIsFreed) {
  MODEL_BANK_WRITER writer;
  writer.AddMaterial("white");
  writer.AddEntity("ROOT", 1).children = {1};
  AddQuad(writer, "skin", 0.5f, 5.0f, true);  // bones 1 and 2, but no children
  FILE_SYSTEM_SANDBOX sandbox;
  sandbox.folder.WriteFile("SKIN.3DF", writer.Write().file);
  ENTITY_BANK bank;
  bank.Load("SKIN.3DF", false);
  bank.Init();
  {
    SCENE scene;
    // The fatal error closes every open file: a first one does that part.
    FatalMessage([&] { scene.AddInstance(&bank, false); });
    char message[256];
    const TRACKED_MEMORY before = TrackedMemory();
    std::snprintf(message, sizeof message, "%s", FatalMessage([&] { scene.AddInstance(&bank, false); }).c_str());
    const TRACKED_MEMORY after = TrackedMemory();
    EXPECT_NE(std::strstr(message, "bone node"), nullptr) << message;
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(scene.free_instances.Count(), 0);
  }
  bank.Release();
}

}  // namespace
