/*
 * Checks a block pool that splits its buffer into size classes, where class n holds blocks of n
 * 4-byte words and keeps its own free blocks. Blocks are taken and given back, and the tests
 * follow that through the total and free counts of a class. The typed calls for slot sets, tree
 * nodes and records are checked against the same counts as the raw block calls. A new layout
 * replaces the buffer, so the tests hold no block across one.
 */
#include "anim/vornanim/pose/pose_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "anim/vornanim/pose/pose_tree.h"

namespace {

using Animation::PoseList;
using Animation::PoseRecord;
using Animation::PoseTree;
using Animation::SlotSet;

// A class number is the block size in 4-byte words. A record of 51 bones at 48 bytes each is 2448
// bytes, hence class 612 below.
constexpr int kSetClass = PoseList::ClassFor(sizeof(SlotSet));
constexpr int kNodeClass = PoseList::ClassFor(sizeof(PoseTree));
constexpr int kRecordClass = PoseList::ClassFor(sizeof(PoseRecord));

// Destroys the list at the end of the test's scope, also when a failed ASSERT returns early.
struct ListHolder {
  explicit ListHolder(PoseList* l) : list(l) {}
  ~ListHolder() { PoseList::Destroy(list); }
  PoseList* list;
};

TEST(PoseList, CreateLaysOutTheThreeClassesAndClassOfFindsEveryBlock) {
  ListHolder h(PoseList::Create(75, 600, 25));
  PoseList* list = h.list;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(kRecordClass, 612);
  const struct {
    int cls;
    uint32_t count;
  } rows[] = {{kSetClass, 75}, {kNodeClass, 600}, {kRecordClass, 25}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cls);
    EXPECT_EQ(list->Count(row.cls), row.count);
    EXPECT_EQ(list->FreeCount(row.cls), row.count);
    std::vector<void*> taken;
    // Draining until null shows that the class gives out exactly its count and borrows nothing
    // from its neighbours.
    while (void* b = list->TakeBlock(row.cls)) {
      EXPECT_EQ(list->ClassOf(b), row.cls);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
      taken.push_back(b);
    }
    EXPECT_EQ(taken.size(), row.count);
    // Consecutive blocks of the class, each its own.
    for (size_t i = 1; i < taken.size(); ++i)
      EXPECT_EQ(static_cast<uint8_t*>(taken[i]) - static_cast<uint8_t*>(taken[i - 1]), row.cls * 4);
    for (void* b : taken) list->FreeBlock(b);
    EXPECT_EQ(list->FreeCount(row.cls), row.count);
  }
  // Create was not asked for 4-byte blocks, so class 1 is empty.
  EXPECT_EQ(list->Count(1), 0u);
}

TEST(PoseList, ForeignAndMisplacedBlocksAreIgnored) {
  ListHolder h(PoseList::Create(4, 4, 2));
  PoseList* list = h.list;
  ASSERT_NE(list, nullptr);
  auto* record = static_cast<uint8_t*>(list->TakeBlock(kRecordClass));
  ASSERT_NE(record, nullptr);
  PoseRecord onStack{};
  std::vector<uint8_t> heap(4096);
  list->FreeBlock(&onStack);
  list->FreeBlock(heap.data());
  list->FreeBlock(nullptr);
  list->FreeBlock(record + 48);  // inside a block, not its start
  list->ReturnNode(reinterpret_cast<PoseTree*>(record));  // a block of another class
  list->ReturnSlotSet(reinterpret_cast<SlotSet*>(&onStack));
  EXPECT_EQ(list->ClassOf(&onStack), 0);
  // One of the two records is still taken: none of the calls above gave it back, and none pushed
  // the node or set count past 4.
  EXPECT_EQ(list->FreeCount(kRecordClass), 1u);
  EXPECT_EQ(list->FreeCount(kNodeClass), 4u);
  EXPECT_EQ(list->FreeCount(kSetClass), 4u);
  list->FreeBlock(record);
  EXPECT_EQ(list->FreeCount(kRecordClass), 2u);
}

TEST(PoseList, LayoutOfAnyDescriptionKeepsSmallClassesLinkedAndReplacesTheOldBuffer) {
  ListHolder h(PoseList::Create(1, 1, 1));
  PoseList* list = h.list;
  ASSERT_NE(list, nullptr);
  // Entry i is the number of blocks of class i + 1, so index 2 asks for blocks of three words.
  uint32_t description[PoseList::kClasses] = {};
  description[0] = 3;    // 4-byte blocks: the link is all a free block holds
  description[2] = 5;    // 12 bytes
  description[kNodeClass - 1] = 2;
  ASSERT_TRUE(list->Layout(description));
  // The record from Create(1, 1, 1) went with the old buffer, since this description asks for
  // none.
  EXPECT_EQ(list->Count(kRecordClass), 0u);
  EXPECT_EQ(list->TakeRecord(), nullptr);
  EXPECT_EQ(list->FreeCount(1), 3u);
  EXPECT_EQ(list->FreeCount(3), 5u);
  void* small = list->TakeBlock(1);
  void* twelve = list->TakeBlock(3);
  EXPECT_EQ(list->ClassOf(small), 1);
  EXPECT_EQ(list->ClassOf(twelve), 3);
  // A tree node's class starts aligned for its pointers.
  PoseTree* node = list->TakeNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % alignof(PoseTree), 0u);
  EXPECT_EQ(node->kind, Animation::kTreeFree);
  list->FreeBlock(small);
  list->FreeBlock(twelve);
  list->ReturnNode(node);
  EXPECT_EQ(list->FreeCount(1), 3u);
  EXPECT_EQ(list->FreeCount(3), 5u);
  EXPECT_EQ(list->FreeCount(kNodeClass), 2u);
}

TEST(PoseList, ExhaustedSlotSetsAndNodesGiveNullAndAreCounted) {
  ListHolder h(PoseList::Create(2, 1, 1));
  PoseList* list = h.list;
  ASSERT_NE(list, nullptr);
  SlotSet* a = list->TakeSlotSet();
  ASSERT_NE(a, nullptr);
  // Without a nonzero slot here, the null check after the second take would prove nothing.
  a->slots[0] = reinterpret_cast<PoseTree*>(a);  // dirty it
  list->ReturnSlotSet(a);
  SlotSet* b = list->TakeSlotSet();
  EXPECT_EQ(b, a);
  EXPECT_EQ(b->slots[0], nullptr);  // taken zeroed
  EXPECT_NE(list->TakeSlotSet(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(list->TakeSlotSet(), nullptr);
  EXPECT_NE(list->TakeNode(), nullptr);
  EXPECT_EQ(list->TakeNode(), nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  // One failed set and one failed node make two. The second is counted without a second line of
  // output, and the failed record take below adds nothing.
  EXPECT_EQ(list->Shortages(), 2u);
  EXPECT_EQ(said, "Animation::PoseList: no free slot set\n");  // one line
  EXPECT_NE(list->TakeRecord(), nullptr);
  EXPECT_EQ(list->TakeRecord(), nullptr);
  EXPECT_EQ(list->Shortages(), 2u);
}

TEST(PoseList, FillRecordsResetsEveryRecordItCanTake) {
  ListHolder h(PoseList::Create(1, 1, 3));
  PoseList* list = h.list;
  ASSERT_NE(list, nullptr);
  PoseRecord* held = list->TakeRecord();
  ASSERT_NE(held, nullptr);
  held->bones[0].scale[0] = -1;
  static int resets;
  resets = 0;
  // Of three records one is held, so a request for five resets the two free ones and leaves both
  // free again.
  list->FillRecords(5, [](PoseRecord* r) {
    ++resets;
    for (auto& b : r->bones) b = Animation::BoneRecord{{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  });
  EXPECT_EQ(resets, 2);
  EXPECT_EQ(list->FreeCount(kRecordClass), 2u);
  for (int i = 0; i < 2; ++i) {
    PoseRecord* r = list->TakeRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bones[50].rotation[3], 1.0f);
    EXPECT_EQ(r->bones[0].scale[0], 1.0f);
  }
  EXPECT_EQ(held->bones[0].scale[0], -1.0f);  // a record in use is left alone
}

}  // namespace
