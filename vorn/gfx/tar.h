// TARs: textures as the render methods see them. A TAR is one texture stage
// with its address modes, filtering and mip-map settings, bound to a shared,
// reference-counted private record that holds the device texture made from
// a shape.
//
// Loaded render-method and model files hold TARs in place (48 bytes, two
// 32-bit reference words), so every TAR and heap record lies below 2 GiB:
// they are allocated through the library's hooks.
//
// A shape may carry room for the private record in its info block ('i',
// SHAPE_findinfo): the data's first four bytes become "USED" and the record
// follows eight bytes in. Every TAR made from that shape shares it; a shape
// without such room (or with too little: the record is native) gets a heap
// record per set-up. A shape whose format the device does not take as a
// texture, or whose palette, info block or levels do not fit its blocks, is
// replaced by the built-in default shape "fail" (64 x 64 R5G6B5).
//
// Apply goes through per-stage caches (8 stages), so only changed states
// reach the device; ResetTextureStageCache forgets them whenever a target
// opens or the device is restored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/gpu/device.h"
#include "platform/ptr32.h"
#include "platform/shape.h"

namespace VORN {

// Values of the TAR's words.
enum ClampMode : int32_t { CM_WRAP = 1, CM_MIRROR = 2, CM_CLAMP = 3, CM_BORDER = 4, CM_MIRRORONCE = 5 };
enum FilterMode : int32_t {
  FM_QUINCUNX = -1,  // not on this platform
  FM_POINT = 1,
  FM_BILINEAR = 2,
  FM_ANISOTROPIC = 3,
  FM_GAUSSIANCUBIC = 5,
};
enum MipMapMode : int32_t { MMM_OFF = 0, MMM_NEAREST = 1, MMM_LINEAR = 2 };

struct TARPrivate {
  uint32_t refs;
  uint32_t width, height, levels, bpp, format;
  gpu::Texture* texture;
  gpu::Unknown* second;  // released with the texture
  int32_t palette;       // -1: none
  const NuvelShape::Shape* shape;
  const uint8_t* paletteData;  // 256 ARGB words
  const uint8_t* pixels;
  uint32_t flags;   // TARPRIVATE_*
  uint32_t* pitch;  // one word per level
};
enum : uint32_t { TARPRIVATE_INITIALISED = 1, TARPRIVATE_HEAP = 2 };

// Bytes of info-block data a shape needs for its embedded record: the
// marker, padding to the record's alignment, the record.
constexpr uint32_t kTarInfoOffset = 8;
constexpr uint32_t kTarInfoBytes = kTarInfoOffset + sizeof(TARPrivate);
// What shapetool --tar-info gives every shape (room to spare).
constexpr uint32_t kTarInfoRoom = 128;
static_assert(kTarInfoBytes <= kTarInfoRoom);

class TAR {
 public:
  // The defaults and a heap record of its own without a texture.
  TAR();
  // The defaults and the shape's record (null or unusable: the default
  // shape), one reference taken.
  explicit TAR(const NuvelShape::Shape* shape);

  // Drops the old record and sets up the new shape's (null: the default
  // shape); false when the texture cannot be created.
  bool SetShape(const NuvelShape::Shape* shape);
  // Drops one reference; at 0 the record's texture is unbound from the
  // TAR's stage when bound there and released, and a heap record freed.
  void Release();
  // A TAR allocated through the hook whose own heap record is set up from
  // the shape (the font layer's textures); null without memory.
  static TAR* CreateFromShape(const NuvelShape::Shape* shape);
  bool SetStage(uint32_t stage);
  const NuvelShape::Shape* GetShape() const;
  // The shape's pixels (and palette, with a new palette number) loaded
  // again: the shape was redrawn.
  void Refresh();
  // The texture, palette and stage states, each against its stage's cache.
  void Apply() const;

  // A copy of another TAR's settings and record, with a reference of its own.
  void CopyFrom(const TAR& other);

  TARPrivate* Private() const { return shared.get(); }

  int32_t stage;
  int32_t clamp;  // as last given for all axes
  int32_t addressU, addressV, addressW;
  int32_t maxAnisotropy;
  int32_t filter;
  float lodBias;
  int32_t mipMode;
  Ptr32<TARPrivate> shared;
  Ptr32<TAR> settings;  // the TAR itself
  uint32_t spare;

 private:
  void Defaults();
};
static_assert(sizeof(TAR) == 48);
static_assert(offsetof(TAR, lodBias) == 28 && offsetof(TAR, mipMode) == 32 && offsetof(TAR, shared) == 36);

// Shape type (low 7 bits of the type byte) to device format; bit 31 set when
// the shape is stored swizzled (flag 0x2000); 0 for other types.
uint32_t TextureFormatOfShape(const NuvelShape::Shape* shape);
// The font layer's reverse: device format to shape type, 0 for others.
int ShapeTypeOfFormat(uint32_t format);
// Whether the capability record lists the format as a texture format.
bool IsTextureFormatSupported(uint32_t format);

// The built-in default shape "fail" and the shape file that holds it.
const NuvelShape::Shape* DefaultShape();
const NuvelShape::ShapeFile* DefaultShapeFile();
size_t DefaultShapeFileBytes();

// Why the shape cannot be made into a texture, or null when it can. With
// `bytes` (not 0) every block must lie inside them as well; without, each
// block is bounded by the next block of its chain.
const char* TextureShapeFault(const NuvelShape::Shape* shape, size_t bytes);
// Where the shape's palette block keeps its 256 ARGB words; null without
// one.
const uint8_t* ShapePaletteWords(const NuvelShape::Shape* shape);

// Forgets every stage's cached texture (none), LOD bias (0.0) and states.
void ResetTextureStageCache();
// The texture the stage's cache holds (null: none).
gpu::Texture* CachedStageTexture(uint32_t stage);
// Unbinds every stage whose cache holds a texture; all caches become 0.
void UnbindTextureStages();

// Shape names of loaded objects: "shape_" + up to four characters, from the
// symbol pool, then the loader's hook, else the default shape.
using ShapeLoaderHook = void* (*)(void* loader, const char* name, const char* type);
void SetShapeLoaderHook(ShapeLoaderHook hook);
const NuvelShape::Shape* ResolveShapeName(const char* fourChars, void* loader);

}  // namespace VORN

namespace Constructors {
// The loader's constructor of "VORN::TAR" objects: bytes 4..7 a shape name,
// word 7 the U and word 8 the V wrap flag (0 clamp, 1 wrap).
void TARConstructor(void* object, void* loader, const char* symbol);
void TARDestructor(void* object);
// The run-time constructor: the settings text's TARs, *count of them (null
// and 1 without a "SHAPENAME" item); *keep 1 with "UID".
void* RuntimeAllocTARConstructor(const char* text, void* loader, uint32_t* count, uint32_t* keep,
                                 const char* symbol);
void RuntimeAllocTARDestructor(void* object, uint32_t count);
}  // namespace Constructors
