// Direct3D states translated into GL states for a draw: raster states,
// transforms, lights and material, texture stages and point states. Every GL
// state goes through the state cache, so only what changed is sent.
#include <algorithm>
#include <cstring>

#include "platform/d3d8/gl_backend.h"
#include "platform/d3d8/pixel_formats.h"

namespace platform::d3d8 {

namespace {

using Cache = GlStateCache;

// A source-alpha blend behind an alpha test that passes only alpha above
// 254/255 leaves every pixel it touches within a rounding step of the source
// colour: the blend is left off, which spares the software rasteriser the
// read and the mix of the target for every opaque surface.
bool BlendCannotShow(DWORD test_enabled, DWORD test, DWORD reference, DWORD source, DWORD destination,
                     DWORD operation) {
  if (!test_enabled || operation != D3DBLENDOP_ADD) return false;
  const bool passes_only_opaque = (test == D3DCMP_GREATER && (reference & 255) >= 254) ||
                                  ((test == D3DCMP_GREATEREQUAL || test == D3DCMP_EQUAL) && (reference & 255) == 255);
  const bool source_over = (source == D3DBLEND_SRCALPHA && destination == D3DBLEND_INVSRCALPHA) ||
                           source == D3DBLEND_BOTHSRCALPHA;
  return passes_only_opaque && source_over;
}

}  // namespace

// Off, a depth test that always passes and writes nothing spares the
// rasteriser reading the depth buffer.
bool GlDevice::DepthTestOn() const {
  return depth_stencil() && render_state(D3DRS_ZENABLE) != D3DZB_FALSE &&
         !(render_state(D3DRS_ZFUNC) == D3DCMP_ALWAYS && !render_state(D3DRS_ZWRITEENABLE));
}

// A depth format without stencil has no stencil to test: every pixel passes.
bool GlDevice::StencilTestOn() const {
  return render_state(D3DRS_STENCILENABLE) && depth_stencil() && FormatHasStencil(depth_stencil()->format());
}

void GlDevice::ApplyRasterStates(bool pretransformed) {
  const D3DVIEWPORT8& v = viewport();
  const GLint row = TargetRowOf(LONG(v.Y), LONG(v.Y + v.Height));
  if (cache_.AnyChanged({{Cache::kViewportX, v.X}, {Cache::kViewportY, uint32_t(row)},
                         {Cache::kViewportWidth, v.Width}, {Cache::kViewportHeight, v.Height}}))
    glViewport(GLint(v.X), row, GLsizei(v.Width), GLsizei(v.Height));
  float near_z = pretransformed ? 0.0f : v.MinZ, far_z = pretransformed ? 1.0f : v.MaxZ;
  if (cache_.AnyChanged({{Cache::kDepthNear, Cache::FloatBits(near_z)}, {Cache::kDepthFar, Cache::FloatBits(far_z)}}))
    glDepthRange(near_z, far_z);
  cache_.Enable(Cache::kScissorTest, false);

  const bool depth = DepthTestOn();
  cache_.Enable(Cache::kDepthTest, depth);
  if (depth) {
    GLenum function = CompareFunction(render_state(D3DRS_ZFUNC));
    if (cache_.Changed(Cache::kDepthFunc, function)) glDepthFunc(function);
  }
  bool depth_write = depth && render_state(D3DRS_ZWRITEENABLE);
  if (cache_.Changed(Cache::kDepthMask, depth_write)) glDepthMask(depth_write ? GL_TRUE : GL_FALSE);

  bool blend = render_state(D3DRS_ALPHABLENDENABLE) != FALSE &&
               !BlendCannotShow(render_state(D3DRS_ALPHATESTENABLE), render_state(D3DRS_ALPHAFUNC),
                                render_state(D3DRS_ALPHAREF), render_state(D3DRS_SRCBLEND),
                                render_state(D3DRS_DESTBLEND), render_state(D3DRS_BLENDOP));
  cache_.Enable(Cache::kBlend, blend);
  if (blend) {
    DWORD source = render_state(D3DRS_SRCBLEND), destination = render_state(D3DRS_DESTBLEND);
    if (source == D3DBLEND_BOTHSRCALPHA) {
      source = D3DBLEND_SRCALPHA;
      destination = D3DBLEND_INVSRCALPHA;
    } else if (source == D3DBLEND_BOTHINVSRCALPHA) {
      source = D3DBLEND_INVSRCALPHA;
      destination = D3DBLEND_SRCALPHA;
    }
    // A target without alpha reads 1 where it is asked for its alpha.
    if (TargetStoresUnusedAlpha(render_target()->format())) {
      source = BlendFactorWithoutTargetAlpha(source);
      destination = BlendFactorWithoutTargetAlpha(destination);
    }
    GLenum gl_source = BlendFactor(source), gl_destination = BlendFactor(destination);
    if (cache_.AnyChanged({{Cache::kBlendSource, gl_source}, {Cache::kBlendDestination, gl_destination}}))
      glBlendFunc(gl_source, gl_destination);
    GLenum operation = BlendOperation(render_state(D3DRS_BLENDOP));
    if (cache_.Changed(Cache::kBlendEquation, operation)) gl_.BlendEquation(operation);
  }

  bool alpha_test = render_state(D3DRS_ALPHATESTENABLE) != FALSE;
  cache_.Enable(Cache::kAlphaTest, alpha_test);
  if (alpha_test) {
    GLenum function = CompareFunction(render_state(D3DRS_ALPHAFUNC));
    DWORD reference = render_state(D3DRS_ALPHAREF) & 255;
    if (cache_.AnyChanged({{Cache::kAlphaFunc, function}, {Cache::kAlphaRef, reference}}))
      glAlphaFunc(function, float(reference) / 255.0f);
  }

  // Direct3D's culling is by winding on its y-down screen. The image is
  // stored top row first, so GL sees the same coordinates with y up, and a
  // triangle clockwise on the Direct3D screen is counter-clockwise to GL
  // (front faces stay GL's default, counter-clockwise). The window's rows run
  // bottom up: there the picture is flipped, and so is every winding.
  DWORD cull = render_state(D3DRS_CULLMODE);
  cache_.Enable(Cache::kCullFace, cull != D3DCULL_NONE);
  if (cull != D3DCULL_NONE) {
    GLenum face = (cull == D3DCULL_CCW) != drawing_to_window_ ? GL_BACK : GL_FRONT;
    if (cache_.Changed(Cache::kCullFaceMode, face)) glCullFace(face);
  }

  static const GLenum kFill[] = {GL_FILL, GL_POINT, GL_LINE, GL_FILL};
  DWORD fill = render_state(D3DRS_FILLMODE);
  GLenum polygon_mode = fill <= 3 ? kFill[fill] : GL_FILL;
  if (cache_.Changed(Cache::kPolygonMode, polygon_mode)) glPolygonMode(GL_FRONT_AND_BACK, polygon_mode);
  GLenum shade = render_state(D3DRS_SHADEMODE) == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH;
  if (cache_.Changed(Cache::kShadeModel, shade)) glShadeModel(shade);

  DWORD write = render_state(D3DRS_COLORWRITEENABLE) & 0xF;
  if (cache_.Changed(Cache::kColourMask, write))
    glColorMask(write & 1 ? GL_TRUE : GL_FALSE, write & 2 ? GL_TRUE : GL_FALSE, write & 4 ? GL_TRUE : GL_FALSE,
                write & 8 ? GL_TRUE : GL_FALSE);

  const bool stencil = StencilTestOn();
  cache_.Enable(Cache::kStencilTest, stencil);
  if (stencil) {
    depth_stencil()->backend_stencil_uniform = false;
    GLenum function = CompareFunction(render_state(D3DRS_STENCILFUNC));
    DWORD reference = render_state(D3DRS_STENCILREF), mask = render_state(D3DRS_STENCILMASK);
    if (cache_.AnyChanged({{Cache::kStencilFunc, function}, {Cache::kStencilRef, reference},
                           {Cache::kStencilValueMask, mask}}))
      glStencilFunc(function, GLint(reference), mask);
    GLenum fail = StencilOperation(render_state(D3DRS_STENCILFAIL));
    GLenum depth_fail = StencilOperation(render_state(D3DRS_STENCILZFAIL));
    GLenum pass = StencilOperation(render_state(D3DRS_STENCILPASS));
    if (cache_.AnyChanged({{Cache::kStencilFail, fail}, {Cache::kStencilDepthFail, depth_fail},
                           {Cache::kStencilPass, pass}}))
      glStencilOp(fail, depth_fail, pass);
    DWORD write_mask = render_state(D3DRS_STENCILWRITEMASK);
    if (cache_.Changed(Cache::kStencilWriteMask, write_mask)) glStencilMask(write_mask);
  }

  DWORD fog_mode = render_state(D3DRS_FOGTABLEMODE);
  if (fog_mode == D3DFOG_NONE) fog_mode = render_state(D3DRS_FOGVERTEXMODE);
  bool fog = render_state(D3DRS_FOGENABLE) && fog_mode != D3DFOG_NONE && !pretransformed;
  cache_.Enable(Cache::kFog, fog);
  if (fog) {
    static const GLint kModes[] = {GL_LINEAR, GL_EXP, GL_EXP2, GL_LINEAR};
    GLint mode = kModes[std::min<DWORD>(fog_mode, 3)];
    if (cache_.Changed(Cache::kFogMode, uint32_t(mode))) glFogi(GL_FOG_MODE, mode);
    if (cache_.Changed(Cache::kFogStart, render_state(D3DRS_FOGSTART)))
      glFogf(GL_FOG_START, DWORDToFloat(render_state(D3DRS_FOGSTART)));
    if (cache_.Changed(Cache::kFogEnd, render_state(D3DRS_FOGEND)))
      glFogf(GL_FOG_END, DWORDToFloat(render_state(D3DRS_FOGEND)));
    if (cache_.Changed(Cache::kFogDensity, render_state(D3DRS_FOGDENSITY)))
      glFogf(GL_FOG_DENSITY, DWORDToFloat(render_state(D3DRS_FOGDENSITY)));
    if (cache_.Changed(Cache::kFogColour, render_state(D3DRS_FOGCOLOR))) {
      float colour[4];
      ColourToFloats(render_state(D3DRS_FOGCOLOR), colour);
      glFogfv(GL_FOG_COLOR, colour);
    }
  }
}

// On the window, whose rows run bottom up, clip-space y turns over: the
// picture lands on the same pixels, counted from the top, as off screen.
// Turned over, an edge through pixel centres would cover the row on its
// other side (the rasteriser's tie rule does not turn with it): the picture
// moves up by a 64th of a pixel, so that ties fall as they do off screen.
void GlDevice::FlipForWindow(D3DMATRIX& m, float viewport_height) const {
  if (!drawing_to_window_) return;
  constexpr float kTieBreakPixels = 1.0f / 64.0f;
  const float shift = 2.0f * kTieBreakPixels / viewport_height;  // clip-space y per w
  m._12 = shift * m._14 - m._12;
  m._22 = shift * m._24 - m._22;
  m._32 = shift * m._34 - m._32;
  m._42 = shift * m._44 - m._42;
}

void GlDevice::ApplyTransforms(bool pretransformed, bool world_applied) {
  const D3DVIEWPORT8& v = viewport();
  float width = float(v.Width), height = float(v.Height);
  if (pretransformed) {
    // Screen pixels of the target to the viewport's clip space; Direct3D puts
    // pixel centres on whole coordinates, GL half a pixel further on.
    D3DMATRIX m{};
    m._11 = 2.0f / width;
    m._22 = 2.0f / height;
    m._33 = 2.0f;
    m._41 = (0.5f - float(v.X)) * 2.0f / width - 1.0f;
    m._42 = (0.5f - float(v.Y)) * 2.0f / height - 1.0f;
    m._43 = -1.0f;
    m._44 = 1.0f;
    FlipForWindow(m, height);
    cache_.LoadMatrix(GL_PROJECTION, &m.m[0][0]);
    static const D3DMATRIX kIdentity = IdentityMatrix();
    cache_.LoadMatrix(GL_MODELVIEW, &kIdentity.m[0][0]);
    return;
  }
  // Direct3D clip space to GL's: y flipped (top row first), depth 0..1 to
  // -1..1, and the half-pixel shift of the pixel centres.
  D3DMATRIX fix{};
  fix._11 = 1.0f;
  fix._22 = -1.0f;
  fix._33 = 2.0f;
  fix._41 = 1.0f / width;
  fix._42 = 1.0f / height;
  fix._43 = -1.0f;
  fix._44 = 1.0f;
  D3DMATRIX projection = Multiply(transform(D3DTS_PROJECTION), fix);
  FlipForWindow(projection, height);
  cache_.LoadMatrix(GL_PROJECTION, &projection.m[0][0]);
  // A Direct3D row-vector matrix loaded as-is is the GL column-vector matrix.
  if (world_applied) {
    cache_.LoadMatrix(GL_MODELVIEW, &transform(D3DTS_VIEW).m[0][0]);
  } else {
    D3DMATRIX world_view = Multiply(transform(D3DTS_WORLD), transform(D3DTS_VIEW));
    cache_.LoadMatrix(GL_MODELVIEW, &world_view.m[0][0]);
  }
}

void GlDevice::ApplyLighting(bool lighting) {
  cache_.Enable(Cache::kLighting, lighting);
  cache_.Enable(Cache::kNormalize, render_state(D3DRS_NORMALIZENORMALS) != FALSE);
  if (!lighting) return;
  const D3DMATRIX& view = transform(D3DTS_VIEW);
  if (lights_version_sent_ != lights_version() || std::memcmp(&lights_view_sent_, &view, sizeof view) != 0) {
    ApplyLights();
    lights_version_sent_ = lights_version();
    lights_view_sent_ = view;
  }
  DWORD ambient = render_state(D3DRS_AMBIENT) | 0xFF000000u;
  if (cache_.Changed(Cache::kAmbient, ambient)) {
    float colour[4];
    ColourToFloats(ambient, colour);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, colour);
  }
  bool local_viewer = render_state(D3DRS_LOCALVIEWER) != FALSE;
  if (cache_.Changed(Cache::kLocalViewer, local_viewer)) glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, local_viewer);
  // Specular light is added after texturing, as a second colour; without it
  // the second colour is left out, which spares the rasteriser a value to
  // interpolate.
  bool specular = render_state(D3DRS_SPECULARENABLE) != FALSE;
  if (cache_.Changed(Cache::kColourControl, specular))
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, specular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
  ApplyMaterial();
}

// Light positions and directions are given in world space: GL takes them
// through the modelview matrix, which holds the view matrix while they are
// sent.
void GlDevice::ApplyLights() {
  cache_.LoadMatrix(GL_MODELVIEW, &transform(D3DTS_VIEW).m[0][0]);
  int gl_index = 0;
  for (const auto& entry : lights()) {
    if (!entry.second.enabled || gl_index >= 8) continue;
    const D3DLIGHT8& light = entry.second.light;
    GLenum id = GLenum(GL_LIGHT0 + gl_index);
    cache_.Enable(Cache::Cap(Cache::kLight0 + gl_index), true);
    ++gl_index;
    float colour[4];
    ColourValue(light.Diffuse, colour);
    glLightfv(id, GL_DIFFUSE, colour);
    ColourValue(light.Specular, colour);
    glLightfv(id, GL_SPECULAR, colour);
    ColourValue(light.Ambient, colour);
    glLightfv(id, GL_AMBIENT, colour);
    if (light.Type == D3DLIGHT_DIRECTIONAL) {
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
        glLightf(id, GL_SPOT_CUTOFF, std::min(90.0f, light.Phi * 0.5f * 57.29578f));
        glLightf(id, GL_SPOT_EXPONENT, std::min(128.0f, std::max(0.0f, light.Falloff)));
      } else {
        glLightf(id, GL_SPOT_CUTOFF, 180.0f);
      }
    }
  }
  lit_lights_ = gl_index;
  for (; gl_index < 8; ++gl_index) cache_.Enable(Cache::Cap(Cache::kLight0 + gl_index), false);
}

void GlDevice::ApplyMaterial() {
  const D3DMATERIAL8& m = material();
  bool specular = render_state(D3DRS_SPECULARENABLE) != FALSE;
  if (material_known_ && specular == specular_sent_ && std::memcmp(&m, &material_sent_, sizeof m) == 0) return;
  material_known_ = true;
  material_sent_ = m;
  specular_sent_ = specular;
  float value[4];
  ColourValue(m.Diffuse, value);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, value);
  ColourValue(m.Ambient, value);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, value);
  ColourValue(m.Emissive, value);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, value);
  if (specular) {
    ColourValue(m.Specular, value);
  } else {
    std::fill(value, value + 4, 0.0f);
  }
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, value);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::min(128.0f, std::max(0.0f, m.Power)));
}

namespace {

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

}  // namespace

void GlDevice::ApplyStages(const VertexLayout& layout, const VertexSource& source) {
  int active = 0;
  for (DWORD stage = 0; stage < DWORD(kGlUnits); ++stage) {
    int unit = int(stage);
    bool enabled = stage < 4 && stage == DWORD(active) && stage_state(stage, D3DTSS_COLOROP) != D3DTOP_DISABLE;
    if (!enabled) {
      if (cache_.UnitChanged(unit, Cache::kUnitTexture2D, 0)) {
        cache_.ActiveUnit(unit);
        glDisable(GL_TEXTURE_2D);
      }
      if (cache_.UnitChanged(unit, Cache::kUnitTexGen, 0)) {
        cache_.ActiveUnit(unit);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
      }
      cache_.TexCoordArray(unit, false);
      continue;
    }
    ++active;
    if (cache_.UnitChanged(unit, Cache::kUnitTexture2D, 1)) {
      cache_.ActiveUnit(unit);
      glEnable(GL_TEXTURE_2D);
    }
    Texture* texture = this->texture(stage);
    // A stage without a texture reads opaque white. Uploads bind on the
    // active unit: this stage's, whose binding is set just after.
    GLuint name = white_texture_;
    cache_.ActiveUnit(unit);
    if (texture) name = SampledTextureOf(texture);
    cache_.BindTexture(name);
    if (texture) ApplySampler(texture, stage);
    DWORD factor = render_state(D3DRS_TEXTUREFACTOR);
    if (cache_.UnitChanged(unit, Cache::kUnitEnvColour, factor)) {
      float colour[4];
      ColourToFloats(factor, colour);
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    }
    ApplyStageCombiner(stage);
    ApplyStageCoordinates(stage, layout, source);
  }
}

void GlDevice::ApplyStageCombiner(DWORD stage) {
  const DWORD values[6] = {stage_state(stage, D3DTSS_COLOROP),   stage_state(stage, D3DTSS_COLORARG1),
                           stage_state(stage, D3DTSS_COLORARG2), stage_state(stage, D3DTSS_ALPHAOP),
                           stage_state(stage, D3DTSS_ALPHAARG1), stage_state(stage, D3DTSS_ALPHAARG2)};
  if (combiner_known_[stage] && std::memcmp(values, combiner_sent_[stage], sizeof values) == 0) return;
  combiner_known_[stage] = true;
  std::memcpy(combiner_sent_[stage], values, sizeof values);
  cache_.ActiveUnit(int(stage));
  SetCombiner(values[0], values[1], values[2], false);
  SetCombiner(values[3], values[4], values[5], true);
}

// Texture coordinates: a set of the vertex, or generated in camera space; then
// the stage's texture transform. Both belong to vertex processing, which
// transformed vertices skip: theirs reach the rasterizer as they are, whatever
// an earlier draw left in the stage's states.
void GlDevice::ApplyStageCoordinates(DWORD stage, const VertexLayout& layout, const VertexSource& source) {
  int unit = int(stage);
  DWORD index = stage_state(stage, D3DTSS_TEXCOORDINDEX);
  DWORD generation = layout.pretransformed ? DWORD(D3DTSS_TCI_PASSTHRU) : index & 0xFFFF0000u;
  DWORD set = index & 0xFFFF;
  if (generation == D3DTSS_TCI_PASSTHRU) {
    if (cache_.UnitChanged(unit, Cache::kUnitTexGen, 0)) {
      cache_.ActiveUnit(unit);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glDisable(GL_TEXTURE_GEN_R);
      glDisable(GL_TEXTURE_GEN_Q);
    }
    if (int(set) < layout.texture_sets) {
      cache_.TexCoordArray(unit, true);
      const void* pointer = reinterpret_cast<const void*>(source.base + uintptr_t(layout.tex_coords[set]));
      GLint size = layout.tex_coord_sizes[set];
      if (cache_.ArrayChanged(Cache::Array(Cache::kTexCoords0 + unit), source.buffer, size, GL_FLOAT,
                              GLsizei(request_stride_), pointer)) {
        cache_.ClientUnit(unit);
        cache_.BindArrayBuffer(source.buffer);
        glTexCoordPointer(size, GL_FLOAT, GLsizei(request_stride_), pointer);
      }
    } else {
      cache_.TexCoordArray(unit, false);
      gl_.MultiTexCoord4f(GLenum(GL_TEXTURE0 + unit), 0, 0, 0, 1);
    }
  } else {
    cache_.TexCoordArray(unit, false);
    GLint mode = generation == D3DTSS_TCI_CAMERASPACENORMAL     ? GL_NORMAL_MAP
                 : generation == D3DTSS_TCI_CAMERASPACEPOSITION ? GL_EYE_LINEAR
                                                                : GL_REFLECTION_MAP;
    int coordinates = mode == GL_EYE_LINEAR ? 4 : 3;
    if (cache_.UnitChanged(unit, Cache::kUnitTexGen, uint32_t(mode))) {
      cache_.ActiveUnit(unit);
      // Eye planes are taken through the modelview matrix: given under the
      // identity, they select the camera-space coordinates.
      cache_.MatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      static const float kPlanes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
      const GLenum names[4] = {GL_S, GL_T, GL_R, GL_Q};
      const GLenum enables[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
      for (int c = 0; c < 4; ++c) {
        if (c < coordinates) {
          glTexGeni(names[c], GL_TEXTURE_GEN_MODE, mode);
          if (mode == GL_EYE_LINEAR) glTexGenfv(names[c], GL_EYE_PLANE, kPlanes[c]);
          glEnable(enables[c]);
        } else {
          glDisable(enables[c]);
        }
      }
      glPopMatrix();
    }
    if (mode != GL_EYE_LINEAR) gl_.MultiTexCoord4f(GLenum(GL_TEXTURE0 + unit), 0, 0, 0, 1);
  }

  DWORD flags = stage_state(stage, D3DTSS_TEXTURETRANSFORMFLAGS);
  DWORD count = flags & 0xFF;
  cache_.ActiveUnit(unit);
  if (count == D3DTTFF_DISABLE || layout.pretransformed) {
    static const D3DMATRIX kIdentity = IdentityMatrix();
    cache_.LoadMatrix(GL_TEXTURE, &kIdentity.m[0][0]);
    return;
  }
  D3DMATRIX m = transform(D3DTS_TEXTURE0 + stage);
  bool two_component_input =
      generation == D3DTSS_TCI_PASSTHRU && int(set) < layout.texture_sets && layout.tex_coord_sizes[set] == 2;
  if (two_component_input) {
    // Direct3D extends (u, v) with 1 in the third place, GL with 1 in the
    // fourth: the third row carries the translation.
    for (int c = 0; c < 4; ++c) {
      m.m[3][c] = m.m[2][c];
      m.m[2][c] = 0.0f;
    }
  }
  if (!(flags & D3DTTFF_PROJECTED)) {
    for (int r = 0; r < 4; ++r) m.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  cache_.LoadMatrix(GL_TEXTURE, &m.m[0][0]);
}

void GlDevice::ApplyPointStates(const VertexLayout& layout) {
  float size = std::max(1.0f, DWORDToFloat(render_state(D3DRS_POINTSIZE)));
  if (cache_.ChangedFloat(Cache::kPointSize, size)) glPointSize(size);
  if (cache_.Changed(Cache::kPointMin, render_state(D3DRS_POINTSIZE_MIN)))
    gl_.PointParameterf(GL_POINT_SIZE_MIN, DWORDToFloat(render_state(D3DRS_POINTSIZE_MIN)));
  if (cache_.Changed(Cache::kPointMax, render_state(D3DRS_POINTSIZE_MAX)))
    gl_.PointParameterf(GL_POINT_SIZE_MAX, DWORDToFloat(render_state(D3DRS_POINTSIZE_MAX)));
  float attenuation[3] = {1.0f, 0.0f, 0.0f};
  if (render_state(D3DRS_POINTSCALEENABLE) && !layout.pretransformed) {
    // Direct3D scales by the viewport height; GL's attenuation has no such
    // factor, so the coefficients take it in.
    float height = float(viewport().Height);
    float h2 = height * height;
    attenuation[0] = DWORDToFloat(render_state(D3DRS_POINTSCALE_A)) / h2;
    attenuation[1] = DWORDToFloat(render_state(D3DRS_POINTSCALE_B)) / h2;
    attenuation[2] = DWORDToFloat(render_state(D3DRS_POINTSCALE_C)) / h2;
    if (attenuation[0] == 0 && attenuation[1] == 0 && attenuation[2] == 0) attenuation[0] = 1.0f / h2;
  }
  if (cache_.AnyChanged({{Cache::kPointScaleA, Cache::FloatBits(attenuation[0])},
                         {Cache::kPointScaleB, Cache::FloatBits(attenuation[1])},
                         {Cache::kPointScaleC, Cache::FloatBits(attenuation[2])}}))
    gl_.PointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
  bool sprites = render_state(D3DRS_POINTSPRITEENABLE) != FALSE;
  cache_.Enable(Cache::kPointSprite, sprites);
  if (sprites && cache_.UnitChanged(0, Cache::kUnitCoordReplace, 1)) {
    cache_.ActiveUnit(0);
    glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
  }
}

}  // namespace platform::d3d8
