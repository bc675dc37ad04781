#include "match/core/eventbus.h"
#include "tools/matchrun/session/matchsession.h"

#include <unistd.h>

#include <cstdio>

#include "frontend/standin_fe.h"

#include "match/core/aicmd.h"
#include "match/core/aibank.h"
#include "match/core/aiframe.h"
#include "match/core/eventbus.h"
#include "match/core/matchoptions.h"
#include "match/core/servicelog.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "presentation/standin_stoppageanswer.h"
#include "os/msgbox.h"
#include "platform/allocator.h"
#include "platform/asyncfile.h"
#include "platform/asynchloader.h"
#include "platform/filedevice.h"
#include "platform/settings.h"
#include "shell/config.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbquery.h"
#include "shell/entry_seams.h"
#include "shell/gamemain.h"
#include "shell/matchsetup.h"
#include "shell/matchstep.h"

namespace {

int SlotOf(int team, int32_t playerId) {
  MatchSetupTeam& t = MatchSetup::Instance()->teams[team & 1];
  for (int n = 0; n < 11; ++n)
    if (t.GetPlayerSlot(n)->playerId == playerId) return team * 11 + n;
  return -1;
}

}  // namespace

bool MATCHSESSION_startPlatform(const char* program) {
  if (!NuvelMemory::Startup(64u << 20)) {
    std::fprintf(stderr, "%s: no memory\n", program);
    return false;
  }
  if (!FILESYS_init(0, 0, 0)) {
    std::fprintf(stderr, "%s: no file system\n", program);
    return false;
  }
  os::SetMessageBoxHeadless(true);
  SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  return true;
}

bool MATCHSESSION_loadDataSet(const char* program, const char* folder, const std::vector<const char*>& settings,
                              int halfSeconds) {
  // The data set's settings as the game loads them, from its install folder.
  if (chdir(folder) != 0) {
    std::fprintf(stderr, "%s: cannot enter %s\n", program, folder);
    return false;
  }
  SettingsStore* s = SettingsStore::Instance();
  DATAFILE_setFolders("./", "", "");
  s->LoadIniArchive("data/cmn/ini.big");
  s->LoadIniArchive("data/cmn/ini_pc.big");
  for (const char* file : CONFIG_iniFiles) s->LoadIniFile(file, nullptr);
  s->SetString("AVAILABLE_LANGS", "eng fre ger");
  // The loader the preload and the stadium geometry arrive through.
  ASYNCFILE_init(20, 0);
  AsynchLoader::CreateInstance(nullptr, 500);
  AsynchLoader::Instance()->InitFat("data/kivo.fat", 500);
  entryseam::LoaderInitRequests(100);
  if (!settings.empty()) s->SetFromArgs(static_cast<int>(settings.size()), settings.data(), nullptr);
  if (halfSeconds >= 0) s->SetInt("HALF_SECONDS", halfSeconds);
  MATCH_bindOptions();
  DB_startup();
  return true;
}

void MATCHSESSION_defaultTeams(int* home, int* away) {
  REDUX::Database* db = DB_getMainDatabase();
  if (db == nullptr) return;
  DbResultRef rows(db->Select("teams").Run());
  const int n = rows->GetRowCount();
  if (*home < 0 && n > 0) *home = rows->GetRow(0).GetInt("teamid");
  if (*away < 0 && n > 1) *away = rows->GetRow(1).GetInt("teamid");
}

int MATCHSESSION_stadiumOf(int teamId) {
  REDUX::Database* db = DB_getMainDatabase();
  if (db == nullptr) return 0;
  DbResultRef rows(db->Select("teams").Where(DbIntEquals("teamid", teamId)).Run());
  return rows->GetRowCount() > 0 ? rows->GetRow(0).GetInt("stadiumid") : 0;
}

void MATCHSESSION_preload() {
  BE_preloadResources();
  BE_finishPreload();
  AICMD_allocFrameData();
  DIRECTOR_setPlaying(true);
}

void MATCHSESSION_initMatch(int home, int away, int stadium) {
  // The stand-in log counts from the match's preparation on: the team
  // sheets' refresh is a stand-in the match calls too.
  STANDINCALLS_reset();
  // The front end's refresh of both team sheets, as before a match in the game.
  if (DB_getMainDatabase() != nullptr && home != 0 && away != 0) GUI_standinRefreshTeamSheets(home, away);
  MatchSetup::Instance()->Build(home, away, stadium, false, DB_getMainDatabase() == nullptr);
  entryseam::LoaderInitRequests(1999);  // as the match entry does, for the stadium geometry
  BE_setExitCode(BE_EXIT_RUNNING);
  EVENT_registerMatchHandlers();  // as the match entry does
  AI_setHooks(nullptr, nullptr, SlotOf);
  // The match modules hear the match events as in the game's match entry.
  EVENT_registerMatchHandlers();
  AI_init(BE_getPreloadedBlock(PRELOAD_AI_EBO), BE_getPreloadedBlock(PRELOAD_SKL_EBO),
          BE_getPreloadedBlock(PRELOAD_SKIN_SKL_EBO), 0, stadium, 0, false, nullptr);
  AI_requireSequenceBank("MATCHSESSION_initMatch");
}

uint64_t MATCHSESSION_foldEvent(uint64_t hash, int32_t tick, int id) {
  const uint32_t words[2] = {static_cast<uint32_t>(tick), static_cast<uint32_t>(id)};
  for (uint32_t w : words)
    for (int b = 0; b < 4; ++b) hash = (hash ^ ((w >> (8 * b)) & 0xFF)) * 1099511628211ull;
  return hash;
}

void MATCHSESSION_stop() {
  AICMD_freeFrameData();
  BE_freeResources();
}
