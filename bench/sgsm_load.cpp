// The scene loader over the data set's match scene (data/BEscene.cs), on the
// recording device:
//   - loading it whole as the game does (the image made live with the
//     render manager's symbol table, its files asked for, the loader
//     flushed, the second pass), then purged, against reading the same
//     files' bytes through the asynchronous loader: what building the scene
//     costs beside its I/O;
//   - SGSM_renderScene's walk without drawing (every pass switch off: the
//     objects' visibility and levels, then the render slots), per frame,
//     against updating the same scene objects alone; and the allocations of
//     a frame (none).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "os/gpu/recording.h"
#include "os/window.h"
#include "platform/alloccount.h"
#include "platform/asynchloader.h"
#include "platform/filedevice.h"
#include "platform/settings.h"
#include "render/rm/symboltable.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/loader.h"
#include "render/sgr/memory.h"
#include "render/sgr/objects.h"
#include "render/sgr/scene.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"

namespace {

// One frame at 60 a second in microseconds, about 16667. The unit has to match the one the
// benchmarks are registered with, since the report divides a walk time by it directly.
constexpr double kBudgetUs = 1e6 / 60.0;

// The files the scene names (each read once by the baseline).
const char* const kSceneFiles[] = {
    "data/BEscene.cs",           "data\\cmn\\be\\sky.ord",    "data\\cmn\\be\\sky.orp",
    "data\\cmn\\be\\stands.ord", "data\\cmn\\be\\stands.orp", "data\\cmn\\be\\pitch.ord",
    "data\\cmn\\be\\pitch.orp",  "data\\cmn\\be\\goals.ord",  "data\\cmn\\be\\goals.orp",
    "data\\cmn\\be\\figure_high0.ord", "data\\cmn\\be\\figure_high0.orp",
    "data\\cmn\\be\\figure_med0.ord", "data\\cmn\\be\\figure_med0.orp",
    "data\\cmn\\be\\figure_low0.ord", "data\\cmn\\be\\figure_low0.orp",
    "data\\cmn\\be\\figure_slow0.ord", "data\\cmn\\be\\figure_slow0.orp",
    "data\\cmn\\be\\ball.ord", "data\\cmn\\be\\ball.orp",
};

// Everything the four benchmarks share: the started renderer and loader, an untouched copy of the
// scene file, and the one block scenes are built in. As each load writes over that block, only one
// scene may be alive at a time.
struct Rig {
  gpu::AdapterFacts facts = gpu::DefaultFacts();
  std::string error;
  std::vector<uint8_t> image;  // the scene image as the file holds it
  uint8_t* block = nullptr;    // where it is made live (game heap)
  SGSMScene* scene = nullptr;  // the scene the walk draws

  // Each failing step uses the comma operator to store its message in error and return false;
  // TheRig later looks at the message, not at the result. The order matters: the folder change
  // comes before the relative paths, the game heap before the block taken from it, and the
  // recording adapter, settings and video mode before SGR_init.
  bool Start() {
    if (chdir(KIVO_BINARY_DIR) != 0) return error = "no build folder", false;
    std::ifstream in("data/BEscene.cs", std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (image.empty()) return error = "no data/BEscene.cs (build the data)", false;
    os::InitVideo("dummy");
    if (!VORN::UseGameHeap(96u << 20) || !SGR_createPools()) return error = "no game heap", false;
    if (!FILESYS_isinitialized() && !FILESYS_init(0, 0, 0)) return error = "no file system", false;
    block = static_cast<uint8_t*>(VORN::Alloc(static_cast<uint32_t>(image.size()), "bench scene image"));
    VORN::UseRecordingAdapter(&facts);
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    SGR_setWindowed(1);
    SGR_setVideoMode(640, 480, 32, 32, 24, 1);
    SGR_init();
    if (!SGR_isInitialized()) return error = "the renderer did not start", false;
    if (!SGR_loadRenderMethodModule()) return error = "no render-method module", false;
    AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, 500);
    loader->InitFat("data/kivo.fat", 500);
    loader->InitRequests(100);
    return true;
  }
  // Builds a scene from a fresh copy of the image, because the previous load made the block live
  // in place. The symbol table has to last from the first pass, which is given the resolver, to
  // the end of SGSM_finishScene. The flush between the passes lets the files the first pass asked
  // for arrive before the second one needs them.
  SGSMScene* Load() {
    std::memcpy(block, image.data(), image.size());
    RM_buildSymbolTable();
    SGSMScene* s = SGSM_asynchLoadScene(block, image.size(), RM::SceneLoadHelper::NameToPointerResolver);
    AsynchLoader::Instance()->Flush(nullptr, true);
    SGSM_finishScene(s);
    RM_freeSymbolTable();
    return s;
  }
  // Ends a scene in two steps, the scene itself and then the renderer's objects, so that the next
  // load starts without the last one's objects. Callers also come here with a null scene when none
  // is being kept.
  static void Purge(SGSMScene* s) {
    SGSM_purgeScene(s);
    SGR_deleteObjects();
  }
  // Takes things down in the reverse of their need: the scene goes while loader and renderer still
  // exist, then the loader, then the renderer. The adapter was given the address of the member
  // facts, so it is detached here, before that member is destroyed.
  ~Rig() {
    Purge(scene);
    AsynchLoader::DestroyInstance();
    if (SGR_isInitialized()) SGR_shutdown();
    VORN::UseRecordingAdapter(nullptr);
    os::ShutdownVideo();
  }
};

Rig* g_rig = nullptr;

// Starts the rig on first use and keeps it for the whole process. A failed start is kept too: its
// message is printed once, and later calls return null without trying again.
Rig* TheRig() {
  if (!g_rig) {
    g_rig = new Rig;
    if (!g_rig->Start()) std::fprintf(stderr, "sgsm_load: %s\n", g_rig->error.c_str());
  }
  return g_rig->error.empty() ? g_rig : nullptr;
}

// The kept scene must go first, since Load would overwrite the block under it. The purge at the
// end of each pass is inside the timed loop, so the reported time covers loading and purging
// together.
void BM_LoadSceneWhole(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no data set or no renderer");
  Rig::Purge(rig->scene);
  rig->scene = nullptr;
  int instances = 0;
  for (auto _ : state) {
    SGSMScene* s = rig->Load();
    if (!s) return state.SkipWithError("the scene was refused");
    // Counted before the purge, while the scene's instances still exist.
    instances = SGR_getModelInstanceCount();
    Rig::Purge(s);
  }
  state.counters["instances"] = instances;
}

void BM_ReadSceneFiles(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no data set or no renderer");
  AsynchLoader* loader = AsynchLoader::Instance();
  // Static so that the callback can reach it without a capture; a lambda that captures nothing
  // converts to a plain function pointer.
  static std::vector<void*> data;
  auto keep = [](void* d, uint32_t, int32_t, uintptr_t) { data.push_back(d); };
  for (auto _ : state) {
    data.clear();
    for (const char* name : kSceneFiles) loader->LoadFile("BENCH", name, 10, 0, keep, 0, false);
    // The blocks are released only after the flush, once the callback has collected them. The list
    // is cleared on each pass, so the files counter shows one pass: 19 if each listed name is
    // delivered once.
    loader->Flush(nullptr, true);
    for (void* d : data) loader->ReleaseFile(d);
  }
  state.counters["files"] = static_cast<double>(data.size());
}

// The scene loaded once, every pass switch off: the walk draws nothing.
SGSMScene* WalkScene(Rig* rig) {
  // Loaded by whichever walk benchmark runs first and then reused, so the load stays outside both
  // timed loops.
  if (!rig->scene) rig->scene = rig->Load();
  for (int g = 0; g < SGR_getPassCount(); ++g) SGR_setPassEnabled(g, 0);
  return rig->scene;
}

void BM_RenderWalk(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no data set or no renderer");
  SGSMScene* scene = WalkScene(rig);
  // One frame is walked before the first count is taken, so that anything set up only on a first
  // walk is not charged to the measured frames.
  SGSM_renderScene(scene);
  const AllocCounts before = ALLOC_counts();
  for (auto _ : state) {
    SGSM_updateScene(scene);
    SGSM_renderScene(scene);
  }
  const AllocCounts after = ALLOC_counts();
  // Adds both kinds of allocation over the whole run without dividing by the frames: a single
  // allocation in each frame would show as 20000.
  state.counters["allocs"] = static_cast<double>(after.news - before.news + after.memAllocs - before.memAllocs);
  state.counters["slots"] = SGSM_getRenderSlotCount();
}

// The baseline for the walk: the same objects updated one by one, with no scene pass and no render
// slots.
void BM_ObjectUpdates(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no data set or no renderer");
  WalkScene(rig);
  for (auto _ : state) {
    for (int i = 0; i < SGR_getSceneObjectCount(); ++i) SGR_updateObject(SGR_getObject(i));
  }
}

// The order is part of the measurement, as the reporter needs the whole load before the file reads
// and the walk before the object updates. Real time is used so that waiting for the loader in a
// flush counts as well.
BENCHMARK(BM_LoadSceneWhole)->Iterations(30)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadSceneFiles)->Iterations(30)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RenderWalk)->Iterations(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ObjectUpdates)->Iterations(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Keeps the first time of each pair and forms the ratio when the second arrives. If a filter
// leaves out the first of a pair, its stored time stays 0 and no ratio is recorded.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const double t = run.GetAdjustedRealTime();
      if (name.find("LoadSceneWhole") != std::string::npos) load_ = t;
      if (name.find("ReadSceneFiles") != std::string::npos && load_ > 0) {
        // The last argument is the goal for the ratio: a load of 3000 us against reads of 300 us
        // gives 10, under the goal of 15.
        benchsummary::Record("sgsm_load_vs_file_reads", load_ / t, 15.0);
        std::printf("BEscene: loaded whole in %.0f us, its files read in %.0f us, ratio %.2f\n", load_, t, load_ / t);
      }
      if (name.find("RenderWalk") != std::string::npos) {
        walk_ = t;
        const auto allocs = run.counters.find("allocs");
        walkAllocs_ = allocs == run.counters.end() ? 0.0 : allocs->second.value;
      }
      if (name.find("ObjectUpdates") != std::string::npos && walk_ > 0) {
        benchsummary::Record("sgsm_walk_vs_object_updates", walk_ / t, 3.0);
        // The share is of one frame's time: a walk of 166.7 us would print as 1.000%.
        std::printf(
            "BEscene walk without drawing: %.2f us a frame (%.3f%% of 1/60 s), %.0f allocations in all frames; "
            "object updates alone %.2f us, ratio %.2f\n",
            walk_, 100.0 * walk_ / kBudgetUs, walkAllocs_, t, walk_ / t);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double load_ = 0, walk_ = 0, walkAllocs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The rig is held by a plain pointer, so its teardown runs only through this delete. If no
  // benchmark asked for it, the pointer is null and nothing happens.
  delete g_rig;
  benchmark::Shutdown();
  return 0;
}
