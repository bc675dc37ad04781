// Writer of the archive index "data/kivo.fat" over a set of BIG archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvfat {

using Bytes = std::vector<uint8_t>;

struct Row {
  std::string path;  // the member's name, lower-cased with "/"
  uint32_t member = 0;
  uint32_t size = 0;  // unpacked size for packed members
  uint8_t archive = 0;
  bool packed = false;
};

struct Archive {
  std::string name;  // as the index stores it: relative to the data folder, "/"-separated
  Bytes image;
  Bytes header;  // its ".bh" file
};

// Lists an archive's members as index rows. A member is marked packed when
// it is an LZ block the loader can unpack in place (unpacked size + 16
// bytes); its size is then the unpacked size. Fails when the archive or its
// header file is malformed or they disagree.
bool ArchiveRows(const Archive& archive, uint8_t index, std::vector<Row>* rows, std::string* error);

// Lays out the index: archive names, then one entry per row. Rows later in
// the list win over earlier ones with the same key. Collisions (two paths,
// one key) are reported through *warnings.
bool WriteIndex(const std::vector<std::string>& names, const std::vector<Row>& rows, Bytes* out,
                std::vector<std::string>* warnings, std::string* error);

}  // namespace kvfat
