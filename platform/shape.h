// Shapes: the one in-memory form of every 2-D image and texture.
//
// A shape is a chain of blocks in one allocation. Every block starts with a
// 32-bit word: bits 0-7 the block type, bits 8-31 a signed byte offset from
// this block to the next (0 = last). The first block is an image block: a
// 16-byte header followed by its pixel levels. Attached blocks follow at
// 16-byte boundaries: a palette (same header form, width = entry count), a
// name ("p"), an information block for the graphics library ("i"), opaque
// data ("o") and a table of pairs (bar block). All values are little-endian.
//
// Every allocation and release of a shape goes through three host callbacks
// (SHAPE_sethooks). Shapes read from outside (shape files) are checked once
// with SHAPEFILE_check / SHAPE_checkchain; the other functions trust the
// chain they are given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NuvelShape {

// A block of a shape's chain; for image and palette blocks, the 16-byte
// header. Fields are read and written byte by byte (little-endian).
struct Shape {
  uint8_t bytes[16];

  int Type() const { return bytes[0]; }
  void SetType(int type) { bytes[0] = static_cast<uint8_t>(type); }
  // Signed 24-bit offset to the next block, 0 for the last.
  int32_t Next() const {
    const uint32_t v = bytes[1] | (bytes[2] << 8) | (static_cast<uint32_t>(bytes[3]) << 16);
    return static_cast<int32_t>(v << 8) >> 8;
  }
  void SetNext(int32_t offset) {
    bytes[1] = static_cast<uint8_t>(offset);
    bytes[2] = static_cast<uint8_t>(offset >> 8);
    bytes[3] = static_cast<uint8_t>(offset >> 16);
  }
  int Width() const { return Get16(4); }
  int Height() const { return Get16(6); }
  int HotX() const { return Get16(8); }
  int HotY() const { return Get16(10); }
  void SetWidth(int v) { Set16(4, v); }
  void SetHeight(int v) { Set16(6, v); }
  void SetHotSpot(int x, int y) {
    Set16(8, x);
    Set16(10, y);
  }
  // Position and flags word: bits 0-11 position x, 0x1000 self-relative
  // level data, 0x2000 swizzled, 16-27 position y, 28-31 mip count.
  uint32_t Flags() const {
    return bytes[12] | (bytes[13] << 8) | (bytes[14] << 16) | (static_cast<uint32_t>(bytes[15]) << 24);
  }
  void SetFlags(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  int Mips() const { return bytes[15] >> 4; }
  void SetMips(int mips) { bytes[15] = static_cast<uint8_t>((bytes[15] & 0x0F) | ((mips & 15) << 4)); }
  bool Packed() const { return (bytes[0] & 0x80) != 0; }
  bool SelfRelative() const { return (bytes[13] & 0x10) != 0; }
  bool Swizzled() const { return (bytes[13] & 0x20) != 0; }
  void SetSwizzled(bool on) { bytes[13] = static_cast<uint8_t>(on ? bytes[13] | 0x20 : bytes[13] & ~0x20); }
  void ClearSelfRelative() { bytes[13] &= static_cast<uint8_t>(~0x10); }

 private:
  int Get16(int at) const { return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8)); }
  void Set16(int at, int v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
};

// A shape file: 16-byte header (count of shapes at byte 8), then one 8-byte
// entry a shape from byte 16: a 4-character name and the shape's offset
// from the start of the file.
struct ShapeFile {
  uint8_t bytes[16];
};

}  // namespace NuvelShape

// Shape types (the type byte with bit 7 clear; bit 7 set = packed levels).
enum ShapeType : int {
  SHAPE_DXT1 = 0x60,
  SHAPE_DXT3 = 0x61,
  SHAPE_DXT5 = 0x62,
  SHAPE_A8 = 0x64,       // 8-bit alpha-only (white with alpha i without a palette)
  SHAPE_AL88 = 0x65,     // alpha high byte, luminance low byte
  SHAPE_6666 = 0x66,     // 24-bit A6 R6 G6 B6
  SHAPE_YUV422 = 0x68,   // Y0 U Y1 V
  SHAPE_2101010 = 0x6A,  // A2 R10 G10 B10
  SHAPE_4444 = 0x6D,
  SHAPE_565 = 0x78,
  SHAPE_P4 = 0x79,      // 4-bit indices, first pixel in the low nibble
  SHAPE_P4HIGH = 0x7A,  // 4-bit indices, first pixel in the high nibble
  SHAPE_P8 = 0x7B,
  SHAPE_8888 = 0x7D,  // the library's ARGB colour
  SHAPE_1555 = 0x7E,
  SHAPE_888 = 0x7F,
  SHAPE_PACKED = 0x80,
};

// Block types other than images.
enum ShapeBlockType : int {
  SHAPEBLOCK_INFO = 0x69,    // "i"
  SHAPEBLOCK_OPAQUE = 0x6F,  // "o"
  SHAPEBLOCK_NAME = 0x70,    // "p"
  SHAPEBLOCK_BAR = 0x7C,     // table of pairs
};

// Palette block types.
enum ShapePaletteType : int {
  SHAPEPAL_666 = 0x22,   // 3 bytes R, G, B of 6 bits
  SHAPEPAL_888 = 0x24,   // 3 bytes R, G, B
  SHAPEPAL_565 = 0x29,   // 2 bytes R5 G6 B5
  SHAPEPAL_8888 = 0x2A,  // ARGB
  SHAPEPAL_565A = 0x2C,  // R5 G6 B5 in bits 0-15, alpha 24-31
  SHAPEPAL_1555 = 0x2D,  // A1 R5 G5 B5
  SHAPEPAL_555A = 0x2E,  // R5 G5 B5 in bits 0-14, alpha 24-31
};

// Host memory callbacks. allocate(name, size, flags); allocate aligned(name,
// size, alignment, offset, flags) puts byte `offset` of the block on an
// `alignment` boundary; release(block).
using ShapeAllocFn = void* (*)(const char* name, size_t size, int flags);
using ShapeAllocAlignedFn = void* (*)(const char* name, size_t size, int alignment, int offset, int flags);
using ShapeReleaseFn = void (*)(void* block);

// Installs the three callbacks together; a null callback restores its
// default: the platform heap the flags name (MEM_alloc / MEM_allocaligned
// with the name as tag, MEM_free) while it runs, else the C library.
void SHAPE_sethooks(ShapeAllocFn allocate, ShapeAllocAlignedFn allocatealigned, ShapeReleaseFn release);
void* SHAPE_hostalloc(const char* name, size_t size, int flags);
void* SHAPE_hostallocaligned(const char* name, size_t size, int alignment, int offset, int flags);
void SHAPE_hostrelease(void* block);

// Allocation of a shape derived from another: aligned 128 at offset 16,
// flags 1024 (the pixels behind the header land on a 128-byte boundary).
NuvelShape::Shape* SHAPE_allocderived(const char* name, size_t size);

// Type table.
int SHAPE_typebpp(int type);  // bits per pixel of (type & 0x7F); 15 for 1:5:5:5
int SHAPE_bpp(const NuvelShape::Shape* shape);
int SHAPE_pitch(const NuvelShape::Shape* shape);  // bytes of a level-0 row
bool SHAPE_ispalettetype(int type);
bool SHAPE_isimageblock(int type);
int SHAPE_palettesize(int bits);     // 16 for 4, 256 for 8, else 0
int SHAPE_palettetype(int bits);     // palette depth 15/16/18/24/32 -> block type
int SHAPE_typeofformat(int format);  // format descriptor (4, 8, 565, 8888, ...) -> type
int SHAPE_formatbpp(int format);
bool SHAPE_isgsttype(int type);    // 8 to 15
bool SHAPE_isblocktype(int type);  // 0x60 to 0x62

// GST level geometry (sizes only; the GST codec lives elsewhere).
void GST_modegeometry(int type, int* blockwidth, int* blockheight, int* indexbits);
size_t SHAPE_gstlevelsize(int type, int width, int height);

// Sizes.
size_t SHAPE_levelsize(int type, int width, int height);  // bytes of one level
size_t SHAPE_imagebytes(int type, int width, int height, int mips, int swizzled);
size_t SHAPE_blocksize(const NuvelShape::Shape* block);
size_t SHAPE_levelbytes(int width, int height, int format, int mips);
size_t SHAPE_calcsize(int width, int height, int format, int palettedepth, int mips, int osize, int isize);

// Creation and release.
void SHAPE_init(void* memory, int width, int height, int format, int palettedepth, int mips, int osize,
                int isize);
NuvelShape::Shape* SHAPE_create(int width, int height, int format, int palettedepth, int mips, int flags,
                                int osize, int isize);
void SHAPE_free(NuvelShape::Shape* shape);
NuvelShape::Shape* SHAPE_clone(const NuvelShape::Shape* shape);

// Chains. The walks stop at an offset of 0 or below.
NuvelShape::Shape* SHAPE_nextblock(const NuvelShape::Shape* block);
size_t SHAPE_chainsize(const NuvelShape::Shape* first);
NuvelShape::Shape* SHAPE_copychain(void* destination, const NuvelShape::Shape* first);
NuvelShape::Shape* SHAPE_findpalette(const NuvelShape::Shape* block);
uint8_t* SHAPE_findoblock(const NuvelShape::Shape* block);
uint8_t* SHAPE_findbarblock(const NuvelShape::Shape* block);
uint8_t* SHAPE_findinfo(const NuvelShape::Shape* block);
char* SHAPE_getname(const NuvelShape::Shape* block);

// Geometry and pixels.
uint8_t* SHAPE_leveldata(const NuvelShape::Shape* shape);  // level 0 (follows a self-relative offset)
int64_t SHAPE_leveloffset(const NuvelShape::Shape* shape, int x, int y, int level);
uint8_t* SHAPE_levelpixels(const NuvelShape::Shape* shape, int x, int y, int level);
uint32_t SHAPE_getpixel(const NuvelShape::Shape* shape, int x, int y, int level);
void SHAPE_setpixel(NuvelShape::Shape* shape, int x, int y, int level, uint32_t value);
uint64_t SHAPE_swizzleoffset(int x, int y, int width, int height, int bits);

// Swizzled storage.
NuvelShape::Shape* SHAPE_unswizzle(const NuvelShape::Shape* shape);
bool SHAPE_swizzle(NuvelShape::Shape* target, const NuvelShape::Shape* source);
NuvelShape::Shape* SHAPE_swizzled(const NuvelShape::Shape* shape);
// The copy loops (destination, source, width, height) -> 1, or 0 for a null
// pointer, a size below 1 or a side that is not a power of two.
int SHAPE_swizzle32(void* dst, const void* src, int width, int height);
int SHAPE_swizzle16(void* dst, const void* src, int width, int height);
int SHAPE_swizzle8(void* dst, const void* src, int width, int height);
int SHAPE_swizzle4(void* dst, const void* src, int width, int height);
int SHAPE_unswizzle32(void* dst, const void* src, int width, int height);
int SHAPE_unswizzle16(void* dst, const void* src, int width, int height);
int SHAPE_unswizzle8(void* dst, const void* src, int width, int height);
int SHAPE_unswizzle4(void* dst, const void* src, int width, int height);

// Palettes as 256 ARGB colours.
const uint32_t* SHAPE_getpalette(const NuvelShape::Shape* shape, uint32_t* buffer256);
uint32_t* SHAPE_alphapalette(uint32_t* buffer256);
uint32_t* SHAPE_defaultpalette();  // the library-wide table, all 0 at start

// Shape files.
uint32_t SHAPEFILE_count(const NuvelShape::ShapeFile* file);
NuvelShape::Shape* SHAPEFILE_getshape(const NuvelShape::ShapeFile* file, int index);
uint32_t* SHAPEFILE_getname(const NuvelShape::ShapeFile* file, int index, uint32_t* out);

// Checks of data from outside: every block of the chain lies inside `bytes`,
// offsets are positive, sizes and packed streams are sound.
bool SHAPE_checkchain(const void* block, size_t bytes, const char** reason = nullptr);
bool SHAPEFILE_check(const void* file, size_t bytes, const char** reason = nullptr);
