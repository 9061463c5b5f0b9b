/*
 * Both PLAYER updates here have empty bodies and do nothing.
 */
#include "game/player.h"

void PLAYER::UpdateAnimationState() {}

void PLAYER::UpdateModelAndEffects(float /*dt*/, float /*max_steer*/) {}
