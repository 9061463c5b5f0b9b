#pragma once
// The draw-state combinations of a race's first frames on a card, for the
// device to prepare while the level loads: a software rasteriser otherwise
// builds their code during the first race frame. Each is one the race draws
// on some course, with the very states, kinds of picture and lights it draws
// with (tests/game/race/race_draw_states_test.cpp holds the two together).
#include <vector>

#include "corvane/render/draw_state_warm_up.h"

class VIDEO_CARD;

std::vector<WARM_DRAW> RaceDrawStates(const VIDEO_CARD& card);
