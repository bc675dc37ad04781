// fuzz-deps: kivo_platform
// GST shapes from outside: shape files are checked, then every GST shape is
// decoded and converted; other inputs are read as a bare level (type, size
// and swizzle flag in the first bytes) and decoded when long enough.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/exit.h"
#include "platform/gst_encode.h"
#include "platform/print.h"
#include "platform/shape.h"
#include "platform/shape_convert.h"
#include "platform/shape_gst.h"

namespace {

void QuietDevice(int, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ERROR_sethook(fuzzsupport::QuietHook);
  PRINT_setdevice(PRINTDEV_CONSOLE, "console", QuietDevice);
  std::vector<uint8_t> copy(data, data + size);
  if (SHAPEFILE_check(copy.data(), size)) {
    const auto* file = reinterpret_cast<const NuvelShape::ShapeFile*>(copy.data());
    for (uint32_t i = 0; i < SHAPEFILE_count(file) && i < 8; ++i) {
      const NuvelShape::Shape* s = SHAPEFILE_getshape(file, static_cast<int>(i));
      if (static_cast<int64_t>(s->Width()) * s->Height() > (1 << 18)) continue;
      SHAPE_free(SHAPE_gstdecode(s));
      SHAPE_free(SHAPE_converttype(s, SHAPE_8888, 1, 0, -1));
      SHAPE_free(SHAPE_mipmapfull(s));
    }
    return 0;
  }
  if (size < 4) return 0;
  const int type = 8 + (data[0] & 7);
  const int width = 8 * (1 + data[1] % 32), height = 2 * (1 + data[2] % 32);
  const bool swizzled = data[3] & 1;
  const size_t level = SHAPE_gstlevelsize(type, width, height);
  if (size - 4 < level) return 0;
  std::vector<uint8_t> levelcopy(data + 4, data + 4 + level);
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
  GST_decode(indices.data(), levelcopy.data(), type, width, height, swizzled);
  return 0;
}
