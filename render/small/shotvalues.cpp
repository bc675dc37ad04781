#include "render/small/shotvalues.h"

namespace {
constexpr float kStart[4] = {-15000.0f, 5000.0f, 100.0f, 0.6f};
float g_shot[4] = {kStart[0], kStart[1], kStart[2], kStart[3]};
}  // namespace

void RM_setCameraShotParam0(float value) { g_shot[0] = value; }
void RM_setCameraShotParam1(float value) { g_shot[1] = value; }
void RM_setCameraShotParam2(float value) { g_shot[2] = value; }
void RM_setCameraShotParam3(float value) { g_shot[3] = value; }
float RM_getCameraShotParam0() { return g_shot[0]; }
float RM_getCameraShotParam1() { return g_shot[1]; }
float RM_getCameraShotParam2() { return g_shot[2]; }
float RM_getCameraShotParam3() { return g_shot[3]; }

void RM_resetCameraShotParams() {
  for (int i = 0; i < 4; ++i) g_shot[i] = kStart[i];
}
