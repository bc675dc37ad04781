// Configuration loading: which sources fill the settings store at start-up
// and in which order (later sources overwrite earlier ones), the option keys
// bound to the match code's variables, and the settings the shell derives
// itself (soak presets, text language).
//
// The order, as the start-up runs it:
//   1. the store is created (1000 keys in its static block)
//   2. APP_loadStartupSettings: the registry key file, the command line,
//      the single-instance check and the start-up checks (platform start)
//   3. "MEM_TOTAL_ALLOC"
//   4. CONFIG_loadIniArchives: "data\cmn\ini.big", then "data\cmn\ini_pc.big"
//   5. OptionsManager::BindSettings
//   6. CONFIG_loadIniFiles: the settings archive "config.dat", the eight
//      named ini files, the option bindings, the options' start snapshot
//   7. the auto-exit keys (diagnostics)
//   8. APP_finishStartupSettings: the command line again, the display-mode
//      table, the system information, the main window
//   9. CONFIG_applySoakPresets and CONFIG_setTextLanguage
#pragma once

// The process's argument vector (the whole of it, the program's path
// first), kept for the two command-line passes.
void CONFIG_setCommandLine(int argc, const char* const* argv);

void CONFIG_createStore();
void APP_loadStartupSettings();
void CONFIG_storeHeapBudget();
void CONFIG_loadIniArchives();
void CONFIG_loadIniFiles();
void APP_finishStartupSettings();
void CONFIG_applySoakPresets();
void CONFIG_setTextLanguage();

// The settings archive holding saved settings (a BIG archive of ini files
// in the working folder); not the controller text file of the same name.
constexpr const char* CONFIG_SETTINGSARCHIVE = "config.dat";
// The eight ini files, in the order they are loaded.
constexpr int CONFIG_INIFILES = 8;
extern const char* const CONFIG_iniFiles[CONFIG_INIFILES];
