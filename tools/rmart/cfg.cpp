// rmart cfg: a render configuration file from its source text (cfg.h).
#include "tools/rmart/cfg.h"

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "render/rm/config.h"

namespace rmart {
namespace {

enum class KeyKind { Int, Float, Shell };

const std::map<std::string, KeyKind>& Keys() {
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
  return v.size() > digits && v.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Digits on both sides of one point, an optional sign in front.
bool IsFloat(const std::string& v) {
  const size_t point = v.find('.');
  if (point == std::string::npos) return false;
  const std::string fraction = v.substr(point + 1);
  return IsInt(v.substr(0, point)) && !fraction.empty() &&
         fraction.find_first_not_of("0123456789") == std::string::npos;
}

// "cfg_def" of "data\cmn\cfg_def.ini" or "tools/data_render/cfg/cfg_def.txt".
std::string BaseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of("\\/") + 1);
  return name.substr(0, name.rfind('.'));
}

}  // namespace

bool RenderConfig(const std::string& source, const std::string& sourceName, std::string* iniName,
                  std::string* iniText, std::string* error) {
  const std::string base = BaseName(sourceName);
  const RMRenderConfig* config = nullptr;
  for (const RMRenderConfig& c : RM_renderConfigs)
    if (BaseName(c.file) == base) config = &c;
  if (!config) {
    *error = sourceName + ":0: not named for a render configuration (cfg_def, cfg_ps2 ... cfg_pc_h)";
    return false;
  }
  const bool common = config == &RM_renderConfigs[RM_CONFIG_COMMON];
  std::string text = "// Render configuration " + std::string(config->name) + ", written by rmart cfg from " +
                     base + ".txt.\n[RMCONFIG_DATA]\n";
  std::set<std::string> seen;
  std::istringstream in(source);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string key, value, extra;
    if (!(words >> key) || key[0] == '#') continue;
    const std::string at = sourceName + ":" + std::to_string(number) + ": ";
    if (!(words >> value) || (words >> extra)) {
      *error = at + "not \"KEY VALUE\"";
      return false;
    }
    const auto listed = Keys().find(key);
    if (listed == Keys().end()) {
      *error = at + key + " is not a key the renderer reads";
      return false;
    }
    if (listed->second == KeyKind::Shell) {
      *error = at + key + " is set by the shell and must not be shipped";
      return false;
    }
    const bool isInt = listed->second == KeyKind::Int;
    if (isInt ? !IsInt(value) : !IsFloat(value)) {
      *error = at + key + " takes " + (isInt ? "an int" : "a float (with a point)") + ", not " + value;
      return false;
    }
    if (!seen.insert(key).second) {
      *error = at + key + " is named twice";
      return false;
    }
    text += key + " = " + value + "\n";
  }
  if (common) {
    for (const auto& [name, kind] : Keys()) {
      if (kind != KeyKind::Shell && !seen.count(name)) {
        *error = sourceName + ":0: the common file does not name " + name;
        return false;
      }
    }
  }
  *iniName = base + ".ini";
  *iniText = text;
  return true;
}

}  // namespace rmart
