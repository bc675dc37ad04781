// The audio output devices: the silent device's cursor follows its clock,
// the capture device writes what its cursor passes to a WAV file, and the
// SDL2 device plays the ring on SDL's dummy driver.
#include "os/audio_out.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "os/clock.h"

namespace {

// The top byte is cast before its shift, because a byte of 0x80 or more moved up 24 bits would
// overflow int. The bytes 44 AC 00 00 give 0xAC44, which is 44100.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

TEST(AudioOutput, SilentCursorFollowsItsClockAndTheRingWraps) {
  os::FakeClock clock;
  auto out = os::CreateSilentAudioOutput(&clock);
  os::AudioOutputProbe probe;
  EXPECT_EQ(out->Probe(&probe), os::AUDIOOUT_OK);
  EXPECT_EQ(probe.mostChannels, 2);
  EXPECT_EQ(probe.rate, 44100);
  EXPECT_EQ(probe.hardwareBuffers, 0);
  // Three channels are refused, and the same object must still open with four afterwards.
  EXPECT_EQ(out->Open(22050, 3, 11024), os::AUDIOOUT_ERR_FAILED);
  ASSERT_EQ(out->Open(22050, 4, 11024), os::AUDIOOUT_OK);
  os::AudioSpan spans[2];
  int count = 0;
  // One frame more than the ring holds cannot be locked, and the refusal is a plain false.
  EXPECT_FALSE(out->Lock(0, 11025, spans, &count));
  // From frame 11000 only 24 frames remain before the end at 11024, so the other 76 come from the
  // start of the ring as a second span.
  ASSERT_TRUE(out->Lock(11000, 100, spans, &count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(spans[0].frames, 24u);
  EXPECT_EQ(spans[1].frames, 76u);
  EXPECT_EQ(spans[1].data + 11000 * 8, spans[0].data);  // 8-byte frames of four channels
  // Stopped, the cursor stands; playing, it follows the clock.
  clock.SleepMs(50);
  // The 50 ms that passed before PlayLooping must not count towards the cursor later on.
  EXPECT_EQ(out->PlayCursorFrames(), 0u);
  EXPECT_FALSE(out->Status().playing);
  ASSERT_EQ(out->PlayLooping(), os::AUDIOOUT_OK);
  EXPECT_TRUE(out->Status().playing);
  clock.SleepMs(100);
  EXPECT_EQ(out->PlayCursorFrames(), 2205u);
  clock.SleepMs(400);
  // After 500 ms 11025 frames have played, one more than the ring holds, so the cursor stands at
  // 1.
  EXPECT_EQ(out->PlayCursorFrames(), (22050u / 2u) % 11024u);
  out->Stop();
  clock.SleepMs(100);
  EXPECT_EQ(out->PlayCursorFrames(), (22050u / 2u) % 11024u);
  out->Close();
  EXPECT_FALSE(out->Lock(0, 16, spans, &count));
}

// A writer keeps a 1 kHz tone 40 ms ahead of the cursor for two seconds in
// 10 ms passes: the file holds every frame the cursor passed, the tone's
// samples exactly once the first lead was written, and no gap.
TEST(AudioOutput, CaptureWritesEveryFrameItsCursorPasses) {
  // mkstemp writes the unique name into this array, so it cannot be a pointer to a literal. Only
  // the name is kept; the device gets the path, not the descriptor.
  char path[] = "/tmp/kivo-capture-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  os::FakeClock clock;
  const int rate = 22050;
  const uint32_t ringFrames = 11024;
  auto out = os::CreateCaptureAudioOutput(path, &clock);
  ASSERT_EQ(out->Open(rate, 2, ringFrames), os::AUDIOOUT_OK);
  // The tone is a function of the absolute frame number, so the writer and the final check compute
  // the same sample without sharing any state.
  auto tone = [rate](uint64_t frame) {
    return static_cast<int16_t>(std::lrint(8000.0 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(frame) / rate)));
  };
  uint64_t written = 0;
  // 22050 * 40 / 1000 is 882 frames.
  const uint32_t lead = static_cast<uint32_t>(rate * 40 / 1000);
  // Both written and upTo count frames since the start and never wrap; only the position handed to
  // Lock is reduced to the ring. A failed ASSERT in here leaves just the lambda, not the test.
  auto fill = [&](uint64_t upTo) {
    while (written < upTo) {
      os::AudioSpan spans[2];
      int count = 0;
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(upTo - written, 512));
      ASSERT_TRUE(out->Lock(static_cast<uint32_t>(written % ringFrames), n, spans, &count));
      uint64_t f = written;
      // f runs on from the first span into the second, so the tone keeps its phase where the ring
      // wraps.
      for (int s = 0; s < count; ++s)
        for (uint32_t i = 0; i < spans[s].frames; ++i, ++f) {
          const int16_t v = tone(f);
          std::memcpy(spans[s].data + 4 * i, &v, 2);
          std::memcpy(spans[s].data + 4 * i + 2, &v, 2);
        }
      out->Unlock();
      written += n;
    }
  };
  // The lead goes in before playback starts, otherwise the first frames captured would not be the
  // tone.
  fill(lead);
  ASSERT_EQ(out->PlayLooping(), os::AUDIOOUT_OK);
  uint64_t passed = 0;
  for (int pass = 0; pass < 200; ++pass) {
    clock.SleepMs(10);
    const uint32_t cursor = out->PlayCursorFrames();
    // Worked out from the whole elapsed time, since 10 ms is 220.5 frames: the first pass gives
    // 220, the second 441. Adding 220 per pass would drift from the cursor. The last pass gives
    // 44100, or position 4 after four turns of the ring.
    passed = static_cast<uint64_t>(pass + 1) * 10u * rate / 1000u;
    ASSERT_EQ(cursor, passed % ringFrames);
    fill(passed + lead);
  }
  out->Close();

  FILE* f = std::fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  // The expected file is 44 + 44100 * 4 = 176444 bytes, so one read into 1 MiB takes it whole.
  std::vector<uint8_t> bytes(1 << 20);
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::remove(path);
  ASSERT_GE(n, 44u);
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  // In the plain 44-byte WAV header the channel count is at offset 22, the sample rate at 24 and
  // the data size at 40.
  EXPECT_EQ(Le32(bytes.data() + 24), static_cast<uint32_t>(rate));
  EXPECT_EQ(bytes[22], 2);
  const uint32_t data = Le32(bytes.data() + 40);
  // The 882 frames written ahead but not yet passed by the cursor must not be in the file.
  EXPECT_EQ(data, passed * 4);
  ASSERT_EQ(n, 44u + data);
  for (uint64_t i = 0; i < passed; ++i) {
    int16_t left, right;
    std::memcpy(&left, bytes.data() + 44 + 4 * i, 2);
    std::memcpy(&right, bytes.data() + 46 + 4 * i, 2);
    ASSERT_EQ(left, tone(i)) << i;
    ASSERT_EQ(right, tone(i)) << i;
  }
}

TEST(AudioOutput, SdlDevicePlaysTheRingOnTheDummyDriver) {
  // SDL reads this variable when it picks its audio driver, so it has to be set before the device
  // opens.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto out = os::CreateSdlAudioOutput();
  const int opened = out->Open(22050, 2, 11024);
  if (opened != os::AUDIOOUT_OK) GTEST_SKIP() << "SDL's dummy audio driver does not open here (" << opened << ")";
  ASSERT_EQ(out->PlayLooping(), os::AUDIOOUT_OK);
  EXPECT_TRUE(out->Status().playing);
  EXPECT_FALSE(out->Status().lost);
  const uint32_t start = out->PlayCursorFrames();
  uint32_t now = start;
  // This device runs in real time, so the cursor is polled for about two seconds at most, and the
  // loop ends at the first movement.
  for (int i = 0; i < 200 && now == start; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    now = out->PlayCursorFrames();
  }
  EXPECT_NE(now, start);
  EXPECT_LT(now, 11024u);
  out->Stop();
  out->Close();
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
