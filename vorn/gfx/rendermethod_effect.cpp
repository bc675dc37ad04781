// What render methods ask of their effects, answered by ETTObject.
#include "vorn/gfx/effect.h"
#include "vorn/gfx/rendermethod.h"

namespace VORN {
namespace {

// The description's words: the size word in front of it gives them.
ETTObject* Build(const uint32_t* description) {
  if (!description) return nullptr;
  const uint32_t size = description[-1];
  return ETTObject::Create(description, size >= 8 ? size / 4 - 1 : 0);
}
void Destroy(ETTObject* effect) { delete effect; }
uint32_t SlotCount(const ETTObject* effect) { return effect->GetSlotCount(); }
int32_t Selected(const ETTObject* effect, uint32_t slot) { return effect->GetSelectedIndex(slot); }
void SetSlot(ETTObject* effect, uint32_t slot) { effect->SetCurrentSlot(slot); }
uint32_t PassCount(ETTObject* effect, GeoPrimState* state) { return effect->GetPassCount(nullptr, state); }
void SetPass(ETTObject* effect, uint32_t pass, GeoPrimState* state) { effect->SetPass(pass, state); }
void EndPasses(ETTObject* effect) { effect->EndPasses(); }

}  // namespace

EffectHooks gEffectHooks = {&Build, &Destroy, &SlotCount, &Selected, &SetSlot, &PassCount, &SetPass, &EndPasses};

}  // namespace VORN
