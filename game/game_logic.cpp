/*
 * Loads a race's level through the selected title's hook, or through the snow-cache sequence when
 * the title sets none, and keeps the race's pause flag and end state. LoadLevelWithSnowCache loads
 * the scene, places vehicles by the level's name and then finishes the load, in that order.
 * EndRace records the result status and moves the state to RACE_STATE_OVER.
 */
#include "game/game_logic.h"

#include "game/title.h"

GameLogic::GameLogic(Game* owner) : game(owner) {}

GameLogic::~GameLogic() = default;

void GameLogic::SetFonts(FONT* small_font, FONT* medium_font, FONT* large_font) {
  font16 = small_font;
  font30 = medium_font;
  font60 = large_font;
}

void GameLogic::LoadLevel(LOADING_THREAD* loading, const char* name, const RACE_SETUP& setup,
                          CONTROLLER_MAP* input_map) {
  // The title record's load_level hook is used when it is set; a null hook falls back to the
  // snow-cache loader, so a title that leaves it unset still loads.
  auto loader = CurrentTitle().load_level ? CurrentTitle().load_level : LoadLevelWithSnowCache;
  loader(*this, loading, name, setup, input_map);
}

void GameLogic::Tick(float) {}
void GameLogic::Draw() {}
void GameLogic::Pause() { paused = 1; }
void GameLogic::ResumeSounds() { paused = 0; }
void GameLogic::EndRace(int32_t status) {
  result.status = status;
  state = RACE_STATE_OVER;
}
void GameLogic::Respawn(float) {}
// The global ::QueryTrack does the work from this race's track and the player's position; the
// scope operator keeps the call from naming this method itself.
void GameLogic::QueryTrack(float t, TRACK_INFO& info) const { ::QueryTrack(track, t, player_position, info); }
void GameLogic::FreeLevel() {}
void GameLogic::UpdateFlares(float) {}
void GameLogic::UpdateSnowVehicles(float) {}
void GameLogic::LoadLevelScene(LOADING_THREAD*, const char*, const RACE_SETUP&, CONTROLLER_MAP*) {}
void GameLogic::PlaceVehiclesWithCache(const char*) {}
bool GameLogic::AddNumberedPlough(int32_t) { return false; }
void GameLogic::AddNumberedFlares(int32_t) {}
void GameLogic::AppendSnowVehicle(const VECTOR4&, const VECTOR4&, int32_t) {}
void GameLogic::LoadLevelFinish() {}
void GameLogic::PostProgress(int32_t) {}
void GameLogic::ProcessScene(SCENE*, bool) {}
void GameLogic::SortFlares(bool) {}
void GameLogic::BuildTrackSplines(INSTANCE*, INSTANCE*, INSTANCE*, const MeshGeom&) {}
void GameLogic::SetTrackRanges() {}
float GameLogic::NearestTrackParameter(const VECTOR4&, float fallback) const { return fallback; }

void LoadLevelWithSnowCache(GameLogic& logic, LOADING_THREAD* loading, const char* name, const RACE_SETUP& setup,
                            CONTROLLER_MAP* input_map) {
  // Vehicles are placed only after the scene has loaded, and the finish step runs last.
  logic.LoadLevelScene(loading, name, setup, input_map);
  logic.PlaceVehiclesWithCache(name);
  logic.LoadLevelFinish();
}
