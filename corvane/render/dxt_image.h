#pragma once
// Decodes S3TC-compressed image data into 32-bit pixels (red, green, blue,
// alpha bytes, rows from the top). Used when a card cannot take DXT1 directly.
#include <cstdint>

class DXT_IMAGE {
 public:
  struct COLOUR {
    uint8_t r, g, b, a;
  };

  const uint8_t* source = nullptr;  // block data, not owned once cleared by the caller
  int32_t source_size = 0;          // bytes available at source
  uint8_t* output = nullptr;        // width x height x 4 bytes, owned
  int32_t variant = 1;              // 1 DXT1 ... 5 DXT5
  int32_t height = 0;
  int32_t width = 0;
  int32_t row_length = 0;  // output pixels per row

  DXT_IMAGE() = default;
  DXT_IMAGE(const DXT_IMAGE&) = delete;
  DXT_IMAGE& operator=(const DXT_IMAGE&) = delete;
  virtual ~DXT_IMAGE();

  void Allocate();
  void Decompress();
  void DecompressDXT1();
  void DecompressDXT3();
  void DecompressDXT5();

  static void DecodeColours(const uint8_t* block, COLOUR colours[4]);
  static void WriteBlock(uint8_t* position, const uint8_t* block, int32_t row_length, const COLOUR colours[4]);

  // Bytes of block data an image of this variant and size takes.
  static int32_t BlockDataSize(int32_t variant, int32_t width, int32_t height);

 private:
  template <class DecodeBlock>
  void ForEachBlock(int32_t block_bytes, DecodeBlock decode);
};
