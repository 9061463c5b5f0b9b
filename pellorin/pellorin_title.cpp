#include "pellorin/pellorin_title.h"

#include "corvane/scene/entity.h"
#include "game/menus/result_menus.h"
#include "pellorin/pellorin_ground_fit.h"
#include "pellorin/pellorin_level_loading.h"
#include "pellorin/pellorin_menus.h"
#include "pellorin/pellorin_modes.h"

const TITLE_RECORD PellorinTitle = {
    "Pellorin",
    1,
    {2550, 6875, 6900},
    "Pellrn",
    "Pellorin",
    "Nimra",
    "Lorin",
    9,
    32.0f,
    0.7f,
    15.0f,
    true,
    0.01f,
    0.26179939f,
    4.0f,
    4.0f,
    -0.02f,
    0.02f,
    "Loading",
    0xFFFFFFFFu,
    380.0f,
    409.0f,
    0xFF000000u,
    PellorinDrawListMenu,
    // Race.
    PellorinLoadLevel,
    true,
    1.0f,
    91.0f,
    // Animated models.
    true,
    // Player.
    {1.0f, 0.8f},
    385.0f,
    70.0f,
    // Slalom and token dash.
    PellorinPlaceSlalomGates,
    PellorinCreateTokens,
    PellorinCreatePowerups,
    1.2f,
    336.0f,
    320,
    160,
    // Post-race screens.
    {57.0f, 147.0f, 347.0f, 492.0f},
    ACTION_RIGHT,
    2.0f,
    BlackWhitePulse,
    1.0f,
    386.0f,
    "screens\\snowbrd%d.spr",
    1.0f,
    -1.5707963f,
    0.125f,
    {{0.0f, -20.0f, 80.0f}, {0.0f, -20.0f, 80.0f}, {0.0f, -20.0f, 80.0f}},
    110.0f,
    418.0f,
    1.0f,
    GreyWhitePulse,
    {1, 1, 1, 3, 3, 1, 2},
    // Hierarchy drawing and track splines.
    HIERARCHY_NAME_CASES::NONE,
    PellorinDropToGround,
};
