/*
 * Holds the fireworks' table of kColours packed 32-bit rocket colours. The member definitions here
 * change no state, and LiveCount returns 0.
 */
#include "game/fireworks.h"

const uint32_t FIREWORKS::kRocketColours[kColours] = {0xFFFFFFFFu, 0xFFFF00FFu, 0xFF00DF00u, 0xFF0000FFu,
                                                      0xFF00FF00u, 0xFFFFFF00u, 0xFF7F0FEFu};

FIREWORKS::~FIREWORKS() { Release(); }
void FIREWORKS::Init() {}
void FIREWORKS::Update(float) {}
void FIREWORKS::Draw() {}
void FIREWORKS::Emit(float, float, float, float, uint32_t, uint32_t, float, int32_t) {}
void FIREWORKS::Launch(int32_t, int32_t) {}
void FIREWORKS::Release() {}
int32_t FIREWORKS::LiveCount() const { return 0; }
