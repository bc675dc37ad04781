// The video player's frame costs at 640x480, as shares of the 1/60 s budget
// measured in the same run:
//   - YUV to 32-bit and to 16-bit (1-5-5-5, 5-6-5) conversion of a frame of
//     the synthetic clip, each against a memcpy of its output (the
//     baseline, timed in the same loop);
//   - decode (a predicted frame), convert and draw together through the GL
//     back end (llvmpipe under Xvfb), against a frame that only clears and
//     presents; every frame clears and presents. The drawing frames report
//     the allocations they make (0 is the contract).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/gl_bench_device.h"
#include "bench/summary.h"
#include "platform/alloccount.h"
#include "tools/madenc/encoder.h"
#include "tools/madenc/synth.h"
#include "vorn/av/framedrawer.h"
#include "vorn/av/madcodec.h"
#include "vorn/av/yuvconvert.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A key frame and a droppable predicted frame of the synthetic clip (the
// predicted one leaves the reference alone, so it decodes again and again).
struct Chunks {
  std::vector<uint8_t> key, predicted;
  Chunks() {
    madenc::EncoderOptions options;
    options.keyInterval = 100;
    options.pattern = "e";
    madenc::Encoder encoder(kWidth, kHeight, options);
    for (int k = 0; k < 2; ++k) {
      const std::vector<uint32_t> px = madenc::SynthFrame(kWidth, kHeight, 40 + k, 90);
      (k == 0 ? key : predicted) = encoder.Encode(madenc::PictureFromArgb(kWidth, kHeight, px.data()));
    }
  }
};
const Chunks& Clip() {
  static const Chunks chunks;
  return chunks;
}

void Convert(benchmark::State& state, int kind) {
  const Chunks& clip = Clip();
  MAD_CODEC_INTERNAL codec;
  MAD_FRAME* frame = codec.Decode({clip.key.data(), static_cast<uint32_t>(clip.key.size())});
  if (!frame) return state.SkipWithError("the key frame does not decode");
  const size_t pitch = static_cast<size_t>(kWidth) * AV::YuvBytesPerPixel(kind);
  std::vector<uint8_t> out(pitch * kHeight), copy(out.size());
  double convertTime = 0, copyTime = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    AV::YuvConvert(kind, MAD_FrameY(frame), MAD_FrameCb(frame), MAD_FrameCr(frame), kWidth, kHeight, out.data(),
                   pitch);
    benchmark::ClobberMemory();
    const auto b = Clock::now();
    std::memcpy(copy.data(), out.data(), out.size());
    benchmark::ClobberMemory();
    const auto c = Clock::now();
    convertTime += std::chrono::duration<double>(b - a).count();
    copyTime += std::chrono::duration<double>(c - b).count();
    state.SetIterationTime(std::chrono::duration<double>(b - a).count());
  }
  codec.ReleaseFrame(frame);
  const double perFrame = convertTime / static_cast<double>(state.iterations());
  state.counters["budget_share"] = perFrame * 60.0;
  state.counters["vs_memcpy"] = copyTime > 0 ? convertTime / copyTime : 0;
  static const char* const names[] = {"", "YUV to 32-bit 640x480: share of 1/60 s",
                                      "YUV to 1-5-5-5 640x480: share of 1/60 s",
                                      "YUV to 5-6-5 640x480: share of 1/60 s"};
  benchsummary::Record(names[kind], perFrame * 60.0, 0.25);
}

void BM_ConvertTo32Bit(benchmark::State& state) { Convert(state, AV::OUTPUT_ARGB); }
void BM_ConvertTo1555(benchmark::State& state) { Convert(state, AV::OUTPUT_1555); }
void BM_ConvertTo565(benchmark::State& state) { Convert(state, AV::OUTPUT_565); }

BENCHMARK(BM_ConvertTo32Bit)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertTo1555)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertTo565)->UseManualTime()->Unit(benchmark::kMillisecond);

// The drawing rig: a library context on the bench device, an orthographic
// view port over the target, a textured batch, a codec fed the clip's chunks
// and a frame drawer.
struct Scene {
  gpu::Device* device = nullptr;
  VORN::Context* context = nullptr;
  VORN::RenderTarget* target = nullptr;
  VORN::ViewPort* port = nullptr;
  VORN::ImmediateBatch* batch = nullptr;
  MAD_CODEC_INTERNAL codec;
  AV::DecoderHolder holder;
  AV::VideoFrameDrawer* drawer = nullptr;

  bool Start(gpu::Device* on) {
    device = on;
    context = new VORN::Context;
    context->Init();
    target = context->CreateRenderTarget();
    if (!target->Attach(device)) return false;
    port = target->CreateViewPort();
    port->SetRectangle(0, 0, 640, 480, 0, 1);
    port->SetOrthographic(0, 1);
    port->SetClearColour(0xFF000000u);
    void* block = VORN::Alloc(sizeof(VORN::ImmediateBatch), "bench textured batch");
    if (!block) return false;
    batch = new (block) VORN::ImmediateBatch;
    if (!batch->InitTextured()) return false;
    VORN::GeoPrimState s;
    s.SetCullEnable(false);
    s.SetTextureEnable(true);
    batch->SetGeoPrimState(s);
    const Chunks& clip = Clip();
    MAD_FRAME* first = codec.Decode({clip.key.data(), static_cast<uint32_t>(clip.key.size())});
    if (!first) return false;
    holder.codec = &codec;
    target->BeginFrame();
    port->Begin();
    drawer = AV::VideoFrameDrawer::Create(&holder, first, context, target, batch, AV::OUTPUT_ARGB);
    port->End();
    return drawer != nullptr;
  }
  void Clear() {
    device->Clear(0, nullptr, gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }
  bool Frame() {
    const Chunks& clip = Clip();
    MAD_FRAME* f = codec.Decode({clip.predicted.data(), static_cast<uint32_t>(clip.predicted.size())});
    if (!f) return false;
    target->BeginFrame();
    port->Begin();
    port->Clear(1 | 2);
    drawer->ShowFrame(f);
    port->End();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    return true;
  }
  ~Scene() {
    delete drawer;
    if (batch) {
      batch->Release();
      VORN::Free(batch, sizeof(VORN::ImmediateBatch));
    }
    if (context) {
      context->UnregisterSymbols();
      delete context;
    }
  }
};

using Rig = benchgl::SceneRig<Scene>;
Rig* g_rig = nullptr;  // made by the first drawing benchmark, given back (with its X server) by main

void BM_ClearAndPresent(benchmark::State& state) {
  Rig* rig = Rig::Get(g_rig, "vorn video bench");
  if (!rig) return state.SkipWithError("no GL display");
  for (int i = 0; i < 10; ++i) rig->scene->Clear();
  for (auto _ : state) rig->scene->Clear();
}

void BM_DecodeConvertDraw(benchmark::State& state) {
  Rig* rig = Rig::Get(g_rig, "vorn video bench");
  if (!rig) return state.SkipWithError("no GL display");
  for (int i = 0; i < 10; ++i) {
    if (!rig->scene->Frame()) return state.SkipWithError("the predicted frame does not decode");
  }
  const AllocCounts before = ALLOC_counts();
  for (auto _ : state) rig->scene->Frame();
  const AllocCounts after = ALLOC_counts();
  state.counters["allocations"] = static_cast<double>((after.news - before.news) + (after.memAllocs - before.memAllocs));
}

BENCHMARK(BM_ClearAndPresent)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeConvertDraw)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // millisecond unit
      const std::string name = run.benchmark_name();
      if (name.find("ClearAndPresent") != std::string::npos) clear_ = seconds;
      if (name.find("DecodeConvertDraw") != std::string::npos && clear_ > 0) {
        benchsummary::Record("video decode, convert and draw 640x480: share of 1/60 s", seconds * 60.0, 1.0);
        benchsummary::Record("video decode, convert and draw vs clear and present", seconds / clear_, 10.0);
        std::printf("video frame: %.3f ms (%.2f of 1/60 s), clear and present %.3f ms, ratio %.2f\n", seconds * 1e3,
                    seconds * 60.0, clear_ * 1e3, seconds / clear_);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double clear_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  VORN::UseGameHeap(64u << 20);
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
