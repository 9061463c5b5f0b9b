#pragma once
// Having the device prepare the draw-state combinations a scene will use
// before it first draws them (platform/d3d8/draw_state_warm_up.h).
#include <vector>

#include "platform/d3d8/draw_state_warm_up.h"

class VIDEO_CARD;

using WARM_DRAW = platform::d3d8::WarmDraw;
using WARM_RENDER_STATE = platform::d3d8::RenderStateValue;
using WARM_STAGE_STATE = platform::d3d8::StageStateValue;
using WARM_PICTURE = platform::d3d8::WarmPicture;

void WarmDrawStates(const VIDEO_CARD& card, const std::vector<WARM_DRAW>& draws);
