// The file loads of a scene's requests, until the scene renderer's
// asynchronous loads are built: the pools of load records, the requests of
// an object's texture sets and models, and what their arrival finishes (part
// switches, enables, morph weights, texture switches, deferred releases).
//
// Stand-in: no file is asked for, so no model instance and no page set is
// made; each operation notes its first call in the shared stand-in log
// (shell/standin_log.h). Records are the image's object and model records
// (render/sgr/sceneimage.h) after loadScene. Main thread only.
#pragma once

#include <cstdint>

// The pools of a first request or a refresh; `noResolve` holds for the
// completions of its files.
void SGSMLOADS_beginRequest(bool first, bool noResolve);
// Asks for the files of the object's texture sets that changed (all when
// first).
void SGSMLOADS_requestTextureSets(uint8_t *object, bool first);
// Asks for a model's files: at the first request, or on a refresh when its
// arguments changed (never with `noResolve`).
void SGSMLOADS_requestModel(uint8_t *object, uint8_t *model, bool first,
                            bool noResolve);
// Frees the pools of the last request.
void SGSMLOADS_endRequest();
// Applies the model's part switches and enable (all when first) and, unless
// `noMorphRefresh`, changed morph weights.
void SGSMLOADS_finishModel(uint8_t *object, uint8_t *model, bool first,
                           bool noMorphRefresh);
// Applies the object's changed texture switches.
void SGSMLOADS_applyTextureSwitches(uint8_t *object);
// Releases the texture files kept for the purge and the morph data.
void SGSMLOADS_purge();
