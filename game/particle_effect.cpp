/*
 * Gives PARTICLE_EFFECT bodies that create, move and draw nothing: Stop only sets stopped_,
 * Emitter always returns null, and the destructor calls the empty Destroy.
 */
#include "game/particle_effect.h"

#include "corvane/scene/particle_system.h"

PARTICLE_EFFECT::PARTICLE_EFFECT() = default;
PARTICLE_EFFECT::~PARTICLE_EFFECT() { Destroy(); }
void PARTICLE_EFFECT::Destroy() {}
void PARTICLE_EFFECT::Create(int32_t) {}
void PARTICLE_EFFECT::StartAt(const VECTOR4&, float) {}
void PARTICLE_EFFECT::SetPosition(const VECTOR4&) {}
void PARTICLE_EFFECT::SetRotation(const VECTOR4&) {}
void PARTICLE_EFFECT::SetVelocity(const VECTOR4&) {}
void PARTICLE_EFFECT::SetRate(float) {}
void PARTICLE_EFFECT::Stop() { stopped_ = 1; }
void PARTICLE_EFFECT::Update(float) {}
void PARTICLE_EFFECT::Draw() {}
PARTICLE_EMITTER* PARTICLE_EFFECT::Emitter() const { return nullptr; }
