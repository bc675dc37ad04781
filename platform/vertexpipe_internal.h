// Inspection and reset of the vertex pipeline's global state, for tests and
// benchmarks.
#pragma once

// Number of times MATH_transform has chosen a routine for a new mode word.
int MATH_routinechoices();
// Puts the whole pipeline back into its start-up state (no pointers, default
// strides, the 640 x 480 viewport, no cached mode, plain bodies).
void MATH_resetpipeline();
