/*
 * The setters and getters share one static array with no range check and no reset, so each value
 * stays until its own setter is called again.
 */
#include "render/small/shotvalues.h"

namespace {
float g_shot[4] = {-15000.0f, 5000.0f, 100.0f, 0.6f};
}  // namespace

void RM_setCameraShotParam0(float value) { g_shot[0] = value; }
void RM_setCameraShotParam1(float value) { g_shot[1] = value; }
void RM_setCameraShotParam2(float value) { g_shot[2] = value; }
void RM_setCameraShotParam3(float value) { g_shot[3] = value; }
float RM_getCameraShotParam0() { return g_shot[0]; }
float RM_getCameraShotParam1() { return g_shot[1]; }
float RM_getCameraShotParam2() { return g_shot[2]; }
float RM_getCameraShotParam3() { return g_shot[3]; }
