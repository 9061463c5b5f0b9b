// Drawing benchmark of the OpenGL device: a 640 x 480 card started through the
// engine's graphics start-up (offscreen with SDL_VIDEODRIVER=offscreen), then
// mesh draws, point sprites, a primitive-buffer flush and a whole frame.
//
// Each benchmark reports `us_per_draw`, the CPU time of the calling thread per
// device draw call in microseconds (the rasteriser's own threads are not in
// it), and `frame_ms`, the wall time of one iteration in milliseconds.
//
//   build/tools/device_bench/device_bench --benchmark_format=json
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvane/foundation/file_path.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/engine_startup.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/texture.h"
#include "corvane/render/texture_info.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/render/video_card.h"
#include "tools/bench_figures/bench_figures.h"

namespace {

// The number of separate vertex buffers that hold the same hill. Draw i uses buffer i % 40, so
// consecutive draws switch buffers.
constexpr int kMeshGroups = 40;
constexpr int kMeshDraws = 400;
constexpr int kGridSide = 8;  // 8 x 8 vertices: 98 triangles a group
constexpr int kSprites = 500;
constexpr int kQuads = 200;
// Each record is one primitive of 4 glyph quads: 4 × 2 = 8 triangles (the 8 passed to Begin) and
// 24 vertices.
constexpr int kTextRecords = 40;  // records of 4 glyphs each

// The field order must match kMeshFormat: position, normal, then one UV pair. That makes 32 bytes
// a vertex, the stride passed to Create.
struct MESH_VERTEX {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
constexpr uint32_t kMeshFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Laid out in kSpriteFormat's order, 20 bytes a vertex.
struct SPRITE_VERTEX {
  float x, y, z;
  float size;
  uint32_t colour;
};
constexpr uint32_t kSpriteFormat = D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE;

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Row-vector convention: the offset sits in the fourth row (_41 to _43).
D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._41 = x;
  m._42 = y;
  m._43 = z;
  return m;
}

// A left-handed perspective projection, as the engine's cameras build it.
D3DMATRIX Perspective(float fov, float aspect, float near_z, float far_z) {
  // With the scene's values (fov 1.0, aspect 640/480, near 1, far 500): y_scale = 1/tan(0.5) ≈
  // 1.83, _11 ≈ 1.37, _33 ≈ 1.002 and _43 ≈ −1.002. Because _34 = 1 copies view z into w, depth
  // after the divide is 0 at z = 1 and 1 at z = 500.
  D3DMATRIX m{};
  float y_scale = 1.0f / std::tan(fov / 2);
  m._11 = y_scale / aspect;
  m._22 = y_scale;
  m._33 = far_z / (far_z - near_z);
  m._34 = 1.0f;
  m._43 = -near_z * far_z / (far_z - near_z);
  return m;
}

// The engine started on the OpenGL device with one 640 x 480 windowed card,
// and the scene every benchmark draws.
class BENCH_WORLD {
 public:
  // The order matters. The environment, the working folder with the settings file and the
  // interface size all come before GraphicsInit, and the textures, meshes and sprite buffer come
  // last because they need the card. Any false return makes World() exit.
  bool Start() {
    setenv("CORVANE_CLOCK", "virtual", 0);  // frame pacing never waits
    // setenv with 0 never overwrites, so a driver already chosen in the environment, such as a
    // real display, wins.
    if (!getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char folder_template[] = "/tmp/device_bench_XXXXXX";
    if (!mkdtemp(folder_template)) return false;
    folder_ = folder_template;
    if (chdir(folder_.c_str()) != 0) return false;
    // The settings file takes the program's base name plus ".ini" and is written into the new
    // folder before GraphicsInit runs.
    char name[kPathSize];
    SplitPath(ProgramFileName(), nullptr, nullptr, name, nullptr);
    FILE* settings = std::fopen((std::string(name) + ".ini").c_str(), "w");
    if (!settings) return false;
    std::fputs(kWindowed640x480Settings, settings);
    std::fclose(settings);
    InterfaceWidth = 640.0f;
    InterfaceHeight = 480.0f;
    GraphicsInit();
    // Only the first card is used. A missing card, or one without a device, is a failed start.
    card_ = VideoCards[0];
    if (!card_ || !card_->device) return false;
    CurrentViewState = CURRENT_VIEW_STATE();
    CurrentViewState.card = card_;
    MakeTextures();
    MakeMeshes();
    MakeSprites();
    return true;
  }

  void Stop() {
    // The view state is cleared before shutdown so that it no longer refers to the card. The
    // settings file is removed by full path before rmdir, which only removes an empty folder.
    CurrentViewState = CURRENT_VIEW_STATE();
    GraphicsShutdown();
    if (!folder_.empty()) {
      std::string settings = folder_ + "/";
      char name[kPathSize];
      SplitPath(ProgramFileName(), nullptr, nullptr, name, nullptr);
      std::remove((settings + name + ".ini").c_str());
      rmdir(folder_.c_str());
    }
  }

  VIDEO_CARD* card() const { return card_; }
  IDirect3DDevice8* device() const { return card_->device; }

  // The camera, fog and one directional light of a level.
  void SetSceneStates() {
    // This runs at each BeginScene, so every iteration starts from the same states whatever the
    // previous draws left. The fog runs linearly from 20 to 200 and the meshes sit at depth 30 to
    // 90. FloatToDWORD passes a float's bits as the DWORD the render-state call takes.
    IDirect3DDevice8* device = card_->device;
    D3DMATRIX projection = Perspective(1.0f, 640.0f / 480.0f, 1.0f, 500.0f);
    D3DMATRIX view = Identity();
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_VIEW, &view);
    card_->SetRenderState(D3DRS_LIGHTING, TRUE);
    card_->SetRenderState(D3DRS_ZENABLE, TRUE);
    card_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    card_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    card_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    card_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    card_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    card_->SetRenderState(D3DRS_FOGCOLOR, 0xFFC0D0E0);
    card_->SetRenderState(D3DRS_FOGSTART, FloatToDWORD(20.0f));
    card_->SetRenderState(D3DRS_FOGEND, FloatToDWORD(200.0f));
    card_->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    card_->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    card_->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
    card_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    card_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    card_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    card_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    card_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    card_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{1.0f, 0.95f, 0.9f, 1.0f};
    light.Direction = D3DVECTOR{0.3f, -0.8f, 0.5f};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
  }

  // 400 mesh groups, a material change every 4 draws and a texture change
  // every 8, each group at its own place.
  void DrawMeshes() {
    // Worked for draw 123: material (123/4) % 4 = 2; texture 1, kept since draw 120; buffer 123 %
    // 40 = 3. It is placed at x = 3·4 − 40 = −28, y = (6 % 5)·3 − 8 = −5, z = 30 + 20 = 50. The 20
    // columns, 5 rows and 4 depths give each draw its own place.
    IDirect3DDevice8* device = card_->device;
    device->SetVertexShader(kMeshFormat);
    for (int i = 0; i < kMeshDraws; ++i) {
      if (i % 4 == 0) device->SetMaterial(&materials_[(i / 4) % 4]);
      if (i % 8 == 0) device->SetTexture(0, Texture(mesh_textures_[(i / 8) % 2]));
      VERTEX_BUFFER* mesh = card_->vertex_buffers[meshes_[i % kMeshGroups]];
      D3DMATRIX world = Translation(float(i % 20) * 4.0f - 40.0f, float((i / 20) % 5) * 3.0f - 8.0f,
                                    30.0f + float(i / 100) * 20.0f);
      device->SetTransform(D3DTS_WORLD, &world);
      mesh->Select(0);
      // The hill has 294 indices, so each call draws 98 triangles.
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(mesh->vertex_count), 0, UINT(mesh->index_count / 3));
    }
  }

  // One particle-system draw: the list refilled in place, then 500 sized,
  // distance-scaled point sprites.
  void DrawSprites(int frame) {
    // All 500 vertices are rewritten every call, and frame turns the ring a little each time.
    // Sizes run from 0.5 to 2.0 and depths from 20 to 59. The colour keeps alpha 0xC0 while its
    // low byte drops by up to 63.
    IDirect3DDevice8* device = card_->device;
    VERTEX_BUFFER* sprites = card_->vertex_buffers[sprites_];
    uint8_t* data = nullptr;
    sprites->Lock(&data, nullptr);
    auto* vertices = reinterpret_cast<SPRITE_VERTEX*>(data);
    for (int i = 0; i < kSprites; ++i) {
      float angle = float(i) * 0.37f + float(frame) * 0.01f;
      vertices[i] = SPRITE_VERTEX{std::cos(angle) * float(i % 50) * 0.5f, std::sin(angle) * 10.0f,
                                  20.0f + float(i % 40), 0.5f + float(i % 7) * 0.25f,
                                  0xC0FFFFFFu - uint32_t(i % 64)};
    }
    sprites->Unlock();
    D3DMATRIX world = Identity();
    card_->SetRenderState(D3DRS_VERTEXBLEND, 0);
    // Depth writes are off and the blend is additive (source alpha onto one), so the sprites never
    // hide one another and draw order does not matter.
    card_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    card_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    card_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    card_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    card_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    card_->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    card_->SetRenderState(D3DRS_POINTSIZE, FloatToDWORD(1.0f));
    card_->SetRenderState(D3DRS_POINTSIZE_MIN, FloatToDWORD(0.0f));
    card_->SetRenderState(D3DRS_POINTSIZE_MAX, FloatToDWORD(64.0f));
    // 0.5 is half the projection's 1.0 field of view, giving A = (2·0.546)² ≈ 1.19. With B at 0
    // and C at 1, a sprite's size falls with its distance.
    float scale = 2.0f * std::tan(0.5f);
    card_->SetRenderState(D3DRS_POINTSCALE_A, FloatToDWORD(scale * scale));
    card_->SetRenderState(D3DRS_POINTSCALE_B, FloatToDWORD(0.0f));
    card_->SetRenderState(D3DRS_POINTSCALE_C, FloatToDWORD(1.0f));
    card_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetVertexShader(kSpriteFormat);
    device->SetTexture(0, Texture(sprite_texture_));
    sprites->Select(0);
    device->DrawPrimitive(D3DPT_POINTLIST, 0, kSprites);
    // These states are undone here because in the level frame the interface flush follows without
    // a new BeginScene to reset them.
    card_->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    card_->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
    card_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    card_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    card_->SetRenderState(D3DRS_LIGHTING, TRUE);
  }

  // 200 flat and textured interface quads and 40 text records, flushed.
  void FillAndFlushPrimBuffer() {
    // The buffer is reset, one Begin/End pair is made per primitive, and a single Flush follows.
    // Quads alternate between flat and textured across four layers. Their corners (i·37 % 600,
    // i·53 % 440) keep each 32 × 24 quad inside 640 × 480.
    PRIM_BUFFER::Reset(card_);
    for (int i = 0; i < kQuads; ++i) {
      float left = float((i * 37) % 600), top = float((i * 53) % 440);
      bool textured = i % 2 == 0;
      PRIM* prim = PRIM_BUFFER::Begin(textured ? PRIM_SCREEN_TEXTURED : PRIM_SCREEN_TRIANGLES, 2);
      prim->SetLayer(uint32_t(i % 4));
      if (textured) SetRenderSortKey(prim, uint16_t(mesh_textures_[i % 2]), 0, 0, i % 3 == 0);
      // i·0x010203 stays under 2^24 for i < 200 (199·0x010203 = 13,144,149), so the alpha byte
      // stays 0xFF.
      Quad(prim, textured, left, top, left + 32, top + 24, 0xFF000000u | uint32_t(i * 0x010203));
      PRIM_BUFFER::End(prim);
    }
    for (int i = 0; i < kTextRecords; ++i) {
      PRIM* prim = PRIM_BUFFER::Begin(PRIM_SCREEN_TEXTURED, 8);
      prim->SetLayer(1);
      SetRenderSortKey(prim, uint16_t(font_texture_), 0, 0, false);
      // Four records per row, 150 apart, and ten rows 40 apart. Glyphs step 16 along a row, and
      // each takes six vertices starting at glyph * 6.
      float left = 20.0f + float(i % 4) * 150.0f, top = 20.0f + float(i / 4) * 40.0f;
      for (int glyph = 0; glyph < 4; ++glyph) {
        float x = left + float(glyph) * 16.0f;
        QuadAt(prim, glyph * 6, x, top, x + 14, top + 20, 0xFFFFFFFFu);
      }
      PRIM_BUFFER::End(prim);
    }
    PRIM_BUFFER::Flush(card_);
  }

  void BeginScene() {
    card_->device->BeginScene();
    SetSceneStates();
  }
  void EndScene() { card_->device->EndScene(); }

 private:
  // Two triangles, vertices 0 to 5, sharing the diagonal from top-right to bottom-left.
  static void Quad(PRIM* prim, bool textured, float left, float top, float right, float bottom, uint32_t colour) {
    const VECTOR2 corners[6] = {{left, top}, {right, top}, {left, bottom}, {right, top}, {right, bottom}, {left, bottom}};
    const VECTOR2 uvs[6] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 6; ++i) {
      if (textured)
        prim->SetVertex2DUV(i, corners[i], colour, uvs[i]);
      else
        prim->SetVertex2D(i, corners[i], colour);
    }
  }
  // Works like Quad but starts writing at vertex `first` and maps only the top-left 0.1 × 0.1 of
  // the texture.
  static void QuadAt(PRIM* prim, int first, float left, float top, float right, float bottom, uint32_t colour) {
    const VECTOR2 corners[6] = {{left, top}, {right, top}, {left, bottom}, {right, top}, {right, bottom}, {left, bottom}};
    const VECTOR2 uvs[6] = {{0, 0}, {0.1f, 0}, {0, 0.1f}, {0.1f, 0}, {0.1f, 0.1f}, {0, 0.1f}};
    for (int i = 0; i < 6; ++i) prim->SetVertex2DUV(first + i, corners[i], colour, uvs[i]);
  }

  IDirect3DBaseTexture8* Texture(int32_t slot) const { return card_->textures[slot]->GetTexture(0, 0); }

  // A square, opaque texture with one level. The bytes follow a pattern of their index and the
  // seed, and every fourth byte from byte 3 (the alpha byte) is set to 255. The frame data points
  // into a local vector that is freed on return.
  int32_t MakeTexture(uint32_t side, uint32_t seed) {
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 31 + seed * 17) ^ (i >> 5));
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    TEXTURE_FRAME_DATA data = {pixels.data(), uint32_t(pixels.size())};
    TEXTURE_INFO info;
    info.format = TEXFMT_A8R8G8B8;
    info.width = side;
    info.height = side;
    info.mip_levels = 1;
    info.frame_data = &data;
    const int32_t slot = card_->textures.Add(1);
    card_->CreateTexture(slot, &info, false);
    return slot;
  }

  void MakeTextures() {
    mesh_textures_[0] = MakeTexture(64, 1);
    mesh_textures_[1] = MakeTexture(64, 2);
    font_texture_ = MakeTexture(128, 3);
    sprite_texture_ = MakeTexture(16, 4);
    // The diffuse red rises from 0.6 to 0.9 and the blue falls from 0.8 to 0.5, so the material
    // switches in DrawMeshes really change values.
    for (int i = 0; i < 4; ++i) {
      D3DMATERIAL8& m = materials_[i];
      m = D3DMATERIAL8{};
      m.Diffuse = D3DCOLORVALUE{0.6f + 0.1f * float(i), 0.7f, 0.8f - 0.1f * float(i), 1.0f};
      m.Ambient = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 1.0f};
      m.Power = 8.0f;
    }
  }

  // Groups of an 8 x 8 grid of vertices bent into a hill: 98 triangles.
  void MakeMeshes() {
    // A 3 × 3-unit grid with UVs from 0 to 1. The hill peaks at 0.5 in the middle and is stored as
    // negative z.
    std::vector<MESH_VERTEX> vertices;
    std::vector<uint16_t> indices;
    for (int y = 0; y < kGridSide; ++y)
      for (int x = 0; x < kGridSide; ++x) {
        float fx = float(x) / (kGridSide - 1), fy = float(y) / (kGridSide - 1);
        float height = 0.5f * std::sin(fx * 3.14159f) * std::sin(fy * 3.14159f);
        vertices.push_back(MESH_VERTEX{fx * 3.0f, fy * 3.0f, -height, 0.0f, 0.3f, -1.0f, fx, fy});
      }
    for (int y = 0; y + 1 < kGridSide; ++y)
      for (int x = 0; x + 1 < kGridSide; ++x) {
        // a is a square's top-left vertex, b its right neighbour, and c and d the row below.
        // Triangles a-c-b and b-c-d over 7 × 7 squares give 98 triangles, and all 64 vertex
        // numbers fit in uint16_t.
        uint16_t a = uint16_t(y * kGridSide + x), b = uint16_t(a + 1), c = uint16_t(a + kGridSide),
                 d = uint16_t(c + 1);
        for (uint16_t index : {a, c, b, b, c, d}) indices.push_back(index);
      }
    for (int i = 0; i < kMeshGroups; ++i) {
      const int32_t slot = card_->vertex_buffers.Add(1);
      VERTEX_BUFFER* buffer = TRACKED_NEW("device_bench") VERTEX_BUFFER;
      card_->vertex_buffers[slot] = buffer;
      buffer->Create(card_->adapter, int32_t(vertices.size()), int32_t(indices.size()), kMeshFormat,
                     int32_t(sizeof(MESH_VERTEX)), true);
      buffer->Fill(vertices.data(), indices.data());
      meshes_[i] = slot;
    }
  }

  void MakeSprites() {
    // Holds 500 vertices and no indices. It is left empty here because DrawSprites fills it on
    // every call.
    sprites_ = card_->vertex_buffers.Add(1);
    VERTEX_BUFFER* buffer = TRACKED_NEW("device_bench") VERTEX_BUFFER;
    card_->vertex_buffers[sprites_] = buffer;
    buffer->Create(card_->adapter, kSprites, 0, kSpriteFormat, int32_t(sizeof(SPRITE_VERTEX)), false);
  }

  std::string folder_;
  VIDEO_CARD* card_ = nullptr;
  int32_t mesh_textures_[2] = {};
  int32_t font_texture_ = 0;
  int32_t sprite_texture_ = 0;
  int32_t meshes_[kMeshGroups] = {};
  int32_t sprites_ = 0;
  D3DMATERIAL8 materials_[4];
};

BENCH_WORLD* World() {
  // Created once, by whichever benchmark runs first, and never deleted. A failed start ends the
  // process with exit code 1, and main calls Stop at the end.
  static BENCH_WORLD* world = [] {
    auto* created = new BENCH_WORLD;
    if (!created->Start()) {
      std::fprintf(stderr, "device_bench: the OpenGL device did not start\n");
      std::exit(1);
    }
    return created;
  }();
  return world;
}

// Runs one iteration body and reports CPU per device draw and wall per
// iteration.
template <typename BODY>
void Measure(benchmark::State& state, BODY body) {
  // Three untimed calls (frames 0 to 2) run first. Only draws counted by the first device during
  // the body divide the thread's CPU time: for example, 10 iterations of 400 draws using 0.02 s
  // give 0.02·1e6/4000 = 5 µs per draw. When there are no draws, the counter reports 0.
  BENCH_WORLD* world = World();
  for (int warm = 0; warm < 3; ++warm) body(world, warm);  // textures uploaded, caches filled
  double cpu = 0.0, wall = 0.0;
  uint64_t draws = 0;
  int frame = 0;
  for (auto _ : state) {
    const uint64_t draws_before = FirstDeviceCounts().draws;
    const double cpu_start = ThreadCpuSeconds(), wall_start = WallSeconds();
    body(world, frame++);
    cpu += ThreadCpuSeconds() - cpu_start;
    wall += WallSeconds() - wall_start;
    draws += FirstDeviceCounts().draws - draws_before;
  }
  state.counters["us_per_draw"] = draws ? cpu * 1e6 / draws : 0.0;
  state.counters["draws"] = double(draws) / double(state.iterations());
  state.counters["frame_ms"] = wall * 1e3 / double(state.iterations());
}

void BM_MeshDraws(benchmark::State& state) {
  Measure(state, [](BENCH_WORLD* world, int) {
    world->BeginScene();
    world->DrawMeshes();
    world->EndScene();
  });
}

void BM_PointSprites(benchmark::State& state) {
  Measure(state, [](BENCH_WORLD* world, int frame) {
    world->BeginScene();
    world->DrawSprites(frame);
    world->EndScene();
  });
}

void BM_PrimBufferFlush(benchmark::State& state) {
  Measure(state, [](BENCH_WORLD* world, int) {
    world->BeginScene();
    world->FillAndFlushPrimBuffer();
    world->EndScene();
  });
}

// A whole frame: clear, the meshes, the sprites, the interface, presented.
void BM_LevelFrame(benchmark::State& state) {
  Measure(state, [](BENCH_WORLD* world, int frame) {
    // The clear happens before the scene and the Flip after it, so both costs fall into frame_ms.
    world->device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8090A0, 1.0f, 0);
    world->BeginScene();
    world->DrawMeshes();
    world->DrawSprites(frame);
    world->FillAndFlushPrimBuffer();
    world->EndScene();
    world->card()->Flip();
  });
}

}  // namespace

// UseRealTime makes the library time iterations by wall clock, reported in microseconds. The CPU
// figure comes only from the counters.
BENCHMARK(BM_MeshDraws)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PointSprites)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PrimBufferFlush)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  World()->Stop();
  return 0;
}
