#include "anim/vornanim/eval/templates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "anim/vornanim/tests/record_bytes.h"
#include "vorn/data/alloc.h"
#include "vorn/data/interned.h"

namespace {

using animtest::Bytes;
using animtest::Word;

struct Layout {
  uint32_t size;
  uint16_t childOffset, copied, fillSize, fillCount;
  std::vector<uint16_t> strings, selves, childSlots;
};

// Writes a template with a layout block at `at`; returns its end (4-aligned
// relative offsets: the block starts 16-aligned).
size_t WriteTemplate(Bytes& b, size_t at, const Layout& l, const uint8_t* image, uint16_t flags = 1) {
  b.U16(at, flags);
  b.U16(at + 2, static_cast<uint32_t>(l.childSlots.size()));
  b.U32(at + 4, Word(image));
  b.U32(at + 8, l.size);
  b.U16(at + 12, l.childOffset);
  b.U16(at + 14, l.copied);
  b.U16(at + 16, l.fillSize);
  b.U16(at + 18, l.fillCount);
  b.U16(at + 20, static_cast<uint32_t>(l.strings.size()));
  b.U16(at + 22, static_cast<uint32_t>(l.selves.size()));
  const size_t first = l.strings.size() + l.selves.size();
  b.U16(at + 24, static_cast<uint32_t>(first));
  b.U16(at + 26, 0);
  size_t i = at + 28;
  for (auto* list : {&l.strings, &l.selves, &l.childSlots})
    for (uint16_t o : *list) {
      b.U16(i, o);
      i += 2;
    }
  return (i + 3) & ~size_t{3};
}

// A parent of 64 bytes with two children of 16: the parent copies 16 image
// bytes, fills two 4-byte elements, holds a string and a self pointer and
// points at both children; child A holds a string, child B a byte fill and a
// self pointer.
struct Nested {
  static constexpr size_t kImage = 256;  // the default images share the block
  Bytes block;
  VORN::String alpha{"template alpha"}, beta{"template beta"};
  size_t childA = 0, childB = 0;

  explicit Nested() {
    block.Grow(0, 512);
    for (int k = 0; k < 16; ++k) block.U8(kImage + k, 0xA0 + k);
    block.U32(kImage + 16, 0x11223344);  // the fill element
    block.U32(kImage + 24, alpha.Word());
    block.U32(kImage + 40, beta.Word());  // child A's image lies at 32
    block.U8(kImage + 48 + 8, 0x5A);      // child B's fill byte (copies 8)
    const uint8_t* img = block.P() + kImage;
    size_t at = WriteTemplate(block, 0, {64, 32, 16, 4, 2, {24}, {28}, {8, 0xFFFF}}, img);
    childA = at;
    at = WriteTemplate(block, at, {16, 0, 8, 0, 0, {8}, {}, {}}, img + 32);
    childB = at;
    WriteTemplate(block, at, {16, 0, 8, 1, 4, {}, {12}, {}}, img + 48);
  }
  VornAnim::RecordBytes Record() const { return block.Record(); }
};

TEST(DataTemplates, ANestedTemplateConstructsAndDestroysWithStringCountsRestored) {
  Nested t;
  ASSERT_EQ(VornAnim::CheckTemplate(t.Record()), nullptr);
  const auto sz = VornAnim::GetInstanceSize(t.block.P());
  ASSERT_TRUE(sz.hasLayout);
  ASSERT_EQ(sz.size, 64u);
  const int32_t alphaRefs = t.alpha.RefCount(), betaRefs = t.beta.RefCount();

  auto* inst = static_cast<uint8_t*>(VornCore::Alloc(64, 16, "test", 0));
  ASSERT_NE(inst, nullptr);
  std::memset(inst, 0xEE, 64);
  ASSERT_TRUE(VornAnim::ConstructInstance(t.block.P(), inst));
  auto word = [&](size_t at) {
    uint32_t w;
    std::memcpy(&w, inst + at, 4);
    return w;
  };
  EXPECT_EQ(word(0), 0xA3A2A1A0u);  // copied over the cleared word
  EXPECT_EQ(word(4), Word(t.block.P()));  // the template
  EXPECT_EQ(inst[15], 0xAF);
  EXPECT_EQ(word(8), Word(inst + 32));  // child A's pointer slot
  EXPECT_EQ(word(16), 0x11223344u);
  EXPECT_EQ(word(20), 0x11223344u);
  EXPECT_EQ(word(24), t.alpha.Word());
  EXPECT_EQ(word(28), Word(inst + 28));
  // Child A at 32: its copy and string; child B at 48: its byte fill and
  // self pointer.
  EXPECT_EQ(word(32 + 4), Word(t.block.P() + t.childA));
  EXPECT_EQ(word(32 + 8), t.beta.Word());
  EXPECT_EQ(word(48 + 4), Word(t.block.P() + t.childB));
  EXPECT_EQ(inst[48 + 8], 0x5A);
  EXPECT_EQ(inst[48 + 11], 0x5A);
  EXPECT_EQ(word(48 + 12), Word(inst + 60));
  EXPECT_EQ(t.alpha.RefCount(), alphaRefs + 1);
  EXPECT_EQ(t.beta.RefCount(), betaRefs + 1);

  const int32_t inUse = VornCore::GetBytesInUse();
  VornAnim::DestroyAndFree(inst);
  EXPECT_EQ(t.alpha.RefCount(), alphaRefs);
  EXPECT_EQ(t.beta.RefCount(), betaRefs);
  EXPECT_EQ(VornCore::GetBytesInUse(), inUse - 64);
}

TEST(DataTemplates, BindingListAndExtraData) {
  Bytes b;
  b.Grow(0, 256);
  b.U16(0, 2 | 4);  // no layout: 4 fixed bytes
  b.U32(4, 3);
  for (uint32_t i = 0; i < 3; ++i) {
    b.U32(8 + 8 * i, 100 + i);
    b.U32(12 + 8 * i, 200 + i);
  }
  b.U32(32, 6);  // 16-aligned after the list (the block starts 16-aligned)
  ASSERT_EQ(reinterpret_cast<uintptr_t>(b.P()) % 16, 0u);
  ASSERT_EQ(VornAnim::CheckTemplate(b.Record()), nullptr);
  EXPECT_FALSE(VornAnim::GetInstanceSize(b.P()).hasLayout);
  uint32_t extra = 0;
  EXPECT_EQ(VornAnim::ExtraData(b.P(), &extra), b.P() + 36);
  EXPECT_EQ(extra, 6u);
  VornAnim::MoveBindingToFront(b.data.data(), 2);
  const uint32_t want[3][2] = {{102, 202}, {100, 200}, {101, 201}};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(VornAnim::BindingName(b.P(), i), want[i][0]);
    EXPECT_EQ(VornAnim::BindingEntry(b.P(), i), want[i][1]);
  }
}

TEST(DataTemplates, MalformedTemplatesAreRefused) {
  struct Case {
    const char* name;
    std::function<void(Nested&)> spoil;
  } cases[] = {
      {"string slot past the instance", [](Nested& t) { t.block.U16(28, 62); }},
      {"child slot past the instance", [](Nested& t) { t.block.U16(32, 64); }},
      {"copy past the instance", [](Nested& t) { t.block.U16(14, 60); }},
      {"children past the parent", [](Nested& t) { t.block.U16(12, 40); }},
      {"child count past the block", [](Nested& t) { t.block.U16(2, 200); }},
      {"image outside the block", [](Nested& t) { t.block.U32(4, 16); }},
      {"instance too small", [](Nested& t) { t.block.U32(8, 4); }},
      {"self pointer over the string slot", [](Nested& t) { t.block.U16(30, 24); }},
      {"string slot inside a child", [](Nested& t) { t.block.U16(28, 40); }},
      {"string slot on the template word", [](Nested& t) { t.block.U16(28, 4); }},
      {"string slot across the template word", [](Nested& t) { t.block.U16(28, 1); }},
      {"binding list past the block", [](Nested& t) {
         t.block.U16(0, 3);
         t.block.U32(36, 1000);
       }},
  };
  for (const Case& c : cases) {
    Nested t;
    c.spoil(t);
    EXPECT_NE(VornAnim::CheckTemplate(t.Record()), nullptr) << c.name;
  }
}

}  // namespace
