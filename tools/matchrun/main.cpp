// matchrun: plays seeded matches of the match AI without the main loop and
// prints, per match, the score, the published team statistics, the stand-ins
// the match still ran on and the hash of the match state.
//
//   matchrun [--data FOLDER] [--seed S] [--count N] [--home ID] [--away ID]
//            [--half-seconds N] [KEY=VALUE ...]
//
// FOLDER holds data/ (default: the working folder). Match k of N is seeded
// with S + k. KEY=VALUE settings are read as on the game's command line,
// after the data set's own. Each match runs as the game runs one: the
// set-up of the two teams and the match preload, AI_setHooks, AI_init, the
// seed command and a tick marker, AI_startMatch, then AI_startHalf and
// ticks until the rules end the period, for each period, and AI_exit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "match/core/aiframe.h"
#include "match/core/hashstate.h"
#include "match/core/matchoptions.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/standin_ai.h"
#include "match/core/standin_calls.h"
#include "match/core/teamsheet.h"
#include "match/core/teamtactics.h"
#include "match/rules/standin_referee.h"
#include "os/msgbox.h"
#include "platform/alloccount.h"
#include "platform/allocator.h"
#include "platform/asyncfile.h"
#include "platform/asynchloader.h"
#include "platform/filedevice.h"
#include "platform/settings.h"
#include "shell/config.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "shell/entry_seams.h"
#include "shell/db/dbquery.h"
#include "shell/gamemain.h"
#include "shell/matchsetup.h"
#include "shell/matchstep.h"

namespace {

constexpr const char* kUsage =
    "usage: matchrun [--data FOLDER] [--seed S] [--count N] [--home ID] [--away ID]\n"
    "                [--half-seconds N] [KEY=VALUE ...]\n"
    "Plays N seeded matches (seeds S, S+1, ...) of the match AI without the main loop\n"
    "and prints per match the score, the published team statistics, the teams'\n"
    "mentality and substitutions, the stand-ins the match ran on and the hash of\n"
    "the match state.\n"
    "  --data FOLDER      the folder holding data/ (default: .)\n"
    "  --seed S           the first match's seed (default 1)\n"
    "  --count N          matches to play (default 1)\n"
    "  --home ID          the home team's database id (default: the first team)\n"
    "  --away ID          the away team's database id (default: the second team)\n"
    "  --half-seconds N   every period lasts N seconds of play (at least 5)\n"
    "  KEY=VALUE          a setting, as on the game's command line\n";

struct Options {
  std::string data = ".";
  int32_t seed = 1;
  int count = 1;
  int home = -1;
  int away = -1;
  int halfSeconds = -1;
  std::vector<const char*> settings;
};

bool ParseInt(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// 0 on success, 1 for --help, 2 for a bad argument.
int Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) return 1;
    long v = 0;
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(a, "--data") && hasValue) {
      o->data = argv[++i];
    } else if (!std::strcmp(a, "--seed") && hasValue && ParseInt(argv[i + 1], INT32_MIN, INT32_MAX, &v)) {
      o->seed = static_cast<int32_t>(v);
      ++i;
    } else if (!std::strcmp(a, "--count") && hasValue && ParseInt(argv[i + 1], 1, 100000, &v)) {
      o->count = static_cast<int>(v);
      ++i;
    } else if (!std::strcmp(a, "--home") && hasValue && ParseInt(argv[i + 1], 0, INT32_MAX, &v)) {
      o->home = static_cast<int>(v);
      ++i;
    } else if (!std::strcmp(a, "--away") && hasValue && ParseInt(argv[i + 1], 0, INT32_MAX, &v)) {
      o->away = static_cast<int>(v);
      ++i;
    } else if (!std::strcmp(a, "--half-seconds") && hasValue && ParseInt(argv[i + 1], 0, 100000, &v)) {
      o->halfSeconds = static_cast<int>(v);
      ++i;
    } else if (a[0] != '-' && std::strchr(a, '=') != nullptr) {
      o->settings.push_back(a);
    } else {
      return 2;
    }
  }
  return 0;
}

// The first two teams of the database when none are named.
void DefaultTeams(Options* o) {
  REDUX::Database* db = DB_getMainDatabase();
  if (db == nullptr) return;
  DbResultRef rows(db->Select("teams").Run());
  const int n = rows->GetRowCount();
  if (o->home < 0 && n > 0) o->home = rows->GetRow(0).GetInt("teamid");
  if (o->away < 0 && n > 1) o->away = rows->GetRow(1).GetInt("teamid");
}

int StadiumOf(int teamId) {
  REDUX::Database* db = DB_getMainDatabase();
  if (db == nullptr) return 0;
  DbResultRef rows(db->Select("teams").Where(DbIntEquals("teamid", teamId)).Run());
  return rows->GetRowCount() > 0 ? rows->GetRow(0).GetInt("stadiumid") : 0;
}

int SlotOf(int team, int32_t playerId) {
  MatchSetupTeam& t = MatchSetup::Instance()->teams[team & 1];
  for (int n = 0; n < 11; ++n)
    if (t.GetPlayerSlot(n)->playerId == playerId) return team * 11 + n;
  return -1;
}

// What the teams' tactics did: mentality changes counted over the ticks.
struct TacticsSeen {
  int changes[2] = {0, 0};
  int last[2] = {0, 0};
};

void PrintMatch(int index, int32_t seed, uint64_t hash, int ticks, const AllocCounts& spent, const int* restarts,
                const TacticsSeen& tactics) {
  const MatchSetup* setup = MatchSetup::Instance();
  const MatchSetupTeam& home = setup->teams[0];
  const MatchSetupTeam& away = setup->teams[1];
  std::printf("match %d seed %d: %d %d - %d %d, %d ticks, %d s of play, hash %016llx\n", index, seed, home.teamId,
              home.stats[MATCHSTAT_GOALS], away.stats[MATCHSTAT_GOALS], away.teamId, ticks, AI_clock.totalSeconds,
              static_cast<unsigned long long>(hash));
  static const char* const kNames[] = {"corners", "offsides", "shot attempts", "shots on goal", "goals",
                                       "pass attempts", "passes", "fouls", "yellow cards", "red cards",
                                       "tackle attempts", "tackles", "penalty goals", "saves", "goals conceded"};
  for (int i = 0; i < 15; ++i)
    std::printf("  %-16s %4d %4d\n", kNames[i], home.stats[i], away.stats[i]);
  std::printf("  %-16s %4d %4d\n", "possession %", home.stats[MATCHSTAT_POSSESSION], away.stats[MATCHSTAT_POSSESSION]);
  // Restarts the rules took: kick-offs, throw-ins, corners, goal kicks.
  std::printf("  kick-offs %d, restarts %d (throw-ins %d, corners %d, goal kicks %d)\n", restarts[0],
              restarts[1] + restarts[2] + restarts[3], restarts[1], restarts[2], restarts[3]);
  // The line-ups the teams took from the set-up.
  std::printf("  players %d %d, goalkeepers %d %d\n", AI_teams[0].playerCount, AI_teams[1].playerCount,
              AI_teams[0].goalkeeper ? 1 : 0, AI_teams[1].goalkeeper ? 1 : 0);
  std::printf("  mentality %d %d (changes %d %d), substitutions left %d %d%s\n", TEAM_getMentality(0),
              TEAM_getMentality(1), tactics.changes[0], tactics.changes[1], TEAM_getSubstitutionsLeft(0),
              TEAM_getSubstitutionsLeft(1), TEAM_isSubstitutionPending() ? " (requests queued)" : "");
  std::printf("  allocations during the ticks: new %llu, malloc %llu, heaps %llu%s\n",
              static_cast<unsigned long long>(spent.news), static_cast<unsigned long long>(spent.mallocs),
              static_cast<unsigned long long>(spent.memAllocs), ALLOC_countsMalloc() ? "" : " (malloc not counted)");
  const StandinCalls& calls = STANDINCALLS_get();
  std::printf("  stand-ins:");
  for (int i = 0; i < calls.used; ++i) std::printf("%s %s", i % 4 == 0 ? "\n   " : ",", calls.names[i]);
  std::printf("\n");
}

int PlayMatch(const Options& o, int index) {
  const int32_t seed = o.seed + index;
  const int stadium = StadiumOf(o.home);
  MatchSetup::Instance()->Build(o.home, o.away, stadium, false, DB_getMainDatabase() == nullptr);
  entryseam::LoaderInitRequests(1999);  // as the match entry does, for the stadium geometry
  STANDINCALLS_reset();
  BE_setExitCode(BE_EXIT_RUNNING);

  AI_setHooks(nullptr, nullptr, SlotOf);
  AI_init(BE_getPreloadedBlock(PRELOAD_AI_EBO), BE_getPreloadedBlock(PRELOAD_SKL_EBO),
          BE_getPreloadedBlock(PRELOAD_SKIN_SKL_EBO), 0, stadium, 0, false, nullptr);
  AICMD_write(AICMD_SEED, &seed, sizeof seed);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  AI_startMatch();

  const int32_t frameStep = 60 * 0x10000 / AI_getTickRate();
  int ticks = 0;
  AllocCounts spent{0, 0, 0};
  TacticsSeen tactics;
  for (int t = 0; t < 2; ++t) tactics.last[t] = TEAM_getMentality(t);
  // The rules end each period; the match ends when they finish it (or after
  // the periods of the table, should they never).
  for (int period = 0; period < PERIOD_COUNT && BE_getExitCode() != BE_EXIT_FINISHED; ++period) {
    AI_startHalf();
    const AllocCounts before = ALLOC_counts();
    while (!(AI_clock.periodFlags & PERIODF_HALTED)) {
      AI_tick(0x10000, frameStep);
      ++ticks;
      for (int t = 0; t < 2; ++t) {
        tactics.changes[t] += TEAM_getMentality(t) != tactics.last[t];
        tactics.last[t] = TEAM_getMentality(t);
      }
    }
    const AllocCounts after = ALLOC_counts();
    spent.news += after.news - before.news;
    spent.mallocs += after.mallocs - before.mallocs;
    spent.memAllocs += after.memAllocs - before.memAllocs;
  }
  const uint64_t hash = AI_hashState();
  int restarts[4];
  for (int i = 0; i < 4; ++i) restarts[i] = RULES_standin().restarts[i];
  AI_exit();
  PrintMatch(index, seed, hash, ticks, spent, restarts, tactics);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const int parsed = Parse(argc, argv, &o);
  if (parsed == 1) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (parsed == 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!NuvelMemory::Startup(64u << 20)) {
    std::fprintf(stderr, "matchrun: no memory\n");
    return 1;
  }
  if (!FILESYS_init(0, 0, 0)) {
    std::fprintf(stderr, "matchrun: no file system\n");
    return 1;
  }
  os::SetMessageBoxHeadless(true);
  SettingsStore* settings = SettingsStore::Instance();
  settings->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  // The data set's settings as the game loads them, from its install folder.
  if (chdir(o.data.c_str()) != 0) {
    std::fprintf(stderr, "matchrun: cannot enter %s\n", o.data.c_str());
    return 1;
  }
  DATAFILE_setFolders("./", "", "");
  settings->LoadIniArchive("data/cmn/ini.big");
  settings->LoadIniArchive("data/cmn/ini_pc.big");
  for (const char* file : CONFIG_iniFiles) settings->LoadIniFile(file, nullptr);
  settings->SetString("AVAILABLE_LANGS", "eng fre ger");
  // The loader the preload and the stadium geometry arrive through.
  ASYNCFILE_init(20, 0);
  AsynchLoader::CreateInstance(nullptr, 500);
  AsynchLoader::Instance()->InitFat("data/kivo.fat", 500);
  entryseam::LoaderInitRequests(100);
  if (!o.settings.empty()) settings->SetFromArgs(static_cast<int>(o.settings.size()), o.settings.data(), nullptr);
  if (o.halfSeconds >= 0) settings->SetInt("HALF_SECONDS", o.halfSeconds);
  MATCH_bindOptions();
  DB_startup();
  DefaultTeams(&o);
  if (o.home < 0 || o.away < 0) {
    std::fprintf(stderr, "matchrun: no teams (name them with --home and --away)\n");
    return 1;
  }
  // The match data is preloaded once, as the game does at its start.
  BE_preloadResources();
  BE_finishPreload();
  AICMD_allocFrameData();
  RULES_setRestartPlay(true);
  for (int k = 0; k < o.count; ++k) PlayMatch(o, k);
  AICMD_freeFrameData();
  BE_freeResources();
  return 0;
}
