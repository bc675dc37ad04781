// Vertex layouts: where each input of a vertex lies in which stream.
//
// A layout comes from a vertex format code (one stream, inputs in the fixed
// order position, blend weights, normal, point size, diffuse, specular,
// texture coordinate sets) or from a vertex declaration: 32-bit tokens, the
// kind in bits 29-31, ending with the token 0xFFFFFFFF.
//   stream       (1 << 29) | stream number (0-15)
//   element      (2 << 29) | type << 16 | input register (bits 0-4)
//   skip         (2 << 29) | 1 << 28 | count of 32-bit words << 16
//   constants    (4 << 29) | words / 4 << 25 | address; then the words
//   extension    (5 << 29) | words << 24; then the words
//   tessellator  (3 << 29) ...; one token
//   nop          0
// Element types: 0-3 one to four floats, 4 packed colour, 5 four unsigned
// bytes, 6 two shorts, 7 four shorts. Input registers: 0 position, 1 blend
// weights, 2 blend indices, 3 normal, 4 point size, 5 diffuse, 6 specular,
// 7-14 texture coordinates 0-7, 15 second position, 16 second normal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/gpu/codes.h"

namespace gpu {

enum : uint8_t {
  VT_FLOAT1 = 0,
  VT_FLOAT2 = 1,
  VT_FLOAT3 = 2,
  VT_FLOAT4 = 3,
  VT_COLOUR = 4,
  VT_UBYTE4 = 5,
  VT_SHORT2 = 6,
  VT_SHORT4 = 7,
};
enum : uint8_t {
  VR_POSITION = 0,
  VR_BLENDWEIGHT = 1,
  VR_BLENDINDICES = 2,
  VR_NORMAL = 3,
  VR_PSIZE = 4,
  VR_DIFFUSE = 5,
  VR_SPECULAR = 6,
  VR_TEXCOORD0 = 7,
  VR_POSITION2 = 15,
  VR_NORMAL2 = 16,
  VR_COUNT = 17,
};

// Bytes of one element of a type; 0 for an unknown type.
uint32_t VertexTypeSize(uint32_t type);

struct VertexElement {
  uint8_t stream;
  uint8_t type;
  uint8_t reg;
  uint8_t offset;  // bytes from the start of the vertex in its stream
};

struct VertexLayout {
  static constexpr int kMaxElements = 24;
  VertexElement elements[kMaxElements];
  int count = 0;
  uint32_t strides[STREAM_COUNT] = {};  // bytes a vertex takes in each stream
  bool pretransformed = false;          // screen-space positions with 1/w (XYZRHW)

  // The element feeding an input register, or null.
  const VertexElement* Find(uint32_t reg) const;
};

// Bytes of a vertex of the format code; 0 for a code with unknown bits or an
// invalid size field.
uint32_t FvfStride(uint32_t fvf);

// The layout of a format code; false for a code FvfStride refuses.
bool LayoutFromFvf(uint32_t fvf, VertexLayout* out);

// Decodes a declaration of at most `words` tokens. False when it has no end
// token within them, an unknown token kind or element type, a register or
// stream out of range, a register given twice, more elements than a layout
// holds, a vertex of more than 255 bytes in a stream, or constants or an
// extension running past the end.
bool LayoutFromDeclaration(const uint32_t* tokens, size_t words, VertexLayout* out);

}  // namespace gpu
