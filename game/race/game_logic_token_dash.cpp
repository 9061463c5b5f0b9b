/*
 * Runs the token-dash race: ModeInit reads the level's pick-up markers and token spline into
 * position lists, loads the pick-up banks, then lets the current title's hooks bind one model per
 * power-up and per token. Each ModeUpdate tests the player's pick point against every present
 * token and power-up, applies the active power-up's grip, push and boost sound, and keeps a run of
 * quickly taken tokens on one growing HUD message until CloseRun hands its count to the result.
 * DrawHud draws the spinning pick-ups near the eye, then the counters, time and power-up meter.
 * ModeFree deletes the models and releases the banks; the destructor deletes any models ModeFree
 * never reached.
 */
#include "game/race/game_logic_token_dash.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sound3d.h"
#include "corvane/foundation/locale.h"
#include "corvane/foundation/matrix.h"
#include "corvane/render/font.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/scene.h"
#include "game/career/game_save.h"
#include "game/game_sounds.h"
#include "game/race/mode_hud.h"
#include "game/random_draw.h"
#include "game/race/race_title_hooks.h"
#include "game/rider/player.h"
#include "game/title.h"
#include "game/user_interface.h"
#include "game/world/animated_model.h"
#include "game/world/spline.h"

namespace {

// Marker names carry two digits, so numbers 0 to 99 are searched; the 20-byte name buffers hold
// the longest name, "TOKENEND99", with room to spare.
constexpr int32_t kMarkerNumbers = 100;
constexpr float kFlashTime = 0.15f;
constexpr uint32_t kBurstColour = 0xFFFF0000u;
constexpr uint32_t kBonusColour = 0xFF00FF00u;
constexpr uint32_t kPowerupColour = 0xFFFCF11Fu;
constexpr uint32_t kRunColour = 0xFF55FF55u;
constexpr float kDefaultLineLength = 10.0f;

// Only x, y and z count: the difference is taken as a VECTOR3, so w never adds to the distance.
float DistanceSquared(const VECTOR4& a, const VECTOR4& b) {
  const VECTOR3 d = a - b;
  return Dot(d, d);
}

// Six parts at one point, each visible only while it moves; the scale
// swings between two values.
void Burst(const char* text, int32_t y, const float (&scales)[7], float step, FONT* font) {
  // Part n grows from scales[n] to scales[n+1] after n steps of delay, so the seven scales chain
  // into one pulsing word; owners 990 to 995 are used by every burst.
  for (uint32_t part = 0; part < 6; ++part) {
    HUD_MESSAGES::AddMoving(HUD_MOVE().Text(text).At(320, y).Scales(scales[part], scales[part + 1])
                                .Delay(step * static_cast<float>(part)).MoveTime(step)
                                .Owner(990 + part).Font(font).Colour(kBurstColour));
  }
}

// 0 to 1 and back once a second while the time runs low.
float Blink(float time_left, float below) {
  // Example: with 3.25 s left, twice is 6.5, its fraction 0.5 gives sin of half pi, so the result
  // is 0; at 3.0 s the fraction is 0 and the result is 1.
  if (time_left >= below) return 1.0f;
  const float twice = 2.0f * time_left;
  return 1.0f - std::sin((twice - std::trunc(twice)) * 3.1415927f);
}

// The scale of the entity a model shows (1 when it shows none).
void PlacementScale(ANIMATED_MODEL& model, VECTOR4& out) {
  // Preset so that a bad or empty root entity still yields a unit scale.
  out = VECTOR4(1.0f, 1.0f, 1.0f, 1.0f);
  const int32_t entity = model.GetInstance().RootEntity();
  if (entity >= 0 && entity < Entities.Count() && Entities[entity]) Entities[entity]->placement.GetScale(out);
}

// The alpha goes in the top byte with every colour bit set; for example, 64 gives 0x40FFFFFF.
uint32_t White(int32_t alpha) { return (static_cast<uint32_t>(alpha) << 24) | 0x00FFFFFFu; }

bool NameContains(int32_t entity, const char* part) {
  if (entity < 0 || entity >= Entities.Count() || !Entities[entity]) return false;
  const char* name = Entities[entity]->name;
  // strnlen is bounded by the name array, so a name that fills it without a terminator is still
  // read safely.
  return std::string_view(name, strnlen(name, sizeof Entities[entity]->name)).find(part) != std::string_view::npos;
}

}  // namespace

GameLogicTokenDash::GameLogicTokenDash(MENU_CONTROLLER* menus) : GameLogic(menus) {}

GameLogicTokenDash::~GameLogicTokenDash() {
  // Models still here were never freed by ModeFree (a load that failed).
  for (int32_t i = 0; i < powerups.Count(); ++i) delete powerups[i].model;
  // ModeFree sets each model to null after deleting it, so after a normal free these deletes do
  // nothing.
  for (int32_t i = 0; i < tokens.Count(); ++i) delete tokens[i].model;
  powerups.Reset();
  powerup_positions.Reset();
  tokens.Reset();
  token_lines.Reset();
}

// ---- Set-up -----------------------------------------------------------------

void GameLogicTokenDash::ModeInit(SCENE* scene, MeshGeom* /*mesh*/) {
  // Starting the last-token time at now keeps the first update from closing a run at once.
  last_token_time = second_timer;
  run_tokens = 0;
  line_bonus = 0;
  run_message = kNoHudMessage;
  tokens_shown = 0;
  points_shown = 0;
  token_flash_time = 0.0f;
  points_flash_time = 0.0f;
  // Positions and lines must exist before CreatePowerups and CreateTokens, which walk those lists,
  // and the banks must be loaded before models are bound to them.
  FindPowerupPositions(scene);
  BuildTokenLines(scene);
  LoadBanks();
  CreatePowerups();
  CreateTokens();
}

void GameLogicTokenDash::FindPowerupPositions(SCENE* scene) {
  struct NUMBERED {
    const char* format;
    int32_t kind;
  };
  const NUMBERED numbered[3] = {{"PICKUPBOOST%02d", kBoost}, {"PICKUPGRIP%02d", kGrip}, {"PICKUPMAGNET%02d", kMagnet}};
  // Numbers form the outer loop, so the list is ordered by number first and by kind second (boost,
  // grip, magnet) for a shared number.
  for (int32_t i = 0; i < kMarkerNumbers; ++i) {
    for (const NUMBERED& marker : numbered) {
      char name[20];
      std::snprintf(name, sizeof name, marker.format, i);
      if (INSTANCE* instance = scene->FindInstance(name)) {
        powerup_positions.Add({instance->GetNodePos(0), marker.kind});
      }
    }
  }
  // Points-up pick-ups are found by a part of their name, anywhere.
  const SPARSE_ARRAY<INSTANCE>* tables[2] = {&scene->grid_instances, &scene->free_instances};
  // Both the grid and free instance tables are scanned, so a points-up marker may have any name
  // that contains the part.
  for (const SPARSE_ARRAY<INSTANCE>* table : tables) {
    for (int32_t i = 0; i < table->Count(); ++i) {
      INSTANCE* instance = (*table)[i];
      if (instance && NameContains(instance->RootEntity(), "PICKUPPOINTSUP")) {
        powerup_positions.Add({instance->GetNodePos(0), kPointsUp});
      }
    }
  }
}

void GameLogicTokenDash::BuildTokenLines(SCENE* scene) {
  INSTANCE* path = scene->FindInstance("TokenSpline");
  // Without the spline no lines are built, and so no tokens are placed.
  if (!path) return;
  Spline spline;
  spline.Extract(path);
  spline.Smooth();
  for (int32_t i = 0; i < kMarkerNumbers; ++i) {
    char name[20];
    std::snprintf(name, sizeof name, "TOKEN%02d", i);
    INSTANCE* start_marker = scene->FindInstance(name);
    if (!start_marker) continue;
    tokenLines line{};
    line.start = start_marker->GetNodePos(0);
    line.start.w = 1.0f;
    // The start's spline parameter gives the direction for a line with no end marker and, with t1,
    // its height change.
    const float t0 = spline.NearestParameter(line.start);
    std::snprintf(name, sizeof name, "TOKENEND%02d", i);
    INSTANCE* end_marker = scene->FindInstance(name);
    if (end_marker) {
      line.end = end_marker->GetNodePos(0);
    } else {
      VECTOR4 direction;
      spline.DirectionAt(direction, t0);
      line.end = line.start;
      // Example: with no TOKENEND marker, the end lies 10 units from the start along the spline's
      // direction at t0.
      line.end.Add(VECTOR3(direction) * kDefaultLineLength);
    }
    line.end.w = 1.0f;
    const float t1 = spline.NearestParameter(line.end);
    if (!end_marker) {
      // The line follows the spline's fall.
      VECTOR4 p0, p1;
      spline.PointAt(p0, t0);
      spline.PointAt(p1, t1);
      // Only y is replaced: the end keeps its straight-line x and z but drops by as much as the
      // spline does between t0 and t1.
      line.end.y = line.start.y + (p1.y - p0.y);
    }
    line.tokens_left = kTokensPerLine;
    token_lines.Add(line);
  }
}

void GameLogicTokenDash::LoadBanks() {
  struct FILE_BANK {
    const char* file;
    ENTITY_BANK* bank;
  };
  const FILE_BANK banks[5] = {{"pickups\\boost.3df", &boost_bank},
                              {"pickups\\grip.3df", &grip_bank},
                              {"pickups\\magnet.3df", &magnet_bank},
                              {"pickups\\pointsup.3df", &points_up_bank},
                              {"pickups\\token.3df", &token_bank}};
  for (const FILE_BANK& entry : banks) {
    // Each bank goes through Load, Init and Free in that order; ModeFree releases them when the
    // level ends.
    entry.bank->Load(entry.file, false);
    entry.bank->Init();
    entry.bank->Free();
  }
  pickup_sprites.Load("pickups\\pickups.spr");
  pickup_sprites.Init();
  pickup_sprites.Free();
}

ANIMATED_MODEL* GameLogicTokenDash::NewModel(ENTITY_BANK& bank, const char* name) {
  // The caller owns the model; token and power-up models are deleted in ModeFree or the
  // destructor.
  auto* model = new ANIMATED_MODEL;
  model->Bind(bank, name, 0);
  return model;
}

// Each title's RACE_TITLE_HOOKS supplies the placement, such as CreatePowerupModels and
// CreateTokenModels below.
void GameLogicTokenDash::CreatePowerups() { CurrentRaceHooks().create_powerups(*this); }
void GameLogicTokenDash::CreateTokens() { CurrentRaceHooks().create_tokens(*this); }

void AddPowerupModels(GameLogicTokenDash& logic, const POWERUP_MODEL_NAMES& names) {
  for (int32_t i = 0; i < logic.powerup_positions.Count(); ++i) {
    const GameLogicTokenDash::powerupPositions& place = logic.powerup_positions[i];
    GameLogicTokenDash::powerup added{};
    added.position = place.position;
    added.kind = place.kind;
    added.present = 1;
    // Any kind other than grip, boost or points-up is bound from the magnet bank.
    switch (place.kind) {
      case GameLogicTokenDash::kGrip:
        added.model = GameLogicTokenDash::NewModel(logic.grip_bank, names.grip);
        break;
      case GameLogicTokenDash::kBoost:
        added.model = GameLogicTokenDash::NewModel(logic.boost_bank, names.boost);
        break;
      case GameLogicTokenDash::kPointsUp:
        added.model = GameLogicTokenDash::NewModel(logic.points_up_bank, names.points_up);
        break;
      default:
        added.model = GameLogicTokenDash::NewModel(logic.magnet_bank, names.magnet);
        break;
    }
    logic.powerups.Add(added);
  }
}

void AddTokenModels(GameLogicTokenDash& logic, const char* model_name, uint32_t instance_flags) {
  for (int32_t n = 0; n < logic.token_lines.Count(); ++n) {
    const GameLogicTokenDash::tokenLines& line = logic.token_lines[n];
    const VECTOR3 span = line.end - line.start;
    for (int32_t k = 0; k < GameLogicTokenDash::kTokensPerLine; ++k) {
      GameLogicTokenDash::token added{};
      added.present = 1;
      added.position = line.start;
      // Tokens sit at 0, 0.2, 0.4, 0.6 and 0.8 of the span; for example, a 10-unit line has tokens
      // 2 units apart and none at its end.
      added.position.Add(span * (0.2f * static_cast<float>(k)));
      added.position.w = 1.0f;
      added.line = n;
      added.model = GameLogicTokenDash::NewModel(logic.token_bank, model_name);
      added.model->GetInstance().flags |= instance_flags;
      logic.tokens.Add(added);
    }
  }
}

void CreatePowerupModels(GameLogicTokenDash& logic) {
  AddPowerupModels(logic, POWERUP_MODEL_NAMES{"GRIP", "BOST", "POINTSUP", "LINE01"});
}

void CreateTokenModels(GameLogicTokenDash& logic) { AddTokenModels(logic, "TOKEN", INSTANCE_NO_AMBIENT); }

void GameLogicTokenDash::ModeFree() {
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    delete tokens[i].model;
    tokens[i].model = nullptr;
  }
  for (int32_t i = 0; i < powerups.Count(); ++i) {
    delete powerups[i].model;
    powerups[i].model = nullptr;
  }
  // A boost still running when the level goes must not keep its loop.
  if (boost_sound) {
    // The 3D sound is removed and the pointer cleared, so a later StopBoost or ApplyPowerup cannot
    // reach the removed sound.
    g_channel_controller.RemoveSound3D(boost_sound);
    boost_sound = nullptr;
  }
  boost_bank.Release();
  grip_bank.Release();
  magnet_bank.Release();
  points_up_bank.Release();
  token_bank.Release();
  pickup_sprites.Release();
}

// ---- The race ---------------------------------------------------------------

void GameLogicTokenDash::ModeFinish() {
  // A run still open is credited now, before the race's messages are
  // cleared and its result is taken; the boost goes quiet.
  CloseRun(true);
  // CloseRun(true) adds the open run's tokens straight to result.tokens instead of waiting for the
  // message callback.
  StopBoost();
}

void GameLogicTokenDash::ModeUpdate(float dt) {
  // Once the race is over, nothing is collected and no timers run.
  if (state == RACE_STATE_OVER) return;
  VECTOR4 pick_point = player_position;
  // Pick-ups are tested one unit above the player's position.
  pick_point.y += 1.0f;
  pick_point.w = 1.0f;
  CollectTokens(pick_point, dt);
  CollectPowerups(pick_point);
  ApplyPowerup();

  time_since_token += dt;
  // The timer resets after the boo, so the crowd boos and "C'MON!" bursts again every 20 s without
  // a token.
  if (time_since_token > kDroughtTime) {
    time_since_token = 0.0f;
    GameSounds.Play(SOUND_BOO, false, 1.0f);
    const float scales[7] = {1.5f, 2.0f, 1.5f, 2.0f, 1.5f, 2.0f, 1.5f};
    Burst("C'MON!", 199, scales, 0.5f, font30);
  }

  powerup_time_left -= dt;
  points_up_time_left -= dt;
  if (points_up_time_left < 0.0f) points_up_time_left = 0.0f;
  // The power-up time keeps counting down below zero; the kind is cleared only once it goes
  // negative, and picking up a new power-up restarts it.
  if (powerup_time_left < 0.0f) current_kind = 0;

  UpdateRunMessage();
  // A run closes once no token has come for 0.5 s, or on the update after a line was completed.
  if (last_token_time + kRunGap < second_timer || line_bonus) CloseRun(false);

  if (token_flash_time > 0.0f) token_flash_time -= dt;
  if (points_flash_time > 0.0f) points_flash_time -= dt;
}

void GameLogicTokenDash::CollectTokens(const VECTOR4& pick_point, float dt) {
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    token& candidate = tokens[i];
    if (!candidate.present) continue;
    // The pull runs before the reach test, so a token the magnet brings within 3.5 units is taken
    // in the same update.
    if (current_kind == kMagnet && DistanceSquared(candidate.position, pick_point) <= kMagnetReachSquared) {
      VECTOR3 pull = pick_point - candidate.position;
      float strength = Dot(pull, pull);
      // The speed is the squared distance clamped to 15..25: a token 10 units away (100) moves 25
      // × dt × 0.5 units, about 0.21 at 60 updates a second.
      strength = strength < 15.0f ? 15.0f : (strength > 25.0f ? 25.0f : strength);
      pull.Normalize();
      candidate.position.Add(pull * (strength * dt * 0.5f));
    }
    if (DistanceSquared(candidate.position, pick_point) <= kTokenReachSquared) TakeToken(candidate);
  }
}

int32_t CheerSound() {
  if (RandomDraw() >= 16384) return -1;
  const int32_t pick = RandomDraw();
  if (pick < 20000) return SOUND_CHEER;
  if (pick < 25000) return SOUND_BELLS;
  return -1;
}

namespace {
// Now and then the crowd cheers.
void Cheer() {
  const int32_t sound = CheerSound();
  if (sound == SOUND_CHEER) GameSounds.Play(SOUND_CHEER, false, 0.8f);
  if (sound == SOUND_BELLS) GameSounds.Play(SOUND_BELLS, false, 0.5f);
}
}  // namespace

void GameLogicTokenDash::TakeToken(token& taken) {
  time_since_token = 0.0f;
  taken.present = 0;
  tokenLines& line = token_lines[taken.line];
  line.tokens_left -= 1;
  tokens_taken += 1;
  // Cheers come at 10, 15, 20, 30 and so on tokens; when both tests hold, as at 30, "NICE!" is
  // shown.
  if (tokens_taken % 10 == 0 || tokens_taken % 15 == 0) {
    Cheer();
    const float scales[7] = {0.2f, 2.0f, 1.5f, 2.0f, 1.5f, 2.0f, 1.5f};
    Burst(tokens_taken % 10 == 0 ? "NICE!" : "AWESOME!", 204, scales, 0.25f, font30);
  }
  run_tokens += 1;
  last_token_time = second_timer;
  if (line.tokens_left == 0) {
    const HUD_MOVE bonus = HUD_MOVE().Text("X 5 BONUS!").Font(font30).Colour(kBonusColour);
    // Three 0.25 s pulses (owners 880 to 882) play back to back before the copy that flies away
    // starts at 0.75 s.
    const HUD_MOVE pulse = HUD_MOVE(bonus).At(320, 109).MoveTime(0.25f);
    HUD_MESSAGES::AddMoving(HUD_MOVE(pulse).Scales(0.5f, 1.0f).Owner(880));
    HUD_MESSAGES::AddMoving(HUD_MOVE(pulse).Scales(1.0f, 0.5f).Delay(0.25f).Owner(881));
    HUD_MESSAGES::AddMoving(HUD_MOVE(pulse).Scales(0.5f, 1.0f).Delay(0.5f).Owner(882));
    const HUD_MESSAGE_HANDLE flying =
        HUD_MESSAGES::AddMoving(HUD_MOVE(bonus).From(320, 109).To(460, 64).Scales(1.0f, 0.5f)
                                    .Delay(0.75f).Hold(0.5f).MoveTime(0.5f).FinalTime(0.1f).Owner(885));
    // The same int callback that CloseRun uses carries the 25 line-bonus points into
    // result.bonus_points, with the flying message.
    HUD_MESSAGES::SetIntCallback(flying, &result.bonus_points, kLineBonus, 1.75f);
    GameSounds.Play(SOUND_TOKEN5, false, 1.0f);
    // The line bonus makes the next ModeUpdate close the run, so a completed line always ends its
    // run.
    line_bonus = 1;
  } else {
    GameSounds.Play(SOUND_TOKEN, false, 1.0f);
  }
}

void GameLogicTokenDash::CollectPowerups(const VECTOR4& pick_point) {
  static const char* const kNames[5] = {"", "MAGNET!", "GRIP!", "BOOST!", "POINTS UP!"};
  for (int32_t i = 0; i < powerups.Count(); ++i) {
    powerup& candidate = powerups[i];
    // Power-ups are found within 2.5 units, closer than tokens' 3.5.
    if (!candidate.present || DistanceSquared(candidate.position, pick_point) > kPowerupReachSquared) continue;
    current_kind = candidate.kind;
    candidate.present = 0;
    GameSounds.Play(SOUND_PICK_UP, false, 0.6f);
    // An unknown kind is still taken and becomes the current kind, but gets no message and no
    // time.
    if (candidate.kind < kMagnet || candidate.kind > kPointsUp) continue;
    HUD_MESSAGES::AddMoving(HUD_MOVE().Text(kNames[candidate.kind]).At(320, 434).Scales(0.2f, 1.0f)
                                .MoveTime(0.5f).FinalTime(1.5f)
                                .Owner(9).Font(font30).Colour(kPowerupColour));
    if (candidate.kind == kPointsUp) {
      // Points-up gives its 50 points at once and only starts its icon's display time; it does not
      // restart the power-up time.
      result.bonus_points += kPointsUpBonus;
      points_up_time_left = kPointsUpDisplayTime;
    } else {
      powerup_time_left = kPowerupTime;
    }
  }
}

void GameLogicTokenDash::ApplyPowerup() {
  // Grip doubles the grip factor only while it is the current kind; every other kind resets it to
  // 1.
  grip_factor = current_kind == kGrip ? 2.0f : 1.0f;
  if (current_kind != kBoost) {
    StopBoost();
    return;
  }
  push_factor = 2.0f;
  SetBoostTrail(true);
  // The looping sound is made once and then moved to the player each update, so it follows the
  // rider.
  if (!boost_sound) boost_sound = GameSounds.Play3D(SOUND_BOOST, true);
  if (boost_sound) {
    boost_sound->SetPosition(player_position);
    boost_sound->SetVolume(SaveImage.effects_volume);
  }
}

void GameLogicTokenDash::SetBoostTrail(bool on) {
  if (player) player->boost_trail_on = on ? 1 : 0;
}

void GameLogicTokenDash::StopBoost() {
  push_factor = 1.0f;
  SetBoostTrail(false);
  if (boost_sound) {
    g_channel_controller.RemoveSound3D(boost_sound);
    boost_sound = nullptr;
  }
}

void GameLogicTokenDash::UpdateRunMessage() {
  // With no open run, no message is made; the first token of a run creates it.
  if (run_tokens <= 0) return;
  char text[48];
  if (run_tokens == 1) {
    std::snprintf(text, sizeof text, "1 X TOKEN COLLECTED!");
  } else {
    std::snprintf(text, sizeof text, "%d X TOKENS COLLECTED!", run_tokens);
  }
  // The message is held 10 s, long enough to last while the run stays open; later tokens only
  // change its text.
  if (run_message == kNoHudMessage) {
    run_message = HUD_MESSAGES::AddMoving(HUD_MOVE().Text(text).From(320, 84).To(320, 64).Scales(1.0f, 0.5f)
                                              .Delay(0.05f).Hold(10.0f).MoveTime(0.3f).FinalTime(0.1f)
                                              .Owner(1).Font(font30).Colour(kRunColour));
  } else {
    HUD_MESSAGES::SetText(run_message, text);
  }
}

void GameLogicTokenDash::CloseRun(bool now) {
  // The hold is cut to 0.1 s so the message leaves; without `now`, its tokens are added by the
  // callback when it goes.
  if (HUD_MESSAGES::Find(run_message)) {
    HUD_MESSAGES::SetHold(run_message, 0.1f);
    if (!now) HUD_MESSAGES::SetIntCallback(run_message, &result.tokens, run_tokens, 0.4f);
  } else {
    // The message is gone (freed or run out): nothing would carry the count.
    now = true;
  }
  // When `now` is set, the count is added here and never also through the callback, so no token is
  // counted twice.
  if (now) result.tokens += run_tokens;
  run_tokens = 0;
  line_bonus = 0;
  run_message = kNoHudMessage;
}

// ---- Drawing ----------------------------------------------------------------

void GameLogicTokenDash::DrawHud(VECTOR4 eye) {
  DrawPickups(eye);
  // A change in either counter since the last draw starts a 0.15 s flash at the larger scale.
  if (result.tokens != tokens_shown) token_flash_time = kFlashTime;
  if (result.bonus_points != points_shown) points_flash_time = kFlashTime;
  tokens_shown = result.tokens;
  points_shown = result.bonus_points;
  float fade = 0.0f;
  // The counters, time and meter are skipped while the mode HUD is not shown; the pick-ups are
  // still drawn.
  if (!ModeHudFade(*this, fade)) return;
  DrawTexts(fade);
  DrawMeter(fade);
}

void GameLogicTokenDash::DrawPickups(const VECTOR4& eye) {
  // The angle is race_clock × pi, so every pick-up spins half a turn each second.
  const float angle = race_clock * 3.1415927f;
  MATRIX powerup_matrix, token_matrix;
  // The scale of the first power-up and first token model is used for all of them.
  if (powerups.Count() > 0 && tokens.Count() > 0 && powerups[0].model && tokens[0].model) {
    VECTOR4 scale;
    PlacementScale(*powerups[0].model, scale);
    powerup_matrix.Scaling(scale.x, scale.y, scale.z);
    PlacementScale(*tokens[0].model, scale);
    token_matrix.Scaling(scale.x * 2.0f, scale.y * 2.0f, scale.z * 2.0f);
  }
  MATRIX turn;
  powerup_matrix.Multiply(turn.Rotation(0.0f, angle, 0.0f));
  // Tokens are drawn at twice their placement scale and tipped a quarter turn about x before they
  // spin.
  token_matrix.Multiply(turn.Rotation(1.5707964f, angle, 0.0f));

  MATRIX placed, at;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    token& shown = tokens[i];
    // Only pick-ups within 85 units of the eye (7225 is 85 squared) are drawn.
    if (!shown.present || !shown.model || DistanceSquared(shown.position, eye) >= 7225.0f) continue;
    token_matrix.Product(at.Translation(shown.position.x, shown.position.y + 0.1f, shown.position.z), placed);
    shown.model->SetMatrix(placed);
    shown.model->Draw();
  }
  for (int32_t i = 0; i < powerups.Count(); ++i) {
    powerup& shown = powerups[i];
    if (!shown.present || !shown.model || DistanceSquared(shown.position, eye) >= 7225.0f) continue;
    powerup_matrix.Product(at.Translation(shown.position.x, shown.position.y + 0.3f, shown.position.z), placed);
    shown.model->SetMatrix(placed);
    shown.model->Draw();
  }
}

void GameLogicTokenDash::DrawTexts(float fade) {
  const TITLE_RECORD& title = CurrentTitle();
  const uint32_t colour = ModeHudColour(fade);
  const float token_scale = token_flash_time > 0.0f ? title.mode_hud_flash_scale : title.race_hud_scale;
  const float points_scale = points_flash_time > 0.0f ? title.mode_hud_flash_scale : title.race_hud_scale;
  // The counters are centred 160 apart: each keeps inside its slot, even
  // while it flashes larger.
  constexpr float kCounterSlot = 152.0f;
  // The counters are centred at x 336 and 496, each text scaled to fit its 152-wide slot.
  char text[64];
  std::snprintf(text, sizeof text, "%s : %d", Locale().GetString(13), result.tokens);
  const float tokens_fitted = ScaleToFit(font30, text, token_scale, kCounterSlot);
  HudPrint(HUD_PRINT{font30, 336.0f, 32.0f, text, UI_LAYER_HUD, 5, colour, tokens_fitted, tokens_fitted});
  std::snprintf(text, sizeof text, "%s : %d", Locale().GetString(14), result.bonus_points);
  const float points_fitted = ScaleToFit(font30, text, points_scale, kCounterSlot);
  HudPrint(HUD_PRINT{font30, 496.0f, 32.0f, text, UI_LAYER_HUD, 5, colour, points_fitted, points_fitted});
  DrawModeHudTime(*this, colour, title.race_hud_scale);
}

void GameLogicTokenDash::DrawMeter(float fade) {
  constexpr int32_t kBar = 4;
  constexpr int32_t kPointsUpIcon = 3;
  // The meter needs sprite 4, the bar; with fewer sprites nothing is drawn, the points-up icon
  // included.
  if (pickup_sprites.sprite_count <= kBar) return;
  if (powerup_time_left > 0.0f && current_kind != 0) {
    // Icons 2, 1 and 0 stand for magnet, grip and any other kind, such as boost; each is drawn to
    // the left of x 86.
    const int32_t icon = current_kind == kMagnet ? 2 : (current_kind == kGrip ? 1 : 0);
    const SPRITE& bar = pickup_sprites.sprites[kBar];
    const float w = bar.width, h = bar.height;
    // Nine seconds left fill 0.9 of the bar, which is drawn at twice the sprite's width from x 96.
    const float fill = powerup_time_left * 0.1f;
    const float a = fade * Blink(powerup_time_left, 4.0f);
    const float top = 414.0f - h * 0.5f, bottom = 414.0f + h * 0.5f;
    // The whole bar is drawn faintly (alpha up to 64) behind the filled part, whose alpha runs
    // from 128 to 255 with the blink.
    pickup_sprites.DrawPartial(kBar, RECT2D{96.0f, 96.0f + 2.0f * w, top, bottom}, UI_LAYER_HUD, 0.0f, 0.0f, 1.0f, 1.0f,
                               White(static_cast<int32_t>(64.0f * a)));
    pickup_sprites.DrawPartial(kBar, RECT2D{96.0f, 96.0f + fill * 2.0f * w, top, bottom}, UI_LAYER_HUD, 0.0f, 0.0f, fill,
                               1.0f, White(128 + static_cast<int32_t>(127.0f * a)));
    const SPRITE& symbol = pickup_sprites.sprites[icon];
    const uint32_t colour = White(static_cast<int32_t>(255.0f * a));
    pickup_sprites.Draw(icon,
                        RECT2D{86.0f - symbol.width, 86.0f, 414.0f - symbol.height * 0.5f, 414.0f + symbol.height * 0.5f},
                        UI_LAYER_HUD, &colour);
  }
  // ModeUpdate clamps this time at zero, so the icon shows only while points-up time remains.
  if (points_up_time_left != 0.0f) {
    const SPRITE& symbol = pickup_sprites.sprites[kPointsUpIcon];
    const uint32_t colour = White(static_cast<int32_t>(255.0f * fade * Blink(points_up_time_left, 2.0f)));
    pickup_sprites.Draw(kPointsUpIcon,
                        RECT2D{570.0f - symbol.width, 570.0f, 430.0f - symbol.height * 0.5f, 430.0f + symbol.height * 0.5f},
                        UI_LAYER_HUD, &colour);
  }
}
