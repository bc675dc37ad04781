/*
 * Keeps font pages per figure, draws the shirt name and both numbers into them and puts them over
 * the decals' texture codes. RMPLAYER_drawNameAndNumber calls RMPLAYER_createNameTextures itself
 * while a figure has no name page, then draws, rebuilds the mip-maps and chooses page or blank for
 * each code. Both work on g_pages, whose pointers outlive a scene unless
 * RMPLAYER_forgetNameTextures clears them, so that call belongs between two scenes.
 */
#include "render/rm/playernames.h"

#include <cctype>
#include <cstdio>
#include <initializer_list>

#include "frontend/standin_glyphrun.h"
#include "platform/settings.h"
#include "platform/strings.h"
#include "render/rm/dirt.h"
#include "render/rm/jerseynumbers.h"
#include "render/rm/kits.h"
#include "render/rm/rmplayer.h"
#include "render/sgr/immediate.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"

// The order is shared with the shown array in RMPLAYER_drawNameAndNumber, which is matched to
// these codes by index; reorder both or neither.
const uint32_t RMPLAYER_NAME_TEXTURE_CODES[RMPLAYER_NAME_CODES] = {
    0x546E6D65,  // Tnme
    0x4C6E6D65,  // Lnme
    0x626E6D62,  // bnmb
    0x666E6D62,  // fnmb
    0x726E6D62,  // rnmb
    0x6C6E6D62,  // lnmb
};

namespace {

constexpr int kOfficials = 2;
constexpr int kNameSize = 25, kWidthAllowance = -8, kHeightAllowance = -2;
constexpr const char kSource[] = "plr";
// The font placement flags (RMPlayerRecord::fontPlacement): back and front
// number, shorts flags 1 and 2, name flags 1 and 2.
constexpr int kBackFlag = 0, kFrontFlag = 1, kShorts1Flag = 2, kShorts2Flag = 3, kName1Flag = 4, kName2Flag = 5;
// The longest name drawn, in 16-bit units (the record's text is shorter).
constexpr int kNameUnits = 64;

RMPlayerNamePages g_pages[RM_PLAYER_RECORDS];

bool ValidFigure(int figure) { return figure >= 0 && figure < RM_PLAYER_RECORDS; }

// Null for an index outside the kit table, which callers take as a figure without a kit: no pages
// are made and nothing is drawn.
const KitRecord* KitOf(const RMPlayerRecord* record) {
  return record->kitIndex >= 0 && record->kitIndex < WV_KIT_COUNT ? &RM_vars.kit[record->kitIndex] : nullptr;
}

// A page the pool had no room for stands on the library's shared default
// shape, which must not be drawn into: it is given back and the figure
// shows its blank texture.
SGRTextureRecord* Usable(SGRTextureRecord* page) {
  if (page && !page->owned) {
    SGR_freePage(page);
    return nullptr;
  }
  return page;
}

// Drawing changes the image's base level, so the smaller levels are built again or a distant
// figure would show the old text.
void Redraw(SGRTextureRecord* page) {
  if (page && page->image) SGR_buildMipMaps(page->image);
}

}  // namespace

const RMPlayerNamePages& RMPLAYER_namePages(int figure) {
  static const RMPlayerNamePages kNone{};
  return ValidFigure(figure) ? g_pages[figure] : kNone;
}

void RMPLAYER_createNameTextures(SGRObject* object, const RMPlayerRecord* record) {
  const int i = RMPLAYER_figureOf(record);
  if (!object || i < 0) return;
  // 1.
  SGRPageSet* set = SGR_findObjectPageSet(object, RMPLAYER_BLANK_TEXTURE);
  if (!set) return;
  RMPlayerNamePages& p = g_pages[i];
  // 2.
  const KitRecord* kit = KitOf(record);
  // A figure that already has its name page keeps all three, so a repeated call appends no further
  // pages to the set and only notes and shows the blank again.
  if ((record->team == 0 || record->team == 1) && kit && !p.name) {
    const int mipmaps = Settings_GetInt("PLAYER_MIPMAP_NAMES_DISABLED") == 1 ? 0 : 1;
    p.name = Usable(SGR_createFontPage16(set, RMPLAYER_NAME_WIDTH, RMPLAYER_NAME_HEIGHT,
                                         RM_getColour(kit->nameColor), mipmaps, kSource));
    p.backNumber = Usable(SGR_createFontPage16(set, RMPLAYER_BACK_NUMBER_SIZE, RMPLAYER_BACK_NUMBER_SIZE,
                                               RM_getColour(kit->numberColor), mipmaps, kSource));
    p.shortsNumber = Usable(SGR_createFontPage16(set, RMPLAYER_SHORTS_NUMBER_SIZE, RMPLAYER_SHORTS_NUMBER_SIZE,
                                                 RM_getColour(kit->shortNumberColor), mipmaps, kSource));
    // All three or none: the drawing needs each.
    if (!p.name || !p.backNumber || !p.shortsNumber) {
      for (SGRTextureRecord* page : {p.name, p.backNumber, p.shortsNumber}) SGR_freePage(page);
      p.name = p.backNumber = p.shortsNumber = nullptr;
    }
  }
  // 3, 4.
  p.blank = SGRTEX_getTexture(set, RMPLAYER_BLANK_TEXTURE);
  RMPLAYER_blankNameAndNumber(i, object);
}

void RMPLAYER_drawNameAndNumber(SGRObject* object, const RMPlayerRecord* record, int figure, int font) {
  if (!object || !record || !ValidFigure(figure)) return;
  RMPlayerNamePages& p = g_pages[figure];
  // 1.
  if (record->team == kOfficials) {
    // For an official the creation skips the font pages, as the team is neither 0 nor 1, and just
    // looks up the blank texture.
    if (!p.blank) RMPLAYER_createNameTextures(object, record);
    RMPLAYER_blankNameAndNumber(figure, object);
    return;
  }
  // A figure whose set had not come at its init gets its pages now.
  if (!p.name) RMPLAYER_createNameTextures(object, record);
  const KitRecord* kit = KitOf(record);
  if (!p.name || !p.backNumber || !p.shortsNumber || !kit) return;
  // 2. The record's name is UTF-8.
  char16_t wide[kNameUnits + 1], upper[kNameUnits + 1];
  int n = 0;
  // Three things end the name: its terminating 0, the end of the record's field, which may be
  // filled without a 0, and kNameUnits characters. The arrays hold one unit more for the
  // terminator.
  for (const char* c = record->shirtName; *c && c < record->shirtName + sizeof record->shirtName && n < kNameUnits;) {
    const char* start = c;
    const uint32_t cp = UTF8_decodeChar(&c);
    // A decoder that did not move on would otherwise keep the loop on the same byte, filling the
    // name with copies of it.
    if (c == start) break;
    wide[n++] = static_cast<char16_t>(cp);
  }
  wide[n] = 0;
  RMPLAYER_toUpper(wide, upper, kNameUnits + 1);
  // 3.
  SGR_drawTextIntoShape(&p.name->image, font < 0 ? 0 : font, kNameSize, -1, -1, 0, kWidthAllowance,
                        kHeightAllowance, upper, RM_getColour(kit->nameColor), 1);
  Redraw(p.name);
  RM::PlayerJerseyNumberCreator* numbers = RM::PlayerJerseyNumberCreator::Inst();
  // 4.
  if (kit->jerseyNumberColorID != 0 && numbers) {
    numbers->LoadDigits(object, figure, 0, 'J');
    numbers->DrawNumber(p.backNumber->image, 0, figure);
    numbers->ReleaseDigits(figure, 0);
    Redraw(p.backNumber);
  }
  // 5.
  if (kit->shortsNumberColorID != 0 && kit->shortsNumberHotSpot != 0 && numbers) {
    numbers->LoadDigits(object, figure, 1, 'S');
    numbers->DrawNumber(p.shortsNumber->image, 1, figure);
    numbers->ReleaseDigits(figure, 1);
    Redraw(p.shortsNumber);
  }
  // 6. Putting a page over its code loads its pixels again.
  const int32_t* flags = record->fontPlacement;
  // One page can serve two codes. With the back flag 1 and the front flag 0, bnmb shows the
  // back-number page and fnmb the blank; with both set, the same page goes over both. The shorts
  // entries take flag 2 before flag 1, following the order of the codes.
  SGRTextureRecord* shown[RMPLAYER_NAME_CODES] = {
      flags[kName1Flag] ? p.name : p.blank,         flags[kName2Flag] ? p.name : p.blank,
      flags[kBackFlag] ? p.backNumber : p.blank,    flags[kFrontFlag] ? p.backNumber : p.blank,
      flags[kShorts2Flag] ? p.shortsNumber : p.blank, flags[kShorts1Flag] ? p.shortsNumber : p.blank};
  for (int k = 0; k < RMPLAYER_NAME_CODES; ++k) SGR_overrideTexture(object, RMPLAYER_NAME_TEXTURE_CODES[k], shown[k]);
}

void RMPLAYER_refreshNameAndNumber(const RMPlayerRecord* record, int figure, int font) {
  if (SGRObject* model = RMPLAYER_getModel(figure)) RMPLAYER_drawNameAndNumber(model, record, figure, font);
}

void RMPLAYER_blankNameAndNumber(int figure, SGRObject* object) {
  if (!object || !ValidFigure(figure)) return;
  // Read from the figure's own record, not looked up in the object, so RMPLAYER_createNameTextures
  // must have found it before this has an effect.
  SGRTextureRecord* blank = g_pages[figure].blank;
  // Without its blank texture the figure's decals keep their own (clear)
  // shape rather than losing it to an override with nothing.
  if (!blank) return;
  for (uint32_t code : RMPLAYER_NAME_TEXTURE_CODES) SGR_overrideTexture(object, code, blank);
}

void RMPLAYER_blankNameAndNumber(int figure) { RMPLAYER_blankNameAndNumber(figure, RMPLAYER_getModel(figure)); }

void RMPLAYER_toUpper(const char16_t* in, char16_t* out, int capacity) {
  if (!out || capacity < 1) return;
  int n = 0;
  // One unit in gives one unit out, so the text keeps its length; anything beyond capacity - 1
  // units is cut to leave room for the 0. A null input gives an empty text.
  for (; in && in[n] && n < capacity - 1; ++n) {
    const char16_t c = in[n];
    char key[16];
    std::snprintf(key, sizeof key, "TOUPPER/%04X", static_cast<unsigned>(c));
    // The setting comes first, so it can also replace the C library's answer below 256. For 'a'
    // (0x61) the key is "TOUPPER/0061"; without it the result is 'A'.
    if (Settings_HasKey(key)) {
      out[n] = static_cast<char16_t>(Settings_GetInt(key));
    } else if (c < 256) {
      out[n] = static_cast<char16_t>(std::toupper(static_cast<unsigned char>(c)));
    } else {
      out[n] = c;
    }
  }
  out[n] = 0;
}

// Drops the pointers without freeing the pages, which belong to the scene's page set; the next
// draw for a player then makes new ones.
void RMPLAYER_forgetNameTextures() {
  for (RMPlayerNamePages& p : g_pages) p = RMPlayerNamePages{};
}
