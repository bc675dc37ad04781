// The scene's objects, models and lighting, as far as the
// renderer's start-up, SGR_deleteObjects and shut-down reach them. They come
// with scene loading; until then no scene object exists and there is
// nothing to free.
#pragma once

// Scene objects held (SGR_deleteObjects logs and zeroes it).
int SGR_getSceneObjectCount();
// Unloads every model object but the render-method module and clears the
// per-scene tables (bindings, texture references, morph slots, objects,
// instances).
void SGR_freeSceneObjects();
// The lighting defaults SGR_init sets.
void SGR_setLightingDefaults();
