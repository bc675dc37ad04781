// The synchronous file API: chunked transfers, the load family with its
// flags and mends, saving, the direct functions and the messages of the
// reporting forms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/allocator.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/filehandle.h"
#include "platform/memory.h"
#include "platform/tests/file_fixture.h"

namespace {

using filetest::Errors;
using filetest::FileSystemTest;
using filetest::Pattern;

// Watches the synchronous calls from inside through two hooks: Trace records each operation the
// file system reports, and RecordingAlloc records the size of each block allocated for file data.
// The tests compare these records with the expected chunks and block sizes, besides checking the
// bytes and messages the calls give. The records are globals, so FileSync empties them before each
// test and installs the hooks once the base fixture has started the file system. Trace can also
// shorten a file just before it is read, to provoke a short read.
struct Traced {
  int type;
  uint32_t param;
  uint32_t length;
};
// Guards g_trace, which the hook appends to while tests read and clear it.
std::mutex g_traceMutex;
std::vector<Traced> g_trace;
// A path placed here arms a single truncation, done by Trace at the next read.
std::string g_shrinkPath;

void Trace(int, int type, uint32_t param, uint32_t length) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_trace.push_back({type, param, length});
  // The file shrinks between the size and the read.
  if (type == FILEOP_READ && !g_shrinkPath.empty()) {
    // The load has already measured the file, so it goes on to ask for more than the 100 bytes
    // left.
    EXPECT_EQ(truncate(g_shrinkPath.c_str(), 100), 0);
    // Disarmed at once, so later reads leave the file alone.
    g_shrinkPath.clear();
  }
}

// Gives the lengths asked for, not the lengths obtained; a read at the end of a file still shows
// its full request.
std::vector<uint32_t> TracedReads() {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  std::vector<uint32_t> lengths;
  for (const Traced& t : g_trace)
    if (t.type == FILEOP_READ) lengths.push_back(t.length);
  return lengths;
}

// Sizes of the blocks the loads allocate (path copies, at the heap's top, left out).
std::vector<size_t> g_allocSizes;
// Passes every request on to the system allocator and only takes notes, so loads behave as usual.
void* RecordingAlloc(const char* tag, size_t size, uint32_t flags) {
  if (!(flags & MEMF_TOP)) g_allocSizes.push_back(size);
  return MEM_allocsystemfile(tag, size, flags);
}

class FileSync : public FileSystemTest {
 protected:
  // The base set-up must come first because it starts the file system. No matching TearDown is
  // needed, as the base one takes both hooks out.
  void SetUp() override {
    FileSystemTest::SetUp();
    {
      std::lock_guard<std::mutex> lock(g_traceMutex);
      g_trace.clear();
      g_shrinkPath.clear();
    }
    g_allocSizes.clear();
    FILESYS_settrace(Trace);
    FILESYS_setallochooks(RecordingAlloc, MEM_free);
  }
};

// The size is known before reading, so the last request is trimmed to the 3616 bytes left after
// two full chunks, and the one block has exactly the file's size.
TEST_F(FileSync, LoadsReadInChunks) {
  constexpr uint32_t kChunk = FILE_TRANSFERCHUNK;
  const auto bytes = Pattern(2 * kChunk + 3616, 1);
  const std::string path = Write("twenty.bin", bytes);
  uint32_t length = 0;
  void* block = FILE_loadsize(path.c_str(), &length, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, bytes.size());
  EXPECT_EQ(std::memcmp(block, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(TracedReads(), (std::vector<uint32_t>{kChunk, kChunk, 3616}));
  EXPECT_EQ(g_allocSizes, std::vector<size_t>{bytes.size()});
  FILESYS_free(block);
}

// With the default allocation, large files get their own block placement:
// every size around the threshold loads whole and goes back to a sound heap.
TEST_F(FileSync, DefaultBlocksHoldTheWholeFile) {
  // Null hooks bring back the default allocation, which the recording hook would otherwise
  // replace.
  FILESYS_setallochooks(nullptr, nullptr);
  // The sizes lie well below, just below, at and above the threshold; the last one also exceeds
  // one transfer chunk, so it takes more than one read.
  for (size_t size : {size_t{100}, FILESYS_PAGEDFILE - 1, FILESYS_PAGEDFILE, FILESYS_PAGEDFILE + 4093,
                      size_t{FILE_TRANSFERCHUNK} + 17}) {
    const auto bytes = Pattern(size, static_cast<uint32_t>(size % 251));
    const std::string path = Write("default.bin", bytes);
    uint32_t length = 0;
    void* block = FILE_loadsize(path.c_str(), &length, 0);
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(length, size);
    // The block may be larger than the file, but not smaller.
    EXPECT_GE(MEM_blocksize(block), size);
    EXPECT_EQ(std::memcmp(block, bytes.data(), size), 0) << size;
    FILESYS_free(block);
    EXPECT_TRUE(MEM_checkheap(0)) << size;
  }
}

// The request is for 2 * size, which is two chunks and 3616 bytes. The second chunk asks for
// kChunk and gets 1808; that short result ends the transfer, so the third read is not issued.
TEST_F(FileSync, AReadPastTheEndStopsAfterTheShortChunk) {
  constexpr uint32_t kChunk = FILE_TRANSFERCHUNK;
  const uint32_t size = kChunk + 1808;
  const auto bytes = Pattern(size, 2);
  const std::string path = Write("ten.bin", bytes);
  int32_t h;
  ASSERT_TRUE(FILE_open(path.c_str(), FILEOPEN_READONLY, 100, &h));
  std::vector<uint8_t> buffer(2 * size);
  EXPECT_EQ(FILE_read(h, 0, buffer.data(), 2 * size, 100), size);
  EXPECT_EQ(TracedReads(), (std::vector<uint32_t>{kChunk, kChunk}));
  EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), size), 0);
  // At an offset.
  EXPECT_EQ(FILE_read(h, size - 1000, buffer.data(), 5000, 100), 1000u);
  EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + size - 1000, 1000), 0);
  EXPECT_EQ(FILE_getsize(h, 100), size);
  EXPECT_TRUE(FILE_close(h, 100));
  // The handle was given back by the first close, so a second one fails.
  EXPECT_FALSE(FILE_close(h, 100));
}

// 3000 bytes round up to two units of 2048, so the block has 4096 bytes. The reported length stays
// 3000, and the 1096 bytes after it must be zero.
TEST_F(FileSync, RawLoadsRoundTo2048AndZeroThePadding) {
  const auto bytes = Pattern(3000, 3);
  const std::string path = Write("three.bin", bytes);
  uint32_t length = 0;
  auto* block = static_cast<uint8_t*>(FILE_loadsize(path.c_str(), &length, FILELOAD_RAW));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 3000u);
  EXPECT_EQ(g_allocSizes, std::vector<size_t>{4096});
  EXPECT_EQ(std::memcmp(block, bytes.data(), 3000), 0);
  for (int i = 3000; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  FILESYS_free(block);
}

// The load measures 5000 bytes but gets 100, and must return null rather than a partly filled
// block.
TEST_F(FileSync, AShortReadFailsTheLoad) {
  const std::string path = Write("shrinks.bin", Pattern(5000, 4));
  g_shrinkPath = path;
  EXPECT_EQ(FILE_load(path.c_str(), 0), nullptr);
  EXPECT_EQ(Errors(), std::vector<std::string>{"FILE_load - unable to read file " + path + "\n"});
  // The first load cut the file and disarmed the hook, so both are set up again for the quiet
  // form.
  Write("shrinks.bin", Pattern(5000, 4));
  g_shrinkPath = path;
  EXPECT_EQ(FILE_loadquiet(path.c_str(), 0), nullptr);
  // Still the one message from FILE_load; the quiet form added none.
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(FileSync, MissingFilesReportOnlyInTheReportingForms) {
  const std::string missing = Path("nope.bin");
  EXPECT_EQ(FILE_sizequiet(missing.c_str()), 0u);
  EXPECT_EQ(FILE_loadquiet(missing.c_str(), 0), nullptr);
  // A value other than 0, to show that a failed load clears the length.
  uint32_t length = 7;
  EXPECT_EQ(FILE_loadsizequiet(missing.c_str(), &length, 0), nullptr);
  EXPECT_EQ(length, 0u);
  char buffer[4];
  EXPECT_EQ(FILE_loadat(missing.c_str(), buffer, 4), 0u);
  EXPECT_EQ(FILE_loaddirectory(missing.c_str(), 0), nullptr);
  // FILE_loadat and FILE_loaddirectory report nothing for a missing file, although their names
  // lack "quiet".
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(FILE_size(missing.c_str()), 0u);
  EXPECT_EQ(FILE_load(missing.c_str(), 0), nullptr);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"FILE_size - unable to open file " + missing + "\n",
                                                "FILE_load - unable to open file " + missing + "\n"}));
}

// Lets the path copies through, so that the failure hits the block for the file's contents and not
// the request before it.
void* FailingAlloc(const char* tag, size_t size, uint32_t flags) {
  return (flags & MEMF_TOP) ? MEM_allocsystemfile(tag, size, flags) : nullptr;
}

TEST_F(FileSync, AFailedAllocationIsReportedAndTheFileClosed) {
  const std::string path = Write("a.bin", Pattern(10, 5));
  EXPECT_EQ(FILE_size(path.c_str()), 10u);
  FILESYS_setallochooks(FailingAlloc, MEM_free);
  EXPECT_EQ(FILE_load(path.c_str(), 0), nullptr);
  // Put back before the save below, which needs a working allocator.
  FILESYS_setallochooks(RecordingAlloc, MEM_free);
  EXPECT_EQ(Errors(),
            std::vector<std::string>{"FILE_load - unable to reserve memory for file " + path + "\n"});
  // The handle was closed: a writer can open the file.
  EXPECT_TRUE(FILE_save(path.c_str(), "x", 1));
}

// A maximum of 0 means no limit, so the buffer must then hold the whole file. With 99 the read
// stops there and the byte after it keeps its 0xAA.
TEST_F(FileSync, LoadAtHonoursTheMaximum) {
  const auto bytes = Pattern(20000, 6);
  const std::string path = Write("at.bin", bytes);
  std::vector<uint8_t> buffer(20000, 0);
  EXPECT_EQ(FILE_loadat(path.c_str(), buffer.data(), 0), 20000u);
  EXPECT_EQ(buffer, bytes);
  std::vector<uint8_t> small(100, 0xAA);
  EXPECT_EQ(FILE_loadatquiet(path.c_str(), small.data(), 99), 99u);
  EXPECT_EQ(std::memcmp(small.data(), bytes.data(), 99), 0);
  EXPECT_EQ(small[99], 0xAA);
}

// An archive image of kind 2 with the given header length, padded to size.
std::vector<uint8_t> Archive(uint32_t header, size_t size) {
  std::vector<uint8_t> image = Pattern(size, header);
  std::memcpy(image.data(), "BIGF", 4);
  // The header length is stored in bytes 12 to 15, highest byte first: 2705 becomes 00 00 0A 91.
  for (int i = 0; i < 4; ++i) image[12 + i] = static_cast<uint8_t>(header >> (24 - 8 * i));
  return image;
}

// The first read asks for 2704 bytes into a block of that size. A longer header gets a second
// block for all of it, and only the missing part is read: for 9000 that is 9000 - 2704 = 6296
// bytes. A shorter one keeps the first block, and only the reported length shrinks, as with 100.
TEST_F(FileSync, LoadDirectoryReadsTheWholeHeader) {
  struct Case {
    uint32_t header;
    size_t fileSize;
    std::vector<size_t> allocs;
    std::vector<uint32_t> reads;
    uint32_t length;
  };
  const Case cases[] = {
      {2704, 5000, {2704}, {2704}, 2704},
      {2705, 5000, {2704, 2705}, {2704, 1}, 2705},
      {9000, 12000, {2704, 9000}, {2704, 6296}, 9000},
      {100, 3000, {2704}, {2704}, 100},
      // A header longer than the file is cut at the file's end.
      {100000, 3000, {2704, 3000}, {2704, 296}, 3000},
      {100000, 1000, {2704}, {2704}, 1000},
  };
  for (const Case& c : cases) {
    const auto image = Archive(c.header, c.fileSize);
    const std::string path = Write("dir.big", image);
    // Cleared for each row, because the records are compared as whole lists.
    g_allocSizes.clear();
    {
      std::lock_guard<std::mutex> lock(g_traceMutex);
      g_trace.clear();
    }
    uint32_t length = 0;
    auto* block = static_cast<uint8_t*>(FILE_loaddirectory(path.c_str(), 0, &length));
    ASSERT_NE(block, nullptr) << c.header;
    EXPECT_EQ(length, c.length) << c.header;
    EXPECT_EQ(g_allocSizes, c.allocs) << c.header;
    EXPECT_EQ(TracedReads(), c.reads) << c.header;
    EXPECT_EQ(std::memcmp(block, image.data(), std::min<size_t>(c.length, image.size())), 0) << c.header;
    // The file ends inside the first block, and the part it did not fill must be zero.
    if (c.fileSize < 2704) {
      for (size_t i = c.fileSize; i < 2704; ++i) ASSERT_EQ(block[i], 0);
    }
    FILESYS_free(block);
  }
  const std::string plain = Write("plain.bin", Pattern(4000, 7));
  // A file without the archive signature gives no directory, and neither does one too short to
  // hold it.
  EXPECT_EQ(FILE_loaddirectoryquiet(plain.c_str(), 0), nullptr);
  const std::string tiny = Write("tiny.bin", {'B', 'I'});
  EXPECT_EQ(FILE_loaddirectory(tiny.c_str(), 0), nullptr);
}

TEST_F(FileSync, SaveWritesEveryByteAndEmptySavesTruncate) {
  const auto bytes = Pattern(30000, 8);
  const std::string path = Path("saved.bin");
  EXPECT_TRUE(FILE_save(path.c_str(), bytes.data(), 30000));
  EXPECT_EQ(Read(path), bytes);
  // A null pointer is accepted with a length of 0; the file stays but loses its contents.
  EXPECT_TRUE(FILE_savequiet(path.c_str(), nullptr, 0));
  EXPECT_TRUE(Read(path).empty());
  // Saving does not create missing folders.
  EXPECT_FALSE(FILE_save(Path("no/such/folder/x.bin").c_str(), bytes.data(), 10));
}

TEST_F(FileSync, DirectFunctions) {
  const std::string path = Write("direct.bin", Pattern(100, 9));
  EXPECT_EQ(FILE_exists(path.c_str()), 1);
  EXPECT_EQ(FILE_existsprio(Path("missing").c_str(), 50), 0);
  EXPECT_EQ(FILE_exists(dir_.c_str()), 0);  // folders are no files

  int32_t h = 0;
  ASSERT_TRUE(FILE_open(path.c_str(), 0, 100, &h));
  const auto patch = Pattern(20, 10);
  // Writing 20 bytes at 90 runs 10 past the old end, so the file grows from 100 to 110.
  EXPECT_EQ(FILE_write(h, 90, patch.data(), 20, 100), 20u);
  EXPECT_EQ(FILE_getsize(h, 100), 110u);
  EXPECT_TRUE(FILE_truncate(h, 0, 100));  // at the position the write left: 110
  EXPECT_TRUE(FILE_close(h, 100));
  EXPECT_EQ(Read(path).size(), 110u);

  uint32_t length = 0;
  EXPECT_TRUE(FILE_opensize(path.c_str(), FILEOPEN_READONLY, &length));
  EXPECT_EQ(length, 110u);
  // A failed call sets the length to 0 and does not leave the 110 from before.
  EXPECT_FALSE(FILE_opensize(Path("missing").c_str(), FILEOPEN_READONLY, &length));
  EXPECT_EQ(length, 0u);

  EXPECT_TRUE(FILE_delete(path.c_str(), 100));
  EXPECT_FALSE(FILE_delete(path.c_str(), 100));
  EXPECT_FALSE(FILE_open(path.c_str(), FILEOPEN_READONLY, 100, &h));
  // A failed open clears the handle, which still held the value of the closed one.
  EXPECT_EQ(h, 0);
}

// One missing file makes the whole call return false, yet the others are loaded and belong to the
// caller, who must free them. The failed slot is set to null, and no message is reported.
TEST_F(FileSync, LoadManyFillsEverySlot) {
  const std::string a = Write("a.bin", Pattern(10, 11));
  const std::string b = Write("b.bin", Pattern(20, 12));
  const std::string missing = Path("c.bin");
  const char* paths[] = {a.c_str(), b.c_str(), missing.c_str()};
  // Left unset on purpose of the check: the call itself must write every slot, the failed one
  // included.
  void* results[3];
  EXPECT_FALSE(FILE_loadmany(3, paths, results, 0));
  ASSERT_NE(results[0], nullptr);
  ASSERT_NE(results[1], nullptr);
  EXPECT_EQ(results[2], nullptr);
  EXPECT_EQ(std::memcmp(results[1], Pattern(20, 12).data(), 20), 0);
  FILESYS_free(results[0]);
  FILESYS_free(results[1]);
  EXPECT_TRUE(FILE_loadmany(2, paths, results, 0));
  FILESYS_free(results[0]);
  FILESYS_free(results[1]);
  EXPECT_TRUE(Errors().empty());
}

// Backslashes and a different letter case still lead to the file on disk, for loading as well as
// for the existence check. The name must otherwise match in full, so "ini.bigx" is not found.
TEST_F(FileSync, WindowsPathsOpenTheirLooseFiles) {
  const auto bytes = Pattern(64, 13);
  Write("data/cmn/ini.big", bytes);
  const std::string windows = dir_ + "\\data\\CMN\\Ini.BIG";
  uint32_t length = 0;
  void* block = FILE_loadsize(windows.c_str(), &length, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 64u);
  EXPECT_EQ(std::memcmp(block, bytes.data(), 64), 0);
  FILESYS_free(block);
  EXPECT_EQ(FILE_exists((dir_ + "/DATA/cmn/INI.big").c_str()), 1);
  EXPECT_EQ(FILE_exists((dir_ + "/data/cmn/ini.bigx").c_str()), 0);
}

}  // namespace
