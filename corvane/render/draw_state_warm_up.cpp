/*
 * Sends the list to the device only when the card has a device that is not lost.
 */
#include "corvane/render/draw_state_warm_up.h"

#include "corvane/render/video_card.h"

void WarmDrawStates(const VIDEO_CARD& card, const std::vector<WARM_DRAW>& draws) {
  if (card.device && !card.lost) platform::d3d8::WarmDrawStates(card.device, draws);
}
