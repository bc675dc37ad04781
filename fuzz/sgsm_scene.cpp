// fuzz-deps: kivo_sgr_scene
// Scene images from outside: the check, then, for an image it takes, the
// load in place with a resolver that binds variable names, the first
// request, the finish (render slots), frames with the pass switches, the
// file query and the purge.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/exit.h"
#include "render/sgr/objects.h"
#include "render/sgr/scene.h"
#include "vorn/gfx/memory.h"

namespace {

// Every name beginning with 'v' is a variable here (room for a matrix); the
// rest, functions included, is unknown.
alignas(16) float g_variables[64];

void* Resolve(const char* name) { return name[0] == 'v' ? g_variables : nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    ERROR_sethook(fuzzsupport::QuietHook);
    return VORN::UseGameHeap(64u << 20);
  }();
  if (!ready) return 0;
  fuzzsupport::GuardedCopy copy(data, size);
  SGSMScene* scene = SGSM_asynchLoadScene(copy.block, size, Resolve);
  if (scene != nullptr) {
    SGSM_finishScene(scene);
    SGSM_renderScene(scene);
    SGR_setPassEnabled(0, 0);
    SGSM_refreshScene(scene);
    SGSM_updateScene(scene);
    SGSM_renderScene(scene);
    SGSMArgumentList list{};
    list.variables[0] = reinterpret_cast<int32_t*>(g_variables);
    list.count = 1;
    SGSM_fileExistsForArguments(scene, &list);
    SGSM_purgeScene(scene);
  }
  SGR_freeSceneObjects();
  return 0;
}
