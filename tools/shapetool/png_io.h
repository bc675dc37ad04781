// PNG files in and out, as 32-bit ARGB pixels (the library's colour: bytes
// blue, green, red, alpha in memory).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shapetool {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // rows top to bottom
};

// Reads any PNG; false with a message in *error on failure.
bool ReadPng(const std::string& path, Image* image, std::string* error);
bool WritePng(const std::string& path, const Image& image, std::string* error);

}  // namespace shapetool
