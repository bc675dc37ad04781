/*
 * The flag is written without a test, so a clear by other code lasts only until the next render.
 */
#include "render/small/pitchlines.h"

#include "platform/tweaker.h"
#include "render/rm/varblock.h"

namespace {

// An item already filed is left alone, so repeated inits add no duplicates.
void AddUnboundInt(const char* path, const char* name) {
  Tweaker* tweaker = Tweaker::Instance();
  if (!tweaker || tweaker->Find(path, name)) return;
  tweaker->AddInt(path, name, TweakCallback(), TweakCallback(), 0, 1);
}

}  // namespace

void RMLINE_init(SGRObject*, void*) {
  RM_vars.stadium.bPitchLineEnable = 1;
  AddUnboundInt("rendering/lines/", "rawmode");
  AddUnboundInt("rendering/lines/", "override");
}

void RMLINE_render(SGRObject*, void*) { RM_vars.stadium.bPitchLineEnable = 1; }
