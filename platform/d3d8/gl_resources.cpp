// The OpenGL device's copies of resources: textures and render targets,
// depth buffers, and buffer objects for vertex and index buffers, uploaded
// from the resources' CPU copies; read-back of render targets; deletion.
#include <vector>

#include "platform/d3d8/gl_backend.h"
#include "platform/d3d8/pixel_formats.h"

namespace platform::d3d8 {

namespace {

bool IsBuffer(ResourceCore* resource) {
  return dynamic_cast<VertexBuffer*>(resource) != nullptr || dynamic_cast<IndexBuffer*>(resource) != nullptr;
}

}  // namespace

void GlDevice::FlushDeletions() {
  if (!dead_textures_.empty()) {
    glDeleteTextures(GLsizei(dead_textures_.size()), dead_textures_.data());
    cache_.ForgetTextures();
  }
  if (!dead_renderbuffers_.empty())
    gl_.DeleteRenderbuffers(GLsizei(dead_renderbuffers_.size()), dead_renderbuffers_.data());
  if (!dead_buffers_.empty()) {
    gl_.DeleteBuffers(GLsizei(dead_buffers_.size()), dead_buffers_.data());
    // GL unbinds deleted buffers from the arrays that use them.
    cache_.ForgetBuffers();
  }
  dead_textures_.clear();
  dead_renderbuffers_.clear();
  dead_buffers_.clear();
}

void GlDevice::BackendResourceDestroyed(ResourceCore* resource) {
  // GL objects go when a context is next current; the calling thread may not
  // be allowed to take it now.
  if (resource->backend_name == 0) return;
  auto* surface = dynamic_cast<Surface*>(resource);
  if (surface && surface->IsDepthStencil()) {
    dead_renderbuffers_.push_back(resource->backend_name);
    ForgetKeptDepthClear(resource->backend_name);
    if (attached_depth_ == resource->backend_name) attached_depth_ = 0xFFFFFFFFu;
  } else if (IsBuffer(resource)) {
    dead_buffers_.push_back(resource->backend_name);
  } else {
    dead_textures_.push_back(resource->backend_name);
    if (attached_colour_ == resource->backend_name) attached_colour_ = 0xFFFFFFFFu;
    if (resource->backend_sample_name != 0) dead_textures_.push_back(resource->backend_sample_name);
    resource->backend_sample_name = 0;
  }
  resource->backend_name = 0;
}

// ---- Textures and render targets ----------------------------------------------

namespace {

// The bound texture, a target's colour, reads alpha 1 where its format has
// none but its storage does.
void SampleUnusedAlphaAsOne(D3DFORMAT format) {
  if (TargetStoresUnusedAlpha(format)) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
}

}  // namespace

GLuint GlDevice::ColourTextureOf(Surface* surface) {
  if (Texture* texture = surface->container()) {
    EnsureTexture(texture);
    return texture->backend_name;
  }
  if (surface->backend_name == 0) {
    glGenTextures(1, &surface->backend_name);
    cache_.BindTexture(surface->backend_name);
    glTexImage2D(GL_TEXTURE_2D, 0, TargetInternalFormat(surface->format()), GLsizei(surface->width()),
                 GLsizei(surface->height()), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    SampleUnusedAlphaAsOne(surface->format());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    surface->backend_dirty = false;
  }
  return surface->backend_name;
}

GLuint GlDevice::DepthBufferOf(Surface* surface) {
  if (surface->backend_name == 0) {
    gl_.GenRenderbuffers(1, &surface->backend_name);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, surface->backend_name);
    gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(surface->width()),
                            GLsizei(surface->height()));
  }
  return surface->backend_name;
}

// A render-target texture is sampled from a copy taken when drawing into it
// ends. The software rasteriser keeps a finished pass's target referenced
// until it reuses that pass's memory, and sampling a texture so referenced
// splits the frame being drawn in two; a copy is never a target. A real GPU
// copies the small picture for next to nothing. The copy is first made when
// a draw first samples the target: a target only copied from (the menus'
// picture, the size of the screen) never has one.
void GlDevice::BackendRenderTargetLeft(Surface* previous) {
  Texture* texture = previous ? previous->container() : nullptr;
  if (!texture || !texture->backend_drawn || texture->backend_sample_name == 0) return;
  ContextScope scope(this);
  if (scope.ok()) CopyForSampling(texture);
}

void GlDevice::CopyForSampling(Texture* texture) {
  if (!gl_.CopyImageSubData || texture->level_count() != 1 || texture->backend_name == 0) return;
  if (texture->backend_sample_name == 0) {
    glGenTextures(1, &texture->backend_sample_name);
    cache_.BindTexture(texture->backend_sample_name);
    glTexImage2D(GL_TEXTURE_2D, 0, TargetInternalFormat(texture->format()), GLsizei(texture->width()),
                 GLsizei(texture->height()), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    SampleUnusedAlphaAsOne(texture->format());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    texture->backend_sampler = ~uint64_t(0);  // its sampling parameters are still to be given
  }
  gl_.CopyImageSubData(texture->backend_name, GL_TEXTURE_2D, 0, 0, 0, 0, texture->backend_sample_name, GL_TEXTURE_2D,
                       0, 0, 0, 0, GLsizei(texture->width()), GLsizei(texture->height()), 1);
  texture->backend_drawn = false;
}

// The GL texture a draw samples for a texture: a render target's copy once
// it has one, brought up to date first if the target was drawn into since.
GLuint GlDevice::SampledTextureOf(Texture* texture) {
  EnsureTexture(texture);
  if (!texture->IsRenderTarget()) return texture->backend_name;
  if (texture->backend_drawn && render_target()->container() != texture) CopyForSampling(texture);
  return texture->backend_sample_name != 0 ? texture->backend_sample_name : texture->backend_name;
}

void GlDevice::EnsureTexture(Texture* texture) {
  bool created = texture->backend_name == 0;
  if (!created && (!texture->backend_dirty || texture->IsRenderTarget())) return;
  if (created) {
    glGenTextures(1, &texture->backend_name);
    cache_.BindTexture(texture->backend_name);
    texture->backend_sampler = ~uint64_t(0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(texture->level_count() - 1));
    if (texture->IsRenderTarget()) {
      glTexImage2D(GL_TEXTURE_2D, 0, TargetInternalFormat(texture->format()), GLsizei(texture->width()),
                   GLsizei(texture->height()), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      SampleUnusedAlphaAsOne(texture->format());
      texture->backend_dirty = false;
    }
  }
  if (!texture->backend_dirty || texture->IsRenderTarget()) return;
  cache_.BindTexture(texture->backend_name);
  bool all_uploaded = true, all_exact = true;
  for (UINT i = 0; i < texture->level_count(); ++i) {
    Surface* level = texture->level(i);
    if (level->locked()) {
      all_uploaded = false;
      continue;
    }
    if ((created || level->backend_dirty) && !UploadLevel(level)) all_exact = false;
  }
  texture->backend_dirty = !all_uploaded;
  if (all_uploaded && all_exact) DropUploadedCopies(texture);
}

namespace {

// Formats whose texels GL gives back bit for bit as they were uploaded (the
// pixel type read is the one written, and the internal format holds every
// bit of it). Formats with unused bits read them back set; block formats
// are not read back.
bool ReadsBackExactly(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_V8U8:
      return true;
    default:
      return false;
  }
}

}  // namespace

// A managed texture is drawn from GL's copy: the CPU copy of its levels,
// as large again, is not needed until the texture is next locked, which
// reads the level back (BackendRestoreCpuCopy). Rows must be packed as GL
// packs them (to 4 bytes).
void GlDevice::DropUploadedCopies(Texture* texture) {
  if (texture->pool() != D3DPOOL_MANAGED || !ReadsBackExactly(texture->format())) return;
  for (UINT i = 0; i < texture->level_count(); ++i) {
    const Surface* level = texture->level(i);
    if (level->pitch() != ((RowBytes(level->format(), level->width()) + 3) & ~3u)) return;
  }
  for (UINT i = 0; i < texture->level_count(); ++i) texture->level(i)->DropCpuCopy();
}

bool GlDevice::BackendRestoreCpuCopy(Surface* level) {
  Texture* texture = level->container();
  GlFormat format;
  if (!texture || texture->backend_name == 0 || !GlFormatOf(level->format(), &format)) return false;
  ContextScope scope(this);
  if (!scope.ok()) return false;
  cache_.BindTexture(texture->backend_name);
  glGetTexImage(GL_TEXTURE_2D, GLint(level->level()), format.format, format.type, level->RestoreCpuCopy());
  return true;
}

bool GlDevice::UploadLevel(Surface* level) {
  GLint index = GLint(level->level());
  GLsizei width = GLsizei(level->width()), height = GLsizei(level->height());
  if (level->format() == D3DFMT_DXT1) {
    if (has_s3tc_) {
      gl_.CompressedTexImage2D(GL_TEXTURE_2D, index, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, width, height, 0,
                               GLsizei(level->byte_size()), level->bits());
    } else {
      std::vector<D3DCOLOR> pixels(size_t(width) * height);
      DecodeDxt1(level->bits(), level->pitch(), level->width(), level->height(), pixels.data());
      glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                   pixels.data());
    }
  } else {
    GlFormat format;
    if (!GlFormatOf(level->format(), &format)) return false;
    // Rows are padded to 4 bytes, which is GL's unpack alignment.
    glTexImage2D(GL_TEXTURE_2D, index, format.internal, width, height, 0, format.format, format.type, level->bits());
  }
  level->backend_dirty = false;
  return true;
}

// The sampling parameters of a stage, packed: magnification, minification
// with mip filter, the two address modes and the border colour.
void GlDevice::ApplySampler(Texture* texture, DWORD stage) {
  bool mipmapped = texture->level_count() > 1 && !texture->IsRenderTarget();
  DWORD mag = stage_state(stage, D3DTSS_MAGFILTER), min = stage_state(stage, D3DTSS_MINFILTER);
  DWORD mip = mipmapped ? stage_state(stage, D3DTSS_MIPFILTER) : D3DTEXF_NONE;
  bool min_linear = min >= D3DTEXF_LINEAR;
  GLint min_filter = min_linear ? GL_LINEAR : GL_NEAREST;
  if (mip == D3DTEXF_POINT) min_filter = min_linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (mip >= D3DTEXF_LINEAR) min_filter = min_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  GLint mag_filter = mag >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
  GLenum wrap_s = AddressMode(stage_state(stage, D3DTSS_ADDRESSU));
  GLenum wrap_t = AddressMode(stage_state(stage, D3DTSS_ADDRESSV));
  DWORD border = stage_state(stage, D3DTSS_BORDERCOLOR);
  uint64_t min_code = min_filter >= GL_NEAREST_MIPMAP_NEAREST ? 2 + (min_filter - GL_NEAREST_MIPMAP_NEAREST)
                                                               : min_filter - GL_NEAREST;
  uint64_t key = uint64_t(mag_filter == GL_LINEAR) | min_code << 1 |
                 uint64_t(stage_state(stage, D3DTSS_ADDRESSU) & 0xFF) << 8 |
                 uint64_t(stage_state(stage, D3DTSS_ADDRESSV) & 0xFF) << 16 | uint64_t(border) << 32;
  if (key == texture->backend_sampler) return;
  texture->backend_sampler = key;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap_s));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap_t));
  float colour[4];
  ColourToFloats(border, colour);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
}

void GlDevice::BackendReadBack(Surface* surface) {
  ContextScope scope(this);
  if (!scope.ok() || !IsConvertibleColourFormat(surface->format())) return;
  if (surface == back_buffer() && !back_buffer_in_window_) PrepareOffScreenBuffers(false);
  std::vector<uint8_t> pixels(size_t(surface->width()) * surface->height() * 4);
  // The window's rows run bottom up; a texture's are stored top row first.
  bool bottom_up = false;
  if (surface == back_buffer() && back_buffer_in_window_) {
    cache_.BindReadFramebuffer(0);
    glReadPixels(0, 0, GLsizei(surface->width()), GLsizei(surface->height()), GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels.data());
    bottom_up = true;
  } else {
    GLuint name = surface->container() ? surface->container()->backend_name : surface->backend_name;
    if (name == 0) return;  // never drawn: the CPU copy is current
    cache_.BindTexture(name);
    glGetTexImage(GL_TEXTURE_2D, surface->container() ? GLint(surface->level()) : 0, GL_BGRA, GL_UNSIGNED_BYTE,
                  pixels.data());
  }
  UINT bytes = FormatBytesPerPixel(surface->format());
  for (UINT y = 0; y < surface->height(); ++y) {
    const UINT row = bottom_up ? surface->height() - 1 - y : y;
    for (UINT x = 0; x < surface->width(); ++x) {
      const uint8_t* p = &pixels[(size_t(row) * surface->width() + x) * 4];
      D3DCOLOR colour = D3DCOLOR_ARGB(p[3], p[2], p[1], p[0]);
      WritePixel(surface->format(), surface->bits() + size_t(y) * surface->pitch() + x * bytes, colour);
    }
  }
}

void GlDevice::BackendWriteBack(Surface* surface) {
  ContextScope scope(this);
  if (!scope.ok() || !IsConvertibleColourFormat(surface->format())) return;
  if (surface == back_buffer()) PrepareOffScreenBuffers(false);
  GLuint name = ColourTextureOf(surface);
  std::vector<uint32_t> pixels(size_t(surface->width()) * surface->height());
  for (UINT y = 0; y < surface->height(); ++y)
    for (UINT x = 0; x < surface->width(); ++x) pixels[size_t(y) * surface->width() + x] = surface->PixelAt(x, y);
  cache_.BindTexture(name);
  glTexSubImage2D(GL_TEXTURE_2D, surface->container() ? GLint(surface->level()) : 0, 0, 0, GLsizei(surface->width()),
                  GLsizei(surface->height()), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
  if (surface == back_buffer() && back_buffer_in_window_) {
    // The back buffer lives in the window: the pixels go there, turned over.
    const GLint width = GLint(surface->width()), height = GLint(surface->height());
    cache_.BindDrawFramebuffer(0);
    cache_.BindReadFramebuffer(present_fbo_);
    cache_.Enable(GlStateCache::kScissorTest, false);
    if (cache_.Changed(GlStateCache::kColourMask, 0xF)) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.BlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
}

// ---- Vertex and index buffers ---------------------------------------------------

GLuint GlDevice::ResidentBuffer(ResourceCore* buffer, const uint8_t* data, UINT size, GLenum target) {
  if (buffer->backend_name == 0) {
    gl_.GenBuffers(1, &buffer->backend_name);
    if (target == GL_ARRAY_BUFFER)
      cache_.BindArrayBuffer(buffer->backend_name);
    else
      cache_.BindElementBuffer(buffer->backend_name);
    bool rewritten = buffer->pool() != D3DPOOL_MANAGED || (buffer->usage() & D3DUSAGE_DYNAMIC);
    gl_.BufferData(target, GLsizeiptr(size), data, rewritten ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    buffer->backend_dirty_begin = buffer->backend_dirty_end = 0;
  } else if (buffer->backend_dirty_begin < buffer->backend_dirty_end) {
    UploadBufferRange(buffer, data, target);
  }
  buffer->backend_dirty = false;
  return buffer->backend_name;
}

void GlDevice::UploadBufferRange(ResourceCore* buffer, const uint8_t* data, GLenum target) {
  if (target == GL_ARRAY_BUFFER)
    cache_.BindArrayBuffer(buffer->backend_name);
  else
    cache_.BindElementBuffer(buffer->backend_name);
  UINT begin = buffer->backend_dirty_begin, end = buffer->backend_dirty_end;
  UINT size = target == GL_ARRAY_BUFFER ? static_cast<VertexBuffer*>(buffer)->size()
                                        : static_cast<IndexBuffer*>(buffer)->size();
  if (begin == 0 && end >= size) {
    // The whole buffer: new storage, so draws still reading the old contents
    // need not be waited for.
    bool rewritten = buffer->pool() != D3DPOOL_MANAGED || (buffer->usage() & D3DUSAGE_DYNAMIC);
    gl_.BufferData(target, GLsizeiptr(size), data, rewritten ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  } else {
    gl_.BufferSubData(target, GLintptr(begin), GLsizeiptr(end - begin), data + begin);
  }
  buffer->backend_dirty_begin = buffer->backend_dirty_end = 0;
}

void GlDevice::BackendBufferUnlocked(ResourceCore* buffer, UINT begin, UINT end) {
  if (begin >= end) return;
  if (buffer->backend_dirty_begin < buffer->backend_dirty_end) {
    buffer->backend_dirty_begin = std::min(buffer->backend_dirty_begin, begin);
    buffer->backend_dirty_end = std::max(buffer->backend_dirty_end, end);
  } else {
    buffer->backend_dirty_begin = begin;
    buffer->backend_dirty_end = end;
  }
  // A buffer GL has not seen yet is made whole at its first draw. Otherwise
  // the range goes up now when this thread has the context, else at the next
  // draw that reads the buffer.
  if (buffer->backend_name == 0 || !ContextIsCurrent()) return;
  if (auto* vertices = dynamic_cast<VertexBuffer*>(buffer))
    UploadBufferRange(buffer, vertices->data(), GL_ARRAY_BUFFER);
  else if (auto* indices = dynamic_cast<IndexBuffer*>(buffer))
    UploadBufferRange(buffer, indices->data(), GL_ELEMENT_ARRAY_BUFFER);
}

}  // namespace platform::d3d8
