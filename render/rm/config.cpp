/*
 * Merges render settings files into the shared settings store and tells registered listeners that
 * the values changed. Each file is read whole and checked line by line before any of it is merged,
 * so a bad line cannot leave half a file in force. Both loading functions take the same path: the
 * common file, the chosen file over it, the new active index, then the callbacks. The active index
 * and the callback list live in one file-local state, which start-up resets as a whole.
 */
#include "render/rm/config.h"

#include <cstring>

#include "platform/datapath.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/filepath.h"
#include "platform/lzload.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "render/rm/varblock.h"

int32_t RM_crowdAnimationEnable = 0;
int32_t RMPARTICLEFX_disabled = 0;

namespace {

// Registered callbacks fill slots 0 to count - 1 without gaps; the slots from count on are null.
struct ConfigState {
  int active = RM_CONFIG_NONE;
  RMConfigReloadFn callbacks[RM_MAXRELOADCALLBACKS] = {};
  int count = 0;
};
ConfigState g_config;

// The carriage return counts as blank because lines are split at the line feed alone, so a file
// with CR LF endings leaves one at the end of each line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The first line of the text that a settings file may not hold, or 0 when
// every line is blank, a "//" comment, a "[section]" (a comment may follow)
// or "key = value".
int FirstBadLine(const char* text, uint32_t size) {
  const char* end = text + size;
  int line = 0;
  for (const char* p = text; p < end;) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    ++line;
    // Tested before comments are stripped, so a zero byte is refused even inside a comment.
    if (std::memchr(p, '\0', static_cast<size_t>(eol - p))) return line;
    while (p < eol && IsBlank(*p)) ++p;
    // The scan does not know about values: "key = a//b" is checked as "key = a". This cut serves
    // the check only; the text itself is not changed.
    const char* stop = p;  // where a "//" comment begins, or the line's end
    while (stop < eol && !(stop[0] == '/' && stop + 1 < eol && stop[1] == '/')) ++stop;
    if (p < stop) {
      if (*p == '[') {
        // The bracket must close before any comment, so "[a//b]" is refused, and so is the empty
        // "[]".
        const char* close = static_cast<const char*>(std::memchr(p, ']', static_cast<size_t>(stop - p)));
        if (!close || close == p + 1) return line;
        for (const char* q = close + 1; q < stop; ++q)
          if (!IsBlank(*q)) return line;
      } else {
        // With leading blanks skipped, an equals sign at the start means there is no key, so "= 5"
        // is refused. "key =" passes, since the value may be empty.
        const char* equals = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(stop - p)));
        if (!equals || equals == p) return line;
      }
    }
    p = eol < end ? eol + 1 : end;
  }
  return 0;
}

// Merges one configuration file into the store; false (with its line on the
// alert channel) when the file is missing or is not a settings file, in
// which case nothing of it is merged.
bool MergeConfigFile(const char* file) {
  char full[FILE_MAXPATH];
  uint32_t size = 0;
  char* text = nullptr;
  if (DATAPATH_exists(file) && DATAPATH_resolve(file, full, sizeof(full)))
    text = static_cast<char*>(FILE_loadpacksizequiet(full, &size, MEMF_TOP));
  // The pointer is still null when the file does not exist, when its path cannot be resolved and
  // when loading fails, so one test covers all three.
  if (!text) {
    PRINT_alert("render config: %s is missing or unreadable; the settings stay as they were\n", file);
    return false;
  }
  // A UTF-8 byte-order mark is blanked, as the store's own file loader does.
  if (size >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
      static_cast<uint8_t>(text[2]) == 0xBF) {
    // Left in place, the mark would hide the bracket of a first line "[section]", which would then
    // be refused for having no equals sign. Carriage returns pass as blanks and keep the size
    // unchanged.
    text[0] = text[1] = text[2] = '\r';
  }
  const int bad = FirstBadLine(text, size);
  if (bad) {
    PRINT_alert("render config: %s line %d is not a settings line; the file is not loaded\n", file, bad);
  } else {
    SettingsStore::Instance()->LoadIniText(text, static_cast<long>(size), nullptr);
  }
  FILESYS_free(text);
  return bad == 0;
}

// Slots run in order of registration. A callback that clears the list ends the loop, as the count
// is then 0. One that loads a configuration would start the whole list again from inside itself.
void RunReloadCallbacks() {
  // The count is read again after each call: a callback may register more.
  for (int i = 0; i < g_config.count; ++i) g_config.callbacks[i]();
}

}  // namespace

void RM_selectActiveConfig() {
  // Drops callbacks registered earlier, so modules have to register after this call.
  g_config = ConfigState{};
  g_config.active = RM_CONFIG_NONE;
  // The two results are kept apart so that the second file is merged even when the first one
  // fails.
  const bool common = MergeConfigFile(RM_renderConfigs[RM_CONFIG_COMMON].file);
  const bool own = MergeConfigFile(RM_renderConfigs[RM_CONFIG_PC_H].file);
  g_config.active = RM_CONFIG_PC_H;
  PRINT_alert("render config: PC_H at start-up%s\n", common && own ? "" : ", not every file loaded");
  RunReloadCallbacks();
}

void RM_loadRenderConfig(int index) {
  if (index < 0 || index >= RM_CONFIG_COUNT) {
    PRINT_alert("render config: no configuration %d; the active one (%d) stays\n", index, g_config.active);
    return;
  }
  const RMRenderConfig& config = RM_renderConfigs[index];
  const bool common = MergeConfigFile(RM_renderConfigs[RM_CONFIG_COMMON].file);
  // For index 0 the common file is already merged, so the short circuit avoids loading it twice.
  const bool own = index == RM_CONFIG_COMMON || MergeConfigFile(config.file);
  // Set even when a file was refused, and before the callbacks run, so that they read the new
  // index.
  g_config.active = index;
  PRINT_alert("render config: %s (%s over the common file)%s\n", config.name, config.file,
              common && own ? "" : ", not every file loaded");
  RunReloadCallbacks();
}

int RM_getRenderConfigIndex() { return g_config.active; }

void RM_addConfigReloadCallback(RMConfigReloadFn callback) {
  if (!callback || g_config.count >= RM_MAXRELOADCALLBACKS) return;
  // Lets a module register again at each entry without being called twice per reload.
  for (int i = 0; i < g_config.count; ++i)
    if (g_config.callbacks[i] == callback) return;
  g_config.callbacks[g_config.count++] = callback;
}

void RM_clearConfigReloadCallbacks() {
  for (RMConfigReloadFn& slot : g_config.callbacks) slot = nullptr;
  g_config.count = 0;
}

int RM_configReloadCallbackCount() { return g_config.count; }

void RM_bindRenderSwitches() {
  static constexpr struct {
    const char* key;
    int32_t* variable;
  } kSwitches[] = {
      {"RMCONFIG_DATA/PITCH_DETAIL_RENDER", &RM_vars.stadium.nPitchDetailEnable},
      {"RMCONFIG_DATA/SKY_RENDER", &RM_vars.stadium.nSkyEnable},
      {"RMCONFIG_DATA/PITCH_SHADOW_RENDER", &RM_vars.stadium.nPitchShadowEnable},
      {"RMCONFIG_DATA/TRACK_RENDER", &RM_vars.stadium.nTrackEnable},
      {"RMCONFIG_DATA/CROWD_NETS_RENDER", &RM_vars.stadium.nCrowdNetsEnable},
      {"RMCONFIG_DATA/CROWD_ANIMATION", &RM_crowdAnimationEnable},
      {"RMCONFIG_DATA/SIDELINE_ELEMENT_RENDER", &RM_vars.stadium.nSLEEnable},
      {"RMCONFIG_DATA/CROWD_RENDER", &RM_vars.stadium.nCrowdEnable},
      {"RMPARTICLES_DISABLED", &RMPARTICLEFX_disabled},
  };
  SettingsStore* store = SettingsStore::Instance();
  // The store keeps the address and writes later values through it, so a variable listed here has
  // to live as long as the store; those above are globals.
  for (const auto& s : kSwitches) store->BindInt(s.key, s.variable);
}
