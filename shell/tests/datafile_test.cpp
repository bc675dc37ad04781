// Data-file names through the search folders, whole-file loads (packed or
// not) and saves.
#include "shell/datafile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/lz.h"
#include "platform/lzpack.h"
#include "platform/filedevice.h"
#include "platform/memory.h"
#include "platform/thread.h"
#include "platform/ticks.h"
#include "shell/db/tests/dbdataset.h"

namespace {

namespace fs = std::filesystem;

// Checks how data-file names resolve through the install, disc and user folders, and how loads and
// saves treat plain, packed, oversized and damaged files. For each test the fixture builds a fresh
// folder tree under the temporary directory and hands its three folders to the data-file module;
// Write puts files there and Resolve asks for a name's path. The two-stage load test also hooks a
// sync task and a file-device trace, which signal each other through two atomic flags.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time apart; tests within one process share the
    // name, so leftovers are removed first.
    root_ = fs::temp_directory_path() / ("kivo_datafile_" + std::to_string(getpid()));
    fs::remove_all(root_);
    for (const char* f : {"install", "disc", "user"}) fs::create_directories(root_ / f / "data");
    DATAFILE_setFolders(Folder("install").c_str(), Folder("disc").c_str(), Folder("user").c_str());
  }
  void TearDown() override {
    // The folders are module state that outlives the fixture, so the temporary paths are replaced
    // before their tree is deleted.
    DATAFILE_setFolders("", "", "");
    fs::remove_all(root_);
  }
  std::string Folder(const char* f) { return (root_ / f).string(); }
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  // SetUp makes only the "data" subfolder, so names need to start with it.
  void Write(const char* folder, const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(root_ / folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Returns the path left in the buffer even when nothing was found, which lets tests check the
  // last candidate.
  std::string Resolve(const char* name, bool* found = nullptr) {
    char out[DATAFILE_WORKBUFFER];
    bool f = DATAFILE_resolvePath(out, name, sizeof out);
    if (found) *found = f;
    return out;
  }

  fs::path root_;
};

// Leaves out the closing zero, so Bytes("install") is 7 bytes.
std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

}  // namespace

TEST_F(DataFileTest, SearchFoldersInOrder) {
  // Files are added from the last folder searched to the first, so each new one must win over
  // those already there.
  Write("user", "data/a.txt", Bytes("user"));
  bool found = false;
  EXPECT_EQ(Resolve("data/a.txt", &found), Folder("user") + "/data/a.txt");
  EXPECT_TRUE(found);
  Write("disc", "data/a.txt", Bytes("disc"));
  EXPECT_EQ(Resolve("data/a.txt"), Folder("disc") + "/data/a.txt");
  Write("install", "data/a.txt", Bytes("install"));
  EXPECT_EQ(Resolve("data/a.txt"), Folder("install") + "/data/a.txt");
  EXPECT_TRUE(DATAFILE_exists("data/a.txt"));
  // 7 is the length of "install"; the other two copies hold 4 bytes, so the size must come from
  // the first folder.
  EXPECT_EQ(DATAFILE_size("data/a.txt"), 7u);

  // Not found: the last candidate (the user folder) is left.
  EXPECT_EQ(Resolve("data/none.txt", &found), Folder("user") + "/data/none.txt");
  EXPECT_FALSE(found);
  EXPECT_FALSE(DATAFILE_exists("data/none.txt"));
  EXPECT_EQ(DATAFILE_size("data/none.txt"), 0u);
}

TEST_F(DataFileTest, NamesThatAreNeverSearched) {
  bool found = false;
  EXPECT_EQ(Resolve("c:\\game\\x.dat", &found), "c:\\game\\x.dat");  // a drive: found even when missing
  EXPECT_TRUE(found);
  EXPECT_EQ(Resolve("data/cmn/ini.big|common.ini", &found), "data/cmn/ini.big|common.ini");
  EXPECT_TRUE(found);
  // This file makes "../install/data/a.txt" reachable from each search folder, so a result of not
  // found shows that such names are not looked up.
  Write("install", "data/a.txt", Bytes("x"));
  for (const char* name : {"../install/data/a.txt", "data/../../x", "/etc/hostname-none"}) {
    EXPECT_EQ(Resolve(name, &found), name);
    EXPECT_FALSE(found) << name;
  }
  // In place, cut to the buffer.
  char small[12] = "data/a.txt";
  // The 12 bytes hold 11 characters and the zero; the call still reports true for the cut path.
  EXPECT_TRUE(DATAFILE_resolveInPlace(small, sizeof small));
  EXPECT_EQ(std::string(small), (Folder("install") + "/data/a.txt").substr(0, 11));
}

TEST_F(DataFileTest, LoadsPlainAndPackedFiles) {
  std::vector<uint8_t> plain(5000);
  // The pattern repeats every 13 bytes, which gives the packer something to shorten.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 % 13);
  std::vector<uint8_t> packed = LZ_pack(plain.data(), plain.size());
  // Makes sure the packed data is recognised as such; otherwise the unpacking checks below would
  // prove nothing.
  ASSERT_GT(LZ_unpackedsize(packed.data(), packed.size()), 0u);
  Write("install", "data/plain.bin", plain);
  Write("disc", "data/packed.bin", packed);

  uint32_t size = 0;
  uint8_t* data = static_cast<uint8_t*>(DATAFILE_loadSized("TEST", "data/plain.bin", 0, &size, false));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, plain.size());
  EXPECT_EQ(std::memcmp(data, plain.data(), plain.size()), 0);
  MEM_free(data);

  data = static_cast<uint8_t*>(DATAFILE_loadSized("TEST", "data/packed.bin", 0, &size, true));
  ASSERT_NE(data, nullptr);
  // The size reported is the unpacked one, 5000, not the length of the file on disc.
  EXPECT_EQ(size, plain.size());
  EXPECT_EQ(std::memcmp(data, plain.data(), plain.size()), 0);
  MEM_free(data);

  // Unpacking a plain file copies it.
  data = static_cast<uint8_t*>(DATAFILE_load("TEST", "data/plain.bin", 0, true));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data, plain.data(), plain.size()), 0);
  MEM_free(data);

  // Into the caller's buffer: at most its size.
  std::vector<uint8_t> buffer(100, 0xEE);
  // Unlike the two-stage load, this one cuts the data to the given size. Byte 64 is the first past
  // the limit and must keep its fill value.
  EXPECT_EQ(DATAFILE_loadInto("data/plain.bin", buffer.data(), 64), 64u);
  EXPECT_EQ(std::memcmp(buffer.data(), plain.data(), 64), 0);
  EXPECT_EQ(buffer[64], 0xEE);

  // Into a buffer of exactly the unpacked size.
  std::vector<uint8_t> exact(plain.size());
  DataFileLoad load;
  ASSERT_TRUE(DATAFILE_beginLoad(&load, "TEST", "data/packed.bin", 0, &size, exact.data(),
                                 static_cast<uint32_t>(exact.size()), true));
  // The result is the caller's own buffer, so there is no MEM_free here.
  EXPECT_EQ(DATAFILE_finishLoad(&load), exact.data());
  EXPECT_EQ(exact, plain);
}

// A file whose data does not fit the caller's buffer (packed, or plain and
// copied) gives null and says so; the buffer stays unfilled and the size
// out-parameter tells what it would need.
TEST_F(DataFileTest, DataLargerThanTheCallersBufferIsRefused) {
  std::vector<uint8_t> plain(5000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 % 13);
  Write("install", "data/packed.bin", LZ_pack(plain.data(), plain.size()));
  Write("install", "data/plain.bin", plain);
  for (const char* name : {"data/packed.bin", "data/plain.bin"}) {
    std::vector<uint8_t> buffer(100, 0xEE);
    uint32_t size = 0;
    AlertCapture alerts;
    DataFileLoad load;
    ASSERT_TRUE(DATAFILE_beginLoad(&load, "TEST", name, 0, &size, buffer.data(), 100, true)) << name;
    EXPECT_EQ(DATAFILE_finishLoad(&load), nullptr) << name;
    EXPECT_EQ(size, plain.size()) << name;
    // Compares all 100 bytes, so even a partial write before the refusal would show.
    EXPECT_EQ(buffer, std::vector<uint8_t>(100, 0xEE)) << name;
    EXPECT_NE(AlertCapture::Text().find("NEEDS 5000 BYTES, THE BUFFER HOLDS 100"), std::string::npos)
        << AlertCapture::Text();
  }
}

namespace {

// The device holds the read until the main thread has run a sync task, which
// it can only do while it waits for the read.
std::atomic<bool> g_readHeld{false};
// Atomic, like the flag above, because the trace and the sync task run on different threads.
std::atomic<bool> g_syncDuringRead{false};
// Counts only while a read is held; a run before the read starts proves nothing.
int NoteSync(int, int) {
  if (g_readHeld.load()) g_syncDuringRead = true;
  return 0;
}
// Other file operations pass at once. The wait ends after 5000 sleeps of a millisecond, so a load
// that runs no sync tasks fails the test instead of hanging it. Once the flag is set, later reads
// are not held.
void HoldReadUntilSync(int, int type, uint32_t, uint32_t) {
  if (type != FILEOP_READ) return;
  g_readHeld = true;
  for (int i = 0; i < 5000 && !g_syncDuringRead.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST_F(DataFileTest, TwoStageLoadRunsSyncTasksWhileItReads) {
  std::vector<uint8_t> big(8u << 20);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 >> 8);
  Write("install", "data/big.bin", big);
  THREAD_setmainthread();
  // The flags are globals, so a repeated run in the same process would otherwise start with them
  // set.
  g_readHeld = false;
  g_syncDuringRead = false;
  SYNCTASK_add(NoteSync, -1, 0);
  FILESYS_settrace(HoldReadUntilSync);
  uint32_t size = 0;
  DataFileLoad load;
  // No assertion may come between here and the removal of the hooks: a failed ASSERT returns from
  // the test at once and would leave the trace and the task installed for later tests.
  const bool begun = DATAFILE_beginLoad(&load, "TEST", "data/big.bin", 0, &size, nullptr, 0, false);
  void* data = begun ? DATAFILE_finishLoad(&load) : nullptr;
  FILESYS_settrace(nullptr);
  SYNCTASK_remove(NoteSync);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(g_syncDuringRead.load());
  EXPECT_EQ(size, big.size());
  EXPECT_EQ(std::memcmp(data, big.data(), big.size()), 0);
  MEM_free(data);
}

TEST_F(DataFileTest, BadFilesLoadNothing) {
  Write("install", "data/empty.bin", {});
  // An empty file gives null, just like a missing one.
  EXPECT_EQ(DATAFILE_load("TEST", "data/empty.bin", 0, false), nullptr);
  EXPECT_EQ(DATAFILE_load("TEST", "data/missing.bin", 0, false), nullptr);
  DataFileLoad load;
  // The size pointer may be null. Since the load never began, it is not finished either.
  EXPECT_FALSE(DATAFILE_beginLoad(&load, "TEST", "data/missing.bin", 0, nullptr, nullptr, 0, false));

  // A packed stream cut short, or with its bytes damaged, gives no data.
  std::vector<uint8_t> plain(3000, 'a');
  for (size_t i = 0; i < plain.size(); i += 5) plain[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> packed = LZ_pack(plain.data(), plain.size());
  std::vector<uint8_t> cut(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
  Write("install", "data/cut.bin", cut);
  EXPECT_EQ(DATAFILE_load("TEST", "data/cut.bin", 0, true), nullptr);
  std::vector<uint8_t> noisy = packed;
  // The first five bytes stay as packed; from there every third byte is changed.
  for (size_t i = 5; i < noisy.size(); i += 3) noisy[i] ^= 0x5A;
  Write("install", "data/noisy.bin", noisy);
  void* data = DATAFILE_load("TEST", "data/noisy.bin", 0, true);
  // Null is accepted too; what must not come back is a block of another size.
  if (data) {  // a damaged stream that still decodes to the full size
    EXPECT_EQ(MEM_blocksize(data), plain.size());
    MEM_free(data);
  }
}

TEST_F(DataFileTest, SavesIntoTheResolvedFolder) {
  std::vector<uint8_t> bytes = Bytes("saved");
  EXPECT_TRUE(DATAFILE_save("data/new.bin", bytes.data(), static_cast<uint32_t>(bytes.size())));
  // A new name is found nowhere, so it is saved at the path the search ends on.
  EXPECT_TRUE(fs::exists(root_ / "user/data/new.bin"));  // the last candidate
  Write("install", "data/old.bin", Bytes("old"));
  EXPECT_TRUE(DATAFILE_save("data/old.bin", bytes.data(), static_cast<uint32_t>(bytes.size())));
  // An existing file is replaced where it was found: 5 bytes of "saved" instead of 3 of "old".
  EXPECT_EQ(DATAFILE_size("data/old.bin"), 5u);
  // Saving does not create a missing folder; it fails.
  EXPECT_FALSE(DATAFILE_save("nofolder/x.bin", bytes.data(), static_cast<uint32_t>(bytes.size())));
}
