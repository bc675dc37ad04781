// Model objects and the render-method module: the relocatable objects the
// scene renderer links with the graphics library's dynamic loader, and the
// operations that look into a loaded model by name.
//
// Loader slots: a table of 256 linked objects keyed by their data. A second
// request for the same data takes a reference on the slot that holds it. A
// slot exposes either the object's last "Morph" object (a morph target) or,
// without one, up to 64 of its "Model" objects, in symbol order, each given
// an identity matrix; model instances take them one after another.
//
// The render-method module ("data\vornrm.big", member "vornrm.o") lies in a
// slot of its own from its load to SGR_shutdown; SGR_freeModelObjects
// (SGR_deleteObjects) unloads every other slot and empties the per-scene
// tables: variable bindings (64), texture references (64) and morph-model
// slots (4).
//
// Every limit (slots, models of an object, morph slots, bindings,
// references, texture overrides of a scene object) refuses the request with
// one line in the renderer's log. Main thread only.
#pragma once

#include <cstdint>

class DynamicLoader;
namespace VORN {
class GeoPrimState;
class Model;
class TAR;
struct ModelName;
}  // namespace VORN
namespace NuvelShape {
struct Shape;
}
struct SGRObject;
struct SGRModel;
struct SGRPageSet;
struct SGRTextureRecord;

constexpr int SGR_MAXLOADERSLOTS = 256;
constexpr int SGR_MAXSLOTMODELS = 64;
constexpr int SGR_MAXMORPHMODELS = 4;
constexpr int SGR_MAXBINDINGS = 64;
constexpr int SGR_MAXTEXTUREREFERENCES = 64;
constexpr int SGR_MAXTEXTUREOVERRIDES = 24;

// One linked object. Free while `loader` is null.
struct SGRLoaderSlot {
  DynamicLoader* loader;
  int32_t references;  // 1 at load, + 1 for each further request of `data`
  void* data;          // the object's image: the key of the slot
  uint32_t size;
  uint32_t relocationCount;
  void* relocationData;
  VORN::Model* models[SGR_MAXSLOTMODELS];  // the "Model" objects, symbol order
  int32_t modelCount;
  int32_t nextModel;  // the next model handed to a model instance
  void* morphObject;  // the last "Morph" object, or null
  const uint8_t* morphData;  // the linked section holding it
  uint32_t morphDataBytes;
};

// A morph target held for the scene: its short name (three characters), the
// slot it is linked in, its "Morph" object and that object's first word.
struct SGRMorphModel {
  char name[4];
  SGRLoaderSlot* slot;
  void* morphObject;
  uint32_t firstWord;
  // The linked section holding the "Morph" object: what its set may name.
  const uint8_t* morphData;
  uint32_t morphDataBytes;
};

// A range of a model's name-table entries (16 bytes each: name, element
// size, count, data), walked by SGR_firstVariable and SGR_nextVariable.
struct SGRVariableBinding {
  VORN::ModelName* first;
  VORN::ModelName* end;
  VORN::ModelName* current;
};

// A TAR of a scene object's models found by its four-character target.
// The object is null when the target was not found: the reference then does
// nothing.
struct SGRTextureReference {
  VORN::TAR* tar;  // null until found
  SGRObject* object;
  uint32_t target;
};

// --- The render-method module.
// Loads "data\vornrm.big", finds "vornrm.o" in it and links the member in a
// slot of its own (kept linked). A missing archive or member is a fatal
// error naming it. A second call does nothing. True when the module is
// linked.
bool SGR_loadRenderMethodModule();
// Unloads the module and frees its slot and image (SGR_shutdown).
void SGR_unloadRenderMethodModule();
// The module's loader, or null when it is not loaded.
DynamicLoader* SGR_getRenderMethodModule();

// --- Loader slots.
// The slot that holds `data` (one more reference), else the data linked in
// the first free slot: its last "Morph" object, or its "Model" objects; with
// `close` the loader's tables are freed after the walk (the linked data
// stays). Null when all 256 slots are taken.
SGRLoaderSlot* SGR_getLoaderSlot(void* data, uint32_t size, uint32_t relocationCount, void* relocationData,
                                 bool close);
// Why the last SGR_getLoaderSlot linked nothing because the loader refused
// the object (a stored render method failed its check; the slot is given
// back); null otherwise.
const char* SGR_getLinkRefusal();
// The slot's next model for a model instance (the slot's models one after
// another), or null when it has handed out all of them.
VORN::Model* SGR_takeSlotModel(SGRLoaderSlot* slot);
// For a reload: unloads the slot that holds `data` and clears it, keeping
// its data and relocation data; copies the first three characters of `name`
// into the instance's short name and clears its attached flag.
void SGR_unloadModelObject(SGRModel* model, const void* data, const char* name);
// Every slot but the module's unloaded and cleared; bindings, texture
// references and morph-model slots emptied (SGR_deleteObjects).
void SGR_freeModelObjects();
// Tests and tools: the slot at an index (null past the table), the slots in
// use (the highest used index + 1), the module's slot.
SGRLoaderSlot* SGR_getLoaderSlotAt(int index);
int SGR_getLoaderSlotCount();
SGRLoaderSlot* SGR_getModuleSlot();

// --- Morph-model slots.
// The first free one of 4, its data linked with close = true; null when all
// are taken.
SGRMorphModel* SGR_createMorphModel(void* data, uint32_t size, uint32_t relocationCount, void* relocationData,
                                    const char* name);
// Unloads and frees its loader slot and clears it.
void SGR_freeMorphModel(SGRMorphModel* morph);
int SGR_getMorphModelCount();

// --- Textures.
// Each texture of the page set that is in use rebinds the model's textures
// named by its four-character code (highest byte first) to `override` when
// given, else to the texture's own shape.
void SGR_bindModelTextures(SGRModel* model, const SGRPageSet* set, const NuvelShape::Shape* override);
// Records (code, texture) in the object's overrides (replacing the texture
// of an entry with that code) and rebinds the textures of that name in each
// of the object's models, refreshing each of their TARs.
void SGR_overrideTexture(SGRObject* object, uint32_t code, SGRTextureRecord* texture);
// The page set's pages were rebuilt: overrides naming `from` name `to`
// (null: the override is dropped).
void SGR_replaceOverrideTexture(SGRObject* object, const SGRTextureRecord* from, SGRTextureRecord* to);
// A texture page goes: every scene object's overrides naming it are dropped.
void SGR_forgetOverrideTexture(const SGRTextureRecord* texture);
// The next texture reference for the object's TAR named `code`; its TAR is
// searched at once. Null when all 64 are taken.
SGRTextureReference* SGR_createTextureReference(SGRObject* object, uint32_t code);
// Gives a page the TAR a texture reference shows it through (a page set
// with switches gets them all as it is built, so a switch shown for the
// first time mid-match allocates nothing).
void SGR_prepareSwitchedTexture(SGRTextureRecord* texture);
// Rebinds the reference's TAR to the texture's shape (nothing for a
// reference whose target was not found).
void SGR_setTextureReference(SGRTextureReference* reference, SGRTextureRecord* texture);
// Writes the bias into every TAR of the model's texture table.
void SGR_setModelMipmapBias(SGRModel* model, float bias);

// --- Named variables.
// The model's name-table entries whose names begin with `name`; when none,
// the single entry that `name` matches as a wildcard pattern. Null (and a
// warning) when there is neither, or when all 64 bindings are taken.
SGRVariableBinding* SGR_bindVariable(SGRModel* model, const char* name);
// The data of the binding's first entry (and the walk restarted), of the
// next one; null at the end or for a null binding.
void* SGR_firstVariable(SGRVariableBinding* binding);
void* SGR_nextVariable(SGRVariableBinding* binding);
int SGR_getBindingCount();
// The low 16 bits of every item of the model's "ComputationIndex" variables
// (0 plain, 1 fog, 2 baked).
void SGR_setComputationIndex(SGRModel* model, int value);
// function(state, argument) for every 68-byte primitive state of the model's
// "GeoPrimState" variables.
using SGRPrimitiveStateFn = void (*)(VORN::GeoPrimState* state, void* argument);
void SGR_forEachPrimitiveState(SGRModel* model, SGRPrimitiveStateFn function, void* argument);
// Blending and alpha testing of every primitive state of the model: blend
// type 0 blend, 1 additive, 2 custom additive, 3 off; alpha types 0..7 pick
// the comparison (1 off).
void SGR_setStadiumStates(SGRModel* model, int blendOverride, int alphaOverride, int blendType, int alphaType,
                          int alphaReference);
// Stores the shadow record (4 floats); a model that casts one stops writing
// depth in its first "State::State" variable.
void SGR_setModelShadow(SGRModel* model, const float* shadow);
// The comparison of an alpha type (the table of SGR_setStadiumStates).
int SGR_alphaTestMethod(int alphaType);

// --- Light blocks.
// The model's lighting variable: its first "IrradLight::IrradBlock" (mode
// 2) when `irradianceAllowed`, else its first "Light" (mode 1), else none
// (mode 0, null). Each further variable of the kind chosen logs a warning
// with `shortName`.
int SGR_findLightVariable(VORN::Model* model, const char* shortName, bool irradianceAllowed,
                          VORN::ModelName** variable);
