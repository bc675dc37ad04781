/*
 * Both entries have empty bodies and ignore their arguments, null included.
 */
#include "render/small/drawonfield.h"

void RMDRAWONFIELD_init(SGRObject*, void*) {}
void RMDRAWONFIELD_cleanup(SGRObject*, void*) {}
