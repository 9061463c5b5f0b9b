#pragma once
// One rendering pass: a video card and a target texture, a viewport, a
// camera, clear values, fog, an ambient colour and the lists that collect
// what is drawn during the pass. Begin opens the pass and makes this the
// current view; the scene files instances (AddRenderObject) and lights
// (AddLight); End draws the lists in a fixed order (the unsorted list, the
// opaque list far to near, the translucent list), then the primitive buffer,
// and ends the scene. A background in the unsorted list may be drawn after
// the opaque list, and stretches of the opaque list near to far, to the same
// picture (RenderLists).
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/matrix.h"
#include "corvane/foundation/rect2d.h"
#include "platform/d3d8/d3d8_types.h"

class CAMERA;
class INSTANCE;
class INSTANCE_SHADOW;
class LIGHT;
class TEXTURE;
class VIDEO_CARD;

// Clear flags of a view.
constexpr uint32_t VIEW_CLEAR_TARGET = 1;
constexpr uint32_t VIEW_CLEAR_DEPTH = 2;
constexpr uint32_t VIEW_CLEAR_STENCIL = 4;

// Light priorities: directional lights first, then point lights, then the
// rest.
constexpr int32_t LIGHT_PRIORITY_DIRECTIONAL = 100;
constexpr int32_t LIGHT_PRIORITY_POINT = 10;
constexpr int32_t LIGHT_PRIORITY_OTHER = 0;
constexpr int32_t MAX_VIEW_LIGHTS = 8;

struct ACTIVE_LIGHT {
  int32_t priority = 0;
  LIGHT* light = nullptr;
  D3DLIGHT8 copy{};
  explicit ACTIVE_LIGHT(LIGHT* source = nullptr);
};

struct RENDER_OBJECT {
  float key = 0.0f;  // squared camera distance
  INSTANCE* instance = nullptr;
};

struct ACTIVE_SHADOW {
  INSTANCE_SHADOW* shadow = nullptr;
  INSTANCE* instance = nullptr;
};

struct ACTIVE_RECEIVER {
  INSTANCE* instance = nullptr;
};

class VIEW {
 public:
  VIDEO_CARD* card = nullptr;
  int32_t card_index = -1;
  int32_t target_slot = 0;
  TEXTURE* target = nullptr;
  RECT2D projection_rect;
  RECT2D window_rect;
  float window_scale[2] = {1.0f, 1.0f};
  RECT2D viewport_rect;
  MATRIX interface_to_screen;
  float near_plane = 0.25f;
  float far_plane = 500.0f;
  uint8_t fog = 0;
  uint32_t fog_colour = 0xFFFFFFFF;
  float fog_start = 1.0f;
  float fog_end = 10.0f;
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  CAMERA* camera = nullptr;
  ARRAY<ACTIVE_LIGHT> lights;           // "LightList"
  ARRAY<RENDER_OBJECT> render_list;     // "RenderList"
  ARRAY<RENDER_OBJECT> sort_list;       // "RenderSortList"
  ARRAY<RENDER_OBJECT> trans_list;      // "RenderTransList"
  ARRAY<ACTIVE_SHADOW> shadow_list;     // "ShadowList"
  ARRAY<ACTIVE_RECEIVER> receiver_list;  // "ReceiverList"
  uint8_t disabled = 0;
  uint32_t clear_colour = 0;
  float clear_depth = 1.0f;
  uint32_t clear_stencil = 0;
  uint32_t clear_flags = 0;
  uint32_t ambient = 0xFF202020;
  // While the background is drawn after the opaque list (RenderLists): its
  // instances test depth, at the far plane.
  bool background_depth_tested = false;
  // Whether what is drawn after this view in the frame may test depth
  // against what this view wrote. A view every successor of which clears
  // the depth buffer first says no: where it also cleared the depth itself
  // and drew no model, its screen layers are drawn without the depth test
  // (PRIM_BUFFER::Flush).
  bool depth_read_after = true;

  VIEW();
  ~VIEW();
  VIEW(const VIEW&) = delete;
  VIEW& operator=(const VIEW&) = delete;

  void Reset();
  void SetTarget(int32_t card_number, int32_t texture_slot);
  void SetCamera(CAMERA* view_camera) { camera = view_camera; }
  void SetFog(float start, float end, const uint32_t* fog_rgb);
  void SetAmbient(const uint32_t* colour_value) { ambient = *colour_value; }
  void SetViewport(const RECT2D& rect);
  void SetProjectionRect(const RECT2D& rect) { projection_rect = rect; }
  void SetViewportRect(const RECT2D& rect);
  void ScaleRect(RECT2D& out, const RECT2D& rect) const;

  void Begin();
  // Whether the view cleared the depth buffer at its far value at Begin and
  // has drawn nothing into it since.
  bool DepthUntouched() const;
  void AddRenderObject(INSTANCE* instance, float key);
  void AddShadow(INSTANCE_SHADOW* shadow, INSTANCE* instance);
  void AddReceiver(INSTANCE* instance);
  void AddLight(LIGHT* light);
  void ApplyLights();
  void End();

  // The glare factor of a light for this view's camera (0: none).
  float GlareFactor(const LIGHT& light) const;

 private:
  void EmptyLists();
  void RenderLists();
  void DrawInstance(INSTANCE* instance);
  void RenderList(ARRAY<RENDER_OBJECT>& list);
  void RenderOpaqueList();
  bool OpaqueStretchesCanRunNearFirst() const;
  bool BackgroundCanFollowOpaque() const;
  void RenderBackgroundAtFarPlane();
  void DrawGlare(const LIGHT& light, float factor);

  bool depth_cleared_ = false;  // at Begin, whole, at the far value
};

// The view between its Begin and End; null outside a pass. One per thread:
// a thread that draws (the loading screen's) never changes what another
// thread's drawing or loading reads.
extern thread_local VIEW* CurrentView;

// Each byte of the colour times the factor, truncated and clamped to 0..255.
void ScaleColour(uint32_t* colour, float factor);
