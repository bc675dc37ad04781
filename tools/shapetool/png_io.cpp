/*
 * Moves PNG files to and from Image through libpng's simplified API. Reading goes in two steps:
 * the header gives the size, which is checked before the pixel buffer is allocated, and then the
 * pixels are decoded into it.
 */
#include "tools/shapetool/png_io.h"

#include <png.h>

#include <cstring>

namespace shapetool {

bool ReadPng(const std::string& path, Image* image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    *error = path + ": " + png.message;
    return false;
  }
  // Set between the two read calls, so that libpng converts other colour layouts to four bytes per
  // pixel, the size the buffer is allocated for.
  png.format = PNG_FORMAT_BGRA;
  if (png.width < 1 || png.height < 1 || png.width > 32767 || png.height > 32767) {
    // Leaving before the finishing call means the decoder state must be released here.
    png_image_free(&png);
    *error = path + ": image size outside 1 to 32767 pixels";
    return false;
  }
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->pixels.assign(static_cast<size_t>(png.width) * png.height, 0);
  if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
    *error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_BGRA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    *error = path + ": " + png.message;
    return false;
  }
  return true;
}

}  // namespace shapetool
