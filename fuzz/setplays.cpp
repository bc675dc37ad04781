// fuzz-deps: kivo_match
// Set-play libraries from outside. The first byte picks the reader: even, the
// rest is one unpacked play file; odd, the rest is a 32-bit little-endian
// index length, the index and then the archive. Whatever is accepted stays
// within the play block's records and entries, and look-ups on a refused
// library find nothing.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "match/rules/setplaylib.h"

namespace {

void CheckPlay(const SetPlay& p) {
  if (p.recordCount < 0 || p.recordCount > SETPLAY_MAXRECORDS) std::abort();
  int entries = 0;
  for (int r = 0; r < p.recordCount; ++r) entries += p.records[r].entryCount;
  if (entries > SETPLAY_MAXENTRIES) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzzsupport::AlignedCopy copy(data + 1, size - 1);
  const size_t rest = size - 1;
  if ((data[0] & 1) == 0) {
    static SetPlayBlock block;
    char error[160] = "";
    if (SETPLAY_parsePlay(copy.block, rest, &block, error, sizeof error)) CheckPlay(block.play);
    return 0;
  }
  if (rest < 4) return 0;
  const uint8_t* b = copy.block;
  size_t indexSize = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                     static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  if (indexSize > rest - 4) indexSize = rest - 4;
  const bool ok = SETPLAY_initLibrary(b + 4, indexSize, b + 4 + indexSize, rest - 4 - indexSize);
  for (int k = 0; k < SETPLAY_libraryCount() && k < 64; ++k) {
    const SetPlay* p = SETPLAY_loadPlay(*SETPLAY_libraryEntry(k));
    if (p) CheckPlay(*p);
    if (p && !ok) std::abort();
  }
  SETPLAY_exitLibrary();
  return 0;
}
