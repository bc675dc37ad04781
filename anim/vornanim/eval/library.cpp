/*
 * Keeps a table of evaluator plug-ins and runs several of them over animation nodes held as raw
 * bytes with 32-bit address words. Start-up fills the table from the static plug-in records and
 * publishes them to the type database. A node carries its evaluate operation in one of its words,
 * which SwitchPluginIfNeeded rewrites when the animation type changes. The evaluate operations
 * here fetch inputs by position, have Bound vet the records behind them, then hand over to the
 * pose and matrix routines. The verdict sits in the node just past its inputs, so the input count
 * must be set before an evaluation.
 */
#include "anim/vornanim/eval/library.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "anim/vornanim/channels.h"
#include "anim/vornanim/checks.h"
#include "anim/vornanim/eval/bonemath.h"
#include "anim/vornanim/eval/records.h"
#include "anim/vornanim/eval/templates.h"
#include "vorn/data/alloc.h"
#include "vorn/data/dataobjects.h"

namespace VornAnim {

namespace {

constexpr char kTag[] = "VornAnim::Library";
constexpr char kPluginType[] = "VornAnim::EvalPlugin_0";

// Null means that the next GetLibraryContext call creates a context; ShutdownLibrary puts it back
// to null.
LibraryContext* g_context = nullptr;

// Fields are copied with memcpy, so the address needs no alignment and no uint32_t object has to
// live there.
uint32_t Word(const uint8_t* at) {
  uint32_t w;
  std::memcpy(&w, at, 4);
  return w;
}
void PutWord(uint8_t* at, uint32_t w) { std::memcpy(at, &w, 4); }
uint8_t* Bytes(void* node) { return static_cast<uint8_t*>(node); }
uint32_t Flags(void* node) { return Word(Bytes(node) + kNodeFlagsAt); }
void SetFlags(void* node, uint32_t f) { PutWord(Bytes(node) + kNodeFlagsAt, f); }

// An operation is kept as the low 32 bits of its address, so FnOf gives back a callable pointer
// only where the code lies below 4 GiB.
template <typename Fn>
uint32_t FnWord(Fn fn) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn));
}
template <typename Fn>
Fn FnOf(uint32_t w) {
  return reinterpret_cast<Fn>(static_cast<uintptr_t>(w));
}

void NothingHandler(void*) {}

// The type handler that detaches a node: every input connects to nothing.
void DetachNode(void* node) {
  // The count comes from the node itself and must be set before the handler runs; a count of zero
  // makes the loop do nothing.
  const int32_t n = static_cast<int32_t>(Word(Bytes(node) + kNodeInputCountAt));
  for (int32_t i = 0; i < n; ++i) VORN::NodeInput::Connect(GetExternalVariable(node, i), nullptr);
}

VORN::NodeInput* AccessorFn(void* record, int32_t index) { return GetExternalVariable(record, index); }

// What a node checked last: the records it was bound to and the verdict.
struct BindState {
  // The three records are compared by address, so one edited in place keeps its old verdict until
  // ForgetBound is called.
  const void* a;
  const void* b;
  const void* c;
  bool usable;
};

// Rounds up to a multiple of 8 to align the pointers in BindState: 5 inputs end at 24 + 100 = 124,
// so the state starts at 128, while 8 inputs end at 184, which is kept as it is.
uint32_t StateAt(int32_t inputs) { return (kNodeInputsAt + 20u * static_cast<uint32_t>(inputs) + 7u) & ~7u; }
BindState* StateOf(void* node) {
  const int32_t n = static_cast<int32_t>(Word(Bytes(node) + kNodeInputCountAt));
  return reinterpret_cast<BindState*>(Bytes(node) + StateAt(n));
}

// The bytes a data record may use: to the end of its registered block.
bool Locate(const void* record, RecordBytes* out) {
  VORN::DataObjectManager* manager = VORN::GetDataObjectManager();
  const uint8_t* begin = nullptr;
  uint32_t size = 0;
  // On failure out is left unwritten, so callers must test the result before using it.
  if (!record || !manager || !manager->BlockHolding(record, &begin, &size)) return false;
  // The size counts from the record, not from the start of the block: a record 48 bytes into a
  // 256-byte block may use 208 bytes.
  const auto* r = static_cast<const uint8_t*>(record);
  *out = {r, static_cast<uint32_t>(begin + size - r), begin, begin + size};
  return true;
}

// Runs check() when the bound records differ from the last ones.
template <typename Check>
bool Bound(void* node, const char* what, const void* a, const void* b, const void* c, Check check) {
  BindState* s = StateOf(node);
  // The same three addresses give the stored verdict at once, so a node with a bad record is
  // refused at each evaluation without checking or logging again.
  if (s->a == a && s->b == b && s->c == c) return s->usable;
  *s = {a, b, c, false};
  // The new key is already stored with a false verdict at this point, so the failure is logged
  // once for this set of records.
  const char* why = check();
  if (why) LogChannelFailure(what, why);
  s->usable = why == nullptr;
  return s->usable;
}

const char* CheckRecord(const void* record, const char* (*check)(const RecordBytes&)) {
  // The block lookup comes first because the check needs the end of the block to judge the
  // record's tables.
  RecordBytes r;
  if (!Locate(record, &r)) return "record in no data block";
  return check(r);
}

int32_t ReadInt(const void* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A pose's layout checked on its own terms.
const char* CheckPose(Pose pose, uint32_t bones) {
  // This vets the layout record that the pose points at. The size of the pose's own float storage
  // is not measured here; CheckBonePosNode does that for its inner pose.
  RecordBytes r;
  const void* layout = pose.Layout().p;
  if (!Locate(layout, &r)) return "pose layout in no data block";
  return CheckPoseLayout(r, bones);
}

const char* CheckMask(const void* mask, PoseLayout layout) {
  // A null result means no failure, so a missing mask passes.
  if (!mask) return nullptr;
  RecordBytes r;
  if (!Locate(mask, &r)) return "mask in no data block";
  return CheckMaskForLayout(r, layout);
}

}  // namespace

void EvalInitNothing(const void*, void*) {}
void EvalReleaseNothing(void*) {}

LibraryContext* GetLibraryContext() {
  // A failed allocation leaves the pointer null, so a later call tries again.
  if (!g_context) {
    void* memory = VornCore::Alloc(sizeof(LibraryContext), 16, kTag, 0);
    if (memory) g_context = new (memory) LibraryContext();
  }
  return g_context;
}

int StartLibrary(LibraryContext* context, const StartParameters& parameters, VORN::TypeDatabase* database) {
  // A null context or a negative extra capacity is refused with 0, before anything is allocated.
  if (!context || parameters.extraCapacity < 0) return 0;
  const int32_t capacity = parameters.extraCapacity + kBaseRegistryCapacity;
  void* registry = VornCore::Alloc(sizeof(PluginRegistry), 16, kTag, 0);
  void* table = VornCore::Alloc(static_cast<uint32_t>(sizeof(EvalPlugin*)) * static_cast<uint32_t>(capacity), 16,
                                kTag, 0);
  // Both allocations are made before the test, so this one branch gives back whichever succeeded
  // and leaves the context's registry pointer as it was.
  if (!registry || !table) {
    VornCore::Free(registry, sizeof(PluginRegistry));
    VornCore::Free(table, static_cast<uint32_t>(sizeof(EvalPlugin*)) * static_cast<uint32_t>(capacity));
    return VORN::kStatusOutOfMemory;
  }
  // The table's slots hold nothing yet; the count of 0 keeps the searches away from them.
  context->registry = new (registry) PluginRegistry{static_cast<const EvalPlugin**>(table), 0, capacity};
  if (database)
    database->BindSymbol(VORN::String("ptr"), VORN::AssetName("VornAnim::Evaluator::GetExternalVariable"),
                         reinterpret_cast<const void*>(&AccessorFn));
  // The static records are stored last plug-in first.
  const EvalPlugin* plugins = StaticEvalPlugins();
  // Counting down registers the final static record first, so the registry ends up in the reverse
  // of the storage order.
  for (int i = kStaticEvalPlugins - 1; i >= 0; --i) RegisterPlugin(context, &plugins[i], database);
  // This has to follow the registrations, because it walks the registry they filled.
  if (database) InstallTypeHandlers(context->registry, database);
  return 1;
}

int RegisterPlugin(LibraryContext* context, const EvalPlugin* plugin, VORN::TypeDatabase* database) {
  PluginRegistry* r = context ? context->registry : nullptr;
  if (!r || !plugin) return 0;
  // Names are unique in the table: a match swaps the pointer in place, so the count and the slot
  // order stay the same, and the database symbols are not bound again.
  for (int32_t i = 0; i < r->count; ++i)
    if (r->table[i]->name == plugin->name) {
      r->table[i] = plugin;
      return 1;
    }
  // This test follows the name search, so a full registry still accepts a replacement.
  if (r->count >= r->capacity) return kStatusRegistryFull;
  r->table[r->count++] = plugin;
  if (database) {
    database->BindSymbol(VORN::String(kPluginType), VORN::AssetName(plugin->name.Text()), plugin);
    char name[300];
    // The buffer bounds the symbol name at 299 characters, and a plug-in name without text gives
    // plain "_Evaluate".
    std::snprintf(name, sizeof name, "%s_Evaluate", plugin->name.Text() ? plugin->name.Text() : "");
    database->BindSymbol(VORN::String("ptr"), VORN::AssetName(name), reinterpret_cast<const void*>(plugin->evaluate));
  }
  return 1;
}

// A linear search by text; null stands both for an unknown type name and for a context whose
// registry has not been started.
const EvalPlugin* FindPlugin(const LibraryContext* context, const char* typeName) {
  const PluginRegistry* r = context ? context->registry : nullptr;
  if (!r) return nullptr;
  for (int32_t i = 0; i < r->count; ++i)
    if (VORN::String::Equals(r->table[i]->name, typeName)) return r->table[i];
  return nullptr;
}

void InstallTypeHandlers(const PluginRegistry* registry, VORN::TypeDatabase* database) {
  if (!registry || !database) return;
  // Types that the database does not hold are skipped, so a database with just some of the plug-in
  // types is accepted.
  for (int32_t i = 0; i < registry->count; ++i)
    if (database->FindType(registry->table[i]->name))
      database->SetTypeHandlers(registry->table[i]->name, NothingHandler, DetachNode);
  const VORN::String cache("VornAnim::SkelAnimCacheEval_0");
  if (database->FindType(cache)) database->SetTypeHandlers(cache, NothingHandler, DetachNode);
}

void ShutdownLibrary(LibraryContext* context) {
  if (!context) return;
  // The table goes before the registry, since its address and capacity are read from there. The
  // sizes repeat those used in StartLibrary. The plug-in records are not freed, because the table
  // merely points at them.
  if (PluginRegistry* r = context->registry) {
    VornCore::Free(r->table, static_cast<uint32_t>(sizeof(EvalPlugin*)) * static_cast<uint32_t>(r->capacity));
    r->~PluginRegistry();
    VornCore::Free(r, sizeof(PluginRegistry));
  }
  context->~LibraryContext();
  VornCore::Free(context, sizeof(LibraryContext));
  // Shutting down a context other than the shared one leaves the shared pointer in place.
  if (context == g_context) g_context = nullptr;
}

// Pure address arithmetic with no range test: input 3 lies at 24 + 60 = 84. Callers keep i below
// the node's input count, or go through InputValue.
VORN::NodeInput* GetExternalVariable(void* node, int32_t i) {
  return reinterpret_cast<VORN::NodeInput*>(Bytes(node) + kNodeInputsAt + 20 * i);
}

void* InputValue(void* node, int32_t i) {
  const int32_t n = static_cast<int32_t>(Word(Bytes(node) + kNodeInputCountAt));
  // An index past the node's inputs reads as not connected, so a node built with fewer inputs
  // simply lacks the optional ones.
  if (i < 0 || i >= n) return nullptr;
  return GetExternalVariable(node, i)->Data();
}

// With 8-byte pointers BindState takes 32 bytes, so a node with 5 inputs needs 128 + 32 = 160.
uint32_t EvalNodeBytes(int32_t inputs) { return StateAt(inputs) + static_cast<uint32_t>(sizeof(BindState)); }

// Adapts a plain function and its context pointer to the template Bound, which stays private to
// this namespace.
bool CheckBound(void* node, const char* what, const void* a, const void* b, const void* c, BoundCheck check,
                const void* context) {
  return Bound(node, what, a, b, c, [&] { return check(context); });
}

// Uses the node's own address as all three records. That differs from any data record bound to it,
// so the next Bound call runs its check.
void ForgetBound(void* node) { *StateOf(node) = {node, node, node, false}; }

bool LocateRecord(const void* record, RecordBytes* out) { return Locate(record, out); }

const char* CheckPoseRecord(const void* pose, uint32_t bones) {
  return CheckPose(Pose(const_cast<void*>(pose)), bones);
}

const char* CheckMaskRecord(const void* mask, const void* layout) { return CheckMask(mask, PoseLayout(layout)); }

bool SwitchPluginIfNeeded(void* node, const void* previous, const void* animation) {
  // The in-progress flag ends the recursion: the plug-in evaluated below may call this function
  // again for the same node, and then gets false and does its work.
  if (animation == previous || (Flags(node) & kNodeInProgress)) return false;
  // With no animation there is nothing to evaluate, so the caller is told to return.
  if (!animation) return true;
  // The first word of an animation is its type, compared below with the names in the node's
  // binding list.
  const uint32_t type = Word(static_cast<const uint8_t*>(animation));
  auto* record = const_cast<uint8_t*>(detail::Address(Word(Bytes(node) + kNodeTypeRecordAt)));
  if (!record) return true;
  uint32_t found = 0xFFFFFFFF;
  for (uint32_t i = 0, n = BindingCount(record); i < n; ++i)
    if (BindingName(record, i) == type) {
      found = i;
      break;
    }
  // An animation type the node has no plug-in for evaluates nothing.
  if (found == 0xFFFFFFFF) return true;
  // The entry is fetched before the move, because afterwards the index found may name a different
  // binding.
  const uint8_t* entry = detail::Address(BindingEntry(record, found));
  // Reorders the list in the type record itself, so the next search for this type ends at the
  // first binding.
  MoveBindingToFront(record, found);
  if (!entry) return true;
  const auto* plugin = reinterpret_cast<const EvalPlugin*>(detail::Address(Word(entry)));
  if (!plugin) return true;
  // The init data starts right after the descriptor word.
  const void* initData = entry + 4;
  // A new animation of the same type keeps the bound plug-in: its state is initialised afresh and
  // false lets the caller carry on with the evaluation.
  if ((Flags(node) & kNodePluginBound) && previous && Word(static_cast<const uint8_t*>(previous)) == type) {
    if (plugin->init) plugin->init(initData, node);
    return false;
  }
  // For another type the order matters: the new operation is stored and the state initialised
  // before the node is marked in progress and evaluated. The caller then gets true, since its own
  // evaluation would run the wrong plug-in over that state.
  PutWord(Bytes(node) + kNodeEvaluateAt, FnWord(plugin->evaluate));
  if (plugin->init) plugin->init(initData, node);
  SetFlags(node, Flags(node) | kNodeInProgress | kNodePluginBound);
  if (plugin->evaluate) plugin->evaluate(node);
  // Only the progress bit is cleared; the bound bit stays, so a later animation of the same type
  // takes the shorter path above.
  SetFlags(node, Flags(node) & ~kNodeInProgress);
  return true;
}

// ---- Plug-in 1: pose, poseMatrices, skeleton, poseTransformMode, boneMask
void PoseToMatricesEvaluate(void* node) {
  void* pose = InputValue(node, 0);
  auto* matrices = static_cast<float*>(InputValue(node, 1));
  const void* skeleton = InputValue(node, 2);
  const void* mode = InputValue(node, 3);
  const void* mask = InputValue(node, 4);
  // Mode and mask are optional: a missing mode counts as 0 and a missing mask is passed on as
  // null.
  if (!pose || !matrices || !skeleton) return;
  const Pose p(pose);
  if (!Bound(node, "PoseToMatrices", p.Layout().p, skeleton, mask, [&]() -> const char* {
        // The skeleton is vetted first, because its bone count is what the pose layout is then
        // held to. The mask comes last, as its check walks the layout.
        if (const char* why = CheckRecord(skeleton, CheckSkeleton)) return why;
        if (const char* why = CheckPose(p, Skeleton(skeleton).BoneCount())) return why;
        return CheckMask(mask, p.Layout());
      }))
    return;
  PoseToMatrices(p, Skeleton(skeleton), mode ? ReadInt(mode) : 0, static_cast<const uint8_t*>(mask), matrices);
}

// ---- Plug-in 2: poseMatrices, skeleton, matrixTransformMode, boneMask
void SkelMatricesEvaluate(void* node) {
  auto* matrices = static_cast<float*>(InputValue(node, 0));
  const void* skeleton = InputValue(node, 1);
  const void* mode = InputValue(node, 2);
  const void* mask = InputValue(node, 3);
  // The mode is required here, unlike in PoseToMatricesEvaluate.
  if (!matrices || !skeleton || !mode) return;
  if (!Bound(node, "SkelMatrices", skeleton, mask, nullptr, [&]() -> const char* {
        if (const char* why = CheckRecord(skeleton, CheckSkeleton)) return why;
        if (!mask) return nullptr;
        RecordBytes r;
        if (!Locate(mask, &r)) return "mask in no data block";
        // There is no pose layout to hold the mask against, so just its run of bones is compared
        // with the skeleton.
        return CheckMaskForSkeleton(r, Skeleton(skeleton).BoneCount());
      }))
    return;
  SkelMatrices(matrices, Skeleton(skeleton), ReadInt(mode), static_cast<const uint8_t*>(mask));
}

namespace {

// count, sources, weights, pose, boneMask: the shared part of both blends.
template <typename SourceAt>
void Blend(void* node, const char* what, SourceAt sourceAt) {
  const void* count = InputValue(node, 0);
  const void* sources = InputValue(node, 1);
  const auto* weights = static_cast<const float*>(InputValue(node, 2));
  void* out = InputValue(node, 3);
  const void* mask = InputValue(node, 4);
  if (!count || !out) return;
  uint16_t n;
  std::memcpy(&n, count, 2);
  // Sources and weights may be missing when the count is zero; the blend then still runs, with no
  // sources.
  if (n && (!sources || !weights)) return;
  const Pose po(out);
  if (!Bound(node, what, po.Layout().p, mask, nullptr, [&]() -> const char* {
        // No skeleton is connected, so the layout is checked against the bone count its own runs
        // add up to.
        if (const char* why = CheckPose(po, kAnyBoneCount)) return why;
        return CheckMask(mask, po.Layout());
      }))
    return;
  // Without a connected mask the layout's default is needed; when that is missing too, the output
  // pose is left untouched.
  if (!mask && !po.Layout().DefaultMask()) return;
  BlendPosesFrom(
      n, [&](int i) { return sourceAt(static_cast<const uint8_t*>(sources), i); }, weights, po,
      static_cast<const uint8_t*>(mask));
}

}  // namespace

// ---- Plug-in 4: numPoses, blendPoses, blendWeights, pose, boneMask
void BlendPosesEvaluate(void* node) {
  Blend(node, "BlendPoses", [](const uint8_t* array, int i) { return PoseAt(array, i); });
}

// ---- Plug-in 12: numAnims, blendAnims, blendWeights, pose, boneMask
void BlendAnimsEvaluate(void* node) {
  Blend(node, "BlendAnims", [](const uint8_t* array, int i) {
    // The sources are 32-bit node addresses, 4 bytes apart. Fetching one runs that node's evaluate
    // operation first, so the pose read from its input 1 is up to date; a null address gives a
    // null pose.
    void* source = const_cast<uint8_t*>(detail::Address(Word(array + 4 * i)));
    if (!source) return Pose(nullptr);
    if (auto fn = FnOf<EvalEvaluateFn>(Word(Bytes(source) + kNodeEvaluateAt))) fn(source);
    return Pose(InputValue(source, 1));
  });
}

}  // namespace VornAnim

// ---- Plug-in 5: skeleton, animation, refTime, time, query, boneSqts,
// relative, mirror
namespace VornAnim {

namespace {

// With 8 inputs this is 24 + 160 + 32 = 216, which holds when BindState takes 32 bytes, as it does
// with 8-byte pointers.
static_assert(kBonePosAnimEvalAt == kNodeInputsAt + 20 * kBonePosInputs + sizeof(BindState),
              "the inner node slots follow the check state");

// These offsets follow the four child words, which end at 232. The inverse fills 256 to 319 as 16
// floats, which completes the 320-byte node.
constexpr uint32_t kRefTimeCopyAt = 232;
constexpr uint32_t kModeOneAt = 236;
constexpr uint32_t kLastQueryAt = 240;
constexpr uint32_t kLastAnimationAt = 244;
constexpr uint32_t kLastRefTimeAt = 248;
constexpr uint32_t kRefFlagsAt = 252;
constexpr uint32_t kInverseAt = 256;
static_assert(kInverseAt + 64 == kBonePosNodeBytes);
constexpr uint32_t kRefDone = 1;
constexpr uint32_t kRefMirrored = 2;

uint8_t* Child(void* node, uint32_t at) { return const_cast<uint8_t*>(detail::Address(Word(Bytes(node) + at))); }

// The instance size a child's template (word 1) gives, 0 when the template
// is in no data block or fails its check.
uint32_t ChildSize(const uint8_t* child) {
  const void* objectInfo = detail::Address(Word(child + 4));
  RecordBytes r;
  // Zero makes the size comparisons in CheckBonePosNode fail, so an unusable template counts as
  // too small.
  if (!objectInfo || !Locate(objectInfo, &r) || CheckTemplate(r)) return 0;
  const InstanceSize s = GetInstanceSize(objectInfo);
  return s.hasLayout ? s.size : 0;
}

uint32_t AddressWord(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

int32_t InputCount(const uint8_t* node) { return static_cast<int32_t>(Word(node + kNodeInputCountAt)); }

// A query held in a data block keeps its bone list inside that block; one
// in the game's memory is the game's to size.
const char* CheckQuery(const BonePosQuery* query) {
  RecordBytes r;
  if (!Locate(query, &r)) return nullptr;
  if (r.size < sizeof(BonePosQuery)) return "query shorter than its record";
  const auto* bones = reinterpret_cast<const uint8_t*>(query->bones.get());
  // The list takes 2 bytes a bone, so 10 bones need 20 bytes before the block's end. A count of
  // zero needs no list at all.
  if (query->count && (!bones || bones < r.blockBegin || bones > r.blockEnd ||
                       static_cast<size_t>(r.blockEnd - bones) < 2u * query->count))
    return "query bones outside the block";
  return nullptr;
}

const char* CheckBonePosNode(void* node, const void* skeleton, const BonePosQuery* query) {
  if (const char* why = CheckRecord(skeleton, CheckSkeleton)) return why;
  if (const char* why = CheckQuery(query)) return why;
  const uint32_t bones = Skeleton(skeleton).BoneCount();
  uint8_t* anim = Child(node, kBonePosAnimEvalAt);
  uint8_t* toMatrices = Child(node, kBonePosToMatricesAt);
  uint8_t* pose = Child(node, kBonePosPoseAt);
  uint8_t* matrices = Child(node, kBonePosMatricesAt);
  if (!anim || !toMatrices || !pose || !matrices) return "inner node missing";
  // BonePositionsEvaluate sets inputs 0 to 3 of the first node and 0 to 4 of the second through
  // SetInput, which tests no range.
  if (InputCount(anim) < 4 || InputCount(toMatrices) < 5) return "inner node has too few inputs";
  if (const char* why = CheckPose(Pose(pose), bones)) return why;
  if (ChildSize(pose) < Pose::Bytes(Pose(pose).Layout())) return "inner pose smaller than its layout";
  // The matrices start 64 bytes into their object and take 64 bytes a bone: 50 bones need 3264.
  if (ChildSize(matrices) < kBonePosMatricesData + 64u * bones) return "inner matrices fewer than the bones";
  return nullptr;
}

void SetInput(uint8_t* node, int32_t i, const void* value) { VORN::NodeInput::SetConstant(GetExternalVariable(node, i), value); }

void RunNode(uint8_t* node) {
  if (auto fn = FnOf<EvalEvaluateFn>(Word(node + kNodeEvaluateAt))) fn(node);
}

}  // namespace

// Clearing the flags alone forces the reference to be redone, so the remembered reference time can
// keep its old value.
void BonePosInit(const void*, void* node) {
  PutWord(Bytes(node) + kLastQueryAt, 0);
  PutWord(Bytes(node) + kLastAnimationAt, 0);
  PutWord(Bytes(node) + kRefFlagsAt, 0);
}

void BonePositionsEvaluate(void* node) {
  const void* skeleton = InputValue(node, 0);
  const void* animation = InputValue(node, 1);
  const auto* refTime = static_cast<const float*>(InputValue(node, 2));
  const void* time = InputValue(node, 3);
  const auto* query = static_cast<const BonePosQuery*>(InputValue(node, 4));
  auto* out = static_cast<Sqt*>(InputValue(node, 5));
  const void* relativeInput = InputValue(node, 6);
  const bool mirrored = InputValue(node, 7) != nullptr;
  if (!skeleton || !query || !out) return;
  // The inner objects come with the node's data: they change only with it.
  if (!Bound(node, "BonePositions", skeleton, query, Child(node, kBonePosMatricesAt),
             [&] { return CheckBonePosNode(node, skeleton, query); }))
    return;
  // Without a connected input the placements are relative; a connected zero byte turns that off.
  const bool relative = !relativeInput || *static_cast<const uint8_t*>(relativeInput) != 0;
  uint8_t* bytes = Bytes(node);
  uint8_t* anim = Child(node, kBonePosAnimEvalAt);
  uint8_t* toMatrices = Child(node, kBonePosToMatricesAt);
  uint8_t* pose = Child(node, kBonePosPoseAt);
  auto* matrices = reinterpret_cast<float*>(Child(node, kBonePosMatricesAt) + kBonePosMatricesData);
  const uint32_t bones = Skeleton(skeleton).BoneCount();

  // The inner nodes read what this node's inputs present, refreshed at every
  // evaluation: they hold no connections of their own.
  PutWord(bytes + kModeOneAt, 1);
  SetInput(anim, 1, pose);
  SetInput(anim, 2, animation);
  SetInput(anim, 3, InputValue(node, 7));
  SetInput(toMatrices, 0, pose);
  SetInput(toMatrices, 1, matrices);
  SetInput(toMatrices, 2, skeleton);
  SetInput(toMatrices, 3, bytes + kModeOneAt);
  SetInput(toMatrices, 4, nullptr);

  const float ref = refTime ? *refTime : 0.0f;
  const uint32_t flags = Word(bytes + kRefFlagsAt);
  float lastRef;
  std::memcpy(&lastRef, bytes + kLastRefTimeAt, 4);
  // Times are compared by their bits, so 0.0 and -0.0 count as different. A change of mirroring
  // counts just for relative output; the flags keep the mirroring of the last reference, so a
  // later relative evaluation still notices the difference.
  const bool redo = !(flags & kRefDone) || Word(bytes + kLastQueryAt) != AddressWord(query) ||
                    Word(bytes + kLastAnimationAt) != AddressWord(animation) ||
                    std::memcmp(&lastRef, &ref, 4) != 0 || (relative && ((flags & kRefMirrored) != 0) != mirrored);
  if (redo) {
    // The inner node keeps a pointer to its time, so the value goes into the node, where it
    // outlives this call. It also serves when refTime is not connected and 0 is used.
    std::memcpy(bytes + kRefTimeCopyAt, &ref, 4);
    SetInput(anim, 0, bytes + kRefTimeCopyAt);
    RunNode(anim);
    RunNode(toMatrices);
    // The inverse has to be taken here, because the evaluation at the current time below writes
    // over the same pose and matrices.
    ReferenceInverse(matrices, bones, query->referenceBone, reinterpret_cast<float*>(bytes + kInverseAt));
    PutWord(bytes + kLastQueryAt, AddressWord(query));
    PutWord(bytes + kLastAnimationAt, AddressWord(animation));
    std::memcpy(bytes + kLastRefTimeAt, &ref, 4);
    PutWord(bytes + kRefFlagsAt, kRefDone | (mirrored ? kRefMirrored : 0));
  }
  SetInput(anim, 0, time);
  RunNode(anim);
  RunNode(toMatrices);
  BonePlacements(matrices, bones, *query, relative ? reinterpret_cast<const float*>(bytes + kInverseAt) : nullptr,
                 out);
}

}  // namespace VornAnim
