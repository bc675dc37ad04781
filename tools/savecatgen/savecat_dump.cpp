// Kept apart from the writer: it reads the game's loaded catalogue, so only
// the programs that link the match library pull it in.
#include "match/players/savecat.h"
#include "tools/savecatgen/savecat_writer.h"

namespace savecat {

std::vector<Entry> FromLoaded() {
  std::vector<Entry> entries;
  for (int s = 0; s < SAVECAT_SLOTS; ++s) {
    for (int i = 0; i < SAVECAT_slot(s).count; ++i) {
      const SaveEntry& r = SAVECAT_entries(s)[i];
      Entry e;
      e.slot = s;
      e.save = r.saveName;
      e.leadIn = r.leadInName ? r.leadInName : "";
      e.contactHeading = r.contactHeading;
      e.contactDistance = r.contactDistance;
      e.landingHeading = r.landingHeading;
      e.landingDistance = r.landingDistance;
      e.height = r.contactHeight;
      e.mask = r.sideMask;
      e.kind = r.kind;
      e.outcome = r.outcome;
      e.getUp = r.getUpTimer;
      for (int p = 0; p < 4; ++p)
        if (r.endPose == SAVECAT_POSES[p]) e.pose = p;
      entries.push_back(e);
    }
  }
  return entries;
}

}  // namespace savecat
