// The scene loader: a scene image (render/sgr/sceneimage.h) made live in
// place, its load passes, the render slots that order a frame's drawing, the
// render-pass switches and the purge.
//
// The render manager loads the image as one block and hands it to loadScene
// with its name resolver. loadScene checks the whole image first and refuses
// a bad one with one line in the renderer's log (the caller then draws
// without a scene); else it turns every offset into a 32-bit address (0
// stays null) and every name field into what the name stands for:
//   plain fields: no name, "0" and "-1" give null, any other name what the
//     resolver answers (null when unknown);
//   int fields: no name and "-1" give the address of a shared int -1, "0"
//     that of a shared int 0, other names the resolver's answer;
//   float fields: as int fields, with shared floats -1.0 and 0.0.
// The resolver is called once per name field, during loadScene only.
//
// Then: the first request (SGSM_requestScene) creates a scene object
// (render/sgr/objects.h) for every object of the load list whose enable
// variable is null or holds the record's enable value, and asks for the
// object's files; SGSM_finishScene, once they have arrived, finishes the
// objects, calls their post-load functions and builds the render slots: for
// each render group g in order, a group slot, then for each created object
// in order a function slot (its render function's group is g) and a models
// slot (one of its models is in group g). SGSM_renderScene walks them; the
// switches of groups 0..19 (all on after the finish) leave a group out,
// groups 20 and above always draw. SGSM_purgeScene calls the purge
// functions, gives the models' files back and frees the slots.
//
// One scene is live at a time; the image block must lie in a game heap or
// static storage (below 2 GiB) and stay in place until the purge. Main
// thread only. A frame allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

struct SGRObject;
// A live scene: the image block itself.
struct SGSMScene;

// Answers a name of the image with the address it stands for, or null.
using SGSMNameResolver = void *(*)(const char *name);
// The functions a scene names: post-load, render and purge functions, called
// with the scene object and the object's user data.
using SGSMObjectFunction = void (*)(SGRObject *object, void *userData);
// The first pass's one extra hook: when it creates an object whose
// post-load function is `initFunction`, it hands the new object and the
// object's argument to `hook` (the player figures register their models
// so). Null for either clears it.
void SGSM_setFirstPassHook(SGSMObjectFunction initFunction, SGSMObjectFunction hook);
// A load-list function takes no object: it is called through the same type
// as the others, with both arguments null, since every function a resolver
// hands out has that one type (calling it through another is undefined).

// The shared constants that "0", "-1" and no name stand for in int and
// float fields.
extern const int32_t SGSM_intZero;
extern const int32_t SGSM_intMinusOne;
extern const float SGSM_floatZero;
extern const float SGSM_floatMinusOne;

// A render slot: kind 2 starts render group `value`; kind 0 draws the models
// of object record `value` in the current group; kind 1 calls that object's
// render function.
struct SGSMRenderSlot {
  int32_t value;
  int32_t kind;
};

// Checks, relocates and resolves the image of `size` bytes in place (the
// first pass); sets its loaded word, makes the model-name arena. Returns the
// image as the scene, or null, with one line in the log, for an image the
// check refuses or one that does not lie below 2 GiB.
SGSMScene *loadScene(void *image, size_t size, SGSMNameResolver resolver);
// loadScene, then the first request.
SGSMScene *SGSM_asynchLoadScene(void *image, size_t size,
                                SGSMNameResolver resolver);
// The first request alone (after loadScene).
void SGSM_requestScene(SGSMScene *scene);
// A refresh request: asks again for the files whose name variables changed.
void SGSM_refreshScene(SGSMScene *scene);
// The second pass: objects finished, post-load functions called, render
// slots built and logged, models sorted by render group, the model-name
// arena freed, the pass switches' tweaker items registered and every
// switch on.
void SGSM_finishScene(SGSMScene *scene);
// Per frame: applies changed variables (switches, enables) without loading.
void SGSM_updateScene(SGSMScene *scene);
// With `full`: fresh requests without resolving, then the objects finished
// again; without: only the texture switches of every created object.
void SGSM_reloadScene(SGSMScene *scene, bool full);
// Writes each created object's visibility flag from its visibility variable
// where the value changed since it was last written (what a refresh request
// does, without asking for any file).
void SGSM_applySceneVisibility(SGSMScene *scene);
// One frame's drawing: visibility and levels of the visible objects, then
// the slot walk.
void SGSM_renderScene(SGSMScene *scene);
// Purge functions called, model files given back, slots freed; logs
// "SGSM: purged scene". 0 for a null scene, else 1.
int SGSM_purgeScene(SGSMScene *scene);

// Addresses of at most 4 int variables, in order.
struct SGSMArgumentList {
  int32_t *variables[4];
  int count;
};
// For each object of the load list, its models, then its texture sets' file
// entries: the first entry whose argument variables are exactly the list
// formats its file name with their current values and answers whether the
// file exists (AsynchLoader::FileExists). No such entry: false.
bool SGSM_fileExistsForArguments(SGSMScene *scene,
                                 const SGSMArgumentList *list);

constexpr int SGR_PASSCOUNT = 20;
// Switch `group` on (non-zero) or off; groups outside 0..19 change nothing.
void SGR_setPassEnabled(int group, int on);
int SGR_getPassCount(); // SGR_PASSCOUNT

// Ours, for tests and tools: the switch of a group (1 outside 0..19), the
// render slots of the live scene, and the scene object of an object record
// (null when the object was not created).
int SGR_getPassEnabled(int group);
int SGSM_getRenderSlotCount();
const SGSMRenderSlot *SGSM_getRenderSlots();
SGRObject *SGSM_getSceneObject(const SGSMScene *scene, int object);
