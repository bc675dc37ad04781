// Data templates (ObjectInfo_0): how an instance of a node's data is built.
//
// A template, all fields little-endian:
//    0 u16 flags: bit 0 a layout block, bit 1 a name-binding list, bit 2
//          aligned extra data
//    2 u16 child templates
//   with a layout block:
//    4 u32 pointer to the default image
//    8 u32 instance size in bytes
//   12 u16 offset of the first child instance inside the instance
//   14 u16 bytes copied from the default image
//   16 u16 fill element size (the element is the image's bytes after the
//          copied ones; a 1-byte element is repeated as a byte)
//   18 u16 fill count (elements written after the copied bytes)
//   20 u16 string slots
//   22 u16 self pointers
//   24 u16 index in the offset list of the first child pointer slot
//   26 u16 further offsets
//   28 u16 offset list: string slot offsets, self pointer offsets, the
//          further offsets, then one child pointer slot a child (0xFFFF:
//          none); the list runs to the last child slot
//   then at the next 4-byte boundary (bit 1): u32 n, n x {u32 interned
//   name, u32 entry pointer};
//   then at the next 16-byte boundary (bit 2): u32 byte count, the bytes.
// The first child's template follows at the next 4-byte boundary, each
// further child after the whole of the previous one (its own children
// included). Without a layout block the fixed part is the first 4 bytes.
//
// An instance: word 0 is 0 before the copy, word 1 the template when built;
// string slots hold interned string words (one reference each), self
// pointers their own address, child pointer slots their child's address.
// All words are 32-bit addresses. Templates are checked once before use
// (CheckTemplate).
#pragma once

#include <cstdint>

#include "anim/vornanim/checks.h"

namespace VornAnim {

struct InstanceSize {
  bool hasLayout;
  uint32_t size;
};

InstanceSize GetInstanceSize(const void* objectInfo);
// Builds an instance in memory of the template's size (below 2 GiB). False
// for a template without a layout block.
bool ConstructInstance(const void* objectInfo, void* memory);
// Releases the string slots and destroys the children (the template is in
// word 1).
void DestroyInstance(void* instance);
// DestroyInstance, then the memory goes back to the library allocator.
void DestroyAndFree(void* instance);

// Bytes of a template with all its children (0 when it does not fit).
uint32_t TemplateExtent(const RecordBytes& r);
// Null when the template tree is usable: every field, list, child and
// image inside the block, every slot inside its instance, the children's
// instances inside their parent's, nesting at most 16 deep.
const char* CheckTemplate(const RecordBytes& r);

// The name-binding list of a template: count and pair i (name word, entry
// pointer word). MoveBindingToFront puts pair i first, the others keeping
// their order.
uint32_t BindingCount(const void* objectInfo);
uint32_t BindingName(const void* objectInfo, uint32_t i);
uint32_t BindingEntry(const void* objectInfo, uint32_t i);
void MoveBindingToFront(void* objectInfo, uint32_t i);
// The aligned extra data (null and 0 without it).
const uint8_t* ExtraData(const void* objectInfo, uint32_t* bytes);

}  // namespace VornAnim
