// Device objects: surfaces, textures, vertex and index buffers.
//
// Every object is reference counted (AddRef / Release; created with one
// reference) and keeps its contents in memory of its own in the format the
// caller writes, whatever the back end does with them: a lock hands out that
// memory, an unlock tells the device which range or level changed, and the
// device uploads it (the GL device into its GL object). So MANAGED and
// SYSTEMMEM contents survive a reset, and P8 textures can be expanded again
// when the palette changes. An object released after its device is simply
// freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/gpu/codes.h"

namespace gpu {

class Device;
class Texture;

class Unknown {
 public:
  Unknown() = default;
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;
  virtual uint32_t AddRef() { return ++refs_; }
  // Drops one reference; the object goes at 0. Returns the references left.
  virtual uint32_t Release();
  // The device went first: the object keeps its contents, alone.
  virtual void Detach() {}

 protected:
  virtual ~Unknown() = default;

 private:
  uint32_t refs_ = 1;
};

// What a surface is.
enum class SurfaceKind : uint8_t { kLevel, kBackBuffer, kDepthStencil, kRenderTarget, kImage };

class Surface : public Unknown {
 public:
  // A texture level's references are its texture's.
  uint32_t AddRef() override;
  uint32_t Release() override;
  void Detach() override { device_ = nullptr; }
  Result GetDesc(SurfaceDesc* out) const;
  // Locks the whole surface or a rectangle of it. Out-of-surface, empty or
  // (block formats) not 4-aligned rectangles and a second lock are refused.
  // Reading the back buffer this way reads the picture drawn so far.
  Result LockRect(LockedRect* out, const Rect* rect, uint32_t flags);
  Result UnlockRect();
  // The texture whose level this is (null for other surfaces; no reference).
  Texture* Container() const { return texture_; }
  uint32_t Level() const { return level_; }
  SurfaceKind Kind() const { return kind_; }
  uint32_t Format() const { return format_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t Pitch() const { return pitch_; }
  uint8_t* Bits() { return bits_; }
  const uint8_t* Bits() const { return bits_; }
  size_t Bytes() const { return bytes_; }

  // Back-end name (a GL object) and use.
  uint32_t backendName = 0;

 protected:
  friend class Device;
  friend class Texture;
  Surface(Device* device, SurfaceKind kind, uint32_t format, uint32_t width, uint32_t height, uint32_t usage,
          uint32_t pool);
  ~Surface() override;
  bool Allocate();  // own storage (not a texture level)

  Device* device_;
  Texture* texture_ = nullptr;
  uint32_t level_ = 0;
  SurfaceKind kind_;
  uint32_t format_, width_, height_, usage_, pool_;
  uint32_t pitch_ = 0;
  uint8_t* bits_ = nullptr;
  size_t bytes_ = 0;
  std::vector<uint8_t> own_;
  bool locked_ = false;
  uint32_t lockFlags_ = 0;
};

class Texture : public Unknown {
 public:
  void Detach() override;
  uint32_t GetLevelCount() const { return static_cast<uint32_t>(levels_.size()); }
  Result GetLevelDesc(uint32_t level, SurfaceDesc* out) const;
  // The level's surface, with a reference for the caller.
  Result GetSurfaceLevel(uint32_t level, Surface** out);
  Result LockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags);
  Result UnlockRect(uint32_t level);
  uint32_t Format() const { return format_; }
  uint32_t Pool() const { return pool_; }
  Surface* LevelSurface(uint32_t level) const { return level < levels_.size() ? levels_[level] : nullptr; }

  // Back-end state: the GL name, which levels changed since the last upload,
  // and the palette generation a P8 texture was last expanded with.
  uint32_t backendName = 0;
  uint32_t dirtyLevels = 0;
  uint32_t paletteGeneration = 0;

 protected:
  friend class Device;
  friend class Surface;
  Texture(Device* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
          uint32_t pool);
  ~Texture() override;
  bool Allocate();
  void LevelUnlocked(uint32_t level);

  Device* device_;
  uint32_t width_, height_, usage_, format_, pool_;
  std::vector<uint8_t> storage_;
  std::vector<Surface*> levels_;
};

// Vertex and index buffers.
class Buffer : public Unknown {
 public:
  void Detach() override { device_ = nullptr; }
  // Locks `size` bytes from `offset` (size 0: to the end). DISCARD and
  // NOOVERWRITE (0x2000, 0x1000) tell the back end how to upload; a range
  // past the end, an unknown flag or a second lock is refused.
  Result Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags);
  // Uploads the locked range.
  Result Unlock();
  uint32_t Length() const { return length_; }
  uint32_t Usage() const { return usage_; }
  uint32_t Pool() const { return pool_; }
  const uint8_t* Data() const { return storage_.data(); }

  uint32_t backendName = 0;

 protected:
  friend class Device;
  Buffer(Device* device, uint32_t length, uint32_t usage, uint32_t pool, bool index);
  ~Buffer() override;

  Device* device_;
  uint32_t length_, usage_, pool_;
  bool index_;
  std::vector<uint8_t> storage_;
  bool locked_ = false;
  uint32_t lockOffset_ = 0, lockSize_ = 0, lockFlags_ = 0;
};

class VertexBuffer : public Buffer {
 public:
  Result GetDesc(VertexBufferDesc* out) const;
  uint32_t Fvf() const { return fvf_; }

 private:
  friend class Device;
  VertexBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool)
      : Buffer(device, length, usage, pool, false), fvf_(fvf) {}
  uint32_t fvf_;
};

class IndexBuffer : public Buffer {
 public:
  uint32_t Format() const { return FMT_INDEX16; }

 private:
  friend class Device;
  IndexBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t pool)
      : Buffer(device, length, usage, pool, true) {}
};

// Loads a whole level from memory (the shape upload): `src` holds rows of
// `srcFormat` `srcPitch` bytes apart, `srcBytes` in all (checked). The
// formats must be equal, or the destination A8R8G8B8 / X8R8G8B8 (then the
// source is expanded; P8 needs `palette`). No filtering and no colour key.
Result LoadSurfaceFromMemory(Surface* dst, const void* src, size_t srcBytes, uint32_t srcFormat,
                             uint32_t srcPitch, const PaletteEntry* palette);

}  // namespace gpu
