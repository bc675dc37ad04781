// The evaluation node graph: named groups and typed nodes, and the binding
// of evaluator inputs to the nodes they name.
//
// A graph holds a tree of groups ("/" the root; a path names groups from the
// root, each name preceded by "/"). A group holds nodes: evaluators (state
// 0: their data is an evaluator record with inputs), values (1), elements
// and aliases of other nodes (2) and placeholders (3, no data). An input
// (ExternalVariable, 20 bytes, also a data-description record) names its
// source by type name, name and asset name; resolving a group connects each
// input of its evaluators to the nearest node of those names in the group or
// its ancestors (a placeholder of those names stops the search), else binds
// it to the graph's named value called by its type name.
//
// Inputs live in data blocks and nodes point at data in data blocks: a node
// follows its data through a DataRef (removed when the block is
// unregistered, its connected inputs rewritten when it moves), and the
// "ExternalVariable" handlers keep connections while a block of inputs
// moves. Evaluation brings the connections up to date for the groups on the
// graph's dirty list (those with inputs still unconnected).
//
// Groups, nodes and the list and connection cells come from the library's
// fixed pools (fixedpool.h) in the game heap, below 2 GiB: an input's mData
// and mVariable and the evaluator record's words are 32-bit. A failed lookup
// leaves the caller's out value null. Nothing is printed. Main thread only.
#pragma once

#include <cstdint>

#include "platform/ptr32.h"
#include "vorn/data/assetname.h"
#include "vorn/data/dataobjects.h"
#include "vorn/data/interned.h"
#include "vorn/data/vector.h"

namespace VORN {

constexpr int kStatusPlaceholdersFull = -286;  // 255 placeholders in the group
constexpr int kStatusNoParentGroup = -287;     // the root has no parent
constexpr int kStatusOtherGraph = -288;        // the node belongs to another graph
constexpr int kStatusNameTooLong = -289;       // a name or path part over 256 characters
constexpr int kStatusNullNode = -290;
constexpr int kStatusBadPath = -292;           // null, empty, or not starting with "/"
constexpr int kStatusNullTypeName = -293;
constexpr int kStatusBadName = -294;           // null, or (for a group) holding "/"
constexpr int kStatusNullGroup = -295;
constexpr int kStatusNullParentGroup = -296;
constexpr int kStatusRemoveRoot = -297;
constexpr int kStatusPlaceholderExists = -298;
constexpr int kStatusAliasExists = -299;
constexpr int kStatusNodeExists = -300;
constexpr int kStatusNoSuchNode = -301;
constexpr int kStatusNoSuchGroup = -302;
constexpr int kStatusGroupExists = -303;
constexpr int kStatusIndexRange = -304;

constexpr int32_t kMaxGraphName = 256;
constexpr int32_t kMaxPlaceholders = 255;

enum NodeState : uint8_t { kNodeEvaluator = 0, kNodeValue = 1, kNodeAlias = 2, kNodePlaceholder = 3 };

// 0 (incremental: only the groups on the dirty list), 1 (every group, down
// the tree) or 2 (every group, through one ordered list of the nodes in
// scope). In modes 1 and 2 the dirty list is not kept.
extern int NodeGraphMode;

class Node;
class NodeGroup;
class NodeGraph;
class NodeInput;
using ExternalVariable = NodeInput;

// The address of input i of an evaluator record.
using EvaluatorInputFn = NodeInput* (*)(void* record, int32_t index);

// The head of an evaluator node's data: the third word counts its inputs,
// the fourth is the address of the function that finds them.
struct EvaluatorRecord {
  uint32_t word0;
  uint32_t word1;
  uint32_t numInputs;
  uint32_t getInput;
};
static_assert(sizeof(EvaluatorRecord) == 16);
inline uint32_t EvaluatorFnWord(EvaluatorInputFn fn) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn));
}

// One input connected to a node, on behalf of the group whose evaluator owns
// it. While a block of inputs moves the cell stays with its node, vacant
// (input null), numbered in the order the inputs left.
struct ConnectionCell {
  NodeInput* input;
  NodeGroup* group;
  uint32_t vacated;
};

// A place on a graph's dirty list; each group owns one from its creation.
struct DirtyCell {
  NodeGroup* group;
  DirtyCell* prev;
  DirtyCell* next;
};

// ExternalVariable: an evaluator's input.
class NodeInput {
 public:
  NodeInput() = default;
  // Copies the names, mData and mVariable and links the copy to the same
  // source node (on behalf of no group).
  NodeInput(const NodeInput& other);
  NodeInput& operator=(const NodeInput& other);
  // Unlinks the input from its source node.
  ~NodeInput();

  // Connects to the node on behalf of the group (null: only disconnects).
  // Already connected to it: the fields are set again. 1, or -98 (left
  // disconnected) when no connection cell can be had.
  static int Connect(NodeInput* input, Node* node, NodeGroup* group = nullptr);
  // Leaves the source node (whose cell's group goes on the dirty list); with
  // a graph mData becomes the graph value named by mType (or null), without
  // one null. mVariable becomes 2 (changed, no source).
  static void Disconnect(NodeInput* input, NodeGraph* graph);
  // As Disconnect, without touching the source node's connections.
  static void Reset(NodeInput* input, NodeGraph* graph);
  // Disconnects first when the pointer differs from mData; mData becomes it.
  // 1, or 0 for a pointer at or above 2 GiB.
  static int SetConstant(NodeInput* input, const void* value);
  // Each disconnects first when the value changes, then stores it: 1.
  static int SetType(NodeInput* input, const String& type);
  static int SetName(NodeInput* input, const String& name);
  static int SetAssetName(NodeInput* input, const AssetName& asset);

  // The "ExternalVariable" handlers of the type database: a block of inputs
  // being fixed (moved: the input rejoins its source; fresh: mVariable
  // becomes 0), or about to be unfixed (moved: it leaves its source's list,
  // keeping the binding; else it is disconnected).
  static void OnAttach(void* element);
  static void OnDetach(void* element);

  // The source node, null when there is none.
  Node* Source() const { return mVariable > 3 ? reinterpret_cast<Node*>(uintptr_t{mVariable & ~3u}) : nullptr; }
  void* Data() const { return mData.get(); }

  String mType;
  String mName;
  AssetName mAssetName;
  Ptr32<void> mData;
  uint32_t mVariable = 0;
};
static_assert(sizeof(NodeInput) == 20);

class Node {
 public:
  // The evaluator record's input count (0 for other nodes and no data).
  static int32_t GetNumInputs(const Node* node);
  // Input i of an evaluator node, null out of range.
  static NodeInput* GetInput(const Node* node, int32_t i);

  // The data an input connected here reads: an alias's is the node it
  // refers to's.
  void* Data() const;
  // The node an input binds to when it names this one: an alias's target.
  Node* Referred() { return state == kNodeAlias && !element && parent ? parent : this; }
  bool IsAliasOnly() const { return state == kNodeAlias && !element; }

  String type;
  String name;
  AssetName asset;
  uint32_t word = 3;
  DataRef data;
  uint16_t elementSize = 0;
  uint16_t elementCount = 0;
  uint8_t state = kNodeValue;
  bool element = false;  // a state-2 node with data of its own: one element of its parent's
  Node* parent = nullptr;
  NodeGroup* group = nullptr;
  uint32_t changes = 0;
  VornCore::VectorAlloc<ConnectionCell*> connections;
  VornCore::VectorAlloc<Node*> aliases;
};

class NodeGroup {
 public:
  // The group the path leads to from this one ("a/b", "/a/b"; "/" is this
  // group): 1, -292 for a null or empty path, -289 for a part over 256
  // characters, -302 when a group is missing.
  static int FindRelative(NodeGroup* group, const char* path, NodeGroup** out);

  // A child group: -294 (null name, or one holding "/"), -289 (over 256
  // characters), -303 (a child of that name exists), -98; 1.
  int AddGroup(const char* name, NodeGroup** out);
  // Removes the child of that name and everything below it: 1, or -302.
  int RemoveChild(const char* name);

  // -304 out of range.
  int GetNode(int32_t i, Node** out) const;
  int GetChild(int32_t i, NodeGroup** out) const;
  // -302.
  int FindChild(const char* name, NodeGroup** out) const;
  // -287 for the root.
  int GetParent(NodeGroup** out) const;
  // -301.
  int FindNodeByName(const char* name, const AssetName& asset, Node** out) const;
  int FindTypedNode(const char* type, const char* name, const AssetName& asset, Node** out) const;

  // A placeholder (state 3, no data): -293, -294, -289, -298, -286, -98; 1.
  int CreatePlaceholder(const char* type, const char* name, const AssetName& asset, Node** out);
  // An alias of the nearest non-placeholder node (this group, then each
  // ancestor) of the source's names and type: -294, -293, -289, -299, -301,
  // -98; 1.
  int CreateAlias(const char* name, const AssetName& asset, const char* sourceType, const char* sourceName,
                  const AssetName& sourceAsset, Node** out);
  // An alias of the node: -290, -294, -289, -288, -299, -98; 1.
  int CreateAliasOf(Node* node, const char* name, const AssetName& asset, Node** out);
  // As CreateAlias, standing for element `index` of the source's data (its
  // address, one element); -304 for an index outside the source's elements.
  int CreateElement(const char* name, const AssetName& asset, const char* sourceType, const char* sourceName,
                    const AssetName& sourceAsset, int32_t index, Node** out);
  // -290, -301; 1.
  int RemoveNode(Node* node);

  // Connects the inputs of this group's evaluators (mode 0 and 1).
  void Resolve();
  void ResolveTree();
  void ResolveOrdered();

  NodeGraph* Graph() const { return graph; }
  const char* Name() const { return name.Text(); }
  int32_t NodeCount() const { return nodes.Count(); }
  int32_t ChildCount() const { return children.Count(); }
  bool Dirty() const { return dirty != 0; }
  int32_t InputCount() const { return inputs; }
  int32_t Unconnected() const { return unconnected; }
  int32_t Placeholders() const { return placeholders; }

  String name;
  NodeGroup* parent = nullptr;
  NodeGraph* graph = nullptr;
  VornCore::VectorAlloc<NodeGroup*> children;
  VornCore::VectorAlloc<Node*> nodes;  // placeholders first
  int32_t inputs = 0;
  int32_t unconnected = 0;
  uint8_t dirty = 0;
  uint8_t placeholders = 0;
  DirtyCell* cell = nullptr;

 private:
  int CheckSource(const char* name, const char* sourceType, const char* sourceName, Node** out) const;
  int AddReferring(Node* target, const char* name, const AssetName& asset, void* data, uint16_t count,
                   bool element, Node** out);
};

struct NodeGraphStats {
  int32_t resolved = 0;     // inputs connected
  int32_t stillDirty = 0;   // groups left on the dirty list
  int32_t cleaned = 0;      // groups that left it
};

class NodeGraph {
 public:
  // A graph with its root group "/": 1, or -98.
  static int Create(NodeGraph** out);
  // Removes everything and frees the graph: 1.
  static int Destroy(NodeGraph* graph);

  // Replaces the pointer of the named value or appends one: 1; 0 for a
  // pointer at or above 2 GiB; -98.
  int SetValue(const char* name, const void* value);
  // -304.
  int GetValue(int32_t i, const char** name, void** value) const;
  // The value named by the handle, null when there is none.
  void* ValueOf(const String& name) const;

  // An absolute path: 1, -292, -289, -302.
  int FindNode(const char* path, NodeGroup** out);
  // A child group of the parent: -294, -289, -296, -303, -98; 1.
  int AddNode(const char* name, NodeGroup* parent, NodeGroup** out);
  // -295, -297; else the group and all below it go: 1.
  int RemoveGroup(NodeGroup* group);
  // -290; else the node's group removes it (-301 when it is not there).
  int RemoveNode(Node* node);

  // A node in the group: -295, -293, -294, -289, -300, -286, -98; 1.
  // State 2 needs the node it refers to (kept as its parent).
  int CreateNode(NodeGroup* group, const char* type, const char* name, const AssetName& asset, void* data,
                 uint16_t elementSize, uint16_t elementCount, int state, Node* parent, Node** out);

  // Brings the connections up to date (by NodeGraphMode): 1.
  int Evaluate();
  void MarkDirty(NodeGroup* group);
  void MarkClean(NodeGroup* group);

  NodeGroup* Root() const { return root_; }
  int32_t GroupCount() const { return groups_; }
  int32_t NodeCount() const { return nodes_; }
  int32_t InputCount() const { return inputs_; }
  int32_t DirtyCount() const { return dirtyCount_; }
  const NodeGraphStats& Stats() const { return stats_; }
  // The dirty groups in list order.
  NodeGroup* DirtyGroup(int32_t i) const;
  // Inputs left bound to graph values by the last evaluation.
  const VornCore::VectorAlloc<NodeInput*>& Unbound() const { return unbound_; }
  // The ring cache of recent sources (on unless turned off, for comparison).
  void SetSourceCache(bool on) { cache_ = on; }

 private:
  friend class NodeGroup;
  friend class NodeInput;
  struct NamedValue {
    String name;
    uint32_t value;
  };

  NodeGroup* root_ = nullptr;
  VornCore::VectorAlloc<NodeInput*> unbound_;  // first scratch list
  VornCore::VectorAlloc<Node*> scope_;         // second scratch list
  VornCore::VectorAlloc<NamedValue> values_;
  int32_t groups_ = 0;
  int32_t nodes_ = 0;
  int32_t inputs_ = 0;
  NodeGraphStats stats_;
  DirtyCell* dirtyHead_ = nullptr;
  DirtyCell* dirtyTail_ = nullptr;
  int32_t dirtyCount_ = 0;
  bool cache_ = true;
};

}  // namespace VORN
