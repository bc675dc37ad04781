// The writer pinned byte by byte on small trees, read back through the
// game's RelocNode reader, and the text form's values and mistakes.
#include "tools/reloctree/reloctree.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/relocnode.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}

reloctree::Node FromText(const std::string& text, const std::string& base = "") {
  reloctree::Node root;
  std::string error;
  EXPECT_TRUE(reloctree::Parse(text, base, &root, &error)) << error;
  return root;
}

// A written tree copied below 2 GiB, as the game's heaps hold it.
class Loaded {
 public:
  explicit Loaded(const Bytes& bytes) : size_(bytes.size()) {
    block_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    std::memcpy(block_, bytes.data(), size_);
  }
  ~Loaded() { munmap(block_, size_); }
  RelocNode* Fixup() { return RelocNode::Fixup(static_cast<RelocNode*>(block_), 1, block_, size_); }
  const uint8_t* At(size_t offset) const { return static_cast<const uint8_t*>(block_) + offset; }

 private:
  void* block_;
  size_t size_;
};

const char kSmallTree[] =
    "# a root with a child node and an item\n"
    "node 'PART'\n"
    "  item 'DA' int32 7\n"
    "  node 'WRLD'\n"
    "    item 1 bytes aa bb\n"
    "  end\n"
    "end\n";

TEST(RelocTreeWriter, SmallTreeByteByByte) {
  const Bytes expected = [] {
    Bytes b = Words({
        0x50415254, 0x22, 1, 1,         // root: 1 child (flags >> 5), 1 item, array one record on
        0x57524C44, 0x02, 1, 2,         // child at 16: its array two records on (at 48)
        0x44410000, 0x02, 4, 64 - 32,   // "DA": 4 bytes of data at 64
        0x00000001, 0x02, 2, 68 - 48,   // item 1: 2 bytes at 68
        7,                              // "DA"'s int32
    });
    b.insert(b.end(), {0xaa, 0xbb, 0, 0});  // padded to 4
    return b;
  }();
  EXPECT_EQ(reloctree::Write(FromText(kSmallTree)), expected);
}

TEST(RelocTreeWriter, EmptyNodesHaveNoArray) {
  EXPECT_EQ(reloctree::Write(FromText("node 5 end")), Words({5, 0x02, 0, 0}));
  // A child with nothing keeps a zero link; the reader accepts it.
  const Bytes bytes = reloctree::Write(FromText("node 1 node 2 end end"));
  EXPECT_EQ(bytes, Words({1, 0x22, 0, 1, 2, 0x02, 0, 0}));
  Loaded loaded(bytes);
  ASSERT_NE(loaded.Fixup(), nullptr);
}

TEST(RelocTreeWriter, SortedOnRequestAndFoundByTheReader) {
  const char text[] =
      "node 9 sorted\n"
      "  item 3 int32 30\n"
      "  item 1 int32 10\n"
      "  item 2 int32 20\n"
      "  item 1 int32 11\n"  // an equal id keeps its written order
      "  node 'B' end\n"
      "  node 'A' item 4 int32 40 end\n"
      "end\n";
  const Bytes bytes = reloctree::Write(FromText(text));
  // Children 'A' then 'B', then items 1, 1, 2, 3; both sorted bits.
  EXPECT_EQ(Words({9, 0x02 | 0x08 | 0x10 | (2u << 5), 4, 1}), Bytes(bytes.begin(), bytes.begin() + 16));
  EXPECT_EQ(Words({0x41000000}), Bytes(bytes.begin() + 16, bytes.begin() + 20));
  EXPECT_EQ(Words({0x42000000}), Bytes(bytes.begin() + 32, bytes.begin() + 36));

  Loaded loaded(bytes);
  RelocNode* root = loaded.Fixup();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->flags & RelocNode::kRelative, 0u);  // links are addresses now
  const struct {
    uint32_t id;
    int32_t value;
  } cases[] = {{1, 10}, {2, 20}, {3, 30}};
  for (const auto& c : cases) {
    RelocItem* item = RelocNode::FindItem(root, c.id);
    ASSERT_NE(item, RelocNode::Items(root) + root->itemcount) << c.id;
    int32_t v;
    std::memcpy(&v, RelocItem::Data(item), 4);
    EXPECT_EQ(v, c.value) << c.id;
  }
  EXPECT_EQ(RelocNode::FindItem(root, 7), RelocNode::Items(root) + root->itemcount);
  RelocNode* a = RelocNode::FindChild(root, reloctree::IdFromChars("A"));
  ASSERT_EQ(a, RelocNode::Children(root));
  int32_t v;
  std::memcpy(&v, RelocItem::Data(RelocNode::FindItem(a, 4)), 4);
  EXPECT_EQ(v, 40);
}

TEST(RelocTreeWriter, TypedValues) {
  char dir[] = "/tmp/reloctree_test_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string blob = std::string(dir) + "/blob.bin";
  std::ofstream(blob, std::ios::binary) << "xyz";
  const char text[] =
      "node 1 item 2\n"
      "  int32 -1 0x10 4294967295\n"
      "  float 1.5 -2\n"
      "  string \"ab\" \"q\\\"\\n\"\n"
      "  zeros 2\n"
      "  bytes ff 0\n"
      "  file \"blob.bin\"\n"
      "end\n";
  const reloctree::Node root = FromText(text, dir);
  ASSERT_EQ(root.items.size(), 1u);
  Bytes expected = Words({0xFFFFFFFF, 0x10, 0xFFFFFFFF, 0x3FC00000, 0xC0000000});
  expected.insert(expected.end(), {'a', 'b', 0, 'q', '"', '\n', 0, 0, 0, 0xff, 0, 'x', 'y', 'z'});
  EXPECT_EQ(root.items[0].data, expected);
  std::remove(blob.c_str());
  rmdir(dir);
  EXPECT_EQ(reloctree::IdFromChars("PART"), 0x50415254u);
  EXPECT_EQ(reloctree::IdFromChars("DA"), 0x44410000u);
}

TEST(RelocTreeWriter, MistakesNameTheirLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"item 1 end", "line 1: an item outside any node"},
      {"end", "without a node"},
      {"node 1", "node without \"end\""},
      {"", "no node"},
      {"node 1 end node 2 end", "a second root"},
      {"node 'ABCDE' end", "1 to 4 characters"},
      {"node -1 end", "expected an id"},
      {"node 1 int32 5 end", "int32 outside an item"},
      {"node 1 item 2 7 end", "unexpected \"7\""},
      {"node 1\n\nitem 2 int32 q\nend", "line 3: not a 32-bit integer"},
      {"node 1 item 2 int32 0x100000000 end", "not a 32-bit integer"},
      {"node 1 item 2 float nan end", "not a finite float"},
      {"node 1 item 2 bytes 100 end", "not a hex byte"},
      {"node 1 item 2 string abc end", "quoted"},
      {"node 1 item 2 string \"abc\nend", "unfinished quote"},
      {"node 1 item 2 zeros -1 end", "not a zero count"},
      {"node 1 item 2 file \"/nonexistent/x\" end", "cannot read file"},
  };
  for (const auto& c : cases) {
    reloctree::Node root;
    std::string error;
    EXPECT_FALSE(reloctree::Parse(c.text, "", &root, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(RelocTreeDump, PrintsTheTextFormThroughTheReader) {
  const Bytes bytes = reloctree::Write(FromText(kSmallTree));
  std::string out, error;
  ASSERT_TRUE(reloctree::Dump(bytes.data(), bytes.size(), &out, &error)) << error;
  EXPECT_EQ(out,
            "node 'PART'\n"
            "  node 'WRLD'\n"
            "    item 0x00000001\n"
            "      bytes aa bb\n"
            "  end\n"
            "  item 'DA'\n"
            "    bytes 07 00 00 00\n"
            "end\n");
  // The printed form writes the same file again.
  EXPECT_EQ(reloctree::Write(FromText(out)), bytes);
}

TEST(RelocTreeDump, RefusesWhatTheReaderRefuses) {
  const Bytes bytes = reloctree::Write(FromText(kSmallTree));
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"shorter than a record", Bytes(bytes.begin(), bytes.begin() + 12)},
      {"array cut off", Bytes(bytes.begin(), bytes.begin() + 32)},
      {"item link past the end", [&] {
         Bytes b = bytes;
         b[44 + 1] = 0x10;  // "DA"'s data link 0x1020 bytes on
         return b;
       }()},
      {"child link backwards", [&] {
         Bytes b = bytes;
         b[28] = 0xFE;
         b[29] = 0xFF;
         b[30] = 0xFF;
         b[31] = 0xFF;  // two records back: before the file
         return b;
       }()},
  };
  for (const auto& c : cases) {
    std::string out, error;
    EXPECT_FALSE(reloctree::Dump(c.data.data(), c.data.size(), &out, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace
