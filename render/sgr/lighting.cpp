/*
 * Keeps the scene's light colours and writes them, per model, into the shader variables or into
 * the model's own baked lighting. SGR_setLightingDefaults fills two colour sets and a shared
 * default block; SGR_chooseLighting picks a model's mode and target variable, and
 * SGR_applyLighting acts on that choice, so it has to come later. Colours are alpha first in the
 * sets and alpha last in the blocks, and the block accessors convert between the two. Shadow
 * set-up is separate: it prepares the stencil and publishes the shadow constants.
 */
#include "render/sgr/lighting.h"

#include <cmath>
#include <cstring>

#include "render/sgr/colour.h"
#include "render/sgr/debug.h"
#include "render/sgr/frame.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "render/rm/rmlight.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/model.h"

namespace {

// Two sets of three light colours and an ambient colour, alpha first.
float g_sets[2][4][4];
// Shared by all models: mode 1 rewrites its three light colours for each model, and the baked
// modes read whatever it holds at that moment.
float g_defaultBlock[SGR_LIGHTBLOCKFLOATS];

constexpr float kStartColours[4][3] = {
    {1.0f, 0.93f, 0.81f},   // light 0
    {0.36f, 0.33f, 0.32f},  // light 1
    {0.5f, 0.46f, 0.42f},   // light 2
    {0.2f, 0.2f, 0.2f},     // ambient
};
constexpr float kDirections[3][3] = {{1.0f, 0.2f, 0.0f}, {-0.56f, 0.51f, 0.0f}, {0.0f, 0.7f, 0.937f}};

// Writes `floats` floats into every block of the variable (blocks smaller
// than that are left alone).
void WriteBlocks(const VORN::ModelName* variable, const float* block, uint32_t floats) {
  // The size test keeps the copy inside each element. Writing 16 floats needs elements of at least
  // 64 bytes; with 80-byte elements the last 16 bytes of each keep their content.
  if (!variable || !variable->data || variable->elementSize < floats * 4) return;
  auto* at = static_cast<uint8_t*>(variable->data.get());
  for (uint32_t i = 0; i < variable->count; ++i) std::memcpy(at + size_t{i} * variable->elementSize, block, floats * 4);
}

void PublishShadow(const SGRModel* m) {
  SGRShaderConstants& c = SGR_shaderConstants();
  std::memcpy(c.shadowColour, m->shadowRecord, sizeof c.shadowColour);
  const float* r = m->shadowRecord;
  // Both values must be positive, which also guards the division. Start 0.2, r[3] 0.6 and fade 4
  // give {0.2, 0.4, 0.25, 0}; otherwise r[3] alone is passed and the rest is zero.
  if (m->shadowStart > 0 && m->shadowFade > 0) {
    const float v[4] = {m->shadowStart, r[3] - m->shadowStart, 1.0f / m->shadowFade, 0.0f};
    std::memcpy(c.shadowColour2, v, sizeof v);
  } else {
    const float v[4] = {r[3], 0.0f, 0.0f, 0.0f};
    std::memcpy(c.shadowColour2, v, sizeof v);
  }
}

}  // namespace

void SGR_setLightingDefaults() {
  // Both sets start out equal, so the blend in mode 1 gives the same colours for any shade until
  // one set is changed.
  for (auto& set : g_sets) {
    for (int i = 0; i < 4; ++i) {
      set[i][0] = 1.0f;
      std::memcpy(&set[i][1], kStartColours[i], sizeof kStartColours[i]);
    }
  }
  SGR_initLightBlock(g_defaultBlock);
  for (int light = 0; light < 3; ++light) {
    const float* d = kDirections[light];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Directions lie in columns, one per light, and are scaled to length 1. Light 0 (1, 0.2, 0)
    // has length about 1.02 and puts 0.981 and 0.196 into elements 0 and 4.
    for (int row = 0; row < 3; ++row) g_defaultBlock[4 * row + light] = d[row] / length;
    g_defaultBlock[4 * light + 3] = 0.0f;
  }
  for (int light = 0; light < 4; ++light) SGR_setLightBlockColour(g_defaultBlock, light, g_sets[0][light]);
}

void SGR_setLightColour(int set, int light, int, const float colour[4]) {
  if (set < 0 || set > 1 || light < 0) return;
  // Light numbers above 3 all mean the ambient colour. The input is red, green, blue, alpha: {0.2,
  // 0.4, 0.6, 1} is stored as {1, 0.2, 0.4, 0.6}.
  float* c = g_sets[set][light > 3 ? 3 : light];
  c[0] = colour[3];
  c[1] = colour[0];
  c[2] = colour[1];
  c[3] = colour[2];
}

const float* SGR_getLightColour(int set, int light) {
  if (set < 0 || set > 1 || light < 0) return nullptr;
  return g_sets[set][light > 3 ? 3 : light];
}

// Gives the live block, not a copy, so writes through it affect later drawing and baking.
float* SGR_getDefaultLightBlock() { return g_defaultBlock; }

void SGR_setObjectIrradiance(SGRObject* o, const float block[SGR_IRRADIANCEFLOATS], float scale, int word) {
  // Copied, so the caller's block may go after the call. The scale is only stored, and applied in
  // mode 2 of SGR_applyLighting.
  std::memcpy(o->irradiance, block, sizeof o->irradiance);
  o->irradianceScale = scale;
  o->lightingWord = word;
}

void SGR_scaleColour(float colour[4], const float factors[4]) {
  for (int i = 0; i < 4; ++i) colour[i] *= factors[i];
}

// Limits from above only; negative values stay. It changes the array in place and returns the same
// pointer, so calls can be nested.
float* SGR_saturateColour(float colour[4]) {
  for (int i = 0; i < 4; ++i)
    if (colour[i] > 1.0f) colour[i] = 1.0f;
  return colour;
}

void SGR_initLightBlock(float block[SGR_LIGHTBLOCKFLOATS]) {
  std::memset(block, 0, sizeof(float) * SGR_LIGHTBLOCKFLOATS);
  // Sets the three directions to the x, y and z axes. All colours stay zero, so the block gives no
  // light until they are set.
  block[0] = block[5] = block[10] = 1.0f;
}

void SGR_setLightBlockColour(float block[SGR_LIGHTBLOCKFLOATS], int light, const float colour[4]) {
  if (light < 0 || light > 3) return;
  // The first 12 floats are the directions; colours follow in rows of four, so light 2 starts at
  // 20 and the ambient colour (3) at 24.
  float* row = block + 12 + 4 * light;
  row[0] = colour[1];
  row[1] = colour[2];
  row[2] = colour[3];
  row[3] = colour[0];
}

void SGR_getLightBlockColour(const float block[SGR_LIGHTBLOCKFLOATS], int light, float colour[4]) {
  if (light < 0 || light > 3) return;
  const float* row = block + 12 + 4 * light;
  colour[0] = row[3];
  colour[1] = row[0];
  colour[2] = row[1];
  colour[3] = row[2];
}

void SGR_makeBakedBallBlock(float block[SGR_LIGHTBLOCKFLOATS]) {
  SGR_initLightBlock(block);
  float ambient[4];
  SGR_getLightBlockColour(g_defaultBlock, 3, ambient);
  for (int light = 0; light < 3; ++light) {
    float c[4];
    SGR_getLightBlockColour(g_defaultBlock, light, c);
    // Folds 16 percent of each light into the ambient colour, so the result has no direction. With
    // the starting colours, red becomes 0.2 + 0.16 * (1 + 0.36 + 0.5) = 0.4976.
    SGR_colourAddSaturate(ambient, 0.16f * c[0], 0.16f * c[1], 0.16f * c[2], 0.16f * c[3]);
  }
  SGR_setLightBlockColour(block, 3, ambient);
}

void SGR_chooseLighting(SGRModel* m) {
  // Reset first, so a record without a model ends in mode 0, for which SGR_applyLighting does
  // nothing.
  m->lightingMode = 0;
  m->lightBlock = nullptr;
  if (!m->model) return;
  VORN::ModelName* variable = nullptr;
  const SGRState& s = SGR_state();
  m->lightingMode = SGR_findLightVariable(m->model, m->shortName, s.pointLightsAllowed && !s.bakedLighting, &variable);
  m->lightBlock = variable;
}

void SGR_applyLighting(SGRModel* m, const SGRObject* o) {
  const auto* variable = static_cast<const VORN::ModelName*>(m->lightBlock);
  switch (m->lightingMode) {
    case 1: {
      static const float kOrigin[3] = {0, 0, 0};
      // Elements 12 to 14 of the matrix are the position for row vectors; a model without a matrix
      // is shaded as if at the origin.
      const float* at = m->matrixVariable ? m->matrixVariable + 12 : kOrigin;
      const float s = RMLIGHT_getCoverShade(at);
      for (int light = 0; light < 3; ++light) {
        float c[4];
        c[0] = 1.0f;
        // Shade 1 gives set 0 and shade 0 gives set 1. With s = 0.25, channels of 1.0 and 0.2 mix
        // to 0.25 + 0.15 = 0.4. The ambient row is left alone.
        for (int k = 1; k < 4; ++k) c[k] = s * g_sets[0][light][k] + (1.0f - s) * g_sets[1][light][k];
        SGR_setLightBlockColour(g_defaultBlock, light, c);
      }
      WriteBlocks(variable, g_defaultBlock, SGR_LIGHTBLOCKFLOATS);
      break;
    }
    case 2: {
      // A copy per draw: the object's block stays as its renderer set it, so
      // the models of one object each take the scale once.
      float block[SGR_IRRADIANCEFLOATS];
      std::memcpy(block, o->irradiance, sizeof block);
      const float a = o->irradianceScale;
      if (m->kind == 1) {
        std::memset(block, 0, sizeof block);
        block[0] = block[1] = block[2] = 0.75f;
      } else if (m->kind == 3) {
        for (float& v : block) v *= a;
      } else {
        // The first three values fade towards 1 and those from index 4 towards 0, while index 3
        // stays. A scale of 0.5 turns 0.4 into 0.7 here, and a scale of 0 leaves plain white.
        for (int i = 0; i < 3; ++i) block[i] = a * block[i] + 1.0f - a;
        for (int i = 4; i < SGR_IRRADIANCEFLOATS; ++i) block[i] *= a;
      }
      WriteBlocks(variable, block, SGR_IRRADIANCEFLOATS);
      break;
    }
    case 3:
      // Baking is done once per model: bakedApplied must be cleared before new light colours can
      // show. Mode 4 follows the same rule with its own block.
      if (!m->bakedApplied && m->model) {
        m->model->Prelight(g_defaultBlock);
        m->bakedApplied = 1;
      }
      break;
    case 4:
      if (!m->bakedApplied && m->model) {
        float block[SGR_LIGHTBLOCKFLOATS];
        SGR_makeBakedBallBlock(block);
        m->model->Prelight(block);
        m->bakedApplied = 1;
      }
      break;
    default:
      break;
  }
}

void SGR_setupShadow(const SGRModel* m) {
  VORN::RenderTarget* target = SGR_state().target;
  // 1.
  if (!m->shadowRecord) {
    // Switched off explicitly, so a model without a shadow does not inherit the stencil test of
    // the one before. The shadow constants keep their old values.
    if (target) target->GetDevice().SetStencilEnable(0);
    return;
  }
  // 2.
  if (target && SGR_getShadowCapability() > 0) {
    VORN::Device& d = target->GetDevice();
    // The whole test is set up before it is enabled. Reference and both masks are 1, so only the
    // lowest stencil bit is compared and written.
    d.SetStencilZFail(1);
    d.SetStencilPass(3);
    d.SetStencilFail(1);
    d.SetStencilFunc(6);
    d.SetStencilRef(1);
    d.SetStencilMask(1);
    d.SetStencilWriteMask(1);
    d.SetStencilEnable(1);
  }
  // 3, 4.
  PublishShadow(m);
}
