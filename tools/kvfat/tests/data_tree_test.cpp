// A data tree made with the archive tools: archives, their header files and
// the index, then every file found again through the index.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/bigfile.h"
#include "platform/bigheader.h"
#include "platform/exit.h"
#include "platform/fat.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/lz.h"
#include "platform/lzload.h"
#include "platform/lzpack.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/kvfat/fatwriter.h"
#include "tools/kvlz/lzcorpus.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A fresh folder for each test, removed with everything in it when the test leaves its scope, also
// after a failed ASSERT.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kvfat_test_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    // With an error code, remove_all reports a failure here and does not throw out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Each binary sits in a folder of its own name: "kvfat" gives KV_TOOLS_DIR/kvfat/kvfat.
std::string Tool(const char* name) { return std::string(KV_TOOLS_DIR) + "/" + name + "/" + name; }

// Runs a command; its exit code, and its standard output in *out.
int Shell(const std::string& command, std::string* out = nullptr) {
  // Joining stderr to the pipe lets the tests match warnings and error messages in *out as well.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) text.append(buf, n);
  // The output is read to its end first; pclose then waits for the command and gives its wait
  // status. A command killed by a signal has no exit code and comes back as -1, so a crash cannot
  // pass for success.
  const int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Builds the archives and the index with the real binaries, then checks every source file twice:
// in this process through System::FAT and the header rows, and through the tools' own find and
// extract commands.
TEST(DataTree, EveryFileIsFoundThroughTheIndex) {
  TempDir dir;
  const std::string data = dir.path() + "/data";
  // Two source folders, the second packed; "Shared.txt" is in both (the
  // later archive wins).
  std::map<std::string, std::map<std::string, Bytes>> sources = {
      {"cmn/ini.big", {{"common.ini", Text("[OPTIONS]\nHALF_LENGTH = 4\n")}, {"Shared.txt", Text("first")}}},
      {"gui/fe.big",
       {{"gui/Menu.txt", lzcorpus::Text(20000, 7)},
        {"gui/noise.bin", lzcorpus::Noise(3000, 8)},
        {"shared.txt", Text("second")},
        {"zeros.bin", Bytes(5000, 0)}}}};
  // The map iterates in sorted order, so "cmn/ini.big" becomes archives[0] and "gui/fe.big"
  // archives[1]. The build command keeps that order, which makes the second one win for the shared
  // name.
  std::vector<std::string> archives;
  for (const auto& [archive, files] : sources) {
    const std::string src = dir.path() + "/src/" + archive;
    for (const auto& [name, bytes] : files) ASSERT_TRUE(kvbig::WriteFile(src + "/" + name, bytes));
    const std::string pack = archive == "gui/fe.big" ? " --pack" : "";
    std::string out;
    ASSERT_EQ(Shell(Tool("kvbig") + " create" + pack + " " + data + "/" + archive + " " + src, &out), 0)
        << out;
    archives.push_back(data + "/" + archive);
  }
  std::string out;
  // No --root is given, so names are stored relative to the folder of INDEX, here the data folder.
  // That is why the first one reads back as "cmn/ini.big".
  ASSERT_EQ(Shell(Tool("kvfat") + " build " + data + "/kivo.fat " + archives[0] + " " + archives[1], &out), 0)
      << out;
  // "Shared.txt" and "shared.txt" become one path once lower-cased. The build still exits with 0,
  // as this is only a warning.
  EXPECT_NE(out.find("shared.txt is in more than one archive"), std::string::npos) << out;

  Bytes index;
  ASSERT_TRUE(kvbig::ReadFile(data + "/kivo.fat", &index));
  System::FAT fat;
  ASSERT_TRUE(fat.Build(index.data(), index.size()));
  ASSERT_EQ(fat.ArchiveCount(), 2u);
  EXPECT_STREQ(fat.ArchiveName(0), "cmn/ini.big");
  EXPECT_STREQ(fat.ArchiveName(1), "gui/fe.big");

  int packed = 0;
  for (const auto& [archive, files] : sources) {
    Bytes image, header;
    ASSERT_TRUE(kvbig::ReadFile(data + "/" + archive, &image));
    ASSERT_TRUE(kvbig::ReadFile(kvbig::BigHeaderPath(data + "/" + archive), &header));
    uint32_t rows = 0;
    const uint8_t* table = nullptr;
    ASSERT_TRUE(BigHeader_parse(header.data(), header.size(), &rows, &table));
    int slot = 0;  // members are in sorted order of their names
    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(archive + "|" + name);
      const System::FatEntry* e = fat.Find(name.c_str());
      ASSERT_NE(e, nullptr);
      // Only the capitalised name in the first archive is shadowed. The "shared.txt" of the second
      // is the winner and goes through the full check below.
      const bool shadowed = name == "Shared.txt";
      if (shadowed) {
        EXPECT_STREQ(fat.ArchiveName(e->Archive()), "gui/fe.big");
        // A shadowed member still takes up a slot in its archive. Capitals sort before small
        // letters in byte order, so "Shared.txt" is slot 0 and "common.ini" has to be found at
        // slot 1.
        ++slot;
        continue;
      }
      EXPECT_STREQ(fat.ArchiveName(e->Archive()), archive.c_str());
      EXPECT_EQ(e->Member(), static_cast<uint32_t>(slot));
      // The entry gives the unpacked size for packed members, so it equals the source size in both
      // cases.
      EXPECT_EQ(e->Size(), bytes.size());
      // The member read as the loader reads it: through the header file's
      // row, into a block of the load size, unpacked in place when packed.
      uint32_t offset = 0, size = 0;
      // The size from this row is the stored one, which for a packed member is smaller than
      // e->Size().
      ASSERT_TRUE(BigHeader_row(table, rows, e->Member(), &offset, &size));
      ASSERT_LE(static_cast<size_t>(offset) + size, image.size());
      Bytes block(e->LoadSize());
      ASSERT_LE(size, block.size());
      // The stored bytes go to the end of the block. Unpacking then writes from the front, and the
      // extra room keeps the output from overtaking the input not yet read.
      std::memcpy(block.data() + block.size() - size, image.data() + offset, size);
      if (e->Packed()) {
        ++packed;
        ASSERT_EQ(LZ_unpackinplace(block.data(), block.size(), size), bytes.size());
      }
      // Unpacked data starts at the front of the block, while a plain member is still at the end
      // where it was copied.
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), e->Packed() ? block.begin() : block.end() - size));
      ++slot;
    }
  }
  // The six bytes of "second" stay unpacked as well, although their archive was made with --pack.
  EXPECT_EQ(packed, 2);  // the text and the zeros; the noise stays as it is

  // The same tree through the tools' own lookups.
  ASSERT_EQ(Shell(Tool("kvfat") + " find " + data + "/kivo.fat 'GUI\\MENU.TXT' missing.txt", &out), 2);
  EXPECT_NE(out.find("archive gui/fe.big slot 0 size 20000 packed"), std::string::npos) << out;
  EXPECT_NE(out.find("missing.txt: not in the index"), std::string::npos) << out;
  ASSERT_EQ(Shell(Tool("kvbig") + " extract --unpack " + archives[1] + " " + dir.path() + "/out", &out), 0)
      << out;
  Bytes back;
  // The extracted file keeps the spelling of the source name; lower-casing happens only in the
  // index.
  ASSERT_TRUE(kvbig::ReadFile(dir.path() + "/out/gui/Menu.txt", &back));
  EXPECT_EQ(back, sources["gui/fe.big"]["gui/Menu.txt"]);
}

// Runs the platform's file calls in this process, with no index involved: open the archive, load
// members with and without unpacking, then close it and shut the file system down.
TEST(DataTree, ArchivePathsReadToolBuiltArchives) {
  // The game's own reading of a tree the tools made: the ini archive opened
  // under its relative path, a member loaded by its archive path.
  TempDir dir;
  const std::string ini = "[OPTIONS]\nHALF_LENGTH = 4\n";
  ASSERT_TRUE(kvbig::WriteFile(dir.path() + "/src/common.ini", Text(ini)));
  ASSERT_TRUE(kvbig::WriteFile(dir.path() + "/src/big.txt", lzcorpus::Text(30000, 3)));
  std::string out;
  ASSERT_EQ(Shell(Tool("kvbig") + " create --pack " + dir.path() + "/data/cmn/ini.big " + dir.path() + "/src",
                  &out),
            0)
      << out;
  char cwd[1024];
  // The archive is opened under a relative path, so the test moves into the temporary folder. The
  // working directory belongs to the whole process and is put back at the end for the tests that
  // follow.
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_TRUE(FILESYS_init(0, 0, 0));
  int32_t id = 0;
  ASSERT_TRUE(FILE_openbigfile("data/cmn/ini.big", 0, 100, &id));
  uint32_t length = 0;
  // The part before "|" is the archive's path as it was opened, the part after it the member's
  // name.
  void* block = FILE_loadsize("data/cmn/ini.big|common.ini", &length, 0);
  ASSERT_NE(block, nullptr);
  // The text is bounded by the returned length and not by a terminator.
  EXPECT_EQ(std::string(static_cast<const char*>(block), length), ini);
  FILESYS_free(block);
  // The packed member comes back packed through FILE_load, unpacked through
  // the packed-file loader.
  block = FILE_loadsize("data/cmn/ini.big|big.txt", &length, 0);
  ASSERT_NE(block, nullptr);
  // A length below the 30000 source bytes shows that the block was handed over still packed.
  EXPECT_LT(length, 30000u);
  FILESYS_free(block);
  block = FILE_loadpacksizequiet("data/cmn/ini.big|big.txt", &length, 0);
  ASSERT_NE(block, nullptr);
  const Bytes text = lzcorpus::Text(30000, 3);
  EXPECT_EQ(Bytes(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + length), text);
  FILESYS_free(block);
  EXPECT_TRUE(FILE_closebigfile(id, 100));
  FILESYS_shutdown();
  // Shutdown has already run by hand, so it is taken off the exit handlers and does not run again
  // at exit.
  removeexithandler(FILESYS_shutdown);
  ASSERT_EQ(chdir(cwd), 0);
}

// Each refusal needs a nonzero exit code, and where the reason matters the message is matched too,
// so that a failure for some other cause does not pass.
TEST(DataTree, ToolsRefuseBadInput) {
  TempDir dir;
  std::string out;
  for (const char* tool : {"kvbig", "kvfat", "kvlz"}) {
    EXPECT_EQ(Shell(Tool(tool) + " --help", &out), 0) << tool;
    EXPECT_NE(out.find("usage: "), std::string::npos) << tool;
    EXPECT_NE(Shell(Tool(tool) + " bogus", &out), 0) << tool;
  }
  // An archive without its header file, a file that is no archive, an
  // archive whose member names leave the folder.
  const std::string a = dir.path() + "/a.big";
  kvbig::Bytes image;
  std::string error;
  // WriteArchive takes the name "../evil.txt" as it is, which lets the test make an archive that
  // the extract command has to turn down.
  ASSERT_TRUE(kvbig::WriteArchive({{"../evil.txt", Text("x"), false}}, kvbig::Options{}, &image, &error));
  ASSERT_TRUE(kvbig::WriteFile(a, image));
  // Only the image was written, so the build stops when it cannot read the header file.
  EXPECT_NE(Shell(Tool("kvfat") + " build " + dir.path() + "/i.fat " + a, &out), 0);
  EXPECT_NE(out.find("header file"), std::string::npos) << out;
  EXPECT_NE(Shell(Tool("kvbig") + " extract " + a + " " + dir.path() + "/x", &out), 0);
  EXPECT_NE(out.find("leaves the folder"), std::string::npos) << out;
  // Extraction goes to the subfolder "x", so a followed ".." would have put the file exactly here.
  EXPECT_FALSE(fs::exists(dir.path() + "/evil.txt"));
  ASSERT_TRUE(kvbig::WriteFile(dir.path() + "/junk.big", Text("not an archive at all")));
  EXPECT_NE(Shell(Tool("kvbig") + " list " + dir.path() + "/junk.big", &out), 0);
  EXPECT_NE(Shell(Tool("kvfat") + " find " + dir.path() + "/junk.big x", &out), 0);
  EXPECT_NE(Shell(Tool("kvlz") + " unpack " + dir.path() + "/junk.big " + dir.path() + "/o", &out), 0);

  for (const char* name : {"a", "a/b.txt", "x.ini.bak"}) EXPECT_TRUE(kvbig::SafeMemberName(name)) << name;
  // Refused are an empty name, an absolute path, an empty part, "." or ".." as a part, a backslash
  // and a colon. Dots inside a part are fine, as "x.ini.bak" above shows.
  for (const char* name : {"", "/abs", "a//b", "../a", "a/../b", "a\\b", "c:x", "./a"})
    EXPECT_FALSE(kvbig::SafeMemberName(name)) << name;
}

TEST(DataTree, WriterPinsEveryKind) {
  // The writer's kinds read back through the image readers; fields too
  // narrow for the offsets are refused.
  const std::vector<kvbig::Member> members = {{"a.txt", Text("alpha"), false},
                                              {"B/c.bin", Bytes(300, 7), false}};
  for (int kind = 1; kind <= 3; ++kind) {
    for (int width : {2, 4, 5, 8}) {
      // Kinds 1 and 2 run with width 4 only and kind 3 with all four widths, which makes six
      // archives.
      if (kind != 3 && width != 4) continue;
      kvbig::Options o;
      o.kind = kind;
      o.width = width;
      kvbig::Bytes image, header;
      std::string error;
      ASSERT_TRUE(kvbig::WriteArchive(members, o, &image, &error)) << error;
      ASSERT_TRUE(kvbig::WriteBigHeader(image, &header, &error)) << error;
      EXPECT_EQ(BIGFILE_kind(image.data(), image.size()), kind);
      uint32_t size = 0;
      // The member was written as "B/c.bin", so this also checks that the lookup ignores case.
      const uint8_t* p = BIGFILE_member(image.data(), image.size(), "b/C.BIN", &size);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(size, 300u);
      // The last of the 300 bytes shows that the pointer and the size belong together.
      EXPECT_EQ(p[299], 7);
    }
  }
  kvbig::Options narrow;
  narrow.kind = 3;
  // The 300 bytes of the second member alone exceed 255, the most a single byte can hold.
  narrow.width = 1;
  kvbig::Bytes image;
  std::string error;
  EXPECT_FALSE(kvbig::WriteArchive(members, narrow, &image, &error));
}

// Runs five blocks, one packed member and four near misses, through PackedMemberSize, kvbig list
// and kvfat find, and expects the same answer from all three.
TEST(DataTree, ArchiveToolsShareOneRuleForPacked) {
  // Only a whole LZ block that unpacks in place to at least one byte is a
  // packed member, for kvbig list as for the index kvfat writes.
  const Bytes text = lzcorpus::Text(20000, 5), noise = lzcorpus::Noise(3000, 6);
  // A sound block with one byte added after its end: it no longer fills the whole member, so it
  // must not count as packed.
  Bytes packedtext, trailing = LZ_pack(text.data(), text.size());
  ASSERT_TRUE(LZ_packmember(text.data(), text.size(), &packedtext));
  trailing.push_back(0);
  struct Case {
    const char* name;
    Bytes data;
    bool packed;
  };
  const Case cases[] = {{"a.txt", packedtext, true},
                        {"b.bin", LZ_pack(nullptr, 0), false},  // unpacks to nothing
                        {"c.bin", LZ_pack(noise.data(), noise.size()), false},  // no room to unpack in place
                        {"d.bin", trailing, false},
                        {"e.txt", Text("plain"), false}};
  std::vector<kvbig::Member> members;
  for (const Case& c : cases) {
    EXPECT_EQ(kvbig::PackedMemberSize(c.data.data(), c.data.size()) != 0, c.packed) << c.name;
    members.push_back({c.name, c.data, false});
  }
  TempDir dir;
  const std::string a = dir.path() + "/m.big";
  kvbig::Bytes image, header;
  std::string error;
  ASSERT_TRUE(kvbig::WriteArchive(members, kvbig::Options{}, &image, &error)) << error;
  ASSERT_TRUE(kvbig::WriteBigHeader(image, &header, &error)) << error;
  ASSERT_TRUE(kvbig::WriteFile(a, image));
  ASSERT_TRUE(kvbig::WriteFile(kvbig::BigHeaderPath(a), header));
  std::string list, found;
  ASSERT_EQ(Shell(Tool("kvbig") + " list " + a, &list), 0) << list;
  ASSERT_EQ(Shell(Tool("kvfat") + " build " + dir.path() + "/i.fat " + a, &found), 0) << found;
  std::string names;
  for (const Case& c : cases) names += std::string(" ") + c.name;
  ASSERT_EQ(Shell(Tool("kvfat") + " find " + dir.path() + "/i.fat" + names, &found), 0) << found;
  for (const Case& c : cases) {
    const std::string name = c.name;
    // The list command puts a space before the name and find puts a colon after it, so each output
    // needs its own search text.
    const size_t inlist = list.find(" " + name), infind = found.find(name + ":");
    ASSERT_NE(inlist, std::string::npos) << list;
    ASSERT_NE(infind, std::string::npos) << found;
    // Cut down to the member's own line, so that the mark of a neighbour is not taken for this
    // one's.
    const std::string listline = list.substr(inlist, list.find('\n', inlist) - inlist);
    const std::string findline = found.substr(infind, found.find('\n', infind) - infind);
    EXPECT_EQ(listline.find("(packed") != std::string::npos, c.packed) << listline;
    EXPECT_EQ(findline.find(" packed") != std::string::npos, c.packed) << findline;
  }
}

TEST(KvlzTool, EmptyFileRoundTrips) {
  TempDir dir;
  const std::string in = dir.path() + "/empty";
  ASSERT_TRUE(kvbig::WriteFile(in, Bytes()));
  std::string out;
  ASSERT_EQ(Shell(Tool("kvlz") + " pack " + in + " " + in + ".lz", &out), 0) << out;
  ASSERT_EQ(Shell(Tool("kvlz") + " unpack " + in + ".lz " + in + ".out", &out), 0) << out;
  // Starts with one byte, so the check below fails if the read leaves the vector untouched.
  Bytes back{1};
  ASSERT_TRUE(kvbig::ReadFile(in + ".out", &back));
  EXPECT_TRUE(back.empty());
}

// Packs and unpacks every corpus sample with the tool and reads the command counts from its
// printed line.
TEST(KvlzTool, CorpusRoundTripsWithCommandCounts) {
  TempDir dir;
  size_t copy2 = 0, copy3 = 0, copy4 = 0, lit = 0;
  for (const lzcorpus::Sample& s : lzcorpus::Make()) {
    SCOPED_TRACE(s.name);
    const std::string in = dir.path() + "/" + s.name;
    ASSERT_TRUE(kvbig::WriteFile(in, s.bytes));
    std::string out;
    ASSERT_EQ(Shell(Tool("kvlz") + " pack " + in + " " + in + ".lz", &out), 0) << out;
    size_t a = 0, b = 0, c2 = 0, c3 = 0, c4 = 0, l = 0, e = 0, n = 0;
    // Parsing starts behind the file name, whose own digits would otherwise get in the way. The
    // format has to follow PrintStats in kvlz word for word.
    const size_t at = out.find(": ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(out.c_str() + at,
                          ": %zu -> %zu bytes; copy2 %zu copy3 %zu copy4 %zu lit %zu end %zu literals %zu",
                          &a, &b, &c2, &c3, &c4, &l, &e, &n),
              8)
        << out;
    EXPECT_EQ(a, s.bytes.size());
    // A packed block closes with exactly one end command.
    EXPECT_EQ(e, 1u);
    copy2 += c2;
    copy3 += c3;
    copy4 += c4;
    lit += l;
    ASSERT_EQ(Shell(Tool("kvlz") + " unpack " + in + ".lz " + in + ".out", &out), 0) << out;
    Bytes back;
    ASSERT_TRUE(kvbig::ReadFile(in + ".out", &back));
    EXPECT_EQ(back, s.bytes);
  }
  // Checked over the whole corpus, as a single sample need not use every command form.
  EXPECT_GT(copy2, 0u);
  EXPECT_GT(copy3, 0u);
  EXPECT_GT(copy4, 0u);
  EXPECT_GT(lit, 0u);
}

}  // namespace
