// fuzz-deps: kivo_rm
// A stadium's effect archive from outside, as the effects' set-up takes it:
// the archive's check, the members' copies, each effect file's reader, the
// texture page's check, the emitters made from what was read, a warm-up
// and some frames with a splash, then the purge.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/exit.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_presentation.h"
#include "render/rm/particlefx.h"
#include "vorn/gfx/memory.h"

namespace {

bool Start() {
  if (!VORN::UseGameHeap(64u << 20)) return false;
  SettingsStore* s = SettingsStore::Instance();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  Settings_SetInt("PARTICLES", 1);
  Settings_SetInt("OPTIONS/WEATHER", 1);
  Settings_SetInt("RAIN_LIGHTS", 1);
  // The texture page's format check asks for the device's caps: a stated
  // video memory keeps the machine's graphics from being probed.
  Settings_SetInt("VIDEO_MEMORY_MB", 64);
  CAMERA_viewStandin().present = true;
  CAMERA_viewStandin().view.eye[0] = -4000.0f;
  PRESENTATION_standin().cameraShot = 1;
  FlarePositions flares;
  const char text[] = "0 1 2 3\n1 4 5 6\n2 7 8 9\n";
  FLARES_parse(text, sizeof text - 1, &flares);
  RMPARTICLEFX_setFlares(flares);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started || size == 0 || size > (1u << 20)) return 0;
  ERROR_sethook(fuzzsupport::QuietHook);
  void* block = MEM_alloc("fuzz archive", size, 0);
  if (!block) return 0;
  std::memcpy(block, data, size);
  RMPARTICLEFX_useArchive(block, static_cast<uint32_t>(size));
  RMPARTICLEFX_setup();
  const float ball[6] = {0, -1, 0, 10, 7, 20};
  RMPARTICLEFX_onBallBounce(67, ball);
  for (int f = 0; f < 3; ++f) {
    RMPARTICLEFX_pass(1);
    RMPARTICLEFX_pass(2);
  }
  RMPARTICLEFX_purge();
  return 0;
}
