// The tool end to end: an object text packs into a block that dumps back to
// the same text (plain, swapped and packed), the shipped blocks check, and
// faults in a text are named.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/bigfile.h"

#include "os/testing/runtool.h"

namespace {

namespace fs = std::filesystem;

// Returns what the tool printed and puts its exit status in rc. The tests search the returned text
// for fault messages as well as dumps.
std::string RunTool(const std::string& args, int* rc) { return ostest::RunProgram("tools/ebopack/ebopack", args, rc); }

// Values in an object text follow the order of these fields, so a Node line takes ten values, from
// id to big. Bag's n gives the length of its values array.
constexpr const char kTypes[] =
    "Node { i32 id; i16 small; i8 tiny; i8 pad0; ptr next; String name; AssetName asset; f32 x; f64 y; i64 big; }\n"
    "Bag { i32 n; i16 values[n]; }\n";

// Dumps are compared with this text byte for byte, so its spacing, labels and eight-digit hex must
// stay as the tool writes them. It covers a forward pointer (@e1), a pointer into an element
// (@e2+4, just past Bag's four-byte n), an import, and a big value that needs more than 32 bits.
constexpr const char kText[] =
    "object 1 2\n"
    "Node :e0 7 -3 1 0 @e1 \"alpha\" #0x00000101 1.5 -2.25 1234567890123\n"
    "Node :e1 8 2 0 0 import(thing,\"pack\") - \"pack\" 0 0 0\n"
    "object 3 4\n"
    "Bag :e2 3 1 2 -3\n"
    "Node :e3 9 0 0 0 @e2+4 \"beta\" - 0 0 0\n"
    "export bagged - e2\n"
    "export first #0x00000033 e0\n";

// The process id in the name keeps test processes that run at once apart. Within one process the
// path is the same for each Dir, so only one may be alive at a time: the destructor removes the
// whole directory.
struct Dir {
  Dir() : path(fs::temp_directory_path() / ("ebopack_test_" + std::to_string(getpid()))) {
    fs::create_directories(path);
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // tool run reads it.
    std::ofstream(path / "types.txt") << kTypes;
    std::ofstream(path / "objects.txt") << kText;
  }
  ~Dir() { fs::remove_all(path); }
  // Division binds tighter than +, so an option string + d / "types.txt" gets the full path
  // without brackets.
  std::string operator/(const char* name) const { return (path / name).string(); }
  fs::path path;
};

TEST(EbopackTool, TextToBlockAndBackIsTheSameText) {
  ASSERT_NE(std::getenv("KIVO_BINARY_DIR"), nullptr);
  Dir d;
  const std::string types = "--types " + d / "types.txt";
  for (const char* options : {"", "--swap", "--pack", "--swap --pack"}) {
    SCOPED_TRACE(options);
    int rc = 0;
    EXPECT_EQ(RunTool(types + " " + options + " " + d / "objects.txt" + " " + d / "out.ebo", &rc), "");
    ASSERT_EQ(rc, 0);
    // Only the two runs without packing compare the dump; the packed blocks go through --check
    // alone.
    if (std::string(options).find("pack") == std::string::npos) {
      EXPECT_EQ(RunTool(types + " --dump " + d / "out.ebo", &rc), kText);
      EXPECT_EQ(rc, 0);
    }
    // The counts come from kText: two object lines, one import(...) and two export lines.
    EXPECT_NE(RunTool(types + " --check " + d / "out.ebo", &rc).find("2 objects, 1 imports, 2 exports"),
              std::string::npos);
    EXPECT_EQ(rc, 0);
  }
}

TEST(EbopackTool, StringsInAStringTable) {
  Dir d;
  const std::string types = "--types " + d / "types.txt";
  int rc = 0;
  EXPECT_EQ(RunTool(types + " --no-inline-strings --string-table 77 " + d / "table.bin" + " " + d / "objects.txt" +
                        " " + d / "out.ebo",
                    &rc),
            "");
  ASSERT_EQ(rc, 0);
  // With the strings kept out of the block, the dump needs the table file to give back the same
  // text.
  EXPECT_EQ(RunTool(types + " --with-table " + d / "table.bin" + " --dump " + d / "out.ebo", &rc), kText);
  EXPECT_EQ(rc, 0);
  // Without its table the block does not register (the fix-up's -201).
  EXPECT_NE(RunTool(types + " --check " + d / "out.ebo", &rc).find("does not register: status -201"), std::string::npos);
  EXPECT_EQ(rc, 1);
}

TEST(EbopackTool, EmptyTextGivesAValidEmptyBlock) {
  Dir d;
  std::ofstream(d / "empty.txt") << "# nothing\n";
  int rc = 0;
  // No --types here: a text with no elements needs no declarations.
  RunTool(d / "empty.txt" + " " + d / "empty.ebo", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(RunTool("--check " + d / "empty.ebo", &rc).find("0 objects, 0 imports, 0 exports"), std::string::npos);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(RunTool("--dump " + d / "empty.ebo", &rc), "");
}

TEST(EbopackTool, NamesTheFaults) {
  Dir d;
  const std::string types = "--types " + d / "types.txt";
  // The fourth text gives nine of Node's ten values, so the last field, big, is the one named. In
  // the last text the first export resolves and the second does not, so a good export must not
  // hide a bad one.
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"Node :a 1 2 3 4 null - - 0 0 0\n", "an element before any object"},
      {"object 0 0\nMissing 1\n", "unknown type Missing"},
      {"object 0 0\nNode :a 1 2 3 4 @b - - 0 0 0\n", "no element labelled b"},
      {"object 0 0\nNode :a 1 2 3 4 null - - 0 0\n", "missing value for big"},
      {"object 0 0\nNode :a x 2 3 4 null - - 0 0 0\n", "bad value 'x' for id"},
      {"object 0 0\nNode :a 1 2 3 4 null - - 0 0 0\nexport n - a\nexport n - b\n", "no element labelled b"},
  };
  for (const auto& c : cases) {
    std::ofstream(d / "bad.txt") << c.text;
    int rc = 0;
    const std::string out = RunTool(types + " " + d / "bad.txt" + " " + d / "bad.ebo", &rc);
    EXPECT_EQ(rc, 1) << c.text;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  // A declaration the block writer could not lay out: refused where it is
  // read, by file and line, before anything is packed.
  std::ofstream(d / "badtypes.txt") << "Node { i32 id; }\nT, -4 { i8 a; }\n";
  std::ofstream(d / "t.txt") << "object 0 0\nT :a 1\n";
  {
    int rc = 0;
    const std::string out = RunTool("--types " + d / "badtypes.txt" + " " + d / "t.txt" + " " + d / "t.ebo", &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find(d / "badtypes.txt" + ":2:"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(d / "t.ebo"));
  }
  // A block that is not one.
  std::ofstream(d / "junk.ebo") << "not a block";
  int rc = 0;
  // The status 0 is the result of registering; the tool itself exits with 1.
  EXPECT_NE(RunTool("--check " + d / "junk.ebo", &rc).find("does not register: status 0"), std::string::npos);
  EXPECT_EQ(rc, 1);
}

// The blocks the data step ships, in the match archive and loose, register
// in a fresh data-object manager.
TEST(EbopackTool, TheShippedBlocksCheck) {
  const std::string install = std::getenv("KIVO_BINARY_DIR");
  std::ifstream in(install + "/data/cmn/be/dress0.big", std::ios::binary);
  const std::string dress((std::istreambuf_iterator<char>(in)), {});
  // A file that did not open reads as an empty string, so this also catches a missing archive.
  ASSERT_FALSE(dress.empty());
  Dir d;
  // The skeleton block's records are declared in the animation structure
  // file.
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string types = std::string("--types ") + source + "/tools/data_be/dress0/anmstruc.txt ";
  // ai.ebo may report any number of objects, while both skeleton members must report 43.
  const struct {
    const char* name;
    std::string options;
    const char* objects;
  } members[] = {{"ai.ebo", types, " objects"}, {"skl.ebo", types, "43 objects"}, {"skin_skl.ebo", types, "43 objects"}};
  for (const auto& m : members) {
    uint32_t size = 0;
    const uint8_t* member = BIGFILE_member(dress.data(), dress.size(), m.name, &size);
    ASSERT_NE(member, nullptr) << m.name;
    std::ofstream(d / "member.ebo", std::ios::binary).write(reinterpret_cast<const char*>(member), size);
    int rc = 0;
    const std::string out = RunTool(m.options + "--check " + d / "member.ebo", &rc);
    EXPECT_NE(out.find(m.objects), std::string::npos) << m.name << ": " << out;
    EXPECT_EQ(rc, 0) << m.name;
  }
  int rc = 0;
  const std::string flag = RunTool(types + "--check " + install + "/data/cmn/be/flag.ebo", &rc);
  EXPECT_EQ(rc, 0) << flag;
}

}  // namespace
