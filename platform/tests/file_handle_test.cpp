// The file handle table: handles, open flags, clamping, mapped files and
// members, and the failures that must leave the table clean.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/error.h"
#include "platform/filehandle.h"
#include "platform/filepath.h"
#include "platform/tests/file_fixture.h"

namespace {

using filetest::FileSystemTest;
using filetest::Pattern;

// Drives the handle table with files on disk and with members, which are slots over memory the
// caller owns. Both kinds share one small table of four slots, and most calls go through a handle
// that an open call hands out. Failing calls are checked by their result and by the last error,
// and FreeSlots shows afterwards whether a failure kept a slot. Files are read back from disk only
// after their handle is closed.
class FileHandleTable : public FileSystemTest {
 protected:
  // Four slots are few enough to fill in a test, and make ~4 the first handle past the end.
  int Handles() const override { return 4; }
  // Counts free slots by taking members until the table refuses, then gives them all back. The
  // address and length are mere placeholders, as nothing is read through them. With nothing else
  // open the result must be 4; less means a slot was kept.
  int FreeSlots() {
    // Members take slots without touching the disk.
    int32_t taken[8];
    int n = 0;
    while (n < 8 && FILEHANDLE_openmember(this, 1, 0, &taken[n])) ++n;
    for (int i = 0; i < n; ++i) FILEHANDLE_close(taken[i]);
    return n;
  }
};

// A handle is the bitwise complement of its slot number: slot 0 gives -1 and slot 1 gives -2.
// Valid handles are therefore negative, and 0 can stand for "no handle".
TEST_F(FileHandleTable, HandlesAreComplementedSlotsAndInvalidOnesFailWithTheError) {
  const std::string path = Write("a.bin", Pattern(100, 1));
  int32_t h;
  ASSERT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_READONLY, &h), 1);
  EXPECT_EQ(h, ~0);
  int32_t h2;
  ASSERT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_READONLY, &h2), 1);
  EXPECT_EQ(h2, ~1);
  FILEHANDLE_close(h2);

  char byte;
  // Zero and positive values are not complements of a slot, ~4 is one past the four slots, ~1 is a
  // slot already closed, and INT32_MIN complements to INT32_MAX, far outside the table.
  for (int32_t bad : {0, 1, 5, ~4, ~1 /* closed */, INT32_MIN}) {
    // Cleared before each call, so the error checked below comes from that call and not from an
    // earlier one.
    os::SetLastError(0);
    EXPECT_EQ(FILEHANDLE_read(bad, &byte, 1), 0u) << bad;
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE) << bad;
    os::SetLastError(0);
    EXPECT_EQ(FILEHANDLE_close(bad), 0) << bad;
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(FILEHANDLE_seek(bad, 0), 0);
    EXPECT_EQ(FILEHANDLE_mapbase(bad), nullptr);
  }
  // The first handle was open all along and must have survived the bad calls.
  EXPECT_EQ(FILEHANDLE_close(h), 1);
}

TEST_F(FileHandleTable, SeekAndReadClampToTheLength) {
  const auto bytes = Pattern(6000, 2);
  const std::string path = Write("six.bin", bytes);
  int32_t h;
  ASSERT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_READONLY, &h), 1);
  // A seek out of range still succeeds, but the position is held between 0 and the length: -5
  // becomes 0 and 6001 becomes 6000.
  EXPECT_EQ(FILEHANDLE_seek(h, -5), 1);
  EXPECT_EQ(FILEHANDLE_tell(h), 0u);
  EXPECT_EQ(FILEHANDLE_seek(h, 6001), 1);
  EXPECT_EQ(FILEHANDLE_tell(h), 6000u);
  // The buffer is larger than the file and filled with 0xEE, so a write past the 6000 bytes read
  // would show.
  std::vector<uint8_t> buffer(10000, 0xEE);
  EXPECT_EQ(FILEHANDLE_read(h, buffer.data(), 10), 0u);
  EXPECT_EQ(FILEHANDLE_tell(h), 6000u);

  FILEHANDLE_seek(h, 0);
  EXPECT_EQ(FILEHANDLE_read(h, buffer.data(), 10000), 6000u);
  EXPECT_EQ(FILEHANDLE_tell(h), 6000u);
  EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), 6000), 0);
  EXPECT_EQ(buffer[6000], 0xEE);  // nothing written past what was read
  FILEHANDLE_close(h);

  // Unclamped (0x40): the read asks for 10000 and gets what the file gives.
  ASSERT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_READONLY | FILEOPEN_RAW, &h), 1);
  EXPECT_EQ(FILEHANDLE_read(h, buffer.data(), 10000), 6000u);
  FILEHANDLE_close(h);
}

// An opened file takes its volume's queue from its own status: the same
// device its path names, and another one for a file on another volume.
TEST_F(FileHandleTable, OpenedFilesTakeTheDeviceOfTheirPath) {
  std::vector<std::string> paths{Write("d.bin", Pattern(10, 4))};
  // /dev/shm is normally a memory file system of its own, which gives a second volume. Where no
  // file can be made there, the test runs with the first path alone.
  char shm[] = "/dev/shm/kivo_device_XXXXXX";
  const int fd = mkstemp(shm);
  if (fd >= 0) {
    // Only the name is needed; the table opens the file itself.
    close(fd);
    paths.push_back(shm);
  }
  std::vector<int> devices;
  for (const std::string& path : paths) {
    int32_t h;
    ASSERT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_READONLY, &h), 1) << path;
    EXPECT_GT(FILEHANDLE_device(h), 0) << path;
    EXPECT_EQ(FILEHANDLE_device(h), FILE_pathdevice(path.c_str())) << path;
    devices.push_back(FILEHANDLE_device(h));
    FILEHANDLE_close(h);
  }
  if (fd >= 0) {
    // This file lies outside the fixture's folder, so TearDown would not remove it.
    unlink(shm);
    EXPECT_NE(devices[0], devices[1]);
  }
}

// A member slot reads straight from the caller's memory: the map base is the very pointer passed
// in, so that memory must outlive the handle. The device is the number given at the open, and the
// flags report FILEOPEN_MAP although no file is mapped.
TEST_F(FileHandleTable, MemberSlotsReadFromMemoryAndClamp) {
  const auto bytes = Pattern(6000, 3);
  int32_t h;
  ASSERT_EQ(FILEHANDLE_openmember(bytes.data(), 6000, 7, &h), 1);
  EXPECT_TRUE(FILEHANDLE_ismember(h));
  EXPECT_EQ(FILEHANDLE_device(h), 7);
  EXPECT_EQ(FILEHANDLE_mapbase(h), bytes.data());
  uint32_t flags = 0, length = 0;
  EXPECT_EQ(FILEHANDLE_info(h, &flags, &length), 1);
  EXPECT_EQ(flags, FILEOPEN_MAP);
  EXPECT_EQ(length, 6000u);
  std::vector<uint8_t> buffer(10000);
  FILEHANDLE_seek(h, 100);
  // From position 100 only 6000 - 100 = 5900 bytes remain.
  EXPECT_EQ(FILEHANDLE_read(h, buffer.data(), 10000), 5900u);
  EXPECT_EQ(FILEHANDLE_tell(h), 6000u);
  EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + 100, 5900), 0);
  // Members are never written.
  FILEHANDLE_seek(h, 0);
  EXPECT_EQ(FILEHANDLE_write(h, buffer.data(), 10), 0u);
  EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
  EXPECT_EQ(FILEHANDLE_close(h), 1);
}

// FILEOPEN_CREATE alone needs the file to be absent and FILEOPEN_TRUNCATE alone needs it to exist;
// together they create a missing one.
TEST_F(FileHandleTable, OpenDispositions) {
  const std::string existing = Write("exists.bin", Pattern(50, 4));
  const std::string fresh = Path("fresh.bin");
  // A name that exists as given opens at once; any other is looked up
  // ignoring case.
  Write("Data/Cmn/Ini.big", Pattern(10, 1));
  // The lengths 10 and 20 tell which of the two spellings was opened.
  Write("Data/Cmn/ini.BIG", Pattern(20, 2));
  // The link's own entry exists but its target does not, so finding the name in the folder is not
  // enough to open it.
  ASSERT_EQ(symlink(Path("Data/nowhere.bin").c_str(), Path("Data/dangling.bin").c_str()), 0);
  struct Case {
    const char* what;
    std::string path;
    uint32_t flags;
    bool opens;
    uint32_t length;  // after the open
  };
  // The rows run in order on the same files. "truncate missing" must come before "create always",
  // which makes fresh.bin, and "create new over created" relies on that file being there.
  const Case cases[] = {
      {"open existing", existing, FILEOPEN_READONLY, true, 50},
      {"open missing", fresh, FILEOPEN_READONLY, false, 0},
      {"create new over existing", existing, FILEOPEN_CREATE, false, 0},
      {"truncate existing", existing, FILEOPEN_TRUNCATE, true, 0},
      {"truncate missing", fresh, FILEOPEN_TRUNCATE, false, 0},
      {"create always", fresh, FILEOPEN_CREATE | FILEOPEN_TRUNCATE, true, 0},
      {"create new over created", fresh, FILEOPEN_CREATE, false, 0},
      {"folder", dir_, FILEOPEN_READONLY, false, 0},
      {"exact spelling", Path("Data/Cmn/ini.BIG"), FILEOPEN_READONLY, true, 20},
      {"other spelling", Path("data\\cmn\\INI.BIG"), FILEOPEN_READONLY, true, 10},  // first in byte order
      {"dangling link", Path("Data/dangling.bin"), FILEOPEN_READONLY, false, 0},
      {"missing folder", Path("Data/nothing/at.all"), FILEOPEN_READONLY, false, 0},
  };
  for (const Case& c : cases) {
    // A value no open would leave here, so that the reset to 0 on failure can be seen.
    int32_t h = 123;
    const int ok = FILEHANDLE_open(c.path.c_str(), c.flags, &h);
    EXPECT_EQ(ok == 1, c.opens) << c.what;
    if (!ok) {
      EXPECT_EQ(h, 0) << c.what;
      EXPECT_NE(os::GetLastError(), 0u) << c.what;
      continue;
    }
    uint32_t length = 99;
    FILEHANDLE_info(h, nullptr, &length);
    EXPECT_EQ(length, c.length) << c.what;
    FILEHANDLE_close(h);
  }
  // Neither the failed opens nor the closed ones may still hold a slot.
  EXPECT_EQ(FreeSlots(), 4);
}

TEST_F(FileHandleTable, WritesGrowTheFileAndSetEndCutsIt) {
  const std::string path = Path("w.bin");
  int32_t h;
  ASSERT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_CREATE | FILEOPEN_TRUNCATE, &h), 1);
  const auto bytes = Pattern(20000, 5);
  EXPECT_EQ(FILEHANDLE_write(h, bytes.data(), 20000), 20000u);
  EXPECT_EQ(FILEHANDLE_tell(h), 20000u);
  FILEHANDLE_seek(h, 5000);
  // The file is cut at the current position, 5000; the second argument is the position to take
  // afterwards, not the new length.
  EXPECT_EQ(FILEHANDLE_setend(h, 100), 1);
  uint32_t length;
  FILEHANDLE_info(h, nullptr, &length);
  EXPECT_EQ(length, 5000u);
  EXPECT_EQ(FILEHANDLE_tell(h), 100u);
  FILEHANDLE_close(h);
  const auto back = Read(path);
  ASSERT_EQ(back.size(), 5000u);
  // Only the 5000 bytes left in the file are compared; the source has 20000.
  EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin()));

  // A read-only open cannot write.
  ASSERT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_READONLY, &h), 1);
  EXPECT_EQ(FILEHANDLE_write(h, bytes.data(), 10), 0u);
  EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
  FILEHANDLE_close(h);
}

TEST_F(FileHandleTable, MappedFilesReadAndWriteThroughTheView) {
  const auto bytes = Pattern(9000, 6);
  const std::string path = Write("m.bin", bytes);
  int32_t h;
  ASSERT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_READONLY | FILEOPEN_MAP, &h), 1);
  auto* view = static_cast<const uint8_t*>(FILEHANDLE_mapbase(h));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0);
  // A mapped file has a base pointer like a member, but must still be told apart from one.
  EXPECT_FALSE(FILEHANDLE_ismember(h));
  std::vector<uint8_t> buffer(9000);
  EXPECT_EQ(FILEHANDLE_read(h, buffer.data(), 9000), 9000u);
  EXPECT_EQ(buffer, bytes);
  FILEHANDLE_close(h);

  // A read-write view does not grow the file.
  ASSERT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_MAP, &h), 1);
  // Only 10 bytes lie between 8990 and the end at 9000, so 10 of the 100 bytes are written.
  // Changing the length through setend is refused as well.
  FILEHANDLE_seek(h, 8990);
  const auto patch = Pattern(100, 7);
  EXPECT_EQ(FILEHANDLE_write(h, patch.data(), 100), 10u);
  EXPECT_EQ(FILEHANDLE_setend(h, 0), 0);
  FILEHANDLE_close(h);
  // Read after the close, which shows that bytes written into the view reached the file.
  const auto back = Read(path);
  ASSERT_EQ(back.size(), 9000u);
  EXPECT_EQ(std::memcmp(back.data() + 8990, patch.data(), 10), 0);

  // Without the map flag no view exists and the flag is cleared.
  ASSERT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_READONLY, &h), 1);
  uint32_t flags;
  FILEHANDLE_info(h, &flags, nullptr);
  EXPECT_EQ(flags & FILEOPEN_MAP, 0u);
  EXPECT_EQ(FILEHANDLE_mapbase(h), nullptr);
  FILEHANDLE_close(h);
}

// An empty file has nothing to map, so a mapped open fails even though the file exists. The caller
// gets handle 0 and an error, and the slot must be free again.
TEST_F(FileHandleTable, AFailedMappingClosesItsSlot) {
  const std::string empty = Write("empty.bin", {});
  int32_t h = 55;
  EXPECT_EQ(FILEHANDLE_open(empty.c_str(), FILEOPEN_READONLY | FILEOPEN_MAP, &h), 0);
  EXPECT_EQ(h, 0);
  EXPECT_NE(os::GetLastError(), 0u);
  EXPECT_EQ(FreeSlots(), 4);
}

TEST_F(FileHandleTable, AFullTableFailsCleanly) {
  const std::string path = Write("a.bin", Pattern(10, 8));
  int32_t h[4];
  // Members fill the table without opening files; the file open below then fails for want of a
  // slot, though its path is good.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(FILEHANDLE_openmember(this, 1, 0, &h[i]), 1);
  int32_t extra = 77;
  EXPECT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_READONLY, &extra), 0);
  EXPECT_EQ(extra, 0);
  EXPECT_EQ(os::GetLastError(), os::ERROR_TOO_MANY_OPEN_FILES);
  // Members draw on the same slots, so they are refused as well.
  EXPECT_EQ(FILEHANDLE_openmember(this, 1, 0, &extra), 0);
  for (int32_t x : h) FILEHANDLE_close(x);
  EXPECT_EQ(FreeSlots(), 4);
}

// Readers may share a file, but a writer needs it alone: it is refused while a reader is open, and
// once open it keeps readers out. Flags of 0 open an existing file for reading and writing.
TEST_F(FileHandleTable, SharingFollowsTheFlags) {
  const std::string path = Write("s.bin", Pattern(10, 9));
  int32_t reader1, reader2, writer;
  ASSERT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_READONLY, &reader1), 1);
  EXPECT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_READONLY, &reader2), 1);
  EXPECT_EQ(FILEHANDLE_open(path.c_str(), 0, &writer), 0);
  EXPECT_EQ(os::GetLastError(), os::ERROR_SHARING_VIOLATION);
  FILEHANDLE_close(reader1);
  FILEHANDLE_close(reader2);
  ASSERT_EQ(FILEHANDLE_open(path.c_str(), 0, &writer), 1);
  EXPECT_EQ(FILEHANDLE_open(path.c_str(), FILEOPEN_READONLY, &reader1), 0);
  FILEHANDLE_close(writer);
}

// The second delete finds nothing and says so in the last error; a folder is refused.
TEST_F(FileHandleTable, DeleteFile) {
  const std::string path = Write("d.bin", Pattern(10, 11));
  EXPECT_TRUE(FILE_deletefile(path.c_str()));
  EXPECT_FALSE(FILE_deletefile(path.c_str()));
  EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(FILE_deletefile(dir_.c_str()));
}

}  // namespace
