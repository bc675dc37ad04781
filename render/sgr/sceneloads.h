// The scene loader's file loads: the model, relocation, morph and texture
// files a loaded scene image asks the asynchronous loader for, and what their
// arrival builds (model instances, page sets, morph targets), plus the cheap
// per-frame changes (part switches, enables, morph weights, texture
// switches).
//
// A request (first or refresh) opens with SGSMLOADS_beginRequest, which
// bounds the loads in flight: 350 model loads, 750 texture-file loads and 60
// texture sets being collected on the first request, 100/100/20 on a
// refresh or reload. Records are fixed arrays; a load past the bound is
// refused with one line in the renderer's log.
//
// Models. A model record's file name is its format printed over its argument
// variables (SGSM_formatFileName). A name ending in "ord" also asks for the
// relocation file, the same name ending in "orp"; the model completes once
// every file it asked for has arrived. A fixed name (no arguments) is
// loaded once, at the first request, and shared by every object naming it;
// a name with arguments is loaded into memory of the object's own of
// max(file size, placeholder size) bytes, and reloaded into that memory on a
// refresh whose arguments changed. A morphing model (its morph-weight
// variable's count above 0) loads "<stem>morph_base<ext>" as its model and
// "<stem>morph_target<ext>" as its morph target, the stem ending at the
// first "." (at the first "%" for a name with arguments). Every load is
// tagged "SGSM::" + the object's memory name from its second character, or
// "SGSM::none".
//
// A model file that does not arrive is replaced by the placeholder, a
// magenta box of 100 units the program carries, with the log line
// "SGSM: couldn't load '<name>', using dummy geometery". A refreshed file
// larger than the memory of the first load is refused with one line; the
// old model stays.
//
// Textures. Each texture set's file entries are loaded (first request: all;
// refresh: the entries whose arguments changed, when they have arguments)
// and, once all of them have arrived, made into the set's page set (first)
// or built into it (refresh), which is added to the scene object. A missing
// "PlayerTexObj..." file with arguments completes at once without data.
// Files with arguments are released once built; fixed ones at the purge.
//
// Records passed in are the patched image's object and model records
// (render/sgr/sceneimage.h). Completions run on the main thread from the
// loader's service. Main thread only; the per-frame operations allocate
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens a request: the bounds of a first request or of a refresh; `noResolve`
// holds for the completions of its files (no ranges, matrices or exports
// written).
void SGSMLOADS_beginRequest(bool first, bool noResolve);
// Asks for the files of the object's texture sets whose arguments changed
// (all when first).
void SGSMLOADS_requestTextureSets(uint8_t *object, bool first);
// Asks for a model's files: at the first request, or on a refresh when its
// arguments changed (never with `noResolve`).
void SGSMLOADS_requestModel(uint8_t *object, uint8_t *model, bool first,
                            bool noResolve);
// Closes the request (loads still in flight complete); with morph mode 1
// frees the morph targets.
void SGSMLOADS_endRequest();
// Applies the model's part switches and enable (all when first) and, unless
// `noMorphRefresh` or first, with morph mode 0, changed morph weights.
void SGSMLOADS_finishModel(uint8_t *object, uint8_t *model, bool first,
                           bool noMorphRefresh);
// Applies the object's changed texture switches.
void SGSMLOADS_applyTextureSwitches(uint8_t *object);
// Gives back a model's file data at the purge (the loader's shared file, or
// memory of the model's own) and clears the record's data word.
void SGSMLOADS_releaseModelData(uint8_t *model);
// Releases the fixed texture files kept for the purge, the morph links and
// the morph targets.
void SGSMLOADS_purge();

// 1 (the default): morph targets are applied once and freed when the
// request closes; 0 (the front end's player): they stay loaded and changed
// weights are applied again by SGSMLOADS_finishModel.
void SGR_setMorphMode(int mode);
int SGR_getMorphMode();

// The placeholder model's object image and size (a whole relocatable object,
// no relocation file).
extern const uint8_t SGSM_placeholderModel[];
extern const size_t SGSM_placeholderModel_size;

// Ours, for tests and tools: load records in use (model, texture), morph
// links held, and the runs of the morph ("ClearMorph" to "Morph") so far.
int SGSMLOADS_getModelLoadsInFlight();
int SGSMLOADS_getTextureLoadsInFlight();
int SGSMLOADS_getMorphLinkCount();
int SGSMLOADS_getMorphRuns();
