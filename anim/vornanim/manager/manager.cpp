/*
 * Runs the animation library for the game: it starts the library, registers data blocks, builds
 * the figure and the corner flag as node graphs, and evaluates clips into bone records and
 * matrices. The library has to be started and the blocks registered before anything is built. The
 * figure's evaluators share one time, one mirror flag and one target pose, so each evaluation sets
 * these, runs a node and copies its group out before the next one begins. Pose trees come in
 * through free functions that forward to the manager owning the figure. Shutdown releases graph
 * objects before the blocks they point into, and the allocator last.
 */
#include "anim/vornanim/manager/manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "anim/vornanim/checks.h"
#include "anim/vornanim/eval/bonemath.h"
#include "anim/vornanim/eval/library.h"
#include "anim/vornanim/eval/records.h"
#include "anim/vornanim/eval/skeleton_block.h"
#include "anim/vornanim/eval/soa_allocator.h"
#include "anim/vornanim/eval/templates.h"
#include "anim/vornanim/pose/pose_list.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "vorn/data/alloc.h"
#include "vorn/data/dataobjects.h"
#include "vorn/data/ebofile.h"

namespace Animation {

namespace {

constexpr int kStartExtraCapacity = 10;
constexpr char kNodeTemplate[] = "Skeleton.node.SkelDeltaAnimEval";
constexpr char kFlagSkeleton[] = "FlagSkeleton";
constexpr char kFlagNodeTemplate[] = "FlagSkeleton.node.SkelDeltaAnimEval";
// The flag's matrices object: a 64-byte head, then the 14 matrices.
constexpr uint32_t kFlagMatricesBytes = 64 + 64 * kFlagBones;
// Same shape as the flag's object: with 51 bones, 64 + 64 x 51 = 3328 bytes.
constexpr uint32_t kFigureMatricesBytes = 64 + 64 * kPoseBones;
// Inputs of a pose-animation node.
constexpr int kTimeInput = 0, kPoseInput = 1, kAnimationInput = 2, kMirrorInput = 3;

// The types of the graph's nodes, with the bytes of their elements, as the
// structure file declares them (tools/data_be/dress0/anmstruc.txt).
struct GraphType {
  const char* name;
  uint32_t bytes;
};
// The two matrices objects take their sizes from the bone counts, so a changed count no longer
// matches the structure and CheckGraphTypes reports it.
constexpr GraphType kGraphTypes[] = {
    {"float", 4},
    {"bool", 1},
    {"KV::Math::Matrix44", 64},
    {"VornAnim::Pose_0", 16},
    {"VornAnim::Animation_0", 12},
    {"VornAnim::Evaluator_0", 24},
    {"VornAnim::Skeleton_0", 64},
    {"VornAnim::PoseTrasformMode", 4},
    {"Animation::MatricesObject_0", kFigureMatricesBytes},
    {"Animation::FlagMatricesObject_0", kFlagMatricesBytes},
};

// Common path of the Create...Node functions: a node directly under the graph's root. The out
// pointer is cleared first, so a refused call leaves null in it, and the name is tested before the
// graph.
int CreateValue(VORN::NodeGraph* graph, const char* type, const char* name, uint16_t size, uint16_t count, void* data,
                VORN::Node** out, int state = VORN::kNodeValue) {
  if (out) *out = nullptr;
  if (!name) return VORN::kStatusBadName;
  if (!graph) return VORN::kStatusNullGroup;
  return graph->CreateNode(graph->Root(), type, name, VORN::AssetName(), data, size, count, state, nullptr, out);
}

// Zero-filled, 16-byte aligned memory from the library allocator. The caller gives it back with
// VornCore::Free and the same byte count.
uint8_t* LibraryBlock(uint32_t bytes, const char* tag) {
  auto* p = static_cast<uint8_t*>(VornCore::Alloc(bytes, 16, tag, 0));
  if (p) std::memset(p, 0, bytes);
  return p;
}

// The node holds its evaluate function as a 32-bit address; a zero word means there is nothing to
// run.
void RunNode(void* node) {
  uint32_t w;
  std::memcpy(&w, static_cast<uint8_t*>(node) + VornAnim::kNodeEvaluateAt, 4);
  if (w) reinterpret_cast<VornAnim::EvalEvaluateFn>(static_cast<uintptr_t>(w))(node);
}

void* NodeData(const VORN::Node* node) { return node ? node->Data() : nullptr; }

// "" when the structure declares every type of the graph at the size the
// graph uses, else which one it lacks or declares otherwise.
std::string CheckGraphTypes() {
  const VORN::TypeDatabase* db = VORN::GetTypeDatabase();
  for (const GraphType& t : kGraphTypes) {
    // Without a type database the first type of the table is reported as missing.
    const VORN::TypeRecord* record = db ? db->FindType(t.name) : nullptr;
    if (!record) return std::string("the structure declares no ") + t.name;
    if (record->size != t.bytes)
      return std::string("the structure declares ") + t.name + " of " + std::to_string(record->size) +
             " bytes, not " + std::to_string(t.bytes);
  }
  return "";
}

// Pose vector v's floats.
float* Vector(uint8_t* pose, int v) { return reinterpret_cast<float*>(pose + 16) + 4 * v; }

// Group g's pose vectors (start 0, 26, 41, 46) and where they go: the
// figure's map, which BuildFigure checks against the skeleton's layout.
struct Copy {
  int8_t bone;
  bool translation;
};
// Maps a pose vector to the bone field it fills. Vectors 0 and 1 are bone 0's rotation and
// translation, 2 to 26 the rotations of bones 1 to 25.
Copy MapEntry(int v) {
  if (v == 0) return {0, false};
  if (v == 1) return {0, true};
  if (v <= 26) return {static_cast<int8_t>(v - 1), false};
  // Vectors 27 to 41 are the rotations of bones 26 to 40.
  if (v <= 41) return {static_cast<int8_t>(v - 1), false};
  // The same fifteen bones again, now their translations: 42 - 16 = 26 up to 56 - 16 = 40.
  if (v <= 56) return {static_cast<int8_t>(v - 16), true};
  // Rotations of bones 41 to 50: 57 - 16 = 41, 66 - 16 = 50.
  return {static_cast<int8_t>(v - 16), false};
}
// Both ends are included; last below first means no vectors.
struct VectorRange {
  int first, last;
};
// A group is named by its first bone. Group 26 covers vectors 27 to 56 because its bones have a
// rotation and a translation each; groups 41 and 46 have rotations alone.
VectorRange GroupVectors(int start) {
  switch (start) {
    case 0: return {0, 26};
    case 26: return {27, 56};
    case 41: return {57, 61};
    case 46: return {62, 66};
    // An unknown start gives an empty range, which FillGroupRest and EvaluateGroup test for.
    default: return {0, -1};
  }
}

AnimationManager* g_manager = nullptr;
// The manager whose figure the pose trees evaluate through.
AnimationManager* g_poseOwner = nullptr;

// The services are plain function pointers, so these wrappers find the manager through
// g_poseOwner. With no owner an acquire gives null and the others leave the record as it is.
EvaluatorPair* AcquirePair(const void* animation) {
  return g_poseOwner ? g_poseOwner->AcquireEvaluatorPair(animation) : nullptr;
}
void ReleasePair(EvaluatorPair* pair) {
  if (g_poseOwner) g_poseOwner->ReleaseEvaluatorPair(pair);
}
void BodyLeafService(EvaluatorPair* pair, const void* track, float heading, uint8_t mirror, float time, PoseRecord* r) {
  if (g_poseOwner) g_poseOwner->EvaluateBodyLeaf(pair, track, heading, mirror, time, r);
}
void Face(const void* animation, float time, uint8_t mirror, PoseRecord* r) {
  if (g_poseOwner) g_poseOwner->EvaluateFace(animation, time, mirror, r);
}
void HandA(const void* animation, float time, PoseRecord* r) {
  if (g_poseOwner) g_poseOwner->EvaluateHandA(animation, time, r);
}
void HandB(const void* animation, float time, PoseRecord* r) {
  if (g_poseOwner) g_poseOwner->EvaluateHandB(animation, time, r);
}
void RestFaceAndHands(PoseRecord* r) {
  if (g_poseOwner) g_poseOwner->CopyRestFaceAndHands(r);
}
void RestRecord(PoseRecord* r) {
  if (g_poseOwner) g_poseOwner->ResetBoneRecords(r);
}
void* g_skinBuffer = nullptr;
void* g_poseBuffer = nullptr;

}  // namespace

// ---- Graph glue

int CreateFloatNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out) {
  return CreateValue(graph, "float", name, 4, count, data, out);
}
int CreateBoolNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out) {
  return CreateValue(graph, "bool", name, 1, count, data, out);
}
int CreateTransformModeNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out) {
  return CreateValue(graph, "VornAnim::PoseTrasformMode", name, 4, count, data, out);
}
int CreateMatrixNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out) {
  return CreateValue(graph, "KV::Math::Matrix44", name, 64, count, data, out);
}
int CreateAnimationNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out) {
  return CreateValue(graph, "VornAnim::Animation_0", name, 12, count, data, out);
}
int CreatePoseNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out) {
  return CreateValue(graph, "VornAnim::Pose_0", name, 16, count, data, out);
}
int CreateUntypedNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out) {
  // This type name is passed on as it stands. It is not in kGraphTypes, so CheckGraphTypes does
  // not ask the structure for it.
  return CreateValue(graph, "Missing typename function", name, 4, count, data, out);
}
int CreateSkeletonNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out) {
  return CreateValue(graph, "VornAnim::Skeleton_0", name, 64, count, data, out);
}
int CreateEvaluatorNode(VORN::NodeGraph* graph, const char* name, uint16_t count, void* data, VORN::Node** out) {
  if (out) *out = nullptr;
  // A count of 0 makes no node and returns 0. Without a name the call goes on, so that CreateValue
  // reports the bad name.
  if (name && count == 0) return 0;
  return CreateValue(graph, "VornAnim::Evaluator_0", name, 24, count, data, out, VORN::kNodeEvaluator);
}

// Returns the instance's size in bytes, at least 8, when it was built; callers treat 0 or less as
// failure. The memory then belongs to the caller and goes back through DestroyAndFree.
int CreateDataInstance(const void* objectInfo, void** out) {
  *out = nullptr;
  VornAnim::RecordBytes r;
  if (!objectInfo || !VornAnim::LocateRecord(objectInfo, &r)) {
    VornAnim::LogChannelFailure("CreateDataInstance", "template in no registered block");
    return 0;
  }
  // ConstructInstance does no bounds checks, so the template has to pass here first.
  if (const char* why = VornAnim::CheckTemplate(r)) {
    VornAnim::LogChannelFailure("CreateDataInstance", why);
    return 0;
  }
  const VornAnim::InstanceSize size = VornAnim::GetInstanceSize(objectInfo);
  if (!size.hasLayout) return 0;
  void* memory = VornCore::Alloc(size.size, 16, "Animation::DataInstance", 0);
  if (!memory) return VORN::kStatusOutOfMemory;
  VornAnim::ConstructInstance(objectInfo, memory);
  *out = memory;
  return static_cast<int>(size.size);
}

// Points a node at another value and returns 1 when the node now has it. Nodes in the alias and
// placeholder states are refused.
int SetNodeValue(VORN::Node* node, const void* value) {
  if (!node) return VORN::kStatusNullNode;
  if (node->state == VORN::kNodeAlias || node->state == VORN::kNodePlaceholder) return kStatusNodeBusy;
  // Setting the pointer the node already has does not count as a change.
  if (node->Data() == value) return 1;
  ++node->changes;
  node->data.SetTarget(const_cast<void*>(value));
  // Each connected input keeps its own copy of the data pointer, so without this loop evaluators
  // would go on reading the former value.
  for (int32_t i = 0; i < node->connections.Count(); ++i) {
    VORN::ConnectionCell* cell = node->connections[i];
    if (cell && cell->input) cell->input->mData = const_cast<void*>(value);
  }
  return 1;
}

// ---- Start and end

AnimationManager::~AnimationManager() { ShutdownGraph(); }

int AnimationManager::StartLibrary(const char* structurePath) {
  uint32_t length = 0;
  void* file = structurePath ? FILE_loadsizequiet(structurePath, &length, 0) : nullptr;
  if (!file) return 0;
  // The copy supplies the terminating zero that the parser's C string needs, and lets the file
  // buffer go before parsing starts.
  const std::string text(static_cast<const char*>(file), length);
  MEM_free(file);
  return StartLibraryWithText(text.c_str());
}

// Each step runs only if the one before gave status 1, and a failure at any point goes through
// Undo. On a manager that has already started, the text is ignored and the result is 1.
int AnimationManager::StartLibraryWithText(const char* text) {
  if (graph_) return 1;
  // Comes before the other steps so that what they allocate through the library comes from this
  // allocator and can go back to it.
  InstallLibraryAllocator();
  int status = VORN::InitDataObjects();
  if (status == 1) status = VORN::NodeGraph::Create(&graph_);
  if (status == 1) status = VORN::GetTypeDatabase()->ParseText(text);
  if (status == 1) {
    status = VornAnim::StartLibrary(VornAnim::GetLibraryContext(), {kStartExtraCapacity}, VORN::GetTypeDatabase());
    // Tells Undo and ShutdownGraph whether the library itself has to be shut down.
    libraryStarted_ = status == 1;
  }
  if (status != 1) Undo();
  return status;
}

// Takes back a start that stopped part way: each step is tested before it is undone. The allocator
// goes last because memory taken through it must be returned first.
void AnimationManager::Undo() {
  if (libraryStarted_) VornAnim::ShutdownLibrary(VornAnim::GetLibraryContext());
  libraryStarted_ = false;
  if (graph_) VORN::NodeGraph::Destroy(graph_);
  graph_ = nullptr;
  if (VORN::GetDataObjectManager()) VORN::ShutdownDataObjects();
  RemoveLibraryAllocator();
}

// Also serves a flag that is only partly built, as BuildFlag calls it on failure: each field is
// tested before it is released.
void AnimationManager::ShutdownFlag() {
  // The evaluator's inputs leave their values before the group goes.
  if (flag_.evaluator) {
    const int32_t inputs = VORN::Node::GetNumInputs(flag_.evaluator);
    for (int32_t k = 0; k < inputs; ++k) VORN::NodeInput::Disconnect(VORN::Node::GetInput(flag_.evaluator, k), nullptr);
  }
  // The evaluator node in this group points at flag_.node, so the group goes before the instance
  // is freed.
  if (flag_.group && graph_) graph_->RemoveGroup(flag_.group);
  if (flag_.node) VornAnim::DestroyAndFree(flag_.node);
  if (flag_.pose) VornCore::Free(flag_.pose, flag_.poseBytes);
  if (flag_.time) VornCore::Free(flag_.time, 16);
  if (flag_.matrices) VornCore::Free(flag_.matrices, kFlagMatricesBytes);
  // With the fields cleared, a second call has nothing left to release.
  flag_ = Flag();
}

// Also used by BuildFigure to clear up after a failure, when some blocks may be null and only some
// evaluators exist.
void AnimationManager::ShutdownFigure() {
  // The pose trees lose their services before the objects behind them disappear. Another manager's
  // services are left alone.
  if (g_poseOwner == this) {
    SetPoseServices(nullptr);
    g_poseOwner = nullptr;
  }
  PoseList::Destroy(poseList_);
  poseList_ = nullptr;
  ClearPartAnimations();
  // Each instance's inputs leave their values before the group goes, and
  // the instances after it.
  void* instances[kEvaluatorPairs + 3] = {};
  for (int i = 0; i < evaluatorsMade_; ++i) {
    VORN::Node* evaluator = pairs_[i].evaluator;
    // Removing the group takes the nodes away, so the instance pointers are kept here for freeing
    // afterwards.
    instances[i] = NodeData(evaluator);
    const int32_t inputs = VORN::Node::GetNumInputs(evaluator);
    for (int32_t k = 0; k < inputs; ++k) VORN::NodeInput::Disconnect(VORN::Node::GetInput(evaluator, k), nullptr);
  }
  if (animGroup_ && graph_) graph_->RemoveGroup(animGroup_);
  animGroup_ = nullptr;
  for (int i = 0; i < evaluatorsMade_; ++i)
    if (instances[i]) VornAnim::DestroyAndFree(instances[i]);
  evaluatorsMade_ = 0;
  timeNode_ = mirrorNode_ = poseNode_ = nullptr;
  if (matrices_) VornCore::Free(matrices_, kFigureMatricesBytes);
  matrices_ = nullptr;
  if (pairs_) VornCore::Free(pairs_, sizeof(EvaluatorPair) * (kEvaluatorPairs + 3));
  // freePairs_ and part_ point into the pairs_ array and have no memory of their own.
  pairs_ = freePairs_ = part_ = nullptr;
  if (target_) VornCore::Free(target_, poseBytes_);
  if (restTarget_) VornCore::Free(restTarget_, poseBytes_);
  if (time_) VornCore::Free(time_, 16);
  if (mirror_) VornCore::Free(mirror_, 16);
  target_ = restTarget_ = mirror_ = nullptr;
  time_ = nullptr;
  skeleton_ = layout_ = nodeTemplate_ = nullptr;
  poseBytes_ = 0;
  figureReady_ = false;
}

// Does nothing when the library is not started, so the destructor may follow an explicit shutdown.
void AnimationManager::ShutdownGraph() {
  if (!graph_) return;
  // The flag and the figure go while the blocks are still registered: freeing their instances
  // reads strings, child layouts and sizes from templates inside those blocks.
  ShutdownFlag();
  ShutdownFigure();
  VORN::NodeGraph::Destroy(graph_);
  graph_ = nullptr;
  for (Holder& h : blocks_) {
    // The block's memory is not freed here; a block still held at shutdown stays with whoever
    // supplied it.
    if (h.block) VORN::GetDataObjectManager()->Unregister(h.block, nullptr, nullptr);
    h = Holder();
  }
  DropExportIndex();
  VORN::GetDataObjectManager()->Flush();
  if (libraryStarted_) VornAnim::ShutdownLibrary(VornAnim::GetLibraryContext());
  libraryStarted_ = false;
  VORN::ShutdownDataObjects();
  RemoveLibraryAllocator();
}

// ---- Data blocks

int AnimationManager::AddDataBlock(void* block, uint32_t size) {
  if (!graph_ || !block) return 0;
  // Takes the first empty slot. Slot order is also search order, so a name present in two blocks
  // is found in the lower slot.
  for (Holder& h : blocks_) {
    if (h.block) continue;
    const int status = VORN::GetDataObjectManager()->Register(block, size);
    // A refused block leaves the slot empty and remains the caller's.
    if (status == 1) h = {block, size};
    DropExportIndex();
    return status;
  }
  // No slot was free.
  return 0;
}

// Takes a block out without freeing its memory. A block that is in no slot is ignored, which
// AddKit relies on when a registration has failed.
void AnimationManager::RemoveDataBlock(void* block) {
  if (!graph_ || !block) return;
  for (Holder& h : blocks_) {
    if (h.block != block) continue;
    // The face and hand values keep their last clip between evaluations, and that clip may lie in
    // this block.
    ClearPartAnimations();
    VORN::GetDataObjectManager()->Unregister(block, nullptr, nullptr);
    h = Holder();
    DropExportIndex();
    // The others again, so that their records are found as before.
    for (Holder& other : blocks_) {
      if (!other.block) continue;
      VORN::GetDataObjectManager()->Unregister(other.block, nullptr, nullptr);
      VORN::GetDataObjectManager()->Flush();
      VORN::GetDataObjectManager()->Register(other.block, other.size);
    }
    return;
  }
}

// Swaps the block of one slot. A null block just empties the slot and counts as success; if the
// new block does not register, the slot stays empty.
int AnimationManager::ReplaceDataBlock(int slot, void* block, uint32_t size) {
  if (!graph_ || slot < 0 || slot >= kDataBlockSlots) return 0;
  Holder& h = blocks_[slot];
  DropExportIndex();
  if (h.block) {
    VORN::GetDataObjectManager()->Unregister(h.block, nullptr, nullptr);
    // Unlike RemoveDataBlock this frees the old block, so a block in a slot replaced this way has
    // to come from MEM_alloc.
    MEM_free(h.block);
    h = Holder();
  }
  if (!block) return 1;
  const int status = VORN::GetDataObjectManager()->Register(block, size);
  if (status == 1) h = {block, size};
  return status;
}

// Evaluator pairs need no such step, because ReleaseEvaluatorPair clears their clip. Before a
// figure exists part_ is null.
void AnimationManager::ClearPartAnimations() {
  if (!part_) return;
  for (int i = 0; i < 3; ++i)
    if (part_[i].animation) SetNodeValue(part_[i].animation, nullptr);
}

// ---- The figure

bool AnimationManager::MakeEvaluator(const char* name, EvaluatorPair* pair) {
  // "/AnimNode/<name>": its "AnimEvaluator" and the "Animation" value it reads.
  VORN::NodeGroup* group = nullptr;
  if (graph_->AddNode(name, animGroup_, &group) != 1) return false;
  void* node = nullptr;
  // The instance is this function's to free until both nodes exist; after that ShutdownFigure
  // reaches it through the evaluator node.
  if (CreateDataInstance(nodeTemplate_, &node) <= 0) return false;
  VORN::Node* evaluator = nullptr;
  VORN::Node* animation = nullptr;
  if (graph_->CreateNode(group, "VornAnim::Evaluator_0", "AnimEvaluator", VORN::AssetName(), node, 24, 1,
                         VORN::kNodeEvaluator, nullptr, &evaluator) != 1 ||
      graph_->CreateNode(group, "VornAnim::Animation_0", "Animation", VORN::AssetName(), nullptr, 12, 1,
                         VORN::kNodeValue, nullptr, &animation) != 1) {
    // The node goes first, since it points at the instance freed next.
    if (evaluator) graph_->RemoveNode(evaluator);
    VornAnim::DestroyAndFree(node);
    return false;
  }
  // Time, pose and mirror are the same three nodes for all evaluators of the figure; the clip
  // connected below is the evaluator's own.
  VORN::NodeInput::Connect(VornAnim::GetExternalVariable(node, kTimeInput), timeNode_, animGroup_);
  VORN::NodeInput::Connect(VornAnim::GetExternalVariable(node, kPoseInput), poseNode_, animGroup_);
  VORN::NodeInput::Connect(VornAnim::GetExternalVariable(node, kMirrorInput), mirrorNode_, animGroup_);
  VORN::NodeInput::Connect(VornAnim::GetExternalVariable(node, kAnimationInput), animation, group);
  *pair = {nullptr, evaluator, animation};
  return true;
}

// Checks come first and return before any memory is taken; from the first LibraryBlock on, a
// failure is collected in one string and ends in ShutdownFigure. Returns an empty string on
// success.
std::string AnimationManager::BuildFigure(const void* skeletonBlock) {
  if (!graph_) return "the library has not started";
  // An existing figure is kept and the block passed in is not looked at.
  if (figureReady_) return "";
  if (std::string why = CheckGraphTypes(); !why.empty()) return why;
  VornAnim::SkeletonRecords r;
  const auto* block = static_cast<const VORN::EboFile*>(skeletonBlock);
  if (!block || !VORN::GetDataObjectManager()->IsRegistered(block)) return "skeleton block not registered";
  if (std::string why = VornAnim::FindSkeletonRecords(block, &r); !why.empty()) return why;
  const VornAnim::PoseLayout layout(r.layout);
  if (VornAnim::Skeleton(r.skeleton).BoneCount() != kPoseBones) return "not a 51-bone figure";
  if (layout.PoseVectors() != kFigurePoseVectors) return "the figure's pose does not hold 67 vectors";
  // The copy map must be the layout's.
  for (int v = 0; v < kFigurePoseVectors; ++v) {
    const Copy c = MapEntry(v);
    const VornAnim::BoneEntry e = layout.Bone(c.bone);
    // The layout counts in floats, four a vector: vector 42 must be bone 26's translation at float
    // 168. A translation also needs all bits of 0x70 set, a rotation bit 0x08.
    const bool ok = c.translation ? ((e.flags & 0x70) == 0x70 && e.translation == 4 * v)
                                  : ((e.flags & 0x08) && e.rotation == 4 * v);
    if (!ok) return "the figure's layout is not the pose-record map at vector " + std::to_string(v);
  }
  nodeTemplate_ = const_cast<VORN::EboFile*>(block)->FindExport(VORN::String(kNodeTemplate));
  if (!nodeTemplate_) return "no pose-animation node template";

  skeleton_ = r.skeleton;
  layout_ = r.layout;
  // The rest records are copied into the manager, whereas skeleton_ and layout_ keep pointing into
  // the block, which must stay registered while the figure lives.
  std::memcpy(rest_, r.rest, sizeof rest_);
  const uint32_t poseBytes = VornAnim::Pose::Bytes(layout);
  poseBytes_ = poseBytes;
  target_ = LibraryBlock(poseBytes, "Animation::TargetPose");
  restTarget_ = LibraryBlock(poseBytes, "Animation::RestPose");
  time_ = reinterpret_cast<float*>(LibraryBlock(16, "Animation::Time"));
  mirror_ = LibraryBlock(16, "Animation::Mirror");
  pairs_ = reinterpret_cast<EvaluatorPair*>(LibraryBlock(sizeof(EvaluatorPair) * (kEvaluatorPairs + 3), "Animation::Pairs"));
  matrices_ = LibraryBlock(kFigureMatricesBytes, "Animation::Matrices");
  std::string failure;
  // All the blocks are tried before this single test; ShutdownFigure gives back those that were
  // had.
  if (!target_ || !restTarget_ || !time_ || !mirror_ || !pairs_ || !matrices_) failure = "no memory for the figure";
  if (failure.empty()) {
    // Byte 12 of a pose's 16-byte head holds the layout's address as a 32-bit word; the vectors
    // start at byte 16.
    const uint32_t layoutWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(layout_));
    std::memcpy(target_ + 12, &layoutWord, 4);
    std::memcpy(restTarget_ + 12, &layoutWord, 4);
    VornAnim::FillRestPose(r, restTarget_);
    // The working pose starts at rest. Its head is left out of the copy, as its layout word is
    // already set.
    std::memcpy(target_ + 16, restTarget_ + 16, poseBytes - 16);
    // "/AnimNode": the shared pose, time and mirror, the pose's conversion
    // into the matrices object (its matrices 64 bytes in), the skeleton, and
    // the evaluators below.
    const auto value = [&](const char* type, const char* name, uint16_t size, uint16_t count, void* data,
                           VORN::Node** out) {
      return graph_->CreateNode(animGroup_, type, name, VORN::AssetName(), data, size, count, VORN::kNodeValue, nullptr,
                                out) == 1;
    };
    VORN::Node* unused = nullptr;
    if (graph_->AddNode("AnimNode", graph_->Root(), &animGroup_) != 1 ||
        !value("VornAnim::Pose_0", "Pose", 16, 1, target_, &poseNode_) ||
        !value("float", "Time", 4, 1, time_, &timeNode_) || !value("bool", "Mirror", 1, 1, mirror_, &mirrorNode_) ||
        !value("Missing typename function", "ToMatricesNode", 4, 1, target_, &unused) ||
        !value("KV::Math::Matrix44", "MatricesObject", 64, kPoseBones, matrices_ + 64, &unused) ||
        !value("VornAnim::Skeleton_0", "Skeleton", 64, 1, const_cast<uint8_t*>(r.skeleton), &unused))
      failure = "cannot make the figure's values";
  }
  for (int i = 0; failure.empty() && i < kEvaluatorPairs + 3; ++i) {
    char name[32];
    if (i < kEvaluatorPairs) {
      // The line break is part of the group's name.
      std::snprintf(name, sizeof name, "Eval%d\n", i);
    } else {
      // This order fixes part_: 0 is the face, 1 hand A and 2 hand B.
      static const char* const kParts[3] = {"secondaryevalf", "secondaryevalhl", "secondaryevalhr"};
      std::snprintf(name, sizeof name, "%s", kParts[i - kEvaluatorPairs]);
    }
    if (!MakeEvaluator(name, &pairs_[i])) {
      failure = std::string("cannot make evaluator ") + name;
      break;
    }
    // Counts finished evaluators only, so that ShutdownFigure does not touch the entry that
    // failed.
    ++evaluatorsMade_;
  }
  if (!failure.empty()) {
    // Back to a started library without a figure.
    ShutdownFigure();
    return failure;
  }
  // Chains the pairs for AcquireEvaluatorPair. The last one already has a null next from
  // MakeEvaluator, and the three part evaluators stay out of the list.
  for (int i = 0; i < kEvaluatorPairs - 1; ++i) pairs_[i].next = &pairs_[i + 1];
  freePairs_ = &pairs_[0];
  part_ = &pairs_[kEvaluatorPairs];
  figureReady_ = true;
  // The pose trees' nodes, slot sets and records, every record at rest, and
  // the trees evaluate through this figure.
  poseList_ = PoseList::Create(kPoseListSlotSets, kPoseListTreeNodes, kPoseListRecords);
  // Must be set before FillRecords: RestRecord works through g_poseOwner and would otherwise leave
  // the records unfilled.
  g_poseOwner = this;
  if (poseList_) poseList_->FillRecords(kPoseListRecords, RestRecord);
  PoseServices services;
  services.poseList = poseList_;
  services.acquireEvaluatorPair = AcquirePair;
  services.releaseEvaluatorPair = ReleasePair;
  services.evaluateBodyLeaf = BodyLeafService;
  services.evaluateFace = Face;
  services.evaluateHandA = HandA;
  services.evaluateHandB = HandB;
  services.copyRestFaceAndHands = RestFaceAndHands;
  SetPoseServices(&services);
  return "";
}

// ---- Evaluator pairs

EvaluatorPair* AnimationManager::AcquireEvaluatorPair(const void* animation) {
  // Pops the head of the free list; null means that all pairs are out or no figure exists. The
  // clip is set at once, so the pair is ready to evaluate.
  EvaluatorPair* pair = freePairs_;
  if (!pair) return nullptr;
  freePairs_ = pair->next;
  pair->next = nullptr;
  SetNodeValue(pair->animation, animation);
  return pair;
}

void AnimationManager::ReleaseEvaluatorPair(EvaluatorPair* pair) {
  // The range test keeps foreign pointers and the three part evaluators, which lie just behind the
  // pairs, out of the free list.
  if (!pair || !pairs_ || pair < pairs_ || pair >= pairs_ + kEvaluatorPairs) return;
  // A pair given back twice would close the list on itself.
  for (const EvaluatorPair* p = freePairs_; p; p = p->next)
    if (p == pair) return;
  // A free pair keeps no pointer to a clip whose block may be removed. It becomes the head of the
  // list and is the next one handed out.
  SetNodeValue(pair->animation, nullptr);
  pair->next = freePairs_;
  freePairs_ = pair;
}

int AnimationManager::FreePairs() const {
  int n = 0;
  for (const EvaluatorPair* p = freePairs_; p; p = p->next) ++n;
  return n;
}

// ---- Evaluation

void AnimationManager::FillGroupRest(int start) {
  const VectorRange range = GroupVectors(start);
  // A group's vectors are contiguous, 16 bytes each: group 41 copies vectors 57 to 61, 80 bytes.
  if (range.last >= range.first)
    std::memcpy(Vector(target_, range.first), Vector(restTarget_, range.first), 16u * (range.last - range.first + 1));
}

// Evaluates one group of bones and writes just those bones of the record; scales are not touched.
// The time reaches the node halved, so 30 goes in as 15. Group 41, for instance, ends up in the
// rotations of bones 41 to 45.
void AnimationManager::EvaluateGroup(VORN::Node* evaluator, float time, uint8_t mirror, PoseRecord* record,
                                     int start) {
  const VectorRange range = GroupVectors(start);
  if (!figureReady_ || !evaluator || !record || range.last < range.first) return;
  *time_ = time * 0.5f;
  *mirror_ = mirror;
  // The target pose is shared, so without this a vector the node does not write would still hold
  // the result of an earlier evaluation.
  FillGroupRest(start);
  if (void* node = NodeData(evaluator)) RunNode(node);
  for (int v = range.first; v <= range.last; ++v) {
    const Copy c = MapEntry(v);
    BoneRecord& b = record->bones[c.bone];
    if (c.translation) {
      // Three floats only: the record's fourth translation float keeps its value.
      std::memcpy(b.translation, Vector(target_, v), 12);
    } else {
      std::memcpy(b.rotation, Vector(target_, v), 16);
    }
  }
}

void AnimationManager::EvaluateBodyLeaf(EvaluatorPair* pair, const void* rootTrack, float heading, uint8_t mirror,
                                        float time, PoseRecord* record) {
  if (!pair || !record || !figureReady_) return;
  EvaluateGroup(pair->evaluator, time, mirror, record, 0);
  // Has to follow the group, whose copy would overwrite a root turned earlier. TurnBodyRoot gets
  // the caller's time, not the halved one.
  TurnBodyRoot(rootTrack, mirror != 0, time, heading, &record->bones[0]);
}

// Uses the evaluator reserved for this part, not one from the free list, so it works even when all
// pairs are out. The clip stays set until another replaces it or ClearPartAnimations runs.
void AnimationManager::EvaluateFace(const void* animation, float time, uint8_t mirror, PoseRecord* record) {
  if (!figureReady_) return;
  SetNodeValue(part_[0].animation, animation);
  EvaluateGroup(part_[0].evaluator, time, mirror, record, kFaceBones.first);
}

void AnimationManager::EvaluateHandA(const void* animation, float time, PoseRecord* record) {
  if (!figureReady_) return;
  SetNodeValue(part_[1].animation, animation);
  // Hand A is always evaluated unmirrored and hand B always mirrored; neither takes the flag from
  // its caller.
  EvaluateGroup(part_[1].evaluator, time, 0, record, kHandABones.first);
}

void AnimationManager::EvaluateHandB(const void* animation, float time, PoseRecord* record) {
  if (!figureReady_) return;
  SetNodeValue(part_[2].animation, animation);
  EvaluateGroup(part_[2].evaluator, time, 1, record, kHandBBones.first);
}

void AnimationManager::CopyRestFaceAndHands(PoseRecord* record) const {
  // Runs from the first face bone to the end of the record. Body bones and the scales are left as
  // they are.
  for (int i = kFaceBones.first; i < kPoseBones; ++i) {
    std::memcpy(record->bones[i].rotation, rest_[i].rotation, 16);
    std::memcpy(record->bones[i].translation, rest_[i].translation, 16);
  }
}

// Puts the whole record at rest, scales included, so that a fresh record has no undefined field.
void AnimationManager::ResetBoneRecords(PoseRecord* record) const {
  for (int i = 0; i < kPoseBones; ++i) {
    BoneRecord& b = record->bones[i];
    for (float& s : b.scale) s = 1.0f;
    std::memcpy(b.rotation, rest_[i].rotation, 16);
    std::memcpy(b.translation, rest_[i].translation, 16);
  }
}

// Finds a clip and its root track by exact name; what is missing stays null, with no default put
// in its place. The two are looked for separately and may come from different blocks.
AnimationHandle AnimationManager::FindAnimation(const char* name) const {
  AnimationHandle h;
  if (!name) return h;
  const VORN::String animation(name);
  const VORN::String track((std::string(name) + ".root").c_str());
  for (const Holder& b : blocks_) {
    if (!b.block) continue;
    auto* block = static_cast<VORN::EboFile*>(b.block);
    if (!h.animation) h.animation = block->FindExport(animation);
    if (h.rootTrack) continue;
    // The root queries read the track directly: it is checked here.
    if (const void* t = block->FindExport(track)) {
      VornAnim::RecordBytes r;
      const char* why = VornAnim::LocateRecord(t, &r) ? VornAnim::CheckRootAnim(r) : "in no registered block";
      if (why) {
        // A track that fails the check is logged and passed over, and the search goes on in the
        // later slots.
        VornAnim::LogChannelFailure("FindAnimation", why);
      } else {
        h.rootTrack = t;
      }
    }
  }
  return h;
}

// The index holds raw pointers into the blocks, so each change of the slots drops it and the next
// FindExport builds it anew.
void AnimationManager::DropExportIndex() {
  // Its memory goes with it: the heap holds nothing of the manager's
  // between a shutdown and the next start.
  std::unordered_map<std::string, const void*>().swap(exports_);
  exportsIndexed_ = false;
}

const void* AnimationManager::FindExport(const std::string& name) const {
  if (!exportsIndexed_) {
    exports_.clear();
    for (const Holder& b : blocks_) {
      if (!b.block) continue;
      const auto* file = static_cast<const VORN::EboFile*>(b.block);
      for (uint32_t i = 0; i < file->exportCount; ++i) {
        const char* text = nullptr;
        void* object = nullptr;
        // emplace keeps an entry that is already there, so the lowest slot wins when two blocks
        // export the same name.
        if (file->GetExport(i, &text, nullptr, &object) == 1 && text) exports_.emplace(text, object);
      }
    }
    exportsIndexed_ = true;
  }
  const auto it = exports_.find(name);
  return it == exports_.end() ? nullptr : it->second;
}

// With a prefix the exact object is returned, or null. Without one a missing name falls back to a
// default: a missing "X.root" gives "AAAAAA.root", any other "AAAAAA". The result is still null
// when the default is missing too.
const void* AnimationManager::FindDataObject(const char* prefix, const char* name) const {
  if (!name) return nullptr;
  const auto find = [this](const std::string& full) { return FindExport(full); };
  if (prefix) return find(std::string(prefix) + "." + name);
  if (const void* o = find(name)) return o;
  return find(std::strstr(name, ".root") ? "AAAAAA.root" : "AAAAAA");
}

// Unlike FindAnimation this goes through FindDataObject, so an unknown name yields the default
// clip and the default track.
AnimationHandle AnimationManager::FindAnimationPair(const char* name) const {
  AnimationHandle h;
  if (!name) return h;
  h.animation = FindDataObject(nullptr, name);
  // Hand and face clips return without a track; the look-up below would otherwise give them the
  // default one.
  if (std::strncmp(name, "HAND", 4) == 0 || std::strncmp(name, "FACE", 4) == 0) return h;
  const void* t = FindDataObject(nullptr, (std::string(name) + ".root").c_str());
  if (!t) return h;
  // The root queries read the track directly: it is checked here.
  VornAnim::RecordBytes r;
  const char* why = VornAnim::LocateRecord(t, &r) ? VornAnim::CheckRootAnim(r) : "in no registered block";
  if (why) {
    VornAnim::LogChannelFailure("FindAnimationPair", why);
  } else {
    h.rootTrack = t;
  }
  return h;
}

// ---- Matrices

void AnimationManager::ComputeBoneMatrices(const PoseRecord* records, float* out, int nAnimated, int nTotal) const {
  // The record and rest_ have kPoseBones entries, so a larger total is cut down to that.
  Animation::ComputeBoneMatrices(skeleton_, rest_, records->bones, out, nAnimated, std::min(nTotal, kPoseBones));
}

void AnimationManager::ComputeBodyMatrices(const PoseRecord* records, const float* position, float* out) const {
  Animation::ComputeBodyMatrices(skeleton_, records->bones, position, out);
}

int AnimationManager::ComputeBodyPalette(const PoseRecord* records, const float* position, float* out) const {
  ComputeBodyMatrices(records, position, out);
  return kBodyBoneCount;
}

// ---- The corner flag

std::string AnimationManager::BuildFlag(const void* flagSkeletonBlock) {
  // The look-up has no prefix, so a missing "Flag" clip falls back to the default one.
  return BuildFlag(flagSkeletonBlock, FindDataObject(nullptr, "Flag"));
}

// An earlier flag is taken down before anything is checked, so a failed call leaves no flag at
// all.
std::string AnimationManager::BuildFlag(const void* flagSkeletonBlock, const void* animation) {
  if (!graph_) return "the library has not started";
  ShutdownFlag();
  if (std::string why = CheckGraphTypes(); !why.empty()) return why;
  const auto* block = static_cast<const VORN::EboFile*>(flagSkeletonBlock);
  if (!block || !VORN::GetDataObjectManager()->IsRegistered(block)) return "flag block not registered";
  VornAnim::SkeletonRecords r;
  if (std::string why = VornAnim::FindSkeletonRecords(block, &r, kFlagSkeleton); !why.empty()) return why;
  if (VornAnim::Skeleton(r.skeleton).BoneCount() != kFlagBones) return "not a 14-bone flag";
  const void* objectInfo = const_cast<VORN::EboFile*>(block)->FindExport(VORN::String(kFlagNodeTemplate));
  void* node = nullptr;
  if (CreateDataInstance(objectInfo, &node) <= 0) return "no flag evaluator";
  const uint32_t poseBytes = VornAnim::Pose::Bytes(VornAnim::PoseLayout(r.layout));
  // From here on the instance belongs to flag_, and ShutdownFlag frees it on the failure paths
  // below.
  flag_.node = node;
  flag_.pose = LibraryBlock(poseBytes, "Animation::FlagPose");
  flag_.poseBytes = poseBytes;
  flag_.time = reinterpret_cast<float*>(LibraryBlock(16, "Animation::FlagTime"));
  flag_.matrices = LibraryBlock(kFlagMatricesBytes, "Animation::FlagMatrices");
  flag_.skeleton = r.skeleton;
  flag_.layout = r.layout;
  if (!flag_.pose || !flag_.time || !flag_.matrices) {
    ShutdownFlag();
    return "no memory for the flag";
  }
  const uint32_t layoutWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.layout));
  std::memcpy(flag_.pose + 12, &layoutWord, 4);
  VornAnim::FillRestPose(r, flag_.pose);

  // "/Flag/flageval" and its nodes.
  VORN::NodeGroup* evalGroup = nullptr;
  VORN::Node* poseNode = nullptr;
  VORN::Node* timeNode = nullptr;
  VORN::Node* animationNode = nullptr;
  // Makes a node in the evaluator's group and returns it, or null, so that the calls below can be
  // chained with &&.
  const auto value = [&](const char* type, const char* name, uint16_t size, uint16_t count, const void* data,
                         int state = VORN::kNodeValue) {
    VORN::Node* n = nullptr;
    if (graph_->CreateNode(evalGroup, type, name, VORN::AssetName(), const_cast<void*>(data), size, count, state,
                           nullptr, &n) != 1)
      return static_cast<VORN::Node*>(nullptr);
    return n;
  };
  bool ok = graph_->AddNode("Flag", graph_->Root(), &flag_.group) == 1 &&
            graph_->AddNode("flageval", flag_.group, &evalGroup) == 1;
  if (ok) {
    poseNode = value("VornAnim::Pose_0", "FlagPose", 16, 1, flag_.pose);
    timeNode = value("float", "FlagTime", 4, 1, flag_.time);
    animationNode = value("VornAnim::Animation_0", "Flag", 12, 1, animation);
    ok = poseNode && timeNode && animationNode &&
         value("VornAnim::Skeleton_0", "FlagSkeleton", 64, 1, r.skeleton) &&
         value("KV::Math::Matrix44", "FlagMatricesObject", 64, kFlagBones, flag_.matrices + 64) &&
         value("Missing typename function", "ToMatricesNode", 4, 1, flag_.pose);
    flag_.evaluator = ok ? value("VornAnim::Evaluator_0", "FlagAnimEvaluator", 24, 1, node, VORN::kNodeEvaluator)
                         : nullptr;
    ok = flag_.evaluator != nullptr;
  }
  if (!ok) {
    ShutdownFlag();
    return "cannot make the flag's nodes";
  }
  // Not mirrored: the mirror input stays unconnected.
  VORN::NodeInput::Connect(VornAnim::GetExternalVariable(node, kTimeInput), timeNode, evalGroup);
  VORN::NodeInput::Connect(VornAnim::GetExternalVariable(node, kPoseInput), poseNode, evalGroup);
  VORN::NodeInput::Connect(VornAnim::GetExternalVariable(node, kAnimationInput), animationNode, evalGroup);
  return "";
}

// The frame goes to the node as given, not halved as in EvaluateGroup. Without a flag the output
// is 14 identity matrices, so the caller has valid data either way.
void AnimationManager::ComputeFlagMatrices(float frame, float* out) {
  if (!flag_.node) {
    for (int i = 0; i < kFlagBones; ++i) VornAnim::SetIdentity(&out[16 * i]);
    return;
  }
  *flag_.time = frame;
  RunNode(flag_.node);
  VornAnim::Sqt sqt[kFlagBones];
  BoneRecord records[kFlagBones];
  for (int i = 0; i < kFlagBones; ++i) {
    // The flag has no fixed map like MapEntry; its layout tells where each bone's values lie in
    // the pose.
    sqt[i] = VornAnim::GetBoneSqt(VornAnim::PoseLayout(flag_.layout), i,
                                  reinterpret_cast<const float*>(flag_.pose + 16));
    std::memcpy(records[i].rotation, sqt[i].rotation, 16);
    std::memcpy(records[i].translation, sqt[i].translation, 16);
  }
  // Into the matrices object, which the renderers may read, then out.
  auto* matrices = reinterpret_cast<float*>(flag_.matrices + 64);
  // Each of the 14 bones has a record, so no rest pose is passed.
  Animation::ComputeBoneMatrices(flag_.skeleton, nullptr, records, matrices, kFlagBones, kFlagBones);
  std::memcpy(out, matrices, 64u * kFlagBones);
}

// ---- The process-wide manager and buffers

AnimationManager* GetAnimationManager() { return g_manager; }

// Creates the manager on the first call and returns the same one afterwards; null when the heap
// has no memory. The library is not started here.
AnimationManager* CreateAnimationManager() {
  if (!g_manager) {
    void* memory = MEM_alloc("Animation::Manager", sizeof(AnimationManager), 0);
    if (memory) g_manager = new (memory) AnimationManager();
  }
  return g_manager;
}

void DestroyManager() {
  if (!g_manager) return;
  // The object was built with placement new, so its destructor is called by hand before the memory
  // goes back. It shuts the graph down if that has not happened yet.
  g_manager->~AnimationManager();
  MEM_free(g_manager);
  g_manager = nullptr;
}

AnimationHandle FindAnimation(const char* name) {
  return g_manager ? g_manager->FindAnimation(name) : AnimationHandle();
}

const void* FindDataObject(const char* prefix, const char* name) {
  return g_manager ? g_manager->FindDataObject(prefix, name) : nullptr;
}

AnimationHandle FindAnimationPair(const char* name) {
  return g_manager ? g_manager->FindAnimationPair(name) : AnimationHandle();
}

// Part 1 is the body and part 2 the face; any other number gives the hand clip. The weight is 1
// even when the clip is not found.
AnimationHandle GetDefaultAnimation(int part, float* weight) {
  if (weight) *weight = 1.0f;
  if (part == 1) return FindAnimation("AAAAAA");
  AnimationHandle h = FindAnimation(part == 2 ? "FACEDFLT" : "HANDFTL");
  // Only the body's default keeps a root track.
  h.rootTrack = nullptr;
  return h;
}

// Allocates whichever buffer is missing, so a repeated call is harmless and one after a failure
// tries again.
void InitPoseBuffers() {
  if (!g_skinBuffer) g_skinBuffer = MEM_alloc("Animation::SkinBuffer", kSkinBufferBytes, 0);
  if (!g_poseBuffer) g_poseBuffer = MEM_alloc("Animation::PoseBuffer", kPoseBufferBytes, 0);
}

void FreePoseBuffers() {
  if (g_skinBuffer) MEM_free(g_skinBuffer);
  if (g_poseBuffer) MEM_free(g_poseBuffer);
  g_skinBuffer = g_poseBuffer = nullptr;
}

// Null before InitPoseBuffers, after FreePoseBuffers or when the allocation failed.
void* GetPoseBuffer() { return g_poseBuffer; }
void* GetSkinBuffer() { return g_skinBuffer; }

}  // namespace Animation
