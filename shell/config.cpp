/*
 * Fills the one SettingsStore from its sources at start-up and derives further settings from what
 * they left there. The functions share that store and the kept argument vector, and are called in
 * a fixed order. The command line is applied once before the ini files and once after them, so it
 * steers the early checks and still has the last word over the files.
 */
#include "shell/config.h"

#include <cstdio>

#include "match/core/matchoptions.h"
#include "net/standin_shell.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "shell/app.h"
#include "shell/datafile.h"
#include "shell/display.h"
#include "shell/startup.h"
#include "shell/sysmsg.h"

const char* const CONFIG_iniFiles[CONFIG_INIFILES] = {"common.ini", "ai.ini",     "sku.ini",    "product.ini",
                                                      "locale.ini", "career.ini", "player.ini", "user.ini"};

namespace {

int g_argc = 0;
const char* const* g_argv = nullptr;

SettingsStore* S() { return SettingsStore::Instance(); }

void LoadCommandLine() {
  if (g_argv && g_argc > 0) S()->SetFromArgs(g_argc, g_argv, nullptr);
}

}  // namespace

void CONFIG_setCommandLine(int argc, const char* const* argv) {
  // Only the pointer is kept, so the vector must stay valid until APP_finishStartupSettings has
  // run.
  g_argc = argc;
  g_argv = argv;
}

void CONFIG_createStore() {
  if (!S()->IsInitialised()) S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
}

void APP_loadStartupSettings() {
  if (!S()->GetInt("DEMO_MODE")) {
    char key[128];
    std::snprintf(key, sizeof(key), "Software\\KV PLAY\\%s", APP_getTitle());
    S()->LoadRegistry(key, nullptr);
  }
  LoadCommandLine();
  // DEMO_MODE is read again because the command line may just have changed it.
  if (S()->GetInt("DEMO_MODE")) S()->SetInt("DO_NOT_CREATE_SAVE_FOLDER", 1);
  APP_clearSaveFolder();
  DATAFILE_initFolders();
  SYSMSG_setCaption(APP_getTitle());
  singleinstance(APP_getTitle(), 1);
  APP_startupChecks();
}

void CONFIG_storeHeapBudget() { S()->SetInt("MEM_TOTAL_ALLOC", static_cast<int>(APP_getHeapBudget())); }

void CONFIG_loadIniArchives() {
  S()->LoadIniArchive("data\\cmn\\ini.big");
  S()->LoadIniArchive("data\\cmn\\ini_pc.big");
}

void CONFIG_loadIniFiles() {
  S()->LoadIniArchive(CONFIG_SETTINGSARCHIVE);
  for (const char* file : CONFIG_iniFiles) S()->LoadIniFile(file, nullptr);
  MATCH_bindOptions();
  // Taken last, so the snapshot is made with the ini values loaded and the options bound.
  OptionsManager::SaveStartSnapshot();
}

void APP_finishStartupSettings() {
  LoadCommandLine();
  APP_initDisplayModes();
  APP_collectSystemInfo();
  APP_createMainWindow();
}

void CONFIG_applySoakPresets() {
  if (S()->GetInt("SOAK_LOOPING") == 1) {
    S()->SetInt("SUPER_SOAK", 1);
    S()->SetInt("AUTO_BUTTON_PRESSES", 1);
    S()->SetInt("SGR_DISABLE_PERFORMANCE_STATS", 0);
    // Any chosen team or random teams keeps this off: with SUPER_SOAK_HOME_TEAM at 5 the all-teams
    // run is not set.
    if (S()->GetInt("SUPER_SOAK_RANDOM_TEAMS") == 0 && S()->GetInt("SUPER_SOAK_HOME_TEAM") == 0 &&
        S()->GetInt("SUPER_SOAK_AWAY_TEAM") == 0) {
      S()->SetInt("SUPER_SOAK_ALL_TEAMS_STADIUMS", 1);
    }
    // A side that is already set stays, unlike in the branch below, which overwrites it.
    if (!S()->GetString("SIDE_SELECT")) S()->SetString("SIDE_SELECT", "--");
  } else if (S()->GetInt("SOAK_NEVERENDING_GAME") == 1) {
    S()->SetInt("AUTO_BUTTON_PRESSES", 1);
    S()->SetInt("SKIP_FE", 1);
    S()->SetInt("STADIUM_MODEL", 107);
    S()->SetInt("HOME_TEAM", 1);
    S()->SetInt("AWAY_TEAM", 11);
    S()->SetString("SIDE_SELECT", "--");
    S()->SetInt("NEVERENDING_GAME", 1);
  }
}

void CONFIG_setTextLanguage() {
  const char* language = S()->GetString("OPTIONS/DEFAULT_TEXT_LANGUAGE");
  S()->SetString("OPTIONS/TEXT_LANGUAGE", language ? language : "eng");
}
