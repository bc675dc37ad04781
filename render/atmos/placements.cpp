/*
 * Reads placement text line by line into a bounded list, then deals that list out to two rows of
 * flag records. The caller owns both, and nothing is kept between calls. The list must be complete
 * before it is dealt, because dealing starts by clearing the kind of every record.
 */
#include "render/atmos/placements.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/rm/varblock.h"

namespace {

// No sane placement line comes near this; a longer one is read from its
// first part.
constexpr size_t kLineMax = 255;

// Does not check for room: the parser's loop calls it only while count is below the maximum. A
// colour of 0.2, 0.6, 0.4 gives (0.6 + 0.2) / 2 = 0.4.
void Append(RMFlagPlacementList* list, const float xyz[3], int team, const float rgb[3]) {
  RMFlagPlacement& p = list->entries[list->count++];
  for (int a = 0; a < 3; ++a) p.position[a] = xyz[a] * 100.0f;
  p.team = team;
  const float hi = std::max({rgb[0], rgb[1], rgb[2]}), lo = std::min({rgb[0], rgb[1], rgb[2]});
  const float lightness = (hi + lo) / 2.0f;
  p.lightness = lightness >= 0.15f ? lightness : 0.15f;  // a colour that is no number reads as dark
}

}  // namespace

bool RMFLAG_parsePlacements(const char* text, size_t size, RMFlagPlacementList* list) {
  if (list->count < 0 || list->count > RMFLAG_MAXPLACEMENTS) list->count = 0;
  bool anyLine = false;
  size_t at = 0;
  while (at < size && list->count < RMFLAG_MAXPLACEMENTS) {
    const char* start = text + at;
    const void* feed = std::memchr(start, '\n', size - at);
    const size_t length = feed ? static_cast<size_t>(static_cast<const char*>(feed) - start) : size - at;
    // Moves on before any test can skip the line, so the loop cannot stall.
    at += length + (feed ? 1 : 0);
    if (length == 0) continue;
    anyLine = true;
    char line[kLineMax + 1];
    const size_t n = std::min(length, kLineMax);
    std::memcpy(line, start, n);
    line[n] = 0;
    float xyz[3], rgb[3];
    int team = 0;
    // The number of converted fields picks the case, so a line with four to six values matches
    // neither branch and adds nothing.
    const int read = std::sscanf(line, "%f %f %f %d %f %f %f", &xyz[0], &xyz[1], &xyz[2], &team, &rgb[0],
                                 &rgb[1], &rgb[2]);
    if (read == 3) {
      const float white[3] = {1.0f, 1.0f, 1.0f};
      Append(list, xyz, 0, white);
    } else if (read == 7) {
      Append(list, xyz, team, rgb);
    }
  }
  return anyLine;
}

void RMFLAG_fillRecords(const RMFlagPlacementList& list, RMSmallFlagVars* flags, int counts[2]) {
  // 1. The away side's row runs on into its ten spare records.
  for (int side = 0; side < WV_TEAM_COUNT; ++side)
    for (RMSmallFlagRecord& r : flags->aFlag[side]) r.nWhichFlag = 0;
  int home = 0, away = 0;
  // 2.
  const int count = std::clamp(list.count, 0, RMFLAG_MAXPLACEMENTS);
  for (int i = 0; i < count; ++i) {
    const RMFlagPlacement& p = list.entries[i];
    bool toHome;
    if (p.team == 1) {
      toHome = true;
    } else if (p.team == 2) {
      toHome = false;
    } else if (p.team == 0) {
      // Three neutral flags in a row go away, home, away.
      toHome = home < away;  // ties go away
    } else {
      continue;  // no side for this code
    }
    // A reference, so ++n advances the chosen side's count, and only once its record is filled.
    int& n = toHome ? home : away;
    if (n >= (toHome ? RMFLAG_HOMESLOTS : RMFLAG_AWAYSLOTS)) continue;
    // 3.
    RMSmallFlagRecord& r = flags->aFlag[toHome ? WV_TEAM_HOME : WV_TEAM_AWAY][n];
    r.nWhichFlag = 1;
    r.position = {p.position[0], p.position[1], p.position[2], 1.0f};
    r.rotation[0] = r.rotation[1] = r.rotation[2] = 0.0f;
    for (float& f : r.placement) f = 1.0f;
    r.lightness = p.lightness;
    ++n;
  }
  counts[0] = home;
  counts[1] = away;
}
