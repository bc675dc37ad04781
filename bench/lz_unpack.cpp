// LZ unpacking speed against memcpy of the same bytes, and the packed size
// against `gzip -6` of the same data, for each sample of the packer's corpus.
// Counters: "MB/s" (bytes_per_second of unpacking), "vs_memcpy" (unpack time
// / memcpy time of the unpacked bytes), "packed", "gzip6" (0 when gzip is not
// on the machine) and "vs_gzip6" (packed / gzip6).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/lz.h"
#include "platform/lzpack.h"
#include "tools/kvlz/lzcorpus.h"

namespace {

using Clock = std::chrono::steady_clock;

// Size of the data after `gzip -6`; 0 when gzip cannot be run.
size_t GzipSize(const std::vector<uint8_t>& data) {
  char path[] = "/tmp/kivo_lzbench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(fd);
  size_t total = 0;
  const std::string command = std::string("gzip -6 -c ") + path + " 2>/dev/null";
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) total += n;
    const int status = pclose(p);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) total = 0;
  }
  unlink(path);
  return total;
}

void Unpack(benchmark::State& state, const lzcorpus::Sample& sample) {
  const std::vector<uint8_t>& in = sample.bytes;
  const std::vector<uint8_t> packed = LZ_pack(in.data(), in.size());
  std::vector<uint8_t> out(in.size()), copy(in.size());
  double unpackTime = 0, copyTime = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    const size_t n = LZ_unpack(packed.data(), packed.size(), out.data(), out.size());
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
    const auto b = Clock::now();
    std::memcpy(copy.data(), in.data(), in.size());
    benchmark::ClobberMemory();
    const auto c = Clock::now();
    unpackTime += std::chrono::duration<double>(b - a).count();
    copyTime += std::chrono::duration<double>(c - b).count();
    if (n != in.size()) state.SkipWithError("unpacked size differs");
  }
  if (std::memcmp(out.data(), in.data(), in.size()) != 0) state.SkipWithError("unpacked bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["vs_memcpy"] = copyTime > 0 ? unpackTime / copyTime : 0;
  state.counters["packed"] = static_cast<double>(packed.size());
  state.counters["unpacked"] = static_cast<double>(in.size());
  const size_t gz = GzipSize(in);
  state.counters["gzip6"] = static_cast<double>(gz);
  state.counters["vs_gzip6"] = gz ? static_cast<double>(packed.size()) / gz : 0;
  if (!gz) state.SetLabel("gzip not found: no size to compare");
}

void Pack(benchmark::State& state, const lzcorpus::Sample& sample) {
  for (auto _ : state) benchmark::DoNotOptimize(LZ_pack(sample.bytes.data(), sample.bytes.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample.bytes.size()));
}

const bool g_registered = [] {
  static const std::vector<lzcorpus::Sample> corpus = lzcorpus::Make(4);
  for (const lzcorpus::Sample& s : corpus) {
    benchmark::RegisterBenchmark(("LzUnpack/" + s.name).c_str(), Unpack, s)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("LzPack/" + s.name).c_str(), Pack, s)->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
