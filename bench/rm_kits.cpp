// The figures' names and numbers and the whole match frame that shows them,
// on the GL device at 640x480 (llvmpipe under Xvfb in CI). The data set's
// match scene is entered as the shell does, over the first two teams of the
// shipped database with full line-ups (names of every length, one- and
// two-digit numbers), so every figure object loads its kit's page set with
// the digit pages and its "plr" set with the name and number pages.
//
// Names and numbers: what the scene load does for the 25 figures (each
// name drawn and fitted into its 128 x 32 page, the shirt and shorts
// digits cut from the kit's digit pages and stretched into their pages,
// the pages' mip-maps built and put over the six codes), against drawing
// the same 22 names into the same pages with SGR_drawTextIntoShape alone,
// in the same run.
//
// The match frame: RM_renderBE with the 25 figures standing in a spread
// in front of the broadcast camera in their kits, names and numbers (the
// skeleton's rest pose), against the scene renderer's empty frame bracket
// (begin with its clear, end with its present). Both are reported as a
// share of the 1/60 s budget with the draw calls handed to GL per frame.
// Each measured frame ends by waiting for GL to finish its commands. With
// KIVO_BENCH_PNG naming a file, the last match frame is saved there.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "anim/vornanim/manager/manager.h"
#include "bench/frame_bench.h"
#include "bench/gl_bench_device.h"
#include "bench/rm_match_scene.h"
#include "bench/sgr_bench_renderer.h"
#include "bench/shipped_anim.h"
#include "bench/summary.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "os/gpu/device.h"
#include "platform/asynchloader.h"
#include "platform/filedevice.h"
#include "platform/settings.h"
#include "presentation/standin_camera.h"
#include "render/rm/config.h"
#include "render/rm/kits.h"
#include "render/rm/manager.h"
#include "render/rm/playernames.h"
#include "render/rm/rmplayer.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/worldview.h"
#include "render/sgr/frame.h"
#include "render/sgr/grab.h"
#include "render/sgr/immediate.h"
#include "render/sgr/loader.h"
#include "render/sgr/scene.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "shell/db/dbfile.h"
#include "shell/feloop.h"
#include "shell/db/dbquery.h"
#include "shell/db/tests/dbtestutil.h"
#include "shell/matchsetup.h"
#include "shell/matchsetup_db.h"

namespace {

namespace fs = std::filesystem;
constexpr double kBudgetUs = 1e6 / 60.0;
constexpr int kFigures = RM_PLAYER_RECORDS;
constexpr int kPlayers = 2 * TEAM_PLAYERS;

// The line-up's surnames: short, long and one that must shrink to fit.
constexpr const char* kSurnames[TEAM_PLAYERS] = {
    "Li",        "Moreau",     "Kowalski",      "Okonkwo",   "Van der Berg", "Nakamura",
    "Schmidt",   "Fernandes",  "Papadopoulos",  "Ivanovic",  "Wolstenholme-Fairbairn"};
constexpr int kNumbers[TEAM_PLAYERS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 23};

// The name's drawing as the scene load does it: size 25, fitted and
// centred with allowances -8 and -2, fit mode 1, font 0.
constexpr int kNameSize = 25, kWidthAllowance = -8, kHeightAllowance = -2;

std::unique_ptr<TestDb> OpenImage(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.empty() ? nullptr : std::make_unique<TestDb>(bytes);
}

struct Rig {
  std::unique_ptr<TestDb> main, meta;
  benchgl::SgrRenderer renderer;
  char16_t names[kPlayers][65] = {};
  std::string error;
  bool ready = false;
  bool entered = false;

  bool Start() {
    if (!benchrm::StartDataSet(&error)) return false;
    if (!SetUpTeams()) return false;
    // The shell's back-end enter: the kits, then the scene over them.
    RM_loadColourTable();
    RM_setupMatchKits();
    if (!benchrm::EnterMatchScene(renderer, &entered, &error)) return false;
    for (int i = 0; i < kPlayers; ++i) {
      if (!RMPLAYER_namePages(i).name) return error = "a player has no name page", false;
      char16_t wide[65] = {};
      const char* name = RM_vars.player[i].shirtName;
      for (int k = 0; k < 64 && name[k]; ++k) wide[k] = static_cast<unsigned char>(name[k]);
      RMPLAYER_toUpper(wide, names[i], 65);
    }
    RM_setPoseCallback(benchrm::RestPose);
    RM_updateBEScene();
    Place();
    benchrm::ShowPlacedFigures();
    return ready = true;
  }

  // The first two teams of the database in full line-ups of their own.
  bool SetUpTeams() {
    main = OpenImage(fs::path(KIVO_BINARY_DIR) / "data/cmn/kivo.db");
    meta = OpenImage(fs::path(KIVO_BINARY_DIR) / "data/cmn/meta.db");
    if (!main || !meta) return error = "no built data set (data/cmn/kivo.db, meta.db)", false;
    MATCHSETUP_overrideDatabase(&main->db());
    DB_getMetaDatabaseFile()->SetDatabase(meta->db());
    DbResultRef teams(main->db().Select("teams").Run());
    if (teams->GetRowCount() < 2) return error = "fewer than two teams", false;
    MatchSetup* setup = MatchSetup::Instance();
    FIELD_pitch.length = 5040.0f;
    FIELD_pitch.halfLength = 2520.0f;
    for (int t = 0; t < 2; ++t) {
      setup->teams[t].teamId = teams->GetRow(t).GetInt("teamid");
      for (int i = 0; i < TEAM_PLAYERS; ++i) {
        MatchSetupPlayer& slot = setup->teams[t].players[i];
        slot.playerId = 100 * (t + 1) + i;
        slot.position = slot.currentPosition = i;
        slot.height = 170 + i;
        slot.weight = 70 + i;
        slot.surname = kSurnames[i];
        slot.fullName = kSurnames[i];
        slot.jerseyNumber = kNumbers[i];
      }
    }
    return true;
  }

  static void Place() { benchrm::PlaceFigures(kFigures); }

  ~Rig() {
    if (entered) RM_leaveBE();
    renderer.Stop();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() { return framebench::StartedRig(g_rig, "rm_kits"); }

gpu::Device* GpuDevice() { return SGR_state().target->GetGpuDevice(); }

void BM_NameTextsAlone(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display, data set or animation kit");
  for (auto _ : state) {
    for (int i = 0; i < kPlayers; ++i) {
      const KitRecord& kit = RM_vars.kit[RM_vars.player[i].kitIndex];
      SGR_drawTextIntoShape(&RMPLAYER_namePages(i).name->image, 0, kNameSize, -1, -1, 0, kWidthAllowance,
                            kHeightAllowance, rig->names[i], RM_getColour(kit.nameColor), 1);
    }
  }
}

void BM_NamesAndNumbers(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display, data set or animation kit");
  for (auto _ : state) {
    for (int i = 0; i < kFigures; ++i) RMPLAYER_drawNameAndNumber(RMPLAYER_getModel(i), &RM_vars.player[i], i, -1);
  }
}

void BM_EmptyFrameBracket(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display, data set or animation kit");
  gpu::Device* device = GpuDevice();
  SGR_endFrame();  // the back-end frame left open
  device->Finish();
  const uint64_t before = device->DrawsIssued();
  for (auto _ : state) {
    SGR_beginFrame(true);
    SGR_endFrame();
    device->Finish();
  }
  state.counters["draws"] = static_cast<double>(device->DrawsIssued() - before) / state.iterations();
}

void BM_MatchFrame(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display, data set or animation kit");
  gpu::Device* device = GpuDevice();
  RM_renderBE(false);  // opens the frame the bracket above closed
  device->Finish();
  const uint64_t before = device->DrawsIssued();
  for (auto _ : state) {
    Rig::Place();
    RM_renderBE(false);
    device->Finish();
  }
  // Every iteration draws one whole frame (the call presents the one
  // before): the draws handed to GL, per frame.
  state.counters["draws"] = static_cast<double>(device->DrawsIssued() - before) / state.iterations();
  // The last frame, for a person to look at.
  if (const char* png = std::getenv("KIVO_BENCH_PNG")) SGR_saveScreenshot(png);
  SGR_endFrame();
}

BENCHMARK(BM_NameTextsAlone)->Iterations(20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NamesAndNumbers)->Iterations(20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EmptyFrameBracket)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MatchFrame)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const double t = run.GetAdjustedRealTime();
      if (name.find("NameTextsAlone") != std::string::npos) texts_ = t;
      if (name.find("NamesAndNumbers") != std::string::npos && texts_ > 0) {
        // Beside the names' text the load cuts and stretches the digits and
        // builds every page's mip-maps again.
        benchsummary::Record("rm_names_numbers_vs_name_texts", t / texts_, kNamesGoal);
        std::printf("names and numbers of %d figures: %.1f us, the %d name texts alone %.1f us, ratio %.2f\n",
                    kFigures, t, kPlayers, texts_, t / texts_);
      }
      if (name.find("Empty") != std::string::npos) empty_ = t;
      if (name.find("MatchFrame") != std::string::npos && empty_ > 0) {
        // The scene, the 25 figures in their kits with names and numbers,
        // the ball, on the software rasteriser.
        benchsummary::Record("rm_kits_frame_vs_empty_bracket", t / empty_, kFrameGoal);
        const auto draws = run.counters.find("draws");
        std::printf("640x480 match frame: %.1f us (%.1f%% of 1/60 s), %.0f draws; empty bracket %.1f us "
                    "(%.1f%%), ratio %.2f\n",
                    t, 100.0 * t / kBudgetUs, draws == run.counters.end() ? 0.0 : double(draws->second), empty_,
                    100.0 * empty_ / kBudgetUs, t / empty_);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  static constexpr double kNamesGoal = 4.0, kFrameGoal = 40.0;
  double texts_ = 0, empty_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
