// Writer of string tables (layout in stringtable.h): the records in the
// order given, each padded so that the next begins at an odd offset (the
// last one too), slot, links, references and duplicate list 0, the size
// field the whole block's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VORN {

// False with a reason when a text holds a zero byte or the block would not
// fit 31 bits.
bool WriteStringTable(const std::vector<std::string>& texts, uint32_t key, std::vector<uint8_t>* block,
                      std::string* error);

}  // namespace VORN
