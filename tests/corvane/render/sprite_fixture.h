#pragma once
// Sprite banks and fonts on the recording fake device: banks written by the
// file writer into a sandboxed folder, loaded through the file system, and
// what they draw read back from the primitive buffer (the interface-to-screen
// matrix is the identity, so vertices are in interface units).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvane/render/current_view.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/texture.h"
#include "corvane/render/video_card.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tools/file_writer/sprite_bank_writer.h"

class SpriteFixture : public ::testing::Test {
 public:
  // A 4 x 4 white texture for sprites to point into.
  static file_writer::TextureDesc WhiteTexture() {
    return file_writer::MakeTexture(TEXFMT_A8R8G8B8, 4, 4, std::vector<uint32_t>(16, 0xffffffffu));
  }

 protected:
  void SetUp() override {
    graphics_ = std::make_unique<FAKE_GRAPHICS>();
    graphics_->Start();
    card_ = VideoCards[0];
    ASSERT_NE(card_, nullptr);
    sandbox_ = std::make_unique<FILE_SYSTEM_SANDBOX>();
    saved_interface_ = {InterfaceWidth, InterfaceHeight};
    InterfaceWidth = 640.0f;
    InterfaceHeight = 480.0f;
    CurrentViewState = CURRENT_VIEW_STATE();
    CurrentViewState.card = card_;
    PRIM_BUFFER::Reset(card_);
  }
  void TearDown() override {
    CurrentViewState = CURRENT_VIEW_STATE();
    InterfaceWidth = saved_interface_.first;
    InterfaceHeight = saved_interface_.second;
    SpecialTexture1 = SpecialTexture2 = -1;
    sandbox_.reset();
    graphics_.reset();
  }

  // Writes a bank into the sandbox under its (upper-case) name.
  void WriteBank(const std::string& name, const file_writer::SpriteBankDesc& bank) {
    sandbox_->folder.WriteFile(name, file_writer::WriteSpriteBank(bank));
  }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    sandbox_->folder.WriteFile(name, bytes);
  }

  // The screen-textured records of a layer, in drawing order.
  static std::vector<PRIM*> ScreenRecords(uint32_t layer) {
    std::vector<PRIM*> records;
    for (PRIM* prim = PrimBuffer.lists[layer][PRIM_SCREEN_TEXTURED]; prim; prim = prim->next) records.push_back(prim);
    return records;
  }
  static const PRIM_SCREEN_UV_VERTEX* ScreenVertices(const PRIM* prim) {
    return static_cast<const PRIM_SCREEN_UV_VERTEX*>(prim->vertices);
  }
  static size_t ScreenRecordCount() {
    size_t count = 0;
    for (uint32_t layer = 0; layer < uint32_t(PRIM_LAYERS); ++layer) count += ScreenRecords(layer).size();
    return count;
  }

  std::unique_ptr<FAKE_GRAPHICS> graphics_;
  std::unique_ptr<FILE_SYSTEM_SANDBOX> sandbox_;
  VIDEO_CARD* card_ = nullptr;
  std::pair<float, float> saved_interface_;
};
