// The dynamic loader. Open, resolve and construct the data set's
// render-method module (vornrm.o from data/vornrm.big; the constructors are
// empty, so the loader's own work is timed) against a memcpy of its bytes,
// both in every iteration (ratio of times, and MB/s of the load). And a
// symbol lookup by the ELF-hash index (dlsym) against a linear scan of the
// symbol names, over an object of 1024 data symbols made with the exporter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "platform/bigfile.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "tools/vornobj/vornobj.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/symbols.h"
#include "vorn/loader.h"

namespace {

using Clock = std::chrono::steady_clock;

float g_fog[4];
void Construct(void*, void*, const char*) {}
void Destroy(void*) {}

// The static initialiser runs once, so both benchmarks can call this without registering the
// symbol and type twice. A heap failure is remembered too: later calls return false without trying
// again.
bool Start() {
  static const bool started = [] {
    if (!VORN::UseGameHeap(64u << 20)) return false;
    VORN::gSymbolPool.AddSymbol("&VORN::RenderMethodConstants::gFogParameters", g_fog);
    VORN::gConstructorTypes.Register("RenderMethod", VORN::FunctionAddress(Construct), VORN::FunctionAddress(Destroy));
    return true;
  }();
  return started;
}

// Reads the whole archive in chunks of up to 4,096 bytes, then picks out one member. A file that
// cannot be opened and a member that is not found both give an empty vector, which is the only
// failure the caller tests for.
std::vector<uint8_t> Module() {
  std::vector<uint8_t> bytes;
  const std::string path = std::string(KIVO_BINARY_DIR) + "/data/vornrm.big";
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  std::vector<uint8_t> archive;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) archive.insert(archive.end(), chunk, chunk + n);
  std::fclose(f);
  uint32_t size = 0;
  const uint8_t* member = BIGFILE_member(archive.data(), archive.size(), "vornrm.o", &size);
  // The member is copied out because the archive buffer is freed on return.
  if (member) bytes.assign(member, member + size);
  return bytes;
}

void BM_LoadModule(benchmark::State& state) {
  const std::vector<uint8_t> module = Module();
  // Start must have succeeded before the VORN::Alloc calls below.
  if (!Start() || module.empty()) {
    state.SkipWithError("no data/vornrm.big (build the data set)");
    return;
  }
  const uint32_t size = static_cast<uint32_t>(module.size());
  auto* image = static_cast<uint8_t*>(VORN::Alloc(size, "bench image"));
  auto* copy = static_cast<uint8_t*>(VORN::Alloc(size, "bench copy"));
  // Sixty-four repetitions between clock readings keep the cost of reading the clock small beside
  // the work.
  constexpr int kReps = 64;
  double loadTime = 0, copyTime = 0;
  for (auto _ : state) {
    auto a = Clock::now();
    for (int r = 0; r < kReps; ++r) {
      // The loader is given the image itself to work on, so each repetition begins from fresh
      // module bytes. This copy is inside the timed span: a ratio of 50 means about 49 copies'
      // worth of loader work. The loader's destructor is timed as well, since it goes out of scope
      // on each pass.
      std::memcpy(image, module.data(), size);
      DynamicLoader loader(image, size);
      benchmark::DoNotOptimize(loader.Object());
    }
    auto b = Clock::now();
    for (int r = 0; r < kReps; ++r) {
      std::memcpy(copy, module.data(), size);
      benchmark::ClobberMemory();
    }
    auto c = Clock::now();
    loadTime += std::chrono::duration<double>(b - a).count();
    copyTime += std::chrono::duration<double>(c - b).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReps * size));
  state.counters["vs_memcpy"] = copyTime > 0 ? loadTime / copyTime : 0;
  if (copyTime > 0) benchsummary::Record("vorn loader: open+resolve+construct vs memcpy", loadTime / copyTime, 200.0);
  VORN::Free(image, size);
  VORN::Free(copy, size);
}
BENCHMARK(BM_LoadModule)->Unit(benchmark::kMicrosecond);

void BM_DlsymVsScan(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no game heap");
    return;
  }
  std::string description;
  // Writes one line per symbol, such as "data symbol_7 7".
  for (int i = 0; i < 1024; ++i) description += "data symbol_" + std::to_string(i) + " " + std::to_string(i) + "\n";
  std::vector<uint8_t> object;
  std::string error;
  if (!vornobj::Build(description, ".", &object, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto* image = static_cast<uint8_t*>(VORN::Alloc(static_cast<uint32_t>(object.size()), "bench object"));
  std::memcpy(image, object.data(), object.size());
  DynamicLoader loader(image, static_cast<uint32_t>(object.size()));
  const LoadedObject* o = loader.Object();
  std::vector<std::string> names;
  // Skips unnamed entries; an ELF symbol table starts with one. Names are copied into strings of
  // their own, so both searches compare text from outside the image.
  for (uint32_t i = 0; i < o->symbolCount; ++i)
    if (*loader.GetSymbol(i).name) names.push_back(loader.GetSymbol(i).name);
  double hashTime = 0, scanTime = 0;
  for (auto _ : state) {
    auto a = Clock::now();
    for (const std::string& n : names) benchmark::DoNotOptimize(DynamicLinking::dlsym(loader.Object(), n.c_str()));
    auto b = Clock::now();
    for (const std::string& n : names) {
      void* found = nullptr;
      // A non-null address ends the scan, so a symbol at index k costs k + 1 comparisons, roughly
      // half the table on average. Both methods look up the same names in the same order.
      for (uint32_t i = 0; i < o->symbolCount && !found; ++i) {
        const DynamicSymbol s = loader.GetSymbol(i);
        if (std::strcmp(s.name, n.c_str()) == 0) found = s.address;
      }
      benchmark::DoNotOptimize(found);
    }
    auto c = Clock::now();
    hashTime += std::chrono::duration<double>(b - a).count();
    scanTime += std::chrono::duration<double>(c - b).count();
  }
  state.counters["vs_scan"] = scanTime > 0 ? hashTime / scanTime : 0;
  // Lower is better: a goal of 0.1 asks the hash lookup to take at most a tenth of the scan's
  // time.
  if (scanTime > 0) benchsummary::Record("vorn loader: dlsym vs linear scan (1024 symbols)", hashTime / scanTime, 0.1);
  // Unload comes before the free because the loaded object lives in this image.
  loader.Unload();
  VORN::Free(image, static_cast<uint32_t>(object.size()));
}
BENCHMARK(BM_DlsymVsScan)->Unit(benchmark::kMicrosecond);

}  // namespace
