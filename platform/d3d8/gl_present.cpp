// The OpenGL device's context, its creation, reset and destruction, clears
// and presentation, and the Direct3D object that makes it.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/d3d8/gl_backend.h"
#include "platform/d3d8/gl_device.h"
#include "platform/d3d8/pixel_formats.h"
#include "platform/win32/video_system.h"

namespace platform::d3d8 {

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

GlDevice::ContextScope::~ContextScope() {
  if (ok_ && std::this_thread::get_id() != device_->creator_) {
    device_->ReleaseContext();
    // SDL keeps the current context in thread-local storage that it frees
    // only for its own threads; the engine's threads are not SDL's.
    SDL_TLSCleanup();
  }
}

SDL_Window* GlDevice::window() const {
  HWND hwnd = device_window();
  return hwnd ? hwnd->sdl_window : nullptr;
}

void GlDevice::ReleaseContext() {
  glFlush();
  SDL_GL_MakeCurrent(window(), nullptr);
}

bool GlDevice::ContextIsCurrent() const { return context_ && SDL_GL_GetCurrentContext() == context_; }

HRESULT GlDevice::BackendCreate() {
  SDL_Window* sdl_window = window();
  if (!sdl_window || !(SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_OPENGL)) {
    std::fprintf(stderr, "OpenGL device: the device window is not an OpenGL window\n");
    return D3DERR_NOTAVAILABLE;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  context_ = SDL_GL_CreateContext(sdl_window);
  if (!context_) {
    std::fprintf(stderr, "OpenGL device: no context: %s\n", SDL_GetError());
    return D3DERR_NOTAVAILABLE;
  }
  creator_ = std::this_thread::get_id();
  if (!gl_.Load()) {
    std::fprintf(stderr, "OpenGL device: framebuffer objects, buffer objects or vertex programs are not available\n");
    return D3DERR_NOTAVAILABLE;
  }
  cache_.Forget();
  has_s3tc_ = SDL_GL_ExtensionSupported("GL_EXT_texture_compression_s3tc") == SDL_TRUE;
  gl_.GenFramebuffers(1, &fbo_);
  gl_.GenFramebuffers(1, &present_fbo_);
  glGenTextures(1, &white_texture_);
  cache_.BindTexture(white_texture_);
  const uint32_t white = 0xFFFFFFFFu;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Every unit combines; the point-sprite origin is the lower left.
  for (int unit = 0; unit < kGlUnits; ++unit) {
    cache_.ActiveUnit(unit);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  }
  gl_.PointParameterf(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
  HRESULT result = CreateSwapChainObjects();
  ReleaseContext();
  return result;
}

HRESULT GlDevice::BackendReset() {
  ContextScope scope(this);
  if (!scope.ok()) return D3DERR_DEVICELOST;
  return CreateSwapChainObjects();
}

void GlDevice::BackendDestroy() {
  if (!context_) return;
  {
    ContextScope scope(this);
    if (scope.ok()) {
      FlushDeletions();
      gl_.DeleteFramebuffers(1, &fbo_);
      gl_.DeleteFramebuffers(1, &present_fbo_);
      glDeleteTextures(1, &white_texture_);
      if (sprite_program_) gl_.DeleteProgram(sprite_program_);
    }
  }
  if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window(), nullptr);
  SDL_GL_DeleteContext(context_);
  context_ = nullptr;
}

HRESULT GlDevice::CreateSwapChainObjects() {
  const D3DPRESENT_PARAMETERS& p = present_parameters();
  SDL_Window* sdl_window = window();
  bool full_screen_now = (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (full_screen_now != !p.Windowed)
    SDL_SetWindowFullscreen(sdl_window, p.Windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  bool immediate = p.Windowed || p.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE;
  SDL_GL_SetSwapInterval(immediate ? 0 : 1);

  GLuint colour = ColourTextureOf(back_buffer());
  cache_.BindDrawFramebuffer(present_fbo_);
  gl_.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  attached_colour_ = attached_depth_ = 0;
  BindTarget();
  GLenum status = gl_.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "OpenGL device: incomplete framebuffer 0x%x\n", status);
    return D3DERR_NOTAVAILABLE;
  }
  if (cache_.Changed(GlStateCache::kClearColour, 0xFF000000u)) glClearColor(0, 0, 0, 1);
  if (cache_.ChangedFloat(GlStateCache::kClearDepth, 1.0f)) glClearDepth(1.0);
  if (cache_.Changed(GlStateCache::kDepthMask, 1)) glDepthMask(GL_TRUE);
  if (cache_.Changed(GlStateCache::kColourMask, 0xF)) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  cache_.Enable(GlStateCache::kScissorTest, false);
  glClear(GL_COLOR_BUFFER_BIT | (depth_stencil() ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
  return D3D_OK;
}

void GlDevice::BindTarget() {
  GLuint colour = ColourTextureOf(render_target());
  GLint level = render_target()->container() ? GLint(render_target()->level()) : 0;
  GLuint depth = depth_stencil() ? DepthBufferOf(depth_stencil()) : 0;
  cache_.BindDrawFramebuffer(fbo_);
  if (colour != attached_colour_) {
    gl_.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, level);
    attached_colour_ = colour;
  }
  if (depth != attached_depth_) {
    gl_.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    attached_depth_ = depth;
  }
}

void GlDevice::BackendClear(const RECT& rect, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
  ContextScope scope(this);
  if (!scope.ok()) return;
  BindTarget();
  cache_.Enable(GlStateCache::kScissorTest, true);
  // Row 0 of the target is its top row, so rectangles need no flipping.
  if (cache_.AnyChanged({{GlStateCache::kScissorX, uint32_t(rect.left)},
                         {GlStateCache::kScissorY, uint32_t(rect.top)},
                         {GlStateCache::kScissorWidth, uint32_t(rect.right - rect.left)},
                         {GlStateCache::kScissorHeight, uint32_t(rect.bottom - rect.top)}}))
    glScissor(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    if (cache_.Changed(GlStateCache::kClearColour, colour)) {
      float c[4];
      ColourToFloats(colour, c);
      glClearColor(c[0], c[1], c[2], c[3]);
    }
    if (cache_.Changed(GlStateCache::kColourMask, 0xF)) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    if (cache_.ChangedFloat(GlStateCache::kClearDepth, z)) glClearDepth(z);
    if (cache_.Changed(GlStateCache::kDepthMask, 1)) glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_STENCIL) {
    if (cache_.Changed(GlStateCache::kClearStencil, stencil)) glClearStencil(GLint(stencil));
    if (cache_.Changed(GlStateCache::kStencilWriteMask, 0xFFFFFFFFu)) glStencilMask(0xFFFFFFFFu);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  glClear(mask);
}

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
    int shown_width = int(width * scale + 0.5), shown_height = int(height * scale + 0.5);
    int x = (window_width - shown_width) / 2, y = (window_height - shown_height) / 2;
    cache_.BindDrawFramebuffer(0);
    cache_.Enable(GlStateCache::kScissorTest, false);
    if (cache_.Changed(GlStateCache::kColourMask, 0xF)) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (cache_.Changed(GlStateCache::kClearColour, 0xFF000000u)) glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    cache_.BindReadFramebuffer(present_fbo_);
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
    cache_.BindDrawFramebuffer(fbo_);
  }
  // The creating thread gives the context up here, so another thread may
  // draw the next frame.
  if (SDL_GL_GetCurrentContext() == context_) ReleaseContext();
  return D3D_OK;
}

void GlDevice::BackendEndScene() {
  if (ContextIsCurrent()) ReleaseContext();
}

IDirect3D8* CreateOpenGLDirect3D8() {
  if (!StartVideo()) return nullptr;
  std::vector<AdapterConfig> adapters;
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
  auto* direct3d = new Direct3D(
      std::move(adapters),
      [](Direct3D* owner, UINT adapter, const AdapterConfig& config, HWND focus_window, DWORD flags) -> DeviceBase* {
        return new GlDevice(owner, adapter, config, focus_window, flags);
      });
  direct3d->on_destroy = [] { StopVideo(); };
  return direct3d;
}

bool CreateThroughOverride(UINT sdk_version, IDirect3D8** created);

}  // namespace platform::d3d8

IDirect3D8* Direct3DCreate8(UINT sdk_version) {
  IDirect3D8* created = nullptr;
  if (d3d8::CreateThroughOverride(sdk_version, &created)) return created;
  if (sdk_version != D3D_SDK_VERSION) return nullptr;
  return d3d8::CreateOpenGLDirect3D8();
}
