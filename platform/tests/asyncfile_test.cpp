// Asynchronous file requests: handles, the step chains of the three kinds,
// callbacks, cancelling, failures and many requests at once.
#include "platform/asyncfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/allocator.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/filehandle.h"
#include "platform/filepath.h"
#include "platform/memory.h"
#include "platform/tests/file_fixture.h"
#include "platform/tests/loader_fixture.h"
#include "platform/thread.h"

namespace {

using filetest::Errors;
using filetest::FileSystemTest;
using filetest::Pattern;
using loadertest::Gate;

class AsyncFile : public FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    ASYNCFILE_init(20, 0);
  }
  void TearDown() override {
    ASYNCFILE_shutdown();
    FileSystemTest::TearDown();
  }

  // Releases a request once it is done; the whole-file buffer is freed.
  static std::vector<uint8_t> Take(uint32_t handle, int* result = nullptr) {
    void* buffer = nullptr;
    uint32_t size = 0;
    const int r = ASYNCFILE_release(handle, &buffer, &size);
    if (result) *result = r;
    std::vector<uint8_t> bytes;
    if (buffer) bytes.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
    return bytes;
  }
};

TEST_F(AsyncFile, HandlesCarrySerialAndSlot) {
  const std::string path = Write("a.bin", Pattern(100, 1));
  const int32_t a = ASYNCFILE_load(path.c_str(), 0);
  const int32_t b = ASYNCFILE_load(path.c_str(), 0);
  const int32_t c = ASYNCFILE_load(path.c_str(), 0);
  EXPECT_EQ(a, 256 + 0);
  EXPECT_EQ(b, 512 + 1);
  EXPECT_EQ(c, 768 + 2);
  for (int32_t h : {a, b, c}) {
    void* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(ASYNCFILE_release(h, &buffer, &size), ASYNCFILE_OK);
    EXPECT_EQ(size, 100u);
    FILESYS_free(buffer);
    // Released: the handle is stale now.
    EXPECT_EQ(ASYNCFILE_isdone(h), -1);
    EXPECT_EQ(ASYNCFILE_release(h, &buffer, &size), ASYNCFILE_INVALID);
  }
  // The freed slots go to the end of the free list; the serial moves on.
  EXPECT_EQ(ASYNCFILE_load(path.c_str(), 0), 1024 + 3);
  for (int32_t h : {0, 1, 255, -5}) EXPECT_EQ(ASYNCFILE_isdone(h), -1);
}

TEST_F(AsyncFile, HandlesStayValidAcrossTheSerialWrap) {
  const std::string path = Write("w.bin", Pattern(40, 9));
  ASYNCFILE_seedserial(0xFFFFFE00u);
  // Each round takes every request: the top serials, the wrap back to 256,
  // and then proof that no request was lost on the way.
  std::vector<uint32_t> seen;
  for (int round = 0; round < 3; ++round) {
    std::vector<uint32_t> handles;
    for (int i = 0; i < 20; ++i) handles.push_back(ASYNCFILE_load(path.c_str(), 0));
    for (uint32_t h : handles) {
      ASSERT_NE(h, 0u);
      EXPECT_NE(ASYNCFILE_isdone(h), -1) << std::hex << h;
      EXPECT_EQ(Take(h), Pattern(40, 9)) << std::hex << h;
    }
    seen.insert(seen.end(), handles.begin(), handles.end());
  }
  EXPECT_EQ(seen[0], 0xFFFFFF00u);
  EXPECT_EQ(seen[1], 256u + 1);
  EXPECT_EQ(seen[2], 512u + 2);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AsyncFile, InitRefusesASecondTableAndMoreThan256) {
  ASYNCFILE_init(5, 0);
  ASYNCFILE_shutdown();
  ASYNCFILE_init(257, 0);
  EXPECT_FALSE(ASYNCFILE_isinitialized());
  ASYNCFILE_init(20, 0);
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"ASYNCFILE_init - already initialized\n",
                                      "ASYNCFILE_init - too many async requests specified (max 256)\n"}));
}

TEST_F(AsyncFile, WholeFileLoadReadsInChunksOf8192) {
  const auto bytes = Pattern(20000, 7);
  const std::string path = Write("twenty.bin", bytes);
  loadertest::StartTrace();
  const int32_t h = ASYNCFILE_load(path.c_str(), 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Take(h), bytes);
  std::vector<uint32_t> reads;
  for (const auto& e : loadertest::Trace(FILEOP_READ)) reads.push_back(e.length);
  EXPECT_EQ(reads, (std::vector<uint32_t>{8192, 8192, 3616}));
  // A file of 16384 bytes ends with a read of 0 bytes.
  const std::string even = Write("even.bin", Pattern(16384, 8));
  loadertest::StartTrace();
  EXPECT_EQ(Take(ASYNCFILE_load(even.c_str(), 0)).size(), 16384u);
  reads.clear();
  for (const auto& e : loadertest::Trace(FILEOP_READ)) reads.push_back(e.length);
  EXPECT_EQ(reads, (std::vector<uint32_t>{8192, 8192, 0}));
  FILESYS_settrace(nullptr);
}

TEST_F(AsyncFile, LoadAtAndReadFillTheCallersBuffer) {
  const auto bytes = Pattern(20000, 3);
  const std::string path = Write("b.bin", bytes);
  std::vector<uint8_t> buffer(30000, 0xEE);
  // Load-at stops at the given length.
  int32_t h = ASYNCFILE_loadat(path.c_str(), buffer.data(), 9000);
  void* out = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(ASYNCFILE_release(h, &out, &size), ASYNCFILE_OK);
  EXPECT_EQ(out, buffer.data());
  EXPECT_EQ(size, 9000u);
  EXPECT_EQ(0, std::memcmp(buffer.data(), bytes.data(), 9000));
  EXPECT_EQ(buffer[9000], 0xEE);
  // Reading a file the caller opened, from an offset.
  int32_t file = 0;
  ASSERT_TRUE(FILE_open(path.c_str(), FILEOPEN_READONLY, 100, &file));
  h = ASYNCFILE_read(file, 5000, buffer.data(), 15000);
  ASSERT_EQ(ASYNCFILE_release(h, &out, &size), ASYNCFILE_OK);
  EXPECT_EQ(size, 15000u);
  EXPECT_EQ(0, std::memcmp(buffer.data(), bytes.data() + 5000, 15000));
  // A read past the end returns what is there.
  h = ASYNCFILE_read(file, 19000, buffer.data(), 8192);
  ASSERT_EQ(ASYNCFILE_release(h, &out, &size), ASYNCFILE_OK);
  EXPECT_EQ(size, 1000u);
  FILE_close(file, 100);
}

TEST_F(AsyncFile, MissingFileEndsWithNothing) {
  int result = 0;
  EXPECT_TRUE(Take(ASYNCFILE_load(Path("none").c_str(), 0), &result).empty());
  EXPECT_EQ(result, ASYNCFILE_OK);
  uint8_t buffer[16];
  void* out = nullptr;
  uint32_t size = 7;
  EXPECT_EQ(ASYNCFILE_release(ASYNCFILE_loadat(Path("none").c_str(), buffer, 16), &out, &size), ASYNCFILE_OK);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AsyncFile, ReadErrorsAndAllocationFailuresAreFailures) {
  // A read of a handle that is not open fails: an error, not a short success.
  uint8_t buffer[64];
  void* out = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(ASYNCFILE_release(ASYNCFILE_read(~40, 0, buffer, 64), &out, &size), ASYNCFILE_FAILED);
  EXPECT_EQ(size, 0u);
  // No buffer for a whole-file load: the request ends without one.
  const std::string path = Write("c.bin", Pattern(5000, 2));
  FILESYS_setallochooks(
      [](const char* tag, size_t n, uint32_t flags) -> void* {
        return std::strcmp(tag, "ASYNCFILEBUF") == 0 ? nullptr : MEM_allocsystemfile(tag, n, flags);
      },
      MEM_free);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(ASYNCFILE_release(ASYNCFILE_load(path.c_str(), 0), &out, &size), ASYNCFILE_FAILED);
  EXPECT_EQ(out, nullptr);
  FILESYS_setallochooks(nullptr, nullptr);
  EXPECT_TRUE(Errors().empty());
}

std::atomic<int> g_calls{0};
std::atomic<int32_t> g_lastHandle{0};
void CountCall(uint32_t handle) {
  g_lastHandle = handle;
  ++g_calls;
}

TEST_F(AsyncFile, CallbacksRunOnceAndAtOnceWhenTheRequestHasEnded) {
  const std::string path = Write("d.bin", Pattern(3000, 4));
  g_calls = 0;
  Gate gate;
  ASSERT_TRUE(loadertest::HoldDevice(FILE_pathdevice(path.c_str()), &gate));
  const int32_t h = ASYNCFILE_load(path.c_str(), 0);
  EXPECT_EQ(ASYNCFILE_isdone(h), 0);
  ASYNCFILE_setcallback(h, CountCall);
  gate.Open();
  while (ASYNCFILE_isdone(h) == 0) THREAD_sleep(1);
  // The request reads as ended before its callback has run on the device
  // thread (the callback may release it), so wait for the call itself.
  for (int i = 0; i < 5000 && g_calls.load() == 0; ++i) THREAD_sleep(1);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_lastHandle, h);
  // Ended: a second callback is refused; one on a new ended request runs now.
  ASYNCFILE_setcallback(h, CountCall);
  EXPECT_EQ(Errors(), std::vector<std::string>{"ASYNCFILE_setcallback - callback already installed\n"});
  EXPECT_EQ(Take(h).size(), 3000u);
  const int32_t k = ASYNCFILE_load(path.c_str(), 0);
  while (ASYNCFILE_isdone(k) == 0) THREAD_sleep(1);
  ASYNCFILE_setcallback(k, CountCall);
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(Take(k).size(), 3000u);
  ASYNCFILE_setcallback(k, CountCall);
  EXPECT_EQ(Errors().back(), "ASYNCFILE_setcallback - unknown request handle\n");
}

TEST_F(AsyncFile, CancellingAQueuedOpenFreesTheRequest) {
  const std::string path = Write("e.bin", Pattern(3000, 5));
  Gate gate;
  ASSERT_TRUE(loadertest::HoldDevice(FILE_pathdevice(path.c_str()), &gate));
  g_calls = 0;
  const int32_t h = ASYNCFILE_load(path.c_str(), 0);
  ASYNCFILE_setcallback(h, CountCall);
  EXPECT_EQ(ASYNCFILE_cancel(h), 1);
  EXPECT_EQ(ASYNCFILE_cancel(h), -1);
  gate.Open();
  void* out = reinterpret_cast<void*>(1);
  uint32_t size = 1;
  EXPECT_EQ(ASYNCFILE_release(h, &out, &size), ASYNCFILE_INVALID);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(size, 0u);
  // A finished request that was never released is freed by its cancel.
  const int32_t k = ASYNCFILE_load(path.c_str(), 0);
  while (ASYNCFILE_isdone(k) == 0) THREAD_sleep(1);
  EXPECT_EQ(ASYNCFILE_cancel(k), 1);
  EXPECT_EQ(ASYNCFILE_isdone(k), -1);
  EXPECT_EQ(g_calls, 0);
}

TEST_F(AsyncFile, RunningOutOfRequestsIsReported) {
  const std::string path = Write("f.bin", Pattern(10, 6));
  std::vector<int32_t> handles;
  for (int i = 0; i < 20; ++i) handles.push_back(ASYNCFILE_load(path.c_str(), 0));
  EXPECT_EQ(ASYNCFILE_load(path.c_str(), 0), 0);
  uint8_t b[4];
  EXPECT_EQ(ASYNCFILE_loadat(path.c_str(), b, 4), 0);
  EXPECT_EQ(ASYNCFILE_read(~0, 0, b, 4), 0);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"ASYNCFILE_load - out of async request blocks\n",
                                                "ASYNCFILE_loadat - out of async request blocks\n",
                                                "ASYNCFILE_read - out of async request blocks\n"}));
  for (int32_t h : handles) EXPECT_EQ(Take(h).size(), 10u);
}

class AsyncFileThreadTest : public AsyncFile {};

// Twenty loads from four threads, some cancelled at random points; all
// buffers go back and the heap is where it started.
TEST_F(AsyncFileThreadTest, ConcurrentLoadsWithRandomCancelsGiveEveryBlockBack) {
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> contents;
  for (int i = 0; i < 20; ++i) {
    contents.push_back(Pattern(1000 + i * 3001, 100 + i));
    paths.push_back(Write("load" + std::to_string(i) + ".bin", contents.back()));
  }
  // Devices started and the table made before the heap is measured.
  EXPECT_EQ(Take(ASYNCFILE_load(paths[0].c_str(), 0)), contents[0]);
  ASYNCFILE_shutdown();
  loadertest::HeapWatch::Start();
  ASYNCFILE_init(20, 0);

  std::atomic<int> loaded{0}, cancelled{0};
  std::atomic<bool> bad{false};
  auto worker = [&](int t) {
    uint32_t x = 12345u + t;
    for (int i = t; i < 20; i += 4) {
      const int32_t h = ASYNCFILE_load(paths[i].c_str(), 0);
      x = x * 214013u + 2531011u;
      const int roll = (x >> 16) & 3;
      if (roll == 0) {
        if (ASYNCFILE_cancel(h) == 1) ++cancelled;
        continue;
      }
      if (roll == 1) std::this_thread::yield();
      if (roll == 2) {
        // Cancel while the release may be waiting in another thread.
        std::thread other([h] { ASYNCFILE_cancel(h); });
        void* buffer = nullptr;
        uint32_t size = 0;
        const int r = ASYNCFILE_release(h, &buffer, &size);
        other.join();
        if (r == ASYNCFILE_OK) {
          if (size != contents[i].size() || std::memcmp(buffer, contents[i].data(), size) != 0) bad = true;
          FILESYS_free(buffer);
          ++loaded;
        } else if (r == ASYNCFILE_INVALID) {
          ++cancelled;
          if (buffer || size) bad = true;
        } else {
          bad = true;
        }
        continue;
      }
      void* buffer = nullptr;
      uint32_t size = 0;
      if (ASYNCFILE_release(h, &buffer, &size) != ASYNCFILE_OK || size != contents[i].size() ||
          std::memcmp(buffer, contents[i].data(), size) != 0)
        bad = true;
      FILESYS_free(buffer);
      ++loaded;
    }
  };
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(worker, t);
    for (auto& th : threads) th.join();
  }
  EXPECT_FALSE(bad);
  EXPECT_EQ(loaded + cancelled, 20);
  ASYNCFILE_shutdown();
  loadertest::HeapWatch::Stop();
  EXPECT_GE(loadertest::HeapWatch::Allocations(), loaded + 1);
  EXPECT_EQ(loadertest::HeapWatch::Live(), 0);
  ASYNCFILE_init(20, 0);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
