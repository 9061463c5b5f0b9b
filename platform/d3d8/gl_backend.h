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

namespace platform::d3d8 {

class GlDevice : public DeviceBase {
 public:
  GlDevice(Direct3D* direct3d, UINT adapter, const AdapterConfig& config, HWND focus_window, DWORD flags)
      : DeviceBase(direct3d, adapter, config, focus_window, flags, 0, false), cache_(&gl_) {}

 protected:
  HRESULT BackendCreate() override;
  HRESULT BackendReset() override;
  void BackendDestroy() override;
  void BackendClear(const RECT& rect, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
  HRESULT BackendDraw(const DrawRequest& request) override;
  HRESULT BackendPresent() override;
  void BackendEndScene() override;
  void BackendReadBack(Surface* surface) override;
  void BackendWriteBack(Surface* surface) override;
  void BackendResourceDestroyed(ResourceCore* resource) override;
  void BackendBufferUnlocked(ResourceCore* buffer, UINT begin, UINT end) override;

 private:
  // Makes the context current on the calling thread for one device call.
  // The thread that created the device keeps it until the end of the scene
  // or the next Present; any other thread gives it up at the end of the
  // call. So the loading-screen thread and the main thread can take turns
  // between scenes, and the main thread flushes at most once a scene.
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
  bool ContextIsCurrent() const;
  HRESULT CreateSwapChainObjects();
  void BindTarget();

  // ---- Resources (gl_resources.cpp) ----
  void FlushDeletions();
  GLuint ColourTextureOf(Surface* surface);
  GLuint DepthBufferOf(Surface* surface);
  void EnsureTexture(Texture* texture);
  void UploadLevel(Surface* level);
  // The GL buffer of a vertex or index buffer with its CPU copy uploaded.
  GLuint ResidentBuffer(ResourceCore* buffer, const uint8_t* data, UINT size, GLenum target);
  void UploadBufferRange(ResourceCore* buffer, const uint8_t* data, GLenum target);
  void ApplySampler(Texture* texture, DWORD stage);

  // ---- State translation (gl_states.cpp) ----
  void ApplyRasterStates(bool pretransformed);
  void ApplyTransforms(bool pretransformed, bool world_applied);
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
  GlFunctions gl_{};
  GlStateCache cache_;
  bool has_s3tc_ = false;
  GLuint fbo_ = 0;
  GLuint present_fbo_ = 0;
  GLuint white_texture_ = 0;
  GLuint attached_colour_ = 0;
  GLuint attached_depth_ = 0;
  std::vector<GLuint> dead_textures_;
  std::vector<GLuint> dead_renderbuffers_;
  std::vector<GLuint> dead_buffers_;
  bool warned_ = false;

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
  // The stride of the draw being set up.
  UINT request_stride_ = 0;

  // Scratch arrays of converted positions and normals, grown once and reused.
  std::vector<float> scratch_positions_;
  std::vector<float> scratch_normals_;

  // The point-sprite vertex program: per-vertex sizes scaled by distance.
  GLuint sprite_program_ = 0;
  bool sprite_program_failed_ = false;
  GLint sprite_uniform_locations_[3] = {-1, -1, -1};
  float sprite_uniforms_sent_[3][4] = {};
  bool sprite_uniforms_known_ = false;
};

// The generic attribute the sprite program reads the point size from.
constexpr GLuint kSizeAttribute = 6;

}  // namespace platform::d3d8
