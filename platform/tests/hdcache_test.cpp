// The hard-disk data cache: the table and its file, the redirect of opens,
// malformed "cache.dat" and list files, the copy thread, and an interrupted
// copy that resumes byte-identical.
#include "platform/hdcache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/filehandle.h"
#include "platform/tests/file_fixture.h"
#include "platform/tests/loader_fixture.h"
#include "platform/thread.h"

namespace {

using Bytes = std::vector<uint8_t>;
using filetest::Errors;
using filetest::Pattern;

// Appends the low n bytes of v, lowest first, whatever the byte order of the host: PutLe(&b, 296,
// 4) adds 0x28 0x01 0x00 0x00.
void PutLe(Bytes* b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The entry CRC bit by bit: an independent form of the table-driven one.
uint32_t BitwiseCrc(const Bytes& b) {
  // The register is preloaded with four bytes, so shorter input has no CRC and gives 0.
  if (b.size() < 4) return 0;
  // The first four bytes enter complemented, the first one on top. Four zero bytes make the
  // register all ones, the loop has nothing to do, and the final complement gives 0.
  uint32_t reg = ~(static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]);
  for (size_t i = 4; i < b.size(); ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      // The top bit has to be saved before the shift drops it, since it decides whether the
      // polynomial is applied. Message bits come in at the low end, and no extra zero bits are fed
      // in after the last one.
      const uint32_t top = reg >> 31;
      reg = reg << 1 | ((b[i] >> bit) & 1);
      if (top) reg ^= 0x04C11DB7u;
    }
  }
  return ~reg;
}

// A "cache.dat" laid out by hand.
Bytes Table(const std::vector<std::pair<std::string, bool>>& entries, uint64_t total = 0,
            uint32_t version = 1) {
  // The entries are built first because the header carries their CRC. Each takes 261 bytes: a path
  // padded with zeros to 260, then a flag that is 1 for a complete file. A path may have at most
  // 260 characters; one of exactly 260 leaves no terminator, which the malformed-table test uses.
  Bytes body;
  for (const auto& e : entries) {
    Bytes path(260, 0);
    std::memcpy(path.data(), e.first.data(), e.first.size());
    body.insert(body.end(), path.begin(), path.end());
    body.push_back(e.second ? 1 : 0);
  }
  Bytes b;
  // Header layout: size at byte 0, version at 4, CRC at 8, entry count at 12, total at 16, then
  // zeros up to byte 296, where the entries start. The malformed cases patch bytes by these
  // offsets.
  PutLe(&b, 296, 4);
  PutLe(&b, version, 4);
  PutLe(&b, BitwiseCrc(body), 4);
  PutLe(&b, entries.size(), 4);
  PutLe(&b, total, 8);
  b.resize(296, 0);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

class HdCache : public filetest::FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    // Tests use relative paths such as "data/a.bin", so the process works inside the test
    // directory; the old directory is kept for TearDown.
    ASSERT_NE(getcwd(oldcwd_, sizeof(oldcwd_)), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    Configure(1ull << 40, 0);
  }
  void TearDown() override {
    // Several tests end with the cache still running, and others never start it, so this call has
    // to work in both states. It comes before the configuration is emptied.
    FCACHE_shutdown();
    FILESYS_settrace(nullptr);
    FileConfig none{};
    none.size = sizeof(FileConfig);
    FILESYS_setconfig(&none);
    ASSERT_EQ(chdir(oldcwd_), 0);
    FileSystemTest::TearDown();
  }
  void Configure(uint64_t maxSize, uint64_t minFree) {
    // The folder strings are members, so the pointers stored in config stay valid after this
    // function returns.
    cache_ = dir_ + "/cache/";
    source_ = dir_ + "/disc/";
    std::filesystem::create_directories(cache_);
    FileConfig config{};
    config.size = sizeof(FileConfig);
    config.cacheFolder = cache_.c_str();
    config.sourceRoot = source_.c_str();
    config.maxCacheSize = maxSize;
    config.minFreeSpace = minFree;
    FILESYS_setconfig(&config);
  }
  std::string Loaded(const char* path, uint32_t flags = 0) {
    uint32_t length = 0;
    void* block = FILE_loadsizequiet(path, &length, flags);
    std::string s = block ? std::string(static_cast<char*>(block), length) : "<none>";
    FILESYS_free(block);
    return s;
  }
  static void WaitIdle() {
    while (FCACHE_status() == 2) THREAD_sleep(1);
  }

  char oldcwd_[1024];
  std::string cache_, source_;
};

TEST_F(HdCache, NothingIsCachedUntilTheCacheStarts) {
  // The original and the cached copy differ in content, so the loaded text shows which of the two
  // was opened.
  Write("data/a.bin", Bytes{'d', 'i', 's', 'k'});
  Write("cache/data/a.bin", Bytes{'c', 'o', 'p', 'y'});
  Write("cache/cache.dat", Table({{"data/a.bin", true}}));
  EXPECT_EQ(FCACHE_lookup("data/a.bin"), 0);
  EXPECT_EQ(Loaded("data/a.bin"), "disk");
  EXPECT_FALSE(CacheDataFile("data/a.bin", "x", 1, 200));
  // With the cache running the open goes to the copy; raw opens and absolute
  // paths never do.
  ASSERT_TRUE(FCACHE_init());
  EXPECT_FALSE(FCACHE_init());
  // Case, backslashes and a leading "./" make no difference to a lookup. Rooted paths, drive
  // prefixes and ".." are refused below, even where the path would lead back to the listed file.
  EXPECT_EQ(FCACHE_lookup("data/a.bin"), 1);
  EXPECT_EQ(FCACHE_lookup("DATA\\A.BIN"), 1);
  EXPECT_EQ(FCACHE_lookup("./data/a.bin"), 1);
  for (const char* p : {"/data/a.bin", "\\data\\a.bin", "c:data/a.bin", "data/../data/a.bin", "data/b.bin"})
    EXPECT_EQ(FCACHE_lookup(p), 0) << p;
  EXPECT_EQ(Loaded("data/a.bin"), "copy");
  EXPECT_EQ(Loaded("data/a.bin", FILELOAD_RAW), "disk");
  EXPECT_EQ(Loaded((dir_ + "/data/a.bin").c_str()), "disk");
  FCACHE_shutdown();
  EXPECT_EQ(FCACHE_lookup("data/a.bin"), 0);
  // No cache folder: nothing starts.
  FileConfig none{};
  none.size = sizeof(FileConfig);
  FILESYS_setconfig(&none);
  EXPECT_FALSE(FCACHE_init());
}

TEST_F(HdCache, EntryCrcFollowsItsDefinition) {
  EXPECT_EQ(FCACHE_crc32("abc", 3), 0u);
  EXPECT_EQ(FCACHE_crc32("\0\0\0\0", 4), 0u);
  // 4 bytes use the preload alone, 5 add one step of the loop, and 261 is the size of one table
  // entry.
  for (size_t n : {4u, 5u, 261u, 1000u}) {
    const Bytes b = Pattern(n, static_cast<uint32_t>(n));
    EXPECT_EQ(FCACHE_crc32(b.data(), b.size()), BitwiseCrc(b)) << n;
  }
}

TEST_F(HdCache, MalformedTablesAreDropped) {
  Bytes good = Table({{"a.bin", true}, {"b.bin", false}});
  Bytes badVersion = Table({{"a.bin", true}}, 0, 2);
  Bytes badCrc = good;
  // Byte 296 is the first path character of the first entry, so the stored CRC no longer fits the
  // body.
  badCrc[296] ^= 1;
  Bytes shortFile = good;
  shortFile.resize(good.size() - 1);
  Bytes hugeCount = good;
  // Byte 15 is the high byte of the count, which turns 2 into 0x40000002 entries.
  hugeCount[15] = 0x40;
  // Table() computes the CRC over whatever body it is given, so this table and the unsorted one
  // carry a matching CRC and must be refused for their content.
  Bytes unterminated = Table({{std::string(260, 'x'), true}});
  Bytes unsorted = Table({{"b.bin", true}, {"a.bin", true}});
  struct Case {
    const char* what;
    Bytes bytes;
    uint32_t count;
  } cases[] = {{"good", good, 2},
               {"version 2", badVersion, 0},
               {"wrong crc", badCrc, 0},
               {"cut short", shortFile, 0},
               {"count too large", hugeCount, 0},
               {"path without end", unterminated, 0},
               {"unsorted", unsorted, 0},
               {"empty", Bytes{}, 0}};
  for (const Case& c : cases) {
    Write("cache/cache.dat", c.bytes);
    // A bad table does not keep the cache from starting; it starts with no entries.
    ASSERT_TRUE(FCACHE_init()) << c.what;
    EXPECT_EQ(FCACHE_count(), c.count) << c.what;
    EXPECT_EQ(FCACHE_lookup("a.bin"), c.count ? 1 : 0) << c.what;
    // "b.bin" is counted in the good table, but its flag is 0, so a lookup does not offer it.
    EXPECT_EQ(FCACHE_lookup("b.bin"), 0) << c.what;
    FCACHE_shutdown();
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(HdCache, EntriesStaySortedAndTheTableIsSaved) {
  Write("cache/A", Pattern(10, 1));
  Write("cache/C", Pattern(30, 2));
  Write("cache/b", Pattern(20, 3));
  ASSERT_TRUE(FCACHE_init());
  EXPECT_TRUE(FCACHE_register("A"));
  EXPECT_TRUE(FCACHE_register("C"));
  EXPECT_TRUE(FCACHE_register("b"));
  EXPECT_TRUE(FCACHE_register("b"));  // counted once
  EXPECT_FALSE(FCACHE_register("missing"));
  EXPECT_FALSE(FCACHE_register("../A"));
  // 10 + 30 + 20; counting "b" twice would give 80.
  EXPECT_EQ(FCACHE_total(), 60u);
  ASSERT_TRUE(FCACHE_save());
  const Bytes saved = Read(Path("cache/cache.dat"));
  // The order ignores case: by byte value "b" (0x62) would come after "C" (0x43).
  EXPECT_EQ(saved, Table({{"A", true}, {"b", true}, {"C", true}}, 60));
  // A file written through CacheDataFile joins the table complete.
  EXPECT_TRUE(CacheDataFile("data/new.bin", "fresh", 5, 200));
  EXPECT_TRUE(CacheDataFile("data/new.bin", "fresh", 5, 200));  // already cached
  EXPECT_EQ(Read(Path("cache/data/new.bin")), (Bytes{'f', 'r', 'e', 's', 'h'}));
  EXPECT_EQ(FCACHE_lookup("data/new.bin"), 1);
  EXPECT_FALSE(CacheDataFile("/abs.bin", "x", 1, 200));
  EXPECT_FALSE(CacheDataFile("../out.bin", "x", 1, 200));
  EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
}

TEST_F(HdCache, WritesNeedRoomInTheCacheAndOnTheDisk) {
  Configure(100, 0);
  ASSERT_TRUE(FCACHE_init());
  EXPECT_TRUE(CacheDataFile("small.bin", "12345678", 8, 200));
  // 8 bytes are already in the cache, so 100 more would pass the limit of 100.
  EXPECT_FALSE(CacheDataFile("large.bin", std::string(100, 'x').data(), 100, 200));
  FCACHE_shutdown();
  // The free space must stay above the minimum after the write.
  Configure(1ull << 40, ~0ull >> 2);
  ASSERT_TRUE(FCACHE_init());
  // The minimum is 2^62 - 1 bytes, more than a disk has free, while the cache limit of 2^40 leaves
  // plenty of room. Only the free-space rule can refuse this write.
  EXPECT_FALSE(CacheDataFile("other.bin", "12345678", 8, 200));
  EXPECT_FALSE(std::filesystem::exists(Path("cache/other.bin")));
}

class HdCacheThreadTest : public HdCache {};

TEST_F(HdCacheThreadTest, TheCopyThreadCopiesListedFiles) {
  // 20000 bytes are two blocks of 8192 and a rest of 3616; 8192 is exactly one block.
  const Bytes one = Pattern(20000, 1), two = Pattern(8192, 2);
  Write("disc/data/one.bin", one);
  Write("disc/data/sub/two.bin", two);
  Write("cache/data/here.bin", Pattern(50, 3));
  Write("disc/outside.bin", Pattern(10, 4));
  const std::string list =
      "x,5,data/one.bin\r\n"
      "x,7,data/sub/two.bin\r\n"
      "x,9,data/here.bin\r\n"
      "x,1,data/low.bin\r\n"
      "x,abc,data/bad.bin\r\n"
      "x,9,../outside.bin\r\n"
      "x,9,/etc/passwd\r\n"
      "just one field\r\n"
      "x,9,\r\n"
      "x,3";
  Write("list.txt", Bytes(list.begin(), list.end()));
  ASSERT_TRUE(FCACHE_init());
  // Only the first two of the ten lines count as queued. "data/here.bin" already lies in the cache
  // folder, so it is listed without a copy, and the last line ends without a newline or a path.
  EXPECT_EQ(FCACHE_queuefromfile("list.txt"), 2);
  EXPECT_EQ(FCACHE_lookup("data/here.bin"), 1);  // present: listed at once
  WaitIdle();
  EXPECT_EQ(FCACHE_lookup("data/one.bin"), 1);
  EXPECT_EQ(FCACHE_lookup("data/sub/two.bin"), 1);
  EXPECT_EQ(Read(Path("cache/data/one.bin")), one);
  EXPECT_EQ(Read(Path("cache/data/sub/two.bin")), two);
  EXPECT_EQ(FCACHE_total(), 20000u + 8192u + 50u);
  // Joined to the cache folder, "../outside.bin" would land here in the test directory.
  EXPECT_FALSE(std::filesystem::exists(Path("outside.bin")));
  // Records queue the same way.
  Write("disc/data/three.bin", Pattern(3, 5));
  FCacheListRecord records[2] = {{4, "data/three.bin"}, {4, "data/one.bin"}};
  FCACHE_queuelist(records, 2);
  WaitIdle();
  EXPECT_EQ(FCACHE_lookup("data/three.bin"), 1);
  FCACHE_shutdown();
  // The table was written and reads back.
  ASSERT_TRUE(FCACHE_init());
  // one, two, here and three: queueing "data/one.bin" a second time added no entry.
  EXPECT_EQ(FCACHE_count(), 4u);
  EXPECT_EQ(FCACHE_lookup("data/sub/two.bin"), 1);
}

// Stops the copy when the source read at this offset is about to run.
std::atomic<uint32_t> g_stopAt{0};
// Offset of the first block read, or -1 before there is one; 64 bits wide so that -1 cannot be
// mistaken for a 32-bit offset.
std::atomic<int64_t> g_firstRead{-1};
void StopCopy(int device, int type, uint32_t param, uint32_t length) {
  loadertest::RecordTrace(device, type, param, length);
  if (type != FILEOP_READ || length != 8192) return;
  int64_t none = -1;
  // The exchange succeeds only while the value is still -1, so later reads leave the first offset
  // in place.
  g_firstRead.compare_exchange_strong(none, param);
  // 0 means no stop is wanted, so a copy cannot be stopped at its very first block this way.
  if (g_stopAt && param == g_stopAt) FCACHE_stop();
}

TEST_F(HdCacheThreadTest, AnInterruptedCopyResumesByteIdentical) {
  const Bytes big = Pattern(300000, 9);
  Write("disc/data/big.bin", big);
  ASSERT_TRUE(FCACHE_init());
  loadertest::StartTrace();
  FILESYS_settrace(StopCopy);
  g_stopAt = 10 * 8192;
  EXPECT_FALSE(FCACHE_cachefilestream("data/big.bin", 200));
  char path[260];
  const uint32_t count = FCACHE_interrupted(path, sizeof(path));
  EXPECT_STREQ(path, "data/big.bin");
  // The stop comes at the read of offset 81920, after ten blocks were read. The test asks for at
  // least nine of them (73728 bytes) in the record, and for whole blocks only.
  EXPECT_GE(count, 9u * 8192u);
  EXPECT_LT(count, 300000u);
  EXPECT_EQ(count % 8192, 0u);
  EXPECT_EQ(FCACHE_lookup("data/big.bin"), 0);
  FCACHE_shutdown();  // the record goes into cache.dat

  g_stopAt = 0;
  // Without this reset the offset 0 from the first run would stay, and the check for a resumed
  // copy would fail.
  g_firstRead = -1;
  ASSERT_TRUE(FCACHE_init());
  EXPECT_EQ(FCACHE_interrupted(path, sizeof(path)), count);
  EXPECT_TRUE(FCACHE_cachefilestream("data/big.bin", 200));
  EXPECT_EQ(g_firstRead, static_cast<int64_t>(count));  // resumed, not started over
  EXPECT_EQ(Read(Path("cache/data/big.bin")), big);
  EXPECT_EQ(FCACHE_lookup("data/big.bin"), 1);
  EXPECT_EQ(FCACHE_interrupted(path, sizeof(path)), 0u);
  EXPECT_FALSE(std::filesystem::exists(Path("cache/C_TMP00_.DAT")));
  FCACHE_shutdown();

  // A work file of another size starts over.
  Write("disc/data/other.bin", big);
  ASSERT_TRUE(FCACHE_init());
  g_stopAt = 5 * 8192;
  EXPECT_FALSE(FCACHE_cachefilestream("data/other.bin", 200));
  FCACHE_shutdown();
  ASSERT_TRUE(FCACHE_init());
  // The work file grows by one byte after the cache has started, so its size no longer agrees with
  // the record when the copy is asked for. The copy must then read from offset 0 and still end up
  // identical to the source.
  Bytes work = Read(Path("cache/C_TMP00_.DAT"));
  work.push_back(0);
  Write("cache/C_TMP00_.DAT", work);
  g_stopAt = 0;
  g_firstRead = -1;
  EXPECT_TRUE(FCACHE_cachefilestream("data/other.bin", 200));
  EXPECT_EQ(g_firstRead, 0);
  EXPECT_EQ(Read(Path("cache/data/other.bin")), big);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
