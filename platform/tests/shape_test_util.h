// Helpers shared by the shape, pixel and conversion tests.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "platform/shape.h"

namespace shapetest {

using NuvelShape::Shape;

// The bytes of a block and of what follows it.
inline uint8_t* Raw(const Shape* s) { return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(s)); }

// Records the fatal errors raised while it lives; the failing call returns.
class FatalRecorder {
 public:
  FatalRecorder() { previous_ = ERROR_sethook(Hook); }
  ~FatalRecorder() { ERROR_sethook(previous_); }
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> m;
    return m;
  }

 private:
  static int Hook(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Messages().push_back(text);
    return 0;
  }
  ErrorHookFn previous_;
};

// Host callbacks that record every allocation (name, size, alignment,
// offset, flags) and release, over the default C-library blocks.
struct Allocation {
  std::string name;
  size_t size;
  int alignment, offset, flags;
};

class HookRecorder {
 public:
  HookRecorder() {
    Allocs().clear();
    Released().clear();
    SHAPE_sethooks(Alloc, AllocAligned, Release);
  }
  ~HookRecorder() { SHAPE_sethooks(nullptr, nullptr, nullptr); }
  static std::vector<Allocation>& Allocs() {
    static std::vector<Allocation> a;
    return a;
  }
  static std::vector<int>& Released() {  // type byte seen at release
    static std::vector<int> r;
    return r;
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> n;
    for (const auto& a : Allocs()) n.push_back(a.name);
    return n;
  }

 private:
  static void* Alloc(const char* name, size_t size, int flags) {
    return AllocAligned(name, size, 16, 0, flags);
  }
  static void* AllocAligned(const char* name, size_t size, int alignment, int offset, int flags) {
    Allocs().push_back({name ? name : "(null)", size, alignment, offset, flags});
    SHAPE_sethooks(nullptr, nullptr, nullptr);
    void* p = SHAPE_hostallocaligned(name, size, alignment, offset, flags);
    SHAPE_sethooks(Alloc, AllocAligned, Release);
    return p;
  }
  static void Release(void* block) {
    Released().push_back(static_cast<Shape*>(block)->Type());
    SHAPE_sethooks(nullptr, nullptr, nullptr);
    SHAPE_hostrelease(block);
    SHAPE_sethooks(Alloc, AllocAligned, Release);
  }
};

// A shape released at the end of the scope.
struct Owned {
  Shape* s = nullptr;
  Owned() = default;
  explicit Owned(Shape* shape) : s(shape) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { SHAPE_free(s); }
  Shape* operator->() const { return s; }
  Shape* get() const { return s; }
};

// Fills level `level` of a shape with a deterministic pattern through
// SHAPE_setpixel.
inline void Pattern(Shape* s, int level, uint32_t seed) {
  const int w = std::max(1, s->Width() >> level), h = std::max(1, s->Height() >> level);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 214013 + 2531011;
      SHAPE_setpixel(s, x, y, level, seed ^ (seed >> 13) ^ static_cast<uint32_t>(x * 7 + y * 131));
    }
}

// Appends a block to a chain laid out in a byte buffer at the next 16-byte
// boundary, linking it from the block at `previous`. Returns its offset.
inline size_t AppendBlock(std::vector<uint8_t>* buf, size_t previous, const std::vector<uint8_t>& block) {
  size_t at = buf->empty() ? 0 : (buf->size() + 15) & ~size_t{15};
  buf->resize(at + block.size());
  std::memcpy(buf->data() + at, block.data(), block.size());
  if (at != 0) reinterpret_cast<Shape*>(buf->data() + previous)->SetNext(static_cast<int32_t>(at - previous));
  return at;
}

// A shape file holding the given shapes (each a whole chain), each at a
// 16-byte boundary; the file ends with the last shape's last block.
inline std::vector<uint8_t> MakeShapeFile(const std::vector<const Shape*>& shapes) {
  std::vector<uint8_t> f(16 + 8 * shapes.size(), 0);
  std::memcpy(f.data(), "SHPI", 4);
  f[8] = static_cast<uint8_t>(shapes.size());
  for (size_t i = 0; i < shapes.size(); ++i) {
    const size_t at = (f.size() + 15) & ~size_t{15};
    const size_t size = SHAPE_chainsize(shapes[i]);
    f.resize(at + size);
    SHAPE_copychain(f.data() + at, shapes[i]);
    std::memcpy(f.data() + 16 + 8 * i, "shp", 3);
    f[16 + 8 * i + 3] = static_cast<uint8_t>('0' + i);
    for (int b = 0; b < 4; ++b) f[16 + 8 * i + 4 + b] = static_cast<uint8_t>(at >> (8 * b));
  }
  const uint32_t total = static_cast<uint32_t>(f.size());
  for (int b = 0; b < 4; ++b) f[4 + b] = static_cast<uint8_t>(total >> (8 * b));
  return f;
}

}  // namespace shapetest
