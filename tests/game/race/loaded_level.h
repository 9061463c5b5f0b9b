#pragma once
// A generated course of the first title loaded into a race logic through the
// game's own level loading, without a loading thread, on the recording fake
// device, from a scratch copy of the title's data made the current folder.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/foundation/file_system.h"
#include "corvane/scene/entity_table.h"
#include "game/race/game_logic.h"
#include "game/race/game_logic_race.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/title_data_folder.h"

class LOADED_LEVEL_FIXTURE : public ::testing::Test {
 protected:
  using LOGIC = std::unique_ptr<GameLogicRace, void (*)(GameLogicRace*)>;

  void SetUp() override {
    SelectTitle(KaltaroTitle);
    Entities.Reset();
    graphics_ = std::make_unique<FAKE_GRAPHICS>();
    graphics_->Start();
    data_.emplace(FRONT_END_DATA_ROOT, "kaltaro", "level_load_");
    folder_ = data_->path();
    FileSystem().CloseAll();
    FileSystem().ClearPaths();
    FileSystem().AddPath(".");
  }
  void TearDown() override {
    FileSystem().ClearPaths();
    data_.reset();
    graphics_.reset();
    Entities.Reset();
  }

  // A race logic with the level loaded, freed again when the test ends.
  static LOGIC Load(const char* level = "levels\\level1sp", int32_t sport = 0, int32_t course = 0,
                    CONTROLLER_MAP* input = nullptr) {
    LOGIC logic(new GameLogicRace(nullptr), [](GameLogicRace* l) {
      l->FreeLevel();
      delete l;
    });
    std::srand(1);
    logic->LoadLevel(nullptr, level, RACE_SETUP{0, sport, 0, course}, input);
    return logic;
  }

  // A file of the first course beside its bank, whatever the case of its
  // name on disk (a missing one: the name in capitals).
  std::filesystem::path File(const char* extension) const {
    const std::string wanted = std::string("LEVEL1SP") + extension;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "levels")) {
      std::string name = entry.path().filename().string();
      for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (name == wanted) return entry.path();
    }
    return folder_ / "levels" / wanted;
  }

  // The first course as a data set without its caches: its first load
  // builds and writes them.
  void RemoveCaches() const {
    std::filesystem::remove(File(".MSH"));
    std::filesystem::remove(File(".SNO"));
  }

  std::unique_ptr<FAKE_GRAPHICS> graphics_;
  std::optional<TITLE_DATA_FOLDER> data_;
  std::filesystem::path folder_;  // the data folder, current during the test
};
