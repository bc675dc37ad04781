/*
 * Loads small relocatable ELF objects, assembled in memory, through DynamicLoader and checks the
 * patched words, the symbol lookups, the constructor calls and the printed lines. ElfFixture
 * gathers sections, symbols and relocations and Build lays them out; InHeap or Exact then copies
 * the bytes, because loading writes into the image it is given. Printed text and logged calls
 * collect in g_printed and g_calls, which SetUp empties before each test. The symbol pool and the
 * type registries outlast a test, so one that adds entries removes them at its end.
 */
#include "vorn/loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "vorn/gfx/memory.h"
#include "vorn/gfx/pcode.h"
#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/symbols.h"
#include "vorn/gfx/tar.h"

namespace {

// Objects written field by field, independently of the exporter: a header,
// the data sections, then (from `begin`) the section header table, the
// symbol table, the string tables and one relocation section per patched
// section.
class ElfFixture {
 public:
  struct Section {
    std::string name;
    uint32_t type;
    std::vector<uint8_t> data;
    uint32_t link = 0, info = 0;
    uint32_t size = UINT32_MAX;  // when set, sh_size differs from the data
  };

  // Symbol 0 is the reserved null entry, 16 zero bytes, so the first call of Symbol returns 1.
  ElfFixture() { symbols_.push_back(std::vector<uint8_t>(16, 0)); }

  // The returned header index is what Symbol and Rel take. It stays right because Build puts the
  // tables after all the data sections.
  uint32_t Data(const std::string& name, std::vector<uint8_t> bytes, uint32_t type = 1) {
    sections_.push_back({name, type, std::move(bytes)});
    return static_cast<uint32_t>(sections_.size());  // index 0 is the null section
  }
  uint32_t Words(const std::string& name, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> b;
    for (uint32_t w : words) Put32(&b, w);
    return Data(name, b);
  }
  // Another section written as it stands (types the loader only reports).
  void Raw(const std::string& name, uint32_t type, uint32_t size) {
    sections_.push_back({name, type, std::vector<uint8_t>(size, 0)});
  }
  // Returns the name's offset in the string table and reuses it for a repeated name. The table
  // opens with a zero byte: a first name "ball" gets offset 1, and the one after it 1 + 5 = 6.
  uint32_t Str(const std::string& text) {
    auto it = strings_.find(text);
    if (it != strings_.end()) return it->second;
    const uint32_t at = static_cast<uint32_t>(strtab_.size());
    strtab_ += text;
    strtab_ += '\0';
    strings_[text] = at;
    return at;
  }
  // Appends a 16-byte entry: name, value and size words, then info at byte 12, kind at byte 13 and
  // the section index at bytes 14 and 15. An shndx of 0 makes the symbol an import; otherwise
  // value is an offset into that section. Two calls with one name give two entries that share the
  // string.
  uint32_t Symbol(const std::string& name, uint32_t shndx, uint32_t value = 0, uint32_t size = 0, uint8_t kind = 0,
                  uint8_t info = 0) {
    std::vector<uint8_t> s;
    Put32(&s, Str(name));
    Put32(&s, value);
    Put32(&s, size);
    s.push_back(info);
    s.push_back(kind);
    s.push_back(static_cast<uint8_t>(shndx));
    s.push_back(static_cast<uint8_t>(shndx >> 8));
    symbols_.push_back(s);
    return static_cast<uint32_t>(symbols_.size() - 1);
  }
  // Takes the index Data returned, since Build reads the target's name from sections_[target - 1].
  // Symbol 3 with type 2 packs to 0x302; there is no addend field, so the addend is what the
  // patched word already holds.
  void Rel(uint32_t section, uint32_t offset, uint32_t type, uint32_t symbol) {
    rels_[section].push_back({offset, symbol << 8 | type});
  }

  // The file; `begin` gets the offset of the section header table. The
  // indices of the tables that follow the data sections are known after.
  std::vector<uint8_t> Build(uint32_t* begin = nullptr) {
    std::vector<Section> all = sections_;
    // Header 0 is the null section, hence the + 1. With one data section the symbol table is 2,
    // the strings 3, the section names 4 and the first relocation section 5, the numbers the
    // expected messages use.
    symtab = static_cast<uint32_t>(all.size() + 1);
    strtab = symtab + 1;
    shstrtab = symtab + 2;
    std::vector<uint8_t> symbytes;
    for (const auto& s : symbols_) symbytes.insert(symbytes.end(), s.begin(), s.end());
    all.push_back({".symtab", 2, symbytes, strtab, 1});
    all.push_back({".strtab", 3, std::vector<uint8_t>(strtab_.begin(), strtab_.end())});
    all.push_back({".shstrtab", 3, {}});
    for (const auto& [target, entries] : rels_) {
      std::vector<uint8_t> r;
      for (const auto& [offset, info] : entries) {
        Put32(&r, offset);
        Put32(&r, info);
      }
      all.push_back({".rel" + sections_[target - 1].name, 9, r, symtab, target});
    }
    std::string names(1, '\0');
    std::vector<uint32_t> nameAt;
    for (const auto& s : all) {
      nameAt.push_back(static_cast<uint32_t>(names.size()));
      names += s.name;
      names += '\0';
    }
    all[shstrtab - 1].data.assign(names.begin(), names.end());

    const uint32_t count = static_cast<uint32_t>(all.size() + 1);
    // The ELF32 file header takes 52 bytes, already a multiple of 4, so the first data section
    // starts at 52. The tests rely on this when they look at image + 52.
    std::vector<uint8_t> file(52, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    std::memcpy(file.data(), ident, sizeof ident);
    std::vector<uint32_t> offsets(all.size());
    // Pads to a 4-byte boundary before it notes the offset, so an empty section gets an aligned
    // offset too.
    auto place = [&](size_t i) {
      while (file.size() % 4) file.push_back(0);
      offsets[i] = static_cast<uint32_t>(file.size());
      file.insert(file.end(), all[i].data.begin(), all[i].data.end());
    };
    // Only the data sections come before the header table. That makes `begin` the cut point for
    // the split form: contents before it, tables and relocations from it on.
    for (size_t i = 0; i < sections_.size(); ++i) place(i);
    while (file.size() % 4) file.push_back(0);
    const uint32_t shoff = static_cast<uint32_t>(file.size());
    if (begin) *begin = shoff;
    // Room for the headers is reserved now and filled last, because the offsets of the tables
    // behind it are not known yet.
    file.resize(file.size() + count * 40, 0);
    for (size_t i = sections_.size(); i < all.size(); ++i) place(i);
    Set16(&file, 16, 1);  // ET_REL
    Set16(&file, 18, 8);
    Set32(&file, 20, 1);
    Set32(&file, 32, shoff);
    Set16(&file, 40, 52);
    Set16(&file, 46, 40);
    Set16(&file, 48, static_cast<uint16_t>(count));
    Set16(&file, 50, static_cast<uint16_t>(shstrtab));
    for (size_t i = 0; i < all.size(); ++i) {
      const uint32_t h = shoff + static_cast<uint32_t>(i + 1) * 40;
      Set32(&file, h, nameAt[i]);
      Set32(&file, h + 4, all[i].type);
      Set32(&file, h + 16, offsets[i]);
      Set32(&file, h + 20, all[i].size != UINT32_MAX ? all[i].size : static_cast<uint32_t>(all[i].data.size()));
      Set32(&file, h + 24, all[i].link);
      Set32(&file, h + 28, all[i].info);
    }
    header = shoff;
    return file;
  }

  static void Put32(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  static void Set32(std::vector<uint8_t>* b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  static void Set16(std::vector<uint8_t>* b, uint32_t at, uint16_t v) {
    (*b)[at] = static_cast<uint8_t>(v);
    (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  // The top byte is widened to unsigned first: as an int, a byte of 0x80 or more shifted by 24
  // would run into the sign bit.
  static uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

  uint32_t symtab = 0, strtab = 0, shstrtab = 0, header = 0;
  // Byte offset of section i's header field `field` in the built file.
  uint32_t HeaderField(uint32_t i, uint32_t field) const { return header + i * 40 + field; }

 private:
  std::vector<Section> sections_;
  std::string strtab_ = std::string(1, '\0');
  std::map<std::string, uint32_t> strings_{{"", 0}};
  std::vector<std::vector<uint8_t>> symbols_;
  std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> rels_;
};

std::string g_printed;
std::vector<std::string> g_calls;

uint32_t g_poolWord = 0x1234;

// Owns the image copies. A loader declared in a test body is destroyed when the body returns,
// which is before TearDown, so an image outlives the loader that uses it.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Relocated words hold 32-bit addresses: images live on the game heap.
    ASSERT_TRUE(VORN::UseGameHeap(16u << 20));
    g_printed.clear();
    g_calls.clear();
    VORN::SetPrintHook([](int, const char* text) { g_printed += text; });
  }
  void TearDown() override {
    for (auto& [block, size] : blocks_) VORN::Free(block, size);
    VORN::SetPrintHook(nullptr);
  }
  uint8_t* InHeap(const std::vector<uint8_t>& bytes) {
    auto* p = static_cast<uint8_t*>(VORN::Alloc(static_cast<uint32_t>(bytes.size()), "test image"));
    std::memcpy(p, bytes.data(), bytes.size());
    blocks_[p] = static_cast<uint32_t>(bytes.size());
    return p;
  }
  // An exact copy in the C library's memory, which the address sanitizer
  // guards (objects that are refused are never relocated).
  uint8_t* Exact(const std::vector<uint8_t>& bytes) {
    exact_.push_back(std::make_unique<uint8_t[]>(bytes.size()));
    std::memcpy(exact_.back().get(), bytes.data(), bytes.size());
    return exact_.back().get();
  }
  size_t Count(const std::string& what) const {
    size_t n = 0;
    for (size_t at = g_printed.find(what); at != std::string::npos; at = g_printed.find(what, at + 1)) ++n;
    return n;
  }

  std::map<uint8_t*, uint32_t> blocks_;
  std::vector<std::unique_ptr<uint8_t[]>> exact_;
};

TEST_F(LoaderTest, ElfHashTakesBytesAsSignedCharacters) {
  // By hand: 0xE9 as -23 gives 0xFFFFFFE9, whose top nibble folds back
  // (^ 0xF0, cleared): 0x0FFFFF19; then x16 + 'a' = 0xFFFFF1F1 folds to
  // 0x0FFFF101. Unsigned bytes would give 0xEF1.
  EXPECT_EQ(DynamicLoader::ElfHash("\xE9" "a"), 0x0FFFF101u);
  EXPECT_EQ(DynamicLoader::ElfHash("printf"), 0x077905A6u);
  EXPECT_EQ(DynamicLoader::ElfHash(""), 0u);
}

// The two symbols called ball are told apart by type, so a lookup that ignored it could return the
// wrong address. Expected addresses are 52 plus the symbol's value: 0, 8, 12 and 4 give 52, 60, 64
// and 56.
TEST_F(LoaderTest, TypedNamesGiveNameAndTypeAndLookupsMatchBoth) {
  ElfFixture f;
  const uint32_t data = f.Words(".data", {1, 2, 3, 4});
  f.Symbol("__Model:::ball", data, 0, 4);
  f.Symbol("ball", data, 8, 4);
  f.Symbol("__Morph:::ball_m", data, 12, 4);
  f.Symbol("__SHAPE:::shape_tone", data, 4, 4);
  uint32_t begin = 0;
  const auto bytes = f.Build(&begin);
  uint8_t* image = InHeap(bytes);
  DynamicLoader loader(image, static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(loader.Object(), nullptr);
  EXPECT_TRUE(loader.IsResolved());

  const DynamicSymbol s1 = loader.GetSymbol(1);
  EXPECT_STREQ(s1.name, "ball");
  EXPECT_STREQ(s1.type, "Model");
  EXPECT_EQ(s1.address, image + 52);
  EXPECT_EQ(s1.isObject, 1u);
  EXPECT_STREQ(loader.GetSymbol(2).type, "");
  const DynamicSymbol none = loader.GetSymbol(5);
  EXPECT_EQ(none.name, nullptr);
  EXPECT_EQ(none.address, nullptr);

  void* address = nullptr;
  ASSERT_TRUE(loader.GetAddr("Model", "ball", &address));
  EXPECT_EQ(address, image + 52);
  ASSERT_TRUE(loader.GetAddr("", "ball", &address));
  EXPECT_EQ(address, image + 60);
  EXPECT_FALSE(loader.GetAddr("Morph", "ball", &address));
  EXPECT_EQ(DynamicLinking::dlsym(loader.Object(), "ball_m"), image + 64);

  // Texture constructors find the object's shapes by their type.
  EXPECT_EQ(static_cast<const void*>(VORN::ResolveShapeName("tone", &loader)), image + 56);

  uint32_t cursor = 0;
  ASSERT_TRUE(loader.FindModel("Model", &cursor, &address));
  EXPECT_EQ(address, image + 52);
  // The cursor is left on the symbol after the match at 1, so the next call goes on from 2 and
  // finds no second Model.
  EXPECT_EQ(cursor, 2u);
  EXPECT_FALSE(loader.FindModel("Model", &cursor, &address));
  loader.Unload();
  EXPECT_EQ(loader.Object(), nullptr);
  EXPECT_EQ(DynamicLoader::FirstLoaded(), nullptr);
}

// Types 2, 4, 5 and 6 are the MIPS 32-bit, 26-bit jump, high-half and low-half relocations. The
// words start non-zero to show that the old contents are added in as the addend.
TEST_F(LoaderTest, ImportsResolveAgainstNewerObjectsThenThePoolAndBecomeSectionOneSymbols) {
  VORN::gSymbolPool.AddSymbol("&pool::word", &g_poolWord);
  ElfFixture a;
  const uint32_t aData = a.Words(".data", {0, 0});
  a.Symbol("shared", aData, 4, 4);
  const auto aBytes = a.Build();
  // Loaded first and kept alive, because the second object's `shared` resolves to this one's data
  // at 52 + 4 = 56.
  DynamicLoader first(InHeap(aBytes), static_cast<uint32_t>(aBytes.size()));

  ElfFixture b;
  const uint32_t words = b.Words(".data", {100, 200, 0x00010000, 0x0000FFFF, 0xAB000001});
  const uint32_t pool = b.Symbol("&pool::word", 0);
  const uint32_t shared = b.Symbol("shared", 0);
  b.Rel(words, 0, 2, pool);
  b.Rel(words, 4, 2, shared);
  b.Rel(words, 8, 5, pool);   // high half
  b.Rel(words, 12, 6, pool);  // low half
  b.Rel(words, 16, 4, pool);  // 26-bit word index
  const auto bBytes = b.Build();
  uint8_t* image = InHeap(bBytes);
  DynamicLoader second(image, static_cast<uint32_t>(bBytes.size()));
  ASSERT_NE(second.Object(), nullptr);
  EXPECT_EQ(DynamicLoader::FirstLoaded(), second.Object());

  const uint32_t poolAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g_poolWord));
  const uint32_t sharedAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(first.Image() + 56));
  const uint8_t* d = image + 52;
  EXPECT_EQ(ElfFixture::Get32(d), 100 + poolAddress);
  EXPECT_EQ(ElfFixture::Get32(d + 4), 200 + sharedAddress);
  // The halves are patched apart: the high word gets no carry from the low one. The low sum wraps
  // within 16 bits, so an address ending in 0x1230 would give 0xFFFF + 0x1230 = 0x1122F, kept as
  // 0x122F.
  EXPECT_EQ(ElfFixture::Get32(d + 8), 0x00010000u + (poolAddress >> 16));
  EXPECT_EQ(ElfFixture::Get32(d + 12), (0xFFFFu + (poolAddress & 0xFFFF)) & 0xFFFF);
  // The 1 at the bottom of the word counts 4-byte words, so the target is 4 bytes past the symbol.
  const uint32_t jumpTarget = poolAddress + 4;
  EXPECT_EQ(ElfFixture::Get32(d + 16), 0xAB000000u | ((jumpTarget >> 2) & 0x03FFFFFF));
  // A jump takes its upper address bits from the word that follows it. Where the heap places the
  // image decides whether those bits match, so the expected number of messages is worked out, not
  // fixed.
  const uint32_t p4 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d + 16 + 4));
  EXPECT_EQ(Count("outside of range of possible jump"), ((p4 ^ jumpTarget) & 0xFC000000u) ? 1u : 0u);

  // Both imports now name their addresses through section 1.
  const DynamicSymbol p = second.GetSymbol(pool);
  EXPECT_EQ(p.address, &g_poolWord);
  EXPECT_EQ(p.isObject, 0u);
  const uint8_t* symtab = second.Object()->symtab;
  // Byte 13 records how the import was resolved, 4 from the pool and 2 from another object; byte
  // 14 is the low byte of the section index, now 1 where it was 0.
  EXPECT_EQ(symtab[pool * 16 + 13], 4);
  EXPECT_EQ(symtab[pool * 16 + 14], 1);
  EXPECT_EQ(symtab[shared * 16 + 13], 2);
  EXPECT_EQ(second.GetSymbol(shared).address, first.Image() + 56);
  // An import does not satisfy a third object.
  EXPECT_EQ(DynamicLinking::dlsym(second.Object(), "&pool::word"), nullptr);
  VORN::gSymbolPool.RemoveSymbol("&pool::word");
}

TEST_F(LoaderTest, JumpPatchOutsideItsRegionIsReported) {
  // The target's top six bits differ from those of the word's successor
  // whatever the image's address: 0x3C000000 words on.
  VORN::gSymbolPool.AddSymbol("far", reinterpret_cast<void*>(uintptr_t{0x7C000000}));
  VORN::gSymbolPool.AddSymbol("near", nullptr);
  ElfFixture f;
  const uint32_t words = f.Words(".data", {0, 0});
  f.Rel(words, 0, 4, f.Symbol("far", 0));
  f.Rel(words, 4, 4, f.Symbol("near", 0));
  const auto bytes = f.Build();
  uint8_t* image = InHeap(bytes);
  DynamicLoader loader(image, static_cast<uint32_t>(bytes.size()));
  const uint32_t p4 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image + 56));
  EXPECT_EQ(Count("outside of range of possible jump"), (((p4 ^ 0x7C000000u) & 0xFC000000u) ? 1u : 0u) +
                                                           ((p4 & 0xFC000000u) ? 1u : 0u));
  // 0x7C000000 >> 2 is 0x1F000000, and the mask leaves 0x03000000: the top bits of the target are
  // lost, which is what the message warns of.
  EXPECT_EQ(ElfFixture::Get32(image + 52), (0x7C000000u >> 2) & 0x03FFFFFFu);  // only 26 bits fit
  EXPECT_EQ(ElfFixture::Get32(image + 56), 0u);
  VORN::gSymbolPool.RemoveSymbol("far");
  VORN::gSymbolPool.RemoveSymbol("near");
}

TEST_F(LoaderTest, UnresolvedNamesAreListedOncePerEntryAtMost32AndLeftUnpatched) {
  ElfFixture f;
  std::vector<uint32_t> zeros(40, 7);
  const uint32_t words = f.Words(".data", zeros);
  const uint32_t missing = f.Symbol("missing", 0);
  for (uint32_t i = 0; i < 3; ++i) f.Rel(words, i * 4, 2, missing);
  // Three words for `missing` and 33 for the others make 36 entries. The list holds 32 names:
  // `missing` once, then gone0 to gone30; gone31 and gone32 fall off.
  for (uint32_t i = 0; i < 33; ++i) f.Rel(words, 12 + i * 4, 2, f.Symbol("gone" + std::to_string(i), 0));
  const auto bytes = f.Build();
  uint8_t* image = InHeap(bytes);
  DynamicLoader loader(image, static_cast<uint32_t>(bytes.size()));
  for (uint32_t i = 0; i < 36; ++i) EXPECT_EQ(ElfFixture::Get32(image + 52 + i * 4), 7u) << i;
  EXPECT_EQ(Count("Failed to resolve the following undefined"), 1u);
  EXPECT_EQ(Count("   missing\n"), 1u);
  EXPECT_EQ(Count("   gone"), 31u);  // 32 names in all
  EXPECT_EQ(Count("   gone30\n"), 1u);
  EXPECT_EQ(Count("   gone31\n"), 0u);
  EXPECT_EQ(Count("Possible causes:"), 1u);
  // Names left unresolved do not turn this false.
  EXPECT_TRUE(loader.IsResolved());
}

TEST_F(LoaderTest, SectionTypesAreReportedAndSkipped) {
  struct Case {
    uint32_t type, size;
    const char* message;  // null: silent
  };
  // Type 6 prints the line of type 5. The .odd section is number 2 because .data comes first,
  // which is the number in the type 7 message.
  const Case cases[] = {
      {4, 0, nullptr},
      {4, 12, "dlopen: non empty SHT_RELA section seen. Not supported.\n"},
      {5, 4, "dlopen: SHT_HASH section seen. Not supported.\n"},
      {6, 4, "dlopen: SHT_HASH section seen. Not supported.\n"},
      {8, 0, nullptr},
      {8, 16, "dlopen: SHT_NOBITS section with data seen. Not supported.\n"},
      {10, 0, "dlopen: SHT_SHLIB section seen. Not supported.\n"},
      {11, 0, "dlopen: SHT_DYNSYM section seen. Not supported.\n"},
      {7, 0, "Unknown section type 7 (section 2). Aborting dynamic loading.\n"},
      {0x70000006, 8, nullptr},
      {0x7FFFF421, 8, nullptr},
  };
  for (const Case& c : cases) {
    g_printed.clear();
    ElfFixture f;
    const uint32_t words = f.Words(".data", {5});
    f.Raw(".odd", c.type, c.size);
    f.Symbol("x", words);
    const auto bytes = f.Build();
    DynamicLoader loader(InHeap(bytes), static_cast<uint32_t>(bytes.size()));
    // The object survives each case, even the one whose line speaks of aborting, and x can still
    // be found.
    EXPECT_NE(loader.Object(), nullptr) << c.type;
    EXPECT_EQ(g_printed, c.message ? c.message : "") << c.type << " " << c.size;
    void* x = nullptr;
    EXPECT_TRUE(loader.GetAddr("", "x", &x));
  }
}

TEST_F(LoaderTest, NoSymbolTableLeavesAnObjectWithoutSymbols) {
  ElfFixture f;
  f.Words(".data", {1});
  auto bytes = f.Build();
  // Field 4 of a section header is its type, and the loader finds the symbol table by that. The
  // object stays loaded despite the word in the message, but the symbol lookup comes back null.
  ElfFixture::Set32(&bytes, f.HeaderField(f.symtab, 4), 1);  // no longer a symbol table
  DynamicLoader loader(InHeap(bytes), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(loader.Object(), nullptr);
  EXPECT_EQ(g_printed, "dlopen: Failed to find a symbol table. Aborting\n");
  EXPECT_EQ(loader.GetSymbol(0).name, nullptr);
}

TEST_F(LoaderTest, OneBufferEndsAtBegin) {
  // begin 4096: a section at 4096 (empty) maps to the end; 4100 is refused.
  ElfFixture f;
  f.Words(".data", {1});
  f.Raw(".end", 1, 0);
  auto bytes = f.Build();
  bytes.resize(4096, 0);
  ElfFixture::Set32(&bytes, f.HeaderField(2, 16), 4096);
  uint8_t* image = InHeap(bytes);
  {
    DynamicLoader loader(image, 4096);
    ASSERT_NE(loader.Object(), nullptr);
    EXPECT_EQ(loader.Object()->sections[2].data, image + 4096);
  }
  auto moved = bytes;
  ElfFixture::Set32(&moved, f.HeaderField(2, 16), 4100);
  DynamicLoader loader(InHeap(moved), 4096);
  EXPECT_EQ(loader.Object(), nullptr);
  EXPECT_EQ(g_printed, "dlopen: malformed object (section 2 at offset 4100 outside its buffer). Not loaded.\n");
}

TEST_F(LoaderTest, SplitObjectLoadsAsTheSingleBufferDoes) {
  VORN::gSymbolPool.AddSymbol("&pool::word", &g_poolWord);
  ElfFixture f;
  const uint32_t words = f.Words(".data", {10, 20, 30});
  const uint32_t own = f.Symbol("__Model:::own", words, 8, 4);
  f.Rel(words, 0, 2, f.Symbol("&pool::word", 0));
  f.Rel(words, 4, 2, own);
  uint32_t begin = 0;
  const auto bytes = f.Build(&begin);
  uint8_t* whole = InHeap(bytes);
  // The first part holds the file header and data sections; the second opens with a 4-byte count
  // of the bytes that follow, then the header table and the rest.
  std::vector<uint8_t> ord(bytes.begin(), bytes.begin() + begin);
  std::vector<uint8_t> orp;
  ElfFixture::Put32(&orp, static_cast<uint32_t>(bytes.size() - begin));
  orp.insert(orp.end(), bytes.begin() + begin, bytes.end());
  uint8_t* head = InHeap(ord);
  uint8_t* tail = InHeap(orp);

  DynamicLoader single(whole, static_cast<uint32_t>(bytes.size()));
  DynamicLoader split(head, begin, static_cast<uint32_t>(orp.size()), tail);
  ASSERT_NE(split.Object(), nullptr);
  // Relocations against the object's own data point into whichever buffer holds the data: `own`
  // has value 8, so it lies at 52 + 8 = 60 in both.
  for (uint8_t* image : {whole, head}) {
    EXPECT_EQ(ElfFixture::Get32(image + 52), 10 + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g_poolWord)));
    EXPECT_EQ(ElfFixture::Get32(image + 56), 20 + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image + 60)));
  }
  // Absolute addresses differ between the two copies, so offsets from each start are compared.
  EXPECT_EQ(static_cast<uint8_t*>(single.GetSymbol(own).address) - whole,
            static_cast<uint8_t*>(split.GetSymbol(own).address) - head);
  EXPECT_EQ(single.GetSymbol(own + 1).address, split.GetSymbol(own + 1).address);
  // A count that promises more than the relocation data holds.
  g_printed.clear();
  // A size of 6 leaves 2 bytes after the count word, far fewer than the count states.
  DynamicLoader bad(head, begin, 6, tail);
  EXPECT_EQ(bad.Object(), nullptr);
  EXPECT_EQ(Count("dlopen: malformed object"), 1u);
  VORN::gSymbolPool.RemoveSymbol("&pool::word");
}

TEST_F(LoaderTest, MalformedObjectsAreRefusedBeforeAnythingIsPatched) {
  ElfFixture f;
  const uint32_t words = f.Words(".data", {1, 2});
  const uint32_t own = f.Symbol("__Model:::own", words, 0, 4);
  f.Rel(words, 4, 2, own);
  uint32_t begin = 0;
  const auto good = f.Build(&begin);
  const uint32_t rel = f.shstrtab + 1;
  const uint32_t symAt = ElfFixture::Get32(&good[f.HeaderField(f.symtab, 16)]);
  const uint32_t strAt = ElfFixture::Get32(&good[f.HeaderField(f.strtab, 16)]);
  const uint32_t strSize = ElfFixture::Get32(&good[f.HeaderField(f.strtab, 20)]);
  const uint32_t relAt = ElfFixture::Get32(&good[f.HeaderField(rel, 16)]);
  const uint32_t size = static_cast<uint32_t>(good.size());
  // `at` is a byte offset in the file. A wide value replaces four bytes; otherwise one byte
  // changes, except at offset 50, a 16-bit field.
  struct Case {
    const char* why;
    uint32_t at, value;
    bool wide;
  };
  // Several values sit just past a limit: symbol 1 would cover 9 bytes of an 8-byte section, a
  // patch at 5 would end at 9, relocation 0 names symbol 2 where 0 and 1 exist, and 28 and 4 bytes
  // are no whole number of 16-byte symbols or 8-byte relocations.
  const Case cases[] = {
      {"section header table at 4000000 outside its buffer", 32, 4000000, true},
      {"section 1 at offset 52 outside its buffer", f.HeaderField(1, 20), size, true},
      {"section name table index 200 of 6 sections", 50, 200, false},
      {"name of section 2 outside the section name table", f.HeaderField(2, 0), 5000, true},
      {"sections 1 and 2 overlap", f.HeaderField(1, 16), symAt, true},  // patches would reach the symbols
      {"link of section 2 out of range", f.HeaderField(f.symtab, 24), 7, true},
      {"link of section 5 out of range", f.HeaderField(rel, 28), 9, true},
      {"symbol table of 28 bytes", f.HeaderField(f.symtab, 20), 28, true},
      {"string table not terminated", strAt + strSize - 1, 'x', false},
      {"name of symbol 1 outside the string table", symAt + 16, strSize, true},
      {"symbol 1 past the end of section 1", symAt + 16 + 8, 9, true},
      {"relocation section 5 of 4 bytes", f.HeaderField(rel, 20), 4, true},
      {"relocation 0 of section 5 names no symbol", relAt + 4, 2u << 8 | 2, true},
      {"relocation 0 of section 5 patches outside its target", relAt, 5, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.wide) {
      ElfFixture::Set32(&bytes, c.at, c.value);
    } else if (c.at == 50) {
      ElfFixture::Set16(&bytes, c.at, static_cast<uint16_t>(c.value));
    } else {
      bytes[c.at] = static_cast<uint8_t>(c.value);
    }
    uint8_t* image = Exact(bytes);
    g_printed.clear();
    DynamicLoader loader(image, size);
    EXPECT_EQ(loader.Object(), nullptr) << c.why;
    EXPECT_EQ(g_printed, std::string("dlopen: malformed object (") + c.why + "). Not loaded.\n");
    EXPECT_EQ(std::memcmp(image, bytes.data(), size), 0) << c.why;  // nothing patched, no name rewritten
    // A refused object must not stay on the loaded list, or later imports could be looked up in
    // it.
    EXPECT_EQ(DynamicLoader::FirstLoaded(), nullptr);
  }
  // A sound object, split: the tail is bounded by its own count.
  std::vector<uint8_t> orp;
  // The count and the buffer are shortened together, so the two agree and the last section,
  // .rel.data, is the one that ends a byte outside.
  ElfFixture::Put32(&orp, size - begin - 1);
  orp.insert(orp.end(), good.begin() + begin, good.end() - 1);
  g_printed.clear();
  DynamicLoader cut(Exact(std::vector<uint8_t>(good.begin(), good.begin() + begin)), begin,
                    static_cast<uint32_t>(orp.size()), Exact(orp));
  EXPECT_EQ(cut.Object(), nullptr);
  EXPECT_EQ(Count("outside its buffer"), 1u);
}

// Constructor types that log what they build and destroy.
void MethodBuild(void*, void*, const char* name) { g_calls.push_back(std::string("+") + name); }
void MethodDestroy(void* object) { g_calls.push_back("-" + std::to_string(*static_cast<uint32_t*>(object))); }

// Construction goes by type first, then symbol order: both methods, then the model, though the
// model is symbol 1. Destruction runs backwards, and the data words identify the objects: model 1,
// second 4, first 2.
TEST_F(LoaderTest, MethodsAreBuiltBeforeModelsAndDestroyedAfterThem) {
  VORN::gConstructorTypes.Register("RenderMethod", VORN::FunctionAddress(MethodBuild),
                                   VORN::FunctionAddress(MethodDestroy));
  VORN::gConstructorTypes.Register("Model", VORN::FunctionAddress(MethodBuild), VORN::FunctionAddress(MethodDestroy));
  ElfFixture f;
  const uint32_t words = f.Words(".data", {1, 2, 3, 4});
  f.Symbol("__Model:::model", words, 0, 4);
  f.Symbol("__RenderMethod:::first", words, 4, 4);
  // Neither this nor the import below is constructed: one has an unregistered type, the other no
  // data in this object. That leaves 3 destructors.
  f.Symbol("__Unregistered:::other", words, 8, 4);
  f.Symbol("__RenderMethod:::second", words, 12, 4);
  f.Symbol("__Model:::imported", 0);
  const auto bytes = f.Build();
  {
    DynamicLoader loader(InHeap(bytes), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(loader.DestructorCount(), 3u);
    // Close runs no destructor; the three entries logged so far are the constructions, and the
    // destructions come when the loader goes out of scope.
    loader.Close();  // the objects outlive the tables
    EXPECT_EQ(g_calls.size(), 3u);
  }
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+first", "+second", "+model", "-1", "-4", "-2"}));
  VORN::gConstructorTypes.Unregister("RenderMethod");
  VORN::gConstructorTypes.Unregister("Model");
}

std::vector<std::pair<void*, uint32_t>> g_freed;
// Hands out a 68-byte block and asks for it to be kept when the text contains UID. `text` is the
// part after the RUNTIME_ALLOC:: prefix and `full` the name with it.
void* KeptState(const char* text, void*, uint32_t* size, uint32_t* keep, const char* full) {
  g_calls.push_back(std::string(text) + "|" + full);
  *size = 68;
  *keep = std::strstr(text, "UID") != nullptr;
  return VORN::Alloc(68, "test state");
}
void FreeState(void* object, uint32_t size) {
  g_freed.push_back({object, size});
  VORN::Free(object, size);
}

TEST_F(LoaderTest, KeptRuntimeAllocationsComeBackWithTheirSizeAtUnload) {
  VORN::gRuntimeAllocTypes.Register("VORN::GeoPrimState", VORN::FunctionAddress(KeptState),
                                    VORN::FunctionAddress(FreeState));
  g_freed.clear();
  ElfFixture f;
  const uint32_t words = f.Words(".data", {0, 0, 0});
  const uint32_t kept = f.Symbol("__VORN::GeoPrimState:::RUNTIME_ALLOC::UID=1;", 0);
  f.Rel(words, 0, 2, kept);
  f.Rel(words, 4, 2, kept);  // one object however many references
  f.Rel(words, 8, 2, f.Symbol("__Nobody:::RUNTIME_ALLOC::x", 0));
  const auto bytes = f.Build();
  uint8_t* image = InHeap(bytes);
  DynamicLoader loader(image, static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(g_calls, std::vector<std::string>{"UID=1;|RUNTIME_ALLOC::UID=1;"});
  const uint32_t word = ElfFixture::Get32(image + 52);
  EXPECT_NE(word, 0u);
  EXPECT_EQ(ElfFixture::Get32(image + 56), word);
  // No handler is registered for this type, so its word stays 0 and its name goes on the
  // unresolved list.
  EXPECT_EQ(ElfFixture::Get32(image + 60), 0u);
  EXPECT_EQ(loader.Object()->symtab[kept * 16 + 13], 5);
  EXPECT_EQ(Count("   RUNTIME_ALLOC::x\n"), 1u);
  loader.Unload();
  ASSERT_EQ(g_freed.size(), 1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(g_freed[0].first), word);
  EXPECT_EQ(g_freed[0].second, 68u);
  VORN::gRuntimeAllocTypes.Unregister("VORN::GeoPrimState");
}

// A render method stored in an object is checked before the library's
// constructor follows its words: the clean record is constructed; each
// word spoilt in turn refuses the whole object with one line and
// constructs nothing (the effect word is the one a changed byte of a
// figure model once set, which the constructor took for an effect).
TEST_F(LoaderTest, StoredRenderMethodsAreCheckedBeforeTheirConstructorRuns) {
  VORN::gConstructorTypes.Register("RenderMethod", VORN::FunctionAddress(Constructors::RenderMethodConstructor),
                                   VORN::FunctionAddress(Constructors::RenderMethodDestructor));
  VORN::gConstructorTypes.Register("Model", VORN::FunctionAddress(MethodBuild), VORN::FunctionAddress(MethodDestroy));
  const char* const kNames[] = {"Parameters", "World", "View", "Projection", "State", "Vertices", "Indices"};
  // Word indices in the data section. The record is words 0 to 12, the Pcode's size word is 13
  // with its code from 14, the name table is 21 to 27 and the text starts at 29.
  constexpr uint32_t kPcode = 14, kTable = 21, kStrings = 29;
  std::vector<uint32_t> words(kStrings, 0);
  const uint32_t pcode[] = {32, VORN::OpWord(69, 2), 1, VORN::OpWord(0, 1), VORN::OpWord(16, 1), 0, 0, 0};
  std::copy(std::begin(pcode), std::end(pcode), words.begin() + kPcode - 1);
  std::string text;
  std::vector<uint32_t> nameAt;
  for (const char* n : kNames) {
    // Names are byte offsets from the section's start: the first is 29 * 4 = 116, and after the 11
    // bytes of "Parameters" the next is 127.
    nameAt.push_back(kStrings * 4 + static_cast<uint32_t>(text.size()));
    text += n;
    text += '\0';
  }
  const uint32_t methodName = kStrings * 4 + static_cast<uint32_t>(text.size());
  text += "lit";
  text += '\0';
  while (text.size() % 4) text += '\0';
  for (size_t i = 0; i < text.size(); i += 4) words.push_back(ElfFixture::Get32(reinterpret_cast<const uint8_t*>(&text[i])));
  words[0] = kPcode * 4;
  words[5] = kTable * 4;
  words[6] = 1;           // no static streams
  words[10] = 0xFFFFFFFF;  // no technique variable
  words[11] = methodName;
  for (size_t i = 0; i < std::size(kNames); ++i) words[kTable + i] = nameAt[i];
  ElfFixture f;
  const uint32_t data = f.Words(".data", words);
  // A symbol at offset 0: relocating an offset against it adds the section's address and turns the
  // offset into a pointer.
  const uint32_t base = f.Symbol("base", data, 0, 0);
  f.Symbol("__RenderMethod:::lit", data, 0, 52);
  f.Symbol("__Model:::model", data, kStrings * 4, 4);
  // Words 0, 5 and 11 of the record: Pcode, name table and the method's name. The zero words get
  // no relocation, so they stay null after loading.
  for (uint32_t at : {0u, 20u, 44u}) f.Rel(data, at, 2, base);
  for (size_t i = 0; i < std::size(kNames); ++i) f.Rel(data, (kTable + static_cast<uint32_t>(i)) * 4, 2, base);
  const std::vector<uint8_t> good = f.Build();
  {
    // A built render method keeps its loader in a 32-bit word: the loader
    // lies in a game heap, as the game's do.
    void* at = VORN::Alloc(static_cast<uint32_t>(sizeof(DynamicLoader)), "test loader");
    auto* loader = ::new (at) DynamicLoader(InHeap(good), static_cast<uint32_t>(good.size()));
    EXPECT_EQ(loader->Refusal(), nullptr) << g_printed;
    EXPECT_EQ(loader->DestructorCount(), 2u);
    EXPECT_EQ(g_calls, std::vector<std::string>{"+model"});
    loader->~DynamicLoader();
    VORN::Free(at, static_cast<uint32_t>(sizeof(DynamicLoader)));
  }
  struct Case {
    uint32_t word;  // of the data section (the record's first 13)
    uint32_t value;
    const char* why;
  };
  // Words 0, 5, 11 and the name table are relocated, so 0x100000 there becomes an address 1 MiB
  // past the section's start, beyond this small object.
  const Case kCases[] = {
      {3, 0x2400, "a run-time word is set"},  // the effect
      {1, 4, "a run-time word is set"},       // the Pcode-to-use table
      {4, 4, "a run-time word is set"},       // the list link
      {8, 4, "a run-time word is set"},       // the parent
      {12, 4, "a run-time word is set"},      // the loader
      {7, 1, "it claims to own its Pcode"},
      {10, 7, "its technique variable is not one of its variables"},
      {11, 0x100000, "its name is outside the object"},
      {5, 0x100000, "its variable names run outside the object"},
      {kTable + 2, 0x100000, "a variable name is outside the object"},
      {2, 0x100000, "its effect description is outside the object"},
      {9, 0x100000, "its stream block is outside the object"},
      {0, 0x100000, "its Pcode is outside the object"},
      {kPcode - 1, 4096, "its Pcode is outside the object"},  // its size word
  };
  for (const Case& c : kCases) {
    std::vector<uint8_t> bytes = good;
    ElfFixture::Set32(&bytes, 52 + c.word * 4, c.value);
    g_printed.clear();
    g_calls.clear();
    DynamicLoader loader(InHeap(bytes), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(loader.Refusal(), nullptr) << c.why;
    EXPECT_STREQ(loader.Refusal(), c.why);
    // The model in the same object is not built either: a refused method stops the whole object.
    EXPECT_EQ(loader.DestructorCount(), 0u) << c.why;
    EXPECT_TRUE(g_calls.empty()) << c.why;
    // The name printed comes from the symbol, so it is still 'lit' when the record's own name word
    // is the spoilt one.
    EXPECT_EQ(Count("dlopen: render method 'lit' refused ("), 1u) << g_printed;
  }
  VORN::gConstructorTypes.Unregister("RenderMethod");
  VORN::gConstructorTypes.Unregister("Model");
}

}  // namespace
