// The reader's checks: a malformed mesh or object is left out with one
// message, a file without its GLOB or CAMR record is not opened.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/print.h"
#include "render/transition/tests/lowcopy.h"
#include "render/transition/tvbfile.h"
#include "tools/reloctree/reloctree.h"
#include "tools/tvbmake/tvbmake.h"

namespace {

// The captured print lines, one entry for each call of Capture. The list is shared by all tests
// here, so SetUp and each table case empty it before counting.
std::vector<std::string>& Messages() {
  static std::vector<std::string> lines;
  return lines;
}
void Capture(int, const char* text) { Messages().push_back(text); }

// Two meshes in one object: the second, with coordinates, colours and an
// alpha curve, is the one each case breaks.
const char kTwoMeshes[] =
    "frames 4\n"
    "texture 0 logo \"A\" 16 16 ffffffff ff000000\n"
    "object\n"
    "  mesh rect -1 -1 1 1\n  end\n"
    "  mesh rect -1 -1 1 1\n    texture 0\n    colour ff00ff00\n    alpha 0:0 3:1\n  end\n"
    "end\n";

// Returns a pointer into the node's own items, so edits through it change the tree that Read
// writes out. Callers dereference it unchecked: the id must be one that kTwoMeshes yields on that
// node.
reloctree::Item* FindItem(reloctree::Node& node, const char* id) {
  for (reloctree::Item& i : node.items)
    if (i.id == reloctree::IdFromChars(id)) return &i;
  return nullptr;
}
// The index counts 4-byte words, so word 4 overwrites bytes 16 to 19. The data must already reach
// that far, since nothing is resized.
void SetWord(std::vector<uint8_t>& data, size_t word, int32_t value) { std::memcpy(&data[4 * word], &value, 4); }

// Plain counts only, because the TvbFile and the bytes it was opened on are gone once Read
// returns.
struct Result {
  bool opened;
  size_t meshes, objects;
  int skippedMeshes, skippedObjects;
};

// Damages the parsed tree rather than the finished bytes: Write then lays out a well-formed file
// around the bad record, the fix-up still succeeds, and only the checks in Open are put to the
// test. The expectations here don't stop the run, as ASSERT macros need a function returning void.
Result Read(const std::function<void(reloctree::Node&)>& breakIt) {
  reloctree::Node root;
  std::string error;
  EXPECT_TRUE(tvbmake::Parse(kTwoMeshes, ".", {}, &root, &error)) << error;
  breakIt(root);
  LowCopy file(reloctree::Write(root));
  RelocNode* tree = file.Fixup();
  EXPECT_NE(tree, nullptr);
  TvbFile f;
  // The end passed is that of the file's bytes, not of the larger page-rounded mapping.
  const bool opened = f.Open(tree, file.end(), "case.tvb");
  return {opened, f.meshes.size(), f.objects.size(), f.skippedMeshes, f.skippedObjects};
}

class TvbFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Messages().clear();
    PRINT_setdevice(kDevice, "capture", Capture);
    PRINT_setdeviceon(kDevice, 1);
    // Both the device and the channel are switched on for the capture; TearDown switches both off,
    // as these settings would outlast the test.
    PRINT_setchannel(PRINT_GRAPHICS, 1);
  }
  void TearDown() override {
    PRINT_setchannel(PRINT_GRAPHICS, 0);
    PRINT_setdeviceon(kDevice, 0);
  }
  static constexpr int kDevice = 5;
};

TEST_F(TvbFileTest, ABadMeshIsLeftOutWithOneMessage) {
  reloctree::Node* mesh = nullptr;
  // The explicit reference return matters: a copy of the mesh would take the damage and leave the
  // tree whole.
  auto second = [&](reloctree::Node& root) -> reloctree::Node& {
    mesh = &root.children[0].children[1];
    return *mesh;
  };
  // Sizes are in bytes and follow from the rectangle's 4 vertices and 2 triangles. VTFA has 6
  // corners in 24 bytes, so 20 leaves 5; valid indices are 0 to 3, so 4 is out of range. Cutting
  // VT to 36 bytes leaves three 12-byte vertices, which makes the untouched index 3 the bad one.
  const struct {
    const char* name;
    std::function<void(reloctree::Node&)> breakIt;
    const char* message;
  } cases[] = {
      {"USER of four words", [&](reloctree::Node& r) { FindItem(second(r), "USER")->data.resize(16); }, "USER"},
      {"negative triangle count", [&](reloctree::Node& r) { SetWord(FindItem(second(r), "USER")->data, 4, -1); },
       "triangle count"},
      {"VTFA one corner short", [&](reloctree::Node& r) { FindItem(second(r), "VTFA")->data.resize(20); }, "VTFA"},
      {"VTFA index past the vertices", [&](reloctree::Node& r) { SetWord(FindItem(second(r), "VTFA")->data, 2, 4); },
       "VTFA index"},
      {"VT array without its last vertex",
       [&](reloctree::Node& r) {
         for (reloctree::Item& i : second(r).items)
           if (i.id == 0x56540000u) i.data.resize(36);
       },
       "VTFA index"},
      {"UVFA index below 0", [&](reloctree::Node& r) { SetWord(FindItem(second(r), "UVFA")->data, 0, -1); }, "UVFA"},
      {"UVUV missing", [&](reloctree::Node& r) { FindItem(second(r), "UVUV")->id = 1; }, "UVFA"},
      {"CO index past COLR", [&](reloctree::Node& r) {
         // The mesh has a single colour, so index 1 is already past the end.
         for (reloctree::Item& i : second(r).items)
           if (i.id == 0x434F0000u) SetWord(i.data, 5, 1);
       },
       "CO index"},
      {"ALPH a value short", [&](reloctree::Node& r) { FindItem(second(r), "ALPH")->data.resize(12); }, "ALPH"},
      {"TX image outside its item", [&](reloctree::Node& r) {
         // The TX item belongs to the root, yet only the second mesh uses the texture, so the
         // first one still loads.
         for (reloctree::Item& i : r.items)
           if (i.id == 0x54580000u) SetWord(i.data, 5, static_cast<int32_t>(i.data.size() + 16));
       },
       "TX image"},
  };
  for (const auto& c : cases) {
    Messages().clear();
    const Result r = Read(c.breakIt);
    EXPECT_TRUE(r.opened) << c.name;
    EXPECT_EQ(r.meshes, 1u) << c.name;
    EXPECT_EQ(r.skippedMeshes, 1) << c.name;
    // Must be an ASSERT, since the next lines read the first message. Meshes are numbered from 0
    // there, so "mesh 1" is the second.
    ASSERT_EQ(Messages().size(), 1u) << c.name;
    EXPECT_NE(Messages()[0].find("mesh 1 skipped"), std::string::npos) << c.name << ": " << Messages()[0];
    EXPECT_NE(Messages()[0].find(c.message), std::string::npos) << c.name << ": " << Messages()[0];
  }
}

TEST_F(TvbFileTest, AnObjectWithoutAFramesMatrixIsLeftOut) {
  // Relies on the matrix being the object's last item. Both meshes go with their object, while the
  // object itself still counts in the list.
  const Result r = Read([](reloctree::Node& root) { root.children[0].items.pop_back(); });
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.objects, 1u);
  EXPECT_EQ(r.meshes, 0u);
  EXPECT_EQ(r.skippedObjects, 1);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(TvbFileTest, AFileWithoutGlobOrCamrIsNotOpened) {
  // Giving a record another id hides it from the reader while its data stays in the file. The
  // frame count is word 1 of GLOB, so the two-word GLOB still holds it and is refused for its
  // length alone.
  const struct {
    const char* name;
    std::function<void(reloctree::Node&)> breakIt;
  } cases[] = {
      {"no GLOB", [](reloctree::Node& r) { FindItem(r, "GLOB")->id = 1; }},
      {"GLOB of two words", [](reloctree::Node& r) { FindItem(r, "GLOB")->data.resize(8); }},
      {"no CAMR", [](reloctree::Node& r) { FindItem(r, "CAMR")->id = 2; }},
      {"CAMR without its field of view", [](reloctree::Node& r) { FindItem(r, "CAMR")->data.resize(72); }},
      {"negative frame count", [](reloctree::Node& r) { SetWord(FindItem(r, "GLOB")->data, 1, -2); }},
  };
  for (const auto& c : cases) {
    Messages().clear();
    const Result r = Read(c.breakIt);
    EXPECT_FALSE(r.opened) << c.name;
    EXPECT_EQ(r.meshes, 0u) << c.name;
    EXPECT_EQ(Messages().size(), 1u) << c.name;
  }
}

}  // namespace
