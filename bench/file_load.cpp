// FILE_load of a large file (through the device thread in 1 MiB chunks)
// against plain read() calls of the same file into a block that is already
// touched (as the heap's blocks are).
// FileLoadOverRead runs both in one iteration and reports the time ratio as a
// counter; the file stays in the page cache, so the ratio is the cost of the
// queue, not of the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/memory.h"

namespace {

constexpr size_t kFileSize = 32u << 20;

// The file system over the main heap, and a temporary file of kFileSize bytes.
const std::string& Fixture() {
  static const std::string path = [] {
    MEM_initmainheap(kFileSize * 2 + (16u << 20));
    FILESYS_init(0, 0, 0);
    char dir[] = "/tmp/kivo_bench_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::string p = std::string(dir) + "/large.bin";
    std::vector<uint8_t> bytes(kFileSize);
    uint32_t x = 20050101;
    for (auto& b : bytes) {
      x = x * 214013u + 2531011u;
      b = static_cast<uint8_t>(x >> 16);
    }
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    std::atexit([] {
      unlink(Fixture().c_str());
      rmdir(Fixture().substr(0, Fixture().rfind('/')).c_str());
    });
    return p;
  }();
  return path;
}

void LoadThroughQueue(const std::string& path) {
  void* block = FILE_load(path.c_str(), 0);
  if (!block) std::abort();
  benchmark::DoNotOptimize(block);
  FILESYS_free(block);
}

void LoadWithRead(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  const off_t size = lseek(fd, 0, SEEK_END);
  static std::vector<char> buffer(kFileSize, 1);
  void* block = buffer.data();
  size_t done = 0;
  while (done < static_cast<size_t>(size)) {
    const ssize_t r = pread(fd, static_cast<char*>(block) + done, size - done, done);
    if (r <= 0) std::abort();
    done += r;
  }
  close(fd);
  benchmark::DoNotOptimize(block);
}

void BM_FileLoad(benchmark::State& state) {
  const std::string& path = Fixture();
  for (auto _ : state) LoadThroughQueue(path);
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_FileLoad)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  const std::string& path = Fixture();
  for (auto _ : state) LoadWithRead(path);
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_FileLoadOverRead(benchmark::State& state) {
  const std::string& path = Fixture();
  double loadSeconds = 0, readSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    LoadThroughQueue(path);
    const auto t1 = std::chrono::steady_clock::now();
    LoadWithRead(path);
    const auto t2 = std::chrono::steady_clock::now();
    loadSeconds += std::chrono::duration<double>(t1 - t0).count();
    readSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["load_over_read"] = readSeconds > 0 ? loadSeconds / readSeconds : 0;
  if (readSeconds > 0) benchsummary::Record("FILE_load / read() of the same file", loadSeconds / readSeconds, 1.2);
}
BENCHMARK(BM_FileLoadOverRead)->Unit(benchmark::kMillisecond);

}  // namespace
