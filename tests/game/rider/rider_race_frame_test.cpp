// The rider as a race draws it: a generated course loaded through the game's
// own loading, the race ticked through its countdown into the run, and the
// race's frame drawn on the OpenGL device (Mesa, offscreen) at 640 x 480.
// A part of the rider is found on the back buffer as the pixels that change
// when that part alone is hidden and the same frame drawn again: the head
// above the skis or the board, the skis or the board along the direction of
// travel, and the rider's shadow where it falls on a ramp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "corvane/foundation/controller_map.h"
#include "corvane/foundation/file_system.h"
#include "corvane/render/current_view.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/material.h"
#include "game/effects/hud_messages.h"
#include "game/race/game_logic.h"
#include "game/race/game_logic_race.h"
#include "game/rider/player.h"
#include "game/title.h"
#include "game/world/player_contact.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "tests/support/back_buffer.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/gl_driver.h"
#include "tests/support/title_data_folder.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;

struct REGION {
  int count = 0;
  int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
  double sum_x = 0.0, sum_y = 0.0;
  void Add(int x, int y) {
    ++count;
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    sum_x += x;
    sum_y += y;
  }
  double MeanX() const { return sum_x / count; }
  double MeanY() const { return sum_y / count; }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

class RIDER_RACE_FRAME : public ::testing::Test {
 protected:
  void TearDown() override {
    if (logic_) {
      logic_->FreeLevel();
      logic_.reset();
    }
    HUD_MESSAGES::Clear();
    CurrentView = nullptr;
    CurrentViewState = CURRENT_VIEW_STATE();
    FileSystem().ClearPaths();
    graphics_.reset();
    data_.reset();
    Entities.Reset();
    SelectTitle(KaltaroTitle);
    Materials.Reset();
    InterfaceWidth = saved_interface_.first;
    InterfaceHeight = saved_interface_.second;
    PlayerContact = PLAYER_CONTACT_STATE();
  }

  // Loads a course of the title with the character, on the OpenGL device.
  void Load(const GAME_TITLE& title, int32_t character, const char* level) {
    ASSERT_TRUE(KeepOpenGLDriverLoaded());
    SelectTitle(title);
    Entities.Reset();
    Materials.Reset();
    graphics_ = std::make_unique<FAKE_GRAPHICS>();
    graphics_->WriteSettings(FAKE_GRAPHICS::CardSection(0, "Active=1\nFullScreen=0\nWidth=640\nHeight=480\n"));
    d3d8::SetDirect3DCreate8Override(nullptr);  // the OpenGL device
    saved_interface_ = {InterfaceWidth, InterfaceHeight};
    InterfaceWidth = 640.0f;
    InterfaceHeight = 480.0f;
    graphics_->Start();
    ASSERT_NE(VideoCards[0], nullptr);
    data_.emplace(FRONT_END_DATA_ROOT, &title == &KaltaroTitle ? "kaltaro" : "pellorin", "rider_frame_");
    FileSystem().CloseAll();
    FileSystem().ClearPaths();
    FileSystem().AddPath(".");
    keys_ = input_.inputs.Add();
    keys_->actions.Add(14);
    input_.snapshots.Add();
    logic_ = std::make_unique<GameLogicRace>(nullptr);
    std::srand(1);
    logic_->LoadLevel(nullptr, level, RACE_SETUP{0, title.sport, character, 0}, &input_);
    ASSERT_NE(logic_->player, nullptr);
  }

  // Ticks the race until `seconds` after the start signal.
  void RideFor(float seconds) {
    int frames = 0;
    while (logic_->GetState() == RACE_STATE_COUNTDOWN && frames++ < 30 * 20) logic_->Tick(kFrame);
    ASSERT_EQ(logic_->GetState(), RACE_STATE_RACING);
    for (int i = 0; i < int(seconds * 30.0f); ++i) logic_->Tick(kFrame);
  }

  // Draws the race's frame and reads the back buffer.
  std::vector<D3DCOLOR> DrawRaceFrame() {
    logic_->Draw();
    BACK_BUFFER_PIXELS frame = ReadBackBuffer(VideoCards[0]->device);
    EXPECT_FALSE(frame.pixels.empty());
    width_ = int(frame.width);
    height_ = int(frame.height);
    return std::move(frame.pixels);
  }

  // The rider model's node of that entity name (-1 when there is none).
  int NodeNamed(const char* name) {
    INSTANCE& instance = logic_->player->model.GetInstance();
    for (int i = 0; i < instance.NodeCount(); ++i) {
      const ENTITY* entity = EntityAt(instance.nodes[i]->entity);
      if (entity && std::strcmp(entity->name, name) == 0) return i;
    }
    return -1;
  }

  // Where the frame changes when the named parts are hidden.
  REGION PartOf(const std::vector<D3DCOLOR>& whole, const std::vector<const char*>& names) {
    INSTANCE& instance = logic_->player->model.GetInstance();
    for (const char* name : names) {
      const int node = NodeNamed(name);
      EXPECT_GE(node, 0) << name;
      if (node >= 0) instance.HideNode(node);
    }
    const std::vector<D3DCOLOR> without = DrawRaceFrame();
    for (const char* name : names) {
      const int node = NodeNamed(name);
      if (node >= 0) instance.ShowNode(node);
    }
    return Changed(whole, without);
  }

  REGION Changed(const std::vector<D3DCOLOR>& a, const std::vector<D3DCOLOR>& b) const {
    REGION region;
    if (a.size() != b.size()) return region;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const size_t i = size_t(y) * size_t(width_) + size_t(x);
        if (Difference(a[i], b[i]) > 24) region.Add(x, y);
      }
    return region;
  }

  static int Difference(D3DCOLOR a, D3DCOLOR b) {
    int sum = 0;
    for (int shift : {16, 8, 0}) sum += std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
    return sum;
  }

  static int Brightness(D3DCOLOR c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); }

  std::optional<TITLE_DATA_FOLDER> data_;
  std::unique_ptr<FAKE_GRAPHICS> graphics_;
  std::pair<float, float> saved_interface_{640.0f, 480.0f};
  CONTROLLER_MAP input_;
  CONTROLLER_INPUT* keys_ = nullptr;
  std::unique_ptr<GameLogicRace> logic_;
  int width_ = 0, height_ = 0;
};

struct STANDING_CASE {
  const GAME_TITLE* title;
  const char* name;
  std::vector<const char*> gear;  // the skis or the board
};

class RIDER_STANDS : public RIDER_RACE_FRAME, public ::testing::WithParamInterface<STANDING_CASE> {};

TEST_P(RIDER_STANDS, HeadAboveTheSkisOrBoardWhichLieAlongTheTravel) {
  try {
    Load(*GetParam().title, 0, "levels\\level1sp");
    RideFor(1.5f);
    // Without its shadow on the snow, which also changes when a part is
    // hidden, a part's pixels are the part's own.
    logic_->player->model.GetInstance().SetShadow(0.0f, 0.0f);
    const std::vector<D3DCOLOR> whole = DrawRaceFrame();
    const REGION head = PartOf(whole, {"HEAD"});
    const REGION gear = PartOf(whole, GetParam().gear);
    const REGION upper = PartOf(whole, {"CHEST"});  // with the head and arms
    ASSERT_GT(head.count, 10);
    ASSERT_GT(gear.count, 10);
    ASSERT_GT(upper.count, 50);
    // Upright: the head on top, the skis or the board at the bottom, in one
    // column of the screen.
    EXPECT_LT(head.bottom, gear.top);
    EXPECT_LT(head.MeanY() + 20, gear.MeanY());
    EXPECT_NEAR(head.MeanX(), gear.MeanX(), upper.Width() / 2.0);
    // Along the travel, seen from behind: the skis (or the board, whose
    // length runs away from the camera) are no wider than the rider's
    // shoulders and arms; lying across, they would be several times as wide.
    EXPECT_LT(gear.Width(), upper.Width() * 1.2) << "gear " << gear.Width() << ", upper body " << upper.Width();
  } catch (const char* message) {
    FAIL() << "fatal error: " << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Titles, RIDER_STANDS,
                         ::testing::Values(STANDING_CASE{&KaltaroTitle, "Skier", {"SKIL", "SKIRHT"}},
                                           STANDING_CASE{&PellorinTitle, "Snowboarder", {"BOARD"}}),
                         [](const ::testing::TestParamInfo<STANDING_CASE>& info) { return info.param.name; });

class RIDER_SHADOW : public RIDER_RACE_FRAME, public ::testing::WithParamInterface<STANDING_CASE> {
 protected:
  // The frame drawn with the rider's shadow is darker under the rider than
  // the same frame drawn without it.
  void ExpectShadowUnderTheRider() {
    ASSERT_TRUE(logic_->player->model.GetInstance().flags & INSTANCE_CASTS_SHADOW);
    DrawRaceFrame();  // the silhouette follows the light the last frame found
    const std::vector<D3DCOLOR> with_shadow = DrawRaceFrame();
    logic_->player->model.GetInstance().SetShadow(0.0f, 0.0f);
    const std::vector<D3DCOLOR> without_shadow = DrawRaceFrame();
    const REGION rider = PartOf(without_shadow, {"FIGURE"});
    const REGION shadow = Changed(with_shadow, without_shadow);
    ASSERT_GT(shadow.count, 30);
    int darker = 0;
    for (int y = shadow.top; y <= shadow.bottom; ++y)
      for (int x = shadow.left; x <= shadow.right; ++x) {
        const size_t i = size_t(y) * size_t(width_) + size_t(x);
        darker += Brightness(with_shadow[i]) + 24 < Brightness(without_shadow[i]);
      }
    EXPECT_GT(darker, shadow.count * 3 / 4);
    // Under the rider: at its feet, not above its head.
    ASSERT_GT(rider.count, 50);
    EXPECT_GT(shadow.MeanY(), rider.MeanY());
    EXPECT_NEAR(shadow.MeanX(), rider.MeanX(), rider.Width());
  }
};

// The course's jump ramps receive shadows: the rider put on one casts its
// shadow there.
TEST_P(RIDER_SHADOW, FallsOnTheRampUnderTheRider) {
  try {
    Load(*GetParam().title, 0, "levels\\level1sp");
    RideFor(0.2f);
    const INSTANCE* ramp = nullptr;
    for (int32_t i = 0; i < logic_->scene.free_instances.Count() && !ramp; ++i) {
      const INSTANCE* instance = logic_->scene.free_instances[i];
      const ENTITY* entity = instance ? EntityAt(instance->RootEntity()) : nullptr;
      if (entity && std::strstr(entity->name, "JUMP")) ramp = instance;
    }
    ASSERT_NE(ramp, nullptr);
    ASSERT_TRUE(ramp->flags & INSTANCE_RECEIVES_SHADOWS);
    const ENTITY* ramp_entity = EntityAt(ramp->RootEntity());
    const VECTOR4 top = ramp->nodes[0]->node_matrix.TransformPoint(ramp_entity->centre);
    logic_->player->Reset(VECTOR3(top.x, top.y + 0.5f, top.z), VECTOR3(0, 0, 0));
    logic_->camera_snap = 1;
    for (int i = 0; i < 3; ++i) logic_->Tick(kFrame);
    ExpectShadowUnderTheRider();
  } catch (const char* message) {
    FAIL() << "fatal error: " << message;
  }
}

// The snow receives shadows too: the rider running down the track, well
// into the race (where the sun's own place is out of view), casts its
// shadow on the snow.
TEST_P(RIDER_SHADOW, FallsOnTheSnowUnderTheRider) {
  try {
    Load(*GetParam().title, 0, "levels\\level1sp");
    RideFor(6.0f);
    ExpectShadowUnderTheRider();
  } catch (const char* message) {
    FAIL() << "fatal error: " << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Titles, RIDER_SHADOW,
                         ::testing::Values(STANDING_CASE{&KaltaroTitle, "Skier", {}},
                                           STANDING_CASE{&PellorinTitle, "Snowboarder", {}}),
                         [](const ::testing::TestParamInfo<STANDING_CASE>& info) { return info.param.name; });

}  // namespace
