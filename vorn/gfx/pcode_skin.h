// Skinning in the Pcode interpreter: the blend records of PC_SKINWEIGHTS,
// the bone palette that PC_SKINPALETTE and PC_SOFTPALETTE build from them,
// and the software skinning of PC_SOFTSKIN.
//
// Blend records are 16 bytes: for a record of k bones, words 0 to k-1 are the
// weights as floats, and the low 8 bits of each weight word also name its
// bone matrix. A block's records come 3-bone first, then 2-bone, then 1-bone.
// The palette has one 4x4 entry per record:
//   3 bones: w0 M[i0] + w1 M[i1] + w2 M[i2], element by element;
//   2 bones: w0 M[i0] + w1 M[i1];
//   1 bone:  M[i0] transposed (no weight).
// The bone matrices arrive transposed (as the pose code hands them to the
// renderer), so a 1-bone entry is ready for row vectors at once; the 3- and
// 2-bone entries become so when PC_SOFTPALETTE transposes them in place.
// PC_SKINPALETTE uploads the palette as it stands (mixed layouts): the
// library's render methods skin in software (PC_SOFTPALETTE, then
// PC_SOFTSKIN), as the device runs no vertex shaders.
//
// Each palette op and the skinning come in three code forms, picked from the
// processor's features: x87 (plain C++), SSE (intrinsics) and 3DNow! (an op
// of its own over the plain body). All evaluate the same operations in the
// same order, so they give the same bits; only the SSE and 3DNow! skinning
// write the fourth position word (the transformed w).
#pragma once

#include <cstdint>

namespace VORN {

// The palette's entries: a block whose op 28 asks for more records is
// refused when it is checked.
constexpr uint32_t kBonePaletteCapacity = 256;
// The normal bit of a vertex format (positions and normals are skinned).
constexpr uint32_t kSkinNormalBit = 0x10;

enum class ProcessorForm : uint8_t { kX87 = 0, kSse = 1, k3DNow = 2 };

// SSE when the processor has it, else 3DNow! when it has that, else x87.
ProcessorForm SelectedProcessorForm();
// Tests and benchmarks: the features the forms are picked from, instead of
// the detected ones, until cleared.
void OverrideProcessorFeatures(bool sse, bool k3dnow);
void ClearProcessorFeaturesOverride();

namespace Skin {

// The palette: kBonePaletteCapacity entries of 16 floats, 16-byte aligned.
float* Palette();
// The records op 28 set up (the sum of its three counts), and the counts.
uint32_t RecordCount();
const uint32_t* RecordCounts();

// Builds the palette for `counts` (3-, 2- and 1-bone records, at most
// kBonePaletteCapacity together) from `records` and `bones` (16 floats each).
// A bone index at or beyond `boneCount` takes bone 0 (one message).
void BuildPalette(ProcessorForm form, const uint32_t* records, const uint32_t counts[3], const float* bones,
                  uint32_t boneCount);
// The 3- and 2-bone entries transposed in place.
void TransposeBlended(ProcessorForm form, const uint32_t counts[3]);

// Skins `vertices` packed source vertices (16 bytes: x, y, z, palette index;
// 32 with normals: then nx, ny, nz and one word copied as it is) into `out`
// with `outStride` bytes a vertex: position at word 0, normal at words 4-6,
// the copied word at word 7. Palette indices must be below the records.
void SkinVertices(ProcessorForm form, bool normals, const uint8_t* packed, uint32_t packedStride, uint8_t* out,
                  uint32_t outStride, uint32_t vertices);

// The palette entries a section's packed sources may name: its first op
// 28's counts summed, or the palette's capacity when it has none.
uint32_t SectionRecordLimit(const uint32_t* section);
// For the block check: in a checked section, a palette op before any op 28
// (its records would be another draw's). Null when in order; otherwise what
// is wrong, and `*offset` gets the op's word offset in the section.
const char* CheckOrder(const uint32_t* section, uint32_t* offset);
// The first vertex of a packed source (`stride` bytes a vertex) whose
// palette index is at or beyond `records`, or -1 when every index is below.
int64_t FirstBadIndex(const uint8_t* packed, uint32_t stride, uint32_t vertices, uint32_t records);

// Whether a skinned stream's source (`vertices` of `stride` bytes, the
// palette entry in each one's fourth word) names only entries below the
// section's records. Checked when the packed copy is made or refreshed, so
// that no draw reads past the palette's records; a source that fails is
// not copied (one message naming `method`).
bool SourceFits(const uint8_t* data, uint32_t stride, uint32_t vertices, const uint32_t* section,
                const char* method);

// The op 28 set-up and the once-only messages forgotten (a new device).
void Reset();

}  // namespace Skin

// The handlers of the op table.
namespace PcodeOps {
void SkinWeights(uint32_t* op);
void SkinPaletteX87(uint32_t* op);
void SkinPaletteSse(uint32_t* op);
void SkinPalette3DNow(uint32_t* op);
void SoftPaletteX87(uint32_t* op);
void SoftPaletteSse(uint32_t* op);
void SoftPalette3DNow(uint32_t* op);
void SoftSkin(uint32_t* op);
}  // namespace PcodeOps

}  // namespace VORN
