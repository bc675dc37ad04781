// GLSL 330 programs of the fixed-function pipeline, generated from a key.
//
// Vertex inputs sit at fixed locations (kAttrib*); uniforms carry the
// matrices, material, lights, fog distances, texture factor, alpha reference
// and texture matrices (names in generate.cpp's header comment), and texture
// stage s samples unit s.
#pragma once

#include <string>

#include "os/gpu/ffp/key.h"

namespace gpu::ffp {

enum : uint32_t {
  kAttribPosition = 0,
  kAttribNormal = 1,
  kAttribDiffuse = 2,
  kAttribSpecular = 3,
  kAttribTexCoord0 = 4,  // sets 0-7 at 4..11
  kAttribCount = 12,
};

// Words of the light block: per light diffuse, specular, ambient, position
// (eye space), direction (eye space, towards the scene, unit length) and
// (range, attenuation 0, 1, 2).
constexpr uint32_t kLightVec4s = 6;

void GenerateVertexShader(const Key& key, std::string* out);
void GenerateFragmentShader(const Key& key, std::string* out);

}  // namespace gpu::ffp
