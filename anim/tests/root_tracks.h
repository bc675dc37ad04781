// Hand-made root-motion tracks and clip sequences over them for the clip
// sequence and controller tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/animbank.h"

namespace roottrack {

using Animation::Bank::Clip;
using Animation::Bank::ClipSequence;
using Animation::Bank::Effect;
constexpr float kTau = 6.28318530717958647692f;

// A root-motion track keyed every two ticks (one stored frame) from a
// function of the controller time: (x, z, facing).
struct Track {
  template <typename F>
  Track(int ticks, F at) {
    const int keys = ticks / 2 + 1;
    words.assign((24 + 6 * keys + 3) / 4 + 1, 0);
    auto* p = reinterpret_cast<uint8_t*>(words.data());
    const float rate = 1.0f, scale = 0.01f;
    std::memcpy(p + 12, &rate, 4);
    std::memcpy(p + 16, &scale, 4);
    const uint16_t n = static_cast<uint16_t>(keys);
    std::memcpy(p + 20, &n, 2);
    for (int k = 0; k < keys; ++k) {
      float x, z, facing;
      at(2.0f * k, &x, &z, &facing);
      const int16_t xs = static_cast<int16_t>(std::lround(x / scale)), zs = static_cast<int16_t>(std::lround(z / scale));
      facing -= std::floor(facing);
      const uint16_t f = static_cast<uint16_t>(std::lround(facing * 65535) % 65535);
      std::memcpy(p + 24 + 4 * k, &xs, 2);
      std::memcpy(p + 26 + 4 * k, &zs, 2);
      std::memcpy(p + 24 + 4 * keys + 2 * k, &f, 2);
    }
  }
  const void* P() const { return words.data(); }
  std::vector<uint32_t> words;
};

// Speed 2 a tick along a heading that turns evenly by a quarter over 40
// ticks (the chord of the path so far points half as far round).
inline const Track& Turning() {
  static const Track t(40, [](float tick, float* x, float* z, float* facing) {
    const float d = 2.0f * tick, a = 0.125f * tick / 40.0f;
    *x = d * std::sin(kTau * a);
    *z = -d * std::cos(kTau * a);
    *facing = 0.25f * tick / 40.0f;
  });
  return t;
}

// Straight ahead at 1.5 a tick, half a unit to the side every tick.
inline const Track& Drifting() {
  static const Track t(60, [](float tick, float* x, float* z, float* facing) {
    *x = 0.5f * tick;
    *z = -1.5f * tick;
    *facing = 0.0f;
  });
  return t;
}

inline Clip MakeClip(int16_t start, int16_t leadIn, int16_t length, int16_t overlap, const void* track) {
  Clip c;
  c.start = start;
  c.leadIn = leadIn;
  c.length = length;
  c.inPoint = 0;
  c.outPoint = length;
  c.overlap = overlap;
  c.rate = 1.0f;
  c.rootTrack = track;
  c.curve = 3;
  return c;
}

inline ClipSequence MakeSequence(const Clip* clips, int count, const Effect* effects = nullptr, int effectCount = 0) {
  ClipSequence s;
  s.clips = clips;
  s.clipCount = static_cast<uint8_t>(count);
  s.effects = effects;
  s.effectCount = static_cast<uint8_t>(effectCount);
  return s;
}

}  // namespace roottrack
