// A batch of archive members through the asynchronous loader (one read in
// flight, members in header-table order, runs of them per queued read,
// completion callbacks from the service routine) against a plain
// sequential read of the same archive bytes. LoaderOverRead runs both in one iteration and reports the time
// ratio as a counter; the archive stays in the page cache, so the ratio is
// the cost of the loader and the queue, not of the disk.
#include "platform/asynchloader.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "platform/filedevice.h"
#include "platform/memory.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/kvfat/fatwriter.h"

namespace {

constexpr int kMembers = 160;

struct Data {
  std::string dir;
  std::vector<std::string> paths;
  size_t bytes = 0;
  AsynchLoader* loader = nullptr;
};

// A data tree in a temporary working folder: data/bench.big with kMembers
// members of 16 to 96 KB, its header file and the index.
const Data& Fixture() {
  static const Data data = [] {
    Data d;
    MEM_initmainheap(256u << 20);
    FILESYS_init(0, 0, 0);
    char dir[] = "/tmp/kivo_bench_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    d.dir = dir;
    std::vector<kvbig::Member> members;
    uint32_t x = 20050101;
    for (int i = 0; i < kMembers; ++i) {
      kvbig::Member m;
      char name[32];
      std::snprintf(name, sizeof(name), "bench/m%03d.bin", i);
      m.name = name;
      x = x * 214013u + 2531011u;
      m.data.resize(16384 + (x >> 16) % 81920);
      for (auto& b : m.data) {
        x = x * 214013u + 2531011u;
        b = static_cast<uint8_t>(x >> 16);
      }
      d.bytes += m.data.size();
      d.paths.push_back(m.name);
      members.push_back(std::move(m));
    }
    kvbig::Options options;
    kvfat::Archive a;
    a.name = "bench.big";
    std::string error;
    std::vector<kvfat::Row> rows;
    std::vector<std::string> warnings;
    kvbig::Bytes index;
    if (mkdir("data", 0755) != 0 || !kvbig::WriteArchive(members, options, &a.image, &error) ||
        !kvbig::WriteBigHeader(a.image, &a.header, &error) || !kvbig::WriteFile("data/bench.big", a.image) ||
        !kvbig::WriteFile(kvbig::BigHeaderPath("data/bench.big"), a.header) ||
        !kvfat::ArchiveRows(a, 0, &rows, &error) ||
        !kvfat::WriteIndex({a.name}, rows, &index, &warnings, &error) ||
        !kvbig::WriteFile("data/kivo.fat", index))
      std::abort();
    d.loader = AsynchLoader::CreateInstance(nullptr, 500);
    if (!d.loader->InitFat("data/kivo.fat", 500) || !d.loader->InitRequests(256)) std::abort();
    std::atexit([] {
      for (const char* f : {"data/bench.big", "data/bench.bh", "data/kivo.fat"}) unlink(f);
      rmdir("data");
      rmdir(Fixture().dir.c_str());
    });
    return d;
  }();
  return data;
}

size_t g_loaded = 0;
void Loaded(void* data, uint32_t bytes, int32_t, uintptr_t) {
  benchmark::DoNotOptimize(data);
  g_loaded += bytes;
  AsynchLoader::Instance()->ReleaseFile(data);
}

void LoadBatch(const Data& d) {
  g_loaded = 0;
  // Queued in reverse: the loader puts them back in header-table order.
  for (int i = kMembers; i-- > 0;) d.loader->LoadFileTagged(d.paths[i].c_str(), 50, 0, Loaded, 0, false);
  d.loader->Flush(nullptr, true);
  if (g_loaded != d.bytes) std::abort();
}

void ReadArchive(const Data& d) {
  static std::vector<char> buffer(d.bytes + (1u << 20), 1);
  const int fd = open("data/bench.big", O_RDONLY);
  if (fd < 0) std::abort();
  const off_t size = lseek(fd, 0, SEEK_END);
  size_t done = 0;
  while (done < static_cast<size_t>(size) && done < buffer.size()) {
    const ssize_t r = pread(fd, buffer.data() + done, size - done, done);
    if (r <= 0) std::abort();
    done += r;
  }
  close(fd);
  benchmark::DoNotOptimize(buffer.data());
}

void BM_LoaderBatch(benchmark::State& state) {
  const Data& d = Fixture();
  for (auto _ : state) LoadBatch(d);
  state.SetBytesProcessed(state.iterations() * d.bytes);
}
BENCHMARK(BM_LoaderBatch)->Unit(benchmark::kMillisecond);

void BM_PlainArchiveRead(benchmark::State& state) {
  const Data& d = Fixture();
  for (auto _ : state) ReadArchive(d);
  state.SetBytesProcessed(state.iterations() * d.bytes);
}
BENCHMARK(BM_PlainArchiveRead)->Unit(benchmark::kMillisecond);

void BM_LoaderOverRead(benchmark::State& state) {
  const Data& d = Fixture();
  double loaderSeconds = 0, readSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    LoadBatch(d);
    const auto t1 = std::chrono::steady_clock::now();
    ReadArchive(d);
    const auto t2 = std::chrono::steady_clock::now();
    loaderSeconds += std::chrono::duration<double>(t1 - t0).count();
    readSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["loader_over_read"] = readSeconds > 0 ? loaderSeconds / readSeconds : 0;
  if (readSeconds > 0)
    benchsummary::Record("loader batch / plain read of the archive", loaderSeconds / readSeconds, 1.5);
}
BENCHMARK(BM_LoaderOverRead)->Unit(benchmark::kMillisecond);

}  // namespace
