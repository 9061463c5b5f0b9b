/*
 * Runs one loaded level's race, frame by frame. Tick advances the fade, the race clock and the
 * ambient sounds, and handles the pause key. Unless paused, it then steps the physics in sub-steps
 * of at most 0.02 s, moves the countdown / racing / over state, runs the mode's rules and records
 * the run while racing, and plays the recording back after the finish. The chase camera, flares,
 * snow vehicles and messages update every frame, paused or not, and the camera's place picks which
 * flare and which vehicle carry a looping 3D sound. Respawn picks a clear spot and starts the
 * fade; StepFade moves the player there once the screen is black.
 */
#include "game/race/game_logic.h"

#include <cmath>
#include <cstdlib>

#include "corvane/audio/channel_controller.h"
#include "corvane/foundation/colour.h"
#include "corvane/foundation/controller_map.h"
#include "corvane/foundation/quaternion.h"
#include "corvane/render/interface_space.h"
#include "game/effects/hud_messages.h"
#include "game/effects/particle_effect.h"
#include "game/game_action.h"
#include "game/game_sounds.h"
#include "game/menus/menu.h"
#include "game/random_draw.h"
#include "game/race/race_title_hooks.h"
#include "game/rider/player.h"
#include "game/title.h"
#include "game/user_interface.h"
#include "game/world/animated_model.h"
#include "game/world/level_cache.h"
#include "game/world/player_contact.h"

namespace {

// The largest physics sub-step: a 0.05 s frame runs as steps of 0.02, 0.02 and about 0.01.
constexpr float kPhysicsStep = 0.02f;
// StepRacing ends the race in the first racing frame whose nearest track parameter reaches this
// value.
constexpr float kFinishParameter = 0.99999f;
// Key of an empty flare slot; the nearest-flare search in UpdateFlares starts from this same value
// and compares strictly, so it never picks an empty slot.
constexpr float kUnsetKey = 9999.0f;
// The respawn search's most probes: 20 units apart, 80 km of track.
constexpr int32_t kMaxRespawnProbes = 4000;
// The flares' partner slots and the colour each slot shows.
constexpr int32_t kPartnerSlot[GameLogic::kFlareSlots] = {1, 0, 3, 2};
// Slots 0 and 1 take kind 0 and slots 2 and 3 take kind 1; each slot's partner is the other slot
// of its kind, and the partner's flare is skipped so the two never hold the same one.
constexpr int32_t kSlotKind[GameLogic::kFlareSlots] = {0, 0, 1, 1};
// The chase camera's offset from the player, turned by the player's yaw.
const VECTOR4 kCameraOffset(-5.0f, 2.7f, 0.0f, 1.0f);

VECTOR4 Point(float x, float y, float z) { return VECTOR4(x, y, z, 1.0f); }

// Ignores w and stays squared, so callers compare it with squared radii: 400 is 20 units, 12100 is
// 110.
float DistanceSquared(const VECTOR4& a, const VECTOR4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Clears the caller's pointer too, so a second call, or a call for a sound never started, does
// nothing.
void RemoveSound(SOUND3D*& sound) {
  if (!sound) return;
  g_channel_controller.RemoveSound3D(sound);
  sound = nullptr;
}

}  // namespace

// The four smoke effects and the spray exist from construction; ReleaseEffects deletes and nulls
// them, and every use checks for null.
GameLogic::GameLogic(MENU_CONTROLLER* owner_menus) : menus(owner_menus) {
  for (auto& smoke : flare_smoke) smoke = new PARTICLE_EFFECT;
  vehicle_spray = new PARTICLE_EFFECT;
}

// Works whether or not FreeLevel ran first: FreeLevel leaves the player and effects null, and
// deleting null does nothing.
GameLogic::~GameLogic() {
  HUD_MESSAGES::FreeAll();
  flares.Reset();
  snow_vehicles.Reset();
  track.centre.sections.Reset();
  track.left.sections.Reset();
  track.right.sections.Reset();
  // A logic deleted without FreeLevel still gives back what it owns.
  delete player;
  player = nullptr;
  ReleaseEffects();
}

void GameLogic::SetFonts(FONT* small_font, FONT* medium_font, FONT* large_font) {
  font16 = small_font;
  font30 = medium_font;
  font60 = large_font;
}

void GameLogic::LoadLevel(LOADING_THREAD* loading, const char* name, const RACE_SETUP& setup,
                          CONTROLLER_MAP* input_map) {
  // The title's hooks may name their own loader; without one, the first title's loader with the
  // snow-machine cache is used.
  auto loader = CurrentRaceHooks().load_level ? CurrentRaceHooks().load_level : LoadLevelWithSnowCache;
  // The level's caches are checked against one reading of its bank.
  LEVEL_STAMP_SCOPE stamp_once(name);
  loader(*this, loading, name, setup, input_map);
}

// The centre line answers -1 when it finds no point; callers pass the current parameter to keep
// it, or -1 to pass the miss on.
float GameLogic::NearestTrackParameter(const VECTOR4& point, float fallback) const {
  const float t = track.centre.NearestParameter(point);
  return t == -1.0f ? fallback : t;
}

void GameLogic::QueryTrack(float t, TRACK_INFO& info) const { ::QueryTrack(track, t, player_position, info); }

// ---------------------------------------------------------------------------
// One frame.

void GameLogic::Tick(float dt) {
  // The fade and the race clock run even while paused, so a respawn fade can finish during a
  // pause.
  StepFade(dt);
  race_clock += dt;
  StepSounds(dt);
  // Once the race is over the pause key is ignored.
  if (input && input->Triggered(ACTION_PAUSE) && state != RACE_STATE_OVER) {
    input->Flush();
    if (!paused) {
      Pause();
    } else {
      ResumeSounds();
    }
  }
  if (!paused) {
    StepPhysics(dt);
    // The state from before StepState shows the frame in which StepRacing switched to over, and
    // SettleAtFinish runs in that frame only.
    const int32_t state_before = state;
    StepState(dt);
    if (state == RACE_STATE_RACING) {
      ModeUpdate(dt);
      RecordReplayFrame();
    } else if (state == RACE_STATE_OVER) {
      if (state_before == RACE_STATE_RACING) SettleAtFinish();
      // after_finish_clock starts at -5, so recording goes on for about 5 s past the line, until
      // StepOver starts the replay.
      if (after_finish_clock <= 0.0f) RecordReplayFrame();
    }
  }
  UpdateCamera(dt);
  UpdateFlares(dt);
  UpdateSnowVehicles(dt);
  HUD_MESSAGES::Update(dt);
  // A snap, set at construction and by a respawn, is spent by this frame's UpdateCamera.
  camera_snap = 0;
}

// The frame that crosses the line: the mode's rules no longer run (a slalom
// gate past the line is not tested), but the mode settles what is still open
// (a token run) and the messages still flying apply their faults, penalties
// and bonuses now, because the game takes the result at the end of this frame.
void GameLogic::SettleAtFinish() {
  ModeFinish();
  HUD_MESSAGES::Clear();
}

void GameLogic::StepFade(float dt) {
  // While inactive, fade rises one per second from 0 to 1. While active, it rises eight per
  // second, so the screen is black at fade 1 after 0.125 s and the active phase ends at 2 after
  // 0.25 s.
  if (!fade_active && fade >= 1.0f) return;
  fade += fade_active ? 8.0f * dt : dt;
  if (fade >= 2.0f && fade_active) {
    fade_active = 0;
    fade = 1.0f;
  }
  // The move waits for the black screen, and reset_pending makes it happen once per Respawn;
  // UpdateFlares refills the emptied flare slots from the new spot.
  if (fade >= 1.0f && fade_active && reset_pending) {
    reset_pending = 0;
    for (auto& slot : flare_slots) slot = -1;
    if (player) {
      // The player is put 0.2 above the respawn point's height.
      player->Reset(VECTOR3(respawn_point.x, respawn_point.y + 0.2f, respawn_point.z), VECTOR3(0.0f, 0.0f, 0.0f));
      player->StopEffects();
      // Position, yaw and track parameter are refreshed before this frame's camera update, so the
      // snapping camera lands on the new spot.
      player->GetPosition(player_position);
      player_yaw = player->GetYaw();
    }
    track_parameter = NearestTrackParameter(player_position, track_parameter);
    camera_snap = 1;
  }
}

void GameLogic::StepSounds(float) {
  if (state != RACE_STATE_OVER && !paused) {
    // The looping wind starts once and is tried again every frame while it has no channel.
    if (wind_channel == -1) wind_channel = GameSounds.Play(SOUND_WIND, true, 1.0f);
    if (wind_channel != -1) {
      // The volume swings between 0 and 0.5 with the race clock, one cycle every 2π/0.05, about
      // 126 s.
      g_channel_controller.SetVolume(wind_channel, 0.25f * std::sin(0.05f * race_clock) + 0.25f);
    }
  } else if (wind_channel != -1) {
    g_channel_controller.Stop(wind_channel);
    wind_channel = -1;
  }
  // next_ambient_time starts at 10, so the first ambient sound waits for 10 s of race clock; each
  // later one is timed from the moment the one before it played.
  if (state != RACE_STATE_OVER && !paused && race_clock > next_ambient_time) {
    next_ambient_time = race_clock + 4.0f + RandomUnit() * 10.0f;
    // Picks one of four sounds by RandomDraw() % 4; the bell plays at half the volume of the other
    // three.
    switch (RandomDraw() % 4) {
      case 0: GameSounds.Play(SOUND_HORN, false, 0.6f); break;
      case 1: GameSounds.Play(SOUND_YODEL, false, 0.6f); break;
      case 2: GameSounds.Play(SOUND_WOLF, false, 0.6f); break;
      default: GameSounds.Play(SOUND_BELL, false, 0.3f); break;
    }
  }
}

void GameLogic::StepPhysics(float dt) {
  PlayerContact.ClearContactFlags();
  // Contact flags are cleared once per frame, not per sub-step. The box is synced before every
  // sub-step; the ground probe and the player's update then run once with the whole dt.
  float rest = dt;
  while (rest > 0.0f) {
    const float step = rest < kPhysicsStep ? rest : kPhysicsStep;
    rest -= step;
    if (player) player->SyncBox();
    physics.Step(step);
  }
  if (player) {
    player->ProbeGround(physics);
    player->Update(dt);
    player->GetPosition(player_position);
    player_yaw = player->GetYaw();
  }
}

void GameLogic::StepState(float dt) {
  switch (state) {
    case RACE_STATE_COUNTDOWN: StepCountdown(dt); break;
    case RACE_STATE_RACING: StepRacing(dt); break;
    case RACE_STATE_OVER: StepOver(dt); break;
    default: break;
  }
}

// countdown_count rises each time second_timer passes 1. Counts 1 and 2 show nothing; 3, 4 and 5
// show "3", "2" and "1" at about 3, 4 and 5 s; 6 shows "GO!" and starts racing at about 6 s.
void GameLogic::StepCountdown(float dt) {
  second_timer += dt;
  countdown_time += dt;
  track_parameter = NearestTrackParameter(player_position, track_parameter);
  // Subtracting 1 instead of zeroing keeps the overshoot, so the steps stay a second apart on
  // average.
  if (second_timer <= 1.0f) return;
  countdown_count += 1;
  second_timer -= 1.0f;
  FONT* font = CurrentTitle().countdown_large_font ? font60 : font30;
  const uint32_t white = 0xFFFFFFFFu;
  const char* text = nullptr;
  switch (countdown_count) {
    case 3: text = "3"; break;
    case 4: text = "2"; break;
    case 5: text = "1"; break;
    case 6: text = "GO!"; break;
    default: return;
  }
  // Both branches play the start sound; GO's message lasts 1.3 s against 0.7 s, and second_timer
  // restarts at 0 for the race.
  if (countdown_count == 6) {
    HUD_MESSAGES::Add(text, 1.3f, kCountdownOwner, font, white, 320.0f, 240.0f);
    state = RACE_STATE_RACING;
    second_timer = 0.0f;
  } else {
    GameSounds.Play(SOUND_START, false, 0.6f);
    HUD_MESSAGES::Add(text, 0.7f, kCountdownOwner, font, white, 320.0f, 240.0f);
    return;
  }
  GameSounds.Play(SOUND_START, false, 0.6f);
}

// result.time counts racing frames only, so the countdown is not part of the race time.
void GameLogic::StepRacing(float dt) {
  second_timer += dt;
  result.time += dt;
  track_parameter = NearestTrackParameter(player_position, track_parameter);
  if (track_parameter >= kFinishParameter) {
    state = RACE_STATE_OVER;
    GameSounds.Play(SOUND_FINISH, false, 0.6f);
  }
}

// Messages are cleared in every over frame. The replay starts once after_finish_clock passes 0,
// about 5 s after the finish.
void GameLogic::StepOver(float dt) {
  HUD_MESSAGES::Clear();
  after_finish_clock += dt;
  time_since_finish += dt;
  if (after_finish_clock > 0.0f && player && !replay_playing) {
    player->model.Play(ANIMATION_RANGE{0.0f, 2000.0f, 1.0f}, PLAY_HELD);
    player->model_hidden = 1;
    replay_playing = 1;
  }
  if (!replay_playing || !replay || !player) return;
  // Playback loops: past the replay's end, the clock goes back to 0.01.
  if (after_finish_clock > replay->end_time) after_finish_clock = 0.01f;
  replay->Playback(replay_frame, after_finish_clock);
  player->model.SetTime(replay_frame.animation_time);
  const QUATERNION q{replay_frame.rotation[0], replay_frame.rotation[1], replay_frame.rotation[2],
                     replay_frame.rotation[3]};
  replay_matrix = MatrixFromQuaternion(q);
  replay_matrix.SetTranslation(VECTOR3(replay_frame.position[0], replay_frame.position[1], replay_frame.position[2]));
  // The replayed position and yaw replace the player's, so the chase camera follows the replay;
  // Draw sets replay_matrix on the model again before drawing it.
  player_position = Point(replay_frame.position[0], replay_frame.position[1], replay_frame.position[2]);
  player_yaw = replay_frame.yaw;
  player->model.SetMatrix(replay_matrix);
}

// Racing frames are stamped with result.time, which stops rising at the finish; after it, the time
// since the finish is added. Both clocks start at -5, so a frame recorded 2 s after the line has
// after_finish_clock -3 and gets result.time + 2.
void GameLogic::RecordReplayFrame() {
  if (!replay || !player) return;
  REPLAY_FRAME frame{};
  for (int i = 0; i < 3; ++i) frame.position[i] = player->model_position[i];
  frame.rotation[0] = player->model_rotation.x;
  frame.rotation[1] = player->model_rotation.y;
  frame.rotation[2] = player->model_rotation.z;
  frame.rotation[3] = player->model_rotation.w;
  frame.animation_time = player->model.GetTime();
  frame.yaw = player->GetYaw();
  float t = result.time;
  if (after_finish_clock > after_finish_start) t = result.time + (after_finish_clock - after_finish_start);
  replay->Record(t, frame);
}

// The target yaw is the player's; the offset turned by that yaw gives the wanted camera spot, and
// the look point is 1.5 above the player.
void GameLogic::UpdateCamera(float dt) {
  const VECTOR4 p = player_position;
  camera.target_angles = VECTOR4(0.0f, player_yaw, 0.0f, 1.0f);
  MATRIX turn;
  turn.Rotation(camera.target_angles.x, camera.target_angles.y, camera.target_angles.z);
  const VECTOR4 rotated = turn.TransformPoint(kCameraOffset);
  const VECTOR4 wanted = Point(p.x + rotated.x, p.y + rotated.y, p.z + rotated.z);
  const VECTOR4 look = Point(p.x, p.y + 1.5f, p.z);
  VECTOR3 away(wanted.x - look.x, wanted.y - look.y, wanted.z - look.z);
  away.Normalize();
  // A ray from one unit beyond the wanted spot to the look point checks for scenery in between. If
  // blocked, the yaw target keeps the last unblocked yaw; otherwise the camera's current yaw is
  // stored as that yaw.
  const VECTOR4 beyond = Point(wanted.x + away.x, wanted.y + away.y, wanted.z + away.z);
  VECTOR4 hit, normal;
  if (collision_mesh.RayCast(beyond, look, hit, normal)) {
    camera.target_angles.y = last_unblocked_camera_yaw;
  } else {
    last_unblocked_camera_yaw = camera.GetAngles()->y;
  }
  // At a snap, the camera is updated twice with a step of 5 in place of the frame's dt.
  if (camera_snap) {
    camera.Update(p, kCameraOffset, p, 5.0f);
    camera.Update(p, kCameraOffset, p, 5.0f);
  } else {
    camera.Update(p, kCameraOffset, p, dt);
  }
  // The listener follows the camera, not the player, so 3D sounds are heard from the camera's
  // place.
  if (LISTENER* listener = GameListener) {
    listener->SetTransform(camera.placement.prs.position, camera.placement.prs.rotation);
  }
}

// ---------------------------------------------------------------------------
// Pause, end, respawn.

void GameLogic::Pause() {
  // Every channel but the menus' music is paused, and with no menus all are. The two looping 3D
  // sounds are removed, not paused, and StepSounds stops the wind on the next paused frame.
  paused = 1;
  const int32_t music = menus ? menus->music_channel : -1;
  for (int32_t channel = 0; channel < CHANNEL_CONTROLLER::kChannelCount; ++channel) {
    if (channel != music) g_channel_controller.Pause(channel);
  }
  RemoveSound(vehicle_sound);
  RemoveSound(flare_sound);
}

// The wind, stopped during the pause, is started again by StepSounds on the first unpaused frame.
void GameLogic::ResumeSounds() {
  paused = 0;
  for (int32_t channel = 0; channel < CHANNEL_CONTROLLER::kChannelCount; ++channel) {
    g_channel_controller.Resume(channel);
  }
}

// Setting over here bypasses StepState, so Tick does not treat it as crossing the line, and
// SettleAtFinish does not run.
void GameLogic::EndRace(RACE_STATUS status) {
  if (input && input->IsDown(ACTION_SELECT)) input->Flush();
  result.status = status;
  state = RACE_STATE_OVER;
}

void GameLogic::Respawn(float offset) {
  const float length = TrackLength();
  // Without a track there is nowhere along it to go: back to the start.
  if (!(length > 0.0f && std::isfinite(length))) {
    respawn_point = start_point;
    respawn_point.w = 1.0f;
  } else {
    // The offset is a distance along the track, and dividing by the length turns it into
    // parameter: on a 2000-unit track an offset of -40 moves 0.02 back, never before
    // start_parameter.
    float t = offset / length + track_parameter;
    if (t < start_parameter) t = start_parameter;
    TRACK_INFO info;
    // Each blocked spot moves the search 20 units back toward the start; a
    // step too small to move the parameter (a track of astronomical length)
    // or the probe bound ends it at the last spot tested.
    for (int32_t probe = 0;; ++probe) {
      QueryTrack(t, info);
      // Each probe is an 8-unit segment along the track's direction, 1 above the centre; a segment
      // that hits nothing marks the spot as clear.
      const VECTOR4 a = Point(info.centre.x - 4.0f * info.direction.x, info.centre.y - 4.0f * info.direction.y + 1.0f,
                              info.centre.z - 4.0f * info.direction.z);
      const VECTOR4 b = Point(info.centre.x + 4.0f * info.direction.x, info.centre.y + 4.0f * info.direction.y + 1.0f,
                              info.centre.z + 4.0f * info.direction.z);
      VECTOR4 hit, normal;
      if (!collision_mesh.RayCast(a, b, hit, normal)) break;
      const float next = t - 20.0f / length;
      if (!(next < t) || probe + 1 >= kMaxRespawnProbes) break;
      t = next;
      if (t < start_parameter) break;
    }
    // The last spot queried becomes the point: the clear one, or the last blocked one when the
    // search stopped first.
    respawn_point = info.centre;
  }
  // Zeroing the fade with fade_active set restarts the darkening, even if a fade was already
  // running.
  fade = 0.0f;
  fade_active = 1;
  reset_pending = 1;
}

// ---------------------------------------------------------------------------
// Flares and snow vehicles.

void GameLogic::UpdateFlares(float dt) {
  if (state == RACE_STATE_OVER) RemoveSound(flare_sound);
  // Flares are chosen against the camera's parameter less 0.005, so a flare keeps its slot until
  // the camera is that far past it; with no nearest point, u is -1.005.
  const float u = NearestTrackParameter(camera.placement.prs.position, -1.0f) - 0.005f;
  float keys[kFlareSlots];
  for (int32_t i = 0; i < kFlareSlots; ++i) {
    keys[i] = flare_slots[i] >= 0 ? flares[flare_slots[i]].track_parameter : kUnsetKey;
  }
  for (int32_t i = 0; i < kFlareSlots; ++i) {
    // A slot is refilled when empty or when its flare is behind u. It takes the first flare in
    // table order that is at or ahead of u, of its kind, and not held by its partner as it stands
    // at that moment; when none qualifies, the slot keeps what it had.
    if (!(keys[i] < u || flare_slots[i] < 0)) continue;
    const int32_t partner = flare_slots[kPartnerSlot[i]];
    for (int32_t f = 0; f < flares.Count(); ++f) {
      if (flares[f].track_parameter >= u && flares[f].kind == kSlotKind[i] && f != partner) {
        flare_slots[i] = f;
        break;
      }
    }
  }
  int32_t nearest = -1;
  float nearest_key = kUnsetKey;
  for (int32_t i = 0; i < kFlareSlots; ++i) {
    if (keys[i] < nearest_key) {
      nearest_key = keys[i];
      nearest = i;
    }
  }
  // Only a change of the nearest slot moves the looping flare sound; no sound starts once the race
  // is over or for an empty slot.
  if (nearest != nearest_flare) {
    nearest_flare = nearest;
    if (nearest != -1) {
      RemoveSound(flare_sound);
      const int32_t flare = flare_slots[nearest];
      if (state != RACE_STATE_OVER && flare >= 0) {
        flare_sound = GameSounds.Play3D(SOUND_FLARE, true);
        if (flare_sound) flare_sound->SetPosition(flares[flare].position);
      }
    }
  }
  for (int32_t i = 0; i < kFlareSlots; ++i) {
    PARTICLE_EFFECT* smoke = flare_smoke[i];
    if (!smoke) continue;
    // Each slot's smoke follows its flare; an empty slot hides its smoke and skips its update.
    if (flare_slots[i] < 0) {
      smoke->Hide();
      continue;
    }
    smoke->SetPosition(flares[flare_slots[i]].position);
    smoke->Show();
    smoke->Update(dt);
  }
}

void GameLogic::UpdateSnowVehicles(float dt) {
  if (state == RACE_STATE_OVER) RemoveSound(vehicle_sound);
  const VECTOR4 eye = camera.placement.prs.position;
  int32_t sound_candidate = -1, spray_candidate = -1;
  // These are squared radii: the loop sound goes to the nearest vehicle within 20 units of the
  // camera, and the spray to the nearest snow machine within 110. The strict test keeps the
  // earlier vehicle on a tie.
  float sound_best = 400.0f, spray_best = 12100.0f;
  for (int32_t i = 0; i < snow_vehicles.Count(); ++i) {
    const float d = DistanceSquared(snow_vehicles[i].position, eye);
    if (d < sound_best) {
      sound_best = d;
      sound_candidate = i;
    }
    if (snow_vehicles[i].kind == 1 && d < spray_best) {
      spray_best = d;
      spray_candidate = i;
    }
  }
  if (spray_candidate != spray_vehicle) {
    spray_vehicle = spray_candidate;
    if (vehicle_spray) {
      if (spray_vehicle != -1) {
        vehicle_spray->SetPosition(snow_vehicles[spray_vehicle].position);
        vehicle_spray->SetRotation(snow_vehicles[spray_vehicle].angles);
        vehicle_spray->Show();
      } else {
        vehicle_spray->Hide();
      }
    }
  }
  if (sound_candidate != sound_vehicle) {
    RemoveSound(vehicle_sound);
    sound_vehicle = sound_candidate;
    if (sound_vehicle != -1 && state != RACE_STATE_OVER) {
      // Kind 0 plays the engine sound and any other kind the snow machine's; nothing starts once
      // the race is over.
      const int32_t id = snow_vehicles[sound_vehicle].kind == 0 ? SOUND_ENGINE : SOUND_SNOW_MACHINE;
      vehicle_sound = GameSounds.Play3D(id, true);
      if (vehicle_sound) vehicle_sound->SetPosition(snow_vehicles[sound_vehicle].position);
    }
  }
  // The spray updates every frame, shown or hidden.
  if (vehicle_spray) vehicle_spray->Update(dt);
}

// ---------------------------------------------------------------------------
// Drawing.

void GameLogic::Draw() {
  // Nothing is drawn without a player: before a level loads or after FreeLevel.
  if (!player) return;
  player->DrawShadow();
  view.Begin();
  SetTrackWindow();
  scene.Render();
  player->Draw();
  for (PARTICLE_EFFECT* smoke : flare_smoke) {
    if (smoke) smoke->Draw();
  }
  if (vehicle_spray) vehicle_spray->Draw();
  const VECTOR4 eye = camera.placement.prs.position;
  DrawHud(Point(eye.x, eye.y, eye.z));
  HUD_MESSAGES::Draw();
  // After the finish the replay model is drawn at replay_matrix; in frames without the replay,
  // model_hidden is cleared.
  if (replay_playing) {
    player->model.SetMatrix(replay_matrix);
    player->model.Draw();
  } else {
    player->model_hidden = 0;
  }
  DrawFade();
  view.End();
}

// The window is in parameter units, k being one unit of distance; u2, taken 5 ahead of the camera,
// shows which way the camera faces along the track.
void GameLogic::SetTrackWindow() {
  const float length = TrackLength();
  const VECTOR4 eye = camera.placement.prs.position;
  const float u = NearestTrackParameter(eye, -1.0f);
  scene.track_position = u;
  if (length <= 0.0f) {
    // No track: no window, everything is drawn.
    scene.track_position = -1.0f;
    return;
  }
  const VECTOR4 ahead = Point(eye.x + 5.0f * camera.forward.x, eye.y + 5.0f * camera.forward.y,
                              eye.z + 5.0f * camera.forward.z);
  const float u2 = NearestTrackParameter(ahead, -1.0f);
  const float k = 1.0f / length;
  // Facing back draws 100 units behind and 20 ahead; facing on by at least one unit draws 100
  // ahead and 20 behind; otherwise 50 each way. On a 5000-unit track, 100 units is 0.02.
  if (u2 < u) {
    scene.window_ahead = 20.0f * k;
    scene.window_behind = -100.0f * k;
  } else if (u2 - u >= k) {
    scene.window_ahead = 100.0f * k;
    scene.window_behind = -20.0f * k;
  } else {
    scene.window_ahead = 50.0f * k;
    scene.window_behind = -50.0f * k;
  }
}

void GameLogic::DrawFade() {
  if (!fade_active && fade >= 1.0f) return;
  // Active, alpha follows fade up to 1 and holds black until 2. Inactive, alpha is 1 - fade, so
  // fade 0.25 draws black at 0.75.
  float alpha = fade_active ? fade : 1.0f - fade;
  if (alpha > 1.0f) alpha = 1.0f;
  USER_INTERFACE::DrawRect(RECT2D{0.0f, InterfaceWidth, 0.0f, InterfaceHeight}, UI_LAYER_FADE,
                           PackColourBytes(0.0f, 0.0f, 0.0f, alpha));
}

// ---------------------------------------------------------------------------
// Leaving the level.

void GameLogic::ReleaseEffects() {
  // Pointers are nulled after delete, so FreeLevel followed by the destructor releases each effect
  // only once.
  for (auto& smoke : flare_smoke) {
    delete smoke;
    smoke = nullptr;
  }
  delete vehicle_spray;
  vehicle_spray = nullptr;
}

void GameLogic::FreeLevel() {
  // The mode's objects go first, then every sound: all channels stop, and 3D sounds are removed
  // from the front of the controller's list until it is empty.
  ModeFree();
  g_channel_controller.StopAll();
  while (g_channel_controller.sound3d_list.Count() > 0) {
    g_channel_controller.RemoveSound3D(g_channel_controller.sound3d_list[0]);
  }
  // The list is already empty, so the race's own sound pointers are only cleared, not removed
  // again.
  flare_sound = nullptr;
  vehicle_sound = nullptr;
  wind_channel = -1;
  ReleaseEffects();
  world_bank.Release();
  // With its ground geom, the mesh destroys its obstacle geom.
  collision_mesh.Release();
  delete player;
  player = nullptr;
  HUD_MESSAGES::FreeAll();
}
