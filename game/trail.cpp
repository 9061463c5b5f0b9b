/*
 * Every TRAIL method has an empty body, so a trail keeps, updates and draws nothing.
 */
#include "game/trail.h"

TRAIL::TRAIL() = default;
TRAIL::~TRAIL() { Release(); }
void TRAIL::Init(int32_t) {}
void TRAIL::Reset() {}
void TRAIL::AddPoint(uint8_t, VECTOR4) {}
void TRAIL::Update(float) {}
void TRAIL::Draw() {}
void TRAIL::Release() {}
void TRAIL::Store(uint8_t) {}
