// The fixed-function pipeline's program key: every render, stage and vertex
// state that changes the generated program, packed into plain bytes so that
// two keys compare and hash as memory. Values that only feed uniforms
// (matrices, colours, fog distances, the alpha reference) stay out of it.
//
// The key is normalised: stages after the first DISABLE colour stage, the
// arguments an operation does not read and the coordinates of stages that
// sample no texture are zero, so states that cannot change the picture do
// not make a new program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/gpu/codes.h"
#include "os/gpu/layout.h"

namespace gpu::ffp {

constexpr uint32_t kLightSlots = 8;  // the first eight enabled lights take part

// Light kinds in the key (a spot light is drawn as a point light).
enum : uint8_t { KL_NONE = 0, KL_POINT = 1, KL_DIRECTIONAL = 2 };
// Where the fog factor comes from.
enum : uint8_t { FOGSRC_NONE = 0, FOGSRC_VERTEX = 1, FOGSRC_TABLE = 2, FOGSRC_SPECULAR = 3 };
// Fog modes (render states 35 and 140).
enum : uint8_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
// Colour sources of the material (render states 145-148), resolved: a vertex
// colour the vertex lacks, or COLORVERTEX off, gives the material's.
enum : uint8_t { SRC_MATERIAL = 0, SRC_DIFFUSE = 1, SRC_SPECULAR = 2 };
// Generated texture coordinates (TEXCOORDINDEX bits 16-17).
enum : uint8_t { TEXGEN_NONE = 0, TEXGEN_NORMAL = 1, TEXGEN_POSITION = 2, TEXGEN_REFLECTION = 3 };

struct StageKey {
  uint8_t colourOp;      // 0 past the chain
  uint8_t alphaOp;       // 0 past the chain; DISABLE keeps the current alpha
  uint8_t colourArg[3];  // arg0, arg1, arg2 with modifiers (0 when unread)
  uint8_t alphaArg[3];
  uint8_t resultTemp;      // the result goes to TEMP instead of CURRENT
  uint8_t sampled;         // the stage reads its texture
  uint8_t textured;        // a texture is bound (else TEXTURE reads white)
  uint8_t texCoordSet;     // the vertex's set (when not generated)
  uint8_t setSize;         // its components in the vertex, 0 when missing
  uint8_t texGen;          // TEXGEN_*
  uint8_t transformCount;  // 0: no transform, 1-4
  uint8_t projected;       // divide by the last transformed component
  uint8_t pad[2];
};

struct Key {
  uint8_t pretransformed;
  uint8_t hasNormal, hasDiffuse, hasSpecular;
  uint8_t lighting;  // lit in the vertex stage (never for XYZRHW vertices)
  uint8_t normalize, localViewer, specularEnable;
  uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;
  uint8_t lights[kLightSlots];  // KL_*
  uint8_t fogSource, fogMode;
  uint8_t flat;       // SHADEMODE flat: the first vertex's colours
  uint8_t alphaFunc;  // 0 no alpha test, else the comparison 1..8
  uint8_t irradiance;  // lit by the device's irradiance form instead of the lights
  uint8_t pad[7];
  StageKey stages[STAGE_COUNT];
};
static_assert(sizeof(Key) % 8 == 0, "keys hash as whole words");

// The device state a key is made from.
struct KeyInputs {
  const uint32_t* renderStates;                     // RENDER_STATE_COUNT values
  const uint32_t (*stageStates)[STAGE_STATE_COUNT];  // STAGE_COUNT stages
  const VertexLayout* layout;
  uint8_t lightTypes[kLightSlots];  // interface types (1 point, 2 spot, 3 directional) of the first
                                    // eight enabled lights, 0 for none
  uint8_t texturedStages;           // bit s: stage s has a texture bound
  uint8_t irradiance;               // an irradiance form is set (Device::SetIrradiance)
};

// Fills *out (every byte, padding included).
void BuildKey(const KeyInputs& in, Key* out);
uint64_t HashKey(const Key& key);
bool SameKey(const Key& a, const Key& b);

// Texture operations the pipeline emulates: 1-26 but for PREMODULATE (17)
// and the bump maps (22, 23). Bit (op - 1) of the capability word.
constexpr uint32_t kTextureOpCaps = 0x3FFFFFFu & ~(1u << 16) & ~(1u << 21) & ~(1u << 22);
inline bool EmulatedOp(uint32_t op) { return op >= 1 && op <= 26 && (kTextureOpCaps & (1u << (op - 1))); }

// Checks the stage chain against what the pipeline can draw: OK, or the
// interface's code for an unsupported operation or argument.
Result ValidateStages(const uint32_t (*stageStates)[STAGE_STATE_COUNT]);

// Operations and arguments by number.
enum : uint32_t {
  OP_DISABLE = 1,
  OP_SELECTARG1 = 2,
  OP_SELECTARG2 = 3,
  OP_MODULATE = 4,
  OP_MODULATE2X = 5,
  OP_MODULATE4X = 6,
  OP_ADD = 7,
  OP_ADDSIGNED = 8,
  OP_ADDSIGNED2X = 9,
  OP_SUBTRACT = 10,
  OP_ADDSMOOTH = 11,
  OP_BLENDDIFFUSEALPHA = 12,
  OP_BLENDTEXTUREALPHA = 13,
  OP_BLENDFACTORALPHA = 14,
  OP_BLENDTEXTUREALPHAPM = 15,
  OP_BLENDCURRENTALPHA = 16,
  OP_PREMODULATE = 17,
  OP_MODULATEALPHA_ADDCOLOR = 18,
  OP_MODULATECOLOR_ADDALPHA = 19,
  OP_MODULATEINVALPHA_ADDCOLOR = 20,
  OP_MODULATEINVCOLOR_ADDALPHA = 21,
  OP_BUMPENVMAP = 22,
  OP_BUMPENVMAPLUMINANCE = 23,
  OP_DOTPRODUCT3 = 24,
  OP_MULTIPLYADD = 25,
  OP_LERP = 26,
};
enum : uint32_t {
  ARG_DIFFUSE = 0,
  ARG_CURRENT = 1,
  ARG_TEXTURE = 2,
  ARG_TFACTOR = 3,
  ARG_SPECULAR = 4,
  ARG_TEMP = 5,
  ARG_SELECTMASK = 0xF,
  ARG_COMPLEMENT = 0x10,
  ARG_ALPHAREPLICATE = 0x20,
};

}  // namespace gpu::ffp
