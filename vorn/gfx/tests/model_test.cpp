// Models' data kernels and lookups on records built by hand: the morph
// accumulation kernels, morph targets over the stream directory, the
// restore of unmorphed data, prelit colours, bit arrays, name prefixes,
// texture marking and the construction check's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vorn/gfx/memory.h"
#include "vorn/gfx/model.h"
#include "vorn/gfx/pcode.h"
#include "vorn/gfx/rendermethod.h"

namespace {

// Words on the game heap (below 2 GiB), handed out in order; addresses of
// what it holds fit the model's 32-bit words.
class Arena {
 public:
  // The trailing () zeroes the block. The tests lean on that: end words, the model's null pointers
  // and fields they never set all read 0.
  Arena() : words_(new uint32_t[kWords]()) {}
  ~Arena() { delete[] words_; }
  // Counts in words, not bytes, and moves one mark forward: nothing is given back until the whole
  // arena is deleted. Passing the 4096 words fails the test.
  uint32_t* Take(size_t n) {
    uint32_t* at = words_ + used_;
    used_ += n;
    EXPECT_LE(used_, kWords);
    return at;
  }
  uint32_t Text(const char* s) {
    // Dividing and adding one leaves room for the terminator whatever the length: "body" has 4
    // characters and gets 2 words for its 5 bytes, "kit" fills exactly 1.
    const size_t n = std::strlen(s) / 4 + 1;
    uint32_t* at = Take(n);
    std::memcpy(at, s, std::strlen(s) + 1);
    return Word(at);
  }
  static uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
  const uint8_t* Begin() const { return reinterpret_cast<const uint8_t*>(words_); }
  uint32_t Bytes() const { return static_cast<uint32_t>(kWords * 4); }

 private:
  static constexpr size_t kWords = 4096;
  uint32_t* words_;
  size_t used_ = 0;
};

uint32_t W(float f) {
  uint32_t w;
  // Copying the bytes keeps the exact pattern without breaking the aliasing rules, so the expected
  // floats can sit in the same uint32_t column as the integer cases and be compared bit for bit.
  std::memcpy(&w, &f, 4);
  return w;
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The heap must be in place before the arena allocates its words: their addresses are stored
    // in 32-bit words, and Word would cut off the upper half of a higher address.
    ASSERT_TRUE(VORN::UseGameHeap(16u << 20));
    arena_ = new Arena;
    // The model is laid over zeroed arena words without a constructor, so it lies inside the range
    // handed to Model::Check and starts with null tables and zero counts. The frame count has to
    // be set by hand, since the check refuses 0.
    model_ = reinterpret_cast<VORN::Model*>(arena_->Take(sizeof(VORN::Model) / 4));
    model_->matrix.SetIdentity();
    model_->dataFrames = 1;
  }
  // The model goes with the arena's words and must not be deleted by itself.
  void TearDown() override { delete arena_; }

  Arena* arena_ = nullptr;
  VORN::Model* model_ = nullptr;
};

TEST(MorphKernels, ProductsTruncateAndSumsWrapAtTheElementWidth) {
  struct Case {
    const char* what;
    int kind;  // 1 bytes, 2 shorts, 0 floats
    uint32_t before;
    float weight;
    int delta;
    uint32_t after;
  };
  // The products are cut toward zero before the sum: 0.5 x -3 = -1.5 becomes -1, so 10 goes to 9,
  // where rounding down would give 8. The sum then keeps the element's width: 100 + 200 = 300, and
  // 300 - 256 = 44. The float row has exact values, so its bits can be compared.
  const Case cases[] = {
      {"8-bit 0xFF + 1 wraps", 1, 0xFF, 1.0f, 1, 0x00},
      {"8-bit 0.5 x -3 adds -1", 1, 10, 0.5f, -3, 9},
      {"8-bit 0.9 x 1 adds 0", 1, 10, 0.9f, 1, 10},
      {"8-bit 2 x 100 wraps", 1, 100, 2.0f, 100, 44},
      {"16-bit 0xFFFF + 1 wraps", 2, 0xFFFF, 1.0f, 1, 0},
      {"16-bit 0.5 x -3 adds -1", 2, 1000, 0.5f, -3, 999},
      {"float 1.5 + 0.5 x 2", 0, W(1.5f), 0.5f, 2, W(2.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t dst[8] = {};
    if (c.kind == 1) {
      dst[0] = static_cast<uint8_t>(c.before);
      const int8_t d = static_cast<int8_t>(c.delta);
      VORN::MorphAddBytes(dst, &d, 1, 1, 1, c.weight, 0, 1);
      EXPECT_EQ(dst[0], c.after);
    } else if (c.kind == 2) {
      const uint16_t b = static_cast<uint16_t>(c.before);
      std::memcpy(dst, &b, 2);
      const int16_t d = static_cast<int16_t>(c.delta);
      VORN::MorphAddShorts(dst, &d, 1, 1, 2, c.weight, 0, 2);
      uint16_t a;
      std::memcpy(&a, dst, 2);
      EXPECT_EQ(a, c.after);
    } else {
      std::memcpy(dst, &c.before, 4);
      const float d = static_cast<float>(c.delta);
      VORN::MorphAddFloats(dst, &d, 1, 1, 4, c.weight, 0, 4);
      uint32_t a;
      std::memcpy(&a, dst, 4);
      EXPECT_EQ(a, c.after);
    }
  }
}

// One stream group "body" (ids 3 and 7, 4 vertices of 16 bytes) and a morph
// set built by the test.
struct MorphFixture {
  uint32_t* frames[2];
  uint32_t* set;
};

MorphFixture BuildMorphs(Arena* a, VORN::Model* m, const std::vector<std::vector<uint32_t>>& targets,
                         uint32_t weightCount, const float* weights) {
  // Lays out a stream directory, the weights and a morph set in the arena and hooks the directory
  // and the set into the model. The frames and the set are returned so that a test can look at the
  // vertices or spoil single words afterwards.
  MorphFixture f{};
  for (int s = 0; s < 2; ++s) f.frames[s] = a->Take(4 * 4 + 1);  // 4 vertices of 4 words, a dirty word
  // Twelve words: one in front, the group's name and stream count, four for each of the two
  // streams, and the closing 0 at index 11.
  uint32_t* directory = a->Take(1 + 2 + 2 * 4 + 1);
  directory[0] = 0;
  directory[1] = a->Text("body");
  directory[2] = 2;
  const uint32_t ids[2] = {3, 7};
  for (int s = 0; s < 2; ++s) {
    uint32_t* r = directory + 3 + 4 * s;
    r[0] = ids[s];
    // The low half is the vertex count; the high half is the stride shifted left by one, with its
    // lowest bit clear. For 4 vertices of 16 bytes that is 0x00200004.
    r[1] = 4u | (16u << 1) << 16;
    // One frame's vertex data, 4 x 16 bytes, without the dirty word behind it.
    r[2] = 64;
    r[3] = Arena::Word(f.frames[s]);
  }
  directory[11] = 0;
  uint32_t* w = a->Take(weightCount);
  std::memcpy(w, weights, 4 * weightCount);
  // Five header words come before the targets: the size, a word left 0, the weights' address,
  // their count and the target count.
  size_t words = 5;
  for (const auto& t : targets) words += t.size();
  f.set = a->Take(words);
  // The size is in bytes and covers the header too.
  f.set[0] = static_cast<uint32_t>(words * 4);
  f.set[2] = Arena::Word(w);
  f.set[3] = weightCount;
  f.set[4] = static_cast<uint32_t>(targets.size());
  size_t at = 5;
  // Targets follow one another without padding or an index, so a reader finds the next one only by
  // stepping through the counts of the one before.
  for (const auto& t : targets) {
    std::memcpy(f.set + at, t.data(), 4 * t.size());
    at += t.size();
  }
  m->streams = Ptr32<uint32_t>(directory);
  m->morphSet = Ptr32<uint32_t>(f.set);
  return f;
}

// A target of one channel of the given blocks; the name word is filled in.
std::vector<uint32_t> Target(uint32_t name, uint32_t weight, const std::vector<std::vector<uint32_t>>& blocks) {
  // Name, channel count, weight index and block count. For the first target of a set these are
  // words 5 to 8, which puts its first block at word 9.
  std::vector<uint32_t> t{name, 1, weight, static_cast<uint32_t>(blocks.size())};
  for (const auto& b : blocks) t.insert(t.end(), b.begin(), b.end());
  return t;
}

// An 8-bit block: 12 bytes for 4 vertices of 3 components at byte offset 4.
std::vector<uint32_t> ByteBlock(uint32_t vertices, uint32_t id, uint8_t delta) {
  const uint32_t n = 12;
  // The head word packs the delta bytes in the low bits, the type from bit 28 (1 for bytes) and
  // the components a vertex from bit 30, here 0xD000000C. The vertex count, the byte offset within
  // a vertex and the stream id follow.
  std::vector<uint32_t> b{n | 1u << 28 | 3u << 30, vertices, 4, id};
  // The last shift is made unsigned because a delta of 0x80 or more, promoted to int, would run
  // into the sign bit.
  uint32_t packed = delta | delta << 8 | delta << 16 | static_cast<uint32_t>(delta) << 24;
  // Deltas fill whole words, so the byte count is rounded up: 12 bytes take 3 words.
  for (uint32_t i = 0; i < (n + 3) / 4; ++i) b.push_back(packed);
  return b;
}

TEST_F(ModelTest, MorphTargetsChangeTheNamedStreamsOnly) {
  const uint32_t body = arena_->Text("body"), missing = arena_->Text("nobody");
  // The second target uses weight 1, so its deltas of 1 add 2. Reading weight 0 instead would
  // leave 1 in the vertices.
  const float weights[2] = {1.0f, 2.0f};
  // An unknown group, then a target whose first block's vertex count is
  // wrong (skipped) and whose second changes stream 7.
  MorphFixture f = BuildMorphs(arena_, model_,
                               {Target(missing, 0, {ByteBlock(4, 3, 1)}),
                                Target(body, 1, {ByteBlock(5, 3, 1), ByteBlock(4, 7, 1)})},
                               2, weights);
  model_->ApplyMorphs();
  const auto* s3 = reinterpret_cast<const uint8_t*>(f.frames[0]);
  const auto* s7 = reinterpret_cast<const uint8_t*>(f.frames[1]);
  for (int b = 0; b < 64; ++b) EXPECT_EQ(s3[b], 0) << "stream 3 byte " << b;
  EXPECT_EQ(f.frames[0][16], 0u) << "stream 3 not marked";
  // 3 bytes of each of the 4 vertices from byte 4, + 2 x 1; 3 delta bytes a
  // vertex (the deltas are all 1, so only the count and place show).
  for (int v = 0; v < 4; ++v) {
    for (int b = 0; b < 16; ++b) {
      EXPECT_EQ(s7[16 * v + b], (b >= 4 && b < 7) ? 2 : 0) << "vertex " << v << " byte " << b;
    }
  }
  EXPECT_EQ(f.frames[1][16] & 1u, 1u);
}

TEST_F(ModelTest, BlocksAreSteppedByTheirWholeWordsAndType3OnlyMarks) {
  const uint32_t body = arena_->Text("body");
  const float weights[1] = {1.0f};
  // 13 bytes of deltas take 4 words; the block after them still applies.
  std::vector<uint32_t> odd{13u | 1u << 28 | 1u << 30, 4, 0, 3, 0x01010101u, 0x01010101u, 0x01010101u, 0x01u};
  // Type 3 carries a word of 0xFF bytes, which would show in stream 7 if they were added like the
  // deltas of the other types.
  std::vector<uint32_t> marks{4u | 3u << 28, 4, 0, 7, 0xFFFFFFFFu};
  // The second block is found only if the first is stepped over by 4 header and 4 delta words.
  // Taking 13 / 4 = 3 delta words would land on the leftover word 0x01 and read it as a block
  // head.
  MorphFixture f = BuildMorphs(arena_, model_, {Target(body, 0, {odd, marks})}, 1, weights);
  model_->ApplyMorphs();
  const auto* s3 = reinterpret_cast<const uint8_t*>(f.frames[0]);
  // One component a vertex, rows of 13 / 4 = 3 delta bytes.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(s3[16 * v], 1) << v;
  // With one component, the byte next to the changed one must stay as it was.
  EXPECT_EQ(s3[1], 0);
  for (int w = 0; w < 16; ++w) EXPECT_EQ(f.frames[1][w], 0u);
  EXPECT_EQ(f.frames[1][16], 1u) << "type 3 marks the frame";
}

TEST_F(ModelTest, ClearMorphRestoresEachFramesCopy) {
  // Original data, then two frames of a second-copy record.
  uint32_t* data = arena_->Take(12);
  for (int i = 0; i < 4; ++i) data[i] = 100 + i;
  for (int i = 4; i < 12; ++i) data[i] = 7;
  uint32_t* table = arena_->Take(1 + 4 + 1 + 1 + 4 + 1);
  table[0] = 1;
  table[1] = 4u | ((4u << 1) | 1u) << 16;  // 4 elements of 4 bytes, a copy per frame
  table[2] = 16;
  // The record gives the address of frame 0's copy and nothing points at the original, which lies
  // directly in front of it.
  table[3] = Arena::Word(data + 4);
  table[5] = 0;
  model_->morphTable = Ptr32<uint32_t>(table);
  model_->dataFrames = 2;
  // With frame 1 current the restore goes to data + 4 + 1 x 4 words, that is data + 8. Frame 0
  // keeps its 7s, which shows that a restore is confined to the current frame.
  model_->currentFrame = 1;
  model_->ClearMorph();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(data[4 + i], 7u) << "frame 0 untouched";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(data[8 + i], 100u + i) << "frame 1 restored";
}

TEST(Prelight, DirectionalLightsAndAmbientGiveTheColour) {
  struct Case {
    const char* what;
    uint32_t colour;
    float normal[3];
    float direction[3];  // light 0; lights 1 and 2 black
    float ambient[4];    // r, g, b, a
    uint32_t want;
  };
  // In the second row the light meets the normal at -1, which counts as 0. Ambient is added as a
  // colour of its own, not scaled by the vertex's 0x80: 0.25 gives 0x40 and 0.5 gives 0x80. In the
  // third row red comes to 0.5 + 0.75 = 1.25 and stops at 0xFF, while green and blue stay at half,
  // 0x80.
  const Case cases[] = {
      {"full light along the normal", 0xFF808080u, {0, 1, 0}, {0, 1, 0}, {0, 0, 0, 0}, 0xFF808080u},
      {"light from behind: ambient only", 0xFF808080u, {0, 1, 0}, {0, -1, 0}, {0.25f, 0.5f, 0, 0}, 0xFF408000u},
      {"half light plus ambient, capped", 0xFFFFFFFFu, {0, 1, 0}, {0, 0.5f, 0}, {0.75f, 0, 0, 0}, 0xFFFF8080u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float lighting[28] = {};
    // A direction is spread over the rows: x, y and z of light 0 are floats 0, 4 and 8. Its colour
    // is floats 12 to 15 and ambient is floats 24 to 27.
    lighting[0] = c.direction[0], lighting[4] = c.direction[1], lighting[8] = c.direction[2];
    lighting[12] = lighting[13] = lighting[14] = lighting[15] = 1.0f;
    std::memcpy(lighting + 24, c.ambient, sizeof c.ambient);
    uint32_t out = 0;
    VORN::PrelightVertex(c.normal, &c.colour, &out, lighting);
    EXPECT_EQ(out, c.want) << std::hex << out;
  }
}

TEST(Prelight, TheFormatPlacesNormalAndColour) {
  float lighting[28] = {};
  lighting[4] = 0.5f;  // light 0 along +y at half strength, white
  lighting[12] = lighting[13] = lighting[14] = lighting[15] = 1;
  struct Case {
    uint32_t format;
    uint32_t normalAt, colourAt;  // 0: nothing lit
  };
  // 0x56 has one more word than 0x52 in front of the normal, which moves both normal and colour by
  // 4 bytes. 0x44 has no normal, so there is nothing to light by.
  const Case cases[] = {{0x52, 12, 24}, {0x56, 16, 28}, {0x44, 0, 0}};
  for (const Case& c : cases) {
    // Two vertices, so that a wrong step from the first to the second would show.
    uint8_t v[2][32] = {};
    const float up[3] = {0, 1, 0};
    for (auto& vertex : v) {
      if (c.normalAt) std::memcpy(vertex + c.normalAt, up, 12);
      const uint32_t colour = 0x80402010u;
      std::memcpy(vertex + (c.colourAt ? c.colourAt : 24), &colour, 4);
    }
    uint8_t out[2][32];
    // The output starts as a copy of the input, so bytes the call leaves alone compare equal
    // below.
    std::memcpy(out, v, sizeof v);
    VORN::PrelightVertices(v[0], out[0], 2, 32, c.format, lighting);
    for (int i = 0; i < 2; ++i) {
      uint32_t lit;
      std::memcpy(&lit, out[i] + (c.colourAt ? c.colourAt : 24), 4);
      // Lit: alpha 1 x 0x80, colours halved; other formats keep the colour.
      EXPECT_EQ(lit, c.colourAt ? 0x80201008u : 0x80402010u) << std::hex << c.format;
      // For a lit format the comparison covers the bytes in front of the colour, for the unlit one
      // the whole 32-byte vertex.
      EXPECT_EQ(std::memcmp(out[i], v[i], c.colourAt ? c.colourAt : 32), 0) << "nothing else written";
    }
  }
}

TEST(BitArrays, SizeAndBits) {
  // The first two bytes hold the bit count, low byte first, and the bits follow from the lowest
  // up: 0x05 sets bits 0 and 2, 0x01 sets bit 8. Nine bits need two bytes, four with the count.
  const uint8_t nine[] = {9, 0, 0x05, 0x01};
  EXPECT_EQ(VORN::BitArray::ByteSize(nine), 4u);
  EXPECT_TRUE(VORN::BitArray::Test(nine, 0));
  EXPECT_FALSE(VORN::BitArray::Test(nine, 1));
  EXPECT_TRUE(VORN::BitArray::Test(nine, 2));
  EXPECT_TRUE(VORN::BitArray::Test(nine, 8));
  EXPECT_FALSE(VORN::BitArray::Test(nine, 9)) << "past the count";
  // A count of zero still takes its two bytes.
  const uint8_t none[] = {0, 0};
  EXPECT_EQ(VORN::BitArray::ByteSize(none), 2u);
}

TEST_F(ModelTest, PrefixesBoundTheirEntries) {
  const char* names[] = {"a1", "b1", "b2", "c1"};
  auto* table = reinterpret_cast<VORN::ModelName*>(arena_->Take(4 * 4));
  for (int i = 0; i < 4; ++i) table[i].name = Ptr32<const char>(reinterpret_cast<const char*>(arena_->Text(names[i])));
  model_->names = Ptr32<VORN::ModelName>(table);
  model_->nameCount = 4;
  // The two lookups give a half-open range: for "b" it starts at entry 1 and ends at entry 3, one
  // past "b2".
  EXPECT_EQ(model_->FindFirstWithPrefix("b"), &table[1]);
  EXPECT_EQ(model_->FindEndOfPrefix("b"), &table[3]);
  EXPECT_EQ(model_->FindFirstWithPrefix("c"), &table[3]);
  EXPECT_EQ(model_->FindEndOfPrefix("c"), model_->NamesEnd());
  // An absent prefix gives the table's end from both lookups, so a loop from first to end does not
  // run.
  EXPECT_EQ(model_->FindFirstWithPrefix("d"), model_->NamesEnd());
  EXPECT_EQ(model_->FindEndOfPrefix("d"), model_->NamesEnd());
  // The check wants the table sorted.
  EXPECT_EQ(VORN::Model::Check(model_, arena_->Begin(), arena_->Bytes()), nullptr);
  // The order becomes b1, a1, b2, c1. The prefix lookups depend on equal prefixes standing
  // together, which is what the sorting provides.
  std::swap(table[0], table[1]);
  EXPECT_STREQ(VORN::Model::Check(model_, arena_->Begin(), arena_->Bytes()), "the name table is not sorted");
}

TEST_F(ModelTest, MarkTexturesFindsTheEntryOrTheEnd) {
  // Two entries: "kit" with two TARs (the second a copy per frame), "ball"
  // with one.
  uint32_t* tars = arena_->Take(12 * 4);
  // An entry is a name, a count, that many addresses and a bit array filled up to a whole word: 5
  // words for "kit" and 4 for "ball".
  uint32_t* table = arena_->Take(2 + 2 + 1 + 2 + 1 + 1);
  table[0] = arena_->Text("kit");
  table[1] = 2;
  table[2] = Arena::Word(tars);
  table[3] = Arena::Word(tars + 12);
  table[4] = 2u | 0x02u << 16;  // two bits: the second set
  table[5] = arena_->Text("ball");
  table[6] = 1;
  table[7] = Arena::Word(tars + 36);
  table[8] = 1u;
  model_->textureTable = Ptr32<uint32_t>(table);
  model_->textureCount = 2;
  model_->dataFrames = 2;
  model_->currentFrame = 1;
  const VORN::TextureEntry kit = model_->MarkTextures("kit");
  EXPECT_EQ(kit.count, 2u);
  // Frame 1 times the 12 words of one TAR, in bytes. The entry's bits tell which of its TARs the
  // offset is meant for.
  EXPECT_EQ(kit.frameOffset, 48u);
  EXPECT_FALSE(VORN::BitArray::Test(kit.bits, 0));
  EXPECT_TRUE(VORN::BitArray::Test(kit.bits, 1));
  // Reached by stepping over the 2 + 2 + 1 words of "kit"; a wrong entry length would miss it.
  const VORN::TextureEntry ball = model_->MarkTextures("ball");
  EXPECT_EQ(ball.tars[0].get(), reinterpret_cast<VORN::TAR*>(tars + 36));
  const VORN::TextureEntry end = model_->TextureTableEnd();
  EXPECT_EQ(end.at, table + 9);
  // A name that is not found comes back as the end position, so a caller has to compare with the
  // end before using the entry.
  EXPECT_FALSE(VORN::Model::TextureIteratorNotEqual(model_->MarkTextures("shirt"), end));
  EXPECT_TRUE(VORN::Model::TextureIteratorNotEqual(kit, end));
  // A name no entry has: nothing is rebound (no TAR here could be).
  model_->ReplaceTexture("shirt", nullptr);
  EXPECT_EQ(VORN::Model::Check(model_, arena_->Begin(), arena_->Bytes()), nullptr);
}

TEST_F(ModelTest, TheCheckRefusesWhatPointsOutside) {
  const uint32_t body = arena_->Text("body");
  const float weights[1] = {1.0f};
  MorphFixture f = BuildMorphs(arena_, model_, {Target(body, 0, {ByteBlock(4, 7, 1)})}, 1, weights);
  // One patch, whose word 1 is its destination; a case below spoils that word.
  uint32_t* patches = arena_->Take(3);
  patches[0] = 1;
  patches[1] = Arena::Word(f.frames[0]);
  patches[2] = 5;
  model_->patches = Ptr32<uint32_t>(patches);
  // A group name for the case whose group flags lie on the morph set.
  static uint32_t* groupName;
  groupName = arena_->Take(1);
  groupName[0] = body;
  const uint8_t* begin = arena_->Begin();
  const uint32_t bytes = arena_->Bytes();
  // The records must pass before any is spoiled, or a refusal below could come from something
  // else.
  ASSERT_EQ(VORN::Model::Check(model_, begin, bytes), nullptr);
  struct Case {
    const char* want;
    void (*spoil)(VORN::Model*, MorphFixture&);
    void (*mend)(VORN::Model*, MorphFixture&);
  };
  // The cases are plain function pointers, so their lambdas capture nothing and share values
  // through statics. One saved word is enough because a case is mended before the next one runs.
  static uint32_t saved;
  // The set is 16 words long: word 7 is the channel's weight index, 9 the block's head and 11 its
  // byte offset. At offset 4 the last vertex's deltas end at 48 + 4 + 3 = 55 of 64 bytes; at 60
  // they would end at 111. Word 10 of the directory is the frame address of stream 7.
  const Case cases[] = {
      {"bad data frame count", [](VORN::Model* m, MorphFixture&) { m->dataFrames = 0; },
       [](VORN::Model* m, MorphFixture&) { m->dataFrames = 1; }},
      {"current frame beyond the data frames", [](VORN::Model* m, MorphFixture&) { m->currentFrame = 1; },
       [](VORN::Model* m, MorphFixture&) { m->currentFrame = 0; }},
      {"a morph channel's weight index beyond the weights",
       [](VORN::Model*, MorphFixture& f) { f.set[7] = 1; }, [](VORN::Model*, MorphFixture& f) { f.set[7] = 0; }},
      {"a morph block's deltas run past the set",
       [](VORN::Model*, MorphFixture& f) { saved = f.set[9], f.set[9] = 400u | 1u << 28 | 3u << 30; },
       [](VORN::Model*, MorphFixture& f) { f.set[9] = saved; }},
      {"a morph block reaches past its stream's frame",
       [](VORN::Model*, MorphFixture& f) { f.set[11] = 60; }, [](VORN::Model*, MorphFixture& f) { f.set[11] = 4; }},
      {"the morph set's size runs past the data",
       [](VORN::Model*, MorphFixture& f) { saved = f.set[0], f.set[0] = 0x7FFFFFF0u; },
       [](VORN::Model*, MorphFixture& f) { f.set[0] = saved; }},
      {"a patch destination outside the data",
       [](VORN::Model* m, MorphFixture&) { saved = m->patches.get()[1], m->patches.get()[1] = 0x100u; },
       [](VORN::Model* m, MorphFixture&) { m->patches.get()[1] = saved; }},
      {"a stream's frames outside the data",
       [](VORN::Model* m, MorphFixture&) { saved = m->streams.get()[10], m->streams.get()[10] = 0x7FFFFF00u; },
       [](VORN::Model* m, MorphFixture&) { m->streams.get()[10] = saved; }},
      // Showing or hiding a part switches its group's flags: flags on the
      // morph set's block offset moved the block past its frame.
      {"a region the library writes overlaps the model's tables",
       [](VORN::Model* m, MorphFixture& f) {
         m->groupCount = 1;
         m->groupNames = Ptr32<Ptr32<const char>>(reinterpret_cast<Ptr32<const char>*>(groupName));
         // The group starts inside the arena, so its address alone gives no ground for refusal;
         // what it lies on does.
         m->groups = Ptr32<VORN::ModelGroup>(reinterpret_cast<VORN::ModelGroup*>(f.set + 11));
       },
       [](VORN::Model* m, MorphFixture&) {
         m->groupCount = 0;
         m->groupNames = Ptr32<Ptr32<const char>>();
         m->groups = Ptr32<VORN::ModelGroup>();
       }},
      {"children nest too deep (or in a cycle)",
       [](VORN::Model* m, MorphFixture&) { m->children[2] = Ptr32<VORN::Model>(m); },
       [](VORN::Model* m, MorphFixture&) { m->children[2] = Ptr32<VORN::Model>(); }},
  };
  // The second check proves that the mend undid the damage. It asserts, because anything left
  // behind would spoil the later cases as well.
  for (const Case& c : cases) {
    c.spoil(model_, f);
    const char* why = VORN::Model::Check(model_, begin, bytes);
    EXPECT_STREQ(why, c.want);
    c.mend(model_, f);
    ASSERT_EQ(VORN::Model::Check(model_, begin, bytes), nullptr) << "mended after: " << c.want;
  }
}

TEST_F(ModelTest, PrelightStopsAtAStreamWithoutNormalsAndKeepsWhatItLit) {
  // Two calls of methods whose section skins in software (op 75) over the
  // arena's vertices: the first has normals and colours, the second none.
  static const Ptr32<const char> kNames[] = {"Parameters", Ptr32<const char>()};
  // Two vertices of 32 bytes, with the normal at 12 and the colour at 24, and below them two of 16
  // bytes with the colour at 12.
  auto* lit = reinterpret_cast<uint8_t*>(arena_->Take(16));
  auto* flat = reinterpret_cast<uint8_t*>(arena_->Take(8));
  const float up[3] = {0, 1, 0};
  const uint32_t grey = 0xFF808080u;
  for (int v = 0; v < 2; ++v) {
    std::memcpy(lit + 32 * v + 12, up, 12);
    std::memcpy(lit + 32 * v + 24, &grey, 4);
    std::memcpy(flat + 16 * v + 12, &grey, 4);
  }
  VORN::RenderMethod* methods[2];
  for (int i = 0; i < 2; ++i) {
    uint32_t* b = arena_->Take(20);
    const uint32_t words[] = {VORN::OpWord(69, 2), 1, VORN::OpWord(0, 1), VORN::OpWord(75, 12), 0,
                              i == 0 ? 32u : 16u, i == 0 ? 0x52u : 0x42u, 0, 0,
                              Arena::Word(i == 0 ? lit : flat), 2, 1, 0, 0, 0, VORN::OpWord(16, 1), 0, 0};
    // The size word counts itself: 18 words of Pcode and one more make 76 bytes. The method is
    // given the address behind it.
    b[0] = (sizeof words / 4 + 1) * 4;
    std::memcpy(b + 1, words, sizeof words);
    methods[i] = new VORN::RenderMethod(b + 1, nullptr, nullptr, kNames, 1, "Prelit");
    // The method has to be prepared before its section is asked for below.
    VORN::RenderMethod::Prepare(methods[i], nullptr);
    ASSERT_NE(methods[i]->Section(0), nullptr);
  }
  // Three words for each geoprim, the first being its method. The call list refers to them by
  // address behind its two leading words.
  uint32_t* geoprims = arena_->Take(6);
  uint32_t* calls = arena_->Take(4);
  calls[0] = 2;
  calls[1] = 2;
  for (int i = 0; i < 2; ++i) {
    geoprims[3 * i] = Arena::Word(methods[i]);
    calls[2 + i] = Arena::Word(geoprims + 3 * i);
  }
  model_->calls = Ptr32<uint32_t>(calls);
  float lighting[28] = {};
  lighting[4] = 0.5f;
  lighting[12] = lighting[13] = lighting[14] = lighting[15] = 1;
  EXPECT_FALSE(model_->Prelight(lighting));
  uint32_t colour;
  // This is the second vertex of the first stream, so the stream was lit to its end: half of 0x80
  // is 0x40 and alpha keeps 0xFF. The failure at the next stream does not undo it.
  std::memcpy(&colour, lit + 32 + 24, 4);
  EXPECT_EQ(colour, 0xFF404040u) << "the first stream stays lit";
  std::memcpy(&colour, flat + 16 + 12, 4);
  EXPECT_EQ(colour, grey);
  // The methods point into the arena, so they are let go here, before TearDown deletes it. Their
  // blocks are arena words and are not deleted one by one.
  for (VORN::RenderMethod* m : methods) {
    VORN::RenderMethod::Release(m);
    VORN::RenderMethod::Unlist(m);
    delete m;
  }
}

}  // namespace
