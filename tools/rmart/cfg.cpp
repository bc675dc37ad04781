// rmart cfg: a render configuration file from its source text (cfg.h).
#include "tools/rmart/cfg.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "render/rm/config.h"

namespace rmart {
namespace {

// Turns a settings text into the text of an .ini file, checking keys and values on the way. The
// key table gives each key a kind, which either picks the check for its value or refuses the key.
// The source's base name selects the configuration, and the output is stored only once the checks
// have passed, so a failure adds nothing to it.
enum class KeyKind { Int, Float, Shell };

const std::map<std::string, KeyKind>& Keys() {
  // Built once from the included key list; a type spelled other than "float" counts as Int.
  static const std::map<std::string, KeyKind> keys = {
#define RMCFG_KEY(name, type) {#name, std::strcmp(#type, "float") == 0 ? KeyKind::Float : KeyKind::Int},
#define RMCFG_SHELL(name) {#name, KeyKind::Shell},
#include "render/rm/configkeys.inc"
#undef RMCFG_KEY
#undef RMCFG_SHELL
  };
  return keys;
}

bool IsInt(const std::string& v) {
  const size_t digits = v[0] == '-' ? 1 : 0;
  // An empty text or a lone "-" fails the size test, and a leading "+" is refused.
  return v.size() > digits && v.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Digits on both sides of one point, an optional sign in front.
bool IsFloat(const std::string& v) {
  const size_t point = v.find('.');
  if (point == std::string::npos) return false;
  const std::string fraction = v.substr(point + 1);
  // "-0.5" splits into "-0" and "5" and passes; ".5", "5." and "1.2.3" fail.
  return IsInt(v.substr(0, point)) && !fraction.empty() &&
         fraction.find_first_not_of("0123456789") == std::string::npos;
}

// "cfg_def" of "data\cmn\cfg_def.ini" or "tools/data_render/cfg/cfg_def.txt".
std::string BaseName(const std::string& path) {
  // With no separator, npos + 1 wraps to 0 and the whole path is kept.
  std::string name = path.substr(path.find_last_of("\\/") + 1);
  return name.substr(0, name.rfind('.'));
}

}  // namespace

bool MakeRenderConfig(Settings& settings, Outputs* out, std::string* error) {
  const std::string& sourceName = settings.Name();
  const std::string base = BaseName(sourceName);
  const RMRenderConfig* config = nullptr;
  for (const RMRenderConfig& c : RM_renderConfigs)
    if (BaseName(c.file) == base) config = &c;
  if (!config) {
    *error = sourceName + ":0: not named for a render configuration (cfg_def, cfg_ps2 ... cfg_pc_h)";
    return false;
  }
  std::string text = "// Render configuration " + std::string(config->name) + ", written by rmart cfg from " +
                     base + ".txt.\n[RMCONFIG_DATA]\n";
  const std::vector<std::string> keys = settings.Keys();
  for (const std::string& key : keys) {
    const auto listed = Keys().find(key);
    if (listed == Keys().end()) {
      *error = settings.At(key) + key + " is not a key the renderer reads";
      return false;
    }
    if (listed->second == KeyKind::Shell) {
      *error = settings.At(key) + key + " is set by the shell and must not be shipped";
      return false;
    }
    std::string value;
    if (!settings.Word(key, &value, error)) return false;
    const bool isInt = listed->second == KeyKind::Int;
    if (isInt ? !IsInt(value) : !IsFloat(value)) {
      *error = settings.At(key) + key + " takes " + (isInt ? "an int" : "a float (with a point)") + ", not " +
               value;
      return false;
    }
    text += key + " = " + value + "\n";
  }
  // The pointer refers into the table itself, so comparing addresses identifies the entry.
  if (config == &RM_renderConfigs[RM_CONFIG_COMMON]) {
    for (const auto& [name, kind] : Keys()) {
      // Shell keys are exempt because the loop above refuses them.
      if (kind != KeyKind::Shell && std::find(keys.begin(), keys.end(), name) == keys.end()) {
        *error = sourceName + ":0: the common file does not name " + name;
        return false;
      }
    }
  }
  out->texts[base + ".ini"] = text;
  return true;
}

}  // namespace rmart
