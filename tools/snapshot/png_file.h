#pragma once
// Writes 8-bit RGBA PNG files with libpng.
#include <cstdint>
#include <string>
#include <vector>

// pixels: width x height values 0xAARRGGBB, rows from the top. False (with a
// message in error) when the file cannot be written.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
              std::string* error);
