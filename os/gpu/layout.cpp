/*
 * Decodes a vertex format code or a list of declaration tokens into a VertexLayout. Both decoders
 * clear the output and then append elements, each placed at the current end of its stream, so the
 * order of the appends is the byte layout. A decoder that returns false may leave a partly filled
 * layout behind, so callers must go by the result.
 */
#include "os/gpu/layout.h"

namespace gpu {

namespace {

constexpr uint32_t kTypeSizes[8] = {4, 8, 12, 16, 4, 4, 4, 8};

// Known FVF bits: position, normal, point size, diffuse, specular, texture
// count, last-beta-as-bytes, and the 16 size bits of the 8 coordinate sets.
constexpr uint32_t kFvfKnown = 0xE | 0x10 | 0x20 | 0x40 | 0x80 | 0xF00 | 0x1000 | 0xFFFF0000u;

// The caller must pass a stream below STREAM_COUNT and a known type. Both limits are tested before
// anything is written, so a refusal leaves the layout as it was.
bool Add(VertexLayout* out, uint32_t stream, uint32_t type, uint32_t reg) {
  if (out->count >= VertexLayout::kMaxElements) return false;
  uint32_t size = VertexTypeSize(type);
  // Offsets are stored in one byte: at stride 244 a 12-byte element would end at 256 and is
  // refused.
  if (out->strides[stream] + size > 255) return false;
  out->elements[out->count++] = {static_cast<uint8_t>(stream), static_cast<uint8_t>(type),
                                 static_cast<uint8_t>(reg), static_cast<uint8_t>(out->strides[stream])};
  out->strides[stream] += size;
  return true;
}

}  // namespace

uint32_t VertexTypeSize(uint32_t type) { return type < 8 ? kTypeSizes[type] : 0; }

const VertexElement* VertexLayout::Find(uint32_t reg) const {
  for (int i = 0; i < count; ++i) {
    if (elements[i].reg == reg) return &elements[i];
  }
  return nullptr;
}

bool LayoutFromFvf(uint32_t fvf, VertexLayout* out) {
  *out = VertexLayout{};
  if (fvf & ~kFvfKnown) return false;
  uint32_t texCount = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
  // The size bits have room for 8 sets; a larger count would shift past bit 31 in the loop below.
  if (texCount > 8) return false;
  uint32_t position = fvf & FVF_POSITION_MASK;
  // Blend weights: XYZB1 (0x6) to XYZB5 (0xE) carry 1 to 5 floats.
  uint32_t betas = position >= FVF_XYZB1 ? (position - FVF_XYZB1) / 2 + 1 : 0;
  if ((fvf & FVF_LASTBETA_UBYTE4) && betas == 0) return false;
  if (position == FVF_XYZ || betas > 0) {
    // Results of Add can be ignored here: the largest code gives 15 elements and 184 bytes, below
    // both limits.
    Add(out, 0, VT_FLOAT3, VR_POSITION);
  } else if (position == FVF_XYZRHW) {
    Add(out, 0, VT_FLOAT4, VR_POSITION);
    out->pretransformed = true;
  }
  if (betas > 0) {
    uint32_t weights = (fvf & FVF_LASTBETA_UBYTE4) ? betas - 1 : betas;
    // With three betas and the last one as bytes, weights is 2: a VT_FLOAT2 comes first, then the
    // indices.
    if (weights > 0) Add(out, 0, VT_FLOAT1 + (weights > 4 ? 3 : weights - 1), VR_BLENDWEIGHT);
    if (weights == 5) Add(out, 0, VT_FLOAT1, VR_BLENDWEIGHT);  // never more than 5 in all
    if (fvf & FVF_LASTBETA_UBYTE4) Add(out, 0, VT_UBYTE4, VR_BLENDINDICES);
  }
  if (fvf & FVF_NORMAL) Add(out, 0, VT_FLOAT3, VR_NORMAL);
  if (fvf & FVF_PSIZE) Add(out, 0, VT_FLOAT1, VR_PSIZE);
  if (fvf & FVF_DIFFUSE) Add(out, 0, VT_COLOUR, VR_DIFFUSE);
  if (fvf & FVF_SPECULAR) Add(out, 0, VT_COLOUR, VR_SPECULAR);
  for (uint32_t set = 0; set < texCount; ++set) {
    static constexpr uint8_t kSetType[4] = {VT_FLOAT2, VT_FLOAT3, VT_FLOAT4, VT_FLOAT1};
    // Two bits a set, in the table's order: value 1 in bits 18-19 makes set 1 three floats, value
    // 3 makes it one.
    Add(out, 0, kSetType[(fvf >> (16 + set * 2)) & 3], VR_TEXCOORD0 + set);
  }
  return true;
}

uint32_t FvfStride(uint32_t fvf) {
  VertexLayout layout;
  return LayoutFromFvf(fvf, &layout) ? layout.strides[0] : 0;
}

bool LayoutFromDeclaration(const uint32_t* tokens, size_t words, VertexLayout* out) {
  *out = VertexLayout{};
  if (!tokens) return false;
  uint32_t stream = 0;
  uint32_t seen = 0;  // registers given so far
  size_t i = 0;
  while (i < words) {
    uint32_t t = tokens[i++];
    if (t == 0xFFFFFFFFu) return true;
    switch (t >> 29) {
      case 0:  // nop
        if (t != 0) return false;
        break;
      case 1:  // stream selector
        if ((t & 0x0FFFFFFFu) >= STREAM_COUNT) return false;
        stream = t & 0xF;
        break;
      case 2: {  // element or skip
        if (t & (1u << 28)) {
          // Leaves a gap without an element: a count of 3 moves the next offset on by 12 bytes.
          uint32_t skip = ((t >> 16) & 0xF) * 4;
          if (out->strides[stream] + skip > 255) return false;
          out->strides[stream] += skip;
          break;
        }
        uint32_t type = (t >> 16) & 0xF;
        uint32_t reg = t & 0x1F;
        // The register range is tested before the shift, which keeps the shift below 32.
        if (VertexTypeSize(type) == 0 || reg >= VR_COUNT || (seen & (1u << reg))) return false;
        if (!Add(out, stream, type, reg)) return false;
        seen |= 1u << reg;
        break;
      }
      case 3:  // tessellator input: nothing the layer draws with
        break;
      case 4: {  // constants: 4 words a register follow
        size_t count = ((t >> 25) & 0xF) * 4u;
        // Comparing with what is left cannot wrap, since i is at most words here.
        if (count > words - i) return false;
        i += count;
        break;
      }
      case 5: {  // extension words follow
        size_t count = (t >> 24) & 0x1F;
        if (count > words - i) return false;
        i += count;
        break;
      }
      default:
        return false;
    }
  }
  return false;  // no end token
}

}  // namespace gpu
