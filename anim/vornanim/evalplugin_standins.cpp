/*
 * Gives the evaluator plug-ins' function pointers something to call: each body is empty, so the
 * arguments are neither read nor written and null is accepted. The functions share no state and
 * need no order of calls. Their signatures must stay as they are, because callers reach them
 * through typed pointers.
 */
#include "anim/vornanim/evalplugin_standins.h"

namespace VornAnim {

void EvalInitNothing(const void*, void*) {}
void EvalReleaseNothing(void*) {}

void MorphDeltaAnimEval_Init(const void*, void*) {}
void UserDeltaAnimEval_Init(const void*, void*) {}
void EventBitPackAnimEval_Init(const void*, void*) {}
void SkelDeltaAnimEval_Init(const void*, void*) {}
void BonePosEval_Init(const void*, void*) {}
void RawAnimEval_Init(const void*, void*) {}

void RootFacingEval_Evaluate(void*) {}
void RootPosEval_Evaluate(void*) {}
void BlendAnimsEval_Evaluate(void*) {}
void IkEval_Evaluate(void*) {}
void UserAttributeEval_Evaluate(void*) {}
void MorphDeltaAnimEval_Evaluate(void*) {}
void UserDeltaAnimEval_Evaluate(void*) {}
void EventBitPackAnimEval_Evaluate(void*) {}
void SkelDeltaAnimEval_Evaluate(void*) {}
void BonePosEval_Evaluate(void*) {}
void BlendPosesEval_Evaluate(void*) {}
void RawAnimEval_Evaluate(void*) {}
void SkelMatricesEval_Evaluate(void*) {}
void PoseToMatricesEval_Evaluate(void*) {}

}  // namespace VornAnim
