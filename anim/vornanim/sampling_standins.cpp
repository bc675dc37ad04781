/*
 * Empty init and evaluate functions: each ignores its arguments and returns at once, so calling
 * one is harmless to the node, whose bytes stay as they were before the call.
 */
#include "anim/vornanim/sampling_standins.h"

namespace VornAnim {

void MorphDeltaAnimEval_Init(const void*, void*) {}
void UserDeltaAnimEval_Init(const void*, void*) {}
void EventBitPackAnimEval_Init(const void*, void*) {}
void SkelDeltaAnimEval_Init(const void*, void*) {}
void RawAnimEval_Init(const void*, void*) {}

void RootFacingEval_Evaluate(void*) {}
void RootPosEval_Evaluate(void*) {}
void IkEval_Evaluate(void*) {}
void UserAttributeEval_Evaluate(void*) {}
void MorphDeltaAnimEval_Evaluate(void*) {}
void UserDeltaAnimEval_Evaluate(void*) {}
void EventBitPackAnimEval_Evaluate(void*) {}
void SkelDeltaAnimEval_Evaluate(void*) {}
void RawAnimEval_Evaluate(void*) {}

}  // namespace VornAnim
