// rmart hotspots: the three shorts-number styles from hotspots.txt.
#include "tools/rmart/hotspots.h"

#include <string>

#include "platform/shape.h"
#include "tools/rmart/rmart.h"
#include "tools/shapetool/shapetool.h"

namespace rmart {

std::vector<uint8_t> HotSpotFileBytes(const std::vector<std::array<int, 4>>& rects) {
  std::vector<shapetool::NamedShape> shapes;
  const char* names[] = {"left", "rght", "one", "more"};
  for (size_t i = 0; i < rects.size(); ++i) {
    const auto& r = rects[i];
    // A negative side counts as zero, leaving a record of just the 16 header bytes; cast to size_t
    // unclamped, it would ask for a huge buffer.
    const int width = r[2] > 0 ? r[2] : 0, height = r[3] > 0 ? r[3] : 0;
    std::vector<uint8_t> chain(16 + static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    auto* s = reinterpret_cast<NuvelShape::Shape*>(chain.data());
    s->SetType(SHAPE_A8);
    s->SetWidth(width);
    s->SetHeight(height);
    // The 12-bit masks keep a negative x out of y's bits: x = -1, y = 3 packs to 0x00030FFF.
    s->SetFlags((static_cast<uint32_t>(r[0]) & 0xFFF) | (static_cast<uint32_t>(r[1]) & 0xFFF) << 16);
    // A fourth rectangle and any after it share the name "more"; MakeHotSpots passes three, so it
    // never gets there.
    shapes.push_back({names[i < 3 ? i : 3], std::move(chain)});
  }
  return shapetool::WriteShapeFile(shapes);
}

// The source: "style1" .. "style3", each twelve numbers: the left, right
// and single digit rectangles (x, y, width, height) in the 32 x 32 shorts
// number texture.
bool MakeHotSpots(Settings& s, Outputs* out, std::string* error) {
  for (int style = 1; style <= 3; ++style) {
    const std::string key = "style" + std::to_string(style);
    float v[12];
    if (!s.Numbers(key, 12, v, error)) return false;
    std::vector<std::array<int, 4>> rects;
    for (int i = 0; i < 3; ++i) {
      // The casts drop fractions towards zero before the range check, so -0.5 passes as 0.
      const std::array<int, 4> r = {static_cast<int>(v[4 * i]), static_cast<int>(v[4 * i + 1]),
                                    static_cast<int>(v[4 * i + 2]), static_cast<int>(v[4 * i + 3])};
      // HotSpotFileBytes checks nothing, so bounds are enforced here. Touching the edge is
      // allowed: x 16 with width 16 ends at 32, while x 17 fails.
      if (r[2] < 1 || r[3] < 1 || r[0] < 0 || r[1] < 0 || r[0] + r[2] > 32 || r[1] + r[3] > 32) {
        *error = s.At(key) + "rectangle " + std::to_string(i) + " leaves the 32 x 32 number texture";
        return false;
      }
      rects.push_back(r);
    }
    // Stored per style, so an error in style 3 leaves the first two files in out.
    out->shapes["hotspotshortnumber" + std::to_string(style) + ".fsh"] = HotSpotFileBytes(rects);
  }
  return true;
}

}  // namespace rmart
