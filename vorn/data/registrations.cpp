// The static registrations of the library's fixed names (typenames.h). Every
// text lives in a constant-initialised block behind the 8 zero bytes of its
// entry header and joins the pool in place; the registrations below run in
// the order of their definitions in this file.
#include <array>
#include <cstddef>
#include <utility>

#include "anim/vornanim/eval/library.h"
#include "anim/vornanim/eval/ik.h"
#include "anim/vornanim/eval/sampling.h"
#include "vorn/data/evalplugin.h"
#include "vorn/data/fixedpool.h"
#include "vorn/data/nodegraph.h"
#include "vorn/data/typedb.h"
#include "vorn/data/typenames.h"

// Named by the library's link options, so that every program carries this file.
extern "C" {
// Only the symbol matters here. A linker takes an object out of a static library when some symbol
// in it is needed, so without a reference to this name the registrations below could be left out
// of a program that calls none of the getters. The C linkage keeps the name unmangled, as the link
// options must spell it exactly.
int kivo_vorn_registrations_anchor = 0;
}

namespace {

using VORN::String;

// Counts without the terminating zero. It is written out because std::strlen is not constexpr, and
// the packing needs the length at compile time; Register uses the same function at run time, so
// both sides agree on where each entry ends.
constexpr size_t Length(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}
// Rounds up to a multiple of 4 and leaves a multiple as it is: 13 becomes 16, 16 stays 16.
constexpr size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// Bytes of a block holding the names as static entries, each 4-byte aligned.
template <size_t N>
constexpr size_t BlockBytes(const char* const (&names)[N]) {
  size_t total = 0;
  // One entry is 8 header bytes, the text and its zero, rounded up. "float" takes 8 + 5 + 1 = 14,
  // so 16 bytes; "time" takes 13, also 16. The sum must match the steps that Pack and Register
  // make, since it becomes the size of the array they walk.
  for (const char* s : names) total += Align4(8 + Length(s) + 1);
  return total;
}

// The alignment of the struct and the rounded entry sizes together put each entry header on a
// 4-byte boundary. The block is a plain array, so a constexpr function can build and return it.
template <size_t Bytes>
struct alignas(4) NameBlock {
  char bytes[Bytes];
};

template <size_t Bytes, size_t N>
constexpr NameBlock<Bytes> Pack(const char* const (&names)[N]) {
  // The empty braces zero the whole block. That supplies the entry headers, the terminating zeros
  // and the padding, so the loop below copies nothing but characters.
  NameBlock<Bytes> block{};
  size_t at = 0;
  for (const char* s : names) {
    at += 8;
    const size_t n = Length(s);
    for (size_t i = 0; i < n; ++i) block.bytes[at + i] = s[i];
    // Here the position is already that of the text, so the header is not added again. With
    // "float" first, the text begins at 8 and the next entry at Align4(8 + 5 + 1) = 16. Register
    // reaches the same 16 from the entry start, as 0 + 8 + 5 + 1 rounded up.
    at = Align4(at + n + 1);
  }
  return block;
}

// Registers the block's names in order, one handle each.
template <size_t N, size_t Bytes>
std::array<String, N> Register(NameBlock<Bytes>& block) {
  // The block does not record how many names it holds, so N cannot be deduced and the caller has
  // to state it. It must be the length of the list the block was packed from: a larger N would
  // walk past the last entry. Handle i belongs to name i, which is what lets the rest of the file
  // pick handles by list position.
  std::array<String, N> handles;
  size_t at = 0;
  for (size_t i = 0; i < N; ++i) {
    // The handle is given the address of the text inside the block, 8 bytes behind the entry
    // header. The block therefore has to be writable and has to stay in place as long as the pool
    // can reach the entry.
    char* text = block.bytes + at + 8;
    handles[i] = String(text, true);
    at = Align4(at + 8 + Length(text) + 1);
  }
  return handles;
}

// The list must be constexpr, because its byte count is a template argument. With constinit the
// bytes are in the program image before dynamic initialisation begins, so a Register call never
// meets a half-built block. The block is not const, since pool links and counts are written into
// the entry headers.
#define NAME_BLOCK(block, names) constinit NameBlock<BlockBytes(names)> block = Pack<BlockBytes(names)>(names)

// 1. Animation type names.
constexpr const char* kAnimTypeNames[] = {
    "VornAnim::Animation_0",    "VornAnim::Evaluator_0",   "VornAnim::EvaluatorArray_0",
    "VornAnim::Evaluator::GetExternalVariable",            "VornAnim::Skeleton_0",
    "VornAnim::Pose_0",         "VornAnim::PoseArray_0",   "VornAnim::ObjectInfo_0",
    "VornAnim::PoseTrasformMode", "VornAnim::MatrixTransformMode", "VornAnim::FloatArray",
};
// The block and the handle array are separate definitions with different timing: the block is
// complete at compile time, while the array runs Register at start-up. Moving an array definition
// in this file moves its names in the registration order.
NAME_BLOCK(g_animTypeBlock, kAnimTypeNames);
std::array<String, std::size(kAnimTypeNames)> g_animTypes = Register<std::size(kAnimTypeNames)>(g_animTypeBlock);
String g_getExternalVariable = g_animTypes[3];

// 2. Evaluator attribute names.
constexpr const char* kAttributeNames[] = {
    "time",        "pose",          "poseMatrices", "skeleton",  "animation",  "poseTransformMode",
    "matrixTransformMode", "numPoses", "blendPoses", "blendWeights", "mirror",  "refTime",
    "query",       "boneSqts",      "boneMask",     "relative",  "previousTime", "eventHandler",
    "eventMask",   "userObject",    "weights",      "positions", "ik",         "blendAnims",
    "numAnims",    "rootPosition",  "rootFacing",
};
NAME_BLOCK(g_attributeBlock, kAttributeNames);
std::array<String, std::size(kAttributeNames)> g_attributeNames =
    Register<std::size(kAttributeNames)>(g_attributeBlock);
String g_poseMatrices = g_attributeNames[2];

// 3. The plug-in records. Their names, then their attribute tables as
// (type name, attribute name) texts, pair after pair.
constexpr const char* kPluginNames[] = {
    "VornAnim::RootFacingEval_0",      "VornAnim::RootPosEval_0",        "VornAnim::BlendAnimsEval_0",
    "VornAnim::IkEval_0",              "VornAnim::UserAttributeEval_0",  "VornAnim::MorphDeltaAnimEval_0",
    "VornAnim::UserDeltaAnimEval_0",   "VornAnim::EventBitPackAnimEval_0", "VornAnim::SkelDeltaAnimEval_0",
    "VornAnim::BonePosEval_0",         "VornAnim::BlendPosesEval_0",     "VornAnim::RawAnimEval_0",
    "VornAnim::SkelMatricesEval_0",    "VornAnim::PoseToMatricesEval_0",
};
// The name list and the function table are read with the same index up to this constant, so a new
// plug-in needs a row in both, at the same position.
static_assert(std::size(kPluginNames) == VornAnim::kStaticEvalPlugins);

// The pairs have no separators. Their grouping by plug-in comes solely from the attribute counts
// in kPluginFunctions, so the groups must stand in the order of that table.
constexpr const char* kPluginAttributes[] = {
    // RootFacingEval_0
    "float", "time", "VornAnim::Animation_0", "animation", "bool", "mirror", "float", "rootFacing",
    // RootPosEval_0
    "float", "time", "VornAnim::Animation_0", "animation", "bool", "mirror", "KV::Math::Vector3", "rootPosition",
    // BlendAnimsEval_0
    "unsigned short", "numAnims", "VornAnim::EvaluatorArray_0", "blendAnims", "float", "blendWeights",
    "VornAnim::Pose_0", "pose", "VornAnim::DofMask_0", "boneMask",
    // IkEval_0
    "KV::Math::Vector4", "positions", "VornAnim::Ik_0", "ik", "VornAnim::Skeleton_0", "skeleton",
    "VornAnim::Pose_0", "pose",
    // UserAttributeEval_0
    "VornAnim::UserObject_0", "userObject", "VornAnim::Animation_0", "animation",
    // MorphDeltaAnimEval_0
    "float", "time", "VornAnim::FloatArray", "weights", "VornAnim::Animation_0", "animation",
    // UserDeltaAnimEval_0
    "float", "time", "VornAnim::UserObject_0", "userObject", "VornAnim::Animation_0", "animation",
    // EventBitPackAnimEval_0
    "float", "time", "float", "previousTime", "VornAnim::EventHandler_0", "eventHandler",
    "VornAnim::Animation_0", "animation", "VornAnim::DofMask_0", "eventMask",
    // SkelDeltaAnimEval_0
    "float", "time", "VornAnim::Pose_0", "pose", "VornAnim::Animation_0", "animation", "bool", "mirror",
    "VornAnim::DofMask_0", "boneMask",
    // BonePosEval_0
    "VornAnim::Skeleton_0", "skeleton", "VornAnim::Animation_0", "animation", "float", "refTime", "float", "time",
    "VornAnim::BonePosQuery_0", "query", "VornAnim::Sqt_0", "boneSqts", "bool", "relative", "bool", "mirror",
    // BlendPosesEval_0
    "unsigned short", "numPoses", "VornAnim::PoseArray_0", "blendPoses", "float", "blendWeights",
    "VornAnim::Pose_0", "pose", "VornAnim::DofMask_0", "boneMask",
    // RawAnimEval_0
    "float", "time", "VornAnim::Pose_0", "pose", "VornAnim::Animation_0", "animation", "bool", "mirror",
    "VornAnim::DofMask_0", "boneMask",
    // SkelMatricesEval_0
    "KV::Math::Matrix44", "poseMatrices", "VornAnim::Skeleton_0", "skeleton", "VornAnim::MatrixTransformMode",
    "matrixTransformMode", "VornAnim::DofMask_0", "boneMask",
    // PoseToMatricesEval_0
    "VornAnim::Pose_0", "pose", "KV::Math::Matrix44", "poseMatrices", "VornAnim::Skeleton_0", "skeleton",
    "VornAnim::PoseTrasformMode", "poseTransformMode", "VornAnim::DofMask_0", "boneMask",
};
// Two texts make one attribute: the 124 texts here give 62.
constexpr size_t kAttributeCount = std::size(kPluginAttributes) / 2;

// The part of a plug-in record that is known at compile time. The count says how many consecutive
// pairs of kPluginAttributes belong to the plug-in.
struct PluginFunctions {
  VornAnim::EvalInitFn init;
  VornAnim::EvalEvaluateFn evaluate;
  int32_t attributes;
};
// Row i goes with name i. Changing a count moves the start of the attribute run of every later
// plug-in, because the starts are running sums.
constexpr PluginFunctions kPluginFunctions[] = {
    {VornAnim::EvalInitNothing, VornAnim::RootFacingEval_Evaluate, 4},
    {VornAnim::EvalInitNothing, VornAnim::RootPosEval_Evaluate, 4},
    {VornAnim::EvalInitNothing, VornAnim::BlendAnimsEvaluate, 5},
    {VornAnim::EvalInitNothing, VornAnim::IkEval_Evaluate, 4},
    {VornAnim::EvalInitNothing, VornAnim::UserAttributeEval_Evaluate, 2},
    {VornAnim::MorphDeltaAnimEval_Init, VornAnim::MorphDeltaAnimEval_Evaluate, 3},
    {VornAnim::UserDeltaAnimEval_Init, VornAnim::UserDeltaAnimEval_Evaluate, 3},
    {VornAnim::EventBitPackAnimEval_Init, VornAnim::EventBitPackAnimEval_Evaluate, 5},
    {VornAnim::SkelDeltaAnimEval_Init, VornAnim::SkelDeltaAnimEval_Evaluate, 5},
    {VornAnim::BonePosInit, VornAnim::BonePositionsEvaluate, 8},
    {VornAnim::EvalInitNothing, VornAnim::BlendPosesEvaluate, 5},
    {VornAnim::RawAnimEval_Init, VornAnim::RawAnimEval_Evaluate, 5},
    {VornAnim::EvalInitNothing, VornAnim::SkelMatricesEvaluate, 4},
    {VornAnim::EvalInitNothing, VornAnim::PoseToMatricesEvaluate, 5},
};
// Adds the counts at compile time for the check below: 4 + 4 + 5 + 4 + 2 + 3 + 3 + 5 + 5 + 8 + 5 +
// 5 + 4 + 5 = 62.
constexpr size_t SumAttributes() {
  size_t n = 0;
  for (const PluginFunctions& f : kPluginFunctions) n += static_cast<size_t>(f.attributes);
  return n;
}
// Compares totals. When a pair moves from one plug-in to another the sum stays the same, so the
// two counts concerned have to be adjusted by hand.
static_assert(SumAttributes() == kAttributeCount);

NAME_BLOCK(g_pluginNameBlock, kPluginNames);
NAME_BLOCK(g_pluginAttributeBlock, kPluginAttributes);

// The records hold raw pointers into the attribute array beside them, so the object is filled
// where it stays. A copy would have records that still point into the source object.
struct PluginTables {
  std::array<VornAnim::EvalAttribute, kAttributeCount> attributes;
  std::array<VornAnim::EvalPlugin, VornAnim::kStaticEvalPlugins> records;
};
// Defined ahead of g_pluginsRegistered, so that the handles inside are constructed before
// RegisterPlugins assigns to them.
PluginTables g_plugins;

// Fills the records in place: they point into the attribute table.
bool RegisterPlugins(PluginTables& t) {
  // All plug-in names are registered before the first attribute text; swapping these two lines
  // would change the order in which they reach the pool.
  std::array<String, VornAnim::kStaticEvalPlugins> names = Register<VornAnim::kStaticEvalPlugins>(g_pluginNameBlock);
  std::array<String, kAttributeCount * 2> texts = Register<kAttributeCount * 2>(g_pluginAttributeBlock);
  for (size_t i = 0; i < kAttributeCount; ++i) {
    // Even positions hold the type name and odd ones the attribute name: attribute 1 takes texts 2
    // and 3, "VornAnim::Animation_0" and "animation". The handles are moved, as the local array is
    // dropped on return.
    t.attributes[i].type = std::move(texts[2 * i]);
    t.attributes[i].name = std::move(texts[2 * i + 1]);
  }
  size_t at = 0;
  for (size_t i = 0; i < VornAnim::kStaticEvalPlugins; ++i) {
    VornAnim::EvalPlugin& r = t.records[i];
    r.name = std::move(names[i]);
    r.init = kPluginFunctions[i].init;
    r.release = VornAnim::EvalReleaseNothing;
    r.evaluate = kPluginFunctions[i].evaluate;
    r.attributeCount = kPluginFunctions[i].attributes;
    // The running sum is the start of this record's attributes. Records 0 to 4 begin at 0, 4, 8,
    // 13 and 17. The record keeps a pointer and a count, and the attributes themselves stay in the
    // shared table.
    r.attributes = t.attributes.data() + at;
    at += static_cast<size_t>(kPluginFunctions[i].attributes);
  }
  return true;
}
// The initialiser exists for its call. Its place in the file puts the plug-in names behind the
// attribute names of part 2 and in front of the data types below. The function returns a value so
// that it can initialise a variable.
[[maybe_unused]] const bool g_pluginsRegistered = RegisterPlugins(g_plugins);

// 65535 steps make up the full 360 degrees, about 0.005493 degrees each, so step 0 and step 65535
// describe the same direction.
const float g_rootDegreesPerStep = 360.0f / 65535.0f;

// The plug-ins' own data types.
constexpr const char* kPluginDataNames[] = {
    "VornAnim::PoseDofMap_0",         "VornAnim::EvalSwitchData_0",          "VornAnim::DofMask_0",
    "VornAnim::RootAnim_0",           "VornAnim::UserAttributeEvalPlugin",   "VornAnim::MorphDeltaAnimEvalPlugin",
    "VornAnim::UserDeltaAnimEvalInitData_0", "VornAnim::UserDeltaAnimEvalPlugin",
    "VornAnim::EventBitPackAnimEvalPlugin",  "VornAnim::SkelDeltaAnimEvalInitData_0",
    "VornAnim::SkelDeltaAnimEvalPlugin",     "VornAnim::RawAnimEvalInitData_0",
};
NAME_BLOCK(g_pluginDataBlock, kPluginDataNames);
std::array<String, std::size(kPluginDataNames)> g_pluginData = Register<std::size(kPluginDataNames)>(g_pluginDataBlock);

// 4. Further animation names.
constexpr const char* kMoreAnimNames[] = {
    "Invalid Type",        "VornAnim::DofMask_0",         "VornAnim::Ik_0",
    "VornAnim::UserObject_0", "VornAnim::AnimObject_0",   "VornAnim::DeltaF1AnimData_0",
    "VornAnim::TimeData_0", "VornAnim::MorphAnimEval_0",  "VornAnim::MorphAnimCacheEval_0",
    "VornAnim::DeltaF1ConstData_0", "VornAnim::DeltaQConstData_0", "VornAnim::DeltaQAnimData_0",
    "VornAnim::EventBitPackAnimData_0", "VornAnim::EventAnimEval_0", "VornAnim::SkelAnimEval_0",
    "VornAnim::SkelAnimCacheEval_0", "VornAnim::Sqt_0",     "VornAnim::BonePosQuery_0",
    "ptr",                 "i32",                         "i16",
    "i8",                  "VornAnim::EvalPlugin_0",      "VornAnim::DofMask_0",
    "VornAnim::EventHandler_0",
};
// A name may occur more than once. "VornAnim::DofMask_0" stands at positions 1 and 23 of this list
// and in earlier lists too; each occurrence has its own entry bytes and its own handle, so
// removing a repeat shifts the positions behind it.
NAME_BLOCK(g_moreAnimBlock, kMoreAnimNames);
std::array<String, std::size(kMoreAnimNames)> g_moreAnim = Register<std::size(kMoreAnimNames)>(g_moreAnimBlock);

// 5. The evaluation graph's pools: groups, nodes and dirty-list cells. The
// records hold native pointers, so the slots are 8-byte aligned. No chunk is
// taken before the first request; the chunks left at exit are freed.
constexpr uint32_t kGraphPoolAlignment = 8;
// As constinit objects the pools are constructed before dynamic initialisation, so a start-up
// initialiser in another source file can already use them, whichever file runs first.
constinit VORN::FixedPool g_groupPool(sizeof(VORN::NodeGroup), 200, kGraphPoolAlignment, "VORN::NodeGroup pool");
constinit VORN::FixedPool g_nodePool(sizeof(VORN::Node), 1000, kGraphPoolAlignment, "VORN::Node pool");
constinit VORN::FixedPool g_dirtyCellPool(sizeof(VORN::DirtyCell), 100, kGraphPoolAlignment, "VORN::DirtyCell pool");

// 6. Type names; the getters below index this list.
constexpr const char* kTypeNames[] = {
    "Missing typename function", "void",           "bool",           "float",
    "double",                    "char",           "short",          "int",
    "long",                      "unsigned char",  "unsigned short", "unsigned int",
    "unsigned long",             "DataObject",     "EboFile",        "ResultCodeHandlingMethod",
    "NuvelShape::ARGB",          "NuvelShape::ShapeFile", "NuvelShape::Shape", "NuvelFont::Font",
    "KV::Math::Matrix44",        "KV::Math::Vector2", "KV::Math::Vector3", "KV::Math::Vector4",
};
NAME_BLOCK(g_typeNameBlock, kTypeNames);
// The getters use fixed numbers, so a new name belongs at the end of the list; one put in the
// middle would shift the results of the getters behind it. Positions 1 ("void") and 6 ("short")
// have no getter.
std::array<String, std::size(kTypeNames)> g_typeNames = Register<std::size(kTypeNames)>(g_typeNameBlock);

// 7. The evaluation graph's connection cells, and the handlers of its inputs
// in data blocks.
constinit VORN::FixedPool g_connectionPool(sizeof(VORN::ConnectionCell), 1000, kGraphPoolAlignment,
                                           "VORN::ConnectionCell pool");
// Hands over the two handlers during start-up, attach first and detach second. It returns a value
// for the same reason as RegisterPlugins.
bool InstallInputHandlers() {
  VORN::SetExternalVariableHandlers(VORN::NodeInput::OnAttach, VORN::NodeInput::OnDetach);
  return true;
}
[[maybe_unused]] const bool g_inputHandlers = InstallInputHandlers();

// 8. Data-description kind names, in DataKind order.
constexpr const char* kKindNames[] = {"ptr", "String", "AssetName", "pad", "i8", "i16",
                                      "i32", "i64",    "i128",      "f32", "f64"};
// Catches a kind added on one side only. It cannot see a changed order, so a reordered DataKind
// needs the same change in the list.
static_assert(std::size(kKindNames) == static_cast<size_t>(VORN::DataKind::kCount));
NAME_BLOCK(g_kindNameBlock, kKindNames);
std::array<String, std::size(kKindNames)> g_kindNames = Register<std::size(kKindNames)>(g_kindNameBlock);

}  // namespace

namespace VORN {

// The getters return references to the handles of this file, so no handle is made or counted by
// the call itself. The handles are filled by a start-up initialiser, so code running during
// start-up in another source file must not rely on them yet.
const String& TypeNameMissing() { return g_typeNames[0]; }
const String& TypeNameBool() { return g_typeNames[2]; }
const String& TypeNameFloat() { return g_typeNames[3]; }
const String& TypeNameDouble() { return g_typeNames[4]; }
const String& TypeNameChar() { return g_typeNames[5]; }
const String& TypeNameInt() { return g_typeNames[7]; }
const String& TypeNameLong() { return g_typeNames[8]; }
const String& TypeNameUnsignedChar() { return g_typeNames[9]; }
const String& TypeNameUnsignedShort() { return g_typeNames[10]; }
const String& TypeNameUnsignedInt() { return g_typeNames[11]; }
const String& TypeNameUnsignedLong() { return g_typeNames[12]; }
const String& TypeNameDataObject() { return g_typeNames[13]; }
const String& TypeNameEboFile() { return g_typeNames[14]; }
const String& TypeNameResultCodeHandlingMethod() { return g_typeNames[15]; }
const String& TypeNameARGB() { return g_typeNames[16]; }
const String& TypeNameShapeFile() { return g_typeNames[17]; }
const String& TypeNameShape() { return g_typeNames[18]; }
const String& TypeNameFont() { return g_typeNames[19]; }
const String& TypeNameMatrix44() { return g_typeNames[20]; }
const String& TypeNameVector2() { return g_typeNames[21]; }
const String& TypeNameVector3() { return g_typeNames[22]; }
const String& TypeNameVector4() { return g_typeNames[23]; }

// The kind is used as an index without a range check, so it must be below kCount. Value 0 gives
// "ptr" and value 4 gives "i8".
const String& DataKindName(DataKind kind) { return g_kindNames[static_cast<size_t>(kind)]; }

// Each getter gives out the one shared pool by reference, and the pool stays owned by this file.
FixedPool& GraphGroupPool() { return g_groupPool; }
FixedPool& GraphNodePool() { return g_nodePool; }
FixedPool& GraphDirtyCellPool() { return g_dirtyCellPool; }
FixedPool& GraphConnectionPool() { return g_connectionPool; }

}  // namespace VORN

namespace VornAnim {

// Points to the first of kStaticEvalPlugins records lying one behind the other; the caller takes
// the length from that constant. The address is fixed, but the fields are filled only once
// RegisterPlugins has run.
const EvalPlugin* StaticEvalPlugins() { return g_plugins.records.data(); }
float RootEvalDegreesPerStep() { return g_rootDegreesPerStep; }

}  // namespace VornAnim
