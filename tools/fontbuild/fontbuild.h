// fontbuild: rasterises a TrueType font with FreeType into a "FntF" bitmap
// font image: 16-byte glyph records with per-glyph kerning lists, and a
// picture of 8-bit coverage indices with a palette of white at alpha 0 to
// 255.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fontbuild {

struct Options {
  std::string font;  // TrueType file
  int pixels = 16;   // pixel height of the em
  int first = 32;    // codes (Latin-1) first to last
  int last = 255;
  int pagewidth = 256;
};

struct Stats {
  int glyphs = 0;
  int kerningpairs = 0;
  int pagewidth = 0;
  int pageheight = 0;
  int lineheight = 0;
};

// The DejaVu Sans file of Debian's fonts-dejavu-core.
const char* DefaultFontPath();

// Builds the font image; false with a message on failure. Code 127 holds
// the replacement glyph (U+FFFD, else "?").
bool Build(const Options& options, std::vector<uint8_t>* image, std::string* error, Stats* stats = nullptr);

}  // namespace fontbuild
