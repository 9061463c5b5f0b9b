// The first title's record: the ski game.
#include "corvane/scene/entity.h"
#include "game/menus/list_menu.h"
#include "game/menus/result_menus.h"
#include "game/race/game_logic.h"
#include "game/race/game_logic_slalom.h"
#include "game/race/game_logic_token_dash.h"
#include "game/title.h"
#include "game/world/spline.h"

// The values follow TITLE_RECORD's fields by position only, so a field added to or moved in the
// record shifts every value after it. The race group starts with LoadLevelWithSnowCache, the same
// loader that GameLogic::LoadLevel falls back to, and the post-race group names ACTION_SELECT from
// the input map's numbers.
const TITLE_RECORD KaltaroTitle = {
    "Kaltaro",
    0,
    {2550, 6750, 6825},
    "Kaltaro",
    "Kaltaro",
    "Kaltaro",
    "Veska",
    6,
    49.0f,
    0.6f,
    10.0f,
    false,
    0.006f,
    0.39269908f,
    3.5f,
    4.3f,
    -0.04f,
    0.03f,
    "LOADING",
    0xFFFFD200u,
    422.0f,
    451.0f,
    0xFFFFFFFFu,
    DrawListMenu,
    // Race.
    LoadLevelWithSnowCache,
    false,
    0.7f,
    96.0f,
    // Animated models.
    false,
    // Player.
    {0.8f, 0.8f},
    350.0f,
    50.0f,
    // Slalom and token dash.
    PlaceSlalomGates,
    CreateTokenModels,
    CreatePowerupModels,
    0.84f,
    346.0f,
    330,
    165,
    // Post-race screens.
    {30.0f, 130.0f, 310.0f, 455.0f},
    ACTION_SELECT,
    4.0f,
    RedPulse,
    0.7f,
    381.0f,
    "screens\\skier_%d.spr",
    0.75f,
    0.0f,
    1.0f,
    {{0.0f, -1.0f, 5.0f}, {0.0f, 1.0f, 5.0f}, {0.0f, 1.0f, 5.0f}},
    129.0f,
    378.0f,
    0.85f,
    RedPulse,
    {1, 1, 1, 3, 5, 1, 2},
    // Hierarchy drawing and track splines.
    HIERARCHY_NAME_CASES::UNLIT_NAMED_PARTS,
    DropToNearestGround,
};
