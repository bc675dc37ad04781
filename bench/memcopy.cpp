// MEM_copy and MEM_set on each path against memcpy and memset on the same
// buffers. Each benchmark times both on every iteration and reports the
// ratio (kernel time / C library time) as the counter "vs_libc".
#include "platform/memcopy.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/cpu.h"

namespace {

using Clock = std::chrono::steady_clock;
using CopyFn = void (*)(void*, const void*, size_t);
using FillFn = void (*)(void*, uint32_t, size_t);

// Enough repetitions per timing that small sizes are not lost in the clock.
size_t Reps(size_t n) { return n >= 65536 ? 1 : 65536 / n; }

void RunCopy(benchmark::State& state, CopyFn kernel, size_t offset) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> src(n + 64, 0x5A), dst(n + 64);
  size_t reps = Reps(n);
  double kernelTime = 0, libcTime = 0;
  for (auto _ : state) {
    auto a = Clock::now();
    for (size_t r = 0; r < reps; ++r) {
      kernel(dst.data() + offset, src.data(), n);
      benchmark::ClobberMemory();
    }
    auto b = Clock::now();
    for (size_t r = 0; r < reps; ++r) {
      std::memcpy(dst.data() + offset, src.data(), n);
      benchmark::ClobberMemory();
    }
    auto c = Clock::now();
    kernelTime += std::chrono::duration<double>(b - a).count();
    libcTime += std::chrono::duration<double>(c - b).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reps * n * 2));
  state.counters["vs_libc"] = libcTime > 0 ? kernelTime / libcTime : 0;
}

void RunFill(benchmark::State& state, FillFn kernel, size_t offset) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> dst(n + 64);
  size_t reps = Reps(n);
  double kernelTime = 0, libcTime = 0;
  for (auto _ : state) {
    auto a = Clock::now();
    for (size_t r = 0; r < reps; ++r) {
      kernel(dst.data() + offset, 0x41414141u, n);
      benchmark::ClobberMemory();
    }
    auto b = Clock::now();
    for (size_t r = 0; r < reps; ++r) {
      std::memset(dst.data() + offset, 0x41, n);
      benchmark::ClobberMemory();
    }
    auto c = Clock::now();
    kernelTime += std::chrono::duration<double>(b - a).count();
    libcTime += std::chrono::duration<double>(c - b).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reps * n * 2));
  state.counters["vs_libc"] = libcTime > 0 ? kernelTime / libcTime : 0;
}

void MemCopyDetected(void* d, const void* s, size_t n) { MEM_copy(d, s, n); }
void MemSetDetected(void* d, uint32_t p, size_t n) { MEM_set(d, p, n); }

void Register() {
  CPU_detect();
  struct CopyPath {
    const char* name;
    CopyFn fn;
  } copies[] = {{"plain", MEM_copyplain},
                {"mmx", MEM_copymmx},
                {"sse", MEM_copysse},
                {"stream", MEM_copystream},
                {"MEM_copy", MemCopyDetected}};
  struct FillPath {
    const char* name;
    FillFn fn;
  } fills[] = {{"plain", MEM_fillplain},
               {"mmx", MEM_fillmmx},
               {"sse", MEM_fillsse},
               {"stream", MEM_fillstream},
               {"MEM_set", MemSetDetected}};
  for (const auto& p : copies)
    for (size_t offset : {0, 3})
      benchmark::RegisterBenchmark((std::string("copy/") + p.name + (offset ? "/unaligned" : "")).c_str(),
                                   [p, offset](benchmark::State& s) { RunCopy(s, p.fn, offset); })
          ->Arg(64)
          ->Arg(4096)
          ->Arg(65536)
          ->Arg(4 << 20);
  for (const auto& p : fills)
    benchmark::RegisterBenchmark((std::string("fill/") + p.name).c_str(),
                                 [p](benchmark::State& s) { RunFill(s, p.fn, 1); })
        ->Arg(64)
        ->Arg(4096)
        ->Arg(65536)
        ->Arg(4 << 20);
}

const int g_registered = (Register(), 0);

}  // namespace
