/*
 * Encodes a width x height array of 0xAARRGGBB pixels as an 8-bit RGBA PNG. WritePng checks the
 * pixel count, opens the file and allocates one row buffer, then hands them to EncodeRgba.
 * EncodeRgba reorders each row into R, G, B, A bytes and writes it through libpng. The encoder's
 * result and the file's close result together decide success.
 */
#include "tools/snapshot/png_file.h"

#include <png.h>

#include <cstdio>

namespace {

// The libpng part on its own: libpng reports a failure by a long jump back
// to the setjmp here, so this function holds no object with a destructor.
bool EncodeRgba(std::FILE* file, uint32_t width, uint32_t height, const uint32_t* pixels, uint8_t* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // setjmp returns nonzero when libpng jumps back after an error, which skips the writing and goes
  // straight to cleanup.
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t v = pixels[size_t(y) * width + x];
        // 0x80FF2010 becomes the bytes FF 20 10 80, with alpha moved to last.
        row[x * 4 + 0] = uint8_t(v >> 16);
        row[x * 4 + 1] = uint8_t(v >> 8);
        row[x * 4 + 2] = uint8_t(v);
        row[x * 4 + 3] = uint8_t(v >> 24);
      }
      png_write_row(png, row);
    }
    png_write_end(png, nullptr);
  }
  // Structures that were never created are passed as null.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return ok;
}

}  // namespace

bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
              std::string* error) {
  // The product is taken in size_t so that a large width times height cannot wrap in 32 bits.
  if (pixels.size() != size_t(width) * height) {
    if (error) *error = "pixel count is not width x height";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    if (error) *error = "cannot open " + path + " for writing";
    return false;
  }
  // The row buffer lives here, outside the setjmp function, so its destructor still runs after a
  // libpng failure.
  std::vector<uint8_t> row(size_t(width) * 4);
  const bool ok = EncodeRgba(file, width, height, pixels.data(), row.data());
  // The file is closed even after an encoding failure, and a failed close also counts as a failed
  // write.
  const bool closed = std::fclose(file) == 0;
  if ((!ok || !closed) && error) *error = "failed writing " + path;
  return ok && closed;
}
