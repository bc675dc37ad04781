// The evaluation node graph: the fixed pools, the lookups' and creators'
// refusals, input binding (one table of cases), inputs and node data in data
// blocks that are moved and unregistered under a live graph, and random
// graphs bound in all three modes against a brute-force search.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "vorn/data/alloc.h"
#include "vorn/data/dataobjects.h"
#include "vorn/data/ebowriter.h"
#include "vorn/data/fixedpool.h"
#include "vorn/data/nodegraph.h"

namespace {

using VORN::AssetName;
using VORN::Node;
using VORN::NodeGraph;
using VORN::NodeGroup;
using VORN::NodeInput;
using VORN::String;

// Size of Eval::in. MakeEval does not compare its list with it, so a case with more inputs needs a
// larger value here.
constexpr int kMaxInputs = 4;

// An evaluator's data: the record's head, then its inputs.
struct Eval {
  // Has to stay the first member: the address of the Eval is given to the graph as the node's
  // data, read there as an EvaluatorRecord, and cast back to Eval in InputOf.
  VORN::EvaluatorRecord head{};
  NodeInput in[kMaxInputs];
};
// The graph reaches inputs only through this callback, whose address sits in head.getInput as a
// 32-bit word; it need not know how the inputs are laid out.
NodeInput* InputOf(void* record, int32_t i) { return &static_cast<Eval*>(record)->in[i]; }

// Builds a record from (type, name) pairs, with the asset names left null. The caller owns it,
// while the graph and its nodes keep plain addresses into it.
std::unique_ptr<Eval> MakeEval(std::initializer_list<std::pair<const char*, const char*>> inputs) {
  auto e = std::make_unique<Eval>();
  e->head.numInputs = static_cast<uint32_t>(inputs.size());
  e->head.getInput = VORN::EvaluatorFnWord(InputOf);
  int i = 0;
  for (const auto& [type, name] : inputs) {
    e->in[i].mType = String(type);
    e->in[i].mName = String(name);
    ++i;
  }
  return e;
}

// The node's type is "eval", which no input in these tests asks for, so an evaluator added here is
// not picked up as a source by accident.
Node* AddEval(NodeGraph* g, NodeGroup* group, const char* name, Eval* e) {
  Node* n = nullptr;
  EXPECT_EQ(g->CreateNode(group, "eval", name, AssetName(), e, 0, 1, VORN::kNodeEvaluator, nullptr, &n), 1);
  return n;
}

// Adds count elements of 4 bytes each, starting at data. A count above 1 makes an array that
// CreateElement can index.
Node* AddValue(NodeGraph* g, NodeGroup* group, const char* type, const char* name, void* data, uint16_t count = 1) {
  Node* n = nullptr;
  EXPECT_EQ(g->CreateNode(group, type, name, AssetName(), data, 4, count, VORN::kNodeValue, nullptr, &n), 1);
  return n;
}

// A graph with the root, "/child" and "/child/leaf", and a graph value for
// the type "float".
struct Graph {
  Graph() {
    EXPECT_EQ(NodeGraph::Create(&g), 1);
    EXPECT_EQ(g->AddNode("child", g->Root(), &child), 1);
    EXPECT_EQ(g->AddNode("leaf", child, &leaf), 1);
    // With this value set, a "float" input that finds no source still has an address to read, and
    // tests can tell "unbound" (fallback) from "bound" (an address in values).
    EXPECT_EQ(g->SetValue("float", fallback), 1);
  }
  // The destructor body runs before the members go, so the graph is destroyed while store, which
  // its nodes and its graph value point into, is still allocated.
  ~Graph() { EXPECT_EQ(NodeGraph::Destroy(g), 1); }
  NodeGraph* g = nullptr;
  NodeGroup* child = nullptr;
  NodeGroup* leaf = nullptr;
  // Values in the game heap: the graph keeps 32-bit addresses.
  std::unique_ptr<float[]> store{new float[10]()};
  // Initialised from store and therefore declared after it. The last of the ten floats is the
  // fallback, out of the way of the values the tests hand out.
  float* values = store.get();
  float* fallback = store.get() + 9;
};

TEST(VornNodeGraph, PoolSizesAndChunkLifetime) {
  // Slot sizes: a multiple of the alignment gets one unit more.
  const struct {
    uint32_t size, alignment, slot;
  } sizes[] = {{12, 4, 16}, {13, 4, 16}, {15, 4, 16}, {1, 4, 4}, {16, 8, 24}, {20, 8, 24}};
  // The rows fit (size / alignment + 1) * alignment with whole division: 13 / 4 = 3, so 4 * 4 =
  // 16; 12 / 4 = 3 as well, which is why 12 also takes 16.
  for (const auto& s : sizes) EXPECT_EQ(VORN::FixedPool::SlotSizeFor(s.size, s.alignment), s.slot) << s.size;
  // 3 x 16 + (32 - 0 + 4); 5 x 4 + (40 - 0 + 4); 2 x 24 + (28 - 4 + 8).
  EXPECT_EQ(VORN::FixedPool::ChunkSizeFor(12, 3, 4), 84u);
  EXPECT_EQ(VORN::FixedPool::ChunkSizeFor(2, 5, 4), 64u);
  // The bracketed sums start from 20 + 4 per slot and are then moved up to an aligned position.
  // Here 20 + 4 * 2 = 28; less 28 % 8 = 4, plus 8, that is 32, and two slots of 24 bring it to 80.
  EXPECT_EQ(VORN::FixedPool::ChunkSizeFor(20, 2, 8), 80u);

  VORN::FixedPool pool(12, 3, 4, "test pool");
  const int32_t before = VornCore::GetBytesInUse();
  std::vector<uint8_t*> slots;
  // Three slots fit in a chunk, so the fourth call forces a second one.
  for (int i = 0; i < 4; ++i) slots.push_back(static_cast<uint8_t*>(pool.Alloc()));
  ASSERT_EQ(pool.ChunkCount(), 2);
  EXPECT_EQ(VornCore::GetBytesInUse() - before, 2 * 84);
  const uint32_t first = pool.ChunkAt(0);
  // The slots follow the header and stack, first slot first.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slots[i])), first + 36 + 16 * i) << i;
  EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slots[3])), pool.ChunkAt(1) + 36);
  // A freed slot is the next one handed out; an empty chunk goes.
  pool.Free(slots[1]);
  EXPECT_EQ(pool.Alloc(), slots[1]);
  // slots[3] is the only slot in use in the second chunk, so freeing it gives the whole chunk
  // back.
  pool.Free(slots[3]);
  EXPECT_EQ(pool.ChunkCount(), 1);
  EXPECT_EQ(VornCore::GetBytesInUse() - before, 84);
  // The first chunk emptied: a new one is made after the remaining chunk.
  slots[3] = static_cast<uint8_t*>(pool.Alloc());
  for (int i = 0; i < 3; ++i) pool.Free(slots[i]);
  EXPECT_EQ(pool.ChunkCount(), 1);
  // Chunk indexes are not stable: once the older chunk is gone the newer one moves to index 0. Its
  // first slot lies 36 bytes in (20 + 4 * 3 = 32, plus 4), so going back 36 gives the chunk's
  // address.
  EXPECT_EQ(pool.ChunkAt(0), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slots[3])) - 36);
  pool.Free(slots[3]);
  EXPECT_FALSE(pool.HasChunks());
  EXPECT_EQ(VornCore::GetBytesInUse(), before);

  // The setters refuse while their pool holds chunks.
  EXPECT_EQ(VORN::SetNodePoolChunk(0), VORN::kStatusPoolChunkZero);
  EXPECT_EQ(VORN::SetGroupPoolChunk(0), VORN::kStatusPoolChunkZero);
  {
    Graph t;
    // The groups of Graph already occupy the group pool, but the node pool has no chunk until a
    // node is made. Both are empty again after this scope, which the calls below rely on.
    AddValue(t.g, t.child, "float", "x", t.values);
    EXPECT_EQ(VORN::SetNodePoolChunk(10), VORN::kStatusNodePoolInUse);
    EXPECT_EQ(VORN::SetGroupPoolChunk(10), VORN::kStatusGroupPoolInUse);
  }
  EXPECT_EQ(VORN::SetNodePoolChunk(2), 1);
  EXPECT_EQ(VORN::GraphNodePool().ElementsPerChunk(), 2u);
  // The pools are shared by all graphs of the program, so the size is put back to 1000 for the
  // tests that follow.
  EXPECT_EQ(VORN::SetNodePoolChunk(1000), 1);
}

// Lookups and creators refuse with their codes and leave the out value null.
TEST(VornNodeGraph, RefusalsTable) {
  // The longest name allowed has 256 characters. The pair tests both sides of that limit, and
  // path257 shows that it also holds for one part of a path.
  const std::string long256(256, 'n'), long257(257, 'n');
  const std::string path257 = "/child/" + long257;
  const struct Row {
    const char* what;
    std::function<int(Graph&, Node**, NodeGroup**)> run;
    int want;
  } rows[] = {
      {"group name with /", [](Graph& t, Node**, NodeGroup** o) { return t.g->AddNode("a/b", t.child, o); }, -294},
      {"group name null", [](Graph& t, Node**, NodeGroup** o) { return t.g->AddNode(nullptr, t.child, o); }, -294},
      {"group name 257", [&](Graph& t, Node**, NodeGroup** o) { return t.g->AddNode(long257.c_str(), t.child, o); }, -289},
      {"group name 256", [&](Graph& t, Node**, NodeGroup** o) { return t.g->AddNode(long256.c_str(), t.child, o); }, 1},
      {"null parent", [](Graph& t, Node**, NodeGroup** o) { return t.g->AddNode("x", nullptr, o); }, -296},
      {"group exists", [](Graph& t, Node**, NodeGroup** o) { return t.g->AddNode("leaf", t.child, o); }, -303},
      {"path part 257", [&](Graph& t, Node**, NodeGroup** o) { return t.g->FindNode(path257.c_str(), o); }, -289},
      {"relative path", [](Graph& t, Node**, NodeGroup** o) { return t.g->FindNode("child", o); }, -292},
      {"missing group", [](Graph& t, Node**, NodeGroup** o) { return t.g->FindNode("/child/none", o); }, -302},
      {"path found", [](Graph& t, Node**, NodeGroup** o) { return t.g->FindNode("/child/leaf", o); }, 1},
      {"relative found", [](Graph& t, Node**, NodeGroup** o) { return NodeGroup::FindRelative(t.g->Root(), "child/leaf", o); }, 1},
      {"root has no parent", [](Graph& t, Node**, NodeGroup** o) { return t.g->Root()->GetParent(o); }, -287},
      {"remove root", [](Graph& t, Node**, NodeGroup**) { return t.g->RemoveGroup(t.g->Root()); }, -297},
      {"remove null", [](Graph& t, Node**, NodeGroup**) { return t.g->RemoveGroup(nullptr); }, -295},
      {"remove missing child", [](Graph& t, Node**, NodeGroup**) { return t.child->RemoveChild("none"); }, -302},
      {"child index", [](Graph& t, Node**, NodeGroup** o) { return t.child->GetChild(1, o); }, -304},
      {"same name, other type",
       [](Graph& t, Node** o, NodeGroup**) {
         AddValue(t.g, t.child, "float", "x", t.values);
         // Type does not set nodes of one group apart: name and asset are equal (both assets
         // null), so the "bool" node is refused although the existing one is a "float".
         return t.g->CreateNode(t.child, "bool", "x", AssetName(), t.values, 4, 1, VORN::kNodeValue, nullptr, o);
       },
       -300},
      {"same name, other asset",
       [](Graph& t, Node** o, NodeGroup**) {
         AddValue(t.g, t.child, "float", "x", t.values);
         // The asset does set them apart, so two nodes named "x" can share a group.
         return t.g->CreateNode(t.child, "float", "x", AssetName("a"), t.values, 4, 1, VORN::kNodeValue, nullptr, o);
       },
       1},
      {"placeholder exists",
       [](Graph& t, Node** o, NodeGroup**) {
         AddValue(t.g, t.child, "float", "x", t.values);
         return t.child->CreatePlaceholder("float", "x", AssetName(), o);
       },
       -298},
      {"placeholder without type", [](Graph& t, Node** o, NodeGroup**) { return t.child->CreatePlaceholder(nullptr, "x", AssetName(), o); }, -293},
      {"node name 257",
       [&](Graph& t, Node** o, NodeGroup**) { return t.child->CreatePlaceholder("float", long257.c_str(), AssetName(), o); },
       -289},
      {"256th placeholder",
       [](Graph& t, Node** o, NodeGroup**) {
         // A group takes 255 placeholders. Should one of these fail, 0 is returned, which cannot
         // be mistaken for the -286 expected from the next call.
         for (int i = 0; i < 255; ++i)
           if (t.child->CreatePlaceholder("float", ("p" + std::to_string(i)).c_str(), AssetName(), o) != 1) return 0;
         return t.child->CreatePlaceholder("float", "p255", AssetName(), o);
       },
       -286},
      {"alias without source", [](Graph& t, Node** o, NodeGroup**) { return t.leaf->CreateAlias("y", AssetName(), "float", "x", AssetName(), o); }, -301},
      {"alias past a placeholder",
       [](Graph& t, Node** o, NodeGroup**) {
         AddValue(t.g, t.g->Root(), "float", "x", t.values);
         t.child->CreatePlaceholder("float", "x", AssetName(), o);
         // The search for an alias's source carries on past the placeholder in child and finds the
         // root's node. Binding an input is stricter: there a placeholder ends the search.
         return t.leaf->CreateAlias("y", AssetName(), "float", "x", AssetName(), o);
       },
       1},
      {"alias name exists",
       [](Graph& t, Node** o, NodeGroup**) {
         AddValue(t.g, t.child, "float", "x", t.values);
         // The source is found, but the alias would take the name "x" in the very group that holds
         // it.
         return t.child->CreateAlias("x", AssetName(), "float", "x", AssetName(), o);
       },
       -299},
      {"alias of another graph's node",
       [](Graph& t, Node** o, NodeGroup**) {
         // Lives until the lambda returns, so x is a valid node during the call and the refusal is
         // about the graph it belongs to.
         Graph other;
         Node* x = AddValue(other.g, other.child, "float", "x", other.values);
         return t.child->CreateAliasOf(x, "y", AssetName(), o);
       },
       -288},
      {"alias of null", [](Graph& t, Node** o, NodeGroup**) { return t.child->CreateAliasOf(nullptr, "y", AssetName(), o); }, -290},
      {"element past the count",
       [](Graph& t, Node** o, NodeGroup**) {
         AddValue(t.g, t.child, "float", "x", t.values, 3);
         // Elements are numbered from 0, so with a count of 3 the last valid index is 2 and 3 is
         // the first one refused.
         return t.leaf->CreateElement("x2", AssetName(), "float", "x", AssetName(), 3, o);
       },
       -304},
      {"remove a node of another group",
       [](Graph& t, Node**, NodeGroup**) { return t.leaf->RemoveNode(AddValue(t.g, t.child, "float", "x", t.values)); },
       -301},
      {"value index", [](Graph& t, Node**, NodeGroup**) { return t.g->GetValue(1, nullptr, nullptr); }, -304},
  };
  for (const Row& row : rows) {
    // Each row gets a graph of its own, so names and counts left by one row cannot change the
    // answer of the next.
    Graph t;
    // The address 8 is a marker that is never dereferenced. It lets the checks below tell an out
    // pointer that was not touched from one that was written.
    Node* node = reinterpret_cast<Node*>(uintptr_t{8});
    NodeGroup* group = reinterpret_cast<NodeGroup*>(uintptr_t{8});
    EXPECT_EQ(row.run(t, &node, &group), row.want) << row.what;
    if (row.want != 1) {
      // Either value is accepted because a row uses at most one of the two pointers. In the 256th
      // placeholder row the earlier calls have stored real nodes, so there only null can pass: the
      // refusal has to clear the pointer.
      EXPECT_TRUE(node == nullptr || node == reinterpret_cast<Node*>(uintptr_t{8})) << row.what;
      EXPECT_TRUE(group == nullptr || group == reinterpret_cast<NodeGroup*>(uintptr_t{8})) << row.what;
    }
  }
}

// Binding cases: where each input of an evaluator ends up after Evaluate.
TEST(VornNodeGraph, BindingTable) {
  struct Case {
    const char* what;
    // Builds the graph around the evaluator "e" in /child/leaf (input 0 reads
    // ("float", "x")); returns the node input 0 must reach (null: the graph
    // value of "float").
    std::function<Node*(Graph&, Eval&)> build;
  };
  const Case cases[] = {
      {"source in an ancestor", [](Graph& t, Eval&) { return AddValue(t.g, t.child, "float", "x", t.values); }},
      {"the nearer node wins",
       [](Graph& t, Eval&) {
         AddValue(t.g, t.child, "float", "x", t.values);
         // The two nodes have different addresses, so the Data check also notices an input bound
         // to the farther one.
         return AddValue(t.g, t.leaf, "float", "x", t.values + 1);
       }},
      {"a nearer node made after binding wins",
       [](Graph& t, Eval& e) {
         AddValue(t.g, t.g->Root(), "float", "x", t.values);
         // Binds the input to the root's node first. The node added below lies between the leaf
         // and the root, so creating it has to make the already clean leaf dirty again, or the
         // final Evaluate would pass it by.
         t.g->Evaluate();
         EXPECT_FALSE(t.leaf->Dirty());
         EXPECT_EQ(e.in[0].Data(), t.values);
         return AddValue(t.g, t.child, "float", "x", t.values + 1);
       }},
      {"placeholder in the own group",
       [](Graph& t, Eval&) {
         AddValue(t.g, t.child, "float", "x", t.values);
         Node* p = nullptr;
         t.leaf->CreatePlaceholder("float", "x", AssetName(), &p);
         // The match in child is hidden: the placeholder stops the search in the leaf and the
         // input is left with the graph value.
         return static_cast<Node*>(nullptr);
       }},
      {"another type of that name is passed over",
       [](Graph& t, Eval&) {
         AddValue(t.g, t.leaf, "bool", "x", t.values);
         return AddValue(t.g, t.g->Root(), "float", "x", t.values + 1);
       }},
      {"an alias binds its target",
       [](Graph& t, Eval&) {
         Node* x = AddValue(t.g, t.g->Root(), "float", "z", t.values, 2);
         Node* a = nullptr;
         t.child->CreateAliasOf(x, "x", AssetName(), &a);
         // Source gives the target, not the alias, so x is the node to compare with. The alias
         // only supplies the name "x" for a node called "z".
         return x;
       }},
      {"an element binds its own data",
       [](Graph& t, Eval&) {
         AddValue(t.g, t.g->Root(), "float", "arr", t.values, 4);
         Node* e = nullptr;
         t.child->CreateElement("x", AssetName(), "float", "arr", AssetName(), 2, &e);
         // Unlike an alias, an element is a source in its own right, because its data lies inside
         // the array (here at index 2) and not at the array's start.
         return e;
       }},
      {"the evaluator's own name is skipped by search and cache",
       [](Graph& t, Eval& e) {
         // "x" is the first input's source in the leaf; the second
         // evaluator, itself "x", reads ("float", "x") too and must reach
         // the root's node.
         static Eval second;
         // The copied head brings the InputOf callback along, which works for any Eval. The record
         // is static because the graph evaluates it again after this lambda has returned.
         second.head = e.head;
         second.in[0].mType = String("float");
         second.in[0].mName = String("x");
         second.head.numInputs = 1;
         Node* self = nullptr;
         t.g->CreateNode(t.leaf, "float", "x", AssetName(), &second, 0, 1, VORN::kNodeEvaluator, nullptr, &self);
         Node* root = AddValue(t.g, t.g->Root(), "float", "x", t.values);
         t.g->Evaluate();
         EXPECT_EQ(second.in[0].Source(), root);
         EXPECT_EQ(second.in[0].Data(), root->Data());
         // For "e" this evaluator is an ordinary node that matches ("float", "x") in its own
         // group, so it is the nearest source. Only its own input has to skip it.
         return self;
       }},
  };
  for (const Case& c : cases) {
    Graph t;
    auto e = MakeEval({{"float", "x"}});
    // Added before the case builds its nodes, so each source appears after the input that wants
    // it.
    Node* evaluator = AddEval(t.g, t.leaf, "e", e.get());
    ASSERT_NE(evaluator, nullptr);
    Node* want = c.build(t, *e);
    t.g->Evaluate();
    EXPECT_EQ(e->in[0].Source(), want) << c.what;
    EXPECT_EQ(e->in[0].Data(), want ? want->Data() : t.fallback) << c.what;
    // The graph value does not count as a connection: an input that reads the fallback keeps its
    // group dirty, so later evaluations look for a source again.
    EXPECT_EQ(t.leaf->Dirty(), want == nullptr) << c.what;
  }
}

TEST(VornNodeGraph, GroupStaysDirtyUntilAllInputsConnect) {
  Graph t;
  auto e = MakeEval({{"float", "a"}, {"float", "b"}});
  AddEval(t.g, t.leaf, "e", e.get());
  EXPECT_TRUE(t.leaf->Dirty());
  EXPECT_EQ(t.g->InputCount(), 2);
  AddValue(t.g, t.child, "float", "a", t.values);
  t.g->Evaluate();
  // One of two inputs connected is not enough: the group leaves the dirty list only when
  // Unconnected reaches 0.
  EXPECT_TRUE(t.leaf->Dirty());
  EXPECT_EQ(t.leaf->Unconnected(), 1);
  EXPECT_EQ(t.g->Stats().stillDirty, 1);
  ASSERT_EQ(t.g->Unbound().Count(), 1);
  // The list holds the address of the input inside the evaluator's record, not a copy.
  EXPECT_EQ(t.g->Unbound()[0], &e->in[1]);
  Node* b = AddValue(t.g, t.g->Root(), "float", "b", t.values + 1);
  t.g->Evaluate();
  EXPECT_FALSE(t.leaf->Dirty());
  EXPECT_EQ(t.g->Stats().cleaned, 1);
  EXPECT_EQ(t.g->Stats().resolved, 2);
  // Removing the source puts the input back on the graph value, the group
  // back on the list.
  EXPECT_EQ(t.g->RemoveNode(b), 1);
  EXPECT_EQ(e->in[1].Data(), t.fallback);
  // The low two bits of mVariable are flags kept beside the node's address: 3 is added when there
  // is a source, and a bare 2 means there is none.
  EXPECT_EQ(e->in[1].mVariable, 2u);
  EXPECT_TRUE(t.leaf->Dirty());
}

TEST(VornNodeGraph, InputOperationsKeepTheSourceList) {
  Graph t;
  Node* x = AddValue(t.g, t.child, "float", "x", t.values, 3);
  NodeInput in;
  in.mType = String("float");
  // The third argument is the group the connection belongs to; it is the one marked dirty when the
  // name changes further down.
  ASSERT_EQ(NodeInput::Connect(&in, x, t.child), 1);
  EXPECT_EQ(in.mVariable, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(x)) | 3u);
  EXPECT_EQ(in.Data(), t.values);
  ASSERT_EQ(NodeInput::Connect(&in, x, t.child), 1);
  // Connecting an input again to the node it already has must not add a second cell.
  EXPECT_EQ(x->connections.Count(), 1);
  {
    NodeInput copy(in);
    NodeInput assigned;
    assigned = in;
    EXPECT_EQ(copy.Source(), x);
    // Copy and assignment each enter a cell of their own: in, copy and assigned make 3. Their
    // destructors take the cells out again, which leaves 1 after the scope.
    EXPECT_EQ(x->connections.Count(), 3);
  }
  EXPECT_EQ(x->connections.Count(), 1);
  // A new name disconnects; the cell's group goes on the dirty list.
  EXPECT_EQ(NodeInput::SetName(&in, String("y")), 1);
  EXPECT_EQ(in.Source(), nullptr);
  // SetName is given no graph to ask for a value, so the data becomes null. Disconnect below gets
  // the graph and can put the fallback in.
  EXPECT_EQ(in.Data(), nullptr);
  EXPECT_EQ(x->connections.Count(), 0);
  EXPECT_TRUE(t.child->Dirty());
  NodeInput::Connect(&in, x, nullptr);
  float* constant = t.values + 5;
  // A constant takes the place of the source: the input leaves the node's list and then reads the
  // given address directly.
  EXPECT_EQ(NodeInput::SetConstant(&in, constant), 1);
  EXPECT_EQ(in.Data(), constant);
  EXPECT_EQ(x->connections.Count(), 0);
  NodeInput::Connect(&in, x, nullptr);
  NodeInput::Disconnect(&in, t.g);
  // The graph value is looked up by the input's type, "float", which was set at the start and has
  // survived the reconnections.
  EXPECT_EQ(in.Data(), t.fallback);
  EXPECT_EQ(in.mVariable, 2u);

  // A record of a block fixed afresh, here one that is not aligned: its
  // source word is cleared, and unfixing leaves it without data.
  alignas(4) uint8_t raw[24];
  std::memset(raw, 0xEE, sizeof raw);
  // The record starts at raw + 1, off any 4-byte boundary. Its data word is at offset 12 (raw +
  // 13) and its source word at offset 16 (raw + 17); the 0xEE fill makes sure that the zeros
  // checked below were really written.
  NodeInput::OnAttach(raw + 1);
  const uint8_t zero[4] = {}, two[4] = {2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(raw + 17, zero, 4), 0);
  NodeInput::OnDetach(raw + 1);
  EXPECT_EQ(std::memcmp(raw + 13, zero, 4), 0);
  EXPECT_EQ(std::memcmp(raw + 17, two, 4), 0);
}

// With the node pool unable to grow, every creator answers -98 and the graph
// is as it was.
TEST(VornNodeGraph, CreatorsOutOfMemoryChangeNothing) {
  Graph t;
  auto e = MakeEval({{"float", "a"}});
  // Room for nothing: the chunk size is past what the front end hands out.
  ASSERT_EQ(VORN::SetNodePoolChunk(0x4000000), 1);
  // Taken after the evaluator's strings exist, so that only memory kept by the failed creators
  // could make a difference.
  const int32_t bytes = VornCore::GetBytesInUse();
  Node* n = reinterpret_cast<Node*>(uintptr_t{8});
  EXPECT_EQ(t.g->CreateNode(t.leaf, "eval", "e", AssetName(), e.get(), 0, 1, VORN::kNodeEvaluator, nullptr, &n), -98);
  EXPECT_EQ(n, nullptr);
  EXPECT_EQ(t.leaf->CreatePlaceholder("float", "p", AssetName(), &n), -98);
  EXPECT_EQ(t.g->NodeCount(), 0);
  EXPECT_EQ(t.g->InputCount(), 0);
  EXPECT_EQ(t.leaf->InputCount(), 0);
  EXPECT_EQ(t.leaf->NodeCount(), 0);
  EXPECT_EQ(t.leaf->Placeholders(), 0);
  // The failed evaluator must not leave its group on the dirty list, nor its input in the counts
  // above.
  EXPECT_EQ(t.g->DirtyCount(), 0);
  EXPECT_EQ(VornCore::GetBytesInUse(), bytes);
  // This call is a check too: it would be refused if a failed creator had left a chunk in the node
  // pool.
  ASSERT_EQ(VORN::SetNodePoolChunk(1000), 1);
}

// ---------------------------------------------------------------------------
// Data blocks under a live graph

constexpr const char kEvalDeclaration[] = "TestEval { i32 w0; i32 w1; i32 count; i32 fn; ExternalVariable in[2]; }";

// Has to match kEvalDeclaration field for field, because the writer reads these objects by the
// declared layout: four 32-bit words (16 bytes), then two inputs of 20 bytes each.
struct TestEval {
  VORN::EvaluatorRecord head{};
  NodeInput in[2];
};
NodeInput* TestEvalInput(void* record, int32_t i) { return &static_cast<TestEval*>(record)->in[i]; }

// Owns a zeroed block of game-heap memory aligned to 128 bytes, and frees it when the test ends; a
// block must be unregistered before that.
struct Heap {
  explicit Heap(size_t n) : p(static_cast<uint8_t*>(MEM_allocaligned("node graph test", n, 128, 0, 0))) {
    std::memset(p, 0, n);
  }
  ~Heap() { MEM_free(p); }
  uint8_t* p;
};

// Move and Unregister take a completion callback; the test has nothing left to do at that point.
void Done(void*, uint32_t, void*) {}

// A node's list can hold cells whose input is null, so the cells in use are counted here one by
// one instead of relying on Count().
int32_t LiveCells(const Node* n) {
  int32_t live = 0;
  for (const VORN::ConnectionCell* c : n->connections) live += c->input ? 1 : 0;
  return live;
}

TEST(VornNodeGraph, BlocksMoveAndUnregisterUnderTheGraph) {
  ASSERT_EQ(VORN::InitDataObjects(), 1);
  VORN::DataObjectManager* m = VORN::GetDataObjectManager();
  ASSERT_EQ(VORN::GetTypeDatabase()->ParseText(kEvalDeclaration), 1);

  // The evaluators' block: two records of two inputs each.
  std::vector<TestEval> sourceStore(2);  // in the game heap, below 2 GiB
  TestEval* source = sourceStore.data();
  // Record 0 reads "a" and the array element "b1"; record 1 reads the array "b" and a name that no
  // node has, which keeps one input unbound throughout.
  const char* names[2][2] = {{"a", "b1"}, {"b", "missing"}};
  for (int i = 0; i < 2; ++i) {
    source[i].head = {0, 0, 2, VORN::EvaluatorFnWord(TestEvalInput)};
    for (int k = 0; k < 2; ++k) {
      source[i].in[k].mType = String("float");
      source[i].in[k].mName = String(names[i][k]);
    }
  }
  // A stored source word is not trusted as a node.
  source[1].in[1].mVariable = 0x1230;
  VORN::EboWriter w(VORN::GetTypeDatabase());
  const int object = w.AddObject(0, 0);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(w.AddElement(object, "TestEval", &source[i]), 1);
  const uint32_t size = w.ComputeSize();
  Heap inputs(size), inputs2(size), data(256), data2(256);
  ASSERT_EQ(w.Write(0, inputs.p, size), 1) << w.Failure();
  // Reset once the block has been written: the source records are destroyed at the end of the
  // test, and a NodeInput's destructor must not come across the made-up word.
  source[1].in[1].mVariable = 0;
  // PositionOf turns a source object's address into its offset in the written block. The offsets
  // hold for any copy of the block, so they serve before and after the move.
  const int64_t at[2] = {w.PositionOf(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&source[0]))),
                         w.PositionOf(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&source[1])))};
  ASSERT_EQ(m->Register(inputs.p, size), 1);
  ASSERT_EQ(m->RegisterPlain(data.p, 256), 1);

  auto held = std::make_unique<Graph>();
  Graph& t = *held;
  // Computes the input's address from a block base: 16 bytes of head, then 20 per input. Input 1
  // of a record lies at at[e] + 36.
  const auto in = [&](uint8_t* block, int e, int k) {
    return reinterpret_cast<NodeInput*>(block + at[e] + 16 + 20 * k);
  };
  // Registering the block has cleared the 0x1230 that was written into it.
  EXPECT_EQ(in(inputs.p, 1, 1)->mVariable, 0u);
  auto* floats = reinterpret_cast<float*>(data.p);
  Node* a = AddValue(t.g, t.g->Root(), "float", "a", floats);
  Node* b = AddValue(t.g, t.g->Root(), "float", "b", floats + 4, 4);
  Node* b1 = nullptr;
  ASSERT_EQ(t.child->CreateElement("b1", AssetName(), "float", "b", AssetName(), 1, &b1), 1);
  // The array b starts at floats + 4, so its element 1 is floats + 5.
  EXPECT_EQ(b1->Data(), floats + 5);
  Node* e0 = nullptr;
  Node* e1 = nullptr;
  ASSERT_EQ(t.g->CreateNode(t.leaf, "eval", "e0", AssetName(), inputs.p + at[0], 0, 1, 0, nullptr, &e0), 1);
  // e1 sits in child, next to b1 and one level above e0. Both evaluators see the root's nodes, and
  // e0 also reaches b1 from the leaf.
  ASSERT_EQ(t.g->CreateNode(t.child, "eval", "e1", AssetName(), inputs.p + at[1], 0, 1, 0, nullptr, &e1), 1);
  t.g->Evaluate();
  EXPECT_EQ(in(inputs.p, 0, 0)->Source(), a);
  EXPECT_EQ(in(inputs.p, 0, 1)->Source(), b1);
  EXPECT_EQ(in(inputs.p, 1, 0)->Source(), b);
  EXPECT_EQ(in(inputs.p, 1, 1)->Data(), t.fallback);

  // The inputs' block moves: every connection stays, at the new addresses.
  ASSERT_EQ(m->Move(inputs2.p, inputs.p, Done, nullptr, nullptr), 1);
  EXPECT_EQ(in(inputs2.p, 0, 0)->Source(), a);
  EXPECT_EQ(in(inputs2.p, 0, 0)->Data(), floats);
  EXPECT_EQ(in(inputs2.p, 0, 1)->Source(), b1);
  EXPECT_EQ(in(inputs2.p, 1, 0)->Source(), b);
  for (Node* n : {a, b, b1}) {
    ASSERT_EQ(LiveCells(n), 1);
    // Checks the link from the other end: the cell in the node's list has to lead to the moved
    // input, and that input back to the node.
    EXPECT_EQ(n->connections[0]->input->Source(), n);
    EXPECT_GE(reinterpret_cast<uint8_t*>(n->connections[0]->input), inputs2.p);
  }
  EXPECT_EQ(e0->Data(), inputs2.p + at[0]);
  EXPECT_EQ(e0->changes, 1u);
  // A move keeps connections, so a group that was clean needs no new evaluation.
  EXPECT_EQ(t.leaf->Dirty(), false);
  EXPECT_EQ(t.child->Dirty(), true);  // its "missing" input

  // The data block moves: the inputs read the new addresses.
  ASSERT_EQ(m->Move(data2.p, data.p, Done, nullptr, nullptr), 1);
  auto* floats2 = reinterpret_cast<float*>(data2.p);
  EXPECT_EQ(in(inputs2.p, 0, 0)->Data(), floats2);
  EXPECT_EQ(in(inputs2.p, 0, 1)->Data(), floats2 + 5);
  EXPECT_EQ(in(inputs2.p, 1, 0)->Data(), floats2 + 4);
  // Still 1 after two moves: only the move of a node's own data counts as a change, so moving the
  // inputs' block did not touch a, b or b1.
  EXPECT_EQ(a->changes, 1u);
  EXPECT_EQ(b->changes, 1u);
  EXPECT_EQ(b1->changes, 1u);

  // The data block goes: its nodes (the element with its array) go, and the
  // inputs fall back to the graph value.
  ASSERT_EQ(m->Unregister(data2.p, Done, nullptr), 1);
  // Of the five nodes a, b, b1, e0 and e1, the two evaluators remain, since their data is in the
  // other block.
  EXPECT_EQ(t.g->NodeCount(), 2);
  for (int e = 0; e < 2; ++e)
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(in(inputs2.p, e, k)->Source(), nullptr);
      EXPECT_EQ(in(inputs2.p, e, k)->Data(), t.fallback);
    }
  EXPECT_TRUE(t.leaf->Dirty());

  // The inputs' block goes with its evaluators.
  ASSERT_EQ(m->Unregister(inputs2.p, Done, nullptr), 1);
  EXPECT_EQ(t.g->NodeCount(), 0);
  EXPECT_EQ(t.g->InputCount(), 0);
  // Removing the evaluators also takes their groups off the dirty list, although their inputs
  // never found a source again.
  EXPECT_EQ(t.g->DirtyCount(), 0);
  EXPECT_EQ(VORN::ShutdownDataObjects(), 1);
}

// ---------------------------------------------------------------------------
// Random graphs against a brute-force search

const char* const kTypes[] = {"f", "v"};
// So few names and types make collisions frequent: nearer nodes that hide farther ones,
// placeholders in the way, and creators that refuse.
const char* const kNames[] = {"a", "b", "c", "d", "e"};

// The node an input must reach: the nearest match from the evaluator's group
// up, the evaluator itself left out, an alias standing for its target; null
// past a placeholder or without a match.
Node* BruteForce(NodeGroup* group, const Node* self, const NodeInput& in) {
  for (NodeGroup* g = group; g; g = g->parent)
    for (int32_t i = 0; i < g->NodeCount(); ++i) {
      Node* n = nullptr;
      g->GetNode(i, &n);
      // Type, name and asset all have to match. A node that differs in one of them does not end
      // the search, and neither does the evaluator itself.
      if (n == self || !(n->type == in.mType) || !(n->name == in.mName) || !(n->asset == in.mAssetName)) continue;
      // Returns at once instead of moving on to the parent group: a placeholder hides all matches
      // above it.
      if (n->state == VORN::kNodePlaceholder) return nullptr;
      // For an alias, parent is the node it stands for. An element is returned itself, as it has
      // its own data address.
      return n->IsAliasOnly() ? n->parent : n;
    }
  return nullptr;
}

struct RandomGraph {
  // All choices come from rng, so one seed builds the same graph each time; this lets the three
  // modes be compared and a failing seed be repeated.
  explicit RandomGraph(uint32_t seed) : rng(seed) {
    EXPECT_EQ(NodeGraph::Create(&g), 1);
    // Only "f" gets a graph value, so unbound "v" inputs cover the case of a type for which none
    // was set.
    g->SetValue("f", &fallback);
    groups.push_back(g->Root());
    depth.push_back(0);
    const int count = 2 + static_cast<int>(rng() % 8);
    for (int i = 0; i < count; ++i) {
      const size_t parent = rng() % groups.size();
      // Limits the depth to 5 below the root. The attempt is dropped, so a graph may end up with
      // fewer groups than count.
      if (depth[parent] >= 5) continue;
      NodeGroup* c = nullptr;
      if (g->AddNode(("g" + std::to_string(i)).c_str(), groups[parent], &c) == 1) {
        groups.push_back(c);
        depth.push_back(depth[parent] + 1);
      }
    }
    const int nodes = 5 + static_cast<int>(rng() % 30);
    for (int i = 0; i < nodes; ++i) AddRandomNode();
  }
  // The graph goes first, while evals and data, which its nodes point into, still exist; members
  // are destroyed after this body.
  ~RandomGraph() { NodeGraph::Destroy(g); }

  AssetName RandomAsset() {
    AssetName a;
    // About one asset in six is the id 0x11, the others are null, so both matching and differing
    // assets turn up.
    if (rng() % 6 == 0) a.SetId(0x11);
    return a;
  }

  void AddRandomNode() {
    NodeGroup* group = groups[rng() % groups.size()];
    const char* type = kTypes[rng() % 2];
    const char* name = kNames[rng() % 5];
    const AssetName asset = RandomAsset();
    Node* n = nullptr;
    // Three of eight draws make a value, one each a placeholder, an alias and an element, two an
    // evaluator. Results are ignored on purpose: a refusal for a taken name or a missing source
    // just leaves the graph as it was.
    switch (rng() % 8) {
      case 0:
      case 1:
      case 2:
        // The start is at most data + 15 and the count at most 3, so the last element reached is
        // data[17], inside the 20 floats.
        g->CreateNode(group, type, name, asset, data + rng() % 16, 4, static_cast<uint16_t>(1 + rng() % 3),
                      VORN::kNodeValue, nullptr, &n);
        break;
      case 3:
        group->CreatePlaceholder(type, name, asset, &n);
        break;
      case 4:
        group->CreateAlias(name, asset, type, kNames[rng() % 5], RandomAsset(), &n);
        break;
      case 5:
        // The index can be 2 while the array has a single element, so some of these calls are
        // refused for the index.
        group->CreateElement(name, asset, type, kNames[rng() % 5], RandomAsset(), static_cast<int32_t>(rng() % 3), &n);
        break;
      default: {
        auto e = std::make_unique<Eval>();
        e->head.getInput = VORN::EvaluatorFnWord(InputOf);
        e->head.numInputs = 1 + rng() % kMaxInputs;
        for (uint32_t k = 0; k < e->head.numInputs; ++k) {
          e->in[k].mType = String(kTypes[rng() % 2]);
          e->in[k].mName = String(kNames[rng() % 5]);
          e->in[k].mAssetName = RandomAsset();
        }
        // The record is kept only if a node now points to it; after a refusal it is freed at the
        // end of this case. Records of nodes removed later stay in evals until the whole graph
        // goes.
        if (g->CreateNode(group, type, name, asset, e.get(), 0, 1, VORN::kNodeEvaluator, nullptr, &n) == 1)
          evals.push_back(std::move(e));
      }
    }
  }

  // Every input of every evaluator bound as the search says; the first
  // mismatch described.
  std::string Check() {
    std::string why;
    Visit(g->Root(), &why);
    return why;
  }
  void Visit(NodeGroup* group, std::string* why) {
    for (Node* n : group->nodes) {
      for (int32_t i = 0; i < Node::GetNumInputs(n); ++i) {
        const NodeInput& in = *Node::GetInput(n, i);
        // The search starts from the group the evaluator is in, and n is passed so that it cannot
        // find itself.
        Node* want = BruteForce(group, n, in);
        // Without a source the input has to read the graph value of its type, so both the link and
        // the address are compared.
        void* data = want ? want->Data() : g->ValueOf(in.mType);
        if (in.Source() != want || in.Data() != data) {
          if (why->empty())
            *why = std::string("input ") + std::to_string(i) + " of " + n->name.Text() + " in " + group->Name() +
                   (want ? " misses its source" : " has a source");
        }
      }
    }
    for (NodeGroup* c : group->children) Visit(c, why);
  }

  std::mt19937 rng;
  NodeGraph* g = nullptr;
  std::vector<NodeGroup*> groups;
  std::vector<int> depth;
  std::vector<std::unique_ptr<Eval>> evals;
  float fallback = 0;
  float data[20] = {};
};

TEST(VornNodeGraph, RandomGraphsBindAsTheSearchDoes) {
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    for (int mode : {0, 1, 2}) {
      // Set before the graph is built, so that construction and evaluation run in the same mode.
      // Each mode gets a fresh graph, since Evaluate leaves its results in the one it ran on.
      VORN::NodeGraphMode = mode;
      auto held = std::make_unique<RandomGraph>(seed);
      RandomGraph& r = *held;
      r.g->Evaluate();
      const std::string why = r.Check();
      ASSERT_EQ(why, "") << "seed " << seed << " mode " << mode;
    }
  }
  // The mode is global; the tests that follow expect 0.
  VORN::NodeGraphMode = 0;
}

TEST(VornNodeGraph, IncrementalEvaluationVisitsOnlyDirtyGroups) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    auto held = std::make_unique<RandomGraph>(seed);
    RandomGraph& r = *held;
    r.g->Evaluate();
    for (int round = 0; round < 4; ++round) {
      // Remove a few nodes (a group now and then) and make new ones.
      for (int k = 0; k < 3; ++k) {
        NodeGroup* group = r.groups[r.rng() % r.groups.size()];
        // The graph may drop more than this one node: an array that goes takes its elements along.
        if (group->NodeCount() > 0) r.g->RemoveNode(group->nodes[static_cast<int32_t>(r.rng() % group->NodeCount())]);
      }
      if (round == 2 && r.groups.size() > 2) {
        // The last of more than two groups, so never the root, which RemoveGroup refuses.
        NodeGroup* gone = r.groups.back();
        r.g->RemoveGroup(gone);
        // Groups below the removed one are gone as well, so the old pointers cannot be kept. The
        // list is rebuilt from the root, level by level, in a loop over indexes because the vector
        // grows meanwhile. depth is not rebuilt; only the constructor uses it.
        r.groups.clear();
        r.groups.push_back(r.g->Root());
        for (size_t i = 0; i < r.groups.size(); ++i)
          for (NodeGroup* c : r.groups[i]->children) r.groups.push_back(c);
      }
      for (int k = 0; k < 4; ++k) r.AddRandomNode();
      // Taken after the changes and before Evaluate, which alters the list while it works.
      std::set<NodeGroup*> dirty;
      for (int32_t i = 0; i < r.g->DirtyCount(); ++i) dirty.insert(r.g->DirtyGroup(i));
      r.g->Evaluate();
      // Each group visited ends up either cleaned or still dirty, so the sum is the number of
      // visits and must equal the number of groups that were dirty.
      EXPECT_EQ(static_cast<size_t>(r.g->Stats().stillDirty + r.g->Stats().cleaned), dirty.size()) << seed;
      // Check covers the whole graph, not just the visited groups: a change that failed to mark an
      // affected group dirty shows up here as a wrong source.
      const std::string why = r.Check();
      ASSERT_EQ(why, "") << "seed " << seed << " round " << round;
      // What stays dirty has an input without a source.
      for (int32_t i = 0; i < r.g->DirtyCount(); ++i) EXPECT_GT(r.g->DirtyGroup(i)->Unconnected(), 0);
    }
  }
}

}  // namespace
