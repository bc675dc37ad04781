// The video codec on hand-built chunks: block coding, prediction, skips,
// the frame pool and refused input.
#include "vorn/av/madcodec.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "vorn/av/avmemory.h"
#include "vorn/av/madtables.h"
#include "vorn/av/madtransform.h"
#include "vorn/av/tests/madbits.h"

using namespace AV;
using madtest::Bits;
using madtest::MadChunk;

namespace {

// A source over a list of chunks, counting what comes back.
struct ListSource {
  std::vector<std::vector<uint8_t>> chunks;
  size_t next = 0;
  int released = 0;
  ChunkSource source;

  explicit ListSource(std::vector<std::vector<uint8_t>> list, int pool = 1) : chunks(std::move(list)) {
    // The callbacks get this object back through player, so a ListSource must stay where it was
    // built: the callbacks of a copy would still advance and count on the original.
    source.player = this;
    source.next = [](void* p, AV::Chunk* c) {
      auto* self = static_cast<ListSource*>(p);
      if (self->next >= self->chunks.size()) return false;
      const auto& bytes = self->chunks[self->next++];
      // The chunk points into the list's own bytes and nothing is copied, so the list must stay
      // alive and unchanged while the codec reads it.
      c->bytes = bytes.data();
      c->size = static_cast<uint32_t>(bytes.size());
      return true;
    };
    source.release = [](void* p, const AV::Chunk&) { ++static_cast<ListSource*>(p)->released; };
    source.framepoolsize = pool;
  }
};

// A w x h frame of flat blocks, DC `dc(macroblock, block)` (a key frame,
// or a predicted one whose macroblocks say "not predicted").
template <typename Dc>
std::vector<uint8_t> FlatKey(int w, int h, Dc dc, const char* tag = "MADk") {
  Bits b;
  for (int mb = 0; mb < (w / 16) * (h / 16); ++mb) {
    // In a predicted frame each macroblock opens with a header, here "00". A key frame has none,
    // and stray header bits would shift the codes after them.
    if (tag[3] != 'k') b.Put("00");
    for (int blk = 0; blk < 6; ++blk) b.Flat(dc(mb, blk));
  }
  return MadChunk(tag, w, h, b);
}

std::vector<uint8_t> Plane(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

struct Decoded {
  std::vector<uint8_t> y, cb, cr;
};
// Takes the planes out of the frame, since its memory may be decoded into again after
// ReleaseFrame. Chroma has half the width and half the height: 256 luma bytes at 16 x 16, then 64
// for Cb and 64 for Cr.
Decoded Copy(const MAD_FRAME* f) {
  const int w = f->m_Shape->Width();
  const int h = f->m_Shape->Height();
  return {Plane(MAD_FrameY(f), w * h), Plane(MAD_FrameCb(f), w * h / 4), Plane(MAD_FrameCr(f), w * h / 4)};
}

std::vector<std::string> g_fatal;
// Records the formatted text and returns, so that a test can carry on after a fatal error and
// compare the message. vsnprintf cuts the text at 511 characters.
int RecordFatal(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_fatal.emplace_back(text);
  return 0;
}

}  // namespace

// A flat block's samples are its DC plus 128, so the DCs -128 and 127 reach both ends of the
// range, 0 and 255.
TEST(MadCodec, EndOfBlockFirstGivesFlatBlocksInMacroblockOrder) {
  // One macroblock: the four luma blocks, then Cb, then Cr.
  const int dcs[6] = {-128, -1, 0, 127, 40, -40};
  ListSource src({FlatKey(16, 16, [&](int, int blk) { return dcs[blk]; })});
  MAD_CODEC_INTERNAL codec;
  EXPECT_EQ(codec.Reset(&src.source, {}), 2);
  MAD_FRAME* f = codec.GetFrame(1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->m_Shape->Type(), MAD_FRAMESHAPETYPE);
  EXPECT_EQ(f->m_Shape->Width(), 16);
  EXPECT_EQ(f->m_Shape->Height(), 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(f->m_Shape) % 16, 0u);
  const uint8_t* y = MAD_FrameY(f);
  // The index expression turns a luma position into its block: row 9, column 3 lies in block 2,
  // whose DC 0 gives 128.
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) ASSERT_EQ(y[r * 16 + c], dcs[(r / 8) * 2 + c / 8] + 128) << r << "," << c;
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(MAD_FrameCb(f)[i], 168);
    ASSERT_EQ(MAD_FrameCr(f)[i], 88);
  }
  // The codec must hand the chunk back by the time GetFrame returns, not when the frame is
  // released.
  EXPECT_EQ(src.released, 1);
  EXPECT_NEAR(codec.FramesPerSecond(), 30.0f, 0.001f);  // period 0x215555, 33.33 ms
  codec.ReleaseFrame(f);
}

// The expected block is built with the codec's own dequantiser and transform, so this test pins
// the parsing and the placing of levels; the arithmetic itself is pinned in madtables_test.cpp.
TEST(MadCodec, AcCoefficientsLandAtTheirScanPositionDequantised) {
  // Block 0: DC 5, (run 0, level 1) "11" + sign 0 at index 1, then an
  // escape with level -300 and run 2 (index 4), then (run 1, level 2)
  // "000110" + sign 1 (index 6), end. The other blocks are flat.
  const int q = 3;
  Bits b;
  // After the escape the level comes first, as ten bits of two's complement (-300 is written as
  // 724), then six bits of run. The run of 2 passes over indices 2 and 3.
  b.Put(5, 8).Put("11 0").Put("000001").Put(static_cast<uint32_t>(-300) & 0x3FF, 10).Put(2, 6);
  b.Put("000110 1").Put("10");
  for (int blk = 1; blk < 6; ++blk) b.Flat(0);
  ListSource src({MadChunk("MADk", 16, 16, b, q)});
  MAD_CODEC_INTERNAL codec;
  codec.Reset(&src.source, {});
  MAD_FRAME* f = codec.GetFrame(1);
  ASSERT_NE(f, nullptr);

  int32_t dq[64];
  MAD_DequantTable(q, dq);
  int32_t coefficients[64] = {};
  // The DC is not scaled by q: it enters the transform in 16.16, the same scale as the dequantised
  // AC values.
  coefficients[0] = 5 * 65536;
  coefficients[MAD_SCAN[1]] = dq[MAD_SCAN[1]];
  coefficients[MAD_SCAN[4]] = -300 * dq[MAD_SCAN[4]];
  coefficients[MAD_SCAN[6]] = -2 * dq[MAD_SCAN[6]];
  EXPECT_EQ(dq[MAD_SCAN[1]], 35436);
  int32_t values[64];
  MAD_InverseTransform(coefficients, values);
  uint8_t expect[8 * 16];
  MAD_StoreBlock(values, expect, 16);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) ASSERT_EQ(MAD_FrameY(f)[r * 16 + c], expect[r * 16 + c]) << r << "," << c;
  EXPECT_EQ(MAD_FrameY(f)[8], 128);  // block 1 untouched by block 0's values
  codec.ReleaseFrame(f);
}

// No two blocks of the key frame have the same DC: blocks step by 3, macroblocks by 24, from -60
// to 27. A block fetched from the wrong place therefore shows. The samples, 68 to 155, stay in
// range after shifts of up to 32, so the clamp below changes nothing.
TEST(MadCodec, PredictionCopiesShiftsAndDisplacesTheReference) {
  // A 32x32 key frame of distinct flat blocks, then predicted frames.
  auto key = FlatKey(32, 32, [](int mb, int blk) { return mb * 24 + blk * 3 - 60; });

  // Header 1, motion (0, 0), shift 0 everywhere: the reference itself.
  Bits copy;
  for (int mb = 0; mb < 4; ++mb) {
    copy.Put("1").Small(0).Small(0);
    for (int blk = 0; blk < 6; ++blk) copy.Small(0);
  }
  // Macroblock 3 displaced by (-3, -5) (chroma by (-2, -3)), shifts per
  // block; macroblock 0 with the mask 0b100101: blocks 0, 2 and 5
  // predicted, the others coded flat at 99; macroblocks 1 and 2 not
  // predicted ("00").
  const int shifts[6] = {16, -16, 1, -1, 7, -9};
  Bits mixed;
  // The mask is written with block 5's bit first, while bit blk stands for block blk. The motion
  // vector follows it once for the macroblock, and then each block brings either a shift or its
  // coded data.
  mixed.Put("01").Put(0b100101, 6).Small(0).Small(0);
  for (int blk = 0; blk < 6; ++blk) {
    if ((0b100101 >> blk) & 1)
      mixed.Small(shifts[blk]);
    else
      mixed.Flat(99);
  }
  for (int mb = 1; mb <= 2; ++mb) {
    mixed.Put("00");
    for (int blk = 0; blk < 6; ++blk) mixed.Flat(-99);
  }
  // The horizontal part comes first. Chroma halves the vector rounding down, so (-3, -5) becomes
  // (-2, -3); rounding towards zero would give (-1, -2) and read one sample off both ways.
  mixed.Put("1").Small(-3).Small(-5);
  for (int blk = 0; blk < 6; ++blk) mixed.Small(shifts[blk]);

  ListSource src({key, MadChunk("MADm", 32, 32, copy), MadChunk("MADm", 32, 32, mixed)});
  MAD_CODEC_INTERNAL codec;
  codec.Reset(&src.source, {});
  MAD_FRAME* k = codec.GetFrame(1);
  ASSERT_NE(k, nullptr);
  const Decoded ref = Copy(k);
  codec.ReleaseFrame(k);

  MAD_FRAME* same = codec.GetFrame(2);
  ASSERT_NE(same, nullptr);
  const Decoded got = Copy(same);
  EXPECT_EQ(got.y, ref.y);
  EXPECT_EQ(got.cb, ref.cb);
  EXPECT_EQ(got.cr, ref.cr);
  // A MADm frame becomes the reference even when it only copies. Its samples equal the key
  // frame's, so ref still describes what the third chunk is predicted from.
  EXPECT_EQ(codec.Reference(), same);
  codec.ReleaseFrame(same);

  MAD_FRAME* m = codec.GetFrame(3);
  ASSERT_NE(m, nullptr);
  const Decoded out = Copy(m);
  auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
  // Macroblock 0: blocks 0 and 2 from the reference shifted; 1 and 3 flat.
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const int blk = (r / 8) * 2 + c / 8;
      // A shift counts for two sample levels: block 0 has reference 68 and shift 16, which gives
      // 100.
      const int expect = (blk == 0 || blk == 2) ? clamp(ref.y[r * 32 + c] + 2 * shifts[blk]) : 99 + 128;
      ASSERT_EQ(out.y[r * 32 + c], expect) << r << "," << c;
    }
  }
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(out.cb[r * 16 + c], 99 + 128);
      EXPECT_EQ(out.cr[r * 16 + c], clamp(ref.cr[r * 16 + c] + 2 * shifts[5]));
    }
  }
  // Macroblock 3 (at 16, 16): luma from (13, 11), chroma from (6, 5).
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const int blk = (r / 8) * 2 + c / 8;
      // The 16 x 16 source starts at (13, 11) and so crosses all four macroblocks of the
      // reference. Its block edges fall inside the destination blocks, where a vector wrong by one
      // sample would move them.
      ASSERT_EQ(out.y[(16 + r) * 32 + 16 + c], clamp(ref.y[(11 + r) * 32 + 13 + c] + 2 * shifts[blk]));
    }
  }
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      ASSERT_EQ(out.cb[(8 + r) * 16 + 8 + c], clamp(ref.cb[(5 + r) * 16 + 6 + c] + 2 * shifts[4]));
      ASSERT_EQ(out.cr[(8 + r) * 16 + 8 + c], clamp(ref.cr[(5 + r) * 16 + 6 + c] + 2 * shifts[5]));
    }
  }
  codec.ReleaseFrame(m);
}

// Zero is the single bit "0", which leaves the 32 five-bit values for the rest: 1 is written as 0,
// 16 as 15, -16 as 16 and -1 as 31. That is why the range has 16 at both ends.
TEST(MadCodec, SmallCodesCoverMinusSixteenToSixteen) {
  for (int v = -16; v <= 16; ++v) {
    Bits shift;
    shift.Put("1").Small(0).Small(0);
    for (int blk = 0; blk < 6; ++blk) shift.Small(v);
    ListSource src({FlatKey(16, 16, [](int, int) { return 0; }), MadChunk("MADe", 16, 16, shift)});
    MAD_CODEC_INTERNAL codec;
    codec.Reset(&src.source, {});
    codec.ReleaseFrame(codec.GetFrame(1));
    MAD_FRAME* f = codec.GetFrame(2);
    ASSERT_NE(f, nullptr) << v;
    EXPECT_EQ(MAD_FrameY(f)[0], 128 + 2 * v) << v;
    // The last Cr sample belongs to the sixth block, so a shift code read with the wrong length
    // would upset it even if the first luma block came out right.
    EXPECT_EQ(MAD_FrameCr(f)[63], 128 + 2 * v) << v;
    codec.ReleaseFrame(f);
  }
}

TEST(MadCodec, DroppableFrameLeavesTheReference) {
  Bits copy;
  copy.Put("1").Small(0).Small(0);
  for (int blk = 0; blk < 6; ++blk) copy.Small(0);
  ListSource src({FlatKey(16, 16, [](int, int blk) { return blk * 10; }),
                  FlatKey(
                      16, 16, [](int, int) { return -77; }, "MADe"),
                  MadChunk("MADm", 16, 16, copy)});
  MAD_CODEC_INTERNAL codec;
  codec.Reset(&src.source, {});
  MAD_FRAME* k = codec.GetFrame(1);
  const Decoded key = Copy(k);
  codec.ReleaseFrame(k);
  MAD_FRAME* e = codec.GetFrame(2);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(MAD_FrameY(e)[0], 51);
  // The caller has already released k, yet it is still the reference: the codec keeps its own hold
  // on it. The droppable frame has refcount 1, the caller's hold alone.
  EXPECT_EQ(codec.Reference(), k);
  EXPECT_EQ(e->refcount, 1);
  codec.ReleaseFrame(e);
  MAD_FRAME* m = codec.GetFrame(3);
  ASSERT_NE(m, nullptr);
  // Had the MADe frame become the reference, the copy would show 51 throughout instead of the key
  // frame's blocks.
  EXPECT_EQ(Copy(m).y, key.y);
  codec.ReleaseFrame(m);
}

// Chunk i (from 1) of a stream is a flat key or predicted frame whose DC
// is i, so the frame tells which chunk it came from.
std::vector<std::vector<uint8_t>> Numbered(const char* tags) {
  std::vector<std::vector<uint8_t>> list;
  for (int i = 0; tags[i]; ++i) {
    const char tag[5] = {'M', 'A', 'D', tags[i], 0};
    Bits b;
    if (tags[i] != 'k') b.Put("00");
    for (int blk = 0; blk < 6; ++blk) b.Flat(i + 1);
    list.push_back(MadChunk(tag, 16, 16, b));
  }
  return list;
}

TEST(MadCodec, SkipsWhenBehind) {
  const struct {
    const char* tags;
    int current;  // the last frame handed out
    int want;     // the frame asked for next
    int decoded;  // the chunk decoded
  } cases[] = {
      {"kmem", 2, 4, 4},      // one droppable frame skipped
      {"kmmm", 2, 4, 3},      // a reference frame is never skipped
      {"kmeem", 2, 5, 5},     // two droppable frames skipped
      {"kmeem", 2, 4, 4},     // no more than asked
      {"kmmmmmkm", 1, 6, 7},  // 5 ahead: everything up to the next key frame
      {"kmmmmmmm", 1, 6, 0},  // no key frame ahead: the end
  };
  for (const auto& c : cases) {
    ListSource src(Numbered(c.tags));
    MAD_CODEC_INTERNAL codec;
    codec.Reset(&src.source, {});
    // Asking for the frames one at a time keeps the codec level with the stream, so the skipping
    // starts only at the request below.
    for (int n = 1; n <= c.current; ++n) codec.ReleaseFrame(codec.GetFrame(n));
    MAD_FRAME* f = codec.GetFrame(c.want);
    // When no key frame is left the whole stream has been read, so the codec gives null and drops
    // its reference too.
    if (c.decoded == 0) {
      EXPECT_EQ(f, nullptr) << c.tags;
      EXPECT_EQ(codec.Reference(), nullptr) << c.tags;
      continue;
    }
    ASSERT_NE(f, nullptr) << c.tags;
    EXPECT_EQ(MAD_FrameY(f)[0], 128 + c.decoded) << c.tags;
    // Skipped chunks count as delivered. In the fifth row the request for 6 comes 5 ahead of frame
    // 1, chunks 2 to 6 are dropped, and the key frame decoded next makes the count 7.
    EXPECT_EQ(codec.FramesDelivered(), c.decoded) << c.tags;
    codec.ReleaseFrame(f);
  }
}

TEST(MadCodec, DeliveredCountFollowsTheStreamAfterAStall) {
  // After a stall that skips to a key frame the count is that frame's
  // index, so the next frame in time is decoded without further skipping.
  ListSource src(Numbered("kmmmmmkmmk"));
  MAD_CODEC_INTERNAL codec;
  codec.Reset(&src.source, {});
  codec.ReleaseFrame(codec.GetFrame(1));
  MAD_FRAME* f = codec.GetFrame(6);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(codec.FramesDelivered(), 7);
  codec.ReleaseFrame(f);
  // If only the two frames handed out were counted, this request would look six ahead and the
  // codec could run on to the key frame at chunk 10.
  f = codec.GetFrame(8);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(MAD_FrameY(f)[0], 128 + 8);
  codec.ReleaseFrame(f);
}

TEST(MadCodec, RandomAccessSourcesNeverSkip) {
  ListSource src(Numbered("kmmmmmkm"));
  src.source.randomaccess = true;
  MAD_CODEC_INTERNAL codec;
  codec.Reset(&src.source, {});
  codec.ReleaseFrame(codec.GetFrame(1));
  // The same request on the same stream skips to chunk 7 in SkipsWhenBehind; here the very next
  // chunk is decoded, whatever number is asked for.
  MAD_FRAME* f = codec.GetFrame(6);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(MAD_FrameY(f)[0], 128 + 2);
  codec.ReleaseFrame(f);
}

TEST(MadCodec, EndOfStreamReleasesTheReference) {
  ListSource src(Numbered("km"));
  MAD_CODEC_INTERNAL codec;
  codec.Reset(&src.source, {});
  codec.ReleaseFrame(codec.GetFrame(1));
  codec.ReleaseFrame(codec.GetFrame(2));
  EXPECT_NE(codec.Reference(), nullptr);
  EXPECT_EQ(codec.GetFrame(3), nullptr);
  EXPECT_EQ(codec.Reference(), nullptr);
  // Every frame is free again: a new stream on the same codec decodes.
  ListSource again(Numbered("kmm"));
  // With a pool of two, one frame is the reference and the other is decoded into, so a single
  // frame lost at the end of the first stream would make this one run out.
  codec.Reset(&again.source, {});
  for (int n = 1; n <= 3; ++n) {
    MAD_FRAME* f = codec.GetFrame(n);
    ASSERT_NE(f, nullptr);
    codec.ReleaseFrame(f);
  }
}

TEST(MadCodec, RunningOutOfFramesIsFatal) {
  const struct {
    const char* tags;
    const char* message;
  } cases[] = {
      {"kmm",
       "MAD_CODEC_INTERNAL::CreateIorP() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame )\n"},
      {"kme",
       "MAD_CODEC_INTERNAL::CreateB() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame )\n"},
  };
  for (const auto& c : cases) {
    g_fatal.clear();
    const ErrorHookFn old = ERROR_sethook(RecordFatal);
    ListSource src(Numbered(c.tags));  // pool size 1: two frames
    MAD_CODEC_INTERNAL codec;
    codec.Reset(&src.source, {});
    MAD_FRAME* a = codec.GetFrame(1);
    MAD_FRAME* b = codec.GetFrame(2);  // the caller keeps both
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The second chunk is the reference by now, so the first frame is out of the pool only because
    // the caller still holds it. With both frames taken the codec reports the error once and
    // returns null.
    EXPECT_EQ(codec.GetFrame(3), nullptr);
    ERROR_sethook(old);
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0], c.message);
  }
}

namespace {
int g_allocs = 0;
void* CountingAlloc(const char*, size_t size, int, int alignment, int) {
  ++g_allocs;
  // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up: 100
  // bytes at alignment 16 become 112. Such memory goes back through std::free, the other hook
  // installed below.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
}  // namespace

TEST(MadCodec, NoAllocationAfterTheFirstFrame) {
  AV_sethooks(CountingAlloc, std::free);
  g_allocs = 0;
  {
    // The inner scope destroys the codec before the hooks are reset, so what CountingAlloc gave
    // out is returned through std::free.
    ListSource src(Numbered("kmemmemkmeme"), 2);
    MAD_CODEC_INTERNAL codec;
    codec.Reset(&src.source, {});
    codec.ReleaseFrame(codec.GetFrame(1));
    EXPECT_EQ(g_allocs, 1 + 3);  // the records and pool size + 1 frames
    for (int n = 2; n <= 12; ++n) {
      MAD_FRAME* f = codec.GetFrame(n);
      ASSERT_NE(f, nullptr);
      codec.ReleaseFrame(f);
    }
    EXPECT_EQ(g_allocs, 4);
  }
  AV_sethooks(nullptr, nullptr);
}

// Each case runs a bad chunk and then a good key frame: the first must give null, the second must
// decode, and the refused chunk must still go back to the source.
TEST(MadCodec, MalformedChunksGiveNullFramesAndTheCodecGoesOn) {
  auto key = FlatKey(16, 16, [](int, int) { return 0; });
  auto sized = [](std::vector<uint8_t> c, size_t keep) {
    c.resize(keep);
    return c;
  };
  auto patch = [](std::vector<uint8_t> c, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) c[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return c;
  };
  Bits longRun;
  longRun.Put(0, 8).Put("000001").Put(1, 10).Put(63, 6).Put("10");  // index 1 + 63
  Bits badCode;
  // After the DC come 32 zero bits, and no AC code, escape or end of block starts with twelve
  // zeros.
  badCode.Put(0, 8).Put(0, 16).Put(0, 16);
  Bits copy;
  copy.Put("1").Small(0).Small(0);
  for (int blk = 0; blk < 6; ++blk) copy.Small(0);
  Bits wild;
  // In a frame 16 wide a vector of 16 reads columns 16 to 31, wholly outside.
  wild.Put("1").Small(16).Small(0);
  for (int blk = 0; blk < 6; ++blk) wild.Small(0);
  Bits chromaWild;  // luma inside, chroma block 0 at -1 -> outside
  // Only block 4, Cb, is predicted, so the vector touches nothing else. Half of -1 rounds down to
  // -1, one column outside; rounding to 0 would let the block through.
  chromaWild.Put("01").Put(0b010000, 6).Small(-1).Small(0);
  for (int blk = 0; blk < 6; ++blk) (blk == 4 ? chromaWild.Small(0) : chromaWild.Flat(0));
  Bits truncated;
  // Five flat blocks take 50 bits and are padded with zeros to 64. The 14 bits left hold a DC for
  // the sixth block but no end of block.
  for (int blk = 0; blk < 5; ++blk) truncated.Flat(0);

  // Each chunk breaks one rule and keeps the others: 2064 is a multiple of 16, so only the limit
  // refuses it, and a size of 26 leaves 16 bits of stream where six flat blocks need 60. The
  // vector cases need a key frame first, or the missing reference would refuse them.
  const struct {
    const char* name;
    std::vector<uint8_t> chunk;
    bool keyFirst;  // a good key frame comes first
  } cases[] = {
      {"shorter than a header", sized(key, 23), false},
      {"size word past the bytes held", patch(key, 4, static_cast<uint32_t>(key.size() + 1), 4), false},
      {"size word below the header", patch(key, 4, 20, 4), false},
      {"width 0", patch(key, 16, 0, 2), false},
      {"width not a multiple of 16", patch(key, 16, 24, 2), false},
      {"height past 2048", patch(key, 18, 2064, 2), false},
      {"period 0", patch(key, 12, 0, 4), false},
      {"truncated bit stream", MadChunk("MADk", 16, 16, truncated), false},
      {"bit stream cut by the size word", patch(key, 4, 26, 4), false},
      {"run past the block", MadChunk("MADk", 16, 16, longRun), false},
      {"no code", MadChunk("MADk", 16, 16, badCode), false},
      {"prediction without a reference", MadChunk("MADm", 16, 16, copy), false},
      {"motion vector out of the frame", MadChunk("MADm", 16, 16, wild), true},
      {"chroma vector out of the frame", MadChunk("MADe", 16, 16, chromaWild), true},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<uint8_t>> list;
    if (c.keyFirst) list.push_back(key);
    list.push_back(c.chunk);
    list.push_back(key);
    ListSource src(list);
    MAD_CODEC_INTERNAL codec;
    codec.Reset(&src.source, {});
    int n = 1;
    if (c.keyFirst) codec.ReleaseFrame(codec.GetFrame(n++));
    EXPECT_EQ(codec.GetFrame(n++), nullptr) << c.name;
    MAD_FRAME* f = codec.GetFrame(n++);
    EXPECT_NE(f, nullptr) << c.name;
    codec.ReleaseFrame(f);
    EXPECT_EQ(src.released, static_cast<int>(list.size())) << c.name;
  }
}
