// Shapes for the texture tests, built block by block on the game heap
// (below 2 GiB, as loaded shapes are): an image block of any type with its
// levels, then optionally a '*' palette and an info block.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "platform/shape.h"

struct ShapeLayout {
  int type;
  int width, height;
  int levels = 1;
  int paletteEntries = 0;  // a '*' block when not 0
  int infoRoom = 0;        // an info block of that much room when not 0
  uint8_t fill = 0x5A;     // every pixel byte of level 0
};

inline std::vector<uint8_t> BuildShapeBytes(const ShapeLayout& layout) {
  auto put32 = [](uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  size_t levelBytes = 0;
  for (int i = 0; i < layout.levels; ++i) {
    const int w = layout.width >> i > 0 ? layout.width >> i : 1, h = layout.height >> i > 0 ? layout.height >> i : 1;
    levelBytes += SHAPE_levelsize(layout.type, w, h);
  }
  std::vector<uint8_t> b(16 + levelBytes, 0);
  b[0] = static_cast<uint8_t>(layout.type);
  b[4] = static_cast<uint8_t>(layout.width), b[5] = static_cast<uint8_t>(layout.width >> 8);
  b[6] = static_cast<uint8_t>(layout.height), b[7] = static_cast<uint8_t>(layout.height >> 8);
  b[15] = static_cast<uint8_t>((layout.levels - 1) << 4);
  std::memset(b.data() + 16, layout.fill, levelBytes);
  size_t last = 0;
  auto link = [&](size_t bytes) {
    const size_t at = (b.size() + 15) & ~size_t{15};
    const size_t offset = at - last;
    b[last + 1] = static_cast<uint8_t>(offset), b[last + 2] = static_cast<uint8_t>(offset >> 8);
    b[last + 3] = static_cast<uint8_t>(offset >> 16);
    b.resize(at + bytes, 0);
    last = at;
    return at;
  };
  if (layout.paletteEntries) {
    const size_t at = link(16 + 4 * size_t(layout.paletteEntries));
    b[at] = SHAPEPAL_8888;
    b[at + 4] = static_cast<uint8_t>(layout.paletteEntries), b[at + 5] = static_cast<uint8_t>(layout.paletteEntries >> 8);
    b[at + 6] = 1;
    for (int i = 0; i < layout.paletteEntries; ++i) put32(&b[at + 16 + 4 * i], 0xFF000000u | (i << 16) | (255 - i));
  }
  if (layout.infoRoom) {
    const size_t at = link(16 + size_t(layout.infoRoom));
    b[at] = SHAPEBLOCK_INFO;
    b[at + 4] = static_cast<uint8_t>(layout.infoRoom), b[at + 5] = static_cast<uint8_t>(layout.infoRoom >> 8);
    b[at + 6] = 0x10;
  }
  return b;
}

// A shape's bytes on the game heap, 16-byte aligned.
class HeapShape {
 public:
  explicit HeapShape(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
    data_ = static_cast<uint8_t*>(MEM_allocaligned("texture test shape", bytes.size(), 16, 0, 0));
    std::memcpy(data_, bytes.data(), bytes.size());
  }
  explicit HeapShape(const ShapeLayout& layout) : HeapShape(BuildShapeBytes(layout)) {}
  ~HeapShape() { MEM_free(data_); }
  HeapShape(const HeapShape&) = delete;
  HeapShape& operator=(const HeapShape&) = delete;
  NuvelShape::Shape* get() const { return reinterpret_cast<NuvelShape::Shape*>(data_); }
  uint8_t* bytes() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_;
  size_t size_;
};
