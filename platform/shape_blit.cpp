/*
 * Draws shapes into one current target: copies, converting copies, solid fills, nearest-pixel
 * scaling and a hue, saturation and value adjustment. A target has to be set first, because the
 * drawing calls take their clip, pixel format and addresses from that shared record. Copies and
 * fills meet in one general routine that clips, picks a converter if the types differ, then runs a
 * row operation over each row or, for swizzled storage, over one or two pixels. Scaling has its
 * own loop, and the colour adjustment goes pixel by pixel through the target's read, unpack, pack
 * and write functions. Fill pattern, staging row and current operation are file-level state, so
 * two draws must not overlap.
 */
#include "platform/shape_blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/memcopy.h"
#include "platform/pixel.h"
#include "platform/shape_convert.h"
#include "platform/smallmath.h"

using NuvelShape::Shape;

namespace {

ShapeTarget g_target;
// Besides being a target that can be selected, this record supplies the type and bit depth that
// remain when the current target is cleared.
ShapeTarget g_default;
ShapeTarget g_second;
uint32_t g_fill = 0;

// The staging row of a converting blit: 8192 32-bit words. Longer spans
// are drawn in pieces that fit it.
constexpr int kStagingWords = 8192;
// Even pieces keep 4-bit sources on the same half of a byte: 8184 pixels are exactly 4092 bytes.
// With one skipped pixel, 8185 pixels of 4 bytes take 32740 of the row's 32768 bytes.
constexpr int kStagingPiece = kStagingWords - 8;  // even, leaving room for a skipped pixel
uint32_t g_staging[kStagingWords];

// The current row operation, converter and sub-byte skip of a staging blit.
BlitRowOp g_rowop = nullptr;
PixelConverter g_converter = nullptr;
// Counted in bytes of the converted pixel, not in source bits: 0, or the size of one converted
// pixel.
int g_skip = 0;

// Column index table of a scaled span.
std::vector<int> g_scaleindex;

uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get24(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void PutBytes(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 1:5:5:5 pixel counts as 15 bits to tell it from 5:6:5 but fills two bytes, so address
// arithmetic has to use this value.
int Storage(int bits) { return bits == 15 ? 16 : bits; }

// Row operations of the two built-in records. Copies go through MEM_move,
// which is MEM_copy unless a shape is drawn into itself.
void Copy8(void* d, const void* s, int n) {
  // The test also keeps a negative count from turning into a huge size_t; the other copies and the
  // MEM_set fills rely on the same guard.
  if (n > 0) MEM_move(d, s, static_cast<size_t>(n));
}
void Copy16(void* d, const void* s, int n) {
  if (n > 0) MEM_move(d, s, 2 * static_cast<size_t>(n));
}
void Copy24(void* d, const void* s, int n) {
  if (n > 0) MEM_move(d, s, 3 * static_cast<size_t>(n));
}
void Copy32(void* d, const void* s, int n) {
  if (n > 0) MEM_move(d, s, 4 * static_cast<size_t>(n));
}
// Fills of the 32-bit pattern.
void Fill8(void* d, const void*, int n) {
  // Expects g_fill to hold the pixel already repeated across all 32 bits, which SHAPE_fillrect
  // does before it calls Blit.
  if (n > 0) MEM_set(d, g_fill, static_cast<size_t>(n));
}
void Fill16(void* d, const void*, int n) {
  if (n > 0) MEM_set(d, g_fill, 2 * static_cast<size_t>(n));
}
// Three-byte pixels do not line up with a four-byte pattern, so the low 24 bits are written pixel
// by pixel.
void Fill24(void* d, const void*, int n) {
  uint8_t* p = static_cast<uint8_t*>(d);
  for (int i = 0; i < n; ++i) PutBytes(p + 3 * i, g_fill, 3);
}
void Fill32(void* d, const void*, int n) {
  if (n > 0) MEM_set(d, g_fill, 4 * static_cast<size_t>(n));
}

// The converter writes count + skip pixels into the staging row; the row
// operation copies them, skip bytes in, to the target.
void StagingOp(void* dst, const void* src, int count) {
  // With a skip, the source address is that of the byte holding the wanted pixel, so the converter
  // also produces the unwanted pixel before it; the extra count makes up for that.
  g_converter(g_staging, src, count + (g_skip ? 1 : 0));
  g_rowop(dst, reinterpret_cast<const uint8_t*>(g_staging) + g_skip, count);
}

// Rows can only be addressed pixel by pixel in plain types, so packed levels, block-compressed and
// GST types and types without a known depth are refused.
bool Drawable(int type) {
  return !(type & 0x80) && !SHAPE_isblocktype(type) && !SHAPE_isgsttype(type) && SHAPE_typebpp(type) != 0;
}

// Position word: x in bits 0-11, y in bits 16-27 (signed 12-bit each).
int PositionX(const Shape* s) { return static_cast<int32_t>(s->Flags() << 20) >> 20; }
// The left shift moves bit 27 to the sign bit and the arithmetic right shift brings the field down
// with its sign: a field of 0xFFE gives -2.
int PositionY(const Shape* s) { return static_cast<int32_t>(s->Flags() << 4) >> 20; }

// Products of a whole number and a 16.16 value, rounded at bit 15.
int64_t MulRound(int64_t a, int64_t b) {
  // Adding bit 15 rounds halves upwards: 3 times 0x8000 (one half) is 0x18000, whose whole part 1
  // plus the set bit 15 gives 2. For -1.5 the result is -1.
  const int64_t p = a * b;
  return (p >> 16) + ((p >> 15) & 1);
}

// Releases a converted copy at the end of a scope.
struct Temporary {
  Shape* s = nullptr;
  ~Temporary() { SHAPE_free(s); }
};

// An `all` operation overrides the depth table. A depth without a slot, such as 4, yields null,
// and Blit then draws nothing.
BlitRowOp RowOpFor(const BlitOps* ops, int bits) {
  if (ops->all) return ops->all;
  switch (bits) {
    case 8:
      return ops->depth[0];
    case 15:
      return ops->depth[1];
    case 16:
      return ops->depth[2];
    case 24:
      return ops->depth[3];
    case 32:
      return ops->depth[4];
    default:
      return nullptr;
  }
}

// The general blit; a null shape with `type` draws a header-only shape of
// that type (the fill), whose operation reads no source.
void Blit(const BlitOps* ops, const Shape* shape, int64_t dx, int64_t dy, int64_t sx, int64_t sy, int64_t w,
          int64_t h) {
  ShapeTarget& t = g_target;
  // Clipping runs in 64 bits so that sums of int positions and sizes cannot overflow.
  const ShapeClip clip = SHAPE_targetclip();
  // 1. Clip against the target.
  if (const int64_t top = clip.top - dy; top > 0) sy += top, dy += top, h -= top;
  // The amount is how far the rectangle passes the edge: dy 90, h 20 and a clip bottom of 100 give
  // 10, leaving 10 rows.
  if (const int64_t bottom = dy - clip.bottom + h; bottom > 0) h -= bottom;
  // The source start moves with the target start, so the visible part keeps its pixels: dx -5
  // against a left edge of 0 adds 5 to sx and takes 5 from w.
  if (const int64_t left = clip.left - dx; left > 0) sx += left, dx += left, w -= left;
  if (const int64_t right = dx - clip.right + w; right > 0) w -= right;
  // And against the source: nothing is read outside the shape.
  if (shape) {
    // The target moves by the same amount before sy is reset: sy -3 lowers dy by 3 rows and
    // shortens h by 3. The rectangle only shrinks, so the target clip above still holds.
    if (sy < 0) dy -= sy, h += sy, sy = 0;
    if (sx < 0) dx -= sx, w += sx, sx = 0;
    h = std::min<int64_t>(h, shape->Height() - sy);
    w = std::min<int64_t>(w, shape->Width() - sx);
  }
  // The subtractions above may have made either size negative; this is the one test that catches
  // every empty case.
  if (w <= 0 || h <= 0) return;
  BlitRowOp rowop = RowOpFor(ops, t.bits);
  if (!rowop) return;

  // 2. Conversion.
  const int convtype = ops->type ? ops->type : t.type;
  const int table = ops->mode != 1;
  // These own the converted copies while `shape` points at them, so they must live until the last
  // row is drawn.
  Temporary unpacked, whole;
  PixelConverter converter = nullptr;
  // Type() includes the packed bit, so a packed shape of the target's own type (0xFD against 0x7D)
  // also needs conversion.
  if (shape && shape->Type() != convtype) {
    converter = SHAPE_rowconverter(shape, convtype, table);
    // A packed shape without a row converter is only unpacked to its base type when that type
    // already fits or is one step away; the rows then convert as they are drawn.
    if (!converter && shape->Packed()) {
      const PixelStep* step = PIXEL_step(shape->Type() & 0x7F, convtype, table);
      if ((shape->Type() & 0x7F) == convtype || (step && step->result == convtype)) {
        unpacked.s = SHAPE_converttype(shape, shape->Type() & 0x7F, table, -1, -1);
        if (!unpacked.s) return;
        shape = unpacked.s;
        if (shape->Type() != convtype) converter = SHAPE_rowconverter(shape, convtype, table);
      }
    }
    // Last resort: the entire shape is converted first, and the rows are then plain copies through
    // the row operation.
    if (!converter && shape->Type() != convtype) {
      whole.s = SHAPE_converttype(shape, convtype, table, 0, 0);
      if (!whole.s) return;
      shape = whole.s;
    }
  }

  // 3. The row operation.
  const int srcbits = shape ? Storage(SHAPE_typebpp(shape->Type())) : 0;
  // The added 1 rounds 15 bits up to 2 bytes and leaves 8, 16, 24 and 32 bits at 1, 2, 3 and 4.
  const int convbytes = (SHAPE_typebpp(convtype) + 1) / 8;
  // In mode 1 the converter may write straight to the target. In other modes the row operation has
  // to see the converted pixels, so they go through the staging row.
  const bool staging = converter && ops->mode != 1;
  g_rowop = rowop;
  g_converter = converter;
  BlitRowOp op = rowop;
  if (converter) op = staging ? StagingOp : converter;

  const int dstbits = t.storagebits;
  const bool srcswizzled = shape && shape->Swizzled();
  const bool dstswizzled = t.shape && t.shape->Swizzled();
  // A source pixel that starts inside a byte (an odd 4-bit pixel) goes
  // through the staging row, which drops the pixel before it.
  auto run = [&](uint8_t* dst, int64_t x, int64_t y, int64_t count) {
    const uint8_t* src =
        shape ? SHAPE_levelpixels(shape, static_cast<int>(x), static_cast<int>(y), 0) : nullptr;
    // The level offset is in bits, so a remainder means the pixel starts within a byte: pixel 3 of
    // a 4-bit row lies at bit 12, and 12 & 7 is 4.
    const bool inside = shape && (SHAPE_leveloffset(shape, static_cast<int>(x), static_cast<int>(y), 0) & 7);
    BlitRowOp use = op;
    if (converter && (staging || inside)) {
      g_skip = inside ? convbytes : 0;
      use = StagingOp;
    }
    // Only the staging row limits the length of a span; direct operations take the whole count in
    // one call.
    if (!converter || use != StagingOp) {
      use(dst, src, static_cast<int>(count));
      return;
    }
    // Staging rows hold 8192 words: longer spans go in even pieces.
    for (int64_t done = 0; done < count; done += kStagingPiece) {
      const int64_t n = std::min<int64_t>(kStagingPiece, count - done);
      // Every piece starts at the same position within a byte as the first, so one g_skip value
      // serves them all.
      use(dst + done * dstbits / 8, src + done * srcbits / 8, static_cast<int>(n));
    }
  };

  // 4. Rows.
  if (!srcswizzled && !dstswizzled) {
    // Both sides are linear, so the target address is computed once and then advances by the
    // pitch.
    uint8_t* dst = SHAPE_targetaddress(static_cast<int>(dx), static_cast<int>(dy));
    for (int64_t row = 0; row < h; ++row, dst += t.pitch) run(dst, sx, sy + row, w);
  } else if (srcswizzled && !dstswizzled && (sx & 1) == 0) {
    for (int64_t row = 0; row < h; ++row) {
      // Pairs rely on an even pixel and its right neighbour being adjacent in swizzled storage,
      // which is why an odd sx is left to the loop below. An odd width ends with a single pixel.
      for (int64_t k = 0; k < w; k += 2) {
        uint8_t* dst = SHAPE_targetaddress(static_cast<int>(dx + k), static_cast<int>(dy + row));
        run(dst, sx + k, sy + row, std::min<int64_t>(2, w - k));
      }
    }
  } else {
    // With a swizzled target, or a swizzled source starting at an odd column, neighbours need not
    // be adjacent, so each pixel gets its own address.
    for (int64_t row = 0; row < h; ++row)
      for (int64_t k = 0; k < w; ++k)
        run(SHAPE_targetaddress(static_cast<int>(dx + k), static_cast<int>(dy + row)), sx + k, sy + row, 1);
  }
  g_skip = 0;
}

}  // namespace

// Depths 15 and 16 share an operation because both store two bytes a pixel.
const BlitOps SHAPE_copyops = {{Copy8, Copy16, Copy16, Copy24, Copy32}, nullptr, 1, 0};
const BlitOps SHAPE_fillops = {{Fill8, Fill16, Fill16, Fill24, Fill32}, nullptr, 0, 0};

// ---------------------------------------------------------------------------
// Target.

ShapeTarget* SHAPE_target() { return &g_target; }
ShapeTarget* SHAPE_defaulttarget() { return &g_default; }
ShapeTarget* SHAPE_secondtarget() { return &g_second; }

// Copies the record, so later changes to the saved one do not reach the current target. Null
// clears the target but keeps the default's type and depth, which the colour packing still reads.
// The result is true in every case.
bool SHAPE_restoretarget(const ShapeTarget* saved) {
  if (saved) {
    if (saved != &g_target) g_target = *saved;
    return true;
  }
  g_target = ShapeTarget{};
  g_target.type = g_default.type;
  g_target.bits = g_default.bits;
  return true;
}

bool SHAPE_settarget(Shape* shape) {
  if (!shape) return SHAPE_restoretarget(nullptr);
  ShapeTarget t{};
  t.tag = SHAPE_TARGETTAG;
  t.width = shape->Width();
  t.height = shape->Height();
  t.type = static_cast<uint8_t>(shape->Type());
  t.bits = static_cast<uint8_t>(SHAPE_typebpp(shape->Type()));
  t.storagebits = static_cast<uint8_t>(Storage(t.bits));
  t.log2bytes = static_cast<uint8_t>(t.storagebits >= 32 ? 2 : t.storagebits >= 16 ? 1 : 0);
  // Other types are still accepted as a target, but SHAPE_targetclip reports an empty area for
  // them, so nothing is drawn.
  if (Drawable(shape->Type())) {
    t.clipright = t.width;
    t.clipbottom = t.height;
  }
  t.pitch = SHAPE_pitch(shape);
  // The target refers to the shape and its pixels without copying them; the shape must stay
  // allocated for as long as it is the target.
  t.shape = shape;
  t.pixels = SHAPE_leveldata(shape);
  g_target = t;
  return true;
}

bool SHAPE_resettarget() { return SHAPE_restoretarget(nullptr); }
bool SHAPE_usedefaulttarget() { return SHAPE_restoretarget(&g_default); }
bool SHAPE_usesecondtarget() { return SHAPE_restoretarget(&g_second); }
void SHAPE_endtarget() {}

ShapeClip SHAPE_targetclip() {
  const ShapeTarget& t = g_target;
  // The stored clip is cut to the target's size. A clip with its edges crossed stays crossed, and
  // the drawing functions treat that as empty.
  ShapeClip c{std::max(t.clipleft, 0), std::max(t.cliptop, 0), std::min(t.clipright, t.width),
              std::min(t.clipbottom, t.height)};
  if ((!t.pixels && !t.shape) || (t.shape && !Drawable(t.shape->Type()))) c = {0, 0, 0, 0};
  return c;
}

int64_t SHAPE_targetbitoffset(int x, int y) {
  const ShapeTarget& t = g_target;
  if (t.shape) return SHAPE_leveloffset(t.shape, x, y, 0);
  // For plain memory with a pitch of 16 and 4-bit pixels, pixel (3, 2) is at bit 2 * 128 + 12 =
  // 268; 268 & 4 is set, so it sits in the high nibble.
  return static_cast<int64_t>(y) * t.pitch * 8 + static_cast<int64_t>(x) * t.storagebits;
}

// Makes no bounds check: callers clip first. For pixels smaller than a byte it gives the
// containing byte, and SHAPE_targetbitoffset tells which half.
uint8_t* SHAPE_targetaddress(int x, int y) {
  const ShapeTarget& t = g_target;
  if (t.shape) return SHAPE_levelpixels(t.shape, x, y, 0);
  return t.pixels + static_cast<int64_t>(y) * t.pitch + static_cast<int64_t>(x) * t.storagebits / 8;
}

namespace {
bool InsideClip(int x, int y) {
  const ShapeClip c = SHAPE_targetclip();
  return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
}
}  // namespace

uint32_t SHAPE_gettargetpixel(int x, int y) {
  // A position outside the clip reads as 0, which callers cannot tell from a stored 0.
  if (!InsideClip(x, y)) return 0;
  const uint8_t* p = SHAPE_targetaddress(x, y);
  switch (g_target.storagebits) {
    case 4:
      return (SHAPE_targetbitoffset(x, y) & 4) ? p[0] >> 4 : p[0] & 15;
    case 8:
      return p[0];
    case 16:
      return Get16(p);
    case 24:
      return Get24(p);
    case 32:
      return Get32(p);
    default:
      return 0;
  }
}

// Takes a value already in the target's format; ARGB colours go through SHAPE_packtarget first. A
// 4-bit write preserves the other pixel in the byte.
void SHAPE_settargetpixel(int x, int y, uint32_t raw) {
  if (!InsideClip(x, y)) return;
  uint8_t* p = SHAPE_targetaddress(x, y);
  switch (g_target.storagebits) {
    case 4:
      if (SHAPE_targetbitoffset(x, y) & 4)
        p[0] = static_cast<uint8_t>((p[0] & 0x0F) | ((raw & 15) << 4));
      else
        p[0] = static_cast<uint8_t>((p[0] & 0xF0) | (raw & 15));
      break;
    case 8:
    case 16:
    case 24:
    case 32:
      PutBytes(p, raw, g_target.storagebits / 8);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Colours.

int SHAPE_palettematch(uint32_t colour) { return PIXEL_nearestentry(SHAPE_defaultpalette(), colour); }

// Depths up to 8 give the nearest entry of the library-wide palette, not of the shape's own. At 15
// bits any alpha above 0 sets the top bit: 0x80FF8040 becomes 0xFE08.
uint32_t SHAPE_packtarget(uint32_t c) {
  const int bits = g_target.bits;
  const int type = g_target.type;
  const uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  if (bits <= 8) return static_cast<uint32_t>(SHAPE_palettematch(c));
  if (bits == 15) return a ? 0x8000u | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3) : 0;
  if (bits == 16) {
    if (type == SHAPE_4444) return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    // Alpha and red are already the top two bytes, so the shift yields alpha over luminance, with
    // red standing in for the luminance.
    if (type == SHAPE_AL88) return c >> 16;
    // There is no alpha field, so raw 0 stands for transparent, as SHAPE_unpacktarget reads it.
    // Opaque black packs to 0 too.
    return a ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3) : 0;
  }
  if (bits < 24) return 0;
  if (type == SHAPE_6666) return ((a >> 2) << 18) | ((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2);
  // Each 8-bit channel fills the upper part of its 10-bit field, leaving the two low bits 0;
  // unpacking reads those same upper bits.
  if (type == SHAPE_2101010) return ((a >> 6) << 30) | (r << 22) | (g << 12) | (b << 2);
  return c;
}

uint32_t SHAPE_unpacktarget(uint32_t raw) {
  const int bits = g_target.bits;
  const int type = g_target.type;
  auto argb = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
  };
  // Fields are shifted up without filling the low bits, so a full 31 comes back as 248. Packing
  // that again gives the same raw value.
  if (bits == 15)
    return argb((raw & 0x8000) ? 255 : 0, ((raw >> 10) & 31) << 3, ((raw >> 5) & 31) << 3, (raw & 31) << 3);
  if (bits == 16) {
    if (type == SHAPE_4444)
      return argb(((raw >> 12) & 15) << 4, ((raw >> 8) & 15) << 4, ((raw >> 4) & 15) << 4, (raw & 15) << 4);
    if (type == SHAPE_AL88) return argb((raw >> 8) & 255, raw & 255, raw & 255, raw & 255);
    return argb(raw ? 255 : 0, ((raw >> 11) & 31) << 3, ((raw >> 5) & 63) << 2, (raw & 31) << 3);
  }
  if (bits >= 24) {
    if (type == SHAPE_6666)
      return argb(((raw >> 18) & 63) << 2, ((raw >> 12) & 63) << 2, ((raw >> 6) & 63) << 2, (raw & 63) << 2);
    // The two alpha bits are spread over the full range: 0, 1, 2 and 3 become 0, 85, 170 and 255.
    if (type == SHAPE_2101010)
      return argb(((raw >> 30) * 255 + 2) / 3, (raw >> 22) & 255, (raw >> 12) & 255, (raw >> 2) & 255);
    return raw;
  }
  if (bits <= 8) return SHAPE_defaultpalette()[raw & 255];
  return raw;
}

// ---------------------------------------------------------------------------
// Blits.

void SHAPE_blitex(const BlitOps* ops, const Shape* shape, int dx, int dy, int sx, int sy, int w, int h) {
  if (!ops || !shape) return;
  Blit(ops, shape, dx, dy, sx, sy, w, h);
}

void SHAPE_blitops(const Shape* shape, int x, int y, const BlitOps* ops) {
  if (shape) SHAPE_blitex(ops, shape, x, y, 0, 0, shape->Width(), shape->Height());
}

void SHAPE_blit(const Shape* shape, int x, int y) { SHAPE_blitops(shape, x, y, &SHAPE_copyops); }

void SHAPE_blitatposition(const Shape* shape) {
  if (shape) SHAPE_blit(shape, PositionX(shape), PositionY(shape));
}

void SHAPE_blitathotspot(const Shape* shape, int x, int y) {
  // Puts the hot spot on (x, y): with HotX 8 and x 100 the shape starts at column 92.
  if (shape) SHAPE_blit(shape, x - shape->HotX(), y - shape->HotY());
}

void SHAPE_fillrect(int x, int y, int w, int h, uint32_t value) {
  // Widens one raw pixel to the 32-bit pattern of the fills: 0x12 becomes 0x12121212 at 8 bits,
  // 0xABCD becomes 0xABCDABCD at 16. Deeper values pass unchanged.
  switch (g_target.bits) {
    case 4:
      value = (value & 15) * 0x11;
      break;
    case 8:
      value = (value & 255) * 0x01010101u;
      break;
    case 15:
    case 16:
      value = (value & 0xFFFF) * 0x00010001u;
      break;
    default:
      break;
  }
  g_fill = value;
  // A header-only shape of the target's type: the fill reads no source.
  Blit(&SHAPE_fillops, nullptr, x, y, 0, 0, w, h);
}

void SHAPE_filltarget(uint32_t value) {
  const ShapeClip c = SHAPE_targetclip();
  SHAPE_fillrect(c.left, c.top, c.right - c.left, c.bottom - c.top, value);
}

// Returns the widened pattern of the last fill, not the value its caller passed.
uint32_t SHAPE_fillvalue() { return g_fill; }

// ---------------------------------------------------------------------------
// Scaling.

void SHAPE_scaleblit(const Shape* shape, int x, int y, int w, int h) {
  // A negative width or height mirrors the image; x and y remain the left and top edges of the
  // drawn area.
  if (!shape || w == 0 || h == 0) return;
  const ShapeTarget& t = g_target;
  const int bytes = t.storagebits / 8;
  // Pixels are copied as whole bytes, so 4-bit targets are turned away here.
  if (t.storagebits % 8 || bytes < 1 || bytes > 4) return;
  const ShapeClip clip = SHAPE_targetclip();
  const int64_t aw = std::llabs(static_cast<int64_t>(w)), ah = std::llabs(static_cast<int64_t>(h));
  if (x >= clip.right || y >= clip.bottom || x + aw <= clip.left || y + ah <= clip.top) return;
  // The shape's own size (a decoded block-compressed copy is larger).
  const int64_t sw = shape->Width(), sh = shape->Height();
  if (sw < 1 || sh < 1) return;
  Temporary converted;
  // The loop below steps through the source by its pitch, so a swizzled source is converted even
  // when its type already matches.
  if (shape->Type() != t.type || shape->Swizzled()) {
    converted.s = SHAPE_converttype(shape, t.type, 1, 0, 0);
    // The column and row limits come from the original size, so a smaller copy would be read past
    // its end.
    if (!converted.s || converted.s->Width() < sw || converted.s->Height() < sh) return;
    shape = converted.s;
  }
  // Steps and positions are 16.16 and sample at pixel centres. Width 4 drawn at 8 gives du 0x8000
  // and u 0x4000, so the columns run 0, 0, 1, 1. Drawn at -4, u starts at 0x38000 and they run 3,
  // 2, 1, 0.
  const int64_t du = (sw << 16) / w, dv = (sh << 16) / h;
  int64_t u = du / 2 + (w < 0 ? sw << 16 : 0), v = dv / 2 + (h < 0 ? sh << 16 : 0);
  int64_t x0 = x, y0 = y;
  // Skipped columns still advance the source position, so clipping does not shift or rescale the
  // visible part.
  if (x < clip.left) u += (clip.left - x) * du, x0 = clip.left;
  if (y < clip.top) v += (clip.top - y) * dv, y0 = clip.top;
  const int64_t x1 = std::min<int64_t>(x + aw, clip.right), y1 = std::min<int64_t>(y + ah, clip.bottom);
  const int64_t count = x1 - x0;
  if (count <= 0 || y1 <= y0) return;
  // The span's source columns; positions are kept inside the source.
  g_scaleindex.resize(static_cast<size_t>(count));
  // The columns are the same for every row, so they are worked out once.
  for (int64_t k = 0; k < count; ++k)
    g_scaleindex[k] = static_cast<int>(std::clamp<int64_t>((u + k * du) >> 16, 0, sw - 1));
  const uint8_t* pixels = SHAPE_leveldata(shape);
  const int64_t pitch = SHAPE_pitch(shape);
  const bool dstswizzled = t.shape && t.shape->Swizzled();
  for (int64_t row = y0; row < y1; ++row, v += dv) {
    const uint8_t* src = pixels + pitch * std::clamp<int64_t>(v >> 16, 0, sh - 1);
    uint8_t* dst = SHAPE_targetaddress(static_cast<int>(x0), static_cast<int>(row));
    for (int64_t k = 0; k < count; ++k) {
      // A swizzled target has no fixed step between pixels and needs a fresh address for each one.
      if (dstswizzled) dst = SHAPE_targetaddress(static_cast<int>(x0 + k), static_cast<int>(row));
      std::memcpy(dstswizzled ? dst : dst + k * bytes, src + static_cast<int64_t>(g_scaleindex[k]) * bytes,
                  static_cast<size_t>(bytes));
    }
  }
}

void SHAPE_scaleblitathotspot(const Shape* shape, int x, int y, int w, int h) {
  if (!shape || shape->Width() < 1 || shape->Height() < 1) return;
  const int64_t sx = (static_cast<int64_t>(w) << 16) / shape->Width();
  const int64_t sy = (static_cast<int64_t>(h) << 16) / shape->Height();
  // When mirrored, the distance is measured from the opposite edge. Width 10, HotX 2 and x 100
  // start at 96 for w 20, and at 100 - 16 = 84 for w -20; the hot spot falls on 100 both times.
  const int64_t left =
      sx >= 0 ? x - MulRound(shape->HotX(), sx) : x + MulRound(shape->Width() - shape->HotX(), sx);
  const int64_t top =
      sy >= 0 ? y - MulRound(shape->HotY(), sy) : y + MulRound(shape->Height() - shape->HotY(), sy);
  SHAPE_scaleblit(shape, static_cast<int>(left), static_cast<int>(top), w, h);
}

void SHAPE_blitatorigin(const Shape* shape, int w, int h) {
  if (shape) SHAPE_scaleblit(shape, PositionX(shape), PositionY(shape), w, h);
}

// ---------------------------------------------------------------------------
// Hue, saturation and value.

void SHAPE_rgbtohsv(float r, float g, float b, float* hue, float* saturation, float* value) {
  const float mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
  // Black would divide by zero, so it takes saturation 0. Greys also end at 0 and keep hue 0, and
  // the hue divisions below always have a nonzero spread.
  const float s = mx != 0.0f ? (mx - mn) / mx : 0.0f;
  float h = 0.0f;
  if (s != 0.0f) {
    const float d = mx - mn;
    if (r == mx)
      h = (g - b) / d;
    else if (g == mx)
      h = 2.0f + (b - r) / d;
    else
      h = 4.0f + (r - g) / d;
    h *= 60.0f;
    // Colours between red and magenta come out negative: (1, 0, 0.5) gives -30 degrees, which
    // becomes 330 and is returned as about 0.917.
    if (h < 0.0f) h += 360.0f;
  }
  if (hue) *hue = h / 360.0f;
  if (saturation) *saturation = s;
  if (value) *value = mx;
}

void SHAPE_hsvtorgb(float h, float s, float v, float* red, float* green, float* blue) {
  float r = v, g = v, b = v;
  if (s != 0.0f) {
    float hh = h * 360.0f;
    // A hue of exactly 1 is the same as 0; without the wrap it would fall into a seventh sector,
    // number 6.
    if (hh == 360.0f) hh = 0.0f;
    hh /= 60.0f;
    const float i = std::floor(hh);
    const float f = hh - i;
    if (!COLOUR_hsvsector(static_cast<int>(i), f, s, v, &r, &g, &b)) r = g = b = 0.0f;
  }
  if (red) *red = r;
  if (green) *green = g;
  if (blue) *blue = b;
}

void SHAPE_adjusthsv(Shape* shape, float hue, float saturation, float value) {
  if (!shape) return;
  // The shape remains the current target after the call, so a caller in the middle of drawing must
  // save its own target and restore it.
  SHAPE_settarget(shape);
  const ShapeClip c = SHAPE_targetclip();
  for (int y = c.top; y < c.bottom; ++y) {
    for (int x = c.left; x < c.right; ++x) {
      const uint32_t colour = SHAPE_unpacktarget(SHAPE_gettargetpixel(x, y));
      float h, s, v;
      SHAPE_rgbtohsv(static_cast<float>((colour >> 16) & 255) / 255.0f,
                     static_cast<float>((colour >> 8) & 255) / 255.0f,
                     static_cast<float>(colour & 255) / 255.0f, &h, &s, &v);
      // The hue change is in degrees and wraps only once, so it should stay within one turn either
      // way.
      h += hue / 360.0f;
      if (h > 1.0f)
        h -= 1.0f;
      else if (h < 0.0f)
        h += 1.0f;
      // Greys keep saturation 0, since raising it would tint them with their placeholder hue 0,
      // red. Saturation and value changes are in 255ths: 51 adds 0.2.
      if (s != 0.0f) s = std::clamp(s + saturation / 255.0f, 0.0f, 1.0f);
      v = std::clamp(v + value / 255.0f, 0.0f, 1.0f);
      float r, g, b;
      SHAPE_hsvtorgb(h, s, v, &r, &g, &b);
      // Clamping comes before the cast because converting an out-of-range float to an unsigned
      // integer is undefined. Fractions are cut off, not rounded.
      auto byte = [](float f) { return static_cast<uint32_t>(std::clamp(f * 255.0f, 0.0f, 255.0f)); };
      const uint32_t out = (colour & 0xFF000000u) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
      SHAPE_settargetpixel(x, y, SHAPE_packtarget(out));
    }
  }
}
