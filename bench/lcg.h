// The benchmarks' scene generator: the classic LCG (x * 214013 + 2531011,
// 15 bits), so every run lays out the same scene.
#pragma once

#include <cstdint>

class Lcg {
 public:
  explicit Lcg(uint32_t seed = 2005) : x_(seed) {}
  float Range(float lo, float hi) {
    x_ = x_ * 214013u + 2531011u;
    return lo + (hi - lo) * static_cast<float>((x_ >> 16) & 0x7FFF) / 32767.0f;
  }

 private:
  uint32_t x_;
};
