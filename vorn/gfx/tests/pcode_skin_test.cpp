// The bone palette in its three code forms and software skinning.
#include "vorn/gfx/pcode_skin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "vorn/gfx/buffers.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/pcode.h"
#include "vorn/gfx/tests/pcode_ops_fixture.h"

namespace {

using VORN::ProcessorForm;
// The order matters: index 0 is the form the others are compared with, and the index is added to
// op 22 to get the matching soft palette op.
constexpr ProcessorForm kForms[] = {ProcessorForm::kX87, ProcessorForm::kSse, ProcessorForm::k3DNow};

// A weight word: the float's bits with its low byte the bone index.
uint32_t Weight(float w, uint32_t bone) {
  uint32_t bits;
  std::memcpy(&bits, &w, 4);
  // The index takes the lowest 8 bits of the mantissa, so it must stay below 256 and shifts the
  // weight by a few parts in 100,000 at most. Weight(0.25f, 1) is 0x3E800001.
  return (bits & ~0xFFu) | bone;
}
float WeightValue(uint32_t word) {
  float w;
  // The index bits are left in, so the reference works with the same slightly shifted weights as
  // the code under test.
  std::memcpy(&w, &word, 4);
  return w;
}

// Three distinct bone matrices and one record of each kind.
float g_bones[3 * 16];
// Four words a record, sorted by kind: three bones, then two, then one. kCounts gives the number
// of each kind in that order.
uint32_t g_records[3 * 4];
const uint32_t kCounts[3] = {1, 1, 1};

void FillPaletteCase() {
  for (int b = 0; b < 3; ++b) {
    // The 48 values run from -2.5 to 21 in steps of 0.5: all are exact floats and no two are
    // equal, so a mixed-up bone or element shows.
    for (int e = 0; e < 16; ++e) g_bones[b * 16 + e] = 0.5f * static_cast<float>(b * 16 + e + 1) - 3.0f;
  }
  const uint32_t records[] = {Weight(0.5f, 0), Weight(0.25f, 1), Weight(0.25f, 2), 0,
                              Weight(0.75f, 2), Weight(0.25f, 1), 0, 0,
                              Weight(1.0f, 1), 0, 0, 0};
  std::memcpy(g_records, records, sizeof records);
}

// The palette worked out in double precision, straight from the formulas.
void ReferencePalette(double out[3][16]) {
  for (int e = 0; e < 16; ++e) {
    out[0][e] = WeightValue(g_records[0]) * g_bones[e] + WeightValue(g_records[1]) * g_bones[16 + e] +
                WeightValue(g_records[2]) * g_bones[32 + e];
    out[1][e] = WeightValue(g_records[4]) * g_bones[32 + e] + WeightValue(g_records[5]) * g_bones[16 + e];
    // A 1-bone entry is the bone's matrix transposed and without its weight: element 1 comes from
    // element 4 of bone 1. The blended entries above keep the order of the bones.
    out[2][e] = g_bones[16 + (e % 4) * 4 + e / 4];
  }
}

TEST(BonePaletteTest, EntriesOfEachRecordKindAndTheFormsAgreeBitForBit) {
  FillPaletteCase();
  double expected[3][16];
  ReferencePalette(expected);
  float built[3][3 * 16], soft[3][3 * 16];
  for (int f = 0; f < 3; ++f) {
    VORN::Skin::BuildPalette(kForms[f], g_records, kCounts, g_bones, 3);
    // The palette is one shared store that the next build overwrites, so it is copied out at once.
    // The transpose then works in place on the palette just built and must follow it directly.
    std::memcpy(built[f], VORN::Skin::Palette(), sizeof built[f]);
    VORN::Skin::TransposeBlended(kForms[f], kCounts);
    std::memcpy(soft[f], VORN::Skin::Palette(), sizeof soft[f]);
  }
  for (int k = 0; k < 3; ++k) {
    for (int e = 0; e < 16; ++e) {
      // The reference is in double precision and allows a small difference; the forms among
      // themselves must match in every bit.
      EXPECT_NEAR(built[0][k * 16 + e], expected[k][e], 1e-5) << "entry " << k << " element " << e;
      // After the soft palette the blended entries are transposed and the
      // 1-bone entry is as it was.
      const int t = k < 2 ? (e % 4) * 4 + e / 4 : e;
      EXPECT_EQ(soft[0][k * 16 + e], built[0][k * 16 + t]) << "entry " << k << " element " << e;
    }
  }
  EXPECT_EQ(std::memcmp(built[0], built[1], sizeof built[0]), 0) << "SSE palette differs from x87";
  EXPECT_EQ(std::memcmp(built[0], built[2], sizeof built[0]), 0) << "3DNow! palette differs from x87";
  EXPECT_EQ(std::memcmp(soft[0], soft[1], sizeof soft[0]), 0);
  EXPECT_EQ(std::memcmp(soft[0], soft[2], sizeof soft[0]), 0);
}

TEST(ProcessorFormTest, PaletteOpsTakeTheFormOfTheProcessorsFeatures) {
  struct Case {
    bool sse, k3dnow;
    uint32_t plus;  // added to the plain op number
  };
  // SSE wins where the processor has both. The plain op is followed by its SSE form and then its
  // 3DNow! form, so 19 becomes 20 or 21.
  const Case cases[] = {{true, true, 1}, {true, false, 1}, {false, true, 2}, {false, false, 0}};
  for (const Case& c : cases) {
    VORN::OverrideProcessorFeatures(c.sse, c.k3dnow);
    for (uint32_t plain : {19u, 22u, 37u, 40u}) {
      uint32_t op = VORN::OpWord(plain, 3);
      // The op word is rewritten in place and has to keep its length, or the ops behind it would
      // be read from the wrong word.
      VORN::Pcode::SelectProcessorVariant(&op);
      EXPECT_EQ(op, VORN::OpWord(plain + c.plus, 3)) << plain << " sse " << c.sse << " 3dnow " << c.k3dnow;
    }
    uint32_t other = VORN::OpWord(28, 4);
    VORN::Pcode::SelectProcessorVariant(&other);
    EXPECT_EQ(other, VORN::OpWord(28, 4));
  }
  // The override is global and would otherwise reach into the tests that run later.
  VORN::ClearProcessorFeaturesOverride();
}

TEST(PcodeVerifyTest, SkinningOpsThatWouldOverrunAreRefused) {
  struct Case {
    uint32_t op[12];
    uint32_t length;
    const char* error;  // null: accepted
  };
  // The palette takes 256 records: 200 + 50 + 6 just fits, 7 is one too many. In the third row the
  // counts add up to 2^32, which would wrap to 0 in 32 bits and pass. Format 0x52 is accepted at a
  // stride of 32 and refused at 28; 0x42 is accepted at 16 and refused at 12.
  const Case cases[] = {
      {{VORN::OpWord(28, 4), 200, 50, 6}, 4, nullptr},
      {{VORN::OpWord(28, 4), 200, 50, 7}, 4, "blend records beyond the bone palette"},
      {{VORN::OpWord(28, 4), 0xFFFFFFFFu, 1, 0}, 4, "blend records beyond the bone palette"},
      {{VORN::OpWord(28, 4), 1, 0, 0, VORN::OpWord(22, 1)}, 5, nullptr},
      {{VORN::OpWord(22, 1), VORN::OpWord(28, 4), 1, 0, 0}, 5, "bone palette before its blend records"},
      {{VORN::OpWord(38, 3), 0, 8}, 3, "bone palette before its blend records"},
      {{VORN::OpWord(75, 12), 0, 32, 0x52, 0, 0, 0, 4, 1, 0, 0, 0}, 12, nullptr},
      {{VORN::OpWord(75, 12), 0, 28, 0x52, 0, 0, 0, 4, 1, 0, 0, 0}, 12, "skinning stride below its vertex"},
      {{VORN::OpWord(75, 12), 0, 16, 0x42, 0, 0, 0, 4, 1, 0, 0, 0}, 12, nullptr},
      {{VORN::OpWord(75, 12), 0, 12, 0x42, 0, 0, 0, 4, 1, 0, 0, 0}, 12, "skinning stride below its vertex"},
  };
  for (const Case& c : cases) {
    // Room for the size word, the two-word header, the longest case of 12 words, op 16 with its
    // operand and the closing 0.
    uint32_t block[1 + 2 + 12 + 2 + 1] = {};
    uint32_t* b = block + 1;
    uint32_t n = 0;
    b[n++] = VORN::OpWord(69, 2);
    b[n++] = 1;
    for (uint32_t i = 0; i < c.length; ++i) b[n++] = c.op[i];
    b[n++] = VORN::OpWord(16, 1);
    b[n++] = 0;
    b[n++] = 0;
    block[0] = (n + 1) * 4;
    VORN::Pcode::Layout layout{};
    uint32_t where = 0;
    const char* error = VORN::Pcode::Verify(b, n, 0, &layout, &where);
    if (c.error) {
      EXPECT_STREQ(error, c.error) << "op " << VORN::OpIndex(c.op[0]) << " w1 " << c.op[1];
      // The position counts words from the block's start. The refused op is the first behind the
      // two-word header, hence 2.
      EXPECT_EQ(where, 2u);
    } else {
      EXPECT_EQ(error, nullptr) << error;
    }
  }
}

using SkinOpsTest = PcodeOpsTest;

TEST_F(SkinOpsTest, BoneIndexPastTheMatricesTakesBoneZeroWithOneMessage) {
  FillPaletteCase();
  static uint32_t records[4];
  // The low byte of the weight names bone 7, while variable 2 offers three matrices, so the valid
  // indices are 0 to 2.
  records[0] = Weight(1.0f, 7);  // a 1-bone record naming bone 7 of 3
  prim_->vars[1] = {1, records};
  prim_->vars[2] = {3, g_bones};
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(0, 1), Op(28, 4), 0, 0, 1, Op(22, 1), Op(16, 1), 0, 0});
  Run(m);
  // The second run meets the same bad index and must add no message, or a drawn model would repeat
  // it every frame.
  Run(m);
  for (int e = 0; e < 16; ++e) EXPECT_EQ(VORN::Skin::Palette()[e], g_bones[(e % 4) * 4 + e / 4]) << e;
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("bone 7 of 3"), std::string::npos) << Messages()[0];
}

TEST_F(SkinOpsTest, SkinPaletteUploadsNoMoreMatricesThanTheRegisterLimit) {
  FillPaletteCase();
  prim_->vars[1] = {3, g_records};
  prim_->vars[2] = {3, g_bones};
  const float marker[4] = {9, 9, 9, 9};
  // Register 12 is the first one past the two matrices. A third matrix would take registers 12 to
  // 15 and overwrite the marker.
  device_->SetVertexShaderConstant(12, marker, 1);
  // Three records, a limit of 11 registers: two matrices from register 4.
  Run(Method({Op(69, 2), 0, Op(0, 1), Op(28, 4), 1, 1, 1, Op(19, 3), 4, 11, Op(16, 1), 0, 0}));
  float regs[9][4];
  ASSERT_EQ(device_->GetVertexShaderConstant(4, regs, 9), gpu::OK);
  // Matrices go up whole: 11 registers hold 11 / 4 = 2 of them, which fill registers 4 to 11.
  EXPECT_EQ(std::memcmp(regs, VORN::Skin::Palette(), 2 * 64), 0);
  EXPECT_EQ(regs[8][0], 9.0f);
}

// Skinning: two vertices of 32 bytes (x, y, z, palette index, nx, ny, nz,
// colour). Record 0 blends bone 0 (identity) 0.25 with bone 1 (a
// translation (0, 10, 0), given transposed) 0.75; record 1 is bone 2 alone,
// a quarter turn about z that takes x to y.
struct SkinCase {
  float bones[3 * 16];
  uint32_t records[2 * 4];
  uint32_t vertices[2 * 8];
  uint32_t packed[2 * 8];
};
SkinCase g_skin;

uint32_t Bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

void FillSkinCase() {
  SkinCase& s = g_skin;
  // The fill starts from zero on each call, so the shared case carries nothing over from an
  // earlier test.
  std::memset(&s, 0, sizeof s);
  for (int b = 0; b < 3; ++b) {
    for (int d = 0; d < 4; ++d) s.bones[b * 16 + d * 5] = 1.0f;
  }
  s.bones[16 + 7] = 10.0f;  // row 1, column 3: the translation's y, transposed
  float* turn = s.bones + 32;
  turn[0] = 0.0f, turn[1] = -1.0f, turn[4] = 1.0f, turn[5] = 0.0f;
  // One 2-bone record, then one 1-bone record, the order that the counts 0, 1, 1 of op 28
  // describe.
  const uint32_t records[] = {Weight(0.25f, 0), Weight(0.75f, 1), 0, 0, Weight(1.0f, 2), 0, 0, 0};
  std::memcpy(s.records, records, sizeof records);
  // The fourth word of a vertex is its palette index as an integer, not a float: 0 for the first
  // vertex and 1 for the second.
  const uint32_t vertices[] = {Bits(1), Bits(0), Bits(0), 0, Bits(0), Bits(0), Bits(1), 0xFF112233u,
                               Bits(2), Bits(0), Bits(0), 1, Bits(1), Bits(0), Bits(0), 0xDEADBEEFu};
  std::memcpy(s.vertices, vertices, sizeof vertices);
  std::memcpy(s.packed, vertices, sizeof vertices);
}

// Skins the two vertices through whole Pcode programs. The vertex buffer is made here and its
// address written into op 75, so what a draw skinned can be read back from the buffer's data.
class SoftSkinTest : public PcodeOpsTest {
 protected:
  void SetUp() override {
    PcodeOpsTest::SetUp();
    FillSkinCase();
    buffer_ = VORN::SkinningVertexBuffer::Create(1, sizeof g_skin.vertices, 32, 0, 0x56, g_skin.vertices,
                                                 VORN::kFixedFunctionPipeline, false);
    ASSERT_NE(buffer_, nullptr);
    prim_->vars[1] = {2, g_skin.records};
    prim_->vars[2] = {3, g_skin.bones};
  }
  // The buffer is released while the base class still has its device and port up.
  void TearDown() override {
    VORN::VertexBuffer* vb = buffer_;
    VORN::VertexBuffer::Release(&vb, 0);
    PcodeOpsTest::TearDown();
  }
  // Header (pipeline kind), op 28, the soft palette op, op 75 (32-byte
  // vertices with normals, one frame), a draw.
  VORN::RenderMethod* SkinMethod(uint32_t kind, uint32_t paletteOp) {
    VORN::RenderMethod* m = Method({Op(69, 2), kind, Op(0, 1), Op(28, 4), 0, 1, 1, Op(paletteOp, 1), Op(75, 12), 0,
                                    32, 0x56, Ptr32<VORN::SkinningVertexBuffer>(buffer_).word(), 0,
                                    Ptr32<uint32_t>(g_skin.vertices).word(), 2, 0xFFFFFFFFu, 0,
                                    Ptr32<uint32_t>(g_skin.packed).word(), 0, Op(16, 1), 0, 0});
    // Op 75 starts after 2 + 1 + 4 + 1 words. The pointer leads into the method's own block, so it
    // shows what a run writes there and is valid until TearDown deletes the block.
    op75_ = m->pcode.get() + 8;
    return m;
  }
  // The skinned words of the region the last draw took.
  const uint32_t* Output() const {
    uint32_t words[16];
    // Word 11 of op 75 is the first vertex of the region last used, 0 or 2 in these tests, and a
    // vertex takes 32 bytes. The result stays in out_ until the next call, so a caller comparing
    // runs must copy it.
    std::memcpy(words, buffer_->buffer->Data() + size_t{op75_[11]} * 32, sizeof words);
    std::memcpy(out_, words, sizeof words);
    return out_;
  }
  static float F(uint32_t w) { return WeightValue(w); }

  VORN::SkinningVertexBuffer* buffer_ = nullptr;
  uint32_t* op75_ = nullptr;
  mutable uint32_t out_[16] = {};
};

TEST_F(SoftSkinTest, PositionsAndNormalsAgainstTheReferenceInEveryForm) {
  VORN::GetDeviceCaps()->caps.maxActiveLights = 8;
  uint32_t results[3][16];
  for (int f = 0; f < 3; ++f) {
    // The override and the op number name the same form, so preparing the method does not lead to
    // another one.
    VORN::OverrideProcessorFeatures(kForms[f] == ProcessorForm::kSse, kForms[f] == ProcessorForm::k3DNow);
    // A new frame puts the draws back at the buffer's first region.
    VORN::CountFrame();
    Run(SkinMethod(1, 22 + f));
    const uint32_t* o = Output();
    std::memcpy(results[f], o, sizeof results[f]);
    SCOPED_TRACE(f);
    EXPECT_NEAR(F(o[0]), 1.0f, 1e-6);  // weights carry their bone in the low bits
    // 0.25 x 0 from the identity plus 0.75 x 10 from the translation. The normal below takes no
    // part in the translation.
    EXPECT_NEAR(F(o[1]), 7.5f, 1e-5);
    EXPECT_EQ(F(o[2]), 0.0f);
    EXPECT_NEAR(F(o[4]), 0.0f, 1e-6);  // the normal along z stays there
    EXPECT_NEAR(F(o[6]), 1.0f, 1e-6);
    EXPECT_EQ(o[7], 0xFF112233u);
    EXPECT_EQ(F(o[8]), 0.0f);  // (2, 0, 0) turned to (0, 2, 0)
    EXPECT_EQ(F(o[9]), 2.0f);
    EXPECT_EQ(F(o[12]), 0.0f);  // normal (1, 0, 0) turned to (0, 1, 0)
    EXPECT_EQ(F(o[13]), 1.0f);
    EXPECT_EQ(o[15], 0xDEADBEEFu);
    // x87 leaves the fourth word to the frame's data; the others write w.
    if (kForms[f] == ProcessorForm::kX87) {
      // These are the vertices' palette indices, 0 and 1, still standing where the other forms put
      // 1.0.
      EXPECT_EQ(o[3], 0u);
      EXPECT_EQ(o[11], 1u);
    } else {
      EXPECT_NEAR(F(o[3]), 1.0f, 1e-6);
      EXPECT_EQ(F(o[11]), 1.0f);
    }
  }
  for (int f = 1; f < 3; ++f) {
    for (int w = 0; w < 16; ++w) {
      // Leaves out words 3 and 11, the fourth word of each vertex, where the forms differ as
      // checked above.
      if (w % 8 != 3) {
        EXPECT_EQ(results[f][w], results[0][w]) << "form " << f << " word " << w;
      }
    }
  }
}

TEST_F(SoftSkinTest, NormalsLeftToTheFrameOnAFixedFunctionDeviceWithoutLights) {
  VORN::GetDeviceCaps()->caps.maxActiveLights = 0;
  Run(SkinMethod(1, 22));
  const uint32_t* o = Output();
  EXPECT_NEAR(F(o[1]), 7.5f, 1e-5);
  // The second vertex is the telling one: bone 2 would turn its normal from x to y, while the
  // first one's normal along z looks the same skinned or not.
  EXPECT_EQ(std::memcmp(o + 12, g_skin.vertices + 12, 16), 0) << "the normal and colour keep the frame's data";
  // A vertex-shader section skins them whatever the lights.
  VORN::CountFrame();
  Run(SkinMethod(0, 22));
  EXPECT_EQ(F(Output()[13]), 1.0f);
}

TEST_F(SoftSkinTest, DrawsOfAFrameTakeRegionsInTurnAndTheNextFrameReusesThem) {
  VORN::RenderMethod* m = SkinMethod(1, 22);
  VORN::CountFrame();
  Run(m);
  // The buffer was created with one region. A second draw in the same frame may not write over the
  // first one's vertices, so it needs a region of its own.
  Run(m);  // a second region made
  EXPECT_EQ(buffer_->regions, 2u);
  VORN::CountFrame();
  rec_->ClearLog();
  Run(m);
  EXPECT_EQ(op75_[11], 0u);
  Run(m);
  // The second region starts behind the first one's two vertices, and the draw is given the same
  // number as its base vertex.
  EXPECT_EQ(op75_[11], 2u);
  EXPECT_EQ(VORN::gPcode.baseVertex, 2u);
  std::vector<uint64_t> flags;
  for (const gpu::CallRecord& c : rec_->Log()) {
    if (c.kind == gpu::Call::kBufferUpload) flags.push_back(c.args[3]);
  }
  // The first upload of a frame carries no flag. The second promises not to touch vertices already
  // handed to the device, which holds because it writes another region.
  EXPECT_EQ(flags, (std::vector<uint64_t>{0, gpu::LOCK_NOOVERWRITE}));
  EXPECT_EQ(rec_->Count(gpu::Call::kDrawPrimitive), 2u);
  EXPECT_EQ(rec_->Count(gpu::Call::kCreateVertexBuffer), 0u);

  // Another frame goes back to the first region and keeps both, so the buffer grows with the draws
  // in a frame and not with the frames.
  VORN::CountFrame();
  Run(m);
  EXPECT_EQ(op75_[11], 0u);
  EXPECT_EQ(VORN::gPcode.baseVertex, 0u);
  EXPECT_EQ(buffer_->regions, 2u);
}

TEST_F(SoftSkinTest, PackedSourceNamingEntriesPastTheRecordsIsNeverCopied) {
  // Two records (op 28's counts 0, 1, 1): vertex 1 naming entry 2 is refused
  // when the streams are made, and a refresh bringing it is not taken.
  static uint32_t vertices[2 * 8];
  std::memcpy(vertices, g_skin.vertices, sizeof vertices);
  auto method = [&] {
    // The buffer and packed words are 0 here because the method makes its streams itself when
    // loaded. The source is checked at that moment, so each version of the vertices needs a method
    // of its own.
    return Method({Op(69, 2), 1, Op(0, 1), Op(28, 4), 0, 1, 1, Op(22, 1), Op(75, 12), 0, 32, 0x56, 0, 0,
                   Ptr32<uint32_t>(vertices).word(), 2, 0xFFFFFFFFu, 0, 0, 0, Op(16, 1), 0, 0},
                  true);
  };
  // Word 3 of vertex 1 is its palette index. With two records the valid entries are 0 and 1, so 2
  // is the first one refused.
  vertices[8 + 3] = 2;
  VORN::RenderMethod* bad = method();
  // Word 18 is word 10 of op 75, the address of the packed source; 0 means that none was made.
  EXPECT_EQ(bad->pcode.get()[18], 0u) << "no packed copy";
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("vertex 1 names palette entry 2 of 2"), std::string::npos) << Messages()[0];
  rec_->ClearLog();
  Run(bad);
  EXPECT_EQ(rec_->Count(gpu::Call::kSetStreamSource), 0u) << "nothing skinned or bound";

  vertices[8 + 3] = 1;
  VORN::RenderMethod* good = method();
  const auto* packed = reinterpret_cast<const uint32_t*>(uintptr_t{good->pcode.get()[18]});
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(packed[8 + 3], 1u);
  static uint32_t morphed[2 * 8];
  std::memcpy(morphed, vertices, sizeof morphed);
  morphed[8 + 3] = 7;
  prim_->vars[3] = {2, morphed};  // the variable op 75 reads
  prim_->head.method = good;
  // The refresh names entry 7 and is turned down with a message of its own. The copy made at load
  // keeps its index 1, so later draws still stay within the records.
  VORN::RenderMethod::UploadMorphedStreams(good, &prim_->head);
  EXPECT_EQ(packed[8 + 3], 1u) << "the refresh was taken";
  EXPECT_EQ(Messages().size(), 2u);
}

}  // namespace
