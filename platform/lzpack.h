// LZ packer: writes blocks that LZ_unpack (platform/lz.h) reads.
//
// The game itself only unpacks; the data tools and the tests pack with this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Packs size bytes into one block: header 0x10 0xFB and a 3-byte size (0x90
// and a 4-byte size from 16 MiB on), then the command stream. Greedy
// matching over a 128 KiB window; the output always unpacks to the input.
std::vector<uint8_t> LZ_pack(const void* data, size_t size);
