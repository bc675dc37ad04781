// Vertex layouts from format codes and from declarations.
#include <gtest/gtest.h>

#include <vector>

#include "os/gpu/layout.h"

namespace {

using gpu::VertexLayout;

// Checks how a vertex layout is worked out from a packed format code and from a list of tokens,
// and what each decoder refuses. The helpers pack tokens with their kind in the top three bits; a
// test strings them together, closes the list with kEnd and passes it to LayoutFromDeclaration.
// Where a code and a list describe the same vertex, both decoders must give the same elements.
constexpr uint32_t kEnd = 0xFFFFFFFFu;
constexpr uint32_t Stream(uint32_t n) { return (1u << 29) | n; }
// The type starts at bit 16 and the register sits in the low bits: Element(5, 2) is 0x40020005.
constexpr uint32_t Element(uint32_t reg, uint32_t type) { return (2u << 29) | (type << 16) | reg; }
// Bit 28 turns an element into a gap counted in 32-bit words: Skip(2) is 0x50020000 and leaves 8
// bytes.
constexpr uint32_t Skip(uint32_t words) { return (2u << 29) | (1u << 28) | (words << 16); }

// A stride is the sum of its parts: 0x142 is 12 + 4 + 8 = 24, and four weights with byte indices
// and a normal are 12 + 16 + 4 + 12 = 44.
TEST(GpuLayoutTest, FvfStrides) {
  struct Case {
    uint32_t fvf;
    uint32_t stride;
  };
  const Case cases[] = {
      {0x42, 16},   // xyz, diffuse
      {0x142, 24},  // + one 2-D coordinate set
      {0x144, 28},  // xyzrhw, diffuse, one set
      {0x112, 32},  // xyz, normal, one set
      {0x6, 16},    // one blend weight
      {0xE, 32},    // five blend weights
      {0x100E | 0x10, 44},  // four weights and the indices as bytes, normal
      {0x2 | 0x200 | gpu::FvfTexCoordSize(gpu::FVF_TEXTUREFORMAT1, 0) | gpu::FvfTexCoordSize(gpu::FVF_TEXTUREFORMAT4, 1),
       12 + 4 + 16},
      {0x2 | 0x80 | 0x20, 20},  // specular, point size
  };
  for (const Case& c : cases) EXPECT_EQ(gpu::FvfStride(c.fvf), c.stride) << std::hex << c.fvf;
}

TEST(GpuLayoutTest, FvfWithUnknownBitsOrBadCountsIsRefused) {
  for (uint32_t fvf : {0x1u, 0x2001u, 0x8002u, 0x902u /* 9 sets */, 0x1002u /* byte indices without weights */}) {
    VertexLayout layout;
    EXPECT_FALSE(gpu::LayoutFromFvf(fvf, &layout)) << std::hex << fvf;
    EXPECT_EQ(gpu::FvfStride(fvf), 0u);
  }
}

// Elements are compared by position, so each list names its registers in the order the format code
// yields them. The last case also shows that a nop and a block of constants add nothing to the
// vertex.
TEST(GpuLayoutTest, DeclarationsDecodeToTheFvfLayouts) {
  struct Case {
    uint32_t fvf;
    std::vector<uint32_t> tokens;
  };
  const Case cases[] = {
      {0x42, {Stream(0), Element(gpu::VR_POSITION, gpu::VT_FLOAT3), Element(gpu::VR_DIFFUSE, gpu::VT_COLOUR), kEnd}},
      {0x142,
       {Stream(0), Element(0, gpu::VT_FLOAT3), Element(gpu::VR_DIFFUSE, gpu::VT_COLOUR),
        Element(gpu::VR_TEXCOORD0, gpu::VT_FLOAT2), kEnd}},
      {0x112,
       {0 /* nop */, Stream(0), Element(0, gpu::VT_FLOAT3), Element(gpu::VR_NORMAL, gpu::VT_FLOAT3),
        Element(gpu::VR_TEXCOORD0, gpu::VT_FLOAT2), (4u << 29) | (1u << 25), 1, 2, 3, 4 /* one constant */, kEnd}},
  };
  for (const Case& c : cases) {
    VertexLayout fromFvf, fromDecl;
    ASSERT_TRUE(gpu::LayoutFromFvf(c.fvf, &fromFvf));
    ASSERT_TRUE(gpu::LayoutFromDeclaration(c.tokens.data(), c.tokens.size(), &fromDecl)) << std::hex << c.fvf;
    ASSERT_EQ(fromDecl.count, fromFvf.count);
    EXPECT_EQ(fromDecl.strides[0], fromFvf.strides[0]);
    for (int i = 0; i < fromFvf.count; ++i) {
      EXPECT_EQ(fromDecl.elements[i].reg, fromFvf.elements[i].reg);
      EXPECT_EQ(fromDecl.elements[i].type, fromFvf.elements[i].type);
      EXPECT_EQ(fromDecl.elements[i].offset, fromFvf.elements[i].offset);
    }
  }
}

// Position fills bytes 0 to 11 and the gap 12 to 19, so the colour lands at 20 and the stride is
// 24. Stream 3 counts from zero again and holds just two shorts.
TEST(GpuLayoutTest, DeclarationStreamsAndSkips) {
  const uint32_t tokens[] = {Stream(0), Element(0, gpu::VT_FLOAT3), Skip(2), Element(gpu::VR_DIFFUSE, gpu::VT_COLOUR),
                             Stream(3), Element(gpu::VR_TEXCOORD0, gpu::VT_SHORT2), kEnd};
  VertexLayout layout;
  ASSERT_TRUE(gpu::LayoutFromDeclaration(tokens, std::size(tokens), &layout));
  EXPECT_EQ(layout.strides[0], 24u);
  EXPECT_EQ(layout.Find(gpu::VR_DIFFUSE)->offset, 20);
  EXPECT_EQ(layout.strides[3], 4u);
  EXPECT_EQ(layout.Find(gpu::VR_TEXCOORD0)->stream, 3);
}

// Counts are checked against what is left of the list: two constants need 8 words where 4 remain.
// The five skips add up to 5 x 15 x 4 = 300 bytes.
TEST(GpuLayoutTest, MalformedDeclarationsAreRefused) {
  const std::vector<uint32_t> cases[] = {
      {Stream(0), Element(0, gpu::VT_FLOAT3)},                 // no end token
      {Stream(0), Element(0, 9), kEnd},                        // unknown type
      {Stream(16), Element(0, gpu::VT_FLOAT3), kEnd},          // stream out of range
      {Stream(0), Element(17, gpu::VT_FLOAT3), kEnd},          // register out of range
      {Stream(0), Element(0, 2), Element(0, 2), kEnd},         // register twice
      {(6u << 29), kEnd},                                      // unknown token kind
      {(4u << 29) | (2u << 25), 1, 2, 3, kEnd},                // constants past the end
      {(5u << 29) | (3u << 24), kEnd},                         // extension past the end
      {Stream(0), Skip(15), Skip(15), Skip(15), Skip(15), Skip(15), kEnd},  // vertex over 255 bytes
  };
  for (const auto& tokens : cases) {
    VertexLayout layout;
    EXPECT_FALSE(gpu::LayoutFromDeclaration(tokens.data(), tokens.size(), &layout)) << std::hex << tokens[0];
  }
  VertexLayout layout;
  EXPECT_FALSE(gpu::LayoutFromDeclaration(nullptr, 4, &layout));
}

}  // namespace
