/*
 * Converts shapes between pixel types, LZ-packs and unpacks their levels, halves them and builds
 * mip chains. Results are new shapes, and the source is left as it was. A conversion first expands
 * compressed levels and brings them into row order, then runs one-step row converters until the
 * wanted type is reached; mip levels, compression and swizzling come last, as they need plain
 * pixels. Halving and mip building work on row-order pixels too and swizzle again at the end.
 * Derived shapes keep one layout: a 16-byte header, the levels, padding to 16 bytes, then a copy
 * of the blocks attached to the source.
 */
#include "platform/shape_convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/exit.h"
#include "platform/lz.h"
#include "platform/lzpack.h"
#include "platform/pixel.h"
#include "platform/print.h"
#include "platform/shape_dxt.h"
#include "platform/shape_gst.h"

using NuvelShape::Shape;

namespace {

constexpr int32_t kMaxLink = 0x7FFFFF;  // largest next-block offset

// The bytes of a shape and of what follows its header.
uint8_t* Bytes(Shape* s) { return reinterpret_cast<uint8_t*>(s); }

// Rounds up to a multiple of 16, so that an attached block starts on a 16-byte offset: 116 gives
// 128, and 128 stays 128.
size_t Round16(size_t v) { return (v + 15) & ~size_t{15}; }
// Pitches must be worked out from this and not from SHAPE_typebpp, which gives 15 for a type whose
// pixels take two bytes.
int Storage(int type) {
  const int bits = SHAPE_typebpp(type);
  return bits == 15 ? 16 : bits;
}
// The clamp keeps long, thin shapes valid: a side of 4 is 1 at level 2 and still 1 at level 3,
// where the shift alone gives 0.
int Side(int side, int level) { return std::max(1, side >> level); }

// A derived shape: header copied from `header`, room for the image and for
// the chain attached behind `chainfrom`'s image block.
Shape* AllocDerived(const char* name, Shape header, const Shape* chainfrom, size_t* image) {
  // The copied link is an offset within the source and means nothing in the new shape. It stays 0
  // until AttachChain has put the blocks in place.
  header.SetNext(0);
  header.ClearSelfRelative();  // a derived shape holds its levels behind its header
  // The size follows from the header alone, so the caller must set type, sides and mip count
  // before the call.
  const size_t size = SHAPE_blocksize(&header);
  if (size == 0) return nullptr;
  *image = Round16(size);
  const Shape* attached = SHAPE_nextblock(chainfrom);
  const size_t chain = attached ? SHAPE_chainsize(attached) : 0;
  Shape* out = SHAPE_allocderived(name, *image + chain);
  if (!out) return nullptr;
  // Only the header is filled in here. The caller writes the levels and then calls AttachChain
  // with the same `image` and `chainfrom`, for which the room was reserved.
  std::memcpy(out->bytes, header.bytes, 16);
  return out;
}

void AttachChain(Shape* out, size_t image, const Shape* chainfrom) {
  const Shape* attached = SHAPE_nextblock(chainfrom);
  if (!attached) return;
  // Image sizes are multiples of 16, so 0x7FFFF0 is the largest that still links. A 2048 by 1024
  // shape of 32 bits takes 0x800010 bytes with its header and loses its attached blocks, but the
  // shape itself is still returned.
  if (image > static_cast<size_t>(kMaxLink)) {
    PRINT_alert("SHAPE - IMAGE OF %zu BYTES TOO LARGE TO LINK ITS ATTACHED BLOCKS; THEY ARE DROPPED\n",
                image);
    return;
  }
  SHAPE_copychain(Bytes(out) + image, attached);
  out->SetNext(static_cast<int32_t>(image));
}

// Keeps the latest intermediate of a chain of operations and releases the
// one before it; never releases the caller's shape.
class Intermediate {
 public:
  explicit Intermediate(const Shape* source) : current_(source) {}
  ~Intermediate() { SHAPE_free(owned_); }
  const Shape* get() const { return current_; }
  // The old intermediate is freed at once, so `next` must be finished and no pointer into the old
  // one may be used afterwards.
  void Replace(Shape* next) {
    SHAPE_free(owned_);
    owned_ = next;
    current_ = next;
  }
  // Hands ownership to the caller, so the destructor no longer frees the shape. The result is null
  // if Replace was never called, because the source is only borrowed.
  Shape* Release() {
    Shape* s = owned_;
    owned_ = nullptr;
    return s;
  }

 private:
  const Shape* current_;
  Shape* owned_ = nullptr;
};

// The failure of a conversion that cannot reach its target.
Shape* Unreachable(int type, int target) {
  // The null return lets callers write the failure as one return statement; their Intermediate
  // frees what was made so far.
  fatalerror(
      "SHAPE_converttype - UNABLE TO CONVERT TO TARGET SHAPE TYPE.\nInitial shape type ($%02x). Target shape "
      "type ($%02x)\n",
      type, target);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------

Shape* SHAPE_pack(const Shape* shape) {
  if (!shape || shape->Packed()) return nullptr;
  // All mip levels go into one stream. The 16 header bytes stay outside it, so sides and mip count
  // can be read without unpacking.
  const size_t levels = SHAPE_blocksize(shape) - 16;
  const std::vector<uint8_t> stream = LZ_pack(SHAPE_leveldata(shape), levels);
  const size_t image = Round16(16 + stream.size());
  const Shape* attached = SHAPE_nextblock(shape);
  // Unlike AttachChain, packing fails here instead of dropping the attached blocks. The test comes
  // before the allocation, so nothing has to be freed.
  if (attached && image > static_cast<size_t>(kMaxLink)) {
    PRINT_alert("SHAPE_pack - PACKED IMAGE OF %zu BYTES TOO LARGE TO LINK ITS ATTACHED BLOCKS\n", image);
    return nullptr;
  }
  const size_t chain = attached ? SHAPE_chainsize(attached) : 0;
  Shape* out = SHAPE_allocderived("lzShp", image + chain);
  if (!out) return nullptr;
  // Clears the padding of up to 15 bytes between the end of the stream and the rounded image size,
  // which nothing else writes.
  std::memset(Bytes(out), 0, image);
  std::memcpy(out->bytes, shape->bytes, 16);
  // The header may come from a shape whose levels lie elsewhere; here they follow the header
  // directly.
  out->ClearSelfRelative();
  out->SetType(shape->Type() | SHAPE_PACKED);
  out->SetNext(0);
  std::memcpy(Bytes(out) + 16, stream.data(), stream.size());
  if (attached) {
    SHAPE_copychain(Bytes(out) + image, attached);
    out->SetNext(static_cast<int32_t>(image));
  }
  return out;
}

Shape* SHAPE_unpack(const Shape* shape) {
  if (!shape) return nullptr;
  const int type = shape->Type();
  if (shape->Packed()) {
    Shape header;
    std::memcpy(header.bytes, shape->bytes, 16);
    // With the packed bit off, the header describes the plain image, and AllocDerived reserves the
    // unpacked size.
    header.SetType(type & 0x7F);
    size_t image = 0;
    Shape* out = AllocDerived("unShp", header, shape, &image);
    if (!out) return nullptr;
    const size_t levels = SHAPE_blocksize(out) - 16;
    const uint8_t* data = SHAPE_leveldata(shape);
    // The shape does not record the length of its stream, so it is taken from the stream itself.
    size_t length = 0;
    LZ_packedlength(data, SIZE_MAX, &length);
    // Only a result of exactly the size of all levels is accepted; on any other the new shape is
    // freed and null returned.
    if (length == 0 || LZ_unpack(data, length, Bytes(out) + 16, levels) != levels) {
      PRINT_alert("SHAPE_unpack - PACKED LEVELS DO NOT UNPACK TO THE IMAGE SIZE\n");
      SHAPE_free(out);
      return nullptr;
    }
    AttachChain(out, image, shape);
    return out;
  }
  // One call undoes one layer. A packed shape of a block type comes out of the branch above still
  // block-compressed and needs a second call.
  if (SHAPE_isblocktype(type)) return SHAPE_unpackblocks(shape);
  // A plain shape is cloned, so the caller owns the result in this case as in the others.
  return SHAPE_clone(shape);
}

// In the conversion steps, `swizzle` 1 asks for a swizzled result, -1 keeps the source's order and
// 0 gives row order. `mips` 0 drops the levels, 1 builds a full chain if the source has none, and
// -1 leaves them as they are. `table` is passed on to PIXEL_step.
Shape* SHAPE_converttype(const Shape* shape, int target, int table, int swizzle, int mips) {
  if (!shape) return nullptr;
  // A packed target is the unpacked type with its levels LZ-packed.
  if (target & SHAPE_PACKED) {
    Intermediate plain(shape);
    Shape* converted = SHAPE_converttype(shape, target & 0x7F, table, swizzle, mips);
    if (!converted) return nullptr;
    // Ownership passes to `plain`, which frees the unpacked result after SHAPE_pack has read it,
    // even when packing fails.
    plain.Replace(converted);
    return SHAPE_pack(plain.get());
  }

  // 1. Palette source and its entry count.
  const Shape* palette = SHAPE_findpalette(shape);
  // A count of 0 means not known; the palette step below then takes 16 entries for 4-bit sources
  // and 256 for others.
  int palettecount = palette ? std::clamp(palette->Width(), 0, 256) : (shape->Type() == SHAPE_A8 ? 256 : 0);

  Intermediate cur(shape);
  // 2. Packed and block-compressed shapes are expanded first.
  while (cur.get()->Packed() || SHAPE_isblocktype(cur.get()->Type())) {
    // A packed, block-compressed shape takes two passes. Testing the type after each one lets a
    // packed shape of the wanted block type leave after the first, without a lossy decode and
    // encode.
    Shape* u = SHAPE_unpack(cur.get());
    if (!u) return nullptr;
    if (u->Type() == target) return u;
    cur.Replace(u);
  }
  if (SHAPE_isgsttype(cur.get()->Type())) {
    Shape* g = SHAPE_gstdecode(cur.get());
    if (!g) return nullptr;
    if (g->Type() == target) return g;
    cur.Replace(g);
  }
  // 3. Swizzled levels are brought into row order. YUV rows are addressed
  // by their alignment, so YUV levels off a 4-byte boundary are copied.
  bool wasswizzled = false;
  const bool hadlevels = cur.get()->Mips() > 0;
  if (cur.get()->Swizzled() ||
      (cur.get()->Type() == SHAPE_YUV422 && reinterpret_cast<uintptr_t>(SHAPE_leveldata(cur.get())) % 4)) {
    // Taken from the shape and not simply set, because a misaligned YUV shape also comes through
    // here and must not count as swizzled later.
    wasswizzled = cur.get()->Swizzled();
    Shape* u = SHAPE_unswizzle(cur.get());
    if (!u) return nullptr;
    cur.Replace(u);
  }
  // 4. Effective target.
  const int effective =
      ((target & 0x80) || SHAPE_isblocktype(target) || SHAPE_isgsttype(target)) ? SHAPE_8888 : target;

  // 5. Conversion steps.
  for (int step = 0; step < 10; ++step) {
    // `effective` is 8888 for compressed targets, since the encoders below start from there. The
    // type is tested only after a step, so even a shape already of that type goes through one and
    // the result is a new shape. The limit of ten ends a route that goes in circles.
    const Shape* from = cur.get();
    const PixelStep* s = PIXEL_step(from->Type(), effective, table);
    if (!s || s->result == 0) return Unreachable(from->Type(), target);
    const int frombits = SHAPE_typebpp(from->Type()), tobits = SHAPE_typebpp(s->result);
    // Going from palette indices to colours, the palette must be prepared before the first row is
    // converted.
    if (frombits <= 8 && tobits >= 9)
      PIXEL_preparepalette(from, palettecount ? palettecount : (frombits == 4 ? 16 : 256), effective,
                           s->result);
    // Once colours have been reduced to 8 bits or fewer, the entry count of the source's palette
    // no longer applies to a later step.
    if (frombits >= 9 && tobits <= 8) palettecount = 0;

    Shape header;
    std::memcpy(header.bytes, from->bytes, 16);
    header.SetType(s->result);
    // Done before the allocation, so neither room nor conversion work is spent on the dropped
    // levels.
    if (mips == 0 && hadlevels) header.SetMips(0);
    char name[32];
    std::snprintf(name, sizeof(name), "%dto%d", frombits, tobits);
    size_t image = 0;
    Shape* out = AllocDerived(name, header, from, &image);
    if (!out) return nullptr;

    const int srcstorage = Storage(from->Type()), dststorage = Storage(s->result);
    // Mips() counts the levels behind level 0, so the loop runs up to and including it.
    for (int level = 0; level <= out->Mips(); ++level) {
      const int w = Side(out->Width(), level), h = Side(out->Height(), level);
      const uint8_t* src = SHAPE_levelpixels(from, 0, 0, level);
      uint8_t* dst = SHAPE_levelpixels(out, 0, 0, level);
      // Rows are rounded up to whole bytes: 5 pixels of 4 bits are 20 bits and take 3 bytes.
      const size_t srcpitch = (static_cast<size_t>(w) * srcstorage + 7) / 8;
      const size_t dstpitch = (static_cast<size_t>(w) * dststorage + 7) / 8;
      for (int y = 0; y < h; ++y) s->convert(dst + y * dstpitch, src + y * srcpitch, w);
    }
    // Each step carries the attached blocks along, so they reach the final shape. This must come
    // before Replace, which can free `from`.
    AttachChain(out, image, from);
    cur.Replace(out);
    if (out->Type() == effective) break;
  }
  // Steps that go round without reaching the type (no path in the tables)
  // must not pass off another type as the one asked for.
  if (cur.get()->Type() != effective) return Unreachable(cur.get()->Type(), target);

  // 6. A full mip chain for a source without levels (kept without levels
  // when the type cannot be halved).
  if (mips == 1 && !hadlevels) {
    // The levels are made while the pixels are uncompressed, as FilterOf has no filter for
    // compressed types.
    if (Shape* m = SHAPE_mipmapfull(cur.get())) cur.Replace(m);
  }
  // 7, 8. Compressed targets.
  if (SHAPE_isgsttype(target)) {
    Shape* g = SHAPE_gstencode(cur.get(), target, 0, 0);
    if (!g) return nullptr;
    cur.Replace(g);
  } else if (SHAPE_isblocktype(target)) {
    const int mode = SHAPE_blockmode(target);
    // The encoder is given a mode and not the target type, which is why the type is compared once
    // more before returning.
    Shape* d = SHAPE_dxtpack(cur.get(), mode, 100);
    if (!d) return nullptr;
    cur.Replace(d);
  }
  // 9. Swizzled result.
  if (swizzle == 1 || (swizzle == -1 && wasswizzled)) {
    const int type = cur.get()->Type();
    // Block-compressed, YUV and GST results stay as they are even when swizzling was asked for.
    if (!cur.get()->Swizzled() && !SHAPE_isblocktype(type) && type != SHAPE_YUV422 &&
        !SHAPE_isgsttype(type)) {
      Shape* z = SHAPE_swizzled(cur.get());
      if (!z) return nullptr;
      cur.Replace(z);
    }
  }
  if (cur.get()->Type() != target) return Unreachable(cur.get()->Type(), target);
  return cur.Release();
}

// Keeps the source's swizzling and levels, as both arguments are -1.
Shape* SHAPE_convert(const Shape* shape, int target) { return SHAPE_converttype(shape, target, 1, -1, -1); }

Shape* SHAPE_convertbpp(const Shape* shape, int format) {
  return SHAPE_converttype(shape, SHAPE_typeofformat(format), 1, -1, -1);
}

// ---------------------------------------------------------------------------
// Halving.

namespace {

// The point filters take the top left pixel of each 2 by 2 group; the averaging ones work on each
// channel. Palette indices cannot be averaged: halfway between entries 10 and 20 lies entry 15,
// which may be any colour.
enum class Filter {
  kNone,
  kPoint4,
  kPoint8,
  kPoint24,
  kAverage8888,
  kAverage4444,
  kAverage565,
  kAverage1555,
  kAverage88
};

// A type that gives kNone can still be halved by SHAPE_halfsize if it has mip levels, since those
// are copied and not filtered.
Filter FilterOf(int type) {
  switch (type) {
    case SHAPE_P4:
      return Filter::kPoint4;
    case SHAPE_P8:
      return Filter::kPoint8;
    case SHAPE_888:
    case SHAPE_6666:
      return Filter::kPoint24;
    case SHAPE_8888:
      return Filter::kAverage8888;
    case SHAPE_4444:
      return Filter::kAverage4444;
    case SHAPE_565:
      return Filter::kAverage565;
    case SHAPE_1555:
      return Filter::kAverage1555;
    case SHAPE_AL88:
      return Filter::kAverage88;
    default:
      return Filter::kNone;
  }
}

// Per-field average of four packed values: fields given as (shift, bits).
uint32_t AverageFields(const uint32_t v[4], const int (*fields)[2], int n) {
  uint32_t out = 0;
  for (int f = 0; f < n; ++f) {
    const int shift = fields[f][0];
    const uint32_t mask = (1u << fields[f][1]) - 1;
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i) sum += (v[i] >> shift) & mask;
    // The division rounds down: 255, 255, 255 and 254 sum to 1019 and give 254. Averages therefore
    // never exceed the field and cannot spill into the next one.
    out |= (sum / 4) << shift;
  }
  return out;
}

// Both levels must be in row order. `bits` is the storage size, 16 and not 15 for 1:5:5:5.
void HalveLevel(Filter filter, uint8_t* dst, const uint8_t* src, int sw, int sh, int dw, int dh, int bits) {
  const size_t spitch = (static_cast<size_t>(sw) * bits + 7) / 8;
  const size_t dpitch = (static_cast<size_t>(dw) * bits + 7) / 8;
  // This is 0 for 4-bit pixels, so they are handled in a branch of their own that never calls
  // `read`.
  const int bytes = bits / 8;
  auto read = [&](int x, int y) -> uint32_t {
    const uint8_t* p = src + y * spitch + static_cast<size_t>(x) * bytes;
    uint32_t v = 0;
    // Putting the value together from single bytes, lowest first, works for 1 to 4 bytes at any
    // alignment and matches the field shifts below.
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
  };
  for (int y = 0; y < dh; ++y) {
    // Sources of odd or single-pixel sides sample their last row or column.
    const int y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
    uint8_t* row = dst + y * dpitch;
    // Two pixels are ORed into each byte, so the row has to start out as zero.
    if (filter == Filter::kPoint4) std::memset(row, 0, dpitch);
    for (int x = 0; x < dw; ++x) {
      // A width of 5 halves to 2 and uses columns 0 to 3. With a width of 1 both columns clamp to
      // 0, and the same pixel is counted twice.
      const int x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
      uint32_t out = 0;
      if (filter == Filter::kPoint4) {
        // The even pixel is in the low half of the byte. Target pixel 3 reads source pixel 6, the
        // low half of byte 3, and goes into the high half of byte 1.
        const uint8_t b = src[y0 * spitch + x0 / 2];
        const uint32_t v = (x0 & 1) ? b >> 4 : b & 15;
        row[x / 2] = static_cast<uint8_t>(row[x / 2] | ((x & 1) ? v << 4 : v));
        continue;
      }
      const uint32_t v[4] = {read(x0, y0), read(x1, y0), read(x0, y1), read(x1, y1)};
      static const int k8888[4][2] = {{0, 8}, {8, 8}, {16, 8}, {24, 8}};
      static const int k4444[4][2] = {{0, 4}, {4, 4}, {8, 4}, {12, 4}};
      static const int k565[3][2] = {{0, 5}, {5, 6}, {11, 5}};
      static const int k555[3][2] = {{0, 5}, {5, 5}, {10, 5}};
      switch (filter) {
        case Filter::kPoint8:
        case Filter::kPoint24:
          out = v[0];
          break;
        case Filter::kAverage8888:
          out = AverageFields(v, k8888, 4);
          break;
        case Filter::kAverage4444:
          out = AverageFields(v, k4444, 4);
          break;
        case Filter::kAverage565:
          out = AverageFields(v, k565, 3);
          break;
        case Filter::kAverage1555:
          // The top bit cannot be blended: it stays set only if all four pixels have it, so three
          // out of four give 0.
          out = AverageFields(v, k555, 3) | (v[0] & v[1] & v[2] & v[3] & 0x8000);
          break;
        case Filter::kAverage88:
          // Only the first two 8-bit fields are used, one for each byte of the pixel.
          out = AverageFields(v, k8888, 2);
          break;
        default:
          break;
      }
      uint8_t* p = row + static_cast<size_t>(x) * bytes;
      for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(out >> (8 * i));
    }
  }
}

}  // namespace

Shape* SHAPE_halfsize(const Shape* shape) {
  if (!shape) return nullptr;
  if (shape->Packed()) {
    // Packed levels cannot be halved in place: halve the unpacked shape.
    Shape* unpacked = SHAPE_unpack(shape);
    Shape* half = SHAPE_halfsize(unpacked);
    SHAPE_free(unpacked);
    return half;
  }
  const int type = shape->Type();
  Shape header;
  std::memcpy(header.bytes, shape->bytes, 16);
  header.SetWidth(std::max(1, shape->Width() / 2));
  header.SetHeight(std::max(1, shape->Height() / 2));

  if (shape->Mips() > 0) {
    // The levels behind level 0 are the half-size shape.
    header.SetMips(shape->Mips() - 1);
    size_t image = 0;
    Shape* out = AllocDerived("halfsized", header, shape, &image);
    if (!out) return nullptr;
    // The size comes from the new shape: a 64 by 64 source with 3 levels becomes 32 by 32 with 2,
    // and the sides 32, 16 and 8 are copied. Swizzled levels are copied as they are, and the
    // header keeps its flag.
    std::memcpy(Bytes(out) + 16, SHAPE_levelpixels(shape, 0, 0, 1), SHAPE_blocksize(out) - 16);
    AttachChain(out, image, shape);
    return out;
  }
  const Filter filter = FilterOf(type);
  if (filter == Filter::kNone) return nullptr;

  Intermediate src(shape);
  const bool swizzled = shape->Swizzled();
  if (swizzled) {
    Shape* u = SHAPE_unswizzle(shape);
    if (!u) return nullptr;
    src.Replace(u);
    // The filter writes row order, so the header must say so until SHAPE_swizzled has made the
    // final shape.
    header.SetSwizzled(false);
  }
  size_t image = 0;
  Shape* out = AllocDerived("halfsized", header, shape, &image);
  if (!out) return nullptr;
  HalveLevel(filter, Bytes(out) + 16, SHAPE_leveldata(src.get()), std::max(1, shape->Width()),
             std::max(1, shape->Height()), out->Width(), out->Height(), Storage(type));
  AttachChain(out, image, shape);
  if (!swizzled) return out;
  Shape* z = SHAPE_swizzled(out);
  // The row-order copy is freed whether or not swizzling succeeded; on failure the caller gets
  // null.
  SHAPE_free(out);
  return z;
}

// ---------------------------------------------------------------------------
// Mip chains.

Shape* SHAPE_mipmap(const Shape* shape, int levels) {
  if (!shape) return nullptr;
  Intermediate src(shape);
  if (shape->Packed()) {
    Shape* u = SHAPE_unpack(shape);
    if (!u) return nullptr;
    src.Replace(u);
  }
  const int shortest = std::min(src.get()->Width(), src.get()->Height());
  int limit = 0;
  while (limit < 15 && (2 << limit) <= shortest) ++limit;
  // The limit is reached when the shorter side is 1. A 64 by 8 shape allows 3 levels, the last of
  // them 8 by 1, and a side of 1 allows none. Negative requests become 0, which leaves level 0
  // alone.
  levels = std::clamp(levels, 0, limit);

  const bool swizzled = src.get()->Swizzled();
  if (swizzled) {
    Shape* u = SHAPE_unswizzle(src.get());
    if (!u) return nullptr;
    src.Replace(u);
  }
  const Shape* base = src.get();
  const int type = base->Type();
  Shape header;
  std::memcpy(header.bytes, base->bytes, 16);
  header.SetMips(levels);
  size_t image = 0;
  Shape* out = AllocDerived("mipped", header, base, &image);
  if (!out) return nullptr;
  size_t pos = 16;
  // Only level 0 is copied here; the loop below supplies the others, one at a time.
  const size_t level0 = SHAPE_levelsize(type, base->Width(), base->Height());
  std::memcpy(Bytes(out) + pos, SHAPE_leveldata(base), level0);
  pos += level0;

  const Shape* previous = base;
  Shape* half = nullptr;
  for (int i = 1; i <= levels; ++i) {
    // Levels the source already has are reused, because SHAPE_halfsize copies them. With 2 present
    // and 5 asked for, the first two steps copy and the other three filter.
    half = SHAPE_halfsize(previous);
    // The previous level can go only after the next has been made from it. `base` is excluded, as
    // it belongs to `src` or to the caller.
    if (previous != base) SHAPE_free(const_cast<Shape*>(previous));
    if (!half) {
      // A type without a half-size filter (GST among them) cannot be given
      // levels: say so rather than fail silently.
      PRINT_alert("SHAPE_mipmap - NO HALF-SIZE STEP FOR SHAPE TYPE $%02x; NO MIP LEVELS MADE\n", type);
      SHAPE_free(out);
      return nullptr;
    }
    // The half-size copy's own level 0 is the next level (a copy that
    // still carries levels of the source keeps them behind it).
    const size_t bytes = SHAPE_levelsize(type, half->Width(), half->Height());
    std::memcpy(Bytes(out) + pos, SHAPE_leveldata(half), bytes);
    pos += bytes;
    previous = half;
  }
  if (previous != base) SHAPE_free(const_cast<Shape*>(previous));
  // The attached blocks are taken from `base`, since the half-size copies are already freed.
  AttachChain(out, image, base);
  if (!swizzled) return out;
  Shape* z = SHAPE_swizzled(out);
  SHAPE_free(out);
  return z;
}

Shape* SHAPE_mipmapfull(const Shape* shape) {
  if (!shape) return nullptr;
  // 15 is the most that SHAPE_mipmap allows, so the shorter side alone decides the number of
  // levels.
  return SHAPE_mipmap(shape, 15);
}
