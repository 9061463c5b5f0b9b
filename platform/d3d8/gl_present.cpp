// The OpenGL device's context, its creation, reset and destruction, clears
// and presentation, and the Direct3D object that makes it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/d3d8/gl_backend.h"
#include "platform/d3d8/gl_copy_swap.h"
#include "platform/d3d8/gl_device.h"
#include "platform/d3d8/pixel_formats.h"
#include "platform/win32/video_system.h"

namespace platform::d3d8 {

GlDevice::ContextScope::ContextScope(GlDevice* device) : device_(device) {
  if (!device->context_) return;
  const std::thread::id me = std::this_thread::get_id();
  if (device->current_on_ == me) {
    ok_ = true;
  } else if (device->current_on_ != std::thread::id()) {
    // Taking a context that is current on another thread fails, and on X it
    // is an error that ends the process: leave it where it is.
    if (!device->warned_) {
      device->warned_ = true;
      std::fprintf(stderr, "OpenGL device: the context is kept by another thread; the device is not shared\n");
    }
  } else if (SDL_GL_MakeCurrent(device->window(), device->context_) == 0) {
    device->current_on_ = me;
    ok_ = true;
  } else if (!device->warned_) {
    device->warned_ = true;
    std::fprintf(stderr, "OpenGL device: context unavailable on this thread: %s\n", SDL_GetError());
  }
  if (ok_) device->FlushDeletions();
}

GlDevice::ContextScope::~ContextScope() {
  const std::thread::id me = std::this_thread::get_id();
  if (!ok_ || device_->keeper_ == me) return;
  device_->ReleaseContext();
  // SDL keeps the current context in thread-local storage that it frees
  // only for its own threads; the engine's threads are not SDL's.
  if (me != device_->creator_) SDL_TLSCleanup();
}

SDL_Window* GlDevice::window() const {
  HWND hwnd = device_window();
  return hwnd ? hwnd->sdl_window : nullptr;
}

void GlDevice::ReleaseContext() {
  if (current_on_ != std::this_thread::get_id()) return;
  // Making no context current flushes the one given up.
  SDL_GL_MakeCurrent(window(), nullptr);
  current_on_ = std::thread::id();
}

void GlDevice::BackendShareBetweenThreads(bool shared) {
  if (shared) {
    keeper_ = std::thread::id();
    ReleaseContext();
  } else {
    keeper_ = std::this_thread::get_id();
  }
}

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
  creator_ = keeper_ = current_on_ = std::this_thread::get_id();
  if (!gl_.Load()) {
    std::fprintf(stderr, "OpenGL device: framebuffer objects, buffer objects or vertex programs are not available\n");
    return D3DERR_NOTAVAILABLE;
  }
  cache_.Forget();
  has_s3tc_ = SDL_GL_ExtensionSupported("GL_EXT_texture_compression_s3tc") == SDL_TRUE;
  gl_.GenFramebuffers(1, &fbo_);
  gl_.GenFramebuffers(1, &present_fbo_);
  gl_.GenFramebuffers(2, copy_fbos_);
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
  drawing_to_window_ = false;
  window_formats_match_ = WindowFormatsMatch();
  return CreateSwapChainObjects();
}

HRESULT GlDevice::BackendReset() {
  back_buffer_kept_ = false;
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
      gl_.DeleteFramebuffers(2, copy_fbos_);
      glDeleteTextures(1, &white_texture_);
      if (sprite_program_) gl_.DeleteProgram(sprite_program_);
    }
  }
  ReleaseContext();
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

  attached_colour_ = attached_depth_ = 0;
  DrawToWindow(false);
  UpdateWindowTarget();
  // The off-screen target must be complete when this frame goes there; off-
  // screen buffers made before are cleared again.
  const Surface* depth = auto_depth_stencil();
  const bool made_before = back_buffer()->backend_name != 0 || (depth && depth->backend_name != 0);
  if ((!back_buffer_in_window_ || made_before) && !PrepareOffScreenBuffers(true)) return D3DERR_NOTAVAILABLE;
  if (back_buffer_in_window_) {
    SetWholeClearStates();
    cache_.BindDrawFramebuffer(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Cleared whole just now: nothing kept back for it is left.
    ForgetKeptDepthClear(0);
  }
  return D3D_OK;
}

void GlDevice::SetWholeClearStates() {
  if (cache_.Changed(GlStateCache::kClearColour, 0xFF000000u)) glClearColor(0, 0, 0, 1);
  if (cache_.ChangedFloat(GlStateCache::kClearDepth, 1.0f)) glClearDepth(1.0);
  if (cache_.Changed(GlStateCache::kDepthMask, 1)) glDepthMask(GL_TRUE);
  if (cache_.Changed(GlStateCache::kColourMask, 0xF)) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  cache_.Enable(GlStateCache::kScissorTest, false);
}

bool GlDevice::PrepareOffScreenBuffers(bool clear_all) {
  Surface* depth_surface = auto_depth_stencil();
  const bool new_colour = back_buffer()->backend_name == 0;
  const bool new_depth = depth_surface && depth_surface->backend_name == 0;
  if (!clear_all && !new_colour && !new_depth) return true;
  const GLuint colour = ColourTextureOf(back_buffer());
  if (new_colour) {
    cache_.BindDrawFramebuffer(present_fbo_);
    gl_.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  }
  const GLuint depth = depth_surface ? DepthBufferOf(depth_surface) : 0;
  cache_.BindDrawFramebuffer(fbo_);
  if (attached_colour_ != colour) {
    gl_.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    attached_colour_ = colour;
  }
  if (attached_depth_ != depth) {
    gl_.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    attached_depth_ = depth;
  }
  const GLenum status = gl_.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "OpenGL device: incomplete framebuffer 0x%x\n", status);
    return false;
  }
  SetWholeClearStates();
  const bool clear_depth = depth && (clear_all || new_depth);
  glClear((clear_all || new_colour ? GL_COLOR_BUFFER_BIT : 0) |
          (clear_depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
  // Cleared whole just now: nothing kept back for it is left.
  if (clear_depth) ForgetKeptDepthClear(depth);
  return true;
}

bool GlDevice::WindowFormatsMatch() const {
  int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, double_buffer = 0;
  SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
  SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green);
  SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue);
  SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alpha);
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
  SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
  SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &double_buffer);
  // A single-buffered window would show frames half drawn; SDL's offscreen
  // driver has one buffer but shows nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool unseen = driver && std::strcmp(driver, "offscreen") == 0;
  // The off-screen depth buffers are 24-bit depth with 8-bit stencil.
  return red == 8 && green == 8 && blue == 8 && depth == 24 && stencil == 8 && (double_buffer == 1 || unseen) &&
         (alpha == 0 || alpha == 8);
}

void GlDevice::UpdateWindowTarget() {
  back_buffer_in_window_ = false;
  if (!window_formats_match_) return;
  const D3DFORMAT format = back_buffer()->format();
  int alpha = 0;
  SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alpha);
  if (format != D3DFMT_X8R8G8B8 && !(format == D3DFMT_A8R8G8B8 && alpha == 8)) return;
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window(), &width, &height);
  if (UINT(width) != back_buffer()->width() || UINT(height) != back_buffer()->height()) return;
  // The window system may not have resized the drawable yet (or ever: SDL's
  // offscreen surfaces keep their first size): its far corner must be there.
  if (width != probed_width_ || height != probed_height_) {
    probed_width_ = width;
    probed_height_ = height;
    probes_left_ = kWindowProbes;
    window_size_confirmed_ = false;
  }
  if (!window_size_confirmed_ && probes_left_ > 0) {
    --probes_left_;
    window_size_confirmed_ = WindowHasPixel(width - 1, height - 1);
  }
  back_buffer_in_window_ = window_size_confirmed_;
}

// A read of a pixel outside the window's surface is clipped away and leaves
// the memory as it was: two reads into different fillings tell.
bool GlDevice::WindowHasPixel(int x, int y) {
  cache_.BindReadFramebuffer(0);
  for (uint32_t filling : {0x5A5A5A5Au, 0xA5A5A5A5u}) {
    uint32_t pixel = filling;
    glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
    if (pixel != filling) return true;
  }
  return false;
}

void GlDevice::DrawToWindow(bool window) {
  if (window == drawing_to_window_) return;
  drawing_to_window_ = window;
  // Texture row 0 is the top row: on the flipped window it starts at the top.
  gl_.PointParameterf(GL_POINT_SPRITE_COORD_ORIGIN, window ? GL_UPPER_LEFT : GL_LOWER_LEFT);
}

GLint GlDevice::TargetRowOf(LONG top, LONG bottom) const {
  if (!drawing_to_window_) return GLint(top);
  return GLint(LONG(back_buffer()->height()) - bottom);
}

void GlDevice::BindTarget() {
  const bool window = back_buffer_in_window_ && render_target() == back_buffer() &&
                      (!depth_stencil() || depth_stencil() == auto_depth_stencil());
  DrawToWindow(window);
  if (window) {
    cache_.BindDrawFramebuffer(0);
  } else {
    BindOffScreenTarget();
    if (Texture* texture = render_target()->container()) texture->backend_drawn = true;
  }
}

void GlDevice::BindOffScreenTarget() {
  const Surface* depth_surface = depth_stencil();
  if (render_target() == back_buffer() || (depth_surface && depth_surface == auto_depth_stencil()))
    PrepareOffScreenBuffers(false);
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

bool GlDevice::CoversDepthStencil(const RECT& rect) const {
  const Surface* depth = depth_stencil();
  return depth && rect.left <= 0 && rect.top <= 0 && rect.right >= LONG(depth->width()) &&
         rect.bottom >= LONG(depth->height());
}

void GlDevice::KeepDepthClear(DWORD flags, float z, DWORD stencil) {
  const GLuint buffer = BoundDepthBuffer();
  const LONG width = LONG(depth_stencil()->width()), height = LONG(depth_stencil()->height());
  auto kept = std::find_if(kept_depth_clears_.begin(), kept_depth_clears_.end(),
                           [buffer](const KeptDepthClear& k) { return k.buffer() == buffer; });
  if (kept == kept_depth_clears_.end()) {
    kept_depth_clears_.emplace_back(buffer, width, height, flags, z, stencil);
    NoteStencilClear(flags, stencil, true);
    return;
  }
  // A clear of parts this one leaves alone waits still: the cells it has
  // not reached get it now.
  if (!kept->done() && (kept->flags() & ~flags) != 0) ApplyKeptDepthClear(nullptr);
  kept->Start(width, height, flags, z, stencil);
  NoteStencilClear(flags, stencil, true);
}

// Done entries stay, so that each frame's clear reuses their cells.
void GlDevice::ApplyKeptDepthClear(const DrawRequest* under) {
  if (kept_depth_clears_.empty() || !depth_stencil()) return;
  const GLuint buffer = BoundDepthBuffer();
  auto kept = std::find_if(kept_depth_clears_.begin(), kept_depth_clears_.end(),
                           [buffer](const KeptDepthClear& k) { return k.buffer() == buffer; });
  if (kept == kept_depth_clears_.end() || kept->done()) return;
  if (under && ScreenRectsOf(*under, &clear_rects_)) {
    for (const RECT& rect : clear_rects_) kept->Want(rect);
  } else {
    kept->WantAll();
  }
  kept->Take(&clear_rects_);
  if (clear_rects_.empty()) return;
  const GLbitfield mask = SetDepthStencilClear(kept->flags(), kept->z(), kept->stencil());
  for (const RECT& rect : clear_rects_) {
    SetScissor(rect);
    glClear(mask);
    depth_stencil_pixels_cleared_ += int64_t(rect.right - rect.left) * (rect.bottom - rect.top);
  }
}

void GlDevice::ForgetKeptDepthClear(GLuint buffer) {
  kept_depth_clears_.erase(std::remove_if(kept_depth_clears_.begin(), kept_depth_clears_.end(),
                                          [buffer](const KeptDepthClear& k) { return k.buffer() == buffer; }),
                           kept_depth_clears_.end());
}

void GlDevice::SetScissor(const RECT& rect) {
  cache_.Enable(GlStateCache::kScissorTest, true);
  const GLint row = TargetRowOf(rect.top, rect.bottom);
  if (cache_.AnyChanged({{GlStateCache::kScissorX, uint32_t(rect.left)},
                         {GlStateCache::kScissorY, uint32_t(row)},
                         {GlStateCache::kScissorWidth, uint32_t(rect.right - rect.left)},
                         {GlStateCache::kScissorHeight, uint32_t(rect.bottom - rect.top)}}))
    glScissor(rect.left, row, rect.right - rect.left, rect.bottom - rect.top);
}

GLbitfield GlDevice::SetDepthStencilClear(DWORD flags, float z, DWORD stencil) {
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_ZBUFFER) {
    if (cache_.ChangedFloat(GlStateCache::kClearDepth, z)) glClearDepth(z);
    if (cache_.Changed(GlStateCache::kDepthMask, 1)) glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
    // Every GL depth buffer here holds stencil bits beside the depth. Where
    // they all hold one value (or none yet), they are cleared to it again
    // with the depth: a plain fill, where clearing the depth alone reads and
    // rewrites every pixel on the software rasteriser.
    if (!(flags & D3DCLEAR_STENCIL) && depth_stencil()->backend_stencil_uniform) {
      flags |= D3DCLEAR_STENCIL;
      stencil = depth_stencil()->backend_stencil_value;
    }
  }
  if (flags & D3DCLEAR_STENCIL) {
    if (cache_.Changed(GlStateCache::kClearStencil, stencil)) glClearStencil(GLint(stencil));
    if (cache_.Changed(GlStateCache::kStencilWriteMask, 0xFFFFFFFFu)) glStencilMask(0xFFFFFFFFu);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  return mask;
}

// Whether every stencil bit of the depth buffer holds one value, at the
// moment a clear is asked for (a whole clear kept back counts from then: the
// cells it has not reached yet get its value when they are cleared).
void GlDevice::NoteStencilClear(DWORD flags, DWORD stencil, bool whole) {
  if (!(flags & D3DCLEAR_STENCIL)) return;
  Surface* surface = depth_stencil();
  if (whole) {
    surface->backend_stencil_uniform = true;
    surface->backend_stencil_value = stencil;
  } else if (stencil != surface->backend_stencil_value) {
    surface->backend_stencil_uniform = false;
  }
}

void GlDevice::BackendClear(const RECT& rect, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
  ContextScope scope(this);
  if (!scope.ok()) return;
  BindTarget();
  const DWORD depth_flags = flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
  if (depth_flags && CoversDepthStencil(rect)) {
    KeepDepthClear(depth_flags, z, stencil);
    flags &= ~depth_flags;
    if (!flags) return;
  } else if (depth_flags) {
    ApplyKeptDepthClear(nullptr);  // the part cleared now goes over it
  }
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
  const GLbitfield depth_mask = SetDepthStencilClear(flags, z, stencil);
  NoteStencilClear(flags, stencil, false);
  if (!BackBufferClipped()) {
    SetScissor(rect);
    glClear(mask | depth_mask);
    if (depth_mask) depth_stencil_pixels_cleared_ += int64_t(rect.right - rect.left) * (rect.bottom - rect.top);
    return;
  }
  for (const RECT& clip : clip_rects()) {
    const RECT part{std::max(rect.left, clip.left), std::max(rect.top, clip.top), std::min(rect.right, clip.right),
                    std::min(rect.bottom, clip.bottom)};
    if (part.left >= part.right || part.top >= part.bottom) continue;
    SetScissor(part);
    glClear(mask | depth_mask);
    if (depth_mask) depth_stencil_pixels_cleared_ += int64_t(part.right - part.left) * (part.bottom - part.top);
  }
}

// A copy between targets is a framebuffer blit, pixel for pixel: on the
// software rasteriser a plain copy of rows, where drawing the same picture
// as a textured quad would shade every pixel. The window's rows run bottom
// up, a texture's top row first: a copy between the two turns over.
void GlDevice::BackendCopyRect(Surface* source, const RECT& rect, Surface* destination, POINT to) {
  ContextScope scope(this);
  if (!scope.ok()) return;
  if (!back_buffer_in_window_ && (source == back_buffer() || destination == back_buffer()))
    PrepareOffScreenBuffers(false);
  const GLint width = rect.right - rect.left, height = rect.bottom - rect.top;
  struct Side {
    GLint y0, y1;
    bool bottom_up;
  };
  auto bind = [&](Surface* surface, GLenum binding, GLuint fbo, LONG top) {
    const GLint rows = GLint(surface->height());
    if (surface == back_buffer() && back_buffer_in_window_) {
      binding == GL_READ_FRAMEBUFFER ? cache_.BindReadFramebuffer(0) : cache_.BindDrawFramebuffer(0);
      return Side{rows - top - height, rows - top, true};
    }
    binding == GL_READ_FRAMEBUFFER ? cache_.BindReadFramebuffer(fbo) : cache_.BindDrawFramebuffer(fbo);
    const GLint level = surface->container() ? GLint(surface->level()) : 0;
    gl_.FramebufferTexture2D(binding, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ColourTextureOf(surface), level);
    if (binding == GL_DRAW_FRAMEBUFFER && surface->container()) surface->container()->backend_drawn = true;
    return Side{GLint(top), GLint(top) + height, false};
  };
  const Side from = bind(source, GL_READ_FRAMEBUFFER, copy_fbos_[0], rect.top);
  const Side into = bind(destination, GL_DRAW_FRAMEBUFFER, copy_fbos_[1], to.y);
  cache_.Enable(GlStateCache::kScissorTest, false);
  if (cache_.Changed(GlStateCache::kColourMask, 0xF)) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const bool turn = from.bottom_up != into.bottom_up;
  gl_.BlitFramebuffer(rect.left, from.y0, rect.right, from.y1, to.x, turn ? into.y1 : into.y0, to.x + width,
                      turn ? into.y0 : into.y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // An attachment would keep a texture released later alive in GL.
  if (!from.bottom_up) gl_.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  if (!into.bottom_up) gl_.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

// The back buffer's framebuffer object scaled into the window keeping the
// aspect ratio; the bars stay black.
void GlDevice::PresentThroughBlit(SDL_Window* sdl_window) {
  PrepareOffScreenBuffers(false);
  int window_width = 0, window_height = 0;
  SDL_GL_GetDrawableSize(sdl_window, &window_width, &window_height);
  int width = int(back_buffer()->width()), height = int(back_buffer()->height());
  double scale = std::min(double(window_width) / width, double(window_height) / height);
  int shown_width = int(width * scale + 0.5), shown_height = int(height * scale + 0.5);
  int x = (window_width - shown_width) / 2, y = (window_height - shown_height) / 2;
  cache_.BindDrawFramebuffer(0);
  cache_.Enable(GlStateCache::kScissorTest, false);
  if (cache_.Changed(GlStateCache::kColourMask, 0xF)) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Bars only where the picture does not cover the window.
  if (shown_width != window_width || shown_height != window_height) {
    if (cache_.Changed(GlStateCache::kClearColour, 0xFF000000u)) glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  cache_.BindReadFramebuffer(present_fbo_);
  // Row 0 of the back buffer is the top row: it goes to the window's top.
  gl_.BlitFramebuffer(0, 0, width, height, x, y + shown_height, x + shown_width, y, GL_COLOR_BUFFER_BIT,
                      scale == 1.0 ? GL_NEAREST : GL_LINEAR);
}

HRESULT GlDevice::BackendPresent() {
  ContextScope scope(this);
  if (!scope.ok()) return D3D_OK;
  SDL_Window* sdl_window = window();
  const bool in_window = back_buffer_in_window_;
  const D3DPRESENT_PARAMETERS& p = present_parameters();
  // A windowed copy swap shows the window's back buffer by copying it, so
  // that it keeps its pixels; windowed frames wait for no refresh anyway.
  const bool copy_swap =
      p.Windowed && (p.SwapEffect == D3DSWAPEFFECT_COPY || p.SwapEffect == D3DSWAPEFFECT_COPY_VSYNC);
  bool kept = !in_window;
  if (!in_window) {
    PresentThroughBlit(sdl_window);
    SDL_GL_SwapWindow(sdl_window);
  } else if (copy_swap && ShowBackBufferByCopy(int(back_buffer()->width()), int(back_buffer()->height()), PresentPart())) {
    kept = true;
  } else {
    SDL_GL_SwapWindow(sdl_window);
  }
  // The point-sprite program is compiled at the device's second frame, not
  // at a race's first, whose particles would wait for the compiler; nor at
  // the device's creation, where a device made only to read the capabilities
  // would compile it too, or before its first frame is shown.
  if (frames_presented_ < 2 && ++frames_presented_ == 2) CreateSpriteProgram();
  // A GL error means a state or format was mapped wrongly; say so once.
  GLenum error = glGetError();
  if (error != GL_NO_ERROR && !warned_) {
    warned_ = true;
    std::fprintf(stderr, "OpenGL device: GL error 0x%x in the frame\n", error);
  }
  // The window may have changed size: the next frame goes where it fits.
  UpdateWindowTarget();
  // The next frame draws where this one did, or into a buffer it never drew.
  back_buffer_kept_ = kept && back_buffer_in_window_ == in_window;
  return D3D_OK;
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
