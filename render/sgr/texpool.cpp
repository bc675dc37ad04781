/*
 * Turns shapes tagged with a layout text into texture pages, packs the page images into one fixed
 * block, and groups the pages into named sets. Creating a set parses the layout texts, converts
 * shapes for the card, then composes, copies or borrows an image for a reference-counted record,
 * which identical requests share. The pool hands out memory from the front; freeing a page slides
 * the later images down, with the bind hooks called around the move. Records, sets, conversions
 * and the pool are file-wide state, and creating or freeing the pool empties all of them.
 */
#include "render/sgr/texpool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/asynchloader.h"
#include "platform/memory.h"
#include "platform/shape_convert.h"
#include "render/sgr/debug.h"
#include "render/sgr/grab.h"
#include "render/sgr/loader.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/tar.h"

using NuvelShape::Shape;
using NuvelShape::ShapeFile;

namespace {

// These three are read while a page is being built, so changing one leaves the images of existing
// pages as they are.
int g_unpackPacked = 0;
int g_convert32Bit = 0;
int g_halfSize = 0;

bool g_haveTexPool = false;
// Memory below `next` is taken, and `used` is kept equal to next - base, so alignment gaps count
// as used.
SGRTexturePool g_texPool{};

// Records never move in this table, so a pointer to one stays usable while its `inUse` is set.
// After that the same slot may be cleared and given to another page.
SGRTextureRecord g_texRecords[SGR_MAXTEXTURERECORDS];
int g_texRecordCount = 0;

// Set slots are handed out in order and come back only when SGR_freeAllPages resets the count.
SGRPageSet g_pageSets[SGR_MAXPAGESETS];
int g_pageSetCount = 0;

// Converted copies of shapes: (shape name, page code, the shape converted)
// and the converted copy, kept until all pages go so that a reload finds
// them again.
struct Conversion {
  uint32_t name;
  uint32_t page;
  // Part of the key, so a shape of the same name at a different address gets its own conversion.
  const Shape* from;
  Shape* shape;
};
std::vector<Conversion> g_texConversions;

struct HookPair {
  SGRTextureHook unbind;
  SGRTextureHook rebind;
};
// A slot is free when both of its pointers are null.
HookPair g_texBindHooks[8];

constexpr size_t kTexPoolSizes[2] = {0x100000, 0xA00000};

// The four characters of a code, first from the highest byte.
struct CodeText {
  char text[5];
  // Zero bytes become blanks, so 0x41420000 reads "AB  ". A temporary's `text` lasts to the end of
  // the full expression, which covers its use as a logging argument.
  explicit CodeText(uint32_t code) {
    for (int i = 0; i < 4; ++i) {
      const char c = static_cast<char>(code >> (24 - 8 * i));
      text[i] = c ? c : ' ';
    }
    text[4] = 0;
  }
};

// Rounds up to a multiple of 128: 0 stays 0, 1 gives 128, 129 gives 256.
size_t Round128(size_t v) { return (v + 127) & ~size_t{127}; }

// Flipping bit 11 and subtracting 2048 maps 0x7FF to 2047, 0x800 to -2048 and 0xFFF to -1. Bits
// above the low twelve are ignored.
int SignExtend12(uint32_t v) { return static_cast<int>((v & 0xFFF) ^ 0x800) - 0x800; }

// A page image of `bytes` in the pool, its pixel data on 128 bytes; the
// pool bytes it takes (a multiple of 128) in `taken`.
void* PoolPlace(size_t bytes, uint32_t* taken) {
  const size_t span = Round128(bytes);
  // The offset of 16 puts the address 16 bytes past the start on the boundary, so images begin 112
  // bytes past a multiple of 128. As each span is a multiple of 128, the next image needs no gap,
  // and sliding images down by a span in SGR_freePage keeps their alignment.
  void* at = SGR_allocTextureMemory(span, 128, 16);
  if (at && taken) *taken = static_cast<uint32_t>(span);
  return at;
}

// Overwrites `tar` without releasing it, so ReleaseTar has to come first for a record that may
// still hold one.
void ClearRecord(SGRTextureRecord* r) { std::memset(r, 0, sizeof *r); }

// A record's TAR (made for texture references from the library's hook)
// released and its block given back.
void ReleaseTar(SGRTextureRecord* r) {
  if (r->tar) {
    r->tar->Release();
    VORN::Free(r->tar, sizeof(VORN::TAR));
    // The null makes a second call do nothing, which matters because unbinding and freeing both
    // come through here.
    r->tar = nullptr;
  }
}

// --- Averaging for mip-maps.
uint32_t Average(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int shift, uint32_t mask) {
  // Each channel is moved down to bit 0 before adding, so even four 8-bit values (at most 1020)
  // cannot spill into a neighbour. The mean is rounded down: 1, 1, 1, 0 gives 3 >> 2 = 0.
  const uint32_t sum = ((a >> shift) & mask) + ((b >> shift) & mask) + ((c >> shift) & mask) + ((d >> shift) & mask);
  return ((sum >> 2) & mask) << shift;
}

enum class MipRule { None, A1555, C565, C4444, C8888, Byte, Nibble, TopLeft };

// Only the low seven bits choose the rule. A type that falls to None gets no mip-maps from
// SGR_buildMipMaps.
MipRule RuleOf(int type) {
  switch (type & 0x7F) {
    case 3:
    case 126:
      return MipRule::A1555;
    case 20:
    case 120:
      return MipRule::C565;
    case 109:
      return MipRule::C4444;
    case 5:
    case 22:
    case 125:
      return MipRule::C8888;
    case 100:
      return MipRule::Byte;
    case 1:
    case 24:
    case 121:
      return MipRule::Nibble;
    case 2:
    case 25:
    case 123:
      return MipRule::TopLeft;
    default:
      return MipRule::None;
  }
}

// `a` is the upper left pixel of the 2x2 block, then come upper right, lower left and lower right.
uint32_t AverageBlock(MipRule rule, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  switch (rule) {
    case MipRule::A1555: {
      // The four alpha bits add up to at most 4, so the result is 1 only when all four are set;
      // three opaque pixels give 3 >> 2 = 0.
      const uint32_t alpha = ((a >> 15) + (b >> 15) + (c >> 15) + (d >> 15)) >> 2;
      return Average(a, b, c, d, 0, 31) | Average(a, b, c, d, 5, 31) | Average(a, b, c, d, 10, 31) |
             ((alpha & 1) << 15);
    }
    case MipRule::C565:
      return Average(a, b, c, d, 0, 31) | Average(a, b, c, d, 5, 63) | Average(a, b, c, d, 11, 31);
    case MipRule::C4444:
      return Average(a, b, c, d, 0, 15) | Average(a, b, c, d, 4, 15) | Average(a, b, c, d, 8, 15) |
             Average(a, b, c, d, 12, 15);
    case MipRule::C8888:
      return Average(a, b, c, d, 0, 255) | Average(a, b, c, d, 8, 255) | Average(a, b, c, d, 16, 255) |
             Average(a, b, c, d, 24, 255);
    case MipRule::Byte:
      return Average(a, b, c, d, 0, 255);
    case MipRule::Nibble:
      return Average(a, b, c, d, 0, 15);
    // These pixels are palette indices, and the mean of indices 2 and 10 would be entry 6, an
    // unrelated colour. The upper left pixel is taken unchanged instead.
    case MipRule::TopLeft:
    case MipRule::None:
      break;
  }
  return a;
}

// --- Building pages.
struct Member {
  uint32_t code;
  // The last value of the layout text. When it is not zero it stands for the member's content in
  // SameMembers; zero makes that test compare the source shapes' addresses.
  uint32_t word;
  const Shape* original;
  Shape* shape;  // after the conversions
};

// The shape as the card takes it: unpacked, halved, 4-4-4-4 (see above).
// Null when a conversion fails.
Shape* ConvertForCard(uint32_t name, uint32_t page, int mode, const Shape* shape,
                      std::vector<Shape*>* temporaries) {
  // A stored conversion is returned before anything else is tried, so building the page again
  // makes no second copy.
  for (const Conversion& c : g_texConversions)
    if (c.name == name && c.page == page && c.from == shape) return c.shape;
  const Shape* current = shape;
  bool owned = false;  // current is a conversion of ours
  // Moves on to the next intermediate shape. The one it replaces goes to `temporaries` only if it
  // was made here; the caller's shape is never queued for freeing.
  auto step = [&](Shape* result) -> bool {
    if (!result) return false;
    if (owned) temporaries->push_back(const_cast<Shape*>(current));
    current = result;
    owned = true;
    return true;
  };
  if (g_unpackPacked && (current->Type() & 0x7F) == SHAPE_DXT1) {
    if (!step(SHAPE_unpack(current))) return nullptr;
    // An unpacked shape that comes out as 8888 goes straight to 1555, so the 4444 step further
    // down does not apply to it.
    if ((current->Type() & 0x7F) == SHAPE_8888 && !step(SHAPE_convert(current, SHAPE_1555))) return nullptr;
  }
  // Mode 2 pages, packed shapes, block types and shapes without mip-maps keep their full size.
  if (g_halfSize && mode != 2 && !current->Packed() && !SHAPE_isblocktype(current->Type() & 0x7F) &&
      current->Mips() > 0) {
    if (!step(SHAPE_halfsize(current))) return nullptr;
  }
  if (g_convert32Bit && current->Type() == SHAPE_8888) {
    if (!step(SHAPE_convert(current, SHAPE_4444))) return nullptr;
  }
  // With no step applied the caller gets its own shape back, with const cast away. It is not
  // stored, and nobody may free it through this result.
  if (!owned) return const_cast<Shape*>(shape);
  // The final copy belongs to g_texConversions and is not in `temporaries`. A mode 2 page can
  // therefore keep using it as its image after the temporaries are freed.
  g_texConversions.push_back({name, page, shape, const_cast<Shape*>(current)});
  return const_cast<Shape*>(current);
}

// Compares position by position, so both lists must be in the descending code order that MakePage
// and SGR_rebuildPageSet sort into.
bool SameMembers(const SGRTextureRecord& r, uint32_t code, int mode, const Member* members, int count) {
  if (!r.inUse || r.code != code || r.mode != mode || r.memberCount != count) return false;
  for (int i = 0; i < count; ++i) {
    if (r.members[i].code != members[i].code || r.members[i].word != members[i].word) return false;
    // A zero word says nothing about the content, so only the very same source shape counts as
    // equal.
    if (members[i].word == 0 && r.memberShapes[i] != members[i].original) return false;
  }
  return true;
}

// Copies level 0 of `from` into `page` at (x, y), clipped.
void ComposeMember(Shape* page, const Shape* from, int x, int y) {
  const int w = from->Width(), h = from->Height();
  const int pw = page->Width(), ph = page->Height();
  // Columns of `from` that land inside the page. With x = -3, w = 8 and pw = 4 this gives 3 to 7,
  // so source columns 3 to 6 go to page columns 0 to 3.
  const int i0 = std::max(0, -x), i1 = std::min(w, pw - x);
  if (i0 >= i1) return;
  // Rows of whole bytes in the same layout are copied as they lie.
  const int bits = SHAPE_typebpp(page->Type() & 0x7F) == 15 ? 16 : SHAPE_typebpp(page->Type() & 0x7F);
  const bool rows = from->Type() == page->Type() && bits >= 8 && bits % 8 == 0 && !from->Swizzled() &&
                    !page->Swizzled() && !from->Packed() && !page->Packed();
  // Rows are clipped the same way: the start skips those above the page and the condition stops at
  // its lower edge.
  for (int j = std::max(0, -y); j < h && y + j < ph; ++j) {
    if (rows) {
      std::memcpy(SHAPE_levelpixels(page, x + i0, y + j, 0), SHAPE_levelpixels(from, i0, j, 0),
                  static_cast<size_t>(i1 - i0) * static_cast<size_t>(bits / 8));
      continue;
    }
    for (int i = i0; i < i1; ++i) SHAPE_setpixel(page, x + i, y + j, 0, SHAPE_getpixel(from, i, j, 0));
  }
}

// Copies every member into the page image at its stored position (a member
// of another type converted first; one that cannot be is left out with one
// line), then builds the mip-maps.
void ComposeMembers(Shape* page, uint32_t pageCode, const Member* members, int count,
                    std::vector<Shape*>* temporaries) {
  for (int i = 0; i < count; ++i) {
    const Shape* from = members[i].shape;
    if (from->Type() != page->Type()) {
      // Packed and block shapes are unpacked first. If the result still has another type,
      // SHAPE_convert brings it to the page's type. Both results go to `temporaries`, so they
      // outlive the copy.
      Shape* converted = from->Packed() || SHAPE_isblocktype(from->Type() & 0x7F) ? SHAPE_unpack(from) : nullptr;
      if (converted) temporaries->push_back(converted);
      const Shape* source = converted ? converted : from;
      if (source->Type() != page->Type()) {
        Shape* again = SHAPE_convert(source, page->Type());
        if (!again) {
          SGR_log("SGR: shape '%s' cannot join page '%s'\n", CodeText(members[i].code).text, CodeText(pageCode).text);
          continue;
        }
        temporaries->push_back(again);
        source = again;
      }
      from = source;
    }
    // The position comes from the source shape's flags, not from the converted copy: x in the low
    // twelve bits, y in the twelve from bit 16. Flags 0x00100FFE mean x = -2 and y = 16. Where
    // members overlap, the later one in the list, with the lower code, ends up on top.
    const uint32_t flags = members[i].original->Flags();
    ComposeMember(page, from, SignExtend12(flags), SignExtend12(flags >> 16));
  }
  // Must follow the last member, since the smaller levels are averaged from the finished level 0.
  SGR_buildMipMaps(page);
}

// The page image of a composed page, or null (logged) when it cannot be
// made.
Shape* ComposePage(const SGRLayout& layout, Member* members, int count, uint32_t* taken,
                   std::vector<Shape*>* temporaries) {
  // A page we compose is never packed, whatever its first member is.
  const int type = members[0].shape->Type() & 0x7F;
  Shape* page = SGR_makeEmptyPage(layout.width, layout.height, type, layout.mipmaps, taken);
  if (!page) return nullptr;
  ComposeMembers(page, layout.code, members, count, temporaries);
  return page;
}

// Makes (or finds) the page of the collected members; null when refused.
// `fresh` makes a new page even when an identical one exists.
SGRTextureRecord* MakePage(const SGRLayout& layout, Member* members, int count, const void* source,
                           std::vector<Shape*>* temporaries, bool fresh = false) {
  // A fixed order lets SameMembers recognise the same shapes arriving from files in another order.
  // It also decides which member is first: the highest code sets a composed page's type and
  // supplies the image in modes 1 and 2. Equal codes keep the order they were collected in.
  std::stable_sort(members, members + count, [](const Member& a, const Member& b) { return a.code > b.code; });
  for (SGRTextureRecord& r : g_texRecords) {
    if (!fresh && SameMembers(r, layout.code, layout.mode, members, count)) {
      // The page is shared from here on, and each holder gives its reference back through
      // ReleaseReference.
      ++r.references;
      return &r;
    }
  }
  SGRTextureRecord* r = SGR_newTextureRecord(layout.code, source);
  if (!r) return nullptr;
  r->mode = static_cast<uint8_t>(layout.mode);
  r->memberCount = count;
  for (int i = 0; i < count; ++i) {
    r->members[i] = {members[i].code, members[i].word};
    r->memberShapes[i] = members[i].original;
  }
  uint32_t taken = 0;
  Shape* image = nullptr;
  // Mode 0 composes the members into a new image. Mode 1 copies the first member's whole chain
  // into the pool. Mode 2 uses the first member's shape where it lies and takes no pool bytes.
  if (layout.mode == 0) {
    image = ComposePage(layout, members, count, &taken, temporaries);
  } else if (layout.mode == 1) {
    const size_t bytes = SHAPE_chainsize(members[0].shape);
    void* at = bytes ? PoolPlace(bytes, &taken) : nullptr;
    if (at) image = SHAPE_copychain(at, members[0].shape);
  } else {
    image = members[0].shape;
    r->owned = 0;
  }
  // Without an image the page still gets a record, showing the default shape, so callers have
  // something to draw. It must not count as owned, or freeing it would be treated as giving pool
  // memory back.
  if (!image) {
    SGR_log("SGR: no room in the texture pool for page '%s'\n", CodeText(layout.code).text);
    image = const_cast<Shape*>(VORN::DefaultShape());
    r->owned = 0;
    taken = 0;
  }
  r->image = image;
  r->poolBytes = taken;
  if (taken == 0) r->owned = 0;
  return r;
}

// Closes the gaps in place and keeps the order of the remaining pages. Writing at `out` is
// harmless to the scan because it never runs ahead of `i`.
void DropFromSets(const SGRTextureRecord* page) {
  for (int s = 0; s < g_pageSetCount; ++s) {
    SGRPageSet& set = g_pageSets[s];
    int out = 0;
    for (int i = 0; i < set.count; ++i)
      if (set.pages[i] != page) set.pages[out++] = set.pages[i];
    set.count = out;
  }
}

// On false the set has not taken the page, so the caller still holds the reference and must
// release it.
bool AppendPage(SGRPageSet* set, SGRTextureRecord* page) {
  if (set->count >= SGR_MAXPAGESPERSET) {
    SGR_log("SGR: page set '%s' is full, page '%s' left out\n", set->name, CodeText(page->code).text);
    return false;
  }
  set->pages[set->count++] = page;
  return true;
}

// May free the page, so the caller must not use the pointer afterwards.
void ReleaseReference(SGRTextureRecord* page) {
  if (--page->references <= 0) SGR_freePage(page);
}

}  // namespace

// ---------------------------------------------------------------------------
// Flags.

void SGR_setTextureConversions(int unpackPacked, int convert32Bit) {
  g_unpackPacked = unpackPacked != 0;
  g_convert32Bit = convert32Bit != 0;
}
int SGR_mustUnpackTextures() { return g_unpackPacked; }
int SGR_mustConvert32BitTextures() { return g_convert32Bit; }
void SGR_setHalfSizeTextures(int flag) { g_halfSize = flag != 0; }
int SGR_getHalfSizeTextures() { return g_halfSize; }

// ---------------------------------------------------------------------------
// The pool.

bool SGR_createTexturePool(int sizeClass) {
  // The old pool goes before the new block is requested. If that request fails, no pool is left,
  // and the earlier pages and sets are gone too.
  if (g_haveTexPool) SGR_freeTexturePool();
  // Class 1 selects the 10 MiB block; any other value selects the 1 MiB one.
  const size_t size = kTexPoolSizes[sizeClass == 1 ? 1 : 0];
  void* block = MEM_allocprefixed("SGSM::sys-mempool", "sgr memory pool", size, 0x400, 128, 0);
  if (!block) {
    SGR_log("SGR: no memory for the texture pool\n");
    return false;
  }
  g_texPool.base = static_cast<uint8_t*>(block);
  g_texPool.end = g_texPool.base + size;
  g_texPool.next = g_texPool.base;
  g_texPool.used = 0;
  g_texPool.size = static_cast<int32_t>(size);
  g_haveTexPool = true;
  return true;
}

void SGR_freeTexturePool() {
  // Runs even when there is no pool, because records, sets and conversions can exist without one.
  SGR_freeAllPages();
  if (!g_haveTexPool) return;
  MEM_free(g_texPool.base);
  g_texPool = SGRTexturePool{};
  g_haveTexPool = false;
}

const SGRTexturePool* SGR_getTexturePool() { return g_haveTexPool ? &g_texPool : nullptr; }

// Takes memory from the front of what is left, so that the result plus `offset` is a multiple of
// `alignment`. With next at 0x1000, alignment 128 and offset 16 the result is 0x1070, and 0x1070 +
// 0x10 = 0x1080. Dividing instead of masking allows alignments that are not powers of two. There
// is no matching free call; SGR_freePage and SGR_freeAllPages move `next` back.
void* SGR_allocTextureMemory(size_t size, int alignment, int offset) {
  if (!g_haveTexPool || alignment <= 0 || offset < 0) return nullptr;
  const uintptr_t a = static_cast<uintptr_t>(alignment);
  const uintptr_t next = reinterpret_cast<uintptr_t>(g_texPool.next);
  const uintptr_t at = (next + static_cast<uintptr_t>(offset) + a - 1) / a * a - static_cast<uintptr_t>(offset);
  const uintptr_t end = reinterpret_cast<uintptr_t>(g_texPool.end);
  // `at < next` catches an address that wrapped around. Comparing `size` with the room left avoids
  // computing at + size, which could overflow.
  if (at < next || at > end || size > end - at) return nullptr;
  g_texPool.next = reinterpret_cast<uint8_t*>(at + size);
  g_texPool.used = static_cast<int32_t>(g_texPool.next - g_texPool.base);
  return reinterpret_cast<void*>(at);
}

// ---------------------------------------------------------------------------
// Records.

SGRTextureRecord* SGR_newTextureRecord(uint32_t code, const void* source) {
  // Takes the lowest free slot and gives the caller its first reference. The image is still null,
  // and filling it in is the caller's job.
  for (SGRTextureRecord& r : g_texRecords) {
    if (r.inUse) continue;
    ClearRecord(&r);
    r.code = code;
    r.source = source;
    r.references = 1;
    r.owned = 1;
    r.inUse = 1;
    ++g_texRecordCount;
    return &r;
  }
  SGR_log("SGR: all %d texture records in use, page '%s' refused\n", SGR_MAXTEXTURERECORDS, CodeText(code).text);
  return nullptr;
}

// Returns unused slots as well, so someone walking the table has to look at `inUse`.
SGRTextureRecord* SGR_getTextureRecord(int index) {
  return index >= 0 && index < SGR_MAXTEXTURERECORDS ? &g_texRecords[index] : nullptr;
}
// Counts live records and is no limit for an index: after three pages are made and the first is
// freed, the count is 2 but the live slots are 1 and 2.
int SGR_getTextureRecordCount() { return g_texRecordCount; }

// ---------------------------------------------------------------------------
// Layout texts.

int SGR_parseLayout(const char* text, size_t length, SGRLayout* out) {
  // Returns 1 for a valid layout, 0 when the text is not a layout at all, and -1 when it starts
  // like one but is malformed. "TXLY,ABCD,0,1,256,128,0" gives code 0x41424344, mode 0, mip-maps,
  // 256 by 128 and word 0.
  if (!text) return 0;
  // The text may lack a terminating zero, so the search for one stops at `length`.
  const size_t n = strnlen(text, length);
  if (n < 4 || std::memcmp(text, "TXLY", 4) != 0) return 0;
  // Up to 8 comma-separated tokens; the eighth is not read.
  std::string tokens[8];
  int count = 0;
  size_t start = 0;
  for (size_t i = 0; i <= n && count < 8; ++i) {
    // The end of the text closes the last token just as a comma would.
    if (i == n || text[i] == ',') {
      tokens[count++].assign(text + start, i - start);
      start = i + 1;
    }
  }
  if (count < 7 || tokens[0] != "TXLY" || tokens[1].size() != 4) return -1;
  long values[5];
  for (int k = 0; k < 5; ++k) {
    const std::string& t = tokens[k + 2];
    if (t.empty()) return -1;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(t.c_str(), &end, 0);
    // Base 0 accepts "0x100" as 256 and reads "010" as octal 8. The minus sign has to be refused
    // by hand, because strtoull would turn "-1" into a huge positive number.
    if (*end != 0 || errno != 0 || t[0] == '-' || v > 0xFFFFFFFFull) return -1;
    values[k] = static_cast<long>(v);
  }
  SGRLayout l{};
  for (int i = 0; i < 4; ++i) l.code = (l.code << 8) | static_cast<uint8_t>(tokens[1][i]);
  l.mode = static_cast<int>(values[0]);
  l.mipmaps = values[1] != 0;
  // Limited before narrowing to int, so an oversized value fails the 4096 check below instead of
  // wrapping into range.
  l.width = static_cast<int>(std::min(values[2], 0x7FFFFFFFL));
  l.height = static_cast<int>(std::min(values[3], 0x7FFFFFFFL));
  l.word = static_cast<uint32_t>(values[4]);
  // A refused layout leaves `*out` untouched.
  if (l.mode > 2 || l.width < 1 || l.width > 4096 || l.height < 1 || l.height > 4096) return -1;
  *out = l;
  return 1;
}

// ---------------------------------------------------------------------------
// Page images.

int SGR_pageMipCount(int width, int height, int mipmaps) {
  // Counts the levels beyond level 0: how often the shorter side can be halved before it reaches
  // 1. A 256 by 64 page has 6 (32, 16, 8, 4, 2, 1).
  if (!mipmaps) return 0;
  int side = std::min(width, height), n = 0;
  while (side > 1) {
    side >>= 1;
    ++n;
  }
  return std::min(n, 15);
}

Shape* SGR_makeEmptyPage(int width, int height, int shapeType, int mipmaps, uint32_t* bytes) {
  int format = 0, palette = 0;
  // Only the types listed here can be made into an empty page; another type is refused before any
  // pool memory is taken.
  switch (shapeType & 0x7F) {
    case 3:
    case 19:
    case 20:
    case 109:
    case 120:
    case 126:
      format = 16;
      break;
    case 100:
      format = 8;
      break;
    case 121:
    case 123:
      format = 8;
      palette = 32;
      break;
    case 125:
      format = 32;
      break;
    default:
      SGR_log("error: unknown shape type '%d'\n", shapeType);
      return nullptr;
  }
  const int mips = SGR_pageMipCount(width, height, mipmaps);
  const size_t size = SHAPE_calcsize(width, height, format, palette, mips, 0, 0);
  if (size == 0) return nullptr;
  uint32_t taken = 0;
  void* at = PoolPlace(size, &taken);
  if (!at) return nullptr;
  // Has to come before SHAPE_init, since it covers the header too. Pixels that no member covers
  // stay zero.
  std::memset(at, 0, size);
  SHAPE_init(at, width, height, format, palette, mips, 0, 0);
  Shape* image = static_cast<Shape*>(at);
  // Several types share one format, so the exact type is set separately once the header exists.
  image->SetType(shapeType);
  if (bytes) *bytes = taken;
  return image;
}

void SGR_buildMipMaps(Shape* shape) {
  if (!shape || shape->Packed()) return;
  const int levels = shape->Mips();
  const MipRule rule = RuleOf(shape->Type());
  if (levels <= 0 || rule == MipRule::None) return;
  if (rule == MipRule::TopLeft)
    SGR_log("warning: mipmapping paletted shape, results probably wont be very good\n");
  // Each level is averaged from the one just written, so the levels must be built in ascending
  // order.
  for (int level = 0; level < levels; ++level) {
    const int w = std::max(1, shape->Width() >> level), h = std::max(1, shape->Height() >> level);
    const int nw = std::max(1, w >> 1), nh = std::max(1, h >> 1);
    for (int y = 0; y < nh; ++y) {
      // The limits matter once a side has shrunk to 1: with h = 1 both y0 and y1 are 0, and the
      // single row is averaged with itself. With h = 5, nh is 2 and rows 0 to 3 are read.
      const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
      for (int x = 0; x < nw; ++x) {
        // An odd row is read as if padded by a copy of its last pixel.
        const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
        const uint32_t v = AverageBlock(rule, SHAPE_getpixel(shape, x0, y0, level),
                                        SHAPE_getpixel(shape, x1, y0, level), SHAPE_getpixel(shape, x0, y1, level),
                                        SHAPE_getpixel(shape, x1, y1, level));
        SHAPE_setpixel(shape, x, y, level + 1, v);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Page sets.

namespace {

// The files from outside, checked once; a malformed one is skipped with
// one line.
std::vector<const ShapeFile*> SoundFiles(const char* setName, int fileCount, const SGRPageFile* files) {
  // The returned pointers lead into the caller's data. Pages keep pointers to these shapes as
  // their member shapes, and a mode 2 page may even use one as its image, so the data must outlive
  // the pages.
  std::vector<const ShapeFile*> sound;
  for (int f = 0; f < fileCount; ++f) {
    const char* reason = nullptr;
    if (!files[f].data || !SHAPEFILE_check(files[f].data, files[f].bytes, &reason)) {
      SGR_log("SGR: shape file %d of '%s' skipped: %s\n", f, setName, reason ? reason : "no data");
      continue;
    }
    sound.push_back(static_cast<const ShapeFile*>(files[f].data));
  }
  return sound;
}

// One page's worth of the files: the first shape whose page code is not in
// `built` fixes the page, every shape of that code becomes a member (after
// the card's conversions). False when no page is left.
struct Collected {
  SGRLayout page{};
  Member members[SGR_MAXPAGEMEMBERS];
  int count = 0;
};
bool CollectPage(const std::vector<const ShapeFile*>& sound, const std::vector<uint32_t>& built, bool logMalformed,
                 const char* setName, Collected* out, std::vector<Shape*>* temporaries) {
  bool found = false;
  bool refusedLogged = false;
  for (const ShapeFile* file : sound) {
    const uint32_t shapes = SHAPEFILE_count(file);
    for (uint32_t i = 0; i < shapes; ++i) {
      const Shape* shape = SHAPEFILE_getshape(file, static_cast<int>(i));
      // Read from the low byte up: 0x44434241 becomes the code 0x41424344, the same order
      // SGR_parseLayout and CodeText use.
      uint32_t nameWord = 0;
      SHAPEFILE_getname(file, static_cast<int>(i), &nameWord);
      // The directory holds the name's characters in file order.
      const uint32_t code = (nameWord & 0xFF) << 24 | (nameWord >> 8 & 0xFF) << 16 | (nameWord >> 16 & 0xFF) << 8 |
                            nameWord >> 24;
      const uint8_t* text = SHAPE_findoblock(shape);
      if (!text) continue;
      // The length lies in the four bytes before the text, low byte first. Putting it together
      // byte by byte needs no alignment.
      const uint32_t length = text[-4] | text[-3] << 8 | text[-2] << 16 | static_cast<uint32_t>(text[-1]) << 24;
      SGRLayout layout{};
      const int read = SGR_parseLayout(reinterpret_cast<const char*>(text), length, &layout);
      if (read < 0 && logMalformed)
        SGR_log("SGR: shape '%s' of '%s' has a malformed layout text, skipped\n", CodeText(code).text, setName);
      // Zero means the block is some other text, which is passed over without a message.
      if (read <= 0) continue;
      // The first shape with an unbuilt code settles the page's size, mode and mip-maps. Later
      // members of that code contribute only their own word and shape.
      if (!found) {
        if (std::find(built.begin(), built.end(), layout.code) != built.end()) continue;
        out->page = layout;
        found = true;
      } else if (layout.code != out->page.code) {
        continue;
      }
      if (out->count >= SGR_MAXPAGEMEMBERS) {
        if (!refusedLogged)
          SGR_log("SGR: page '%s' has more than %d members, '%s' left out\n", CodeText(out->page.code).text,
                  SGR_MAXPAGEMEMBERS, CodeText(code).text);
        refusedLogged = true;
        continue;
      }
      Shape* converted = ConvertForCard(code, out->page.code, out->page.mode, shape, temporaries);
      // The page still counts as found when its shapes fail to convert, so this can return true
      // with no members.
      if (!converted) {
        SGR_log("SGR: shape '%s' cannot be converted, skipped\n", CodeText(code).text);
        continue;
      }
      out->members[out->count++] = {code, layout.word, shape, converted};
    }
  }
  return found;
}

}  // namespace

SGRPageSet* SGR_createPageSet(const char* name, const void* source, int fileCount, const SGRPageFile* files) {
  if (g_pageSetCount >= SGR_MAXPAGESETS) {
    SGR_log("SGR: all %d page sets made, '%.3s' refused\n", SGR_MAXPAGESETS, name ? name : "");
    return nullptr;
  }
  // The slot stays taken even if no page can be made; the empty set is still returned, with a log
  // line.
  SGRPageSet* set = &g_pageSets[g_pageSetCount++];
  std::memset(set, 0, sizeof *set);
  // At most three characters are copied, and the memset above supplies the terminating zero.
  if (name) std::strncpy(set->name, name, 3);

  const std::vector<const ShapeFile*> sound = SoundFiles(set->name, fileCount, files);
  std::vector<uint32_t> built;
  std::vector<Shape*> temporaries;
  // Every round scans all the files again for one page. Malformed texts are logged in the first
  // round only, or they would be repeated for each page.
  for (bool firstRound = true;; firstRound = false) {
    Collected c;
    if (!CollectPage(sound, built, firstRound, set->name, &c, &temporaries)) break;
    // Recorded before the rounds that give up on the page, because CollectPage would otherwise
    // keep returning the same code and the loop would not end.
    built.push_back(c.page.code);
    if (c.count == 0) continue;
    SGRTextureRecord* record = MakePage(c.page, c.members, c.count, source, &temporaries);
    if (!record) continue;
    // A page made just now is freed by this, while a shared one only loses the reference MakePage
    // added.
    if (!AppendPage(set, record)) ReleaseReference(record);
  }
  // Pages do not depend on these: composed and copied images lie in the pool, and final
  // conversions are held in g_texConversions.
  for (Shape* s : temporaries) SHAPE_free(s);
  if (set->count == 0) SGR_log("ERROR: no texture pages created in '%s'\n", set->name);
  return set;
}

namespace {

// The old page's image rebuilt from `c` where it lies: a composed page is
// composed again into its image, a direct one copied over it when the new
// shape fits its bytes. False when it cannot be done in place.
bool RebuildInPlace(SGRTextureRecord* old, Collected* c, std::vector<Shape*>* temporaries) {
  // A mode 2 page has no pool memory of its own that could be overwritten.
  if (old->mode != c->page.mode || c->page.mode == 2) return false;
  const Shape* image = old->image;
  if (!old->owned || !image) return false;
  if (c->page.mode == 0) {
    // The existing image keeps its header and layout, so size, mip count and type must all agree
    // with the new page.
    if (image->Width() != c->page.width || image->Height() != c->page.height ||
        image->Mips() != SGR_pageMipCount(c->page.width, c->page.height, c->page.mipmaps) ||
        (image->Type() & 0x7F) != (c->members[0].shape->Type() & 0x7F))
      return false;
  } else if (SHAPE_chainsize(c->members[0].shape) > old->poolBytes) {
    return false;
  }
  // Users of the image let go before its bytes change and are called back once the record is
  // consistent again.
  SGR_unbindAllTextures();
  if (c->page.mode == 0) {
    // Wipes the old pixels of all levels, since the new members may leave places uncovered that
    // the old ones filled.
    std::memset(SHAPE_leveldata(old->image), 0,
                SHAPE_imagebytes(image->Type() & 0x7F, image->Width(), image->Height(), image->Mips(), 0));
    ComposeMembers(old->image, c->page.code, c->members, c->count, temporaries);
  } else {
    // `poolBytes` stays as it was even if the new chain is shorter, so freeing the page later
    // returns the whole span.
    old->image = SHAPE_copychain(old->image, c->members[0].shape);
  }
  old->memberCount = c->count;
  for (int i = 0; i < c->count; ++i) {
    old->members[i] = {c->members[i].code, c->members[i].word};
    old->memberShapes[i] = c->members[i].original;
  }
  SGR_rebindAllTextures();
  return true;
}

// The new page takes the old one's position. References are left to the caller, and other sets
// keep pointing at the old page.
void ReplaceInSet(SGRPageSet* set, SGRTextureRecord* from, SGRTextureRecord* to) {
  for (int i = 0; i < set->count; ++i)
    if (set->pages[i] == from) set->pages[i] = to;
}

}  // namespace

void SGR_rebuildPageSet(SGRPageSet* set, int fileCount, const SGRPageFile* files, void* sceneObject) {
  auto* object = static_cast<SGRObject*>(sceneObject);
  if (!set) return;
  const std::vector<const ShapeFile*> sound = SoundFiles(set->name, fileCount, files);
  std::vector<uint32_t> built;
  std::vector<Shape*> temporaries;
  for (bool firstRound = true;; firstRound = false) {
    Collected c;
    if (!CollectPage(sound, built, firstRound, set->name, &c, &temporaries)) break;
    built.push_back(c.page.code);
    if (c.count == 0) continue;
    SGRTextureRecord* old = nullptr;
    // Pages are matched by code, and the first match in the set is the one replaced.
    for (int i = 0; i < set->count && !old; ++i)
      if (set->pages[i]->code == c.page.code) old = set->pages[i];
    if (!old) {
      SGRTextureRecord* record = MakePage(c.page, c.members, c.count, set->pages[0] ? set->pages[0]->source : nullptr,
                                          &temporaries);
      if (record && !AppendPage(set, record)) ReleaseReference(record);
      continue;
    }
    // Members of the old page that the reloaded files do not hold stay.
    for (int i = 0; i < old->memberCount && c.count < SGR_MAXPAGEMEMBERS; ++i) {
      // If the page held A, B and C and the files bring only B, the result is the new B with the
      // old A and C. The kept members are converted from their stored source shapes.
      bool reloaded = false;
      for (int k = 0; k < c.count && !reloaded; ++k) reloaded = c.members[k].code == old->members[i].code;
      const Shape* kept = old->memberShapes[i];
      Shape* converted =
          !reloaded && kept ? ConvertForCard(old->members[i].code, c.page.code, c.page.mode, kept, &temporaries)
                            : nullptr;
      if (converted) c.members[c.count++] = {old->members[i].code, old->members[i].word, kept, converted};
    }
    // Kept members were added at the end, so the list has to be put back into the order
    // SameMembers expects.
    std::stable_sort(c.members, c.members + c.count, [](const Member& a, const Member& b) { return a.code > b.code; });
    SGRTextureRecord* same = nullptr;
    // The old page itself is left out: its words may match although the shapes behind them were
    // reloaded.
    for (SGRTextureRecord& r : g_texRecords)
      if (&r != old && SameMembers(r, c.page.code, c.page.mode, c.members, c.count)) same = &r;
    if (same) {
      // An identical page made elsewhere replaces the old one.
      ++same->references;
      ReplaceInSet(set, old, same);
      SGR_replaceOverrideTexture(object, old, same);
      // Comes last, because this may free the old page, and by now neither the set nor the
      // object's override should refer to it.
      ReleaseReference(old);
    } else if (old->references == 1 && RebuildInPlace(old, &c, &temporaries)) {
      // Nobody else uses it: rebuilt where it lies.
    } else {
      // `fresh` is needed because the old page may match its own new members, and MakePage would
      // then hand it back unchanged. Old and new image are in the pool together for a moment. If
      // no record is free, the set keeps the old page.
      SGRTextureRecord* record = MakePage(c.page, c.members, c.count, old->source, &temporaries, true);
      if (!record) continue;
      ReplaceInSet(set, old, record);
      SGR_replaceOverrideTexture(object, old, record);
      ReleaseReference(old);
    }
  }
  for (Shape* s : temporaries) SHAPE_free(s);
}

SGRTextureRecord* SGRTEX_getTexture(const SGRPageSet* set, uint32_t code) {
  if (set) {
    for (int i = 0; i < set->count; ++i)
      if (set->pages[i]->code == code) return set->pages[i];
  }
  SGR_log("couldn't SGRTEX_getTexture on '%s'\n", CodeText(code).text);
  return nullptr;
}

// A null page or one without an image reports 0 by 0, and either output pointer may be null.
void SGR_getPageSize(const SGRTextureRecord* page, int* width, int* height) {
  const Shape* image = page ? page->image : nullptr;
  if (width) *width = image ? image->Width() : 0;
  if (height) *height = image ? image->Height() : 0;
}

bool SGR_getPageRect(const SGRTextureRecord* page, uint32_t member, int* x, int* y, int* width, int* height) {
  const uint8_t* bar = page && page->image ? SHAPE_findbarblock(page->image) : nullptr;
  if (bar) {
    // Assembles the value byte by byte, low byte first, so entries need no alignment.
    auto word = [](const uint8_t* p) {
      return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    };
    // Entries of three pairs: code, word, x, y, width, height.
    const uint32_t entries = word(bar - 4) / 3;
    // The word before the block counts pairs of 8 bytes, three to an entry. A count of 6 means two
    // entries, the second starting at byte 24.
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = bar + 24 * static_cast<size_t>(i);
      if (word(e) != member) continue;
      if (x) *x = static_cast<int32_t>(word(e + 8));
      if (y) *y = static_cast<int32_t>(word(e + 12));
      if (width) *width = static_cast<int32_t>(word(e + 16));
      if (height) *height = static_cast<int32_t>(word(e + 20));
      return true;
    }
  }
  // The outputs are left untouched when the member is not found.
  SGR_log("warning: couldn't find shape '%s' in texture '%s'\n", CodeText(member).text,
          CodeText(page ? page->code : 0).text);
  return false;
}

// ---------------------------------------------------------------------------
// Font pages.

SGRTextureRecord* SGR_createFontPage(SGRPageSet* set, int width, int height, uint32_t colour, int shapeType,
                                     int mipmaps, const void* source) {
  // All font pages share one code, so SGRTEX_getTexture finds only the first of several in a set.
  SGRTextureRecord* r = SGR_newTextureRecord(SGR_FONTPAGECODE, source);
  if (!r) return nullptr;
  r->mode = 1;
  uint32_t taken = 0;
  Shape* image = SGR_makeEmptyPage(width, height, shapeType, mipmaps, &taken);
  if (!image) {
    SGR_log("SGR: no room in the texture pool for page '%s'\n", CodeText(SGR_FONTPAGECODE).text);
    r->image = const_cast<Shape*>(VORN::DefaultShape());
    r->owned = 0;
  } else {
    r->image = image;
    r->poolBytes = taken;
    const int type = shapeType & 0x7F;
    // The colour is used only for palettes; for other types the page just starts out cleared to
    // zero.
    Shape* palette = (type == SHAPE_P8 || type == SHAPE_P4) ? SHAPE_findpalette(image) : nullptr;
    if (palette) {
      uint8_t* p = reinterpret_cast<uint8_t*>(palette) + 16;
      for (int i = 0; i < palette->Width() && i < 256; ++i) {
        // All entries have the same colour, and alpha rises in steps of two: entries 4 and 5 both
        // get alpha 4. With colour 0xFF8040, entry 5 is 0x04FF8040, stored low byte first as 40 80
        // FF 04.
        const uint32_t argb = static_cast<uint32_t>(std::min(i & ~1, 255)) << 24 | (colour & 0xFFFFFF);
        for (int k = 0; k < 4; ++k) p[4 * i + k] = static_cast<uint8_t>(argb >> (8 * k));
      }
    }
  }
  // Without a set the page is returned all the same, and the caller alone holds it.
  if (set && !AppendPage(set, r)) {
    SGR_freePage(r);
    return nullptr;
  }
  return r;
}

SGRTextureRecord* SGR_createFontPage16(SGRPageSet* set, int width, int height, uint32_t colour, int mipmaps,
                                       const void* source) {
  return SGR_createFontPage(set, width, height, colour, SHAPE_4444, mipmaps, source);
}

// ---------------------------------------------------------------------------
// Freeing.

void SGR_freePage(SGRTextureRecord* page) {
  // Frees at once whatever the reference count says; holders of a shared page should go through
  // ReleaseReference. A page already freed is ignored.
  if (!page || !page->inUse) return;
  --g_texRecordCount;
  page->inUse = 0;
  ReleaseTar(page);
  DropFromSets(page);
  SGR_forgetOverrideTexture(page);
  // Borrowed images and the default shape end here, as they have no bytes in the pool to give
  // back.
  if (!page->owned || page->poolBytes == 0 || !g_haveTexPool) return;
  uint8_t* at = reinterpret_cast<uint8_t*>(page->image);
  const uint32_t size = page->poolBytes;
  // Anything above the page moves down to close the gap. With images at offsets 112 (256 bytes)
  // and 368 (128 bytes), freeing the first moves the second to 112 and `next` from 496 to 240. The
  // last image in the pool needs only a lower `next`.
  if (at + size != g_texPool.next) {
    SGR_unbindAllTextures();
    std::memmove(at, at + size, static_cast<size_t>(g_texPool.next - (at + size)));
    for (SGRTextureRecord& r : g_texRecords) {
      uint8_t* image = reinterpret_cast<uint8_t*>(r.image);
      // Only records that own pool memory above the gap are adjusted; `next` must still have its
      // old value for this test. Any other pointer into the moved part is stale afterwards.
      if (r.inUse && r.owned && image > at && image < g_texPool.next) r.image = reinterpret_cast<Shape*>(image - size);
    }
    g_texPool.next -= size;
    g_texPool.used = static_cast<int32_t>(g_texPool.next - g_texPool.base);
    SGR_rebindAllTextures();
  } else {
    g_texPool.next -= size;
    g_texPool.used = static_cast<int32_t>(g_texPool.next - g_texPool.base);
  }
  page->image = nullptr;
}

// Leaves every pointer to a record or page set stale, since the slots are wiped and will be handed
// out again, whatever references were held.
void SGR_freeAllPages() {
  for (SGRTextureRecord& r : g_texRecords) {
    ReleaseTar(&r);
    ClearRecord(&r);
  }
  g_texRecordCount = 0;
  std::memset(g_pageSets, 0, sizeof g_pageSets);
  g_pageSetCount = 0;
  if (g_haveTexPool) {
    g_texPool.next = g_texPool.base;
    g_texPool.used = 0;
  }
  SGR_releaseScreenGrab();
  // Done after the records are cleared, because a mode 2 page may have used one of these copies as
  // its image.
  for (Conversion& c : g_texConversions) SHAPE_free(c.shape);
  g_texConversions.clear();
}

void SGR_freeTexturePages() { SGR_freeAllPages(); }

// ---------------------------------------------------------------------------
// Binding.

bool SGR_addTextureBindHooks(SGRTextureHook unbind, SGRTextureHook rebind) {
  for (HookPair& h : g_texBindHooks) {
    // Registering the same pair again succeeds without taking a second slot, so its hooks still
    // run once.
    if (h.unbind == unbind && h.rebind == rebind) return true;
  }
  for (HookPair& h : g_texBindHooks) {
    if (!h.unbind && !h.rebind) {
      h = {unbind, rebind};
      return true;
    }
  }
  // All eight slots are taken and nothing was registered.
  return false;
}

void SGR_removeTextureBindHooks(SGRTextureHook unbind, SGRTextureHook rebind) {
  for (HookPair& h : g_texBindHooks)
    if (h.unbind == unbind && h.rebind == rebind) h = {};
}

// Runs the hooks in slot order, then drops each record's TAR. Call it before page images are moved
// or overwritten, and follow it with SGR_rebindAllTextures.
void SGR_unbindAllTextures() {
  for (const HookPair& h : g_texBindHooks)
    if (h.unbind) h.unbind();
  for (SGRTextureRecord& r : g_texRecords) ReleaseTar(&r);
}

// Only calls the hooks; the TARs released by unbinding are not made again here.
void SGR_rebindAllTextures() {
  for (const HookPair& h : g_texBindHooks)
    if (h.rebind) h.rebind();
}
