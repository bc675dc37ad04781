/*
 * Reads flare positions from text into fixed tables of three groups, and maps an effect's name to
 * one of those group numbers.
 */
#include "render/fx/flares.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void FLARES_parse(const char* text, size_t size, FlarePositions* out) {
  *out = FlarePositions{};
  size_t at = 0;
  while (text && at < size) {
    const char* start = text + at;
    const void* lf = std::memchr(start, '\n', size - at);
    const size_t length = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : size - at;
    // Steps over the line feed too; after a last line without one, at passes size and the loop
    // ends.
    at += length + 1;
    // A line longer than this holds no more than its first numbers anyway.
    char line[256];
    const size_t n = std::min(length, sizeof line - 1);
    std::memcpy(line, start, n);
    line[n] = 0;
    int group;
    float x, y, z;
    if (std::sscanf(line, "%d %f %f %f", &group, &x, &y, &z) != 4) continue;
    if (group < 0 || group >= FlarePositions::kGroups) continue;
    int& count = out->count[group];
    if (count >= FlarePositions::kPerGroup) continue;
    float* e = out->entries[group][count++];
    e[0] = 1.0f, e[1] = x, e[2] = y, e[3] = z;
  }
}

int FLARES_groupOf(const char* name) {
  static const char* const kNames[] = {"fx_flr_rd", "fx_flr_wh", "fx_flr_bl"};
  // Group order decides, not position in the name: one holding both fx_flr_bl and fx_flr_rd gives
  // 0.
  for (int g = 0; g < 3; ++g)
    if (name && std::strstr(name, kNames[g])) return g;
  return 0;
}
