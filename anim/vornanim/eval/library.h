// The evaluator library: its context and plug-in registry, how a node finds
// the plug-in for the animation it is given, and the evaluate operations of
// the pose-to-matrices, skeleton-matrices, pose-blending and
// evaluator-blending plug-ins over evaluator nodes.
//
// An evaluator node (node data built from its template, templates.h), in
// 32-bit words: 0 cleared; 4 its type record (the template); 8 its input
// count; 12 the input accessor; 16 the evaluate operation; 20 flags (bit 0
// evaluation in progress, bit 1 a plug-in bound); from 24 its inputs
// (NodeInput, 20 bytes each) in the plug-in's attribute order; then the
// plug-in's own state. An input's value is the data it points at; null
// when nothing is connected.
//
// A plug-in entry named in a type record's binding list is {u32 descriptor
// (EvalPlugin), init data...}.
//
// The records the nodes read (skeleton, pose layout, mask) are data: they
// are checked when first bound against the registered block that holds
// them; a record in no registered block, or one that fails, makes the node
// leave its outputs alone, with one line logged (checks.h).
#pragma once

#include <cstdint>

#include "anim/vornanim/checks.h"
#include "vorn/data/evalplugin.h"
#include "vorn/data/nodegraph.h"
#include "vorn/data/typedb.h"

namespace VornAnim {

constexpr uint32_t kNodeTypeRecordAt = 4;
constexpr uint32_t kNodeInputCountAt = 8;
constexpr uint32_t kNodeAccessorAt = 12;
constexpr uint32_t kNodeEvaluateAt = 16;
constexpr uint32_t kNodeFlagsAt = 20;
constexpr uint32_t kNodeInputsAt = 24;
constexpr uint32_t kNodeInProgress = 1;
constexpr uint32_t kNodePluginBound = 2;

constexpr int kStatusRegistryFull = -420;  // ours: no free slot in the registry
constexpr int32_t kBaseRegistryCapacity = 32;

struct PluginRegistry {
  const EvalPlugin** table = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

struct LibraryContext {
  PluginRegistry* registry = nullptr;
};

struct StartParameters {
  int32_t extraCapacity = 0;
};

// The context, created empty on first use (null when no memory is left).
LibraryContext* GetLibraryContext();
// Registry of extraCapacity + 32 slots, the external-variable accessor bound
// as "VornAnim::Evaluator::GetExternalVariable" (type "ptr"), the fourteen
// plug-ins in order, then the type handlers: 1, or a negative status.
int StartLibrary(LibraryContext* context, const StartParameters& parameters, VORN::TypeDatabase* database);
// A plug-in of a registered type name replaces its slot; another is
// appended and bound under its name ("VornAnim::EvalPlugin_0") and as
// "<name>_Evaluate" ("ptr"): 1; kStatusRegistryFull when no slot is free.
int RegisterPlugin(LibraryContext* context, const EvalPlugin* plugin, VORN::TypeDatabase* database);
const EvalPlugin* FindPlugin(const LibraryContext* context, const char* typeName);
// Each registered plug-in's type the database holds, and
// "VornAnim::SkelAnimCacheEval_0", gets (nothing, detach every input).
void InstallTypeHandlers(const PluginRegistry* registry, VORN::TypeDatabase* database);
// Frees the registry and the context (GetLibraryContext starts afresh).
void ShutdownLibrary(LibraryContext* context);

// Input i of an evaluator node: node + 24 + 20 i.
VORN::NodeInput* GetExternalVariable(void* node, int32_t i);
// An input's value, null when nothing is connected.
void* InputValue(void* node, int32_t i);

// Called at the start of a plug-in's evaluate with the animation it
// evaluated last: true when the caller must return at once (another
// plug-in has evaluated the node, or the animation's type has no plug-in in
// the node's binding list and nothing is evaluated).
bool SwitchPluginIfNeeded(void* node, const void* previous, const void* animation);

// The empty initialise (eight plug-ins) and release (all fourteen)
// operations.
void EvalInitNothing(const void* initData, void* node);
void EvalReleaseNothing(void* node);

// Evaluate operations of plug-ins 1, 2, 4 and 12.
void PoseToMatricesEvaluate(void* node);
void SkelMatricesEvaluate(void* node);
void BlendPosesEvaluate(void* node);
void BlendAnimsEvaluate(void* node);

// Bytes of such a node's data: header, inputs and the check state.
uint32_t EvalNodeBytes(int32_t inputs);

// The check state of a node, for the plug-ins of other files: check runs
// (and its failure is logged once) when the records a, b, c differ from
// the ones checked last; its verdict is kept. ForgetBound makes the next
// call check again.
using BoundCheck = const char* (*)(const void* context);
bool CheckBound(void* node, const char* what, const void* a, const void* b, const void* c, BoundCheck check,
                const void* context);
void ForgetBound(void* node);
// The bytes a data record may use: to the end of its registered block.
bool LocateRecord(const void* record, RecordBytes* out);
// A pose's layout (its own checks; kAnyBoneCount for any bones) and a mask
// against that layout (null: no mask, usable).
const char* CheckPoseRecord(const void* pose, uint32_t bones);
const char* CheckMaskRecord(const void* mask, const void* layout);

// ---- Plug-in 5: skeleton, animation, refTime, time, query, boneSqts,
// relative, mirror.
//
// The node's state after its inputs: the check state, then four pointer
// words that its template's child slots fill (the inner animation evaluator
// node; the inner PoseToMatrices node; the inner pose, a Pose_0 instance;
// the inner matrices object, its matrices from byte 64), the private refTime
// copy and transform mode 1, what the last reference evaluation used (query,
// animation, refTime, flags) and the inverse reference matrix. The inner
// pose and matrices object were built from templates (word 1 of each), whose
// instance sizes must hold the skeleton's bones.
constexpr int32_t kBonePosInputs = 8;
constexpr uint32_t kBonePosAnimEvalAt = 216;
constexpr uint32_t kBonePosToMatricesAt = 220;
constexpr uint32_t kBonePosPoseAt = 224;
constexpr uint32_t kBonePosMatricesAt = 228;
constexpr uint32_t kBonePosMatricesData = 64;  // matrices inside their object
constexpr uint32_t kBonePosNodeBytes = 320;
// Clears what the node remembers, so that its next evaluation wires and
// evaluates the reference again.
void BonePosInit(const void* initData, void* node);
// Placements of the queried bones at time (relative to the reference bone
// at refTime unless relative is connected and false): wires the inner
// evaluators when the query or animation changed, redoes the reference
// when refTime (or, relative, the mirror's presence) changed, evaluates both
// inner nodes at time and writes one Sqt a queried bone.
void BonePositionsEvaluate(void* node);

}  // namespace VornAnim
