// The stadium's floodlight flare positions ("flr%02d.loc": text lines
// "group x y z") and the flare group an effect's name picks.
#pragma once

#include <cstddef>

struct FlarePositions {
  static constexpr int kGroups = 3;
  static constexpr int kPerGroup = 3;
  float entries[kGroups][kPerGroup][4] = {};  // {1.0, x, y, z}
  int count[kGroups] = {};
};

// Reads the flare file's text (not zero-terminated): lines separated by line
// feeds, each "%d %f %f %f". Lines that do not scan, groups outside 0..2 and
// entries past a group's third are ignored.
void FLARES_parse(const char* text, size_t size, FlarePositions* out);

// "fx_flr_rd" 0, "fx_flr_wh" 1, "fx_flr_bl" 2: the first found in the name;
// none gives 0.
int FLARES_groupOf(const char* name);
