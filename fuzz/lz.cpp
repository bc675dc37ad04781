// fuzz-deps: kivo_platform
// Packed blocks from outside: every reader is bounded; our packer's output
// of the same bytes unpacks to them again.
#include "platform/lz.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/lzpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)LZ_unpackedsize(data, size);
  size_t length = 0;
  const size_t total = LZ_packedlength(data, size, &length);
  const size_t room = total < (1u << 20) ? total : (1u << 20);
  std::vector<uint8_t> out(room + 1);
  const size_t unpacked = LZ_unpack(data, size, out.data(), room);
  size_t consumed = 0;
  (void)LZ_decode(out.data(), out.size(), data, size, &consumed);
  if (unpacked && unpacked != total) std::abort();
  if (consumed > size) std::abort();

  const std::vector<uint8_t> packed = LZ_pack(data, size);
  std::vector<uint8_t> back(size + 1);
  if (LZ_unpack(packed.data(), packed.size(), back.data(), back.size()) != size) std::abort();
  if (size && std::memcmp(back.data(), data, size) != 0) std::abort();
  return 0;
}
