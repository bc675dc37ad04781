// Prelighting: directional lights and an ambient colour baked into the
// vertex colours of a model's static and software-skinned streams.
#include <cstring>

#include "render/sgr/colour.h"
#include "vorn/gfx/buffers.h"
#include "vorn/gfx/model.h"

namespace VORN {

namespace {

template <typename T>
T* At(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

constexpr uint32_t kNormalBit = 0x10, kDiffuseBit = 0x40;

// A 32-bit ARGB colour as four floats (A, R, G, B).
void Unpack(uint32_t argb, float out[4]) {
  // The shift binds before the mask, so i = 0 takes the top byte: 0x80FF0000 gives about 0.502, 1,
  // 0, 0.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(argb >> (24 - 8 * i) & 0xFF) / 255.0f;
}

// The name list ends with a null pointer; a method without a list counts as having no variables.
uint32_t VariableCount(const RenderMethod* m) {
  uint32_t n = 0;
  if (const Ptr32<const char>* names = m->variableNames.get()) {
    while (names[n]) ++n;
  }
  return n;
}

// Lights one op 4 or op 75 stream; false when it has no normals or colours.
bool PrelightStream(uint32_t* op, const float* lighting) {
  const uint32_t format = op[3];
  // Only a format without normals or colours makes this function fail. Missing data, a missing
  // buffer or a failed lock just leaves the stream as it was and returns true, so the callers
  // carry on.
  if (format == 0 || (format & kNormalBit) == 0 || (format & kDiffuseBit) == 0) return false;
  const uint32_t stride = op[2], vertices = op[7];
  auto* data = At<uint8_t>(op[6]);
  if (!data) return true;
  if (OpIndex(op[0]) == PC_SOFTSKIN) {
    // Source and destination are the same memory, so the lit colours replace the originals and
    // another call would start from them. Static streams below keep their source and can be lit
    // afresh each time.
    PrelightVertices(data, data, vertices, stride, format, lighting);
    return true;
  }
  const auto* table = At<StaticStreamEntry>(op[4]);
  if (!table) return true;
  const int32_t frames = static_cast<int32_t>(op[8]);
  const uint32_t count = frames < 0 ? 1 : static_cast<uint32_t>(frames);
  // Negative frames means a single copy at the start of the data. Otherwise gDataFrame picks the
  // copy, and a value past the end falls back to frame 0: with 2 frames, gDataFrame 5 uses frame
  // 0.
  const uint32_t frame = frames < 0 || gDataFrame >= count ? 0 : gDataFrame;
  auto* vb = At<VertexBuffer>(table[frame].buffer);
  if (!vb || !vb->buffer) return true;
  const uint32_t bytes = vertices * stride;
  const uint8_t* source = data + (frames < 0 ? 0 : size_t{frame} * bytes);
  uint8_t* locked = nullptr;
  if (gpu::Failed(vb->buffer->Lock(table[frame].baseVertex * stride, bytes, &locked, 0)) || !locked) return true;
  // PrelightVertices writes nothing but colours, so the other vertex bytes have to be copied
  // first. It reads from source, not from the locked memory.
  std::memcpy(locked, source, bytes);
  PrelightVertices(source, locked, vertices, stride, format, lighting);
  vb->buffer->Unlock();
  return true;
}

// Every op 4 and op 75 of the sections the geoprim can run.
bool PrelightGeoprim(Geoprim* geoprim, const float* lighting) {
  RenderMethod* method = geoprim->method.get();
  if (!method) return true;
  const RenderVariable* vars = geoprim->Variables();
  uint32_t slots = 1;
  // Without a technique variable only slot 0 is walked. With one, its second 16-bit value is the
  // highest slot: 2 walks slots 0, 1 and 2, while a negative value or missing data walks none.
  if (method->techniqueVariable != -1) {
    if (static_cast<uint32_t>(method->techniqueVariable) >= VariableCount(method)) return true;
    const auto* select = static_cast<const int16_t*>(vars[method->techniqueVariable].data.get());
    slots = select && select[1] >= 0 ? static_cast<uint32_t>(select[1]) + 1 : 0;
  }
  for (uint32_t slot = 0; slot < slots; ++slot) {
    uint32_t* section = method->Section(slot);
    if (!section) continue;
    for (uint32_t* p = section; *p != 0; p += OpLength(*p)) {
      const uint32_t op = OpIndex(*p);
      if (op == PC_STATICSTREAM || op == PC_SOFTSKIN) {
        if (!PrelightStream(p, lighting)) return false;
      } else if (op == PC_PASSES || op == PC_PASSESINDEXED) {
        // A pass op holds further ops inside its own length, so the inner walk is bounded by that
        // length and not by a zero op.
        for (uint32_t* q = p + 1; q < p + OpLength(*p); q += OpLength(*q)) {
          const uint32_t nested = OpIndex(*q);
          if ((nested == PC_STATICSTREAM || nested == PC_SOFTSKIN) && !PrelightStream(q, lighting)) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

void PrelightVertex(const float* normal, const uint32_t* sourceColour, uint32_t* destinationColour,
                    const float* lighting) {
  float base[4];
  Unpack(*sourceColour, base);
  float sum[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    // The light vectors lie in columns: light i has its x, y and z at i, 4 + i and 8 + i. The
    // three light colours start at 12 and the ambient colour at 24, each as r, g, b, a.
    float intensity = lighting[i] * normal[0] + lighting[4 + i] * normal[1] + lighting[8 + i] * normal[2];
    // Written as a negated test so that NaN becomes 0 along with the negative values of faces
    // turned away.
    if (!(intensity > 0.0f)) intensity = 0.0f;
    const float* colour = lighting + 12 + 4 * i;  // r, g, b, a
    auto capped = [](float v) { return v < 1.0f ? v : 1.0f; };
    const float term[4] = {colour[3], capped(intensity * colour[0]), capped(intensity * colour[1]),
                           capped(intensity * colour[2])};
    SGR_colourAddSaturate(sum, term[0], term[1], term[2], term[3]);
  }
  // The vertex colour scales the summed lights but not the ambient, which is added afterwards. A
  // light sum of 0.4 on a vertex value of 0.5 with ambient 0.1 gives 0.3.
  for (int k = 0; k < 4; ++k) sum[k] *= base[k];
  const float ambient[4] = {lighting[27], lighting[24], lighting[25], lighting[26]};
  SGR_colourAddSaturate(sum, ambient[0], ambient[1], ambient[2], ambient[3]);
  *destinationColour = SGR_packColour(sum[0], sum[1], sum[2], sum[3]);
}

void PrelightVertices(const uint8_t* source, uint8_t* destination, uint32_t count, uint32_t stride,
                      uint32_t format, const float* lighting) {
  uint32_t normalAt = 0, colourAt = 0;
  // The format decides whether 12 or 16 bytes precede the normal; the colour follows its three
  // floats directly. A format without bit 0x2 leaves the destination untouched.
  if ((format & 0x6) == 0x6) {
    normalAt = 16;
    colourAt = 28;
  } else if (format & 0x2) {
    normalAt = 12;
    colourAt = 24;
  } else {
    return;
  }
  for (uint32_t v = 0; v < count; ++v) {
    float normal[3];
    uint32_t colour, lit;
    std::memcpy(normal, source + size_t{v} * stride + normalAt, sizeof normal);
    std::memcpy(&colour, source + size_t{v} * stride + colourAt, 4);
    PrelightVertex(normal, &colour, &lit, lighting);
    std::memcpy(destination + size_t{v} * stride + colourAt, &lit, 4);
  }
}

// Returns true when there is nothing to light. The first stream without normals or colours ends
// the call with false, and the streams before it stay lit.
bool Model::Prelight(const float* lighting) {
  if (!calls || IsRefused() || !lighting) return true;
  for (uint32_t group = 0; group < CallGroups(); ++group) {
    if (groupCount && !groups.get()[group].Visible()) continue;
    const uint32_t* list = GroupCalls(group);
    for (uint32_t i = 0; i < list[0]; ++i) {
      gDataFrame = currentFrame;
      if (!PrelightGeoprim(At<Geoprim>(list[1 + i]), lighting)) return false;
    }
  }
  return true;
}

}  // namespace VORN
