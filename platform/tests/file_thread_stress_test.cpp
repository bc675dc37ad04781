// Many threads waiting on one device while chained background reads run on
// it. A lost wake-up would hang a waiter: the watchdog ends the program with
// a message instead of letting the test run forever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/checksum.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/filehandle.h"
#include "platform/filepath.h"
#include "platform/tests/file_fixture.h"

namespace {

using filetest::FileSystemTest;
using filetest::Pattern;

// Ends the program when the test has not finished in time.
class Watchdog {
 public:
  explicit Watchdog(int seconds)
      : thread_([this, seconds] {
          std::unique_lock<std::mutex> lock(m_);
          if (!cv_.wait_for(lock, std::chrono::seconds(seconds), [&] { return done_; })) {
            std::fprintf(stderr, "FileThreadStress: no progress for %d seconds, a waiter hangs\n", seconds);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

constexpr int kFiles = 12;
constexpr int kThreads = 8;
constexpr int kRounds = 30;
constexpr uint32_t kBackgroundChunk = 4096;

// A background reader: reads its file pass after pass in chunks, each chunk
// queued by the previous one's callback on the device thread.
struct Background {
  int32_t file = 0;
  uint32_t length = 0;
  uint32_t offset = 0;
  int passesLeft = 0;
  std::vector<uint8_t> data;
  uint32_t expectedCrc = 0;
  int mismatches = 0;  // written on the device thread, read after finished
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
};

void BackgroundStep(int32_t op, int result, void* user);

bool QueueBackground(Background* b) {
  FileOp* op = FILE_allocateop(FILEOP_READ, 120, b, FILEHANDLE_device(b->file));
  if (!op) return false;
  op->file = b->file;
  op->param = b->offset;
  op->length = std::min(kBackgroundChunk, b->length - b->offset);
  op->buffer = b->data.data() + b->offset;
  op->callback = BackgroundStep;
  op->flags.fetch_or(FILEOPF_CALLBACK);
  return FILE_queueop(op) != 0;
}

void BackgroundStep(int32_t op, int result, void* user) {
  auto* b = static_cast<Background*>(user);
  const uint32_t got = static_cast<uint32_t>(FILESYS_completeop(op));
  bool more = result == 1;
  if (more) {
    b->offset += got;
    if (b->offset >= b->length) {
      if (CRC32_compute(b->data.data(), b->length) != b->expectedCrc) ++b->mismatches;
      b->offset = 0;
      more = --b->passesLeft > 0;
    }
  } else {
    ++b->mismatches;
  }
  if (more && QueueBackground(b)) return;
  std::lock_guard<std::mutex> lock(b->m);
  b->finished = true;
  b->cv.notify_all();
}

using FileThreadStress = FileSystemTest;

TEST_F(FileThreadStress, WaitersOnOneDeviceAllWakeAndReadTheRightBytes) {
  Watchdog watchdog(240);
  std::vector<std::string> paths;
  std::vector<uint32_t> crcs;
  for (int i = 0; i < kFiles; ++i) {
    const auto bytes = Pattern(1000 + i * 5003, 100 + i);
    paths.push_back(Write("f" + std::to_string(i) + ".bin", bytes));
    crcs.push_back(CRC32_compute(bytes.data(), bytes.size()));
  }
  const int device = FILE_pathdevice(paths[0].c_str());
  ASSERT_NE(device, 0);

  Background background[3];
  for (int i = 0; i < 3; ++i) {
    Background& b = background[i];
    ASSERT_TRUE(FILE_open(paths[kFiles - 1 - i].c_str(), FILEOPEN_READONLY, 100, &b.file));
    ASSERT_EQ(FILEHANDLE_device(b.file), device);
    b.length = FILE_getsize(b.file, 100);
    b.data.resize(b.length);
    b.expectedCrc = crcs[kFiles - 1 - i];
    b.passesLeft = 20;
    ASSERT_TRUE(QueueBackground(&b));
  }

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const int f = (t * 7 + round) % kFiles;
        uint32_t length = 0;
        if (round % 2 == 0) {
          // Atomic loads: one after the other on the device lock.
          void* block = FILE_loadsizequiet(paths[f].c_str(), &length, 0);
          if (!block || CRC32_compute(block, length) != crcs[f]) ++wrong;
          FILESYS_free(block);
        } else {
          // Direct reads: every thread waits on the device at once.
          int32_t h;
          if (!FILE_open(paths[f].c_str(), FILEOPEN_READONLY, 100 + t, &h)) {
            ++wrong;
            continue;
          }
          length = FILE_getsize(h, 100 + t);
          std::vector<uint8_t> data(length);
          if (FILE_read(h, 0, data.data(), length, 100 + t) != length ||
              CRC32_compute(data.data(), length) != crcs[f])
            ++wrong;
          FILE_close(h, 100 + t);
        }
      }
    });
  }
  // The main thread loads too, polling with its sync tasks.
  for (int round = 0; round < 5; ++round) {
    uint32_t length = 0;
    void* block = FILE_loadsizequiet(paths[round].c_str(), &length, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(CRC32_compute(block, length), crcs[round]);
    FILESYS_free(block);
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);

  for (Background& b : background) {
    std::unique_lock<std::mutex> lock(b.m);
    b.cv.wait(lock, [&] { return b.finished; });
    EXPECT_EQ(b.mismatches, 0);
    EXPECT_EQ(b.passesLeft, 0);
    lock.unlock();
    EXPECT_TRUE(FILE_close(b.file, 100));
  }
}

}  // namespace
