/*
 * Validates and relocates trees of records that sit inside a loaded block, and looks up their
 * children and items. Fixup is the entry for loaded data: Check walks the whole tree without
 * writing, Fix then turns relative links into addresses, and Check walks the result again. The
 * accessors decode a link through the same two address helpers as the checks, so they work on
 * either link form. They do no range checks of their own and rely on Fixup having accepted the
 * tree.
 */
#include "platform/relocnode.h"

#include "platform/print.h"

namespace {

constexpr uintptr_t kAddressLimit = uintptr_t{1} << 31;  // fixed-up links are 32-bit words
// Limits the recursion on the stack. The root is depth 0, so a node at depth 65 is refused.
constexpr int kMaxDepth = 64;

struct Bounds {
  uintptr_t begin;
  uintptr_t end;
  size_t budget;  // node visits left: a tree has at most size / 16 nodes
};

// The array address a node's link names, or 0 for none.
uintptr_t ArrayAddress(const RelocNode* node) {
  // A zero link means no array even with the relative bit set. Otherwise the offset is signed and
  // counts 16-byte units: from a node at 0x1000, link 3 names 0x1030 and link 0xFFFFFFFF names
  // 0xFF0.
  if (node->link == 0) return 0;
  if (node->flags & RelocNode::kRelative)
    return reinterpret_cast<uintptr_t>(node) +
           static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(node->link)) * 16);
  return node->link;
}

uintptr_t ItemAddress(const RelocItem* item) {
  // Unlike a node's link, this offset counts single bytes and zero is not special: a relative 0
  // names the item itself.
  if (item->flags & RelocNode::kRelative)
    return reinterpret_cast<uintptr_t>(item) +
           static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(item->data)));
  return item->data;
}

bool RecordInside(const Bounds& b, uintptr_t at, uint64_t bytes) {
  // Testing against the end first keeps the subtraction below from wrapping. Alignment is measured
  // from the start of the data, which Fixup requires to be on a 4-byte boundary.
  if (at < b.begin || at > b.end || (at - b.begin) % 4 != 0) return false;
  return bytes <= b.end - at;
}

bool Check(const RelocNode* node, const Bounds& bounds, Bounds& state, int depth) {
  if (depth > kMaxDepth || state.budget == 0) return false;
  // Each visit spends one unit, so a link back to an ancestor, or arrays shared by many parents,
  // runs out and is refused instead of being walked without end.
  --state.budget;
  uint64_t children = RelocNode::ChildCount(node);
  // Summed in 64 bits because both counts come from the data; neither the sum nor its product with
  // 16 can overflow.
  uint64_t records = children + node->itemcount;
  if (records == 0) return true;
  uintptr_t array = ArrayAddress(node);
  if (array == 0 || !RecordInside(bounds, array, records * 16)) return false;
  const RelocNode* kids = reinterpret_cast<const RelocNode*>(array);
  for (uint64_t i = 0; i < children; ++i)
    if (!Check(&kids[i], bounds, state, depth + 1)) return false;
  const RelocItem* items = reinterpret_cast<const RelocItem*>(kids + children);
  for (uint32_t i = 0; i < node->itemcount; ++i) {
    uintptr_t data = ItemAddress(&items[i]);
    // An item may point exactly at the end of the data; its length is not known here.
    if (data < bounds.begin || data > bounds.end) return false;
  }
  return true;
}

// Each array is checked again as it is fixed: records that overlap (one
// node's link word inside another's items) change under the fix-up after
// the check passed them, and a changed link must not be followed outside
// the data or off its alignment.
void Fix(RelocNode* node, const Bounds& bounds, int depth) {
  if (depth > kMaxDepth) return;
  uint32_t children = RelocNode::ChildCount(node);
  uint64_t records = children + static_cast<uint64_t>(node->itemcount);
  if (records == 0) return;
  const uintptr_t array = ArrayAddress(node);
  if (array == 0 || !RecordInside(bounds, array, records * 16)) return;
  RelocNode* kids = reinterpret_cast<RelocNode*>(array);
  // Link and bit change together, since an address still marked relative would be taken as an
  // offset. Flags 0x22 become 0x20, and the child count of 1 in the upper bits is kept.
  if (node->flags & RelocNode::kRelative) {
    node->link = static_cast<uint32_t>(array);
    node->flags &= ~RelocNode::kRelative;
  }
  for (uint32_t i = 0; i < children; ++i) Fix(&kids[i], bounds, depth + 1);
  RelocItem* items = reinterpret_cast<RelocItem*>(kids + children);
  for (uint32_t i = 0; i < node->itemcount; ++i) {
    if (items[i].flags & RelocNode::kRelative) {
      items[i].data = static_cast<uint32_t>(ItemAddress(&items[i]));
      items[i].flags &= ~RelocNode::kRelative;
    }
  }
}

template <typename T>
T* FindById(T* first, uint32_t count, uint32_t id, bool sorted) {
  if (sorted) {
    // Finds the first entry not below the id. For ids 2, 5, 5, 9 and id 5, the range shrinks from
    // 0-4 to 0-2, 0-1 and 1-1, giving index 1, the first of the equals.
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (first[mid].id < id)
        lo = mid + 1;
      else
        hi = mid;
    }
    return (lo < count && first[lo].id == id) ? &first[lo] : first + count;
  }
  for (uint32_t i = 0; i < count; ++i)
    if (first[i].id == id) return &first[i];
  return first + count;
}

}  // namespace

void* RelocItem::Data(RelocItem* item) { return reinterpret_cast<void*>(ItemAddress(item)); }

RelocNode* RelocNode::Children(RelocNode* node) { return reinterpret_cast<RelocNode*>(ArrayAddress(node)); }

RelocItem* RelocNode::Items(RelocNode* node) {
  RelocNode* kids = Children(node);
  return kids ? reinterpret_cast<RelocItem*>(kids + ChildCount(node)) : nullptr;
}

RelocNode* RelocNode::FindChild(RelocNode* node, uint32_t id) {
  RelocNode* kids = Children(node);
  if (!kids) return nullptr;
  // A miss gives the address after the last child, which is where the items begin, so callers must
  // compare with that end before reading the result as a node.
  return FindById(kids, ChildCount(node), id, (node->flags & kChildrenSorted) != 0);
}

RelocItem* RelocNode::FindItem(RelocNode* node, uint32_t id) {
  RelocItem* items = Items(node);
  if (!items) return nullptr;
  return FindById(items, node->itemcount, id, (node->flags & kItemsSorted) != 0);
}

RelocNode* RelocNode::Fixup(RelocNode* node, int flag, const void* data, size_t size) {
  Bounds bounds{reinterpret_cast<uintptr_t>(data), reinterpret_cast<uintptr_t>(data) + size, size / 16};
  // An end below the start means that address plus size wrapped round. The 2 GiB limit ensures
  // that the addresses Fix stores in 32-bit words lose no bits.
  if (!node || !data || (bounds.begin & 3) != 0 || bounds.end < bounds.begin || bounds.end > kAddressLimit ||
      !RecordInside(bounds, reinterpret_cast<uintptr_t>(node), 16)) {
    PRINT_channel(PRINT_NUVEL, "RelocNode::Fixup - TREE OUTSIDE ITS DATA\n");
    return nullptr;
  }
  Bounds state = bounds;
  if (!Check(node, bounds, state, 0)) {
    PRINT_channel(PRINT_NUVEL, "RelocNode::Fixup - MALFORMED TREE\n");
    return nullptr;
  }
  if (flag) {
    Fix(node, bounds, 0);
    // Overlapping records can leave a fixed link that no longer names an
    // array inside the data: the fixed tree is checked as it will be read.
    Bounds again = bounds;
    if (!Check(node, bounds, again, 0)) {
      PRINT_channel(PRINT_NUVEL, "RelocNode::Fixup - MALFORMED TREE\n");
      return nullptr;
    }
  }
  return node;
}
