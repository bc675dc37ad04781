// fuzz-deps: kivo_flag_placements
//
// A stadium's crowd-flag placement file from outside: any bytes read into a
// list, which is then dealt out to the small-flag records; the counts must
// stay within each side's slots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/atmos/placements.h"
#include "render/rm/varblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy so a read past the end is caught.
  std::vector<char> text(data, data + size);
  RMFlagPlacementList list;
  RMFLAG_parsePlacements(text.empty() ? nullptr : text.data(), text.size(), &list);
  if (list.count < 0 || list.count > RMFLAG_MAXPLACEMENTS) std::abort();
  static RMSmallFlagVars flags;
  int counts[2] = {-1, -1};
  RMFLAG_fillRecords(list, &flags, counts);
  if (counts[0] < 0 || counts[0] > RMFLAG_HOMESLOTS || counts[1] < 0 || counts[1] > RMFLAG_AWAYSLOTS) std::abort();
  for (const RMFlagPlacement& p : list.entries)
    if (&p - list.entries < list.count && !(p.lightness >= 0.15f)) std::abort();
  return 0;
}
