// The scene loader's file loads: load records, model and texture requests,
// their completions, part switches, morph weights and texture switches.
#include "render/sgr/sceneloads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/asynchloader.h"
#include "platform/byteorder.h"
#include "platform/memory.h"
#include "platform/ptr32.h"
#include "render/sgr/debug.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "render/sgr/scene.h"
#include "render/sgr/sceneimage.h"
#include "render/sgr/texpool.h"
#include "vorn/gfx/model.h"
#include "vorn/loader.h"

namespace img = SGSMImage;

namespace {

// ---- the patched block's words ----

uint32_t Word(const uint8_t* record, uint32_t field) { return BYTES_getle32(record + field); }
void SetWord(uint8_t* record, uint32_t field, uint32_t value) { BYTES_putle32(record + field, value); }
template <typename T>
T* Address(const uint8_t* record, uint32_t field) {
  // The word is a 32-bit address in the loaded block, widened to a host pointer. Callers compare
  // the result with null to see whether the field is present.
  return reinterpret_cast<T*>(Ptr32<uint8_t>::FromWord(Word(record, field)).get());
}
// The inverse of Address, for storing a pointer in a block field. The const cast only serves
// Ptr32's constructor; nothing is written through the pointer.
uint32_t WordOf(const void* p) { return Ptr32<uint8_t>(static_cast<uint8_t*>(const_cast<void*>(p))).word(); }
// The index is widened to size_t before the multiplication. The caller keeps the index below the
// record count, as there is no bound check here.
uint8_t* Element(uint8_t* array, uint32_t index, uint32_t size) { return array + size_t{index} * size; }

SGRObject* SceneObjectOf(const uint8_t* object) { return Address<SGRObject>(object, img::Object::kSceneObject); }
SGRModel* InstanceOf(const uint8_t* model) { return Address<SGRModel>(model, img::Model::kModelInstance); }

// Whether any argument variable differs from the value last loaded.
bool ArgumentsChanged(const uint8_t* record, uint32_t countField, uint32_t listField) {
  // A zero count skips the loop, so the list address may then be null.
  uint8_t* pairs = Address<uint8_t>(record, listField);
  for (uint32_t i = 0; i < Word(record, countField); ++i) {
    const uint8_t* pair = Element(pairs, i, img::Argument::kSize);
    const int32_t* v = Address<const int32_t>(pair, img::Argument::kVariable);
    // The comparison is on 32-bit patterns, so a variable of -1 matches a stored 0xFFFFFFFF. An
    // argument without a variable never counts as changed.
    if (v != nullptr && static_cast<uint32_t>(*v) != Word(pair, img::Argument::kLastValue)) return true;
  }
  return false;
}
// Stores what the variables hold at the time of the call, which makes ArgumentsChanged answer
// false until one of them moves again. It runs when a load completes, not when it is requested.
void RememberArguments(uint8_t* record, uint32_t countField, uint32_t listField) {
  uint8_t* pairs = Address<uint8_t>(record, listField);
  for (uint32_t i = 0; i < Word(record, countField); ++i) {
    uint8_t* pair = Element(pairs, i, img::Argument::kSize);
    const int32_t* v = Address<const int32_t>(pair, img::Argument::kVariable);
    SetWord(pair, img::Argument::kLastValue, v != nullptr ? static_cast<uint32_t>(*v) : 0);
  }
}
// The file name of a format over its arguments' current values; false (and
// a log line) when it cannot be made.
bool FormatName(char* out, size_t capacity, const char* format, const uint8_t* record, uint32_t countField,
                uint32_t listField) {
  int values[SGSM_MAXARGUMENTS] = {};
  // The count is capped at the size of the local array, whatever the record says.
  const uint32_t count = std::min<uint32_t>(Word(record, countField), SGSM_MAXARGUMENTS);
  const uint8_t* pairs = Address<const uint8_t>(record, listField);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t* v =
        Address<const int32_t>(Element(const_cast<uint8_t*>(pairs), i, img::Argument::kSize), img::Argument::kVariable);
    // An argument without a variable formats as 0, the same value RememberArguments stores for it.
    values[i] = v != nullptr ? *v : 0;
  }
  // SGSM_formatFileName also fails when the format asks for more values than `count` or the name
  // does not fit, so callers must not use `out` after a false.
  if (format != nullptr && SGSM_formatFileName(out, capacity, format, values, static_cast<int>(count))) return true;
  SGR_log("SGSM: no file name from '%.60s'\n", format != nullptr ? format : "");
  return false;
}

bool EndsWithOrd(const char* name) {
  const size_t n = std::strlen(name);
  // The length test comes first, since a name shorter than three characters would put the pointer
  // before its start.
  return n >= 3 && std::strcmp(name + n - 3, "ord") == 0;
}
// "x.ord" -> "x.orp".
void RelocationName(char* out, size_t capacity, const char* name) {
  std::snprintf(out, capacity, "%s", name);
  const size_t n = std::strlen(out);
  // Only the last character of the copy changes, so the result means something only for names
  // EndsWithOrd accepts. An empty name stays empty.
  if (n > 0) out[n - 1] = 'p';
}

// The memory tag of an object's loads: "SGSM::" + its memory name from the
// second character, or "SGSM::none".
void ObjectTag(char* out, size_t capacity, const uint8_t* object) {
  // The first character of the memory name is dropped: a name "_abc" gives the tag "SGSM::abc". A
  // tag longer than the buffer is cut by snprintf.
  const char* memory = Address<const char>(object, img::Object::kMemoryName);
  std::snprintf(out, capacity, "SGSM::%s", memory != nullptr && memory[0] != '\0' ? memory + 1 : "none");
}

// ---- request state and bounds ----

struct RequestBounds {
  // How many model loads and texture loads may be in flight, and how many texture sets may be
  // collecting, at one time.
  int models, textures, sets;
};
// These bounds also size the static tables below, so no other bounds may exceed them: g_bounds is
// compared with the counters, not with the table sizes.
constexpr RequestBounds kFirstBounds = {350, 750, 60};
constexpr RequestBounds kRefreshBounds = {100, 100, 20};

constexpr int kLoadPriority = 10;
constexpr uint32_t kNamedModelFlags = 0x400;
constexpr uint32_t kRelocationFlags = 0x100;
constexpr uint32_t kTempRelocationFlags = 0x500;
constexpr uint32_t kFixedTextureFlags = 0x400;
constexpr uint32_t kArgumentTextureFlags = 0x500;
constexpr int kTextureNameSize = 1024;
// The most files one texture set can collect. File indexes at or above this get no load record,
// which keeps SetCollection's arrays in range.
constexpr int kSetFiles = 256;

// True between beginRequest and endRequest. New load records are handed out only while it is set;
// completions do not look at it.
bool g_requestOpen = false;
// This and g_noResolve are read by CompleteModel when the files arrive and are not kept in the
// load record. A completion therefore follows the request that began last, so loads should be
// finished before a request of another kind begins.
bool g_first = false;
bool g_noResolve = false;
RequestBounds g_bounds = {0, 0, 0};
// In mode 1 the morph targets are freed at the end of each request and weights run only when a
// model completes. In mode 0 the targets stay, and SGSMLOADS_finishModel runs changed weights
// again.
int g_morphMode = 1;
int g_morphRuns = 0;

// ---- model loads ----

enum FileSlotIndex { kModelFile, kRelocationFile, kMorphFile, kMorphRelocationFile, kFileSlots };

// One file of a model load. A slot that was not queued has `expected` false and counts as arrived;
// a queued file that failed has `done` true and `data` null.
struct FileSlot {
  void* data;
  int32_t size;
  int32_t handle;
  bool expected;
  bool done;
};

// One model in flight, with up to four files that may arrive in any order. The record is taken by
// TakeModelLoad and given back by CompleteModel once every expected file is in, or by the request
// when memory runs out.
struct ModelLoad {
  bool used;
  FileSlot files[kFileSlots];
  // Both records lie in the scene image, which must stay loaded until the load completes.
  uint8_t* model;
  uint8_t* object;
  char name[SGSM_FILENAMESIZE];
  char tag[48];
  uint32_t expectedSize;
  bool named;  // loaded into the model's own memory
  bool fixed;  // the instance's fixed flag
};
// A record's index is part of the user value its file callbacks carry, so records must not move
// while in use.
ModelLoad g_modelLoads[kFirstBounds.models];
int g_modelLoadsInUse = 0;

// Memory of a model's own: named models' (from the first request) and the
// placeholder copies of fixed names that did not arrive.
struct ModelMemory {
  // The key FindMemory searches by: the model's record in the scene image.
  uint8_t* model;
  void* memory;
  // Bytes allocated at the first load. A later file for the same model must fit in here, because
  // the memory is not grown.
  uint32_t room;
};
constexpr int kModelMemories = 1024;
ModelMemory g_memories[kModelMemories];
int g_memoryCount = 0;

// The returned pointer holds only until the next SGSMLOADS_releaseModelData, which moves the last
// entry into the freed place.
ModelMemory* FindMemory(const uint8_t* model) {
  for (int i = 0; i < g_memoryCount; ++i)
    if (g_memories[i].model == model) return &g_memories[i];
  return nullptr;
}
void* AllocModelMemory(uint8_t* model, const char* tag, const char* name, uint32_t room) {
  // The table is checked before allocating, so no block is made that could not be found and freed
  // later.
  if (g_memoryCount >= kModelMemories) {
    SGR_log("SGSM: no room to track '%.60s' (%d models held)\n", name, kModelMemories);
    return nullptr;
  }
  void* memory = MEM_allocprefixed(tag, name, room, kNamedModelFlags, 16, 0);
  if (memory == nullptr) return nullptr;
  // From here the table owns the block; SGSMLOADS_releaseModelData frees it and removes the entry.
  g_memories[g_memoryCount++] = {model, memory, room};
  return memory;
}

// ---- texture loads ----

struct TextureLoad {
  // One texture file in flight. Its table index is the user value of the file callback.
  bool used;
  uint32_t fileIndex;
  uint8_t* set;
  uint8_t* object;
  int expected;  // files of the set this request asked for
  bool hasArguments;
};
TextureLoad g_textureLoads[kFirstBounds.textures];
int g_textureLoadsInUse = 0;

// Gathers the files of one texture set until `received` reaches `expected`; BuildPageSet then
// turns them into pages and frees the slot. A failed file still counts as received, but its entry
// keeps null data.
struct SetCollection {
  uint8_t* set;  // null: free
  // Indexed by the file's position in the set, not by order of arrival, so the page order does not
  // depend on which file came first.
  SGRPageFile files[kSetFiles];
  bool hasArguments[kSetFiles];
  int received;
  int expected;
};
SetCollection g_collections[kFirstBounds.sets];

// Fixed texture files, released by the purge.
constexpr int kKeptFiles = kFirstBounds.textures;
// Files without arguments stay held here after their page set is built, while files with arguments
// are released at once.
const void* g_keptFiles[kKeptFiles];
int g_keptFileCount = 0;

// ---- morph data ----

struct MorphTarget {
  // Null marks a free slot. The slot holds one reference to the file in `data`, and `references`
  // counts the models using the target.
  SGRMorphModel* morph;
  void* data;
  int references;
};
MorphTarget g_morphTargets[SGR_MAXMORPHMODELS];

// Ties a model to the morph target it uses. The link can outlive the target: FreeMorphTarget nulls
// `target` but leaves the link in use.
struct MorphLink {
  bool used;
  uint8_t* model;
  MorphTarget* target;
  // A copy of the weights last run, owned by the link. It lets ApplyMorphWeights skip a run that
  // would change nothing.
  float* stored;
  uint32_t storedBytes;
  // The model whose streams the target's set was checked against: the
  // morph runs only into that one.
  const VORN::Model* checked;
};
constexpr int kMorphLinks = 64;
MorphLink g_morphLinks[kMorphLinks];

AsynchLoader* Loader() { return AsynchLoader::Instance(); }
void Release(const void* data) {
  // Callers may pass null for a file that did not arrive. Without a loader instance nothing is
  // released.
  if (data != nullptr)
    if (AsynchLoader* loader = Loader()) loader->ReleaseFile(data);
}

void FreeMorphTarget(MorphTarget* t) {
  // A free slot is accepted, so the purge and the end of a request can run this over the whole
  // table.
  if (t == nullptr || t->morph == nullptr) return;
  // The reference count is not consulted here. Every link to the target is cut, whoever still
  // holds it, so callers that share a target must count down first.
  for (MorphLink& link : g_morphLinks) {
    if (!link.used || link.target != t) continue;
    link.target = nullptr;
    // The model no longer reaches the freed target.
    if (SGRModel* instance = InstanceOf(link.model); instance != nullptr && instance->model != nullptr)
      instance->model->morphSet = Ptr32<uint32_t>();
  }
  // The morph model was created from this file's data, so it is freed before the file's reference
  // is given up.
  SGR_freeMorphModel(t->morph);
  Release(t->data);
  *t = MorphTarget{};
}

void DropMorphLinks(const uint8_t* model) {
  for (MorphLink& link : g_morphLinks) {
    if (!link.used || link.model != model) continue;
    MEM_free(link.stored);
    // The link is still marked used at this point, so FreeMorphTarget finds it too and clears the
    // model's morphSet. Resetting the link first would leave that pointer on a freed target.
    if (link.target != nullptr && --link.target->references <= 0) FreeMorphTarget(link.target);
    link = MorphLink{};
  }
}

// Returns a target with one reference counted for the caller, creating it only when no slot holds
// this data yet. On null the caller still owns `data` and must release it; on success the slot
// holds it.
MorphTarget* TakeMorphTarget(void* data, uint32_t size, uint32_t relocationCount, void* relocationData,
                             const char* name) {
  for (MorphTarget& t : g_morphTargets) {
    // Shared targets are recognised by the data pointer alone, not by name or contents.
    if (t.morph != nullptr && t.data == data) {
      ++t.references;
      // One reference of the file is enough: the slot holds it.
      Release(data);
      return &t;
    }
  }
  for (MorphTarget& t : g_morphTargets) {
    if (t.morph != nullptr) continue;
    SGRMorphModel* morph = SGR_createMorphModel(data, size, relocationCount, relocationData, name);
    if (morph == nullptr) return nullptr;
    t = MorphTarget{morph, data, 1};
    return &t;
  }
  SGR_log("SGSM: no free morph target for '%.60s'\n", name);
  return nullptr;
}

// The weights of a morphing model: its variable holds a count, then the
// weights; 0 for a model that does not morph.
uint32_t MorphWeightCount(const uint8_t* model) {
  const int32_t* weights = Address<const int32_t>(model, img::Model::kMorphWeights);
  // A negative count is treated like zero, so it cannot turn into a huge unsigned number.
  return weights != nullptr && *weights > 0 ? static_cast<uint32_t>(*weights) : 0;
}

// Runs the morph of a model with its current weights unless they equal the
// stored ones.
void ApplyMorphWeights(MorphLink* link) {
  SGRModel* instance = InstanceOf(link->model);
  if (instance == nullptr || instance->model == nullptr || link->target == nullptr) return;
  // CheckMorphSet passed for `checked` only. A model attached since then may have other streams,
  // so its morph is not run.
  if (instance->model != link->checked) return;
  // Of the set's words this function uses two: word 2 as the address of the target's weights and
  // word 3 as the number of them.
  auto* set = static_cast<uint32_t*>(link->target->morph->morphObject);
  if (set == nullptr) return;
  const int32_t* variable = Address<const int32_t>(link->model, img::Model::kMorphWeights);
  if (variable == nullptr) return;
  // No more weights than the target holds are read or written.
  const uint32_t count = std::min(MorphWeightCount(link->model), set[3]);
  const uint32_t bytes = count * 4;
  const auto* weights = reinterpret_cast<const float*>(variable + 1);
  // On the first run `stored` is null, so the morph runs even when all weights are zero.
  if (link->stored != nullptr && link->storedBytes == bytes && std::memcmp(link->stored, weights, bytes) == 0)
    return;
  VORN::Model* m = instance->model;
  // The previous morph is cleared and its clearing method run before the new set is installed; the
  // weights are then copied before ApplyMorphs and the "Morph" method use them.
  m->ClearMorph();
  m->Morph("ClearMorph");
  m->morphSet = Ptr32<uint32_t>(set);
  auto* targetWeights = reinterpret_cast<float*>(static_cast<uintptr_t>(set[2]));
  if (targetWeights != nullptr) std::memcpy(targetWeights, weights, bytes);
  m->ApplyMorphs();
  m->Morph("Morph");
  ++g_morphRuns;
  // The copy is reallocated only when its size changes. At least 4 bytes are asked for, so a count
  // of zero still gives a block that marks the run as done.
  if (link->storedBytes != bytes) {
    MEM_free(link->stored);
    link->stored = static_cast<float*>(MEM_alloc("SGSM::plr::Stored Morph weights", std::max<uint32_t>(bytes, 4), 0));
    // If the allocation failed, the size goes back to 0 and `stored` is null, so the next call
    // runs the morph again instead of comparing with nothing.
    link->storedBytes = link->stored != nullptr ? bytes : 0;
  }
  if (link->stored != nullptr) std::memcpy(link->stored, weights, bytes);
}

MorphLink* FindMorphLink(const uint8_t* model) {
  for (MorphLink& link : g_morphLinks)
    if (link.used && link.model == model) return &link;
  return nullptr;
}

// ---- part switches and enables ----

void ApplyPartSwitches(uint8_t* model, bool force) {
  SGRModel* instance = InstanceOf(model);
  // The remembered values are left alone when there is no instance, so nothing is recorded as
  // applied that was not.
  if (instance == nullptr) return;
  if (const int32_t* enable = Address<const int32_t>(model, img::Model::kEnableVariable)) {
    if (force || static_cast<uint32_t>(*enable) != Word(model, img::Model::kLastEnable)) {
      SGR_setModelEnabled(instance, *enable);
      SetWord(model, img::Model::kLastEnable, static_cast<uint32_t>(*enable));
    }
  }
  uint8_t* parts = Address<uint8_t>(model, img::Model::kPartSwitches);
  for (uint32_t p = 0; p < Word(model, img::Model::kPartSwitchCount); ++p) {
    uint8_t* part = Element(parts, p, img::PartSwitch::kSize);
    const int32_t* value = Address<const int32_t>(part, img::PartSwitch::kVariable);
    if (value == nullptr) continue;
    if (!force && static_cast<uint32_t>(*value) == Word(part, img::PartSwitch::kLastValue)) continue;
    SGR_setModelPartEnabled(instance, Address<const char>(part, img::PartSwitch::kPartName), *value);
    SetWord(part, img::PartSwitch::kLastValue, static_cast<uint32_t>(*value));
  }
}

// ---- model completion ----

bool Arrived(const FileSlot& f) { return !f.expected || f.done; }

// An int variable a field names, unless it is one of the shared constants
// (read-only).
int32_t* WritableVariable(const uint8_t* record, uint32_t field) {
  int32_t* v = Address<int32_t>(record, field);
  if (v == &SGSM_intZero || v == &SGSM_intMinusOne) return nullptr;
  return v;
}

void FreeModelLoad(ModelLoad* load) {
  *load = ModelLoad{};
  // Only the record is given back. Any file data and memory must already have been released or
  // handed on, as the record was the last place that knew of them.
  --g_modelLoadsInUse;
}

// Whether this is the first refusal of the file: a file several figures
// share is told about once (while the table has room).
bool FirstRefusalOf(const char* name) {
  static char told[16][SGSM_FILENAMESIZE];
  static int toldCount = 0;
  for (int i = 0; i < toldCount; ++i)
    if (std::strcmp(told[i], name) == 0) return false;
  if (toldCount < 16) std::snprintf(told[toldCount++], SGSM_FILENAMESIZE, "%s", name);
  return true;
}

// The placeholder into the model's memory (made now for a fixed name);
// null when there is no memory for it. A person sees the box: the standard
// output says which file it stands for, unless the caller said why already.
void* UsePlaceholder(ModelLoad* load, uint32_t* size, bool told = false) {
  void* memory = nullptr;
  if (ModelMemory* own = FindMemory(load->model)) {
    // Memory already owned is reused and the failed model in it overwritten, provided the
    // placeholder fits. The first request allocates at least the placeholder's size for this
    // reason.
    memory = own->room >= SGSM_placeholderModel_size ? own->memory : nullptr;
  } else {
    // The copy is entered in the memory table, so SGSMLOADS_releaseModelData frees it as the
    // model's own memory and does not hand it to the file loader.
    memory = AllocModelMemory(load->model, load->tag, load->name, static_cast<uint32_t>(SGSM_placeholderModel_size));
  }
  if (memory == nullptr) return nullptr;
  std::memcpy(memory, SGSM_placeholderModel, SGSM_placeholderModel_size);
  SGR_log("SGSM: couldn't load '%s', using dummy geometery\n", load->name);
  if (!told) std::printf("render: model '%s' did not arrive; drawn as the placeholder\n", load->name);
  *size = static_cast<uint32_t>(SGSM_placeholderModel_size);
  return memory;
}

// Links the morph target that arrived with the model and runs its weights.
void AttachMorphTarget(ModelLoad* load) {
  FileSlot& target = load->files[kMorphFile];
  FileSlot& relocation = load->files[kMorphRelocationFile];
  if (target.data != nullptr) {
    MorphTarget* t = TakeMorphTarget(target.data, static_cast<uint32_t>(target.size),
                                     relocation.data != nullptr ? static_cast<uint32_t>(relocation.size) : 0,
                                     relocation.data, load->name);
    if (t == nullptr) {
      // No target was made, so the file's reference is still this load's to give back.
      Release(target.data);
    } else {
      MorphLink* link = nullptr;
      for (MorphLink& l : g_morphLinks) {
        if (!l.used) {
          link = &l;
          break;
        }
      }
      // The target comes from another file than the model it morphs: its
      // blocks are bounded by this model's streams before any runs, else
      // a bad target writes past a frame.
      SGRModel* instance = InstanceOf(load->model);
      const VORN::Model* base = instance != nullptr ? instance->model : nullptr;
      const char* why = nullptr;
      // Without a base model there is nothing to check against. ApplyMorphWeights then returns
      // early as well, since the instance has no model to run on.
      if (base != nullptr && t->morph->morphObject != nullptr)
        why = VORN::Model::CheckMorphSet(base, static_cast<const uint32_t*>(t->morph->morphObject),
                                         t->morph->morphData, t->morph->morphDataBytes);
      if (why != nullptr) {
        SGR_log("SGSM: morph target for '%.60s' refused (%s); model drawn unmorphed\n", load->name, why);
        // Drops the reference TakeMorphTarget just counted. Another model sharing the target keeps
        // it alive.
        if (--t->references <= 0) FreeMorphTarget(t);
      } else if (link == nullptr) {
        SGR_log("SGSM: no free morph link for '%.60s' (%d held)\n", load->name, kMorphLinks);
        if (--t->references <= 0) FreeMorphTarget(t);
      } else {
        *link = MorphLink{true, load->model, t, nullptr, 0, base};
        // `stored` is null in the new link, so this first call always gets past the comparison
        // with earlier weights.
        ApplyMorphWeights(link);
      }
    }
  }
  // The relocation data was needed only while the morph model was created.
  Release(relocation.data);
  target.data = relocation.data = nullptr;
}

// Turns the arrived files into a drawable model and gives the load record back. It runs once per
// load, after the last expected file. A missing or refused file still goes through all the steps,
// with the placeholder in its place.
void CompleteModel(ModelLoad* load) {
  uint8_t* model = load->model;
  uint8_t* object = load->object;
  FileSlot* f = load->files;
  // 1.
  void* relocation = nullptr;
  uint32_t relocationBytes = 0;
  if (f[kRelocationFile].data != nullptr) {
    relocationBytes = static_cast<uint32_t>(f[kRelocationFile].size);
    // The relocation data is copied so that the file can be released at once. The copy has to live
    // until the loader slot has been linked and closed below.
    relocation = MEM_alloc("SGSM::sys::Temp reloc data for model resolve", relocationBytes, kTempRelocationFlags);
    if (relocation != nullptr) std::memcpy(relocation, f[kRelocationFile].data, relocationBytes);
    Release(f[kRelocationFile].data);
    f[kRelocationFile].data = nullptr;
  }
  // 2.
  void* data = f[kModelFile].data;
  // A negative size becomes 0 before the conversion to unsigned, where it would turn into a very
  // large one.
  uint32_t size = static_cast<uint32_t>(std::max(f[kModelFile].size, 0));
  // Remembers that `data` is already the placeholder, so a refusal of the placeholder itself ends
  // the loop below and does not repeat it.
  bool placeholder = data == nullptr;
  if (data == nullptr) {
    // The placeholder is a whole object: no relocation file goes with it.
    MEM_free(relocation);
    relocation = nullptr;
    relocationBytes = 0;
    data = UsePlaceholder(load, &size);
  }
  SetWord(model, img::Model::kModelData, data != nullptr ? WordOf(data) : 0);
  // 3.
  SGRObject* sceneObject = SceneObjectOf(object);
  SGRModel* instance = InstanceOf(model);
  const int levelGroup = static_cast<int32_t>(Word(model, img::Model::kLevelGroup));
  const int renderGroup = static_cast<int32_t>(Word(model, img::Model::kRenderGroup));
  SGRLoaderSlot* slot = nullptr;
  // At most two rounds: the file that arrived, then the placeholder if the loader refused it. A
  // null slot without a refusal text ends the loop too, as does having no memory for the
  // placeholder.
  while (data != nullptr && sceneObject != nullptr) {
    if (g_first) {
      // The first request creates the instance and records it in the model. Later requests keep
      // that instance and only attach a new loader slot to it.
      instance = SGR_addModelInstance(sceneObject, levelGroup, renderGroup, data, size, relocationBytes, relocation,
                                      load->name, load->fixed);
      SetWord(model, img::Model::kModelInstance, instance != nullptr ? WordOf(instance) : 0);
      if (instance != nullptr) slot = instance->loaderSlot;
    } else if (instance != nullptr) {
      slot = SGR_getLoaderSlot(data, size, relocationBytes, relocation, false);
      if (slot != nullptr) SGR_attachModel(sceneObject, instance, slot, nullptr, renderGroup, load->name);
    }
    // A model file the loader refused (a render method of its own failed
    // its check) is drawn as the placeholder, as a missing one is.
    const char* refusal = slot == nullptr ? SGR_getLinkRefusal() : nullptr;
    if (refusal == nullptr || placeholder) break;
    if (FirstRefusalOf(load->name))
      std::printf("render: model '%s' refused (%s); drawn as the placeholder\n", load->name, refusal);
    SGR_log("SGSM: model '%.40s' refused (%.60s)\n", load->name, refusal);
    MEM_free(relocation);
    relocation = nullptr;
    relocationBytes = 0;
    // A named model's data is its own memory, which the placeholder is about to overwrite. A fixed
    // file belongs to the loader and has to be given back here.
    if (!load->named) Release(data);
    placeholder = true;
    data = UsePlaceholder(load, &size, true);
    SetWord(model, img::Model::kModelData, data != nullptr ? WordOf(data) : 0);
  }
  // The linked tables lie in the temporary copy of the relocation data,
  // which goes next: the object is closed first, so that no later link
  // searches them.
  if (slot != nullptr && slot->loader != nullptr) slot->loader->Close();
  // 4.
  MEM_free(relocation);
  // From now on the current argument values count as loaded, also when the placeholder was used. A
  // missing file is therefore not asked for again until an argument changes.
  RememberArguments(model, img::Model::kArgumentCount, img::Model::kArguments);
  // 5.
  ApplyPartSwitches(model, true);
  // 6.
  AttachMorphTarget(load);
  // 7.
  if (!g_noResolve && instance != nullptr) {
    const float* nearSize = Address<const float>(model, img::Model::kNearVariable);
    const float* farSize = Address<const float>(model, img::Model::kFarVariable);
    // -1 stands in for a range variable the model does not name.
    const float n = nearSize != nullptr ? *nearSize : -1.0f;
    const float r = farSize != nullptr ? *farSize : -1.0f;
    uint32_t nearBits, farBits;
    // The floats are compared and stored as bit patterns, which is how the block keeps them.
    // Unlike a float comparison, this finds a NaN equal to itself.
    std::memcpy(&nearBits, &n, 4);
    std::memcpy(&farBits, &r, 4);
    if (g_first || nearBits != Word(model, img::Model::kLastNear) || farBits != Word(model, img::Model::kLastFar)) {
      SGR_setModelRange(instance, n, r);
      SetWord(model, img::Model::kLastNear, nearBits);
      SetWord(model, img::Model::kLastFar, farBits);
    }
    // These settings go to the instance, which later requests keep, so they are made only once.
    if (g_first) {
      SGR_setModelMatrixVariable(instance, Address<const float>(model, img::Model::kMatrixVariable));
      uint8_t* exports = Address<uint8_t>(model, img::Model::kExports);
      for (uint32_t e = 0; e < Word(model, img::Model::kExportCount); ++e) {
        uint8_t* ex = Element(exports, e, img::Export::kSize);
        SGRVariableBinding* binding = SGR_bindVariable(instance, Address<const char>(ex, img::Export::kName));
        // The exported variable receives the binding's 32-bit address, or 0 when the model has no
        // such binding. The shared constants are skipped, because other fields point at them too.
        if (int32_t* variable = WritableVariable(ex, img::Export::kVariable))
          *variable = static_cast<int32_t>(binding != nullptr ? WordOf(binding) : 0);
      }
      SGR_setModelShadow(instance, Address<const float>(model, img::Model::kNoDepthWriteVariable));
    }
  }
  // 8.
  FreeModelLoad(load);
}

// Called by the file loader for each file of a model. Arrivals only fill their slot; the one that
// fills the last expected slot also completes the model.
void OnModelFile(void* data, uint32_t bytes, int32_t, uintptr_t user) {
  // Undoes the packing in QueueModelFile. With four slots per load, a user value of 14 is load 3,
  // slot 2.
  const size_t index = user / kFileSlots;
  // A value that names no record in use is dropped without touching anything.
  if (index >= std::size(g_modelLoads) || !g_modelLoads[index].used) return;
  ModelLoad* load = &g_modelLoads[index];
  FileSlot& f = load->files[user % kFileSlots];
  f.done = true;
  f.size = static_cast<int32_t>(bytes);
  if (load->named && &f == &load->files[kModelFile]) {
    // Loaded into the model's own memory, which the loader gives back by
    // itself at the batch's end.
    f.data = bytes > 0 ? Address<void>(load->model, img::Model::kModelData) : nullptr;
  } else {
    f.data = bytes > 0 ? data : nullptr;
    // An empty file counts as failed. It is released here because the slot keeps null, and nothing
    // later would know of it.
    if (bytes == 0) Release(data);
  }
  for (const FileSlot& slot : load->files)
    if (!Arrived(slot)) return;
  CompleteModel(load);
}

ModelLoad* TakeModelLoad(uint8_t* object, uint8_t* model, const char* name) {
  // The bound is the current request's, but the counter covers all loads in flight, including
  // those left from an earlier request.
  if (!g_requestOpen || g_modelLoadsInUse >= g_bounds.models) {
    SGR_log("SGSM: no model load record for '%.60s' (%d in flight)\n", name, g_modelLoadsInUse);
    return nullptr;
  }
  for (ModelLoad& load : g_modelLoads) {
    if (load.used) continue;
    // Clears the file slots as well, so no `expected` or `done` from an earlier load can complete
    // this one too soon.
    load = ModelLoad{};
    load.used = true;
    load.object = object;
    load.model = model;
    std::snprintf(load.name, sizeof load.name, "%s", name);
    ObjectTag(load.tag, sizeof load.tag, object);
    ++g_modelLoadsInUse;
    return &load;
  }
  return nullptr;
}

// Queues one file of a load; a file the loader does not take counts as
// arrived without data.
void QueueModelFile(ModelLoad* load, int slot, const char* name, uint32_t flags, void* into, uint32_t room) {
  FileSlot& f = load->files[slot];
  // Only queued slots are waited for. OnModelFile must therefore not run until the request has
  // queued all the files of the load, or the first arrival would complete the model without the
  // rest.
  f.expected = true;
  AsynchLoader* loader = Loader();
  const uintptr_t user = static_cast<uintptr_t>(load - g_modelLoads) * kFileSlots + static_cast<uintptr_t>(slot);
  int32_t handle = 0;
  if (loader != nullptr) {
    // With `into` given, the file goes straight to the model's own memory, limited to `room`, and
    // the tag and flags are not used. Otherwise the loader provides the memory.
    handle = into != nullptr ? loader->LoadFileAt(name, into, room, kLoadPriority, OnModelFile, user)
                             : loader->LoadFile(load->tag, name, kLoadPriority, flags, OnModelFile, user, false);
  }
  f.handle = handle;
  // The slot's data and size are still zero from TakeModelLoad, which is what a failed file looks
  // like.
  if (handle == 0) {
    SGR_log("SGSM: the loader did not take '%.60s'\n", name);
    f.done = true;
  }
}

// The relocation file, when the name ends in "ord".
void QueueRelocationFile(ModelLoad* load, int slot, const char* name) {
  // Without a relocation file the slot stays unexpected, and the load does not wait for it.
  if (!EndsWithOrd(name)) return;
  char relocation[SGSM_FILENAMESIZE];
  RelocationName(relocation, sizeof relocation, name);
  QueueModelFile(load, slot, relocation, kRelocationFlags, nullptr, 0);
}

// The morph file of a format: the stem (up to the first ".", or the first
// "%" when it takes arguments), `part`, then the format from its first ".".
bool MorphName(char* out, size_t capacity, const uint8_t* model, const char* format, const char* part) {
  const bool arguments = Word(model, img::Model::kArgumentCount) > 0;
  const char* dot = std::strchr(format, '.');
  // With arguments, "head%d.ord" and the part "morph_base" give "headmorph_base.ord": the "%d"
  // falls between the stem and the dot and is lost. Without arguments, "head.ord" gives the same
  // name.
  const char* stemEnd = arguments ? std::strchr(format, '%') : dot;
  // A format without the character looked for is used whole as the stem.
  if (stemEnd == nullptr) stemEnd = format + std::strlen(format);
  char morphFormat[SGSM_FILENAMESIZE];
  const int n = std::snprintf(morphFormat, sizeof morphFormat, "%.*s%s%s", static_cast<int>(stemEnd - format),
                              format, part, dot != nullptr ? dot : "");
  // A cut format could end in the middle of a conversion, so it is refused and not formatted.
  if (n < 0 || static_cast<size_t>(n) >= sizeof morphFormat) return false;
  return FormatName(out, capacity, morphFormat, model, img::Model::kArgumentCount, img::Model::kArguments);
}

// The instance's fixed flag: the stadium's models and the high-detail body.
bool FixedModel(const uint8_t* object, const char* name) {
  const char* memory = Address<const char>(object, img::Object::kMemoryName);
  return (memory != nullptr && memory[0] != '\0' && std::strncmp(memory + 1, "stad", 4) == 0) ||
         std::strstr(name, "Player__HiBody4") != nullptr;
}

// ---- texture loads ----

SetCollection* CollectionOf(uint8_t* set, int expected) {
  SetCollection* free = nullptr;
  for (SetCollection& c : g_collections) {
    // A set already collecting keeps the `expected` of its first arrival; the argument counts only
    // when a slot is opened.
    if (c.set == set) return &c;
    if (c.set == nullptr && free == nullptr) free = &c;
  }
  if (free == nullptr) return nullptr;
  std::memset(static_cast<void*>(free), 0, sizeof *free);
  free->set = set;
  free->expected = expected;
  return free;
}

// Runs when the last file of a set is in. It builds the page set or rebuilds the existing one,
// then records the arguments, lets go of the files and frees the collection.
void BuildPageSet(SetCollection* c, uint8_t* object) {
  uint8_t* set = c->set;
  SGRPageFile files[kSetFiles];
  int count = 0;
  for (int i = 0; i < kSetFiles; ++i)
    if (c->files[i].data != nullptr) files[count++] = c->files[i];
  // Closes the gaps failed files left while keeping the order. If files 0 and 2 of three arrived,
  // they become entries 0 and 1.
  SGRPageSet* pages = Address<SGRPageSet>(set, img::TextureSet::kPageSet);
  SGRObject* sceneObject = SceneObjectOf(object);
  if (pages == nullptr) {
    const char* name = Address<const char>(set, img::TextureSet::kSetName);
    pages = SGR_createPageSet(name != nullptr ? name : "", set, count, files);
    SetWord(set, img::TextureSet::kPageSet, pages != nullptr ? WordOf(pages) : 0);
  } else {
    // The page set object stays the same across refreshes, so the address stored in the block
    // remains valid.
    SGR_rebuildPageSet(pages, count, files, sceneObject);
  }
  if (pages != nullptr && sceneObject != nullptr) SGR_addPageSet(sceneObject, pages);
  // The pages a switch may show get their TARs now, at the load: a frame
  // shown first mid-match (the crowd's cheer) then allocates nothing.
  if (pages != nullptr && Word(set, img::TextureSet::kSwitchCount) > 0)
    for (int i = 0; i < pages->count; ++i) SGR_prepareSwitchedTexture(pages->pages[i]);
  uint8_t* entries = Address<uint8_t>(set, img::TextureSet::kFiles);
  for (uint32_t f = 0; f < Word(set, img::TextureSet::kFileCount); ++f)
    RememberArguments(Element(entries, f, img::FileEntry::kSize), img::FileEntry::kArgumentCount,
                      img::FileEntry::kArguments);
  for (int i = 0; i < kSetFiles; ++i) {
    const void* data = c->files[i].data;
    if (data == nullptr) continue;
    // Files are released only after the page set has been built from them.
    if (c->hasArguments[i]) {
      Release(data);
    } else if (g_keptFileCount < kKeptFiles) {
      g_keptFiles[g_keptFileCount++] = data;
    } else {
      Release(data);
    }
  }
  // Clearing `set` is what makes the slot free for CollectionOf.
  std::memset(static_cast<void*>(c), 0, sizeof *c);
}

// Takes one finished file into its set's collection, whether it succeeded or not, and frees the
// load record. Callers pass null data and 0 bytes for a file that was not loaded, so the set does
// not wait for it.
void TextureArrived(TextureLoad* load, const void* data, uint32_t bytes) {
  SetCollection* c = CollectionOf(load->set, load->expected);
  if (c == nullptr) {
    SGR_log("SGSM: no free texture collection slot (%d held)\n", g_bounds.sets);
    Release(data);
  } else {
    if (bytes > 0 && data != nullptr) {
      c->files[load->fileIndex] = SGRPageFile{data, bytes};
      c->hasArguments[load->fileIndex] = load->hasArguments;
    } else {
      Release(data);
    }
    // The load record is still read here, so it must be cleared after this call and not before.
    if (++c->received >= c->expected) BuildPageSet(c, load->object);
  }
  *load = TextureLoad{};
  --g_textureLoadsInUse;
}

void OnTextureFile(void* data, uint32_t bytes, int32_t, uintptr_t user) {
  if (user >= std::size(g_textureLoads) || !g_textureLoads[user].used) return;
  TextureArrived(&g_textureLoads[user], data, bytes);
}

bool EntryChanged(const uint8_t* entry, bool first) {
  return first || ArgumentsChanged(entry, img::FileEntry::kArgumentCount, img::FileEntry::kArguments);
}
// The first request takes every entry with a format. Later requests take only entries whose
// arguments changed, so a file without arguments is loaded once.
bool EntryRequested(const uint8_t* entry, bool first) {
  return EntryChanged(entry, first) && Word(entry, img::FileEntry::kFormat) != 0 &&
         (first || Word(entry, img::FileEntry::kArgumentCount) > 0);
}

}  // namespace

// ---- interface ----

void SGSMLOADS_beginRequest(bool first, bool noResolve) {
  // Opens a request; the texture set and model requests follow, then SGSMLOADS_endRequest. Load
  // records still in flight are not touched.
  g_requestOpen = true;
  g_first = first;
  g_noResolve = noResolve;
  g_bounds = first ? kFirstBounds : kRefreshBounds;
}

void SGSMLOADS_requestTextureSets(uint8_t* object, bool first) {
  uint8_t* sets = Address<uint8_t>(object, img::Object::kTextureSets);
  char tag[48];
  ObjectTag(tag, sizeof tag, object);
  for (uint32_t s = 0; s < Word(object, img::Object::kTextureSetCount); ++s) {
    uint8_t* set = Element(sets, s, img::TextureSet::kSize);
    uint8_t* entries = Address<uint8_t>(set, img::TextureSet::kFiles);
    const uint32_t fileCount = Word(set, img::TextureSet::kFileCount);
    // The files are counted before any is queued. One that cannot be loaded arrives at once,
    // inside the loop below, and with a running count the set would be built after the first of
    // them.
    int expected = 0;
    for (uint32_t f = 0; f < fileCount; ++f)
      if (EntryRequested(Element(entries, f, img::FileEntry::kSize), first)) ++expected;
    // Nothing to load for this set, so its existing page set stays as it is.
    if (expected == 0) continue;
    for (uint32_t f = 0; f < fileCount; ++f) {
      uint8_t* entry = Element(entries, f, img::FileEntry::kSize);
      if (!EntryRequested(entry, first)) continue;
      char name[kTextureNameSize];
      const bool hasArguments = Word(entry, img::FileEntry::kArgumentCount) > 0;
      TextureLoad* load = nullptr;
      if (f < kSetFiles && g_requestOpen && g_textureLoadsInUse < g_bounds.textures) {
        for (TextureLoad& l : g_textureLoads) {
          if (!l.used) {
            load = &l;
            break;
          }
        }
      }
      const bool named = FormatName(name, sizeof name, Address<const char>(entry, img::FileEntry::kFormat), entry,
                                    img::FileEntry::kArgumentCount, img::FileEntry::kArguments);
      if (load == nullptr) {
        SGR_log("SGSM: texture file %u of a set not loaded (%d loads in flight)\n", f, g_textureLoadsInUse);
        continue;
      }
      *load = TextureLoad{true, f, set, object, expected, hasArguments};
      ++g_textureLoadsInUse;
      AsynchLoader* loader = Loader();
      // Files starting with "PlayerTexObj" are looked up first when they have arguments. A missing
      // one then counts as arrived without data, and no load is started for it.
      if (!named || loader == nullptr ||
          (hasArguments && std::strncmp(name, "PlayerTexObj", 12) == 0 && !loader->FileExists(name))) {
        TextureArrived(load, nullptr, 0);
        continue;
      }
      const uintptr_t user = static_cast<uintptr_t>(load - g_textureLoads);
      // A return of 0 means no callback will come, so the arrival is reported here to keep the
      // set's count right.
      if (loader->LoadFile(tag, name, kLoadPriority, hasArguments ? kArgumentTextureFlags : kFixedTextureFlags,
                           OnTextureFile, user, false) == 0) {
        SGR_log("SGSM: the loader did not take '%.60s'\n", name);
        TextureArrived(load, nullptr, 0);
      }
    }
  }
}

// Starts the load of one model, with its relocation and morph files where it has them. A later
// request reloads only a model with changed arguments, into the memory its first load allocated.
void SGSMLOADS_requestModel(uint8_t* object, uint8_t* model, bool first, bool noResolve) {
  const char* format = Address<const char>(model, img::Model::kFileFormat);
  if (format == nullptr) return;
  const bool arguments = Word(model, img::Model::kArgumentCount) > 0;
  // A morphing model loads a "morph_base" file in place of its plain one, and a "morph_target"
  // file beside it.
  const bool morphing = MorphWeightCount(model) > 0;
  if (!first && (!arguments || noResolve ||
                 !ArgumentsChanged(model, img::Model::kArgumentCount, img::Model::kArguments)))
    return;
  char name[SGSM_FILENAMESIZE];
  if (morphing ? !MorphName(name, sizeof name, model, format, "morph_base")
               : !FormatName(name, sizeof name, format, model, img::Model::kArgumentCount, img::Model::kArguments))
    return;
  AsynchLoader* loader = Loader();
  if (loader == nullptr) return;
  void* memory = nullptr;
  uint32_t room = 0;
  if (arguments && !first) {
    ModelMemory* own = FindMemory(model);
    SGRModel* instance = InstanceOf(model);
    // A reload needs the memory and the instance the first request left; without either there is
    // nothing to replace.
    if (own == nullptr || instance == nullptr) return;
    // The new file goes where the old one lies: one larger than that memory
    // would run past it.
    const uint32_t size = loader->FileSize(name);
    // This is tested before the old model is unloaded, so a file that is too large leaves the
    // model drawn as it was.
    if (size > own->room) {
      SGR_log("SGSM: '%.60s' (%u bytes) does not fit its model's %u; old model kept\n", name, size, own->room);
      return;
    }
    // The old object is unloaded and its morph links dropped before the new file is read over the
    // same memory.
    SGR_unloadModelObject(instance, own->memory, name);
    DropMorphLinks(model);
    memory = own->memory;
    room = own->room;
  }
  ModelLoad* load = TakeModelLoad(object, model, name);
  if (load == nullptr) return;
  load->fixed = FixedModel(object, name);
  if (!arguments) {
    load->expectedSize = loader->FileSize(name);
    QueueModelFile(load, kModelFile, name, 0, nullptr, 0);
  } else {
    if (first) {
      // The room covers the placeholder even when the file is smaller or missing, so
      // UsePlaceholder can write into it later.
      room = std::max<uint32_t>(loader->FileSize(name), static_cast<uint32_t>(SGSM_placeholderModel_size));
      memory = AllocModelMemory(model, load->tag, name, room);
      if (memory == nullptr) {
        SGR_log("SGSM: no memory for model '%.60s' (%u bytes)\n", name, room);
        FreeModelLoad(load);
        return;
      }
    }
    load->named = true;
    load->expectedSize = room;
    // Must be set before the file is queued: OnModelFile takes a named model's data from this
    // field and not from the callback's pointer.
    SetWord(model, img::Model::kModelData, WordOf(memory));
    QueueModelFile(load, kModelFile, name, 0, memory, room);
  }
  QueueRelocationFile(load, kRelocationFile, name);
  if (morphing) {
    char target[SGSM_FILENAMESIZE];
    if (MorphName(target, sizeof target, model, format, "morph_target")) {
      QueueModelFile(load, kMorphFile, target, g_morphMode == 1 ? kRelocationFlags : 0, nullptr, 0);
      QueueRelocationFile(load, kMorphRelocationFile, target);
    }
  }
  // Every file the loader refused: the model completes now.
  for (const FileSlot& slot : load->files)
    if (!Arrived(slot)) return;
  CompleteModel(load);
}

// Closes the request to new loads. In mode 1 this also frees the morph targets, so only models
// that completed before this call are covered; a target attached later stays until the next call
// or the purge.
void SGSMLOADS_endRequest() {
  g_requestOpen = false;
  if (g_morphMode == 1)
    for (MorphTarget& t : g_morphTargets) FreeMorphTarget(&t);
}

void SGSMLOADS_finishModel(uint8_t*, uint8_t* model, bool first, bool noMorphRefresh) {
  // On the first request everything is applied, changed or not.
  ApplyPartSwitches(model, first);
  // Weights are run again only in mode 0. In mode 1 the targets are gone after the request,
  // leaving nothing to run.
  if (first || noMorphRefresh || g_morphMode != 0) return;
  if (MorphLink* link = FindMorphLink(model)) ApplyMorphWeights(link);
}

void SGSMLOADS_applyTextureSwitches(uint8_t* object) {
  SGRObject* sceneObject = SceneObjectOf(object);
  uint8_t* sets = Address<uint8_t>(object, img::Object::kTextureSets);
  for (uint32_t s = 0; s < Word(object, img::Object::kTextureSetCount); ++s) {
    uint8_t* set = Element(sets, s, img::TextureSet::kSize);
    const SGRPageSet* pages = Address<const SGRPageSet>(set, img::TextureSet::kPageSet);
    uint8_t* switches = Address<uint8_t>(set, img::TextureSet::kSwitches);
    for (uint32_t k = 0; k < Word(set, img::TextureSet::kSwitchCount); ++k) {
      uint8_t* sw = Element(switches, k, img::TextureSwitch::kSize);
      const int32_t* value = Address<const int32_t>(sw, img::TextureSwitch::kValueVariable);
      // Switches whose variable still holds the value last shown cost nothing more than this
      // comparison.
      if (value == nullptr || static_cast<uint32_t>(*value) == Word(sw, img::TextureSwitch::kLastValue)) continue;
      SGRTextureRecord* texture = pages != nullptr ? SGRTEX_getTexture(pages, static_cast<uint32_t>(*value)) : nullptr;
      const uint32_t target = Word(sw, img::TextureSwitch::kTarget);
      auto* reference = Address<SGRTextureReference>(sw, img::TextureSwitch::kTargetReference);
      // The first change of a switch overrides the texture directly; from the second on, a texture
      // reference is used. With values 3, 5 and 7 in turn, 3 is an override, 5 creates the
      // reference and sets it, and 7 only sets it.
      if (reference == nullptr && Word(sw, img::TextureSwitch::kUseCount) >= 1 && sceneObject != nullptr) {
        reference = SGR_createTextureReference(sceneObject, target);
        SetWord(sw, img::TextureSwitch::kTargetReference, reference != nullptr ? WordOf(reference) : 0);
      }
      // The rest of the set waits for the next frame.
      if (texture == nullptr) break;
      if (reference != nullptr) {
        SGR_setTextureReference(reference, texture);
      } else if (sceneObject != nullptr) {
        SGR_overrideTexture(sceneObject, target, texture);
      }
      SetWord(sw, img::TextureSwitch::kLastValue, static_cast<uint32_t>(*value));
      SetWord(sw, img::TextureSwitch::kUseCount, Word(sw, img::TextureSwitch::kUseCount) + 1);
    }
  }
}

// Gives back a model's data, either to the heap or to the file loader, depending on where it came
// from. It may be called again for the same model, since the field is 0 afterwards.
void SGSMLOADS_releaseModelData(uint8_t* model) {
  void* data = Address<void>(model, img::Model::kModelData);
  if (data == nullptr) return;
  // The linked object goes before its memory: unloading runs its
  // destructors over the data.
  SGR_unloadModelObject(nullptr, data, nullptr);
  if (ModelMemory* own = FindMemory(model); own != nullptr && own->memory == data) {
    // The last table entry then moves into the gap, so the entries stay contiguous but not in
    // order.
    MEM_free(own->memory);
    *own = g_memories[--g_memoryCount];
  } else {
    Release(data);
  }
  SetWord(model, img::Model::kModelData, 0);
}

void SGSMLOADS_purge() {
  for (int i = 0; i < g_keptFileCount; ++i) Release(g_keptFiles[i]);
  g_keptFileCount = 0;
  for (MorphLink& link : g_morphLinks) {
    // The links are cleared before the targets. FreeMorphTarget then finds none and reads no model
    // instance, so this does not depend on the instances still existing.
    MEM_free(link.stored);
    link = MorphLink{};
  }
  for (MorphTarget& t : g_morphTargets) FreeMorphTarget(&t);
}

// Takes effect at once for later calls, but does not free or reload targets already held.
void SGR_setMorphMode(int mode) { g_morphMode = mode; }
int SGR_getMorphMode() { return g_morphMode; }

int SGSMLOADS_getModelLoadsInFlight() { return g_modelLoadsInUse; }
int SGSMLOADS_getTextureLoadsInFlight() { return g_textureLoadsInUse; }
int SGSMLOADS_getMorphLinkCount() {
  int n = 0;
  // Links whose target has been freed are counted too, as they stay in use until the model is
  // reloaded or purged.
  for (const MorphLink& link : g_morphLinks) n += link.used ? 1 : 0;
  return n;
}
// Counts morphs actually run since the program started; calls skipped because the weights were
// unchanged are not included.
int SGSMLOADS_getMorphRuns() { return g_morphRuns; }
