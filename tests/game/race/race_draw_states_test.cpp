// The draw-state combinations the loader has prepared for a race, against
// those the race's first frames on the generated courses really draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/foundation/controller_map.h"
#include "corvane/render/video_card.h"
#include "game/game_resources.h"
#include "game/race/race_draw_states.h"
#include "platform/d3d8/device_base.h"
#include "tests/game/race/loaded_level.h"

namespace {

using platform::d3d8::DrawStateKey;

class RACE_DRAW_STATES_TEST : public LOADED_LEVEL_FIXTURE {};

bool Contains(const std::vector<DrawStateKey>& keys, const DrawStateKey& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Where a key differs from the nearest of a list (positions and values), to
// say which state a combination lacks.
std::string Difference(const DrawStateKey& key, const std::vector<DrawStateKey>& keys) {
  size_t best = 0, fewest = ~size_t(0);
  for (size_t i = 0; i < keys.size(); ++i) {
    size_t differing = 0;
    for (size_t at = 0; at < std::max(key.size(), keys[i].size()); ++at)
      differing += at >= key.size() || at >= keys[i].size() || key[at] != keys[i][at];
    if (differing < fewest) fewest = differing, best = i;
  }
  std::ostringstream text;
  text << "nearest " << best << ":";
  if (keys.empty()) return text.str();
  for (size_t at = 0; at < std::max(key.size(), keys[best].size()); ++at) {
    const bool here = at < key.size(), there = at < keys[best].size();
    if (here && there && key[at] == keys[best][at]) continue;
    text << " [" << at << "] " << (here ? std::to_string(key[at]) : "-") << " not "
         << (there ? std::to_string(keys[best][at]) : "-");
  }
  return text.str();
}

}  // namespace

// Every combination the first second of a race draws on any of the courses
// is prepared, and each prepared one is drawn on one of them.
TEST_F(RACE_DRAW_STATES_TEST, ThePreparedCombinationsAreThoseTheFirstRaceFramesDraw) {
  // The game's shared pictures, the particles' among them, as a race finds them.
  GameResources.LoadAll();
  // The game's input map, nothing pressed: the race's frames run the rider.
  CONTROLLER_MAP input;
  input.inputs.Add()->actions.Add(14);
  input.snapshots.Add();
  IDirect3DDevice8* device = VideoCards[0]->device;
  auto* base = dynamic_cast<platform::d3d8::DeviceBase*>(device);
  ASSERT_NE(base, nullptr);
  std::vector<DrawStateKey> drawn;
  for (const char* course : {"levels\\level1sp", "levels\\level2sp", "levels\\level3sp"}) {
    SCOPED_TRACE(course);
    LOGIC logic = Load(course, 0, 0, &input);
    ASSERT_TRUE(platform::d3d8::NoteDrawStateKeys(device, true));
    for (int frame = 0; frame < 25; ++frame) {
      logic->Tick(0.04f);
      logic->Draw();
    }
    for (const DrawStateKey& key : platform::d3d8::NotedDrawStateKeys(device)) {
      if (!Contains(drawn, key)) drawn.push_back(key);
    }
    platform::d3d8::NoteDrawStateKeys(device, false);
  }
  // The loader asked for them; the fake device has no code to build.
  EXPECT_EQ(base->warm_draws_made(), 0u);
  std::vector<DrawStateKey> prepared;
  for (const platform::d3d8::WarmDraw& draw : RaceDrawStates(*VideoCards[0])) {
    const DrawStateKey key = platform::d3d8::KeyOfWarmDraw(draw);
    EXPECT_FALSE(Contains(prepared, key)) << "asked for twice: combination " << prepared.size();
    prepared.push_back(key);
  }
  GameResources.Release();
  for (size_t i = 0; i < drawn.size(); ++i)
    EXPECT_TRUE(Contains(prepared, drawn[i])) << "not prepared: drawn " << i << ", " << Difference(drawn[i], prepared);
  for (size_t i = 0; i < prepared.size(); ++i)
    EXPECT_TRUE(Contains(drawn, prepared[i])) << "prepared, not drawn: combination " << i << ", "
                                              << Difference(prepared[i], drawn);
}
