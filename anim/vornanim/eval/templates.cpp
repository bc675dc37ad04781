/*
 * Turns packed binary templates into live instances and takes them apart again. View reads a
 * template's fields straight from its bytes, and Construct, Destroy and TreeEnd walk a template
 * and its children through it without bounds checks. CheckTree therefore has to pass a template
 * before an instance is built from it, and it follows the same layout rules as those walkers. An
 * instance keeps its template's address in its second word, which is how DestroyInstance finds the
 * way back, so the template must stay in memory as long as the instance.
 */
#include "anim/vornanim/eval/templates.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "anim/vornanim/channels.h"
#include "vorn/data/alloc.h"
#include "vorn/data/interned.h"

namespace VornAnim {

namespace {

using detail::U16;
using detail::U32;

// The root is depth 0, so depth 16 still passes and 17 is refused. Construct, Destroy and TreeEnd
// recurse without a limit of their own and rely on this one.
constexpr int kMaxDepth = 16;

// Aligns the address itself, not an offset in the template. Address 13 with to = 4 moves (4 - 1) %
// 4 = 3 bytes to 16; the outer modulo leaves an aligned address where it is.
const uint8_t* AlignUp(const uint8_t* p, uintptr_t to) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return p + ((to - a % to) % to);
}

// Slot offsets need not be multiples of 4 (CheckTree does not ask for it), so words are copied
// bytewise and not through a uint32_t pointer.
void PutWord(uint8_t* at, uint32_t w) { std::memcpy(at, &w, 4); }
uint32_t GetWord(const uint8_t* at) {
  uint32_t w;
  std::memcpy(&w, at, 4);
  return w;
}
uint32_t WordOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The accessors from Image to Further are meaningful when HasLayout holds; otherwise those bytes
// belong to whatever follows the 4-byte head.
struct View {
  const uint8_t* p;
  uint16_t Flags() const { return U16(p); }
  bool HasLayout() const { return Flags() & 1; }
  bool HasBindings() const { return Flags() & 2; }
  bool HasExtra() const { return Flags() & 4; }
  uint16_t Children() const { return U16(p + 2); }
  const uint8_t* Image() const { return detail::Address(U32(p + 4)); }
  uint32_t Size() const { return U32(p + 8); }
  uint16_t ChildOffset() const { return U16(p + 12); }
  uint16_t Copied() const { return U16(p + 14); }
  uint16_t FillSize() const { return U16(p + 16); }
  uint16_t FillCount() const { return U16(p + 18); }
  uint16_t Strings() const { return U16(p + 20); }
  uint16_t Selves() const { return U16(p + 22); }
  uint16_t ChildFirst() const { return U16(p + 24); }
  uint16_t Further() const { return U16(p + 26); }
  // The list ends with the last child slot: with ChildFirst 4 and 2 children it has 6 entries, so
  // FixedEnd is 28 + 12 = 40 bytes in.
  uint32_t ListCount() const { return HasLayout() ? static_cast<uint32_t>(ChildFirst()) + Children() : 0; }
  uint16_t List(uint32_t i) const { return U16(p + 28 + 2 * i); }
  const uint8_t* FixedEnd() const { return p + (HasLayout() ? 28 + 2 * ListCount() : 4); }
  const uint8_t* Bindings() const { return HasBindings() ? AlignUp(FixedEnd(), 4) : nullptr; }
  uint32_t BindingCount() const { return HasBindings() ? U32(Bindings()) : 0; }
  const uint8_t* AfterBindings() const {
    return HasBindings() ? Bindings() + 4 + 8ull * BindingCount() : FixedEnd();
  }
  const uint8_t* Extra() const { return HasExtra() ? AlignUp(AfterBindings(), 16) : nullptr; }
  const uint8_t* End() const { return HasExtra() ? Extra() + 4 + U32(Extra()) : AfterBindings(); }
  const uint8_t* FirstChild() const { return AlignUp(End(), 4); }
};

// The end of a whole template tree (unchecked: for checked templates).
const uint8_t* TreeEnd(View t) {
  const uint8_t* at = t.FirstChild();
  // The alignment after each child makes the result the place where a following sibling would
  // start.
  for (int c = 0; c < t.Children(); ++c) at = AlignUp(TreeEnd(View{at}), 4);
  return at;
}

// Order matters here: the image copy and the fill come first, then the slots that replace parts of
// them, then the children, and the template word at the end.
bool Construct(View t, uint8_t* instance) {
  if (!t.HasLayout()) return false;
  const uint8_t* image = t.Image();
  PutWord(instance, 0);
  if (t.Copied()) std::memcpy(instance, image, t.Copied());
  // The image holds the fill element once. With 32 bytes copied, element size 16 and count 3,
  // image bytes 32 to 47 are written to instance bytes 32, 48 and 64.
  if (t.FillCount() && t.FillSize()) {
    uint8_t* to = instance + t.Copied();
    const uint8_t* element = image + t.Copied();
    if (t.FillSize() == 1)
      std::memset(to, *element, t.FillCount());
    else
      for (uint32_t k = 0; k < t.FillCount(); ++k) std::memcpy(to + k * t.FillSize(), element, t.FillSize());
  }
  uint32_t i = 0;
  for (; i < t.Strings(); ++i) {
    // The word comes from the image and not from the instance, because a string slot may lie
    // beyond the copied bytes. The added reference is the instance's own, given back in Destroy.
    const uint32_t word = GetWord(image + t.List(i));
    if (word) VORN::StringEntry::AddRef(word);
    PutWord(instance + t.List(i), word);
  }
  // The index runs on from the strings, since the self pointer offsets follow them in the list.
  for (uint32_t k = 0; k < t.Selves(); ++k, ++i) PutWord(instance + t.List(i), WordOf(instance + t.List(i)));
  uint8_t* child = instance + t.ChildOffset();
  const uint8_t* childTemplate = t.FirstChild();
  for (uint32_t c = 0; c < t.Children(); ++c) {
    const uint16_t slot = t.List(t.ChildFirst() + c);
    // A child without a pointer slot is still built; its parent just keeps no address for it.
    if (slot != 0xFFFF) PutWord(instance + slot, WordOf(child));
    const View ct{childTemplate};
    Construct(ct, child);
    // Child instances lie end to end with no padding between them, so each child's start depends
    // on the sizes of those before it.
    child += ct.Size();
    childTemplate = AlignUp(TreeEnd(ct), 4);
  }
  // Written after the copy, which would otherwise leave the image's bytes in this word.
  PutWord(instance + 4, WordOf(t.p));
  return true;
}

// Walks the template tree in step with Construct, but releases the words now in the instance,
// which may differ from the image's. Clearing each slot keeps a second pass from releasing it
// again.
void Destroy(View t, uint8_t* instance) {
  if (!t.HasLayout()) return;
  for (uint32_t i = 0; i < t.Strings(); ++i) {
    const uint32_t word = GetWord(instance + t.List(i));
    if (word) VORN::StringEntry::Release(word);
    PutWord(instance + t.List(i), 0);
  }
  uint8_t* child = instance + t.ChildOffset();
  const uint8_t* childTemplate = t.FirstChild();
  for (uint32_t c = 0; c < t.Children(); ++c) {
    const View ct{childTemplate};
    Destroy(ct, child);
    child += ct.Size();
    childTemplate = AlignUp(TreeEnd(ct), 4);
  }
}

// Compares with the bytes left in the block instead of forming p + bytes, which could run past the
// address range for a large count.
bool Fits(const RecordBytes& r, const uint8_t* p, uint64_t bytes) {
  return p >= r.blockBegin && p <= r.blockEnd && bytes <= static_cast<uint64_t>(r.blockEnd - p);
}

// Checks one template at t (and its children); sets *end to its tree's end.
const char* CheckTree(const RecordBytes& r, const uint8_t* at, int depth, const uint8_t** end) {
  if (depth > kMaxDepth) return "templates nested too deep";
  // Flags and child count must be readable before the view can be asked anything.
  if (!Fits(r, at, 4)) return "template past the block";
  const View t{at};
  if (t.HasLayout()) {
    if (!Fits(r, at, 28)) return "template layout past the block";
    // With 2 strings, 1 self pointer and 1 further offset the first child slot has to be entry 4
    // or later.
    if (t.ChildFirst() < static_cast<uint32_t>(t.Strings()) + t.Selves() + t.Further())
      return "child slots overlap the other offsets";
    if (!Fits(r, at, 28 + 2ull * t.ListCount())) return "offset list past the block";
    const uint64_t size = t.Size();
    if (size < 8) return "instance smaller than its two header words";
    // The cast keeps the product out of int, where 65535 x 65535 would overflow.
    const uint64_t filled = t.Copied() + static_cast<uint64_t>(t.FillSize()) * t.FillCount();
    if (filled > size) return "copy and fill past the instance";
    // The element counts once here but FillCount times in the instance: 32 copied bytes and 3
    // elements of 16 need 80 instance bytes and 48 image bytes.
    const uint64_t imageBytes = t.Copied() + (t.FillCount() ? t.FillSize() : 0u);
    uint64_t imageNeed = imageBytes;
    for (uint32_t i = 0; i < t.Strings(); ++i) imageNeed = std::max<uint64_t>(imageNeed, t.List(i) + 4ull);
    // When nothing is read from the image its pointer is not looked at, so it may be anything.
    if (imageNeed && !Fits(r, t.Image(), imageNeed)) return "default image outside the block";
    for (uint32_t i = 0; i < static_cast<uint32_t>(t.Strings()) + t.Selves(); ++i)
      if (t.List(i) + 4ull > size) return "slot past the instance";
    // The instance's second word, the template's address, is written after
    // the strings: a string slot on any of its bytes would be released as a
    // string that is none.
    for (uint32_t i = 0; i < t.Strings(); ++i)
      if (t.List(i) < 8 && t.List(i) + 4 > 4) return "string slot over the template word";
    for (uint32_t c = 0; c < t.Children(); ++c) {
      const uint16_t slot = t.List(t.ChildFirst() + c);
      if (slot != 0xFFFF && slot + 4ull > size) return "child slot past the instance";
    }
    // Slots are words of their own: a string slot that another slot wrote
    // over would be released as a string that is none.
    std::vector<uint16_t> slots;
    for (uint32_t i = 0; i < static_cast<uint32_t>(t.Strings()) + t.Selves(); ++i) slots.push_back(t.List(i));
    for (uint32_t c = 0; c < t.Children(); ++c)
      if (t.List(t.ChildFirst() + c) != 0xFFFF) slots.push_back(t.List(t.ChildFirst() + c));
    // Once sorted, comparing neighbours is enough: 8, 12, 14 fails because 14 - 12 is less than a
    // word.
    std::sort(slots.begin(), slots.end());
    for (size_t i = 1; i < slots.size(); ++i)
      if (slots[i] - slots[i - 1] < 4) return "slots overlap";
  } else if (t.Children()) {
    return "children without a layout";
  }
  if (t.HasBindings()) {
    // The count word has to be inside the block before it can be read for the second test; the
    // extra data below is tested in the same two steps.
    if (!Fits(r, t.Bindings(), 4)) return "binding list past the block";
    if (!Fits(r, t.Bindings(), 4 + 8ull * t.BindingCount())) return "binding list past the block";
  }
  if (t.HasExtra()) {
    if (!Fits(r, t.Extra(), 4)) return "extra data past the block";
    if (!Fits(r, t.Extra(), 4ull + U32(t.Extra()))) return "extra data past the block";
  }
  const uint8_t* child = t.FirstChild();
  // Running end of the children inside the parent's instance. From offset 64, children of 32 and
  // 48 bytes bring it to 96 and 144, so a parent of 140 bytes is refused.
  uint64_t childBytes = t.HasLayout() ? t.ChildOffset() : 0;
  for (uint32_t c = 0; c < t.Children(); ++c) {
    if (child > r.blockEnd) return "child template past the block";
    const uint8_t* childEnd = nullptr;
    if (const char* why = CheckTree(r, child, depth + 1, &childEnd)) return why;
    const View ct{child};
    // Construct steps over a child by its Size, a field that exists only in a layout block.
    if (!ct.HasLayout()) return "child without a layout";
    childBytes += ct.Size();
    if (childBytes > t.Size()) return "children past their parent's instance";
    child = AlignUp(childEnd, 4);
  }
  // No string or self pointer slot inside the children's instances (they
  // are built after the slots are written).
  if (t.Children())
    for (uint32_t i = 0; i < static_cast<uint32_t>(t.Strings()) + t.Selves(); ++i)
      if (t.List(i) + 4ull > t.ChildOffset() && t.List(i) < childBytes) return "slot inside a child";
  *end = child;
  return nullptr;
}

}  // namespace

InstanceSize GetInstanceSize(const void* objectInfo) {
  const View t{static_cast<const uint8_t*>(objectInfo)};
  return {t.HasLayout(), t.HasLayout() ? t.Size() : 0};
}

bool ConstructInstance(const void* objectInfo, void* memory) {
  return Construct(View{static_cast<const uint8_t*>(objectInfo)}, static_cast<uint8_t*>(memory));
}

void DestroyInstance(void* instance) {
  auto* i = static_cast<uint8_t*>(instance);
  const uint8_t* t = detail::Address(GetWord(i + 4));
  if (t) Destroy(View{t}, i);
}

// The size handed back to the allocator is read from the template, so the block holding the
// template must outlive this call. An instance with a zero template word is freed with size 0.
void DestroyAndFree(void* instance) {
  if (!instance) return;
  const uint8_t* t = detail::Address(GetWord(static_cast<uint8_t*>(instance) + 4));
  DestroyInstance(instance);
  VornCore::Free(instance, t ? View{t}.Size() : 0);
}

// The extent includes the padding up to the next 4-byte boundary after the last part.
uint32_t TemplateExtent(const RecordBytes& r) {
  const uint8_t* end = nullptr;
  if (CheckTree(r, r.record, 0, &end)) return 0;
  return static_cast<uint32_t>(end - r.record);
}

const char* CheckTemplate(const RecordBytes& r) {
  const uint8_t* end = nullptr;
  return CheckTree(r, r.record, 0, &end);
}

uint32_t BindingCount(const void* objectInfo) { return View{static_cast<const uint8_t*>(objectInfo)}.BindingCount(); }

// Pairs start after the count word, so pair 2 has its name at byte 20 and its entry at byte 24.
// The index is not tested: i must be below BindingCount.
uint32_t BindingName(const void* objectInfo, uint32_t i) {
  return U32(View{static_cast<const uint8_t*>(objectInfo)}.Bindings() + 4 + 8 * i);
}

uint32_t BindingEntry(const void* objectInfo, uint32_t i) {
  return U32(View{static_cast<const uint8_t*>(objectInfo)}.Bindings() + 8 + 8 * i);
}

// Changes the template itself, so whoever reads its list afterwards sees the new order. For A B C
// D and i = 2, C is saved, A and B move up 8 bytes (memmove, as the ranges overlap) and C goes
// first: C A B D.
void MoveBindingToFront(void* objectInfo, uint32_t i) {
  uint8_t* list = const_cast<uint8_t*>(View{static_cast<const uint8_t*>(objectInfo)}.Bindings()) + 4;
  uint8_t pair[8];
  std::memcpy(pair, list + 8 * i, 8);
  std::memmove(list + 8, list, 8 * i);
  std::memcpy(list, pair, 8);
}

const uint8_t* ExtraData(const void* objectInfo, uint32_t* bytes) {
  const View t{static_cast<const uint8_t*>(objectInfo)};
  if (!t.HasExtra()) {
    if (bytes) *bytes = 0;
    return nullptr;
  }
  if (bytes) *bytes = U32(t.Extra());
  return t.Extra() + 4;
}

}  // namespace VornAnim
