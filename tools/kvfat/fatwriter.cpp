/*
 * Turns the members of BIG archives into index rows, then lays the rows out as one binary block.
 * ArchiveRows handles one archive per call, checks its image against its header file and appends
 * to a row list the caller shares between calls; WriteIndex then takes the whole list with the
 * archive names. A row refers to its archive by position, so the names must stand in the order of
 * the indexes given to ArchiveRows. Both return false with a message in *error, and their output
 * may then be partly filled.
 */
#include "tools/kvfat/fatwriter.h"

#include <map>
#include <utility>

#include "platform/bigfile.h"
#include "platform/bigheader.h"
#include "platform/fat.h"
#include "tools/kvbig/bigwriter.h"

namespace kvfat {

namespace {

// Low byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
void PutLe(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool ArchiveRows(const Archive& a, uint8_t index, std::vector<Row>* rows, std::string* error) {
  const uint8_t* img = a.image.data();
  const size_t n = a.image.size();
  if (const char* fault = BIGFILE_check(img, n)) {
    *error = a.name + ": " + fault;
    return false;
  }
  uint32_t count = 0;
  const uint8_t* table = nullptr;
  if (!BigHeader_parse(a.header.data(), a.header.size(), &count, &table)) {
    *error = a.name + ": malformed header file";
    return false;
  }
  if (count != BIGFILE_count(img, n)) {
    *error = a.name + ": header file does not match the archive";
    return false;
  }
  // Row i of the header file is compared with member i of the image, so both must list the members
  // in the same order.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0, size = 0, hoffset = 0, hsize = 0;
    const char* name = BIGFILE_lookup(img, n, nullptr, static_cast<int>(i), &offset, &size);
    BigHeader_row(table, count, i, &hoffset, &hsize);
    if (!name || hoffset != offset || hsize != size) {
      *error = a.name + ": header file does not match the archive";
      return false;
    }
    char path[System::FAT_PATHMAX + 1];
    if (!System::NormalisePath(name, path, sizeof(path))) {
      *error = a.name + ": member name too long: " + name;
      return false;
    }
    Row r;
    r.path = path;
    r.member = i;
    r.archive = index;
    // Zero means the member is no packed block, and its stored size stands.
    const size_t unpacked = kvbig::PackedMemberSize(img + offset, size);
    r.packed = unpacked != 0;
    r.size = r.packed ? static_cast<uint32_t>(unpacked) : size;
    rows->push_back(r);
  }
  return true;
}

bool WriteIndex(const std::vector<std::string>& names, const std::vector<Row>& rows, Bytes* out,
                std::vector<std::string>* warnings, std::string* error) {
  // An entry holds its archive number in one byte, so the numbers run from 0 to 255.
  if (names.size() > 256) {
    *error = "more than 256 archives";
    return false;
  }
  *out = {'K', 'I', 'V', 'O', 'F', 'A', 'T', 0};
  PutLe(out, static_cast<uint32_t>(names.size()));
  for (const std::string& n : names) {
    // An embedded NUL would split one name in two and shift the number of every archive after it.
    if (n.empty() || n.find('\0') != std::string::npos) {
      *error = "empty archive name";
      return false;
    }
    out->insert(out->end(), n.begin(), n.end());
    out->push_back(0);
  }
  // Nonzero first byte: the name walk ends here.
  out->insert(out->end(), {'E', 'N', 'T', 'R', 'I', 'E', 'S', 0});
  PutLe(out, static_cast<uint32_t>(rows.size()));
  // Holds the path of the latest row for each key, so a third duplicate is compared with the
  // second.
  std::map<std::pair<uint32_t, uint32_t>, std::string> seen;
  for (const Row& r : rows) {
    const System::HashKey k = System::NameKey(r.path.c_str(), System::FAT_SEED);
    auto [it, fresh] = seen.emplace(std::make_pair(k.h1, k.h2), r.path);
    if (!fresh) {
      warnings->push_back(it->second == r.path ? r.path + " is in more than one archive; the last one wins"
                                               : r.path + " and " + it->second + " share one key");
      it->second = r.path;
    }
    // An entry takes 20 bytes: four 32-bit words, the archive number, the packed flag and two zero
    // bytes.
    PutLe(out, k.h1);
    PutLe(out, k.h2);
    PutLe(out, r.member);
    PutLe(out, r.size);
    out->insert(out->end(), {r.archive, static_cast<uint8_t>(r.packed ? 1 : 0), 0, 0});
  }
  return true;
}

}  // namespace kvfat
