// Render configurations: rendering detail tuned by settings files.
//
// A common file, "data\cmn\cfg_def.ini", and one file per target
// configuration fill settings under "RMCONFIG_DATA/" (the keys the program
// reads are listed in render/rm/configkeys.inc). Loading a configuration
// merges the common file and then the target's file into the settings store,
// so a key the target's file does not name keeps the common value. The
// render manager's sub-modules read those keys, bind them, or register a
// reload callback that re-reads them whenever another configuration is
// loaded; the callbacks are cleared at every match leave.
//
// The shell picks the configuration from the quality option (0 low, 1
// medium, anything else high: indices 4, 5, 6) at every front-end and match
// entry, and again when the option no longer matches the active index.
//
// A configuration file that is missing or is not a settings file (a line
// that is neither blank, a "//" comment, a "[section]" nor "key = value",
// or a zero byte) is refused as a whole with one line on the alert channel
// naming the file and the line; the store keeps the values it had, so the
// common file's values (or the readers' own defaults) stay in force.
//
// Main thread only.
#pragma once

#include <cstdint>

struct RMRenderConfig {
  const char* name;
  const char* file;
};

constexpr int RM_CONFIG_COUNT = 7;
constexpr int RM_CONFIG_COMMON = 0;  // always loaded first
constexpr int RM_CONFIG_PC_L = 4;
constexpr int RM_CONFIG_PC_M = 5;
constexpr int RM_CONFIG_PC_H = 6;
constexpr int RM_CONFIG_NONE = 7;  // the active index before the first load

// The configuration table, by index.
inline constexpr RMRenderConfig RM_renderConfigs[RM_CONFIG_COUNT] = {
    {"DEF", "data\\cmn\\cfg_def.ini"},   {"PS2", "data\\cmn\\cfg_ps2.ini"},
    {"XBOX", "data\\cmn\\cfg_xbox.ini"}, {"NGC", "data\\cmn\\cfg_ngc.ini"},
    {"PC_L", "data\\cmn\\cfg_pc_l.ini"}, {"PC_M", "data\\cmn\\cfg_pc_m.ini"},
    {"PC_H", "data\\cmn\\cfg_pc_h.ini"},
};

constexpr int RM_MAXRELOADCALLBACKS = 32;
using RMConfigReloadFn = void (*)();

// Start-up, once: clears the active index and the reload list, loads the
// common file and the high PC file, makes index 6 active and runs the
// (still empty) reload list.
void RM_selectActiveConfig();

// Loads the common file, then the file of the index (0..6) on top, makes the
// index active and calls every reload callback in slot order; a callback
// registered by an earlier callback of the same call runs in it too (the
// count is read again after each call). An index outside 0..6 is refused
// with a line on the alert channel and changes nothing.
void RM_loadRenderConfig(int index);

// The active index: 7 before the first load, then the index last loaded.
int RM_getRenderConfigIndex();

// Appends a callback to the reload list unless it is in it already; with 32
// registered (or a null callback) nothing is kept.
void RM_addConfigReloadCallback(RMConfigReloadFn callback);

// Empties all 32 slots (at every match leave).
void RM_clearConfigReloadCallbacks();

// Registered callbacks (ours, for tests and diagnostics).
int RM_configReloadCallbackCount();

// Binds the render switches to their variables: the eight scene enable
// switches of "RMCONFIG_DATA/" (stadium.* of the variable block and the
// crowd animation switch) and "RMPARTICLES_DISABLED". A missing key is
// created as 0; later sets of a key are written into its variable.
void RM_bindRenderSwitches();

// Switches bound by RM_bindRenderSwitches that have no place in the scene's
// variable block: the crowd animation update runs while the first is not 0,
// the particle effects are off while the second is not 0.
extern int32_t RM_crowdAnimationEnable;
extern int32_t RMPARTICLEFX_disabled;
