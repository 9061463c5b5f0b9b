#pragma once
// One Direct3D display adapter with everything the engine keeps per adapter:
// its settings section, the display modes it offers with their depth formats
// and texture-format choices, its capabilities, its device and presentation
// parameters, its texture and vertex-buffer tables, its state cache and state
// stack, its vertex shaders and its frame timer. Older messages of this class
// call it SCREEN.
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/settings.h"
#include "corvane/foundation/timer.h"
#include "corvane/render/device_states.h"
#include "corvane/render/pixel_format.h"
#include "corvane/render/texture_table.h"
#include "platform/d3d8/d3d8.h"

class TEXTURE;
class VERTEX_BUFFER;
class VSHADER;
struct TEXTURE_INFO;

// ---- Modes and capabilities ----

// One size and format of the adapter's mode list.
struct DISPLAY_MODE {
  uint32_t width;
  uint32_t height;
  uint32_t refresh_rate;
  uint32_t format;
  int32_t bits_per_pixel;
  int32_t depth_format_count;
  PIXEL_FORMAT* depth_formats;
  uint8_t available[TEXTURE_FORMAT_CODES];      // a texture of that code can be made
  int32_t texture_class[TEXTURE_FORMAT_CODES];  // where textures of that code go
};

struct VIDEO_CAPS {
  int32_t hardware_tnl;  // false when the settings force software vertex processing
  uint32_t max_vertex_blend_matrix_index;
  uint32_t max_vertex_blend_matrices;
  int32_t texture_stages;  // at most 8; 1 before the first read
  int32_t border_addressing;
  uint32_t vertex_shader_version;  // low 16 bits
  uint32_t pixel_shader_version;   // low 16 bits
  float max_point_size;
  uint8_t multisample_available;
  uint8_t bump_env_map;  // never cleared once set
  float max_texture_width;
  float max_texture_height;
};

// ---- The card ----

class VIDEO_CARD {
 public:
  static constexpr int kDescriptionSize = 256;
  static constexpr int32_t kDefaultBufferVertices = 1000;
  static constexpr int32_t kShadowTargetSize = 64;

  IDirect3DDevice8* device = nullptr;
  uint8_t lost = 0;
  // Device resets so far: each loses what default-pool targets held.
  uint32_t resets = 0;
  char description[kDescriptionSize] = {};
  uint8_t has_depth = 0;
  uint8_t has_stencil = 0;
  VIDEO_CAPS caps{};
  int32_t mode_count = 0;
  DISPLAY_MODE* modes = nullptr;
  TEXTURE_TABLE textures;                      // slot 0: the back buffer; shared between threads
  SPARSE_ARRAY<VERTEX_BUFFER> vertex_buffers;  // slots 0, 1: texture-coordinate buffers
  VIDEO_SETTINGS* settings = nullptr;          // owned
  DEVICE_STATE_CACHE states;                   // render and stage caches, state stack
  STRUCT_ARRAY<VSHADER*> shaders;              // index 0: the default shader
  int32_t shadow_texture = -1;
  int32_t adapter = 0;
  int32_t desktop_width = 0;
  int32_t desktop_height = 0;
  int32_t desktop_bits = 0;
  int32_t mode_index = 0;
  int32_t depth_index = 0;
  D3DPRESENT_PARAMETERS present_parameters{};
  float frame_units_before = 0.0f;  // elapsed x 60 before presenting
  float frame_units = 0.0f;         // elapsed x 60 after pacing (both fields)
  float frame_units_paced = 0.0f;
  TIMER timer;
  float frame_delta = 0.0f;  // seconds of the last frame

  // Loads the adapter's settings section and its description.
  explicit VIDEO_CARD(int32_t adapter_ordinal);
  // Releases everything and saves the settings section back.
  ~VIDEO_CARD();
  VIDEO_CARD(const VIDEO_CARD&) = delete;
  VIDEO_CARD& operator=(const VIDEO_CARD&) = delete;

  // Desktop values, display mode and device, default buffers, state cache,
  // shadow target.
  void Open();
  // Chooses mode and depth format, sets up the window and creates or resets
  // the device; on an open card it switches between windowed and full screen.
  // False when the reset found the device lost again (the card stays lost).
  bool SetVideoMode();
  // Textures invalidated, device reset with the kept present parameters,
  // textures restored. False, with the textures left invalidated, when the
  // device reports itself lost again; any other failure is fatal.
  bool ResetDevice();
  // Shaders, device, texture table and vertex-buffer table.
  void Release();

  void GetAdapterModes();
  bool IsModeListed(const D3DDISPLAYMODE& mode) const;
  void CheckDepthFormat(DISPLAY_MODE* mode, D3DFORMAT format);
  void CheckTextureFormats(DISPLAY_MODE* mode);
  bool FindMode(int32_t width, int32_t height, int32_t bits, int32_t min_stencil, int32_t* out_mode_index,
                int32_t* out_depth_index);
  void CheckMultiSample();
  static void GetCaps(VIDEO_CAPS* out_caps, VIDEO_CARD* card);

  // The state cache: a state reaches the device only when its value changes.
  void SetRenderState(uint32_t state, uint32_t value) { states.SetRenderState(device, state, value); }
  void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    states.SetTextureStageState(device, stage, type, value);
  }
  static void ReadStates(DEVICE_STATES* frame, VIDEO_CARD* card) {
    DEVICE_STATE_CACHE::ReadStates(frame, card->device);
  }
  static void ApplyStates(const DEVICE_STATES& frame, VIDEO_CARD* card) {
    card->states.ApplyStates(frame, card->device);
  }
  void PushStates() { states.PushStates(); }
  void PopStates() { states.PopStates(device); }

  // Ends a frame: presents, survives device loss, paces the frame rate,
  // pumps the window messages and measures the frame delta.
  void Flip();
  // Another thread is about to draw on this card too (true), or this thread
  // takes the card back as the one that draws (false). Between the two,
  // every device call takes the drawing context and gives it back; outside,
  // the drawing thread keeps it from frame to frame.
  void ShareDrawing(bool shared);

  // Makes the texture of a record in a slot of the table (the texture code
  // defines it); true when the texture has a Direct3D texture for frame 0,
  // palette 0.
  bool CreateTexture(int32_t slot, TEXTURE_INFO* info, bool deferred);

  // The chosen mode and its depth format; valid once a mode was set.
  const DISPLAY_MODE& CurrentMode() const { return modes[mode_index]; }
  D3DFORMAT BackBufferFormat() const { return present_parameters.BackBufferFormat; }
  D3DFORMAT DepthFormat() const { return present_parameters.AutoDepthStencilFormat; }

 private:
  void ReadDesktop();
  void ChooseFullScreenMode();
  void ChooseWindowedMode();
  // The size every adapter offers, windowed: the last resort of the choice.
  static constexpr int32_t kFallbackWidth = 640;
  static constexpr int32_t kFallbackHeight = 480;
  // Chooses the listed size nearest to the settings' size (the smallest sum
  // of the width and height differences) at these bits and writes it into
  // the settings; false, with nothing changed, when none is offered.
  bool FindNearestMode(int32_t bits);
  bool FindWindowedMode();
  // Whether a window of the settings' size lies inside the desktop.
  bool WindowFitsDesktop() const;
  // The largest listed size inside the desktop (by area, then width), at the
  // desktop's depth or its pair, written into the settings; false, with
  // nothing changed, when none fits.
  bool FindLargestModeInsideDesktop();
  void FallBackToWindow();
  void FillCommonPresentParameters();
  void CreateDevice();
  HRESULT TryCreateDevice(DWORD vertex_processing, IDirect3DDevice8** out_device);
  void AppendMode(const D3DDISPLAYMODE& mode);
  void FreeModes();
  // Frame presentation steps.
  void RecoverLostDevice();
  void PresentFrame();
  void PaceFrame();
};

// ---- Engine globals ----

constexpr int MAX_VIDEO_CARDS = 4;

// Slot i holds the card of adapter i while that adapter is active; a slot is
// null when the adapter is absent or not active, so slot 0 can be null.
extern VIDEO_CARD* VideoCards[MAX_VIDEO_CARDS];
// The first card in the table; null when there is none.
VIDEO_CARD* FirstVideoCard();

// The first slot from which n slots are empty in one table (a member such as
// &VIDEO_CARD::vertex_buffers) of every card, each card's table grown to hold
// them: what a bank makes on every card lives in the same slots on each,
// since its objects keep one slot number for all cards.
template <class TABLE>
int32_t AddSlotsOnEveryCard(TABLE VIDEO_CARD::*table, uint32_t n) {
  int32_t slot = 0;
  for (bool moved = true; moved;) {
    moved = false;
    for (VIDEO_CARD* card : VideoCards) {
      if (!card) continue;
      const int32_t used = (card->*table).LastUsedIn(slot, n);
      if (used != -1) {
        slot = used + 1;
        moved = true;
      }
    }
  }
  for (VIDEO_CARD* card : VideoCards) {
    if (card) (card->*table).GrowTo(slot + int32_t(n));
  }
  return slot;
}

// The Direct3D interface, created by the graphics start-up and released last
// by the graphics shut-down.
extern IDirect3D8* Direct3DInterface;

// One value shared by every card: the card timer's reading when the last
// Flip of any card finished pacing.
extern float LastFlipTime;
// Raw counter value when a device was first found lost; 0 when none is pending.
extern int64_t LostStartCounter;
