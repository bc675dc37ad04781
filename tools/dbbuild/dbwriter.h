// Writer of database images: tables of typed columns and rows in memory in,
// the image bytes out (perfect hashes of table and attribute names, sorted
// records with bit-packed numbers). dbbuild, the tests and the benchmarks
// make every image with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbbuild {

enum ColumnKind {
  kInt = 0,     // 32-bit integer; the int columns are the table's keys, in order
  kFloat = 1,   // 32-bit IEEE float
  kString = 2,  // text
  kPacked = 3,  // integer stored in the fewest bits its range needs
};

struct Column {
  std::string name;
  ColumnKind kind = kInt;
  // Packed columns: the range, from the data unless given (the data must
  // lie inside a given range).
  bool hasRange = false;
  int32_t minimum = 0;
  int32_t maximum = 0;
};

struct Value {
  int32_t i = 0;
  float f = 0;
  std::string s;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;  // one value per column, in column order
};

struct PerfectHash {
  uint32_t seed1 = 0;
  uint32_t seed2 = 0;
  std::vector<int32_t> g;  // displacement values; size() is the hash size
};

// The name hash: (length xor h) mod size, h = seed + 128 x first character,
// then h = (h x 1000003) xor c per character (signed), on unsigned 32 bits.
uint32_t HashName(const std::string& name, uint32_t seed, uint32_t size);

// Seeds and displacements giving name k the index k (g[h1] + g[h2] = k),
// searched from startSeed. No names: an empty hash (size 0).
bool BuildPerfectHash(const std::vector<std::string>& names, uint32_t startSeed, PerfectHash* hash,
                      std::string* error);

// Bits of a packed range: 1 for max == min, else the bits of max - min.
int PackedWidth(int32_t minimum, int32_t maximum);

// Writes the image of the tables, table i at directory index i. False with a
// message when a table cannot be written.
bool WriteImage(const std::vector<Table>& tables, std::vector<uint8_t>* image, std::string* error,
                uint32_t startSeed = 1);

// Word 0 of the directory in images made here, then the version (word 1) and
// the table count (word 2), which the engine does not read.
constexpr uint32_t kImageMagic = 0x4244564Bu;  // "KVDB"
constexpr uint32_t kImageVersion = 1;

}  // namespace dbbuild
