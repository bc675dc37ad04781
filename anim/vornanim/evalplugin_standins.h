// The evaluator plug-ins' functions, as the library's static plug-in records
// (vorn/data/evalplugin.h) point at them.
//
// Stand-ins of the animation system until its evaluators are built: every
// initialise and evaluate function here does nothing, so a node of any
// plug-in evaluates to the values its outputs already hold. The empty
// initialise and release functions are the plug-ins' own (eight plug-ins
// initialise nothing, none releases anything).
#pragma once

namespace VornAnim {

void EvalInitNothing(const void* initData, void* node);
void EvalReleaseNothing(void* node);

// Initialise functions of the six plug-ins that size or clear node state.
void MorphDeltaAnimEval_Init(const void* initData, void* node);
void UserDeltaAnimEval_Init(const void* initData, void* node);
void EventBitPackAnimEval_Init(const void* initData, void* node);
void SkelDeltaAnimEval_Init(const void* initData, void* node);
void BonePosEval_Init(const void* initData, void* node);
void RawAnimEval_Init(const void* initData, void* node);

void RootFacingEval_Evaluate(void* node);
void RootPosEval_Evaluate(void* node);
void BlendAnimsEval_Evaluate(void* node);
void IkEval_Evaluate(void* node);
void UserAttributeEval_Evaluate(void* node);
void MorphDeltaAnimEval_Evaluate(void* node);
void UserDeltaAnimEval_Evaluate(void* node);
void EventBitPackAnimEval_Evaluate(void* node);
void SkelDeltaAnimEval_Evaluate(void* node);
void BonePosEval_Evaluate(void* node);
void BlendPosesEval_Evaluate(void* node);
void RawAnimEval_Evaluate(void* node);
void SkelMatricesEval_Evaluate(void* node);
void PoseToMatricesEval_Evaluate(void* node);

}  // namespace VornAnim
