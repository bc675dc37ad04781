// The skinning ops: blend records, the bone palette in its three code forms
// and software skinning.
#include "vorn/gfx/pcode_skin.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/cpu.h"
#include "vorn/gfx/buffers.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/pcode.h"
#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/statecache.h"

namespace VORN {
namespace {

// Blends bone matrices into a palette and skins vertices with it. Op 28 (SkinWeights) notes the
// blend records and their counts, and a palette op then builds g_palette from the current
// variable's bones. SkinPalette uploads the result as vertex shader constants, while SoftPalette
// turns the blended entries so that SoftSkin can transform vertices on the processor into a
// dynamic buffer. The ops share the static state below, so their order matters: records, palette,
// skinning. The palette is 16-byte aligned because the SSE code loads and stores it with aligned
// instructions.
alignas(16) float g_palette[kBonePaletteCapacity * 16];

// Op 28's set-up.
const uint32_t* g_records = nullptr;
// Records blending three bones, two bones and one bone, in that order. They also give the
// palette's order, since entry i is built from record i.
uint32_t g_counts[3] = {};
uint32_t g_recordCount = 0;

bool g_boneReported = false;
bool g_recordsReported = false;
bool g_frameReported = false;

// The added 1 keeps an override with both features off (value 1) distinct from no override (0).
int g_overridden = 0;  // 0: the detected features; else 1 + (sse | k3dnow << 1)

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Operand words hold addresses as 32-bit values, so only an address that fits in 32 bits survives
// the round trip.
template <typename T>
T* FromWord(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

// The whole word is taken as the weight, although its low 8 bits are also the bone index. They are
// the lowest mantissa bits, so the error is tiny: 0x3F800005 is bone 5 with a weight of about
// 1.0000006.
float WeightOf(uint32_t word) {
  float w;
  std::memcpy(&w, &word, 4);
  return w;
}

// The bone a weight word names; past the matrices, bone 0 (said once).
const float* Bone(uint32_t word, const float* bones, uint32_t boneCount) {
  uint32_t index = word & 0xFFu;
  if (index >= boneCount) {
    if (!g_boneReported) {
      g_boneReported = true;
      Print(1, "VORN: blend record names bone %u of %u bone matrices: bone 0 used\n", index, boneCount);
    }
    index = 0;
  }
  return bones + size_t{index} * 16;
}

// The plain body (the x87 and 3DNow! forms).

void Blend3Plain(float* d, float w0, const float* a, float w1, const float* b, float w2, const float* c) {
  for (int e = 0; e < 16; ++e) d[e] = w0 * a[e] + w1 * b[e] + w2 * c[e];
}
void Blend2Plain(float* d, float w0, const float* a, float w1, const float* b) {
  for (int e = 0; e < 16; ++e) d[e] = w0 * a[e] + w1 * b[e];
}
// Reads m while writing d, so the two must not overlap; the in-place version below exists for that
// case.
void TransposePlain(float* d, const float* m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) d[r * 4 + c] = m[c * 4 + r];
  }
}
void TransposeInPlacePlain(float* m) {
  // Starting at r + 1 swaps each pair once. Starting at 0 would swap every pair twice and leave
  // the matrix as it was.
  for (int r = 0; r < 4; ++r) {
    for (int c = r + 1; c < 4; ++c) std::swap(m[r * 4 + c], m[c * 4 + r]);
  }
}

// The SSE body.

void Blend3Sse(float* d, float w0, const float* a, float w1, const float* b, float w2, const float* c) {
  const __m128 v0 = _mm_set1_ps(w0), v1 = _mm_set1_ps(w1), v2 = _mm_set1_ps(w2);
  for (int r = 0; r < 16; r += 4) {
    const __m128 s = _mm_add_ps(_mm_mul_ps(v0, _mm_loadu_ps(a + r)), _mm_mul_ps(v1, _mm_loadu_ps(b + r)));
    // The bones may lie at any address, but d must be 16-byte aligned, which every 64-byte palette
    // entry is.
    _mm_store_ps(d + r, _mm_add_ps(s, _mm_mul_ps(v2, _mm_loadu_ps(c + r))));
  }
}
void Blend2Sse(float* d, float w0, const float* a, float w1, const float* b) {
  const __m128 v0 = _mm_set1_ps(w0), v1 = _mm_set1_ps(w1);
  for (int r = 0; r < 16; r += 4) {
    _mm_store_ps(d + r, _mm_add_ps(_mm_mul_ps(v0, _mm_loadu_ps(a + r)), _mm_mul_ps(v1, _mm_loadu_ps(b + r))));
  }
}
void TransposeSse(float* d, const float* m) {
  // All four rows are in registers before the first store, so d may equal m. TransposeBlendedWith
  // depends on this.
  __m128 r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8), r3 = _mm_loadu_ps(m + 12);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _mm_store_ps(d, r0);
  _mm_store_ps(d + 4, r1);
  _mm_store_ps(d + 8, r2);
  _mm_store_ps(d + 12, r3);
}

template <bool kSse>
void BuildPaletteWith(const uint32_t* records, const uint32_t counts[3], const float* bones, uint32_t boneCount) {
  // Without bones everything falls back to one identity matrix; Bone maps any higher index to 0,
  // so no record reads past it.
  if (boneCount == 0 || !bones) {
    bones = kIdentity;
    boneCount = 1;
  }
  float* d = g_palette;
  const uint32_t* r = records;
  // r and d run on through all three loops, and a record takes 4 words however many bones it
  // blends. With counts 2, 1, 3, entries 0 and 1 blend three bones, entry 2 blends two and entries
  // 3 to 5 copy one.
  for (uint32_t i = 0; i < counts[0]; ++i, r += 4, d += 16) {
    const float* a = Bone(r[0], bones, boneCount);
    const float* b = Bone(r[1], bones, boneCount);
    const float* c = Bone(r[2], bones, boneCount);
    if (kSse) {
      Blend3Sse(d, WeightOf(r[0]), a, WeightOf(r[1]), b, WeightOf(r[2]), c);
    } else {
      Blend3Plain(d, WeightOf(r[0]), a, WeightOf(r[1]), b, WeightOf(r[2]), c);
    }
  }
  for (uint32_t i = 0; i < counts[1]; ++i, r += 4, d += 16) {
    const float* a = Bone(r[0], bones, boneCount);
    const float* b = Bone(r[1], bones, boneCount);
    if (kSse) {
      Blend2Sse(d, WeightOf(r[0]), a, WeightOf(r[1]), b);
    } else {
      Blend2Plain(d, WeightOf(r[0]), a, WeightOf(r[1]), b);
    }
  }
  // One-bone entries are stored transposed and without applying the weight, whereas the blended
  // entries above keep the bones' own layout.
  for (uint32_t i = 0; i < counts[2]; ++i, r += 4, d += 16) {
    const float* a = Bone(r[0], bones, boneCount);
    if (kSse) {
      TransposeSse(d, a);
    } else {
      TransposePlain(d, a);
    }
  }
}

template <bool kSse>
void TransposeBlendedWith(const uint32_t counts[3]) {
  // Only the blended entries are turned, because the one-bone entries behind them were transposed
  // when built. Afterwards the whole palette has one layout, with the translation in floats 12 to
  // 14 as the skinning code reads it. A second call on the same palette would undo this.
  const uint32_t blended = counts[0] + counts[1];
  for (uint32_t i = 0; i < blended; ++i) {
    float* m = g_palette + size_t{i} * 16;
    if (kSse) {
      TransposeSse(m, m);
    } else {
      TransposeInPlacePlain(m);
    }
  }
}

// Copied through memcpy because vertex data is a byte stream with no promised alignment.
float LoadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
void StoreFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }
uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The plain body: (x, y, z, 1) x M as ((x r0 + y r1) + z r2) + r3 per
// column, the normal ((nx r0 + ny r1) + nz r2); the fourth position word
// only when `kWriteW`.
template <bool kWriteW>
void SkinPlain(bool normals, const uint8_t* packed, uint32_t packedStride, uint8_t* out, uint32_t outStride,
               uint32_t vertices) {
  for (uint32_t v = 0; v < vertices; ++v, packed += packedStride, out += outStride) {
    // The word at byte 12 of a packed vertex is its palette index. It is not range-checked here;
    // SourceFits does that on the source data beforehand.
    const float* m = g_palette + size_t{LoadWord(packed + 12)} * 16;
    const float x = LoadFloat(packed), y = LoadFloat(packed + 4), z = LoadFloat(packed + 8);
    // Without kWriteW, bytes 12 to 15 of the output vertex are left untouched.
    for (int c = 0; c < (kWriteW ? 4 : 3); ++c) StoreFloat(out + 4 * c, x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c]);
    if (!normals) continue;
    const float nx = LoadFloat(packed + 16), ny = LoadFloat(packed + 20), nz = LoadFloat(packed + 24);
    // The normal goes through the 3 x 3 part only and is not renormalised, so a scale in the
    // matrix also scales the normal.
    for (int c = 0; c < 3; ++c) StoreFloat(out + 16 + 4 * c, nx * m[c] + ny * m[4 + c] + nz * m[8 + c]);
    std::memcpy(out + 28, packed + 28, 4);
  }
}

void SkinSse(bool normals, const uint8_t* packed, uint32_t packedStride, uint8_t* out, uint32_t outStride,
             uint32_t vertices) {
  for (uint32_t v = 0; v < vertices; ++v, packed += packedStride, out += outStride) {
    const float* m = g_palette + size_t{LoadWord(packed + 12)} * 16;
    const __m128 r0 = _mm_load_ps(m), r1 = _mm_load_ps(m + 4), r2 = _mm_load_ps(m + 8);
    // The fourth lane receives the palette index's bits; only lanes x, y and z are spread below,
    // so it never enters the sums.
    const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(packed));
    const __m128 x = _mm_shuffle_ps(p, p, 0x00), y = _mm_shuffle_ps(p, p, 0x55), z = _mm_shuffle_ps(p, p, 0xAA);
    const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, r0), _mm_mul_ps(y, r1)), _mm_mul_ps(z, r2));
    _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_add_ps(s, _mm_load_ps(m + 12)));
    if (!normals) continue;
    const __m128 n = _mm_loadu_ps(reinterpret_cast<const float*>(packed + 16));
    const __m128 nx = _mm_shuffle_ps(n, n, 0x00), ny = _mm_shuffle_ps(n, n, 0x55), nz = _mm_shuffle_ps(n, n, 0xAA);
    const __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, r0), _mm_mul_ps(ny, r1)), _mm_mul_ps(nz, r2));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, t);
    // Three lanes go out; the word at byte 28 is copied from the packed vertex and not computed.
    std::memcpy(out + 16, lanes, 12);
    std::memcpy(out + 28, packed + 28, 4);
  }
}

const RenderVariable& Current() { return *gPcode.operand; }

// The palette ops: built from the variable's bone matrices.
template <bool kSse>
void BuildFromCurrent() {
  // The palette keeps its old contents here. The callers do no harm with it: the upload size comes
  // from g_recordCount, and the transposition from counts that are 0 at the same time.
  if (g_recordCount == 0) return;
  const RenderVariable& v = Current();
  BuildPaletteWith<kSse>(g_records, g_counts, static_cast<const float*>(v.data.get()), v.count);
}

template <bool kSse>
void SkinPalette(uint32_t* op) {
  BuildFromCurrent<kSse>();
  // op[2] counts constants, four to a matrix: 50 allows 12 matrices, uploaded as 48 constants.
  // Taken as signed, a negative value allows none.
  const int32_t limit = static_cast<int32_t>(op[2]) / 4;
  const uint32_t n = limit <= 0 ? 0 : std::min(g_recordCount, static_cast<uint32_t>(limit));
  if (n > 0) SetVertexShaderConstant(op[1], g_palette, n * 4);
}

template <bool kSse>
void SoftPalette(uint32_t*) {
  // Rebuilding from the bones each time is what makes the in-place transposition that follows
  // start from untransposed entries.
  BuildFromCurrent<kSse>();
  TransposeBlendedWith<kSse>(g_counts);
}

bool HasNoLights() {
  const CapabilityRecord* caps = GetDeviceCaps();
  // Missing capabilities count as no lights.
  return !caps || caps->caps.maxActiveLights == 0;
}

}  // namespace

ProcessorForm SelectedProcessorForm() {
  const bool sse = g_overridden ? ((g_overridden - 1) & 1) != 0 : CPU_features.sse != 0;
  const bool k3dnow = g_overridden ? ((g_overridden - 1) & 2) != 0 : CPU_features.k3d != 0;
  // SSE wins when both features are present. An override of 3DNow! alone is stored as 3; taking
  // off 1 leaves 2, which has only the second bit set.
  if (sse) return ProcessorForm::kSse;
  return k3dnow ? ProcessorForm::k3DNow : ProcessorForm::kX87;
}

void OverrideProcessorFeatures(bool sse, bool k3dnow) { g_overridden = 1 + (sse ? 1 : 0) + (k3dnow ? 2 : 0); }
void ClearProcessorFeaturesOverride() { g_overridden = 0; }

namespace Skin {

float* Palette() { return g_palette; }
uint32_t RecordCount() { return g_recordCount; }
const uint32_t* RecordCounts() { return g_counts; }

void BuildPalette(ProcessorForm form, const uint32_t* records, const uint32_t counts[3], const float* bones,
                  uint32_t boneCount) {
  if (form == ProcessorForm::kSse) {
    BuildPaletteWith<true>(records, counts, bones, boneCount);
  } else {
    BuildPaletteWith<false>(records, counts, bones, boneCount);
  }
}

void TransposeBlended(ProcessorForm form, const uint32_t counts[3]) {
  if (form == ProcessorForm::kSse) {
    TransposeBlendedWith<true>(counts);
  } else {
    TransposeBlendedWith<false>(counts);
  }
}

void SkinVertices(ProcessorForm form, bool normals, const uint8_t* packed, uint32_t packedStride, uint8_t* out,
                  uint32_t outStride, uint32_t vertices) {
  switch (form) {
    case ProcessorForm::kSse:
      SkinSse(normals, packed, packedStride, out, outStride, vertices);
      break;
    case ProcessorForm::k3DNow:
      SkinPlain<true>(normals, packed, packedStride, out, outStride, vertices);
      break;
    // The x87 form differs from the 3DNow! form only in not writing the fourth position word.
    default:
      SkinPlain<false>(normals, packed, packedStride, out, outStride, vertices);
      break;
  }
}

// The number of palette entries the section's first op 28 makes, whether at top level or nested in
// a pass block; the full palette when it has none. Vertex indices must stay below it.
uint32_t SectionRecordLimit(const uint32_t* section) {
  if (!section) return kBonePaletteCapacity;
  for (const uint32_t* p = section; *p != 0; p += OpLength(*p)) {
    const uint32_t op = OpIndex(*p);
    if (op == PC_SKINWEIGHTS) return p[1] + p[2] + p[3];
    if (Pcode::IsPassBlock(op)) {
      for (const uint32_t* q = p + 1; q < p + OpLength(*p); q += OpLength(*q)) {
        if (OpIndex(*q) == PC_SKINWEIGHTS) return q[1] + q[2] + q[3];
      }
    }
  }
  return kBonePaletteCapacity;
}

// Requires an op 28 somewhere before each palette op, with nested ops taken in block order. The
// records live in static state, so a palette op without its own would build from whatever an
// earlier section left. On failure the offset is in words from the section's start.
const char* CheckOrder(const uint32_t* section, uint32_t* offset) {
  bool weights = false;
  auto visit = [&](const uint32_t* p) {
    const uint32_t op = OpIndex(*p);
    if (op == PC_SKINWEIGHTS) weights = true;
    const bool palette = (op >= 19 && op <= 24) || (op >= 37 && op <= 42);
    if (palette && !weights) {
      *offset = static_cast<uint32_t>(p - section);
      return false;
    }
    return true;
  };
  for (const uint32_t* p = section; *p != 0; p += OpLength(*p)) {
    if (!visit(p)) return "bone palette before its blend records";
    if (Pcode::IsPassBlock(OpIndex(*p))) {
      for (const uint32_t* q = p + 1; q < p + OpLength(*p); q += OpLength(*q)) {
        if (!visit(q)) return "bone palette before its blend records";
      }
    }
  }
  return nullptr;
}

// The 64-bit result leaves room for -1 beside every possible 32-bit vertex number.
int64_t FirstBadIndex(const uint8_t* packed, uint32_t stride, uint32_t vertices, uint32_t records) {
  for (uint32_t v = 0; v < vertices; ++v) {
    if (LoadWord(packed + size_t{v} * stride + 12) >= records) return v;
  }
  return -1;
}

bool SourceFits(const uint8_t* data, uint32_t stride, uint32_t vertices, const uint32_t* section,
                const char* method) {
  // No data means there are no indices to check.
  if (!data) return true;
  const uint32_t limit = SectionRecordLimit(section);
  const int64_t bad = FirstBadIndex(data, stride, vertices, limit);
  if (bad < 0) return true;
  Print(1, "VORN: render method %s: skinned vertex %lld names palette entry %u of %u: not skinned\n", method,
        static_cast<long long>(bad), LoadWord(data + static_cast<size_t>(bad) * stride + 12), limit);
  return false;
}

// Also lets each one-time message be printed again. The processor override and the palette's
// contents stay.
void Reset() {
  g_records = nullptr;
  g_counts[0] = g_counts[1] = g_counts[2] = 0;
  g_recordCount = 0;
  g_boneReported = g_recordsReported = g_frameReported = false;
}

}  // namespace Skin

namespace PcodeOps {

void SkinWeights(uint32_t* op) {
  const RenderVariable& v = Current();
  // A checked block keeps the counts within the palette.
  const uint64_t total = uint64_t{op[1]} + op[2] + op[3];
  if (total > kBonePaletteCapacity || v.count < total || !v.data) {
    if (!g_recordsReported) {
      g_recordsReported = true;
      Print(1, "VORN: blend records: %u given for %llu asked: no palette\n", v.count,
            static_cast<unsigned long long>(total));
    }
    // Both the total and the counts are cleared, since the palette build tests the total but the
    // transposition uses the counts. Later palette ops then do nothing, where they would otherwise
    // reuse the previous records.
    g_recordCount = 0;
    g_counts[0] = g_counts[1] = g_counts[2] = 0;
    g_records = nullptr;
    return;
  }
  // Keeps the pointer without copying, so the records must stay in place until the palette ops
  // that follow have run.
  g_records = static_cast<const uint32_t*>(v.data.get());
  g_counts[0] = op[1];
  g_counts[1] = op[2];
  g_counts[2] = op[3];
  g_recordCount = static_cast<uint32_t>(total);
}

void SkinPaletteX87(uint32_t* op) { SkinPalette<false>(op); }
void SkinPaletteSse(uint32_t* op) { SkinPalette<true>(op); }
void SkinPalette3DNow(uint32_t* op) { SkinPalette<false>(op); }
void SoftPaletteX87(uint32_t* op) { SoftPalette<false>(op); }
void SoftPaletteSse(uint32_t* op) { SoftPalette<true>(op); }
void SoftPalette3DNow(uint32_t* op) { SoftPalette<false>(op); }

void SoftSkin(uint32_t* op) {
  auto* buffer = FromWord<SkinningVertexBuffer>(op[4]);
  const uint8_t* packed = FromWord<const uint8_t>(op[10]);
  if (!buffer || !packed) return;  // streams not made (or refused)
  const bool normalBit = (op[3] & kSkinNormalBit) != 0;
  // Normals are skipped for pipeline kind 1 on a device without lights.
  const bool normals = normalBit && !(gPcode.pipelineKind == 1 && HasNoLights());
  // Follows the bit and not `normals`: the packed vertices still contain their normals when
  // skinning them is skipped.
  const uint32_t packedStride = normalBit ? 32 : 16;
  const uint32_t stride = op[2], vertices = op[7];
  const uint8_t* data = FromWord<const uint8_t>(op[6]);
  const int32_t frames = static_cast<int32_t>(op[8]);
  uint32_t frame = 0;
  // A negative frame count means a stream that ignores gDataFrame. A count of 0 is treated as one
  // frame.
  if (frames >= 0) {
    frame = gDataFrame;
    if (frame >= static_cast<uint32_t>(std::max(frames, 1))) {
      if (!g_frameReported) {
        g_frameReported = true;
        Print(1, "VORN: skinned stream drawn with data frame %u of %d: frame 0 used\n", frame, frames);
      }
      frame = 0;
    }
    // Both streams hold their frames one after another. Frame 2 of 100 vertices starts 6400 bytes
    // into data of stride 32, and 3200 bytes into packed vertices of 16.
    if (data) data += size_t{frame} * stride * vertices;
    packed += size_t{frame} * vertices * packedStride;
  }
  uint8_t* out = nullptr;
  // Skinning writes only the first 16 or 32 bytes of each vertex, so the frame's full source
  // vertices are handed over here as well.
  const int32_t first = buffer->Reserve(&out, data, frame);
  if (first < 0 || !out) return;
  gPcode.baseVertex = static_cast<uint32_t>(first);
  // The start is written back into the op itself, so the block must be in writable memory. This is
  // the op's last word and the reason for its minimum length of 12.
  op[11] = static_cast<uint32_t>(first);
  Skin::SkinVertices(SelectedProcessorForm(), normals, packed, packedStride, out, stride, vertices);
  // `out` is not written after this point, and the stream is bound only once the skinned vertices
  // are complete.
  buffer->Unlock();
  SetStreamSource(op[1], buffer);
}

}  // namespace PcodeOps
}  // namespace VORN
