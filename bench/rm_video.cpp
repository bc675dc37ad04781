// The scene renderer's full-screen video playback at 640x480 (GL on
// llvmpipe under Xvfb), on the data set's 640x480 clip with the clip's
// clock a thirtieth of a second a frame, so that every round of the play
// loop shows a new frame:
//   - the play loop: SGSM::VIDEO_play's frames (decode, convert, upload,
//     draw, the widescreen bars, present), per frame;
//   - the baseline: decoding alone, the stream player seeking frame after
//     frame without drawing.
// Ratio play / decoding, the play frame as a share of 1/60 s, and the
// allocations inside the play loop (from its first frame's end to its
// last's, after a first play in which the device makes its shaders; 0 is
// the contract).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/frame_bench.h"
#include "bench/summary.h"
#include "os/clock.h"
#include "os/testing/xvfb.h"
#include "os/window.h"
#include "platform/alloccount.h"
#include "platform/filedevice.h"
#include "platform/settings.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/video/video.h"
#include "vorn/av/streamplayer.h"
#include "vorn/gfx/memory.h"

namespace {

const std::string kClip = std::string(KIVO_BINARY_DIR) + "/data/movies/synth640.mad";
constexpr int kClipFrames = 90;

struct Rig {
  ostest::XvfbDisplay xvfb;
  std::string error;
  bool ready = false;
  os::FakeClock clock;
  os::Clock* previous = nullptr;

  bool Start() {
    if (!xvfb.Start(&error)) return false;
    os::ShutdownVideo();
    if (!os::InitVideo("x11")) return error = "no display opens", false;
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    SGR_setWindowed(1);
    SGR_setVideoMode(640, 480, 32, 32, 24, 1);
    SGR_init();
    if (!SGR_isInitialized()) return error = "no scene renderer", false;
    if (!FILESYS_isinitialized() && !FILESYS_init(0, 0, 0)) return error = "no file system", false;
    previous = os::SetClock(&clock);
    Settings_SetInt("OPTIONS/WIDESCREEN", 1);
    SGSM::VIDEO_setEnabled(1);
    return ready = true;
  }

  ~Rig() {
    if (previous) os::SetClock(previous);
    if (SGR_isInitialized()) SGR_shutdown();
    os::ShutdownVideo();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() { return framebench::StartedRig(g_rig, "rm video bench"); }

// The play loop's stop callback: the clip's clock a frame on, and the
// allocations counted from the first frame's end.
AllocCounts g_first{}, g_last{};
int g_calls = 0;
int CountFrame() {
  if (g_calls++ == 0) g_first = ALLOC_counts();
  g_last = ALLOC_counts();
  g_rig->clock.Advance(g_calls % 3 == 0 ? 34 : 33);
  return 0;
}

void BM_DecodeOnly(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  int64_t frames = 0;
  for (auto _ : state) {
    AV::StreamPlayer* player = SGSM::VIDEO_load(kClip.c_str(), false);
    MAD_FRAME* first = player->Update(1, 33);
    if (!first) return state.SkipWithError("the data set's clip gives no frame");
    CODEC* codec = player->Decoder()->codec;
    codec->ReleaseFrame(first);
    for (int k = 1; k < kClipFrames; ++k) {
      MAD_FRAME* frame = player->Seek(static_cast<float>(k));
      if (!frame) break;
      codec->ReleaseFrame(frame);
      ++frames;
    }
    SGSM::VIDEO_free(player);
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.SetItemsProcessed(frames);
}

void PlayOnce() {
  AV::StreamPlayer* player = SGSM::VIDEO_load(kClip.c_str(), false);
  g_calls = 0;
  SGSM::VIDEO_play(player, CountFrame, 0, 0xFF000000u);
  SGSM::VIDEO_free(player);
}

void BM_PlayLoop(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  // The device makes its shader for the textured quad at the first play.
  PlayOnce();
  int64_t frames = 0;
  double allocations = 0;
  for (auto _ : state) {
    PlayOnce();
    frames += SGSM::VIDEO_lastPlay().shown;
    allocations += framebench::AllocationsBetween(g_first, g_last);
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["allocations"] = allocations;
  state.SetItemsProcessed(frames);
}

BENCHMARK(BM_DecodeOnly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayLoop)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public framebench::PairingReporter {
 public:
  Reporter() : PairingReporter("DecodeOnly", "PlayLoop", 1, 1) {}

 private:
  // Whole-run time over the frames of every iteration; a run without frames
  // is left out.
  std::optional<double> PerFrame(const Run& run, bool /*isBaseline*/) const override {
    const double frames = framebench::Counter(run, "frames");
    if (frames <= 0) return std::nullopt;
    return run.GetAdjustedRealTime() / 1e3 * static_cast<double>(run.iterations) / frames;
  }

  void Report(const Run& run, double perFrame, double decode) override {
    benchsummary::Record("rm_video_play_frame_vs_decode", perFrame / decode, 30.0);
    std::printf("video play loop frame %.3f ms (%.2f of 1/60 s, %.0f allocations in the loop), decoding alone "
                "%.3f ms, ratio %.2f\n",
                perFrame * 1e3, perFrame * 60.0, framebench::Counter(run, "allocations"), decode * 1e3,
                perFrame / decode);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return framebench::RunBenchmarks<Reporter>(argc, argv, [] { delete g_rig; });
}
