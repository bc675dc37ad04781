// The scene loader's passes, render slots, frame walk, pass switches and
// purge over a scene image worked on in place.
#include "render/sgr/scene.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/asynchloader.h"
#include "platform/byteorder.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/ptr32.h"
#include "platform/tweaker.h"
#include "render/sgr/debug.h"
#include "render/sgr/objects.h"
#include "render/sgr/sceneimage.h"
#include "render/sgr/sceneloads.h"
#include "shell/diag.h"

// Targets for literal names. When a scene names "0" or "-1" where a number is wanted, Resolve
// stores the address of one of these, so a reader dereferences it just like a program variable.
// The patched image keeps these addresses, so they need static lifetime.
const int32_t SGSM_intZero = 0;
const int32_t SGSM_intMinusOne = -1;
const float SGSM_floatZero = 0.0f;
const float SGSM_floatMinusOne = -1.0f;

namespace {

constexpr uint32_t kSceneNameArenaSize = 256;
// Not the sentinel bit (0x8000): a block whose header carries it is taken
// for a heap sentinel and can never be freed.
constexpr uint32_t kSceneNameArenaFlags = 0;
constexpr uint32_t kSceneTempSlotFlags = 0x100;

// If SGR_PASSCOUNT grew past this list, the extra passes would start at 0, switched off, until
// SGSM_finishScene sets them all to 1.
uint8_t g_scenePasses[SGR_PASSCOUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// There is one slot list for the whole module. It describes the scene finished last, and its
// values are object indexes into that scene's image.
SGSMRenderSlot* g_sceneSlots = nullptr;
int g_sceneSlotCount = 0;
void* g_sceneNameArena = nullptr;
// The image's names while loadScene resolves them.
const char* g_sceneNames[SGSM_MAXNAMES];

// ---- fields of the patched block ----

uint32_t SceneWord(const uint8_t* record, uint32_t field) { return BYTES_getle32(record + field); }
// Image words are stored little-endian, so they are read and written through the byte helpers
// instead of through a struct laid over the image.
void SetSceneWord(uint8_t* record, uint32_t field, uint32_t value) { BYTES_putle32(record + field, value); }

// Reads a field as an address, which is valid only after Relocate or Resolve has patched it;
// before that the word is a file offset or a name index. Callers take a null result as "not
// given".
template <typename T>
T* SceneAddress(const uint8_t* record, uint32_t field) {
  return reinterpret_cast<T*>(Ptr32<uint8_t>::FromWord(SceneWord(record, field)).get());
}
// Inverse of SceneAddress. The const is dropped only to form the 32-bit word.
uint32_t SceneWordOf(const void* p) {
  return Ptr32<uint8_t>(static_cast<uint8_t*>(const_cast<void*>(p))).word();
}

uint8_t* SceneBase(const SGSMScene* scene) {
  return reinterpret_cast<uint8_t*>(const_cast<SGSMScene*>(scene));
}
// The index is widened before multiplying, so a large index does not wrap at 32 bits.
uint8_t* SceneRecord(const uint8_t* array, uint32_t index, uint32_t size) {
  return const_cast<uint8_t*>(array) + size_t{index} * size;
}

uint32_t SceneObjectCount(const uint8_t* base) { return SceneWord(base, SGSMImage::Header::kObjectCount); }
uint8_t* SceneObjectRecord(const uint8_t* base, uint32_t index) {
  return SceneRecord(SceneAddress<uint8_t>(base, SGSMImage::Header::kObjects), index,
                     SGSMImage::Object::kSize);
}
// PatchObject clears this word and CreateSceneObject sets it together with the scene object's
// address, so SceneObject should be used only on records that pass this test.
bool SceneObjectActive(const uint8_t* object) { return SceneWord(object, SGSMImage::Object::kActive) != 0; }
SGRObject* SceneObject(const uint8_t* object) {
  return SceneAddress<SGRObject>(object, SGSMImage::Object::kSceneObject);
}

// ---- first pass ----

enum class SceneNameKind { kPlain, kInt, kFloat };

// Turns a checked image into a live one in place: file offsets become addresses, and name indexes
// become addresses of program variables and functions. It must run once per image, because a
// second run would add the base to words that already hold addresses.
class ScenePatcher {
 public:
  ScenePatcher(uint8_t* base, SGSMNameResolver resolver) : base_(base), resolver_(resolver) {}

  // The order matters: the header's tables are relocated first, then the names are collected, and
  // only then are records patched, since Resolve looks names up by index.
  void Run() {
    // 2.
    for (uint32_t field : {SGSMImage::Header::kNameTable, SGSMImage::Header::kObjects,
                           SGSMImage::Header::kExtras, SGSMImage::Header::kLoadList})
      Relocate(base_, field);
    // 3.
    const uint32_t nameCount = SceneWord(base_, SGSMImage::Header::kNameCount);
    const char* at = SceneAddress<const char>(base_, SGSMImage::Header::kNameTable);
    // Names lie one after another, each ended by a zero byte, and nameCount must fit
    // SGSM_MAXNAMES.
    for (uint32_t i = 0; i < nameCount; ++i) {
      // Extra zero bytes between names are padding: "ab", 0, 0, 0, "c", 0 yields names 0 = "ab"
      // and 1 = "c". An empty string can therefore occur only as the first name.
      if (i > 0)
        while (*at == '\0') ++at;
      names_[i] = at;
      at += std::strlen(at) + 1;
    }
    // 4.
    for (uint32_t i = 0; i < SceneObjectCount(base_); ++i) PatchObject(SceneObjectRecord(base_, i));
    // 5.
    uint8_t* extras = SceneAddress<uint8_t>(base_, SGSMImage::Header::kExtras);
    for (uint32_t i = 0; i < SceneWord(base_, SGSMImage::Header::kExtraCount); ++i) {
      uint8_t* extra = SceneRecord(extras, i, SGSMImage::Extra::kSize);
      for (uint32_t field :
           {SGSMImage::Extra::kOffset0, SGSMImage::Extra::kOffset8, SGSMImage::Extra::kOffset4})
        Relocate(extra, field);
      Resolve(extra, SGSMImage::Extra::kName, SceneNameKind::kInt);
    }
    // 6.
    uint8_t* list = SceneAddress<uint8_t>(base_, SGSMImage::Header::kLoadList);
    for (uint32_t i = 0; i < SceneWord(base_, SGSMImage::Header::kLoadCount); ++i) {
      uint8_t* entry = SceneRecord(list, i, SGSMImage::LoadEntry::kSize);
      // Entries of another kind than 0 name a function to call. For kind 0 the target is an object
      // index and must stay untouched, as ForEachSceneLoadEntry uses it as one.
      if (SceneWord(entry, SGSMImage::LoadEntry::kKind) != 0)
        Resolve(entry, SGSMImage::LoadEntry::kTarget, SceneNameKind::kPlain);
    }
  }

 private:
  // Offset 0 means the item is absent and stays 0, which SceneAddress callers see as null.
  // Otherwise an offset of 0x40 becomes the address word of base_ + 0x40.
  void Relocate(uint8_t* record, uint32_t field) {
    const uint32_t offset = SceneWord(record, field);
    if (offset != 0) SetSceneWord(record, field, SceneWordOf(base_ + offset));
  }

  // Replaces a name index by an address. A missing name counts as "-1". For the int and float
  // kinds, "0" and "-1" become the matching constant; for the plain kind both become 0. Other
  // names go to the resolver, and one it does not know, or a null resolver, also leaves 0.
  void Resolve(uint8_t* record, uint32_t field, SceneNameKind kind) {
    const uint32_t index = SceneWord(record, field);
    const char* name = index == SGSMImage::kNoName ? nullptr : names_[index];
    const bool minusOne = name == nullptr || std::strcmp(name, "-1") == 0;
    const bool zero = name != nullptr && std::strcmp(name, "0") == 0;
    const void* address = nullptr;
    if (minusOne || zero) {
      if (kind == SceneNameKind::kInt) address = minusOne ? &SGSM_intMinusOne : &SGSM_intZero;
      if (kind == SceneNameKind::kFloat) address = minusOne ? &SGSM_floatMinusOne : &SGSM_floatZero;
    } else {
      address = resolver_ != nullptr ? resolver_(name) : nullptr;
    }
    SetSceneWord(record, field, address == nullptr ? 0 : SceneWordOf(address));
  }

  // Run-time fields start cleared whatever the file holds: the passes read
  // them as flags and addresses.
  static void Clear(uint8_t* record, std::initializer_list<uint32_t> fields) {
    for (uint32_t field : fields) SetSceneWord(record, field, 0);
  }

  // Shared by texture files and models. The list is relocated before it is walked, and each pair's
  // variable resolves as an int, so a literal argument such as "0" points at a constant.
  void Arguments(uint8_t* record, uint32_t countField, uint32_t listField) {
    Relocate(record, listField);
    uint8_t* list = SceneAddress<uint8_t>(record, listField);
    for (uint32_t i = 0; i < SceneWord(record, countField); ++i) {
      uint8_t* pair = SceneRecord(list, i, SGSMImage::Argument::kSize);
      Resolve(pair, SGSMImage::Argument::kVariable, SceneNameKind::kInt);
      Clear(pair, {SGSMImage::Argument::kLastValue});
    }
  }

  // Patches one object from the top down: texture sets with their files and switches, then models
  // with their arguments, part switches and exports. At each level the list's offset is relocated
  // before its elements are visited, because SceneAddress would otherwise read an offset as an
  // address.
  void PatchObject(uint8_t* o) {
    Clear(o,
          {SGSMImage::Object::kActive, SGSMImage::Object::kLastVisibility, SGSMImage::Object::kSceneObject});
    // With the plain kind, a variable named "0" or "-1" ends up null, not as a pointer to that
    // number. For the enable and visibility variables null means no condition, so an object whose
    // enable variable is named "0" is still created.
    for (uint32_t field : {SGSMImage::Object::kEnableVariable, SGSMImage::Object::kVisibilityVariable,
                           SGSMImage::Object::kBonePalette, SGSMImage::Object::kMatrix})
      Resolve(o, field, SceneNameKind::kPlain);
    Resolve(o, SGSMImage::Object::kIntVariable, SceneNameKind::kInt);
    for (uint32_t field : {SGSMImage::Object::kMemoryName, SGSMImage::Object::kShortName,
                           SGSMImage::Object::kTextureSets, SGSMImage::Object::kModels})
      Relocate(o, field);
    // Functions that resolve to 0 are skipped by CallSceneObjectFunction, so an object need not
    // supply all three.
    for (uint32_t field : {SGSMImage::Object::kPostLoadFunction, SGSMImage::Object::kRenderFunction,
                           SGSMImage::Object::kPurgeFunction, SGSMImage::Object::kUserData})
      Resolve(o, field, SceneNameKind::kPlain);

    uint8_t* sets = SceneAddress<uint8_t>(o, SGSMImage::Object::kTextureSets);
    for (uint32_t s = 0; s < SceneWord(o, SGSMImage::Object::kTextureSetCount); ++s) {
      uint8_t* set = SceneRecord(sets, s, SGSMImage::TextureSet::kSize);
      for (uint32_t field :
           {SGSMImage::TextureSet::kSetName, SGSMImage::TextureSet::kSwitches, SGSMImage::TextureSet::kFiles})
        Relocate(set, field);
      Clear(set, {SGSMImage::TextureSet::kPageSet});
      uint8_t* files = SceneAddress<uint8_t>(set, SGSMImage::TextureSet::kFiles);
      // Each file name format has its own argument list, which fills in the name from variables.
      for (uint32_t f = 0; f < SceneWord(set, SGSMImage::TextureSet::kFileCount); ++f) {
        uint8_t* file = SceneRecord(files, f, SGSMImage::FileEntry::kSize);
        Relocate(file, SGSMImage::FileEntry::kFormat);
        Arguments(file, SGSMImage::FileEntry::kArgumentCount, SGSMImage::FileEntry::kArguments);
      }
      uint8_t* switches = SceneAddress<uint8_t>(set, SGSMImage::TextureSet::kSwitches);
      for (uint32_t k = 0; k < SceneWord(set, SGSMImage::TextureSet::kSwitchCount); ++k) {
        uint8_t* sw = SceneRecord(switches, k, SGSMImage::TextureSwitch::kSize);
        Resolve(sw, SGSMImage::TextureSwitch::kValueVariable, SceneNameKind::kInt);
        Clear(sw, {SGSMImage::TextureSwitch::kLastValue, SGSMImage::TextureSwitch::kTargetReference,
                   SGSMImage::TextureSwitch::kUseCount});
      }
    }

    uint8_t* models = SceneAddress<uint8_t>(o, SGSMImage::Object::kModels);
    for (uint32_t m = 0; m < SceneWord(o, SGSMImage::Object::kModelCount); ++m) {
      uint8_t* model = SceneRecord(models, m, SGSMImage::Model::kSize);
      Relocate(model, SGSMImage::Model::kFileFormat);
      Clear(model, {SGSMImage::Model::kLastNear, SGSMImage::Model::kLastFar, SGSMImage::Model::kLastEnable,
                    SGSMImage::Model::kModelData, SGSMImage::Model::kModelInstance});
      // The float kind matters here: a distance written as "0" points at SGSM_floatZero, so it can
      // be read as a float like any other variable.
      for (uint32_t field : {SGSMImage::Model::kNearVariable, SGSMImage::Model::kFarVariable,
                             SGSMImage::Model::kFloatVariable})
        Resolve(model, field, SceneNameKind::kFloat);
      Resolve(model, SGSMImage::Model::kMorphWeights, SceneNameKind::kPlain);
      Arguments(model, SGSMImage::Model::kArgumentCount, SGSMImage::Model::kArguments);
      Relocate(model, SGSMImage::Model::kPartSwitches);
      uint8_t* parts = SceneAddress<uint8_t>(model, SGSMImage::Model::kPartSwitches);
      for (uint32_t p = 0; p < SceneWord(model, SGSMImage::Model::kPartSwitchCount); ++p) {
        uint8_t* part = SceneRecord(parts, p, SGSMImage::PartSwitch::kSize);
        Relocate(part, SGSMImage::PartSwitch::kPartName);
        Resolve(part, SGSMImage::PartSwitch::kVariable, SceneNameKind::kInt);
        Clear(part, {SGSMImage::PartSwitch::kLastValue});
      }
      Relocate(model, SGSMImage::Model::kExports);
      // Exports get no last value cleared, unlike the part switches above.
      uint8_t* exports = SceneAddress<uint8_t>(model, SGSMImage::Model::kExports);
      for (uint32_t e = 0; e < SceneWord(model, SGSMImage::Model::kExportCount); ++e) {
        uint8_t* ex = SceneRecord(exports, e, SGSMImage::Export::kSize);
        Relocate(ex, SGSMImage::Export::kName);
        Resolve(ex, SGSMImage::Export::kVariable, SceneNameKind::kInt);
      }
      for (uint32_t field : {SGSMImage::Model::kMatrixVariable, SGSMImage::Model::kEnableVariable,
                             SGSMImage::Model::kNoDepthWriteVariable})
        Resolve(model, field, SceneNameKind::kPlain);
    }
  }

  uint8_t* base_;
  SGSMNameResolver resolver_;
  // Points at the shared name table, so two images cannot be patched at the same time.
  const char** names_ = g_sceneNames;
};

// ---- requests and finishing ----

template <typename Fn>
void ForEachSceneLoadEntry(SGSMScene* scene, Fn fn) {
  // Walks the load list in file order. fn receives (object, nullptr) for an object entry and
  // (nullptr, function) for a function entry, so callers tell the two apart by a null object. The
  // function itself may also be null when its name was not resolved.
  uint8_t* base = SceneBase(scene);
  uint8_t* list = SceneAddress<uint8_t>(base, SGSMImage::Header::kLoadList);
  for (uint32_t i = 0; i < SceneWord(base, SGSMImage::Header::kLoadCount); ++i) {
    uint8_t* entry = SceneRecord(list, i, SGSMImage::LoadEntry::kSize);
    if (SceneWord(entry, SGSMImage::LoadEntry::kKind) != 0) {
      fn(nullptr, SceneAddress<void>(entry, SGSMImage::LoadEntry::kTarget));
    } else {
      // The target is an index into the object array here, not an address.
      fn(SceneObjectRecord(base, SceneWord(entry, SGSMImage::LoadEntry::kTarget)), nullptr);
    }
  }
}

// Functions placed directly in the load list belong to no object, so both arguments are null.
void CallSceneListFunction(void* function) {
  if (function != nullptr) reinterpret_cast<SGSMObjectFunction>(function)(nullptr, nullptr);
}

// Calls one of the object's three functions with its scene object and user data. The object should
// be active, since otherwise its scene object word is still 0.
void CallSceneObjectFunction(uint8_t* object, uint32_t field) {
  void* function = SceneAddress<void>(object, field);
  if (function != nullptr)
    reinterpret_cast<SGSMObjectFunction>(function)(SceneObject(object),
                                                   SceneAddress<void>(object, SGSMImage::Object::kUserData));
}

template <typename Fn>
void ForEachSceneModel(uint8_t* object, Fn fn) {
  uint8_t* models = SceneAddress<uint8_t>(object, SGSMImage::Object::kModels);
  for (uint32_t m = 0; m < SceneWord(object, SGSMImage::Object::kModelCount); ++m)
    fn(SceneRecord(models, m, SGSMImage::Model::kSize));
}

// SGSM_setFirstPassHook keeps these two either both set or both null.
SGSMObjectFunction g_firstPassInit = nullptr;
SGSMObjectFunction g_firstPassHook = nullptr;

// Creates the object's scene object at the first request; false when its
// enable variable holds another value than the record's (never created).
bool CreateSceneObject(uint8_t* object) {
  const int32_t* enable = SceneAddress<const int32_t>(object, SGSMImage::Object::kEnableVariable);
  if (enable != nullptr &&
      *enable != static_cast<int32_t>(SceneWord(object, SGSMImage::Object::kEnableValue)))
    return false;
  // The name is cut to three characters, and the zeroed fourth byte ends it: "abcdef" becomes
  // "abc". A record without a short name passes an empty string.
  char shortName[4] = {};
  if (const char* text = SceneAddress<const char>(object, SGSMImage::Object::kShortName))
    std::strncpy(shortName, text, 3);
  SGRObject* created = SGR_createObject(shortName);
  // On failure the record stays inactive, and the later walks over the scene pass it by.
  if (created == nullptr) return false;
  SetSceneWord(object, SGSMImage::Object::kSceneObject, SceneWordOf(created));
  SetSceneWord(object, SGSMImage::Object::kActive, 1);
  if (SceneWord(object, SGSMImage::Object::kHasSphere) != 0) {
    float centre[3];
    for (int k = 0; k < 3; ++k)
      centre[k] = BYTES_getlefloat(object + SGSMImage::Object::kSphereCentre + 4 * k);
    SGR_setObjectSphere(created, centre, BYTES_getlefloat(object + SGSMImage::Object::kSphereRadius));
  }
  SGR_setObjectBonePalette(created, SceneAddress<const void>(object, SGSMImage::Object::kBonePalette));
  SGR_setObjectMatrix(created, SceneAddress<const VORN::Matrix44>(object, SGSMImage::Object::kMatrix));
  // Objects whose post-load function is the registered one get the hook already at the request.
  // The post-load function itself runs later, in FinishSceneObjects, once the models are finished.
  if (g_firstPassInit != nullptr && g_firstPassHook != nullptr &&
      SceneAddress<void>(object, SGSMImage::Object::kPostLoadFunction) == reinterpret_cast<void*>(g_firstPassInit))
    g_firstPassHook(created, SceneAddress<void>(object, SGSMImage::Object::kUserData));
  return true;
}

// Writes the scene object's visibility flag from its visibility variable
// (at the first request, or when the value changed since it was written).
void ApplySceneVisibility(uint8_t* object, bool first) {
  // Without a visibility variable the scene object keeps the flag it was created with. The first
  // call writes regardless of the stored value: that starts at 0, so a variable holding 0 would
  // otherwise look unchanged and the object would not be hidden.
  const int32_t* visibility = SceneAddress<const int32_t>(object, SGSMImage::Object::kVisibilityVariable);
  if (visibility == nullptr ||
      (!first && *visibility == static_cast<int32_t>(SceneWord(object, SGSMImage::Object::kLastVisibility))))
    return;
  SGR_setObjectVisible(SceneObject(object), *visibility);
  SetSceneWord(object, SGSMImage::Object::kLastVisibility, static_cast<uint32_t>(*visibility));
}

// Opens a round of load requests that FinishSceneObjects closes. On the first round it also
// creates the scene objects; later rounds ask again with the variables' current values.
void RequestSceneObjects(SGSMScene* scene, bool first, bool noResolve) {
  SGSMLOADS_beginRequest(first, noResolve);
  ForEachSceneLoadEntry(scene, [&](uint8_t* object, void* function) {
    if (object == nullptr) {
      // List functions run on the first round only, once here and once more in FinishSceneObjects,
      // each time at their place among the objects.
      if (first) CallSceneListFunction(function);
      return;
    }
    if (first && !SceneObjectActive(object) && !CreateSceneObject(object)) return;
    // An object that was not created in the first round is not tried again, even if its enable
    // variable changes later.
    if (!SceneObjectActive(object)) return;
    if (first || !noResolve) {
      ApplySceneVisibility(object, first);
      SGSMLOADS_requestTextureSets(object, first);
    }
    ForEachSceneModel(object,
                      [&](uint8_t* model) { SGSMLOADS_requestModel(object, model, first, noResolve); });
  });
}

// Second half of a round: ends the requests, then goes through the active objects in load-list
// order. Within an object the models come first, then the texture switches, then the post-load
// function, which can therefore rely on both.
void FinishSceneObjects(SGSMScene* scene, bool first, bool noMorphRefresh) {
  SGSMLOADS_endRequest();
  ForEachSceneLoadEntry(scene, [&](uint8_t* object, void* function) {
    if (object == nullptr) {
      if (first) CallSceneListFunction(function);
      return;
    }
    if (!SceneObjectActive(object)) return;
    ForEachSceneModel(object,
                      [&](uint8_t* model) { SGSMLOADS_finishModel(object, model, first, noMorphRefresh); });
    SGSMLOADS_applyTextureSwitches(object);
    if (first) CallSceneObjectFunction(object, SGSMImage::Object::kPostLoadFunction);
  });
}

// ---- render slots ----

void FreeRenderSlots() {
  // Pointer and count are reset together, so SGSM_renderScene finds nothing to walk until a new
  // list is built.
  MEM_free(g_sceneSlots);
  g_sceneSlots = nullptr;
  g_sceneSlotCount = 0;
}

// Flattens the scene into a draw order: for each render group a marker, then the active objects
// that draw something in that group, in image order. The list is built in a temporary array of the
// largest possible size and then copied into one of the exact size.
void BuildRenderSlots(const uint8_t* base) {
  FreeRenderSlots();
  const int64_t groups = SceneWord(base, SGSMImage::Header::kRenderGroupCount);
  const int64_t objects = SceneObjectCount(base);
  // Upper bound: a marker per group, plus room for groups + 2 slots per object. An object uses at
  // most one model slot per group and one function slot. With 3 groups and 10 objects that is 3 +
  // 10 * 5 = 53, while at most 3 + 10 * 4 = 43 can be used.
  const int64_t potential = groups + objects * (groups + 2);
  auto* temp = static_cast<SGSMRenderSlot*>(MEM_alloc("SGSM::sys::Temp SGSM Render Slots",
                                                      static_cast<size_t>(potential) * sizeof(SGSMRenderSlot),
                                                      kSceneTempSlotFlags));
  // The old list is already gone, so after this return no slots are drawn.
  if (temp == nullptr && potential > 0) {
    SGR_log("SGSM: no room for %lld render slots\n", static_cast<long long>(potential));
    return;
  }
  int used = 0;
  for (int32_t g = 0; g < groups; ++g) {
    // Kind 2 opens a group, and the slots after it belong to that group until the next marker.
    // Kind 1 calls an object's render function and kind 0 draws its models. A group without
    // objects still gets its marker.
    temp[used++] = {g, 2};
    for (uint32_t i = 0; i < objects; ++i) {
      const uint8_t* object = SceneObjectRecord(base, i);
      if (!SceneObjectActive(object)) continue;
      // The function slot comes before the same object's model slot, so the function runs first
      // within the group.
      if (SceneWord(object, SGSMImage::Object::kRenderFunction) != 0 &&
          static_cast<int32_t>(SceneWord(object, SGSMImage::Object::kRenderGroup)) == g)
        temp[used++] = {static_cast<int32_t>(i), 1};
      // One slot covers all the object's models in this group, however many there are.
      bool hasModels = false;
      ForEachSceneModel(const_cast<uint8_t*>(object), [&](uint8_t* model) {
        hasModels = hasModels || static_cast<int32_t>(SceneWord(model, SGSMImage::Model::kRenderGroup)) == g;
      });
      if (hasModels) temp[used++] = {static_cast<int32_t>(i), 0};
    }
  }
  if (used > 0) {
    g_sceneSlots =
        static_cast<SGSMRenderSlot*>(MEM_alloc("SGSM::sys::Render Slots", used * sizeof(SGSMRenderSlot), 0));
    // If this allocation fails the count stays 0, so pointer and count still agree.
    if (g_sceneSlots != nullptr) {
      std::memcpy(g_sceneSlots, temp, used * sizeof(SGSMRenderSlot));
      g_sceneSlotCount = used;
    }
  }
  MEM_free(temp);
  SGR_log("SGSM: allocated %d render slots out of a potential %d\n", g_sceneSlotCount,
          static_cast<int>(potential));
}

// One tweaker item per pass switch, bound to it.
void RegisterScenePassTweaks() {
  Tweaker* tweaker = Tweaker::Instance();
  if (tweaker == nullptr) return;
  char path[64];
  std::snprintf(path, sizeof path, "rendering/passes/group %d", 0);
  for (int i = 0; i < SGR_PASSCOUNT; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "pass %d", i);
    // Items from an earlier scene are kept, so finishing another scene does not add them twice.
    if (tweaker->Find(path, name) != nullptr) continue;
    // The first function writes the switch from the tweaker's value, with any nonzero value stored
    // as 1; the second reads it back. The index is captured by value because the functions outlive
    // the loop.
    tweaker->AddInt(path, name, TweakFunction<int32_t>([i](int32_t& v) { g_scenePasses[i] = v != 0; }),
                    TweakFunction<int32_t>([i](int32_t& v) { v = g_scenePasses[i]; }), 0, 1);
  }
}

}  // namespace

// ---- interface ----

void SGSM_setFirstPassHook(SGSMObjectFunction initFunction, SGSMObjectFunction hook) {
  // Passing null for either one clears both, which turns the hook off.
  g_firstPassInit = initFunction && hook ? initFunction : nullptr;
  g_firstPassHook = initFunction && hook ? hook : nullptr;
}

// Checks the image, patches it in place and returns the same memory as the scene, so the caller
// must keep the image alive and unmoved as long as the scene is in use. Both refusals return null
// before patching starts. No objects exist yet; SGSM_requestScene creates them.
SGSMScene* loadScene(void* image, size_t size, SGSMNameResolver resolver) {
  CDTIMING_print("loadScene.");
  auto* base = static_cast<uint8_t*>(image);
  char error[200];
  if (!SGSM_checkSceneImage(base, size, error, sizeof error)) {
    // One line in the renderer's log (which wraps at its width), the whole
    // of it on the alert channel.
    SGR_log("SGSM: %.*s\n", SGR_LOGCHARS - 6, error);
    PRINT_alert("SGSM: %s\n", error);
    return nullptr;
  }
  // Patched fields hold addresses in 32 bits, so the image must end at or below 0x80000000: a base
  // of 0x7FFFF000 passes with size 0x1000 and fails with 0x1001.
  if (reinterpret_cast<uintptr_t>(base) + size > (uintptr_t{1} << 31)) {
    SGR_log("SGSM: scene image not below 2 GiB\n");
    return nullptr;
  }
  ScenePatcher(base, resolver).Run();
  // 7.
  SetSceneWord(base, SGSMImage::Header::kLoaded, 1);
  CDTIMING_print("loadScene first.");
  // Frees the arena of an earlier load that was neither finished nor purged, so its pointer is not
  // lost.
  MEM_free(g_sceneNameArena);
  g_sceneNameArena = MEM_alloc("SGSM::Hack SGR Model Name", kSceneNameArenaSize, kSceneNameArenaFlags);
  return reinterpret_cast<SGSMScene*>(base);
}

// Covers the first two steps only. SGSM_finishScene has to follow before the scene can be drawn,
// because it builds the render slots.
SGSMScene* SGSM_asynchLoadScene(void* image, size_t size, SGSMNameResolver resolver) {
  SGSMScene* scene = loadScene(image, size, resolver);
  if (scene != nullptr) SGSM_requestScene(scene);
  return scene;
}

void SGSM_requestScene(SGSMScene* scene) {
  if (scene != nullptr) RequestSceneObjects(scene, true, false);
}

// Requests again without creating objects or calling list functions. SGSM_updateScene is the
// matching second half.
void SGSM_refreshScene(SGSMScene* scene) {
  if (scene != nullptr) RequestSceneObjects(scene, false, false);
}

// Completes the first round, then builds what drawing needs.
void SGSM_finishScene(SGSMScene* scene) {
  if (scene == nullptr) return;
  // 1.
  FinishSceneObjects(scene, true, false);
  // 2.
  CDTIMING_print("loadScene second.");
  uint8_t* base = SceneBase(scene);
  // Comes after the objects are finished, so changes their post-load functions make are already in
  // place.
  BuildRenderSlots(base);
  for (uint32_t i = 0; i < SceneObjectCount(base); ++i) {
    const uint8_t* object = SceneObjectRecord(base, i);
    if (SceneObjectActive(object)) SGR_sortObjectModels(SceneObject(object));
  }
  MEM_free(g_sceneNameArena);
  g_sceneNameArena = nullptr;
  SGR_log("SGSM: initialized scene\n");
  CDTIMING_print("loadScene end.");
  // 3.
  RegisterScenePassTweaks();
  // Passes switched off before this point are switched on again, so a caller that wants one off
  // has to do it after finishing.
  for (uint8_t& pass : g_scenePasses) pass = 1;
}

// Finishes a refresh. Render slots are not rebuilt, since the set of active objects cannot change
// after the first round.
void SGSM_updateScene(SGSMScene* scene) {
  if (scene != nullptr) FinishSceneObjects(scene, false, false);
}

void SGSM_reloadScene(SGSMScene* scene, bool full) {
  if (scene == nullptr) return;
  if (full) {
    // A full reload opens a round without requesting anything, then finishes all active models
    // again with morph refresh off. The short form below only reapplies the texture switches.
    SGSMLOADS_beginRequest(false, true);
    FinishSceneObjects(scene, false, true);
    return;
  }
  uint8_t* base = SceneBase(scene);
  for (uint32_t i = 0; i < SceneObjectCount(base); ++i) {
    uint8_t* object = SceneObjectRecord(base, i);
    if (SceneObjectActive(object)) SGSMLOADS_applyTextureSwitches(object);
  }
}

// Writes just the flags whose variable changed since the last write, without requesting any loads.
void SGSM_applySceneVisibility(SGSMScene* scene) {
  if (scene == nullptr) return;
  ForEachSceneLoadEntry(scene, [](uint8_t* object, void*) {
    if (object != nullptr && SceneObjectActive(object)) ApplySceneVisibility(object, false);
  });
}

// Updates the visible objects first, then draws through the slot list. The slots are global, so
// the scene must be the one finished last; their indexes would otherwise pick records from the
// wrong image.
void SGSM_renderScene(SGSMScene* scene) {
  if (scene == nullptr) return;
  const uint8_t* base = SceneBase(scene);
  // 1.
  for (uint32_t i = 0; i < SceneObjectCount(base); ++i) {
    const uint8_t* object = SceneObjectRecord(base, i);
    if (!SceneObjectActive(object)) continue;
    const int32_t* visibility = SceneAddress<const int32_t>(object, SGSMImage::Object::kVisibilityVariable);
    // Hidden objects are not updated at all. No visibility variable counts as visible.
    if (visibility == nullptr || *visibility != 0) SGR_updateObject(SceneObject(object));
  }
  // 2.
  int group = 0;
  for (int s = 0; s < g_sceneSlotCount; ++s) {
    const SGSMRenderSlot& slot = g_sceneSlots[s];
    if (slot.kind == 2) {
      group = slot.value;
      continue;
    }
    // Groups numbered SGR_PASSCOUNT or higher have no switch and are drawn, in line with
    // SGR_getPassEnabled, which returns 1 for them.
    if (group < SGR_PASSCOUNT && g_scenePasses[group] == 0) continue;
    uint8_t* object = SceneObjectRecord(base, static_cast<uint32_t>(slot.value));
    // The variable is read directly, so a change takes effect in this frame even if
    // SGSM_applySceneVisibility has not run.
    const int32_t* visibility = SceneAddress<const int32_t>(object, SGSMImage::Object::kVisibilityVariable);
    if (visibility != nullptr && *visibility == 0) continue;
    if (slot.kind == 0) {
      SGR_drawObjectGroup(SceneObject(object), group);
    } else {
      CallSceneObjectFunction(object, SGSMImage::Object::kRenderFunction);
    }
  }
}

// Releases what the scene loaded and returns 1, or 0 for a null scene. The image itself is not
// freed here; it still belongs to the caller.
int SGSM_purgeScene(SGSMScene* scene) {
  if (scene == nullptr) return 0;
  uint8_t* base = SceneBase(scene);
  // 1, 4.
  SGSMLOADS_purge();
  // 2.
  for (uint32_t i = 0; i < SceneObjectCount(base); ++i) {
    uint8_t* object = SceneObjectRecord(base, i);
    if (!SceneObjectActive(object)) continue;
    // Runs before this object's model data is released, so the purge function can still use it.
    CallSceneObjectFunction(object, SGSMImage::Object::kPurgeFunction);
    ForEachSceneModel(object, [](uint8_t* model) { SGSMLOADS_releaseModelData(model); });
  }
  // 3.
  FreeRenderSlots();
  MEM_free(g_sceneNameArena);
  g_sceneNameArena = nullptr;
  // 5.
  SGR_log("SGSM: purged scene\n");
  return 1;
}

// Tells whether the file that a model or texture in the scene would load for the variables'
// present values exists. It searches for a record that uses exactly these variables, fills in its
// name format and asks the loader.
bool SGSM_fileExistsForArguments(SGSMScene* scene, const SGSMArgumentList* list) {
  if (scene == nullptr || list == nullptr) return false;
  const char* format = nullptr;
  auto matches = [&](const uint8_t* record, uint32_t formatField, uint32_t countField, uint32_t listField) {
    // The first match wins: once a format is found, further calls return at once. The order is the
    // load list's, with an object's models ahead of its texture files.
    if (format != nullptr || static_cast<int>(SceneWord(record, countField)) != list->count) return;
    const uint8_t* pairs = SceneAddress<const uint8_t>(record, listField);
    // Variables are compared by address and position, not by value, so two variables that both
    // hold 3 remain different. A list with count 0 matches the first record without arguments.
    for (int i = 0; i < list->count; ++i)
      if (SceneAddress<int32_t>(SceneRecord(pairs, i, SGSMImage::Argument::kSize),
                                SGSMImage::Argument::kVariable) != list->variables[i])
        return;
    format = SceneAddress<const char>(record, formatField);
  };
  // Inactive objects are searched too, so the question can be asked as soon as the scene is
  // loaded.
  ForEachSceneLoadEntry(scene, [&](uint8_t* object, void*) {
    if (object == nullptr) return;
    ForEachSceneModel(object, [&](uint8_t* model) {
      matches(model, SGSMImage::Model::kFileFormat, SGSMImage::Model::kArgumentCount,
              SGSMImage::Model::kArguments);
    });
    const uint8_t* sets = SceneAddress<const uint8_t>(object, SGSMImage::Object::kTextureSets);
    for (uint32_t s = 0; s < SceneWord(object, SGSMImage::Object::kTextureSetCount); ++s) {
      const uint8_t* set = SceneRecord(sets, s, SGSMImage::TextureSet::kSize);
      const uint8_t* files = SceneAddress<const uint8_t>(set, SGSMImage::TextureSet::kFiles);
      for (uint32_t f = 0; f < SceneWord(set, SGSMImage::TextureSet::kFileCount); ++f)
        matches(SceneRecord(files, f, SGSMImage::FileEntry::kSize), SGSMImage::FileEntry::kFormat,
                SGSMImage::FileEntry::kArgumentCount, SGSMImage::FileEntry::kArguments);
    }
  });
  if (format == nullptr) return false;
  int values[SGSM_MAXARGUMENTS] = {};
  for (int i = 0; i < list->count && i < SGSM_MAXARGUMENTS; ++i)
    values[i] = list->variables[i] != nullptr ? *list->variables[i] : 0;
  char name[SGSM_FILENAMESIZE];
  // Values are read now, not at the last request, so the answer reflects the variables as they
  // stand.
  if (!SGSM_formatFileName(name, sizeof name, format, values, list->count)) return false;
  AsynchLoader* loader = AsynchLoader::Instance();
  return loader != nullptr && loader->FileExists(name);
}

void SGR_setPassEnabled(int group, int on) {
  // Groups outside the table are ignored, and any nonzero value is stored as 1.
  if (group >= 0 && group < SGR_PASSCOUNT) g_scenePasses[group] = on != 0;
}

int SGR_getPassCount() { return SGR_PASSCOUNT; }

int SGR_getPassEnabled(int group) { return group >= 0 && group < SGR_PASSCOUNT ? g_scenePasses[group] : 1; }
int SGSM_getRenderSlotCount() { return g_sceneSlotCount; }
// The array stays valid until the next SGSM_finishScene or SGSM_purgeScene, both of which free it.
// It is null while the count is 0.
const SGSMRenderSlot* SGSM_getRenderSlots() { return g_sceneSlots; }

SGRObject* SGSM_getSceneObject(const SGSMScene* scene, int object) {
  // The negative test comes first, because the cast would turn -1 into a very large index. An
  // object that was not created also gives null.
  if (scene == nullptr || object < 0 || static_cast<uint32_t>(object) >= SceneObjectCount(SceneBase(scene)))
    return nullptr;
  const uint8_t* record = SceneObjectRecord(SceneBase(scene), static_cast<uint32_t>(object));
  return SceneObjectActive(record) ? SceneObject(record) : nullptr;
}
