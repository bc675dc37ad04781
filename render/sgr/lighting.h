// Lighting of model instances (objects.h): two light colour sets, the
// default light block, the helpers that read and write light blocks, the
// choice of a model's lighting mode when it is attached, the lighting written
// into a model just before it is drawn and the stencil shadow set-up.
//
// Light block (28 floats, 112 bytes; the layout of the models' "Light"
// variables): floats 0..11 a 3 x 4 matrix in rows whose columns 0, 1 and 2
// hold the unit directions (towards the light) of lights 0, 1 and 2, column 3
// zero; floats 12..15, 16..19, 20..23 the colours of lights 0..2 and 24..27
// the ambient colour, each red, green, blue, alpha. Colours handed to the
// helpers are alpha first (alpha, red, green, blue), as the colour sets keep
// them.
//
// Irradiance block: 40 floats (160 bytes) per scene object, the layout of the
// models' "IrradLight::IrradBlock" variables.
//
// Lighting modes of a model instance: 0 unlit, 1 light block (the default
// block with colours mixed from the two sets by the cover shade), 2
// irradiance block (the object's, scaled by the model's kind), 3 baked (the
// default block prelit into the vertex colours once), 4 baked ball. Main
// thread only.
#pragma once

#include <cstdint>

struct SGRObject;
struct SGRModel;

constexpr int SGR_LIGHTBLOCKFLOATS = 28;
constexpr int SGR_IRRADIANCEFLOATS = 40;

// Start values of both colour sets and the default light block (SGR_init).
void SGR_setLightingDefaults();

// Stores (red, green, blue, alpha) as alpha, red, green, blue into light
// `light` of set `set` (0 or 1; light 3 or more is the ambient colour). The
// third argument is not read. A set outside 0..1 or a negative light is
// ignored.
void SGR_setLightColour(int set, int light, int unused, const float colour[4]);
// Ours, for tests and tools: the set's colour, alpha first.
const float* SGR_getLightColour(int set, int light);
// The default light block (28 floats).
float* SGR_getDefaultLightBlock();

// Copies the 40 floats into the object's irradiance block and keeps the
// scale and the word (which nothing reads).
void SGR_setObjectIrradiance(SGRObject* object, const float block[SGR_IRRADIANCEFLOATS], float scale, int word);

// colour[i] *= factors[i].
void SGR_scaleColour(float colour[4], const float factors[4]);
// Each component limited to at most 1.0; returns `colour`.
float* SGR_saturateColour(float colour[4]);
// All 28 floats 0 but floats 0, 5 and 10 (identity directions).
void SGR_initLightBlock(float block[SGR_LIGHTBLOCKFLOATS]);
// Colour row `light` (0..2, 3 the ambient) written from or read into an
// alpha-first colour. A light outside 0..3 is ignored.
void SGR_setLightBlockColour(float block[SGR_LIGHTBLOCKFLOATS], int light, const float colour[4]);
void SGR_getLightBlockColour(const float block[SGR_LIGHTBLOCKFLOATS], int light, float colour[4]);

// The baked ball's block: identity directions, no light colours, the
// ambient the default block's plus 0.16 x each of its light colours as they
// are now, limited to 1.0 after each addition.
void SGR_makeBakedBallBlock(float block[SGR_LIGHTBLOCKFLOATS]);

// At attach: finds the model's light or irradiance variable and sets its
// lighting mode (0, 1 or 2; the baked modes are the attach's). Extra blocks
// of either kind log a warning with the model's short name.
void SGR_chooseLighting(SGRModel* model);
// Before a draw: writes the model's lighting into its variables with the
// object's irradiance block and scale (mode 2 scales a copy: the object's
// block is left as it was).
void SGR_applyLighting(SGRModel* model, const SGRObject* object);
// The stencil shadow for a model whose shadow record differs from the
// previous model's: no record switches stencil testing off; else, when the
// display has stencil bits, pixels are shadowed once (not-equal 1, pass
// replace), and the two shadow vectors are published.
void SGR_setupShadow(const SGRModel* model);
