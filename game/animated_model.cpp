/*
 * Every member has an empty body: binding, playback, time setting, matrix, shadow and drawing
 * calls change nothing, GetTime and GetFraction return 0, and IsBound returns false, so no model
 * is ever reported bound.
 */
#include "game/animated_model.h"

ANIMATED_MODEL::ANIMATED_MODEL() = default;
ANIMATED_MODEL::~ANIMATED_MODEL() = default;
void ANIMATED_MODEL::Bind(ENTITY_BANK&, const char*, int32_t) {}
void ANIMATED_MODEL::Play(const ANIMATION_RANGE&, uint32_t) {}
void ANIMATED_MODEL::PlayForward() {}
void ANIMATED_MODEL::PlayBackward() {}
void ANIMATED_MODEL::Rewind() {}
void ANIMATED_MODEL::Update(float) {}
void ANIMATED_MODEL::SetTime(float) {}
void ANIMATED_MODEL::SetFraction(float) {}
float ANIMATED_MODEL::GetTime() const { return 0.0f; }
float ANIMATED_MODEL::GetFraction() const { return 0.0f; }
void ANIMATED_MODEL::SetMatrix(const MATRIX&) {}
void ANIMATED_MODEL::UpdateShadow() {}
void ANIMATED_MODEL::Draw() {}
bool ANIMATED_MODEL::IsBound() const { return false; }
void ANIMATED_MODEL::SetAnimTime(float) {}
