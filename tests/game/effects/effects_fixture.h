#pragma once
// The effects' tests: graphics on the recording fake device (sprite banks make
// their textures on it), the entity and material tables emptied, and the
// effect pictures of a title's generated data set copied into a sandboxed
// current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "corvane/render/current_view.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/material.h"
#include "corvane/scene/view.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Entities.Reset();
    Materials.Reset();
    graphics_.Start();
    ASSERT_NE(VideoCards[0], nullptr);
    sandbox_ = std::make_unique<FILE_SYSTEM_SANDBOX>();
    CopyEffectPictures("kaltaro");
  }
  void TearDown() override {
    CurrentView = nullptr;
    CurrentViewState = CURRENT_VIEW_STATE();
    sandbox_.reset();
    Entities.Reset();
    Materials.Reset();
  }

  // The "part" folder of the title's generated data, into the current folder.
  void CopyEffectPictures(const std::string& title) {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(FRONT_END_DATA_ROOT) / title / "part";
    const fs::path to = fs::path(sandbox_->folder.Path()) / "part";
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
  }

  FAKE_GRAPHICS graphics_;
  std::unique_ptr<FILE_SYSTEM_SANDBOX> sandbox_;
};
