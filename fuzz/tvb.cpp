// fuzz-deps: kivo_tvbfile
// Transition viewer files from outside, read as the transitions read them:
// unpacked when packed, the tree fixed up and checked, then every corner
// of every mesh of every frame walked as the drawing walks it.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/lz.h"
#include "platform/relocnode.h"
#include "render/transition/tvbfile.h"

namespace {

void Walk(const TvbFile& f) {
  volatile float sum = 0.0f;
  for (size_t i = 0; i < f.objects.size(); ++i) {
    const TvbObject& o = f.objects[i];
    for (int frame = 0; frame < f.frameCount; ++frame) {
      if (!f.vertexAnimated && f.objectUsable[i])
        for (int k = 0; k < 16; ++k) sum = sum + f.matrices[static_cast<size_t>(o.firstMatrix + frame)][k];
      for (int j = 0; j < o.meshCount; ++j) {
        const TvbMesh& m = f.meshes[static_cast<size_t>(o.firstMesh + j)];
        const float* vt = f.Vertices(m, frame);
        for (int c = 0; c < m.triangles * 3; ++c) {
          sum = sum + vt[3 * m.vertexIndex[c] + 2];
          if (m.hasUV) sum = sum + m.uv[2 * m.uvIndex[c] + 1];
          if (m.hasColour) sum = sum + static_cast<float>(m.colours[m.colourIndex[c]]);
        }
        if (m.alpha) sum = sum + m.alpha[frame];
        if (m.textureName) sum = sum + static_cast<float>(m.textureName[0]);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> unpacked;
  const uint8_t* bytes = data;
  size_t length = size;
  const size_t want = LZ_unpackedsize(data, size);
  if (want != 0) {
    if (want > (1u << 22)) return 0;
    unpacked.resize(want);
    if (LZ_unpack(data, size, unpacked.data(), want) != want) return 0;
    bytes = unpacked.data();
    length = want;
  }
  if (length < 16) return 0;
  fuzzsupport::GuardedCopy copy(bytes, length);
  RelocNode* root = RelocNode::Fixup(reinterpret_cast<RelocNode*>(copy.block), 1, copy.block, length);
  if (!root) return 0;
  TvbFile file;
  if (file.Open(root, copy.block + length, "fuzz.tvb")) Walk(file);
  return 0;
}
