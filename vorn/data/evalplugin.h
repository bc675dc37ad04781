// The animation evaluators' plug-in records, filled by the library's static
// registrations (typenames.h) before the program's main function runs.
//
// A record names its plug-in type, the plug-in's initialise, release and
// evaluate functions (the animation system's; the library only stores their
// addresses) and its attribute table: the {type name, attribute name} pairs
// of the node's inputs, in input order. The animation system binds each
// record in the type database under "VornAnim::EvalPlugin_0" with the
// plug-in's name as asset name.
#pragma once

#include <cstdint>

#include "vorn/data/interned.h"

namespace VornAnim {

using EvalInitFn = void (*)(const void* initData, void* node);
using EvalReleaseFn = void (*)(void* node);
using EvalEvaluateFn = void (*)(void* node);

struct EvalAttribute {
  VORN::String type;
  VORN::String name;
};

struct EvalPlugin {
  VORN::String name;
  EvalInitFn init = nullptr;
  EvalReleaseFn release = nullptr;
  EvalEvaluateFn evaluate = nullptr;
  int32_t attributeCount = 0;
  const EvalAttribute* attributes = nullptr;
};

constexpr int kStaticEvalPlugins = 14;

// The fourteen records in registration order: RootFacing, RootPos,
// BlendAnims, Ik, UserAttribute, MorphDeltaAnim, UserDeltaAnim,
// EventBitPackAnim, SkelDeltaAnim, BonePos, BlendPoses, RawAnim,
// SkelMatrices, PoseToMatrices (each "VornAnim::<name>Eval_0").
const EvalPlugin* StaticEvalPlugins();

// Degrees per step of a 16-bit angle (360 / 65535), which the two root
// evaluators convert facings with.
float RootEvalDegreesPerStep();

}  // namespace VornAnim
