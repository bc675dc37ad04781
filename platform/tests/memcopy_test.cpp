/*
 * Checks the copy, fill and move routines byte for byte against the source or a reference, and the
 * range checks against real and made-up memory maps. Two tables run each kernel directly over a
 * sweep of sizes and offsets, with 0xEE guard bytes around the target to show stray writes. The
 * public entries are reached by setting CPU_features, a global that decides the path, so it must
 * be set before the calls it is meant to steer. Fills are judged by ReferenceFill, whose output
 * depends on the address as well as the count.
 */
#include "platform/memcopy.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cpu.h"

namespace {

using CopyFn = void (*)(void*, const void*, size_t);
using FillFn = void (*)(void*, uint32_t, size_t);

const CopyFn kCopies[] = {MEM_copyplain, MEM_copymmx, MEM_copystream, MEM_copysse};
const FillFn kFills[] = {MEM_fillplain, MEM_fillmmx, MEM_fillsse, MEM_fillstream};
// One name serves both tables, whose last two entries are in opposite order: at index 2 the copy
// is the stream kernel and the fill is the sse one. A change of order in either table must be made
// here too.
const char* const kNames[] = {"plain", "mmx", "stream/sse", "sse/stream"};

// The fill as the rules state it: whole words at 4-byte boundaries; at the
// unaligned start the low byte, then the low 16 bits; at the end the word,
// the low 16 bits and the low byte as the remaining count allows.
void ReferenceFill(uint8_t* d, uint32_t p, size_t n) {
  // Each piece starts again at the low byte of the pattern, and moves d and n on, so the tests
  // below see the new address and the remaining count. With 0x44332211, an odd start and 3 bytes
  // this gives 11, then 11 22.
  auto put = [&](size_t bytes) {
    std::memcpy(d, &p, bytes);
    d += bytes;
    n -= bytes;
  };
  if (n >= 1 && (reinterpret_cast<uintptr_t>(d) & 1)) put(1);
  if (n >= 2 && (reinterpret_cast<uintptr_t>(d) & 2)) put(2);
  while (n >= 4) put(4);
  if (n >= 2) put(2);
  if (n >= 1) put(1);
}

// Sizes to 300 take in the empty block and all short tails; the larger ones lie on and beside 512
// and 4096. The largest, 65543, sets how big the buffers of both sweeps must be.
std::vector<size_t> Sizes() {
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 300; ++n) sizes.push_back(n);
  for (size_t n : {511, 512, 513, 1000, 4095, 4096, 4099, 65536 + 7}) sizes.push_back(n);
  return sizes;
}

TEST(MemCopyTest, EveryCopyPathGivesTheSameBytes) {
  const size_t kMax = 65536 + 7 + 128;
  std::vector<uint8_t> src(kMax), dst(kMax);
  uint32_t x = 12345;
  // Pseudo-random but repeatable bytes, so a chunk copied from the wrong place shows up as a
  // mismatch.
  for (auto& b : src) b = static_cast<uint8_t>((x = x * 214013 + 2531011) >> 16);
  for (int k = 0; k < 4; ++k) {
    for (size_t n : Sizes()) {
      // Small blocks try 32 consecutive offsets, hence each alignment up to 32; large ones only 0,
      // 7, 14, 21 and 28, to save time.
      for (size_t dOff = 0; dOff < 32; dOff += (n > 300 ? 7 : 1)) {
        // As 5 and 32 share no factor, the source offset also takes 32 different values for each
        // size, mostly unlike the target's: size 10 at offset 3 reads from 25.
        size_t sOff = (dOff * 5 + n) % 32;
        std::memset(dst.data(), 0xEE, dst.size());
        kCopies[k](dst.data() + dOff, src.data() + sOff, n);
        ASSERT_EQ(std::memcmp(dst.data() + dOff, src.data() + sOff, n), 0) << kNames[k] << " n=" << n;
        for (size_t i = 0; i < dOff; ++i) ASSERT_EQ(dst[i], 0xEE);
        // The 64 bytes behind the block must still hold the guard value, which catches a kernel
        // that rounds its tail up.
        for (size_t i = dOff + n; i < dOff + n + 64 && i < dst.size(); ++i)
          ASSERT_EQ(dst[i], 0xEE) << kNames[k] << " n=" << n << " off=" << dOff;
      }
    }
  }
}

TEST(MemCopyTest, EveryFillPathGivesTheSameBytes) {
  std::vector<uint8_t> got(65536 + 256), want(65536 + 256);
  for (uint32_t pattern : {0x44332211u, 0u, 0x41414141u}) {
    for (int k = 0; k < 4; ++k) {
      for (size_t n : Sizes()) {
        for (size_t off = 0; off < 32; off += (n > 300 ? 5 : 1)) {
          std::memset(got.data(), 0xEE, n + 128);
          std::memset(want.data(), 0xEE, n + 128);
          kFills[k](got.data() + off, pattern, n);
          // The offset must be the same in both buffers, since the reference looks at the low two
          // address bits. Comparing n + 128 bytes then covers the fill and the guards on both
          // sides.
          ReferenceFill(want.data() + off, pattern, n);
          ASSERT_EQ(std::memcmp(got.data(), want.data(), n + 128), 0)
              << kNames[k] << " n=" << n << " off=" << off;
        }
      }
    }
  }
}

TEST(MemCopyTest, SmallFillAtAnOddAddressAndEmptyCopy) {
  // The alignment makes buf + 1 surely odd; at an even address the same fill would give 11 22 11
  // instead.
  alignas(16) uint8_t buf[8];
  for (FillFn fill : kFills) {
    std::memset(buf, 0xEE, sizeof(buf));
    fill(buf + 1, 0x44332211u, 3);  // a byte, then 16 bits, nothing more
    const uint8_t want[8] = {0xEE, 0x11, 0x11, 0x22, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(buf, want, 8), 0);
  }
  for (CopyFn copy : kCopies) {
    std::memset(buf, 0xEE, sizeof(buf));
    copy(buf + 1, "abc", 0);
    for (uint8_t b : buf) EXPECT_EQ(b, 0xEE);
  }
}

TEST(MemCopyTest, PublicEntriesFollowTheFeatureFlags) {
  std::string src(1000, 'x');
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<char>('a' + i % 26);
  // The loop number doubles as the expected MemPath value: 0 with no flag, 1 for mmx, 2 for sse, 3
  // for movnt.
  for (int path = 0; path < 4; ++path) {
    std::memset(&CPU_features, 0, sizeof(CPU_features));
    if (path == 1) CPU_features.mmx = 1;
    if (path == 2) CPU_features.sse = 1;
    if (path == 3) CPU_features.movnt = 1;
    EXPECT_EQ(MEM_copypath(), static_cast<MemPath>(path));
    std::vector<char> dst(1000);
    MEM_copy(dst.data(), src.data(), src.size());
    EXPECT_EQ(std::string(dst.begin(), dst.end()), src);
    // 0x2A is '*'. The count of 999 is not a multiple of 4, so the tail is exercised, and the last
    // byte is left out of the check.
    MEM_set(dst.data(), 0x2A2A2A2A, 999);
    EXPECT_EQ(std::string(dst.begin(), dst.end() - 1), std::string(999, '*'));
    MEM_clear(dst.data() + 3, 500);
    EXPECT_EQ(std::string(dst.begin() + 3, dst.begin() + 503), std::string(500, '\0'));
    EXPECT_EQ(dst[2], '*');
    EXPECT_EQ(dst[503], '*');
    // Blocks big enough for the non-temporal kernels.
    std::vector<uint8_t> bigSrc(MEM_STREAMMIN + 77), bigDst(MEM_STREAMMIN + 80, 0xEE);
    for (size_t i = 0; i < bigSrc.size(); ++i) bigSrc[i] = static_cast<uint8_t>(i % 251);
    MEM_copy(bigDst.data() + 1, bigSrc.data(), bigSrc.size());
    EXPECT_EQ(std::memcmp(bigDst.data() + 1, bigSrc.data(), bigSrc.size()), 0);
    EXPECT_EQ(bigDst[0], 0xEE);
    EXPECT_EQ(bigDst[bigSrc.size() + 1], 0xEE);
    MEM_set(bigDst.data() + 2, 0x44332211u, MEM_STREAMMIN + 5);
    std::vector<uint8_t> want(MEM_STREAMMIN + 80, 0xEE);
    // Bytes outside the fill are taken from bigDst itself, so the comparison judges the filled
    // range only: it starts at 2 and ends at MEM_STREAMMIN + 7, leaving 73 of the 80 extra bytes.
    std::memcpy(want.data(), bigDst.data(), 2);
    std::memcpy(want.data() + MEM_STREAMMIN + 7, bigDst.data() + MEM_STREAMMIN + 7, 73);
    ReferenceFill(want.data() + 2, 0x44332211u, MEM_STREAMMIN + 5);
    EXPECT_EQ(bigDst, want);
  }
  // The flags are global, so they are left clear for the tests that follow.
  std::memset(&CPU_features, 0, sizeof(CPU_features));
}

TEST(MemCopyTest, MoveHandlesOverlapEitherWay) {
  for (int path = 0; path < 4; ++path) {
    std::memset(&CPU_features, 0, sizeof(CPU_features));
    if (path == 1) CPU_features.mmx = 1;
    if (path == 2) CPU_features.sse = 1;
    if (path == 3) CPU_features.movnt = 1;
    for (size_t shift : {1, 3, 8, 17, 100}) {
      for (int dir = 0; dir < 2; ++dir) {
        std::vector<uint8_t> buf(2000), want(2000);
        // The i / 251 term keeps the bytes from repeating every 256, as i * 7 alone would.
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 7 + i / 251);
        want = buf;
        // With dir set the target lies above the source, otherwise below it. Each shift is far
        // less than 1500, so the blocks always overlap. MEM_movesrc takes the source first,
        // MEM_move the target.
        uint8_t* src = buf.data() + (dir ? 200 : 200 + shift);
        uint8_t* dst = buf.data() + (dir ? 200 + shift : 200);
        std::memmove(want.data() + (dst - buf.data()), want.data() + (src - buf.data()), 1500);
        if (dir)
          MEM_move(dst, src, 1500);
        else
          MEM_movesrc(src, dst, 1500);
        ASSERT_EQ(buf, want) << "path " << path << " shift " << shift << " dir " << dir;
      }
    }
  }
  std::memset(&CPU_features, 0, sizeof(CPU_features));
}

TEST(MemCopyTest, ValidRangeFollowsTheMemoryMap) {
  char stack[256] = {};
  static const char kText[] = "read only";
  EXPECT_TRUE(MEM_isvalidrange(stack, sizeof(stack), true));
  EXPECT_TRUE(MEM_isvalidrange(kText, sizeof(kText), false));
  EXPECT_FALSE(MEM_isvalidrange(kText, sizeof(kText), true));
  EXPECT_FALSE(MEM_isvalidrange(nullptr, 4, false));
  // Starts 16 bytes below the top of the address space, so 64 bytes would wrap past zero.
  EXPECT_FALSE(MEM_isvalidrange(reinterpret_cast<void*>(~static_cast<uintptr_t>(15)), 64, false));

  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* map =
      static_cast<char*>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(map, MAP_FAILED);
  // Leaves three neighbouring pages in different states: writable, mapped without access, and
  // unmapped.
  mprotect(map + page, page, PROT_NONE);
  munmap(map + 2 * page, page);
  EXPECT_TRUE(MEM_isvalidrange(map, page, true));
  EXPECT_FALSE(MEM_isvalidrange(map + page - 8, 16, false));  // runs into the locked page
  EXPECT_FALSE(MEM_isvalidrange(map + 2 * page, 8, false));   // unmapped
  munmap(map, 2 * page);
}

TEST(MemCopyTest, MapsTextWithMalformedLines) {
  const std::string text =
      "00400000-00452000 r-xp 00000000 08:02 173521 /bin/game\n"
      "00651000-00652000 rw-p 00051000 08:02 173521 /bin/game\n"
      "00652000-00660000 rw-p 00000000 00:00 0\n"
      "zzzz-00700000 rw-p\n"
      "00800000-00700000 rw-p\n"
      "00900000-\n"
      "00a00000-00a01000\n"
      "00b00000-00b01000 r\n"
      "00c00000-00c01000 rw-p 0 0 0 " +
      std::string(5000, 'x') + "\n";
  struct Case {
    uintptr_t start;
    size_t bytes;
    bool writable;
    bool ok;
  };
  // Ends are exclusive and a range may span adjoining lines: 0x651000 + 0xF000 ends at 0x660000,
  // exactly where the second writable line stops, and one byte more fails. Lines with reversed
  // bounds or missing permissions grant nothing, while the overlong last line still counts.
  const Case cases[] = {
      {0x400000, 0x52000, false, true}, {0x400000, 0x52000, true, false},
      {0x651000, 0xF000, true, true},   {0x651000, 0xF001, true, false},
      {0x452000, 1, false, false},      {0x6FFFFF, 1, false, false},
      {0xA00000, 1, false, false},      {0xB00000, 1, false, false},
      {0xC00000, 0x1000, true, true},   {~static_cast<uintptr_t>(0), 2, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MEM_rangeinmaps(text.data(), text.size(), c.start, c.bytes, c.writable), c.ok)
        << std::hex << c.start;
  // Every cut of the text is read without running past its end.
  for (size_t n = 0; n < 400; ++n) {
    // The copy has exactly n bytes, with no terminator to lean on. The result is ignored; 400 cuts
    // pass through all the short lines and into the long one.
    std::vector<char> cut(text.begin(), text.begin() + static_cast<long>(n));
    MEM_rangeinmaps(cut.data(), cut.size(), 0x651000, 16, true);
  }
}

}  // namespace
