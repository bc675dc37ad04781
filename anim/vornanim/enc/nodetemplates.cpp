/*
 * Adds one node template to a block for each plugin in the static evaluator table. For each,
 * AddNodeTemplates describes a tree of TemplateIn (default image, bindings, children),
 * Writer::Emit turns the tree into records of one object, and the root record is exported as
 * `<name>.node.<short name>`. Images, entries and records are raw buffers owned by the
 * NodeTemplateStore and refer to each other by 32-bit address words, so the buffers must neither
 * move nor go away while those words are in use. Writer keeps the first failure, which is looked
 * at after each tree.
 */
#include "anim/vornanim/enc/nodetemplates.h"

#include <algorithm>
#include <cstring>

#include "anim/vornanim/eval/library.h"
#include "anim/vornanim/eval/records.h"
#include "vorn/data/assetname.h"
#include "vorn/data/ebowriter.h"
#include "vorn/data/evalplugin.h"

namespace VornAnim {

namespace {

// Writes little-endian values into a buffer at byte offsets. Nothing is bounds-checked, so the
// buffer must already have its full size.
struct Bytes {
  std::vector<uint8_t>* b;
  void U16(size_t at, uint32_t v) {
    (*b)[at] = static_cast<uint8_t>(v);
    (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void U32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// Keeps the low 32 bits of an address, which names the right place only for memory below 4 GiB.
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// One template of a tree, before it is written.
struct TemplateIn {
  uint32_t size = 0;              // instance bytes
  std::vector<uint8_t>* image = nullptr;
  int imageObject = -1;
  std::vector<uint16_t> childSlots;  // one a child
  // Offset in the instance at which the children's bytes start; 0 for a template without children.
  uint16_t childAt = 0;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>*>> bindings;  // name word, entry
  std::vector<TemplateIn> children;
};

class Writer {
 public:
  Writer(VORN::EboWriter& w, NodeTemplateStore* store) : w_(w), store_(store) {}

  // Callers hold the returned pointer while further buffers are added, so the store's container
  // must not move its elements as it grows.
  std::vector<uint8_t>* Buffer(size_t bytes) {
    store_->buffers.emplace_back(bytes, 0);
    return &store_->buffers.back();
  }
  uint32_t Name(const char* text) {
    store_->strings.emplace_back(text);
    return store_->strings.back().Word();
  }
  // Only the first reason is kept. Building goes on after a failure, and the errors that follow
  // from it must not hide the cause.
  void Fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
  }
  void Add(int object, const char* type, const void* p) {
    if (w_.AddElement(object, type, p) != 1) Fail(std::string("cannot add a ") + type);
  }
  void Import(const char* type, const std::string& symbol, const void* field) {
    if (w_.AddImport(VORN::String(type), VORN::AssetName(symbol.c_str()), field) != 1) Fail("cannot import " + symbol);
  }
  int Object() {
    const int o = w_.AddObject(0, 0);
    if (o < 0) Fail("no memory for the block");
    return o;
  }

  // A node's default image: header, fresh inputs, zeroed state.
  std::vector<uint8_t>* NodeImage(const EvalPlugin& plugin, uint32_t size) {
    std::vector<uint8_t>* image = Buffer(size);
    Bytes{image}.U32(kNodeInputCountAt, static_cast<uint32_t>(plugin.attributeCount));
    const int o = Object();
    Add(o, "VornAnim::EvalNodeImage_0", image->data());
    // The words after the first 24 bytes are added one by one as plain integers, so `size` has to
    // be a multiple of 4.
    for (uint32_t at = 24; at < size; at += 4) Add(o, "i32", image->data() + at);
    // Both function pointers are filled through imports by symbol name; for the skeletal plugin
    // the second is `VornAnim::SkelDeltaAnimEval_0_Evaluate`.
    Import("ptr", "VornAnim::Evaluator::GetExternalVariable", image->data() + kNodeAccessorAt);
    Import("ptr", std::string(plugin.name.Text()) + "_Evaluate", image->data() + kNodeEvaluateAt);
    return image;
  }
  // A zeroed image, with an optional pointer word to `pointee` at 12.
  std::vector<uint8_t>* PlainImage(uint32_t size, const void* pointee) {
    std::vector<uint8_t>* image = Buffer(size);
    const int o = Object();
    if (pointee) {
      // The first 16 bytes are added as a type of their own so that the word at 12 is known as a
      // pointer; a plain integer word would not be.
      Bytes{image}.U32(12, Word(pointee));
      Add(o, "VornAnim::PoseImage_0", image->data());
      for (uint32_t at = 16; at < size; at += 4) Add(o, "i32", image->data() + at);
    } else {
      for (uint32_t at = 0; at < size; at += 4) Add(o, "i32", image->data() + at);
    }
    return image;
  }
  // A binding entry: the descriptor, then the init data.
  std::vector<uint8_t>* Entry(const EvalPlugin& plugin, const char* initType, const std::vector<uint16_t>& init) {
    // Four bytes for the descriptor, then two for each init value: six values make 16 bytes, and a
    // plugin without init data gets the four alone.
    std::vector<uint8_t>* entry = Buffer(4 + 2 * init.size());
    for (size_t i = 0; i < init.size(); ++i) Bytes{entry}.U16(4 + 2 * i, init[i]);
    const int o = Object();
    Add(o, "VornAnim::EvalPluginEntry_0", entry->data());
    if (initType) Add(o, initType, entry->data() + 4);
    Import("VornAnim::EvalPlugin_0", plugin.name.Text(), entry->data());
    return entry;
  }

  // The tree's records, parent first, into one object; the root's first
  // byte.
  const uint8_t* Emit(int object, const TemplateIn& t) {
    // Only the info records go into `object`; images and binding entries already have objects of
    // their own and are named by address. The order of the Add calls is the order of the records:
    // info, child slots, bindings, then each child's tree.
    const uint16_t slots = static_cast<uint16_t>(t.childSlots.size());
    std::vector<uint8_t>* head = Buffer(28 + 2 * slots);
    Bytes h{head};
    // Bit 1 tells that a bindings list follows the slots.
    h.U16(0, 1u | (t.bindings.empty() ? 0u : 2u));
    h.U16(2, static_cast<uint32_t>(t.children.size()));
    h.U32(4, Word(t.image->data()));
    // The instance size and the image size at 14 differ for a node with children: its size takes
    // in the children's bytes, its image only its own.
    h.U32(8, t.size);
    h.U16(12, t.childAt);
    h.U16(14, static_cast<uint32_t>(t.image->size()));
    h.U16(24, 0);
    for (uint16_t i = 0; i < slots; ++i) h.U16(28 + 2 * i, t.childSlots[i]);
    Add(object, "VornAnim::ObjectInfo_0", head->data());
    for (uint16_t i = 0; i < slots; ++i) Add(object, "i16", head->data() + 28 + 2 * i);
    if (!t.bindings.empty()) {
      // A count, then pairs of 8 bytes, name word and entry address; the second pair starts at
      // byte 12.
      std::vector<uint8_t>* list = Buffer(4 + 8 * t.bindings.size());
      Bytes l{list};
      l.U32(0, static_cast<uint32_t>(t.bindings.size()));
      for (size_t i = 0; i < t.bindings.size(); ++i) {
        l.U32(4 + 8 * i, t.bindings[i].first);
        l.U32(8 + 8 * i, Word(t.bindings[i].second->data()));
      }
      Add(object, "VornAnim::ObjectInfoBindings_0", list->data());
      for (size_t i = 0; i < t.bindings.size(); ++i) Add(object, "VornAnim::ObjectInfoBinding_0", list->data() + 4 + 8 * i);
    }
    for (const TemplateIn& c : t.children) Emit(object, c);
    return head->data();
  }

  const std::string& Failure() const { return failure_; }

 private:
  VORN::EboWriter& w_;
  NodeTemplateStore* store_;
  std::string failure_;
};

const EvalPlugin* PluginNamed(const char* name) {
  const EvalPlugin* p = StaticEvalPlugins();
  for (int i = 0; i < kStaticEvalPlugins; ++i)
    if (VORN::String::Equals(p[i].name, name)) return &p[i];
  return nullptr;
}

// `VornAnim::BonePosEval_0` becomes `BonePosEval`; a name without the prefix or the suffix keeps
// what it has.
std::string ShortName(const char* typeName) {
  std::string s = typeName;
  if (s.rfind("VornAnim::", 0) == 0) s = s.substr(10);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, "_0") == 0) s.resize(s.size() - 2);
  return s;
}

}  // namespace

PoseChannels CountPoseChannels(const SkeletonIn& s) {
  PoseChannels c;
  for (const RunIn& r : s.runs) {
    // Constant components take no channel from the pose. A run of 10 bones with components 7 and
    // constants 1 leaves 6, so it adds 10 rotations and 10 translations but no scales.
    const int fromPose = r.components & ~r.constants;
    if (fromPose & 1) c.scales = static_cast<uint16_t>(c.scales + r.count);
    if (fromPose & 2) c.rotations = static_cast<uint16_t>(c.rotations + r.count);
    if (fromPose & 4) c.translations = static_cast<uint16_t>(c.translations + r.count);
  }
  return c;
}

// Translations and scales count as three floats each. The counts appear twice, for varying and for
// constant channels, so there is room whichever way a clip splits them: 20 rotations and 2
// translations give {20, 6, 0, 20, 6, 0}.
SkelInitData SkelInitFor(const PoseChannels& c) {
  const auto t = static_cast<uint16_t>(3 * c.translations), s = static_cast<uint16_t>(3 * c.scales);
  return {c.rotations, t, s, c.rotations, t, s};
}

// Translations have room both as whole vectors and as single floats: 20 rotations and 2
// translations give {20, 2, 0, 6, 0}.
RawInitData RawInitFor(const PoseChannels& c) {
  return {c.rotations, c.translations, c.scales, static_cast<uint16_t>(3 * c.translations), 0};
}

std::string AddNodeTemplates(VORN::EboWriter& writer, const SkeletonIn& skeleton, const void* layout,
                             uint32_t poseVectors, NodeTemplateStore* store, const std::string& name) {
  Writer w(writer, store);
  const PoseChannels channels = CountPoseChannels(skeleton);
  const SkelInitData skelInit = SkelInitFor(channels);
  const RawInitData rawInit = RawInitFor(channels);
  // A pose node carries bindings for both the skeletal and the raw evaluator, so its instance must
  // be large enough for the bigger one.
  const uint32_t poseNodeBytes = std::max(SkelDeltaNodeBytes(skelInit), RawNodeBytes(rawInit));
  const UserInitData userInit{kUserNodeChannels, kUserNodeChannels, kUserNodeChannels, kUserNodeChannels};
  const uint32_t bones = static_cast<uint32_t>(skeleton.bones.size());

  const EvalPlugin* plugins = StaticEvalPlugins();
  const auto plugin = [&](const char* name) -> const EvalPlugin& {
    const EvalPlugin* p = PluginNamed(name);
    return p ? *p : plugins[0];
  };
  const EvalPlugin& skel = plugin("VornAnim::SkelDeltaAnimEval_0");
  const EvalPlugin& raw = plugin("VornAnim::RawAnimEval_0");
  // These two entries are made once and shared by every pose node below.
  std::vector<uint8_t>* skelEntry =
      w.Entry(skel, "VornAnim::SkelDeltaAnimEvalInitData_0",
              {skelInit.rotations, skelInit.positions, skelInit.scales, skelInit.constRotations,
               skelInit.constPositions, skelInit.constScales});
  std::vector<uint8_t>* rawEntry =
      w.Entry(raw, "VornAnim::RawAnimEvalInitData_0",
              {rawInit.rotations, rawInit.positions, rawInit.scales, rawInit.floatPositions, rawInit.floats});
  const uint32_t skelType = w.Name("VornAnim::SkelDeltaAnimEval_0");
  const uint32_t rawType = w.Name("VornAnim::RawAnimEval_0");

  const auto node = [&](const EvalPlugin& p, uint32_t size) {
    TemplateIn t;
    t.size = size;
    t.image = w.NodeImage(p, size);
    return t;
  };
  const auto poseNode = [&](const EvalPlugin& p) {
    TemplateIn t = node(p, poseNodeBytes);
    t.bindings = {{skelType, skelEntry}, {rawType, rawEntry}};
    return t;
  };
  // One binding, under the plugin's own name, with an entry made for this node alone.
  const auto bound = [&](const EvalPlugin& p, uint32_t size, const char* initType, const std::vector<uint16_t>& init) {
    TemplateIn t = node(p, size);
    t.bindings = {{w.Name(p.name.Text()), w.Entry(p, initType, init)}};
    return t;
  };

  for (int i = 0; i < kStaticEvalPlugins; ++i) {
    const EvalPlugin& p = plugins[i];
    const std::string shortName = ShortName(p.name.Text());
    TemplateIn t;
    // Comparing addresses works because both references point into the static plugin table.
    if (&p == &skel || &p == &raw) {
      t = poseNode(p);
    } else if (shortName == "EventBitPackAnimEval") {
      t = bound(p, EventNodeBytes(), nullptr, {});
    } else if (shortName == "UserDeltaAnimEval") {
      t = bound(p, UserDeltaNodeBytes(userInit), "VornAnim::UserDeltaAnimEvalInitData_0",
                {userInit.rotations, userInit.floats, userInit.constRotations, userInit.constFloats});
    } else if (shortName == "MorphDeltaAnimEval") {
      t = bound(p, MorphNodeBytes(), nullptr, {});
    } else if (shortName == "UserAttributeEval") {
      t = bound(p, UserAttributeNodeBytes(), nullptr, {});
    } else if (shortName == "BonePosEval") {
      // The one template with children: a pose node, a matrix conversion node, a pose buffer and a
      // matrix buffer with 64 bytes a bone. childSlots and children must keep the same order, as
      // they are matched by position.
      t = node(p, kBonePosNodeBytes);
      TemplateIn anim = poseNode(skel);
      TemplateIn toMatrices = node(plugin("VornAnim::PoseToMatricesEval_0"), EvalNodeBytes(5));
      TemplateIn pose;
      pose.size = 16 + 16 * poseVectors;
      pose.image = w.PlainImage(pose.size, layout);
      TemplateIn matrices;
      matrices.size = kBonePosMatricesData + 64 * bones;
      matrices.image = w.PlainImage(matrices.size, nullptr);
      t.childAt = static_cast<uint16_t>(kBonePosNodeBytes);
      t.childSlots = {kBonePosAnimEvalAt, kBonePosToMatricesAt, kBonePosPoseAt, kBonePosMatricesAt};
      t.children = {anim, toMatrices, pose, matrices};
      // The children's instances lie behind the node's own bytes, so the instance size grows to
      // cover them while the image stays at kBonePosNodeBytes.
      uint32_t total = kBonePosNodeBytes;
      for (const TemplateIn& c : t.children) total += c.size;
      t.size = total;
    } else {
      t = node(p, shortName.rfind("Root", 0) == 0 ? RootNodeBytes() : EvalNodeBytes(p.attributeCount));
    }
    const int o = w.Object();
    const uint8_t* root = w.Emit(o, t);
    // Looked at before the export, so that a tree with a failed part is not given a name.
    if (!w.Failure().empty()) return w.Failure();
    const std::string exportName = name + ".node." + shortName;
    if (writer.AddExport(VORN::String(exportName.c_str()), VORN::AssetName(), root) != 1)
      return "export " + exportName + " refused";
  }
  return w.Failure();
}

}  // namespace VornAnim
