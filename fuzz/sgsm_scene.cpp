// fuzz-deps: kivo_sgr_scene
// Scene images from outside: the check, then, for an image it takes, the
// load in place with a resolver that binds variable names (functions bound
// do nothing), the first request, the finish (render slots), frames with the pass switches, the
// file query and the purge.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fuzz/fuzz_support.h"
#include "platform/byteorder.h"
#include "platform/exit.h"
#include "render/sgr/objects.h"
#include "render/sgr/scene.h"
#include "render/sgr/sceneimage.h"
#include "vorn/gfx/memory.h"

namespace {

// Every name beginning with 'v' is bound (to room for a matrix); the rest is
// unknown.
alignas(16) float g_variables[64];

void* Resolve(const char* name) { return name[0] == 'v' ? g_variables : nullptr; }

void ObjectFunction(SGRObject*, void*) {}
void ListFunction(SGRObject*, void*) {}

uint32_t Word(const uint8_t* at) { return BYTES_getle32(at); }
uint8_t* At(uint32_t word) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(word)); }
void BindIfSet(uint8_t* at, const void* function) {
  if (Word(at) != 0) BYTES_putle32(at, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function)));
}

// One resolver answers for variables and functions alike, as the render
// manager's does; this one has no functions, so every bound function field
// gets a function that does nothing, of its type.
void BindFunctions(uint8_t* block) {
  namespace img = SGSMImage;
  uint8_t* objects = At(Word(block + img::Header::kObjects));
  for (uint32_t i = 0; i < Word(block + img::Header::kObjectCount); ++i) {
    uint8_t* object = objects + i * img::Object::kSize;
    for (uint32_t field :
         {img::Object::kPostLoadFunction, img::Object::kRenderFunction, img::Object::kPurgeFunction})
      BindIfSet(object + field, reinterpret_cast<const void*>(&ObjectFunction));
  }
  uint8_t* list = At(Word(block + img::Header::kLoadList));
  for (uint32_t i = 0; i < Word(block + img::Header::kLoadCount); ++i) {
    uint8_t* entry = list + i * img::LoadEntry::kSize;
    if (Word(entry + img::LoadEntry::kKind) != 0)
      BindIfSet(entry + img::LoadEntry::kTarget, reinterpret_cast<const void*>(&ListFunction));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    ERROR_sethook(fuzzsupport::QuietHook);
    return VORN::UseGameHeap(64u << 20);
  }();
  if (!ready) return 0;
  fuzzsupport::GuardedCopy copy(data, size);
  SGSMScene* scene = loadScene(copy.block, size, Resolve);
  if (scene != nullptr) {
    BindFunctions(copy.block);
    SGSM_requestScene(scene);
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
