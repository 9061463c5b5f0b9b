#include "corvane/render/video_card.h"

VIDEO_CARD* VideoCards[MAX_VIDEO_CARDS] = {};
IDirect3D8* Direct3DInterface = nullptr;
float LastFlipTime = 0.0f;
int64_t LostStartCounter = 0;

VIDEO_CARD* FirstVideoCard() {
  for (VIDEO_CARD* card : VideoCards)
    if (card) return card;
  return nullptr;
}
