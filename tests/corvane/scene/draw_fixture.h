#pragma once
// Scene drawing on the recording fake device: the whole graphics start-up,
// the first card made the current view's card, empty entity and material
// tables, and readers of the device's current states.
#include <gtest/gtest.h>

#include <cstring>

#include "corvane/render/current_view.h"
#include "corvane/render/render_switches.h"
#include "corvane/render/texture.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/material.h"
#include "corvane/scene/view.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fatal.h"

// A texture with no pictures that remembers the frame and palette asked for.
class RECORDING_TEXTURE : public TEXTURE {
 public:
  int32_t asked_frame = -1;
  int32_t asked_palette = -1;
  IDirect3DTexture8* GetTexture(int32_t frame, int32_t palette) override {
    asked_frame = frame;
    asked_palette = palette;
    return nullptr;
  }
};

inline uint32_t BitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Entities.Reset();
    Materials.Reset();
    graphics_.Start();
    card_ = VideoCards[0];
    ASSERT_NE(card_, nullptr);
    CurrentViewState = CURRENT_VIEW_STATE();
    CurrentViewState.card = card_;
    ResetSwitches();
  }
  void TearDown() override {
    CurrentView = nullptr;
    CurrentViewState = CURRENT_VIEW_STATE();
    Entities.Reset();
    Materials.Reset();
    ResetSwitches();
  }
  static void ResetSwitches() {
    RenderZWrite = RenderZTest = RenderAmbient = RenderFog = 1;
    RenderCullReverse = 0;
    for (float& c : RenderColour) c = 1.0f;
    RenderPalette = 0;
    ShadowPass = 0;
  }

  DWORD State(D3DRENDERSTATETYPE state) const {
    DWORD value = 0;
    card_->device->GetRenderState(state, &value);
    return value;
  }
  DWORD Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
    DWORD value = 0;
    card_->device->GetTextureStageState(stage, type, &value);
    return value;
  }
  D3DMATERIAL8 DeviceMaterial() const {
    D3DMATERIAL8 m{};
    card_->device->GetMaterial(&m);
    return m;
  }
  d3d8::FakeDevice* Fake() const { return FAKE_GRAPHICS::Fake(card_); }

  // A recording texture in a new slot of the card's table.
  RECORDING_TEXTURE* AddTexture(int32_t* slot) {
    *slot = card_->textures.Add(1);
    auto* texture = new RECORDING_TEXTURE();
    card_->textures.Set(*slot, texture);
    return texture;
  }

  // A material in a new slot of the table.
  MATERIAL* AddMaterial(int32_t* slot = nullptr) {
    const int32_t at = Materials.Add(1);
    Materials[at] = new MATERIAL();
    if (slot) *slot = at;
    return Materials[at];
  }

  FAKE_GRAPHICS graphics_;
  VIDEO_CARD* card_ = nullptr;
};
