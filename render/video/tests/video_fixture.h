// Clips on disk for the video playback's tests, made by the data set's
// encoder (the synthetic picture: colour bars, a ball, the frame number),
// and a fake clock the stop callback moves a sixtieth of a second a frame.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "os/clock.h"
#include "platform/filedevice.h"
#include "tools/madenc/encoder.h"
#include "tools/madenc/muxer.h"
#include "tools/madenc/synth.h"

namespace videotest {

// Writes a silent clip of `frames` frames at 30 a second; its path.
inline std::string WriteClip(int width, int height, int frames, const std::string& name) {
  madenc::EncoderOptions e;
  e.keyInterval = 15;
  e.pattern = "me";
  e.period = madenc::PeriodOfRate(30.0);
  madenc::Encoder encoder(width, height, e);
  std::vector<std::vector<uint8_t>> chunks;
  for (int k = 0; k < frames; ++k) {
    const std::vector<uint32_t> argb = madenc::SynthFrame(width, height, k, frames);
    chunks.push_back(encoder.Encode(madenc::PictureFromArgb(width, height, argb.data())));
  }
  const std::vector<uint8_t> clip = madenc::Mux(chunks, e.period, nullptr);
  const std::string path = ::testing::TempDir() + name + "_" + std::to_string(getpid()) + ".mad";
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr) << path;
  if (f) {
    std::fwrite(clip.data(), 1, clip.size(), f);
    std::fclose(f);
  }
  return path;
}

// The player's time base for a test: a sixtieth of a second each time the
// stop callback runs.
struct FrameClock {
  os::FakeClock clock;
  os::Clock* previous = nullptr;
  int calls = 0;
  int stopAfter = -1;  // the call that stops (-1: never)
  void Install() {
    previous = os::SetClock(&clock);
    if (!FILESYS_isinitialized()) ASSERT_TRUE(FILESYS_init(0, 0, 0));
  }
  void Remove() { os::SetClock(previous); }
};
inline FrameClock* g_clock = nullptr;
inline int StopCallback() {
  ++g_clock->calls;
  g_clock->clock.Advance(17);
  return g_clock->stopAfter >= 0 && g_clock->calls >= g_clock->stopAfter ? 1 : 0;
}

}  // namespace videotest
