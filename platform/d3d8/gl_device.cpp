/*
 * Implements Direct3D 8 devices on OpenGL's fixed-function pipeline through SDL, and the
 * Direct3DCreate8 entry point that builds them. GlDevice fills DeviceBase's Backend hooks, and
 * each hook takes the context through ContextScope. A draw converts the vertices on the CPU into
 * GL client arrays, binds the render target and depth-stencil to an off-screen framebuffer, maps
 * render, transform, light and stage states to GL state, then draws. Present blits the back-buffer
 * texture into the window and swaps. Destroyed resources only queue their GL names, which are
 * deleted the next time a context is current; textures upload lazily while their dirty flag is
 * set.
 */
#include "platform/d3d8/gl_device.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/d3d8/device_base.h"
#include "platform/d3d8/direct3d.h"
#include "platform/d3d8/pixel_formats.h"

namespace platform::d3d8 {

namespace {

// Entry points beyond OpenGL 1.1, loaded from the context.
struct GlFunctions {
  PFNGLACTIVETEXTUREPROC ActiveTexture;
  void(APIENTRY* ClientActiveTexture)(GLenum texture);
  PFNGLCOMPRESSEDTEXIMAGE2DPROC CompressedTexImage2D;
  PFNGLBLENDEQUATIONPROC BlendEquation;
  PFNGLPOINTPARAMETERFPROC PointParameterf;
  PFNGLPOINTPARAMETERFVPROC PointParameterfv;
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;

  // Loads every pointer even after one fails, leaving missing ones null, and returns false if any
  // is missing; BackendCreate then refuses the device. It runs right after SDL_GL_CreateContext,
  // which leaves the new context current.
  bool Load() {
    bool ok = true;
    auto load = [&ok](auto& pointer, const char* name) {
      // The cast takes the pointer's own type, so one helper serves every signature.
      pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(SDL_GL_GetProcAddress(name));
      if (!pointer) ok = false;
    };
    load(ActiveTexture, "glActiveTexture");
    load(ClientActiveTexture, "glClientActiveTexture");
    load(CompressedTexImage2D, "glCompressedTexImage2D");
    load(BlendEquation, "glBlendEquation");
    load(PointParameterf, "glPointParameterf");
    load(PointParameterfv, "glPointParameterfv");
    load(GenFramebuffers, "glGenFramebuffers");
    load(DeleteFramebuffers, "glDeleteFramebuffers");
    load(BindFramebuffer, "glBindFramebuffer");
    load(FramebufferTexture2D, "glFramebufferTexture2D");
    load(FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    load(CheckFramebufferStatus, "glCheckFramebufferStatus");
    load(BlitFramebuffer, "glBlitFramebuffer");
    load(GenRenderbuffers, "glGenRenderbuffers");
    load(DeleteRenderbuffers, "glDeleteRenderbuffers");
    load(BindRenderbuffer, "glBindRenderbuffer");
    load(RenderbufferStorage, "glRenderbufferStorage");
    return ok;
  }
};

// The internal format GL stores, then the client layout and component type of the source pixels
// for glTexImage2D.
struct GlFormat {
  GLint internal;
  GLenum format;
  GLenum type;
};

// How a Direct3D format is handed to GL; formats without alpha use an RGB
// internal format so they sample alpha as 1.
bool GlFormatOf(D3DFORMAT format, GlFormat* out) {
  switch (format) {
    // Direct3D's ARGB formats are 32- or 16-bit values with alpha in the high bits; GL_BGRA with a
    // _REV packed type reads the value in that same order, so the bits upload unchanged.
    case D3DFMT_A8R8G8B8:
      *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
      return true;
    case D3DFMT_X8R8G8B8:
      *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
      return true;
    case D3DFMT_R8G8B8:
      *out = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
      return true;
    case D3DFMT_R5G6B5:
      *out = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
      return true;
    // The X formats share the packed layout of their A twins, but an RGB internal format drops the
    // unused bits.
    case D3DFMT_X1R5G5B5:
      *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
      return true;
    case D3DFMT_A1R5G5B5:
      *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
      return true;
    case D3DFMT_A4R4G4B4:
      *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
      return true;
    case D3DFMT_X4R4G4B4:
      *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
      return true;
    case D3DFMT_V8U8:
    case D3DFMT_A8L8:
      // Stored only: nothing in the fixed-function path reads bump maps.
      *out = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
      return true;
    case D3DFMT_A8:
      *out = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE};
      return true;
    case D3DFMT_L8:
      *out = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
      return true;
    // DXT1 is handled before this is called; any other unlisted format returns false, and
    // UploadLevel then leaves the level dirty and unuploaded.
    default:
      return false;
  }
}

// Direct3D numbers its compare functions from 1 (NEVER) to 8 (ALWAYS), so the table is indexed
// directly; 0 and anything above 8 become GL_ALWAYS.
GLenum CompareFunction(DWORD function) {
  static const GLenum kFunctions[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return function <= 8 ? kFunctions[function] : GL_ALWAYS;
}

// Unknown factors and the BOTH* factors become GL_ONE; ApplyRasterStates resolves the BOTH* pair
// before calling this.
GLenum BlendFactor(DWORD blend) {
  switch (blend) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_ONE:
      return GL_ONE;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

// Direct3D's INCRSAT and DECRSAT clamp like GL_INCR and GL_DECR, while its INCR and DECR wrap like
// the _WRAP operations; KEEP and any unknown operation keep the value.
GLenum StencilOperation(DWORD operation) {
  switch (operation) {
    case D3DSTENCILOP_ZERO:
      return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
      return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
      return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
      return GL_DECR;
    case D3DSTENCILOP_INVERT:
      return GL_INVERT;
    case D3DSTENCILOP_INCR:
      return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

// WRAP and any unlisted mode repeat.
GLenum AddressMode(DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_REPEAT;
  }
}

// TRIANGLELIST and any unknown type draw separate triangles.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST:
      return GL_POINTS;
    case D3DPT_LINELIST:
      return GL_LINES;
    case D3DPT_LINESTRIP:
      return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLES;
  }
}

// Splits a packed A8R8G8B8 colour into R, G, B, A in 0..1. For example, 0x80FF0000 gives 1, 0, 0
// and 128/255, about 0.502.
void ColourToFloats(D3DCOLOR colour, float out[4]) {
  out[0] = float((colour >> 16) & 255) / 255.0f;
  out[1] = float((colour >> 8) & 255) / 255.0f;
  out[2] = float(colour & 255) / 255.0f;
  out[3] = float(colour >> 24) / 255.0f;
}

void ColourValue(const D3DCOLORVALUE& value, float out[4]) {
  out[0] = value.r;
  out[1] = value.g;
  out[2] = value.b;
  out[3] = value.a;
}

// Row-vector product a x b, as Direct3D composes transforms.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// A Direct3D row-vector matrix loaded as-is is the GL column-vector matrix.
void LoadMatrix(const D3DMATRIX& m) { glLoadMatrixf(&m.m[0][0]); }

// Per-draw vertex data rebuilt as tightly packed client arrays, with entry 0 being vertex_begin.
// GL reads these arrays at draw time, so the object must outlive the draw calls.
struct ConvertedVertices {
  std::vector<float> positions;  // 4 per vertex
  std::vector<float> normals;    // 3 per vertex
  std::vector<uint8_t> diffuse;  // B, G, R, A per vertex
  std::vector<float> point_sizes;
  // Four floats per vertex in each set: components the vertex lacks stay 0, except w, which is 1.
  std::vector<float> tex_coords[8];
  bool has_normals = false;
  bool has_diffuse = false;
  bool world_applied = false;  // positions already in world space (blending)
};

// The OpenGL backend behind DeviceBase. It keeps only GL objects and the context; the Direct3D
// state it applies is read through DeviceBase's accessors on each call.
class GlDevice : public DeviceBase {
 public:
  GlDevice(Direct3D* direct3d, UINT adapter, const AdapterConfig& config, HWND focus_window, DWORD flags)
      : DeviceBase(direct3d, adapter, config, focus_window, flags, 0, false) {}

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

  SDL_Window* window() const;
  void FlushDeletions();
  void ReleaseContext();
  HRESULT CreateSwapChainObjects();
  GLuint ColourTextureOf(Surface* surface);
  GLuint DepthBufferOf(Surface* surface);
  void EnsureTexture(Texture* texture);
  void UploadLevel(Surface* level);
  void BindTarget();
  void ApplyRasterStates(bool pretransformed);
  void ApplyTransformsAndLights(bool pretransformed, bool world_applied, bool lighting);
  int ApplyStages(const VertexLayout& layout, const ConvertedVertices& converted);
  void ApplyPointStates(const VertexLayout& layout);
  void Convert(const DrawRequest& request, const VertexLayout& layout, ConvertedVertices* out);

  // Null before BackendCreate succeeds and after BackendDestroy; ContextScope fails while it is
  // null.
  SDL_GLContext context_ = nullptr;
  // The thread that keeps the context across calls until BackendEndScene or BackendPresent
  // releases it.
  std::thread::id creator_;
  GlFunctions gl_{};
  // Whether DXT1 levels can be uploaded compressed; without it they are decoded on the CPU.
  bool has_s3tc_ = false;
  // The framebuffer every clear and draw renders into, holding the current render target and
  // depth-stencil.
  GLuint fbo_ = 0;
  // Holds only the back buffer's texture and is the read side of Present's blit.
  GLuint present_fbo_ = 0;
  // A 1x1 opaque white texture, bound on stages that have no texture.
  GLuint white_texture_ = 0;
  // Names last attached to fbo_, so BindTarget reattaches only on change. BackendResourceDestroyed
  // sets all ones to force a reattach even if GL reuses a deleted number.
  GLuint attached_colour_ = 0;
  GLuint attached_depth_ = 0;
  // Names of destroyed resources awaiting deletion while a context is current.
  std::vector<GLuint> dead_textures_;
  std::vector<GLuint> dead_renderbuffers_;
  // Shared by the context warning and the GL error warning, so at most one message of either kind
  // is printed per device.
  bool warned_ = false;
};

// A context already current on this thread is reused; otherwise it is made current on the device
// window. Once a context is held, queued deletions are flushed before the call does any work.
GlDevice::ContextScope::ContextScope(GlDevice* device) : device_(device) {
  if (!device->context_) return;
  if (SDL_GL_GetCurrentContext() == device->context_) {
    ok_ = true;
  } else if (SDL_GL_MakeCurrent(device->window(), device->context_) == 0) {
    ok_ = true;
  } else if (!device->warned_) {
    device->warned_ = true;
    std::fprintf(stderr, "OpenGL device: context unavailable on this thread: %s\n", SDL_GetError());
  }
  if (ok_) device->FlushDeletions();
}

// On the creator thread nothing happens here; BackendEndScene and BackendPresent release the
// context there.
GlDevice::ContextScope::~ContextScope() {
  if (ok_ && std::this_thread::get_id() != device_->creator_) {
    device_->ReleaseContext();
    // SDL keeps the current context in thread-local storage that it frees
    // only for its own threads; the engine's threads are not SDL's.
    SDL_TLSCleanup();
  }
}

// HWND here points to a window record that carries its SDL window; with no device window the
// result is null.
SDL_Window* GlDevice::window() const {
  HWND hwnd = device_window();
  return hwnd ? hwnd->sdl_window : nullptr;
}

// glFlush submits this thread's commands before the context is let go, so whichever thread takes
// it next draws after them.
void GlDevice::ReleaseContext() {
  glFlush();
  SDL_GL_MakeCurrent(window(), nullptr);
}

// Must run with the context current, which every caller ensures through ContextScope.
void GlDevice::FlushDeletions() {
  if (!dead_textures_.empty()) glDeleteTextures(GLsizei(dead_textures_.size()), dead_textures_.data());
  if (!dead_renderbuffers_.empty())
    gl_.DeleteRenderbuffers(GLsizei(dead_renderbuffers_.size()), dead_renderbuffers_.data());
  dead_textures_.clear();
  dead_renderbuffers_.clear();
}

// Requires an SDL window created with SDL_WINDOW_OPENGL. It creates the context on the calling
// thread, which becomes the creator, then loads the entry points and makes the framebuffers and
// white texture. It sets state that no later call changes, builds the swap-chain objects, and
// finally releases the context so any thread may take it on the next call.
HRESULT GlDevice::BackendCreate() {
  SDL_Window* sdl_window = window();
  if (!sdl_window || !(SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_OPENGL)) {
    std::fprintf(stderr, "OpenGL device: the device window is not an OpenGL window\n");
    return D3DERR_NOTAVAILABLE;
  }
  // A compatibility profile is required because every draw uses fixed-function state and client
  // arrays.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  context_ = SDL_GL_CreateContext(sdl_window);
  if (!context_) {
    std::fprintf(stderr, "OpenGL device: no context: %s\n", SDL_GetError());
    return D3DERR_NOTAVAILABLE;
  }
  creator_ = std::this_thread::get_id();
  if (!gl_.Load()) {
    std::fprintf(stderr, "OpenGL device: framebuffer objects are not available\n");
    return D3DERR_NOTAVAILABLE;
  }
  has_s3tc_ = SDL_GL_ExtensionSupported("GL_EXT_texture_compression_s3tc") == SDL_TRUE;
  gl_.GenFramebuffers(1, &fbo_);
  gl_.GenFramebuffers(1, &present_fbo_);
  glGenTextures(1, &white_texture_);
  glBindTexture(GL_TEXTURE_2D, white_texture_);
  const uint32_t white = 0xFFFFFFFFu;
  // All four bytes are 255, so the texel is opaque white whatever the byte order.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // An alignment of 4 matches rows padded to 4 bytes in UploadLevel and the 4-byte pixels of
  // read-back and write-back.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Specular light is added after texturing rather than before it.
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  HRESULT result = CreateSwapChainObjects();
  // SDL_GL_CreateContext made the context current without a ContextScope, so it is released
  // explicitly, even after a failure.
  ReleaseContext();
  return result;
}

// A context that cannot be made current reports the device lost.
HRESULT GlDevice::BackendReset() {
  ContextScope scope(this);
  if (!scope.ok()) return D3DERR_DEVICELOST;
  return CreateSwapChainObjects();
}

// GL objects are freed only if the context could be taken, but the context itself is always
// deleted.
void GlDevice::BackendDestroy() {
  if (!context_) return;
  {
    ContextScope scope(this);
    if (scope.ok()) {
      FlushDeletions();
      gl_.DeleteFramebuffers(1, &fbo_);
      gl_.DeleteFramebuffers(1, &present_fbo_);
      glDeleteTextures(1, &white_texture_);
    }
  }
  // On the creator thread the scope kept the context current, so it is let go before deletion.
  if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window(), nullptr);
  SDL_GL_DeleteContext(context_);
  context_ = nullptr;
}

// Runs with the context current, from BackendCreate and BackendReset. It brings the window to
// windowed or desktop full-screen mode and sets vertical sync. It then attaches the back buffer's
// texture to present_fbo_, rebuilds fbo_'s attachments, checks them, and clears the targets to
// black, depth 1.
HRESULT GlDevice::CreateSwapChainObjects() {
  const D3DPRESENT_PARAMETERS& p = present_parameters();
  SDL_Window* sdl_window = window();
  bool full_screen_now = (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  // The window is switched only when its state differs from the request, for example when windowed
  // is asked for while the window is full screen.
  if (full_screen_now != !p.Windowed)
    SDL_SetWindowFullscreen(sdl_window, p.Windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // Windowed presents never wait for vertical sync; full screen waits unless the interval is
  // IMMEDIATE.
  bool immediate = p.Windowed || p.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE;
  SDL_GL_SetSwapInterval(immediate ? 0 : 1);

  GLuint colour = ColourTextureOf(back_buffer());
  gl_.BindFramebuffer(GL_FRAMEBUFFER, present_fbo_);
  gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  // Resetting the cache makes BindTarget reattach both buffers, since the back buffer and
  // depth-stencil may be new objects after a reset.
  attached_colour_ = attached_depth_ = 0;
  BindTarget();
  // The check is on fbo_, which BindTarget left bound, not on present_fbo_.
  GLenum status = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "OpenGL device: incomplete framebuffer 0x%x\n", status);
    return D3DERR_NOTAVAILABLE;
  }
  // Masks are opened and the scissor turned off so the clear covers the whole target, whatever
  // state came before.
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT | (depth_stencil() ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
  return D3D_OK;
}

// A texture level resolves to its whole texture, made current by EnsureTexture. A standalone
// surface gets its own texture, created once with undefined contents and marked clean so nothing
// is uploaded over what is drawn into it.
GLuint GlDevice::ColourTextureOf(Surface* surface) {
  if (Texture* texture = surface->container()) {
    EnsureTexture(texture);
    return texture->backend_name;
  }
  if (surface->backend_name == 0) {
    glGenTextures(1, &surface->backend_name);
    glBindTexture(GL_TEXTURE_2D, surface->backend_name);
    GLint internal = FormatHasAlpha(surface->format()) ? GL_RGBA8 : GL_RGB8;
    glTexImage2D(GL_TEXTURE_2D, 0, internal, GLsizei(surface->width()), GLsizei(surface->height()), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The texture declares a single level, so linear sampling and attachment need no mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    surface->backend_dirty = false;
  }
  return surface->backend_name;
}

// Depth surfaces are always 24-bit depth with 8-bit stencil, whatever their Direct3D format, and
// are created once on first use.
GLuint GlDevice::DepthBufferOf(Surface* surface) {
  if (surface->backend_name == 0) {
    gl_.GenRenderbuffers(1, &surface->backend_name);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, surface->backend_name);
    gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(surface->width()),
                            GLsizei(surface->height()));
  }
  return surface->backend_name;
}

// Creates the GL texture on first use and uploads dirty levels. Render-target textures get storage
// for level 0 only and are never uploaded from the CPU. Other textures upload every unlocked level
// when first created, and afterwards only levels marked dirty.
void GlDevice::EnsureTexture(Texture* texture) {
  bool created = texture->backend_name == 0;
  if (created) {
    glGenTextures(1, &texture->backend_name);
    glBindTexture(GL_TEXTURE_2D, texture->backend_name);
    // Limits sampling to the levels that exist; for example, 3 levels give a maximum of 2, so the
    // chain is complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(texture->level_count() - 1));
    if (texture->IsRenderTarget()) {
      GLint internal = FormatHasAlpha(texture->format()) ? GL_RGBA8 : GL_RGB8;
      glTexImage2D(GL_TEXTURE_2D, 0, internal, GLsizei(texture->width()), GLsizei(texture->height()), 0, GL_BGRA,
                   GL_UNSIGNED_BYTE, nullptr);
      texture->backend_dirty = false;
    }
  }
  if (!texture->backend_dirty || texture->IsRenderTarget()) return;
  glBindTexture(GL_TEXTURE_2D, texture->backend_name);
  bool all_uploaded = true;
  for (UINT i = 0; i < texture->level_count(); ++i) {
    Surface* level = texture->level(i);
    if (level->locked()) {
      all_uploaded = false;
      continue;
    }
    // A new texture uploads every level even if the level's own flag is clear, because the GL
    // storage is still empty.
    if (created || level->backend_dirty) UploadLevel(level);
  }
  // A locked level is skipped and keeps the texture dirty, so it is retried on the texture's next
  // use.
  texture->backend_dirty = !all_uploaded;
}

// Uploads one level into the texture bound by the caller. DXT1 goes up compressed when the
// extension exists; otherwise it is decoded to one 32-bit colour per pixel.
void GlDevice::UploadLevel(Surface* level) {
  GLint index = GLint(level->level());
  GLsizei width = GLsizei(level->width()), height = GLsizei(level->height());
  if (level->format() == D3DFMT_DXT1) {
    if (has_s3tc_) {
      gl_.CompressedTexImage2D(GL_TEXTURE_2D, index, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, width, height, 0,
                               GLsizei(level->byte_size()), level->bits());
    } else {
      // One D3DCOLOR per pixel, width times height; for example, a 64 x 32 level needs 2048.
      std::vector<D3DCOLOR> pixels(size_t(width) * height);
      DecodeDxt1(level->bits(), level->pitch(), level->width(), level->height(), pixels.data());
      glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                   pixels.data());
    }
  } else {
    GlFormat format;
    if (!GlFormatOf(level->format(), &format)) return;
    // Rows are padded to 4 bytes, which is GL's unpack alignment.
    glTexImage2D(GL_TEXTURE_2D, index, format.internal, width, height, 0, format.format, format.type, level->bits());
  }
  level->backend_dirty = false;
}

// Binds fbo_ and attaches the current render target and depth-stencil. A render target inside a
// texture attaches its own level of that texture. Each attachment changes only when its GL name
// differs from the cached one, and a missing depth-stencil detaches through name 0.
void GlDevice::BindTarget() {
  GLuint colour = ColourTextureOf(render_target());
  GLint level = render_target()->container() ? GLint(render_target()->level()) : 0;
  GLuint depth = depth_stencil() ? DepthBufferOf(depth_stencil()) : 0;
  gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  if (colour != attached_colour_) {
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, level);
    attached_colour_ = colour;
  }
  if (depth != attached_depth_) {
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    attached_depth_ = depth;
  }
}

// Clears only the rectangle, through the scissor. For example, a rect from (10, 20) to (110, 70)
// clears 100 x 50 pixels starting at x 10, y 20. Each cleared buffer's write mask is opened first,
// because GL's clear obeys the masks left by the last draw.
void GlDevice::BackendClear(const RECT& rect, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
  ContextScope scope(this);
  if (!scope.ok()) return;
  BindTarget();
  glEnable(GL_SCISSOR_TEST);
  // Row 0 of the target is its top row, so rectangles need no flipping.
  glScissor(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    float c[4];
    ColourToFloats(colour, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    glClearDepth(z);
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_STENCIL) {
    glClearStencil(GLint(stencil));
    // Opens all stencil bits for the clear; the next draw sets STENCILWRITEMASK again.
    glStencilMask(0xFFFFFFFFu);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  glClear(mask);
  glDisable(GL_SCISSOR_TEST);
}

// Every draw sets viewport, depth, blend, alpha test, culling, fill, shading, colour write,
// stencil and fog state in full, so no state from an earlier draw carries over.
void GlDevice::ApplyRasterStates(bool pretransformed) {
  const D3DVIEWPORT8& v = viewport();
  glViewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
  // Pretransformed z is already the final depth, so the full 0..1 range is used instead of the
  // viewport's MinZ and MaxZ.
  if (pretransformed)
    glDepthRange(0.0, 1.0);
  else
    glDepthRange(v.MinZ, v.MaxZ);

  // Depth testing needs a depth-stencil surface; without one, depth writes are turned off too.
  bool depth = depth_stencil() && render_state(D3DRS_ZENABLE) != D3DZB_FALSE;
  if (depth) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunction(render_state(D3DRS_ZFUNC)));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(depth && render_state(D3DRS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);

  if (render_state(D3DRS_ALPHABLENDENABLE)) {
    glEnable(GL_BLEND);
    DWORD source = render_state(D3DRS_SRCBLEND), destination = render_state(D3DRS_DESTBLEND);
    // The BOTH* factors set both sides at once and ignore DESTBLEND.
    if (source == D3DBLEND_BOTHSRCALPHA) {
      source = D3DBLEND_SRCALPHA;
      destination = D3DBLEND_INVSRCALPHA;
    } else if (source == D3DBLEND_BOTHINVSRCALPHA) {
      source = D3DBLEND_INVSRCALPHA;
      destination = D3DBLEND_SRCALPHA;
    }
    glBlendFunc(BlendFactor(source), BlendFactor(destination));
    // Indexed by the Direct3D blend op, ADD 1 to MAX 5; 0 and larger values add.
    static const GLenum kOperations[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                         GL_MIN,      GL_MAX};
    DWORD operation = render_state(D3DRS_BLENDOP);
    gl_.BlendEquation(operation <= 5 ? kOperations[operation] : GL_FUNC_ADD);
  } else {
    glDisable(GL_BLEND);
  }

  if (render_state(D3DRS_ALPHATESTENABLE)) {
    glEnable(GL_ALPHA_TEST);
    // Only the low 8 bits of ALPHAREF count, scaled to 0..1; for example, 128 gives about 0.502.
    glAlphaFunc(CompareFunction(render_state(D3DRS_ALPHAFUNC)), float(render_state(D3DRS_ALPHAREF) & 255) / 255.0f);
  } else {
    glDisable(GL_ALPHA_TEST);
  }

  // Direct3D's culling is by winding on its y-down screen. The image is
  // stored top row first, so GL sees the same coordinates with y up, and a
  // triangle clockwise on the Direct3D screen is counter-clockwise to GL.
  DWORD cull = render_state(D3DRS_CULLMODE);
  if (cull == D3DCULL_NONE) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    // CCW culls triangles that wind counter-clockwise on the Direct3D screen. GL sees those as
    // clockwise, which are its back faces when front is CCW.
    glCullFace(cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
  }

  // Indexed by the Direct3D fill mode: POINT 1, WIREFRAME 2, SOLID 3; 0 and larger values fill.
  static const GLenum kFill[] = {GL_FILL, GL_POINT, GL_LINE, GL_FILL};
  DWORD fill = render_state(D3DRS_FILLMODE);
  glPolygonMode(GL_FRONT_AND_BACK, fill <= 3 ? kFill[fill] : GL_FILL);
  glShadeModel(render_state(D3DRS_SHADEMODE) == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);

  // Bits 1, 2, 4 and 8 enable red, green, blue and alpha writes.
  DWORD write = render_state(D3DRS_COLORWRITEENABLE);
  glColorMask(write & 1 ? GL_TRUE : GL_FALSE, write & 2 ? GL_TRUE : GL_FALSE, write & 4 ? GL_TRUE : GL_FALSE,
              write & 8 ? GL_TRUE : GL_FALSE);

  // Stencil testing also needs a depth-stencil surface to test against.
  if (render_state(D3DRS_STENCILENABLE) && depth_stencil()) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(CompareFunction(render_state(D3DRS_STENCILFUNC)), GLint(render_state(D3DRS_STENCILREF)),
                  render_state(D3DRS_STENCILMASK));
    glStencilOp(StencilOperation(render_state(D3DRS_STENCILFAIL)), StencilOperation(render_state(D3DRS_STENCILZFAIL)),
                StencilOperation(render_state(D3DRS_STENCILPASS)));
    glStencilMask(render_state(D3DRS_STENCILWRITEMASK));
  } else {
    glDisable(GL_STENCIL_TEST);
  }

  // The table fog mode wins when set, otherwise the vertex fog mode applies. Both become GL's own
  // fog, and pretransformed draws get none.
  DWORD fog_mode = render_state(D3DRS_FOGTABLEMODE);
  if (fog_mode == D3DFOG_NONE) fog_mode = render_state(D3DRS_FOGVERTEXMODE);
  if (render_state(D3DRS_FOGENABLE) && fog_mode != D3DFOG_NONE && !pretransformed) {
    glEnable(GL_FOG);
    // Indexed by the Direct3D fog mode: EXP 1, EXP2 2, LINEAR 3; larger values clamp to linear.
    static const GLint kModes[] = {GL_LINEAR, GL_EXP, GL_EXP2, GL_LINEAR};
    glFogi(GL_FOG_MODE, kModes[std::min<DWORD>(fog_mode, 3)]);
    glFogf(GL_FOG_START, DWORDToFloat(render_state(D3DRS_FOGSTART)));
    glFogf(GL_FOG_END, DWORDToFloat(render_state(D3DRS_FOGEND)));
    glFogf(GL_FOG_DENSITY, DWORDToFloat(render_state(D3DRS_FOGDENSITY)));
    float colour[4];
    ColourToFloats(render_state(D3DRS_FOGCOLOR), colour);
    glFogfv(GL_FOG_COLOR, colour);
  } else {
    glDisable(GL_FOG);
  }
}

// Pretransformed vertices get a pixel-to-clip projection and no lighting. Otherwise the projection
// is Direct3D's followed by the clip-space fix. The modelview holds View while the lights are
// placed, because GL transforms light positions by the modelview current when they are set. It
// then becomes World x View, unless blending already moved the vertices into world space and View
// alone stays.
void GlDevice::ApplyTransformsAndLights(bool pretransformed, bool world_applied, bool lighting) {
  const D3DVIEWPORT8& v = viewport();
  float width = float(v.Width), height = float(v.Height);
  glMatrixMode(GL_PROJECTION);
  if (pretransformed) {
    // Screen pixels of the target to the viewport's clip space; Direct3D puts
    // pixel centres on whole coordinates, GL half a pixel further on.
    D3DMATRIX m{};
    // Example with a 640 x 480 viewport at (0, 0): x = 0 maps to clip -1 + 1/640, which is window
    // x 0.5, the centre of GL's first column. z from 0 to 1 maps to -1 to 1 through _33 and _43.
    // Subtracting v.X and v.Y makes target pixels relative to the viewport that glViewport already
    // offsets.
    m._11 = 2.0f / width;
    m._22 = 2.0f / height;
    m._33 = 2.0f;
    m._41 = (0.5f - float(v.X)) * 2.0f / width - 1.0f;
    m._42 = (0.5f - float(v.Y)) * 2.0f / height - 1.0f;
    m._43 = -1.0f;
    m._44 = 1.0f;
    LoadMatrix(m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    return;
  }
  // Direct3D clip space to GL's: y flipped (top row first), depth 0..1 to
  // -1..1, and the half-pixel shift of the pixel centres.
  D3DMATRIX fix{};
  fix._11 = 1.0f;
  fix._22 = -1.0f;
  fix._33 = 2.0f;
  // These are added per unit of w, so after the divide x moves by 1/width in normalised
  // coordinates. Two units span width pixels, so that is half a pixel.
  fix._41 = 1.0f / width;
  fix._42 = 1.0f / height;
  fix._43 = -1.0f;
  fix._44 = 1.0f;
  // With row vectors, the projection applies first and the fix second.
  LoadMatrix(Multiply(transform(D3DTS_PROJECTION), fix));
  glMatrixMode(GL_MODELVIEW);
  LoadMatrix(transform(D3DTS_VIEW));

  if (lighting) {
    glEnable(GL_LIGHTING);
    int gl_index = 0;
    // Up to 8 enabled lights fill GL_LIGHT0 to GL_LIGHT7 in the order lights() iterates. Further
    // enabled lights are skipped, and the GL lights left unused are disabled after the loop.
    for (const auto& entry : lights()) {
      if (!entry.second.enabled || gl_index >= 8) continue;
      const D3DLIGHT8& light = entry.second.light;
      GLenum id = GLenum(GL_LIGHT0 + gl_index++);
      glEnable(id);
      float colour[4];
      ColourValue(light.Diffuse, colour);
      glLightfv(id, GL_DIFFUSE, colour);
      ColourValue(light.Specular, colour);
      glLightfv(id, GL_SPECULAR, colour);
      ColourValue(light.Ambient, colour);
      glLightfv(id, GL_AMBIENT, colour);
      if (light.Type == D3DLIGHT_DIRECTIONAL) {
        // GL takes a directional light as the direction towards the light with w = 0, while
        // Direct3D gives the direction it shines, hence the negation.
        float direction[4] = {-light.Direction.x, -light.Direction.y, -light.Direction.z, 0.0f};
        glLightfv(id, GL_POSITION, direction);
        glLightf(id, GL_SPOT_CUTOFF, 180.0f);
      } else {
        float position[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
        glLightfv(id, GL_POSITION, position);
        glLightf(id, GL_CONSTANT_ATTENUATION, light.Attenuation0);
        glLightf(id, GL_LINEAR_ATTENUATION, light.Attenuation1);
        glLightf(id, GL_QUADRATIC_ATTENUATION, light.Attenuation2);
        if (light.Type == D3DLIGHT_SPOT) {
          float direction[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
          glLightfv(id, GL_SPOT_DIRECTION, direction);
          // Phi is the full outer cone angle in radians, and GL wants the half angle in degrees,
          // at most 90; Phi = 1 gives about 28.6. The exponent is clamped to GL's 0..128.
          glLightf(id, GL_SPOT_CUTOFF, std::min(90.0f, light.Phi * 0.5f * 57.29578f));
          glLightf(id, GL_SPOT_EXPONENT, std::min(128.0f, std::max(0.0f, light.Falloff)));
        } else {
          glLightf(id, GL_SPOT_CUTOFF, 180.0f);
        }
      }
    }
    for (; gl_index < 8; ++gl_index) glDisable(GLenum(GL_LIGHT0 + gl_index));
    float ambient[4];
    ColourToFloats(render_state(D3DRS_AMBIENT), ambient);
    // The alpha of the AMBIENT render state is ignored, and GL's scene ambient gets alpha 1.
    ambient[3] = 1.0f;
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, render_state(D3DRS_LOCALVIEWER) ? 1 : 0);
    const D3DMATERIAL8& m = material();
    float value[4];
    ColourValue(m.Diffuse, value);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, value);
    ColourValue(m.Ambient, value);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, value);
    ColourValue(m.Emissive, value);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, value);
    // With specular off, the material's specular is zero, so no highlight is added.
    if (render_state(D3DRS_SPECULARENABLE)) {
      ColourValue(m.Specular, value);
    } else {
      std::fill(value, value + 4, 0.0f);
    }
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, value);
    // GL accepts shininess only from 0 to 128, so Power is clamped.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::min(128.0f, std::max(0.0f, m.Power)));
  } else {
    glDisable(GL_LIGHTING);
  }
  if (render_state(D3DRS_NORMALIZENORMALS))
    glEnable(GL_NORMALIZE);
  else
    glDisable(GL_NORMALIZE);
  // Loaded after the lights, so their positions were transformed by View alone; with row vectors,
  // World applies first.
  if (!world_applied) LoadMatrix(Multiply(transform(D3DTS_WORLD), transform(D3DTS_VIEW)));
}

// Fills one GL texture-combiner source from a Direct3D argument.
void SetCombinerArgument(GLenum source_name, GLenum operand_name, DWORD argument, bool alpha) {
  GLenum source;
  switch (argument & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
    case D3DTA_SPECULAR:
      source = GL_PRIMARY_COLOR;
      break;
    case D3DTA_TEXTURE:
      source = GL_TEXTURE;
      break;
    case D3DTA_TFACTOR:
      source = GL_CONSTANT;
      break;
    default:
      source = GL_PREVIOUS;
      break;
  }
  bool complement = (argument & D3DTA_COMPLEMENT) != 0;
  bool alpha_source = alpha || (argument & D3DTA_ALPHAREPLICATE);
  GLenum operand = alpha_source ? (complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA)
                                : (complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, source_name, GLint(source));
  glTexEnvi(GL_TEXTURE_ENV, operand_name, GLint(operand));
}

// Sets the RGB or alpha half of a unit's combiner from a Direct3D stage op.
void SetCombiner(DWORD operation, DWORD argument1, DWORD argument2, bool alpha) {
  GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
  GLenum sources[3] = {alpha ? GLenum(GL_SOURCE0_ALPHA) : GLenum(GL_SOURCE0_RGB),
                       alpha ? GLenum(GL_SOURCE1_ALPHA) : GLenum(GL_SOURCE1_RGB),
                       alpha ? GLenum(GL_SOURCE2_ALPHA) : GLenum(GL_SOURCE2_RGB)};
  GLenum operands[3] = {alpha ? GLenum(GL_OPERAND0_ALPHA) : GLenum(GL_OPERAND0_RGB),
                        alpha ? GLenum(GL_OPERAND1_ALPHA) : GLenum(GL_OPERAND1_RGB),
                        alpha ? GLenum(GL_OPERAND2_ALPHA) : GLenum(GL_OPERAND2_RGB)};
  GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
  float scale_value = 1.0f;
  GLint mode = GL_MODULATE;
  // All ones means no third source is set, and that slot keeps whatever it held.
  DWORD blend_alpha_source = 0xFFFFFFFFu;
  switch (operation) {
    case D3DTOP_DISABLE:
      // An alpha op of DISABLE on an enabled stage passes the alpha through.
      mode = GL_REPLACE;
      argument1 = D3DTA_CURRENT;
      break;
    case D3DTOP_SELECTARG1:
      mode = GL_REPLACE;
      break;
    case D3DTOP_SELECTARG2:
      mode = GL_REPLACE;
      argument1 = argument2;
      break;
    case D3DTOP_MODULATE2X:
      scale_value = 2.0f;
      break;
    case D3DTOP_MODULATE4X:
      scale_value = 4.0f;
      break;
    case D3DTOP_ADD:
      mode = GL_ADD;
      break;
    // GL_ADD_SIGNED gives arg1 + arg2 - 0.5, which is then doubled.
    case D3DTOP_ADDSIGNED2X:
      scale_value = 2.0f;
      mode = GL_ADD_SIGNED;
      break;
    case D3DTOP_ADDSIGNED:
      mode = GL_ADD_SIGNED;
      break;
    case D3DTOP_SUBTRACT:
      mode = GL_SUBTRACT;
      break;
    case D3DTOP_BLENDDIFFUSEALPHA:
      mode = GL_INTERPOLATE;
      blend_alpha_source = D3DTA_DIFFUSE;
      break;
    case D3DTOP_BLENDTEXTUREALPHA:
      mode = GL_INTERPOLATE;
      blend_alpha_source = D3DTA_TEXTURE;
      break;
    case D3DTOP_BLENDFACTORALPHA:
      mode = GL_INTERPOLATE;
      blend_alpha_source = D3DTA_TFACTOR;
      break;
    case D3DTOP_BLENDCURRENTALPHA:
      mode = GL_INTERPOLATE;
      blend_alpha_source = D3DTA_CURRENT;
      break;
    // GL_DOT3_RGB writes the dot product to RGB, while the alpha half only selects arg1.
    case D3DTOP_DOTPRODUCT3:
      mode = alpha ? GL_REPLACE : GL_DOT3_RGB;
      break;
    case D3DTOP_BUMPENVMAP:
    case D3DTOP_BUMPENVMAPLUMINANCE:
      // Bump mapping is not drawn: the stage passes the colour on.
      mode = GL_REPLACE;
      argument1 = D3DTA_CURRENT;
      break;
    default:
      break;
  }
  glTexEnvi(GL_TEXTURE_ENV, combine, mode);
  glTexEnvf(GL_TEXTURE_ENV, scale, scale_value);
  SetCombinerArgument(sources[0], operands[0], argument1, alpha);
  SetCombinerArgument(sources[1], operands[1], argument2, alpha);
  if (blend_alpha_source != 0xFFFFFFFFu) SetCombinerArgument(sources[2], operands[2], blend_alpha_source, true);
}

// Sets up texture units 0 to 7 from the Direct3D stages. Stages enable in order from 0, and the
// first stage whose colour op is DISABLE ends the chain; at most 4 units are used. Each enabled
// unit gets its texture or white, sampler state, combiners, coordinates and texture matrix.
// Returns the number of enabled stages, with unit 0 left active.
int GlDevice::ApplyStages(const VertexLayout& layout, const ConvertedVertices& converted) {
  int active = 0;
  for (DWORD stage = 0; stage < 8; ++stage) {
    // The client unit must switch too, because the coordinate array calls apply to the
    // client-active unit.
    gl_.ActiveTexture(GL_TEXTURE0 + stage);
    gl_.ClientActiveTexture(GL_TEXTURE0 + stage);
    bool enabled = stage < 4 && stage == DWORD(active) && stage_state(stage, D3DTSS_COLOROP) != D3DTOP_DISABLE;
    if (!enabled) {
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glDisable(GL_TEXTURE_GEN_R);
      glDisable(GL_TEXTURE_GEN_Q);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      continue;
    }
    ++active;
    glEnable(GL_TEXTURE_2D);
    Texture* texture = this->texture(stage);
    // A stage without a texture reads opaque white.
    GLuint name = white_texture_;
    if (texture) {
      EnsureTexture(texture);
      name = texture->backend_name;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    if (texture) {
      // Render-target textures have storage only in level 0, so they are sampled without mipmaps.
      bool mipmapped = texture->level_count() > 1 && !texture->IsRenderTarget();
      DWORD mag = stage_state(stage, D3DTSS_MAGFILTER), min = stage_state(stage, D3DTSS_MINFILTER);
      DWORD mip = mipmapped ? stage_state(stage, D3DTSS_MIPFILTER) : D3DTEXF_NONE;
      // Filter values at or above LINEAR filter linearly; for example, MINFILTER LINEAR with
      // MIPFILTER POINT gives GL_LINEAR_MIPMAP_NEAREST.
      bool min_linear = min >= D3DTEXF_LINEAR;
      GLint min_filter = min_linear ? GL_LINEAR : GL_NEAREST;
      if (mip == D3DTEXF_POINT) min_filter = min_linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
      if (mip >= D3DTEXF_LINEAR) min_filter = min_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(AddressMode(stage_state(stage, D3DTSS_ADDRESSU))));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(AddressMode(stage_state(stage, D3DTSS_ADDRESSV))));
      float border[4];
      ColourToFloats(stage_state(stage, D3DTSS_BORDERCOLOR), border);
      glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    }
    // Each unit combines with GL_COMBINE so that SetCombiner's sources and operands take effect.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    float factor[4];
    ColourToFloats(render_state(D3DRS_TEXTUREFACTOR), factor);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
    SetCombiner(stage_state(stage, D3DTSS_COLOROP), stage_state(stage, D3DTSS_COLORARG1),
                stage_state(stage, D3DTSS_COLORARG2), false);
    SetCombiner(stage_state(stage, D3DTSS_ALPHAOP), stage_state(stage, D3DTSS_ALPHAARG1),
                stage_state(stage, D3DTSS_ALPHAARG2), true);

    // Texture coordinates: a set of the vertex, or generated in camera space.
    DWORD index = stage_state(stage, D3DTSS_TEXCOORDINDEX);
    // The high 16 bits choose generation and the low 16 the coordinate set; a generated mode
    // ignores the set.
    DWORD generation = index & 0xFFFF0000u;
    DWORD set = index & 0xFFFF;
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (generation == D3DTSS_TCI_PASSTHRU) {
      // A set the vertex lacks reads the constant (0, 0, 0, 1).
      if (int(set) < layout.texture_sets) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(4, GL_FLOAT, 0, converted.tex_coords[set].data());
      } else {
        glMultiTexCoord4f(GL_TEXTURE0 + stage, 0, 0, 0, 1);
      }
    } else {
      // Any generation other than camera-space normal or position, unknown values included,
      // becomes the reflection vector.
      GLint mode = generation == D3DTSS_TCI_CAMERASPACENORMAL     ? GL_NORMAL_MAP
                   : generation == D3DTSS_TCI_CAMERASPACEPOSITION ? GL_EYE_LINEAR
                                                                  : GL_REFLECTION_MAP;
      // Eye planes are transformed by the modelview current when they are set, so identity makes
      // them the plain x, y, z, w axes of eye space, which is the camera-space position.
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      static const float kPlanes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
      const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
      const GLenum enables[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
      // Eye-linear fills all four coordinates; the normal and reflection maps fill s, t and r, and
      // q comes from the constant 1 set after the loop.
      for (int c = 0; c < (mode == GL_EYE_LINEAR ? 4 : 3); ++c) {
        glTexGeni(coordinates[c], GL_TEXTURE_GEN_MODE, mode);
        if (mode == GL_EYE_LINEAR) glTexGenfv(coordinates[c], GL_EYE_PLANE, kPlanes[c]);
        glEnable(enables[c]);
      }
      glPopMatrix();
      if (mode != GL_EYE_LINEAR) glMultiTexCoord4f(GL_TEXTURE0 + stage, 0, 0, 0, 1);
    }
    glMatrixMode(GL_TEXTURE);
    DWORD flags = stage_state(stage, D3DTSS_TEXTURETRANSFORMFLAGS);
    // The low byte counts the output coordinates; DISABLE is 0 and loads identity.
    DWORD count = flags & 0xFF;
    if (count == D3DTTFF_DISABLE) {
      glLoadIdentity();
    } else {
      D3DMATRIX m = transform(D3DTS_TEXTURE0 + stage);
      bool two_component_input =
          generation == D3DTSS_TCI_PASSTHRU && int(set) < layout.texture_sets && layout.tex_coord_sizes[set] == 2;
      if (two_component_input) {
        // Direct3D extends (u, v) with 1 in the third place, GL with 1 in the
        // fourth: the third row carries the translation.
        for (int c = 0; c < 4; ++c) {
          // For example, a translation in _31 and _32 moves to _41 and _42, where the 1 in GL's
          // fourth coordinate picks it up.
          m.m[3][c] = m.m[2][c];
          m.m[2][c] = 0.0f;
        }
      }
      // Without PROJECTED the fourth column becomes (0, 0, 0, 1), so q stays 1 and GL's divide by
      // q has no effect.
      if (!(flags & D3DTTFF_PROJECTED)) {
        for (int r = 0; r < 4; ++r) m.m[r][3] = r == 3 ? 1.0f : 0.0f;
      }
      LoadMatrix(m);
    }
    glMatrixMode(GL_MODELVIEW);
  }
  gl_.ActiveTexture(GL_TEXTURE0);
  gl_.ClientActiveTexture(GL_TEXTURE0);
  return active;
}

// Sets the point size from POINTSIZE, at least 1, the size limits, the distance attenuation, and
// point sprites on unit 0.
void GlDevice::ApplyPointStates(const VertexLayout& layout) {
  float size = DWORDToFloat(render_state(D3DRS_POINTSIZE));
  glPointSize(std::max(1.0f, size));
  gl_.PointParameterf(GL_POINT_SIZE_MIN, DWORDToFloat(render_state(D3DRS_POINTSIZE_MIN)));
  gl_.PointParameterf(GL_POINT_SIZE_MAX, DWORDToFloat(render_state(D3DRS_POINTSIZE_MAX)));
  float attenuation[3] = {1.0f, 0.0f, 0.0f};
  if (render_state(D3DRS_POINTSCALEENABLE) && !layout.pretransformed) {
    // Direct3D scales by the viewport height; GL's attenuation has no such
    // factor, so the coefficients take it in.
    float height = float(viewport().Height);
    float h2 = height * height;
    // Direct3D's size is height x size x sqrt(1 / (A + B d + C d^2)). Dividing each coefficient by
    // height squared multiplies GL's square root by height; for example, height 480 and A = 1 give
    // a = 1/230400.
    attenuation[0] = DWORDToFloat(render_state(D3DRS_POINTSCALE_A)) / h2;
    attenuation[1] = DWORDToFloat(render_state(D3DRS_POINTSCALE_B)) / h2;
    attenuation[2] = DWORDToFloat(render_state(D3DRS_POINTSCALE_C)) / h2;
    // All-zero coefficients would leave nothing to divide by, so A falls back to 1.
    if (attenuation[0] == 0 && attenuation[1] == 0 && attenuation[2] == 0) attenuation[0] = 1.0f / h2;
  }
  gl_.PointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
  if (render_state(D3DRS_POINTSPRITEENABLE)) {
    glEnable(GL_POINT_SPRITE);
    // Sprite coordinates replace the texture coordinates on unit 0 only.
    gl_.PointParameterf(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    gl_.ActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
  } else {
    glDisable(GL_POINT_SPRITE);
  }
}

// Copies the vertices from vertex_begin up to vertex_end. Pretransformed positions become (x w, y
// w, z w, w) with w = 1 / RHW, so GL's divide returns x, y and z while interpolation stays
// perspective-correct. Blended positions and normals go into world space, and other positions pass
// through with w = 1.
void GlDevice::Convert(const DrawRequest& request, const VertexLayout& layout, ConvertedVertices* out) {
  UINT count = request.vertex_end - request.vertex_begin;
  out->positions.resize(size_t(count) * 4);
  out->has_normals = layout.normal >= 0;
  out->has_diffuse = layout.diffuse >= 0;
  if (out->has_normals) out->normals.resize(size_t(count) * 3);
  if (out->has_diffuse) out->diffuse.resize(size_t(count) * 4);
  if (layout.point_size >= 0) out->point_sizes.resize(count);
  for (int set = 0; set < layout.texture_sets; ++set) out->tex_coords[set].assign(size_t(count) * 4, 0.0f);

  DWORD blend = render_state(D3DRS_VERTEXBLEND);
  // Blending uses the smaller of the vertex's weight count and VERTEXBLEND, where values above 3
  // count as 0. For example, two weights in the vertex and VERTEXBLEND 1 give one weight over two
  // world matrices.
  int weights = std::min<int>(layout.blend_weights, int(blend <= 3 ? blend : 0));
  out->world_applied = weights > 0 && !layout.pretransformed;
  D3DMATRIX worlds[4];
  for (int i = 0; i <= weights; ++i) worlds[i] = transform(D3DTS_WORLDMATRIX(i));

  for (UINT i = 0; i < count; ++i) {
    const uint8_t* vertex = request.vertices + size_t(request.vertex_begin + i) * request.stride;
    float p[8];
    // position_floats counts x, y, z and whatever the layout puts after them, RHW or blend
    // weights, which p[3] onward then holds.
    std::memcpy(p, vertex, sizeof(float) * size_t(layout.position_floats));
    float* position = &out->positions[size_t(i) * 4];
    float normal[3] = {0, 0, 0};
    if (out->has_normals) std::memcpy(normal, vertex + layout.normal, sizeof normal);
    if (layout.pretransformed) {
      // An RHW of 0 is treated as 1, which avoids a division by zero.
      float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
      position[0] = p[0] * w;
      position[1] = p[1] * w;
      position[2] = p[2] * w;
      position[3] = w;
    } else if (out->world_applied) {
      // Vertex blending on the CPU: positions and normals into world space
      // with the weighted world matrices; the last weight is 1 - the others.
      float blended[3] = {0, 0, 0}, blended_normal[3] = {0, 0, 0};
      float remaining = 1.0f;
      for (int m = 0; m <= weights; ++m) {
        // For example, weights 0.25 and 0.5 give the three matrices 0.25, 0.5 and 0.25.
        float weight = m < weights ? p[3 + m] : remaining;
        remaining -= m < weights ? weight : 0.0f;
        const D3DMATRIX& w = worlds[m];
        for (int c = 0; c < 3; ++c) {
          blended[c] += weight * (p[0] * w.m[0][c] + p[1] * w.m[1][c] + p[2] * w.m[2][c] + w.m[3][c]);
          // Normals take the matrices without their translation row.
          blended_normal[c] += weight * (normal[0] * w.m[0][c] + normal[1] * w.m[1][c] + normal[2] * w.m[2][c]);
        }
      }
      std::memcpy(position, blended, sizeof blended);
      position[3] = 1.0f;
      std::memcpy(normal, blended_normal, sizeof normal);
    } else {
      position[0] = p[0];
      position[1] = p[1];
      position[2] = p[2];
      position[3] = 1.0f;
    }
    if (out->has_normals) std::memcpy(&out->normals[size_t(i) * 3], normal, sizeof normal);
    // The four colour bytes are copied as stored; the draw reads them as B, G, R, A.
    if (out->has_diffuse) std::memcpy(&out->diffuse[size_t(i) * 4], vertex + layout.diffuse, 4);
    if (layout.point_size >= 0) std::memcpy(&out->point_sizes[i], vertex + layout.point_size, 4);
    for (int set = 0; set < layout.texture_sets; ++set) {
      float* coordinate = &out->tex_coords[set][size_t(i) * 4];
      std::memcpy(coordinate, vertex + layout.tex_coords[set], sizeof(float) * size_t(layout.tex_coord_sizes[set]));
      // A set with fewer than 4 components gets w = 1 so the texture matrix's translation row
      // applies.
      if (layout.tex_coord_sizes[set] < 4) coordinate[3] = 1.0f;
    }
  }
}

// A draw that cannot take the context is dropped but still reports success. Conversion comes first
// because ApplyStages points the coordinate arrays into converted, and ApplyTransformsAndLights
// needs to know whether blending already applied World.
HRESULT GlDevice::BackendDraw(const DrawRequest& request) {
  ContextScope scope(this);
  if (!scope.ok()) return D3D_OK;
  VertexLayout layout;
  DescribeVertexFormat(request.fvf, &layout);
  ConvertedVertices converted;
  Convert(request, layout, &converted);

  BindTarget();
  ApplyRasterStates(layout.pretransformed);
  bool lighting = render_state(D3DRS_LIGHTING) && !layout.pretransformed;
  ApplyTransformsAndLights(layout.pretransformed, converted.world_applied, lighting);
  ApplyStages(layout, converted);
  ApplyPointStates(layout);

  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(4, GL_FLOAT, 0, converted.positions.data());
  // Normals are sent only when lighting, the one place GL uses them.
  if (converted.has_normals && lighting) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, converted.normals.data());
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
    // Without normals only the ambient and emissive terms light a vertex.
    glNormal3f(0, 0, 0);
  }
  // Material colours follow the vertex colour where the sources say COLOR1.
  glDisable(GL_COLOR_MATERIAL);
  if (converted.has_diffuse) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, 0, converted.diffuse.data());
    if (lighting && render_state(D3DRS_COLORVERTEX)) {
      bool diffuse = render_state(D3DRS_DIFFUSEMATERIALSOURCE) == D3DMCS_COLOR1;
      bool ambient = render_state(D3DRS_AMBIENTMATERIALSOURCE) == D3DMCS_COLOR1;
      bool emissive = render_state(D3DRS_EMISSIVEMATERIALSOURCE) == D3DMCS_COLOR1;
      // Diffuse and ambient together track both. Otherwise GL tracks a single colour, the first of
      // diffuse, ambient or emissive whose source is COLOR1.
      GLenum tracked = diffuse && ambient ? GL_AMBIENT_AND_DIFFUSE
                       : diffuse          ? GL_DIFFUSE
                       : ambient          ? GL_AMBIENT
                       : emissive         ? GL_EMISSION
                                          : 0;
      if (tracked) {
        glColorMaterial(GL_FRONT_AND_BACK, tracked);
        glEnable(GL_COLOR_MATERIAL);
      }
    }
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
    // Without vertex colours the primary colour is opaque white.
    glColor4f(1, 1, 1, 1);
  }

  GLenum mode = PrimitiveMode(request.type);
  bool sized_points = request.type == D3DPT_POINTLIST && layout.point_size >= 0;
  if (request.indices) {
    // Indices are rebased because the converted arrays start at vertex_begin; for example,
    // vertex_begin 100 and index 105 read entry 5. Both 16- and 32-bit indices become 32-bit.
    std::vector<GLuint> indices(request.element_count);
    for (UINT i = 0; i < request.element_count; ++i) {
      UINT index = request.indices32 ? static_cast<const uint32_t*>(request.indices)[i]
                                     : static_cast<const uint16_t*>(request.indices)[i];
      indices[i] = index - request.vertex_begin;
    }
    // Per-vertex sizes need one draw per point, because glPointSize cannot change inside a draw.
    if (sized_points) {
      for (GLuint index : indices) {
        glPointSize(std::max(1.0f, converted.point_sizes[index]));
        glDrawArrays(GL_POINTS, GLint(index), 1);
      }
    } else {
      glDrawElements(mode, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
    }
  } else if (sized_points) {
    for (UINT i = 0; i < request.element_count; ++i) {
      glPointSize(std::max(1.0f, converted.point_sizes[i]));
      glDrawArrays(GL_POINTS, GLint(i), 1);
    }
  } else {
    // Without indices, element_count vertices are drawn from the start of the converted arrays.
    glDrawArrays(mode, 0, GLsizei(request.element_count));
  }
  // Turns off the arrays this call turned on; ApplyStages turns off the coordinate arrays of
  // disabled units on the next draw.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  return D3D_OK;
}

// Clears the window to black, blits the back buffer into it keeping the aspect ratio, swaps, and
// reports the first GL error. It then releases the context, even on the creating thread.
HRESULT GlDevice::BackendPresent() {
  {
    ContextScope scope(this);
    if (!scope.ok()) return D3D_OK;
    SDL_Window* sdl_window = window();
    int window_width = 0, window_height = 0;
    SDL_GL_GetDrawableSize(sdl_window, &window_width, &window_height);
    int width = int(back_buffer()->width()), height = int(back_buffer()->height());
    // Scale to the window keeping the aspect ratio; bars stay black.
    double scale = std::min(double(window_width) / width, double(window_height) / height);
    // For example, a 640 x 480 back buffer in a 1920 x 1080 window gives scale 2.25, shown at 1440
    // x 1080 with x 240 and y 0; nearest filtering is used only at scale 1.
    int shown_width = int(width * scale + 0.5), shown_height = int(height * scale + 0.5);
    int x = (window_width - shown_width) / 2, y = (window_height - shown_height) / 2;
    gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, present_fbo_);
    // Row 0 of the back buffer is the top row: it goes to the window's top.
    gl_.BlitFramebuffer(0, 0, width, height, x, y + shown_height, x + shown_width, y, GL_COLOR_BUFFER_BIT,
                        scale == 1.0 ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(sdl_window);
    // A GL error means a state or format was mapped wrongly; say so once.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR && !warned_) {
      warned_ = true;
      std::fprintf(stderr, "OpenGL device: GL error 0x%x in the frame\n", error);
    }
    // Leaves fbo_ bound for both reading and drawing, as the next draw expects.
    gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  }
  // The creating thread gives the context up here, so another thread may
  // draw the next frame.
  if (SDL_GL_GetCurrentContext() == context_) ReleaseContext();
  return D3D_OK;
}

// Lets the creating thread give up the context when a scene ends; other threads have already
// released it in ContextScope.
void GlDevice::BackendEndScene() {
  if (context_ && SDL_GL_GetCurrentContext() == context_) ReleaseContext();
}

// Copies a surface's GL image back into its CPU bits, converting each pixel to the surface's
// format through WritePixel. Rows come back with row 0 first, the top row, which matches the CPU
// copy's order.
void GlDevice::BackendReadBack(Surface* surface) {
  ContextScope scope(this);
  if (!scope.ok() || !IsConvertibleColourFormat(surface->format())) return;
  GLuint name = surface->container() ? surface->container()->backend_name : surface->backend_name;
  if (name == 0) return;  // never drawn: the CPU copy is current
  // Four bytes per pixel with no row padding, which a pack alignment of 4 guarantees.
  std::vector<uint8_t> pixels(size_t(surface->width()) * surface->height() * 4);
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexImage(GL_TEXTURE_2D, surface->container() ? GLint(surface->level()) : 0, GL_BGRA, GL_UNSIGNED_BYTE,
                pixels.data());
  UINT bytes = FormatBytesPerPixel(surface->format());
  for (UINT y = 0; y < surface->height(); ++y) {
    for (UINT x = 0; x < surface->width(); ++x) {
      const uint8_t* p = &pixels[(size_t(y) * surface->width() + x) * 4];
      // The bytes are B, G, R, A, and D3DCOLOR_ARGB puts them back in a packed colour.
      D3DCOLOR colour = D3DCOLOR_ARGB(p[3], p[2], p[1], p[0]);
      WritePixel(surface->format(), surface->bits() + size_t(y) * surface->pitch() + x * bytes, colour);
    }
  }
}

// Builds one D3DCOLOR per pixel through PixelAt and uploads the whole surface. GL_BGRA with
// 8_8_8_8_REV reads each 32-bit value with alpha in the high bits, as D3DCOLOR keeps it.
void GlDevice::BackendWriteBack(Surface* surface) {
  ContextScope scope(this);
  if (!scope.ok() || !IsConvertibleColourFormat(surface->format())) return;
  GLuint name = ColourTextureOf(surface);
  std::vector<uint32_t> pixels(size_t(surface->width()) * surface->height());
  for (UINT y = 0; y < surface->height(); ++y)
    for (UINT x = 0; x < surface->width(); ++x) pixels[size_t(y) * surface->width() + x] = surface->PixelAt(x, y);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexSubImage2D(GL_TEXTURE_2D, surface->container() ? GLint(surface->level()) : 0, 0, 0, GLsizei(surface->width()),
                  GLsizei(surface->height()), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
}

void GlDevice::BackendResourceDestroyed(ResourceCore* resource) {
  // GL objects go when a context is next current; the calling thread may not
  // be allowed to take it now.
  if (resource->backend_name == 0) return;
  auto* surface = dynamic_cast<Surface*>(resource);
  if (surface && surface->IsDepthStencil()) {
    dead_renderbuffers_.push_back(resource->backend_name);
    // All ones marks the cached attachment stale, so BindTarget reattaches even if GL hands the
    // same number to a new buffer.
    if (attached_depth_ == resource->backend_name) attached_depth_ = 0xFFFFFFFFu;
  } else {
    dead_textures_.push_back(resource->backend_name);
    if (attached_colour_ == resource->backend_name) attached_colour_ = 0xFFFFFFFFu;
  }
  // Clearing the name makes any later use create a fresh GL object.
  resource->backend_name = 0;
}

}  // namespace

// Makes one adapter per SDL display, sized to its desktop mode or 1024 x 768 where SDL cannot
// report one. The video subsystem started here is quit when the Direct3D object is destroyed.
// Returns null if SDL video fails to start.
IDirect3D8* CreateOpenGLDirect3D8() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  std::vector<AdapterConfig> adapters;
  // SDL reports a negative count on error, so at least one adapter is always made.
  int displays = std::max(1, SDL_GetNumVideoDisplays());
  for (int i = 0; i < displays; ++i) {
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(i, &desktop) != 0) {
      desktop.w = 1024;
      desktop.h = 768;
    }
    AdapterConfig config = StandardAdapter(UINT(desktop.w), UINT(desktop.h));
    const char* name = SDL_GetDisplayName(i);
    config.description = std::string("OpenGL on ") + (name ? name : "display");
    config.driver = "opengl";
    adapters.push_back(config);
  }
  // The factory given to Direct3D builds a GlDevice for each device it is asked for.
  auto* direct3d = new Direct3D(
      std::move(adapters),
      [](Direct3D* owner, UINT adapter, const AdapterConfig& config, HWND focus_window, DWORD flags) -> DeviceBase* {
        return new GlDevice(owner, adapter, config, focus_window, flags);
      });
  direct3d->on_destroy = [] { SDL_QuitSubSystem(SDL_INIT_VIDEO); };
  return direct3d;
}

bool CreateThroughOverride(UINT sdk_version, IDirect3D8** created);

}  // namespace platform::d3d8

// An override gets the first chance at creation. Otherwise only the exact SDK version builds the
// OpenGL implementation, and any other version returns null.
IDirect3D8* Direct3DCreate8(UINT sdk_version) {
  IDirect3D8* created = nullptr;
  if (d3d8::CreateThroughOverride(sdk_version, &created)) return created;
  if (sdk_version != D3D_SDK_VERSION) return nullptr;
  return d3d8::CreateOpenGLDirect3D8();
}
