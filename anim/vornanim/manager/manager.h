// The animation manager: the game's one owner of the evaluator library. It
// starts the library over the animation allocator, keeps the evaluation
// graph with the figure's evaluator nodes (a free list of body evaluator
// pairs, the face and the two hands), the data blocks animations are found
// in, the figure's skeleton and rest pose, and evaluates one body part of a
// figure at a time into a pose record (pose_record.h); pose_matrices.h turns
// records into matrices.
//
// Evaluation: every evaluator node reads the same three graph values, the
// target pose (the figure's 67 pose vectors), the evaluation time (stored
// animations' frames: controller frames x 0.5) and the mirror byte; its
// animation input reads its own animation value node. EvaluateGroup runs one
// node and copies the target's vectors of the group into the record:
//   body (start 0):  0 -> bone 0 rotation, 1 -> bone 0 translation,
//                    2..26 -> rotations of bones 1..25;
//   face (26):       27..41 -> rotations of bones 26..40, 42..56 ->
//                    their translations;
//   hand A (41):     57..61 -> rotations of bones 41..45;
//   hand B (46):     62..66 -> rotations of bones 46..50.
// Before the node runs, the group's vectors of the target are set to the
// rest pose, so that channels the animation does not hold read the rest
// pose and never the figure evaluated before.
//
// Game thread only: the evaluation time and mirror byte are shared by all
// evaluations.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "anim/vornanim/manager/pose_matrices.h"
#include "anim/vornanim/pose/pose_record.h"
#include "vorn/data/nodegraph.h"
#include "vorn/data/typedb.h"

namespace Animation {

constexpr int kEvaluatorPairs = 175;
constexpr int kFigurePoseVectors = 67;
constexpr int kDataBlockSlots = 4;
constexpr int kFlagBones = 14;
constexpr int kFlagFrames = 101;
constexpr uint32_t kSkinBufferBytes = 6528;
constexpr uint32_t kPoseBufferBytes = 4896;  // two pose records
constexpr int kStatusNodeBusy = -354;        // a value node in state 2 or 3
// The pose list's classes: slot sets, tree nodes, pose records.
constexpr uint32_t kPoseListSlotSets = 75, kPoseListTreeNodes = 600, kPoseListRecords = 25;

class PoseList;

// A body evaluator: the evaluator node and the value node holding the
// animation its animation input reads.
struct EvaluatorPair {
  EvaluatorPair* next;
  VORN::Node* evaluator;
  VORN::Node* animation;
};

// Value nodes in the graph's root group: (graph, name, element count, data)
// -> the graph's status (-294 for a null name, nothing created). An
// evaluator node with count 0 gives 0 without being created.
int CreateFloatNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out = nullptr);
int CreateBoolNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out = nullptr);
int CreateTransformModeNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data,
                            VORN::Node** out = nullptr);
int CreateMatrixNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out = nullptr);
int CreateAnimationNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data,
                        VORN::Node** out = nullptr);
int CreatePoseNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out = nullptr);
int CreateUntypedNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data,
                      VORN::Node** out = nullptr);
int CreateSkeletonNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data,
                       VORN::Node** out = nullptr);
int CreateEvaluatorNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data,
                        VORN::Node** out = nullptr);

// An instance of a data template (ObjectInfo_0) in library memory (16-byte
// aligned): its size with *out the built instance; 0 for a template without
// a layout block (or one that fails its checks, one line); -98 without
// memory.
int CreateDataInstance(const void* objectInfo, void** out);
// Stores a value node's data and re-links every input that reads it (a
// change counted when it differs): 1; -354 for a node in state 2 or 3.
int SetNodeValue(VORN::Node* node, const void* value);

class AnimationManager {
 public:
  AnimationManager() = default;
  AnimationManager(const AnimationManager&) = delete;
  AnimationManager& operator=(const AnimationManager&) = delete;
  ~AnimationManager();

  // Installs the animation allocator as the library's, creates the data
  // objects and their type database and the graph, parses the structure
  // text (a file-layer path, tag "Animation") and starts the library
  // context with 10 extra slots: 1, or the failing step's status (the
  // parts made are undone).
  int StartLibrary(const char* structurePath);
  // The same with the structure text in memory (tests, tools).
  int StartLibraryWithText(const char* text);
  bool Started() const { return graph_ != nullptr; }

  // The figure from a registered skeleton block (tools/animskel): its
  // skeleton, layout and rest pose; the target pose, the shared time and
  // mirror values, kEvaluatorPairs body evaluator pairs and the face and
  // hand evaluators, all built from the block's template of the compressed
  // pose-animation node; the pose list (its records at rest) and the pose
  // trees' services (pose_tree.h), which then evaluate through this
  // figure. "" or why not (nothing is kept then).
  // The graph: the group "/AnimNode" holds the values "Pose" (the target),
  // "Time", "Mirror", "ToMatricesNode", "MatricesObject" (a matrix a bone,
  // 64 bytes into the object) and "Skeleton", and a group for each
  // evaluator ("Eval0\n" .. "Eval174\n", newline kept, then
  // "secondaryevalf", "secondaryevalhl", "secondaryevalhr") holding its
  // "AnimEvaluator" and the "Animation" value it reads. The structure text
  // declares the types of these nodes (and of the flag's) at the sizes
  // their elements take; a type it lacks or sizes otherwise is named and
  // nothing is built (BuildFlag likewise).
  std::string BuildFigure(const void* skeletonBlock);
  bool HasFigure() const { return figureReady_; }

  // Takes everything down: the nodes, values and instances made, the data
  // blocks (unregistered), the graph, the library context and the
  // allocator. The manager may start again after.
  void ShutdownGraph();

  // Data blocks: the first empty of the four slots registers the block (its
  // status; 0 when every slot is taken); RemoveDataBlock unregisters it,
  // clears the face and hand animations and registers the others again.
  int AddDataBlock(void* block, uint32_t size);
  void RemoveDataBlock(void* block);
  // The slot's block, when it has one, is unregistered and freed (game
  // allocator); the slot then keeps the new block, registered: its status
  // (0 for a slot outside the four).
  int ReplaceDataBlock(int slot, void* block, uint32_t size);
  void* DataBlock(int slot) const { return slot >= 0 && slot < kDataBlockSlots ? blocks_[slot].block : nullptr; }

  // The first free pair, its value node set to the animation; null when
  // none is free. Release clears the value and puts the pair first.
  EvaluatorPair* AcquireEvaluatorPair(const void* animation);
  void ReleaseEvaluatorPair(EvaluatorPair* pair);
  int FreePairs() const;

  // One body part into the record (see above); a null node leaves the
  // record.
  void EvaluateGroup(VORN::Node* evaluator, float time, uint8_t mirror, PoseRecord* record, int start);
  // The body group, then bone 0 turned by the track's facing plus the
  // heading (TurnBodyRoot).
  void EvaluateBodyLeaf(EvaluatorPair* pair, const void* rootTrack, float heading, uint8_t mirror, float time,
                        PoseRecord* record);
  void EvaluateFace(const void* animation, float time, uint8_t mirror, PoseRecord* record);
  void EvaluateHandA(const void* animation, float time, PoseRecord* record);
  void EvaluateHandB(const void* animation, float time, PoseRecord* record);
  // Rest rotations and translations of bones 26..50.
  void CopyRestFaceAndHands(PoseRecord* record) const;
  // Every bone: scale (1, 1, 1, 1), the rest rotation and translation.
  void ResetBoneRecords(PoseRecord* record) const;

  // An animation of the data blocks by name (slot order) and its root-motion
  // track "<name>.root"; nulls when absent.
  AnimationHandle FindAnimation(const char* name) const;
  // A named object of the data blocks (slot order). With a prefix the name
  // is "<prefix>.<name>" and a miss stays a miss; without one a miss gives
  // "AAAAAA.root" for a name holding ".root", else "AAAAAA" (null when the
  // blocks lack those too).
  const void* FindDataObject(const char* prefix, const char* name) const;
  // The animation of the name (with the fallback above) and its root-motion
  // track "<name>.root" (checked; none for names beginning "HAND" or
  // "FACE").
  AnimationHandle FindAnimationPair(const char* name) const;

  // Matrices over the figure's skeleton and rest pose (pose_matrices.h).
  void ComputeBoneMatrices(const PoseRecord* records, float* out, int nAnimated, int nTotal) const;
  void ComputeBodyMatrices(const PoseRecord* records, const float* position, float* out) const;
  // The 26 body matrices into out (1664 bytes): 26.
  int ComputeBodyPalette(const PoseRecord* records, const float* position, float* out) const;

  // The corner flag: its block (the 14-bone "FlagSkeleton" records and its
  // evaluator template) and looping animation, evaluated under the graph's
  // group "/Flag/flageval": the evaluator "FlagAnimEvaluator" reads the
  // value nodes "Flag" (the animation), "FlagTime" and "FlagPose"; the
  // "FlagSkeleton" and "FlagMatricesObject" (its 14 matrices 64 bytes into
  // the object) nodes and the "ToMatricesNode" turning the pose into them
  // sit beside. "" or why not (nothing is kept then).
  std::string BuildFlag(const void* flagSkeletonBlock, const void* animation);
  // The same with the block's "Flag" by FindDataObject (so "AAAAAA" when the
  // block has none).
  std::string BuildFlag(const void* flagSkeletonBlock);
  bool HasFlag() const { return flag_.node != nullptr; }
  // The flag's 14 skinning matrices (transposed) at the frame (not halved);
  // identities without a flag.
  void ComputeFlagMatrices(float frame, float* out);
  static int FlagFrameCount() { return kFlagFrames; }

  const RestBone* Rest() const { return rest_; }
  const void* Skeleton() const { return skeleton_; }
  VORN::NodeGraph* Graph() const { return graph_; }
  PoseList* GetPoseList() const { return poseList_; }

 private:
  struct Holder {
    void* block = nullptr;
    uint32_t size = 0;
  };
  struct Flag {
    void* node = nullptr;
    uint8_t* pose = nullptr;
    uint32_t poseBytes = 0;
    float* time = nullptr;
    uint8_t* matrices = nullptr;  // the matrices object
    const void* skeleton = nullptr;
    const void* layout = nullptr;
    VORN::NodeGroup* group = nullptr;  // "/Flag"
    VORN::Node* evaluator = nullptr;
  };
  void ClearPartAnimations();
  // The first object exported under the name by the data blocks in slot
  // order, through an index of every block's exports made on the first
  // look-up after the blocks change (a block's own search is linear).
  const void* FindExport(const std::string& name) const;
  void DropExportIndex();
  void Undo();
  void ShutdownFigure();
  void ShutdownFlag();
  // Builds an evaluator instance from the template and its graph node, its
  // inputs reading the shared values and a new animation value node.
  bool MakeEvaluator(const char* name, EvaluatorPair* pair);
  void FillGroupRest(int start);

  VORN::NodeGraph* graph_ = nullptr;
  bool libraryStarted_ = false;
  bool figureReady_ = false;
  Holder blocks_[kDataBlockSlots];
  mutable std::unordered_map<std::string, const void*> exports_;
  mutable bool exportsIndexed_ = false;
  // The figure.
  const void* skeleton_ = nullptr;
  const void* layout_ = nullptr;
  const void* nodeTemplate_ = nullptr;
  RestBone rest_[kPoseBones] = {};
  uint32_t poseBytes_ = 0;
  uint8_t* target_ = nullptr;      // Pose_0 of the layout
  uint8_t* restTarget_ = nullptr;  // the same at rest
  float* time_ = nullptr;          // graph values (library memory, below 2 GiB)
  uint8_t* mirror_ = nullptr;
  VORN::NodeGroup* animGroup_ = nullptr;  // "/AnimNode"
  uint8_t* matrices_ = nullptr;            // the matrices object
  VORN::Node* timeNode_ = nullptr;
  VORN::Node* mirrorNode_ = nullptr;
  VORN::Node* poseNode_ = nullptr;
  EvaluatorPair* pairs_ = nullptr;  // kEvaluatorPairs, then face, hand A, hand B
  EvaluatorPair* freePairs_ = nullptr;
  EvaluatorPair* part_ = nullptr;  // face, hand A, hand B
  int evaluatorsMade_ = 0;
  PoseList* poseList_ = nullptr;
  Flag flag_;
};

// The process-wide manager: null before CreateAnimationManager.
AnimationManager* GetAnimationManager();
// Creates it once (later calls return the same one).
AnimationManager* CreateAnimationManager();
// ShutdownGraph, then the manager goes.
void DestroyManager();

// The default animation of a part (1 body "AAAAAA" with its root-motion
// track, 2 face "FACEDFLT", other hand "HANDFTL") by the manager's
// look-up, weight 1.
AnimationHandle GetDefaultAnimation(int part, float* weight);
AnimationHandle FindAnimation(const char* name);
// The manager's FindDataObject and FindAnimationPair (nulls without one).
const void* FindDataObject(const char* prefix, const char* name);
AnimationHandle FindAnimationPair(const char* name);

// The renderers' shared buffers, made once: "Animation::SkinBuffer"
// (6528 bytes) and "Animation::PoseBuffer" (two pose records).
void InitPoseBuffers();
void FreePoseBuffers();
void* GetPoseBuffer();
void* GetSkinBuffer();

}  // namespace Animation
