/*
 * Links relocatable objects with the graphics library's dynamic loader and keeps the linked
 * models, morph targets and name lookups in fixed tables. A load claims a slot, constructs a
 * loader on the data, walks its symbols for morph or model objects and only then closes the loader
 * if asked. Model instances draw their models from the slot, and the texture and variable
 * functions then search those models by name. The pointers they keep lead into linked data, so
 * they hold only while the slot stays linked. Two hooks, added with the first load, unbind and
 * rebind the textures of attached models around a move of the page pool.
 */
#include "render/sgr/loader.h"

#include <cstring>
#include <new>

#include "platform/bigfile.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/hashtable.h"
#include "platform/memory.h"
#include "render/sgr/debug.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/model.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/tar.h"
#include "vorn/loader.h"

namespace {

constexpr char kModuleArchive[] = "data\\vornrm.big";
constexpr char kModuleMember[] = "vornrm.o";

SGRLoaderSlot g_slots[SGR_MAXLOADERSLOTS];
const char* g_lastRefusal = nullptr;
// Lookups by data stop here, so it must cover every used slot. Loads raise it, and RecountSlots
// lowers it after an unload.
int g_slotCount = 0;  // the highest used index + 1

struct ModuleRecord {
  // Doubles as the loaded flag: null means no module, and the functions that clear slots compare
  // against it to spare the module.
  SGRLoaderSlot* slot = nullptr;
  uint8_t* image = nullptr;  // the member, copied to a block of the library's
  uint32_t bytes = 0;
};
ModuleRecord g_module;

// An entry is free while its slot pointer is null.
SGRMorphModel g_morphs[SGR_MAXMORPHMODELS];
int g_morphCount = 0;

SGRVariableBinding g_bindings[SGR_MAXBINDINGS];
int g_bindingCount = 0;

// Entries are handed out in order and never given back singly, so a returned pointer keeps its
// place until SGR_freeModelObjects empties the table.
SGRTextureReference g_references[SGR_MAXTEXTUREREFERENCES];
int g_referenceCount = 0;

bool g_hooksAdded = false;

// A four-character code as text, the highest byte first.
struct FourLetterName {
  // Four characters and the terminating zero.
  char text[5];
};
// The shifts are 24, 16, 8 and 0, so 0x41424344 becomes "ABCD". The value-initialised fifth byte
// ends the text, and a zero byte in the code ends it sooner.
FourLetterName FourLetters(uint32_t code) {
  FourLetterName n{};
  for (int i = 0; i < 4; ++i) n.text[i] = static_cast<char>(code >> (24 - 8 * i));
  return n;
}

// Clearing all four bytes first and copying at most three keeps the last byte zero, so the result
// is always terminated. A null name gives an empty one.
void CopyName3(char out[4], const char* name) {
  std::memset(out, 0, 4);
  if (name) std::strncpy(out, name, 3);
}

// Whether `bytes` bytes at `at` lie inside one of the linked object's data
// sections (symbol values are not checked against their sections when the
// object is linked).
bool InLinkedData(const DynamicLoader* loader, const void* at, uint32_t bytes) {
  // The section table belongs to the loader's object, so this must run before the loader is
  // closed.
  const LoadedObject* o = loader ? loader->Object() : nullptr;
  if (!o || !at) return false;
  const auto* p = static_cast<const uint8_t*>(at);
  for (uint32_t s = 0; s < o->sectionCount; ++s) {
    const LoadedObject::Section& sec = o->sections[s];
    if (sec.data && p >= sec.data && p < sec.data + sec.size) {
      // The room left is compared instead of adding `bytes` to the pointer, which could overflow.
      // At offset 96 of a 100-byte section 4 bytes pass and 8 do not. The address must also be a
      // multiple of 4.
      return reinterpret_cast<uintptr_t>(p) % 4 == 0 &&
             static_cast<uint32_t>(sec.data + sec.size - p) >= bytes;
    }
  }
  return false;
}

// Gaps count too: with slots 0 and 5 in use the result is 6.
void RecountSlots() {
  g_slotCount = 0;
  for (int i = 0; i < SGR_MAXLOADERSLOTS; ++i)
    if (g_slots[i].loader) g_slotCount = i + 1;
}

// Unloads the slot's object and frees its loader; the slot becomes free.
void UnloadSlot(SGRLoaderSlot* slot) {
  // Neither the reference count is consulted nor g_slotCount updated: the slot goes for all its
  // holders at once, and callers that may have emptied the highest slot call RecountSlots
  // afterwards.
  if (slot->loader) {
    slot->loader->Unload();
    delete slot->loader;
  }
  *slot = SGRLoaderSlot{};
}

// Steps 4 and 5 of a load: the last "Morph" object, else the models.
void WalkObjects(SGRLoaderSlot* slot) {
  const DynamicLoader* l = slot->loader;
  DynamicSymbol symbol{};
  // The loop does not stop at a hit, so each accepted object replaces the one before and the last
  // in symbol order stays.
  for (uint32_t cursor = 0; l->FindObject("Morph", &cursor, &symbol);) {
    // Four bytes are enough here, because SGR_createMorphModel reads just the first word.
    if (InLinkedData(l, symbol.address, 4)) {
      slot->morphObject = symbol.address;
      // Its section, kept for the check of the set against a model's
      // streams: the object's tables go once it is closed.
      const LoadedObject* o = l->Object();
      const auto* at = static_cast<const uint8_t*>(symbol.address);
      for (uint32_t s = 0; s < o->sectionCount; ++s) {
        const LoadedObject::Section& sec = o->sections[s];
        if (sec.data && at >= sec.data && at < sec.data + sec.size) {
          slot->morphData = sec.data;
          slot->morphDataBytes = sec.size;
        }
      }
    } else {
      SGR_log("warning: morph object '%s' lies outside its object's data; not used\n", symbol.name);
    }
  }
  // A slot with a morph object keeps modelCount at 0, so SGR_takeSlotModel returns null for it.
  if (slot->morphObject) return;
  for (uint32_t cursor = 0; l->FindObject("Model", &cursor, &symbol);) {
    auto* model = static_cast<VORN::Model*>(symbol.address);
    // The range check comes first and short-circuits, so IsRefused is not called on an address
    // outside the linked data.
    if (!InLinkedData(l, model, sizeof(VORN::Model)) || model->IsRefused()) {
      SGR_log("warning: model '%s' was refused; not used\n", symbol.name);
      continue;
    }
    if (slot->modelCount >= SGR_MAXSLOTMODELS) {
      SGR_log("warning: more than %d models in one object; '%s' not used\n", SGR_MAXSLOTMODELS, symbol.name);
      // One warning stands for all the models left over; the first 64 remain usable.
      break;
    }
    model->matrix.SetIdentity();
    slot->models[slot->modelCount++] = model;
  }
}

// Every TAR of the model's texture table (a TAR with a copy per data frame:
// each copy).
template <typename F>
void ForEachModelTar(VORN::Model* model, F&& function) {
  // An entry is a run of 32-bit words: one not used here, the TAR count, that many pointers, then
  // a bit array padded to a whole word. Entries vary in length, so they can only be walked from
  // the start, bounded by both the table's end and the entry count.
  const VORN::TextureEntry end = model->TextureTableEnd();
  const uint32_t* p = model->textureTable.get();
  for (uint32_t e = 0; p && p < end.at && e < model->textureCount; ++e) {
    const uint32_t count = p[1];
    const auto* tars = reinterpret_cast<const Ptr32<VORN::TAR>*>(p + 2);
    const auto* bits = reinterpret_cast<const uint8_t*>(p + 2 + count);
    for (uint32_t i = 0; i < count; ++i) {
      auto* t = reinterpret_cast<uint8_t*>(tars[i].get());
      if (!t) continue;
      // A set bit marks a TAR that has one copy per data frame, 48 bytes apart; a clear bit means
      // a single TAR.
      const uint32_t copies = VORN::BitArray::Test(bits, i) ? model->dataFrames : 1;
      for (uint32_t c = 0; c < copies; ++c) function(reinterpret_cast<VORN::TAR*>(t + 48 * c));
    }
    // Steps over the two leading words, the pointers and the bit array rounded up to words: 3
    // pointers and 5 bytes of bits make 2 + 3 + 2 = 7 words.
    p += 2 + count + (VORN::BitArray::ByteSize(bits) + 3) / 4;
  }
}

// The model's name-table entries that begin with `prefix`.
struct NameRange {
  VORN::ModelName* first;
  VORN::ModelName* end;
};
// The range is half open. Without a model or a name table both ends are null, so callers looping
// while `e < r.end` do nothing and need no check of their own.
NameRange NamedEntries(VORN::Model* model, const char* prefix) {
  if (!model || !model->names.get()) return {nullptr, nullptr};
  return {model->FindFirstWithPrefix(prefix), model->FindEndOfPrefix(prefix)};
}

VORN::Model* InstanceModel(SGRModel* instance) { return instance ? instance->model : nullptr; }

// Rebinds the object's overrides in one model: the textures of the code's
// name to the texture's shape, each TAR of them refreshed.
void ApplyOverride(VORN::Model* model, const SGRTextureOverride& o) {
  // An override without a texture leaves whatever shape the model has bound.
  if (!model || !o.texture) return;
  const FourLetterName name = FourLetters(o.code);
  model->ReplaceTexture(name.text, o.texture->image);
  const VORN::TextureEntry e = model->MarkTextures(name.text);
  // An iterator equal to the table's end means the model has no texture of this name.
  if (!VORN::Model::TextureIteratorNotEqual(e, model->TextureTableEnd())) return;
  for (uint32_t i = 0; i < e.count; ++i) {
    auto* t = reinterpret_cast<uint8_t*>(e.tars[i].get());
    if (!t) continue;
    // For a TAR with a copy per data frame the entry's offset selects the copy; the others are not
    // refreshed here.
    if (VORN::BitArray::Test(e.bits, i)) t += e.frameOffset;
    reinterpret_cast<VORN::TAR*>(t)->Refresh();
  }
}

// The page pool is about to move its images: every texture of every
// attached model points at the default shape.
void UnbindModelTextures() {
  for (int i = 0; i < SGR_getSceneObjectCount(); ++i) {
    SGRObject* o = SGR_getObject(i);
    for (int k = 0; o && k < o->modelCount; ++k) {
      SGRModel* m = o->models[k];
      // Instances with a cleared attached flag are passed over, since their linked object may
      // already be unloaded.
      if (!m || !m->attached || !m->model) continue;
      ForEachModelTar(m->model, [](VORN::TAR* t) { t->SetShape(nullptr); });
    }
  }
}

// ... and has moved them: every object's page sets bound again, then its
// overrides.
void RebindModelTextures() {
  for (int i = 0; i < SGR_getSceneObjectCount(); ++i) {
    SGRObject* o = SGR_getObject(i);
    for (int k = 0; o && k < o->modelCount; ++k) {
      SGRModel* m = o->models[k];
      if (!m || !m->attached || !m->model) continue;
      // Order decides who wins: a later page set replaces an earlier one's shape for the same
      // code, and the overrides come last so that they replace both.
      for (int s = 0; s < o->pageSetCount; ++s) SGR_bindModelTextures(m, o->pageSets[s], nullptr);
      for (int v = 0; v < o->overrideCount; ++v) ApplyOverride(m->model, o->overrides[v]);
    }
  }
}

// Finds the reference's TAR among the object's models.
void FindTar(SGRTextureReference* r) {
  // Expects the reference's TAR to be null on entry. All models are searched even after a hit,
  // just to warn about further matches; the first TAR found is kept.
  const FourLetterName name = FourLetters(r->target);
  SGRObject* o = r->object;
  for (int k = 0; o && k < o->modelCount; ++k) {
    VORN::Model* model = o->models[k] ? o->models[k]->model : nullptr;
    if (!model) continue;
    const VORN::TextureEntry e = model->MarkTextures(name.text);
    if (!VORN::Model::TextureIteratorNotEqual(e, model->TextureTableEnd())) continue;
    for (uint32_t i = 0; i < e.count; ++i) {
      auto* t = reinterpret_cast<uint8_t*>(e.tars[i].get());
      if (!t) continue;
      if (VORN::BitArray::Test(e.bits, i)) t += e.frameOffset;
      if (!r->tar) {
        r->tar = reinterpret_cast<VORN::TAR*>(t);
      } else {
        SGR_log("warning: more then one TAR references target '%s', using first TAR only\n", name.text);
      }
    }
  }
  if (!r->tar) {
    SGR_log("warning: no TAR of target '%s' could be found in object '%s'\n", name.text,
            o ? o->shortName : "");
    // Clearing the object marks the reference as dead: SGR_setTextureReference then returns at
    // once instead of searching and warning on each call.
    r->object = nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The render-method module.

bool SGR_loadRenderMethodModule() {
  if (g_module.slot) return true;
  uint32_t length = 0;
  void* archive = FILE_loadsizequiet(kModuleArchive, &length, 0x400);
  if (!archive) {
    fatalerror("SGR_loadRenderMethodModule - UNABLE TO LOAD %s\n", kModuleArchive);
    return false;
  }
  uint32_t size = 0;
  // Points into the archive's own memory, so it must be copied before the archive is freed.
  const uint8_t* member = BIGFILE_member(archive, length, kModuleMember, &size);
  if (!member || size == 0) {
    MEM_free(archive);
    fatalerror("SGR_loadRenderMethodModule - %s HOLDS NO %s\n", kModuleArchive, kModuleMember);
    return false;
  }
  // The archive keeps members at any byte offset; the module's records want
  // their alignment.
  auto* image = static_cast<uint8_t*>(VORN::Alloc(size, "render-method module"));
  if (image) std::memcpy(image, member, size);
  MEM_free(archive);
  if (!image) {
    SGR_log("SGR: no memory for the render-method module (%u bytes)\n", size);
    return false;
  }
  // Passing false for `close` keeps the loader's tables for users of SGR_getRenderMethodModule.
  SGRLoaderSlot* slot = SGR_getLoaderSlot(image, size, 0, nullptr, false);
  if (!slot) {
    // The slot does not own its data, so when linking fails the image is released here.
    VORN::Free(image, size);
    return false;
  }
  g_module = {slot, image, size};
  SGR_log("SGR: %s linked\n", kModuleMember);
  return true;
}

void SGR_unloadRenderMethodModule() {
  if (!g_module.slot) return;
  // The loader works on the image, so it is unloaded before the image is freed. Clearing the
  // record afterwards lets the module be loaded again.
  UnloadSlot(g_module.slot);
  VORN::Free(g_module.image, g_module.bytes);
  g_module = ModuleRecord{};
  RecountSlots();
}

DynamicLoader* SGR_getRenderMethodModule() { return g_module.slot ? g_module.slot->loader : nullptr; }
SGRLoaderSlot* SGR_getModuleSlot() { return g_module.slot; }

// ---------------------------------------------------------------------------
// Loader slots.

const char* SGR_getLinkRefusal() { return g_lastRefusal; }

// Slots are keyed by the address of the data, not its contents. On a hit the other arguments are
// ignored and the slot's model cursor is shared, so instances made from the same data take
// successive models.
SGRLoaderSlot* SGR_getLoaderSlot(void* data, uint32_t size, uint32_t relocationCount, void* relocationData,
                                 bool close) {
  // Cleared on each call, so that a null result with no refusal text means the failure lay
  // elsewhere, such as a full table or no memory.
  g_lastRefusal = nullptr;
  if (!data) return nullptr;
  for (int i = 0; i < g_slotCount; ++i) {
    if (g_slots[i].loader && g_slots[i].data == data) {
      ++g_slots[i].references;
      return &g_slots[i];
    }
  }
  // 1.
  SGRLoaderSlot* slot = nullptr;
  for (SGRLoaderSlot& s : g_slots) {
    if (!s.loader) {
      slot = &s;
      break;
    }
  }
  if (!slot) {
    SGR_log("SGR: no free loader slot (%d held)\n", SGR_MAXLOADERSLOTS);
    return nullptr;
  }
  // 2.
  void* block = VORN::Alloc(sizeof(DynamicLoader), "DynamicLoader");
  if (!block) {
    SGR_log("SGR: no memory for a loader\n");
    return nullptr;
  }
  *slot = SGRLoaderSlot{};
  slot->data = data;
  slot->size = size;
  slot->relocationCount = relocationCount;
  slot->relocationData = relocationData;
  slot->loader = ::new (block) DynamicLoader(static_cast<uint8_t*>(data), size, relocationCount,
                                             static_cast<uint8_t*>(relocationData));
  g_lastRefusal = slot->loader->Refusal();
  if (g_lastRefusal) {
    // Nothing of it was constructed: its records are raw file words, which
    // no frame may take for models.
    UnloadSlot(slot);
    return nullptr;
  }
  // 3 to 5.
  slot->references = 1;
  // Must come before Close: the walk reads the symbols and sections that closing frees.
  WalkObjects(slot);
  // 6.
  if (close) slot->loader->Close();
  const int index = static_cast<int>(slot - g_slots);
  if (index >= g_slotCount) g_slotCount = index + 1;
  // The flag takes the call's result, so if the hooks could not be added the next load tries
  // again.
  if (!g_hooksAdded) g_hooksAdded = SGR_addTextureBindHooks(UnbindModelTextures, RebindModelTextures);
  return slot;
}

VORN::Model* SGR_takeSlotModel(SGRLoaderSlot* slot) {
  // The cursor only moves forward; it returns to 0 when the slot is cleared, not when an instance
  // lets its model go.
  if (!slot || slot->nextModel >= slot->modelCount) return nullptr;
  return slot->models[slot->nextModel++];
}

void SGR_unloadModelObject(SGRModel* model, const void* data, const char* name) {
  for (int i = 0; data && i < g_slotCount; ++i) {
    SGRLoaderSlot& s = g_slots[i];
    // The module's slot is skipped even if its data is named, as every other model may depend on
    // it.
    if (!s.loader || s.data != data || &s == g_module.slot) continue;
    void* keptData = s.data;
    void* keptRelocation = s.relocationData;
    UnloadSlot(&s);
    // The slot counts as free although it keeps these pointers: lookups also require a loader, and
    // the next load into it overwrites them.
    s.data = keptData;
    s.relocationData = keptRelocation;
    break;
  }
  RecountSlots();
  // Done even when no slot held the data. The instance's model pointer is not cleared; the
  // attached flag is what keeps the texture hooks away from it.
  if (model) {
    CopyName3(model->shortName, name);
    model->attached = 0;
  }
}

void SGR_freeModelObjects() {
  for (SGRLoaderSlot& s : g_slots) {
    // With no module loaded the comparison holds for every slot, so all are unloaded.
    if (&s != g_module.slot) UnloadSlot(&s);
  }
  RecountSlots();
  // The tables hold pointers into the objects just unloaded, so they are emptied together with the
  // slots. Bindings, references and morph models handed out earlier must not be used for the next
  // scene.
  std::memset(g_morphs, 0, sizeof g_morphs);
  g_morphCount = 0;
  std::memset(g_bindings, 0, sizeof g_bindings);
  g_bindingCount = 0;
  std::memset(g_references, 0, sizeof g_references);
  g_referenceCount = 0;
  // Clearing the flag lets the first load of the next scene add the hooks again.
  if (g_hooksAdded) SGR_removeTextureBindHooks(UnbindModelTextures, RebindModelTextures);
  g_hooksAdded = false;
}

// Accepts any index of the table, including free slots and those at or beyond
// SGR_getLoaderSlotCount; check the loader before use.
SGRLoaderSlot* SGR_getLoaderSlotAt(int index) {
  return index >= 0 && index < SGR_MAXLOADERSLOTS ? &g_slots[index] : nullptr;
}
int SGR_getLoaderSlotCount() { return g_slotCount; }

// ---------------------------------------------------------------------------
// Morph-model slots.

SGRMorphModel* SGR_createMorphModel(void* data, uint32_t size, uint32_t relocationCount, void* relocationData,
                                    const char* name) {
  SGRMorphModel* morph = nullptr;
  for (SGRMorphModel& m : g_morphs) {
    if (!m.slot) {
      morph = &m;
      break;
    }
  }
  // Checked before linking, so a full table costs no loader slot.
  if (!morph) {
    SGR_log("SGR: no free morph-model slot (%d held)\n", SGR_MAXMORPHMODELS);
    return nullptr;
  }
  SGRLoaderSlot* slot = SGR_getLoaderSlot(data, size, relocationCount, relocationData, true);
  if (!slot) return nullptr;
  *morph = SGRMorphModel{};
  CopyName3(morph->name, name);
  morph->slot = slot;
  morph->morphObject = slot->morphObject;
  // An object without a "Morph" symbol still yields a morph model, with a null morph object and a
  // first word of 0.
  if (morph->morphObject) {
    std::memcpy(&morph->firstWord, morph->morphObject, 4);
    morph->morphData = slot->morphData;
    morph->morphDataBytes = slot->morphDataBytes;
  }
  ++g_morphCount;
  return morph;
}

void SGR_freeMorphModel(SGRMorphModel* morph) {
  // A cleared entry has a null slot, so freeing it twice does not lower the count twice.
  if (!morph || !morph->slot) return;
  if (morph->slot != g_module.slot) UnloadSlot(morph->slot);
  RecountSlots();
  *morph = SGRMorphModel{};
  --g_morphCount;
}

int SGR_getMorphModelCount() { return g_morphCount; }

// ---------------------------------------------------------------------------
// Textures.

void SGR_bindModelTextures(SGRModel* model, const SGRPageSet* set, const NuvelShape::Shape* override) {
  VORN::Model* m = InstanceModel(model);
  if (!m || !set) return;
  for (int i = 0; i < set->count; ++i) {
    const SGRTextureRecord* page = set->pages[i];
    if (!page || !page->inUse) continue;
    // The temporary holding the name lives until the call ends. With `override` given, the codes
    // of all pages in use get that one shape.
    m->ReplaceTexture(FourLetters(page->code).text, override ? override : page->image);
  }
}

void SGR_overrideTexture(SGRObject* object, uint32_t code, SGRTextureRecord* texture) {
  if (!object) return;
  SGRTextureOverride* entry = nullptr;
  for (int i = 0; i < object->overrideCount && !entry; ++i)
    if (object->overrides[i].code == code) entry = &object->overrides[i];
  if (!entry) {
    // Only a new code needs room; replacing the texture of a known code works with a full table.
    if (object->overrideCount >= SGR_TEXTUREOVERRIDES) {
      SGR_log("SGR: no room for texture override '%s' of object '%s' (%d held)\n", FourLetters(code).text,
              object->shortName, SGR_TEXTUREOVERRIDES);
      return;
    }
    entry = &object->overrides[object->overrideCount++];
    entry->code = code;
  }
  // A null texture is stored as well. It changes no model, and its entry keeps its place until
  // SGR_replaceOverrideTexture next packs the table.
  entry->texture = texture;
  for (int k = 0; k < object->modelCount; ++k) ApplyOverride(InstanceModel(object->models[k]), *entry);
}

// Changes the table alone; the models keep their bound shapes until something rebinds them.
void SGR_replaceOverrideTexture(SGRObject* object, const SGRTextureRecord* from, SGRTextureRecord* to) {
  if (!object || !from) return;
  int kept = 0;
  for (int i = 0; i < object->overrideCount; ++i) {
    SGRTextureOverride o = object->overrides[i];
    if (o.texture == from) o.texture = to;
    // Packs the kept entries in place and in order. `kept` never passes `i`, so no unread entry is
    // overwritten. With textures A, B, A and A replaced by null, B moves to entry 0 and entries 1
    // and 2 are cleared.
    if (o.texture) object->overrides[kept++] = o;
  }
  for (int i = kept; i < object->overrideCount; ++i) object->overrides[i] = SGRTextureOverride{};
  object->overrideCount = kept;
}

void SGR_forgetOverrideTexture(const SGRTextureRecord* texture) {
  for (int i = 0; texture && i < SGR_getSceneObjectCount(); ++i)
    SGR_replaceOverrideTexture(SGR_getObject(i), texture, nullptr);
}

// A reference is returned even when the target is not found; it takes up an entry and setting it
// does nothing.
SGRTextureReference* SGR_createTextureReference(SGRObject* object, uint32_t code) {
  if (g_referenceCount >= SGR_MAXTEXTUREREFERENCES) {
    SGR_log("SGR: no room for a texture reference to '%s' (%d held)\n", FourLetters(code).text,
            SGR_MAXTEXTUREREFERENCES);
    return nullptr;
  }
  SGRTextureReference* r = &g_references[g_referenceCount++];
  *r = SGRTextureReference{nullptr, object, code};
  FindTar(r);
  return r;
}

void SGR_prepareSwitchedTexture(SGRTextureRecord* texture) {
  // A page keeps the TAR it already has, so repeated calls allocate once. If memory runs out it
  // stays null and a later call tries again.
  if (!texture || texture->tar) return;
  if (void* block = VORN::Alloc(sizeof(VORN::TAR), "VORN::TAR")) texture->tar = new (block) VORN::TAR(texture->image);
}

void SGR_setTextureReference(SGRTextureReference* reference, SGRTextureRecord* texture) {
  // Also covers a reference emptied by SGR_freeModelObjects, whose object is null.
  if (!reference || !reference->object) return;
  if (!reference->tar) FindTar(reference);
  if (!reference->tar || !texture) return;
  SGR_prepareSwitchedTexture(texture);
  reference->tar->SetShape(texture->image);
}

void SGR_setModelMipmapBias(SGRModel* model, float bias) {
  // The walk includes the copies for each data frame, so the bias does not change from one frame
  // to the next.
  if (VORN::Model* m = InstanceModel(model)) ForEachModelTar(m, [bias](VORN::TAR* t) { t->lodBias = bias; });
}

// ---------------------------------------------------------------------------
// Named variables.

SGRVariableBinding* SGR_bindVariable(SGRModel* model, const char* name) {
  VORN::Model* m = InstanceModel(model);
  if (!name) {
    SGR_log(
        "WARNING: couldn't VORN variable '%s'! This probably means that a material is not named with an "
        "_all_XXX name.\n",
        "");
    return nullptr;
  }
  if (g_bindingCount >= SGR_MAXBINDINGS) {
    SGR_log("SGR: no room for a binding of VORN variable '%s' (%d held)\n", name, SGR_MAXBINDINGS);
    return nullptr;
  }
  NameRange r = NamedEntries(m, name);
  if (r.first == r.end) {
    // An empty range may hold two equal pointers that are not null. The search below runs until
    // `r.first` is set, so it has to start from null.
    r = {nullptr, nullptr};
    for (uint32_t i = 0; m && i < m->nameCount && !r.first; ++i) {
      VORN::ModelName* e = m->names.get() + i;
      // Takes the first match in table order, and `e + 1` makes it a range of one even if more
      // names would match.
      if (WILDCARD_matchcopy(name, e->name.get())) r = {e, e + 1};
    }
    if (!r.first) {
      SGR_log(
          "WARNING: couldn't VORN variable '%s'! This probably means that a material is not named with an "
          "_all_XXX name.\n",
          name);
      return nullptr;
    }
  }
  SGRVariableBinding* b = &g_bindings[g_bindingCount++];
  *b = SGRVariableBinding{r.first, r.end, r.first};
  return b;
}

void* SGR_firstVariable(SGRVariableBinding* binding) {
  if (!binding) return nullptr;
  binding->current = binding->first;
  return binding->current < binding->end ? binding->current->data.get() : nullptr;
}

void* SGR_nextVariable(SGRVariableBinding* binding) {
  if (!binding) return nullptr;
  // The walk halts at the end, so further calls keep returning null instead of running past the
  // range.
  if (binding->current < binding->end) ++binding->current;
  return binding->current < binding->end ? binding->current->data.get() : nullptr;
}

int SGR_getBindingCount() { return g_bindingCount; }

void SGR_setComputationIndex(SGRModel* model, int value) {
  const NameRange r = NamedEntries(InstanceModel(model), "ComputationIndex");
  for (VORN::ModelName* e = r.first; e < r.end; ++e) {
    // Smaller items could not hold the two bytes written below.
    if (e->elementSize < 2) continue;
    auto* item = static_cast<uint8_t*>(e->data.get());
    for (uint32_t i = 0; item && i < e->count; ++i, item += e->elementSize) {
      // Higher bits are dropped, so 65537 stores 1. Any further bytes of the item keep their
      // values.
      const auto low = static_cast<uint16_t>(value);
      std::memcpy(item, &low, 2);
    }
  }
}

void SGR_forEachPrimitiveState(SGRModel* model, SGRPrimitiveStateFn function, void* argument) {
  if (!function) return;
  const NameRange r = NamedEntries(InstanceModel(model), "GeoPrimState");
  for (VORN::ModelName* e = r.first; e < r.end; ++e) {
    // An entry that merely shares the prefix but has another element size is not treated as
    // primitive states.
    if (e->elementSize != sizeof(VORN::GeoPrimState)) continue;
    auto* states = static_cast<VORN::GeoPrimState*>(e->data.get());
    for (uint32_t i = 0; states && i < e->count; ++i) function(&states[i], argument);
  }
}

int SGR_alphaTestMethod(int alphaType) {
  static constexpr int kMethods[8] = {1, 8, 2, 4, 3, 7, 5, 6};
  // A type outside the table gets 8, the same comparison as type 1.
  return alphaType >= 0 && alphaType < 8 ? kMethods[alphaType] : 8;
}

void SGR_setStadiumStates(SGRModel* model, int blendOverride, int alphaOverride, int blendType, int alphaType,
                          int alphaReference) {
  // Carries the settings through the untyped argument, because a plain function pointer cannot
  // take a lambda with captures. It lives on the stack, which suffices as the walk finishes before
  // this function returns.
  struct Wanted {
    bool blend;
    int32_t blendMode;
    bool alphaTest;
    int32_t alphaMethod;
    int32_t reference;
  };
  Wanted w{};
  w.blend = blendOverride && blendType != 3;
  // With blending wanted, type 2 gives the custom mode, while type 0 and unknown types fall
  // through to ordinary blending.
  w.blendMode = !w.blend         ? VORN::ABM_OFF
                : blendType == 1 ? VORN::ABM_ADD
                : blendType == 2 ? VORN::ABM_CUSTOM
                                 : VORN::ABM_BLEND;
  // Type 1 turns the test off even when the override is set.
  w.alphaTest = alphaOverride && alphaType != 1;
  w.alphaMethod = SGR_alphaTestMethod(alphaType);
  w.reference = alphaReference;
  SGR_forEachPrimitiveState(
      model,
      [](VORN::GeoPrimState* s, void* argument) {
        const Wanted& w = *static_cast<const Wanted*>(argument);
        s->SetTransparencyMethod(w.blend ? 1 : 0);
        s->SetAlphaBlendMode(w.blendMode);
        // Custom: one and one, added (an additive blend).
        if (w.blendMode == VORN::ABM_CUSTOM) s->SetCustomBlend(2, 2, 1);
        s->SetAlphaTestEnable(w.alphaTest);
        // With the test off, the state's earlier comparison and reference value are left in place.
        if (w.alphaTest) {
          s->SetAlphaTestMethod(w.alphaMethod);
          s->SetAlphaCompareValue(w.reference);
        }
      },
      &w);
}

void SGR_setModelShadow(SGRModel* model, const float* shadow) {
  if (!model) return;
  // Keeps the pointer, not the four floats, so the record must outlive its use by the model.
  model->shadowRecord = shadow;
  if (!shadow) return;
  const NameRange r = NamedEntries(model->model, "State::State");
  // Only the first state of the first entry is changed, and the size check makes sure it really
  // has the layout of a primitive state. A null record returns earlier and leaves depth writing as
  // it is.
  if (r.first < r.end && r.first->elementSize == sizeof(VORN::GeoPrimState) && r.first->count > 0) {
    if (auto* state = static_cast<VORN::GeoPrimState*>(r.first->data.get())) state->SetZWriteEnable(0);
  }
}

// ---------------------------------------------------------------------------
// Light blocks.

int SGR_findLightVariable(VORN::Model* model, const char* shortName, bool irradianceAllowed,
                          VORN::ModelName** variable) {
  if (variable) *variable = nullptr;
  if (!shortName) shortName = "";
  struct Kind {
    const char* prefix;
    uint32_t bytes;
    const char* warning;
    int mode;
  };
  // Order sets the preference: a model with both kinds gets mode 2 when irradiance is allowed. The
  // sizes are 40 and 28 floats of 4 bytes, 160 and 112.
  const Kind kinds[2] = {
      {"IrradLight::IrradBlock", 160,
       "warning: more then one IrradBlock in model '%s', using first one only\n", 2},
      {"Light", 112, "warning: more then one LightBlock in model '%s', using first one only\n", 1},
  };
  for (const Kind& k : kinds) {
    if (k.mode == 2 && !irradianceAllowed) continue;
    const NameRange r = NamedEntries(model, k.prefix);
    VORN::ModelName* found = nullptr;
    for (VORN::ModelName* e = r.first; e < r.end; ++e) {
      // The prefix "Light" can match names of other variables, so size, count and data are checked
      // too. A rejected entry does not count as found, and if no irradiance block passes the
      // search goes on to the light blocks.
      if (e->elementSize != k.bytes || e->count == 0 || !e->data.get()) {
        SGR_log("warning: variable '%s' of model '%s' is no %u-byte block; not used\n", e->name.get(),
                shortName, k.bytes);
      } else if (!found) {
        found = e;
      } else {
        SGR_log(k.warning, shortName);
      }
    }
    if (found) {
      if (variable) *variable = found;
      return k.mode;
    }
  }
  return 0;
}
