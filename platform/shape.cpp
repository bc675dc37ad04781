/*
 * Creates, sizes, copies, converts and validates shapes: memory blocks with a 16-byte header, the
 * pixel data of one or more mip levels, and attached blocks such as palettes, names and info data
 * reached through relative links. One table of bits per pixel feeds the size rules, and creation,
 * cloning, pixel addressing and validation lean on those same rules, so a change to them moves the
 * layout everywhere at once. Cloning measures a chain first and then copies it into a single
 * allocation; the swizzle conversions work from such a clone. Allocation goes through three
 * replaceable hooks, which together with the default palette are process-wide state used without a
 * lock. Data from outside has to pass the chain or file check before the other functions walk it,
 * because they follow its sizes and offsets as they stand.
 */
#include "platform/shape.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/exit.h"
#include "platform/gst_encode.h"
#include "platform/lz.h"
#include "platform/memory.h"

using NuvelShape::Shape;
using NuvelShape::ShapeFile;

namespace {

// ---------------------------------------------------------------------------
// Host callbacks. The defaults take shapes from the platform heap the flags
// name while it runs, so that shape memory is tagged and counted like the rest;
// programs without heaps (the data tools), blocks taken before the heaps
// start and flags of a heap that does not run use the C library, whose blocks keep the C library's pointer in the 8
// bytes in front of them. The release asks the heaps whose block it is.

void* LibraryAllocAligned(size_t size, int alignment, int offset) {
  // Alignment starts at 16 and doubles until it covers the request, so 0 or a negative value gives
  // 16 and 100 gives 128.
  size_t align = 16;
  while (align < static_cast<size_t>(alignment)) align <<= 1;
  // The address that ends up aligned is block + offset, not the block itself. Only the remainder
  // matters: offset 16 with alignment 16 is the same as offset 0.
  const size_t off = offset > 0 ? static_cast<size_t>(offset) % align : 0;
  // Keeps size + align + 16 from wrapping round to a small request that malloc would grant.
  if (size > SIZE_MAX - align - 32) return nullptr;
  void* raw = std::malloc(size + align + 16);
  if (!raw) return nullptr;
  // Skipping 16 bytes leaves room in front of the block for the saved pointer, even when no
  // further shift is needed.
  const uintptr_t base = reinterpret_cast<uintptr_t>(raw) + 16;
  // Rounds up so that block + off is a multiple of align. With raw 0x1000, alignment 128 and
  // offset 16, base is 0x1010, the rounded sum is 0x1080 and the block starts at 0x1070. The shift
  // is at most align - 1, which the extra bytes of the malloc cover.
  const uintptr_t block = ((base + off + align - 1) & ~(uintptr_t{align} - 1)) - off;
  // An offset that is no multiple of 8 leaves this slot unaligned, so the pointer goes in by
  // memcpy; DefaultRelease reads it back the same way.
  std::memcpy(reinterpret_cast<void*>(block - sizeof(void*)), &raw, sizeof(void*));
  return reinterpret_cast<void*>(block);
}

// The heap the flags name (flags 0: the default heap) runs.
bool HeapRuns(int flags) { return MEM_getheap(flags & 0x3F) != nullptr; }

// Negative alignment and offset are clamped to 0 before the conversion to size_t, where they would
// turn into huge values.
void* DefaultAllocAligned(const char* name, size_t size, int alignment, int offset, int flags) {
  if (HeapRuns(flags))
    return MEM_allocaligned(name, size, static_cast<size_t>(std::max(alignment, 0)),
                            static_cast<size_t>(std::max(offset, 0)), static_cast<uint32_t>(flags));
  return LibraryAllocAligned(size, alignment, offset);
}

void* DefaultAlloc(const char* name, size_t size, int flags) {
  if (HeapRuns(flags)) return MEM_alloc(name, size, static_cast<uint32_t>(flags));
  return LibraryAllocAligned(size, 16, 0);
}

// The owner is asked per block rather than remembered, because blocks from the heaps and from the
// C library can be alive at the same time. Only the C library case may read the bytes in front of
// the block, as only LibraryAllocAligned puts a pointer there.
void DefaultRelease(void* block) {
  if (!block) return;
  switch (MEM_addressowner(block)) {
    case MEMOWNER_HEAP:
      MEM_free(block);
      return;
    case MEMOWNER_RETIRED:
      return;  // its heap is gone already
    case MEMOWNER_CLIBRARY:
      break;
  }
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<uint8_t*>(block) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

// The hooks in use. A block goes to whatever release is set at the time it is freed, so change
// them only while no shape from the earlier set is still alive.
ShapeAllocFn g_alloc = DefaultAlloc;
ShapeAllocAlignedFn g_allocaligned = DefaultAllocAligned;
ShapeReleaseFn g_release = DefaultRelease;

// Handed out by SHAPE_getpalette for shapes without a palette block. It is all zero, transparent
// black, until a caller fills it through SHAPE_defaultpalette.
uint32_t g_defaultpalette[256];

// ---------------------------------------------------------------------------
// Bits per pixel by (type & 0x7F). 15 stands for 16-bit 1:5:5:5.
constexpr uint8_t kBits[128] = {
    // 0x00
    0,
    4,
    8,
    15,
    24,
    32,
    16,
    0,
    8,
    8,
    8,
    8,
    8,
    8,
    8,
    8,
    // 0x10
    4,
    8,
    8,
    16,
    16,
    15,
    32,
    0,
    4,
    8,
    16,
    0,
    12,
    0,
    4,
    0,
    // 0x20
    15,
    32,
    24,
    0,
    24,
    0,
    0,
    0,
    0,
    16,
    32,
    0,
    32,
    15,
    32,
    0,
    // 0x30
    16,
    16,
    15,
    32,
    0,
    0,
    0,
    0,
    32,
    15,
    0,
    0,
    0,
    0,
    0,
    0,
    // 0x40
    4,
    8,
    15,
    24,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 0x50
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    4,
    8,
    15,
    16,
    16,
    24,
    32,
    0,
    // 0x60
    4,
    8,
    8,
    0,
    8,
    16,
    24,
    16,
    16,
    0,
    32,
    0,
    12,
    16,
    0,
    0,
    // 0x70
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    16,
    4,
    4,
    8,
    0,
    32,
    15,
    24,
};

// Bits a pixel takes in memory. The table's 15 marks the 1:5:5:5 layout and still fills 16 bits,
// so size and address arithmetic must use this and not the raw table value. 0 means the type has
// no pixels.
int StorageBits(int type) {
  const int bits = kBits[type & 0x7F];
  return bits == 15 ? 16 : bits;
}

size_t Round16(size_t v) { return (v + 15) & ~size_t{15}; }

// 1 counts as a power of two, which the smallest mip levels need; 0 and negative values do not.
bool IsPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Each level halves the side, rounding down, but never goes below 1: a 20 by 5 image has a level 3
// of 2 by 1.
int LevelSide(int side, int level) { return std::max(1, side >> level); }

// Builds the value byte by byte, so it reads little-endian data at any address. The top byte is
// made unsigned before its shift so that it cannot run into the sign bit.
uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The bytes of a block and of what follows it in the allocation.
uint8_t* Bytes(const Shape* s) { return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(s)); }
uint8_t* Bytes(const ShapeFile* f) { return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(f)); }

// A format descriptor that is really a shape type code: callers mixing the
// two must hear about it.
bool RefuseTypeCode(const char* function, int format) {
  // Formats that exist pass first, which matters for 8 and 15: they are genuine depths as well as
  // numbers in the GST type range. Format 0 is let through too, and each caller decides what it
  // means.
  if (format == 0 || SHAPE_typeofformat(format) != 0) return false;
  if ((format >= 0x60 && format < 0x80 && SHAPE_isimageblock(format)) || SHAPE_isgsttype(format)) {
    fatalerror("%s - SHAPE TYPE $%02x PASSED WHERE A PIXEL FORMAT WAS EXPECTED\n", function, format);
    return true;
  }
  return false;
}

// Palette bytes of a created shape: the entries of the palette block type
// (a depth of 18 is stored in 3-byte entries).
size_t PaletteBytes(int entries, int depth) {
  // Rounding is not needed, as palette entries are whole bytes: 256 entries at depth 18 take 256 *
  // 24 / 8 = 768 bytes.
  return static_cast<size_t>(entries) * StorageBits(SHAPE_palettetype(depth)) / 8;
}

// Depth 0 is valid and asks for no palette block at all.
bool ValidPaletteDepth(int depth) { return depth == 0 || SHAPE_palettetype(depth) != 0; }

// ---------------------------------------------------------------------------
// Swizzle copy loops over pixels of 1, 2 or 4 bytes, or nibbles.

constexpr uint16_t MakeSpread(int i) {
  // Moves bit b to bit 2 * b, leaving a gap after each bit for the other coordinate: 1011 becomes
  // 1000101, or 0x45.
  uint16_t v = 0;
  for (int b = 0; b < 8; ++b)
    if (i & (1 << b)) v |= static_cast<uint16_t>(1 << (2 * b));
  return v;
}
struct SpreadTable {
  uint16_t v[256];
  constexpr SpreadTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = MakeSpread(i);
  }
};
// Filled at compile time, so there is no start-up order to respect before the first swizzle.
constexpr SpreadTable kSpread;

// Spreads the low 16 bits of v over 32 by looking up each byte; higher bits are ignored.
uint32_t Spread16(uint32_t v) {
  return kSpread.v[v & 0xFF] | (static_cast<uint32_t>(kSpread.v[(v >> 8) & 0xFF]) << 16);
}

bool LoopArgs(const void* dst, const void* src, int w, int h) {
  return dst && src && w >= 1 && h >= 1 && IsPow2(w) && IsPow2(h);
}

// Moves one level between row order and swizzled order, pixel by pixel. The two buffers must not
// overlap, since an in-place run would overwrite pixels it has yet to read. Returns 0 without
// touching anything when LoopArgs refuses the arguments.
template <int Bytes>
int SwizzleLoop(void* dst, const void* src, int w, int h, bool toswizzled) {
  if (!LoopArgs(dst, src, w, h)) return 0;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t linear = static_cast<size_t>(y) * w + x;
      // The offset comes back in bits; dividing by the pixel size turns it into a pixel index.
      const size_t swz = SHAPE_swizzleoffset(x, y, w, h, Bytes * 8) / (Bytes * 8);
      if (toswizzled)
        std::memcpy(d + swz * Bytes, s + linear * Bytes, Bytes);
      else
        std::memcpy(d + linear * Bytes, s + swz * Bytes, Bytes);
    }
  }
  return 1;
}

// Nibble k is in byte k / 2; flip = 0 puts even k in the low nibble (type
// 0x79), flip = 1 in the high nibble (type 0x7A).
int GetNibble(const uint8_t* p, size_t k, int flip) { return (p[k >> 1] >> ((((k & 1) ^ flip)) * 4)) & 15; }
// Replaces one nibble and keeps its neighbour in the same byte. For k = 5 the byte is 2; flip 0
// writes its high nibble and flip 1 its low one.
void PutNibble(uint8_t* p, size_t k, int flip, int v) {
  const int shift = static_cast<int>(((k & 1) ^ flip) * 4);
  p[k >> 1] = static_cast<uint8_t>((p[k >> 1] & ~(15 << shift)) | ((v & 15) << shift));
}

int SwizzleLoop4(void* dst, const void* src, int w, int h, bool toswizzled, int flip) {
  if (!LoopArgs(dst, src, w, h)) return 0;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  // Rows start on a whole byte. As w is a power of two this only matters for w = 1, where each row
  // takes 2 nibbles and the second is padding. Swizzled nibbles have no such padding.
  const size_t pitch = (static_cast<size_t>(w) * 4 + 7) / 8 * 2;  // nibbles a row
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t linear = y * pitch + x;
      const size_t swz = SHAPE_swizzleoffset(x, y, w, h, 4) / 4;
      if (toswizzled)
        PutNibble(d, swz, flip, GetNibble(s, linear, flip));
      else
        PutNibble(d, linear, flip, GetNibble(s, swz, flip));
    }
  }
  return 1;
}

bool HasSwizzleLoop(int type);

// Runs the loop of the shape type's depth; false when the depth has none.
bool SwizzleLevel(int type, void* dst, const void* src, int w, int h, bool toswizzled) {
  // This test has to come before the switch: GST types have 8 bits in the table and would
  // otherwise be shuffled as if they were single-byte pixels.
  if (!HasSwizzleLoop(type)) return false;
  switch (StorageBits(type)) {
    case 32:
      return SwizzleLoop<4>(dst, src, w, h, toswizzled) != 0;
    case 16:
      return SwizzleLoop<2>(dst, src, w, h, toswizzled) != 0;
    case 8:
      return SwizzleLoop<1>(dst, src, w, h, toswizzled) != 0;
    case 4:
      return SwizzleLoop4(dst, src, w, h, toswizzled, (type & 0x7F) == SHAPE_P4HIGH) != 0;
    default:
      return false;
  }
}

// True for row-order pixels of 4, 8, 16 or 32 bits, with 1:5:5:5 counted as 16. Depths of 12 and
// 24 bits have no loop, so such shapes stay in the order they have.
bool HasSwizzleLoop(int type) {
  if (type & 0x80) return false;  // packed levels are unpacked first
  const int bits = StorageBits(type);
  return !SHAPE_isblocktype(type & 0x7F) && !SHAPE_isgsttype(type & 0x7F) &&
         (bits == 4 || bits == 8 || bits == 16 || bits == 32);
}

// ---------------------------------------------------------------------------
// Palette widening.

uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
// Copies the top bits into the freed low bits so the full range is reached: 63 becomes 255, 32
// becomes 130 and 0 stays 0. Shifting alone would stop at 252.
uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }
// Nothing is masked, so each part must already lie in 0 to 255 or it spills into the part above
// it.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

}  // namespace

// ---------------------------------------------------------------------------
// Host callbacks.

void SHAPE_sethooks(ShapeAllocFn allocate, ShapeAllocAlignedFn allocatealigned, ShapeReleaseFn release) {
  // Each null argument puts that one default back, independently of the other two. The three
  // should come from the same allocator, as the release receives blocks from both allocation
  // hooks.
  g_alloc = allocate ? allocate : DefaultAlloc;
  g_allocaligned = allocatealigned ? allocatealigned : DefaultAllocAligned;
  g_release = release ? release : DefaultRelease;
}

void* SHAPE_hostalloc(const char* name, size_t size, int flags) { return g_alloc(name, size, flags); }

void* SHAPE_hostallocaligned(const char* name, size_t size, int alignment, int offset, int flags) {
  return g_allocaligned(name, size, alignment, offset, flags);
}

void SHAPE_hostrelease(void* block) {
  // A release hook is never called with null, so it need not test for it.
  if (block) g_release(block);
}

// Room for a shape built from another one. The offset of 16 asks for the data behind the header to
// fall on a 128-byte boundary. The header is not filled in here, and the result is null when the
// hook fails.
Shape* SHAPE_allocderived(const char* name, size_t size) {
  return static_cast<Shape*>(g_allocaligned(name, size, 128, 16, 1024));
}

// ---------------------------------------------------------------------------
// Type table.

int SHAPE_typebpp(int type) { return kBits[type & 0x7F]; }

// Gives the table value, so a 1:5:5:5 shape reports 15 and not the 16 bits it occupies.
int SHAPE_bpp(const Shape* shape) { return shape ? SHAPE_typebpp(shape->Type()) : 0; }

// Bytes from one row to the next in the top level, rounded up to whole bytes with no further
// padding: 5 pixels of 4 bits take 3 bytes.
int SHAPE_pitch(const Shape* shape) {
  if (!shape) return 0;
  const int type = shape->Type() & 0x7F;
  if (type == SHAPE_P8) return shape->Width();
  return (shape->Width() * StorageBits(type) + 7) / 8;
}

// Compares the complete type byte, so a code with the packed bit 0x80 set does not match.
bool SHAPE_ispalettetype(int type) {
  switch (type) {
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x24:
    case 0x29:
    case 0x2A:
    case 0x2C:
    case 0x2D:
    case 0x2E:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x38:
      return true;
    default:
      return false;
  }
}

// True for codes that have a depth and are not palettes. The exclusions compare plain codes, so
// strip the packed bit first, as SHAPEFILE_check does.
bool SHAPE_isimageblock(int type) {
  if (type < 0 || type > 0xFF || kBits[type & 0x7F] == 0 || SHAPE_ispalettetype(type)) return false;
  return type != 105 && type != 110 && type != 111 && type != 112 && type != 124;
}

int SHAPE_palettesize(int bits) { return bits == 4 ? 16 : bits == 8 ? 256 : 0; }

int SHAPE_palettetype(int bits) {
  switch (bits) {
    case 15:
      return SHAPEPAL_1555;
    case 16:
      return SHAPEPAL_565;
    case 18:
      return SHAPEPAL_666;
    case 24:
      return SHAPEPAL_888;
    case 32:
      return SHAPEPAL_8888;
    default:
      return 0;
  }
}

// Several spellings lead to one type, for instance 15, 555 and 1555. A result of 0 means the
// number is no pixel format, and the size functions turn that into a refusal.
int SHAPE_typeofformat(int format) {
  switch (format) {
    case 4:
      return SHAPE_P4;
    case 8:
      return SHAPE_P8;
    case 15:
    case 555:
    case 1555:
      return SHAPE_1555;
    case 16:
    case 565:
      return SHAPE_565;
    case 24:
    case 888:
      return SHAPE_888;
    case 32:
    case 8888:
      return SHAPE_8888;
    case 484:
      return SHAPE_YUV422;
    case 4444:
      return SHAPE_4444;
    case 6666:
      return SHAPE_6666;
    case 2101010:
      return SHAPE_2101010;
    default:
      return 0;
  }
}

// Unknown formats count as 32 bits here. SHAPE_calcsize rejects them through SHAPE_levelbytes
// before it asks for the depth.
int SHAPE_formatbpp(int format) {
  const int type = SHAPE_typeofformat(format);
  return type ? SHAPE_typebpp(type) : 32;
}

bool SHAPE_isgsttype(int type) { return type >= 8 && type <= 15; }
bool SHAPE_isblocktype(int type) { return type >= SHAPE_DXT1 && type <= SHAPE_DXT5; }

// The low two bits of the type select a block width of 1, 2, 4 or 8 and bit 2 selects the index
// size, so type 14 means blocks of 4 by 2 with 2-bit indexes. For other types the outputs stay as
// they were, and null outputs are skipped.
void GST_modegeometry(int type, int* blockwidth, int* blockheight, int* indexbits) {
  if (!SHAPE_isgsttype(type)) return;
  if (blockwidth) *blockwidth = 1 << (type & 3);
  if (blockheight) *blockheight = 2;
  if (indexbits) *indexbits = (type & 4) ? 2 : 1;
}

size_t SHAPE_gstlevelsize(int type, int width, int height) {
  // These values stand when the type is not a GST type, because GST_modegeometry then writes
  // nothing.
  int bw = 4, bh = 2, bits = 2;
  GST_modegeometry(type, &bw, &bh, &bits);
  const size_t pixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
  // Index bits for each pixel plus one byte for each block, the block part rounded up to 16. Type
  // 14 at 64 by 32 has 2048 pixels: 512 bytes of indexes and 256 of block bytes, 768 in total.
  return pixels * bits / 8 + Round16(pixels / (bw * bh));
}

// ---------------------------------------------------------------------------
// Sizes.

size_t SHAPE_levelsize(int type, int width, int height) {
  // The packed bit is dropped, so the result is the unpacked size even for a packed shape. Sides
  // below 1 count as 1.
  type &= 0x7F;
  const size_t w = static_cast<size_t>(std::max(width, 1));
  const size_t h = static_cast<size_t>(std::max(height, 1));
  if (SHAPE_isgsttype(type)) return SHAPE_gstlevelsize(type, static_cast<int>(w), static_cast<int>(h));
  // A partly covered 4 by 4 block is stored whole: a 5 by 5 level needs 2 * 2 blocks, 32 bytes for
  // SHAPE_DXT1 and 64 for the others.
  if (SHAPE_isblocktype(type)) return ((w + 3) / 4) * ((h + 3) / 4) * (type == SHAPE_DXT1 ? 8 : 16);
  const size_t bytes = h * ((w * StorageBits(type) + 7) / 8);
  // YUV pixels come in pairs of 4 bytes: a level of an odd pixel count
  // still holds its last pair whole.
  if (type == SHAPE_YUV422) return (bytes + 3) & ~size_t{3};
  return bytes;
}

// Header and levels together: 8 by 8 at 32 bits with one extra level is 16 + 256 + 64 = 336. For
// packed shapes it gives the size after unpacking. 0 means the type has no depth.
size_t SHAPE_imagebytes(int type, int width, int height, int mips, int swizzled) {
  const int bits = StorageBits(type);
  if (bits == 0) return 0;
  const int t = type & 0x7F;
  // Swizzled palettes of these two types take more entries than their width says: 8 counts as 16,
  // and 16 up to 23 count as 24, while 256 stays 256. At 32 bits a width of 16 therefore needs 24
  // * 4 + 16 = 112 bytes.
  if ((t == 0x20 || t == 0x21) && swizzled) {
    int64_t n = width;
    if ((n & 16) && (n & 31) < 24)
      n = (n & ~int64_t{31}) | 24;
    else if ((n & 31) > 7 && !(n & 16))
      n += 8;
    if (n < 0) n = 0;
    return static_cast<size_t>(n) * bits / 8 + 16;
  }
  size_t sum = 0;
  for (int i = 0; i <= mips; ++i) sum += SHAPE_levelsize(t, LevelSide(width, i), LevelSide(height, i));
  return sum ? sum + 16 : 0;
}

// Returns the block's own bytes without the padding up to the next block, or 0 when it cannot be
// sized. It trusts the lengths stored in the block, so outside data must go through
// SHAPE_checkchain first.
size_t SHAPE_blocksize(const Shape* block) {
  if (!block) return 0;
  const uint8_t* p = Bytes(block);
  switch (block->Type()) {
    case SHAPEBLOCK_INFO:
      // Bit 0x10 of byte 6 says that data follows the header. The word at byte 4 is its size, with
      // 0 standing for 64, so a flagged block with word 0 is 80 bytes long.
      return 16 + ((p[6] & 0x10) ? (Get16(p + 4) ? Get16(p + 4) : 64) : 0);
    case SHAPEBLOCK_OPAQUE:
      // Widened before the addition, as a count near the 32-bit limit would wrap.
      return size_t{Get32(p + 4)} + 8;
    case SHAPEBLOCK_NAME:
      // Four bytes of block word, the text and its zero: a three-letter name takes 8 bytes.
      return std::strlen(reinterpret_cast<const char*>(p + 4)) + 5;
    case SHAPEBLOCK_BAR:
      return size_t{Get32(p + 4)} * 8 + 8;
    default:
      break;
  }
  if (block->Packed()) {
    size_t length = 0;
    // The packed stream tells its own length. No real limit is passed here, so the stream must be
    // known to be sound.
    LZ_packedlength(SHAPE_leveldata(block), SIZE_MAX, &length);
    return length ? length + 16 : 0;
  }
  return SHAPE_imagebytes(block->Type(), block->Width(), block->Height(), block->Mips(), block->Swizzled());
}

size_t SHAPE_levelbytes(int width, int height, int format, int mips) {
  if (RefuseTypeCode("SHAPE_levelbytes", format)) return 0;
  const int type = SHAPE_typeofformat(format);
  if (width < 1 || width > 65536 || height < 1 || height > 65536 || type == 0 || mips < 0) return 0;
  // Two sides of 65536 would overflow an int, so the product is formed in 64 bits.
  if (static_cast<int64_t>(width) * height > 1000000000) return 0;
  size_t bytes = 0;
  for (int i = 0; i <= mips; ++i) {
    const int w = LevelSide(width, i), h = LevelSide(height, i);
    bytes += SHAPE_levelsize(type, w, h);
    // Further levels would repeat 1 by 1, so counting ends here: 4 by 4 at 32 bits with nine extra
    // levels is 64 + 16 + 4 = 84 bytes.
    if (w == 1 && h == 1) break;
  }
  return bytes;
}

// The layout rule for a new shape, which SHAPE_init must follow step by step. A 64 by 64 image of
// format 8 with a 32-bit palette and 10 opaque bytes needs 4096 + 16 for the image, 16 + 1024 for
// the palette and 10 + 8 for the opaque block: 5170. Any argument that cannot be stored gives 0.
size_t SHAPE_calcsize(int width, int height, int format, int palettedepth, int mips, int osize, int isize) {
  if (RefuseTypeCode("SHAPE_calcsize", format)) return 0;
  // The header holds signed 16-bit sides, a 4-bit mip count and a 16-bit
  // info size: anything larger cannot be described.
  if (width > 32767 || height > 32767 || mips > 15 || osize < 0 || isize < 0 || isize > 65535 ||
      !ValidPaletteDepth(palettedepth))
    return 0;
  const size_t levels = SHAPE_levelbytes(width, height, format, mips);
  if (levels == 0) return 0;
  size_t size = levels + 16;
  const int bits = SHAPE_formatbpp(format);
  // Every link to an attached block must fit the signed 24-bit offset.
  constexpr size_t kMaxLink = 0x7FFFFF;
  const bool palette = bits <= 8 && palettedepth != 0;
  // This is the distance from the image to whichever block comes first.
  if ((palette || osize || isize) && Round16(size) > kMaxLink) return 0;
  // The info block is linked from the opaque block in front of it, a distance set by osize. The
  // palette needs no such test, since it is at most about 1 KB long.
  if (osize && isize && static_cast<size_t>(osize) + 8 > kMaxLink) return 0;
  // Only the palette starts on a rounded position; the opaque and info blocks follow directly on
  // what precedes them.
  if (palette) size = Round16(levels + 16) + 16 + PaletteBytes(SHAPE_palettesize(bits), palettedepth);
  if (osize) size += static_cast<size_t>(osize) + 8;
  if (isize) size += static_cast<size_t>(isize) + 16;
  return size;
}

// ---------------------------------------------------------------------------
// Creation and release.

void SHAPE_init(void* memory, int width, int height, int format, int palettedepth, int mips, int osize,
                int isize) {
  // Memory must have at least SHAPE_calcsize bytes. Arguments that function refuses leave it
  // untouched, and no error is reported. The level pixels are not cleared, only headers and
  // attached data are written.
  if (!memory) return;
  if (format == 0) format = 32;
  if (SHAPE_calcsize(width, height, format, palettedepth, mips, osize, isize) == 0) return;
  uint8_t* base = static_cast<uint8_t*>(memory);
  Shape* image = reinterpret_cast<Shape*>(base);
  // Clears the flags and the link as well, so a shape without attached blocks already ends its
  // chain.
  std::memset(image, 0, 16);
  image->SetType(SHAPE_typeofformat(format));
  image->SetWidth(width);
  image->SetHeight(height);
  image->SetMips(mips);
  const size_t levels = SHAPE_levelbytes(width, height, format, mips);
  size_t end = levels + 16;
  Shape* last = image;
  // Links count from the start of the block that holds them, not from the image, which is why the
  // last block is tracked. It must run before the new block's header is written, as it also makes
  // that block the current one.
  auto link = [&](size_t at) {
    last->SetNext(static_cast<int32_t>(base + at - Bytes(last)));
    last = reinterpret_cast<Shape*>(base + at);
  };

  const int bits = SHAPE_formatbpp(format);
  if (bits <= 8 && palettedepth != 0) {
    const size_t at = Round16(levels + 16);
    const int entries = SHAPE_palettesize(bits);
    link(at);
    std::memset(last, 0, 16);
    last->SetType(SHAPE_palettetype(palettedepth));
    last->SetWidth(entries);
    last->SetHeight(1);
    uint8_t* data = base + at + 16;
    // Below 32 bits the palette starts as 0xFF bytes throughout. At 32 bits entry i is opaque grey
    // of level i, so entry 5 is 0xFF050505 and a 16-entry palette covers just the darkest greys.
    if (palettedepth < 32) {
      std::memset(data, 0xFF, PaletteBytes(entries, palettedepth));
    } else {
      for (int i = 0; i < entries; ++i) Put32(data + 4 * i, Argb(255, i, i, i));
    }
    end = at + 16 + PaletteBytes(entries, palettedepth);
  }
  if (osize) {
    link(end);
    std::memset(last, 0, static_cast<size_t>(osize) + 8);
    last->SetType(SHAPEBLOCK_OPAQUE);
    Put32(Bytes(last) + 4, static_cast<uint32_t>(osize));
    end += static_cast<size_t>(osize) + 8;
  }
  if (isize) {
    link(end);
    std::memset(last, 0, static_cast<size_t>(isize) + 16);
    last->SetType(SHAPEBLOCK_INFO);
    // Marks that data follows the header; without it SHAPE_blocksize and SHAPE_findinfo take the
    // block for a bare header.
    last->bytes[6] = 0x10;
    // 0 stands for the usual 64 bytes; other sizes are written as they are
    // so that the block's size always matches its room.
    const int word = isize == 64 ? 0 : isize;
    last->bytes[4] = static_cast<uint8_t>(word);
    last->bytes[5] = static_cast<uint8_t>(word >> 8);
  }
}

// Returns one allocation with the image and its attached blocks, to be given back through
// SHAPE_free. Null means refused arguments or no memory. Format 0 is refused here, although
// SHAPE_init reads it as 32.
Shape* SHAPE_create(int width, int height, int format, int palettedepth, int mips, int flags, int osize,
                    int isize) {
  const size_t size = SHAPE_calcsize(width, height, format, palettedepth, mips, osize, isize);
  if (size == 0) return nullptr;
  char name[48];
  std::snprintf(name, sizeof(name), "SHP%dx%dx%d", width, height, format);
  void* memory = g_allocaligned(name, size, 0, 16, flags);
  if (!memory) return nullptr;
  SHAPE_init(memory, width, height, format, palettedepth, mips, osize, isize);
  return static_cast<Shape*>(memory);
}

// Pass the pointer that was allocated, never an attached block: the chain made by creation or
// cloning shares that one allocation and goes with it.
void SHAPE_free(Shape* shape) {
  if (!shape) return;
  shape->SetType(0);
  g_release(shape);
}

// The clone owns its attached blocks too, so it does not depend on the source afterwards. Packed
// levels stay packed. Null comes back when nothing in the chain can be sized.
Shape* SHAPE_clone(const Shape* shape) {
  if (!shape) return nullptr;
  const size_t size = SHAPE_chainsize(shape);
  if (size == 0) return nullptr;
  Shape* copy = static_cast<Shape*>(g_allocaligned(SHAPE_getname(shape), size, 128, 16, 1024));
  if (!copy) return nullptr;
  SHAPE_copychain(copy, shape);
  return copy;
}

// ---------------------------------------------------------------------------
// Chains.

Shape* SHAPE_nextblock(const Shape* block) {
  if (!block) return nullptr;
  const int32_t offset = block->Next();
  // Offsets of 0 and below end the chain. As each step moves forward in memory, a walk cannot come
  // back to a block it has seen.
  if (offset <= 0) return nullptr;
  return reinterpret_cast<Shape*>(Bytes(block) + offset);
}

// Must add up exactly as SHAPE_copychain lays out, or copies overrun their memory. Blocks of 20
// and 30 bytes give 32 + 30 = 62: there is padding between blocks but none after the last.
size_t SHAPE_chainsize(const Shape* first) {
  size_t total = 0;
  for (const Shape* b = first; b; b = SHAPE_nextblock(b)) {
    const size_t size = SHAPE_blocksize(b);
    if (size == 0) break;  // a block that cannot be sized ends what can be copied
    if (b != first) total = Round16(total);
    total += size;
  }
  return total;
}

// The destination needs SHAPE_chainsize bytes. Blocks that lay scattered in the source end up one
// behind the other, with new links written for their new distances.
Shape* SHAPE_copychain(void* destination, const Shape* first) {
  if (!destination || !first) return static_cast<Shape*>(destination);
  uint8_t* out = static_cast<uint8_t*>(destination);
  size_t pos = 0;
  Shape* previous = nullptr;
  for (const Shape* b = first; b; b = SHAPE_nextblock(b)) {
    const size_t size = SHAPE_blocksize(b);
    if (size == 0) break;
    if (b != first) {
      const size_t aligned = Round16(pos);
      std::memset(out + pos, 0, aligned - pos);  // padding between blocks is cleared
      pos = aligned;
    }
    Shape* copy = reinterpret_cast<Shape*>(out + pos);
    // The four attached kinds are ruled out before the flag is asked for, since a name block can
    // be shorter than an image header.
    if (b->Type() != SHAPEBLOCK_INFO && b->Type() != SHAPEBLOCK_OPAQUE && b->Type() != SHAPEBLOCK_NAME &&
        b->Type() != SHAPEBLOCK_BAR && b->SelfRelative()) {
      // Levels reached through an offset are brought right behind the
      // header of the copy.
      std::memcpy(copy, b, 16);
      // The copied levels start at byte 16 again, so the flag has to go or SHAPE_leveldata would
      // read pixels as an offset.
      copy->ClearSelfRelative();
      std::memcpy(out + pos + 16, SHAPE_leveldata(b), size - 16);
    } else {
      std::memmove(copy, b, size);
    }
    // The link is filled in when another block is copied. Until then it is 0, so a chain cut short
    // at a block without a size still ends properly.
    copy->SetNext(0);
    if (previous) previous->SetNext(static_cast<int32_t>(Bytes(copy) - Bytes(previous)));
    // The copy does not keep the first bytes of its info data: this text with the size word is
    // written over them, cut to the room there is. A size word of 0 gives VORN0.
    if (copy->Type() == SHAPEBLOCK_INFO && size > 20) {
      std::snprintf(reinterpret_cast<char*>(Bytes(copy) + 16), size - 16, "VORN%d",
                    static_cast<int>(Get16(Bytes(copy) + 4)));
    }
    previous = copy;
    pos += size;
  }
  return static_cast<Shape*>(destination);
}

namespace {
// The search includes the block it is given and returns the first match, or null for a null block
// or no match.
Shape* FindBlock(const Shape* block, bool (*match)(int type)) {
  for (const Shape* b = block; b; b = SHAPE_nextblock(b))
    if (match(b->Type())) return const_cast<Shape*>(b);
  return nullptr;
}
}  // namespace

Shape* SHAPE_findpalette(const Shape* block) { return FindBlock(block, SHAPE_ispalettetype); }

uint8_t* SHAPE_findoblock(const Shape* block) {
  // The data begins behind the block word and the 4-byte size.
  Shape* b = FindBlock(block, [](int t) { return t == SHAPEBLOCK_OPAQUE; });
  return b ? Bytes(b) + 8 : nullptr;
}

uint8_t* SHAPE_findbarblock(const Shape* block) {
  Shape* b = FindBlock(block, [](int t) { return t == SHAPEBLOCK_BAR; });
  return b ? Bytes(b) + 8 : nullptr;
}

uint8_t* SHAPE_findinfo(const Shape* block) {
  Shape* b = FindBlock(block, [](int t) { return t == SHAPEBLOCK_INFO; });
  // Only the first info block is looked at, and one without data gives null.
  return (b && (b->bytes[6] & 0x10)) ? Bytes(b) + 16 : nullptr;
}

// Points into the block itself, so the text lives only as long as the shape. Null when there is no
// name.
char* SHAPE_getname(const Shape* block) {
  Shape* b = FindBlock(block, [](int t) { return t == SHAPEBLOCK_NAME; });
  return b ? reinterpret_cast<char*>(Bytes(b) + 4) : nullptr;
}

// ---------------------------------------------------------------------------
// Geometry and pixels.

uint8_t* SHAPE_leveldata(const Shape* shape) {
  if (!shape) return nullptr;
  // The word at byte 16 is the distance from the block's start to its levels, not from the word
  // itself.
  if (shape->SelfRelative()) return Bytes(shape) + Get32(Bytes(shape) + 16);
  return Bytes(shape) + 16;
}

// Returns bits, counted from SHAPE_leveldata, so that 4-bit pixels can be told apart. It checks
// neither null nor the range; PixelAt does so for single pixels.
int64_t SHAPE_leveloffset(const Shape* shape, int x, int y, int level) {
  const int type = shape->Type() & 0x7F;
  const int bits = StorageBits(type);
  const int W = shape->Width(), H = shape->Height();
  // Levels follow one another at the sizes of the size rule.
  int64_t start = 0;
  for (int i = 0; i < level; ++i)
    start += 8 * static_cast<int64_t>(SHAPE_levelsize(type, LevelSide(W, i), LevelSide(H, i)));
  const int w = LevelSide(W, level), h = LevelSide(H, level);
  // Addresses the 8-byte block that holds the pixel. In a level 16 wide, pixel (5, 6) is in block
  // 1 of row 1: 64 + 64 * 4 = 320 bits, or byte 40.
  if (type == SHAPE_DXT1) {
    const int64_t blocks = (w + 3) / 4;
    return start + 64 * static_cast<int64_t>(x / 4) + 64 * blocks * (y / 4);
  }
  if (shape->Swizzled() && HasSwizzleLoop(type) && IsPow2(w) && IsPow2(h))
    return start + static_cast<int64_t>(SHAPE_swizzleoffset(x, y, w, h, bits));
  // Row order, each row rounded up to a whole byte. With 4 bits and width 5 a row is 24 bits, so
  // pixel (3, 2) lies at 12 + 48 = 60: byte 7, upper half.
  return start + static_cast<int64_t>(bits) * x + ((static_cast<int64_t>(bits) * w + 7) & ~int64_t{7}) * y;
}

// The division drops the position inside the byte, so for 4-bit shapes two neighbours can share an
// address.
uint8_t* SHAPE_levelpixels(const Shape* shape, int x, int y, int level) {
  if (!shape) return nullptr;
  return SHAPE_leveldata(shape) + SHAPE_leveloffset(shape, x, y, level) / 8;
}

namespace {
// The pixel's address and bit offset when (x, y) lies inside the level and
// the shape's levels can be addressed by pixel; null otherwise.
uint8_t* PixelAt(const Shape* shape, int x, int y, int level, int64_t* bitoffset) {
  // A packed stream has no fixed place for a pixel; unpack the shape first.
  if (!shape || shape->Packed()) return nullptr;
  const int type = shape->Type();
  if (SHAPE_isgsttype(type) || level < 0 || level > shape->Mips()) return nullptr;
  if (x < 0 || y < 0 || x >= LevelSide(shape->Width(), level) || y >= LevelSide(shape->Height(), level))
    return nullptr;
  *bitoffset = SHAPE_leveloffset(shape, x, y, level);
  return SHAPE_leveldata(shape) + *bitoffset / 8;
}
}  // namespace

// Gives the stored value, which is an index for palette images, not a colour. Pixels that cannot
// be reached also read as 0.
uint32_t SHAPE_getpixel(const Shape* shape, int x, int y, int level) {
  int64_t offset = 0;
  const uint8_t* p = PixelAt(shape, x, y, level, &offset);
  if (!p) return 0;
  switch (StorageBits(shape->Type())) {
    case 4: {
      // Bit 4 of the offset marks the odd pixel, normally the high nibble; SHAPE_P4HIGH swaps the
      // two. From byte 0xA5 pixel 1 reads 0xA, or 5 with that type.
      const bool high = ((offset & 4) != 0) != (shape->Type() == SHAPE_P4HIGH);
      return high ? p[0] >> 4 : p[0] & 15;
    }
    case 8:
      return p[0];
    case 16:
      return Get16(p);
    case 24:
      return p[0] | (p[1] << 8) | (p[2] << 16);
    case 32:
      return Get32(p);
    default:
      return 0;
  }
}

// Does nothing for a pixel that cannot be reached, and drops value bits beyond the pixel size.
void SHAPE_setpixel(Shape* shape, int x, int y, int level, uint32_t value) {
  int64_t offset = 0;
  uint8_t* p = PixelAt(shape, x, y, level, &offset);
  if (!p) return;
  switch (StorageBits(shape->Type())) {
    case 4: {
      const bool high = ((offset & 4) != 0) != (shape->Type() == SHAPE_P4HIGH);
      // The other nibble belongs to the neighbouring pixel and is kept.
      p[0] = static_cast<uint8_t>(high ? (p[0] & 0x0F) | ((value & 15) << 4) : (p[0] & 0xF0) | (value & 15));
      break;
    }
    case 8:
      p[0] = static_cast<uint8_t>(value);
      break;
    case 16:
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>(value >> 8);
      break;
    case 24:
      for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
      break;
    case 32:
      Put32(p, value);
      break;
    default:
      break;
  }
}

// Bit offset of a pixel in a swizzled level. Both sides must be powers of two. The level is cut
// into squares as wide as its shorter side, the bits of x and y alternate inside a square, and the
// squares follow one another along the longer side.
uint64_t SHAPE_swizzleoffset(int x, int y, int width, int height, int bits) {
  // The number of bits in the shorter side, 2 for a level of 8 by 4.
  const int m = std::min(std::bit_width(static_cast<unsigned>(std::max(width, 1))) - 1,
                         std::bit_width(static_cast<unsigned>(std::max(height, 1))) - 1);
  const uint64_t morton = Spread16(static_cast<uint32_t>(x) & 0xFFFF) |
                          (static_cast<uint64_t>(Spread16(static_cast<uint32_t>(y) & 0xFFFF)) << 1);
  // For pixel (5, 2) of an 8 by 4 level the mixed bits are 17 + 8 = 25, and the mask leaves 9, the
  // place inside its square.
  const uint64_t low = morton & ((uint64_t{1} << (2 * m)) - 1);
  // The bits of the longer side above the square number the squares: 5 >> 2 is 1, so the pixel
  // index is 9 + 16 = 25. In a square level this is 0.
  const uint64_t along = static_cast<uint64_t>(static_cast<uint32_t>(height > width ? y : x) >> m);
  const uint64_t pixel = low + (along << (2 * m));
  return pixel * static_cast<uint64_t>(bits == 15 ? 16 : bits);
}

// ---------------------------------------------------------------------------
// Swizzled storage.

int SHAPE_swizzle32(void* d, const void* s, int w, int h) { return SwizzleLoop<4>(d, s, w, h, true); }
int SHAPE_swizzle16(void* d, const void* s, int w, int h) { return SwizzleLoop<2>(d, s, w, h, true); }
int SHAPE_swizzle8(void* d, const void* s, int w, int h) { return SwizzleLoop<1>(d, s, w, h, true); }
// Flip 0 puts the even pixel in the low nibble. SHAPE_P4HIGH data needs the other order, which
// SwizzleLevel selects from the type.
int SHAPE_swizzle4(void* d, const void* s, int w, int h) { return SwizzleLoop4(d, s, w, h, true, 0); }
int SHAPE_unswizzle32(void* d, const void* s, int w, int h) { return SwizzleLoop<4>(d, s, w, h, false); }
int SHAPE_unswizzle16(void* d, const void* s, int w, int h) { return SwizzleLoop<2>(d, s, w, h, false); }
int SHAPE_unswizzle8(void* d, const void* s, int w, int h) { return SwizzleLoop<1>(d, s, w, h, false); }
int SHAPE_unswizzle4(void* d, const void* s, int w, int h) { return SwizzleLoop4(d, s, w, h, false, 0); }

// The clone supplies the headers, attached blocks and room, while the pixels are read from the
// original, since the loops cannot work in place. The caller owns the result.
Shape* SHAPE_unswizzle(const Shape* shape) {
  Shape* clone = SHAPE_clone(shape);
  // Levels of a depth without a loop (GST, block types) keep their order
  // and their flag, which their own decoders read.
  if (!clone || !clone->Swizzled() || !HasSwizzleLoop(clone->Type())) return clone;
  clone->SetSwizzled(false);
  for (int i = 0; i <= clone->Mips(); ++i) {
    SwizzleLevel(clone->Type(), SHAPE_levelpixels(clone, 0, 0, i), SHAPE_levelpixels(shape, 0, 0, i),
                 LevelSide(clone->Width(), i), LevelSide(clone->Height(), i), false);
  }
  return clone;
}

// The target must be a separate shape of the same type, size and level count, as SHAPE_clone makes
// it, and the source must be in row order. On false the target has not been changed.
bool SHAPE_swizzle(Shape* target, const Shape* source) {
  if (!target || !source) return false;
  const int type = source->Type();
  // Only the depths with a loop and sides that are powers of two can be
  // stored swizzled; anything else stays in row order, unflagged.
  if (source->Packed() || !HasSwizzleLoop(type) || !IsPow2(source->Width()) || !IsPow2(source->Height()))
    return false;
  target->SetSwizzled(false);
  for (int i = 0; i <= source->Mips(); ++i) {
    SwizzleLevel(type, SHAPE_levelpixels(target, 0, 0, i), SHAPE_levelpixels(source, 0, 0, i),
                 LevelSide(source->Width(), i), LevelSide(source->Height(), i), true);
  }
  target->SetSwizzled(true);
  return true;
}

// Gives a plain clone when the shape is swizzled already or cannot be, so look at the flag of the
// result to learn its order.
Shape* SHAPE_swizzled(const Shape* shape) {
  Shape* clone = SHAPE_clone(shape);
  if (!clone || clone->Swizzled()) return clone;
  SHAPE_swizzle(clone, shape);
  return clone;
}

// ---------------------------------------------------------------------------
// Palettes.

uint32_t* SHAPE_defaultpalette() { return g_defaultpalette; }

// White at every alpha, for shapes whose pixels are coverage: entry 128 is 0x80FFFFFF. The buffer
// needs 256 entries.
uint32_t* SHAPE_alphapalette(uint32_t* buffer) {
  for (uint32_t i = 0; i < 256; ++i) buffer[i] = Argb(i, 255, 255, 255);
  return buffer;
}

// Use the returned pointer and not the buffer: it can also be the default palette or the shape's
// own entries, which live only as long as the shape. The buffer needs 256 entries, and those
// beyond the palette's width generally keep what they held.
const uint32_t* SHAPE_getpalette(const Shape* shape, uint32_t* buffer) {
  const Shape* palette = SHAPE_findpalette(shape);
  if (!palette) {
    if (shape && shape->Type() == SHAPE_A8) return SHAPE_alphapalette(buffer);
    return g_defaultpalette;
  }
  const uint8_t* e = SHAPE_leveldata(palette);
  const int count = std::clamp(palette->Width(), 0, 256);
  switch (palette->Type()) {
    case SHAPEPAL_8888:
      // Used in place when it holds all 256 entries at a 4-byte boundary.
      if (count == 256 && reinterpret_cast<uintptr_t>(e) % 4 == 0)
        return reinterpret_cast<const uint32_t*>(e);
      for (int i = 0; i < count; ++i) buffer[i] = Get32(e + 4 * i);
      break;
    case SHAPEPAL_888:
      // Entry 255 is the transparent one in this format. It is cleared first for short palettes; a
      // full palette then sets its colour, still with alpha 0.
      buffer[255] = 0;
      for (int i = 0; i < count; ++i)
        buffer[i] = Argb(i == 255 ? 0 : 255, e[3 * i], e[3 * i + 1], e[3 * i + 2]);
      break;
    case SHAPEPAL_666:
      for (int i = 0; i < count; ++i) {
        // Scales 0 to 63 up to 0 to 255, with 32 added to round: 32 gives 8192 / 63 = 130 and 63
        // gives 255.
        auto c = [&](int k) { return (e[3 * i + k] * 255u + 32) / 63; };
        buffer[i] = Argb(i == 255 ? 0 : 255, c(0), c(1), c(2));
      }
      break;
    case SHAPEPAL_565:
    case SHAPEPAL_565A:
      for (int i = 0; i < count; ++i) {
        // The wide form uses 4 bytes an entry, colour in the low 16 bits and alpha in the top
        // byte; the narrow form has no alpha and counts as opaque.
        const bool wide = palette->Type() == SHAPEPAL_565A;
        const uint32_t v = wide ? Get32(e + 4 * i) : Get16(e + 2 * i);
        buffer[i] = Argb(wide ? v >> 24 : 255, Widen5((v >> 11) & 31), Widen6((v >> 5) & 63), Widen5(v & 31));
      }
      break;
    case SHAPEPAL_1555:
    case SHAPEPAL_555A:
      for (int i = 0; i < count; ++i) {
        const bool wide = palette->Type() == SHAPEPAL_555A;
        const uint32_t v = wide ? Get32(e + 4 * i) : Get16(e + 2 * i);
        // Without an alpha byte the top bit decides between fully opaque and fully transparent.
        const uint32_t a = wide ? v >> 24 : ((v & 0x8000) ? 255 : 0);
        buffer[i] = Argb(a, Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31));
      }
      break;
    default:
      break;
  }
  return buffer;
}

// ---------------------------------------------------------------------------
// Shape files.

uint32_t SHAPEFILE_count(const ShapeFile* file) { return file ? Get32(Bytes(file) + 8) : 0; }

// The directory starts at byte 16 with 8 bytes an entry, the name word and then the shape's offset
// from the start of the file: for index 2 the offset is at byte 36. The offset is followed as it
// stands, so run SHAPEFILE_check once beforehand.
Shape* SHAPEFILE_getshape(const ShapeFile* file, int index) {
  if (!file || index < 0 || static_cast<uint32_t>(index) >= SHAPEFILE_count(file)) return nullptr;
  const uint8_t* entry = Bytes(file) + 16 + 8 * static_cast<size_t>(index);
  return reinterpret_cast<Shape*>(Bytes(file) + Get32(entry + 4));
}

// The result is cleared first, so an index outside the directory gives 0. The pointer passed in is
// returned, null included.
uint32_t* SHAPEFILE_getname(const ShapeFile* file, int index, uint32_t* out) {
  if (!out) return out;
  *out = 0;
  if (!file || index < 0 || static_cast<uint32_t>(index) >= SHAPEFILE_count(file)) return out;
  *out = Get32(Bytes(file) + 16 + 8 * static_cast<size_t>(index));
  return out;
}

// ---------------------------------------------------------------------------
// Checks of outside data.

namespace {

// Bytes from the block's start that the block needs (header and data), or
// 0 with a reason when it cannot be sized or does not fit in `room`.
size_t CheckedExtent(const uint8_t* p, size_t room, const char** why) {
  const int type = p[0];
  auto fail = [&](const char* text) {
    *why = text;
    return size_t{0};
  };
  switch (type) {
    case SHAPEBLOCK_INFO: {
      // Each kind is given its own minimum before its fields are read, because the caller promises
      // no more than the 4-byte block word.
      if (room < 16) return fail("info block cut short");
      const size_t size = 16 + ((p[6] & 0x10) ? (Get16(p + 4) ? Get16(p + 4) : 64) : 0);
      return size <= room ? size : fail("info block data beyond the end");
    }
    case SHAPEBLOCK_OPAQUE:
    case SHAPEBLOCK_BAR: {
      if (room < 8) return fail("block header cut short");
      // Held in 64 bits, as a count of 0x20000000 times 8 would be 0 in 32 and pass as a tiny
      // block.
      const uint64_t n = Get32(p + 4);
      const uint64_t size = (type == SHAPEBLOCK_BAR ? n * 8 : n) + 8;
      return size <= room ? static_cast<size_t>(size) : fail("block data beyond the end");
    }
    case SHAPEBLOCK_NAME: {
      // The search stops at the end of the data, unlike the strlen in SHAPE_blocksize, which
      // relies on this zero having been found.
      const void* nul = room > 4 ? std::memchr(p + 4, 0, room - 4) : nullptr;
      if (!nul) return fail("name without its terminating zero");
      return static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) + 1;
    }
    default:
      break;
  }
  if (kBits[type & 0x7F] == 0) return fail("unknown block type");
  if (room < 16) return fail("image header cut short");
  const Shape* s = reinterpret_cast<const Shape*>(p);
  const int w = s->Width(), h = s->Height();
  if (w < 1 || h < 1) return fail("width or height below 1");
  // SHAPE_getpalette works with 256 entries.
  if (SHAPE_ispalettetype(type) && w > 256) return fail("palette of more than 256 entries");
  if (SHAPE_isgsttype(type) && s->Swizzled()) {
    // GST levels have their own swizzled layout, defined for widths in
    // whole multiples of 32 and heights of 8, not only powers of two.
    for (int level = 0; level <= s->Mips(); ++level)
      if (!GST_levelfits(type, std::max(1, w >> level), std::max(1, h >> level), true))
        return fail("swizzled GST levels whose width is no multiple of 32 or height no multiple of 8");
  } else if (s->Swizzled() && !SHAPE_ispalettetype(type) && (!IsPow2(w) || !IsPow2(h))) {
    return fail("swizzled levels whose sides are not powers of two");
  }
  size_t data = 16;
  if (s->SelfRelative()) {
    if (room < 20) return fail("level offset cut short");
    data = Get32(p + 16);
    // The offset word itself fills bytes 16 to 19, so levels cannot start before 20. The upper
    // limit also keeps room - data below from wrapping.
    if (data < 20 || data > room) return fail("level offset outside the data");
  }
  if (s->Packed()) {
    size_t length = 0;
    const size_t unpacked = LZ_packedlength(p + data, room - data, &length);
    if (length == 0) return fail("packed levels are no sound packed stream");
    if (p[data + 1] != 0xFB || ((p[data] & 0xFE) != 0x10 && (p[data] & 0xFE) != 0x90))
      return fail("packed levels in a form the decoder does not read");
    // The expected size includes the 16-byte header, which the packed stream does not hold. The
    // test against 16 comes first so that the subtraction cannot go below zero.
    const size_t expect = SHAPE_imagebytes(type & 0x7F, w, h, s->Mips(), s->Swizzled());
    if (expect < 16 || unpacked != expect - 16) return fail("packed levels do not unpack to the image size");
    return std::max<size_t>(data == 16 ? 16 : 20, data + length);
  }
  const size_t size = SHAPE_imagebytes(type, w, h, s->Mips(), s->Swizzled());
  if (size == 0) return fail("image without levels");
  // Written as two subtractions that cannot wrap: size is at least 16 here and data at most room.
  if (size - 16 > room - data) return fail("levels beyond the end");
  return std::max<size_t>(data == 16 ? 16 : 20, data + size - 16);
}

}  // namespace

// Walks the chain within the given bytes and stops at the first problem, leaving its text in
// reason. That pointer may be null, and it is set to null when the chain passes.
bool SHAPE_checkchain(const void* block, size_t bytes, const char** reason) {
  const char* dummy = nullptr;
  const char** why = reason ? reason : &dummy;
  *why = nullptr;
  if (!block) {
    *why = "no data";
    return false;
  }
  const uint8_t* base = static_cast<const uint8_t*>(block);
  size_t pos = 0;
  for (;;) {
    // The position stays below the byte count throughout, because the link test further down
    // refuses anything else.
    if (bytes - pos < 4) {
      *why = "block word cut short";
      return false;
    }
    if (CheckedExtent(base + pos, bytes - pos, why) == 0) return false;
    const int32_t next = reinterpret_cast<const Shape*>(base + pos)->Next();
    if (next == 0) return true;
    // SHAPE_nextblock would quietly end the chain at such a link; here it counts as damage.
    if (next < 0) {
      *why = "negative next-block offset";
      return false;
    }
    if (static_cast<size_t>(next) >= bytes - pos) {
      *why = "next-block offset beyond the end";
      return false;
    }
    // Links are above 0 here, so the walk moves on each time and must end.
    pos += static_cast<size_t>(next);
  }
}

bool SHAPEFILE_check(const void* file, size_t bytes, const char** reason) {
  const char* dummy = nullptr;
  const char** why = reason ? reason : &dummy;
  *why = nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(file);
  if (!p || bytes < 16) {
    *why = "shape file header cut short";
    return false;
  }
  const uint64_t count = Get32(p + 8);
  // Dividing the room instead of multiplying the count avoids any overflow. A file without shapes
  // passes.
  if (count > (bytes - 16) / 8) {
    *why = "directory beyond the end";
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t offset = Get32(p + 16 + 8 * i + 4);
    // Shapes must start behind the directory: with 3 entries the lowest offset is 16 + 24 = 40.
    if (offset < 16 + 8 * count || offset >= bytes) {
      *why = "shape offset outside the file";
      return false;
    }
    if (!SHAPE_isimageblock(p[offset] & 0x7F)) {
      *why = "shape does not begin with an image block";
      return false;
    }
    // Each chain may reach to the end of the file, not just to the next shape's start.
    if (!SHAPE_checkchain(p + offset, bytes - static_cast<size_t>(offset), why)) return false;
  }
  return true;
}
