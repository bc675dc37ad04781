// The evaluation node graph (nodegraph.h).
#include "vorn/data/nodegraph.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "vorn/data/alloc.h"
#include "vorn/data/fixedpool.h"

namespace VORN {

// Selects how Evaluate works: 1 resolves the whole tree, 2 walks it with a stack of visible nodes,
// and other values process the dirty list. MarkDirty puts groups on that list in mode 0 only.
int NodeGraphMode = 0;

namespace {

constexpr uintptr_t kLow = uintptr_t{1} << 31;

uint32_t WordOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
// Null passes this test, so a null data or value address is accepted where Low is the check.
bool Low(const void* p) { return reinterpret_cast<uintptr_t>(p) < kLow; }

// Length up to 257: enough to tell a name over 256 characters.
size_t NameLength(const char* s) { return strnlen(s, kMaxGraphName + 1); }

// A node name: -294 for null, -289 for over 256 characters; 1.
int CheckNodeName(const char* name) {
  if (!name) return kStatusBadName;
  return NameLength(name) > static_cast<size_t>(kMaxGraphName) ? kStatusNameTooLong : 1;
}

// The pooled word of a text, 0 when no node can hold it.
uint32_t Pooled(const char* text) { return text ? StringPool::Find(text) : 0; }

// Texts are interned, so equal words mean equal texts and no characters are compared.
bool Names(const Node* n, uint32_t type, uint32_t name, const AssetName& asset) {
  return n->type.Word() == type && n->name.Word() == name && n->asset == asset;
}
bool Matches(const Node* n, const NodeInput* in) { return Names(n, in->mType.Word(), in->mName.Word(), in->mAssetName); }

Node* NamedIn(const NodeGroup* g, uint32_t name, const AssetName& asset) {
  // Word 0 means the text is not pooled, so no node can bear it. The type is not compared below:
  // within a group, name and asset alone identify a node.
  if (name == 0) return nullptr;
  for (Node* n : g->nodes)
    if (n->name.Word() == name && n->asset == asset) return n;
  return nullptr;
}

// Stamp given to cells whose input has left with a moving block; OnAttach uses it to find the cell
// that was vacated first.
uint32_t g_vacated = 0;

// Inputs in blocks are read through these where their address is not
// checked: a block's records need not be 4-byte aligned.
constexpr uint32_t kDataAt = 12;
constexpr uint32_t kVariableAt = 16;
bool Aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3) == 0; }
void PutWord(void* element, uint32_t offset, uint32_t v) { std::memcpy(static_cast<uint8_t*>(element) + offset, &v, 4); }

bool Moving() {
  const DataObjectManager* m = GetDataObjectManager();
  return m && m->IsMoving();
}

int32_t FindCell(const Node* n, const NodeInput* input) {
  for (int32_t i = 0; i < n->connections.Count(); ++i)
    if (n->connections[i]->input == input) return i;
  return -1;
}

void FreeCell(ConnectionCell* c) { GraphConnectionPool().Free(c); }

// Takes the input's cell from its source; the cell's group (dirty=true) goes
// on its graph's dirty list.
void Unlink(NodeInput* input, bool dirty) {
  // The input's own words are left as they are, so a caller that keeps the input has to reset or
  // overwrite them afterwards.
  Node* n = input->Source();
  if (!n) return;
  const int32_t i = FindCell(n, input);
  if (i < 0) return;
  ConnectionCell* c = n->connections[i];
  n->connections.RemoveAt(i);
  // The group is read from the cell, so this has to come before the cell's slot is returned.
  if (dirty && c->group) c->group->graph->MarkDirty(c->group);
  FreeCell(c);
}

// A new cell for the input at the node: false when none can be had.
bool AddCell(Node* n, NodeInput* input, NodeGroup* group) {
  void* slot = GraphConnectionPool().Alloc();
  if (!slot) return false;
  auto* c = new (slot) ConnectionCell{input, group, 0};
  // The cell counts only once the node lists it; when the list cannot grow, the slot goes back and
  // the input stays without a cell.
  if (n->connections.PushBack(c) != 1) {
    FreeCell(c);
    return false;
  }
  return true;
}

// The node's address and two flag bits share the word, which needs nodes at multiples of 4. A node
// at 0x1000 gives 0x1003 with 5 elements and 0x1002 with one; a plain 2 stands for no source.
uint32_t VariableOf(const Node* n) { return WordOf(n) | (n->elementCount > 1 ? 1u : 0u) | 2u; }

// Every input connected to the node reads its data again.
void Rewrite(Node* n) {
  for (ConnectionCell* c : n->connections)
    if (c->input) c->input->mData = n->Data();
}

bool Within(const NodeGroup* g, const NodeGroup* top) {
  // The walk starts at the group itself, so a group lies within itself.
  for (; g; g = g->parent)
    if (g == top) return true;
  return false;
}

// DataRef callbacks of a node's data.
void NodeDataDetached(void* owner, void*, uint32_t) {
  auto* n = static_cast<Node*>(owner);
  // A node does not outlive its data: removal also takes its aliases and resets the inputs
  // connected to it.
  n->group->graph->RemoveNode(n);
}

void NodeDataMoved(void* owner, void*, void*, uint32_t, void*, void*) {
  auto* n = static_cast<Node*>(owner);
  ++n->changes;
  Rewrite(n);
  // Such an alias has no data pointer of its own and answers with its parent's, so inputs
  // connected to it hold the old address too.
  for (Node* a : n->aliases)
    if (a->IsAliasOnly()) Rewrite(a);
}

}  // namespace

// ---------------------------------------------------------------------------
// Inputs

static_assert(offsetof(NodeInput, mData) == kDataAt && offsetof(NodeInput, mVariable) == kVariableAt);

// A copy's cell names no group: the copy belongs to no evaluator that a
// group's removal would disconnect.
NodeInput::NodeInput(const NodeInput& other)
    : mType(other.mType), mName(other.mName), mAssetName(other.mAssetName), mData(other.mData),
      mVariable(other.mVariable) {
  // Without a cell the copy must not keep its source word, because Connect takes a matching word
  // as proof that the cell exists.
  if (Node* n = Source())
    if (!AddCell(n, this, nullptr)) mVariable = 2;
}

NodeInput& NodeInput::operator=(const NodeInput& other) {
  if (this == &other) return *this;
  // The old cell is found through the old mVariable, so it has to be taken out before the members
  // are overwritten.
  Unlink(this, false);
  mType = other.mType;
  mName = other.mName;
  mAssetName = other.mAssetName;
  mData = other.mData;
  mVariable = other.mVariable;
  if (Node* n = Source())
    if (!AddCell(n, this, nullptr)) mVariable = 2;
  return *this;
}

NodeInput::~NodeInput() { Unlink(this, false); }

int NodeInput::Connect(NodeInput* input, Node* node, NodeGroup* group) {
  if (!node) {
    Disconnect(input, nullptr);
    return 1;
  }
  // Connected inputs always have their cell at the source.
  if ((input->mVariable & ~3u) != WordOf(node)) {
    // This marks the old cell's group dirty, even when the call comes from that group's own
    // Resolve. If no new cell can be had, the input is left disconnected.
    Disconnect(input, nullptr);
    if (!AddCell(node, input, group)) return kStatusOutOfMemory;
  }
  input->mVariable = VariableOf(node);
  input->mData = node->Data();
  return 1;
}

void NodeInput::Disconnect(NodeInput* input, NodeGraph* graph) {
  // The source is read from mVariable, so unlinking has to come before Reset overwrites that word.
  Unlink(input, true);
  Reset(input, graph);
}

void NodeInput::Reset(NodeInput* input, NodeGraph* graph) {
  input->mVariable = 2;
  // Without a source the input falls back to the graph's value named like its type; with no graph
  // or no such value it reads null.
  input->mData = graph ? graph->ValueOf(input->mType) : nullptr;
}

int NodeInput::SetConstant(NodeInput* input, const void* value) {
  if (!Low(value)) return 0;
  // Setting the address the input already reads leaves its connection standing; a different one
  // cuts it.
  if (value != input->Data()) Disconnect(input, nullptr);
  input->mData = const_cast<void*>(value);
  return 1;
}

int NodeInput::SetType(NodeInput* input, const String& type) {
  if (!(type == input->mType)) {
    // The present source was matched by the old type. Cutting it puts the cell's group on the
    // dirty list, so that the next evaluation searches with the new one.
    Disconnect(input, nullptr);
    input->mType = type;
  }
  return 1;
}

int NodeInput::SetName(NodeInput* input, const String& name) {
  if (!(name == input->mName)) {
    Disconnect(input, nullptr);
    input->mName = name;
  }
  return 1;
}

int NodeInput::SetAssetName(NodeInput* input, const AssetName& asset) {
  if (!(asset == input->mAssetName)) {
    Disconnect(input, nullptr);
    input->mAssetName = asset;
  }
  return 1;
}

void NodeInput::OnAttach(void* element) {
  if (!Moving()) {
    // A block fixed afresh: a stored word names no node of this run.
    PutWord(element, kVariableAt, 0);
    return;
  }
  // A misaligned record comes from no writer of ours and was never
  // connected.
  if (!Aligned(element)) return;
  auto* input = static_cast<NodeInput*>(element);
  Node* n = input->Source();
  if (!n) return;
  // The cell this input left when its block was unfixed: inputs come back in
  // the order they left.
  ConnectionCell* best = nullptr;
  // The unsigned difference picks the oldest stamp even after the counter wraps: with best at 1
  // and c at 0xFFFFFFFF it is 0xFFFFFFFE, above the half range, so c is the older.
  for (ConnectionCell* c : n->connections)
    if (!c->input && (!best || c->vacated - best->vacated > 0x80000000u)) best = c;
  if (best) {
    best->input = input;
  } else if (!AddCell(n, input, nullptr)) {
    // An input without a cell could not be told when its source goes away, so it gives the source
    // up.
    Reset(input, nullptr);
    return;
  }
  // The source's data may have moved with the block.
  input->mData = n->Data();
}

void NodeInput::OnDetach(void* element) {
  if (!Aligned(element)) {
    if (!Moving()) {
      // Members of a misaligned record are written bytewise through PutWord; data 0 and variable 2
      // are the same state that Reset gives without a graph.
      PutWord(element, kDataAt, 0);
      PutWord(element, kVariableAt, 2);
    }
    return;
  }
  auto* input = static_cast<NodeInput*>(element);
  if (!Moving()) {
    Disconnect(input, nullptr);
    return;
  }
  Node* n = input->Source();
  if (!n) return;
  const int32_t i = FindCell(n, input);
  if (i < 0) return;
  // The cell stays in the source's list with its group, only without an input, so that OnAttach
  // can fill in the new address after the move.
  n->connections[i]->input = nullptr;
  n->connections[i]->vacated = ++g_vacated;
}

// ---------------------------------------------------------------------------
// Nodes

int32_t Node::GetNumInputs(const Node* node) {
  if (!node || node->state != kNodeEvaluator) return 0;
  const auto* r = static_cast<const EvaluatorRecord*>(node->data.Target());
  if (!r) return 0;
  const auto n = static_cast<int32_t>(r->numInputs);
  return n < 0 ? 0 : n;
}

NodeInput* Node::GetInput(const Node* node, int32_t i) {
  // The count is 0 for a null node, a node that is no evaluator and a missing record, so this test
  // covers those cases and the record can be used below.
  if (i < 0 || i >= GetNumInputs(node)) return nullptr;
  auto* r = static_cast<EvaluatorRecord*>(node->data.Target());
  if (!r->getInput) return nullptr;
  const auto fn = reinterpret_cast<EvaluatorInputFn>(uintptr_t{r->getInput});
  return fn(r, i);
}

void* Node::Data() const {
  // An alias left without a parent, as DestroyNode may do, reads null.
  if (IsAliasOnly()) return parent ? parent->Data() : nullptr;
  return data.Target();
}

namespace {

// Frees a node that has left its group's list and counts.
void DestroyNode(Node* n) {
  NodeGraph* graph = n->group->graph;
  for (ConnectionCell* c : n->connections) {
    // Inputs fall back to their named value at once, and their groups go on the dirty list to look
    // for another source. Cells vacated by a moving block have no input to reset.
    if (c->input) NodeInput::Reset(c->input, graph);
    if (c->group) c->group->graph->MarkDirty(c->group);
    FreeCell(c);
  }
  n->connections.Clear();
  while (n->aliases.Count() > 0) {
    Node* a = n->aliases[n->aliases.Count() - 1];
    // Removing an alias destroys it, and that takes it out of this list, so the loop shrinks from
    // the end. The branch below shortens the list by hand when the removal is refused; otherwise
    // the loop would not end.
    if (a->group->RemoveNode(a) != 1) {
      // Not in its group's list: it leaves the alias list all the same.
      n->aliases.RemoveAt(n->aliases.Count() - 1);
      a->parent = nullptr;
    }
  }
  // Resolve connects inputs to the referred node and not to the alias, so the cells to look
  // through are the parent's.
  if (n->IsAliasOnly() && n->parent) {
    // Inputs below that reached the referred node through this alias may
    // now find another source.
    for (ConnectionCell* c : n->parent->connections)
      if (c->input && c->group && Within(c->group, n->group)) c->group->graph->MarkDirty(c->group);
  }
  if (n->parent) {
    VornCore::VectorAlloc<Node*>& list = n->parent->aliases;
    for (int32_t i = 0; i < list.Count(); ++i)
      if (list[i] == n) {
        list.RemoveAt(i);
        break;
      }
  }
  // The data reference is let go while the node is still whole; the destructor and the return of
  // the slot follow.
  n->data.SetTarget(nullptr);
  n->~Node();
  GraphNodePool().Free(n);
}

// Inputs below the group that are connected to a farther source of the
// node's names: their groups go on the dirty list, so that the next
// evaluation finds the nearer node.
void MarkHidden(NodeGroup* group, const Node* node) {
  // The search starts above the node's own group, since names are unique within a group and no
  // second match can lie there.
  for (NodeGroup* g = group->parent; g; g = g->parent) {
    Node* m = NamedIn(g, node->name.Word(), node->asset);
    // A node of the same name but another type does not match those inputs, so the search goes on
    // past it.
    if (!m || !(m->type == node->type)) continue;
    // A placeholder already ended the search from below here, so no input down there can be using
    // a farther source.
    if (m->state == kNodePlaceholder) return;
    for (ConnectionCell* c : m->Referred()->connections)
      if (c->input && c->group && Within(c->group, group)) c->group->graph->MarkDirty(c->group);
    return;
  }
}

int MakeGroup(const char* text, NodeGroup* parent, NodeGraph* graph, NodeGroup** out) {
  int status = 1;
  String name = String::Intern(text, &status);
  if (name.IsNull()) return kStatusOutOfMemory;
  void* slot = GraphGroupPool().Alloc();
  if (!slot) return kStatusOutOfMemory;
  // Each group gets its dirty-list cell at birth, so MarkDirty needs no memory and cannot fail.
  void* cellSlot = GraphDirtyCellPool().Alloc();
  if (!cellSlot) {
    GraphGroupPool().Free(slot);
    return kStatusOutOfMemory;
  }
  auto* g = new (slot) NodeGroup();
  g->name = name;
  g->parent = parent;
  g->graph = graph;
  g->cell = new (cellSlot) DirtyCell{g, nullptr, nullptr};
  *out = g;
  return 1;
}

void FreeGroup(NodeGroup* g) {
  // The cell is reached through the group, so it goes first.
  GraphDirtyCellPool().Free(g->cell);
  g->~NodeGroup();
  GraphGroupPool().Free(g);
}

// Removes the group's nodes and children and frees it (it has left its
// parent's list).
void DestroyGroup(NodeGroup* g) {
  NodeGraph* graph = g->graph;
  while (g->nodes.Count() > 0) g->RemoveNode(g->nodes[g->nodes.Count() - 1]);
  while (g->children.Count() > 0) {
    NodeGroup* c = g->children[g->children.Count() - 1];
    // The child leaves the list before it is destroyed, which is the state DestroyGroup expects.
    g->children.RemoveAt(g->children.Count() - 1);
    DestroyGroup(c);
  }
  // This comes after the nodes and children are gone, because removing them can put the group back
  // on the dirty list. It must be off the list before its cell is freed.
  graph->MarkClean(g);
  FreeGroup(g);
}

// The nearest non-placeholder node of the names and type, from the group up.
Node* FindSource(const NodeGroup* from, const char* type, const char* name, const AssetName& asset) {
  const uint32_t t = Pooled(type), n = Pooled(name);
  if (t == 0 || n == 0) return nullptr;
  // The search goes outward and takes the nearest match. Unlike Resolve it passes over
  // placeholders, and it returns the referred node, so that new aliases do not point at aliases.
  for (const NodeGroup* g = from; g; g = g->parent)
    for (Node* node : g->nodes)
      if (node->state != kNodePlaceholder && Names(node, t, n, asset)) return node->Referred();
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Groups

int NodeGroup::FindRelative(NodeGroup* group, const char* path, NodeGroup** out) {
  if (out) *out = nullptr;
  if (!path || !*path) return kStatusBadPath;
  if (!group) return kStatusNullGroup;
  // One leading slash is optional. For "/a/b" the loop looks up "a" in the group and then "b" in
  // that child; a bare "/" gives the group itself.
  if (*path == '/') ++path;
  NodeGroup* g = group;
  if (*path) {
    for (;;) {
      const char* end = path;
      while (*end && *end != '/') {
        // Stops before a part can outgrow the buffer, which has room for kMaxGraphName characters
        // and the terminator.
        if (end - path >= kMaxGraphName) return kStatusNameTooLong;
        ++end;
      }
      char part[kMaxGraphName + 1];
      std::memcpy(part, path, static_cast<size_t>(end - path));
      part[end - path] = '\0';
      NodeGroup* child = nullptr;
      if (g->FindChild(part, &child) != 1) return kStatusNoSuchGroup;
      g = child;
      if (!*end) break;
      path = end + 1;
    }
  }
  if (out) *out = g;
  return 1;
}

int NodeGroup::AddGroup(const char* text, NodeGroup** out) {
  if (out) *out = nullptr;
  // A slash is refused because FindRelative splits paths at it, so such a child could not be
  // reached.
  if (!text || std::strchr(text, '/')) return kStatusBadName;
  if (NameLength(text) > static_cast<size_t>(kMaxGraphName)) return kStatusNameTooLong;
  NodeGroup* existing = nullptr;
  if (FindChild(text, &existing) == 1) return kStatusGroupExists;
  NodeGroup* g = nullptr;
  if (const int status = MakeGroup(text, this, graph, &g); status != 1) return status;
  if (children.PushBack(g) != 1) {
    FreeGroup(g);
    return kStatusOutOfMemory;
  }
  // Counted only after the parent lists the group, so a failed call leaves the total as it was.
  ++graph->groups_;
  if (out) *out = g;
  return 1;
}

int NodeGroup::RemoveChild(const char* text) {
  NodeGroup* child = nullptr;
  if (FindChild(text, &child) != 1) return kStatusNoSuchGroup;
  return graph->RemoveGroup(child);
}

int NodeGroup::GetNode(int32_t i, Node** out) const {
  if (out) *out = nullptr;
  if (i < 0 || i >= nodes.Count()) return kStatusIndexRange;
  // An index is good only until the list changes: creating a placeholder moves another node to the
  // end.
  if (out) *out = nodes[i];
  return 1;
}

int NodeGroup::GetChild(int32_t i, NodeGroup** out) const {
  if (out) *out = nullptr;
  if (i < 0 || i >= children.Count()) return kStatusIndexRange;
  if (out) *out = children[i];
  return 1;
}

int NodeGroup::FindChild(const char* text, NodeGroup** out) const {
  if (out) *out = nullptr;
  const uint32_t w = Pooled(text);
  // A text that is not pooled, or a null one, can be no child's name, so the list need not be
  // walked.
  if (w == 0) return kStatusNoSuchGroup;
  for (NodeGroup* c : children)
    if (c->name.Word() == w) {
      if (out) *out = c;
      return 1;
    }
  return kStatusNoSuchGroup;
}

int NodeGroup::GetParent(NodeGroup** out) const {
  if (out) *out = parent;
  return parent ? 1 : kStatusNoParentGroup;
}

int NodeGroup::FindNodeByName(const char* text, const AssetName& asset, Node** out) const {
  if (out) *out = nullptr;
  Node* n = NamedIn(this, Pooled(text), asset);
  if (!n) return kStatusNoSuchNode;
  if (out) *out = n;
  return 1;
}

int NodeGroup::FindTypedNode(const char* type, const char* text, const AssetName& asset, Node** out) const {
  if (out) *out = nullptr;
  Node* n = NamedIn(this, Pooled(text), asset);
  // Name and asset find at most one node in a group, so a wrong type means that no node fits.
  if (!n || !type || n->type.Word() != Pooled(type)) return kStatusNoSuchNode;
  if (out) *out = n;
  return 1;
}

int NodeGroup::CreatePlaceholder(const char* type, const char* text, const AssetName& asset, Node** out) {
  if (out) *out = nullptr;
  if (!type) return kStatusNullTypeName;
  if (const int status = CheckNodeName(text); status != 1) return status;
  // Tested ahead of CreateNode, which would report the same clash as kStatusNodeExists. The node
  // in the way may be of any state.
  if (NamedIn(this, Pooled(text), asset)) return kStatusPlaceholderExists;
  return graph->CreateNode(this, type, text, asset, nullptr, 0, 0, kNodePlaceholder, nullptr, out);
}

int NodeGroup::CheckSource(const char* text, const char* sourceType, const char* sourceName, Node** out) const {
  if (out) *out = nullptr;
  if (!text || !sourceName) return kStatusBadName;
  if (!sourceType) return kStatusNullTypeName;
  if (NameLength(text) > static_cast<size_t>(kMaxGraphName) ||
      NameLength(sourceName) > static_cast<size_t>(kMaxGraphName))
    return kStatusNameTooLong;
  return 1;
}

int NodeGroup::AddReferring(Node* target, const char* text, const AssetName& asset, void* data, uint16_t count,
                            bool element, Node** out) {
  Node* n = nullptr;
  const int status =
      graph->CreateNode(this, target->type.Text(), text, asset, data, target->elementSize, count, kNodeAlias, target, &n);
  if (status != 1) return status;
  // CreateNode takes an alias for an element when it has data. An element whose source has no data
  // yet comes without any, so the caller's choice is written here.
  n->element = element;
  if (out) *out = n;
  return 1;
}

int NodeGroup::CreateAlias(const char* text, const AssetName& asset, const char* sourceType, const char* sourceName,
                           const AssetName& sourceAsset, Node** out) {
  if (const int status = CheckSource(text, sourceType, sourceName, out); status != 1) return status;
  if (NamedIn(this, Pooled(text), asset)) return kStatusAliasExists;
  // The source may lie in this group or in any group above it.
  Node* target = FindSource(this, sourceType, sourceName, sourceAsset);
  if (!target) return kStatusNoSuchNode;
  return AddReferring(target, text, asset, nullptr, target->elementCount, false, out);
}

int NodeGroup::CreateAliasOf(Node* node, const char* text, const AssetName& asset, Node** out) {
  if (out) *out = nullptr;
  if (!node) return kStatusNullNode;
  if (const int status = CheckNodeName(text); status != 1) return status;
  if (node->group->graph != graph) return kStatusOtherGraph;
  if (NamedIn(this, Pooled(text), asset)) return kStatusAliasExists;
  // An alias of an alias refers to the node behind it.
  Node* target = node->Referred();
  return AddReferring(target, text, asset, nullptr, target->elementCount, false, out);
}

int NodeGroup::CreateElement(const char* text, const AssetName& asset, const char* sourceType,
                             const char* sourceName, const AssetName& sourceAsset, int32_t index, Node** out) {
  if (const int status = CheckSource(text, sourceType, sourceName, out); status != 1) return status;
  if (NamedIn(this, Pooled(text), asset)) return kStatusAliasExists;
  Node* target = FindSource(this, sourceType, sourceName, sourceAsset);
  if (!target) return kStatusNoSuchNode;
  if (index < 0 || index >= target->elementCount) return kStatusIndexRange;
  void* base = target->Data();
  // Element 3 of 12-byte elements starts 36 bytes past the source's data. Without source data the
  // element has none either.
  void* data = base ? static_cast<uint8_t*>(base) + static_cast<uint32_t>(index) * target->elementSize : nullptr;
  return AddReferring(target, text, asset, data, 1, true, out);
}

int NodeGroup::RemoveNode(Node* node) {
  if (!node) return kStatusNullNode;
  int32_t at = -1;
  for (int32_t i = 0; i < nodes.Count(); ++i)
    if (nodes[i] == node) {
      at = i;
      break;
    }
  if (at < 0) return kStatusNoSuchNode;
  nodes.RemoveAt(at);
  if (node->state == kNodeEvaluator) {
    const int32_t n = Node::GetNumInputs(node);
    // The inputs live in the evaluator's record, so they are disconnected while the node can still
    // reach it.
    for (int32_t i = 0; i < n; ++i)
      if (NodeInput* in = Node::GetInput(node, i)) NodeInput::Disconnect(in, graph);
    inputs -= n;
    graph->inputs_ -= n;
    // The disconnects above may have put the group on the dirty list; with no inputs left there is
    // nothing to resolve.
    if (inputs == 0) graph->MarkClean(this);
  } else if (node->state == kNodePlaceholder) {
    --placeholders;
  }
  --graph->nodes_;
  DestroyNode(node);
  return 1;
}

void NodeGroup::Resolve() {
  NodeGraph* g = graph;
  unconnected = inputs;
  // The last eight sources found, tried before the walk up the groups, since inputs of one group
  // often share a source.
  Node* ring[8] = {};
  uint32_t ringAt = 0;
  for (int32_t k = 0; k < nodes.Count(); ++k) {
    Node* e = nodes[k];
    if (e->state != kNodeEvaluator) continue;
    const int32_t count = Node::GetNumInputs(e);
    int32_t resolved = 0;
    for (int32_t i = 0; i < count; ++i) {
      NodeInput* in = Node::GetInput(e, i);
      if (!in) continue;
      Node* found = nullptr;
      if (g->cache_)
        for (Node* c : ring)
          if (c && c != e && Matches(c, in)) {
            found = c;
            break;
          }
      if (!found) {
        // A source found past the evaluator itself is this evaluator's
        // alone: the others of the group would find the evaluator.
        bool passedSelf = false;
        // Goes outward group by group; the first match other than the evaluator decides. A
        // matching placeholder ends the search, so the input stays unbound even if a group farther
        // out has a source.
        for (NodeGroup* s = this; s && !found; s = s->parent) {
          bool stop = false;
          for (Node* n : s->nodes) {
            if (!Matches(n, in)) continue;
            if (n == e) {
              passedSelf = true;
              continue;
            }
            if (n->state == kNodePlaceholder)
              stop = true;
            else
              found = n;
            break;
          }
          if (stop) break;
        }
        // The mask makes the ninth entry replace the first, as 8 & 7 is 0. The node found is
        // stored and not the one it refers to, because Matches compares its own names.
        if (found && !passedSelf) ring[ringAt++ & 7] = found;
      }
      if (found && NodeInput::Connect(in, found->Referred(), this) == 1) {
        ++resolved;
        continue;
      }
      if (in->Source()) NodeInput::Disconnect(in, nullptr);
      // An input without a source and without a named value keeps its data, so a constant from
      // SetConstant stays in place here.
      if (void* v = g->ValueOf(in->mType)) in->mData = v;
      g->unbound_.PushBack(in);
    }
    g->stats_.resolved += resolved;
    // While any input stays unconnected the group remains dirty. Each evaluation in mode 0 then
    // tries it again, which is how a source added later is found.
    unconnected -= resolved;
    if (unconnected == 0) g->MarkClean(this);
  }
  // Covers a group without evaluators, for which the test inside the loop is never reached.
  if (unconnected == 0) g->MarkClean(this);
}

void NodeGroup::ResolveTree() {
  Resolve();
  for (int32_t i = 0; i < children.Count(); ++i) children[i]->ResolveTree();
}

void NodeGroup::ResolveOrdered() {
  NodeGraph* g = graph;
  VornCore::VectorAlloc<Node*>& scope = g->scope_;
  // The scope works as a stack: nodes of the outer groups lie below and this group's nodes go on
  // top.
  for (Node* n : nodes)
    if (n->state != kNodePlaceholder) scope.PushBack(n);
  for (Node* n : nodes)
    if (n->state == kNodePlaceholder) scope.PushBack(n);
  const int32_t length = scope.Count();
  unconnected = inputs;
  for (int32_t k = 0; k < nodes.Count(); ++k) {
    Node* e = nodes[k];
    if (e->state != kNodeEvaluator) continue;
    const int32_t count = Node::GetNumInputs(e);
    int32_t resolved = 0;
    for (int32_t i = 0; i < count; ++i) {
      NodeInput* in = Node::GetInput(e, i);
      if (!in) continue;
      Node* found = nullptr;
      // Scanning from the top meets the nearest group first, which gives the same nearest-source
      // rule as Resolve without walking the parents.
      for (int32_t j = length - 1; j >= 0; --j) {
        Node* n = scope[j];
        if (n == e || !Matches(n, in)) continue;
        if (n->state != kNodePlaceholder) found = n->Referred();
        // The first match settles the input; when it is a placeholder, nothing is found.
        break;
      }
      if (found && NodeInput::Connect(in, found, this) == 1) {
        ++resolved;
        continue;
      }
      if (in->Source()) NodeInput::Disconnect(in, nullptr);
      if (void* v = g->ValueOf(in->mType)) in->mData = v;
      g->unbound_.PushBack(in);
    }
    g->stats_.resolved += resolved;
    unconnected -= resolved;
  }
  for (int32_t i = 0; i < children.Count(); ++i) {
    children[i]->ResolveOrdered();
    // Drops what the child pushed, so that the next child sees this group and those above it but
    // not its sibling's nodes.
    scope.SetLength(length);
  }
}

// ---------------------------------------------------------------------------
// The graph

int NodeGraph::Create(NodeGraph** out) {
  if (out) *out = nullptr;
  void* p = VornCore::Alloc(sizeof(NodeGraph), 16, "VORN::NodeGraph", 0);
  if (!p) return kStatusOutOfMemory;
  auto* graph = new (p) NodeGraph();
  // AddGroup refuses slashes, so no other group can bear the root's name.
  if (MakeGroup("/", nullptr, graph, &graph->root_) != 1) {
    graph->~NodeGraph();
    VornCore::Free(p, sizeof(NodeGraph));
    return kStatusOutOfMemory;
  }
  graph->groups_ = 1;
  if (out) *out = graph;
  return 1;
}

int NodeGraph::Destroy(NodeGraph* graph) {
  if (!graph) return 1;
  // Runs while the graph is whole, since destroying groups uses its dirty list, its named values
  // and its counts.
  DestroyGroup(graph->root_);
  graph->root_ = nullptr;
  graph->~NodeGraph();
  VornCore::Free(graph, sizeof(NodeGraph));
  return 1;
}

int NodeGraph::SetValue(const char* text, const void* value) {
  if (!text) return kStatusBadName;
  if (!Low(value)) return 0;
  const uint32_t w = Pooled(text);
  for (NamedValue& v : values_)
    if (w != 0 && v.name.Word() == w) {
      // This changes no input by itself: inputs hold the value's address and take the new one when
      // they are next reset or resolved.
      v.value = WordOf(value);
      return 1;
    }
  int status = 1;
  String name = String::Intern(text, &status);
  if (name.IsNull()) return kStatusOutOfMemory;
  return values_.PushBack({name, WordOf(value)}) == 1 ? 1 : kStatusOutOfMemory;
}

int NodeGraph::GetValue(int32_t i, const char** name, void** value) const {
  if (name) *name = nullptr;
  if (value) *value = nullptr;
  if (i < 0 || i >= values_.Count()) return kStatusIndexRange;
  if (name) *name = values_[i].name.Text();
  if (value) *value = reinterpret_cast<void*>(uintptr_t{values_[i].value});
  return 1;
}

void* NodeGraph::ValueOf(const String& name) const {
  if (name.IsNull()) return nullptr;
  for (const NamedValue& v : values_)
    if (v.name == name) return reinterpret_cast<void*>(uintptr_t{v.value});
  return nullptr;
}

int NodeGraph::FindNode(const char* path, NodeGroup** out) {
  if (out) *out = nullptr;
  if (!path || path[0] != '/') return kStatusBadPath;
  return NodeGroup::FindRelative(root_, path, out);
}

int NodeGraph::AddNode(const char* name, NodeGroup* parent, NodeGroup** out) {
  if (out) *out = nullptr;
  if (!name || std::strchr(name, '/')) return kStatusBadName;
  if (NameLength(name) > static_cast<size_t>(kMaxGraphName)) return kStatusNameTooLong;
  if (!parent) return kStatusNullParentGroup;
  return parent->AddGroup(name, out);
}

int NodeGraph::RemoveGroup(NodeGroup* group) {
  if (!group) return kStatusNullGroup;
  if (!group->parent) return kStatusRemoveRoot;
  // The group leaves its parent's list before DestroyGroup frees it, so the parent keeps no
  // pointer to it.
  VornCore::VectorAlloc<NodeGroup*>& list = group->parent->children;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list[i] == group) {
      list.RemoveAt(i);
      break;
    }
  // Counts every group below too.
  struct Counter {
    static int32_t Of(const NodeGroup* g) {
      int32_t n = 1;
      for (const NodeGroup* c : g->children) n += Of(c);
      return n;
    }
  };
  // Counted before the tree is destroyed. A group with two children, one of which has a child,
  // counts 4.
  groups_ -= Counter::Of(group);
  DestroyGroup(group);
  return 1;
}

int NodeGraph::RemoveNode(Node* node) {
  if (!node) return kStatusNullNode;
  return node->group->RemoveNode(node);
}

int NodeGraph::CreateNode(NodeGroup* group, const char* type, const char* text, const AssetName& asset, void* data,
                          uint16_t elementSize, uint16_t elementCount, int state, Node* parent, Node** out) {
  if (out) *out = nullptr;
  if (!group) return kStatusNullGroup;
  if (!type) return kStatusNullTypeName;
  if (const int status = CheckNodeName(text); status != 1) return status;
  if (NameLength(type) > static_cast<size_t>(kMaxGraphName)) return kStatusNameTooLong;
  if (!Low(data) || state < kNodeEvaluator || state > kNodePlaceholder) return 0;
  if (state == kNodeAlias && !parent) return kStatusNullNode;
  // The type plays no part here: one group cannot hold two nodes of the same name and asset,
  // whatever their types.
  if (NamedIn(group, Pooled(text), asset)) return kStatusNodeExists;
  if (state == kNodePlaceholder && group->placeholders >= kMaxPlaceholders) return kStatusPlaceholdersFull;

  // Everything that can fail comes first; then nothing changes on failure.
  void* slot = GraphNodePool().Alloc();
  if (!slot) return kStatusOutOfMemory;
  int status = 1;
  String typeName = String::Intern(type, &status);
  String name = String::Intern(text, &status);
  // Room is made in both lists here, which is why the later PushBack calls are not tested. On
  // failure the slot goes back and the two String handles drop their references.
  if (typeName.IsNull() || name.IsNull() || group->nodes.Grow(1) != 1 ||
      (state == kNodeAlias && parent->aliases.Grow(1) != 1)) {
    GraphNodePool().Free(slot);
    return kStatusOutOfMemory;
  }

  auto* n = new (slot) Node();
  n->type = typeName;
  n->name = name;
  n->asset = asset;
  n->elementSize = elementSize;
  n->elementCount = elementCount;
  n->state = static_cast<uint8_t>(state);
  n->parent = state == kNodeAlias ? parent : nullptr;
  n->group = group;
  // A state-2 node with data is an element: the data is its own.
  n->element = state == kNodeAlias && data != nullptr;
  // A placeholder carries names only; data passed for it is not kept.
  void* target = state == kNodePlaceholder ? nullptr : data;
  n->data.Set(target, n, NodeDataDetached, NodeDataMoved);
  if (n->parent) n->parent->aliases.PushBack(n);

  group->nodes.PushBack(n);
  if (state == kNodePlaceholder) {
    // After the placeholders; the node that stood there goes to the end.
    const int32_t at = group->placeholders;
    // With 2 placeholders and the list P0 P1 A B, the new node lands at index 4. A moves there and
    // the node takes index 2, giving P0 P1 N B A.
    const int32_t last = group->nodes.Count() - 1;
    group->nodes[last] = group->nodes[at];
    group->nodes[at] = n;
    ++group->placeholders;
  }
  if (state == kNodeEvaluator) {
    // The count is read from the evaluator's record, so the data reference must already be set.
    const int32_t inputs = Node::GetNumInputs(n);
    group->inputs += inputs;
    inputs_ += inputs;
    if (inputs > 0) MarkDirty(group);
  }
  ++nodes_;
  // Inputs below may be connected to a node of these names farther out, and the new node now
  // stands nearer.
  MarkHidden(group, n);
  if (out) *out = n;
  return 1;
}

int NodeGraph::Evaluate() {
  // The list of unbound inputs and the statistics describe one evaluation and start afresh.
  unbound_.SetLength(0);
  stats_ = {};
  if (NodeGraphMode == 1) {
    root_->ResolveTree();
  } else if (NodeGraphMode == 2) {
    scope_.SetLength(0);
    root_->ResolveOrdered();
  } else {
    // A group that its own resolve puts back on the list is visited again;
    // the bound keeps any such round finite.
    int32_t visits = dirtyCount_ + groups_;
    for (DirtyCell* c = dirtyHead_; c && visits > 0; --visits) {
      // Read before Resolve, which may take this cell off the list and clear its links.
      DirtyCell* next = c->next;
      NodeGroup* g = c->group;
      g->Resolve();
      if (g->dirty)
        ++stats_.stillDirty;
      else
        ++stats_.cleaned;
      c = next;
    }
  }
  return 1;
}

void NodeGraph::MarkDirty(NodeGroup* group) {
  // A group is on the list at most once, and its flag tells so; marking it again changes nothing.
  if (NodeGraphMode != 0 || !group || group->dirty) return;
  DirtyCell* c = group->cell;
  c->prev = dirtyTail_;
  c->next = nullptr;
  if (dirtyTail_)
    dirtyTail_->next = c;
  else
    dirtyHead_ = c;
  dirtyTail_ = c;
  group->dirty = 1;
  ++dirtyCount_;
}

void NodeGraph::MarkClean(NodeGroup* group) {
  if (!group || !group->dirty) return;
  DirtyCell* c = group->cell;
  // A missing neighbour means the cell stood at that end, so the head or the tail moves instead.
  if (c->prev)
    c->prev->next = c->next;
  else
    dirtyHead_ = c->next;
  if (c->next)
    c->next->prev = c->prev;
  else
    dirtyTail_ = c->prev;
  c->prev = c->next = nullptr;
  group->dirty = 0;
  --dirtyCount_;
}

NodeGroup* NodeGraph::DirtyGroup(int32_t i) const {
  DirtyCell* c = dirtyHead_;
  for (; c && i > 0; --i) c = c->next;
  // A negative index skips the walk and fails the test on i, so it gives null just as one past the
  // end does.
  return c && i == 0 ? c->group : nullptr;
}

}  // namespace VORN
