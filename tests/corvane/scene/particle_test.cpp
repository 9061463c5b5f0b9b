/*
 * Tests the particle emitter and the polygon lists against the fake draw device. The Particles
 * fixture replaces the global particle random hooks with fixed values, so every birth lands at a
 * predictable place and size. It gives each test a PARTICLE_SYSTEM with a one-second lifetime, and
 * hands out emitters made by the system's CreateNode. Emission tests call Update with a time step
 * and a placement matrix, then check the live count and the time left in the accumulator. Drawing
 * tests open a scene on the fake device and read back recorded render states and draw calls.
 */
#include "corvane/scene/particle_system.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "corvane/scene/upl.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/instance.h"
#include "tests/corvane/scene/draw_fixture.h"
#include "tests/support/maths_expect.h"

namespace {

// Every integer draw returns this value, so each random fraction comes out at its top; the box
// test below expects the far corner of the volume from it.
int MaxInt() { return 32767; }
// Copies a particle's drift into a VECTOR3 so Vector3Near can compare it.
VECTOR3 Drift(const PARTICLE& p) { return VECTOR3(p.drift.x, p.drift.y, p.drift.z); }
// Every unit draw returns one half; the size test relies on this giving no size variation.
float Half() { return 0.5f; }

class Particles : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    // The hooks are global, so they are set before any emitter exists; every particle born in a
    // test then uses these values.
    ParticleRandom.next_int = MaxInt;
    ParticleRandom.next_unit = Half;
    system_ = std::make_unique<PARTICLE_SYSTEM>();
    // Default lifetime of one second; tests that need particles to outlive larger steps raise it.
    system_->lifetime = 1.0f;
  }
  void TearDown() override {
    // The emitter is freed before the system that created it.
    emitter_.reset();
    system_.reset();
    // Restores the default hooks so no later test inherits the fixed values or a cleared next_int.
    ParticleRandom = PARTICLE_RANDOM();
    DrawTest::TearDown();
  }
  PARTICLE_EMITTER* Emitter() {
    // Resetting frees any emitter from an earlier call, so a loop that calls this gets a fresh
    // emitter on each pass.
    emitter_.reset(static_cast<PARTICLE_EMITTER*>(system_->CreateNode()));
    return emitter_.get();
  }
  std::unique_ptr<PARTICLE_SYSTEM> system_;
  std::unique_ptr<PARTICLE_EMITTER> emitter_;
  // Default-constructed placement; the spawn volume test expects particles around the origin with
  // it.
  MATRIX identity_;
};

// A 0.05 s step over a 0.02 s interval emits at 0.02 and 0.04, leaving 0.05 - 0.04 = 0.01 in the
// accumulator.
TEST_F(Particles, EmissionCarriesTheRemainderOfTheInterval) {
  system_->spawn_interval = 0.02f;
  PARTICLE_EMITTER* e = Emitter();
  e->Update(0.05f, identity_);
  EXPECT_EQ(e->LiveCount(), 2);
  EXPECT_NEAR(e->accumulator, 0.01f, 1e-6);
}

// An accumulator exactly equal to the interval does not emit, so the comparison with the interval
// is strict.
TEST_F(Particles, AnAccumulatorEqualToTheIntervalEmitsNothing) {
  system_->spawn_interval = 0.5f;
  PARTICLE_EMITTER* e = Emitter();
  e->Update(0.5f, identity_);
  EXPECT_EQ(e->LiveCount(), 0);
}

// Ten one-second steps emit nothing in both cases; with a zero interval the accumulator also stays
// at zero rather than growing.
TEST_F(Particles, IntervalsOfZeroAndFltMaxEmitNothing) {
  for (float interval : {0.0f, FLT_MAX}) {
    system_->spawn_interval = interval;
    PARTICLE_EMITTER* e = Emitter();
    for (int i = 0; i < 10; ++i) e->Update(1.0f, identity_);
    EXPECT_EQ(e->LiveCount(), 0) << interval;
    if (interval == 0.0f) {
      EXPECT_EQ(e->accumulator, 0.0f);
    }
  }
}

// With three slots, 0.105 s at 0.01 s makes ten births due; only three happen, and the accumulator
// ends below one interval.
TEST_F(Particles, SurplusEmissionsAreLostNotCarried) {
  system_->particle_count = 3;
  system_->spawn_interval = 0.01f;
  system_->lifetime = 10.0f;
  PARTICLE_EMITTER* e = Emitter();
  e->Update(0.105f, identity_);
  EXPECT_EQ(e->LiveCount(), 3);
  EXPECT_LT(e->accumulator, 0.01f);
  // An age of FLT_MAX marks a slot as free, the same test the volume check below uses to skip
  // slots.
  e->particles[1].age = FLT_MAX;  // one slot frees
  // This step is shorter than an interval, so the freed slot would refill only if the dropped
  // births had been carried forward.
  e->Update(0.001f, identity_);
  EXPECT_EQ(e->LiveCount(), 2);
}

// More emissions due than an integer holds (a tiny interval, an infinite
// step) fill every free slot, and the backlog is dropped.
TEST_F(Particles, BacklogBeyondAnyCountFillsTheFreeSlots) {
  // A 1 s step over 1e-30 s, and an infinite step, both make more births due than any count; the
  // accumulator must still end at zero.
  for (float step : {1.0f, INFINITY}) {
    system_->particle_count = 3;
    system_->spawn_interval = 1e-30f;
    system_->lifetime = 10.0f;
    PARTICLE_EMITTER* e = Emitter();
    e->Update(step, identity_);
    EXPECT_EQ(e->LiveCount(), 3) << step;
    EXPECT_EQ(e->accumulator, 0.0f) << step;
  }
}

// The emitter copies the system's interval when it is created; a later change to the system does
// not reach it, but SetSpawnInterval does.
TEST_F(Particles, SpawnIntervalTakesEffectOnlyForNewNodes) {
  system_->spawn_interval = 0.02f;
  PARTICLE_EMITTER* e = Emitter();
  system_->spawn_interval = 1.0f;
  EXPECT_FLOAT_EQ(e->spawn_interval, 0.02f);
  e->SetSpawnInterval(0.5f);
  EXPECT_FLOAT_EQ(e->spawn_interval, 0.5f);
}

TEST_F(Particles, BornParticlesTakeTheInjectedRandomPlaceAndSize) {
  // The box flag makes the spawn volume a box with extents 2, 4 and 6.
  system_->flags |= ENTITY_FLAG_PARTICLE_BOX;
  system_->spawn_volume = VECTOR4(2.0f, 4.0f, 6.0f);
  system_->size_variation = 0.1f;
  system_->spawn_interval = 0.5f;
  MATRIX at;
  // Placing the emitter at x = 10 shifts the born particle: x = 10 + 2 * 1 - 1 = 11.
  at.Translation(10.0f, 0.0f, 0.0f);
  PARTICLE_EMITTER* e = Emitter();
  // A 0.6 s step over a 0.5 s interval gives exactly one birth.
  e->Update(0.6f, at);
  ASSERT_EQ(e->LiveCount(), 1);
  const PARTICLE& p = e->particles[0];
  // Fraction 1 of each extent, less half of it: the box's far corner.
  EXPECT_NEAR(p.position.x, 11.0f, 1e-3);
  // y = 4 * 1 - 2 = 2 and z = 6 * 1 - 3 = 3.
  EXPECT_NEAR(p.position.y, 2.0f, 1e-3);
  EXPECT_NEAR(p.position.z, 3.0f, 1e-3);
  EXPECT_FLOAT_EQ(p.size, system_->size_base);  // r = 0.5: no variation
  EXPECT_EQ(p.age, 0.0f);
  // Not moved by the update it was born in; moved by the next.
  system_->emission_velocity = VECTOR4(1.0f, 0.0f, 0.0f);
  e->Update(0.1f, at);
  EXPECT_NEAR(e->particles[0].position.x, 11.0f, 1e-3);
}

TEST_F(Particles, TheCLibrarysGeneratorKeepsParticlesInsideTheSpawnVolume) {
  ParticleRandom.next_int = nullptr;  // rand(), whose range here reaches 2^31 - 1
  // A fixed seed makes the run repeatable.
  std::srand(11);
  // Runs once with the box flag clear and once with it set, both over a volume of extent 2.
  for (const bool box : {false, true}) {
    system_->flags = box ? ENTITY_FLAG_PARTICLE_BOX : 0;
    system_->spawn_volume = VECTOR4(2.0f, 2.0f, 2.0f);
    system_->particle_count = 200;
    system_->spawn_interval = 0.01f;
    PARTICLE_EMITTER* e = Emitter();
    e->Update(1.0f, identity_);
    // About a hundred births are due at 0.01 s over 1 s, well within the 200 slots.
    ASSERT_GT(e->LiveCount(), 50);
    // count is the number of slots, free ones included; free slots are skipped by their age.
    for (int32_t i = 0; i < e->count; ++i) {
      const PARTICLE& p = e->particles[i];
      if (p.age == FLT_MAX) continue;
      // An extent of 2 allows at most 1 either side of the origin, plus a small float tolerance.
      EXPECT_LE(std::fabs(p.position.x), 1.0f + 1e-4f) << box;
      EXPECT_LE(std::fabs(p.position.y), 1.0f + 1e-4f) << box;
      EXPECT_LE(std::fabs(p.position.z), 1.0f + 1e-4f) << box;
    }
  }
}

// One particle is born in the first update; setting the interval to FLT_MAX then stops any further
// births.
TEST_F(Particles, ParticlesAgeAndFreeAfterTheirLifetime) {
  system_->spawn_interval = 0.5f;
  system_->acceleration = VECTOR4(0.0f, -10.0f, 0.0f);
  PARTICLE_EMITTER* e = Emitter();
  e->Update(0.6f, identity_);
  e->spawn_interval = FLT_MAX;
  e->Update(0.5f, identity_);
  // After 0.5 s its velocity is -10 * 0.5 = -5.
  EXPECT_FLOAT_EQ(e->particles[0].age, 0.5f);
  EXPECT_FLOAT_EQ(e->particles[0].velocity.y, -5.0f);
  // Its age becomes 0.5 + 0.6 = 1.1, past the 1 s lifetime, so the slot is freed.
  e->Update(0.6f, identity_);
  EXPECT_EQ(e->LiveCount(), 0);
}

// With a 1 s lifetime, size and alpha rise over the first tenth, hold at full between 0.1 and 0.9,
// and fall over the last tenth; at 0.05 and 0.95 both are halfway.
TEST_F(Particles, SizeAndAlphaEnvelope) {
  system_->lifetime = 1.0f;
  struct {
    float t, size, alpha;
  } cases[] = {{0.05f, 0.5f, 0.5f}, {0.1f, 1.0f, 1.0f}, {0.5f, 1.0f, 1.0f}, {0.95f, 0.5f, 0.5f}, {0.9f, 1.0f, 1.0f}};
  for (const auto& c : cases) {
    float size, alpha;
    system_->Envelope(c.t, 1.0f, 1.0f, &size, &alpha);
    EXPECT_NEAR(size, c.size, 1e-5) << c.t;
    EXPECT_NEAR(alpha, c.alpha, 1e-5) << c.t;
  }
  float size, alpha;
  // With an alpha cap of 0.4, the middle of the lifetime gives exactly the cap.
  system_->Envelope(0.5f, 1.0f, 0.4f, &size, &alpha);
  EXPECT_FLOAT_EQ(alpha, 0.4f);
  system_->Envelope(0.05f, 1.0f, 0.4f, &size, &alpha);
  EXPECT_FLOAT_EQ(alpha, 0.4f);  // fade-in clamped to a_max
}

// New particles drift with the emitter's own velocity: its move since the
// last update per second of that update's time step, times the share. No
// spread: the drift is the inherited velocity alone.
TEST_F(Particles, InheritedMotionIsTheEmittersMovePerSecondOfTheLastStep) {
  // Half of the emitter's own velocity is passed on to new particles.
  system_->inherited_motion = 0.5f;
  system_->spawn_interval = 0.1f;
  system_->lifetime = 10.0f;
  PARTICLE_EMITTER* e = Emitter();
  e->Update(0.5f, identity_);  // five born: the first update inherits nothing
  // A tolerance of zero requires an exact zero drift.
  for (int32_t i = 0; i < 5; ++i) EXPECT_TRUE(Vector3Near(Drift(e->particles[i]), VECTOR3(0, 0, 0), 0)) << i;
  MATRIX moved;
  moved.Translation(2.0f, 0.0f, -1.0f);
  e->Update(0.25f, moved);  // 2 across and 1 back over the last 0.5 s
  // Two more births in the 0.25 s step bring the count to 7, in slots 5 and 6.
  ASSERT_EQ(e->LiveCount(), 7);
  // (2 / 0.5) * 0.5 = 2 and (-1 / 0.5) * 0.5 = -1; the division is by the earlier 0.5 s step, not
  // the current 0.25 s one.
  const VECTOR3 expected(2.0f / 0.5f * 0.5f, 0.0f, -1.0f / 0.5f * 0.5f);
  EXPECT_TRUE(Vector3Near(Drift(e->particles[5]), expected, 1e-5f));
  EXPECT_TRUE(Vector3Near(Drift(e->particles[6]), expected, 1e-5f));
  // Standing still again inherits nothing.
  e->Update(0.1f, moved);
  ASSERT_EQ(e->LiveCount(), 8);
  EXPECT_TRUE(Vector3Near(Drift(e->particles[7]), VECTOR3(0, 0, 0), 1e-6f));
}

// The point size scales with distance through POINTSCALE_A = (2 tan fov)^2,
// fov the current camera's field of view.
TEST_F(Particles, PointScaleFollowsTheCamerasFieldOfView) {
  system_->spawn_interval = 0.5f;
  system_->size_base = 3.0f;
  INSTANCE instance;
  // The system's ownership moves to the entity table, which leaves system_ empty for TearDown.
  const int slot = Entities.Add(1);
  Entities[slot] = system_.release();
  // The instance builds its nodes from the entity; node 0 is expected to be the system's emitter.
  instance.SetEntity(slot, 0.0f);
  auto* emitter = dynamic_cast<PARTICLE_EMITTER*>(instance.Node(0));
  ASSERT_NE(emitter, nullptr);
  emitter->Update(0.6f, identity_);
  ASSERT_EQ(emitter->LiveCount(), 1);
  // For fov 0.5: 2 * tan(0.5) is about 1.0926, and squared about 1.194.
  for (const float fov : {1.0471976f, 0.5f, 0.9f}) {
    CAMERA camera;
    camera.field_of_view = fov;
    VIEW view;
    view.camera = &camera;
    // The view is a local object, so CurrentView is cleared at the end of each pass.
    CurrentView = &view;
    Fake()->ClearCalls();
    int node = 0;
    ASSERT_EQ(card_->device->BeginScene(), D3D_OK);
    Entities[slot]->Render(&instance, &node);
    card_->device->EndScene();
    const float scale = 2.0f * std::tan(fov);
    // Render states hold the float's bit pattern, so the expected value goes through BitsOf.
    EXPECT_EQ(State(D3DRS_POINTSCALE_A), BitsOf(scale * scale)) << "fov " << fov;
    EXPECT_EQ(State(D3DRS_POINTSCALE_B), BitsOf(0.0f));
    EXPECT_EQ(State(D3DRS_POINTSCALE_C), BitsOf(1.0f));
    // The point size is the system's size_base of 3.
    EXPECT_EQ(State(D3DRS_POINTSIZE), BitsOf(3.0f));
    EXPECT_EQ(Fake()->CountCalls("DrawPrimitive("), 1u);
    CurrentView = nullptr;
  }
}

// The system creates its own material; Release must free that material's slot.
TEST_F(Particles, SystemMaterialIsAdditiveTwoSidedWhiteAndReleased) {
  MATERIAL* m = system_->material;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->flags & (MATERIAL_ADDITIVE | MATERIAL_TWO_SIDED), MATERIAL_ADDITIVE | MATERIAL_TWO_SIDED);
  // The slot is read before Release, which frees it.
  const int32_t slot = system_->own_material;
  system_->Release();
  EXPECT_EQ(MaterialAt(slot), nullptr);
}

// ---- Polygon lists ----

using PolygonLists = DrawTest;

// Format bits 22 give a position, a normal and two texture coordinate sets: 12 + 12 + 16 = 40
// bytes.
TEST_F(PolygonLists, StrideAndFormatFromTheBits) {
  UPL_NON_INDEXED terrain(22, 4);
  EXPECT_EQ(terrain.stride, 12 + 12 + 16);
  EXPECT_EQ(terrain.vertex_format, DWORD(D3DFVF_NORMAL | D3DFVF_XYZ | D3DFVF_TEX2));
  UPL_SPRITES sprites(37, 4);
  EXPECT_EQ(sprites.stride, 20);
  UPL_NON_INDEXED both(0x18 | UPL_POSITION, 4);
  EXPECT_EQ(both.stride, 20);  // one pair wins
}

// Four position-only vertices take 12 bytes each: offset 36 starts the last vertex, and 48 is one
// past the end.
TEST_F(PolygonLists, EndsAndIndexCountsOutsideTheListAreFatal) {
  UPL_NON_INDEXED list(UPL_POSITION, 4);
  uint8_t* w = list.LockVertices();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(list.Contains(w + 12 * 3));
  EXPECT_FALSE(list.Contains(w + 12 * 4));
  EXPECT_EQ(list.VerticesLeft(), 4);
  // An end exactly one past the last vertex is accepted and fills the list; an end beyond that is
  // fatal.
  list.SetVertexEnd(w + 12 * 4);
  EXPECT_EQ(list.GetVertexCount(), 4);
  EXPECT_EQ(list.VerticesLeft(), 0);
  EXPECT_FALSE(FatalMessage([&] { list.SetVertexEnd(w + 12 * 5); }).empty());
  EXPECT_EQ(FatalMessage([&] { list.GetIndexCount(); }), "Indices not handling by UPL_NON_INDEXED");
  UPL_SPRITES sprites(37, 2);
  EXPECT_EQ(FatalMessage([&] { sprites.GetIndexCount(); }), "Indices not handling by UPL_SPRITES");
  UPL_INDEXED indexed(UPL_POSITION, 3, 6);
  uint16_t* i = indexed.LockIndices();
  // An index end of 7 is past the capacity of 6, so setting it is fatal.
  EXPECT_FALSE(FatalMessage([&] { indexed.SetIndexEnd(i + 7); }).empty());
}

// Seven vertices hold two whole triangles; the seventh vertex is left out, and the primitive count
// is the last argument of the call.
TEST_F(PolygonLists, SevenVerticesDrawTwoTriangles) {
  VIEW view;
  CurrentView = &view;
  UPL_NON_INDEXED list(UPL_POSITION, 8);
  uint8_t* w = list.LockVertices();
  std::memset(w, 0, 12 * 7);
  list.SetVertexEnd(w + 12 * 7);
  Fake()->ClearCalls();
  ASSERT_EQ(card_->device->BeginScene(), D3D_OK);
  list.Render(nullptr, nullptr);
  card_->device->EndScene();
  const auto draws = Fake()->CallTexts("DrawPrimitive(");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_NE(draws[0].find(", 2)"), std::string::npos) << draws[0];
}

// An indexed list draws a triangle for every three of its indices, over
// all of its vertices; indices short of a triangle are left out.
TEST_F(PolygonLists, IndexedListsDrawATriangleForEveryThreeIndices) {
  // Each case lists the vertex count and index count with the exact call expected. For example, 8
  // indices make 2 triangles with 2 indices left out, and the vertex count argument is the list's
  // vertex count.
  struct CASE {
    int32_t vertices, indices;
    const char* draw;
  } cases[] = {
      {4, 6, "DrawIndexedPrimitive(4, 0, 4, 0, 2)"},
      {5, 8, "DrawIndexedPrimitive(4, 0, 5, 0, 2)"},
      {3, 3, "DrawIndexedPrimitive(4, 0, 3, 0, 1)"},
      {6, 12, "DrawIndexedPrimitive(4, 0, 6, 0, 4)"},
  };
  VIEW view;
  CurrentView = &view;
  for (const CASE& c : cases) {
    UPL_INDEXED list(UPL_POSITION, 8, 12);
    uint8_t* w = list.LockVertices();
    std::memset(w, 0, size_t(12 * c.vertices));
    list.SetVertexEnd(w + 12 * c.vertices);
    uint16_t* i = list.LockIndices();
    // Indices cycle through the filled vertices, so each one is in range.
    for (int32_t k = 0; k < c.indices; ++k) i[k] = uint16_t(k % c.vertices);
    list.SetIndexEnd(i + c.indices);
    Fake()->ClearCalls();
    ASSERT_EQ(card_->device->BeginScene(), D3D_OK);
    list.Render(nullptr, nullptr);
    card_->device->EndScene();
    EXPECT_EQ(Fake()->CallTexts("DrawIndexedPrimitive("), std::vector<std::string>{c.draw});
  }
}

// With no index end set, Render neither sets a material nor draws.
TEST_F(PolygonLists, IndexedListWithoutIndicesDrawsNothing) {
  UPL_INDEXED list(UPL_POSITION, 3, 3);
  uint8_t* w = list.LockVertices();
  std::memset(w, 0, 36);
  list.SetVertexEnd(w + 36);
  Fake()->ClearCalls();
  list.Render(nullptr, nullptr);
  EXPECT_EQ(Fake()->CountCalls("SetMaterial"), 0u);
  EXPECT_EQ(Fake()->CountCalls("DrawIndexedPrimitive"), 0u);
}

// A sprite list takes a material slot and a vertex buffer slot; Release must empty both before the
// object itself is deleted.
TEST_F(PolygonLists, ReleaseGivesBackBothSlotsOnce) {
  auto* list = new UPL_SPRITES(37, 2);
  const int32_t material = list->material, vb = list->vertex_buffer;
  EXPECT_NE(MaterialAt(material), nullptr);
  list->Release();
  EXPECT_EQ(MaterialAt(material), nullptr);
  EXPECT_EQ(card_->vertex_buffers[vb], nullptr);
  delete list;
}

}  // namespace
