#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/lz.h"
#include "platform/lzpack.h"
#include "tools/kvlz/lzcorpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(LzPack, CorpusRoundTripsWithEveryCopyForm) {
  LzPackStats total;
  for (const lzcorpus::Sample& s : lzcorpus::Make()) {
    SCOPED_TRACE(s.name);
    LzPackStats st;
    const Bytes packed = LZ_pack(s.bytes.data(), s.bytes.size(), &st);
    Bytes out(s.bytes.size());
    ASSERT_EQ(LZ_unpack(packed.data(), packed.size(), out.data(), out.size()), s.bytes.size());
    EXPECT_EQ(out, s.bytes);
    EXPECT_EQ(st.ends, 1u);
    total.copy2 += st.copy2;
    total.copy3 += st.copy3;
    total.copy4 += st.copy4;
    total.literalruns += st.literalruns;
    if (s.name == "zeros" || s.name == "periodic") {
      EXPECT_LT(packed.size(), s.bytes.size() / 50);
    }
    if (s.name == "text") {
      EXPECT_LT(packed.size(), s.bytes.size() / 2);
    }
    if (s.name == "noise") {
      EXPECT_LT(packed.size(), s.bytes.size() + s.bytes.size() / 100);
    }
    // The repeat 20000 bytes back is only reachable by the 4-byte form.
    if (s.name == "far") {
      EXPECT_GT(st.copy4, 0u);
      EXPECT_LT(packed.size(), 20000u + 300u);
    }
  }
  EXPECT_GT(total.copy2, 0u);
  EXPECT_GT(total.copy3, 0u);
  EXPECT_GT(total.copy4, 0u);
  EXPECT_GT(total.literalruns, 0u);
}

TEST(LzPack, SmallInputsAndFormLimits) {
  // Empty and tiny inputs: just the end command.
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 7u}) {
    const Bytes in(n, 'q');
    const Bytes packed = LZ_pack(in.data(), in.size());
    Bytes out(n + 1);
    EXPECT_EQ(LZ_unpack(packed.data(), packed.size(), out.data(), out.size()), n);
  }
  // A 3-byte repeat 1025 bytes back cannot be coded (the 2-byte form reaches
  // 1024, the others need longer runs); 1024 back it can.
  for (size_t gap : {1021u, 1022u}) {
    Bytes in = lzcorpus::Noise(gap + 6, 9);
    in[gap + 3] = in[0];
    in[gap + 4] = in[1];
    in[gap + 5] = in[2];
    LzPackStats st;
    const Bytes packed = LZ_pack(in.data(), in.size(), &st);
    Bytes out(in.size());
    ASSERT_EQ(LZ_unpack(packed.data(), packed.size(), out.data(), out.size()), in.size());
    EXPECT_EQ(out, in);
    EXPECT_EQ(st.copy2, gap == 1021u ? 1u : 0u) << gap;
  }
}

TEST(LzPack, MembersUnpackInPlaceOrStayUnpacked) {
  std::vector<lzcorpus::Sample> samples = lzcorpus::Make();
  samples.push_back(lzcorpus::Mixed());
  int stored = 0;
  for (const lzcorpus::Sample& s : samples) {
    SCOPED_TRACE(s.name);
    Bytes packed;
    if (!LZ_packmember(s.bytes.data(), s.bytes.size(), &packed)) {
      EXPECT_TRUE(packed.empty());
      ++stored;
      continue;
    }
    // The packed bytes at the end of a block of unpacked + 16 bytes unpack
    // to its start.
    const size_t block = s.bytes.size() + LZ_INPLACEMARGIN;
    Bytes b(block, 0xEE);
    std::memcpy(b.data() + block - packed.size(), packed.data(), packed.size());
    ASSERT_EQ(LZ_unpackinplace(b.data(), b.size(), packed.size()), s.bytes.size());
    EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.end(), b.begin()));
  }
  // Noise does not get smaller; the mixed sample is smaller but unsafe.
  EXPECT_EQ(stored, 2);
  const lzcorpus::Sample m = lzcorpus::Mixed();
  const Bytes packed = LZ_pack(m.bytes.data(), m.bytes.size());
  EXPECT_LT(packed.size(), m.bytes.size());
  EXPECT_FALSE(LZ_inplacesafe(packed.data(), packed.size(), m.bytes.size() + LZ_INPLACEMARGIN));
  Bytes b(m.bytes.size() + LZ_INPLACEMARGIN, 0);
  std::memcpy(b.data() + b.size() - packed.size(), packed.data(), packed.size());
  const Bytes before = b;
  EXPECT_EQ(LZ_unpackinplace(b.data(), b.size(), packed.size()), 0u);
  EXPECT_EQ(b, before);  // refused before anything was written
}

TEST(LzPack, InPlaceCheckOfHandMadeStreams) {
  // 20 literals then the end: the stream is 2 + 3 + 1 + 20 + 1 bytes, 7 more
  // than its output; in a block of 20 + 16 its literals never overtake it.
  Bytes s = {0x10, 0xFB, 0x00, 0x00, 20, 0xE4};
  for (int i = 0; i < 20; ++i) s.push_back(static_cast<uint8_t>(i));
  s.push_back(0xFC);
  EXPECT_TRUE(LZ_inplacesafe(s.data(), s.size(), 20 + 16));
  EXPECT_TRUE(LZ_inplacesafe(s.data(), s.size(), s.size()));
  EXPECT_FALSE(LZ_inplacesafe(s.data(), s.size(), s.size() - 1));
  // One literal and a run of 10 from it: the run's output (11 bytes) passes
  // the unread end command when the block leaves no room.
  const Bytes run = {0x10, 0xFB, 0x00, 0x00, 0x0B, 0x1D, 0x00, 'x', 0xFC};
  EXPECT_TRUE(LZ_inplacesafe(run.data(), run.size(), 11 + 16));
  EXPECT_FALSE(LZ_inplacesafe(run.data(), run.size(), 11));
  // Trailing bytes after the end command, a broken stream, a foreign header.
  Bytes extra = run;
  extra.push_back(0);
  EXPECT_FALSE(LZ_inplacesafe(extra.data(), extra.size(), 64));
  EXPECT_FALSE(LZ_inplacesafe(run.data(), run.size() - 1, 64));
  Bytes foreign = run;
  foreign[0] = 0x30;
  EXPECT_FALSE(LZ_inplacesafe(foreign.data(), foreign.size(), 64));
}

}  // namespace
