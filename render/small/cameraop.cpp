/*
 * Both entries set the whole projection from the camera block as it stands at the call, so only
 * the near distance differs between them.
 */
#include "render/small/cameraop.h"

#include "render/rm/manager.h"
#include "render/sgr/frame.h"

namespace {
constexpr float kDegreesPerRadian = 57.2958f;
constexpr float kPitchNear = 20.0f;
}  // namespace

void RMCAMERAOP_setForPitch(SGRObject*, void*) {
  SGR_setPerspective(RM_cameraBlock.fov * kDegreesPerRadian, kPitchNear, RM_cameraBlock.farZ);
}

void RMCAMERAOP_resetToDefault(SGRObject*, void*) {
  SGR_setPerspective(RM_cameraBlock.fov * kDegreesPerRadian, RM_cameraBlock.nearZ, RM_cameraBlock.farZ);
}
