#pragma once
// The OpenGL device's class, shared by its source files: presentation and the
// context (gl_present.cpp), resources (gl_resources.cpp), state translation
// (gl_states.cpp) and drawing (gl_draw.cpp).
#include <SDL2/SDL.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/d3d8/device_base.h"
#include "platform/d3d8/direct3d.h"
#include "platform/d3d8/gl_formats.h"
#include "platform/d3d8/gl_functions.h"
#include "platform/d3d8/gl_state_cache.h"
#include "platform/d3d8/kept_depth_clear.h"

namespace platform::d3d8 {

class GlDevice : public DeviceBase {
 public:
  GlDevice(Direct3D* direct3d, UINT adapter, const AdapterConfig& config, HWND focus_window, DWORD flags)
      : DeviceBase(direct3d, adapter, config, focus_window, flags, 0, false), cache_(&gl_) {}

  // Whether this frame draws straight into the window (tests).
  bool back_buffer_in_window() const { return back_buffer_in_window_; }
  bool sprite_program_made() const { return sprite_program_ != 0; }
  // The pixels of depth-stencil buffers GL has cleared since the device was
  // made (tests).
  int64_t depth_stencil_pixels_cleared() const { return depth_stencil_pixels_cleared_; }

 protected:
  HRESULT BackendCreate() override;
  HRESULT BackendReset() override;
  void BackendDestroy() override;
  void BackendClear(const RECT& rect, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
  void BackendCopyRect(Surface* source, const RECT& rect, Surface* destination, POINT to) override;
  HRESULT BackendDraw(const DrawRequest& request) override;
  HRESULT BackendPresent() override;
  void BackendShareBetweenThreads(bool shared) override;
  void BackendReadBack(Surface* surface) override;
  bool BackendRestoreCpuCopy(Surface* level) override;
  void BackendWriteBack(Surface* surface) override;
  void BackendResourceDestroyed(ResourceCore* resource) override;
  void BackendRenderTargetLeft(Surface* previous) override;
  void BackendBufferUnlocked(ResourceCore* buffer, UINT begin, UINT end) override;
  bool BackendBackBufferKept() override { return back_buffer_kept_; }
  bool BackendClipsDraws() override { return true; }
  bool BackendWarmsDrawStates() override { return true; }
  void BackendWarmDraw(const DrawRequest& request) override;

 private:
  // Makes the context current on the calling thread for one device call.
  // The keeping thread (the one that created the device, or the one that
  // last took the device back from sharing) keeps it between calls, so its
  // frames need no context switch and no flush but the swap's own. While the
  // device is shared between threads (a loading screen drawing from its own
  // thread), nobody keeps it: every call takes the context and gives it back
  // at its end. A call that finds the context kept by another thread draws
  // nothing rather than take it from under that thread.
  class ContextScope {
   public:
    explicit ContextScope(GlDevice* device);
    ~ContextScope();
    bool ok() const { return ok_; }

   private:
    GlDevice* device_;
    bool ok_ = false;
  };

  // What a draw's vertices need beyond what GL reads from them directly.
  struct VertexSource {
    GLuint buffer;           // GL buffer holding the vertices, 0 for user memory
    uintptr_t base;          // offset into the buffer, or the user pointer, of vertex 0
    bool cpu_positions;      // positions (and normals) converted into scratch arrays
    bool world_applied;      // converted positions are already in world space
  };

  // ---- Presentation and context (gl_present.cpp) ----
  SDL_Window* window() const;
  void ReleaseContext();
  bool ContextIsCurrent() const { return context_ && current_on_ == std::this_thread::get_id(); }
  HRESULT CreateSwapChainObjects();
  // The off-screen copies of the back buffer and of the automatic depth
  // surface are made, and cleared as a new swap chain's buffers are, when
  // first needed: while the back buffer lives in the window nothing draws
  // into them, and each is a buffer of the window's size to fill. `clear_all`
  // clears those made before too. False when they make no complete target.
  bool PrepareOffScreenBuffers(bool clear_all);
  void BindTarget();
  void BindOffScreenTarget();
  // Whether the window's own framebuffer can stand for the back buffer (the
  // same size, and the colour, depth and stencil bits of the off-screen
  // targets, so that it draws the same picture): then the back buffer is
  // drawn straight into the window and presenting is a swap; otherwise into
  // a framebuffer object that presenting scales into the window.
  bool WindowFormatsMatch() const;
  void UpdateWindowTarget();
  bool WindowHasPixel(int x, int y);
  // Draws go to the window's framebuffer (true) or to a framebuffer object
  // (false); the window's rows run bottom up, so the picture is flipped.
  void DrawToWindow(bool window);
  // GL's row, from the bottom, of the rectangle [top, bottom) of the target.
  GLint TargetRowOf(LONG top, LONG bottom) const;
  void PresentThroughBlit(SDL_Window* sdl_window);
  // Clear colour opaque black, depth 1, every colour and depth bit written,
  // no scissor: a new buffer's first clear.
  void SetWholeClearStates();

  // Clears of whole depth-stencil buffers are kept back (KeptDepthClear),
  // one for each buffer: the window's (0) or a renderbuffer.
  // The depth buffer draws go to after BindTarget.
  GLuint BoundDepthBuffer() const { return drawing_to_window_ ? 0 : attached_depth_; }
  bool CoversDepthStencil(const RECT& rect) const;
  void KeepDepthClear(DWORD flags, float z, DWORD stencil);
  // Clears now what is kept back for the bound depth buffer under a draw's
  // pixels (all of it with no draw, or a draw that may reach any pixel).
  void ApplyKeptDepthClear(const DrawRequest* under);
  void ForgetKeptDepthClear(GLuint buffer);
  void SetScissor(const RECT& rect);
  // GL's clear bits for depth and stencil, with their values and write masks set.
  GLbitfield SetDepthStencilClear(DWORD flags, float z, DWORD stencil);
  void NoteStencilClear(DWORD flags, DWORD stencil, bool whole);

  // ---- Resources (gl_resources.cpp) ----
  void FlushDeletions();
  GLuint ColourTextureOf(Surface* surface);
  GLuint DepthBufferOf(Surface* surface);
  void EnsureTexture(Texture* texture);
  void CopyForSampling(Texture* texture);
  GLuint SampledTextureOf(Texture* texture);
  // False when the level's format has no GL upload (nothing is sent).
  bool UploadLevel(Surface* level);
  // Frees the CPU copies of a managed texture GL now holds exactly.
  void DropUploadedCopies(Texture* texture);
  // The GL buffer of a vertex or index buffer with its CPU copy uploaded.
  GLuint ResidentBuffer(ResourceCore* buffer, const uint8_t* data, UINT size, GLenum target);
  void UploadBufferRange(ResourceCore* buffer, const uint8_t* data, GLenum target);
  void ApplySampler(Texture* texture, DWORD stage);

  // ---- State translation (gl_states.cpp) ----
  void ApplyRasterStates(bool pretransformed);
  // GL's depth and stencil tests for the current states: a depth test that
  // always passes and writes nothing changes no pixel and stays off.
  bool DepthTestOn() const;
  bool StencilTestOn() const;
  void ApplyTransforms(bool pretransformed, bool world_applied);
  void FlipForWindow(D3DMATRIX& m, float viewport_height) const;
  void ApplyLighting(bool lighting);
  void ApplyLights();
  void ApplyMaterial();
  void ApplyStages(const VertexLayout& layout, const VertexSource& source);
  void ApplyStageCombiner(DWORD stage);
  void ApplyStageCoordinates(DWORD stage, const VertexLayout& layout, const VertexSource& source);
  void ApplyPointStates(const VertexLayout& layout);

  // ---- Drawing (gl_draw.cpp) ----
  VertexSource SourceOf(const DrawRequest& request, int weights);
  void ConvertPositions(const DrawRequest& request, const VertexLayout& layout, UINT first, UINT last, int weights);
  void SetVertexArrays(const VertexLayout& layout, const VertexSource& source, bool normals_needed);
  // Whether an enabled texture stage generates coordinates from normals.
  bool StagesUseNormals() const;
  void SetColourMaterial(bool has_diffuse, bool lighting);
  void SetPointProgram(const DrawRequest& request, const VertexLayout& layout, const VertexSource& source,
                       bool lighting);
  bool CreateSpriteProgram();

  SDL_GLContext context_ = nullptr;
  std::thread::id creator_;
  // The thread the context is current on (none: not current anywhere), and
  // the thread that keeps it between calls (none while shared). Both are
  // read and written under the device lock.
  std::thread::id current_on_;
  std::thread::id keeper_;
  // The window's framebuffer has the colour, depth and stencil bits of the
  // off-screen targets; it has the back buffer's size and format too, and so
  // holds the back buffer, this frame; draws go to it now.
  bool window_formats_match_ = false;
  bool back_buffer_in_window_ = false;
  // The back buffer held, after the last Present, everything drawn into it:
  // the window's, shown by a copy; or the off-screen one, which no swap
  // touches. False from a reset until a Present that kept it.
  bool back_buffer_kept_ = false;
  bool drawing_to_window_ = false;
  // The drawable size last looked at, whether its far pixel was found, and
  // how many frames more to look for it.
  static constexpr int kWindowProbes = 50;
  int probed_width_ = 0, probed_height_ = 0;
  bool window_size_confirmed_ = false;
  int probes_left_ = 0;
  GlFunctions gl_{};
  GlStateCache cache_;
  bool has_s3tc_ = false;
  GLuint fbo_ = 0;
  GLuint present_fbo_ = 0;
  // The read and draw sides of CopyRects between off-screen targets.
  GLuint copy_fbos_[2] = {0, 0};
  GLuint white_texture_ = 0;
  GLuint attached_colour_ = 0;
  GLuint attached_depth_ = 0;
  std::vector<GLuint> dead_textures_;
  std::vector<GLuint> dead_renderbuffers_;
  std::vector<GLuint> dead_buffers_;
  bool warned_ = false;
  std::vector<KeptDepthClear> kept_depth_clears_;
  std::vector<RECT> clear_rects_;
  int64_t depth_stencil_pixels_cleared_ = 0;

  // What was last sent of the lights and the material.
  UINT lights_version_sent_ = ~0u;
  D3DMATRIX lights_view_sent_{};
  bool material_known_ = false;
  D3DMATERIAL8 material_sent_{};
  bool specular_sent_ = false;
  // Per unit: the colour and alpha operations and arguments its combiner
  // was last set up from.
  DWORD combiner_sent_[kGlUnits][6] = {};
  bool combiner_known_[kGlUnits] = {};

  // GL lights lit by the last ApplyLights.
  int lit_lights_ = 0;
  // The draw being made prepares its states and reaches no pixel.
  bool warming_ = false;
  // The stride of the draw being set up.
  UINT request_stride_ = 0;

  // Scratch arrays of converted positions and normals, grown once and reused.
  std::vector<float> scratch_positions_;
  std::vector<float> scratch_normals_;

  // The point-sprite vertex program: per-vertex sizes scaled by distance.
  GLuint sprite_program_ = 0;
  bool sprite_program_failed_ = false;
  // Frames presented since the device was made (counted up to 2).
  int frames_presented_ = 0;
  GLint sprite_uniform_locations_[3] = {-1, -1, -1};
  float sprite_uniforms_sent_[3][4] = {};
  bool sprite_uniforms_known_ = false;
};

// The generic attribute the sprite program reads the point size from.
constexpr GLuint kSizeAttribute = 6;

}  // namespace platform::d3d8
