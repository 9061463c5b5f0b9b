// Particle effects built by code: each kind's parameters on the created
// system, starting and steering a spray, drawing only while visible, and the
// entity slot given back when the effect goes.
#include "game/effects/particle_effect.h"

#include <gtest/gtest.h>

#include <memory>

#include "corvane/scene/particle_system.h"
#include "game/game_resources.h"
#include "tests/game/effects/effects_fixture.h"

namespace {

// Loads the shared snow and flare sprite banks, so that effect kinds 1 to 3 find their textures,
// and releases them after each test.
class ParticleEffectTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    // An earlier test of this program may have released the shared banks.
    for (SPRITE_BANK** bank : {&GameResources.snow, &GameResources.flare1, &GameResources.flare2})
      if (!*bank) *bank = new SPRITE_BANK;
    // The shared snow and flare pictures, as the game loads them at start-up.
    const std::pair<SPRITE_BANK*, const char*> shared[] = {
        {GameResources.snow, "part\\snow.spr"}, {GameResources.flare1, "part\\flare1.spr"},
        {GameResources.flare2, "part\\flare2.spr"}};
    // Each bank runs Load, then Init, then Free; the tests below rely on first_texture staying
    // valid (0 or more) after Free.
    for (const auto& [bank, file] : shared) {
      bank->Load(file);
      bank->Init();
      bank->Free();
    }
  }
  void TearDown() override {
    for (SPRITE_BANK* bank : {GameResources.snow, GameResources.flare1, GameResources.flare2}) bank->Release();
    EffectsTest::TearDown();
  }
  const SPRITE_BANK& Snow() const { return *GameResources.snow; }
  const SPRITE_BANK& Flare1() const { return *GameResources.flare1; }
  const SPRITE_BANK& Flare2() const { return *GameResources.flare2; }
};

// One row of the parameters expected for each effect kind. The three vectors are compared
// component by component, with w always expected to be 1.
struct EFFECT_KIND_CASE {
  int32_t kind;
  VECTOR3 volume;
  int32_t count;
  float size_base, size_variation, grow, shrink, interval, lifetime, spread;
  VECTOR3 acceleration, velocity;
  bool additive;
  uint32_t flags;
};

TEST_F(ParticleEffectTest, EachKindGivesItsSystemItsParameters) {
  // The two sprays, kinds 0 and 1, expect no depth writes and no culling. The flare kinds, 2 and
  // 3, expect only no culling, plus an additive material.
  const uint32_t spray_flags = INSTANCE_NO_ZWRITE | INSTANCE_NEVER_CULLED;
  const EFFECT_KIND_CASE cases[] = {
      {0, {0.02f, 0.02f, 0.02f}, 400, 1.3f, 1.3f, 0.3f, 0.4f, 2.0f, 0.7f, 0.4f, {0, -4.0f, 0}, {0, 0, 1.0f}, false, spray_flags},
      {1, {0.02f, 0.02f, 0.02f}, 300, 1.0f, 0.3f, 1.0f, 0.6f, 1.0f, 4.0f, 1.0f, {0, -1.3f, 0}, {0, -3.5f, 1.5f}, false, spray_flags},
      {2, {0.01f, 0.02f, 0.01f}, 100, 0.5f, 0.2f, 0.4f, 0.3f, 2.5f, 1.8f, 0.5f, {0, -0.5f, 0}, {0, 2.0f, 0}, true, INSTANCE_NEVER_CULLED},
      {3, {0.01f, 0.02f, 0.01f}, 100, 0.5f, 0.2f, 0.4f, 0.3f, 2.5f, 1.8f, 0.5f, {0, -0.5f, 0}, {0, 2.0f, 0}, true, INSTANCE_NEVER_CULLED},
  };
  for (const EFFECT_KIND_CASE& c : cases) {
    SCOPED_TRACE(c.kind);
    PARTICLE_EFFECT effect;
    effect.Create(c.kind);
    const PARTICLE_SYSTEM* s = effect.system;
    ASSERT_NE(s, nullptr);
    // Create registers the system in the entity table at entity_index, and the effect starts out
    // visible.
    EXPECT_EQ(EntityAt(effect.entity_index), s);
    EXPECT_EQ(effect.visible, 1);
    const VECTOR4* vectors[] = {&s->spawn_volume, &s->acceleration, &s->emission_velocity};
    const VECTOR3 expected[] = {c.volume, c.acceleration, c.velocity};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(vectors[i]->x, expected[i].x) << i;
      EXPECT_EQ(vectors[i]->y, expected[i].y) << i;
      EXPECT_EQ(vectors[i]->z, expected[i].z) << i;
      EXPECT_EQ(vectors[i]->w, 1.0f) << i;
    }
    EXPECT_EQ(s->particle_count, c.count);
    EXPECT_EQ(s->size_base, c.size_base);
    EXPECT_EQ(s->size_variation, c.size_variation);
    EXPECT_EQ(s->grow_time, c.grow);
    EXPECT_EQ(s->shrink_time, c.shrink);
    EXPECT_EQ(s->spawn_interval, c.interval);
    EXPECT_EQ(s->lifetime, c.lifetime);
    EXPECT_EQ(s->spread_speed, c.spread);
    EXPECT_EQ(s->inherited_motion, 0.0f);
    EXPECT_EQ((s->material->flags & MATERIAL_ADDITIVE) != 0, c.additive);
    EXPECT_EQ(effect.instance.flags & (INSTANCE_NO_ZWRITE | INSTANCE_NEVER_CULLED), c.flags);

    // The texture is indexed by kind: kind 0 uses the effect's own sprite bank, kind 1 snow, kind
    // 2 flare1 and kind 3 flare2.
    const int32_t textures[] = {effect.sprite_bank.first_texture, Snow().first_texture, Flare1().first_texture,
                                Flare2().first_texture};
    ASSERT_EQ(s->material->stages.Count(), 1);
    EXPECT_EQ(s->material->stages[0]->texture, textures[c.kind]);
    EXPECT_GE(textures[c.kind], 0);
    // The emitter node takes the system's interval and its particle count.
    ASSERT_NE(effect.Emitter(), nullptr);
    EXPECT_EQ(effect.Emitter()->spawn_interval, c.interval);
    EXPECT_EQ(effect.Emitter()->count, c.count);
  }
}

TEST_F(ParticleEffectTest, ASharedPictureNotLoadedLeavesTheSystemWithoutATexture) {
  GameResources.flare2->Release();
  PARTICLE_EFFECT effect;
  effect.Create(PARTICLE_EFFECT_FLARE_SMOKE_2);
  // A released shared bank does not make Create fail; the material simply ends up with no texture
  // stage.
  EXPECT_EQ(effect.system->material->stages.Count(), 0);
}

TEST_F(ParticleEffectTest, AnUnknownKindBuildsThePlayerSpray) {
  PARTICLE_EFFECT effect;
  // Kind 9 matches no listed kind and falls back to the player spray: 400 particles, and a sprite
  // bank of its own.
  effect.Create(9);
  EXPECT_EQ(effect.system->particle_count, 400);
  EXPECT_GT(effect.sprite_bank.sprite_count, 0);
}

TEST_F(ParticleEffectTest, AStartedSprayEmitsEveryFiftiethOfASecondWhateverItsRate) {
  PARTICLE_EFFECT effect;
  effect.Create(PARTICLE_EFFECT_PLAYER_SPRAY);
  effect.StartAt(VECTOR4(1.0f, 2.0f, 3.0f));
  effect.SetRate(8.0f);
  // SetRate changes the system's interval, but the emitter that StartAt already created keeps its
  // 0.02 s interval, so 0.1 s gives 0.1 / 0.02 = 5 particles.
  EXPECT_EQ(effect.system->spawn_interval, 8.0f);  // the template for later emitters only
  EXPECT_EQ(effect.Emitter()->spawn_interval, 0.02f);
  effect.Update(0.1f);
  EXPECT_EQ(effect.Emitter()->LiveCount(), 5);
  // Node 0 takes the position handed to StartAt; only x and z are checked.
  const VECTOR4 at = effect.instance.GetNodePos(0);
  EXPECT_EQ(at.x, 1.0f);
  EXPECT_EQ(at.z, 3.0f);
}

TEST_F(ParticleEffectTest, TurningASprayOffSendsItsParticlesAway) {
  PARTICLE_EFFECT effect;
  effect.Create(PARTICLE_EFFECT_PLAYER_SPRAY);
  effect.StartAt(VECTOR4(0.0f, 0.0f, 0.0f));
  effect.Update(0.1f);
  ASSERT_GT(effect.Emitter()->LiveCount(), 0);
  effect.SetRate(0.0f);
  effect.SetVelocity(VECTOR4(0.0f, -1000.0f, -1000.0f));
  // Rate 0 and a velocity of -1000 in y and z are set before Stop, so the emitter goes on spawning
  // but every new particle is sent away.
  effect.Stop();
  EXPECT_TRUE(effect.IsStopped());
  EXPECT_EQ(effect.system->emission_velocity.y, -1000.0f);
  // Two seconds is longer than the player spray's 0.7 s lifetime, so every particle emitted before
  // the velocity change has expired.
  effect.Update(2.0f);  // ages every earlier particle out
  // The emitter keeps running, but what it emits leaves at once.
  ASSERT_GT(effect.Emitter()->LiveCount(), 0);
  for (int32_t i = 0; i < effect.Emitter()->count; ++i) {
    const PARTICLE& p = effect.Emitter()->particles[i];
    // An age of FLT_MAX marks a free slot, which holds no live particle to check.
    if (p.age == FLT_MAX) continue;
    EXPECT_LT(p.velocity.y, -900.0f) << i;
  }
  effect.StartAt(VECTOR4(0.0f, 0.0f, 0.0f));
  EXPECT_FALSE(effect.IsStopped());
}

TEST_F(ParticleEffectTest, OnlyAVisibleEffectIsDrawn) {
  VIEW view;
  // Draw adds its translucent entry to the current view's list, so the test points CurrentView at
  // a local view.
  CurrentView = &view;
  PARTICLE_EFFECT effect;
  effect.Create(PARTICLE_EFFECT_FLARE_SMOKE_1);
  effect.StartAt(VECTOR4(0.0f, 0.0f, 0.0f));
  effect.Hide();
  effect.Draw();
  EXPECT_EQ(view.trans_list.Count(), 0);
  effect.Show();
  effect.Draw();
  EXPECT_EQ(view.trans_list.Count(), 1);  // particles are always translucent
  PARTICLE_EFFECT never_created;
  // An effect that was never created has no system, and its Draw and Update must add nothing.
  never_created.Draw();
  never_created.Update(0.1f);
  EXPECT_EQ(view.trans_list.Count(), 1);
}

TEST_F(ParticleEffectTest, AnEffectGivesBackItsEntityAndMaterialSlots) {
  const int32_t entities_before = Entities.Count();
  int32_t slot = -1;
  {
    PARTICLE_EFFECT effect;
    effect.Create(PARTICLE_EFFECT_VEHICLE_SPRAY);
    slot = effect.entity_index;
    // Creating again on the same effect frees the old system and reuses its entity slot.
    effect.Create(PARTICLE_EFFECT_VEHICLE_SPRAY);  // once per level: the old system goes
    EXPECT_EQ(effect.entity_index, slot);
  }
  // The destructor clears the entity slot and frees the materials it made.
  EXPECT_EQ(EntityAt(slot), nullptr);
  int32_t live_materials = 0;
  for (int32_t i = 0; i < Materials.Count(); ++i) live_materials += Materials[i] != nullptr;
  EXPECT_EQ(live_materials, 0);
  // Levels one after another reuse the same slot.
  for (int level = 0; level < 5; ++level) {
    PARTICLE_EFFECT effect;
    effect.Create(PARTICLE_EFFECT_FLARE_SMOKE_2);
  }
  // Five effects created and destroyed in turn add at most one entity, because each one reuses the
  // freed slot.
  EXPECT_LE(Entities.Count(), entities_before + 1);
}

}  // namespace
