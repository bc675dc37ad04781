#include "render/rm/shadowsettings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/rm/lightman.h"

namespace RM {
namespace {

// One line of the file: its key pattern (with "%i" where the light's
// number stands) and where its value goes.
enum class Kind { kInt, kFloat };
struct Line {
  const char* key;  // "%i" is the light's number, read and not used
  Kind kind;
};

// Matches `text` against "KEY %v" where KEY may hold one "%i": literal
// characters must match, a space in the key matches any run of white space
// (none too), "%i" a signed decimal number. The value follows after white
// space. False, `value` untouched, when the line does not read whole.
bool MatchNumber(const char* text, const char* key, Kind kind, void* value) {
  const char* t = text;
  auto skipSpace = [&t] {
    while (*t && std::isspace(static_cast<unsigned char>(*t))) ++t;
  };
  for (const char* k = key; *k; ++k) {
    if (k[0] == '%' && k[1] == 'i') {
      skipSpace();
      char* end = nullptr;
      errno = 0;
      (void)std::strtol(t, &end, 10);
      if (end == t) return false;
      t = end;
      ++k;
      continue;
    }
    if (*t != *k) return false;
    ++t;
  }
  skipSpace();
  char* end = nullptr;
  errno = 0;
  if (kind == Kind::kInt) {
    const long long v = std::strtoll(t, &end, 10);
    if (end == t || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *static_cast<int32_t*>(value) = static_cast<int32_t>(v);
  } else {
    const float v = std::strtof(t, &end);
    if (end == t || !std::isfinite(v)) return false;
    *static_cast<float*>(value) = v;
  }
  return true;
}

const char* const kHardKeys[7] = {"Hard_Shadow_%i_Col_r", "Hard_Shadow_%i_Col_g", "Hard_Shadow_%i_Col_b",
                                  "Hard_Shadow_%i_Col_a", "Hard_Shadow_%i_Pos_x", "Hard_Shadow_%i_Pos_y",
                                  "Hard_Shadow_%i_Pos_z"};
const char* const kSoftKeys[6] = {"Soft_Shadow_%i_h_mult", "Soft_Shadow_%i_v_mult", "Soft_Shadow_%i_adj",
                                  "Soft_Shadow_%i_Pos_x",  "Soft_Shadow_%i_Pos_y",  "Soft_Shadow_%i_Pos_z"};

// The file's lines in order: key, kind and the setting they fill.
struct Slot {
  const char* key;
  Kind kind;
  void* value;
  int light;  // the number a formatted key carries (-1 none)
};

template <typename F>
void ForEachSlot(ShadowSettings& s, F f) {
  const Slot head[11] = {
      {"Num_Hard_Shadows", Kind::kInt, &s.numHard, -1},
      {"Num_Soft_Shadows", Kind::kInt, &s.numSoft, -1},
      {"Draw_Soft_Foot_Shadow", Kind::kInt, &s.drawFoot, -1},
      {"Soft_Shadow_Min_Dist_Alpha", Kind::kFloat, &s.softMinDistAlpha, -1},
      {"Soft_Shadow_Max_Dist_Alpha", Kind::kFloat, &s.softMaxDistAlpha, -1},
      {"Foot_Shadow_Min_Distance", Kind::kFloat, &s.footMinDistance, -1},
      {"Foot_Shadow_Max_Distance", Kind::kFloat, &s.footMaxDistance, -1},
      {"Foot_Shadow_Min_Distance_Alpha", Kind::kFloat, &s.footMinAlpha, -1},
      {"Foot_Shadow_Max_Distance_Alpha", Kind::kFloat, &s.footMaxAlpha, -1},
      {"Foot_Shadow_Min_Distance_Size", Kind::kFloat, &s.footMinSize, -1},
      {"Foot_Shadow_Max_Distance_Size", Kind::kFloat, &s.footMaxSize, -1},
  };
  for (const Slot& slot : head)
    if (!f(slot)) return;
  for (int k = 0; k < kShadowLights; ++k)
    for (int i = 0; i < 7; ++i) {
      float* v = i < 4 ? &s.hardColour[k][i] : &s.hardPosition[k][i - 4];
      if (!f(Slot{kHardKeys[i], Kind::kFloat, v, k})) return;
    }
  for (int k = 0; k < kShadowLights; ++k)
    for (int i = 0; i < 6; ++i) {
      float* v = i < 3 ? &s.softMult[k][i] : &s.softPosition[k][i - 3];
      if (!f(Slot{kSoftKeys[i], Kind::kFloat, v, k})) return;
    }
}

}  // namespace

ShadowSettings ShadowSettingsDefaults() {
  ShadowSettings s{};
  s.footMinDistance = 7.4f;
  s.footMaxDistance = 56.5f;
  s.footMinAlpha = 42.0f;
  s.footMaxAlpha = 0.0f;
  s.footMinSize = 6.4f;
  s.footMaxSize = 48.0f;
  return s;
}

bool ParseShadowSettings(const char* text, size_t length, ShadowSettings* s) {
  if (!text || !s) return false;
  size_t at = 0;
  int read = 0;
  char line[256];
  ForEachSlot(*s, [&](const Slot& slot) {
    if (!NextTextLine(text, length, &at, line, sizeof line)) return false;
    MatchNumber(line, slot.key, slot.kind, slot.value);
    ++read;
    return true;
  });
  return read == kShadowFileLines;
}

size_t FormatShadowSettings(const ShadowSettings& settings, char* out, size_t room) {
  if (!out || room == 0) return 0;
  ShadowSettings s = settings;
  size_t used = 0;
  bool fits = true;
  ForEachSlot(s, [&](const Slot& slot) {
    char key[64];
    if (slot.light >= 0) {
      // The key's one "%i" is the light's number.
      const char* mark = std::strstr(slot.key, "%i");
      std::snprintf(key, sizeof key, "%.*s%d%s", static_cast<int>(mark - slot.key), slot.key, slot.light, mark + 2);
    } else {
      std::snprintf(key, sizeof key, "%s", slot.key);
    }
    int n;
    if (slot.kind == Kind::kInt) {
      n = std::snprintf(out + used, room - used, "%s %d\n", key, *static_cast<int32_t*>(slot.value));
    } else {
      // The shortest of 6 and 9 digits that reads back to the same float.
      const float v = *static_cast<float*>(slot.value);
      char number[32];
      std::snprintf(number, sizeof number, "%g", static_cast<double>(v));
      if (std::strtof(number, nullptr) != v) std::snprintf(number, sizeof number, "%.9g", static_cast<double>(v));
      n = std::snprintf(out + used, room - used, "%s %s\n", key, number);
    }
    if (n < 0 || static_cast<size_t>(n) >= room - used) return fits = false;
    used += static_cast<size_t>(n);
    return true;
  });
  return fits ? used : 0;
}

ShadowSwitches ShadowSwitchesFor(int enabled, int lowEnd, int replaceHard, const ShadowSettings& s) {
  auto count = [](int32_t n) { return std::clamp(n, 0, kShadowLights); };
  if (enabled == 0) return {0, 0, 0};
  if (lowEnd != 0) return {0, 1, 1};
  if (replaceHard == 0) return {count(s.numHard), count(s.numSoft), s.drawFoot != 0 ? 1 : 0};
  const int m = std::max(count(s.numHard), count(s.numSoft));
  return {0, m, m > 0 ? 1 : 0};
}

}  // namespace RM
