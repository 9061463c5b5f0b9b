#pragma once
// The draw-state combinations of a race's first frames on a card, for the
// device to prepare before a race: a software rasteriser otherwise builds
// their code during the first race frame. Each is one the race draws
// on some course, with the very states, kinds of picture and lights it draws
// with (tests/game/race/race_draw_states_test.cpp holds the two together).
#include <cstddef>
#include <vector>

#include "corvane/render/draw_state_warm_up.h"

class VIDEO_CARD;

std::vector<WARM_DRAW> RaceDrawStates(const VIDEO_CARD& card);

// Asks every card to prepare the race's combination number `*next` and moves
// `*next` on; false, asking nothing, once every one has been asked for. The
// game asks one a frame while no race runs (behind the start-up's logos),
// where frames have time to spare.
bool PrepareNextRaceDrawState(size_t* next);
