#include "platform/lz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/lzpack.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Unpack(const Bytes& packed, size_t room, size_t* result) {
  Bytes out(room, 0xEE);
  *result = LZ_unpack(packed.data(), packed.size(), out.data(), out.size());
  return out;
}

// Deterministic test data: a small LCG.
Bytes Noise(size_t n, uint32_t seed, int alphabet) {
  Bytes b(n);
  for (auto& v : b) {
    seed = seed * 214013 + 2531011;
    v = static_cast<uint8_t>(((seed >> 16) & 0x7FFF) % alphabet);
  }
  return b;
}

TEST(LzDecode, WorkedExamples) {
  size_t n = 0;
  // End command with three literals.
  Bytes out = Unpack({0x10, 0xFB, 0x00, 0x00, 0x03, 0xFF, 'a', 'b', 'c'}, 3, &n);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(out, (Bytes{'a', 'b', 'c'}));

  // One literal, then a run of 10 from offset 1: eleven copies of the byte.
  out = Unpack({0x10, 0xFB, 0x00, 0x00, 0x0B, 0x1D, 0x00, 'x', 0xFC}, 11, &n);
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(out, Bytes(11, 'x'));

  // 0xFB copies 112 literals; 0xFC ends with none.
  Bytes block = {0x10, 0xFB, 0x00, 0x00, 112, 0xFB};
  for (int i = 0; i < 112; ++i) block.push_back(static_cast<uint8_t>(i));
  block.push_back(0xFC);
  out = Unpack(block, 112, &n);
  EXPECT_EQ(n, 112u);
  EXPECT_EQ(out[111], 111);
  size_t consumed = 0;
  Bytes dst(112);
  EXPECT_EQ(LZ_decode(dst.data(), dst.size(), block.data(), block.size(), &consumed), 112u);
  EXPECT_EQ(consumed, block.size());
}

TEST(LzDecode, CommandForms) {
  // 3-byte command: 2 literals, run of 4+1 from offset 2.
  // 4-byte command: 0 literals, run of 5 from offset 4 (overlapping itself).
  const Bytes block = {0x10, 0xFB, 0x00, 0x00, 0x0D, 0x81, 0x80, 0x01,
                       'a',  'b',  0xC0, 0x00, 0x03, 0x00, 0xFD, 'z'};
  size_t n = 0;
  const Bytes out = Unpack(block, 13, &n);
  EXPECT_EQ(n, 13u);
  EXPECT_EQ(std::string(out.begin(), out.end()),
            "abababa"
            "babab"
            "z");
}

TEST(LzDecode, HeaderCodes) {
  const Bytes plain = {0x10, 0xFB, 0x00, 0x00, 0x01, 0xFD, 'q'};
  Bytes b = plain;
  EXPECT_EQ(LZ_unpackedsize(b.data(), b.size()), 1u);
  b[1] = 0xFA;  // not a packed block: the loaders keep such data as it is
  EXPECT_EQ(LZ_unpackedsize(b.data(), b.size()), 0u);
  Bytes out(4);
  EXPECT_EQ(LZ_unpack(b.data(), b.size(), out.data(), out.size()), 0u);

  // Codes the size reader knows but the decoder does not read.
  for (uint8_t code : {0x18, 0x1B, 0x30, 0x46, 0x47, 0x98, 0xC6}) {
    b = {code, 0xFB, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00};
    const size_t expect = (code & 0x80) ? 0x00010200u : 0x000102u;
    EXPECT_EQ(LZ_unpackedsize(b.data(), b.size()), expect) << int(code);
    EXPECT_EQ(LZ_unpack(b.data(), b.size(), out.data(), out.size()), 0u) << int(code);
  }
  for (uint8_t code : {0x0F, 0x12, 0xC8, 0xD0}) {
    b = {code, 0xFB, 0x00, 0x01, 0x02, 0x00};
    EXPECT_EQ(LZ_unpackedsize(b.data(), b.size()), 0u) << int(code);
  }

  // Two size fields: the decoder skips the first and reports the second.
  b = {0x11, 0xFB, 0x00, 0x00, 0x09, 0x00, 0x00, 0x01, 0xFD, 'q'};
  EXPECT_EQ(LZ_unpackedsize(b.data(), b.size()), 9u);
  EXPECT_EQ(LZ_unpack(b.data(), b.size(), out.data(), out.size()), 1u);
  size_t length = 0;
  EXPECT_EQ(LZ_packedlength(b.data(), b.size(), &length), 1u);
  EXPECT_EQ(length, b.size());

  // 4-byte size fields.
  b = {0x90, 0xFB, 0x00, 0x00, 0x00, 0x01, 0xFD, 'q'};
  EXPECT_EQ(LZ_unpack(b.data(), b.size(), out.data(), out.size()), 1u);
  EXPECT_EQ(out[0], 'q');
}

TEST(LzDecode, MalformedStreamsAreRefused) {
  struct Case {
    const char* what;
    Bytes block;
    size_t room;
  };
  const Case cases[] = {
      {"empty", {}, 16},
      {"header only", {0x10, 0xFB}, 16},
      {"size field cut", {0x10, 0xFB, 0x00, 0x00}, 16},
      {"no end command", {0x10, 0xFB, 0x00, 0x00, 0x04, 0xE0, 1, 2, 3, 4}, 16},
      {"literals cut", {0x10, 0xFB, 0x00, 0x00, 0x03, 0xFF, 'a'}, 16},
      {"command cut", {0x10, 0xFB, 0x00, 0x00, 0x04, 0xC0, 0x00}, 16},
      {"run before start", {0x10, 0xFB, 0x00, 0x00, 0x04, 0x01, 0x01, 'a', 0xFC}, 16},
      {"destination too small", {0x10, 0xFB, 0x00, 0x00, 0x0B, 0x1D, 0x00, 'x', 0xFC}, 10},
      {"literals overflow", {0x10, 0xFB, 0x00, 0x00, 0x03, 0xFF, 'a', 'b', 'c'}, 2},
      {"short of its size", {0x10, 0xFB, 0x00, 0x00, 0x05, 0xFF, 'a', 'b', 'c'}, 16},
      {"beyond its size", {0x10, 0xFB, 0x00, 0x00, 0x02, 0xFF, 'a', 'b', 'c'}, 16},
  };
  for (const Case& c : cases) {
    Bytes out(c.room);
    EXPECT_EQ(LZ_unpack(c.block.data(), c.block.size(), out.data(), out.size()), 0u) << c.what;
    size_t length = 1;
    if (c.room == 16) {
      EXPECT_EQ(LZ_packedlength(c.block.data(), c.block.size(), &length), 0u) << c.what;
      EXPECT_EQ(length, 0u) << c.what;
    }
  }
  EXPECT_EQ(LZ_decode(nullptr, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(LZ_packedlength(nullptr, 0, nullptr), 0u);
}

TEST(LzPack, RoundTrips) {
  std::vector<Bytes> inputs = {
      {},
      {'a'},
      {'a', 'b', 'c'},
      Bytes(1, 0),
      Bytes(5000, 0x41),    // long runs: 4-byte commands of up to 1028 bytes
      Noise(3000, 7, 256),  // incompressible: literal runs only
      Noise(70000, 11, 4),  // short matches at every distance
      Noise(300000, 3, 2),  // offsets past 16 KiB and 64 KiB
  };
  // Long-distance repeat: a block repeated 100 KiB later.
  Bytes far = Noise(120000, 5, 256);
  std::copy(far.begin(), far.begin() + 2000, far.begin() + 110000);
  inputs.push_back(far);
  for (size_t tail = 0; tail < 9; ++tail) inputs.push_back(Noise(200 + tail, 9, 3));

  for (const Bytes& in : inputs) {
    const Bytes packed = LZ_pack(in.data(), in.size());
    Bytes out(in.size() + 1, 0xEE);
    ASSERT_EQ(LZ_unpack(packed.data(), packed.size(), out.data(), out.size()), in.size());
    out.resize(in.size());
    EXPECT_EQ(out, in);
    size_t length = 0;
    EXPECT_EQ(LZ_packedlength(packed.data(), packed.size(), &length), in.size());
    EXPECT_EQ(length, packed.size());
    EXPECT_EQ(LZ_unpackedsize(packed.data(), packed.size()), in.size());
    // The exact room suffices; one byte less is refused.
    if (!in.empty()) {
      Bytes tight(in.size() - 1);
      EXPECT_EQ(LZ_unpack(packed.data(), packed.size(), tight.data(), tight.size()), 0u);
    }
  }
  const Bytes runs(5000, 0x41);
  EXPECT_LT(LZ_pack(runs.data(), runs.size()).size(), 40u);
}

TEST(LzPack, EveryTruncationIsRefused) {
  const Bytes in = Noise(2000, 21, 5);
  const Bytes packed = LZ_pack(in.data(), in.size());
  Bytes out(in.size());
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    ASSERT_EQ(LZ_unpack(packed.data(), cut, out.data(), out.size()), 0u) << cut;
  }
}

}  // namespace
