#include "tools/rmart/floodlights.h"

#include <cstdio>

#include "tools/rmart/art.h"

namespace rmart {

namespace {

// The light banks stand this far behind and above the back row.
constexpr float kBankBehind = 240.0f;
constexpr float kBankAbove = 720.0f;
// The warning lights sit on the back wall, a tier above the last row.
constexpr float kWallAbove = 1.0f;

}  // namespace

bool MakeFloodlights(Settings& s, Outputs* out, std::string* error) {
  float around[2], tier[2], capacity[RMART_STADIUM_MODELS];
  if (!s.Numbers("surrounds", 2, around, error) || !s.Numbers("tier", 2, tier, error) ||
      !s.Numbers("model-capacity", RMART_STADIUM_MODELS, capacity, error))
    return false;
  // The rest of the stadium text is the stands' and the sky's.
  std::vector<std::string> words;
  for (const std::string& key : s.Keys())
    if (!s.List(key, &words, error)) return false;
  if (around[0] <= 0 || around[1] <= 0 || tier[0] <= 0 || tier[1] <= 0) {
    *error = "floodlights: sizes out of range (positive surrounds and tiers)";
    return false;
  }
  const float hw = around[0] / 2, hl = around[1] / 2;
  for (int m = 1; m <= RMART_STADIUM_MODELS; ++m) {
    const auto rows = static_cast<float>(StadiumTiers(capacity[m - 1]));
    const float back = tier[0] * rows, top = tier[1] * rows;
    const float x = hw + back + kBankBehind, z = hl + back + kBankBehind, y = top + kBankAbove;
    const float wall = tier[1] * (rows + kWallAbove);
    char text[512];
    std::snprintf(text, sizeof text,
                  "1 %.1f %.1f %.1f\n1 %.1f %.1f %.1f\n1 %.1f %.1f %.1f\n2 %.1f %.1f %.1f\n"
                  "0 %.1f %.1f 0.0\n0 %.1f %.1f 0.0\n0 0.0 %.1f %.1f\n",
                  x, y, z, -x, y, z, x, y, -z, -x, y, -z, hw + back, wall, -(hw + back), wall, wall,
                  hl + back);
    char name[16];
    std::snprintf(name, sizeof name, "flr%02d.loc", m);
    out->texts[name] = text;
  }
  return true;
}

}  // namespace rmart
