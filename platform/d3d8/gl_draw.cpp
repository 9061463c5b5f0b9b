// Drawing on the OpenGL device. GL reads the Direct3D vertex layout as it
// stands, with strides and offsets, from the device's buffer objects or from
// user memory; only what fixed-function GL cannot take is converted on the
// CPU into reused scratch arrays: pre-transformed positions and blended
// vertices. 16-bit indices are drawn as 16-bit. Sized point sprites of one
// draw go in one call through a small vertex program that scales each
// vertex's size by its distance. Nothing is allocated once the scratch arrays
// have grown.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d8/gl_backend.h"

namespace platform::d3d8 {

namespace {

using Cache = GlStateCache;

// The point-sprite program: fixed-function GL has no size per vertex. The
// fragment side stays fixed-function (texture stages, fog, alpha test).
const char* const kSpriteProgram = R"(#version 120
attribute float point_size;
uniform vec4 scale;     // A, B, C, viewport height
uniform vec4 limits;    // minimum, maximum, 1 when scaled by distance
uniform vec4 lighting;  // 1 when lit, 1 when alpha is the vertex's, lights
void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  gl_Position = gl_ProjectionMatrix * eye;
  // Scaled first, then clamped, as a card does: a sprite growing from size
  // 0 grows on screen too, and one far below a pixel is not drawn at all.
  float size = max(0.0, point_size);
  if (limits.z > 0.5) {
    float d = length(eye.xyz);
    size = scale.w * size * sqrt(1.0 / (scale.x + scale.y * d + scale.z * d * d));
  }
  size = clamp(size, limits.x, limits.y);
  if (size < 0.5) gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
  gl_PointSize = max(size, 1.0);
  vec4 colour = gl_Color;
  if (lighting.x > 0.5) {
    // No normals: only the ambient and emissive terms light a sprite.
    vec3 lit = gl_FrontLightModelProduct.sceneColor.rgb;
    for (int i = 0; i < 8; ++i)
      if (float(i) < lighting.z) lit += gl_FrontLightProduct[i].ambient.rgb;
    colour = vec4(lit, lighting.y > 0.5 ? gl_Color.a : gl_FrontMaterial.diffuse.a);
  }
  gl_FrontColor = colour;
  gl_BackColor = colour;
  gl_FogFragCoord = abs(eye.z);
  gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
  gl_TexCoord[1] = gl_TextureMatrix[1] * gl_MultiTexCoord1;
  gl_TexCoord[2] = gl_TextureMatrix[2] * gl_MultiTexCoord2;
  gl_TexCoord[3] = gl_TextureMatrix[3] * gl_MultiTexCoord3;
}
)";

template <typename INDEX>
void IndexRange(const INDEX* indices, UINT count, UINT* first, UINT* last) {
  UINT low = 0xFFFFFFFFu, high = 0;
  for (UINT i = 0; i < count; ++i) {
    UINT index = indices[i];
    low = std::min(low, index);
    high = std::max(high, index);
  }
  *first = low;
  *last = high;
}

}  // namespace

HRESULT GlDevice::BackendDraw(const DrawRequest& request) {
  ContextScope scope(this);
  if (!scope.ok()) return D3D_OK;
  const VertexLayout& layout = this->layout();
  DWORD blend = render_state(D3DRS_VERTEXBLEND);
  int weights = layout.pretransformed ? 0 : std::min<int>(layout.blend_weights, int(blend <= 3 ? blend : 0));
  bool cpu_positions = layout.pretransformed || weights > 0;

  // The vertices the draw reads. Indices in the device's buffers are read by
  // GL from its copy; a draw whose buffer may hold an index past the vertices
  // there has each index checked first.
  UINT first = 0, last = request.element_count - 1;
  bool resident_indices = request.index_buffer && !cpu_positions;
  if (resident_indices) {
    UINT available = UINT((request.vertex_buffer->size() - request.vertex_offset) / request.stride);
    if (request.index_buffer->largest_index() >= available && !IndicesInRange(request)) return D3DERR_INVALIDCALL;
  } else if (request.indices) {
    if (request.indices32)
      IndexRange(static_cast<const uint32_t*>(request.indices), request.element_count, &first, &last);
    else
      IndexRange(static_cast<const uint16_t*>(request.indices), request.element_count, &first, &last);
    if (first < request.vertex_begin || last >= request.vertex_end) return D3DERR_INVALIDCALL;
  }

  request_stride_ = request.stride;
  VertexSource source = SourceOf(request, weights);
  if (cpu_positions) ConvertPositions(request, layout, first, last, weights);
  bool lighting = render_state(D3DRS_LIGHTING) && !layout.pretransformed;

  BindTarget();
  if (DepthTestOn() || StencilTestOn()) ApplyKeptDepthClear(&request);
  ApplyRasterStates(layout.pretransformed);
  SetColourMaterial(layout.diffuse >= 0, lighting);
  ApplyLighting(lighting);
  ApplyTransforms(layout.pretransformed, source.world_applied);
  ApplyStages(layout, source);
  // Sphere-mapped stages need normals whether or not lighting is on.
  const bool normals = lighting || StagesUseNormals();
  SetVertexArrays(layout, source, normals);
  // Sprites are a state of point lists only. GL's point-sprite switch, left
  // on after particles, replaces the texture coordinates of the triangles
  // drawn next on Mesa, so other primitives draw with it off.
  if (request.type == D3DPT_POINTLIST)
    ApplyPointStates(layout);
  else
    cache_.Enable(Cache::kPointSprite, false);
  SetPointProgram(request, layout, source, lighting);

  GLenum mode = PrimitiveMode(request.type);
  GLsizei count = GLsizei(request.element_count);
  const GLenum index_type = request.indices32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  if (request.indices && resident_indices) {
    const auto* index_buffer = request.index_buffer;
    cache_.BindElementBuffer(
        ResidentBuffer(request.index_buffer, index_buffer->data(), index_buffer->size(), GL_ELEMENT_ARRAY_BUFFER));
  } else if (request.indices) {
    cache_.BindElementBuffer(0);
  }
  auto draw = [&] {
    if (!request.indices)
      glDrawArrays(mode, 0, count);
    else if (resident_indices)
      glDrawElements(mode, count, index_type, reinterpret_cast<const void*>(uintptr_t(request.index_offset)));
    else
      gl_.DrawRangeElements(mode, first, last, count, index_type, request.indices);
  };
  // Under a clip the draw is made once in each of its rectangles; none
  // overlaps another, so each pixel is drawn at most once, as without it.
  if (warming_) {
    // Rasterisers build their code when a draw's states are first set, not
    // per pixel: under an empty scissor the draw still prepares them.
    SetScissor(RECT{0, 0, 0, 0});
    draw();
  } else if (BackBufferClipped()) {
    for (const RECT& rect : clip_rects()) {
      SetScissor(rect);
      draw();
    }
  } else {
    draw();
  }
  // What GL leaves undefined or changed after the draw.
  if (layout.diffuse >= 0) cache_.Unknown(Cache::kCurrentColour);
  if (layout.normal >= 0 && normals) cache_.Unknown(Cache::kCurrentNormal);
  if (lighting && layout.diffuse >= 0) material_known_ = false;  // colour material may have overwritten it
  return D3D_OK;
}

void GlDevice::BackendWarmDraw(const DrawRequest& request) {
  warming_ = true;
  BackendDraw(request);
  warming_ = false;
}

GlDevice::VertexSource GlDevice::SourceOf(const DrawRequest& request, int weights) {
  VertexSource source{};
  source.cpu_positions = layout().pretransformed || weights > 0;
  source.world_applied = weights > 0;
  if (request.vertex_buffer) {
    VertexBuffer* buffer = request.vertex_buffer;
    source.buffer = ResidentBuffer(buffer, buffer->data(), buffer->size(), GL_ARRAY_BUFFER);
    source.base = uintptr_t(request.vertex_offset);
  } else {
    source.buffer = 0;
    source.base = reinterpret_cast<uintptr_t>(request.vertices);
  }
  return source;
}

// Positions GL cannot take as they are: pre-transformed ones become
// homogeneous (x w, y w, z w, w) with w = 1 / rhw, so texturing stays
// perspective-correct; blended ones are mixed from the world matrices (the
// last weight is 1 - the others), with their normals. Only vertices first to
// last are converted, in place of their index.
void GlDevice::ConvertPositions(const DrawRequest& request, const VertexLayout& layout, UINT first, UINT last,
                                int weights) {
  size_t needed = size_t(last) + 1;
  if (scratch_positions_.size() < needed * 4) scratch_positions_.resize(needed * 4);
  bool blend_normals = weights > 0 && layout.normal >= 0;
  if (blend_normals && scratch_normals_.size() < needed * 3) scratch_normals_.resize(needed * 3);
  D3DMATRIX worlds[4];
  for (int i = 0; i <= weights; ++i) worlds[i] = transform(D3DTS_WORLDMATRIX(i));
  for (UINT i = first; i <= last; ++i) {
    const uint8_t* vertex = request.vertices + size_t(i) * request.stride;
    float p[8];
    std::memcpy(p, vertex, sizeof(float) * size_t(layout.position_floats));
    float* position = &scratch_positions_[size_t(i) * 4];
    if (layout.pretransformed) {
      float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
      position[0] = p[0] * w;
      position[1] = p[1] * w;
      position[2] = p[2] * w;
      position[3] = w;
      continue;
    }
    float normal[3] = {0, 0, 0};
    if (blend_normals) std::memcpy(normal, vertex + layout.normal, sizeof normal);
    float blended[3] = {0, 0, 0}, blended_normal[3] = {0, 0, 0};
    float remaining = 1.0f;
    for (int m = 0; m <= weights; ++m) {
      float weight = m < weights ? p[3 + m] : remaining;
      remaining -= m < weights ? weight : 0.0f;
      const D3DMATRIX& w = worlds[m];
      for (int c = 0; c < 3; ++c) {
        blended[c] += weight * (p[0] * w.m[0][c] + p[1] * w.m[1][c] + p[2] * w.m[2][c] + w.m[3][c]);
        blended_normal[c] += weight * (normal[0] * w.m[0][c] + normal[1] * w.m[1][c] + normal[2] * w.m[2][c]);
      }
    }
    std::memcpy(position, blended, sizeof blended);
    position[3] = 1.0f;
    if (blend_normals) std::memcpy(&scratch_normals_[size_t(i) * 3], blended_normal, sizeof blended_normal);
  }
}

bool GlDevice::StagesUseNormals() const {
  for (DWORD stage = 0; stage < 8; ++stage) {
    if (stage_state(stage, D3DTSS_COLOROP) == D3DTOP_DISABLE) break;
    if ((stage_state(stage, D3DTSS_TEXCOORDINDEX) & 0xFFFF0000u) == D3DTSS_TCI_CAMERASPACENORMAL) return true;
  }
  return false;
}

void GlDevice::SetVertexArrays(const VertexLayout& layout, const VertexSource& source, bool normals_needed) {
  GLsizei stride = GLsizei(request_stride_);
  auto pointer = [&source](int offset) { return reinterpret_cast<const void*>(source.base + uintptr_t(offset)); };
  cache_.ClientState(Cache::kVertexArray, GL_VERTEX_ARRAY, true);
  if (source.cpu_positions) {
    if (cache_.ArrayChanged(Cache::kVertices, 0, 4, GL_FLOAT, 0, scratch_positions_.data())) {
      cache_.BindArrayBuffer(0);
      glVertexPointer(4, GL_FLOAT, 0, scratch_positions_.data());
    }
  } else if (cache_.ArrayChanged(Cache::kVertices, source.buffer, 3, GL_FLOAT, stride, pointer(layout.position))) {
    cache_.BindArrayBuffer(source.buffer);
    glVertexPointer(3, GL_FLOAT, stride, pointer(layout.position));
  }

  if (layout.normal >= 0 && normals_needed) {
    cache_.ClientState(Cache::kNormalArray, GL_NORMAL_ARRAY, true);
    bool blended = source.world_applied;
    GLuint buffer = blended ? 0 : source.buffer;
    const void* normals = blended ? static_cast<const void*>(scratch_normals_.data()) : pointer(layout.normal);
    GLsizei normal_stride = blended ? 0 : stride;
    if (cache_.ArrayChanged(Cache::kNormals, buffer, 3, GL_FLOAT, normal_stride, normals)) {
      cache_.BindArrayBuffer(buffer);
      glNormalPointer(GL_FLOAT, normal_stride, normals);
    }
  } else {
    cache_.ClientState(Cache::kNormalArray, GL_NORMAL_ARRAY, false);
    // Without normals only the ambient and emissive terms light a vertex.
    if (cache_.Changed(Cache::kCurrentNormal, 0)) glNormal3f(0, 0, 0);
  }

  if (layout.diffuse >= 0) {
    cache_.ClientState(Cache::kColourArray, GL_COLOR_ARRAY, true);
    if (cache_.ArrayChanged(Cache::kColours, source.buffer, GL_BGRA, GL_UNSIGNED_BYTE, stride,
                            pointer(layout.diffuse))) {
      cache_.BindArrayBuffer(source.buffer);
      glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, pointer(layout.diffuse));
    }
  } else {
    cache_.ClientState(Cache::kColourArray, GL_COLOR_ARRAY, false);
    if (cache_.Changed(Cache::kCurrentColour, 1)) glColor4f(1, 1, 1, 1);
  }
}

// Material colours follow the vertex colour where the sources say COLOR1.
void GlDevice::SetColourMaterial(bool has_diffuse, bool lighting) {
  GLenum tracked = 0;
  if (has_diffuse && lighting && render_state(D3DRS_COLORVERTEX)) {
    bool diffuse = render_state(D3DRS_DIFFUSEMATERIALSOURCE) == D3DMCS_COLOR1;
    bool ambient = render_state(D3DRS_AMBIENTMATERIALSOURCE) == D3DMCS_COLOR1;
    bool emissive = render_state(D3DRS_EMISSIVEMATERIALSOURCE) == D3DMCS_COLOR1;
    tracked = diffuse && ambient ? GL_AMBIENT_AND_DIFFUSE
              : diffuse          ? GL_DIFFUSE
              : ambient          ? GL_AMBIENT
              : emissive         ? GL_EMISSION
                                 : 0;
  }
  if (!tracked) {
    cache_.Enable(Cache::kColorMaterial, false);
    return;
  }
  if (cache_.Changed(Cache::kColourMaterialFace, tracked)) {
    // Changed while off, so the material is not overwritten by a stale colour.
    cache_.Enable(Cache::kColorMaterial, false);
    glColorMaterial(GL_FRONT_AND_BACK, tracked);
    material_known_ = false;
  }
  cache_.Enable(Cache::kColorMaterial, true);
}

void GlDevice::SetPointProgram(const DrawRequest& request, const VertexLayout& layout, const VertexSource& source,
                               bool lighting) {
  bool sized = request.type == D3DPT_POINTLIST && layout.point_size >= 0 && CreateSpriteProgram();
  if (!sized) {
    cache_.UseProgram(0);
    if (cache_.Changed(Cache::kSizeArray, 0)) gl_.DisableVertexAttribArray(kSizeAttribute);
    cache_.Enable(Cache::kProgramPointSize, false);
    return;
  }
  cache_.UseProgram(sprite_program_);
  cache_.Enable(Cache::kProgramPointSize, true);
  if (cache_.Changed(Cache::kSizeArray, 1)) gl_.EnableVertexAttribArray(kSizeAttribute);
  const void* sizes = reinterpret_cast<const void*>(source.base + uintptr_t(layout.point_size));
  GLsizei stride = GLsizei(request.stride);
  if (cache_.ArrayChanged(Cache::kSizes, source.buffer, 1, GL_FLOAT, stride, sizes)) {
    cache_.BindArrayBuffer(source.buffer);
    gl_.VertexAttribPointer(kSizeAttribute, 1, GL_FLOAT, GL_FALSE, stride, sizes);
  }

  bool scaled = render_state(D3DRS_POINTSCALEENABLE) && !layout.pretransformed;
  float a = DWORDToFloat(render_state(D3DRS_POINTSCALE_A)), b = DWORDToFloat(render_state(D3DRS_POINTSCALE_B)),
        c = DWORDToFloat(render_state(D3DRS_POINTSCALE_C));
  if (a == 0 && b == 0 && c == 0) a = 1.0f;
  bool alpha_from_vertex = layout.diffuse >= 0 && render_state(D3DRS_COLORVERTEX) &&
                           render_state(D3DRS_DIFFUSEMATERIALSOURCE) == D3DMCS_COLOR1;
  const float values[3][4] = {
      {a, b, c, float(viewport().Height)},
      {DWORDToFloat(render_state(D3DRS_POINTSIZE_MIN)), DWORDToFloat(render_state(D3DRS_POINTSIZE_MAX)),
       scaled ? 1.0f : 0.0f, 0.0f},
      {lighting ? 1.0f : 0.0f, alpha_from_vertex ? 1.0f : 0.0f, float(lit_lights_), 0.0f}};
  for (int i = 0; i < 3; ++i) {
    if (sprite_uniforms_known_ && std::memcmp(values[i], sprite_uniforms_sent_[i], sizeof values[i]) == 0) continue;
    std::memcpy(sprite_uniforms_sent_[i], values[i], sizeof values[i]);
    gl_.Uniform4f(sprite_uniform_locations_[i], values[i][0], values[i][1], values[i][2], values[i][3]);
  }
  sprite_uniforms_known_ = true;
}

bool GlDevice::CreateSpriteProgram() {
  if (sprite_program_) return true;
  if (sprite_program_failed_) return false;
  sprite_program_failed_ = true;
  GLuint shader = gl_.CreateShader(GL_VERTEX_SHADER);
  gl_.ShaderSource(shader, 1, &kSpriteProgram, nullptr);
  gl_.CompileShader(shader);
  GLint compiled = GL_FALSE;
  gl_.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) {
    char log[512] = {};
    gl_.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "OpenGL device: the point-sprite program does not compile: %s\n", log);
    gl_.DeleteShader(shader);
    return false;
  }
  GLuint program = gl_.CreateProgram();
  gl_.AttachShader(program, shader);
  gl_.BindAttribLocation(program, kSizeAttribute, "point_size");
  gl_.LinkProgram(program);
  gl_.DeleteShader(shader);
  GLint linked = GL_FALSE;
  gl_.GetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    std::fprintf(stderr, "OpenGL device: the point-sprite program does not link\n");
    gl_.DeleteProgram(program);
    return false;
  }
  sprite_program_ = program;
  sprite_program_failed_ = false;
  sprite_uniform_locations_[0] = gl_.GetUniformLocation(program, "scale");
  sprite_uniform_locations_[1] = gl_.GetUniformLocation(program, "limits");
  sprite_uniform_locations_[2] = gl_.GetUniformLocation(program, "lighting");
  sprite_uniforms_known_ = false;
  return true;
}

}  // namespace platform::d3d8
