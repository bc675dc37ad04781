/*
 * Builds, shares, cross-fades, releases and evaluates the node trees that pose a figure's bones. A
 * leaf starts with its creator's reference and gains one for a slot it is put in; fades and turns
 * then move a slot's reference into the new node without changing counts, and a release walks down
 * the tree to drop them. Evaluation leaves the nodes unchanged and blends through temporary
 * records. Nodes, records and evaluator pairs all come through one global copy of the services,
 * which must be installed before trees are built and stay until they are released.
 */
#include "anim/vornanim/pose/pose_tree.h"

#include <xmmintrin.h>

#include <cstring>

#include "platform/math.h"

namespace Animation {

namespace {

PoseServices g_services;

PoseList* List() { return g_services.poseList; }

PoseTree* TakeNode() { return List() ? List()->TakeNode() : nullptr; }

void ReturnNode(PoseTree* node) {
  node->kind = kTreeFree;
  if (List()) List()->ReturnNode(node);
}

// One reference of a leaf dropped; true when it was the last (the leaf is
// then marked free, its pair given back, but not yet returned to the list).
bool DropLeaf(PoseTree* node) {
  // The count sits in a different place in each leaf layout, so the kind must be read before the
  // union is touched. The test sees the count before the decrement: 2 becomes 1 and the leaf lives
  // on, 1 becomes 0 and it dies.
  if (node->kind == kTreeBodyLeaf) {
    if (node->body.refs-- != 1) return false;
    if (node->body.pair && g_services.releaseEvaluatorPair) g_services.releaseEvaluatorPair(node->body.pair);
    node->body.pair = nullptr;
    node->body.rootTrack = nullptr;
  } else {
    if (node->part.refs-- != 1) return false;
    node->part.animation = nullptr;
  }
  node->kind = kTreeFree;
  return true;
}

// Releases a whole tree: leaves drop a reference, blend and turn nodes
// release what they hold and are freed. Freed nodes go back to the list.
void ReleaseWholeTree(PoseTree* tree) {
  if (!tree) return;
  switch (tree->kind) {
    case kTreeBodyLeaf:
    case kTreePartLeaf:
      if (DropLeaf(tree)) ReturnNode(tree);
      return;
    case kTreeBlend:
      // Children go first, while this node still owns its block. A leaf shared with another slot
      // set or a cache only loses one reference here and survives.
      ReleaseWholeTree(tree->blend.oldTree);
      ReleaseWholeTree(tree->blend.newTree);
      ReturnNode(tree);
      return;
    case kTreeRootTurn:
      ReleaseWholeTree(tree->turn.child);
      ReturnNode(tree);
      return;
    default:
      return;
  }
}

int SlotFor(int32_t partFlags, uint8_t mirror) {
  if (partFlags & kPartBody) return kSlotBody;
  if (partFlags & kPartFace) return kSlotFace;
  // Hands swap slots when mirrored: flag 4 with mirror 0 gives 2 (hand B), with mirror 1 gives 3
  // (hand A); flag 8 gives the opposite. EvaluateTree picks its hand evaluator by the same
  // pairing, so the two must change together.
  return 2 + ((mirror == 0) != ((partFlags & kPartHand4) != 0) ? 1 : 0);
}

bool SamePartLeaf(const PoseTree* a, const PoseTree* b) {
  if (a->kind != kTreePartLeaf || b->kind != kTreePartLeaf) return false;
  if (a->part.animation != b->part.animation) return false;
  const float d = a->part.time - b->part.time;
  return d < 0.001f && d > -0.001f;
}

// The match's environment for the evaluation: round to nearest, every
// exception masked, no flushing of tiny values.
class FloatEnvironment {
 public:
  // The control register belongs to the calling thread, so the change covers whatever the services
  // compute until the destructor runs, on early returns too.
  FloatEnvironment() : saved_(_mm_getcsr()) { _mm_setcsr(0x1F80); }
  ~FloatEnvironment() { _mm_setcsr(saved_); }
  FloatEnvironment(const FloatEnvironment&) = delete;
  FloatEnvironment& operator=(const FloatEnvironment&) = delete;

 private:
  unsigned saved_;
};

// The approximate reciprocal square root of a squared length near 1: one
// linear step, refined once below 0.915212 and again below 0.6521197.
float ApproxInverseLength(float g) {
  constexpr float kA = 1.0214351f, kB = 0.959066f, kC = 0.5325156f;
  // For g = 0.5 the linear step gives about 1.266, the first refinement 1.399 and the second
  // 1.4144, against an exact 1.4142. For g = 1 the linear step alone gives 0.9996.
  float k = kA - (g - kB) * kC;
  if (g <= 0.915212f) {
    k = k * (kA - (g * k * k - kB) * kC);
    if (g <= 0.6521197f) k = k * (kA - (g * k * k - kB) * kC);
  }
  return k;
}

}  // namespace

// The struct is copied, so the caller's may go away, but the pose list it points to must stay
// alive. Releases use whatever is installed at that moment: with no list a node is only marked
// free and its block is not given back.
void SetPoseServices(const PoseServices* services) { g_services = services ? *services : PoseServices{}; }

const PoseServices& GetPoseServices() { return g_services; }

PoseTree* CreateTreeLeaf(int32_t partFlags, const AnimationHandle& animation) {
  const bool body = (partFlags & kPartBody) != 0;
  // Bit 0 makes a body leaf whatever other bits are set, so flags 3 are accepted as body; a part
  // leaf needs exactly one part flag, so 6 is refused.
  const bool part = partFlags == kPartFace || partFlags == kPartHand4 || partFlags == kPartHand8;
  if (!body && !part) return nullptr;
  PoseTree* node = TakeNode();
  if (!node) return nullptr;
  if (body) {
    EvaluatorPair* pair =
        g_services.acquireEvaluatorPair ? g_services.acquireEvaluatorPair(animation.animation) : nullptr;
    if (!pair) {
      // The node was taken before the pair, so it must go back here or the pool would lose a block
      // at each failure.
      ReturnNode(node);
      return nullptr;
    }
    node->kind = kTreeBodyLeaf;
    node->body.pair = pair;
    node->body.rootTrack = animation.rootTrack;
    node->body.refs = 1;
  } else {
    node->kind = kTreePartLeaf;
    node->part.animation = animation.animation;
    node->part.partFlags = partFlags;
    node->part.refs = 1;
  }
  return node;
}

bool ReleaseNodeTree(PoseTree* node) {
  if (!node || (node->kind != kTreeBodyLeaf && node->kind != kTreePartLeaf)) return false;
  if (!DropLeaf(node)) return false;
  ReturnNode(node);
  return true;
}

void PutTreeInSlot(SlotSet* set, int32_t partFlags, PoseTree* tree, float heading, uint8_t mirror, float time) {
  if (!set || !tree || tree->kind < kTreeBodyLeaf || tree->kind > kTreeRootTurn) return;
  // A reference to the slot pointer itself, so that the assignment below changes the set.
  PoseTree*& slot = set->slots[SlotFor(partFlags, mirror)];
  // A tree put again where it already is keeps its one reference.
  const int32_t added = slot == tree ? 0 : 1;
  // These values live in the leaf, not in the slot: every other slot set or tree sharing the leaf
  // shows the new time and mirror as well.
  if (tree->kind == kTreeBodyLeaf) {
    tree->body.refs += added;
    tree->body.mirror = mirror;
    tree->body.heading = heading;
    tree->body.time = time;
  } else if (tree->kind == kTreePartLeaf) {
    tree->part.refs += added;
    tree->part.mirror = mirror;
    tree->part.time = time;
    tree->part.partFlags = partFlags;
  }
  if (!added) return;
  // The old tree is released last because it may contain the new one. If the previous tree is a
  // blend holding this leaf with count 1, the count is already 2 here and drops back to 1 instead
  // of freeing the leaf.
  PoseTree* previous = slot;
  slot = tree;
  ReleaseWholeTree(previous);
}

void CrossFadeSlots(SlotSet* current, SlotSet* incoming, float weight) {
  if (!current || !incoming) return;
  for (int s = 0; s < kSlotCount; ++s) {
    PoseTree* fresh = incoming->slots[s];
    if (!fresh) continue;
    // From here the reference is held only by this function, so each path below must either store
    // the tree or release it.
    incoming->slots[s] = nullptr;
    PoseTree* held = current->slots[s];
    // Body trees always fade, even between equal leaves; only faces and hands are kept when
    // unchanged, which saves a node and two temporary records.
    if (s != kSlotBody && held && SamePartLeaf(held, fresh)) {
      ReleaseWholeTree(fresh);
      continue;
    }
    if (!held) {
      current->slots[s] = fresh;
      continue;
    }
    PoseTree* blend = TakeNode();
    if (!blend) {
      ReleaseWholeTree(held);
      current->slots[s] = fresh;
      continue;
    }
    blend->kind = kTreeBlend;
    // Both references move into the blend, so no count changes. The held tree may itself be a
    // blend, so repeated fades nest on the old side.
    blend->blend = BlendNode{weight, held, fresh, kSlotBones[s].first, kSlotBones[s].last};
    current->slots[s] = blend;
  }
}

PoseTree* WrapSlotWithTurn(PoseTree** slot, float angle) {
  if (!slot || !*slot) return nullptr;
  PoseTree* node = TakeNode();
  if (!node) return nullptr;
  node->kind = kTreeRootTurn;
  // The slot's reference becomes the node's child reference. Wrapping a slot twice nests two
  // turns, whose angles add up.
  node->turn = RootTurn{angle, *slot};
  *slot = node;
  return node;
}

void ReleaseSlots(SlotSet* set) {
  if (!set) return;
  for (PoseTree*& slot : set->slots) {
    ReleaseWholeTree(slot);
    slot = nullptr;
  }
}

SlotSet* AllocSlotSet() { return List() ? List()->TakeSlotSet() : nullptr; }

void FreeSlotSet(SlotSet* set) {
  if (!set) return;
  // The trees must be released before the block goes back: the free list's link overwrites the
  // start of the block, where slot 0 lies.
  ReleaseSlots(set);
  if (List()) List()->ReturnSlotSet(set);
}

PoseRecord* AllocPoseRecord() { return List() ? List()->TakeRecord() : nullptr; }

void FreePoseRecord(PoseRecord* record) {
  if (record && List()) List()->ReturnRecord(record);
}

void EvaluateSlots(const SlotSet* set, PoseRecord* record, bool allParts, float tolerance) {
  if (!set || !record) return;
  FloatEnvironment environment;
  for (const PoseTree* tree : set->slots) {
    if (!tree) continue;
    EvaluateTree(tree, record, tolerance);
    if (!allParts) {
      if (g_services.copyRestFaceAndHands) g_services.copyRestFaceAndHands(record);
      return;
    }
  }
}

void EvaluateTree(const PoseTree* tree, PoseRecord* record, float tolerance) {
  while (tree) {
    switch (tree->kind) {
      case kTreeBodyLeaf:
        if (g_services.evaluateBodyLeaf)
          g_services.evaluateBodyLeaf(tree->body.pair, tree->body.rootTrack, tree->body.heading, tree->body.mirror,
                                      tree->body.time, record);
        return;
      case kTreePartLeaf: {
        const PartLeaf& p = tree->part;
        bool handA;
        if (p.partFlags == kPartFace) {
          if (g_services.evaluateFace) g_services.evaluateFace(p.animation, p.time, p.mirror, record);
          return;
        } else if (p.partFlags == kPartHand4) {
          handA = p.mirror == 1;
        } else if (p.partFlags == kPartHand8) {
          handA = p.mirror == 0;
        } else {
          return;
        }
        auto evaluate = handA ? g_services.evaluateHandA : g_services.evaluateHandB;
        if (evaluate) evaluate(p.animation, p.time, record);
        return;
      }
      case kTreeBlend: {
        const BlendNode& b = tree->blend;
        const float w = b.weight;
        // With tolerance 0.01, a weight of 0.995 leaves the old side only 0.005, so just the new
        // tree is evaluated. The loop continues with that side instead of recursing, and no
        // records are taken.
        if (w < tolerance || 1.0f - w < tolerance) {
          tree = w >= 0.5f ? b.newTree : b.oldTree;
          continue;
        }
        // Reached with weight 0 or 1 when the tolerance is 0, and with a NaN weight, which takes
        // the old tree. It keeps the divisions below away from zero.
        if (!(w > 0.0f && w < 1.0f)) {
          tree = w > 0.0f ? b.newTree : b.oldTree;
          continue;
        }
        // Both records stay taken during the recursion, so each nested blend that evaluates both
        // sides needs two more from the pool.
        PoseRecord* older = AllocPoseRecord();
        PoseRecord* newer = older ? AllocPoseRecord() : nullptr;
        if (!newer) {
          FreePoseRecord(older);
          tree = w >= 0.5f ? b.newTree : b.oldTree;
          continue;
        }
        // An error on one side reaches the result scaled by that side's share, so each side may be
        // coarser: weight 0.25 and tolerance 0.01 give 0.0133 for the old tree and 0.04 for the
        // new.
        EvaluateTree(b.oldTree, older, tolerance / (1.0f - w));
        EvaluateTree(b.newTree, newer, tolerance / w);
        BlendPoseRecords(older, record, newer, w, b.first, b.last);
        FreePoseRecord(newer);
        FreePoseRecord(older);
        return;
      }
      case kTreeRootTurn:
        // The child must be evaluated first, since it writes the root that the turn then modifies
        // in place.
        EvaluateTree(tree->turn.child, record, tolerance);
        TurnRoot(record, tree->turn.angle);
        return;
      default:
        return;
    }
  }
}

void BlendPoseRecords(PoseRecord* a, PoseRecord* out, PoseRecord* b, float w, int first, int last) {
  if (first < 0) first = 0;
  if (last >= kPoseBones) last = kPoseBones - 1;
  for (int i = first; i <= last; ++i) {
    const BoneRecord& x = a->bones[i];
    BoneRecord& y = b->bones[i];
    BoneRecord& o = out->bones[i];
    if (i == 0) {
      for (int c = 0; c < 4; ++c) o.translation[c] = x.translation[c] + (y.translation[c] - x.translation[c]) * w;
    } else {
      std::memcpy(o.translation, x.translation, sizeof o.translation);
    }
    const float dot = x.rotation[0] * y.rotation[0] + x.rotation[1] * y.rotation[1] + x.rotation[2] * y.rotation[2] +
                      x.rotation[3] * y.rotation[3];
    // A quaternion and its negative are the same rotation; flipping takes the shorter way. For
    // unit inputs it also keeps the lerp's squared length at 0.5 or more, the range
    // ApproxInverseLength handles well. The flip is written into b, so b must be a record the
    // caller can spare.
    if (dot < 0.0f)
      for (float& c : y.rotation) c = -c;
    float q[4];
    for (int c = 0; c < 4; ++c) q[c] = x.rotation[c] + (y.rotation[c] - x.rotation[c]) * w;
    const float k = ApproxInverseLength(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int c = 0; c < 4; ++c) o.rotation[c] = q[c] * k;
  }
}

void TurnRoot(PoseRecord* record, float angle) {
  const float half = angle * 0.5f;
  float s, c;
  MATH_sincosrev(&half, &s, &c);
  BoneRecord& root = record->bones[0];
  float* q = root.rotation;
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // The turn quaternion (0, s, 0, c) multiplied on the left of the root's rotation, which applies
  // the turn after it.
  q[0] = c * x + s * z;
  q[1] = c * y + s * w;
  q[2] = c * z - s * x;
  q[3] = c * w - s * y;
  float* t = root.translation;
  // Double-angle forms give the full angle's cosine and sine from the half angle. A quarter turn
  // has s = c = 0.7071, so m = 0 and n = 1, and translation (1, 0, 0) becomes (0, 0, -1).
  const float m = 1.0f - 2.0f * s * s;
  const float n = 2.0f * s * c;
  const float tx = t[0], tz = t[2];
  t[0] = m * tx + n * tz;
  t[2] = m * tz - n * tx;
}

}  // namespace Animation
