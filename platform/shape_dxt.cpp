/*
 * Turns DXT block shapes into 32-bit pixels and 32-bit pixels into DXT blocks. Both directions run
 * the same course: copy the 16-byte header with a new type, allocate the image plus room for the
 * attached blocks, go through the mip levels block by block, and link the attached blocks last.
 * Decoding writes colours first and merges alpha into them; encoding reduces a block to its
 * distinct 5:6:5 colours and picks the end colours from these. The order of the two stored end
 * colours selects the block form, so both sides depend on it.
 */
#include "platform/shape_dxt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/print.h"
#include "platform/shape_convert.h"

using NuvelShape::Shape;

namespace {

constexpr int32_t kMaxLink = 0x7FFFFF;  // largest next-block offset

size_t Round16(size_t v) { return (v + 15) & ~size_t{15}; }
int Side(int side, int level) { return std::max(1, side >> level); }

uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  // The top byte is made unsigned before the shift, because as a plain int a value of 128 or more
  // would be shifted into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// A shape derived from `from` with the given header: the image block
// rounded to 16 bytes, then room for the blocks attached behind `from`.
Shape* AllocDerived(const char* name, Shape header, const Shape* from, size_t* image) {
  // The header arrives by value, so the caller's copy stays unchanged. The copied link fits the
  // source's image size and would be wrong behind an image of another size.
  header.SetNext(0);
  header.ClearSelfRelative();
  const size_t size = SHAPE_blocksize(&header);
  if (size == 0) return nullptr;
  *image = Round16(size);
  const Shape* attached = SHAPE_nextblock(from);
  const size_t chain = attached ? SHAPE_chainsize(attached) : 0;
  Shape* out = SHAPE_allocderived(name, *image + chain);
  if (!out) return nullptr;
  // Only the 16 header bytes are filled in here. The caller writes the levels and then passes the
  // same image size to AttachChain, since the reserved room starts there.
  std::memcpy(out->bytes, header.bytes, 16);
  return out;
}

void AttachChain(Shape* out, size_t image, const Shape* from) {
  const Shape* attached = SHAPE_nextblock(from);
  if (!attached) return;
  // The size is a multiple of 16, so the largest image that can be linked is 0x7FFFF0 bytes. Above
  // that the shape is still returned with its pixels and its link stays 0.
  if (image > static_cast<size_t>(kMaxLink)) {
    PRINT_alert("SHAPE - IMAGE OF %zu BYTES TOO LARGE TO LINK ITS ATTACHED BLOCKS; THEY ARE DROPPED\n",
                image);
    return;
  }
  SHAPE_copychain(reinterpret_cast<uint8_t*>(out) + image, attached);
  out->SetNext(static_cast<int32_t>(image));
}

// 5:6:5 end colour widened to 8 bits a channel by repeating its top bits.
void Widen565(uint32_t v, int c[3]) {
  const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  // Example: red 16 becomes 128 | 4 = 132, and 31 becomes 248 | 7 = 255, so full intensity stays
  // full.
  c[0] = (r << 3) | (r >> 2);
  c[1] = (g << 2) | (g >> 4);
  c[2] = (b << 3) | (b >> 2);
}

int Distance(const Dxt565& a, const Dxt565& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

uint16_t Value565(const Dxt565& c) { return static_cast<uint16_t>((c.r << 11) | (c.g << 5) | c.b); }

// One entry of a block's colour list.
struct Entry {
  Dxt565 colour;
  uint16_t value;
  bool transparent;
  uint32_t count;
};

// Sum over the opaque entries of count x the weighted squared distance to
// the colour each maps to (red and blue x 8, green x 4).
uint32_t SHAPE_blockerror(const Entry* entries, int n, const int* index, const Dxt565* palette) {
  uint32_t error = 0;
  for (int e = 0; e < n; ++e) {
    if (entries[e].transparent) continue;
    const Dxt565& m = palette[index[e]];
    const int dr = (entries[e].colour.r - m.r) * 8;
    const int dg = (entries[e].colour.g - m.g) * 4;
    const int db = (entries[e].colour.b - m.b) * 8;
    // The sum fits 32 bits: one pixel adds at most 2 x 248 x 248 + 252 x 252 = 186512, and a block
    // has 16 pixels.
    error += entries[e].count * static_cast<uint32_t>(dr * dr + dg * dg + db * db);
  }
  return error;
}

// The block's spread: S = S + |8 red - S| + 4 green + 8 blue over the list.
int64_t SHAPE_blockspread(const Entry* entries, int n) {
  int64_t s = 0;
  for (int e = 0; e < n; ++e) {
    const Dxt565& c = entries[e].colour;
    // The result depends on the order of the list. Pure red (31,0,0) then pure blue (0,0,31) gives
    // 248, then 248 + 248 + 248 = 744; blue then red gives 248 both times. It feeds only the early
    // stop of the search.
    s = s + std::llabs(8 * static_cast<int64_t>(c.r) - s) + 4 * c.g + 8 * c.b;
  }
  return s;
}

// The doubled-weight third: (2a + b) / 3 in the encoder's fixed point.
int Third(int a, int b) { return (a * 87380 + b * 43690 + 21845) >> 17; }

}  // namespace

// ---------------------------------------------------------------------------
// Decoding.

int SHAPE_blockmode(int type) {
  switch (type) {
    case SHAPE_DXT1:
      return 1;
    case SHAPE_DXT3:
      return 3;
    case SHAPE_DXT5:
      return 5;
    default:
      return 0;
  }
}

// Writes whole pixels, alpha included, so it has to run before SHAPE_decodealphablock, which
// replaces just the alpha bytes.
void SHAPE_decodecolourblock(const uint8_t* block, uint32_t out[16]) {
  const uint32_t c0 = Get16(block), c1 = Get16(block + 2);
  int a[3], b[3];
  Widen565(c0, a);
  Widen565(c1, b);
  uint32_t colours[4];
  colours[0] = Argb(255, a[0], a[1], a[2]);
  colours[1] = Argb(255, b[0], b[1], b[2]);
  // The raw 5:6:5 values are compared, not the widened colours. Equal values fall into the
  // three-colour form, where code 3 is transparent black; the encoder relies on this for blocks
  // with clear pixels.
  if (c0 > c1) {
    colours[2] = Argb(255, (5 * a[0] + 3 * b[0]) / 8, (5 * a[1] + 3 * b[1]) / 8, (5 * a[2] + 3 * b[2]) / 8);
    colours[3] = Argb(255, (3 * a[0] + 5 * b[0]) / 8, (3 * a[1] + 5 * b[1]) / 8, (3 * a[2] + 5 * b[2]) / 8);
  } else {
    colours[2] = Argb(255, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
    colours[3] = 0;
  }
  for (int row = 0; row < 4; ++row) {
    const uint8_t bits = block[4 + row];
    for (int k = 0; k < 4; ++k) out[4 * row + k] = colours[(bits >> (2 * k)) & 3];
  }
}

void SHAPE_decodealphablock(const uint8_t* block, int mode, uint32_t out[16]) {
  uint32_t alpha[16];
  if (mode == 3) {
    for (int row = 0; row < 4; ++row) {
      const uint32_t v = Get16(block + 2 * row);
      // Multiplying by 17 spreads 0 to 15 evenly over 0 to 255: 8 gives 136 and 15 gives 255.
      for (int k = 0; k < 4; ++k) alpha[4 * row + k] = ((v >> (4 * k)) & 15) * 17;
    }
  } else {
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t table[8];
    table[0] = a0;
    table[1] = a1;
    // Equal end alphas take this six-value form too, where codes 6 and 7 are fixed at 0 and 255.
    // The added 2 and the 3 below round the divisions by 5 and 7 to the nearest value.
    if (a0 <= a1) {
      table[2] = (4 * a0 + a1 + 2) / 5;
      table[3] = (3 * a0 + 2 * a1 + 2) / 5;
      table[4] = (2 * a0 + 3 * a1 + 2) / 5;
      table[5] = (a0 + 4 * a1 + 2) / 5;
      table[6] = 0;
      table[7] = 255;
    } else {
      // Example: ends 255 and 0 give 219 for code 2, (6 x 255 + 3) / 7, falling to 36 for code 7.
      for (int i = 2; i < 8; ++i) table[i] = ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
    }
    for (int group = 0; group < 2; ++group) {
      const uint8_t* g = block + 2 + 3 * group;
      // Eight 3-bit codes fill exactly three bytes, so a group covers two rows of pixels and is
      // read as one 24-bit number, lowest pixel in the lowest bits.
      const uint32_t codes = g[0] | (g[1] << 8) | (g[2] << 16);
      for (int k = 0; k < 8; ++k) alpha[8 * group + k] = table[(codes >> (3 * k)) & 7];
    }
  }
  for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0x00FFFFFFu) | (alpha[i] << 24);
}

bool SHAPE_blockshavealpha(size_t blocks, const uint8_t* data, int mode) {
  for (size_t i = 0; i < blocks; ++i) {
    const uint8_t* b = data + 16 * i;
    if (mode == 3) {
      for (int k = 0; k < 8; ++k)
        if (b[k] != 255) return true;
    } else {
      // The test may report alpha for a block whose pixels all pick the 255 end. That costs only a
      // full alpha decode and does not change the pixels.
      if (b[0] != 255 || b[1] != 255) return true;
      // Both end alphas 255: code 6 still stands for alpha 0.
      for (int group = 0; group < 2; ++group) {
        const uint32_t codes = b[2 + 3 * group] | (b[3 + 3 * group] << 8) | (b[4 + 3 * group] << 16);
        for (int k = 0; k < 8; ++k)
          if (((codes >> (3 * k)) & 7) == 6) return true;
      }
    }
  }
  return false;
}

void SHAPE_decodeblocklevel(uint8_t* dst, int dstwidth, int dstheight, const uint8_t* src, int srcwidth,
                            int srcheight, int mode) {
  const int across = (srcwidth + 3) / 4, down = (srcheight + 3) / 4;
  const int stride = mode == 1 ? 8 : 16;
  // Decided once for the whole level. The scan steps through 16-byte blocks, so it must not run on
  // mode 1 data, whose blocks are 8 bytes.
  const bool alpha = mode != 1 && SHAPE_blockshavealpha(static_cast<size_t>(across) * down, src, mode);
  const size_t pitch = static_cast<size_t>(dstwidth) * 4;
  for (int by = 0; by < down; ++by) {
    for (int bx = 0; bx < across; ++bx, src += stride) {
      uint32_t scratch[16];
      // In the 16-byte modes the alpha half comes first and the colour block starts at byte 8.
      SHAPE_decodecolourblock(mode == 1 ? src : src + 8, scratch);
      if (alpha) {
        SHAPE_decodealphablock(src, mode, scratch);
      } else if (mode != 1) {
        // An opaque alpha half: the three-colour form's black is opaque too.
        for (uint32_t& c : scratch) c |= 0xFF000000u;
      }
      // Either count can be zero or negative when a block lies wholly outside the destination. The
      // loops then write nothing, but src still moves on, which keeps the following blocks in
      // step.
      const int rows = std::min(4, dstheight - 4 * by), columns = std::min(4, dstwidth - 4 * bx);
      for (int y = 0; y < rows; ++y) {
        uint8_t* row = dst + (4 * static_cast<size_t>(by) + y) * pitch + 16 * static_cast<size_t>(bx);
        for (int x = 0; x < columns; ++x) Put32(row + 4 * x, scratch[4 * y + x]);
      }
    }
  }
}

Shape* SHAPE_unpackblocks(const Shape* shape) {
  if (!shape) return nullptr;
  const int mode = SHAPE_blockmode(shape->Type());
  if (mode == 0) return nullptr;
  // Only level 0 is rounded to whole blocks. Deeper levels halve the rounded sides and may end
  // inside a block, so the level decoder has to clip.
  const int width = (shape->Width() + 3) & ~3, height = (shape->Height() + 3) & ~3;
  if (shape->Width() < 1 || shape->Height() < 1 || width > 32767 || height > 32767) {
    PRINT_alert("SHAPE_unpackblocks - %dx%d SHAPE CANNOT BE DECODED\n", shape->Width(), shape->Height());
    return nullptr;
  }
  Shape header;
  std::memcpy(header.bytes, shape->bytes, 16);
  header.SetType(SHAPE_8888);
  header.SetWidth(width);
  header.SetHeight(height);
  header.SetSwizzled(false);
  size_t image = 0;
  Shape* out = AllocDerived("undxt", header, shape, &image);
  if (!out) return nullptr;
  // Pixels that no block covers (a rounded level larger than the source's
  // blocks) read as transparent black.
  std::memset(SHAPE_leveldata(out), 0, SHAPE_blocksize(out) - 16);
  // Destination sides come from the rounded size and source sides from the true one, so they can
  // differ by more than a block's padding. A width of 17 is rounded to 20; at level 1 the
  // destination is 10 wide while the source is 8 wide and has two blocks, which leaves columns 8
  // and 9 cleared.
  for (int level = 0; level <= out->Mips(); ++level) {
    SHAPE_decodeblocklevel(SHAPE_levelpixels(out, 0, 0, level), Side(width, level), Side(height, level),
                           SHAPE_levelpixels(shape, 0, 0, level), Side(shape->Width(), level),
                           Side(shape->Height(), level), mode);
  }
  AttachChain(out, image, shape);
  return out;
}

// ---------------------------------------------------------------------------
// Encoding.

int SHAPE_nearest3(const Dxt565& a, const Dxt565& b, const Dxt565& c, const Dxt565& colour) {
  const int da = Distance(a, colour), db = Distance(b, colour), dc = Distance(c, colour);
  // The midpoint c wins only when strictly nearer than both ends, and a tie between the ends goes
  // to a, so equal distances give the same index each time.
  if (dc < da && dc < db) return 2;
  if (db < da) return 1;
  return 0;
}

int SHAPE_nearest4(const Dxt565& a, const Dxt565& b, const Dxt565& c, const Dxt565& d, const Dxt565& colour) {
  const int da = Distance(a, colour), db = Distance(b, colour), dc = Distance(c, colour),
            dd = Distance(d, colour);
  // The colours lie along a line in the order a, c, d, b, so comparing neighbours from the a end
  // is enough. The palette must be passed in that arrangement, ends first and c being the third
  // nearer a. Ties go to a over c, to d over c and to b over d.
  if (dc >= da) return 0;
  if (dc < dd) return 2;
  if (dd >= db) return 1;
  return 3;
}

// Quality 50 gives a spread of 5242850, 12 entries and an error of 10000. At 100 the error limit
// is 0, and as no unsigned error is below 0 the search runs through all pairs.
DxtThresholds SHAPE_dxtthresholds(int quality) {
  quality = std::clamp(quality, 0, 100);
  DxtThresholds t;
  t.spread = static_cast<int64_t>(quality) * 104857;
  t.entries = 8 + static_cast<int>(quality * 0.08);
  t.error = static_cast<uint32_t>((100 - quality) * 200);
  return t;
}

namespace {

// The interpolated alpha half: the block's largest alpha as a0 and its
// smallest as a1 (a0 > a1 selects the eight-value ramp), each pixel the code
// of the nearest value of the ramp as the decoder builds it. A block of one
// alpha stores it twice with every code 0.
void EncodeInterpolatedAlpha(const uint32_t alpha[16], uint8_t* dst) {
  uint32_t hi = 0, lo = 255;
  for (int i = 0; i < 16; ++i) {
    hi = std::max(hi, alpha[i]);
    lo = std::min(lo, alpha[i]);
  }
  uint32_t ramp[8] = {hi, lo};
  // Must stay the same formula as the eight-value table in SHAPE_decodealphablock, or the codes
  // would be chosen for values the decoder does not produce.
  for (int i = 2; i < 8; ++i) ramp[i] = ((8 - i) * hi + (i - 1) * lo + 3) / 7;
  dst[0] = static_cast<uint8_t>(hi);
  dst[1] = static_cast<uint8_t>(lo);
  for (int group = 0; group < 2; ++group) {
    uint32_t codes = 0;
    for (int k = 0; k < 8; ++k) {
      const uint32_t a = alpha[8 * group + k];
      uint32_t best = 0, bestdist = 256;
      // With one alpha the stored ends are equal and the decoder takes its six-value form, which
      // this ramp does not describe. Code 0 means the first end in both forms, so it is exact.
      if (hi != lo) {
        for (uint32_t c = 0; c < 8; ++c) {
          const uint32_t d = a > ramp[c] ? a - ramp[c] : ramp[c] - a;
          // The strict comparison keeps the lowest code on a tie. With ends 200 and 60, codes 2
          // and 3 stand for 180 and 160; alpha 170 is 10 away from both and gets code 2.
          if (d < bestdist) {
            bestdist = d;
            best = c;
          }
        }
      }
      codes |= best << (3 * k);
    }
    dst[2 + 3 * group] = static_cast<uint8_t>(codes);
    dst[3 + 3 * group] = static_cast<uint8_t>(codes >> 8);
    dst[4 + 3 * group] = static_cast<uint8_t>(codes >> 16);
  }
}

}  // namespace

void SHAPE_dxtencodeblock(const uint8_t* src, uint8_t* dst, int stride, int blockwidth, int blockheight,
                          int mode, const DxtThresholds& thresholds) {
  blockwidth = std::clamp(blockwidth, 1, 4);
  blockheight = std::clamp(blockheight, 1, 4);
  // 1, 2. Quantise the block's pixels and list the distinct entries in
  // order of first appearance.
  Entry entries[16];
  int n = 0, transparent = -1;
  int entryof[16];  // by block position (x + 4y), inside the block
  uint32_t alphaof[16];
  for (int y = 0; y < blockheight; ++y) {
    for (int x = 0; x < blockwidth; ++x) {
      const uint32_t c = Get32(src + 4 * (static_cast<size_t>(y) * stride + x));
      alphaof[4 * y + x] = c >> 24;
      // Low bits are cut off, not rounded. 0xFF80C0FF gives red 16, green 48, blue 31, which
      // Value565 packs to 0x861F.
      const Dxt565 q = {static_cast<int>((c >> 19) & 31), static_cast<int>((c >> 10) & 63),
                        static_cast<int>((c >> 3) & 31)};
      const bool clear = mode == 1 && (c >> 24) < 0x60;
      int e = 0;
      // Clear pixels share one entry whatever their colour, so the list has at most one
      // transparent entry. The index is -1 until the first such pixel, which makes the code below
      // create it.
      if (clear) {
        e = transparent;
      } else {
        const uint16_t v = Value565(q);
        // Transparent entries are skipped because they carry value 0 and would otherwise absorb
        // opaque black.
        for (e = 0; e < n; ++e)
          if (!entries[e].transparent && entries[e].value == v) break;
        if (e == n) e = -1;
      }
      if (e < 0) {
        e = n++;
        entries[e] = {clear ? Dxt565{0, 0, 0} : q, clear ? uint16_t{0} : Value565(q), clear, 0};
        if (clear) transparent = e;
      }
      // Counts cover real pixels only. The positions filled in below add nothing, so padding does
      // not weigh on the choice of end colours.
      ++entries[e].count;
      entryof[4 * y + x] = e;
    }
  }
  // Positions outside the block repeat the nearest pixel inside it.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Positions inside the block map to themselves, so copying in place does not disturb a value
      // still needed. In a 2x1 block, x = 3, y = 2 takes the pixel at position 1.
      const int inside = 4 * std::min(y, blockheight - 1) + std::min(x, blockwidth - 1);
      entryof[4 * y + x] = entryof[inside];
      alphaof[4 * y + x] = alphaof[inside];
    }

  // 3. End colours and an index for every entry.
  uint16_t c0 = 0, c1 = 0;
  int index[16] = {};
  if (n == 1) {
    if (transparent >= 0) {
      // Any c0 not above c1 selects the three-colour form, in which index 3 is transparent.
      c0 = 0;
      c1 = 0x0821;
      index[0] = 3;
    } else {
      c0 = c1 = entries[0].value;
    }
  } else if (n == 2 && transparent >= 0) {
    const int opaque = 1 - transparent;
    // c0 = 0 cannot exceed the other end, so the three-colour form holds even when the opaque
    // colour is black itself.
    c0 = 0;
    c1 = entries[opaque].value;
    index[opaque] = 1;
    index[transparent] = 3;
  } else if (n == 2) {
    // The larger value must be c0 to select the four-colour form. Both colours are then stored
    // exactly and nothing is interpolated.
    const int big = entries[0].value > entries[1].value ? 0 : 1;
    c0 = entries[big].value;
    c1 = entries[1 - big].value;
    index[big] = 0;
    index[1 - big] = 1;
  } else {
    int opaque[16], count = 0;
    for (int e = 0; e < n; ++e)
      if (!entries[e].transparent) opaque[count++] = e;
    // At least three entries remain here and at most one is transparent, so there are two or more
    // opaque ones and the loops try at least one pair. Sixteen opaque entries make 120 pairs.
    const int64_t spread = SHAPE_blockspread(entries, n);
    uint32_t best = UINT32_MAX;
    int trial[16] = {};
    for (int i = 0; i < count; ++i) {
      for (int j = i + 1; j < count; ++j) {
        const Entry* hi = &entries[opaque[i]];
        const Entry* lo = &entries[opaque[j]];
        if (lo->value > hi->value) std::swap(hi, lo);
        const Dxt565& mx = hi->colour;
        const Dxt565& mn = lo->colour;
        Dxt565 palette[4];
        if (transparent >= 0) {
          // The smaller value goes first, matching the c0 and c1 stored below. Swapping only one
          // of the two places would exchange indices 0 and 1 in the output.
          palette[0] = mn;
          palette[1] = mx;
          palette[2] = {(mx.r + mn.r) / 2, (mx.g + mn.g) / 2, (mx.b + mn.b) / 2};
          palette[3] = {0, 0, 0};
          for (int e = 0; e < n; ++e)
            trial[e] = entries[e].transparent
                           ? 3
                           : SHAPE_nearest3(palette[0], palette[1], palette[2], entries[e].colour);
        } else {
          palette[0] = mx;
          palette[1] = mn;
          // Third adds 21845, a sixth in its fixed point, so that equal ends keep their value:
          // without it 31 and 31 would give 30. Ends 31 and 0 give 20 here and 10 in the next
          // entry.
          palette[2] = {Third(mx.r, mn.r), Third(mx.g, mn.g), Third(mx.b, mn.b)};
          palette[3] = {Third(mn.r, mx.r), Third(mn.g, mx.g), Third(mn.b, mx.b)};
          for (int e = 0; e < n; ++e)
            trial[e] = SHAPE_nearest4(palette[0], palette[1], palette[2], palette[3], entries[e].colour);
        }
        const uint32_t error = SHAPE_blockerror(entries, n, trial, palette);
        // The first pair always passes, since no error reaches UINT32_MAX. Later pairs must be
        // strictly better, so on a tie the earliest pair stays.
        if (error < best) {
          best = error;
          c0 = transparent >= 0 ? lo->value : hi->value;
          c1 = transparent >= 0 ? hi->value : lo->value;
          std::copy(trial, trial + n, index);
        }
        // Leaves the inner loop only: each later first colour still tries one pair before the same
        // test stops it again.
        if (spread > thresholds.spread && n > thresholds.entries && best < thresholds.error) break;
      }
    }
  }

  // 4. Output: the alpha half first (every mode but 1), then the colour block.
  if (mode == 5) {
    EncodeInterpolatedAlpha(alphaof, dst);
    dst += 8;
  } else if (mode != 1) {
    for (int row = 0; row < 4; ++row) {
      uint32_t v = 0;
      // Keeps the top four bits: alpha 200 is stored as 12 and decodes to 204.
      for (int k = 0; k < 4; ++k) v |= (alphaof[4 * row + k] >> 4) << (4 * k);
      Put16(dst + 2 * row, v);
    }
    dst += 8;
  }
  Put16(dst, c0);
  Put16(dst + 2, c1);
  for (int row = 0; row < 4; ++row) {
    uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(index[entryof[4 * row + k]]) << (2 * k);
    dst[4 + row] = static_cast<uint8_t>(bits);
  }
}

void SHAPE_dxtencodelevel(const uint8_t* src, uint8_t* dst, int width, int height, int mode, int quality) {
  const DxtThresholds t = SHAPE_dxtthresholds(quality);
  const int size = mode == 1 ? 8 : 16;
  for (int y = 0; y < height; y += 4) {
    // dst moves on by one block per step, so blocks lie row by row without gaps. A 6x5 level gives
    // 2x2 blocks, the last covering 2x1 pixels.
    for (int x = 0; x < width; x += 4, dst += size) {
      SHAPE_dxtencodeblock(src + 4 * (static_cast<size_t>(y) * width + x), dst, width, std::min(4, width - x),
                           std::min(4, height - y), mode, t);
    }
  }
}

Shape* SHAPE_dxtpack(const Shape* shape, int mode, int quality) {
  if (!shape) return nullptr;
  // 1. 32-bit source pixels in row order.
  const Shape* source = shape;
  Shape* converted = nullptr;
  if (shape->Type() != SHAPE_8888) {
    converted = SHAPE_convertbpp(shape, 32);
    if (!converted) return nullptr;
    source = converted;
  }
  if (source->Swizzled()) {
    Shape* linear = SHAPE_unswizzle(source);
    // The first copy is released before the result is checked, so neither outcome leaks it. source
    // still points to it here and must not be read until it is set again.
    SHAPE_free(converted);
    if (!linear) return nullptr;
    converted = linear;
    source = linear;
  }
  // 2. The packed shape: the source's header with the new type.
  Shape header;
  std::memcpy(header.bytes, source->bytes, 16);
  // Modes other than 1 and 5 become DXT3, matching the block encoder, which writes 4-bit alpha for
  // them.
  header.SetType(mode == 1 ? SHAPE_DXT1 : mode == 5 ? SHAPE_DXT5 : SHAPE_DXT3);
  header.SetSwizzled(false);
  size_t image = 0;
  Shape* out = AllocDerived("dxtpacked", header, source, &image);
  if (!out) {
    SHAPE_free(converted);
    return nullptr;
  }
  // 3. Every level, sides halved down to 1 as the size rule counts them.
  for (int level = 0; level <= out->Mips(); ++level) {
    SHAPE_dxtencodelevel(SHAPE_levelpixels(source, 0, 0, level), SHAPE_levelpixels(out, 0, 0, level),
                         Side(out->Width(), level), Side(out->Height(), level), mode, quality);
  }
  // 4. The attached blocks.
  AttachChain(out, image, source);
  // The converted copy also owns the attached blocks just copied, so it can be released only now.
  SHAPE_free(converted);
  return out;
}
