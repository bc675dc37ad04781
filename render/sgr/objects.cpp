#include "render/sgr/objects.h"

int SGR_getSceneObjectCount() { return 0; }
void SGR_freeSceneObjects() {}
void SGR_setLightingDefaults() {}
