// The render manager's match set-up and its per-frame scene update.
//
// The scene update (RM_updateBEScene) with 22 players and two linesmen
// standing in the match, reported as a share of the 1/60 s frame budget
// against building the playback state it reads (REPLAY_getState) in the
// same run. The world view's set-up (WV_init: the stadium, the nets, the
// banners, the crowd and all 25 looks) against the kit set-up alone
// (RM_setupMatchKits) that comes before it, both on the shipped databases
// (the data set's kivo.db and meta.db). Skips without a built data set.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "anim/body.h"
#include "bench/summary.h"
#include "match/core/aiframe.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/rules/officials.h"
#include "platform/settings.h"
#include "presentation/standin_replaystate.h"
#include "render/rm/appearance.h"
#include "render/rm/kits.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/worldview.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbquery.h"
#include "shell/db/tests/dbtestutil.h"
#include "shell/matchsetup.h"
#include "shell/matchsetup_db.h"
#include "bench/placed_bodies.h"

namespace {

namespace fs = std::filesystem;
constexpr double kBudgetUs = 1e6 / 60.0;

std::unique_ptr<TestDb> OpenImage(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.empty() ? nullptr : std::make_unique<TestDb>(bytes);
}

struct Rig {
  std::unique_ptr<TestDb> main, meta;
  MatchPlayer players[2][TEAM_PLAYERS];
  std::string error;
  bool started = false;

  bool Start() {
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    main = OpenImage(fs::path(KIVO_BINARY_DIR) / "data/cmn/kivo.db");
    meta = OpenImage(fs::path(KIVO_BINARY_DIR) / "data/cmn/meta.db");
    if (!main || !meta) return error = "no built data set (data/cmn/kivo.db, meta.db)", false;
    MATCHSETUP_overrideDatabase(&main->db());
    DB_getMetaDatabaseFile()->SetDatabase(meta->db());
    // The first two teams of the database, in full line-ups.
    DbResultRef teams(main->db().Select("teams").Run());
    if (teams->GetRowCount() < 2) return error = "fewer than two teams", false;
    MatchSetup* setup = MatchSetup::Instance();
    FIELD_pitch.length = 5040.0f;
    FIELD_pitch.halfLength = 2520.0f;
    for (int t = 0; t < 2; ++t) {
      setup->teams[t].teamId = teams->GetRow(t).GetInt("teamid");
      AI_teams[t].playerCount = TEAM_PLAYERS;
      for (int i = 0; i < TEAM_PLAYERS; ++i) {
        MatchSetupPlayer& slot = setup->teams[t].players[i];
        slot.playerId = 100 * (t + 1) + i;
        slot.position = slot.currentPosition = i;
        slot.height = 170 + i;
        slot.weight = 70 + i;
        MatchPlayer& p = players[t][i];
        p.playerId = slot.playerId;
        p.positionIndex = i;
        const float at[3] = {100.0f * i - 500.0f, 0.0f, t == 0 ? -600.0f : 600.0f};
        p.body = benchbodies::Body(t * TEAM_PLAYERS + i);
        p.body->SetPosition(at);
        AI_teams[t].players[i] = &p;
      }
    }
    for (int k = 0; k < 2; ++k) {
      const float at[3] = {k == 0 ? -1700.0f : 1700.0f, 0.0f, 0.0f};
      LINESMAN_records[k].body = benchbodies::Body(2 * TEAM_PLAYERS + k);
      LINESMAN_records[k].body->SetPosition(at);
    }
    AI_hooks.playerSlot = RM_findPlayerRecordByModel;
    RM_loadColourTable();
    RM_setupMatchKits();
    WV_init();
    RM_bindSceneUpdateSettings();
    RM_updateBEScene();  // settles the visibility once
    return started = true;
  }
};

Rig* TheRig() {
  static Rig* rig = nullptr;
  if (!rig) {
    rig = new Rig;
    if (!rig->Start()) std::fprintf(stderr, "rm_update: %s\n", rig->error.c_str());
  }
  return rig->started ? rig : nullptr;
}

void BM_PlaybackState(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no built data set");
  for (auto _ : state) benchmark::DoNotOptimize(REPLAY_getState());
}

void BM_SceneUpdate(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no built data set");
  for (auto _ : state) RM_updateBEScene();
  state.counters["rebuilds"] = RM_scene.figureRebuilds;
}

void BM_MatchKits(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no built data set");
  for (auto _ : state) RM_setupMatchKits();
}

void BM_MatchKitsAndWorldView(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no built data set");
  for (auto _ : state) {
    RM_setupMatchKits();
    WV_init();
  }
}

BENCHMARK(BM_PlaybackState)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneUpdate)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchKits)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchKitsAndWorldView)->Iterations(200)->Unit(benchmark::kMicrosecond);

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const double t = run.GetAdjustedCPUTime();
      if (name.find("PlaybackState") != std::string::npos) state_ = t;
      if (name.find("SceneUpdate") != std::string::npos && state_ > 0) {
        // The update walks the 25 figures, the HUD queue and the crowd
        // tracks beside copying the state: a bounded multiple of building it.
        benchsummary::Record("rm_scene_update_vs_playback_state", t / state_, 30.0);
        std::printf("scene update: %.2f us (%.3f%% of 1/60 s), playback state %.2f us, ratio %.2f\n", t,
                    100.0 * t / kBudgetUs, state_, t / state_);
      }
      if (name.rfind("BM_MatchKits/", 0) == 0) kits_ = t;
      if (name.find("WorldView") != std::string::npos && kits_ > 0) {
        // The world view adds the 25 looks and a few meta-database reads to
        // the kits' database reads.
        benchsummary::Record("rm_world_view_vs_match_kits", t / kits_, 6.0);
        std::printf("kits and world view: %.1f us, kits alone %.1f us, ratio %.2f\n", t, kits_, t / kits_);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double state_ = 0, kits_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
