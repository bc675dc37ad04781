// The graphics library's per-frame counters, read once per rendered match
// frame for the frame metrics.
//
// Stand-in until the graphics library is built: the counters hold what
// VORN::SetStandinCounters last set (all 0 at first).
#pragma once

namespace VORN {

unsigned GetVerticesDrawn();
unsigned GetPrimitivesDrawn();
unsigned GetDrawCalls();
unsigned GetVertexShaderChanges();
unsigned GetPixelShaderChanges();
unsigned GetStreamChanges();

// Stand-in only: the six counters in the order above.
void SetStandinCounters(unsigned vertices, unsigned primitives, unsigned drawCalls, unsigned vertexShaders,
                        unsigned pixelShaders, unsigned streams);

}  // namespace VORN
