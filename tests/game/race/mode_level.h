#pragma once
// A race logic of one mode on a small written level: a straight track along
// +x (its left toward +z) and named markers, with the gate and pick-up banks
// of the first title's generated data on the search path. The player is
// placed by the test, not simulated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "corvane/foundation/file_system.h"
#include "corvane/foundation/locale.h"
#include "corvane/scene/entity_table.h"
#include "game/effects/hud_messages.h"
#include "game/race/game_logic.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tools/file_writer/model_bank_writer.h"

struct LEVEL_MARKER {
  std::string name;
  VECTOR3 at;
  std::vector<VECTOR3> path = {};  // a path's points, keyed one a second
};

template <class LOGIC>
struct MODE_LEVEL_FIXTURE : ::testing::Test {
  static constexpr float kTrackLength = 400.0f;

  // The graphics' settings folder first, then the level's folder as the
  // current one.
  FAKE_GRAPHICS graphics;
  FILE_SYSTEM_SANDBOX sandbox;
  LOGIC logic{nullptr};

  MODE_LEVEL_FIXTURE() {
    SelectTitle(KaltaroTitle);
    // No string table: the HUD prints the locale's stand-in text, whatever
    // ran before.
    Locale().Reset();
    Entities.Reset();
    graphics.Start();
    HUD_MESSAGES::FreeAll();
    std::srand(1);
    FileSystem().AddPath(FRONT_END_DATA_ROOT "/kaltaro");
    const VECTOR4 track[3] = {VECTOR4(0, 0, 0), VECTOR4(kTrackLength * 0.5f, 0, 0), VECTOR4(kTrackLength, 0, 0)};
    logic.track.centre.ExtractPoints(track, 3);
    logic.track.centre.Smooth();
    logic.state = RACE_STATE_RACING;
  }
  ~MODE_LEVEL_FIXTURE() override {
    SetHudPrintCapture(nullptr);
    Locale().Reset();
    HUD_MESSAGES::FreeAll();
    logic.ModeFree();
    logic.scene.Clear();
    logic.world_bank.Release();
  }

  // Writes the level bank (a root holding the markers) and places it in
  // the logic's scene.
  void LoadLevel(const std::vector<LEVEL_MARKER>& markers) {
    MODEL_BANK_WRITER writer;
    BANK_ENTITY& root = writer.AddEntity("ROOT", 1);
    for (size_t i = 0; i < markers.size(); ++i) root.children.push_back(static_cast<int32_t>(i + 1));
    for (const LEVEL_MARKER& marker : markers) {
      BANK_ENTITY& entity = writer.AddEntity(marker.name, 1);
      entity.position = marker.at;
      if (marker.path.empty()) continue;
      BANK_TRACK x, y, z;
      x.kind = 0;
      y.kind = 1;
      z.kind = 2;
      for (size_t i = 0; i < marker.path.size(); ++i) {
        const float time = static_cast<float>(i);
        x.keys.push_back({time, marker.path[i].x});
        y.keys.push_back({time, marker.path[i].y});
        z.keys.push_back({time, marker.path[i].z});
      }
      entity.tracks = {x, y, z};
    }
    sandbox.folder.WriteFile("LEVEL.3DF", writer.Write().file);
    logic.world_bank.Load("LEVEL.3DF", false);
    logic.world_bank.Init();
    logic.world_bank.Free();
    logic.scene.AddInstance(&logic.world_bank, false);
    logic.scene.UpdateTransforms();
  }

  // The parameter of a point of the track at x.
  static float At(float x) { return x / kTrackLength; }

  // Puts the player at (x, 0, z), its track parameter from x.
  void PlacePlayer(float x, float z) {
    logic.player_position = VECTOR4(x, 0.0f, z, 1.0f);
    logic.track_parameter = At(x);
  }

  // Runs the messages (and the mode, while racing) for `seconds`.
  void Run(float seconds, bool with_mode = false, float dt = 0.05f) {
    const int steps = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < steps; ++i) {
      if (with_mode && logic.state == RACE_STATE_RACING) {
        logic.second_timer += dt;
        logic.ModeUpdate(dt);
      }
      HUD_MESSAGES::Update(dt);
    }
  }

  // The texts of the live messages, newest first.
  static std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (const HUD_MESSAGES::ITEM* item = HUD_MESSAGES::First(); item; item = item->next) texts.push_back(item->text);
    return texts;
  }
  static int CountMessages(const std::string& text) {
    int n = 0;
    for (const std::string& t : MessageTexts()) n += t == text;
    return n;
  }
};
