/*
 * Draws bilinearly sampled shapes into the current target by cutting each job into horizontal
 * spans. SHAPE_stretchblit and SHAPE_texturequad prepare the source, build the row table and work
 * out where each span starts and how far it steps through the source. The span functions then mix
 * four neighbouring pixels for each target pixel and pass the colour to a blend chosen by the
 * target's type. Row offsets, source palette and edge lines live in shared tables, so two drawings
 * must not overlap in time, and an 8-bit span uses whichever palette was set last.
 */
#include "platform/shape_stretch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/print.h"
#include "platform/shape_blit.h"
#include "platform/shape_convert.h"

using NuvelShape::Shape;

namespace {

// Weights p00/p10/p01/p11 in eighths, by v fraction (rows) and u fraction.
// clang-format off
constexpr uint8_t kKernels[64][4] = {
  {8,0,0,0}, {7,1,0,0}, {6,2,0,0}, {5,3,0,0}, {4,4,0,0}, {3,5,0,0}, {2,6,0,0}, {1,7,0,0},
  {7,0,1,0}, {6,1,1,0}, {5,2,1,0}, {4,3,1,0}, {4,4,0,0}, {3,4,0,1}, {2,5,0,1}, {1,6,0,1},
  {6,0,2,0}, {5,1,2,0}, {4,2,2,0}, {4,2,1,1}, {3,3,1,1}, {2,4,1,1}, {2,4,0,2}, {1,5,0,2},
  {5,0,3,0}, {4,1,3,0}, {4,1,2,1}, {3,2,2,1}, {2,2,2,2}, {2,3,1,2}, {1,4,1,2}, {1,4,0,3},
  {4,0,4,0}, {4,0,4,0}, {3,1,3,1}, {2,2,2,2}, {2,2,2,2}, {2,2,2,2}, {1,3,1,3}, {0,4,0,4},
  {3,0,5,0}, {3,0,4,1}, {2,1,4,1}, {2,1,3,2}, {2,2,2,2}, {1,2,2,3}, {1,2,1,4}, {0,3,1,4},
  {2,0,6,0}, {2,0,5,1}, {2,0,4,2}, {1,1,4,2}, {1,1,3,3}, {1,1,2,4}, {0,2,2,4}, {0,2,1,5},
  {1,0,7,0}, {1,0,6,1}, {1,0,5,2}, {1,0,4,3}, {0,0,4,4}, {0,1,3,4}, {0,1,2,5}, {0,1,1,6},
};
// clang-format on

// Row table of the stretch source: 8192 rows at most.
constexpr int kMaxRows = 8192;
// Byte offsets of the rows, valid only for entries below g_rowcount and only for the pitch in
// g_rowpitch.
int64_t g_rows[kMaxRows];
int g_rowcount = 0;
// The initial -1 marks that no table has been made yet.
int64_t g_rowpitch = -1;

// Palette of an 8-bit stretch source.
uint32_t g_palette[256];

// Per-line tables of the textured quadrilateral: 1200 lines at a time.
constexpr int kQuadLines = 1200;
// Where the two edge chains of the quadrilateral cross one screen line, index 0 and 1 being the
// chain. The position and texture values of a chain mean something only while its set flag is
// true.
struct QuadLine {
  bool set[2];
  int64_t x[2], u[2], v[2];
};
// Indexed by screen line minus the first line of the current band, not by the screen line itself.
QuadLine g_lines[kQuadLines];

uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Owns a converted copy of the source so that each early return of the drawing functions frees it.
// The caller's own shape is never stored here.
struct Temporary {
  Shape* s = nullptr;
  ~Temporary() { SHAPE_free(s); }
};

// Right and bottom are exclusive: a clip from 0 to 640 accepts x = 639 and rejects 640.
bool InsideClip(int x, int y) {
  const ShapeClip c = SHAPE_targetclip();
  return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
}

// Stores the low byte first and does no clipping, so the caller must have checked the position.
void WriteRaw16(int x, int y, uint32_t raw) {
  uint8_t* p = SHAPE_targetaddress(x, y);
  p[0] = static_cast<uint8_t>(raw);
  p[1] = static_cast<uint8_t>(raw >> 8);
}

uint32_t ReadRaw16(int x, int y) {
  const uint8_t* p = SHAPE_targetaddress(x, y);
  return p[0] | (p[1] << 8);
}

// The 16-bit blend of 1:5:5:5 and 5:6:5 targets.
void Blend16(int x, int y, uint32_t c) {
  // A target whose pixels are not 16 bits wide is left alone, since the raw access below moves
  // exactly two bytes.
  if (!InsideClip(x, y) || SHAPE_target()->storagebits != 16) return;
  const uint32_t a = c >> 24;
  if (a == 0) return;
  if (a == 255) {
    WriteRaw16(x, y, SHAPE_packtarget(c));
    return;
  }
  const uint32_t d = SHAPE_unpacktarget(ReadRaw16(x, y));
  // The result keeps the larger of the two alphas, while the colour bytes are mixed by the source
  // alpha alone.
  uint32_t out = std::max(a, d >> 24) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t cc = (c >> shift) & 255, dc = (d >> shift) & 255;
    // The 128 rounds the division by 256. Source 200 at alpha 128 over 100 gives (25600 + 12700 +
    // 128) >> 8 = 150.
    out |= ((cc * a + dc * (255 - a) + 128) >> 8) << shift;
  }
  WriteRaw16(x, y, SHAPE_packtarget(out));
}

// SHAPE_blendpixel of an ARGB target at a known address inside the clip
// rectangle (packing and unpacking are the identity there).
void BlendArgb(uint8_t* p, uint32_t c) {
  // The arithmetic must stay the same as in SHAPE_blendpixel, because a span takes this path or
  // that one depending only on whether it fits the clip rectangle; a difference would show as a
  // change of colour at the clip edge.
  const uint32_t a = c >> 24;
  if (a == 0) return;
  uint32_t d;
  std::memcpy(&d, p, 4);
  const uint32_t da = d >> 24;
  if (a == 255 || da == 0) {
    std::memcpy(p, &c, 4);
    return;
  }
  const uint32_t f = (da * (255 - a)) >> 8;
  // Combined coverage of both layers. Here both alphas are at least 1, so g is at least 2 and the
  // division below cannot be by zero. Alpha 128 over an opaque pixel gives f = 126 and g = 255,
  // and 200 over 100 becomes (25600 + 12600) / 255 = 149.
  const uint32_t g = 255 - ((255 - da) * (255 - a)) / 255;
  uint32_t out = g << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t cc = (c >> shift) & 255, dc = (d >> shift) & 255;
    out |= std::min<uint32_t>((cc * a + dc * f) / g, 255) << shift;
  }
  std::memcpy(p, &out, 4);
}

// The target row of a span when its pixels can be addressed directly (an
// ARGB target in row order), else null.
uint8_t* DirectRow(int x, int y, int count) {
  const ShapeTarget* t = SHAPE_target();
  // Swizzled targets are excluded because the caller steps 4 bytes a pixel from the returned
  // address.
  if (t->type != SHAPE_8888 || (t->shape && t->shape->Swizzled()) || count <= 0) return nullptr;
  const ShapeClip c = SHAPE_targetclip();
  // The whole span must lie inside the clip rectangle, as BlendArgb does not test it. A span that
  // sticks out gets null and goes through Blend, which clips pixel by pixel.
  if (y < c.top || y >= c.bottom || x < c.left || x + count > c.right) return nullptr;
  return SHAPE_targetaddress(x, y);
}

// For a P8 target the colour is still ARGB; SHAPE_blendindex turns it into a palette index.
void Blend(int x, int y, uint32_t colour) {
  switch (SHAPE_target()->type) {
    case SHAPE_1555:
      SHAPE_blend1555(x, y, colour);
      break;
    case SHAPE_565:
      SHAPE_blend565(x, y, colour);
      break;
    case SHAPE_P8:
      SHAPE_blendindex(x, y, colour);
      break;
    default:
      SHAPE_blendpixel(x, y, colour);
      break;
  }
}

// Sample positions kept inside the source: the pixel and its right and
// lower neighbours.
struct Taps {
  int64_t x0, x1, y0, y1;
};
// At the right and lower edges the neighbour falls back on the pixel itself: in a source 64 wide,
// u = 63.5 gives x0 = x1 = 63, so nothing is read past the row.
Taps TapsOf(int64_t u, int64_t v, int width, int height) {
  Taps t;
  t.x0 = std::clamp<int64_t>(u >> 16, 0, width - 1);
  t.y0 = std::clamp<int64_t>(v >> 16, 0, height - 1);
  t.x1 = std::min<int64_t>(t.x0 + 1, width - 1);
  t.y1 = std::min<int64_t>(t.y0 + 1, height - 1);
  return t;
}

// The row table covers the source (made again when it does not).
bool RowsFor(const Shape* source) {
  if (source->Width() < 1 || source->Height() < 1) return false;
  // Offsets depend on the pitch alone, so a table made for one source also serves another of equal
  // pitch and no greater height.
  if (g_rowpitch == SHAPE_pitch(source) && g_rowcount >= source->Height()) return true;
  return SHAPE_buildrowtable(source);
}

}  // namespace

// ---------------------------------------------------------------------------
// Kernels.

const uint8_t* SHAPE_kernelweights(int index) { return kKernels[index & 63]; }

int SHAPE_kernelindex(int64_t u, int64_t v) {
  return static_cast<int>(((v >> 13) & 7) * 8 + ((u >> 13) & 7));
}

// The shifts drop fractions, so weights that add up to 8 may return slightly less than the input:
// 255 under weights 5 and 3 gives 158 + 94 = 252.
uint32_t SHAPE_weightbyte(int weight, uint32_t x) {
  switch (weight) {
    case 8:
      return x;
    case 7:
      return x - (x >> 3);
    case 6:
      return (x >> 1) + (x >> 2);
    case 5:
      return (x >> 1) + (x >> 3);
    case 4:
      return x >> 1;
    case 3:
      return (x >> 2) + (x >> 3);
    case 2:
      return x >> 2;
    case 1:
      return x >> 3;
    default:
      return 0;
  }
}

// Alpha is mixed like the colour bytes, so the edge of a transparent area gets intermediate alphas
// that the blend then uses.
uint32_t SHAPE_bilinear32(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int index) {
  const uint8_t* w = kKernels[index & 63];
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sum =
        SHAPE_weightbyte(w[0], (p00 >> shift) & 255) + SHAPE_weightbyte(w[1], (p10 >> shift) & 255) +
        SHAPE_weightbyte(w[2], (p01 >> shift) & 255) + SHAPE_weightbyte(w[3], (p11 >> shift) & 255);
    out |= std::min<uint32_t>(sum, 255) << shift;
  }
  return out;
}

uint32_t SHAPE_bilinear8(uint8_t p00, uint8_t p10, uint8_t p01, uint8_t p11, const uint32_t* palette,
                         int index) {
  // The entries are looked up before mixing, because neighbouring index numbers need not stand for
  // similar colours.
  return SHAPE_bilinear32(palette[p00], palette[p10], palette[p01], palette[p11], index);
}

// ---------------------------------------------------------------------------
// Blending.

void SHAPE_blend1555(int x, int y, uint32_t colour) { Blend16(x, y, colour); }
void SHAPE_blend565(int x, int y, uint32_t colour) { Blend16(x, y, colour); }

void SHAPE_blendindex(int x, int y, uint32_t c) {
  if (!InsideClip(x, y)) return;
  const uint32_t a = c >> 24;
  if (a == 0) return;
  if (a == 255) {
    // An opaque colour needs no read of the destination, only the matching entry.
    SHAPE_settargetpixel(x, y, static_cast<uint32_t>(SHAPE_palettematch(c)));
    return;
  }
  // The source colour blended with the destination entry's colour, then
  // matched against the palette.
  const uint32_t d = SHAPE_unpacktarget(SHAPE_gettargetpixel(x, y));
  uint32_t out = std::max(a, d >> 24) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t cc = (c >> shift) & 255, dc = (d >> shift) & 255;
    out |= ((cc * a + dc * (255 - a) + 128) >> 8) << shift;
  }
  SHAPE_settargetpixel(x, y, static_cast<uint32_t>(SHAPE_palettematch(out)));
}

// The general form: it reads and writes through the target's pack and unpack functions, so it
// works on ARGB values whatever the storage. 5:6:5 targets are handed to their own blend first.
void SHAPE_blendpixel(int x, int y, uint32_t c) {
  if (!InsideClip(x, y)) return;
  const ShapeTarget* t = SHAPE_target();
  if (t->type == SHAPE_565) {
    SHAPE_blend565(x, y, c);
    return;
  }
  const uint32_t a = c >> 24;
  if (a == 0) return;
  if (a == 255) {
    SHAPE_settargetpixel(x, y, SHAPE_packtarget(c));
    return;
  }
  const uint32_t d = SHAPE_unpacktarget(SHAPE_gettargetpixel(x, y));
  const uint32_t da = d >> 24;
  // A fully transparent destination contributes no colour, so the source replaces it together with
  // its alpha.
  if (da == 0) {
    SHAPE_settargetpixel(x, y, SHAPE_packtarget(c));
    return;
  }
  const uint32_t f = (da * (255 - a)) >> 8;
  const uint32_t g = 255 - ((255 - da) * (255 - a)) / 255;
  uint32_t out = g << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t cc = (c >> shift) & 255, dc = (d >> shift) & 255;
    out |= std::min<uint32_t>((cc * a + dc * f) / g, 255) << shift;
  }
  SHAPE_settargetpixel(x, y, SHAPE_packtarget(out));
}

// ---------------------------------------------------------------------------
// Spans.

bool SHAPE_buildrowtable(const Shape* source) {
  if (!source) return false;
  const int height = source->Height();
  const int64_t pitch = SHAPE_pitch(source);
  // Refused before the shared table is touched, so the rows made for an earlier source stay valid.
  if (height > kMaxRows) return false;
  // A new pitch invalidates all the offsets. With the same pitch only missing rows are added:
  // after 64 rows, a source of 100 rows fills entries 64 to 99.
  if (pitch != g_rowpitch) g_rowcount = 0;
  g_rowpitch = pitch;
  for (; g_rowcount < height; ++g_rowcount) g_rows[g_rowcount] = g_rowcount * pitch;
  return true;
}

void SHAPE_setstretchpalette(const Shape* source) {
  uint32_t buffer[256] = {};
  // The entries are copied, since the returned pointer may refer to the local buffer. A later
  // change of the source's palette has no effect here until this is called again.
  std::memcpy(g_palette, SHAPE_getpalette(source, buffer), sizeof(g_palette));
}

void SHAPE_stretchspan(const Shape* source, int64_t u, int64_t v, int64_t du, int64_t dv, int x, int y,
                       int count) {
  if (!source || !RowsFor(source)) return;
  const uint8_t* pixels = SHAPE_leveldata(source);
  const int width = source->Width(), height = source->Height();
  uint8_t* direct = DirectRow(x, y, count);
  // Source position and target x advance together, also for pixels the blend clips away, so
  // clipping never shifts the picture.
  for (int k = 0; k < count; ++k, u += du, v += dv, ++x) {
    const Taps t = TapsOf(u, v, width, height);
    const uint8_t* r0 = pixels + g_rows[t.y0];
    const uint8_t* r1 = pixels + g_rows[t.y1];
    const uint32_t c = SHAPE_bilinear32(Get32(r0 + 4 * t.x0), Get32(r0 + 4 * t.x1), Get32(r1 + 4 * t.x0),
                                        Get32(r1 + 4 * t.x1), SHAPE_kernelindex(u, v));
    if (direct)
      BlendArgb(direct + 4 * k, c);
    else
      Blend(x, y, c);
  }
}

// Like SHAPE_stretchspan, but one byte a source pixel, with the colours taken from g_palette.
// SHAPE_setstretchpalette must therefore run before the first span of a source.
void SHAPE_stretchspan8(const Shape* source, int64_t u, int64_t v, int64_t du, int64_t dv, int x, int y,
                        int count) {
  if (!source || !RowsFor(source)) return;
  const uint8_t* pixels = SHAPE_leveldata(source);
  const int width = source->Width(), height = source->Height();
  uint8_t* direct = DirectRow(x, y, count);
  for (int k = 0; k < count; ++k, u += du, v += dv, ++x) {
    const Taps t = TapsOf(u, v, width, height);
    const uint8_t* r0 = pixels + g_rows[t.y0];
    const uint8_t* r1 = pixels + g_rows[t.y1];
    const uint32_t c =
        SHAPE_bilinear8(r0[t.x0], r0[t.x1], r1[t.x0], r1[t.x1], g_palette, SHAPE_kernelindex(u, v));
    if (direct)
      BlendArgb(direct + 4 * k, c);
    else
      Blend(x, y, c);
  }
}

// ---------------------------------------------------------------------------
// Stretching.

void SHAPE_stretchblit(const Shape* shape, int x, int y, int w, int h) {
  if (!shape || !SHAPE_target()->pixels) return;
  // 1. A 32-bit ARGB source in row order.
  Temporary converted;
  if (shape->Type() != SHAPE_8888 || shape->Swizzled()) {
    converted.s = SHAPE_converttype(shape, SHAPE_8888, 1, 0, 0);
    if (!converted.s) return;
    shape = converted.s;
  }
  const int64_t sw = shape->Width(), sh = shape->Height();
  if (sw < 1 || sh < 1) return;
  // 2. Scale; sizes below 2 draw 2 pixels.
  const int64_t scale = (static_cast<int64_t>(w) << 16) / sw;
  // 655 / 65536 is just under 1 percent.
  if (std::llabs(scale) <= 655) return;
  // At least 2 in each direction, because the steps below divide by the size minus 1.
  const int64_t width = std::max<int64_t>(2, std::llabs(static_cast<int64_t>(w)));
  const int64_t height = std::max<int64_t>(2, std::llabs(static_cast<int64_t>(h)));
  // 3. Row table.
  if (!SHAPE_buildrowtable(shape)) {
    PRINT_alert("SHAPE_stretchblit - SOURCE OF %d ROWS EXCEEDS THE %d-ROW TABLE; NOT DRAWN\n",
                shape->Height(), kMaxRows);
    return;
  }
  // 4. The first and last target pixels sample half a step in from the
  // source's edges; each axis by its own scale.
  auto range = [](int64_t side, int64_t axisscale, int64_t* start, int64_t* end) {
    // Source distance between two target pixels in 16.16. Shrinking 64 pixels to 32 gives a scale
    // of 0x8000 and s = 2.0, so m = 0.5: sampling runs from 0.5 to 62.5, and 31 steps of exactly
    // 2.0 join them. When enlarging, m is 0 and the ends are the first and last pixel.
    const int64_t s = (int64_t{1} << 32) / std::max<int64_t>(1, std::llabs(axisscale));
    const int64_t m = std::max<int64_t>(0, s / 2 - 0x8000);
    *start = m;
    *end = (side << 16) - m - 0x10000;
  };
  int64_t u0, u1, v0, v1;
  range(sw, scale, &u0, &u1);
  range(sh, (height << 16) / sh, &v0, &v1);
  // Exchanging the ends makes both steps negative. The rectangle itself still extends right and
  // down from (x, y), and the sign of h plays no part.
  if (scale < 0) {
    std::swap(u0, u1);
    std::swap(v0, v1);
  }
  const int64_t du = (u1 - u0) / (width - 1), dv = (v1 - v0) / (height - 1);
  // 5. Clip and draw.
  const ShapeClip clip = SHAPE_targetclip();
  int64_t left = x, top = y, u = u0, v = v0;
  // Pixels cut off on the left or top still consume source: starting 10 pixels left of the clip
  // rectangle moves u on by 10 steps.
  if (left < clip.left) u += (clip.left - left) * du, left = clip.left;
  if (top < clip.top) v += (clip.top - top) * dv, top = clip.top;
  const int64_t right = std::min<int64_t>(x + width, clip.right),
                bottom = std::min<int64_t>(y + height, clip.bottom);
  if (right <= left || bottom <= top) return;
  for (int64_t row = top; row < bottom; ++row, v += dv)
    SHAPE_stretchspan(shape, u, v, du, 0, static_cast<int>(left), static_cast<int>(row),
                      static_cast<int>(right - left));
}

// ---------------------------------------------------------------------------
// Textured quadrilateral.

void SHAPE_texturequad(const Shape* shape, const int32_t texture[8], const int32_t screen[8]) {
  if (!shape || !texture || !screen || !SHAPE_target()->pixels) return;
  Temporary converted;
  const int type = shape->Type();
  // Row-order 8-bit sources stay as they are and go through SHAPE_stretchspan8; others that are
  // not row-order ARGB are converted. The flag is taken before shape may be replaced by the copy.
  const bool eightbit = (type == SHAPE_P8 || type == SHAPE_A8) && !shape->Swizzled();
  if (!eightbit && (type != SHAPE_8888 || shape->Swizzled())) {
    converted.s = SHAPE_converttype(shape, SHAPE_8888, 1, 0, 0);
    if (!converted.s) return;
    shape = converted.s;
  }
  if (shape->Width() < 1 || shape->Height() < 1) return;
  if (!SHAPE_buildrowtable(shape)) {
    PRINT_alert("SHAPE_texturequad - SOURCE OF %d ROWS EXCEEDS THE %d-ROW TABLE; NOT DRAWN\n",
                shape->Height(), kMaxRows);
    return;
  }
  if (eightbit) SHAPE_setstretchpalette(shape);

  // Top corner: the least y (the first of equals); bottom: the greatest,
  // starting from corner 2.
  int top = 0;
  for (int i = 1; i < 4; ++i)
    if (screen[2 * i + 1] < screen[2 * top + 1]) top = i;
  int bottom = 2;
  for (int i = 0; i < 4; ++i)
    if (i != top && screen[2 * i + 1] > screen[2 * bottom + 1]) bottom = i;
  const int64_t ytop = screen[2 * top + 1], ybottom = screen[2 * bottom + 1];
  // A flat quadrilateral ends here. Past this point top and bottom are different corners, which
  // the edge walk needs in order to have a path to follow.
  if (ybottom <= ytop) return;

  const ShapeClip clip = SHAPE_targetclip();
  // The line at ybottom is not drawn, so quadrilaterals stacked edge to edge do not blend their
  // shared line twice.
  const int64_t first = std::max<int64_t>(ytop, clip.top), last = std::min<int64_t>(ybottom, clip.bottom);
  // Lines in bands of the table's size.
  for (int64_t band = first; band < last; band += kQuadLines) {
    const int64_t bandend = std::min<int64_t>(last, band + kQuadLines);
    // Flags from an earlier band or call would otherwise pair old edge positions with new ones.
    for (int64_t i = 0; i < bandend - band; ++i) g_lines[i].set[0] = g_lines[i].set[1] = false;
    // The two chains of edges from the top corner to the bottom one.
    for (int side = 0; side < 2; ++side) {
      for (int i = top; i != bottom;) {
        // Side 0 goes forward round the corners and side 1 backward. With corner y values 10, 10,
        // 50, 50, top is 0 and bottom is 2: side 0 visits 0, 1, 2 and side 1 visits 0, 3, 2.
        const int j = side == 0 ? (i + 1) & 3 : (i + 3) & 3;
        const int64_t x0 = screen[2 * i], y0 = screen[2 * i + 1], x1 = screen[2 * j], y1 = screen[2 * j + 1];
        const int64_t u0 = texture[2 * i], v0 = texture[2 * i + 1], u1 = texture[2 * j],
                      v1 = texture[2 * j + 1];
        // Level edges cover no line and would divide by zero. A line where two edges meet belongs
        // to the lower edge.
        if (y1 > y0) {
          for (int64_t line = std::max(y0, band); line < std::min(y1, bandend); ++line) {
            QuadLine& q = g_lines[line - band];
            const int64_t t = line - y0, dy = y1 - y0;
            q.set[side] = true;
            q.x[side] = x0 + (x1 - x0) * t / dy;
            q.u[side] = u0 + (u1 - u0) * t / dy;
            q.v[side] = v0 + (v1 - v0) * t / dy;
          }
        }
        i = j;
      }
    }
    for (int64_t line = band; line < bandend; ++line) {
      const QuadLine& q = g_lines[line - band];
      if (!q.set[0] || !q.set[1]) continue;
      // Which chain lies on the left depends on the corners' direction of turn, so a mirrored
      // quadrilateral is drawn as well.
      const int a = q.x[0] <= q.x[1] ? 0 : 1, b = 1 - a;
      const int64_t span = q.x[b] - q.x[a];
      // An empty line has no pixels, and its span of 0 could not be divided by.
      if (span <= 0) continue;
      const int64_t du = (q.u[b] - q.u[a]) / span, dv = (q.v[b] - q.v[a]) / span;
      int64_t left = q.x[a], u = q.u[a], v = q.v[a];
      if (left < clip.left) u += (clip.left - left) * du, v += (clip.left - left) * dv, left = clip.left;
      const int64_t right = std::min<int64_t>(q.x[b], clip.right);
      if (right <= left) continue;
      if (eightbit)
        SHAPE_stretchspan8(shape, u, v, du, dv, static_cast<int>(left), static_cast<int>(line),
                           static_cast<int>(right - left));
      else
        SHAPE_stretchspan(shape, u, v, du, dv, static_cast<int>(left), static_cast<int>(line),
                          static_cast<int>(right - left));
    }
  }
}
