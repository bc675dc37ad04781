// The shape blitter: drawing into one current target, a shape or a bare
// pixel buffer described by a target record.
//
// Plain blits run a record of row operations (copy, fill or a caller's
// own) over the clipped rectangle; sources of another type than the target
// are converted row by row on the fly, or whole when no one-step row
// converter exists. Scaling is nearest-neighbour (a negative size mirrors).
// Colours are the library's ARGB colour; SHAPE_packtarget and
// SHAPE_unpacktarget turn them into the target's raw pixels and back.
// Bilinear stretching with blending lives in platform/shape_stretch.h.
//
// All state is global and unguarded: the blitter is used from one thread.
#pragma once

#include <cstdint>

#include "platform/shape.h"

// The drawing target record. The fields and their order are those of the
// 48-byte record of the 32-bit program; the shape and pixel addresses are
// native pointers here, so the native record is larger (sizeof).
struct ShapeTarget {
  uint32_t tag;  // SHAPE_TARGETTAG when set from a shape, else 0
  int32_t width;
  int32_t height;
  uint8_t type;              // shape type of the pixels
  uint8_t bits;              // bits per pixel of the type table (15 for 1:5:5:5)
  uint8_t storagebits;       // bits per pixel in storage (15 counted as 16)
  uint8_t log2bytes;         // log2 of the bytes per pixel (8 bits 0, 16 1, 32 2)
  uint32_t reserved;         // 0
  int32_t clipleft;          // inclusive
  int32_t cliptop;           // inclusive
  int32_t clipright;         // exclusive
  int32_t clipbottom;        // exclusive
  int32_t pitch;             // bytes a row
  NuvelShape::Shape* shape;  // the target shape, or null for a bare buffer
  uint8_t* pixels;           // level 0
};

constexpr uint32_t SHAPE_TARGETTAG = 0x57494E44;  // bytes "DNIW" in memory

// A row operation: (destination, source, pixel count).
using BlitRowOp = void (*)(void* dst, const void* src, int count);

// A blit operation record.
struct BlitOps {
  BlitRowOp depth[5];  // targets of 8, 15, 16, 24 and 32 bits per pixel
  BlitRowOp all;       // used for every depth when not null
  int mode;            // 1: a one-step converter writes into the target;
                       // else it writes a staging row that the operation copies
  int type;            // the type the source is converted to (0: the target's)
};

extern const BlitOps SHAPE_copyops;  // rows copied
extern const BlitOps SHAPE_fillops;  // rows filled with the fill value

// --- Target.

// Makes a shape the target (clip rectangle = the whole shape); null gives
// no target (a zeroed record with the default record's type and bits).
// A packed, block-compressed or GST shape is kept with an empty clip
// rectangle: its levels cannot be drawn into.
bool SHAPE_settarget(NuvelShape::Shape* shape);
bool SHAPE_resettarget();
bool SHAPE_usedefaulttarget();
bool SHAPE_usesecondtarget();
ShapeTarget* SHAPE_defaulttarget();
ShapeTarget* SHAPE_secondtarget();
void SHAPE_endtarget();
// The current record, and a copy of a saved record over it (null: as
// SHAPE_resettarget). The fonts save and restore the target through these.
ShapeTarget* SHAPE_target();
bool SHAPE_restoretarget(const ShapeTarget* saved);

uint8_t* SHAPE_targetaddress(int x, int y);
int64_t SHAPE_targetbitoffset(int x, int y);
// Raw pixel access inside the clip rectangle (0 and nothing outside).
uint32_t SHAPE_gettargetpixel(int x, int y);
void SHAPE_settargetpixel(int x, int y, uint32_t raw);

// --- Colours.
uint32_t SHAPE_packtarget(uint32_t colour);
uint32_t SHAPE_unpacktarget(uint32_t raw);
// Nearest entry 0 to 253 of the default palette (0 when none is nearer
// than a squared distance of 99999).
int SHAPE_palettematch(uint32_t colour);

// --- Blits.
void SHAPE_blitex(const BlitOps* ops, const NuvelShape::Shape* shape, int dx, int dy, int sx, int sy,
                  int width, int height);
void SHAPE_blitops(const NuvelShape::Shape* shape, int x, int y, const BlitOps* ops);
void SHAPE_blit(const NuvelShape::Shape* shape, int x, int y);
void SHAPE_blitatposition(const NuvelShape::Shape* shape);
void SHAPE_blitathotspot(const NuvelShape::Shape* shape, int x, int y);
void SHAPE_fillrect(int x, int y, int width, int height, uint32_t value);
void SHAPE_filltarget(uint32_t value);
uint32_t SHAPE_fillvalue();  // the 32-bit pattern of the last fill

// --- Scaling (nearest neighbour; a negative width or height mirrors).
void SHAPE_scaleblit(const NuvelShape::Shape* shape, int x, int y, int width, int height);
void SHAPE_scaleblitathotspot(const NuvelShape::Shape* shape, int x, int y, int width, int height);
void SHAPE_blitatorigin(const NuvelShape::Shape* shape, int width, int height);

// --- Hue, saturation and value.
// Adjusts every pixel of the shape in place (hue in degrees, saturation
// and value in 1/255 steps); the shape stays the target.
void SHAPE_adjusthsv(NuvelShape::Shape* shape, float hue, float saturation, float value);
// Channels in 0-1; hue returned as a fraction of a turn. Outputs optional.
void SHAPE_rgbtohsv(float red, float green, float blue, float* hue, float* saturation, float* value);
void SHAPE_hsvtorgb(float hue, float saturation, float value, float* red, float* green, float* blue);

// --- For the stretcher: the clip rectangle limited to the target's size.
struct ShapeClip {
  int left, top, right, bottom;
};
ShapeClip SHAPE_targetclip();
