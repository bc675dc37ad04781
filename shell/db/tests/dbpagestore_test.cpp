// Page store: handles, whole-image and paged modes, overlays, the engine's
// references and the current-database context.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <string>
#include <thread>

#include "platform/exit.h"
#include "shell/db/database.h"
#include "shell/db/dbimage.h"
#include "shell/db/tests/dbtestutil.h"

namespace {

// Every byte holds its page number (pages of 256 bytes) plus a position mark.
std::vector<uint8_t> PatternImage(size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>((i / 256) * 16 + (i % 13));
  return image;
}

TEST(DbBitsFor, Values) {
  struct {
    int32_t v;
    int bits;
  } cases[] = {{255, 8}, {256, 9}, {0, 1}, {-1, 32}, {1, 1}, {2, 2}, {0x7FFFFFFF, 31}, {INT_MIN, 32}};
  for (auto c : cases) EXPECT_EQ(DB_bitsFor(c.v), c.bits) << c.v;
}

TEST(DbPageStore, LeastRecentlyUsedFrameIsReplaced) {
  // Two frames of 256 bytes over a four-page image.
  TestDb t(PatternImage(1024), 256, 512);
  DbPageStore& s = t.store();
  EXPECT_EQ(t.reader().Reads(), 0);  // nothing is read before the first resolve

  ASSERT_NE(s.Resolve(0), nullptr);  // first fault: the whole buffer, pages 0 and 1
  EXPECT_EQ(t.reader().Reads(), 1);
  EXPECT_EQ(s.FaultCount(), 1);
  EXPECT_EQ(*s.Resolve(256 + 5), t.image()[256 + 5]);
  EXPECT_EQ(*s.Resolve(3), t.image()[3]);
  EXPECT_EQ(t.reader().Reads(), 1);

  EXPECT_EQ(*s.Resolve(512 + 7), t.image()[512 + 7]);  // page 2 replaces page 1, the older
  EXPECT_EQ(t.reader().Reads(), 2);
  EXPECT_EQ(s.FaultCount(), 2);
  EXPECT_EQ(s.FrameOffset(0), 0);
  EXPECT_EQ(s.FrameOffset(1), 512);
  EXPECT_FALSE(s.IsWholeImage());

  EXPECT_EQ(*s.Resolve(1), t.image()[1]);  // page 0 stayed
  EXPECT_EQ(t.reader().Reads(), 2);
  EXPECT_EQ(*s.Resolve(768), t.image()[768]);  // page 0 was used last: page 3 replaces page 2
  EXPECT_EQ(s.FrameOffset(1), 768);
  EXPECT_EQ(*s.Resolve(512), t.image()[512]);  // and page 2 comes back in place of page 0
  EXPECT_EQ(s.FrameOffset(0), 512);
  EXPECT_EQ(s.FaultCount(), 4);
}

TEST(DbPageStore, ImageThatFitsIsReadOnce) {
  struct {
    int imageSize, pageSize, bufferSize;
  } cases[] = {
      {100, 256, 4096},   // file smaller than the buffer
      {1000, 256, 1024},  // as many frames as pages
      {1024, 256, 1024},  // exactly the buffer
      {4, 4, 4},
  };
  for (auto c : cases) {
    TestDb t(PatternImage(c.imageSize), c.pageSize, c.bufferSize);
    DbPageStore& s = t.store();
    for (int i = c.imageSize - 1; i >= 0; i -= 3) ASSERT_EQ(*s.Resolve(i), t.image()[i]) << i;
    EXPECT_TRUE(s.IsWholeImage()) << c.imageSize;
    EXPECT_EQ(t.reader().Reads(), 1) << c.imageSize;
    EXPECT_EQ(s.FaultCount(), 1) << c.imageSize;
  }
}

TEST(DbPageStore, HandlesOutsideTheImageResolveToNothing) {
  for (int paged = 0; paged < 2; ++paged) {
    TestDb t(PatternImage(1000), paged ? 256 : 0, paged ? 512 : 0);
    DbPageStore& s = t.store();
    SCOPED_TRACE(paged ? "paged" : "whole image");
    EXPECT_NE(s.Resolve(999), nullptr);
    EXPECT_EQ(s.Resolve(1000), nullptr);
    EXPECT_EQ(s.Resolve(998, 4), nullptr);  // runs past the end
    EXPECT_EQ(s.Resolve(DB_OFFSETMASK), nullptr);
    EXPECT_EQ(s.Resolve(DB_NOHANDLE), nullptr);
    uint32_t w;
    EXPECT_FALSE(s.ReadWord(997, &w));
    uint8_t bytes[40];
    EXPECT_FALSE(s.ReadBytes(990, 20, bytes));  // the last page is partial: no stale frame bytes
    EXPECT_TRUE(s.ReadBytes(980, 20, bytes));
    EXPECT_EQ(0, std::memcmp(bytes, t.image().data() + 980, 20));
    EXPECT_EQ(s.ReadInt(2000, -7), -7);
  }
}

TEST(DbPageStore, ReadsAcrossPageBoundariesComeFromTheRightPages) {
  // Pages of 16 bytes in a 32-byte buffer: a word at offset 14 spans two
  // pages, which must both be current when their bytes are copied.
  std::vector<uint8_t> image(256);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
  TestDb t(image, 16, 32);
  DbPageStore& s = t.store();
  EXPECT_EQ(s.Resolve(14, 4), nullptr);  // one pointer never spans two pages
  uint32_t w = 0;
  ASSERT_TRUE(s.ReadWord(14, &w));
  EXPECT_EQ(w, 0x11100F0Eu);
  ASSERT_TRUE(s.ReadWord(100, &w));
  EXPECT_EQ(w, 0x67666564u);
  uint8_t bytes[100];
  ASSERT_TRUE(s.ReadBytes(77, 100, bytes));  // many pages through two frames
  for (int i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], 77 + i);
}

TEST(DbPageStore, OverlayHandlesReachRecordsAndStrings) {
  TestDb t(PatternImage(64));
  REDUX::Database& db = t.db();
  DbPageStore& s = t.store();
  DbTable* table = DbTable::Create(1, 0, 0);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->Records().Resize(64));
  ASSERT_TRUE(table->Strings().Resize(32));
  table->Records().Data()[16] = 0xAB;
  table->Strings().Data()[16] = 0xCD;
  db.InstallOverlay(table);
  table->Release();  // the engine's slot holds it now
  db.MakeCurrent();

  const DbHandle slot1 = 1u << DB_SLOTSHIFT;
  ASSERT_NE(s.Resolve(slot1 | 16), nullptr);
  EXPECT_EQ(*s.Resolve(slot1 | 16), 0xAB);
  EXPECT_EQ(*s.Resolve(slot1 | DB_STRINGHEAPBIT | 16), 0xCD);
  EXPECT_EQ(s.Resolve(slot1 | 64), nullptr);
  EXPECT_EQ(s.Resolve(slot1 | DB_STRINGHEAPBIT | 30, 4), nullptr);
  EXPECT_EQ(s.Resolve((2u << DB_SLOTSHIFT) | 16), nullptr);  // empty slot
  EXPECT_EQ(s.Resolve(DB_STRINGHEAPBIT | 16), nullptr);      // no slot
  EXPECT_EQ(s.ResolveWritable(16), nullptr);                 // the image is read-only
  EXPECT_NE(s.ResolveWritable(slot1 | 16), nullptr);
}

TEST(DbEngine, ReferencesAndOverlaysAreFreedByTheLastRelease) {
  CountingAllocator allocator;
  {
    TestDb t(PatternImage(2048), 256, 512, &allocator);
    REDUX::Database copy = t.db();
    t.db().MakeCurrent();
    DbTable* table = DbTable::Create(3, 0, 100);
    ASSERT_NE(table, nullptr);
    table->Strings().Resize(100);
    t.db().InstallOverlay(table);
    table->Release();
    EXPECT_GT(allocator.Live(), 0);
    t.db().Release();
    EXPECT_FALSE(t.db().IsOpen());
    EXPECT_GT(allocator.Live(), 0);  // the copy still holds the engine
    EXPECT_EQ(copy.GetEngine()->Overlay(3)->RefCount(), 1);
    copy.Release();
    EXPECT_EQ(allocator.Live(), 0);
    EXPECT_EQ(DbContext::GetCurrent(), nullptr);
  }
  EXPECT_EQ(allocator.Live(), 0);
}

TEST(DbEngine, FailedAllocationsAreQuiet) {
  CountingAllocator none;
  none.FailFrom(0);
  TestDb a(PatternImage(512), 256, 512, &none);
  EXPECT_FALSE(a.db().IsOpen());
  EXPECT_EQ(a.db().FindTable("x"), -1);

  CountingAllocator onlyEngine;  // the engine, but no page tables
  onlyEngine.FailFrom(1);
  TestDb b(PatternImage(512), 256, 256, &onlyEngine);
  ASSERT_TRUE(b.db().IsOpen());
  EXPECT_EQ(b.store().Resolve(0), nullptr);
  EXPECT_EQ(b.db().FindTable("x"), -1);
}

TEST(DbEngine, ResetAndNewReaderReadAgain) {
  std::vector<uint8_t> first = PatternImage(1024), second(1024, 0x5A);
  TestDb t(first, 256, 512);
  EXPECT_EQ(*t.store().Resolve(600), first[600]);
  DbMemoryReader other(second.data(), second.size());
  t.db().SetReader(&other);
  EXPECT_EQ(t.store().FaultCount(), 0);
  EXPECT_EQ(*t.store().Resolve(600), 0x5A);
  EXPECT_EQ(*t.store().Resolve(10), 0x5A);

  std::vector<uint8_t> big(2048);
  t.db().ResetImage(big.data(), 2048, 1024);  // now the whole image fits
  EXPECT_EQ(*t.store().Resolve(600), 0x5A);
  EXPECT_TRUE(t.store().IsWholeImage());
  EXPECT_EQ(t.store().PageSize(), 1024);
}

TEST(DbEngine, OddPageSizesAreBroughtToAPowerOfTwoThatFits) {
  struct {
    int pageSize, bufferSize, expected;
  } cases[] = {{300, 1024, 256}, {4096, 1000, 512}, {-1, 1000, 512}, {2, 1000, 4}, {256, 3, 0}};
  for (auto c : cases) {
    TestDb t(PatternImage(4000), c.pageSize, c.bufferSize);
    EXPECT_EQ(t.store().PageSize(), c.expected) << c.pageSize << " " << c.bufferSize;
    if (c.expected) {
      EXPECT_EQ(*t.store().Resolve(3999), t.image()[3999]);
    } else {
      EXPECT_EQ(t.store().Resolve(0), nullptr);
    }
  }
}

std::string g_fatal;
int RecordFatal(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_fatal = text;
  return 0;
}

TEST(DbPageStore, HandleStackOverflowIsCaught) {
  TestDb t(PatternImage(64));
  DbPageStore& s = t.store();
  ErrorHookFn old = ERROR_sethook(RecordFatal);
  g_fatal.clear();
  for (int i = 0; i < DbPageStore::kHandleStackSize; ++i) s.Push(static_cast<DbHandle>(i * 4));
  EXPECT_EQ(s.Top(), 28u);
  EXPECT_TRUE(g_fatal.empty());
  s.Push(99);
  EXPECT_EQ(g_fatal, "DbPageStore::Push - HANDLE STACK OVERFLOW\n");
  EXPECT_EQ(s.StackDepth(), DbPageStore::kHandleStackSize);
  for (int i = 0; i < DbPageStore::kHandleStackSize; ++i) s.Pop();
  g_fatal.clear();
  s.Pop();
  EXPECT_EQ(g_fatal, "DbPageStore::Pop - HANDLE STACK EMPTY\n");
  ERROR_sethook(old);
}

TEST(DbEngineDeathTest, UsedOffTheMainThread) {
  TestDb t(PatternImage(64));
  EXPECT_DEBUG_DEATH(
      {
        std::thread other([&] { t.db().FindTable("x"); });
        other.join();
      },
      "main thread");
}

}  // namespace
