// LZ packer: writes blocks that LZ_unpack (platform/lz.h) reads.
//
// The game itself only unpacks; the data tools and the tests pack with this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How many commands of each form a packing used.
struct LzPackStats {
  size_t copy2 = 0;        // 2-byte copies: runs of 3-10 from up to 1024 back
  size_t copy3 = 0;        // 3-byte copies: runs of 4-67 from up to 16384 back
  size_t copy4 = 0;        // 4-byte copies: runs of 5-1028 from up to 131072 back
  size_t literalruns = 0;  // runs of 4 to 112 literals
  size_t ends = 0;         // the end command (0 to 3 literals)
  size_t literals = 0;     // literal bytes, in runs or carried by commands
};

// Packs size bytes into one block: header 0x10 0xFB and a 3-byte size (0x90
// and a 4-byte size from 16 MiB on), then the command stream. Matches come
// from hash chains over a 128 KiB window: at each position the longest
// within the reach of each command form. The commands are chosen block by
// block (64 KiB) by the cheapest way to reach each position, counting the
// bytes of literals, literal-run commands and run commands (and a sixteenth
// of a byte more per command, for fewer commands to unpack); a match of 128
// bytes or more is taken whole. The output always unpacks to the input.
std::vector<uint8_t> LZ_pack(const void* data, size_t size, LzPackStats* stats = nullptr);

// Packs an archive member. True with the packed block in *out when it is
// smaller than the data and unpacks in place in a block of size + 16 bytes
// (LZ_inplacesafe); false (out cleared) when the member is better stored
// as it is.
bool LZ_packmember(const void* data, size_t size, std::vector<uint8_t>* out, LzPackStats* stats = nullptr);
