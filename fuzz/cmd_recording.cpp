// fuzz-deps: kivo_match
// Command-stream recordings from outside: the reader stays inside the bytes
// given, and what it accepts feeds the stream without a record running past
// its tick's queue or past the recording's end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "match/core/aicmd.h"
#include "match/core/cmdrecording.h"
#include "match/core/matchapi.h"
#include "match/players/controller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the input's size, so the sanitizer sees any read past it.
  std::vector<uint8_t> image(data, data + size);
  CmdRecording r;
  std::string error;
  if (!AICMDREC_read(image.data(), image.size(), &r, &error)) {
    if (error.empty()) std::abort();
    // Sealed with its checksum, the same bytes reach the record checks.
    if (!AICMDREC_seal(image.data(), image.size())) return 0;
    error.clear();
    if (!AICMDREC_read(image.data(), image.size(), &r, &error)) {
      if (error.empty()) std::abort();
      return 0;
    }
  }
  if (r.recordCount > 0 && r.tickCount == 0) std::abort();
  // Fed tick by tick into a stream that executes nothing with an effect on
  // a match: the observer checks each record the stream stored.
  static size_t queued = 0;
  AI_resetRecords();
  CONTROLLER_initAll();
  AICMD_reset();
  AICMD_setObserver(
      [](void*, const uint8_t* record, size_t n) {
        if (record[0] == AICMD_TICKMARKER)
          queued = 0;
        else if ((queued += n) >= AICMD_BUFFERSIZE)
          std::abort();
      },
      nullptr);
  // Long recordings are fed in part: the checks do not depend on length.
  constexpr uint32_t kMaxTicks = 4096;
  CmdReplay replay(r);
  replay.Begin();
  for (uint32_t t = 0; t < r.tickCount && t < kMaxTicks; ++t) {
    replay.Feed();
    // The stream's queue empties at every marker; what a tick wrote fitted.
    if (AICMD_queuedBytes() >= AICMD_BUFFERSIZE) std::abort();
    AICMD_write(AICMD_TICKMARKER, nullptr, 0);
    queued = 0;
  }
  AICMD_setObserver(nullptr, nullptr);
  if (r.tickCount < kMaxTicks && !replay.Done(&error)) std::abort();
  return 0;
}
