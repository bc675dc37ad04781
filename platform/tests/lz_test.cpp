/*
 * Checks the LZ decoder against blocks written by hand, against damaged blocks and against a
 * second decoder kept deliberately simple, then checks the packer by unpacking what it wrote. A
 * block is a two-byte header, one or two big-endian size fields, and a row of commands that copy
 * literals, repeat earlier output, or end the stream. The decoding calls answer 0 for a block they
 * refuse, so the tests also look at lengths and guard bytes where 0 could be a proper result. The
 * random data comes from fixed seeds, so a failure repeats.
 */
#include "platform/lz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/lzpack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the whole room, filled with 0xEE beforehand, even when the block is refused; the number
// of bytes decoded goes to result.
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
    // The values run from 0 to alphabet - 1. A small alphabet gives many short repeats, while 256
    // gives bytes that hardly repeat.
    v = static_cast<uint8_t>(((seed >> 16) & 0x7FFF) % alphabet);
  }
  return b;
}

TEST(LzDecode, WorkedExamples) {
  size_t n = 0;
  // End command with three literals.
  Bytes out = Unpack({0x10, 0xFB, 0x00, 0x00, 0x03, 0xFF, 'a', 'b', 'c'}, 3, &n);
  // The size field is 3, and 0xFF is the end command 0xFC with 3 in its low two bits, the number
  // of literals that follow it.
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(out, (Bytes{'a', 'b', 'c'}));

  // One literal, then a run of 10 from offset 1: eleven copies of the byte.
  out = Unpack({0x10, 0xFB, 0x00, 0x00, 0x0B, 0x1D, 0x00, 'x', 0xFC}, 11, &n);
  // In 0x1D the low two bits give 1 literal and the next three bits give 7, plus 3 for a run of
  // 10. The zero byte after it means offset 1.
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
  // The decoder reads up to and including the end command: 6 bytes, 112 literals and 1 more, 119
  // in all.
  EXPECT_EQ(consumed, block.size());
}

TEST(LzDecode, CommandForms) {
  // 3-byte command: 2 literals, run of 4+1 from offset 2.
  // 4-byte command: 0 literals, run of 5 from offset 4 (overlapping itself).
  const Bytes block = {0x10, 0xFB, 0x00, 0x00, 0x0D, 0x81, 0x80, 0x01,
                       'a',  'b',  0xC0, 0x00, 0x03, 0x00, 0xFD, 'z'};
  // 0x81 gives a run of 1 + 4 and the top bits of 0x80 give 2 literals, so the first command makes
  // 7 bytes. The second starts 4 back, at index 3, and its fifth byte is one it has just written
  // itself. With the final z that is 7 + 5 + 1 = 13, the size in the header.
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
    // The top bit of the code selects a size field of 4 bytes instead of 3, so the same bytes read
    // as 0x00010200 or as 0x000102.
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
  // The size reader takes the first field, 9, while the decoder goes by the second, 1, so the two
  // calls give different numbers for this block.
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
  // Each block breaks one rule. In "run before start", for example, the command 0x01 0x01 has 1
  // literal and offset 2, which points one byte before the output. The last two decode cleanly to
  // 3 bytes but declare 5 and 2.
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
    // Starts at 1 so that the call has to set it to 0.
    size_t length = 1;
    // The cases with less room are valid blocks that fail for want of space. LZ_packedlength takes
    // no destination, so it is not asked to refuse them.
    if (c.room == 16) {
      EXPECT_EQ(LZ_packedlength(c.block.data(), c.block.size(), &length), 0u) << c.what;
      EXPECT_EQ(length, 0u) << c.what;
    }
  }
  EXPECT_EQ(LZ_decode(nullptr, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(LZ_packedlength(nullptr, 0, nullptr), 0u);
}

// The command table read one byte at a time, as the format describes it:
// the bytes produced, or -1 for a malformed stream.
int64_t ReferenceDecode(const Bytes& s, size_t in, Bytes* out, size_t cap) {
  out->clear();
  while (in < s.size()) {
    const uint32_t b0 = s[in];
    size_t cmd = 1, literals = 0, offset = 0, length = 0;
    bool end = false;
    auto at = [&](size_t k) -> uint32_t { return s[in + k]; };
    if (b0 < 0xE0) {
      cmd = b0 < 0x80 ? 2 : b0 < 0xC0 ? 3 : 4;
      if (in + cmd > s.size()) return -1;
      if (b0 < 0x80) {
        literals = b0 & 3;
        // Two bits of the command sit above the next byte, so the largest offset is 0x300 + 0xFF +
        // 1 = 1024.
        offset = ((b0 & 0x60) << 3) + at(1) + 1;
        length = ((b0 >> 2) & 7) + 3;
      } else if (b0 < 0xC0) {
        literals = at(1) >> 6;
        offset = ((at(1) & 0x3F) << 8) + at(2) + 1;
        length = (b0 & 0x3F) + 4;
      } else {
        literals = b0 & 3;
        // One command bit becomes bit 16 of the offset: 0x10000 + 0xFF00 + 0xFF + 1 = 131072. The
        // length below reaches 0x300 + 0xFF + 5 = 1028.
        offset = ((b0 & 0x10) << 12) + (at(1) << 8) + at(2) + 1;
        length = ((b0 & 0x0C) << 6) + at(3) + 5;
      }
    } else if (b0 < 0xFC) {
      // Gives 4 literals for 0xE0 up to 112 for 0xFB, in steps of 4.
      literals = ((b0 & 0x1F) + 1) * 4;
    } else {
      literals = b0 & 3;
      end = true;
    }
    in += cmd;
    for (size_t i = 0; i < literals; ++i) {
      if (in >= s.size() || out->size() >= cap) return -1;
      out->push_back(s[in++]);
    }
    // Tested after the literals are added, because a run may start inside the literals of its own
    // command.
    if (length && offset > out->size()) return -1;
    for (size_t i = 0; i < length; ++i) {
      if (out->size() >= cap) return -1;
      // The size grows with each byte, so a run longer than its offset reads back what it has just
      // written and repeats the pattern.
      out->push_back((*out)[out->size() - offset]);
    }
    if (end) return static_cast<int64_t>(out->size());
  }
  // The input ran out between commands without an end command.
  return -1;
}

// Streams of every command form with fields at random and at their
// extremes (offsets 1 to 131072, runs 3 to 1028, literals 0 to 128), whole
// and with bytes changed, into rooms from exact to generous: the decoder
// gives the reference's bytes, or refuses what the reference refuses.
TEST(LzDecode, AgreesWithAByteByByteReading) {
  uint32_t seed = 26;
  // Gives a number from 0 to n - 1, so n must not be 0.
  auto next = [&seed](uint32_t n) {
    seed = seed * 214013u + 2531011u;
    return static_cast<uint32_t>((seed >> 8) % n);
  };
  int compared = 0, refused = 0;
  for (int stream = 0; stream < 400; ++stream) {
    Bytes body;
    size_t produced = 0;
    // A quarter of the streams may grow to about 200000 bytes, since large offsets need that much
    // output behind them.
    const size_t target = 200 + next(stream % 4 == 0 ? 200000 : 3000);
    auto literalBytes = [&](size_t n) {
      for (size_t i = 0; i < n; ++i) body.push_back(static_cast<uint8_t>(next(stream % 3 == 0 ? 4 : 256)));
      produced += n;
    };
    while (produced < target) {
      // With fewer than 4 bytes produced the kind is 0, a literal run of at least 4 bytes, so a
      // copy command finds output to point at.
      const uint32_t kind = next(produced < 4 ? 1 : 4);
      const bool extreme = next(4) == 0;
      if (kind == 0) {
        const uint32_t k = extreme ? 0x1B : next(0x1C);
        body.push_back(static_cast<uint8_t>(0xE0 + k));
        literalBytes((k + 1) * 4);
        continue;
      }
      const size_t lits = next(4);
      // The literals come before the run, so the offset may reach back over them as well.
      const size_t after = produced + lits;
      if (kind == 1) {  // 2 bytes: offset up to 1024, run 3 to 10
        const size_t offset = 1 + (extreme ? std::min<size_t>(after, 1024) - 1 : next(std::min<size_t>(after, 1024)));
        const size_t length = extreme ? 10 : 3 + next(8);
        const size_t o = offset - 1;
        // The reverse of the reference's reading: offset 1024 gives o = 0x3FF, which puts 0x60
        // into the command and 0xFF into the next byte.
        body.push_back(static_cast<uint8_t>(((o >> 3) & 0x60) | ((length - 3) << 2) | lits));
        body.push_back(static_cast<uint8_t>(o & 0xFF));
        literalBytes(lits);
        produced += length;
      } else if (kind == 2) {  // 3 bytes: offset up to 16384, run 4 to 67
        const size_t offset = 1 + (extreme ? std::min<size_t>(after, 16384) - 1 : next(std::min<size_t>(after, 16384)));
        const size_t length = extreme ? 67 : 4 + next(64);
        const size_t o = offset - 1;
        body.push_back(static_cast<uint8_t>(0x80 | (length - 4)));
        // o is at most 16383, so its upper part fits in 6 bits and leaves the top two to the
        // literal count.
        body.push_back(static_cast<uint8_t>((lits << 6) | (o >> 8)));
        body.push_back(static_cast<uint8_t>(o & 0xFF));
        literalBytes(lits);
        produced += length;
      } else {  // 4 bytes: offset up to 131072, run 5 to 1028
        const size_t offset =
            1 + (extreme ? std::min<size_t>(after, 131072) - 1 : next(std::min<size_t>(after, 131072)));
        const size_t length = extreme ? 1028 : 5 + next(next(2) ? 40 : 1024);
        const size_t o = offset - 1, l = length - 5;
        // Bit 16 of o goes to 0x10, and bits 8 and 9 of l go to 0x0C. For length 1028, l is 1023
        // and both of those bits are set.
        body.push_back(static_cast<uint8_t>(0xC0 | ((o >> 12) & 0x10) | ((l >> 6) & 0x0C) | lits));
        body.push_back(static_cast<uint8_t>((o >> 8) & 0xFF));
        body.push_back(static_cast<uint8_t>(o & 0xFF));
        body.push_back(static_cast<uint8_t>(l & 0xFF));
        literalBytes(lits);
        produced += length;
      }
    }
    const size_t endLiterals = next(4);
    body.push_back(static_cast<uint8_t>(0xFC + endLiterals));
    literalBytes(endLiterals);
    Bytes block(5 + body.size());
    block[0] = 0x10;
    block[1] = 0xFB;
    // The size is written last because the end literals still add to it. The streams stay far
    // below the 16 MiB that three bytes can state.
    for (int k = 0; k < 3; ++k) block[2 + k] = static_cast<uint8_t>(produced >> (16 - 8 * k));
    std::copy(body.begin(), body.end(), block.begin() + 5);
    for (int variant = 0; variant < 3; ++variant) {
      Bytes damaged = block;
      if (variant > 0)
        for (int k = 0; k < variant * 2; ++k) damaged[5 + next(static_cast<uint32_t>(damaged.size() - 5))] ^= 1 << next(8);
      // Variant 0 is intact, variant 1 has two bit flips, and variant 2 has four and the exact
      // room. The flips start after the header, so the declared size stays right.
      const size_t room = produced + (variant == 2 ? 0 : next(64));
      Bytes expected;
      const int64_t want = ReferenceDecode(damaged, 5, &expected, room);
      // The extra byte lies beyond the room passed to the decoder, so a change in it reveals a
      // write past the end.
      Bytes out(room + 1, 0xEE);
      const size_t got = LZ_unpack(damaged.data(), damaged.size(), out.data(), room);
      // The reference does not look at the declared size but the decoder does. A damaged stream
      // that still ends, but with another length, must therefore be refused too.
      if (want == static_cast<int64_t>(produced)) {
        ASSERT_EQ(got, produced) << stream << "/" << variant;
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << stream << "/" << variant;
        // The 400 intact streams all land here, so the check for more than 400 needs at least one
        // damaged stream that still decodes to the right length.
        ++compared;
      } else {
        ASSERT_EQ(got, 0u) << stream << "/" << variant;
        ++refused;
      }
      EXPECT_EQ(out[room], 0xEE) << stream << "/" << variant;
    }
  }
  // Both outcomes are exercised.
  EXPECT_GT(compared, 400);
  EXPECT_GT(refused, 50);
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
  // The copy lies 110000 bytes after its source, so its offset needs bit 16, which the 4-byte
  // command alone has.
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
    // For an empty input the two results above would be 0 on refusal too; the length is what shows
    // that the block was accepted.
    EXPECT_EQ(length, packed.size());
    EXPECT_EQ(LZ_unpackedsize(packed.data(), packed.size()), in.size());
    // The exact room suffices; one byte less is refused.
    if (!in.empty()) {
      Bytes tight(in.size() - 1);
      EXPECT_EQ(LZ_unpack(packed.data(), packed.size(), tight.data(), tight.size()), 0u);
    }
  }
  const Bytes runs(5000, 0x41);
  // After one literal, 4999 bytes fit in five runs of at most 1028. With 4 bytes a run, the
  // header, the literal and the end, 27 bytes can be enough.
  EXPECT_LT(LZ_pack(runs.data(), runs.size()).size(), 40u);
}

TEST(LzPack, EveryTruncationIsRefused) {
  const Bytes in = Noise(2000, 21, 5);
  const Bytes packed = LZ_pack(in.data(), in.size());
  Bytes out(in.size());
  // A shortened block lacks its end command or some of that command's literals, and cut 0 is the
  // empty input.
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    ASSERT_EQ(LZ_unpack(packed.data(), cut, out.data(), out.size()), 0u) << cut;
  }
}

}  // namespace
