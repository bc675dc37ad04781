/*
 * Keeps six counts in one file-local array that the setter overwrites whole and each getter reads
 * by a fixed index.
 */
#include "vorn/standin_counters.h"

namespace VORN {

namespace {
// The setter's parameter order and the getters' indices must agree; index 2, for instance, is the
// draw calls.
unsigned g_counters[6] = {};
}  // namespace

unsigned GetVerticesDrawn() { return g_counters[0]; }
unsigned GetPrimitivesDrawn() { return g_counters[1]; }
unsigned GetDrawCalls() { return g_counters[2]; }
unsigned GetVertexShaderChanges() { return g_counters[3]; }
unsigned GetPixelShaderChanges() { return g_counters[4]; }
unsigned GetStreamChanges() { return g_counters[5]; }

void SetStandinCounters(unsigned vertices, unsigned primitives, unsigned drawCalls, unsigned vertexShaders,
                        unsigned pixelShaders, unsigned streams) {
  g_counters[0] = vertices;
  g_counters[1] = primitives;
  g_counters[2] = drawCalls;
  g_counters[3] = vertexShaders;
  g_counters[4] = pixelShaders;
  g_counters[5] = streams;
}

}  // namespace VORN
