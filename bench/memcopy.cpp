// MEM_copy and MEM_set on each path against memcpy and memset on the same
// buffers. Each benchmark times both on every iteration and reports the
// ratio (kernel time / C library time) as the counter "vs_libc".
#include "platform/memcopy.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "platform/cpu.h"

namespace {

using Clock = std::chrono::steady_clock;
using CopyFn = void (*)(void*, const void*, size_t);
using FillFn = void (*)(void*, uint32_t, size_t);

// Enough repetitions per timing that small sizes are not lost in the clock.
size_t Reps(size_t n) { return n >= 65536 ? 1 : 65536 / n; }

// Each path is called directly, as its callers call it: a call through a
// pointer would weigh on the small sizes and not on the C library's side.
template <CopyFn kernel>
void RunCopy(benchmark::State& state, size_t offset, const char* row) {
  size_t n = static_cast<size_t>(state.range(0));
  // The 64 spare bytes leave room for the destination's offset, so a copy of n bytes starting a
  // few bytes in stays inside the buffer. The source is never shifted.
  std::vector<uint8_t> src(n + 64, 0x5A), dst(n + 64);
  // Small sizes repeat until about 64 KiB has been moved: 64 bytes gives 1024 repetitions, 4096
  // gives 16, and 65536 or more gives one.
  size_t reps = Reps(n);
  double kernelTime = 0, libcTime = 0;
  for (auto _ : state) {
    auto a = Clock::now();
    for (size_t r = 0; r < reps; ++r) {
      kernel(dst.data() + offset, src.data(), n);
      // Without this the compiler could see the same copy repeated and keep just one of them.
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
  // The factor 2 counts both sides, as the kernel and memcpy each move n bytes per repetition. At
  // 64 bytes that is 1024 * 64 * 2 = 131072 bytes an iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reps * n * 2));
  state.counters["vs_libc"] = libcTime > 0 ? kernelTime / libcTime : 0;
  // row is null for the single paths, so only the public entry reaches the summary. The last
  // argument tells which case was measured: "64/3" is 64 bytes at offset 3.
  if (row && libcTime > 0)
    benchsummary::Record(row, kernelTime / libcTime, 1.1, std::to_string(n) + "/" + std::to_string(offset));
}

// The fill counterpart of RunCopy, with the same repetitions, paired timing and byte count.
template <FillFn kernel>
void RunFill(benchmark::State& state, size_t offset, const char* row) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> dst(n + 64);
  size_t reps = Reps(n);
  double kernelTime = 0, libcTime = 0;
  for (auto _ : state) {
    auto a = Clock::now();
    for (size_t r = 0; r < reps; ++r) {
      // The kernel takes a 32-bit pattern and memset a single byte. All four bytes of the pattern
      // are 0x41, so both sides write the same contents.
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
  if (row && libcTime > 0) benchsummary::Record(row, kernelTime / libcTime, 1.1, std::to_string(n));
}

// Wrappers with exactly the CopyFn and FillFn signatures, which a template argument must match, so
// the public entries run through the same code as the single paths.
void MemCopyDetected(void* d, const void* s, size_t n) { MEM_copy(d, s, n); }
void MemSetDetected(void* d, uint32_t p, size_t n) { MEM_set(d, p, n); }


// Runs the CPU detection before registering anything, so it is done by the time a kernel is timed.
void Register() {
  CPU_detect();
  struct CopyPath {
    const char* name;
    void (*run)(benchmark::State&, size_t, const char*);
    const char* row;  // the summary row, for the public entry
  } copies[] = {{"plain", RunCopy<MEM_copyplain>, nullptr},
                {"mmx", RunCopy<MEM_copymmx>, nullptr},
                {"sse", RunCopy<MEM_copysse>, nullptr},
                {"stream", RunCopy<MEM_copystream>, nullptr},
                {"MEM_copy", RunCopy<MemCopyDetected>, "MEM_copy / memcpy, worst of 64 B-4 MiB"}};
  struct FillPath {
    const char* name;
    void (*run)(benchmark::State&, size_t, const char*);
    const char* row;
  } fills[] = {{"plain", RunFill<MEM_fillplain>, nullptr},
               {"mmx", RunFill<MEM_fillmmx>, nullptr},
               {"sse", RunFill<MEM_fillsse>, nullptr},
               {"stream", RunFill<MEM_fillstream>, nullptr},
               {"MEM_set", RunFill<MemSetDetected>, "MEM_set / memset, worst of 64 B-4 MiB"}};
  // The lambda captures p and offset by value, because the table is a local array that is gone
  // when the benchmarks run. Offset 3 adds "/unaligned" to the name, as in "copy/sse/unaligned".
  for (const auto& p : copies)
    for (size_t offset : {0, 3})
      benchmark::RegisterBenchmark((std::string("copy/") + p.name + (offset ? "/unaligned" : "")).c_str(),
                                   [p, offset](benchmark::State& s) { p.run(s, offset, p.row); })
          ->Arg(64)
          ->Arg(4096)
          ->Arg(65536)
          ->Arg(4 << 20);
  // Fills run at offset 1 only, so each one starts a byte past the buffer's beginning, though the
  // name does not say so.
  for (const auto& p : fills)
    benchmark::RegisterBenchmark((std::string("fill/") + p.name).c_str(),
                                 [p](benchmark::State& s) { p.run(s, 1, p.row); })
        ->Arg(64)
        ->Arg(4096)
        ->Arg(65536)
        ->Arg(4 << 20);
}

// Register returns nothing, so the comma expression supplies a 0 to initialise the constant with,
// and the call happens during static initialisation.
const int g_registered = (Register(), 0);

}  // namespace
