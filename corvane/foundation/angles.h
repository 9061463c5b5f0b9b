#pragma once
// Shortest signed differences between angles (radians).
#include "corvane/foundation/vector.h"

// 2 pi as the engine rounds it.
constexpr float kTwoPi = 6.2831855f;

// The shortest signed difference b - a of two angles of the given period,
// in [-period / 2, +period / 2]. When both ways round are equally long the
// result is -period / 2 if a's remainder is below b's, else +period / 2.
float AngleDifference(float a, float b, float period);
// AngleDifference with period 2 pi.
float WrapAngle(float a, float b);
// The three per-component WrapAngle results of two angle triples; w = 1.
VECTOR4 WrapAngles(const VECTOR3& a, const VECTOR3& b);
