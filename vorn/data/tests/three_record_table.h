// A string table assembled by hand: three records at offsets 29, 41 and 53;
// the first and the last need a pad byte, the middle one ends at an odd
// offset by itself. Key 0x4B455931.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorntest {

constexpr uint32_t kThreeRecordKey = 0x4B455931;

inline const std::vector<std::string> kThreeRecordTexts = {"tab:a", "tab:bc", "tab:xyz"};

inline const std::vector<uint8_t> kThreeRecordTable = {
    3, 0, 0, 0,  67, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,            // count, size, -, slot
    0x31, 0x59, 0x45, 0x4B,  0, 0, 0, 0,  0, 0, 0, 0,  0,          // key, references, duplicates, -
    0, 0, 0, 0, 0, 't', 'a', 'b', ':', 'a', 0, 0,                  // 29
    0, 0, 0, 0, 0, 't', 'a', 'b', ':', 'b', 'c', 0,                // 41
    0, 0, 0, 0, 0, 't', 'a', 'b', ':', 'x', 'y', 'z', 0, 0,        // 53
};

}  // namespace vorntest
