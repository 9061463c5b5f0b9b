// The video card's construction and destruction and every place where the
// card meets the texture, vertex-buffer, shader and primitive-buffer code:
// the one unit of the card that needs those classes complete.
#include "corvane/render/video_card_resources.h"

#include <cstdio>
#include <cstring>

#include "corvane/render/d3d_failure.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/texture.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/render/vertex_shader.h"
#include "corvane/render/video_card.h"

// Texture stages start at 1 until the caps are read. Slot 0 is taken now, empty, so the
// back-buffer texture that CreateScreenTexture sets there keeps slot 0.
VIDEO_CARD::VIDEO_CARD(int32_t adapter_ordinal) : adapter(adapter_ordinal) {
  caps.texture_stages = 1;
  textures.Add(1);  // slot 0 waits for the back buffer
  D3DADAPTER_IDENTIFIER8 identifier{};
  D3D_CHECK(Direct3DInterface->GetAdapterIdentifier(UINT(adapter), D3DENUM_NO_WHQL_LEVEL, &identifier));
  // At most 255 characters are copied, so the terminator always fits, even when the adapter's
  // description fills its whole field.
  const size_t length = strnlen(identifier.Description, sizeof description - 1);
  std::memcpy(description, identifier.Description, length);
  description[length] = '\0';
  char section[INI_FILE::kSectionSize];
  // Each adapter has its own section; adapter 1, for example, reads "Video Card (Adapter 1)". The
  // destructor deletes the settings, which saves the section back.
  std::snprintf(section, sizeof section, "Video Card (Adapter %d)", int(adapter));
  settings = new VIDEO_SETTINGS(section);
}

VIDEO_CARD::~VIDEO_CARD() {
  Release();
  FreeModes();
  delete settings;  // saves the section back
  settings = nullptr;
  shaders.Reset();
}

void CreateScreenTexture(VIDEO_CARD* card) {
  // An empty table gets a slot first, so slot 0 exists to be emptied and then set. The new screen
  // texture replaces whatever slot 0 held.
  if (card->textures.Count() == 0) card->textures.Add(1);
  card->textures.RemoveAt(0);
  TEXTURE_SCREEN* screen = TRACKED_NEW("VIDEO_CARD::SetVideoMode") TEXTURE_SCREEN;
  card->textures.Set(0, screen);
  screen->Init(nullptr, card, false);
}

void CreateDefaultVertexBuffers(VIDEO_CARD* card) {
  card->vertex_buffers.Reset();
  const int32_t first = card->vertex_buffers.Add(2);
  // With 4 stages the stride is 32 bytes, so each buffer holds 1000 vertices of 32 bytes. The flag
  // i == 0 makes the first buffer the managed one.
  const int32_t stride = 8 * card->caps.texture_stages;  // one coordinate pair per stage
  for (int32_t i = 0; i < 2; ++i) {
    VERTEX_BUFFER* buffer = TRACKED_NEW("VIDEO_CARD::Open") VERTEX_BUFFER;
    card->vertex_buffers[first + i] = buffer;
    buffer->Create(card->adapter, VIDEO_CARD::kDefaultBufferVertices, 0, 0, stride, i == 0);
  }
}

int32_t CreateShadowTarget(VIDEO_CARD* card) {
  const int32_t slot = card->textures.Add(1);
  TEXTURE_INFO info;
  info.width = VIDEO_CARD::kShadowTargetSize;
  info.height = VIDEO_CARD::kShadowTargetSize;
  info.flags = TEXTURE_FLAG_RENDER_TARGET;
  // On failure this returns -1, the value shadow_texture starts at. The clamp flag is set only on
  // a texture that was made.
  if (!card->CreateTexture(slot, &info, false)) return -1;
  card->textures[slot]->flags |= TEXTURE_FLAG_CLAMP;
  return slot;
}

// Null slots are skipped because the table can have holes. Invalidate runs before the device reset
// and Restore runs after it, as ResetDevice does.
void InvalidateTextures(VIDEO_CARD* card) {
  for (int32_t i = 0; i < card->textures.Count(); ++i)
    if (TEXTURE* texture = card->textures[i]) texture->Invalidate();
}

void RestoreTextures(VIDEO_CARD* card) {
  for (int32_t i = 0; i < card->textures.Count(); ++i)
    if (TEXTURE* texture = card->textures[i]) texture->Restore();
}

void ReleaseResourceTables(VIDEO_CARD* card) {
  card->textures.Reset();
  card->vertex_buffers.Reset();
}

void InitPrimitiveBuffer() { PRIM_BUFFER::Init(); }
void ReleasePrimitiveBuffer() { PRIM_BUFFER::Release(); }

namespace {
// Set during the start-up of the program, before any thread runs.
SCENE_SERVICE g_stream_new_frame = nullptr;
SCENE_SERVICE g_stream_release = nullptr;
SCENE_SERVICE g_release_materials_and_entities = nullptr;
}  // namespace

void SetStreamHooks(SCENE_SERVICE new_frame, SCENE_SERVICE release) {
  g_stream_new_frame = new_frame;
  g_stream_release = release;
}

void SetReleaseMaterialsAndEntitiesHook(SCENE_SERVICE release) { g_release_materials_and_entities = release; }

// Flip calls this once per frame, and only on adapter 0. With no hook registered it does nothing.
void StreamNewFrame() {
  if (g_stream_new_frame) g_stream_new_frame();
}

void StreamRelease() {
  if (g_stream_release) g_stream_release();
}

void ReleaseMaterialsAndEntities() {
  if (g_release_materials_and_entities) g_release_materials_and_entities();
}
