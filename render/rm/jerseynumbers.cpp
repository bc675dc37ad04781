/*
 * Paints numbers by joining two halves that are prepared separately for each kit and kind: digit
 * images cut from a texture, and rectangles that say where they go. Shirt rectangles are set at
 * once, while shorts ones arrive through a loader callback that then dresses and redraws the rows
 * waiting in the layout. DrawNumber does nothing until both halves are ready, so either may come
 * first. Figures in the same kit share one digit set by reference count, and each load that takes
 * a reference needs a release.
 */
#include "render/rm/jerseynumbers.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/allocator.h"
#include "platform/asynchloader.h"
#include "platform/print.h"
#include "platform/shape_blit.h"
#include "render/rm/playerkit.h"
#include "render/rm/playernames.h"
#include "render/rm/rmplayer.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "shell/feloop.h"

namespace RM {

// The pair covers 64 x 64; the single digit starts at (64 - 32) / 2 = 16, which centres it over
// the seam.
const NumberRect kShirtRects[3] = {{0, 0, 32, 64}, {32, 0, 32, 64}, {16, 0, 32, 64}};

namespace {

PlayerJerseyNumberCreator* g_instance = nullptr;
// Remembers which heap gave the instance, because Destroy must hand the memory back to the same
// one.
bool g_fromGameAllocator = false;

// Packs four characters with the first in the top byte: 'J', 'N', 'u', 'm' gives 0x4A4E756D. The
// uint8_t casts keep a negative char from spreading its sign over the other bytes.
uint32_t Code(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

// The format descriptor SHAPE_create takes for a pixel type; 0 for types
// that cannot be drawn into or need a palette the digits would not carry.
int FormatOfType(int type) {
  // The mask drops bit 7, so a type that carries it maps to the same format as one without.
  switch (type & 0x7F) {
    case SHAPE_565: return 565;
    case SHAPE_1555: return 1555;
    case SHAPE_888: return 888;
    case SHAPE_8888: return 8888;
    case SHAPE_4444: return 4444;
    case SHAPE_6666: return 6666;
    default: return 0;
  }
}

// The kit index of a figure record, or -1.
int KitOf(int row) {
  if (row < 0 || row >= RM_PLAYER_RECORDS) return -1;
  const int kit = RM_vars.player[row].kitIndex;
  return kit >= 0 && kit < WV_KIT_COUNT ? kit : -1;
}

// Reads a little-endian word byte by byte, so p needs no alignment. The top byte is made unsigned
// before its shift, as a value of 0x80 or more would not fit an int.
int32_t Word(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Moves bit 11 up to the sign bit, then shifts back so that it fills the upper bits: 0x010 stays
// 16 and 0xFFF becomes -1.
int SignExtend12(uint32_t v) { return static_cast<int>(static_cast<int32_t>((v & 0xFFF) << 20) >> 20); }

// Works on whatever target is current, so it must come after SHAPE_settarget.
void FillTarget() {
  const ShapeTarget* t = SHAPE_target();
  SHAPE_filltarget(t && t->bits == 8 ? 255u : 0u);
}

}  // namespace

bool ReadHotSpotRects(const void* data, size_t bytes, NumberRect out[3]) {
  const char* reason = nullptr;
  if (!data || !SHAPEFILE_check(data, bytes, &reason)) {
    PRINT_alert("render: shorts hot-spot file refused: %s\n", reason ? reason : "no data");
    return false;
  }
  const auto* file = static_cast<const NuvelShape::ShapeFile*>(data);
  if (SHAPEFILE_count(file) < 3) {
    PRINT_alert("render: shorts hot-spot file has %u records, 3 needed\n", SHAPEFILE_count(file));
    return false;
  }
  // Gathered locally so that out stays untouched when a later record is refused.
  NumberRect rects[3];
  for (int i = 0; i < 3; ++i) {
    const NuvelShape::Shape* s = SHAPEFILE_getshape(file, i);
    // A position word of 0x00100008 gives x = 8 from the low bits and y = 16 from bits 16 up.
    const uint32_t position = static_cast<uint32_t>(Word(s->bytes + 12));
    const int width = s->bytes[4] | s->bytes[5] << 8, height = s->bytes[6] | s->bytes[7] << 8;
    rects[i] = NumberRect{SignExtend12(position), SignExtend12(position >> 16), width, height};
    const NumberRect& r = rects[i];
    // A rectangle may touch the edge: x 16 with width 16 ends at 32 and passes, x 17 ends at 33
    // and is refused.
    if (r.width < 1 || r.height < 1 || r.x < 0 || r.y < 0 || r.x + r.width > kShortsNumberSize ||
        r.y + r.height > kShortsNumberSize) {
      PRINT_alert("render: shorts hot-spot record %d (%d, %d, %d, %d) leaves the %d x %d number texture\n", i, r.x,
                  r.y, r.width, r.height, kShortsNumberSize, kShortsNumberSize);
      return false;
    }
  }
  for (int i = 0; i < 3; ++i) out[i] = rects[i];
  return true;
}

PlayerJerseyNumberCreator::PlayerJerseyNumberCreator() {
  // The states must be set explicitly: kReady is 0, so merely zeroed memory would pass for
  // finished layouts and digit sets.
  for (NumberLayout& l : layouts_) l = NumberLayout{NumberLayout::kNotSet, {}, {}, 0};
  for (DigitSet& d : digits_) d = DigitSet{DigitSet::kEmpty, 0, {}};
}

void PlayerJerseyNumberCreator::Create() {
  if (g_instance) return;
  void* memory = nullptr;
  if (KivoAllocator* allocator = NUVEL_gameallocator())
    memory = allocator->AllocAligned("", sizeof(PlayerJerseyNumberCreator), 0x400, 16, 0);
  g_fromGameAllocator = memory != nullptr;
  // Without the game's heap (tools, tests) the C++ heap serves.
  if (!memory) memory = ::operator new(sizeof(PlayerJerseyNumberCreator), std::align_val_t{16});
  g_instance = new (memory) PlayerJerseyNumberCreator();
}

PlayerJerseyNumberCreator* PlayerJerseyNumberCreator::Inst() { return g_instance; }

void PlayerJerseyNumberCreator::Destroy() {
  if (!g_instance) return;
  // Frees by set whatever the reference counts say, so no digit image may be used after this, even
  // by a holder that has not released it.
  for (DigitSet& d : g_instance->digits_) g_instance->FreeDigits(d);
  // A hot-spot load still on its way finds no instance and does nothing.
  g_instance->~PlayerJerseyNumberCreator();
  if (g_fromGameAllocator) {
    NUVEL_gameallocator()->Free(g_instance);
  } else {
    ::operator delete(g_instance, std::align_val_t{16});
  }
  g_instance = nullptr;
}

void PlayerJerseyNumberCreator::RequestShortsLayout(int row, int kit, int style) {
  // Only a layout that is not set starts a load, so the rows of one kit share a single request and
  // later ones just join the waiting list.
  NumberLayout& layout = Layout(1, kit);
  if (layout.state == NumberLayout::kNotSet && style > 0) {
    // The longest name is 18 letters, 10 digits, the 4 of the suffix and the terminator, 33 in
    // all, so every positive style fits.
    char path[40];
    std::snprintf(path, sizeof(path), "hotspotshortnumber%d.fsh", style);
    // The user value sent with the request is the layout's slot, WV_KIT_COUNT + kit for kind 1.
    // With five kits, kit 2 travels as 7, and the callback indexes layouts_ with it directly.
    AsynchLoader* loader = AsynchLoader::Instance();
    // A loader that cannot take the request leaves the layout not set, so
    // a later request tries again.
    if (loader && loader->LoadFileTagged(path, AsynchLoader::kStandardPriority, 0, &OnHotSpotFile,
                                         static_cast<uintptr_t>(WV_KIT_COUNT + kit), false) != 0)
      layout.state = NumberLayout::kLoading;
  }
  if (FE_isRunning()) {
    layout.waiting[0] = row;
    layout.waitingCount = 1;
  } else if (layout.waitingCount < RM_PLAYER_RECORDS) {
    // A row is listed once, so the callback redraws it once.
    for (int i = 0; i < layout.waitingCount; ++i)
      if (layout.waiting[i] == row) return;
    layout.waiting[layout.waitingCount++] = row;
  }
}

void PlayerJerseyNumberCreator::OnHotSpotFile(void* data, uint32_t bytes, int32_t, uintptr_t user) {
  PlayerJerseyNumberCreator* self = g_instance;
  AsynchLoader* loader = AsynchLoader::Instance();
  // The file belongs to this callback even when there is no instance to use it, so it is released
  // on this path too.
  if (!self || user >= static_cast<uintptr_t>(kNumberSlots)) {
    if (data && loader) loader->ReleaseFile(data);
    return;
  }
  NumberLayout& layout = self->layouts_[user];
  NumberRect rects[3];
  const bool read = data && ReadHotSpotRects(data, bytes, rects);
  // The rectangles are copied out by now, so the file can go before either outcome is handled.
  if (data && loader) loader->ReleaseFile(data);
  if (!read) {
    // Back to not set, which lets a later request load again; the waiting rows stay listed.
    layout.state = NumberLayout::kNotSet;
    return;
  }
  for (int i = 0; i < 3; ++i) layout.rects[i] = rects[i];
  // Set before the rows are redrawn, since DrawNumber refuses a layout that is not ready.
  layout.state = NumberLayout::kReady;
  for (int i = 0; i < layout.waitingCount; ++i) {
    const int row = layout.waiting[i];
    if (SGRObject* model = RMPLAYER_getModel(row)) {
      RMPLAYER_applyKit(model, RM_vars.player[row], row);
      RMPLAYER_drawNameAndNumber(model, &RM_vars.player[row], row, -1);
    }
  }
}

void PlayerJerseyNumberCreator::CreateNumbers(int row) {
  const int kit = KitOf(row);
  if (kit < 0) return;
  const KitRecord& k = RM_vars.kit[kit];
  if (k.shortsNumberColorID != 0 && k.shortsNumberHotSpot != 0) RequestShortsLayout(row, kit, k.shortsNumberHotSpot);
  if (k.jerseyNumberColorID != 0) {
    NumberLayout& shirt = Layout(0, kit);
    // Shirt rectangles are constants, so no load is needed, and a second row of the same kit just
    // writes the same values again.
    for (int i = 0; i < 3; ++i) shirt.rects[i] = kShirtRects[i];
    shirt.state = NumberLayout::kReady;
  }
}

void PlayerJerseyNumberCreator::CreateAllNumbers() {
  for (int row = 0; row < RM_PLAYER_RECORDS; ++row) CreateNumbers(row);
  NumberLayout* first = nullptr;
  for (int kit = 0; kit < WV_KIT_COUNT && !first; ++kit)
    if (Layout(1, kit).waitingCount > 0) first = &Layout(1, kit);
  if (first) {
    for (int row = 0; row < RM_PLAYER_RECORDS; ++row) {
      const int kit = KitOf(row);
      if (kit < 0 || RM_vars.kit[kit].shortsNumberHotSpot != 0) continue;
      bool queued = false;
      // The row may already be waiting in this layout, and a second entry would have it redrawn
      // twice.
      for (int i = 0; i < first->waitingCount; ++i) queued = queued || first->waiting[i] == row;
      if (!queued && first->waitingCount < RM_PLAYER_RECORDS) first->waiting[first->waitingCount++] = row;
    }
    return;
  }
  const int kit = KitOf(0);
  if (kit < 0) return;
  // The request itself queues row 0, so the loop below starts at row 1. No shorts layout had a
  // waiting row at this point, hence no search for duplicates.
  RequestShortsLayout(0, kit, 1);
  NumberLayout& layout = Layout(1, kit);
  if (FE_isRunning()) return;
  for (int row = 1; row < RM_PLAYER_RECORDS && layout.waitingCount < RM_PLAYER_RECORDS; ++row)
    layout.waiting[layout.waitingCount++] = row;
}

void PlayerJerseyNumberCreator::LoadDigits(const SGRObject* model, int row, int kind, char letter) {
  if (!model) return;
  const int kit = KitOf(row);
  if (kit < 0 || kind < 0 || kind >= kNumberKinds) return;
  DigitSet& set = Digits(kind, kit);
  if (set.state != DigitSet::kEmpty) {
    ++set.references;
    return;
  }
  const uint32_t code = Code(letter, 'N', 'u', 'm');
  // A figure may wear several kits, each set holding its own kit's digits:
  // the set of the row's kit first, then any.
  char own[4];
  RMPLAYER_kitSetName(kit, own);
  for (int pass = 0; pass < 2; ++pass)
    for (int s = 0; s < model->pageSetCount; ++s) {
      const SGRPageSet* set = model->pageSets[s];
      if (!set || (pass == 0 && std::strncmp(set->name, own, 3) != 0)) continue;
      if (const SGRTextureRecord* page = SGRTEX_getTexture(set, code)) {
        LoadDigitsFromPage(page, row, kind, letter);
        return;
      }
    }
}

void PlayerJerseyNumberCreator::LoadDigitsFromPage(const SGRTextureRecord* page, int row, int kind, char letter) {
  if (!page || !page->image) return;
  NumberRect rects[10];
  for (int i = 0; i < 10; ++i) {
    NumberRect& r = rects[i];
    // A digit the page does not name gets an empty rectangle, which LoadDigitsFromImage skips, so
    // the remaining digits still load.
    if (!SGR_getPageRect(page, Code(letter, 'n', 'u', static_cast<char>('0' + i)), &r.x, &r.y, &r.width, &r.height))
      r = NumberRect{0, 0, 0, 0};
  }
  LoadDigitsFromImage(page->image, rects, row, kind);
}

void PlayerJerseyNumberCreator::LoadDigitsFromImage(const NuvelShape::Shape* texture, const NumberRect rects[10],
                                                    int row, int kind) {
  const int kit = KitOf(row);
  if (!texture || kit < 0 || kind < 0 || kind >= kNumberKinds) return;
  DigitSet& set = Digits(kind, kit);
  // Counts a reference for direct callers; LoadDigits gets here only with an empty set, so its
  // reference is not counted twice.
  if (set.state != DigitSet::kEmpty) {
    ++set.references;
    return;
  }
  const int format = FormatOfType(texture->Type());
  // An unsupported format leaves the set empty with no reference taken, so a later load may try
  // another texture.
  if (format == 0) return;
  for (int i = 0; i < 10; ++i) {
    const NumberRect& r = rects[i];
    // A digit the bar block lacks, or names with no area or partly outside
    // the texture, stays without an image and draws nothing.
    if (r.width < 1 || r.height < 1 || r.x < 0 || r.y < 0 || r.x > texture->Width() - r.width ||
        r.y > texture->Height() - r.height)
      continue;
    NuvelShape::Shape* image = SHAPE_create(r.width, r.height, format, 0, 0, 0, 0, 0);
    if (!image) continue;
    SHAPE_settarget(image);
    FillTarget();
    // The negative offset brings the digit's corner to the new image's origin: a digit at (64, 32)
    // is drawn from (-64, -32), and the image's size cuts off the rest.
    SHAPE_blit(texture, -r.x, -r.y);
    SHAPE_resettarget();
    set.digits[i] = image;
  }
  // The set counts as ready even when some digits have no image; the first reference is this
  // caller's.
  set.state = DigitSet::kReady;
  set.references = 1;
}

void PlayerJerseyNumberCreator::DrawNumber(NuvelShape::Shape* target, int kind, int row) {
  const int kit = KitOf(row);
  if (!target || kit < 0 || kind < 0 || kind >= kNumberKinds) return;
  const DigitSet& set = Digits(kind, kit);
  const NumberLayout& layout = Layout(kind, kit);
  if (set.state != DigitSet::kReady || layout.state != NumberLayout::kReady) return;
  const int n = RM_vars.player[row].nJerseyNumber;
  SHAPE_settarget(target);
  FillTarget();
  auto stretch = [&](int digit, const NumberRect& r) {
    // A digit without an image is left out, while the other one of a pair is still drawn.
    if (const NuvelShape::Shape* d = set.digits[digit]) SHAPE_scaleblit(d, r.x, r.y, r.width, r.height);
  };
  // 47 puts 4 in the left rectangle and 7 in the right one; 7 alone goes to the third.
  if (n >= 10 && n <= 99) {
    stretch(n / 10, layout.rects[0]);
    stretch(n % 10, layout.rects[1]);
  } else if (n >= 0 && n < 10) {
    stretch(n, layout.rects[2]);
  }
  SHAPE_resettarget();
}

void PlayerJerseyNumberCreator::FreeDigits(DigitSet& set) {
  for (NuvelShape::Shape*& d : set.digits) {
    SHAPE_free(d);
    // Cleared because DrawNumber tests these pointers and the next load may leave some of them
    // unset.
    d = nullptr;
  }
  set.state = DigitSet::kEmpty;
  set.references = 0;
}

void PlayerJerseyNumberCreator::ReleaseDigits(int row, int kind) {
  // The kit is looked up now, not remembered from the load, so a figure must release before its
  // kitIndex changes; otherwise another kit's set loses the reference.
  const int kit = KitOf(row);
  if (kit < 0 || kind < 0 || kind >= kNumberKinds) return;
  DigitSet& set = Digits(kind, kit);
  // A surplus release finds the set empty and is ignored, so the count cannot go below zero.
  if (set.state != DigitSet::kReady) return;
  if (--set.references <= 0) FreeDigits(set);
}

}  // namespace RM
