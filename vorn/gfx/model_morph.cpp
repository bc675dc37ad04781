// Morph data of loaded models: the accumulation kernels, the morph set's
// targets added into the stream frames, the restore of the unmorphed data,
// and the upload of the frames that changed.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vorn/gfx/model.h"

namespace VORN {

namespace {

// Tables of the loaded data store addresses as 32-bit words. Widening through uintptr_t gives back
// the right pointer only while the address fits in 32 bits.
template <typename T>
T* At(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

// One element: destination += weight x delta, the product truncated toward
// zero for integer data, the sum wrapping at the element's width.
template <typename Element, typename Delta>
void AddRows(uint8_t* base, const Delta* source, uint32_t w, uint32_t h, uint32_t stride, float weight,
             uint32_t offset, uint32_t sourceStride) {
  uint8_t* row = base + offset;
  const auto* src = reinterpret_cast<const uint8_t*>(source);
  // h counts rows and w the elements in each, while stride and sourceStride are in bytes, so
  // interleaved vertices and tightly packed deltas are walked side by side. Going through memcpy
  // lets either side be unaligned.
  for (uint32_t r = 0; r < h; ++r) {
    for (uint32_t j = 0; j < w; ++j) {
      Delta d;
      std::memcpy(&d, src + j * sizeof(Delta), sizeof d);
      Element e;
      std::memcpy(&e, row + j * sizeof(Element), sizeof e);
      if constexpr (std::is_floating_point_v<Element>) {
        e += weight * d;
      } else {
        const float product = weight * static_cast<float>(d);
        // Truncated toward zero; a product beyond any element wraps as its
        // low bits would.
        const auto whole = static_cast<int64_t>(product > 2e9f ? 2e9f : product < -2e9f ? -2e9f : product);
        // Unsigned 64-bit addition lets a negative step wrap without undefined behaviour, and the
        // cast keeps the low bits. For bytes at weight 0.5, 250 with delta 20 becomes 260 and is
        // stored as 4; 10 with delta -3 moves by -1 and becomes 9.
        e = static_cast<Element>(static_cast<uint64_t>(e) + static_cast<uint64_t>(whole));
      }
      std::memcpy(row + j * sizeof(Element), &e, sizeof e);
    }
    row += stride;
    src += sourceStride;
  }
}

}  // namespace

// The deltas are signed though the elements are not, so a target can lower a value as well as
// raise it.
void MorphAddBytes(uint8_t* base, const int8_t* source, uint32_t w, uint32_t h, uint32_t stride, float weight,
                   uint32_t offset, uint32_t sourceStride) {
  AddRows<uint8_t>(base, source, w, h, stride, weight, offset, sourceStride);
}

void MorphAddShorts(uint8_t* base, const int16_t* source, uint32_t w, uint32_t h, uint32_t stride, float weight,
                    uint32_t offset, uint32_t sourceStride) {
  AddRows<uint16_t>(base, source, w, h, stride, weight, offset, sourceStride);
}

void MorphAddFloats(uint8_t* base, const float* source, uint32_t w, uint32_t h, uint32_t stride, float weight,
                    uint32_t offset, uint32_t sourceStride) {
  AddRows<float>(base, source, w, h, stride, weight, offset, sourceStride);
}

// The table is a run of groups, each a count followed by that many four-word records, and a count
// of zero ends it.
void Model::ClearMorph() {
  const uint32_t* p = morphTable.get();
  if (!p) return;
  while (const uint32_t count = *p++) {
    for (uint32_t i = 0; i < count; ++i, p += 4) {
      uint16_t elements, flagWord;
      std::memcpy(&elements, p, 2);
      std::memcpy(&flagWord, reinterpret_cast<const uint8_t*>(p) + 2, 2);
      // The flag word above bit 0 is the size of an element: 25 means 12 bytes with the frame bit
      // set.
      const uint32_t bytes = uint32_t{elements} * (flagWord >> 1);
      const uint32_t offset = p[1];
      uint8_t* destination = At<uint8_t>(p[2]);
      const uint8_t* source = destination - offset;
      // The source was taken before this shift, so each frame is restored from the same bytes.
      // With the bit set, offset is also the distance between frames: destination 5000, offset
      // 1200 and currentFrame 1 copy from 3800 to 6200.
      if (flagWord & 1) destination += size_t{offset} * currentFrame;
      std::memmove(destination, source, bytes);
    }
  }
}

// The morph set: word 0 its bytes, 2 the weight array, 3 the weight count,
// 4 the number of targets, the targets from word 5 (docs/formats/vorn-model.md).
void Model::ApplyMorphs() {
  // Deltas are added to what the current frame already holds, so a second call without a
  // ClearMorph between them adds the targets twice.
  const uint32_t* set = morphSet.get();
  if (!set || set[4] == 0) return;
  const auto* weights = At<const float>(set[2]);
  const uint32_t* p = set + 5;
  const uint32_t* directory = streams.get();
  for (uint32_t t = 0; t < set[4]; ++t) {
    const char* name = At<const char>(p[0]);
    const uint32_t channels = p[1];
    p += 2;
    // The stream group of the target's name.
    const uint32_t* group = nullptr;
    if (directory) {
      // A group is a name address, a record count and four words per record; a zero name ends the
      // directory.
      for (const uint32_t* g = directory + 1; g[0] != 0; g += 2 + 4 * g[1]) {
        if (std::strcmp(At<const char>(g[0]), name) == 0) {
          group = g;
          break;
        }
      }
    }
    for (uint32_t c = 0; c < channels; ++c) {
      const float weight = weights[p[0]];
      const uint32_t blocks = p[1];
      p += 2;
      const auto* records = group ? reinterpret_cast<const ModelStream*>(group + 2) : nullptr;
      const uint32_t recordCount = group ? group[1] : 0;
      uint32_t r = 0;
      for (uint32_t b = 0; b < blocks; ++b) {
        const uint32_t n = p[0] & 0x0FFFFFFFu;
        const uint32_t type = p[0] >> 28 & 3;
        // The top two bits give the components, with 0 standing for 4. A first word of 0xD0000018
        // reads as 3 components, type 1 and 24 bytes of deltas.
        const uint32_t components = p[0] >> 30 ? p[0] >> 30 : 4;
        const uint32_t vertices = p[1], offset = p[2], id = p[3];
        const uint32_t* deltas = p + 4;
        // Deltas are padded to whole words, so 30 bytes take 8 words. The step comes before the
        // first continue, because a skipped block must still lead to the next one.
        p += 4 + (n + 3) / 4;
        if (!group) continue;
        // The search resumes where the last block stopped and restarts only when it has gone past
        // the id. It relies on records sorted by ascending id.
        if (r >= recordCount || records[r].id > id) r = 0;
        while (r < recordCount && records[r].id < id) ++r;
        if (r >= recordCount || records[r].id > id || records[r].vertices != vertices) continue;
        const ModelStream& s = records[r];
        uint8_t* frame = At<uint8_t>(s.frames) + size_t{s.bytesPerFrame} * currentFrame;
        // One word per frame follows the last data frame; bit 0 marks the frame as changed, even
        // when the weight is 0.
        uint32_t* dirty = reinterpret_cast<uint32_t*>(At<uint8_t>(s.frames) + size_t{s.bytesPerFrame} * dataFrames) +
                          currentFrame;
        *dirty |= 1u;
        // Also keeps the division below from dividing by zero.
        if (vertices == 0) continue;
        const uint32_t sourceStride = n / vertices;
        switch (type) {
          case 1:
            MorphAddBytes(frame, reinterpret_cast<const int8_t*>(deltas), components, vertices, s.Stride(), weight,
                          offset, sourceStride);
            break;
          case 2:
            MorphAddShorts(frame, reinterpret_cast<const int16_t*>(deltas), components, vertices, s.Stride(), weight,
                           offset, sourceStride);
            break;
          case 0:
            MorphAddFloats(frame, reinterpret_cast<const float*>(deltas), components, vertices, s.Stride(), weight,
                           offset, sourceStride);
            break;
          default:  // 3: the frame is marked, nothing added
            break;
        }
      }
    }
  }
}

// Both words do the same thing here: upload the streams of the visible groups. The deltas are
// added or removed by ApplyMorphs and ClearMorph, which must run first. The result counts hidden
// groups too.
uint32_t Model::Morph(const char* text) {
  if (!text || (std::strcmp(text, "Morph") != 0 && std::strcmp(text, "ClearMorph") != 0)) return 0;
  if (!calls || IsRefused()) return 0;
  for (uint32_t group = 0; group < CallGroups(); ++group) {
    if (groupCount && !groups.get()[group].Visible()) continue;
    const uint32_t* list = GroupCalls(group);
    for (uint32_t i = 0; i < list[0]; ++i) {
      auto* geoprim = At<Geoprim>(list[1 + i]);
      gDataFrame = currentFrame;
      RenderMethod::UploadMorphedStreams(geoprim->method.get(), geoprim);
    }
  }
  return CallGroups();
}

}  // namespace VORN
