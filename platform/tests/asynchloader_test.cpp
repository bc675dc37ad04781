// The asynchronous loader over a data tree made by the archive tools' own
// writers: request order, shared statuses, pre-emption, packed members
// unpacked in place, the memory archive, loose files, load-at, LoadFileNow
// and the failures that must end requests cleanly. Every completion
// callback checks that it runs on the main thread.
#include "platform/asynchloader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bigheader.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/memory.h"
#include "platform/tests/file_fixture.h"
#include "platform/tests/loader_fixture.h"
#include "platform/thread.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/kvfat/fatwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
using filetest::Errors;
using filetest::Pattern;

struct Done {
  uintptr_t user;
  int32_t request;
  void* data;
  Bytes bytes;
};
std::vector<Done> g_done;

void Record(void* data, uint32_t bytes, int32_t request, uintptr_t user) {
  EXPECT_TRUE(THREAD_iscurrent(nullptr)) << "completion callback off the main thread";
  Done d{user, request, data, {}};
  if (data) d.bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + bytes);
  g_done.push_back(d);
}

std::vector<uintptr_t> Order() {
  std::vector<uintptr_t> out;
  for (const Done& d : g_done) out.push_back(d.user);
  return out;
}

// Member i of an archive: i * 100 + 900 bytes, so sizes tell reads apart.
Bytes MemberBytes(int i, uint32_t seed) { return Pattern(900 + i * 100, seed + i); }

Bytes Text(size_t n) {
  std::string t;
  for (int i = 0; t.size() < n; ++i) t += "line " + std::to_string(i % 23) + " of a packed member\n";
  t.resize(n);
  return Bytes(t.begin(), t.end());
}

class LoaderThreadTest : public filetest::FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    ASSERT_NE(getcwd(oldcwd_, sizeof(oldcwd_)), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    g_done.clear();
  }
  void TearDown() override {
    FILESYS_settrace(nullptr);
    AsynchLoader::DestroyInstance();
    ASSERT_EQ(chdir(oldcwd_), 0);
    FileSystemTest::TearDown();
  }

  // Writes data/<name> and its header file with the tools' writers and
  // records the archive for the index.
  void AddArchive(const std::string& name, std::vector<kvbig::Member> members, bool pack = false) {
    kvbig::Options options;
    options.pack = pack;
    kvbig::PackMembers(&members, options);
    kvfat::Archive a;
    a.name = name;
    std::string error;
    ASSERT_TRUE(kvbig::WriteArchive(members, options, &a.image, &error)) << error;
    ASSERT_TRUE(kvbig::WriteBigHeader(a.image, &a.header, &error)) << error;
    Write("data/" + name, a.image);
    Write(kvbig::BigHeaderPath("data/" + name), a.header);
    std::vector<kvfat::Row> rows;
    ASSERT_TRUE(kvfat::ArchiveRows(a, static_cast<uint8_t>(names_.size()), &rows, &error)) << error;
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    names_.push_back(name);
  }

  // Writes the index and mounts it on a new loader.
  AsynchLoader* Mount(int statuses = 500, int requests = 32) {
    Bytes index;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_TRUE(kvfat::WriteIndex(names_, rows_, &index, &warnings, &error)) << error;
    Write("data/kivo.fat", index);
    AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, statuses);
    EXPECT_TRUE(loader->InitFat("data/kivo.fat", statuses));
    EXPECT_EQ(loader->State(), 1);
    EXPECT_TRUE(loader->InitRequests(requests));
    return loader;
  }

  // Ten members gui/m0.bin ... gui/m9.bin in data/gui.big.
  void TenMembers() {
    std::vector<kvbig::Member> members;
    for (int i = 0; i < 10; ++i)
      members.push_back({"gui/m" + std::to_string(i) + ".bin", MemberBytes(i, 40)});
    AddArchive("gui.big", members);
  }

  // Lengths of the reads of archive members (the header files and loose
  // files have other sizes).
  static std::vector<uint32_t> MemberReads() {
    std::vector<uint32_t> out;
    for (const auto& e : loadertest::Trace(FILEOP_READ))
      if (e.length >= 900 && e.length <= 1800 && e.length % 100 == 0) out.push_back(e.length);
    return out;
  }

  char oldcwd_[1024];
  std::vector<std::string> names_;
  std::vector<kvfat::Row> rows_;
};

TEST_F(LoaderThreadTest, MembersAreReadInHeaderOrderBeforeLooseFiles) {
  TenMembers();
  Write("loose.bin", Pattern(333, 9));
  AsynchLoader* loader = Mount();
  loadertest::StartTrace();
  EXPECT_NE(loader->LoadFileTagged("loose.bin", 50, 0, Record, 100, false), 0);
  for (int i : {7, 2, 5}) {
    EXPECT_NE(
        loader->LoadFileTagged(("GUI\\M" + std::to_string(i) + ".bin").c_str(), 50, 0, Record, i, false), 0);
  }
  loader->Flush(nullptr, true);
  EXPECT_EQ(loader->State(), 2);
  EXPECT_EQ(Order(), (std::vector<uintptr_t>{2, 5, 7, 100}));
  EXPECT_EQ(MemberReads(), (std::vector<uint32_t>{1100, 1400, 1600}));
  for (const Done& d : g_done) {
    EXPECT_EQ(d.bytes, d.user == 100 ? Pattern(333, 9) : MemberBytes(static_cast<int>(d.user), 40));
    EXPECT_EQ(loader->ReleaseFile(d.data), 0);
  }
  EXPECT_EQ(loader->StatusesInUse(), 0);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LoaderThreadTest, TwoRequestsOfOnePathShareOneReadAndStatus) {
  TenMembers();
  AsynchLoader* loader = Mount();
  loadertest::StartTrace();
  loadertest::HeapWatch::Start();
  const int32_t a = loader->LoadFileTagged("gui/m3.bin", 50, 0, Record, 1, false);
  const int32_t b = loader->LoadFileTagged("Gui/M3.BIN", 60, 0, Record, 2, false);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(loader->References("gui/m3.bin"), 2);
  loader->Flush(nullptr, true);
  ASSERT_EQ(g_done.size(), 2u);
  EXPECT_EQ(g_done[0].request, a);
  EXPECT_EQ(g_done[1].request, b);
  EXPECT_EQ(g_done[0].data, g_done[1].data);
  EXPECT_EQ(g_done[1].bytes, MemberBytes(3, 40));
  EXPECT_EQ(MemberReads(), std::vector<uint32_t>{1200});
  EXPECT_EQ(loader->GetLoaded("GUI/m3.bin"), g_done[0].data);
  EXPECT_EQ(loader->ReleaseFile(g_done[0].data), 1);
  EXPECT_EQ(loader->ReleaseByName("gui/m3.bin"), 0);
  EXPECT_EQ(loader->GetLoaded("gui/m3.bin"), nullptr);
  EXPECT_EQ(loader->ReleaseFile(g_done[0].data), 500);  // no file has that block now
  EXPECT_EQ(loader->ReleaseFile(nullptr), 0);
  std::vector<Done>().swap(g_done);
  loadertest::HeapWatch::Stop();
  EXPECT_EQ(loadertest::HeapWatch::Live(), 0);
}

// Holds the device thread before the read of the member of g_holdLength
// bytes.
loadertest::Gate* g_gate = nullptr;
uint32_t g_holdLength = 0;
void HoldMemberRead(int device, int type, uint32_t param, uint32_t length) {
  loadertest::RecordTrace(device, type, param, length);
  if (type == FILEOP_READ && length == g_holdLength && g_gate) {
    loadertest::Gate* gate = g_gate;
    g_gate = nullptr;
    gate->Enter();
    gate->Wait();
  }
}

// Members 0-5 are queued together (and may be read by one operation); an
// urgent request queued while member k is being read comes right after k,
// whichever member of the run k is.
TEST_F(LoaderThreadTest, AnUrgentRequestPreemptsTheRestOfTheBatch) {
  struct {
    int held;
    std::vector<uintptr_t> order;
  } cases[] = {
      {0, {0, 9, 1, 2, 3, 4, 5}},
      {2, {0, 1, 2, 9, 3, 4, 5}},
      {5, {0, 1, 2, 3, 4, 5, 9}},
  };
  TenMembers();
  AsynchLoader* loader = Mount();
  for (const auto& c : cases) {
    g_done.clear();
    for (int i = 0; i < 6; ++i)
      loader->LoadFileTagged(("gui/m" + std::to_string(i) + ".bin").c_str(), 50, 0, Record, i, false);
    loadertest::Gate gate;
    g_gate = &gate;
    g_holdLength = MemberBytes(c.held, 40).size();
    loadertest::StartTrace();
    FILESYS_settrace(HoldMemberRead);
    loader->BeginBatch();
    EXPECT_EQ(loader->State(), 3);
    // Starts the reads; the device holds before member k.
    loader->Service();
    gate.WaitEntered();
    loader->LoadFileTagged("gui/m9.bin", 10, 0, Record, 9, false);
    gate.Open();
    loader->Flush(nullptr, true);
    FILESYS_settrace(nullptr);
    EXPECT_EQ(Order(), c.order) << "held at member " << c.held;
    std::vector<uint32_t> reads;
    for (uintptr_t user : c.order) reads.push_back(MemberBytes(static_cast<int>(user), 40).size());
    EXPECT_EQ(MemberReads(), reads) << "held at member " << c.held;
    for (const Done& d : g_done) {
      EXPECT_EQ(d.bytes, MemberBytes(static_cast<int>(d.user), 40));
      loader->ReleaseFile(d.data);
    }
    EXPECT_EQ(loader->StatusesInUse(), 0);
  }
}

// A batch mixing packed and stored members, a path asked for twice and a
// raw request: every caller gets its own bytes, in header order, and every
// status goes with its release.
TEST_F(LoaderThreadTest, AMixedBatchOfOneArchiveGivesEveryMemberItsBytes) {
  std::vector<kvbig::Member> members;
  for (int i = 0; i < 25; ++i) {
    const std::string name = "mix/f" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".bin");
    members.push_back({name, i % 3 == 0 ? Text(700 + 50 * i) : Pattern(300 + 37 * i, 70 + i)});
  }
  AddArchive("mix.big", members, true);
  AsynchLoader* loader = Mount(500, 64);
  for (int i = 23; i >= 0; --i)
    EXPECT_NE(loader->LoadFileTagged(members[i].name.c_str(), 50, 0, Record, i, false), 0);
  EXPECT_NE(loader->LoadFileTagged(members[4].name.c_str(), 50, 0, Record, 104, false), 0);
  EXPECT_NE(loader->LoadFileTagged(members[24].name.c_str(), 50, 0, Record, 124, true), 0);
  loader->Flush(nullptr, true);
  ASSERT_EQ(g_done.size(), 26u);
  std::vector<uintptr_t> order;
  for (int i = 0; i < 24; ++i) {
    order.push_back(i);
    if (i == 4) order.push_back(104);
  }
  order.push_back(124);
  EXPECT_EQ(Order(), order);
  for (const Done& d : g_done) {
    if (d.user == 124) {
      EXPECT_FALSE(d.bytes.empty());
      EXPECT_NE(d.bytes, members[24].data);  // as stored: packed
    } else {
      EXPECT_EQ(d.bytes, members[d.user % 100].data) << d.user;
    }
  }
  for (const Done& d : g_done) loader->ReleaseFile(d.data);
  EXPECT_EQ(loader->StatusesInUse(), 0);
}

TEST_F(LoaderThreadTest, PackedMembersAreUnpackedInPlace) {
  const Bytes text = Text(1000);
  AddArchive("cmn/packed.big", {{"cmn/text.txt", text}, {"cmn/plain.bin", Pattern(64, 3)}}, true);
  AsynchLoader* loader = Mount();
  ASSERT_EQ(loader->FileSize("cmn/text.txt"), 1016u);
  loadertest::StartTrace();
  loader->LoadFileTagged("cmn/text.txt", 50, 0, Record, 1, false);
  loader->Flush(nullptr, true);
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(g_done[0].bytes, text);
  EXPECT_GE(MEM_blocksize(g_done[0].data), 1016u);
  // Only the packed bytes were read, into the end of the block.
  const auto reads = loadertest::Trace(FILEOP_READ);
  ASSERT_FALSE(reads.empty());
  EXPECT_LT(reads.back().length, 1000u);
  loader->ReleaseFile(g_done[0].data);

  // The same through the memory archive of a flush: no member read at all.
  g_done.clear();
  loadertest::StartTrace();
  loader->LoadFileTagged("cmn/text.txt", 50, 0, Record, 2, false);
  loader->LoadFileTagged("cmn/plain.bin", 50, 0, Record, 3, false);
  loader->Flush(nullptr, false);
  ASSERT_EQ(g_done.size(), 2u);
  EXPECT_EQ(g_done[0].bytes, text);
  EXPECT_EQ(g_done[1].bytes, Pattern(64, 3));
  for (const auto& e : loadertest::Trace(FILEOP_READ)) EXPECT_NE(e.length, reads.back().length);
  for (const Done& d : g_done) loader->ReleaseFile(d.data);

  // Raw requests get the bytes as stored.
  g_done.clear();
  loader->LoadFileTagged("cmn/text.txt", 50, 0, Record, 4, true);
  loader->Flush(nullptr, true);
  ASSERT_EQ(g_done.size(), 1u);
  ASSERT_EQ(g_done[0].bytes.size(), reads.back().length);
  EXPECT_EQ(g_done[0].bytes[1], 0xFB);
  loader->ReleaseFile(g_done[0].data);
  EXPECT_EQ(loader->StatusesInUse(), 0);
}

TEST_F(LoaderThreadTest, LooseCopiesWinInModeTwo) {
  TenMembers();
  Write("gui/m1.bin", Pattern(77, 8));
  AsynchLoader* loader = Mount();
  loader->LoadFileTagged("gui/m1.bin", 50, 0, Record, 1, false);
  loader->Flush(nullptr, true);
  loader->SetMode(2);
  loader->ReleaseByName("gui/m1.bin");
  loader->LoadFileTagged("gui/m1.bin", 50, 0, Record, 2, false);
  loader->Flush(nullptr, true);
  ASSERT_EQ(g_done.size(), 2u);
  EXPECT_EQ(g_done[0].bytes, MemberBytes(1, 40));
  EXPECT_EQ(g_done[1].bytes, Pattern(77, 8));
  loader->ReleaseByName("gui/m1.bin");
}

TEST_F(LoaderThreadTest, LoadAtFillsEveryCallersBufferAndCutsToItsSize) {
  const Bytes text = Text(1000);
  AddArchive("cmn/packed.big", {{"cmn/text.txt", text}}, true);
  Write("big.bin", Pattern(5000, 6));
  AsynchLoader* loader = Mount();
  Bytes one(1016 + 8, 0xAA), two(1016 + 8, 0xBB), small(1010, 0xCC), cut(3000 + 8, 0xDD);
  loader->LoadFileAt("cmn/text.txt", one.data(), 1016, 50, Record, 1);
  loader->LoadFileAt("cmn/text.txt", two.data(), 1016, 50, Record, 2);
  loader->LoadFileAt("big.bin", cut.data(), 3000, 50, Record, 3);
  loader->Flush(nullptr, true);
  ASSERT_EQ(g_done.size(), 3u);
  EXPECT_EQ(g_done[0].data, one.data());
  EXPECT_EQ(g_done[1].data, two.data());
  EXPECT_EQ(g_done[0].bytes, text);
  EXPECT_EQ(g_done[1].bytes, text);
  const Bytes whole = Pattern(5000, 6);
  EXPECT_EQ(g_done[2].bytes, Bytes(whole.begin(), whole.begin() + 3000));
  EXPECT_EQ(cut[3000], 0xDD);
  EXPECT_EQ(one[1016], 0xAA);
  // Load-at statuses end with their batch.
  EXPECT_EQ(loader->StatusesInUse(), 0);
  // A packed member without its in-place room is not loaded.
  g_done.clear();
  loader->LoadFileAt("cmn/text.txt", small.data(), 1000, 50, Record, 4);
  loader->Flush(nullptr, true);
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_TRUE(g_done[0].bytes.empty());
  EXPECT_EQ(small[0], 0xCC);
}

// A load-at caller owns its buffer once its callback has run (the scene
// loads relocate a model there in place): a later load-at of the same path,
// queued from that callback, gets the file's bytes, not the changed buffer.
Bytes* g_second = nullptr;
void ScribbleThenAskAgain(void* data, uint32_t bytes, int32_t request, uintptr_t user) {
  Record(data, bytes, request, user);
  if (data) std::memset(data, 0xEE, bytes);
  if (user == 1)
    AsynchLoader::Instance()->LoadFileAt("cmn/text.txt", g_second->data(), static_cast<uint32_t>(g_second->size()),
                                         50, ScribbleThenAskAgain, 2);
}

TEST_F(LoaderThreadTest, ALoadAtAfterTheFirstCallerChangedItsBufferGetsTheFile) {
  const Bytes text = Text(1000);
  AddArchive("cmn/packed.big", {{"cmn/text.txt", text}}, true);
  AsynchLoader* loader = Mount();
  Bytes first(1016, 0xAA), second(1016, 0xBB);
  g_second = &second;
  loader->LoadFileAt("cmn/text.txt", first.data(), 1016, 50, ScribbleThenAskAgain, 1);
  loader->Flush(nullptr, true);
  ASSERT_EQ(g_done.size(), 2u);
  EXPECT_EQ(g_done[0].bytes, text);
  EXPECT_EQ(g_done[1].bytes, text);
  EXPECT_EQ(g_done[1].data, second.data());
  g_second = nullptr;
}

TEST_F(LoaderThreadTest, LoadFileNowOnlyOutsideABatch) {
  TenMembers();
  AsynchLoader* loader = Mount();
  loader->FreeRequests();
  EXPECT_EQ(loader->State(), 1);
  void* data = loader->LoadFileNowDefaultTag("gui/m4.bin", 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(0, std::memcmp(data, MemberBytes(4, 40).data(), 1300));
  EXPECT_EQ(loader->State(), 1);
  EXPECT_EQ(loader->ReleaseFile(data), 0);
  EXPECT_EQ(loader->LoadFileNowDefaultTag("gui/none.bin", 0), nullptr);
  EXPECT_EQ(loader->StatusesInUse(), 0);

  ASSERT_TRUE(loader->InitRequests(4));
  loader->LoadFileTagged("gui/m5.bin", 50, 0, Record, 5, false);
  loader->BeginBatch();
  EXPECT_EQ(loader->LoadFileNowDefaultTag("gui/m4.bin", 0), nullptr);
  loader->Flush(nullptr, true);
  ASSERT_EQ(g_done.size(), 1u);
  loader->ReleaseFile(g_done[0].data);
}

TEST_F(LoaderThreadTest, FailuresCompleteWithNothing) {
  TenMembers();
  AddArchive("other.big", {{"other/x.bin", Pattern(50, 1)}});
  std::filesystem::remove(Path("data/other.bh"));
  AsynchLoader* loader = Mount(3, 3);
  loader->LoadFileTagged("missing.bin", 50, 0, Record, 1, false);
  loader->LoadFileTagged("other/x.bin", 50, 0, Record, 2, false);
  loader->LoadFileTagged("gui/m0.bin", 50, 0, Record, 3, false);
  // The request pool is full; so is the status pool for another path.
  EXPECT_EQ(loader->LoadFileTagged("gui/m1.bin", 50, 0, Record, 4, false), 0);
  loader->Flush(nullptr, true);
  ASSERT_EQ(g_done.size(), 3u);
  EXPECT_EQ(Order(), (std::vector<uintptr_t>{3, 2, 1}));
  EXPECT_EQ(g_done[0].bytes, MemberBytes(0, 40));
  EXPECT_EQ(g_done[1].data, nullptr);
  EXPECT_EQ(g_done[2].data, nullptr);
  // Failed statuses are gone with the batch; the loaded one stays.
  EXPECT_EQ(loader->StatusesInUse(), 1);
  EXPECT_NE(loader->LoadFileTagged("gui/m1.bin", 50, 0, Record, 5, false), 0);
  EXPECT_NE(loader->LoadFileTagged("gui/m2.bin", 50, 0, Record, 6, false), 0);
  EXPECT_EQ(loader->LoadFileTagged("gui/m7.bin", 50, 0, Record, 7, false), 0);  // three statuses in use
  loader->Flush(nullptr, true);
  for (const Done& d : g_done) loader->ReleaseFile(d.data);
  EXPECT_EQ(loader->StatusesInUse(), 0);
}

// A flush performs its own reads: each run of members starts once the
// callbacks of the one before have run, so the outstanding completions never
// cut a run short (48 members a run, the most one operation reads).
size_t g_membersRead[100];
int g_memberReadCount = 0;
void NoteMemberRead(int device, int type, uint32_t param, uint32_t length) {
  loadertest::RecordTrace(device, type, param, length);
  if (type == FILEOP_READ && length >= 900 && (length - 900) % 100 == 0 && g_memberReadCount < 100)
    g_membersRead[g_memberReadCount++] = g_done.size();
}

TEST_F(LoaderThreadTest, AFlushReadsWholeRunsAndEveryReleaseFindsItsFile) {
  std::vector<kvbig::Member> members;
  for (int i = 0; i < 100; ++i) members.push_back({"run/m" + std::to_string(i) + ".bin", MemberBytes(i, 7)});
  AddArchive("run.big", members);
  AsynchLoader* loader = Mount(300, 128);
  for (int i = 99; i >= 0; --i) loader->LoadFileTagged(members[i].name.c_str(), 50, 0, Record, i, false);
  g_memberReadCount = 0;
  loadertest::StartTrace();
  FILESYS_settrace(NoteMemberRead);
  loader->Flush(nullptr, true);
  FILESYS_settrace(nullptr);
  ASSERT_EQ(g_memberReadCount, 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(g_membersRead[i], i < 48 ? 0u : i < 96 ? 48u : 96u) << "member " << i;
  ASSERT_EQ(g_done.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(g_done[i].bytes, members[i].data) << i;

  // Each block finds its own file, released in an order unlike the loading
  // one, a stale block finds none, and a second batch reuses the blocks.
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 100; ++k) {
      const Done& d = g_done[(k * 37 + round * 11) % 100];
      EXPECT_EQ(loader->References(members[d.user].name.c_str()), 1);
      EXPECT_EQ(loader->ReleaseFile(d.data), 0);
      EXPECT_EQ(loader->References(members[d.user].name.c_str()), 0);
      EXPECT_EQ(loader->ReleaseFile(d.data), 300);
    }
    EXPECT_EQ(loader->StatusesInUse(), 0);
    g_done.clear();
    for (int i = 0; i < 100; ++i) loader->LoadFileTagged(members[i].name.c_str(), 50, 0, Record, i, false);
    loader->Flush(nullptr, true);
    ASSERT_EQ(g_done.size(), 100u);
  }
  for (const Done& d : g_done) EXPECT_EQ(loader->ReleaseFile(d.data), 0);
  EXPECT_EQ(loader->StatusesInUse(), 0);
}

// Two files loaded into one caller's buffer hold the same block: a release
// of it during the batch lowers the file queued first (the pool's first
// status), as a walk of every status would. The callbacks leave the bytes
// alone: both reads write the one buffer.
int g_sharedReferences[2];
void ReleaseSharedBuffer(void* data, uint32_t, int32_t, uintptr_t user) {
  AsynchLoader* loader = AsynchLoader::Instance();
  if (user == 1) loader->ReleaseFile(data);
  if (user == 2) {
    g_sharedReferences[0] = loader->References("gui/m1.bin");
    g_sharedReferences[1] = loader->References("gui/m2.bin");
  }
}

TEST_F(LoaderThreadTest, ReleasingASharedCallerBufferLowersTheFirstFile) {
  TenMembers();
  AsynchLoader* loader = Mount();
  Bytes buffer(4096, 0);
  loader->LoadFileAt("gui/m1.bin", buffer.data(), 4096, 50, ReleaseSharedBuffer, 1);
  loader->LoadFileAt("gui/m2.bin", buffer.data(), 4096, 50, ReleaseSharedBuffer, 2);
  g_sharedReferences[0] = g_sharedReferences[1] = -1;
  loader->Flush(nullptr, true);
  EXPECT_EQ(g_sharedReferences[0], 0);
  EXPECT_EQ(g_sharedReferences[1], 1);
  EXPECT_EQ(loader->StatusesInUse(), 0);
}

}  // namespace
