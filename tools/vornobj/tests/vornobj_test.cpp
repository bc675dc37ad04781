/*
 * Builds objects from text descriptions and checks them both as bytes and as the run-time loader
 * sees them. Descriptions and method images go into a per-process temporary folder, and vornobj
 * turns them into an object. The result is then split, dumped, or copied into the game heap and
 * loaded. Loading reports back through two globals: the print hook fills g_printed and the
 * registered constructor fills g_built, and SetUp empties both. The constructor must be registered
 * before a loader is made, because the tests read g_built straight after construction.
 */
#include "tools/vornobj/vornobj.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/pcodeasm/pcodeasm.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/symbols.h"
#include "vorn/loader.h"

namespace {

namespace fs = std::filesystem;

// Reads a little-endian word byte by byte, so p needs no alignment. The top byte is widened to
// unsigned first, since as a plain int a value of 0x80 or more would be shifted into the sign bit.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

std::string g_printed;
std::vector<std::string> g_built;
float g_fog[4];

// Stands in for the RenderMethod constructor and records "name=name": the left half is what the
// loader passed, the right half is read through the loaded record. The halves agree only if the
// address word in the record was relocated properly. That word is 32 bits wide, so the object must
// lie at an address that fits.
void Built(void* object, void*, const char* name) {
  // The method record's name word points at the method's own name.
  const auto* record = static_cast<const uint32_t*>(object);
  g_built.push_back(std::string(name) + "=" + reinterpret_cast<const char*>(uintptr_t{record[11]}));
}

class VornobjTest : public ::testing::Test {
 protected:
  // The heap is set up first because InHeap allocates from it. The process id in the folder name
  // keeps test processes running side by side out of each other's files.
  void SetUp() override {
    ASSERT_TRUE(VORN::UseGameHeap(16u << 20));
    g_printed.clear();
    g_built.clear();
    VORN::SetPrintHook([](int, const char* text) { g_printed += text; });
    // Gives the fog import an address before anything loads. The split test expects the third word
    // of its table to be exactly the address of g_fog.
    VORN::gSymbolPool.AddSymbol("&VORN::RenderMethodConstants::gFogParameters", g_fog);
    folder_ = fs::temp_directory_path() / ("vornobj_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  // Loaders are locals of the test bodies, so they are gone by the time the heap blocks under them
  // are freed here.
  void TearDown() override {
    VORN::gSymbolPool.RemoveSymbol("&VORN::RenderMethodConstants::gFogParameters");
    VORN::SetPrintHook(nullptr);
    for (auto& [p, n] : blocks_) VORN::Free(p, n);
    fs::remove_all(folder_);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Copies bytes into the game heap, where the loader works on them in place. The size is kept
  // beside the pointer because Free wants both, and the block lives until TearDown.
  uint8_t* InHeap(const std::vector<uint8_t>& bytes) {
    auto* p = static_cast<uint8_t*>(VORN::Alloc(static_cast<uint32_t>(bytes.size()), "test object"));
    std::memcpy(p, bytes.data(), bytes.size());
    blocks_.push_back({p, static_cast<uint32_t>(bytes.size())});
    return p;
  }
  // A method's image from text.
  std::vector<uint8_t> Image(const std::string& text) {
    // A failed assembly is only an EXPECT, since ASSERT cannot be used in a function that returns
    // a value. The test is marked failed and goes on with whatever m holds.
    pcodeasm::Method m;
    std::string error;
    EXPECT_TRUE(pcodeasm::Assemble(text, &m, &error)) << error;
    return pcodeasm::WriteImage(m);
  }

  fs::path folder_;
  std::vector<std::pair<uint8_t*, uint32_t>> blocks_;
};

// Its one symbol operand, &strip_vertices, is the source of the single relocation the split test
// looks for.
const char kMethod[] =
    "method Strip\n"
    "variables Parameters World View Projection State\n"
    "static-streams\n"
    "section 1\n"
    "  PC_NOP\n"
    "  PC_WORLD World\n"
    "  PC_VIEW View\n"
    "  PC_PROJECTION Projection\n"
    "  PC_STATE\n"
    "  PC_STATICSTREAM 0 16 0x42 0 0 &strip_vertices 4 1 0\n"
    "  PC_DRAW\n"
    "end\n";

// Loads one object twice, once whole and once as the split pair, and requires the same symbols and
// data from both. It then follows the whole one's addresses to see that each reference landed
// where the description said.
TEST_F(VornobjTest, SplitPairLoadsAsTheWholeObject) {
  Write("strip.img", Image(kMethod));
  Write("shape.bin", std::vector<uint8_t>(40, 0x5A));
  // The table mixes the kinds of word a data item takes: references to a symbol and a method of
  // this object, a reference to an import, and a plain number.
  const std::string description =
      "method strip.img\n"
      "tar grass_tar gras 1 0\n"
      "shape gras shape.bin\n"
      "data strip_vertices 1 2 3 4\n"
      "data table @strip_vertices @Strip @&VORN::RenderMethodConstants::gFogParameters 9\n"
      "runtime state VORN::GeoPrimState UID=3;PCEXTOBJ_SetZWritesEnable=false\n";
  std::vector<uint8_t> object, ord, orp;
  std::string error;
  ASSERT_TRUE(vornobj::Build(description, folder_.string(), &object, &error)) << error;
  ASSERT_TRUE(vornobj::Split(object, &ord, &orp, &error)) << error;
  // The second part opens with a word counting the bytes after it, so the two parts together are
  // four bytes longer than the object.
  EXPECT_EQ(Get32(orp.data()), orp.size() - 4);
  EXPECT_EQ(ord.size() + orp.size() - 4, object.size());

  VORN::gConstructorTypes.Register("RenderMethod", VORN::FunctionAddress(Built), nullptr);
  uint8_t* whole = InHeap(object);
  uint8_t* head = InHeap(ord);
  DynamicLoader single(whole, static_cast<uint32_t>(object.size()));
  DynamicLoader split(head, static_cast<uint32_t>(ord.size()), static_cast<uint32_t>(orp.size()), InHeap(orp));
  ASSERT_NE(single.Object(), nullptr);
  ASSERT_NE(split.Object(), nullptr);
  EXPECT_EQ(g_built, (std::vector<std::string>{"Strip=Strip", "Strip=Strip"}));
  // The run-time state is an import nobody registered: listed by both.
  EXPECT_NE(g_printed.find("   RUNTIME_ALLOC::UID=3;PCEXTOBJ_SetZWritesEnable=false\n"), std::string::npos);

  // Same symbols at the same offsets; every word of the data the same, an
  // address inside the object counted from its own image.
  const uint32_t count = single.Object()->symbolCount;
  ASSERT_EQ(count, split.Object()->symbolCount);
  // Symbol 0 of an ELF symbol table is the reserved empty entry, so the comparison starts at 1.
  for (uint32_t i = 1; i < count; ++i) {
    const DynamicSymbol a = single.GetSymbol(i), b = split.GetSymbol(i);
    EXPECT_STREQ(a.name, b.name);
    EXPECT_STREQ(a.type, b.type);
    // Addresses within the image differ between the two copies and are compared as offsets.
    // Anything else is an import and must be the very same address in both.
    const bool inside = a.address >= whole && a.address < whole + object.size();
    if (inside) {
      EXPECT_EQ(static_cast<uint8_t*>(a.address) - whole, static_cast<uint8_t*>(b.address) - head) << a.name;
    } else {
      EXPECT_EQ(a.address, b.address) << a.name;
    }
  }
  const uint32_t wholeBase = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(whole));
  const uint32_t headBase = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(head));
  // Starts beyond the 52-byte ELF header. With the images at 0x1000 and 0x5000, the words 0x1040
  // and 0x5040 both reduce to 0x40 and match, while a plain number is compared as it stands.
  for (uint32_t at = 64; at + 4 <= ord.size(); at += 4) {
    const uint32_t a = Get32(whole + at), b = Get32(head + at);
    const bool local = a >= wholeBase && a < wholeBase + object.size();
    EXPECT_EQ(local ? a - wholeBase : a, local ? b - headBase : b) << at;
  }

  void* table = nullptr;
  ASSERT_TRUE(single.GetAddr("", "table", &table));
  const auto* words = static_cast<const uint32_t*>(table);
  void* vertices = nullptr;
  void* method = nullptr;
  ASSERT_TRUE(single.GetAddr("", "strip_vertices", &vertices));
  ASSERT_TRUE(single.GetAddr("RenderMethod", "Strip", &method));
  EXPECT_EQ(words[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vertices)));
  EXPECT_EQ(words[1], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(method)));
  EXPECT_EQ(words[2], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_fog)));
  EXPECT_EQ(words[3], 9u);
  // The method's Pcode names the vertices; its record names its block.
  const auto* record = static_cast<const uint32_t*>(method);
  const auto* pcode = reinterpret_cast<const uint32_t*>(uintptr_t{record[0]});
  pcodeasm::Method strip;
  ASSERT_TRUE(pcodeasm::Assemble(kMethod, &strip, &error));
  // The word just before the Pcode holds its length in bytes, counting itself: ten words of Pcode
  // would give 44.
  EXPECT_EQ(pcode[-1], 4 * (strip.pcode.size() + 1));
  ASSERT_EQ(strip.relocations.size(), 1u);
  EXPECT_EQ(pcode[strip.relocations[0].word], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vertices)));
  void* tar = nullptr;
  ASSERT_TRUE(single.GetAddr("VORN::TAR", "grass_tar", &tar));
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(tar) + 4, "gras", 4), 0);
  void* shape = nullptr;
  ASSERT_TRUE(single.GetAddr("SHAPE", "shape_gras", &shape));
  // The shape file is 40 bytes of 0x5A, so index 39 shows that the last byte arrived too.
  EXPECT_EQ(static_cast<uint8_t*>(shape)[39], 0x5A);
  VORN::gConstructorTypes.Unregister("RenderMethod");
}

TEST_F(VornobjTest, ModuleDumpNamesEveryMethodAndLoadsWithNothingUnresolved) {
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  const fs::path data = fs::path(source) / "tools" / "data_vorn";
  std::vector<std::string> methods;
  // The order matters: g_built is compared index by index, so this list must follow the order in
  // which the methods are constructed from vornrm.txt. A method added to one must be added to the
  // other, as the counts are compared as well.
  for (const char* m :
       {"unlit_colour", "textured", "lit_textured", "skinned_lit_textured", "stadium_blended", "net_textured",
        "skinned_decal", "skinned_shadow", "shadow", "offset_textured", "pitch_detail", "irrad_textured",
        "skinned_irrad_textured", "skinned_irrad_decal"}) {
    std::ifstream in(data / (std::string(m) + ".pcode"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Write(std::string(m) + ".img", Image(text));
    pcodeasm::Method parsed;
    std::string error;
    ASSERT_TRUE(pcodeasm::Assemble(text, &parsed, &error));
    methods.push_back(parsed.name);
  }
  std::ifstream in(data / "vornrm.txt");
  const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> object;
  std::string error, dump;
  ASSERT_TRUE(vornobj::Build(description, folder_.string(), &object, &error)) << error;
  ASSERT_TRUE(vornobj::Dump(object, &dump, &error)) << error;
  for (const std::string& m : methods) EXPECT_NE(dump.find("__RenderMethod:::" + m + "\n"), std::string::npos) << m;

  VORN::gConstructorTypes.Register("RenderMethod", VORN::FunctionAddress(Built), nullptr);
  DynamicLoader loader(InHeap(object), static_cast<uint32_t>(object.size()));
  ASSERT_NE(loader.Object(), nullptr);
  // The loader prints imports it cannot find, as the split test shows with its run-time state, so
  // empty output means that everything was resolved.
  EXPECT_EQ(g_printed, "");
  ASSERT_EQ(g_built.size(), methods.size());
  for (size_t i = 0; i < methods.size(); ++i) EXPECT_EQ(g_built[i], methods[i] + "=" + methods[i]);
  VORN::gConstructorTypes.Unregister("RenderMethod");
}

// A mesh of listed triangles: whole triangles of "x y z u v" lines build;
// a broken list is refused with its file named.
TEST_F(VornobjTest, TrianglesMeshReadsItsListAndRefusesABrokenOne) {
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  std::ifstream in(fs::path(source) / "tools" / "data_vorn" / "textured.pcode");
  Write("textured.img", Image(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())));
  const struct {
    const char* tris;
    const char* error;  // "" builds
  } cases[] = {
      {"# two\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n1 0 0 1 0\n1 1 0 1 1\n0 1 0 0 1\n", ""},
      {"0 0 0 0 0\n1 0 0 1 0\n", "line 2: t.tri: whole triangles, at most 65535 vertices"},
      {"0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n", "line 2: t.tri: a vertex line is x y z u v"},
      {"0 0 0 0 x\n1 0 0 1 0\n0 1 0 0 1\n", "line 2: t.tri: not a number: x"},
  };
  for (const auto& c : cases) {
    // The stream is a temporary, closed at the end of this statement, so the list is on disk
    // before Build reads it.
    std::ofstream(folder_ / "t.tri") << c.tris;
    std::vector<uint8_t> object;
    std::string error;
    const bool built = vornobj::Build("model m\n  mesh a textured.img triangles t.tri\nend\n", folder_.string(),
                                      &object, &error);
    EXPECT_EQ(built, *c.error == 0) << c.tris << error;
    if (*c.error) EXPECT_EQ(error, c.error) << c.tris;
  }
}

TEST_F(VornobjTest, BadDescriptionsAndObjectsAreNamed) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"tar t abc 1 1\n", "line 1: tar NAME CODE UWRAP VWRAP"},
      {"data a 1\ndata a 2\n", "line 2: symbol a defined twice"},
      {"data a 1 x\n", "line 1: not a word: x"},
      {"\nmethod missing.img\n", "line 2: cannot read missing.img"},
      {"frobnicate\n", "line 1: unknown item frobnicate"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> object;
    std::string error;
    EXPECT_FALSE(vornobj::Build(c.text, folder_.string(), &object, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  std::vector<uint8_t> object, ord, orp;
  std::string error, dump;
  ASSERT_TRUE(vornobj::Build("data a 1\n", folder_.string(), &object, &error));
  // With one byte gone, something that reached the end of the object now runs past it, and both
  // readers must refuse rather than read on.
  object.resize(object.size() - 1);
  EXPECT_FALSE(vornobj::Dump(object, &dump, &error));
  EXPECT_FALSE(vornobj::Split(object, &ord, &orp, &error));
}

}  // namespace
