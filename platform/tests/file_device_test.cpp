// Device threads and the operation queue: ordering, thresholds, callbacks,
// cancelling, the fatal paths, archives opened through the queue, and the
// main thread's waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/error.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/filehandle.h"
#include "platform/filepath.h"
#include "platform/tests/file_fixture.h"
#include "platform/thread.h"
#include "platform/ticks.h"

namespace {

using filetest::Errors;
using filetest::FileSystemTest;
using filetest::Pattern;

using filetest::Gate;

// Results seen by recording callbacks, in the order they ran.
struct Recorder {
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> ids;
  std::vector<int> results;
  bool complete = true;  // complete each operation in the callback

  void WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return ids.size() >= n; });
  }
};

struct Tag {
  Recorder* recorder;
  int id;
};

void Record(int32_t op, int result, void* user) {
  auto* tag = static_cast<Tag*>(user);
  const bool complete = tag->recorder->complete;
  if (complete) FILESYS_completeop(op);
  std::lock_guard<std::mutex> lock(tag->recorder->m);
  tag->recorder->ids.push_back(tag->id);
  tag->recorder->results.push_back(result);
  tag->recorder->cv.notify_all();
}

void Block(int32_t op, int, void* user) {
  auto* gate = static_cast<Gate*>(user);
  gate->Enter();
  gate->Wait();
  FILESYS_completeop(op);
}

// A nothing operation with its callback in place before it is queued.
int32_t QueueNop(int device, int priority, FileOpCallback callback, void* user) {
  FileOp* op = FILE_allocateop(FILEOP_NOTHING, priority, user, device);
  if (!op) return 0;
  op->callback = callback;
  op->flags.fetch_or(FILEOPF_CALLBACK);
  return FILE_queueop(op);
}

class FileDeviceThreads : public FileSystemTest {
 protected:
  // Keeps a device's worker busy until the gate opens.
  void HoldBusy(int device) {
    ASSERT_NE(QueueNop(device, 0, Block, &gate_), 0);
    gate_.WaitEntered();
  }
  Gate gate_;
};

TEST_F(FileDeviceThreads, UrgentOperationsRunFirstAndEqualOnesInQueuingOrder) {
  HoldBusy(5);
  Recorder rec;
  Tag a{&rec, 1}, b{&rec, 2}, c{&rec, 3};
  QueueNop(5, 100, Record, &a);
  QueueNop(5, 100, Record, &b);
  QueueNop(5, 50, Record, &c);
  gate_.Open();
  rec.WaitFor(3);
  EXPECT_EQ(rec.ids, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(rec.results, (std::vector<int>{1, 1, 1}));
}

TEST_F(FileDeviceThreads, ChangingAPriorityRequeuesTheOperation) {
  HoldBusy(5);
  Recorder rec;
  Tag a{&rec, 1}, b{&rec, 2};
  QueueNop(5, 100, Record, &a);
  const int32_t later = QueueNop(5, 200, Record, &b);
  EXPECT_EQ(FILESYS_setoppriority(later, 50), later);
  gate_.Open();
  rec.WaitFor(2);
  EXPECT_EQ(rec.ids, (std::vector<int>{2, 1}));
  EXPECT_EQ(FILESYS_setoppriority(later, 10), 0);  // gone
}

struct AtomicContext {
  Recorder* recorder;
  Tag* tag;
  int32_t held = 0;
  int statusInside = -1;
  intptr_t nested = -1;
};

intptr_t NestedBody(int, void*) { return 7; }

intptr_t AtomicBody(int priority, void* arg) {
  auto* ctx = static_cast<AtomicContext*>(arg);
  EXPECT_EQ(priority, 100);
  ctx->held = QueueNop(6, 150, Record, ctx->tag);
  // An operation at the atomic priority still runs.
  const int32_t now = FILE_queuenop(6, 100, nullptr);
  EXPECT_EQ(FILESYS_waitop(now), 1);
  FILESYS_completeop(now);
  ctx->statusInside = FILESYS_opstatus(ctx->held);
  // Nesting at the same priority is allowed, at a less urgent one fatal.
  EXPECT_EQ(FILESYS_atomic(NestedBody, 6, 100, nullptr), 7);
  ctx->nested = FILESYS_atomic(NestedBody, 6, 150, nullptr);
  return 42;
}

TEST_F(FileDeviceThreads, AnAtomicSectionHoldsBackLessUrgentWork) {
  Recorder rec;
  Tag tag{&rec, 1};
  AtomicContext ctx{&rec, &tag};
  EXPECT_EQ(FILESYS_atomic(AtomicBody, 6, 100, &ctx), 42);
  EXPECT_EQ(ctx.statusInside, 0);  // still pending inside
  EXPECT_EQ(ctx.nested, 0);
  EXPECT_EQ(Errors(),
            std::vector<std::string>{
                "FILESYS_atomic - CALLED AT PRIORITY (150) LOWER THAN CURRENT DEVICE PRIORITY (100).\n"});
  rec.WaitFor(1);  // released when the section ends
  EXPECT_EQ(rec.results, std::vector<int>{1});
}

TEST_F(FileDeviceThreads, CancellingAPendingReadCallsBackOnceWithMinusOne) {
  HoldBusy(4);
  const auto bytes = Pattern(100, 1);
  int32_t file;
  ASSERT_EQ(FILEHANDLE_openmember(bytes.data(), 100, 4, &file), 1);
  Recorder rec;
  rec.complete = false;
  Tag tag{&rec, 1};
  char buffer[100];
  const int32_t read = FILE_queueread(file, 0, buffer, 100, 100, &tag);
  FILESYS_callbackop(read, Record);
  EXPECT_EQ(FILESYS_opstatus(read), 0);
  FILESYS_cancelop(read);
  EXPECT_EQ(rec.results, std::vector<int>{-1});  // at once, on this thread
  FILESYS_cancelop(read);                        // completed: nothing happens
  EXPECT_EQ(rec.results, std::vector<int>{-1});
  EXPECT_EQ(FILESYS_opstatus(read), FILEOP_STATUS_CANCELLED);
  EXPECT_EQ(FILESYS_waitop(read), FILEOP_STATUS_CANCELLED);
  EXPECT_EQ(FILESYS_completeop(read), 0);
  EXPECT_EQ(FILESYS_opstatus(read), FILEOP_STATUS_UNKNOWN);
  gate_.Open();
  FILEHANDLE_close(file);
}

// One operation reads a list of stretches, each into its own buffer; a
// limit lowered before the worker reaches a segment leaves it and the rest
// unread, and a list of no or too many segments is refused.
TEST_F(FileDeviceThreads, ASegmentListReadsEachStretchUntilItsLimit) {
  const auto bytes = Pattern(1000, 4);
  int32_t file;
  ASSERT_EQ(FILEHANDLE_openmember(bytes.data(), 1000, 4, &file), 1);
  struct {
    uint32_t limit;
    uint32_t started;
    int32_t total;
  } cases[] = {{3, 3, 100 + 50 + 40}, {2, 2, 150}, {0, 0, 0}};
  for (const auto& c : cases) {
    uint8_t a[100], b[50], tail[60];
    FileReadList list;
    list.count = 3;
    list.segment[0] = {700, 100, a, 99};
    list.segment[1] = {10, 50, b, 99};
    list.segment[2] = {960, 60, tail, 99};  // the member ends after 40 bytes
    Gate gate;
    ASSERT_NE(QueueNop(4, 0, Block, &gate), 0);  // the worker waits while the limit changes
    gate.WaitEntered();
    list.limit.store(3);
    const int32_t op = FILE_queuereadv(file, &list, 100, nullptr);
    ASSERT_NE(op, 0);
    list.limit.store(c.limit);
    gate.Open();
    EXPECT_EQ(FILESYS_waitop(op), FILEOP_DONE);
    EXPECT_EQ(FILESYS_completeop(op), c.total) << c.limit;
    EXPECT_EQ(list.started, c.started);
    const uint32_t expected[] = {100, 50, 40};
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(list.segment[i].done, i < c.started ? expected[i] : 0u) << i;
    if (c.started >= 2) {
      EXPECT_EQ(0, std::memcmp(a, bytes.data() + 700, 100));
      EXPECT_EQ(0, std::memcmp(b, bytes.data() + 10, 50));
    }
    if (c.started == 3) {
      EXPECT_EQ(0, std::memcmp(tail, bytes.data() + 960, 40));
    }
  }
  FileReadList none;
  none.count = 0;
  EXPECT_EQ(FILE_queuereadv(file, &none, 100, nullptr), 0);
  none.count = FILE_MAXSEGMENTS + 1;
  EXPECT_EQ(FILE_queuereadv(file, &none, 100, nullptr), 0);
  EXPECT_EQ(FILE_queuereadv(file, nullptr, 100, nullptr), 0);
  FILEHANDLE_close(file);
}

void RecordUser(int32_t handle, int result, void*) {
  // The callback finds its recorder through the operation.
  static_cast<Recorder*>(FILESYS_opuserdata(handle))->results.push_back(result);
}

TEST_F(FileDeviceThreads, ACallbackOnACompletedOperationRunsAtOnce) {
  Recorder rec;
  const int32_t op = FILE_queuenop(3, 100, &rec);
  EXPECT_EQ(FILESYS_waitop(op), 1);
  FILESYS_callbackop(op, RecordUser);
  EXPECT_EQ(rec.results, std::vector<int>{1});
  EXPECT_EQ(FILESYS_completeop(op), 0);
}

TEST_F(FileDeviceThreads, OperationsRecordTheirErrorAndDevice) {
  const std::string missing = Path("missing.bin");
  int user = 0;
  const int32_t op = FILE_queueopen(missing.c_str(), FILEOPEN_READONLY, 100, &user);
  EXPECT_EQ(FILESYS_opdevice(op), FILE_pathdevice(missing.c_str()));
  EXPECT_NE(FILE_pathdevice(missing.c_str()), 0);
  EXPECT_EQ(FILESYS_waitop(op), FILEOP_ERROR);
  EXPECT_EQ(FILESYS_operror(op), os::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FILESYS_opuserdata(op), &user);
  EXPECT_EQ(FILESYS_completeop(op), 0);
  EXPECT_EQ(FILESYS_opdevice(op), 0);

  // A failed operation reports -2 to its callback, on whichever thread.
  Recorder rec;
  Tag tag{&rec, 1};
  const int32_t failing = FILE_queueopen(missing.c_str(), FILEOPEN_READONLY, 100, &tag);
  FILESYS_callbackop(failing, Record);
  rec.WaitFor(1);
  EXPECT_EQ(rec.results, std::vector<int>{-2});

  // Archive member paths queue on device 0.
  const int32_t member = FILE_queueopen("data/x.big|a.txt", FILEOPEN_READONLY, 100, nullptr);
  EXPECT_EQ(member & 31, 0);
  EXPECT_EQ(FILESYS_waitop(member), FILEOP_ERROR);
  FILESYS_completeop(member);
}

TEST_F(FileDeviceThreads, WaitAndStatusOfUnknownOperations) {
  EXPECT_EQ(FILESYS_waitop(0), -3);
  EXPECT_EQ(FILESYS_waitop(9 | (1 << 5)), -3);  // device 9 never started
  EXPECT_EQ(FILESYS_opstatus(9 | (1 << 5)), FILEOP_STATUS_UNKNOWN);
  const int32_t op = FILE_queuenop(2, 100, nullptr);
  FILESYS_waitop(op);
  FILESYS_completeop(op);
  EXPECT_EQ(FILESYS_opstatus(op), FILEOP_STATUS_UNKNOWN);
  EXPECT_EQ(FILESYS_waitop(op), FILEOP_STATUS_UNKNOWN);
  EXPECT_EQ(FILE_queuenop(32, 100, nullptr), 0);
  EXPECT_EQ(FILE_queuenop(-1, 100, nullptr), 0);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(FileDeviceThreads, FatalPathsReportTheirMessages) {
  const int32_t op = FILE_queuenop(2, 100, nullptr);
  FILESYS_waitop(op);
  FILESYS_callbackop(op, nullptr);
  FILESYS_completeop(op);
  FILESYS_callbackop(op, Record);
  EXPECT_EQ(FILESYS_completeop(op), 0);
  EXPECT_EQ(FILESYS_atomic(NestedBody, 32, 100, nullptr), 0);
  EXPECT_EQ(FILESYS_atomic(NestedBody, -1, 100, nullptr), 0);
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "FILESYS_callbackop - can not specify a NULL callback.\n",
                          "FILESYS_callbackop - UNKNOWN FILEOP.\n",
                          "FILESYS_completeop - OPERATION NOT FOUND IN COMPLETED LIST.\n",
                          "FILESYS_atomic - CALLED WITH ILLEGAL FILE DEVICE (32).\n",
                          "FILESYS_atomic - CALLED WITH ILLEGAL FILE DEVICE (-1).\n",
                      }));
}

TEST_F(FileDeviceThreads, AnUnknownOperationTypeIsFatal) {
  FileOp* op = FILE_allocateop(99, 100, nullptr, 2);
  ASSERT_NE(op, nullptr);
  const int32_t handle = FILE_queueop(op);
  EXPECT_EQ(FILESYS_waitop(handle), FILEOP_ERROR);  // the test's hook returns
  FILESYS_completeop(handle);
  EXPECT_EQ(Errors(), std::vector<std::string>{"FILE_devicethread - UNKNOWN TYPE OF OPERATION 99.\n"});
}

TEST_F(FileDeviceThreads, CallsBeforeInitialisationAreFatal) {
  FILESYS_shutdown();
  EXPECT_FALSE(FILESYS_isinitialized());
  EXPECT_EQ(FILESYS_atomic(NestedBody, 0, 100, nullptr), 0);
  EXPECT_EQ(FILE_queuenop(0, 100, nullptr), 0);
  EXPECT_EQ(FILESYS_waitop(1 << 5), -3);
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "FILESYS_atomic - FILE SYSTEM NOT INITIALIZED, CALL FILESYS_init().\n",
                          "FILE_queueop - ATTEMPT TO QUEUE FILEOP ON NON-EXISTANT DEVICE.\n",
                      }));
}

void FailInCallback(int32_t, int, void*) { fatalerror("TEST - FAILED IN A CALLBACK\n"); }

TEST_F(FileDeviceThreads, AFailureOnADeviceThreadLeavesThroughTheExitPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ERROR_sethook(ERROR_defaulthook);
        QueueNop(3, 100, FailInCallback, nullptr);
        for (;;) THREAD_sleep(10);
      },
      ::testing::ExitedWithCode(1), "");
}

class FileDeviceThreadsSmallPool : public FileDeviceThreads {
 protected:
  int Ops() const override { return 4; }
};

TEST_F(FileDeviceThreadsSmallPool, AnEmptyPoolIsReported) {
  HoldBusy(2);
  int32_t queued[3];
  for (int32_t& q : queued) q = FILE_queuenop(2, 100, nullptr);
  EXPECT_EQ(FILE_queuenop(2, 100, nullptr), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>{"FILE_allocateop - NO FREE OPS LEFT TO ALLOCATE.\n"});
  gate_.Open();
  for (int32_t q : queued) {
    EXPECT_EQ(FILESYS_waitop(q), 1);
    FILESYS_completeop(q);
  }
  // The records are back in the pool.
  for (int32_t& q : queued) q = FILE_queuenop(2, 100, nullptr);
  for (int32_t q : queued) {
    EXPECT_NE(q, 0);
    FILESYS_waitop(q);
    FILESYS_completeop(q);
  }
}

TEST_F(FileDeviceThreads, SerialsCountUpPerDevice) {
  const int32_t first = FILE_queuenop(8, 100, nullptr);
  const int32_t second = FILE_queuenop(8, 100, nullptr);
  const int32_t other = FILE_queuenop(9, 100, nullptr);
  EXPECT_EQ(first, 8 | (1 << 5));
  EXPECT_EQ(second, 8 | (2 << 5));
  EXPECT_EQ(other, 9 | (1 << 5));
  for (int32_t op : {first, second, other}) {
    FILESYS_waitop(op);
    FILESYS_completeop(op);
  }
}

int g_syncRuns = 0;
Gate* g_syncGate = nullptr;
int OpenGateOnThirdRun(int, int) {
  if (++g_syncRuns == 3) g_syncGate->Open();
  return 0;
}

TEST_F(FileDeviceThreads, TheMainThreadRunsSyncTasksWhileItWaits) {
  HoldBusy(7);
  g_syncRuns = 0;
  g_syncGate = &gate_;
  SYNCTASK_add(OpenGateOnThirdRun, -1, 0);
  const int32_t op = FILE_queuenop(7, 100, nullptr);
  // Only the sync task can open the gate that keeps the device busy.
  EXPECT_EQ(FILESYS_waitop(op), 1);
  SYNCTASK_remove(OpenGateOnThirdRun);
  EXPECT_GE(g_syncRuns, 3);
  FILESYS_completeop(op);
}

TEST_F(FileDeviceThreads, ArchivesOpenMappedAndReleaseThroughTheQueue) {
  const auto first = Pattern(3000, 2);
  const auto second = Pattern(500, 3);
  const std::string a = Write("one.big", first);
  const std::string b = Write("two.big", second);
  const std::string empty = Write("empty.big", {});
  int32_t idA = 0, idB = 0, idC = 5;
  ASSERT_TRUE(FILE_openbigfile(a.c_str(), 0, 100, &idA));
  ASSERT_TRUE(FILE_openbigfile(b.c_str(), 0, 100, &idB));
  EXPECT_EQ(idA, -1);
  EXPECT_EQ(idB, -2);
  EXPECT_FALSE(FILE_openbigfile(empty.c_str(), 0, 100, &idC));
  EXPECT_EQ(idC, 0);
  EXPECT_FALSE(FILE_openbigfile(Path("missing.big").c_str(), 0, 100, &idC));
  EXPECT_FALSE(FILE_openbigfile(std::string(300, 'x').c_str(), 0, 100, &idC));

  const uint8_t* base = FILESYS_bigfilebase(idA);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(std::memcmp(base, first.data(), first.size()), 0);
  std::vector<int32_t> ids;
  LIST_lock(FILESYS_archives());
  for (auto* r = static_cast<FileArchive*>(FILESYS_archives()->head); r; r = r->link) {
    ids.push_back(r->id);
    EXPECT_EQ(r->length, r->id == idA ? 3000u : 500u);
  }
  LIST_unlock(FILESYS_archives());
  EXPECT_EQ(ids, (std::vector<int32_t>{-1, -2}));

  EXPECT_TRUE(FILE_closebigfile(idA, 100));
  EXPECT_EQ(FILESYS_bigfilebase(idA), nullptr);
  EXPECT_FALSE(FILE_closebigfile(idA, 100));
  EXPECT_NE(FILESYS_bigfilebase(idB), nullptr);
  // idB stays open: the shutdown releases it.
}

}  // namespace

namespace {

// Where a callback ran (id is set before calls moves on).
struct ThreadSeen {
  std::thread::id id;
  std::atomic<int> calls{0};
};

void SeeThread(int32_t op, int, void* user) {
  FILESYS_completeop(op);
  auto* seen = static_cast<ThreadSeen*>(user);
  seen->id = std::this_thread::get_id();
  seen->calls.fetch_add(1, std::memory_order_release);
}

// A waiter performs an operation itself (callback included) only when it is
// next in its device's order and nobody performs another one or runs its
// callback; otherwise the worker keeps it. (Taking one while the worker sat
// in a callback broke the one-at-a-time order and hung the waits above.)
TEST_F(FileDeviceThreads, AWaiterPerformsTheNextOperationOnlyWhileTheDeviceIsBetweenOperations) {
  HoldBusy(8);  // the worker sits in a callback
  ThreadSeen held, behind;
  const int32_t second = QueueNop(8, 100, SeeThread, &held);
  const int32_t third = QueueNop(8, 100, SeeThread, &behind);
  EXPECT_FALSE(FILESYS_runhere(second));
  EXPECT_FALSE(FILESYS_runhere(third));  // not next either
  gate_.Open();
  while (held.calls == 0 || behind.calls == 0) THREAD_sleep(1);
  EXPECT_NE(held.id, std::this_thread::get_id());
  EXPECT_NE(behind.id, std::this_thread::get_id());

  // Queued without a wake, the next operation is this thread's to perform
  // once the worker has gone to sleep (until then the worker may take it).
  bool here = false;
  for (int attempt = 0; attempt < 50 && !here; ++attempt) {
    THREAD_sleep(2);
    ThreadSeen seen;
    int32_t op;
    {
      FileSelfService self;
      op = QueueNop(8, 100, SeeThread, &seen);
      here = FILESYS_runhere(op);
    }
    if (here) {
      EXPECT_EQ(seen.calls, 1);
      EXPECT_EQ(seen.id, std::this_thread::get_id());
      EXPECT_FALSE(FILESYS_runhere(op));  // done: nothing left to perform
    } else {
      while (seen.calls == 0) THREAD_sleep(1);
    }
  }
  EXPECT_TRUE(here);
}

// Stretches that follow one another in a real file are read together and
// give what one read each gives, a short last one included; a list whose
// limit drops while the first stretch begins reads that one only.
TEST_F(FileDeviceThreads, FollowingStretchesOfAFileReadAsOneReadEach) {
  const auto bytes = Pattern(5000, 9);
  const std::string path = Write("run.bin", bytes);
  int32_t file = 0;
  ASSERT_TRUE(FILE_open(path.c_str(), FILEOPEN_READONLY | FILEOPEN_NOARCHIVE, 100, &file));
  struct {
    uint32_t offsets[3];
    uint32_t lengths[3];
    uint32_t done[3];
  } cases[] = {
      {{100, 1100, 3100}, {1000, 2000, 1900}, {1000, 2000, 1900}},  // one run
      {{0, 2000, 4000}, {2000, 2000, 1500}, {2000, 2000, 1000}},    // a run past the end
      {{4000, 0, 2500}, {1000, 500, 100}, {1000, 500, 100}},       // no two follow
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> buffers[3];
    FileReadList list;
    list.count = 3;
    for (int i = 0; i < 3; ++i) {
      buffers[i].assign(c.lengths[i], 0xEE);
      list.segment[i] = {c.offsets[i], c.lengths[i], buffers[i].data(), 0};
    }
    list.limit.store(3);
    const int32_t op = FILE_queuereadv(file, &list, 100, nullptr);
    ASSERT_NE(op, 0);
    EXPECT_EQ(FILESYS_waitop(op), FILEOP_DONE);
    EXPECT_EQ(FILESYS_completeop(op), static_cast<int32_t>(c.done[0] + c.done[1] + c.done[2]));
    EXPECT_EQ(list.started, 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(list.segment[i].done, c.done[i]) << i;
      EXPECT_EQ(0, std::memcmp(buffers[i].data(), bytes.data() + c.offsets[i], c.done[i])) << i;
    }
  }
  FILE_close(file, 100);
}

}  // namespace
