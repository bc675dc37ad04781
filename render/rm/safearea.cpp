/*
 * Keeps one shared rectangle, recomputed from the scene renderer's current screen size, and counts
 * how often it was set.
 */
#include "render/rm/safearea.h"

#include "render/sgr/frame.h"

namespace {
float g_area[4] = {20.0f, 20.0f, 600.0f, 440.0f};
int g_sets = 0;
}  // namespace

void RM_setSafeArea() {
  g_area[0] = 20.0f;
  g_area[1] = 20.0f;
  g_area[2] = SGR_getScreenWidth() - 40.0f;
  g_area[3] = SGR_getScreenHeight() - 40.0f;
  ++g_sets;
}

const float* RM_getSafeArea() { return g_area; }
int RM_safeAreaSets() { return g_sets; }
