#pragma once
// Token dash: the race of mode 1. At level load lines of five tokens are laid
// along the level's token spline and power-ups are placed at their markers;
// while racing the tokens and power-ups near the player are collected, the
// active power-up (magnet, grip, boost) runs its time, a points-up gives an
// instant bonus, and runs of tokens, completed lines and long droughts are
// announced. The score is 25 per token plus the bonus points.
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/vector.h"
#include "corvane/render/sprite_bank.h"
#include "corvane/scene/entity_bank.h"
#include "game/effects/hud_messages.h"
#include "game/race/game_logic.h"

class ANIMATED_MODEL;
class MENU_CONTROLLER;
class MeshGeom;
class SCENE;
class SOUND3D;

class GameLogicTokenDash : public GameLogic {
 public:
  struct tokenLines {
    VECTOR4 start;
    VECTOR4 end;
    int32_t tokens_left;
  };
  struct token {
    uint8_t present;
    VECTOR4 position;
    int32_t line;
    ANIMATED_MODEL* model;  // owned
  };
  struct powerupPositions {
    VECTOR4 position;
    int32_t kind;
  };
  struct powerup {
    VECTOR4 position;
    int32_t kind;
    uint8_t present;
    ANIMATED_MODEL* model;  // owned
  };

  // Power-up kinds; 0 in the current kind means none.
  static constexpr int32_t kMagnet = 1;
  static constexpr int32_t kGrip = 2;
  static constexpr int32_t kBoost = 3;
  static constexpr int32_t kPointsUp = 4;

  static constexpr int32_t kTokensPerLine = 5;
  static constexpr int32_t kLineBonus = 25;
  static constexpr int32_t kPointsUpBonus = 50;
  static constexpr float kTokenReachSquared = 12.25f;    // 3.5 units
  static constexpr float kMagnetReachSquared = 110.25f;  // 10.5 units
  static constexpr float kPowerupReachSquared = 6.25f;   // 2.5 units
  static constexpr float kPowerupTime = 9.0f;
  static constexpr float kPointsUpDisplayTime = 4.0f;
  static constexpr float kRunGap = 0.5f;        // a run stays open while tokens come closer than this
  static constexpr float kDroughtTime = 20.0f;  // seconds without a token before the crowd boos

  explicit GameLogicTokenDash(MENU_CONTROLLER* menus);
  ~GameLogicTokenDash() override;

  void ModeInit(SCENE* scene, MeshGeom* mesh) override;
  void ModeFree() override;
  void ModeUpdate(float dt) override;
  void ModeFinish() override;
  void DrawHud(VECTOR4 eye) override;

  // The title's model placement (through its RACE_TITLE_HOOKS).
  void CreatePowerups();
  void CreateTokens();

  // Pieces of the set-up and of the update the titles share.
  void FindPowerupPositions(SCENE* scene);
  void BuildTokenLines(SCENE* scene);
  void LoadBanks();
  // A new model bound to `name` of `bank`.
  static ANIMATED_MODEL* NewModel(ENTITY_BANK& bank, const char* name);
  // Ends the current run: its message rises away and its tokens reach the
  // race result when the message has gone (at once when `now` is set or the
  // message is already gone).
  void CloseRun(bool now);

  ENTITY_BANK boost_bank;
  ENTITY_BANK grip_bank;
  ENTITY_BANK magnet_bank;
  ENTITY_BANK points_up_bank;
  ENTITY_BANK token_bank;
  SPRITE_BANK pickup_sprites;
  STRUCT_ARRAY<tokenLines> token_lines;
  STRUCT_ARRAY<token> tokens;
  STRUCT_ARRAY<powerupPositions> powerup_positions;
  STRUCT_ARRAY<powerup> powerups;
  int32_t current_kind = 0;
  float powerup_time_left = 0.0f;
  float points_up_time_left = 0.0f;
  float last_token_time = 0.0f;  // the second timer when the last token was taken
  int32_t run_tokens = 0;
  uint8_t line_bonus = 0;
  HUD_MESSAGE_HANDLE run_message = kNoHudMessage;
  int32_t tokens_shown = 0;
  int32_t points_shown = 0;
  float token_flash_time = 0.0f;
  float points_flash_time = 0.0f;
  SOUND3D* boost_sound = nullptr;
  int32_t tokens_taken = 0;
  float time_since_token = 0.0f;

 private:
  void CollectTokens(const VECTOR4& pick_point, float dt);
  void TakeToken(token& taken);
  void CollectPowerups(const VECTOR4& pick_point);
  void ApplyPowerup();
  // Boost off: normal push, no boost trail, the boost's loop removed.
  void StopBoost();
  void SetBoostTrail(bool on);
  void UpdateRunMessage();
  void DrawPickups(const VECTOR4& eye);
  void DrawTexts(float fade);
  void DrawMeter(float fade);
};

// The models of the power-ups, by kind, in the power-up banks.
struct POWERUP_MODEL_NAMES {
  const char* grip;
  const char* boost;
  const char* points_up;
  const char* magnet;
};

// Binds a model to every power-up position and to every token of every line;
// the titles differ only in the names and in the tokens' instance flags.
void AddPowerupModels(GameLogicTokenDash& logic, const POWERUP_MODEL_NAMES& names);
void AddTokenModels(GameLogicTokenDash& logic, const char* model_name, uint32_t instance_flags);

// The first title's model placement: tokens bound to "TOKEN" in full
// ambient light, power-ups to "GRIP", "BOST", "POINTSUP" and "LINE01".
void CreateTokenModels(GameLogicTokenDash& logic);
void CreatePowerupModels(GameLogicTokenDash& logic);

// The sound of a cheer, by two draws: half the time a cheer is heard, the
// crowd (SOUND_CHEER) in 20000 of 32768 of those, the bells (SOUND_BELLS)
// in 5000; -1 for silence.
int32_t CheerSound();
