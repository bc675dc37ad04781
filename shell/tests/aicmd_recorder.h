// The records the AI command stream stores, collected by its observer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "match/core/aicmd.h"

namespace aicmdtest {

inline std::vector<uint8_t>& Recorded() {
  static std::vector<uint8_t> records;
  return records;
}

// Clears the collection and observes the stream from now on.
inline void StartRecording() {
  Recorded().clear();
  AICMD_setObserver(
      [](void*, const uint8_t* record, size_t size) { Recorded().insert(Recorded().end(), record, record + size); },
      nullptr);
}

}  // namespace aicmdtest
