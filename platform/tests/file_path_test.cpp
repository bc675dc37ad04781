// The path layer: separators, letter case of loose files, confinement of
// outside paths, full path names, drives and free space.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/filepath.h"
#include "platform/tests/file_fixture.h"

namespace {

using filetest::FileSystemTest;
using filetest::Pattern;

using FilePath = FileSystemTest;

// Covers the path functions, from plain text work to questions put to the disk. Normalizing, the
// confinement check and full path names deal with the text of a name; resolving looks up each
// component on disk, and the drive functions map a path to its volume. The "|" in a name parts an
// archive from a member inside it, and separators are turned on both sides of it.
TEST_F(FilePath, BackslashesBecomeSlashes) {
  char text[] = "data\\cmn\\ini.big|a\\b";
  EXPECT_STREQ(FILEPATH_normalize(text), "data/cmn/ini.big|a/b");
}

// The result tells whether the path exists, but the output is filled in either way: components
// found take their spelling on disk and the rest stay as given. "/data/none/x.txt" becomes
// "/Data/none/x.txt".
TEST_F(FilePath, ComponentsResolveIgnoringCaseButExactNamesWin) {
  Write("Data/Cmn/Ini.big", Pattern(1, 1));
  Write("Data/Cmn/ini.BIG", Pattern(1, 2));
  Write("Data/Cmn/other.txt", Pattern(1, 3));
  char out[FILE_MAXPATH];
  struct Case {
    std::string in;
    bool exists;
    std::string out;
  };
  const Case cases[] = {
      {"\\DATA\\cmn\\OTHER.TXT", true, "/Data/Cmn/other.txt"},
      {"/Data/Cmn/ini.BIG", true, "/Data/Cmn/ini.BIG"},   // exact spelling
      {"/data/cmn/INI.BIG", true, "/Data/Cmn/Ini.big"},   // the first in byte order
      {"/data/CMN/new.txt", false, "/Data/Cmn/new.txt"},  // a file still to be created
      {"/data/none/x.txt", false, "/Data/none/x.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FILEPATH_resolve((dir_ + c.in).c_str(), out, sizeof(out)), c.exists) << c.in;
    EXPECT_EQ(out, dir_ + c.out) << c.in;
  }
  // Too small even for the folder's own name, so the call fails and leaves an empty string rather
  // than a cut path.
  char small[8];
  EXPECT_FALSE(FILEPATH_resolve((dir_ + "/Data").c_str(), small, sizeof(small)));
  EXPECT_STREQ(small, "");
}

// A ".." component is refused wherever it stands, even in "a/..", which would not leave the
// folder. Absolute paths, drive letters and the empty string are refused too, while "a..b" is an
// ordinary name.
TEST_F(FilePath, OutsidePathsStayInTheirFolder) {
  struct Case {
    const char* path;
    bool confined;
  };
  const Case cases[] = {
      {"save/slot1.dat", true}, {"a\\b\\c.txt", true}, {"..", false},
      {"a/../../b", false},     {"a\\..\\b", false},   {"/etc/passwd", false},
      {"\\root", false},        {"C:\\x", false},      {"", false},
      {"a..b/c", true},         {"./a", true},         {"a/..", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FILEPATH_isconfined(c.path), c.confined) << c.path;
  char out[32];
  // The folder already ends in a separator, and the join must not add a second one.
  EXPECT_TRUE(FILEPATH_joinconfined("user\\", "menu tunes\\a.wav", out, sizeof(out)));
  EXPECT_STREQ(out, "user/menu tunes/a.wav");
  EXPECT_FALSE(FILEPATH_joinconfined("user", "../x", out, sizeof(out)));
  EXPECT_STREQ(out, "");
  // The name is confined, but "user/" and its 35 characters do not fit in 32 bytes.
  EXPECT_FALSE(FILEPATH_joinconfined("user", "a-name-much-too-long-for-the-buffer", out, sizeof(out)));
}

// The folding works on text alone, so the folders need not exist and letter case is kept. Steps
// above the root stay at the root, and a trailing slash is kept.
TEST_F(FilePath, FullPathNamesFoldDotsAndJoinTheWorkingFolder) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  char out[FILE_MAXPATH];
  EXPECT_TRUE(FILE_fullpathname("/a/./b//c/../d\\e", out, sizeof(out)));
  EXPECT_STREQ(out, "/a/b/d/e");
  EXPECT_TRUE(FILE_fullpathname("/a/b/", out, sizeof(out)));
  EXPECT_STREQ(out, "/a/b/");
  EXPECT_TRUE(FILE_fullpathname("/../..", out, sizeof(out)));
  EXPECT_STREQ(out, "/");
  EXPECT_TRUE(FILE_fullpathname("x\\Y", out, sizeof(out)));
  EXPECT_EQ(std::string(out), std::string(cwd) + "/x/Y");
  char small[6];
  // Unlike the resolving call, this one leaves the part that fits: five characters and the closing
  // zero.
  EXPECT_FALSE(FILE_fullpathname("/long/path", small, sizeof(small)));
  EXPECT_STREQ(small, "/long");
}

TEST_F(FilePath, DrivesAreVolumesAndMembersHaveNone) {
  const std::string file = Write("f.bin", Pattern(1, 4));
  const int drive = FILE_pathdrive(file.c_str());
  EXPECT_GE(drive, 'C');
  EXPECT_LE(drive, 'Z');
  EXPECT_EQ(FILE_pathdrive(Path("not/yet/there.txt").c_str()), drive);  // the nearest existing folder
  // The device is the drive letter counted from 1 for 'A', so 'C' (67) gives 3.
  EXPECT_EQ(FILE_pathdevice(file.c_str()), drive - 64);
  EXPECT_EQ(FILE_pathdrive((file + "|member").c_str()), 0);
  EXPECT_EQ(FILE_pathdevice("data/cmn/ini.big|common.ini"), 0);
  EXPECT_NE(FILE_pathdrive(nullptr), 0);

  char root[FILE_MAXPATH];
  FILE_rootof(file.c_str(), root);
  ASSERT_NE(root[0], 0);
  EXPECT_EQ(root[0], '/');
  EXPECT_EQ(root[std::strlen(root) - 1], '/');
  // The root must be a leading part of the file's own path.
  EXPECT_EQ(file.compare(0, std::strlen(root), root), 0);
  EXPECT_EQ(FILE_drivenumber(file.c_str()), drive);

  EXPECT_GT(FILE_diskfree(root), 0u);
  EXPECT_GT(FILE_diskfree(nullptr), 0u);
  EXPECT_EQ(FILE_diskfree(Path("missing/folder").c_str()), 0u);
}

// A relative name gives the drive its absolute form gives, whether or not
// it exists, in every spelling of its steps.
TEST_F(FilePath, RelativeNamesTakeTheDriveOfTheirFullPath) {
  Write("sub/f.bin", Pattern(1, 5));
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
  // The names below are relative, so the test folder must be the working folder.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  const int drive = FILE_pathdrive((dir_ + "/sub/f.bin").c_str());
  // "missing/../sub/f.bin" reaches the file only if the dots are folded as text first; a lookup on
  // disk would stop at "missing".
  for (const char* name : {"sub/f.bin", "./sub/f.bin", "sub\\f.bin", "sub//f.bin", "sub/../sub/f.bin",
                           "sub/missing.bin", "missing/../sub/f.bin", "..", "sub/f.bin/"}) {
    char full[FILE_MAXPATH];
    ASSERT_TRUE(FILE_fullpathname(name, full, sizeof(full))) << name;
    EXPECT_EQ(FILE_pathdrive(name), FILE_pathdrive(full)) << name;
    EXPECT_EQ(FILE_pathdrive(name), drive) << name;
  }
  // Goes back before TearDown removes the folder.
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace
