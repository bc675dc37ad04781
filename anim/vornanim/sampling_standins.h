// Stand-ins of the sampling, inverse-kinematics and root evaluators (plug-ins
// 3 and 6-11, 13 and 14) until they are built: the graphics library's static
// plug-in records point at these, and each does nothing, so a node of such a
// plug-in keeps the values its outputs hold. The evaluators' own work
// replaces them.
//
// Built into the small library kivo_vornanim, so the records can name them
// before main.
#pragma once

namespace VornAnim {

void MorphDeltaAnimEval_Init(const void* initData, void* node);
void UserDeltaAnimEval_Init(const void* initData, void* node);
void EventBitPackAnimEval_Init(const void* initData, void* node);
void SkelDeltaAnimEval_Init(const void* initData, void* node);
void RawAnimEval_Init(const void* initData, void* node);

void RootFacingEval_Evaluate(void* node);
void RootPosEval_Evaluate(void* node);
void IkEval_Evaluate(void* node);
void UserAttributeEval_Evaluate(void* node);
void MorphDeltaAnimEval_Evaluate(void* node);
void UserDeltaAnimEval_Evaluate(void* node);
void EventBitPackAnimEval_Evaluate(void* node);
void SkelDeltaAnimEval_Evaluate(void* node);
void RawAnimEval_Evaluate(void* node);

}  // namespace VornAnim
