/*
 * Keeps the contents of surfaces, textures and buffers in system memory and hands them out through
 * locks. A lock remembers its flags, and unlocking a texture level or buffer that was not locked
 * read-only tells the device what changed. A texture owns its level surfaces, which point into its
 * single storage block and share its reference count. Objects report their end to the device
 * unless they have been detached from it.
 */
#include "os/gpu/resource.h"

#include <cstring>

#include "os/gpu/device.h"
#include "os/gpu/format.h"

namespace gpu {

uint32_t Unknown::Release() {
  // A count already at zero stays there, so an extra call on a living object neither wraps the
  // count nor deletes it.
  if (refs_ == 0) return 0;
  if (--refs_ == 0) {
    delete this;
    return 0;
  }
  return refs_;
}

// --- Surface

Surface::Surface(Device* device, SurfaceKind kind, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t usage, uint32_t pool)
    : device_(device), kind_(kind), format_(format), width_(width), height_(height), usage_(usage), pool_(pool) {}

Surface::~Surface() {
  // Level surfaces stay silent because their texture reports for them as a whole.
  if (device_ && kind_ != SurfaceKind::kLevel) device_->ObjectGone(this, pool_, false);
}

uint32_t Surface::AddRef() { return texture_ ? texture_->AddRef() : Unknown::AddRef(); }
// For a level this may drop the texture's last reference, which deletes the texture and this
// surface with it.
uint32_t Surface::Release() { return texture_ ? texture_->Release() : Unknown::Release(); }

bool Surface::Allocate() {
  if (!LevelPitch(format_, width_, &pitch_) || !LevelBytes(format_, width_, height_, &bytes_)) return false;
  own_.assign(bytes_, 0);
  bits_ = own_.data();
  return true;
}

Result Surface::GetDesc(SurfaceDesc* out) const {
  if (!out) return ERR_INVALIDCALL;
  *out = SurfaceDesc{format_, RTYPE_SURFACE, usage_, pool_, static_cast<uint32_t>(bytes_), 0, width_, height_};
  return OK;
}

Result Surface::LockRect(LockedRect* out, const Rect* rect, uint32_t flags) {
  // One lock at a time: a second one fails until UnlockRect, whatever its rectangle.
  if (!out || locked_ || !bits_) return ERR_INVALIDCALL;
  if (flags & ~(LOCK_READONLY | LOCK_NOSYSLOCK | LOCK_DISCARD | LOCK_NOOVERWRITE | 0x8u | 0x4000u)) {
    return ERR_INVALIDCALL;
  }
  FormatInfo info;
  GetFormatInfo(format_, &info);
  size_t offset = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        static_cast<uint32_t>(rect->right) > width_ || static_cast<uint32_t>(rect->bottom) > height_) {
      return ERR_INVALIDCALL;
    }
    if (info.blockBytes) {
      // Compressed formats are addressed in blocks of 4 by 4 pixels, so the left and top edges
      // must fall on a block. With 8-byte blocks and a pitch of 128, left 8 and top 4 give offset
      // 128 + 16 = 144.
      if ((rect->left | rect->top) & 3) return ERR_INVALIDCALL;
      offset = size_t(rect->top / 4) * pitch_ + size_t(rect->left / 4) * info.blockBytes;
    } else {
      offset = size_t(rect->top) * pitch_ + size_t(rect->left) * info.bytesPerPixel;
    }
  }
  // Comes after all the checks, so a refused lock does not reach the device, and before the caller
  // gets the pointer.
  if (device_ && kind_ != SurfaceKind::kLevel && kind_ != SurfaceKind::kImage) device_->DoReadSurface(this);
  locked_ = true;
  lockFlags_ = flags;
  out->pitch = static_cast<int32_t>(pitch_);
  out->bits = bits_ + offset;
  return OK;
}

Result Surface::UnlockRect() {
  if (!locked_) return ERR_INVALIDCALL;
  locked_ = false;
  // A read-only lock leaves the level's dirty bit alone and sends no notice to the device.
  if (texture_ && !(lockFlags_ & LOCK_READONLY)) texture_->LevelUnlocked(level_);
  return OK;
}

// --- Texture

Texture::Texture(Device* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                 uint32_t pool)
    : device_(device), width_(width), height_(height), usage_(usage), format_(format), pool_(pool) {
  levels_.reserve(levels);
  for (uint32_t i = 0; i < levels; ++i) {
    // Each level halves the one before and stops at 1: a 16 by 4 texture has levels 16x4, 8x2,
    // 4x1, 2x1 and 1x1.
    uint32_t w = width >> i, h = height >> i;
    Surface* s = new Surface(device, SurfaceKind::kLevel, format, w ? w : 1, h ? h : 1, usage, pool);
    s->texture_ = this;
    s->level_ = i;
    levels_.push_back(s);
  }
}

Texture::~Texture() {
  // The device is told first, while the levels still exist. They are then deleted directly,
  // because their Release would be passed on to the texture being destroyed.
  if (device_) device_->ObjectGone(this, pool_, true);
  for (Surface* s : levels_) {
    s->device_ = nullptr;
    s->texture_ = nullptr;
    delete s;
  }
}

// Cuts the link to the device for the texture and its levels alike; later unlocks and the
// destructor then skip their calls to it.
void Texture::Detach() {
  device_ = nullptr;
  for (Surface* s : levels_) s->device_ = nullptr;
}

// Works in two passes: sizes are summed first, so that storage_ has its final length before the
// levels take pointers into it. Resizing storage_ later would leave those pointers dangling.
bool Texture::Allocate() {
  size_t total = 0;
  for (Surface* s : levels_) {
    size_t bytes = 0;
    if (!LevelPitch(format_, s->width_, &s->pitch_) || !LevelBytes(format_, s->width_, s->height_, &bytes)) {
      return false;
    }
    s->bytes_ = bytes;
    total += bytes;
  }
  storage_.assign(total, 0);
  size_t at = 0;
  for (Surface* s : levels_) {
    s->bits_ = storage_.data() + at;
    at += s->bytes_;
  }
  // One bit a level, all dirty at the start: 3 levels give 7. The case for 32 is apart because
  // shifting a 32-bit value by 32 is undefined.
  dirtyLevels = levels_.size() >= 32 ? 0xFFFFFFFFu : (1u << levels_.size()) - 1;
  return true;
}

Result Texture::GetLevelDesc(uint32_t level, SurfaceDesc* out) const {
  if (level >= levels_.size()) return ERR_INVALIDCALL;
  return levels_[level]->GetDesc(out);
}

Result Texture::GetSurfaceLevel(uint32_t level, Surface** out) {
  if (!out || level >= levels_.size()) return ERR_INVALIDCALL;
  // A level surface lives as long as its texture: the reference the caller
  // takes is on the texture.
  AddRef();
  *out = levels_[level];
  return OK;
}

Result Texture::LockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags) {
  if (level >= levels_.size()) return ERR_INVALIDCALL;
  // The lock state lives in the level surface, so locking through the texture and through
  // GetSurfaceLevel exclude each other.
  return levels_[level]->LockRect(out, rect, flags);
}

Result Texture::UnlockRect(uint32_t level) {
  if (level >= levels_.size()) return ERR_INVALIDCALL;
  return levels_[level]->UnlockRect();
}

void Texture::LevelUnlocked(uint32_t level) {
  // The mask has room for levels 0 to 31; a higher level is still reported to the device below.
  if (level < 32) dirtyLevels |= 1u << level;
  if (device_) device_->DoTextureChanged(this, level);
}

// --- Buffers

Buffer::Buffer(Device* device, uint32_t length, uint32_t usage, uint32_t pool, bool index)
    : device_(device), length_(length), usage_(usage), pool_(pool), index_(index), storage_(length, 0) {}

Buffer::~Buffer() {
  if (device_) device_->ObjectGone(this, pool_, true);
}

Result Buffer::Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
  if (!data || locked_) return ERR_INVALIDCALL;
  if (flags & ~(LOCK_READONLY | LOCK_NOSYSLOCK | LOCK_NOOVERWRITE | LOCK_DISCARD | 0x8u)) return ERR_INVALIDCALL;
  if (offset > length_) return ERR_INVALIDCALL;
  // Size 0 means the rest of the buffer: length 100 and offset 40 give 60. An offset equal to the
  // length leaves nothing and is refused below. Testing the offset first keeps the subtraction
  // from wrapping.
  if (size == 0) size = length_ - offset;
  if (size > length_ - offset || size == 0) return ERR_INVALIDCALL;
  locked_ = true;
  lockOffset_ = offset;
  lockSize_ = size;
  lockFlags_ = flags;
  *data = storage_.data() + offset;
  return OK;
}

Result Buffer::Unlock() {
  if (!locked_) return ERR_INVALIDCALL;
  locked_ = false;
  // Passes on the locked range and flags, so the device can limit its update to those bytes.
  if (!(lockFlags_ & LOCK_READONLY) && device_) device_->DoBufferChanged(this, lockOffset_, lockSize_, lockFlags_);
  return OK;
}


Result VertexBuffer::GetDesc(VertexBufferDesc* out) const {
  if (!out) return ERR_INVALIDCALL;
  *out = VertexBufferDesc{FMT_UNKNOWN, RTYPE_VERTEXBUFFER, usage_, pool_, length_, fvf_};
  return OK;
}

// --- Loading

Result LoadSurfaceFromMemory(Surface* dst, const void* src, size_t srcBytes, uint32_t srcFormat, uint32_t srcPitch,
                             const PaletteEntry* palette) {
  // Equal formats are copied row by row without conversion; otherwise the source is expanded to
  // 32-bit colour, which only the two 8-bit-a-channel targets accept.
  if (!dst || !src || !dst->Bits()) return ERR_INVALIDCALL;
  const uint8_t* in = static_cast<const uint8_t*>(src);
  uint32_t width = dst->Width(), height = dst->Height();
  LockedRect locked;
  if (srcFormat == dst->Format()) {
    FormatInfo info;
    uint32_t rowBytes = 0;
    if (!GetFormatInfo(srcFormat, &info) || !LevelPitch(srcFormat, width, &rowBytes) || srcPitch < rowBytes) {
      return ERR_INVALIDCALL;
    }
    // Block formats store one row for every 4 lines, rounded up: height 5 takes 2 rows.
    uint32_t rows = info.blockBytes ? (height + 3) / 4 : height;
    // The last row needs no padding: 4 rows at pitch 16 with 12 bytes used need 60 bytes, not 64.
    // The product is taken in 64 bits so it cannot overflow.
    if (uint64_t{srcPitch} * (rows - 1) + rowBytes > srcBytes) return ERR_INVALIDCALL;
    Result r = dst->LockRect(&locked, nullptr, 0);
    if (Failed(r)) return r;
    for (uint32_t y = 0; y < rows; ++y) {
      std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t{y} * locked.pitch, in + size_t{y} * srcPitch, rowBytes);
    }
    return dst->UnlockRect();
  }
  if (dst->Format() != FMT_A8R8G8B8 && dst->Format() != FMT_X8R8G8B8) return ERR_INVALIDCALL;
  if (srcFormat == FMT_P8 && !palette) return ERR_INVALIDCALL;
  // Expanding into a separate array before the lock means a failed conversion leaves the
  // destination unlocked and unchanged.
  std::vector<uint32_t> pixels(size_t{width} * height);
  if (!ExpandToArgb(srcFormat, in, srcBytes, srcPitch, width, height, palette, pixels.data())) {
    return ERR_INVALIDCALL;
  }
  Result r = dst->LockRect(&locked, nullptr, 0);
  if (Failed(r)) return r;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(locked.bits) + size_t{y} * locked.pitch;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t v = pixels[size_t{y} * width + x];
      if (dst->Format() == FMT_X8R8G8B8) v |= 0xFF000000u;
      // Written byte by byte as blue, green, red, alpha, so the result does not depend on the
      // host's byte order.
      row[x * 4] = static_cast<uint8_t>(v), row[x * 4 + 1] = static_cast<uint8_t>(v >> 8);
      row[x * 4 + 2] = static_cast<uint8_t>(v >> 16), row[x * 4 + 3] = static_cast<uint8_t>(v >> 24);
    }
  }
  // The lock was writable, so for a texture level this also marks it dirty and notifies the
  // device.
  return dst->UnlockRect();
}

}  // namespace gpu
