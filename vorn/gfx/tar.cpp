/*
 * Turns shapes into device textures and binds them, with their sampling settings, to texture
 * stages. A shape is first checked and, if unusable, swapped for the built-in default; it then
 * gets a record, embedded in its info block or from the heap, and SetUpRecord creates and fills
 * the texture unless another TAR has already done so. Records are reference-counted, and the last
 * release gives back the texture, pitch table and palette number. Apply sends a TAR to the device
 * through g_stages, which mirrors what the device was last told, so code that changes stage state
 * directly must reset that cache.
 */
#include "vorn/gfx/tar.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "vorn/gfx/caps.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/symbols.h"

namespace VORN {

using NuvelShape::Shape;

namespace {

uint32_t Get32(const uint8_t* p) {
  // The top byte is widened first because a promoted int shifted left by 24 would run into the
  // sign bit from 0x80 up.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
const uint8_t* Bytes(const Shape* s) { return reinterpret_cast<const uint8_t*>(s); }

// ---------------------------------------------------------------------------
// Format tables.

struct TypeFormat {
  int type;
  uint32_t format;
};
constexpr TypeFormat kShapeFormats[] = {
    {SHAPE_DXT1, gpu::FMT_DXT1},    {SHAPE_DXT3, gpu::FMT_DXT3},     {SHAPE_DXT5, gpu::FMT_DXT5},
    {SHAPE_A8, gpu::FMT_A8},        {SHAPE_AL88, gpu::FMT_V8U8},     {SHAPE_4444, gpu::FMT_A4R4G4B4},
    {SHAPE_565, gpu::FMT_R5G6B5},   {SHAPE_P8, gpu::FMT_P8},         {SHAPE_8888, gpu::FMT_A8R8G8B8},
    {SHAPE_1555, gpu::FMT_A1R5G5B5}, {SHAPE_888, gpu::FMT_R8G8B8},
};
// Several formats share a shape type, so a round trip can change the format: X8R8G8B8 gives
// SHAPE_8888, which kShapeFormats turns into A8R8G8B8.
constexpr TypeFormat kFormatShapes[] = {
    {SHAPE_888, gpu::FMT_R8G8B8},   {SHAPE_8888, gpu::FMT_A8R8G8B8}, {SHAPE_8888, gpu::FMT_X8R8G8B8},
    {SHAPE_565, gpu::FMT_R5G6B5},   {SHAPE_1555, gpu::FMT_X1R5G5B5}, {SHAPE_1555, gpu::FMT_A1R5G5B5},
    {SHAPE_4444, gpu::FMT_A4R4G4B4}, {SHAPE_4444, gpu::FMT_X4R4G4B4}, {SHAPE_A8, gpu::FMT_A8},
    {SHAPE_P8, gpu::FMT_P8},        {SHAPE_AL88, gpu::FMT_V8U8},     {SHAPE_DXT1, gpu::FMT_DXT1},
    {SHAPE_DXT3, gpu::FMT_DXT3},    {SHAPE_DXT5, gpu::FMT_DXT5},
};

// ---------------------------------------------------------------------------
// The default shape: a shape file "SHPI" with one 64 x 64 R5G6B5 shape
// "fail", a magenta and black checker of 8-pixel squares.

constexpr size_t kDefaultSide = 64;
constexpr size_t kDefaultShapeAt = 32;
constexpr size_t kDefaultBytes = kDefaultShapeAt + 16 + kDefaultSide * kDefaultSide * 2;

constexpr std::array<uint8_t, kDefaultBytes> MakeDefaultShapeFile() {
  std::array<uint8_t, kDefaultBytes> f{};
  auto put32 = [&f](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'S', f[1] = 'H', f[2] = 'P', f[3] = 'I';
  put32(4, kDefaultBytes);
  put32(8, 1);
  f[16] = 'f', f[17] = 'a', f[18] = 'i', f[19] = 'l';
  put32(20, kDefaultShapeAt);
  uint8_t* s = f.data() + kDefaultShapeAt;
  s[0] = SHAPE_565;
  s[4] = kDefaultSide, s[6] = kDefaultSide;
  for (size_t y = 0; y < kDefaultSide; ++y) {
    for (size_t x = 0; x < kDefaultSide; ++x) {
      // Adding the column and row of the square alternates the colours: x = 8, y = 0 gives 1,
      // black, while x = 8, y = 8 gives 2, magenta.
      const uint16_t pixel = ((x / 8 + y / 8) % 2) ? 0x0000 : 0xF81F;
      const size_t at = kDefaultShapeAt + 16 + 2 * (y * kDefaultSide + x);
      f[at] = static_cast<uint8_t>(pixel), f[at + 1] = static_cast<uint8_t>(pixel >> 8);
    }
  }
  return f;
}

// constinit makes the data exist before any run-time initialiser, so static constructors can
// already use the default shape. The shape at 32 and its pixels at 48 keep the 16-byte alignment.
alignas(16) constinit const std::array<uint8_t, kDefaultBytes> kDefaultShapeFile = MakeDefaultShapeFile();

// ---------------------------------------------------------------------------
// Per-stage caches.

constexpr uint32_t kStages = 8;
struct StageCache {
  gpu::Texture* texture;
  int64_t addressU, addressV, addressW, maxAnisotropy, filter, mipMode;
  float lodBias;
};
// -1 differs from all the values Defaults gives a TAR, so the first Apply after a reset sends
// those states again. The null texture and the 0.0 bias are real values, not marks.
constexpr StageCache kUnknownStage = {nullptr, -1, -1, -1, -1, -1, -1, 0.0f};
StageCache g_stages[kStages] = {kUnknownStage, kUnknownStage, kUnknownStage, kUnknownStage,
                                kUnknownStage, kUnknownStage, kUnknownStage, kUnknownStage};

// ---------------------------------------------------------------------------
// Palette numbers: the device has PALETTE_COUNT of them. A record takes the
// next number after the last one given that no live record holds, so a
// number is never shared.

uint32_t g_paletteCounter = 0;
bool g_paletteHeld[gpu::PALETTE_COUNT] = {};

int32_t TakePaletteNumber() {
  for (uint32_t i = 0; i < gpu::PALETTE_COUNT; ++i) {
    // Counter 5 with number 5 held tries 5, then takes 6 and leaves the counter at 7. The modulo
    // also covers a counter that has just reached PALETTE_COUNT.
    const uint32_t n = (g_paletteCounter + i) % gpu::PALETTE_COUNT;
    if (!g_paletteHeld[n]) {
      g_paletteHeld[n] = true;
      g_paletteCounter = n + 1;
      return static_cast<int32_t>(n);
    }
  }
  Print(1, "VORN::TAR -- every texture palette is in use\n");
  return -1;
}

void GivePaletteNumber(int32_t n) {
  if (n >= 0 && n < static_cast<int32_t>(gpu::PALETTE_COUNT)) g_paletteHeld[n] = false;
}

void LoadPalette(int32_t number, const uint8_t* words) {
  gpu::Device* device = GetDevice();
  if (!device || number < 0 || !words) return;
  gpu::PaletteEntry entries[256];
  for (int i = 0; i < 256; ++i) {
    // An entry is red, green, blue, alpha: the word 0x80FF4020 becomes FF, 40, 20, 80.
    const uint32_t argb = Get32(words + 4 * i);
    entries[i] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
                  static_cast<uint8_t>(argb >> 24)};
  }
  device->SetPaletteEntries(static_cast<uint32_t>(number), entries);
}

// Embedded records of live TARs. A shape read from outside may already say
// "USED": only a record in this list is trusted, any other is set up afresh.
std::vector<TARPrivate*> g_liveSlots;

bool IsLiveSlot(const TARPrivate* record) {
  return std::find(g_liveSlots.begin(), g_liveSlots.end(), record) != g_liveSlots.end();
}

ShapeLoaderHook g_loaderHook = nullptr;

// ---------------------------------------------------------------------------
// Shape checks.

// Bytes from `p` to the end of its block: the next block of the chain, the
// caller's bound, or no limit.
size_t RoomInBlock(const Shape* block, const uint8_t* p, const uint8_t* end) {
  const uint8_t* limit = end;
  if (block->Next() > 0) limit = std::min(limit, Bytes(block) + block->Next());
  // A pointer past the limit counts as no room; the subtraction alone would wrap to a huge size.
  return p <= limit ? static_cast<size_t>(limit - p) : 0;
}

// The data of an image or palette block (16 bytes in, or at its stored
// offset), null when the offset leaves the block.
const uint8_t* BlockData(const Shape* block, const uint8_t* end) {
  if (!block->SelfRelative()) return RoomInBlock(block, Bytes(block), end) >= 16 ? Bytes(block) + 16 : nullptr;
  // The stored offset occupies bytes 16 to 19, so 20 bytes must exist before it is read.
  if (RoomInBlock(block, Bytes(block), end) < 20) return nullptr;
  const uint32_t offset = Get32(Bytes(block) + 16);
  // An offset equal to the room passes and yields a pointer with nothing behind it, so the size
  // needed is a separate check, as in ShapeFault.
  if (offset < 16 || offset > RoomInBlock(block, Bytes(block), end)) return nullptr;
  return Bytes(block) + offset;
}

// Starts with `first` itself. Offsets count from the current block and must be positive, so the
// walk only moves forward and cannot loop.
const Shape* FindBlock(const Shape* first, int type, const uint8_t* end) {
  for (const Shape* b = first; b;) {
    if (b->Type() == type) return b;
    const int32_t next = b->Next();
    if (next <= 0) return nullptr;
    // RoomInBlock is already capped by this offset, so the test is true exactly when the next
    // block would start past `end`.
    if (static_cast<size_t>(next) > RoomInBlock(b, Bytes(b), end)) return nullptr;
    b = reinterpret_cast<const Shape*>(Bytes(b) + next);
  }
  return nullptr;
}

// The highest address, so that RoomInBlock uses the chain's own bound. The last block of a chain
// then has practically unlimited room, and size checks on it pass.
const uint8_t* const kNoEnd = reinterpret_cast<const uint8_t*>(UINTPTR_MAX);

uint32_t LevelCount(const Shape* shape) { return (shape->Flags() >> 28) + 1; }

const char* ShapeFault(const Shape* shape, const uint8_t* end) {
  if (shape->Width() < 1 || shape->Height() < 1) return "width or height below 1";
  if (shape->Packed()) return "packed levels";
  const uint8_t* pixels = BlockData(shape, end);
  if (!pixels) return "level data offset outside the shape";
  size_t total = 0;
  for (uint32_t i = 0; i < LevelCount(shape); ++i) {
    // Each level halves both sides but not below 1: 16 x 4 with 4 levels sums 16 x 4, 8 x 2, 4 x 1
    // and 2 x 1.
    total += SHAPE_levelsize(shape->Type(), std::max(1, shape->Width() >> i), std::max(1, shape->Height() >> i));
  }
  if (total > RoomInBlock(shape, pixels, end)) return "more levels than pixel data";
  if (const Shape* palette = FindBlock(shape, SHAPEPAL_8888, end)) {
    if (palette->Width() < 256) return "palette of fewer than 256 entries";
    const uint8_t* words = BlockData(palette, end);
    if (!words || RoomInBlock(palette, words, end) < 1024) return "palette beyond its block";
  }
  if (const Shape* info = FindBlock(shape, SHAPEBLOCK_INFO, end)) {
    const uint8_t* b = Bytes(info);
    if (RoomInBlock(info, b, end) < 16) return "info block beyond the shape";
    if (b[6] & 0x10) {
      const uint32_t room = (b[4] | (b[5] << 8)) ? (b[4] | (b[5] << 8)) : 64;
      if (room > RoomInBlock(info, b + 16, end)) return "info block beyond the shape";
    }
  }
  return nullptr;
}

// The embedded record's place in the shape, null when it has no room.
TARPrivate* InfoSlot(const Shape* shape) {
  const Shape* info = FindBlock(shape, SHAPEBLOCK_INFO, kNoEnd);
  if (!info || !(info->bytes[6] & 0x10)) return nullptr;
  const uint32_t room = (info->bytes[4] | (info->bytes[5] << 8)) ? (info->bytes[4] | (info->bytes[5] << 8)) : 64;
  if (room < kTarInfoBytes) return nullptr;
  // The record is written through this pointer, so a shape with room for one must lie in writable
  // memory.
  uint8_t* data = const_cast<uint8_t*>(Bytes(info)) + 16;
  if (reinterpret_cast<uintptr_t>(data) % alignof(TARPrivate)) return nullptr;
  return reinterpret_cast<TARPrivate*>(data + kTarInfoOffset);
}

TARPrivate* NewHeapRecord() {
  void* block = Alloc(sizeof(TARPrivate), "TARPrivate");
  if (!block) return nullptr;
  auto* record = static_cast<TARPrivate*>(block);
  *record = TARPrivate{};
  // 0 is a valid palette number, so "none" has to be marked as -1. The reference count stays 0
  // until SetUpRecord takes the first reference.
  record->palette = -1;
  record->flags = TARPRIVATE_INITIALISED | TARPRIVATE_HEAP;
  return record;
}

// The shape's own record (marked and started the first time), else a new
// heap record.
TARPrivate* RecordFor(const Shape* shape) {
  TARPrivate* slot = InfoSlot(shape);
  if (!slot) return NewHeapRecord();
  uint8_t* marker = reinterpret_cast<uint8_t*>(slot) - kTarInfoOffset;
  // The marker alone is not enough: bytes copied along with an earlier record could hold a stale
  // texture pointer, which SetUpRecord would take for a finished texture. The list shows whether
  // the record was started here and is still in use.
  if (std::memcmp(marker, "USED", 4) != 0 || !IsLiveSlot(slot)) {
    std::memcpy(marker, "USED", 4);
    std::memset(marker + 4, 0, kTarInfoOffset - 4);
    *slot = TARPrivate{};
    slot->palette = -1;
    slot->flags = TARPRIVATE_INITIALISED;
    g_liveSlots.push_back(slot);
  }
  return slot;
}

// The shape itself, or the default shape when it is missing, not taken by
// the device, or does not fit its blocks (said once per shape).
const Shape* UsableShape(const Shape* shape) {
  if (!shape) return DefaultShape();
  if (const char* fault = ShapeFault(shape, kNoEnd)) {
    Print(1, "VORN::TAR -- shape refused (%s): drawn with the default shape\n", fault);
    return DefaultShape();
  }
  if (!IsTextureFormatSupported(TextureFormatOfShape(shape))) return DefaultShape();
  return shape;
}

void UploadLevels(TARPrivate* r) {
  for (uint32_t i = 0; i < r->levels; ++i) {
    gpu::Surface* surface = nullptr;
    if (gpu::Failed(r->texture->GetSurfaceLevel(i, &surface))) continue;
    gpu::LockedRect locked{};
    // The lock serves only to read the pitch and is undone before the level is loaded. If it
    // fails, the pitch already stored for this level is used.
    if (!gpu::Failed(surface->LockRect(&locked, nullptr, gpu::LOCK_READONLY | gpu::LOCK_NOSYSLOCK))) {
      r->pitch[i] = static_cast<uint32_t>(locked.pitch);
      surface->UnlockRect();
    }
    gpu::SurfaceDesc desc{};
    surface->GetDesc(&desc);
    const int type = r->shape->Type();
    const size_t bytes = SHAPE_levelsize(type, static_cast<int>(desc.width), static_cast<int>(desc.height));
    gpu::LoadSurfaceFromMemory(surface, SHAPE_levelpixels(r->shape, 0, 0, static_cast<int>(i)), bytes, r->format,
                               r->pitch[i], nullptr);
    surface->Release();
  }
}

// Steps 3 to 5 of a set-up: the texture when the record has none, then a
// reference. False when the texture could not be made.
bool SetUpRecord(TARPrivate* r, const Shape* shape) {
  bool made = true;
  // A record that already has its texture is shared as it stands: a second TAR on the same shape
  // costs one reference and no upload.
  if (!r->texture) {
    r->shape = shape;
    r->width = static_cast<uint32_t>(shape->Width());
    r->height = static_cast<uint32_t>(shape->Height());
    r->levels = LevelCount(shape);
    r->bpp = static_cast<uint32_t>(SHAPE_bpp(shape));
    r->format = TextureFormatOfShape(shape);
    // A pitch table or palette number may be left from an earlier attempt whose texture could not
    // be made; both are kept, so neither is taken twice.
    if (!r->pitch) {
      r->pitch = static_cast<uint32_t*>(Alloc(4 * r->levels, "TARPrivate::mShared.mpPitch"));
      if (r->pitch) std::memset(r->pitch, 0, 4 * r->levels);
    }
    r->paletteData = ShapePaletteWords(shape);
    if (r->paletteData && r->palette < 0) {
      r->palette = TakePaletteNumber();
      LoadPalette(r->palette, r->paletteData);
    }
    r->pixels = SHAPE_leveldata(shape);
    gpu::Device* device = GetDevice();
    made = false;
    if (device && r->pitch) {
      gpu::Texture* texture = nullptr;
      if (gpu::Failed(device->CreateTexture(r->width, r->height, r->levels, 0, r->format, gpu::POOL_MANAGED,
                                            &texture)) &&
          gpu::Failed(device->CreateTexture(r->width, r->height, r->levels, 0, r->format, gpu::POOL_SYSTEMMEM,
                                            &texture))) {
        texture = nullptr;
      }
      if (texture) {
        r->texture = texture;
        UploadLevels(r);
        made = true;
      }
    }
  }
  // Counted even when creation failed, because the caller keeps the record and releases it in the
  // same way.
  ++r->refs;
  return made;
}

// Drops one reference; at 0 the device objects go and a heap record is
// freed. `stage` is the releasing TAR's.
void DropRecord(TARPrivate* r, int32_t stage) {
  if (!r) return;
  // A record straight from TAR() has a count of 0. The guard keeps the unsigned count from
  // wrapping, and the record is still freed below.
  if (r->refs > 0) --r->refs;
  if (r->refs > 0) return;
  // The stage must let go before the texture is released. A stale pointer in the cache could equal
  // the address of a later texture, and Apply would then skip binding it.
  if (r->texture && stage >= 0 && stage < static_cast<int32_t>(kStages) && g_stages[stage].texture == r->texture) {
    if (gpu::Device* device = GetDevice()) device->SetTexture(static_cast<uint32_t>(stage), nullptr);
    g_stages[stage] = kUnknownStage;
  }
  if (r->texture) r->texture->Release();
  if (r->second) r->second->Release();
  r->texture = nullptr;
  r->second = nullptr;
  // Free is given the size that was allocated, so `levels` must not change while the table exists.
  Free(r->pitch, 4 * r->levels);
  r->pitch = nullptr;
  GivePaletteNumber(r->palette);
  r->palette = -1;
  if (r->flags & TARPRIVATE_HEAP) {
    Free(r, sizeof(TARPrivate));
  } else {
    // The memory belongs to the shape. Once off the list, the slot is started afresh by the next
    // RecordFor despite its "USED" marker.
    g_liveSlots.erase(std::remove(g_liveSlots.begin(), g_liveSlots.end(), r), g_liveSlots.end());
  }
}

}  // namespace

// ---------------------------------------------------------------------------

uint32_t TextureFormatOfShape(const Shape* shape) {
  if (!shape) return 0;
  const int type = shape->Type() & 0x7F;
  uint32_t format = 0;
  for (const TypeFormat& row : kShapeFormats) {
    if (row.type == type) format = row.format;
  }
  // IsTextureFormatSupported compares the whole word, so a swizzled shape is accepted only if the
  // capability list holds the format with bit 31 set.
  if (shape->Flags() & 0x2000) format |= 0x80000000u;
  return format;
}

int ShapeTypeOfFormat(uint32_t format) {
  for (const TypeFormat& row : kFormatShapes) {
    if (row.format == format) return row.type;
  }
  return 0;
}

bool IsTextureFormatSupported(uint32_t format) {
  if (format == 0) return false;
  const CapabilityRecord* caps = gCurrentCaps ? gCurrentCaps : GetDeviceCaps();
  if (!caps) return false;
  for (uint32_t f : caps->textureFormats) {
    if (f == format) return true;
  }
  return false;
}

const Shape* DefaultShape() { return reinterpret_cast<const Shape*>(kDefaultShapeFile.data() + kDefaultShapeAt); }
const NuvelShape::ShapeFile* DefaultShapeFile() {
  return reinterpret_cast<const NuvelShape::ShapeFile*>(kDefaultShapeFile.data());
}
size_t DefaultShapeFileBytes() { return kDefaultBytes; }

const char* TextureShapeFault(const Shape* shape, size_t bytes) {
  if (!shape) return "no shape";
  if (bytes) {
    const char* why = nullptr;
    if (!SHAPE_checkchain(shape, bytes, &why)) return why;
    return ShapeFault(shape, Bytes(shape) + bytes);
  }
  return ShapeFault(shape, kNoEnd);
}

const uint8_t* ShapePaletteWords(const Shape* shape) {
  const Shape* palette = shape ? FindBlock(shape, SHAPEPAL_8888, kNoEnd) : nullptr;
  return palette ? BlockData(palette, kNoEnd) : nullptr;
}

void ResetTextureStageCache() {
  for (StageCache& s : g_stages) s = kUnknownStage;
}

gpu::Texture* CachedStageTexture(uint32_t stage) { return stage < kStages ? g_stages[stage].texture : nullptr; }

void UnbindTextureStages() {
  gpu::Device* device = GetDevice();
  for (uint32_t i = 0; i < kStages; ++i) {
    if (g_stages[i].texture && device) device->SetTexture(i, nullptr);
    g_stages[i] = StageCache{nullptr, 0, 0, 0, 0, 0, 0, 0.0f};
  }
}

void SetShapeLoaderHook(ShapeLoaderHook hook) { g_loaderHook = hook; }

const Shape* ResolveShapeName(const char* fourChars, void* loader) {
  char name[11] = "shape_";
  // Stops at a null or after four characters: "ab" gives "shape_ab". The array's zero fill ends
  // the string, and four characters fill 10 of its 11 bytes.
  for (int i = 0; i < 4 && fourChars && fourChars[i]; ++i) name[6 + i] = fourChars[i];
  int found = 0;
  void* address = gSymbolPool.FindSymbol(name, &found);
  if (!found || !address) address = g_loaderHook ? g_loaderHook(loader, name, "SHAPE") : nullptr;
  return address ? static_cast<const Shape*>(address) : DefaultShape();
}

// ---------------------------------------------------------------------------
// TAR.

void TAR::Defaults() {
  stage = 0;
  clamp = addressU = addressV = addressW = CM_WRAP;
  maxAnisotropy = 1;
  filter = FM_BILINEAR;
  lodBias = 0.0f;
  mipMode = MMM_LINEAR;
  shared = nullptr;
  // Points at this object, so a byte copy has to set it again, as CopyFrom does.
  settings = this;
  spare = 0;
}

TAR::TAR() {
  Defaults();
  shared = NewHeapRecord();
}

TAR::TAR(const Shape* shape) {
  Defaults();
  const Shape* s = UsableShape(shape);
  TARPrivate* r = RecordFor(s);
  if (r) SetUpRecord(r, s);
  shared = r;
}

bool TAR::SetShape(const Shape* shape) {
  // The old record goes first. If this TAR held the last reference and gets the same shape again,
  // the texture is released and made anew from the current pixels.
  DropRecord(shared.get(), stage);
  shared = nullptr;
  const Shape* s = UsableShape(shape);
  TARPrivate* r = RecordFor(s);
  if (!r) return false;
  shared = r;
  return SetUpRecord(r, s);
}

void TAR::Release() {
  DropRecord(shared.get(), stage);
  shared = nullptr;
}

TAR* TAR::CreateFromShape(const Shape* shape) {
  void* block = Alloc(sizeof(TAR), "VORN::TAR");
  if (!block) return nullptr;
  TAR* tar = new (block) TAR();
  // TAR() has already made a heap record, so room in the shape's info block is not used and the
  // texture is not shared with other TARs of that shape.
  if (TARPrivate* r = tar->shared.get()) SetUpRecord(r, UsableShape(shape));
  return tar;
}

bool TAR::SetStage(uint32_t s) {
  // Any number is accepted; Apply ignores a TAR whose stage is outside 0 to 7.
  stage = static_cast<int32_t>(s);
  return true;
}

const Shape* TAR::GetShape() const { return shared ? shared->shape : nullptr; }

void TAR::Refresh() {
  TARPrivate* r = shared.get();
  if (!r || !r->shape) return;
  r->paletteData = ShapePaletteWords(r->shape);
  if (r->paletteData) {
    // Given back first, so that a number is free even when all were held. The search goes on after
    // the last number given, so the record usually moves to another one.
    GivePaletteNumber(r->palette);
    r->palette = TakePaletteNumber();
    LoadPalette(r->palette, r->paletteData);
  }
  if (r->texture && r->pitch) UploadLevels(r);
}

void TAR::CopyFrom(const TAR& other) {
  // Overwrites what this TAR held without dropping it, so the target must be raw memory or a TAR
  // without a record.
  std::memcpy(static_cast<void*>(this), &other, sizeof(TAR));
  settings = this;
  if (TARPrivate* r = shared.get()) ++r->refs;
}

void TAR::Apply() const {
  gpu::Device* device = GetDevice();
  if (!device || stage < 0 || stage >= static_cast<int32_t>(kStages)) return;
  const auto s = static_cast<uint32_t>(stage);
  StageCache& c = g_stages[s];
  const TARPrivate* r = shared.get();
  gpu::Texture* texture = r ? r->texture : nullptr;
  if (texture != c.texture) {
    device->SetTexture(s, texture);
    c.texture = texture;
  }
  // Sent on each call without a cache: the call names no stage, so the TAR of another stage may
  // have chosen a different palette since.
  if (r && r->palette >= 0) device->SetCurrentTexturePalette(static_cast<uint32_t>(r->palette));
  auto state = [&](int64_t& cached, uint32_t which, int32_t value) {
    if (cached == value) return;
    cached = value;
    device->SetTextureStageState(s, which, static_cast<uint32_t>(value));
  };
  state(c.addressU, gpu::TSS_ADDRESSU, addressU);
  state(c.addressV, gpu::TSS_ADDRESSV, addressV);
  state(c.addressW, gpu::TSS_ADDRESSW, addressW);
  state(c.maxAnisotropy, gpu::TSS_MAXANISOTROPY, maxAnisotropy);
  // One cached value stands for both device states, so they have to be set together.
  if (c.filter != filter) {
    c.filter = filter;
    device->SetTextureStageState(s, gpu::TSS_MAGFILTER, static_cast<uint32_t>(filter));
    device->SetTextureStageState(s, gpu::TSS_MINFILTER, static_cast<uint32_t>(filter));
  }
  state(c.mipMode, gpu::TSS_MIPFILTER, mipMode);
  // Compares bits, not values: 0.0 and -0.0 count as different, and a NaN matches itself. The
  // device gets the float's bit pattern, so 0.5 is sent as 0x3F000000.
  if (std::memcmp(&c.lodBias, &lodBias, sizeof(float)) != 0) {
    c.lodBias = lodBias;
    uint32_t bits = 0;
    std::memcpy(&bits, &lodBias, sizeof bits);
    device->SetTextureStageState(s, gpu::TSS_MIPMAPLODBIAS, bits);
  }
}

}  // namespace VORN
