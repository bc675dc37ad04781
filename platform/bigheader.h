// BigHeader files: the table of an archive's members that the loader reads
// members through, kept in a file beside the archive.
//
// For an archive path ending in a four-character extension ("data/x.big")
// the header file is the path without those 4 characters and ".bh"
// ("data\x.bh"; the file layer turns "\" back into "/"). Big-endian 32-bit
// numbers:
//   0       8 bytes   not read
//   8       4         entry count
//   12      4         not read
//   16      8 x count entries: member offset within the archive, member size
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t BIGHEADER_TABLE = 16;
constexpr size_t BIGHEADER_ENTRYSIZE = 8;

// The header file's path for an archive path into out (cap bytes); false
// when the archive path is shorter than its extension or out is too small.
bool BigHeader_pathof(const char* archive, char* out, size_t cap);

// Checks a loaded header file: the count's entries must lie inside it.
// Stores the count and the table (block + 16); false (count 0, table null)
// for a malformed block.
bool BigHeader_parse(const void* block, size_t size, uint32_t* count, const uint8_t** table);

// Reads row `index` of a table of `count` rows; false (0 and 0) for an index
// outside the table.
bool BigHeader_row(const uint8_t* table, uint32_t count, uint32_t index, uint32_t* offset, uint32_t* size);
