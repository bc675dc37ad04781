// Archive paths through the file system, packed-file loading, the member
// reader of the loader and the index-backed FileExists/FileSize, over files
// in a temporary working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/asynchloader.h"
#include "platform/bigfile.h"
#include "platform/bigheader.h"
#include "platform/fat.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/filehandle.h"
#include "platform/lz.h"
#include "platform/lzload.h"
#include "platform/lzpack.h"
#include "platform/tests/big_fixture.h"
#include "platform/tests/file_fixture.h"

namespace {

using bigtest::Archive;
using bigtest::Bytes;
using bigtest::HeaderFile;
using bigtest::Member;
using filetest::Errors;
using filetest::Gate;

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes Pack(const std::string& s) { return LZ_pack(s.data(), s.size()); }

std::string Text(size_t n) {
  std::string t;
  for (size_t i = 0; t.size() < n; ++i) t += "line " + std::to_string(i % 37) + " of the common settings\n";
  t.resize(n);
  return t;
}

// A file-system test whose working folder is the temporary folder, so that
// paths are relative as the game writes them.
class ArchiveTest : public filetest::FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    ASSERT_NE(getcwd(oldcwd_, sizeof(oldcwd_)), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    for (int32_t id : open_) FILE_closebigfile(id, 100);
    BigHeader_close();
    AsynchLoader::DestroyInstance();
    ASSERT_EQ(chdir(oldcwd_), 0);
    FileSystemTest::TearDown();
  }
  int32_t OpenArchive(const char* path) {
    int32_t id = 0;
    if (!FILE_openbigfile(path, 0, 100, &id)) return 0;
    open_.push_back(id);
    return id;
  }
  std::string LoadText(const char* path) {
    uint32_t length = 0;
    void* block = FILE_loadsizequiet(path, &length, 0);
    if (!block) return "<none>";
    std::string s(static_cast<const char*>(block), length);
    FILESYS_free(block);
    return s;
  }

  char oldcwd_[1024];
  std::vector<int32_t> open_;
};

const std::string kCommon = "[OPTIONS]\nHALF_LENGTH = 4\n";

TEST_F(ArchiveTest, ArchivePathsOpenMembersOfOpenArchives) {
  Write("data/cmn/ini.big", Archive(2, 0, {{"common.ini", kCommon}, {"sub/Readme.TXT", "hello"}}));
  // Not open yet: the archive path finds nothing.
  EXPECT_EQ(LoadText("data/cmn/ini.big|common.ini"), "<none>");
  const int32_t id = OpenArchive("data/cmn/ini.big");
  ASSERT_LT(id, 0);
  EXPECT_NE(FILESYS_bigfilebase(id), nullptr);

  EXPECT_EQ(LoadText("data/cmn/ini.big|common.ini"), kCommon);
  EXPECT_EQ(FILE_sizequiet("data/cmn/ini.big|common.ini"), kCommon.size());
  // Member names ignore case and read "\" as "/"; the archive part must be
  // the path the archive was opened under, byte for byte.
  EXPECT_EQ(LoadText("data/cmn/ini.big|SUB\\readme.txt"), "hello");
  EXPECT_EQ(LoadText("Data/cmn/ini.big|common.ini"), "<none>");
  EXPECT_EQ(LoadText("data\\cmn\\ini.big|common.ini"), "<none>");
  EXPECT_EQ(LoadText("data/cmn/ini.big|missing.ini"), "<none>");
  EXPECT_EQ(FILE_exists("data/cmn/ini.big|common.ini"), 1);
  EXPECT_EQ(FILE_exists("data/cmn/ini.big|missing.ini"), 0);
  // Members are read-only.
  int32_t handle = 0;
  EXPECT_FALSE(FILE_open("data/cmn/ini.big|common.ini", 0, 100, &handle));
  EXPECT_EQ(handle, 0);

  ASSERT_TRUE(FILE_closebigfile(id, 100));
  open_.clear();
  EXPECT_EQ(LoadText("data/cmn/ini.big|common.ini"), "<none>");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ArchiveTest, ReleaseWaitsForOpenMembersAndShutdownForReadsInFlight) {
  const std::string big = Text(200000);
  Write("data/m.big", Archive(2, 0, {{"big.txt", big}}));
  const int32_t id = OpenArchive("data/m.big");
  ASSERT_LT(id, 0);
  int32_t member = 0;
  ASSERT_TRUE(FILE_open("data/m.big|big.txt", FILEOPEN_READONLY, 100, &member));
  // The member reads from the archive's mapping: its release is refused.
  EXPECT_FALSE(FILE_closebigfile(id, 100));
  EXPECT_EQ(LoadText("data/m.big|big.txt"), big);
  ASSERT_TRUE(FILE_close(member, 100));
  ASSERT_TRUE(FILE_closebigfile(id, 100));
  open_.clear();

  // A read that is under way when the file system shuts down finishes before
  // the mapping goes.
  ASSERT_LT(OpenArchive("data/m.big"), 0);
  ASSERT_TRUE(FILE_open("data/m.big|big.txt", FILEOPEN_READONLY, 100, &member));
  static Gate* reading;
  Gate gate;
  reading = &gate;
  FILESYS_settrace([](int, int type, uint32_t, uint32_t) {
    if (type != FILEOP_READ) return;
    reading->Enter();
    usleep(100000);
  });
  std::string out(big.size(), 0);
  ASSERT_NE(FILE_queueread(member, 0, out.data(), static_cast<uint32_t>(out.size()), 100, nullptr), 0);
  gate.WaitEntered();
  FILESYS_shutdown();
  EXPECT_EQ(out, big);
  open_.clear();
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ArchiveTest, LooseFilesWinAndMissingPathsFallBackToArchives) {
  Write("a.big", Archive(2, 0, {{"shared.txt", "from a"}, {"only_a.txt", "A"}}));
  Write("b.big", Archive(3, '4', {{"shared.txt", "from b"}, {"only_b.txt", "B"}}));
  OpenArchive("a.big");
  OpenArchive("b.big");
  // A plain path missing on disk: the first open archive that holds it.
  EXPECT_EQ(LoadText("shared.txt"), "from a");
  EXPECT_EQ(LoadText("only_b.txt"), "B");
  EXPECT_EQ(LoadText("b.big|shared.txt"), "from b");
  // A loose file wins over the members.
  Write("shared.txt", Bytes{'l', 'o', 'o', 's', 'e'});
  EXPECT_EQ(LoadText("shared.txt"), "loose");
  // Without archive lookup only the disk counts.
  uint32_t length = 0;
  EXPECT_FALSE(FILE_opensize("only_a.txt", FILEOPEN_READONLY | FILEOPEN_NOARCHIVE, &length));
  EXPECT_TRUE(FILE_opensize("only_a.txt", FILEOPEN_READONLY, &length));
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(FILE_exists("nowhere.txt"), 0);
}

TEST_F(ArchiveTest, MalformedArchivesOpenNoMembers) {
  // A member beyond the end of the file, a directory cut short, no archive.
  Bytes outside = Archive(2, 0, {{"far.txt", "data"}, {"near.txt", "ok"}});
  outside[16 + 2] = 0x7F;
  Write("outside.big", outside);
  Bytes cut = Archive(2, 0, {{"cut.txt", "data"}});
  cut.resize(20);
  Write("cut.big", cut);
  Write("plain.big", Bytes(64, 'x'));
  for (const char* a : {"outside.big", "cut.big", "plain.big"}) EXPECT_LT(OpenArchive(a), 0) << a;
  EXPECT_EQ(LoadText("outside.big|far.txt"), "<none>");
  EXPECT_EQ(LoadText("outside.big|near.txt"), "ok");
  EXPECT_EQ(LoadText("cut.big|cut.txt"), "<none>");
  EXPECT_EQ(LoadText("plain.big|x"), "<none>");
  // A missing archive fails its open cleanly.
  int32_t id = 7;
  EXPECT_FALSE(FILE_openbigfile("missing.big", 0, 100, &id));
  EXPECT_EQ(id, 0);
  // An archive part longer than a path can be.
  EXPECT_EQ(LoadText((std::string(300, 'a') + "|x").c_str()), "<none>");
}

TEST_F(ArchiveTest, PackedFilesLoadUnpacked) {
  const std::string text = Text(300);
  Write("packed.bin", Pack(text));
  Write("plain.bin", Bytes(text.begin(), text.end()));
  Bytes broken = Pack(text);
  broken.resize(broken.size() - 5);
  Write("broken.bin", broken);
  Write("data/pk.big", Archive(2, 0, {{"m.bin", Str(Pack(text))}}));
  OpenArchive("data/pk.big");

  EXPECT_EQ(FILE_unpacksize("packed.bin"), 300u);
  EXPECT_EQ(FILE_unpacksizequiet("plain.bin"), 0u);
  EXPECT_EQ(FILE_unpacksizequiet("missing.bin"), 0u);
  for (const char* path : {"packed.bin", "plain.bin", "data/pk.big|m.bin"}) {
    uint32_t size = 0;
    void* block = FILE_loadpacksizequiet(path, &size, 0);
    ASSERT_NE(block, nullptr) << path;
    EXPECT_EQ(std::string(static_cast<const char*>(block), size), text) << path;
    FILESYS_free(block);
  }
  // A packed file that does not unpack: null, never a block of garbage.
  EXPECT_EQ(FILE_loadpackquiet("broken.bin", 0), nullptr);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(FILE_loadpack("broken.bin", 0), nullptr);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "FILE_loadpack - unable to unpack file broken.bin\n");

  // At most the maximum is copied.
  std::vector<char> buffer(400, 0);
  EXPECT_EQ(FILE_loadpackat("packed.bin", buffer.data(), 100), 100u);
  EXPECT_EQ(std::string(buffer.data(), 100), text.substr(0, 100));
  EXPECT_EQ(FILE_loadpackatquiet("packed.bin", buffer.data(), 0), 300u);
  EXPECT_EQ(FILE_loadpackatquiet("missing.bin", buffer.data(), 0), 0u);
  FILE_unpacksize("missing.bin");
  EXPECT_EQ(Errors().back(), "FILE_unpacksize - unable to open file missing.bin\n");
}

// The member reader: rows of the header file, callbacks and releases.
std::atomic<int> g_called{0};
std::atomic<int32_t> g_calledId{0};
void OnRead(int32_t id) {
  g_calledId = id;
  ++g_called;
}
// The device thread clears the queued operation before it runs the
// callback, so a release on this thread can return just ahead of it: wait
// (up to two seconds) for the count to reach n.
int CalledOnce(int n = 1) {
  for (int i = 0; i < 2000 && g_called.load() < n; ++i) usleep(1000);
  return g_called.load();
}

TEST_F(ArchiveTest, MemberReaderReadsThroughTheHeaderFile) {
  const std::string big = Text(20000);
  const Bytes image = Archive(2, 0, {{"a.txt", "alpha"}, {"big.txt", big}});
  Write("data/x.big", image);
  uint32_t o0 = 0, s0 = 0, o1 = 0, s1 = 0;
  BIGFILE_lookup(image.data(), image.size(), nullptr, 0, &o0, &s0);
  BIGFILE_lookup(image.data(), image.size(), nullptr, 1, &o1, &s1);
  // A missing header file fails the open cleanly; so does a missing archive.
  EXPECT_FALSE(BigHeader_open("data/x.big"));
  void* dst = nullptr;
  uint32_t bytes = 7;
  BigHeader_release(0, &dst, &bytes);
  EXPECT_EQ(bytes, 0u);
  Write("data/x.bh", HeaderFile({{o0, s0}, {o1, s1}}));
  EXPECT_FALSE(BigHeader_open("data/missing.big"));
  ASSERT_TRUE(BigHeader_open("data/x.big"));
  EXPECT_EQ(BigHeader_count(), 2u);

  // Entries as the index holds them (member slot at byte 8).
  auto entry = [](uint32_t member) {
    System::FatEntry e{};
    e.bytes[8] = static_cast<uint8_t>(member);
    return e;
  };
  const System::FatEntry e1 = entry(1), e5 = entry(5);
  EXPECT_EQ(BigHeader_membersize(nullptr, &e1), big.size());
  EXPECT_EQ(BigHeader_membersize(nullptr, &e5), 0u);

  std::vector<char> block(big.size());
  g_called = 0;
  const int32_t id = BigHeader_readmember(nullptr, &e1, block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_GT(id, 0);
  BigHeader_setcallback(id, OnRead);
  BigHeader_release(id, &dst, &bytes);
  EXPECT_EQ(dst, block.data());
  EXPECT_EQ(bytes, big.size());
  EXPECT_EQ(std::string(block.data(), bytes), big);
  EXPECT_EQ(CalledOnce(), 1);
  EXPECT_EQ(g_calledId.load(), id);
  EXPECT_EQ(BigHeader_isdone(), -1);

  // The read never passes the destination the caller sized.
  std::vector<char> small(6, '#');
  const int32_t id2 = BigHeader_readmember(nullptr, &e1, small.data(), 5);
  EXPECT_EQ(id2, id + 1);
  BigHeader_release(id2, &dst, &bytes);
  EXPECT_EQ(bytes, 5u);
  EXPECT_EQ(small[5], '#');
  // A member index outside the table: no request.
  EXPECT_EQ(BigHeader_readmember(nullptr, &e5, small.data(), 5), 0);

  // A loose file: open, read, close, then the callback.
  Write("loose.txt", Bytes{'l', 'o', 'o', 's', 'e'});
  g_called = 0;
  const int32_t id3 = BigHeader_readmember("loose.txt", nullptr, block.data(), 100);
  ASSERT_GT(id3, 0);
  BigHeader_release(id3, &dst, &bytes);
  EXPECT_EQ(bytes, 5u);
  BigHeader_setcallback(id3, OnRead);  // nothing queued: called at once
  EXPECT_EQ(g_called.load(), 1);
  const int32_t id4 = BigHeader_readmember("missing.txt", nullptr, block.data(), 100);
  ASSERT_GT(id4, 0);
  BigHeader_release(id4, &dst, &bytes);
  EXPECT_EQ(bytes, 0u);

  // A table row pointing outside the archive is refused.
  BigHeader_close();
  Write("data/x.bh", HeaderFile({{o0, s0}, {o1, s1 + 1}}));
  ASSERT_TRUE(BigHeader_open("data/x.big"));
  EXPECT_EQ(BigHeader_readmember(nullptr, &e1, block.data(), 100000), 0);
  EXPECT_TRUE(Errors().empty());
}

// An index laid out by hand (little-endian), one archive.
Bytes Index(const char* archive, const std::vector<std::pair<std::string, std::pair<uint32_t, bool>>>& rows) {
  const std::string head = std::string("KIVOFAT", 8) + std::string("\1\0\0\0", 4) + archive +
                           std::string(1, '\0') + std::string("ENTRIES", 8);
  Bytes b(head.begin(), head.end());
  auto le = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  le(static_cast<uint32_t>(rows.size()));
  uint32_t member = 0;
  for (const auto& r : rows) {
    const System::HashKey k = System::NameKey(r.first.c_str(), System::FAT_SEED);
    le(k.h1);
    le(k.h2);
    le(member++);
    le(r.second.first);
    b.insert(b.end(), {0, static_cast<uint8_t>(r.second.second), 0, 0});
  }
  return b;
}

TEST_F(ArchiveTest, LoaderFileExistsAndSizeThroughTheIndex) {
  Write("data/kivo.fat",
        Index("cmn/x.big", {{"common.ini", {120, false}}, {"data/gui/menu.jex", {1000, true}}}));
  Write("loose.bin", Bytes(33, 1));
  Write("common.ini", Bytes(7, 1));
  AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, 500);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(AsynchLoader::CreateInstance(nullptr, 1), loader);
  // Before the index is mounted only loose files exist.
  EXPECT_FALSE(loader->FileExists("data/gui/menu.jex"));
  ASSERT_TRUE(loader->InitFat("data/kivo.fat", 500));
  EXPECT_TRUE(loader->FileExists("DATA\\GUI\\Menu.jex"));
  EXPECT_TRUE(loader->FileExists("loose.bin"));
  EXPECT_FALSE(loader->FileExists("nowhere.bin"));
  EXPECT_EQ(loader->FileSize("data/gui/menu.jex"), 1016u);  // packed: unpacked in place
  EXPECT_EQ(loader->FileSize("loose.bin"), 33u);
  EXPECT_EQ(loader->FileSize("nowhere.bin"), 0u);
  // The index first, unless a loose file wins in mode 2.
  EXPECT_EQ(loader->FileSize("common.ini"), 120u);
  loader->SetMode(2);
  EXPECT_EQ(loader->FileSize("common.ini"), 7u);
  char archive[64];
  ASSERT_TRUE(loader->ArchiveOf(loader->Fat().Find("common.ini"), archive, sizeof(archive)));
  EXPECT_STREQ(archive, "data/cmn/x.big");
  EXPECT_FALSE(loader->ArchiveOf(nullptr, archive, sizeof(archive)));
  // A missing index mounts an empty one.
  EXPECT_FALSE(loader->InitFat(nullptr, 500));
  EXPECT_FALSE(loader->FileExists("data/gui/menu.jex"));
}

}  // namespace
