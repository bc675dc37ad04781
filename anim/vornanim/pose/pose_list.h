// The pose list: one pre-sized pool of fixed-size blocks from which the
// animation runtime takes its tree nodes, slot sets and pose records, so
// that a frame never touches the general heap.
//
// The pool is described by 612 counts: count i (from 1) is the number of
// blocks of 4 i bytes (4 to 2448 bytes). The blocks of a class follow each
// other in one buffer (tag "Animation::PoseList"), classes in increasing
// size, each class starting on a 16-byte boundary so that native records
// with pointers are aligned. Every class keeps a free list: a free block's
// first 32-bit word holds the buffer offset of the next free block plus one
// (0 ends the list), which fits the smallest class.
//
// The animation manager creates it with three classes filled: slot sets,
// tree nodes and pose records (75, 600 and 25 of them). Slot sets and tree
// nodes are native records (pose_tree.h), so their classes are those of
// their native sizes; a pose record is 2448 bytes everywhere.
//
// Taking a slot set or tree node from an exhausted class gives null; each
// such shortage is counted and the first one of a list writes one line.
// Blocks given back that are not blocks of the buffer (another pool's, the
// heap's, a pointer into the middle of a block) are ignored.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "anim/vornanim/pose/pose_record.h"

namespace Animation {

struct PoseTree;

class PoseList {
 public:
  static constexpr int kClasses = 612;
  static constexpr uint32_t kUnit = 4;

  // The class whose blocks hold `bytes` (1..612), 0 when none does.
  static constexpr int ClassFor(uint32_t bytes) {
    return bytes == 0 || bytes > kUnit * kClasses ? 0 : static_cast<int>((bytes + kUnit - 1) / kUnit);
  }

  // A list laid out with `slotSets` slot sets, `treeNodes` tree nodes and
  // `poseRecords` pose records. Null when its record cannot be had; a list
  // whose buffer cannot be had is empty (every take gives null).
  static PoseList* Create(uint32_t slotSets, uint32_t treeNodes, uint32_t poseRecords);
  // Frees the buffer and the list; null is accepted.
  static void Destroy(PoseList* list);

  // Releases the previous buffer (its blocks become invalid), copies the
  // 612 counts and lays the classes out in a new buffer. False, and an empty
  // list, when the buffer cannot be had or would pass the heap's largest
  // block.
  bool Layout(const uint32_t* description);

  // Whether the address lies in the buffer.
  bool InBuffer(const void* address) const;
  // The class (1..612) of an address in the buffer: the first class whose
  // blocks end after it; 0 for an address outside the buffer.
  int ClassOf(const void* address) const;
  // Pushes a block of the buffer back on its class's free list; anything
  // that is not the start of a block of the buffer is ignored.
  void FreeBlock(void* block);
  // Pops a block of the class (1..612), as its last user left it; null when
  // the class has none free.
  void* TakeBlock(int cls);
  uint32_t FreeCount(int cls) const;
  uint32_t Count(int cls) const;

  // Typed blocks. A slot set comes zeroed, a tree node zeroed with kind 1
  // (free); null when exhausted (a shortage, counted). A pose record comes
  // as its last user left it, but for bone 0's scale x, which held the free
  // list's link and reads 1 again; null when none is free.
  SlotSet* TakeSlotSet();
  PoseTree* TakeNode();
  PoseRecord* TakeRecord();
  // Back on their own class's list (after the buffer test); null is
  // accepted.
  void ReturnSlotSet(SlotSet* set);
  void ReturnNode(PoseTree* node);
  void ReturnRecord(PoseRecord* record);
  // Slot-set and tree-node takes that found their class empty.
  uint32_t Shortages() const { return shortages_; }

  // Takes `count` pose records off their free list (into a temporary array,
  // tag "Animation::TempMoPoses"), resets each with `reset` (the rest pose),
  // then returns them all: every record taken later starts at rest. Takes
  // as many as are free when fewer are.
  void FillRecords(uint32_t count, void (*reset)(PoseRecord* record));

 private:
  PoseList() = default;
  void Release();
  void Push(int cls, uint8_t* block);
  bool IsBlockOf(int cls, const uint8_t* block) const;
  void NoteShortage(const char* what);

  uint32_t counts_[kClasses] = {};
  uint32_t heads_[kClasses] = {};   // offset + 1 of the first free block, 0: none
  uint32_t starts_[kClasses] = {};  // offset of the class's first block
  uint32_t ends_[kClasses] = {};    // offset just past the class's last block
  uint8_t* buffer_ = nullptr;
  uint32_t size_ = 0;
  uint32_t shortages_ = 0;
};

}  // namespace Animation
