// Directory search with Windows wildcard rules, and the working folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/filefind.h"
#include "platform/tests/file_fixture.h"

namespace {

using filetest::Errors;
using filetest::FileSystemTest;
using filetest::Pattern;

using FileFind = FileSystemTest;

// Tries the wildcard matcher on a table of names, then directory search on files made in the
// fixture's folder, then the working-folder calls. A search keeps its state in a FileFindRecord:
// FILE_findfirst fills in the first match, FILE_findnext overwrites it with the next, and
// FILE_findclose ends it. The working folder belongs to the whole process, so the last test saves
// it and goes back before the fixture deletes the folders.
TEST(FileWildcard, WindowsRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*", "anything.txt", true},
      {"*.*", "noext", true},
      {"*.*", "a.b.c", true},
      {"*.BIG", "ini.big", true},
      {"*.big", "ini.bigx", false},
      {"*.big", "a.b.big", true},
      {"*.big", "big", false},
      {"ini.*", "ini", true},
      {"ini.*", "ini.big", true},
      {"ini.*", "inix", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a??", "a", true},  // trailing "?" may match nothing at the end
      {"a??", "abcd", false},
      {"?.txt", "a.txt", true},
      {"*.", "noext", true},
      {"*.", "has.ext", false},
      {"TEAM*.INI", "team01.ini", true},
      {"team*.ini", "steam01.ini", false},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  // The last row has many stars and no "b" in the name, so a matcher that tries every split of the
  // stars takes very long to fail.
  for (const Case& c : cases)
    EXPECT_EQ(FILE_wildcardmatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// Returns the names in the order the search gives them; sizes, when given, gets one entry per name
// in the same order. The close also runs after a failed first search, which is allowed because the
// handle is then -1.
std::vector<std::string> FindAll(const std::string& pattern, std::vector<uint32_t>* sizes = nullptr) {
  std::vector<std::string> names;
  FileFindRecord r;
  if (FILE_findfirst(pattern.c_str(), &r)) {
    // The first match is already in the record, so it must be stored before asking for the next.
    do {
      names.push_back(r.name);
      if (sizes) sizes->push_back(r.size);
    } while (FILE_findnext(&r));
  }
  FILE_findclose(&r);
  return names;
}

// The order ignores case: by byte value "C.big" would come before "a.big". Files in "sub" are not
// listed, as the search stays in one folder.
TEST_F(FileFind, SearchesListMatchesInNameOrder) {
  Write("Gui/b.BIG", Pattern(30, 1));
  Write("Gui/a.big", Pattern(20, 2));
  Write("Gui/C.big", Pattern(10, 3));
  Write("Gui/notes.txt", Pattern(5, 4));
  Write("Gui/sub/x.big", Pattern(5, 5));
  std::vector<uint32_t> sizes;
  EXPECT_EQ(FindAll(dir_ + "\\GUI\\*.big", &sizes), (std::vector<std::string>{"a.big", "b.BIG", "C.big"}));
  EXPECT_EQ(sizes, (std::vector<uint32_t>{20, 30, 10}));
  EXPECT_EQ(FindAll(dir_ + "/gui/*"),
            (std::vector<std::string>{".", "..", "a.big", "b.BIG", "C.big", "notes.txt", "sub"}));
  EXPECT_TRUE(FindAll(dir_ + "/gui/*.wav").empty());
  EXPECT_TRUE(FindAll(dir_ + "/missing/*").empty());

  FileFindRecord r;
  ASSERT_TRUE(FILE_findfirst((dir_ + "/gui/s*").c_str(), &r));
  EXPECT_STREQ(r.name, "sub");
  EXPECT_EQ(r.attributes & FILEATTR_DIRECTORY, FILEATTR_DIRECTORY);
  EXPECT_FALSE(FILE_findnext(&r));
  FILE_findclose(&r);
  EXPECT_EQ(r.handle, -1);

  FileFindRecord failed;
  EXPECT_FALSE(FILE_findfirst((dir_ + "/gui/*.none").c_str(), &failed));
  EXPECT_EQ(failed.handle, -1);
  FILE_findclose(&failed);  // does nothing
}

TEST_F(FileFind, WorkingFolder) {
  char saved[512];
  ASSERT_TRUE(getdirectory(saved));
  Write("Sub/x.bin", Pattern(1, 6));
  // The folder is found despite the backslash and the wrong case, and getdirectory then gives the
  // spelling on disk, "/Sub".
  EXPECT_TRUE(setdirectory((dir_ + "\\SUB").c_str()));
  char now[512];
  EXPECT_TRUE(getdirectory(now));
  EXPECT_EQ(std::string(now), dir_ + "/Sub");
  char full[FILE_MAXPATH];
  EXPECT_TRUE(FILE_fullpath("x.bin", full));
  EXPECT_EQ(std::string(full), dir_ + "/Sub/x.bin");

  EXPECT_FALSE(setdirectory((dir_ + "/none").c_str()));
  // A working folder longer than 511 characters.
  std::string deep;
  // Each folder is made inside the one just entered. Six steps of 101 characters, slash included,
  // add 606 to the path, more than the 512-byte buffer holds.
  for (int i = 0; i < 6; ++i) {
    const std::string part(100, static_cast<char>('a' + i));
    ASSERT_EQ(mkdir(part.c_str(), 0700), 0);
    ASSERT_EQ(chdir(part.c_str()), 0);
    deep += "/" + part;
  }
  // The 4 is the length of "/Sub"; the message reports the path's length without the closing zero.
  const size_t length = dir_.size() + 4 + deep.size();
  char buffer[512];
  EXPECT_FALSE(getdirectory(buffer));
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"setdirectory - FAILED ON '" + dir_ + "/none'\n",
                                                "getdirectory - FAILED TO FETCH, OR WAS TOO LONG (" +
                                                    std::to_string(length) + " CHAR).\n"}));
}

}  // namespace
