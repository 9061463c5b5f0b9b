// Texture records as a bank holds them: the 32-byte record at the start of
// the input, its image table and frame data where the record says. Each
// input is made into a texture on the recording fake device twice: at once
// from the image in memory, and deferred, then streamed in from a memory
// handle over the same bytes.
#include <memory>
#include <vector>

#include "corvane/foundation/file_handle.h"
#include "corvane/render/texture.h"
#include "corvane/render/video_card.h"
#include "tests/support/fake_graphics.h"
#include "tools/fuzz/fuzz_target.h"

namespace {

// A record with a one-frame image table right after it, then the frames.
Bytes RecordFile(uint32_t format, uint32_t width, uint32_t height, uint8_t mip_levels, uint8_t palettes,
                 uint8_t frames, uint32_t flags = 0) {
  TEXTURE_INFO info;
  info.format = format;
  info.width = width;
  info.height = height;
  info.mip_levels = mip_levels;
  info.palettes = palettes;
  info.frames = frames;
  const uint32_t frame_bytes = uint32_t(TextureFrameBytes(info));
  const uint32_t table = uint32_t(TEXTURE_INFO_SIZE);
  BYTE_WRITER file;
  file.U8(mip_levels).U8(palettes).U8(frames).U8(0).U32(format).U32(table).U32(width).U32(height);
  file.U32(0x3F800000).U32(flags).U32(frame_bytes * info.FrameCount());
  uint32_t data = table + 8 * info.FrameCount();
  for (uint32_t i = 0; i < info.FrameCount(); ++i, data += frame_bytes) file.U32(data).U32(frame_bytes);
  for (uint32_t i = 0; i < frame_bytes * info.FrameCount(); ++i) file.U8(uint8_t(i * 13));
  return file.Get();
}

VIDEO_CARD* Card() {
  static std::unique_ptr<FAKE_GRAPHICS> graphics = [] {
    auto started = std::make_unique<FAKE_GRAPHICS>();
    started->Start();
    return started;
  }();
  (void)graphics;
  return VideoCards[0];
}

// Makes a texture in a new slot and gives the slot back, whatever happens.
template <class Make>
void InNewSlot(Make make) {
  VIDEO_CARD* card = Card();
  const int32_t slot = card->textures.Add(1);
  try {
    make(card, slot);
  } catch (const char*) {
    card->textures.RemoveAt(uint32_t(slot));
    throw;
  }
  card->textures.RemoveAt(uint32_t(slot));
}

}  // namespace

std::vector<Bytes> FuzzSeeds() {
  return {
      RecordFile(TEXFMT_A8R8G8B8, 4, 4, 3, 0, 1),
      RecordFile(TEXFMT_P8, 8, 2, 1, 2, 2),
      RecordFile(TEXFMT_DXT1, 8, 8, 2, 0, 1),
      RecordFile(TEXFMT_R5G6B5, 2, 2, 1, 0, 3, TEXTURE_FLAG_CLAMP),
      RecordFile(TEXFMT_A4R4G4B4, 16, 1, 5, 0, 1),
  };
}

void FuzzInput(const uint8_t* data, size_t size) {
  TEXTURE_INFO info = ReadTextureInfo(data, size);
  const char* first_error = nullptr;
  try {
    std::vector<TEXTURE_FRAME_DATA> frames(info.FrameCount());
    ReadTextureImageTable(info, data, size, frames.data());
    info.frame_data = frames.data();
    InNewSlot([&](VIDEO_CARD* card, int32_t slot) { card->CreateTexture(slot, &info, false); });
  } catch (const char* message) {
    first_error = message;
  }
  info.frame_data = nullptr;
  InNewSlot([&](VIDEO_CARD* card, int32_t slot) {
    card->CreateTexture(slot, &info, true);
    FILE_HANDLE_MEM file;
    file.Write(data, int32_t(size));
    card->textures[slot]->StreamIn(&file);
  });
  if (first_error) throw first_error;
}
