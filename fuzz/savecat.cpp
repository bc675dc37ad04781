// fuzz-deps: kivo_match
// Save catalogues from outside: the reader checks the counts, slot ranges,
// each entry's slot, name indices and codes; a refused image leaves the
// catalogue as it was, and whatever it accepts can be walked slot by slot.
#include "match/players/savecat.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::AlignedCopy copy(data, size);
  const int before = SAVECAT_catalogue.entryCount;
  char error[160] = "";
  if (!SAVECAT_load(copy.block, size, error, sizeof error)) {
    if (SAVECAT_catalogue.entryCount != before || std::strlen(error) == 0) std::abort();
    return 0;
  }
  int seen = 0;
  for (int s = 0; s < SAVECAT_SLOTS; ++s) {
    for (int i = 0; i < SAVECAT_slot(s).count; ++i, ++seen) {
      const SaveEntry& e = SAVECAT_entries(s)[i];
      if (std::strlen(e.saveName) >= SAVECAT_NAMEBYTES || (e.leadInName && !e.leadInName[0]) || !e.endPose) std::abort();
    }
  }
  if (seen != SAVECAT_catalogue.entryCount) std::abort();
  return 0;
}
