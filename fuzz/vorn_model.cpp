// fuzz-deps: kivo_vorn
//
// A model object from outside (vornobj's "model" items and the data set's
// own models, the figure's with render methods of its own, are the seeds),
// linked in place below 2 GiB against a stand-in of the render method the
// small seeds import ("UnlitColour") and the published matrices; every
// "RenderMethod" and "Model" it defines is constructed by the library's
// constructors, after the checks that must refuse whatever would make a
// method or a model read or write outside its object.
// The models that pass are taken through everything that reads their
// tables without a device: groups, texture marking, name prefixes, patches,
// morph targets and their restore, the morph upload and prelighting.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/model.h"
#include "vorn/gfx/pcode.h"
#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/symbols.h"
#include "vorn/loader.h"

namespace {

// A method with the module's unlit variables and nothing to upload.
uint32_t g_block[] = {8 * 4, VORN::OpWord(69, 2), 1, VORN::OpWord(0, 1), VORN::OpWord(16, 1), 0, 0, 0};
const Ptr32<const char> g_names[] = {"Parameters", "World", "View", "Projection", "State", "Vertices", "Indices",
                                     Ptr32<const char>()};
VORN::RenderMethod g_method(g_block + 1, nullptr, nullptr, g_names, 1, "UnlitColour");

// The models the loader constructed in this run (it constructs only the
// object's own symbols; a lookup by type may also name others).
VORN::Model* g_constructed[64];
uint32_t g_count = 0;
void Construct(void* object, void* loader, const char* symbol) {
  Constructors::ModelConstructor(object, loader, symbol);
  if (g_count < 64) g_constructed[g_count++] = static_cast<VORN::Model*>(object);
}

bool Start() {
  // The loader's and the method's records keep 32-bit addresses.
  if (!VORN::UseGameHeap(64u << 20)) return false;
  VORN::SetPrintHook([](int, const char*) {});
  VORN::ViewPort::PublishMatrixSymbols();
  VORN::gSymbolPool.AddSymbol("UnlitColour", &g_method);
  VORN::gConstructorTypes.Register("Model", VORN::FunctionAddress(Construct),
                                   VORN::FunctionAddress(Constructors::ModelDestructor));
  // Methods the object defines itself are built by the library's own
  // constructor, after the loader's check of every word it follows.
  VORN::gConstructorTypes.Register("RenderMethod", VORN::FunctionAddress(Constructors::RenderMethodConstructor),
                                   VORN::FunctionAddress(Constructors::RenderMethodDestructor));
  VORN::RenderMethod::Prepare(&g_method, nullptr);
  return true;
}

void Exercise(VORN::Model* m) {
  if (m->IsRefused()) return;
  if (m->groupCount) {
    if (VORN::ModelGroup* g = m->FindGroup(m->groupNames.get()[0].get())) g->flags[2] ^= 1;
  }
  m->FindGroup("body");
  const uint32_t* entry = m->textureTable.get();
  for (uint32_t i = 0; i < m->textureCount; ++i) {
    const VORN::TextureEntry e = m->MarkTextures(reinterpret_cast<const char*>(static_cast<uintptr_t>(entry[0])));
    VORN::Model::TextureIteratorNotEqual(e, m->TextureTableEnd());
    const auto* bits = reinterpret_cast<const uint8_t*>(entry + 2 + entry[1]);
    entry += 2 + entry[1] + (VORN::BitArray::ByteSize(bits) + 3) / 4;
  }
  m->FindFirstWithPrefix("GeoPrimState");
  m->FindEndOfPrefix("GeoPrimState");
  m->FindEndOfPrefix("");
  VORN::Model::ApplyPatches(m->patches.get());
  m->ApplyMorphs();
  m->Morph("Morph");
  m->ClearMorph();
  float lighting[28] = {};
  lighting[4] = 1;
  lighting[12] = lighting[13] = lighting[14] = lighting[15] = 1;
  m->Prelight(lighting);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started || size > (1u << 20) || size % 4 != 0) return 0;
  fuzzsupport::GuardedCopy copy(data, size);
  g_count = 0;
  DynamicLoader loader(copy.block, static_cast<uint32_t>(size));
  // A record that does not lie whole in its section was not marked either
  // way; the scene renderer takes only models whose symbols give all 184
  // bytes, which the loader keeps inside their section.
  const LoadedObject* o = loader.Object();
  for (uint32_t i = 0; o && i < g_count; ++i) {
    const auto* at = reinterpret_cast<const uint8_t*>(g_constructed[i]);
    for (uint32_t s = 0; s < o->sectionCount; ++s) {
      const LoadedObject::Section& sec = o->sections[s];
      if (sec.data && at >= sec.data && at < sec.data + sec.size && reinterpret_cast<uintptr_t>(at) % 4 == 0 &&
          static_cast<size_t>(sec.data + sec.size - at) >= sizeof(VORN::Model)) {
        Exercise(g_constructed[i]);
      }
    }
  }
  loader.Unload();
  return 0;
}
