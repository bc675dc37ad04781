/*
 * Holds one process-wide flag, clear until the setter overwrites it.
 */
#include "frontend/standin_region.h"

namespace {
bool g_flag = false;
}  // namespace

bool gIsROA() { return g_flag; }
void FE_setStandinRegionFlag(bool on) { g_flag = on; }
