#pragma once
// Every screen of the front end is a MENU kept on the MENU_CONTROLLER's
// stack. The controller owns the menus on its stack, updates and draws the
// top one, runs a transition whenever the stack changes, draws the
// background, and owns the menu sounds and the music with its fade-in.
#include <cstdint>
#include <vector>

#include "corvane/audio/sample_bank.h"
#include "corvane/foundation/controller_map.h"
#include "corvane/render/screen_changes.h"
#include "corvane/render/sprite_bank.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/scene.h"
#include "game/game_action.h"
#include "game/menus/menu_picture.h"
#include "game/menus/menu_view.h"

class LISTENER;
class MENU_CONTROLLER;
class MENU_HOST;

class MENU {
 public:
  MENU() = default;
  virtual ~MENU() = default;
  MENU(const MENU&) = delete;
  MENU& operator=(const MENU&) = delete;

  // Each time the menu becomes the top of the stack.
  virtual void Init() {}
  // Just before the menu leaves the controller's hands.
  virtual void Release() {}
  virtual void Update(bool active, float dt) {
    (void)active;
    (void)dt;
  }
  virtual void Draw() {}
  // Called, with no view open, on the menu that hides the screen in this
  // frame when no background is drawn: a menu may put its picture into the
  // controller's picture copy and answer true. The controller then copies
  // the picture into the frame, and the menu's Draw draws only what goes
  // over it.
  virtual bool ReadyCover() { return false; }
  // Whether Draw only hands flat pictures, rectangles and letters to the
  // primitive buffer: it draws nothing straight to the device and files no
  // model. The controller may then leave an unchanged frame as it stands.
  virtual bool DrawsFlatOnly() const { return false; }
  // Whether Draw covers the whole screen with opaque texels wherever the
  // menu stands still, darkened by Shade(): nothing drawn under it shows,
  // and a fade to or from black over it is its picture darkened.
  virtual bool HidesScreen() const { return false; }
  // Whether Draw draws nothing at all (a menu that only does its work in
  // Update): the menu under it is the last one seen.
  virtual bool DrawsNothing() const { return false; }

  uint8_t own_view = 0;
  MENU_CONTROLLER* owner = nullptr;

 protected:
  MENU_CONTROLLER& Controller() const { return *owner; }
  MENU_HOST& GetGame() const;
  float Fade() const;
  // The brightness a menu that hides the screen draws with: below 1 while
  // the controller fades it to or from black.
  float Shade() const;
  int32_t PlaySound(int32_t index) const;
  bool Pressed(GAME_ACTION action) const;
};

// Menu sounds.
enum MENU_SOUND : int32_t {
  SOUND_MOVE = 0,
  SOUND_SELECT = 1,
  SOUND_BACK = 2,
  SOUND_ERROR = 3,
  SOUND_COURSE = 4,
  SOUND_RECORD = 5,
  SOUND_RANK = 6,
  SOUND_TOP3 = 7,
};

// The transitions of the menu stack. The game steps forward between menus
// with TRANSITION_FORWARD and back with TRANSITION_BACK; start-up, the start
// of a level and the race-end screens use TRANSITION_MENU_CROSS_FADE, pausing
// TRANSITION_CROSS_FADE.
enum MENU_TRANSITION : int32_t {
  TRANSITION_NONE = 0,              // nothing advances
  TRANSITION_CROSS_FADE = 1,        // through black, at half the speed
  TRANSITION_FADE_IN = 2,           // from black
  TRANSITION_FADE_OUT = 3,          // to black
  TRANSITION_FORWARD = 4,           // the new menu slides in from the right
  TRANSITION_BACK = 5,              // the new menu slides in from the left
  TRANSITION_FROM_BELOW = 6,        // the new menu slides in from below
  TRANSITION_FROM_ABOVE = 7,        // the new menu slides in from above
  TRANSITION_MENU_CROSS_FADE = 8,   // the menus themselves, no black
};

// What the controller draws behind the menus.
enum MENU_BACKGROUND : int32_t {
  BACKGROUND_VEIL = -1,    // a dark veil over the race drawn behind the menus
  BACKGROUND_PICTURE = 1,  // the background picture over the whole screen
};

class MENU_CONTROLLER {
 public:
  static constexpr int32_t kMaxMenus = 99;
  static constexpr int32_t kSounds = 8;
  static constexpr float kBackgroundFieldOfView = 0.6108653f;

  MENU_CONTROLLER() = default;
  ~MENU_CONTROLLER();
  MENU_CONTROLLER(const MENU_CONTROLLER&) = delete;
  MENU_CONTROLLER& operator=(const MENU_CONTROLLER&) = delete;

  void Init(MENU_HOST* game);
  void LoadSoundMusic();
  // The listener the race moves with its camera (GameListener): Init takes
  // it from the channel controller, the destructor gives it back, so that
  // nothing moves it once the controller and its game are gone.
  void AttachListener();
  void DetachListener();

  // Stack operations; the controller owns every menu handed to it. A push
  // onto a full stack is fatal; the bottom menu is never popped.
  void Push(MENU* menu, MENU_TRANSITION kind);
  void Pop(MENU_TRANSITION kind);
  void PopN(int32_t n, MENU_TRANSITION kind);
  void Replace(MENU* menu, MENU_TRANSITION kind);
  void ReleaseCurrent();
  void StartTransition(MENU_TRANSITION kind);

  void Update(float dt);
  void UpdateMusic(float dt);
  // `over_race`: the race was drawn into this frame before the menus (the
  // veil goes over it); with none, a veiled frame starts from black.
  void Draw(bool over_race);
  // The menus' picture and its copy at the screen's size given back when a
  // race starts (a race that is not paused shows no menu); the first frame
  // that shows the picture again (the pause menu's, the menus' after the
  // race) reads it first.
  void GiveBackPicture();
  float GetFade() const;
  float GetShade() const { return shade_; }

  int32_t PlaySound(int32_t index);
  void PlayMusic(int32_t track);
  void SetMusicVolume(float factor);
  void StopMusic();
  void RestartMusic();

  // A menu deleted while the controller runs a menu's Update is kept until
  // the update is over.
  void DeleteMenu(MENU* menu);

  MENU_HOST* game = nullptr;
  MENU_BACKGROUND background_mode = BACKGROUND_VEIL;
  SPRITE_BANK background;
  SPRITE_BANK pictures;
  SPRITE_BANK buttons;
  // A 3D backdrop for the menus: a scene and two model banks, advanced every
  // update; no menu of either title loads anything into them yet.
  SCENE scene;
  ENTITY_BANK scene_banks[2];
  SAMPLE_BANK sounds;
  SAMPLE_BANK music;
  int32_t current_track = 0;
  int32_t music_channel = -1;
  float music_factor = 0.0f;
  float music_fade_time = 0.0f;
  uint32_t side = 0;
  MENU_VIEW incoming_view;
  MENU_VIEW outgoing_view;
  MENU_VIEW overlay_view;
  MENU_VIEW background_view;
  // The background picture at the back buffer's size, copied each frame.
  MENU_PICTURE background_picture;
  uint8_t outgoing_owned = 0;
  MENU* outgoing = nullptr;
  int32_t menu_count = 0;
  MENU* stack[kMaxMenus] = {};
  MENU_TRANSITION transition_kind = TRANSITION_NONE;
  float transition_progress = 0.0f;
  float transition_rate = 0.0f;
  LISTENER* listener = nullptr;

  MENU* Top() const { return menu_count > 0 ? stack[menu_count - 1] : nullptr; }
  // The menus rest on a menu the player reads: no transition runs, and the
  // top menu neither hides the screen (a start-up logo) nor draws nothing
  // (the start-up's invisible menus).
  bool AtRest() const;
  // In the frame being drawn, the controller copies this menu's picture
  // (ReadyCover put it into the picture copy) under the menu's Draw.
  bool CopiesPictureOf(const MENU* menu) const { return menu && cover_ == menu; }

 private:
  // A frame of a menu that draws flat only, over the copied picture, with
  // no transition. Where the back buffer still shows the last such frame,
  // only what differs from it is drawn: the picture is copied back into the
  // rectangles where the two frames' primitives differ and every primitive
  // is drawn clipped to them (nothing at all when none differs). False,
  // with nothing drawn, when the picture cannot be copied.
  bool DrawFlatFrame(MENU& top);
  // The frame's changes drawn as above; false, with nothing drawn, where
  // the device cannot clip or the copy fails.
  bool DrawFlatChanges(const std::vector<RECT>& changed);
  // A frame of a menu that hides the screen and draws flat only, with no
  // transition: nothing is drawn under it, and a frame whose primitives are
  // the last such frame's, into a back buffer that still shows that frame
  // untouched, draws nothing.
  void DrawStillCover(MENU& top);
  // The menus of a frame with a transition or none, in drawing order, and
  // the black drawn over them (below 0: none). `on_black`: the frame holds
  // nothing but black so far.
  void DrawMenus(MENU* outgoing_shown, MENU* top_shown, float overlay, bool on_black);
  // Of the menus drawn, the one seen over the other: the top one, unless it
  // draws nothing.
  static MENU* LastSeen(MENU* outgoing_shown, MENU* top_shown);
  // A menu drawn in its view, over the copy of its picture where it is the cover.
  void DrawInView(MENU& menu, MENU_VIEW& view);
  // Whether the views stand where the screen is (no slide).
  bool ViewsStill() const;
  void ReadPictureGivenBack();
  void ReleaseOutgoing();
  void ApplyOffsets(float eased);
  void EnterTop();
  void FlushDeferred();
  bool ChannelPlaying() const;

  int32_t update_depth_ = 0;
  MENU* deferred_[kMaxMenus + 2] = {};
  int32_t deferred_count_ = 0;
  bool in_music_call_ = false;
  bool picture_given_back_ = false;
  float shade_ = 1.0f;
  // The menu whose picture the picture copy holds for this frame.
  MENU* cover_ = nullptr;
  // The primitives of the last flat frame (when it drew primitives only),
  // and of the one being drawn.
  bool shown_flat_valid_ = false;
  SCREEN_FRAME shown_flat_, drawing_flat_;
  // The primitives of the last frame DrawStillCover drew, and the record of
  // what was drawn into the back buffer since (0: none runs).
  SCREEN_FRAME shown_cover_, drawing_cover_;
  uint64_t cover_record_ = 0;
  std::vector<RECT> drawn_since_cover_;
  std::vector<RECT> changed_;
};

// The listener the race moves with its camera.
extern LISTENER* GameListener;
