// fuzz-deps: kivo_rm
// Shorts hot-spot files and number textures from outside: the hot-spot
// reader, then the same bytes as a number page whose bar block names the
// digits, cut and drawn into a shirt number.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fuzz/fuzz_support.h"
#include "platform/exit.h"
#include "platform/shape.h"
#include "render/rm/jerseynumbers.h"
#include "render/sgr/texpool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ERROR_sethook(fuzzsupport::QuietHook);
  fuzzsupport::AlignedCopy copy(data, size);
  RM::NumberRect rects[3];
  (void)RM::ReadHotSpotRects(copy.block, size, rects);
  if (!SHAPEFILE_check(copy.block, size)) return 0;
  const auto* file = reinterpret_cast<const NuvelShape::ShapeFile*>(copy.block);
  if (SHAPEFILE_count(file) < 1) return 0;
  NuvelShape::Shape* texture = SHAPEFILE_getshape(file, 0);
  // Keep the work per input small.
  if (static_cast<int64_t>(texture->Width()) * texture->Height() > (1 << 18)) return 0;
  std::memset(&RM_vars, 0, sizeof RM_vars);
  RM_vars.kit[0].jerseyNumberColorID = 1;
  RM::PlayerJerseyNumberCreator::Create();
  RM::PlayerJerseyNumberCreator* creator = RM::PlayerJerseyNumberCreator::Inst();
  creator->CreateNumbers(0);
  SGRTextureRecord page{};
  page.image = texture;
  page.code = 0x4A4E756D;  // "JNum"
  creator->LoadDigitsFromPage(&page, 0, 0, 'J');
  NuvelShape::Shape* target = SHAPE_create(64, 64, 8888, 0, 0, 0, 0, 0);
  for (int n : {7, 10, 98}) {
    RM_vars.player[0].nJerseyNumber = n;
    creator->DrawNumber(target, 0, 0);
  }
  SHAPE_free(target);
  creator->ReleaseDigits(0, 0);
  RM::PlayerJerseyNumberCreator::Destroy();
  return 0;
}
