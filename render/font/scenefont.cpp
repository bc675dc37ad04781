#include "render/font/scenefont.h"

#include <cstring>
#include <new>

#include "platform/memory.h"
#include "platform/print.h"
#include "render/sgr/debug.h"
#include "shell/datafile.h"

// The default font's image, compiled in (render/font/CMakeLists.txt); empty
// when the build had no font to bake.
extern const uint8_t RMFONT_defaultImage[];
extern const size_t RMFONT_defaultImage_size;

namespace {

using NuvelFont::Font;

constexpr float kSlotScale = 0.5f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct Entry8 {
  char text[RMFONT_QUEUECHARS + 1];
  uint32_t colour;
  float x, y;
};
struct Entry16 {
  char16_t text[RMFONT_QUEUECHARS + 1];
  uint32_t colour;
  float x, y;
};

struct FontState {
  RMFontSlot slots[RMFONT_SLOTS];
  // The host table each slot's font was prepared with: a font is prepared
  // again when the renderer's host changes (a renderer started after the
  // fonts, or started again).
  const FontHostCallbacks* preparedWith[RMFONT_SLOTS];
  int selected;
  uint8_t* defaultBlock;  // the default font's writable copy
  bool buffering;
  int count8, count16;
  Entry8 queue8[RMFONT_QUEUE];
  Entry16 queue16[RMFONT_QUEUE];
};
FontState g_font{};

Font* DefaultFont() { return g_font.slots[RMFONT_DEFAULTSLOT].font; }

// The font a slot draws with: its own, else the default.
Font* FontOf(int slot) {
  Font* f = slot >= 0 && slot < RMFONT_SLOTS ? g_font.slots[slot].font : nullptr;
  return f ? f : DefaultFont();
}

// Prepares the font with the host in force unless it was with this one.
Font* Ready(int slot) {
  const int s = slot >= 0 && slot < RMFONT_SLOTS && g_font.slots[slot].font ? slot : RMFONT_DEFAULTSLOT;
  Font* f = g_font.slots[s].font;
  if (!f) return nullptr;
  // A slot sharing the default font uses the default's preparation.
  const int owner = g_font.slots[s].file ? s : RMFONT_DEFAULTSLOT;
  const FontHostCallbacks* host = FONT_gethostcallbacks();
  if (g_font.preparedWith[owner] != host) {
    // The host's preparation puts its own start values into the header:
    // the scales the slot set stay.
    const float sx = f->ScaleX(), sy = f->ScaleY();
    FONT_hostregister(f);
    f->SetScale(sx, sy);
    g_font.preparedWith[owner] = host;
  }
  return f;
}

void Release(int slot) {
  if (g_font.preparedWith[slot] && g_font.preparedWith[slot] == FONT_gethostcallbacks())
    FONT_hostunregister(g_font.slots[slot].font);
  g_font.preparedWith[slot] = nullptr;
}

void FreeSlot(int slot) {
  RMFontSlot& s = g_font.slots[slot];
  if (s.file) {
    if (s.font) Release(slot);
    MEM_free(s.file);
  }
  s = RMFontSlot{};
  g_font.preparedWith[slot] = nullptr;
}

template <typename Char>
void CopyCut(Char* out, const Char* text) {
  int n = 0;
  while (n < RMFONT_QUEUECHARS && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}

int Print(Font* font, float x, float y, const char* text) { return FONT_print(font, x, y, text); }
int Print(Font* font, float x, float y, const char16_t* text) { return FONT_printw(font, x, y, text); }

template <typename Char, typename EntryT>
int Draw(float x, float y, uint32_t colour, const Char* text, EntryT* queue, int* count) {
  if (!text) return 0;
  if (g_font.selected == 0 && g_font.buffering && *count < RMFONT_QUEUE) {
    EntryT& e = queue[(*count)++];
    CopyCut(e.text, text);
    e.colour = colour;
    e.x = x;
    e.y = y;
    return 1;
  }
  Font* f = Ready(g_font.selected);
  if (!f) return 0;
  f->SetColour(colour);
  return Print(f, x, y, text);
}

float Width(const Font* f, const char* text) {
  float w = 0.0f;
  FONT_measure(f, text, nullptr, nullptr, &w, nullptr);
  return w;
}
float Width(const Font* f, const char16_t* text) {
  float w = 0.0f;
  FONT_measurew(f, text, nullptr, nullptr, &w, nullptr);
  return w;
}

template <typename Char>
int Measure(int slot, const Char* text) {
  const Font* f = FontOf(slot);
  if (!text || !f) return 0;
  return static_cast<int>(Width(f, text));
}

void EmptyQueues() {
  g_font.buffering = false;
  g_font.count8 = 0;
  g_font.count16 = 0;
}

// The default font's image: the compiled-in one when the build made it and
// it checks out, else the platform's built-in font.
bool MakeDefault() {
  const uint8_t* image = RMFONT_defaultImage;
  size_t size = RMFONT_defaultImage_size;
  const char* why = nullptr;
  if (size == 0 || !FONT_check(image, size, &why)) {
    if (size != 0) PRINT_alert("RMFONT: the built-in font is refused (%s): the 8 x 8 font stands in\n", why);
    const Font* builtin = FONT_builtin();
    image = builtin->Bytes();
    size = builtin->TotalSize();
  }
  g_font.defaultBlock = static_cast<uint8_t*>(::operator new(size, std::align_val_t(16)));
  std::memcpy(g_font.defaultBlock, image, size);
  Font* f = reinterpret_cast<Font*>(g_font.defaultBlock);
  f->SetColour(kWhite);
  // Baked at twice the size it shows at, as the slots' fonts are: it starts
  // at their half scale, so a text keeps its size from start-up on.
  if (size == RMFONT_defaultImage_size) f->SetScale(kSlotScale, kSlotScale);
  RMFontSlot& d = g_font.slots[RMFONT_DEFAULTSLOT];
  d.font = f;
  d.hash = RMFONT_nameHash("");
  d.inUse = 1;
  d.file = nullptr;
  return true;
}

}  // namespace

uint32_t RMFONT_nameHash(const char* name) {
  uint32_t h = 5381;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p; ++p) h = h * 33 + *p;
  return h;
}

void RMFONT_init() {
  if (g_font.defaultBlock) RMFONT_shutdown();
  g_font = FontState{};
  MakeDefault();
  g_font.selected = RMFONT_DEFAULTSLOT;
  // The renderer's debug and message texts take the default font too.
  SGR_setTextFont([] { return Ready(RMFONT_DEFAULTSLOT); });
}

void RMFONT_load(const char* name, int slot) {
  if (slot < 0 || slot >= RMFONT_DEFAULTSLOT) return;
  RMFontSlot& s = g_font.slots[slot];
  if (name) {
    // 1.
    const uint32_t hash = RMFONT_nameHash(name);
    if (hash != s.hash) {
      if (s.file) FreeSlot(slot);
      s = RMFontSlot{};
      s.hash = hash;
      uint32_t size = 0;
      void* file = DATAFILE_loadSized("Fonts", name, 0, &size, true);
      const char* why = nullptr;
      if (file && FONT_check(file, size, &why)) {
        s.file = file;
        s.font = static_cast<Font*>(file);
        s.font->SetColour(kWhite);
        s.font->SetSpacing(0.0f);
      } else {
        PRINT_alert("RMFONT: font \"%s\" %s: slot %d draws with the default font\n", name,
                    file ? why : "did not load", slot);
        MEM_free(file);
      }
    }
  } else {
    // 2.
    if (s.file) FreeSlot(slot);
    s.font = DefaultFont();
    s.hash = RMFONT_nameHash("");
  }
  // 3.
  if (Font* f = FontOf(slot)) f->SetScale(kSlotScale, kSlotScale);
  s.inUse = 1;
  g_font.selected = slot;
}

void RMFONT_resetSlots() {
  for (int i = 0; i < RMFONT_DEFAULTSLOT; ++i) g_font.slots[i].inUse = 0;
}

void RMFONT_freeUnlocked() {
  for (int i = 0; i < RMFONT_DEFAULTSLOT; ++i)
    if (!g_font.slots[i].inUse) FreeSlot(i);
}

void RMFONT_freeAll() {
  for (int i = 0; i < RMFONT_DEFAULTSLOT; ++i) FreeSlot(i);
  g_font.selected = RMFONT_DEFAULTSLOT;
}

void RMFONT_shutdown() {
  SGR_setTextFont(nullptr);
  RMFONT_freeAll();
  if (DefaultFont()) Release(RMFONT_DEFAULTSLOT);
  g_font.slots[RMFONT_DEFAULTSLOT] = RMFontSlot{};
  if (g_font.defaultBlock) ::operator delete(g_font.defaultBlock, std::align_val_t(16));
  g_font.defaultBlock = nullptr;
}

void RMFONT_select(int slot) {
  g_font.selected = slot >= 0 && slot < RMFONT_SLOTS && g_font.slots[slot].hash != 0 ? slot : RMFONT_DEFAULTSLOT;
}

int RMFONT_selected() { return g_font.selected; }

int RMFONT_drawText(float x, float y, uint32_t colour, const char* text) {
  return Draw(x, y, colour, text, g_font.queue8, &g_font.count8);
}

int RMFONT_drawTextW(float x, float y, uint32_t colour, const char16_t* text) {
  return Draw(x, y, colour, text, g_font.queue16, &g_font.count16);
}

int RMFONT_measureText(int slot, const char* text) { return Measure(slot, text); }
int RMFONT_measureTextW(int slot, const char16_t* text) { return Measure(slot, text); }

void RMFONT_allowQueue() { g_font.buffering = true; }

void RMFONTBUFFER_init(SGRObject*, void*) { EmptyQueues(); }

void RMFONTBUFFER_render(SGRObject*, void*) {
  if (Font* f = (g_font.count16 || g_font.count8) ? Ready(0) : nullptr) {
    for (int i = 0; i < g_font.count16; ++i) {
      f->SetColour(g_font.queue16[i].colour);
      FONT_printw(f, g_font.queue16[i].x, g_font.queue16[i].y, g_font.queue16[i].text);
    }
    for (int i = 0; i < g_font.count8; ++i) {
      f->SetColour(g_font.queue8[i].colour);
      FONT_print(f, g_font.queue8[i].x, g_font.queue8[i].y, g_font.queue8[i].text);
    }
  }
  EmptyQueues();
}

const RMFontSlot& RMFONT_slot(int slot) {
  return g_font.slots[slot >= 0 && slot < RMFONT_SLOTS ? slot : RMFONT_DEFAULTSLOT];
}
int RMFONT_queued8() { return g_font.count8; }
int RMFONT_queued16() { return g_font.count16; }
bool RMFONT_buffering() { return g_font.buffering; }
