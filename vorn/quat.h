// The graphics library's quaternion and vector products. Quaternions are
// (x, y, z, w); the output may be one of the inputs.
#pragma once

namespace VORN {

// out = a x b: the rotation of b followed by that of a, as the library
// composes them (w = aw bw - a.b, v = aw bv + bw av + av x bv).
void QuatMultiply(const float* a, const float* b, float* out);
// out = a x b of the first three components.
void CrossProduct(const float* a, const float* b, float* out);

}  // namespace VORN
