#include "game/menus/menu.h"

#include <algorithm>
#include <vector>

#include "corvane/audio/channel_controller.h"
#include "corvane/foundation/colour.h"
#include "corvane/foundation/controller_map.h"
#include "corvane/foundation/error.h"
#include "corvane/render/back_buffer_keeping.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/video_card.h"
#include "game/career/game_save.h"
#include "game/game_action.h"
#include "game/menus/menu_host.h"
#include "game/user_interface.h"

LISTENER* GameListener = nullptr;

namespace {

const char* const kSoundFiles[MENU_CONTROLLER::kSounds] = {
    "Audio\\Menu\\move.sdp",   "Audio\\Menu\\select.sdp", "Audio\\Menu\\back.sdp",
    "Audio\\Menu\\error.sdp",  "Audio\\Menu\\course.sdp", "Audio\\Menu\\record.sdp",
    "Audio\\Menu\\rank.sdp",   "Audio\\Jingles\\top3.sdp",
};
const char* const kMusicFile = "Audio\\Music\\race.sdp";
const char* const kPictureFile = "screens\\menubkg.spr";

void LoadPictures(SPRITE_BANK& bank, const char* file) {
  bank.Load(file);
  bank.Init();
  bank.Free();
}

}  // namespace

MENU_HOST& MENU::GetGame() const { return *owner->game; }
float MENU::Fade() const { return owner->GetFade(); }
float MENU::Shade() const { return owner->GetShade(); }
int32_t MENU::PlaySound(int32_t index) const { return owner->PlaySound(index); }
bool MENU::Pressed(GAME_ACTION action) const { return owner->game->GetInput()->Triggered(action); }

MENU_CONTROLLER::~MENU_CONTROLLER() {
  ReleaseOutgoing();
  while (menu_count > 0) {
    MENU* menu = stack[--menu_count];
    menu->Release();
    delete menu;
  }
  FlushDeferred();
  // The listener goes with the sound system; a race of a later program run
  // in the same process must not move this one.
  DetachListener();
  // The scene's instances refer to the banks' entities: they go first.
  scene.Clear();
  for (ENTITY_BANK& bank : scene_banks) bank.Release();
}

void MENU_CONTROLLER::Init(MENU_HOST* owner_game) {
  game = owner_game;
  LoadPictures(background, kPictureFile);
  LoadPictures(buttons, "menus\\buttons.spr");
  LoadPictures(pictures, "menus\\menus.spr");
  background_view.SetClear(true, 0xFF000000u);
  background_view.UseCamera(kBackgroundFieldOfView);
  incoming_view.UseCamera(0.0f);
  outgoing_view.UseCamera(0.0f);
  // Models shown in a menu (the medal) are lit by white ambient light.
  incoming_view.SetAmbient(0xFFFFFFFFu);
  outgoing_view.SetAmbient(0xFFFFFFFFu);
  outgoing_owned = 0;
  outgoing = nullptr;
  background_mode = BACKGROUND_VEIL;
  music_channel = -1;
  music_fade_time = 0.0f;
  AttachListener();
  music_factor = 0.0f;
  PlayMusic(current_track);
  LoadSoundMusic();
  current_track = 0;
}

void MENU_CONTROLLER::AttachListener() {
  DetachListener();
  listener = g_channel_controller.AddListener();
  GameListener = listener;
}

void MENU_CONTROLLER::DetachListener() {
  if (!listener) return;
  if (GameListener == listener) GameListener = nullptr;
  g_channel_controller.RemoveListener(listener);
  listener = nullptr;
}

void MENU_CONTROLLER::LoadSoundMusic() {
  music.Load(kMusicFile, true);
  music.Load(kMusicFile, true);
  music.CreateBuffers();
  for (const char* file : kSoundFiles) sounds.Load(file, false);
  sounds.CreateBuffers();
}

void MENU_CONTROLLER::DeleteMenu(MENU* menu) {
  if (!menu) return;
  if (update_depth_ > 0) {
    deferred_[deferred_count_++] = menu;
    if (deferred_count_ == int32_t(sizeof(deferred_) / sizeof(deferred_[0]))) {
      // Cannot happen: at most the whole stack and one outgoing menu leave in one update.
      Error("MENU_CONTROLLER - too many menus deleted in one update");
    }
    return;
  }
  delete menu;
}

void MENU_CONTROLLER::FlushDeferred() {
  while (deferred_count_ > 0) delete deferred_[--deferred_count_];
}

void MENU_CONTROLLER::ReleaseOutgoing() {
  if (!outgoing) return;
  MENU* menu = outgoing;
  const bool owned = outgoing_owned != 0;
  outgoing = nullptr;
  outgoing_owned = 0;
  menu->Release();
  if (owned) DeleteMenu(menu);
}

void MENU_CONTROLLER::EnterTop() {
  MENU* top = Top();
  if (!top) return;
  // A new menu on top never counts as the still frame of the last one.
  cover_record_ = 0;
  top->owner = this;
  top->Init();
}

void MENU_CONTROLLER::Push(MENU* menu, MENU_TRANSITION kind) {
  if (!menu) return;
  if (menu_count >= kMaxMenus) Error("MENU_CONTROLLER::Push - too many menus");
  ReleaseOutgoing();
  if (menu_count > 0) {
    outgoing = stack[menu_count - 1];
    outgoing_owned = 0;
  }
  stack[menu_count++] = menu;
  EnterTop();
  StartTransition(kind);
}

void MENU_CONTROLLER::Pop(MENU_TRANSITION kind) { PopN(1, kind); }

void MENU_CONTROLLER::PopN(int32_t n, MENU_TRANSITION kind) {
  // The bottom menu is only ever replaced: at most count - 1 menus go.
  n = std::min(n, menu_count - 1);
  if (n <= 0) return;
  ReleaseOutgoing();
  outgoing = stack[--menu_count];
  stack[menu_count] = nullptr;
  outgoing_owned = 1;
  for (int32_t i = 1; i < n; ++i) {
    MENU* menu = stack[--menu_count];
    stack[menu_count] = nullptr;
    menu->Release();
    DeleteMenu(menu);
  }
  StartTransition(kind);
  EnterTop();
}

void MENU_CONTROLLER::Replace(MENU* menu, MENU_TRANSITION kind) {
  if (!menu) return;
  ReleaseOutgoing();
  if (menu_count > 0) {
    outgoing = stack[--menu_count];
    outgoing_owned = 1;
  }
  stack[menu_count++] = menu;
  EnterTop();
  StartTransition(kind);
}

void MENU_CONTROLLER::ReleaseCurrent() { ReleaseOutgoing(); }

void MENU_CONTROLLER::ApplyOffsets(float eased) {
  const float w = InterfaceWidth, h = InterfaceHeight;
  float in_x = 0, in_y = 0, out_x = 0, out_y = 0;
  switch (transition_kind) {
    case TRANSITION_FORWARD: in_x = (1 - eased) * w; out_x = -eased * w; break;
    case TRANSITION_BACK: in_x = (eased - 1) * w; out_x = eased * w; break;
    case TRANSITION_FROM_BELOW: in_y = (1 - eased) * h; out_y = -eased * h; break;
    case TRANSITION_FROM_ABOVE: in_y = (eased - 1) * h; out_y = eased * h; break;
    default: break;
  }
  incoming_view.SetOffset(in_x, in_y);
  outgoing_view.SetOffset(out_x, out_y);
}

void MENU_CONTROLLER::StartTransition(MENU_TRANSITION kind) {
  transition_kind = kind;
  transition_progress = 0.0f;
  transition_rate = kind == TRANSITION_CROSS_FADE ? 1.0f : 2.0f;
  ApplyOffsets(0.0f);
}

void MENU_CONTROLLER::UpdateMusic(float dt) {
  if (music_fade_time <= 1.0f && music_channel >= 0) SetMusicVolume(music_fade_time);
  music_fade_time += dt;
}

void MENU_CONTROLLER::Update(float dt) {
  ++update_depth_;
  try {
    UpdateMusic(dt);
    scene.Update(dt);
    scene_banks[1].SetTime(dt);
    if (transition_kind != TRANSITION_NONE) {
      transition_progress = std::min(transition_progress + dt * transition_rate, 1.0f);
      const float rest = 1.0f - transition_progress;
      ApplyOffsets(1.0f - rest * rest);
      if (transition_progress >= 1.0f) {
        ReleaseOutgoing();
        transition_kind = TRANSITION_NONE;
      }
    }
    if (outgoing) {
      side = 1;
      outgoing->Update(false, dt);
    }
    side = 0;
    if (MENU* top = Top()) top->Update(outgoing == nullptr, dt);
  } catch (...) {
    --update_depth_;
    FlushDeferred();
    throw;
  }
  --update_depth_;
  if (update_depth_ == 0) FlushDeferred();
}

void MENU_CONTROLLER::GiveBackPicture() {
  background_picture.Release();
  background.Release();
  picture_given_back_ = true;
}

void MENU_CONTROLLER::ReadPictureGivenBack() {
  if (!picture_given_back_) return;
  picture_given_back_ = false;
  LoadPictures(background, kPictureFile);
}

void MENU_CONTROLLER::Draw(bool over_race) {
  if (background_mode != BACKGROUND_VEIL) ReadPictureGivenBack();
  const float w = InterfaceWidth, h = InterfaceHeight;
  const RECT2D screen{0, w, 0, h};
  side = 0;
  cover_ = nullptr;
  MENU* shown = Top();
  if (!outgoing && transition_kind == TRANSITION_NONE && shown && !shown->own_view && shown->DrawsFlatOnly() &&
      shown->HidesScreen()) {
    cover_ = shown->ReadyCover() ? shown : nullptr;
    DrawStillCover(*shown);
    return;
  }
  cover_record_ = 0;
  if (background_mode != BACKGROUND_VEIL && !outgoing && transition_kind == TRANSITION_NONE && shown && !shown->own_view &&
      shown->DrawsFlatOnly() && DrawFlatFrame(*shown))
    return;
  shown_flat_valid_ = false;
  const MENU_TRANSITION kind = transition_kind;
  const float p = transition_progress;
  MENU* const outgoing_shown =
      outgoing && kind != TRANSITION_FADE_IN && (kind != TRANSITION_CROSS_FADE || p < 0.5f) ? outgoing : nullptr;
  MENU* const top_shown = shown && (kind != TRANSITION_CROSS_FADE || p > 0.5f) ? shown : nullptr;
  // Under a menu that hides the screen (the logos) no background shows: at
  // a large size each full-screen layer drawn for nothing costs a software
  // rasteriser milliseconds a frame.
  const bool hidden = ViewsStill() && ((outgoing_shown && outgoing_shown->HidesScreen()) ||
                                       (top_shown && top_shown->HidesScreen()));
  // Over a race (the pause menu, the screens after the finish) the race's
  // own view is already drawn in this frame: only the flat tint goes over it.
  // The menus' own picture covers every pixel: the target is cleared only
  // when it would not (the depth buffer always is). Where it can, the
  // picture is a copy of itself drawn once at the back buffer's size.
  // With no race drawn, nothing lies under a veil: the frame starts from
  // black, as the back buffer may hold any earlier frame.
  // With no background drawn, the picture copy is free for the menu seen last.
  MENU* const last = LastSeen(outgoing_shown, top_shown);
  cover_ = hidden && last && last->ReadyCover() ? last : nullptr;
  const bool copied = !hidden && background_mode != BACKGROUND_VEIL && background_picture.Show(background, 0, UI_LAYER_PICTURE);
  const bool cleared = !hidden && (background_mode == BACKGROUND_VEIL ? !over_race
                                                                       : !copied && !PictureHidesScreen(background));
  background_view.SetClear(cleared, 0xFF000000u);
  bool veiled = false;
  if (background_view.Begin()) {
    if (hidden) {
      // Nothing of the background would be seen.
    } else if (background_mode == BACKGROUND_VEIL) {
      // A tint that is fully see-through (the menu fading in or out) would
      // leave every pixel as it is.
      const uint32_t tint = PackColour(0.25f, 0.25f, 0.25f, GetFade() * 0.55f);
      veiled = (tint >> 24) != 0;
      if (veiled) USER_INTERFACE::DrawRect(screen, UI_LAYER_FADE, tint);
    } else if (background.sprite_count > 0 && !copied) {
      const uint32_t white = 0xFFFFFFFFu;
      background.Draw(0, screen, UI_LAYER_PICTURE, &white);
    }
    background_view.End();
  }
  float overlay = -1.0f;
  if (kind == TRANSITION_CROSS_FADE) overlay = 1.0f - 2.0f * std::abs(p - 0.5f);
  if (kind == TRANSITION_FADE_IN) overlay = 1.0f - p;
  if (kind == TRANSITION_FADE_OUT) overlay = p;
  DrawMenus(outgoing_shown, top_shown, overlay, cleared && background_mode == BACKGROUND_VEIL && !veiled);
}

bool MENU_CONTROLLER::AtRest() const {
  const MENU* top = Top();
  return !outgoing && transition_kind == TRANSITION_NONE && top && !top->HidesScreen() && !top->DrawsNothing();
}

MENU* MENU_CONTROLLER::LastSeen(MENU* outgoing_shown, MENU* top_shown) {
  return top_shown && !top_shown->DrawsNothing() ? top_shown : outgoing_shown;
}

void MENU_CONTROLLER::DrawMenus(MENU* outgoing_shown, MENU* top_shown, float overlay, bool on_black) {
  // Black over a menu that hides the screen is that menu's picture drawn
  // darker: one full-screen layer instead of two.
  MENU* const last = LastSeen(outgoing_shown, top_shown);
  shade_ = 1.0f;
  if (overlay >= 0.0f && last && last->HidesScreen() && ViewsStill()) {
    shade_ = 1.0f - overlay;
    overlay = -1.0f;
  }
  // Black over black with no menu drawn between changes no pixel.
  if (on_black && (!last || last->DrawsNothing())) overlay = -1.0f;
  if (outgoing_shown) {
    side = 1;
    DrawInView(*outgoing_shown, outgoing_view);
  }
  if (top_shown) {
    side = 0;
    DrawInView(*top_shown, incoming_view);
  }
  side = 0;
  shade_ = 1.0f;
  if (overlay >= 0.0f && overlay_view.Begin()) {
    USER_INTERFACE::DrawRect(RECT2D{0, InterfaceWidth, 0, InterfaceHeight}, UI_LAYER_FADE, PackColour(0, 0, 0, overlay));
    overlay_view.End();
  }
}

void MENU_CONTROLLER::DrawInView(MENU& menu, MENU_VIEW& view) {
  if (menu.own_view) {
    menu.Draw();
    return;
  }
  if (!view.Begin()) return;
  // The view's drawing reaches the device when it ends: over the copy.
  if (&menu == cover_) background_picture.Restore();
  menu.Draw();
  view.End();
}

void MENU_CONTROLLER::DrawStillCover(MENU& top) {
  side = 0;
  if (!incoming_view.Begin()) return;
  top.Draw();
  VIDEO_CARD& card = *VideoCards[0];
  const bool flat = !incoming_view.HasModels() && drawing_cover_.Take(&card);
  const bool still = flat && cover_record_ != 0 && drawing_cover_.SameAs(shown_cover_) && BackBufferKept(card) &&
                     ReadBackBufferRecord(card, cover_record_, &drawn_since_cover_) && drawn_since_cover_.empty();
  if (still) {
    incoming_view.DropPrimitives();
  } else if (&top == cover_) {
    // Under the frame's drawing, which reaches the device as the view ends.
    background_picture.Restore();
  }
  incoming_view.End();
  shown_cover_.swap(drawing_cover_);
  cover_record_ = flat ? StartBackBufferRecord(card) : 0;
}

bool MENU_CONTROLLER::ViewsStill() const {
  return incoming_view.OffsetX() == 0.0f && incoming_view.OffsetY() == 0.0f && outgoing_view.OffsetX() == 0.0f &&
         outgoing_view.OffsetY() == 0.0f;
}

bool MENU_CONTROLLER::DrawFlatFrame(MENU& top) {
  if (!background_picture.Ready(background, 0, UI_LAYER_PICTURE)) return false;
  // The menu's primitives are collected first: nothing reaches the device
  // before the view ends, so the picture can still go under them.
  if (!incoming_view.Begin()) return true;
  top.Draw();
  const bool flat = !incoming_view.HasModels() && drawing_flat_.Take(VideoCards[0]);
  const bool kept = flat && shown_flat_valid_ && background_picture.StillShowing();
  if (kept && ChangedRects(shown_flat_, drawing_flat_, background_picture.Width(), background_picture.Height(),
                           &changed_) &&
      (changed_.empty() || DrawFlatChanges(changed_))) {
    if (changed_.empty()) incoming_view.DropPrimitives();
    shown_flat_.swap(drawing_flat_);
    incoming_view.End();
    if (!changed_.empty()) ClipBackBuffer(*VideoCards[0], {});
  } else {
    shown_flat_valid_ = false;
    if (background_picture.Restore()) {
      shown_flat_valid_ = flat;
      shown_flat_.swap(drawing_flat_);
    } else {
      // The copy failed: the picture is drawn under the menu instead.
      const uint32_t white = 0xFFFFFFFFu;
      background.Draw(0, RECT2D{0, InterfaceWidth, 0, InterfaceHeight}, UI_LAYER_PICTURE, &white);
    }
    incoming_view.End();
  }
  background_picture.Seal();
  return true;
}

bool MENU_CONTROLLER::DrawFlatChanges(const std::vector<RECT>& changed) {
  if (!ClipBackBuffer(*VideoCards[0], changed)) return false;
  if (background_picture.RestoreRects(changed)) return true;
  ClipBackBuffer(*VideoCards[0], {});
  return false;
}

float MENU_CONTROLLER::GetFade() const {
  const float p = transition_progress;
  const bool out = side == 1;
  switch (transition_kind) {
    case TRANSITION_CROSS_FADE:
    case TRANSITION_MENU_CROSS_FADE:
      return out ? std::clamp(1.0f - 2.0f * p, 0.0f, 1.0f) : std::clamp(2.0f * p - 1.0f, 0.0f, 1.0f);
    case TRANSITION_FADE_IN:
      return out ? 0.0f : p;
    case TRANSITION_FADE_OUT:
      return out ? 1.0f - p : 0.0f;
    default:
      return 1.0f;
  }
}

int32_t MENU_CONTROLLER::PlaySound(int32_t index) {
  if (!(SaveImage.effects_volume > 0.0f) || sounds.Count() == 0) return -1;
  // A sound that did not load (or an index past the bank) plays nothing.
  if (index < 0 || index >= sounds.Count()) return -1;
  const int32_t channel = sounds.Play(index, false, 0);
  if (channel >= 0) g_channel_controller.SetVolume(channel, SaveImage.effects_volume);
  return channel;
}

void MENU_CONTROLLER::PlayMusic(int32_t track) {
  if (music_channel >= 0) {
    g_channel_controller.Stop(music_channel);
    music_channel = -1;
  }
  current_track = track;
  if (music.Count() == 0 || !(SaveImage.music_volume > 0.0f)) return;
  if (track < 0 || track >= music.Count()) return;
  music_channel = music.Play(track, true, 0);
  music_fade_time = 0.0f;
  // Only a channel that started takes its volume: a failed start must not
  // come back here through SetMusicVolume.
  if (music_channel < 0) return;
  in_music_call_ = true;
  SetMusicVolume(0.0f);
  in_music_call_ = false;
}

void MENU_CONTROLLER::SetMusicVolume(float factor) {
  music_factor = factor;
  if (music_channel < 0) {
    if (!in_music_call_) PlayMusic(current_track);
    return;
  }
  g_channel_controller.SetVolume(music_channel, SaveImage.music_volume * factor);
}

void MENU_CONTROLLER::StopMusic() {
  if (music_channel >= 0) g_channel_controller.Stop(music_channel);
  music_channel = -1;
}

void MENU_CONTROLLER::RestartMusic() {
  music_fade_time = 0.0f;
  music_factor = 0.0f;
  if (music_channel < 0) {
    PlayMusic(current_track);
  } else {
    g_channel_controller.SetVolume(music_channel, 0.0f);
  }
}
