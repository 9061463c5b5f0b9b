#include "game/race/race_draw_states.h"

#include "corvane/render/pixel_format.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/instance_shadow.h"

namespace {

constexpr DWORD kModelVertex = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr DWORD kProjectedVertex = D3DFVF_XYZ | D3DFVF_TEX1;
constexpr DWORD kParticleVertex = D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE;
constexpr DWORD kScreenVertex = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// The models' pictures are stored with alpha (format code 2), the sky's in
// 16 bits without (format code 5).
constexpr int32_t kModelPictureCode = 2;
constexpr int32_t kSkyPictureCode = 5;

// The format a card gives textures of a format code.
D3DFORMAT CardFormat(const VIDEO_CARD& card, int32_t code) {
  return TextureCodeFormat(card.CurrentMode().texture_class[code]);
}

using RENDER_STATES = std::vector<WARM_RENDER_STATE>;
using STAGE_STATES = std::vector<WARM_STAGE_STATE>;

// What the game sets on every draw: blending by the picture's alpha (where
// blending is on), the alpha test's comparison and the fog's kind.
RENDER_STATES Common(RENDER_STATES more) {
  RENDER_STATES states = {{D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                          {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
                          {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
                          {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR}};
  for (const WARM_RENDER_STATE& state : more) {
    bool replaced = false;
    for (WARM_RENDER_STATE& existing : states) {
      if (existing.state == state.state) {
        existing.value = state.value;
        replaced = true;
      }
    }
    if (!replaced) states.push_back(state);
  }
  return states;
}

// A lit model's: its ambient colour follows the vertex colour, normals are
// renormalised.
RENDER_STATES Lit(RENDER_STATES more) {
  more.push_back({D3DRS_NORMALIZENORMALS, TRUE});
  more.push_back({D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1});
  return Common(more);
}

// An opaque material's: its alpha test, where on, passes only opaque texels.
RENDER_STATES Opaque(RENDER_STATES more) {
  more.push_back({D3DRS_ALPHAREF, 254});
  return Lit(more);
}

// The first stage's picture times the vertex colour, in colour and alpha,
// filtered linearly between texels and levels.
const STAGE_STATES kModulated = {{0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
                                 {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
                                 {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
                                 {0, D3DTSS_MINFILTER, D3DTEXF_LINEAR},
                                 {0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR}};
// The same as the interface draws it (no picture: white).
const STAGE_STATES kInterface = {{0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
                                 {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
                                 {0, D3DTSS_MAGFILTER, D3DTEXF_ANISOTROPIC},
                                 {0, D3DTSS_MINFILTER, D3DTEXF_ANISOTROPIC},
                                 {0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR}};
const STAGE_STATES kUntextured = {{0, D3DTSS_COLOROP, D3DTOP_DISABLE}, {0, D3DTSS_ALPHAOP, D3DTOP_DISABLE}};
// A shadow's picture laid from the camera's space through its projection,
// darkening what lies under it.
const STAGE_STATES kProjected = {{0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2},
                                 {0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION},
                                 {0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
                                 {0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP},
                                 {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
                                 {0, D3DTSS_MINFILTER, D3DTEXF_LINEAR},
                                 {0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR},
                                 {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED}};

WARM_DRAW Draw(D3DPRIMITIVETYPE type, DWORD fvf, RENDER_STATES render, STAGE_STATES stages,
               WARM_PICTURE picture = {}, DWORD lights = 1, bool texture_transform = false) {
  WARM_DRAW draw{type, fvf, std::move(render), std::move(stages)};
  draw.pictures[0] = picture;
  draw.directional_lights = lights;
  draw.texture_transform = texture_transform;
  return draw;
}

}  // namespace

std::vector<WARM_DRAW> RaceDrawStates(const VIDEO_CARD& card) {
  const WARM_PICTURE kPicture{CardFormat(card, kModelPictureCode), false};
  const WARM_PICTURE kMipmappedPicture{CardFormat(card, kModelPictureCode), true};
  const WARM_PICTURE kSkyPicture{CardFormat(card, kSkyPictureCode), false};
  const WARM_PICTURE kShadowPicture{CardFormat(card, SHADOW_TEXTURE_CODE), false};
  const WARM_RENDER_STATE no_culling{D3DRS_CULLMODE, D3DCULL_NONE}, no_depth_write{D3DRS_ZWRITEENABLE, FALSE},
      unlit{D3DRS_LIGHTING, FALSE};
  return {
      // The course and the models in the fog: with and without levels, and
      // seen from both sides.
      Draw(D3DPT_TRIANGLELIST, kModelVertex, Opaque({{D3DRS_FOGENABLE, TRUE}}), kModulated, kMipmappedPicture),
      Draw(D3DPT_TRIANGLELIST, kModelVertex, Opaque({{D3DRS_FOGENABLE, TRUE}}), kModulated, kPicture),
      Draw(D3DPT_TRIANGLELIST, kModelVertex, Opaque({{D3DRS_FOGENABLE, TRUE}, no_culling}), kModulated, kPicture),
      // The trees: alpha-tested and blended, in the fog.
      Draw(D3DPT_TRIANGLELIST, kModelVertex,
           Lit({{D3DRS_FOGENABLE, TRUE}, {D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHABLENDENABLE, TRUE}}), kModulated,
           kPicture),
      // The sky: no fog, no depth written, seen from inside.
      Draw(D3DPT_TRIANGLELIST, kModelVertex, Opaque({no_depth_write, no_culling}), kModulated, kSkyPicture),
      // Untextured models, alpha-tested and blended: lit by the sun, or by
      // their material's colour alone.
      Draw(D3DPT_TRIANGLELIST, kModelVertex, Opaque({{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHABLENDENABLE, TRUE}}),
           kUntextured),
      Draw(D3DPT_TRIANGLELIST, kModelVertex,
           Common({{D3DRS_ALPHATESTENABLE, TRUE},
                   {D3DRS_ALPHAREF, 254},
                   {D3DRS_ALPHABLENDENABLE, TRUE},
                   {D3DRS_NORMALIZENORMALS, TRUE},
                   {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL}}),
           kUntextured, {}, 0),
      // The projected shadows.
      Draw(D3DPT_TRIANGLELIST, kProjectedVertex,
           {{D3DRS_ZWRITEENABLE, FALSE},
            {D3DRS_SRCBLEND, D3DBLEND_ZERO},
            {D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR},
            no_culling,
            {D3DRS_ALPHABLENDENABLE, TRUE},
            {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR},
            unlit},
           kProjected, kShadowPicture, 1, true),
      // The particles: blended in the fog, and added out of it.
      Draw(D3DPT_POINTLIST, kParticleVertex,
           Lit({no_depth_write, no_culling, unlit, {D3DRS_FOGENABLE, TRUE}, {D3DRS_ALPHATESTENABLE, TRUE},
                {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_POINTSPRITEENABLE, TRUE}, {D3DRS_POINTSCALEENABLE, TRUE}}),
           kModulated, kPicture),
      Draw(D3DPT_POINTLIST, kParticleVertex,
           Lit({no_depth_write, no_culling, unlit, {D3DRS_DESTBLEND, D3DBLEND_ONE}, {D3DRS_ALPHATESTENABLE, TRUE},
                {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_POINTSPRITEENABLE, TRUE}, {D3DRS_POINTSCALEENABLE, TRUE}}),
           kModulated, kPicture),
      // The race's screen rectangles.
      Draw(D3DPT_TRIANGLELIST, kScreenVertex,
           Common({no_culling, unlit, {D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHABLENDENABLE, TRUE}}), kInterface),
  };
}

bool PrepareNextRaceDrawState(size_t* next) {
  bool asked = false;
  for (VIDEO_CARD* card : VideoCards) {
    if (!card) continue;
    const std::vector<WARM_DRAW> draws = RaceDrawStates(*card);
    if (*next >= draws.size()) continue;
    WarmDrawStates(*card, {draws[*next]});
    asked = true;
  }
  if (asked) ++*next;
  return asked;
}
