/*
 * Turns images into shape chains and shape files, and turns such files back into images and text.
 * BuildShape converts an image into a library shape, applies mip-maps, swizzling and packing, then
 * works on the serialised bytes: it sets the position and links extra blocks to the end of the
 * chain. WriteShapeFile puts finished chains behind a directory, and Describe walks a file's
 * shapes and blocks after the library's check has accepted it. The option parsers enforce the
 * ranges that BuildShape's fields can hold. Compose draws a test card through the library's
 * current target, which it sets before drawing and resets before reading the pixels.
 */
#include "tools/shapetool/shapetool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "platform/lz.h"
#include "platform/lzpack.h"
#include "platform/pixel.h"
#include "platform/shape_blit.h"
#include "platform/shape_convert.h"
#include "platform/shape_dxt.h"
#include "platform/shape_stretch.h"
#include "vorn/gfx/tar.h"

using NuvelShape::Shape;

namespace shapetool {

namespace {

// Ties library shapes to unique_ptr, so early returns release them. Palettes found inside a shape
// belong to that shape and must not be wrapped.
struct ShapeDeleter {
  void operator()(Shape* s) const { SHAPE_free(s); }
};
using ShapePtr = std::unique_ptr<Shape, ShapeDeleter>;

uint8_t* Raw(const Shape* s) { return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(s)); }

// Writes the low byte first whatever the host's byte order; file fields and 32-bit pixels both go
// through here.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  // The top byte is widened before its shift, because 255 << 24 does not fit a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Channel 0 is blue, 1 green, 2 red and 3 alpha.
int Channel(uint32_t c, int i) { return (c >> (8 * i)) & 255; }

// Squared distance over the four channels, alpha weighing as much as a colour. The largest result
// is 4 * 255 * 255 = 260100, well inside an int.
int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int i = 0; i < 4; ++i) {
    const int v = Channel(a, i) - Channel(b, i);
    d += v * v;
  }
  return d;
}

struct TypeInfo {
  int type;
  const char* name;
  const char* description;
};
// ParseType matches the second column exactly, and TypeName prints the second and third.
constexpr TypeInfo kTypes[] = {
    {0x7D, "8888", "A8R8G8B8"},
    {0x7F, "888", "R8G8B8"},
    {0x78, "565", "R5G6B5"},
    {0x7E, "1555", "A1R5G5B5"},
    {0x6D, "4444", "A4R4G4B4"},
    {0x66, "6666", "A6R6G6B6"},
    {0x6A, "2101010", "A2R10G10B10"},
    {0x68, "yuv", "YUV 4:2:2"},
    {0x65, "al88", "alpha and luminance"},
    {0x7B, "p8", "8-bit palettized"},
    {0x79, "p4", "4-bit palettized"},
    {0x7A, "p4h", "4-bit palettized, high nibble first"},
    {0x64, "a8", "8-bit alpha"},
    {0x60, "dxt1", "DXT1"},
    {0x61, "dxt3", "DXT3"},
    {0x62, "dxt5", "DXT5"},
};

// An 8888 shape holding the image.
ShapePtr FromImage(const Image& image) {
  ShapePtr s(SHAPE_create(image.width, image.height, 32, 0, 0, 0, 0, 0));
  if (!s) return s;
  uint8_t* p = SHAPE_leveldata(s.get());
  // Fills the level as one run of 4-byte pixels without row padding, so the image must hold
  // exactly width * height pixels.
  for (size_t i = 0; i < image.pixels.size(); ++i) Put32(p + 4 * i, image.pixels[i]);
  return s;
}

// Writes the palette entries of a created palettized shape and returns the
// palette as the library reads it back.
std::vector<uint32_t> StorePalette(Shape* shape, const std::vector<uint32_t>& colours) {
  // Entries beyond the given colours become opaque black. The palette is read back after storing
  // because the narrower formats round colours, and Palettize must match pixels against what will
  // really be shown.
  Shape* pal = SHAPE_findpalette(shape);
  uint8_t* e = SHAPE_leveldata(pal);
  const int count = pal->Width();
  for (int i = 0; i < count; ++i) {
    const uint32_t c = i < static_cast<int>(colours.size()) ? colours[i] : 0xFF000000u;
    const uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    switch (pal->Type()) {
      case SHAPEPAL_8888:
        Put32(e + 4 * i, c);
        break;
      case SHAPEPAL_888:
        e[3 * i] = static_cast<uint8_t>(r);
        e[3 * i + 1] = static_cast<uint8_t>(g);
        e[3 * i + 2] = static_cast<uint8_t>(b);
        break;
      case SHAPEPAL_666:
        // Scales 0-255 to 0-63 with rounding: 255 gives 63, and 128 gives (8064 + 127) / 255 = 32.
        e[3 * i] = static_cast<uint8_t>((r * 63 + 127) / 255);
        e[3 * i + 1] = static_cast<uint8_t>((g * 63 + 127) / 255);
        e[3 * i + 2] = static_cast<uint8_t>((b * 63 + 127) / 255);
        break;
      case SHAPEPAL_565: {
        const uint16_t v = PIXEL_pack565(c | 0xFF000000u);
        e[2 * i] = static_cast<uint8_t>(v);
        e[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        break;
      }
      case SHAPEPAL_1555: {
        // One bit of alpha is left, so alpha is first pushed to 255 or 0, with 128 counting as
        // opaque.
        const uint16_t v = PIXEL_pack1555((c >> 24) >= 128 ? c | 0xFF000000u : c & 0x00FFFFFFu);
        e[2 * i] = static_cast<uint8_t>(v);
        e[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        break;
      }
      default:
        break;
    }
  }
  // The result is copied into a vector because the library may have been writing into this local
  // buffer.
  uint32_t buffer[256] = {};
  const uint32_t* argb = SHAPE_getpalette(shape, buffer);
  return std::vector<uint32_t>(argb, argb + count);
}

// A palettized shape (type 0x79 or 0x7B) of the image.
ShapePtr Palettize(const Image& image, int bits, int depth, std::string* error) {
  // Quantises the image, stores the palette, then gives every pixel the index of its nearest
  // stored entry. `bits` is the index size and `depth` the palette's own format.
  ShapePtr s(SHAPE_create(image.width, image.height, bits, depth, 0, 0, 0, 0));
  if (!s) {
    *error = "cannot create a palettized shape of palette depth " + std::to_string(depth);
    return s;
  }
  const int entries = SHAPE_palettesize(bits);
  // 3-byte palettes of 256 entries keep entry 255 for transparent pixels.
  const bool transparent255 = entries == 256 && (depth == 24 || depth == 18);
  // When entry 255 is reserved, pixels with alpha below 128 are left out so that they don't use up
  // palette colours, and the rest are made fully opaque. Otherwise alpha takes part in the
  // quantising.
  std::vector<uint32_t> opaque;
  opaque.reserve(image.pixels.size());
  for (uint32_t c : image.pixels)
    if (!transparent255 || (c >> 24) >= 128) opaque.push_back(transparent255 ? c | 0xFF000000u : c);
  const std::vector<uint32_t> palette =
      StorePalette(s.get(), Quantise(opaque, transparent255 ? 255 : entries));
  const int usable = transparent255 ? 255 : entries;

  // Nearest entry of every distinct colour, then of every pixel.
  std::vector<uint32_t> distinct = image.pixels;
  // Sorting and merging lets the palette search run once per distinct colour instead of once per
  // pixel, and makes the binary search below possible.
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<uint8_t> index(distinct.size());
  for (size_t i = 0; i < distinct.size(); ++i) {
    const uint32_t c = distinct[i];
    if (transparent255 && (c >> 24) < 128) {
      index[i] = 255;
      continue;
    }
    // Must be normalised the same way as the quantiser's input, or a half-transparent pixel would
    // be measured against opaque entries with a false alpha difference.
    const uint32_t want = transparent255 ? c | 0xFF000000u : c;
    int best = std::numeric_limits<int>::max();
    for (int e = 0; e < usable; ++e) {
      const int d = Distance(palette[e], want);
      // The strict comparison gives ties to the lowest index.
      if (d < best) {
        best = d;
        index[i] = static_cast<uint8_t>(e);
      }
    }
  }
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint32_t c = image.pixels[static_cast<size_t>(y) * image.width + x];
      // The search finds an exact match for every pixel, since `distinct` was made from these same
      // pixels.
      const size_t at = std::lower_bound(distinct.begin(), distinct.end(), c) - distinct.begin();
      SHAPE_setpixel(s.get(), x, y, 0, index[at]);
    }
  return s;
}

std::vector<uint8_t> ChainBytes(const Shape* s) {
  // Flattens the shape and its attached blocks into one buffer. From here on, links are offsets
  // within these bytes.
  std::vector<uint8_t> bytes(SHAPE_chainsize(s));
  SHAPE_copychain(bytes.data(), s);
  return bytes;
}

// The shape with its levels LZ-packed: header with bit 7, the packed
// stream, then the attached blocks at the next 16-byte boundary.
bool PackedBytes(const Shape* s, std::vector<uint8_t>* out, std::string* error) {
  ShapePtr packed(SHAPE_pack(s));
  if (!packed) {
    *error = "packed image too large to link its attached blocks";
    return false;
  }
  *out = ChainBytes(packed.get());
  return true;
}

std::string Hex(uint64_t v, int digits) {
  char text[32];
  // `digits` is the minimum width after the "0x", padded with zeros: 0x1A0 with 6 digits gives
  // "0x0001a0".
  std::snprintf(text, sizeof(text), "0x%0*llx", digits, static_cast<unsigned long long>(v));
  return text;
}

std::string Printable(const uint8_t* p, size_t n) {
  std::string s;
  // Bytes outside printable ASCII become '.', so names and texts from a file cannot break the
  // report's lines.
  for (size_t i = 0; i < n; ++i) s += (p[i] >= 32 && p[i] < 127) ? static_cast<char>(p[i]) : '.';
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------

int ParseType(const std::string& text) {
  // Names are tried before numbers, so "888" means type 0x7F and not the number 888.
  for (const TypeInfo& t : kTypes)
    if (text == t.name) return t.type;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  // Base 0 accepts "0x7D" as well as "125". Values stop at 127 because bit 7 is the packed flag,
  // and 0 is kept as the answer for an unknown type.
  if (end && *end == 0 && !text.empty() && v > 0 && v < 128 && SHAPE_isimageblock(static_cast<int>(v)))
    return static_cast<int>(v);
  return 0;
}

std::string TypeName(int type) {
  // The table holds codes without the packed bit, so the lookup masks it off; the bit comes back
  // at the end as a "packed " prefix, as in 0xFD, "packed 8888, A8R8G8B8".
  const int t = type & 0x7F;
  std::string name;
  for (const TypeInfo& i : kTypes)
    if (i.type == t) name = std::string(i.name) + ", " + i.description;
  if (name.empty()) {
    if (SHAPE_isgsttype(t))
      name = "GST";
    else if (SHAPE_ispalettetype(type))
      name = "palette";
    else if (type == SHAPEBLOCK_INFO)
      name = "info";
    else if (type == SHAPEBLOCK_OPAQUE)
      name = "opaque";
    else if (type == SHAPEBLOCK_NAME)
      name = "name";
    else if (type == SHAPEBLOCK_BAR)
      name = "bar";
    else
      name = "unknown";
  }
  if (type & SHAPE_PACKED) name = "packed " + name;
  return name;
}

const std::vector<int>& BuildableTypes() {
  // The types BuildShape accepts. A type can be known to ParseType and TypeName without being
  // here, as 0x62 is.
  static const std::vector<int> types = {0x7D, 0x7F, 0x6A, 0x78, 0x7E, 0x6D, 0x66, 0x68,
                                         0x65, 0x7B, 0x79, 0x7A, 0x64, 0x60, 0x61};
  return types;
}

// Median cut: starts with one box around all distinct colours, splits boxes until there are
// `colours` of them, and returns the mean of each. The result may be shorter than asked for, and
// is empty when there are no pixels or `colours` is below 1.
std::vector<uint32_t> Quantise(const std::vector<uint32_t>& pixels, int colours) {
  struct Entry {
    uint32_t colour;
    uint32_t count;
  };
  // Sorting brings equal colours together, so each becomes one entry with its pixel count.
  std::vector<uint32_t> sorted = pixels;
  std::sort(sorted.begin(), sorted.end());
  std::vector<Entry> entries;
  for (uint32_t c : sorted) {
    if (!entries.empty() && entries.back().colour == c)
      ++entries.back().count;
    else
      entries.push_back({c, 1});
  }
  std::vector<uint32_t> palette;
  if (colours < 1 || entries.empty()) return palette;
  // With few enough distinct colours nothing is averaged: they come back exact, in ascending
  // order.
  if (static_cast<int>(entries.size()) <= colours) {
    for (const Entry& e : entries) palette.push_back(e.colour);
    return palette;
  }
  // Boxes are index ranges of `entries`; the box with the widest channel
  // (weighted by its pixel count) is split at its median along that channel.
  struct Box {
    // The range is half open: `end` is one past the last entry.
    size_t begin, end;
    int channel, range;
    uint64_t pixels;
  };
  // Recomputes a box from its entries: the pixel total, the widest channel and that channel's
  // spread. On equal spreads the lowest channel wins, so blue comes before green.
  auto measure = [&](size_t begin, size_t end) {
    Box b{begin, end, 0, 0, 0};
    int lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
      b.pixels += entries[i].count;
      for (int k = 0; k < 4; ++k) {
        lo[k] = std::min(lo[k], Channel(entries[i].colour, k));
        hi[k] = std::max(hi[k], Channel(entries[i].colour, k));
      }
    }
    for (int k = 0; k < 4; ++k)
      if (hi[k] - lo[k] > b.range) {
        b.range = hi[k] - lo[k];
        b.channel = k;
      }
    return b;
  };
  std::vector<Box> boxes = {measure(0, entries.size())};
  while (static_cast<int>(boxes.size()) < colours) {
    size_t pick = boxes.size();
    double best = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      // The square root keeps crowded boxes from always winning: a spread of 100 over 400 pixels
      // scores 2000, ahead of a spread of 200 over 64 pixels with 1600.
      const double score =
          static_cast<double>(boxes[i].range) * std::sqrt(static_cast<double>(boxes[i].pixels));
      // A box of one entry cannot be divided, however many pixels it stands for.
      if (boxes[i].end - boxes[i].begin > 1 && score > best) {
        best = score;
        pick = i;
      }
    }
    if (pick == boxes.size()) break;
    Box b = boxes[pick];
    const int k = b.channel;
    // Sorts inside this box's range alone, so the ranges of the other boxes stay valid. Stability
    // keeps the outcome the same from run to run.
    std::stable_sort(
        entries.begin() + static_cast<long>(b.begin), entries.begin() + static_cast<long>(b.end),
        [k](const Entry& x, const Entry& y) { return Channel(x.colour, k) < Channel(y.colour, k); });
    uint64_t half = 0;
    size_t cut = b.begin + 1;
    // Stopping before the last entry leaves at least one entry on each side. Counts 5, 1, 2 cut
    // after the first entry, as 5 * 2 >= 8; counts 1, 1, 6 never reach half and cut before the
    // last.
    for (size_t i = b.begin; i < b.end - 1; ++i) {
      half += entries[i].count;
      cut = i + 1;
      if (half * 2 >= b.pixels) break;
    }
    boxes[pick] = measure(b.begin, cut);
    boxes.push_back(measure(cut, b.end));
  }
  for (const Box& b : boxes) {
    // Mean weighted by pixel count and rounded: a channel of 10 in three pixels and 20 in one
    // gives (50 + 2) / 4 = 13. A box is never empty, so the division is defined.
    uint64_t sum[4] = {0, 0, 0, 0};
    for (size_t i = b.begin; i < b.end; ++i)
      for (int k = 0; k < 4; ++k)
        sum[k] += static_cast<uint64_t>(Channel(entries[i].colour, k)) * entries[i].count;
    uint32_t c = 0;
    for (int k = 0; k < 4; ++k) c |= static_cast<uint32_t>((sum[k] + b.pixels / 2) / b.pixels) << (8 * k);
    palette.push_back(c);
  }
  return palette;
}

// The order of steps matters: conversion and mip-maps, swizzling and packing need a library shape,
// while the position and the extra blocks are written into the final bytes. *chain is replaced,
// not extended.
bool BuildShape(const Image& image, const BuildOptions& options, std::vector<uint8_t>* chain,
                std::string* error) {
  const int type = options.type & 0x7F;
  if (std::find(BuildableTypes().begin(), BuildableTypes().end(), type) == BuildableTypes().end()) {
    *error = "shape type " + Hex(type, 2) + " cannot be built from an image";
    return false;
  }
  ShapePtr base = FromImage(image);
  if (!base) {
    *error = "cannot create a shape of " + std::to_string(image.width) + "x" + std::to_string(image.height);
    return false;
  }
  ShapePtr shape;
  if (type == SHAPE_P8 || type == SHAPE_P4 || type == SHAPE_P4HIGH) {
    // A high-nibble shape starts as an ordinary 4-bit one and is converted after its mip-maps
    // exist.
    shape = Palettize(image, type == SHAPE_P8 ? 8 : 4, options.palettedepth, error);
    if (!shape) return false;
    if (options.mips) shape.reset(SHAPE_mipmapfull(shape.get()));
    if (type == SHAPE_P4HIGH) shape.reset(SHAPE_converttype(shape.get(), SHAPE_P4HIGH, 1, 0, -1));
  } else {
    // Here the mip-maps are made from the 32-bit image, before the target format loses precision.
    // `base` may be empty after this line, so the code below uses `source`.
    ShapePtr source = options.mips ? ShapePtr(SHAPE_mipmapfull(base.get())) : std::move(base);
    if (SHAPE_isblocktype(type)) {
      shape.reset(SHAPE_dxtpack(source.get(), SHAPE_blockmode(type), options.quality));
    } else if (type == SHAPE_A8) {
      // Alpha-only: each level's index is the pixel's alpha.
      shape.reset(SHAPE_create(image.width, image.height, 8, 0, source->Mips(), 0, 0, 0));
      // Created as a plain 8-bit shape and then retyped, so that setting a pixel's index below
      // stores its alpha value.
      shape->SetType(SHAPE_A8);
      // Mips() counts the levels after the first, hence the inclusive bound. Sides stop at 1: an
      // 8x2 image has a level 2 of 2x1.
      for (int level = 0; level <= source->Mips(); ++level)
        for (int y = 0; y < std::max(1, image.height >> level); ++y)
          for (int x = 0; x < std::max(1, image.width >> level); ++x)
            SHAPE_setpixel(shape.get(), x, y, level, SHAPE_getpixel(source.get(), x, y, level) >> 24);
    } else {
      shape.reset(SHAPE_converttype(source.get(), type, 1, 0, -1));
    }
  }
  if (!shape) {
    *error = "conversion failed";
    return false;
  }
  if (options.swizzle) {
    ShapePtr z(SHAPE_swizzled(shape.get()));
    // The library may hand back a shape that is not swizzled, so a non-null result is not enough.
    if (!z || !z->Swizzled()) {
      *error = "this shape cannot be swizzled (sides must be powers of two; not for 24-bit or YUV types)";
      return false;
    }
    shape = std::move(z);
  }
  // Swizzling has to come before this step, which turns the shape into bytes.
  if (options.pack) {
    if (!PackedBytes(shape.get(), chain, error)) return false;
  } else {
    *chain = ChainBytes(shape.get());
  }
  if (options.at) {
    auto* first = reinterpret_cast<NuvelShape::Shape*>(chain->data());
    // X fills bits 0-11 and Y bits 16-27, each as 12-bit two's complement; the mask keeps the
    // other 8 bits. Position -3,5 gives 0x00050FFD.
    first->SetFlags((first->Flags() & 0xF000F000u) | (static_cast<uint32_t>(options.atX) & 0xFFF) |
                    (static_cast<uint32_t>(options.atY) & 0xFFF) << 16);
  }
  if (!options.layout.empty()) {
    // An 8-byte header, with the type in byte 0 and the text length at byte 4, followed by the
    // text without a terminator. The link to the next block stays 0, marking the end of the chain.
    std::vector<uint8_t> o(8 + options.layout.size(), 0);
    o[0] = SHAPEBLOCK_OPAQUE;
    Put32(o.data() + 4, static_cast<uint32_t>(options.layout.size()));
    std::memcpy(o.data() + 8, options.layout.data(), options.layout.size());
    AppendBlock(chain, o);
  }
  if (!options.bars.empty()) {
    // The header is followed by 24 bytes per bar. The stored count is in 8-byte pairs, so 2 bars
    // take 48 bytes and count as 6; Describe divides by 3 to get the bars back.
    std::vector<uint8_t> b(8 + 24 * options.bars.size(), 0);
    b[0] = SHAPEBLOCK_BAR;
    Put32(b.data() + 4, static_cast<uint32_t>(3 * options.bars.size()));
    for (size_t i = 0; i < options.bars.size(); ++i) {
      const BuildOptions::Bar& bar = options.bars[i];
      uint8_t* e = b.data() + 8 + 24 * i;
      uint32_t code = 0;
      // The first character lands in the highest byte and short names are padded with spaces.
      // Written low byte first, "ab" is stored as two spaces, 'b', 'a', which is why Describe
      // reads the name backwards.
      for (size_t k = 0; k < 4; ++k) code = code << 8 | static_cast<uint8_t>(k < bar.name.size() ? bar.name[k] : ' ');
      // Bytes 4 to 7 of each record stay zero; the rectangle starts at byte 8.
      Put32(e, code);
      Put32(e + 8, static_cast<uint32_t>(bar.x));
      Put32(e + 12, static_cast<uint32_t>(bar.y));
      Put32(e + 16, static_cast<uint32_t>(bar.w));
      Put32(e + 20, static_cast<uint32_t>(bar.h));
    }
    AppendBlock(chain, b);
  }
  if (options.tarInfo) AppendInfoBlock(chain, static_cast<int>(VORN::kTarInfoRoom));
  return true;
}

namespace {
// Comma-separated fields; false when a number does not parse.
std::vector<std::string> Fields(const std::string& value) {
  std::vector<std::string> out;
  size_t start = 0;
  // Running one step past the end closes the last field. Empty fields are kept, so "a,,b" has
  // three and an empty text has one.
  for (size_t i = 0; i <= value.size(); ++i)
    if (i == value.size() || value[i] == ',') {
      out.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  return out;
}
// Both limits are inclusive. Base 0 reads "0x10" as 16 and "010" as 8. On overflow strtoll returns
// its extreme value, which the callers' limits refuse.
bool Number(const std::string& text, long long lo, long long hi, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (*end || v < lo || v > hi) return false;
  *out = v;
  return true;
}
}  // namespace

// Checks the fields but passes the text on as typed: "main,0,1,256,256,0" becomes
// "TXLY,main,0,1,256,256,0,x". *layout is untouched on failure.
bool ParseLayoutOption(const std::string& value, std::string* layout, std::string* error) {
  const std::vector<std::string> f = Fields(value);
  long long n = 0;
  // Limits for the fields after the code, in order: MODE, MIPS, W, H, WORD.
  const long long limits[5][2] = {{0, 2}, {0, 1}, {1, 4096}, {1, 4096}, {0, 0xFFFFFFFFll}};
  // A zero byte inside the code would end the text early for DescribePages, which reads it with
  // strnlen.
  bool ok = f.size() == 6 && f[0].size() == 4 && f[0].find('\0') == std::string::npos;
  for (int i = 0; ok && i < 5; ++i) ok = Number(f[i + 1], limits[i][0], limits[i][1], &n);
  if (!ok) {
    *error = "--txly wants CODE,MODE,MIPS,W,H,WORD (a 4-character code, mode 0-2, mips 0 or 1, sides 1-4096)";
    return false;
  }
  *layout = "TXLY," + value + ",x";
  return true;
}

bool ParsePositionOption(const std::string& value, int* x, int* y, std::string* error) {
  const std::vector<std::string> f = Fields(value);
  long long a = 0, b = 0;
  // The range is that of a signed 12-bit number, matching the fields BuildShape packs into the
  // flags.
  if (f.size() != 2 || !Number(f[0], -2048, 2047, &a) || !Number(f[1], -2048, 2047, &b)) {
    *error = "--at wants X,Y, each -2048 to 2047";
    return false;
  }
  *x = static_cast<int>(a);
  *y = static_cast<int>(b);
  return true;
}

bool ParseBarOption(const std::string& value, BuildOptions::Bar* bar, std::string* error) {
  const std::vector<std::string> f = Fields(value);
  long long v[4] = {};
  // The size test comes first and `ok` guards the loop, so f[i + 1] is not read when fields are
  // missing.
  bool ok = f.size() == 5 && !f[0].empty() && f[0].size() <= 4;
  for (int i = 0; ok && i < 4; ++i) ok = Number(f[i + 1], -32768, 32767, &v[i]);
  if (!ok) {
    *error = "--bar wants NAME,X,Y,W,H (a name of up to 4 characters)";
    return false;
  }
  *bar = {f[0], static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
  return true;
}

// The offset of the chain's last block: the links followed from the first.
size_t LastBlock(const std::vector<uint8_t>& chain) {
  // Needs at least one block header in `chain`; both callers first test for 4 bytes.
  size_t last = 0;
  for (;;) {
    const auto* b = reinterpret_cast<const NuvelShape::Shape*>(chain.data() + last);
    const int32_t next = b->Next();
    // Links are relative to the block that holds them. A link of zero or less, or one leading past
    // the buffer, ends the walk; since the rest move forward, the loop terminates.
    if (next <= 0 || last + static_cast<size_t>(next) >= chain.size()) break;
    last += static_cast<size_t>(next);
  }
  return last;
}

// Pads the chain to a 16-byte boundary, adds the block and links it from the former last block. A
// 37-byte chain gets the new block at 48. The block's own link must be 0, or it would not be the
// end of the chain.
void AppendBlock(std::vector<uint8_t>* chain, const std::vector<uint8_t>& block) {
  if (chain->size() < 4) return;
  const size_t last = LastBlock(*chain);
  const size_t at = (chain->size() + 15) & ~size_t{15};
  chain->resize(at, 0);
  chain->insert(chain->end(), block.begin(), block.end());
  // The pointer is formed after the insertion, because growing the vector may move its bytes.
  reinterpret_cast<NuvelShape::Shape*>(chain->data() + last)->SetNext(static_cast<int32_t>(at - last));
}

// Links like AppendBlock, but builds the block in place: a 16-byte header and `room` zero bytes
// after it.
void AppendInfoBlock(std::vector<uint8_t>* chain, int room) {
  if (chain->size() < 4) return;
  const size_t last = LastBlock(*chain);
  const size_t at = (chain->size() + 15) & ~size_t{15};
  chain->resize(at + 16 + static_cast<size_t>(room), 0);
  auto* b = reinterpret_cast<NuvelShape::Shape*>(chain->data() + last);
  b->SetNext(static_cast<int32_t>(at - last));
  uint8_t* info = chain->data() + at;
  info[0] = SHAPEBLOCK_INFO;
  // A room of 64 is written as 0. Other values go into two bytes, low byte first, so 300 is stored
  // as 0x2C, 0x01 and room must stay below 65536.
  info[4] = static_cast<uint8_t>(room == 64 ? 0 : room);
  info[5] = static_cast<uint8_t>(room == 64 ? 0 : room >> 8);
  // Describe tests this bit and reports "carries data" when it is set.
  info[6] = 0x10;
}

std::vector<uint8_t> WriteShapeFile(const std::vector<NamedShape>& shapes) {
  // A 16-byte header, then 8 bytes per shape: four for the name and four for the offset. With 3
  // shapes the directory ends at 40 and the first chain starts at 48.
  std::vector<uint8_t> f(16 + 8 * shapes.size(), 0);
  std::memcpy(f.data(), "SHPI", 4);
  Put32(f.data() + 8, static_cast<uint32_t>(shapes.size()));
  for (size_t i = 0; i < shapes.size(); ++i) {
    const size_t at = (f.size() + 15) & ~size_t{15};
    f.resize(at, 0);
    f.insert(f.end(), shapes[i].chain.begin(), shapes[i].chain.end());
    // Taken anew for each shape, after the insertion above may have moved the buffer. Names
    // shorter than four characters keep zero bytes at the end.
    uint8_t* entry = f.data() + 16 + 8 * i;
    for (size_t k = 0; k < 4 && k < shapes[i].name.size(); ++k)
      entry[k] = static_cast<uint8_t>(shapes[i].name[k]);
    Put32(entry + 4, static_cast<uint32_t>(at));
  }
  // The total size is known once the last chain is in, so this field is filled last.
  Put32(f.data() + 4, static_cast<uint32_t>(f.size()));
  return f;
}

bool ShapeToImage(const Shape* shape, int level, Image* image, std::string* error) {
  // Level 0 is the full image and Mips() the highest level allowed.
  if (level < 0 || level > shape->Mips()) {
    *error = "the shape has no level " + std::to_string(level);
    return false;
  }
  ShapePtr current;
  const Shape* from = shape;
  for (int i = 0; i < level; ++i) {
    // The next half is made before reset frees the shape that `from` points to. The caller's own
    // shape is never owned here.
    current.reset(SHAPE_halfsize(from));
    if (!current) {
      *error = "cannot reach level " + std::to_string(level);
      return false;
    }
    from = current.get();
  }
  ShapePtr argb(SHAPE_converttype(from, SHAPE_8888, 1, 0, 0));
  if (!argb) {
    *error = "cannot convert the shape to 32-bit colour";
    return false;
  }
  // Block-compressed shapes decode to whole blocks: keep the shape's own size.
  image->width = std::min(argb->Width(), from->Width());
  image->height = std::min(argb->Height(), from->Height());
  image->pixels.resize(static_cast<size_t>(image->width) * image->height);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      image->pixels[static_cast<size_t>(y) * image->width + x] = SHAPE_getpixel(argb.get(), x, y, 0);
  return true;
}

namespace {

// Sprites of the test card, drawn from formulas.
ShapePtr Ball(int side) {
  ShapePtr s(SHAPE_create(side, side, 32, 0, 0, 0, 0, 0));
  // The centre lies between pixels for an even side: for 32 it is 15.5.
  const double c = (side - 1) / 2.0, r = side / 2.0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / r;
      // Full alpha out to three quarters of the radius, then a straight fall to 0 at the rim: d =
      // 0.875 gives 0.5.
      const double a = std::clamp((1.0 - d) * 4.0, 0.0, 1.0);
      const uint32_t red = static_cast<uint32_t>(255 - 160 * x / side);
      const uint32_t green = static_cast<uint32_t>(60 + 180 * y / side);
      const uint32_t blue = static_cast<uint32_t>(std::clamp(255.0 * (1.0 - d), 0.0, 255.0));
      SHAPE_setpixel(s.get(), x, y, 0,
                     static_cast<uint32_t>(a * 255.0) << 24 | red << 16 | green << 8 | blue);
    }
  return s;
}

ShapePtr Tile() {
  // 5:6:5: a checker of two gradients with a diagonal line.
  ShapePtr s(SHAPE_create(24, 16, 565, 0, 0, 0, 0, 0));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool dark = ((x / 4) + (y / 4)) & 1;
      // The values are already in 5:6:5 range: r reaches 31 at x = 23 and g 63 at y = 15, so they
      // can be shifted into place without masking.
      const uint32_t r = dark ? 31 * x / 23 : 31, g = dark ? 20 : 63 * y / 15, b = x == y ? 31 : dark ? 8 : 0;
      SHAPE_setpixel(s.get(), x, y, 0, r << 11 | g << 5 | b);
    }
  return s;
}

ShapePtr Rainbow() {
  // 8-bit indices through a 32-bit palette of hues.
  ShapePtr s(SHAPE_create(16, 16, 8, 32, 0, 0, 0, 0));
  Shape* palette = SHAPE_findpalette(s.get());
  uint8_t* e = SHAPE_leveldata(palette);
  for (int i = 0; i < 256; ++i) {
    float r, g, b;
    // Hue runs from 0 to 255/256, stopping short of 1, where red would appear again.
    SHAPE_hsvtorgb(static_cast<float>(i) / 256.0f, 1.0f, 1.0f, &r, &g, &b);
    Put32(e + 4 * i, 0xFF000000u | static_cast<uint32_t>(r * 255.0f) << 16 |
                         static_cast<uint32_t>(g * 255.0f) << 8 | static_cast<uint32_t>(b * 255.0f));
  }
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      SHAPE_setpixel(s.get(), x, y, 0, static_cast<uint32_t>((x * 16 + y * 5) & 255));
  return s;
}

}  // namespace

// Makes the sprites, draws them with the library's fill, blit, scale, stretch and quadrilateral
// calls, and copies the card out. Later drawing covers earlier drawing, so changing the order
// changes the picture.
bool Compose(Image* image, std::string* error) {
  constexpr int kWidth = 256, kHeight = 192;
  ShapePtr card(SHAPE_create(kWidth, kHeight, 32, 0, 0, 0, 0, 0));
  ShapePtr ball = Ball(32), tile = Tile(), rainbow = Rainbow();
  ShapePtr tiledxt(SHAPE_dxtpack(tile.get(), 1, 100)), balldxt(SHAPE_dxtpack(ball.get(), 3, 50));
  ShapePtr hue(SHAPE_clone(tile.get()));
  if (!card || !ball || !tile || !rainbow || !tiledxt || !balldxt || !hue) {
    *error = "cannot make the test card's shapes";
    return false;
  }
  // Works on the clone, because the unshifted tile is still drawn below.
  SHAPE_adjusthsv(hue.get(), 120, 0, 0);

  // The target is state inside the library and affects every drawing call until SHAPE_resettarget.
  // The error return above comes before it, so no target is left behind pointing at a freed card.
  SHAPE_settarget(card.get());
  // Background and fills.
  SHAPE_filltarget(0xFF203040);
  // Eight bars, 32 apart, each 8 brighter per channel than the last. The final one is 0xFF607080,
  // so no channel carries into its neighbour.
  for (int i = 0; i < 8; ++i)
    SHAPE_fillrect(i * 32, 64, 16, 80, 0xFF283848u + 0x00080808u * static_cast<uint32_t>(i));
  SHAPE_fillrect(0, 0, kWidth, 2, 0xFFFFFFFF);
  SHAPE_fillrect(0, kHeight - 2, kWidth, 2, 0xFFFFFFFF);
  // Plain blits: 5:6:5 and 8-bit sources converted on the fly, clipped at
  // both sides.
  SHAPE_blit(tile.get(), 8, 8);
  SHAPE_blit(rainbow.get(), 40, 8);
  // 10 of the tile's 24 columns fall off the left edge here, and 10 off the right edge in the next
  // call, where it starts at 242.
  SHAPE_blit(tile.get(), -10, 36);
  SHAPE_blit(tile.get(), kWidth - 14, 36);
  SHAPE_blitex(&SHAPE_copyops, rainbow.get(), 40, 36, 4, 4, 8, 8);
  // Nearest scaling: doubled, mirrored, flipped.
  SHAPE_scaleblit(tile.get(), 64, 8, 48, 32);
  SHAPE_scaleblit(tile.get(), 120, 8, -48, 32);
  SHAPE_scaleblit(tile.get(), 176, 8, 48, -32);
  SHAPE_scaleblit(rainbow.get(), 232, 8, 16, 48);
  // Bilinear stretches blended over the background: enlarged, reduced,
  // mirrored, uneven.
  SHAPE_stretchblit(ball.get(), 8, 72, 64, 64);
  SHAPE_stretchblit(ball.get(), 80, 80, 20, 20);
  SHAPE_stretchblit(ball.get(), 104, 72, -48, 48);
  SHAPE_stretchblit(ball.get(), 156, 88, 40, 24);
  // A quadrilateral mapped with the same sampler.
  const int32_t texture[8] = {0, 0, 32 << 16, 0, 32 << 16, 32 << 16, 0, 32 << 16};
  // Screen corners are whole pixels, while texture corners have 16 fractional bits: 32 << 16 is
  // the ball's full side. Both lists name the corners in the same order, which ties each texture
  // corner to its screen point.
  const int32_t screen[8] = {226, 70, 252, 100, 222, 136, 200, 96};
  SHAPE_texturequad(ball.get(), texture, screen);
  const int32_t pal[8] = {0, 0, 16 << 16, 0, 16 << 16, 16 << 16, 0, 16 << 16};
  const int32_t skew[8] = {208, 104, 232, 112, 224, 136, 200, 128};
  SHAPE_texturequad(rainbow.get(), pal, skew);
  // Block-compressed copies, a hue-shifted copy, and the ball over them.
  SHAPE_blit(tiledxt.get(), 8, 150);
  SHAPE_scaleblit(tiledxt.get(), 40, 150, 48, 32);
  SHAPE_blit(hue.get(), 96, 150);
  SHAPE_stretchblit(balldxt.get(), 124, 146, 40, 40);
  SHAPE_stretchblit(ball.get(), 84, 140, 32, 32);
  SHAPE_fillrect(176, 150, 72, 32, 0xFF101010);
  SHAPE_stretchblit(tile.get(), 180, 154, 64, 24);
  SHAPE_resettarget();

  image->width = kWidth;
  image->height = kHeight;
  image->pixels.resize(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      image->pixels[static_cast<size_t>(y) * kWidth + x] = SHAPE_getpixel(card.get(), x, y, 0);
  return true;
}

// The pages the shapes' layout texts make, grouped by page code in the
// order the codes first appear (as the page builder takes them).
static void DescribePages(const NuvelShape::ShapeFile* f, std::string* text) {
  // One shape on a page. The numbers are kept as the text they were written in, apart from the
  // position, which comes from the shape's flags.
  struct Member {
    std::string name, word;
    int x, y;
  };
  struct Page {
    std::string code, mode, mips, width, height;
    std::vector<Member> members;
  };
  std::vector<Page> pages;
  for (uint32_t i = 0; i < SHAPEFILE_count(f); ++i) {
    const Shape* s = SHAPEFILE_getshape(f, static_cast<int>(i));
    // Points at the block's data, not its header, so the length field is 4 bytes before it.
    const uint8_t* o = SHAPE_findoblock(s);
    if (!o) continue;
    const std::string layout(reinterpret_cast<const char*>(o), strnlen(reinterpret_cast<const char*>(o), Get32(o - 4)));
    std::vector<std::string> t;
    for (size_t at = 0;;) {
      const size_t comma = layout.find(',', at);
      t.push_back(layout.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    // Fields 0 to 6 are used below, so shorter texts and other kinds of opaque data are passed
    // over.
    if (t.size() < 7 || t[0] != "TXLY") continue;
    uint32_t nameWord = 0;
    SHAPEFILE_getname(f, static_cast<int>(i), &nameWord);
    char name[5] = {};
    std::memcpy(name, &nameWord, 4);
    const uint32_t flags = s->Flags();
    // Shifting each 12-bit field to the top and back down extends its sign: flags 0x00050FFD give
    // X = -3 and Y = 5.
    Member m{name, t[6], static_cast<int>(flags << 20) >> 20, static_cast<int>(flags << 4) >> 20};
    auto page = std::find_if(pages.begin(), pages.end(), [&](const Page& p) { return p.code == t[1]; });
    if (page == pages.end()) {
      // The first shape with a code sets the page's mode, mips and size; later shapes with the
      // same code are added as members and their own settings are not compared.
      pages.push_back({t[1], t[2], t[3], t[4], t[5], {}});
      // push_back may move the pages, so the iterator is taken again.
      page = pages.end() - 1;
    }
    page->members.push_back(m);
  }
  if (pages.empty()) return;
  *text += "pages:\n";
  for (const Page& p : pages) {
    *text += "  \"" + Printable(reinterpret_cast<const uint8_t*>(p.code.data()), p.code.size()) + "\" mode " + p.mode +
             ", " + p.width + "x" + p.height + (p.mips != "0" ? ", mip-maps" : "") + ", " +
             std::to_string(p.members.size()) + (p.members.size() == 1 ? " member:" : " members:");
    for (const Member& m : p.members) {
      char line[160];
      std::snprintf(line, sizeof(line), " \"%s\" word %s at %d,%d;",
                    Printable(reinterpret_cast<const uint8_t*>(m.name.data()), m.name.size()).c_str(),
                    m.word.substr(0, 16).c_str(), m.x, m.y);
      *text += line;
    }
    // Replaces the ';' after the last member. A page is created together with its first member, so
    // there is one to replace.
    text->back() = '\n';
  }
}

// Adds to *text and returns false when the library's check refuses the file, with the reason in
// the text. The walk over shapes and blocks relies on that check having passed.
bool Describe(const uint8_t* file, size_t size, std::string* text) {
  char line[512];
  const char* why = nullptr;
  const bool ok = SHAPEFILE_check(file, size, &why);
  // The header line needs 16 bytes but not a valid file, so refused files are identified too.
  if (size >= 16) {
    std::snprintf(line, sizeof(line), "shape file \"%s\": %u shapes, %zu bytes\n", Printable(file, 4).c_str(),
                  Get32(file + 8), size);
    *text += line;
  }
  if (!ok) {
    *text += std::string("refused: ") + why + "\n";
    return false;
  }
  const auto* f = reinterpret_cast<const NuvelShape::ShapeFile*>(file);
  for (uint32_t i = 0; i < SHAPEFILE_count(f); ++i) {
    const Shape* s = SHAPEFILE_getshape(f, static_cast<int>(i));
    const size_t at = Raw(s) - file;
    std::snprintf(line, sizeof(line), "shape %u \"%s\" at %s\n", i, Printable(file + 16 + 8 * i, 4).c_str(),
                  Hex(at, 6).c_str());
    *text += line;
    for (const Shape* b = s; b; b = SHAPE_nextblock(b)) {
      const size_t offset = Raw(b) - file;
      const int type = b->Type();
      std::snprintf(line, sizeof(line), "  block at %s  type 0x%02x %-34s size %-8zu next %+d",
                    Hex(offset, 6).c_str(), type, ("(" + TypeName(type) + ")").c_str(), SHAPE_blocksize(b),
                    static_cast<int>(b->Next()));
      *text += line;
      if (type == SHAPEBLOCK_NAME) {
        *text += std::string("  \"") + SHAPE_getname(b) + "\"";
      } else if (type == SHAPEBLOCK_OPAQUE || type == SHAPEBLOCK_BAR) {
        const uint32_t n = Get32(Raw(b) + 4);
        std::snprintf(line, sizeof(line), "  %s %u", type == SHAPEBLOCK_BAR ? "pairs" : "data bytes", n);
        *text += line;
        // The page builder's layout text and member rectangles (the check
        // above keeps both inside the file).
        if (type == SHAPEBLOCK_OPAQUE && n >= 4 && std::memcmp(Raw(b) + 8, "TXLY", 4) == 0) {
          *text += "\n    layout \"" + Printable(Raw(b) + 8, std::min<size_t>(n, 200)) + "\"";
        } else if (type == SHAPEBLOCK_BAR) {
          // Three 8-byte pairs make one bar; the listing stops after 256 bars.
          for (uint32_t e = 0; e < n / 3 && e < 256; ++e) {
            const uint8_t* p = Raw(b) + 8 + 24 * static_cast<size_t>(e);
            const uint8_t name[4] = {p[3], p[2], p[1], p[0]};
            std::snprintf(line, sizeof(line), "\n    bar \"%s\" at %d,%d size %dx%d", Printable(name, 4).c_str(),
                          static_cast<int32_t>(Get32(p + 8)), static_cast<int32_t>(Get32(p + 12)),
                          static_cast<int32_t>(Get32(p + 16)), static_cast<int32_t>(Get32(p + 20)));
            *text += line;
          }
        }
      } else if (type == SHAPEBLOCK_INFO) {
        *text += (Raw(b)[6] & 0x10) ? "  carries data" : "  no data";
      } else if (SHAPE_ispalettetype(type)) {
        std::snprintf(line, sizeof(line), "  %d entries", b->Width());
        *text += line;
      } else {
        // The same two signed 12-bit fields that BuildShape writes.
        const uint32_t flags = b->Flags();
        std::snprintf(line, sizeof(line), "  %dx%d, %d bpp, %d mip levels, hot spot %d,%d, position %d,%d",
                      b->Width(), b->Height(), SHAPE_typebpp(type), b->Mips(), b->HotX(), b->HotY(),
                      static_cast<int>(flags << 20) >> 20, static_cast<int>(flags << 4) >> 20);
        *text += line;
        if (b->Swizzled()) *text += ", swizzled";
        if (b->SelfRelative()) *text += ", levels at an offset";
        if (b->Packed()) {
          size_t length = 0;
          const size_t unpacked = LZ_packedlength(SHAPE_leveldata(b), SIZE_MAX, &length);
          // Printed as stored size, then the size after unpacking.
          std::snprintf(line, sizeof(line), ", packed %zu -> %zu bytes", length, unpacked);
          *text += line;
        }
      }
      *text += "\n";
    }
  }
  DescribePages(f, text);
  return true;
}

// Peak signal-to-noise ratio in decibels; higher means closer. Identical images give infinity, and
// images of different size or without pixels give 0.
double Psnr(const Image& a, const Image& b, bool withalpha) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 0;
  const uint32_t mask = withalpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
  double sum = 0;
  // Masking clears alpha on both sides, so it adds nothing to the distance and the mean below
  // divides by 3 channels instead of 4.
  for (size_t i = 0; i < a.pixels.size(); ++i) sum += Distance(a.pixels[i] & mask, b.pixels[i] & mask);
  if (sum == 0) return std::numeric_limits<double>::infinity();
  const double mse = sum / ((withalpha ? 4.0 : 3.0) * static_cast<double>(a.pixels.size()));
  // If every counted channel is off by 5, the mean square error is 25 and the result is about
  // 34.15.
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  // Replaces the old contents. An empty file succeeds and gives no bytes.
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state and the write does nothing, so this one test
  // covers both cases.
  if (!out) {
    *error = path + ": cannot write";
    return false;
  }
  return true;
}

}  // namespace shapetool
