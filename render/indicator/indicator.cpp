/*
 * Draws the match's head-up display each frame from layouts loaded out of a data file. The file
 * arrives by callback and stays in memory, because the layouts' elements lie in it.
 * RMINDICATOR_render picks the layouts to show, and for each element DrawElement lets the type's
 * handler alter a working copy, then sends the result to a sprite array, the atlas, a rendered
 * text image or a font queue. Render then draws what was gathered and empties the queues. All this
 * shares g_state, so RMINDICATOR_init must run before the first render, and text states must be
 * released before the file they point into.
 */
#include "render/indicator/indicator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "jex/standin_userfunctions.h"
#include "match/core/eventbus.h"
#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/rules/freekickshot.h"
#include "match/rules/setplaydeliver.h"
#include "platform/asynchloader.h"
#include "platform/settings.h"
#include "platform/tweaker.h"
#include "render/font/scenefont.h"
#include "render/indicator/hudstate.h"
#include "render/indicator/layoutfile.h"
#include "render/indicator/teams.h"
#include "render/indicator/textrecord.h"
#include "render/rm/shottrace.h"
#include "shell/diag.h"
#include "render/rm/appearance.h"
#include "render/rm/manager.h"
#include "render/rm/safearea.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/screenfx/screenfx.h"
#include "render/sgr/debug.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "shell/matchsetup.h"
#include "vorn/gfx/matrix.h"

namespace {

constexpr int kRequestPriority = 10;
constexpr uint32_t kRequestFlags = 1024;
constexpr uint32_t kIndicatorPage = 0x696E6463;  // "indc"
constexpr uint32_t kDebugPage = 0x74706462;      // "tpdb"
constexpr uint32_t kSlowName = 0x736C6F77;       // "slow"
constexpr float kHeadHeight = 140.0f;            // a player's marker point above his feet
// Pixels by which off-screen markers stay inside the safe area on each side. A safe area from x 64
// with width 1152 lets them stand between 96 and 1184.
constexpr float kEdgeInset = 32.0f;

// The layouts' file as the loader delivered it, held until ReleaseFile gives it back. Null while
// no file is loaded.
void* g_file = nullptr;
RMIndicatorState g_state;
RMPopupSwitches g_popups;

// Adds a switch unless the tweaker already has one of that name, so a repeated init adds no second
// one. The two functions keep the pointer, so value must outlive the switch; the callers pass
// fields of the static g_popups. The setter stores just 0 or 1.
void AddPopupToggle(const char* path, const char* name, int32_t* value) {
  Tweaker* tweaker = Tweaker::Instance();
  if (!tweaker || tweaker->Find(path, name)) return;
  tweaker->AddToggle(path, name, TweakFunction<int32_t>([value](int32_t& v) { *value = v != 0; }),
                     TweakFunction<int32_t>([value](int32_t& v) { v = *value; }));
}

// A side's team panel: the team switch and the side's own.
bool TeamPanel(int side) { return g_popups.team && (side == 0 ? g_popups.home : g_popups.away); }

// The message goes through "%s", so a percent sign in it is printed and not read as a format.
void Log(const char* message) { SGR_log("%s\n", message); }

// Clearing g_file makes a second call do nothing, so both a new arrival and the purge may call
// this freely.
void ReleaseFile() {
  if (!g_file) return;
  if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(g_file);
  g_file = nullptr;
}

void StartHandlerState() {
  RMIndicatorState& s = g_state;
  // No figure has slot -1, so the first arrow drawn for a player always counts as a change of
  // player and starts its frame count at 0.
  s.arrowSlot[0] = s.arrowSlot[1] = -1;
  s.arrowFrames[0] = s.arrowFrames[1] = 0;
  s.watermarkCountdown = 30.0f;
  s.iconWidth = s.iconHeight = 0;
  s.iconX = 0.0f;
  s.markerWidth = s.markerHeight = 0;
  s.markerX = 0.0f;
  std::fill(std::begin(s.fkBox), std::end(s.fkBox), 0.0f);
  std::fill(std::begin(s.fkBar), std::end(s.fkBar), 0.0f);
  s.fkBarWidth = s.fkBarX = s.fkMeterWidth = s.fkMeterHeight = 0.0f;
  s.fkFirstOldWidth = s.fkFirstWidth = 0.0f;
  s.fkBallAnchor[0] = s.fkBallAnchor[1] = 0.0f;
  s.captionClock = 0.0f;
  s.captionLastTicks = 0;
  s.shootoutWasActive = 0;
  s.scoreText[0] = '\0';
  s.scoreFlashFrames = 0;
}

// A text image that was drawn has a texture in the renderer's shape cache,
// whose record may lie in the image: it goes first.
void ReleaseImage(NuvelShape::Shape* image) {
  SGR_forgetShapeTexture(image);
  JexUserFunctions::ReleaseShape(image);
}

// Frees the slot and cuts the link from both ends. The owner is written to, so the element's file
// must still be in memory. The image goes before the reset, which wipes the pointer to it.
void ReleaseState(IndicatorTextState& t) {
  if (t.owned) ReleaseImage(t.shape);
  if (t.owner) t.owner->state = nullptr;
  t = IndicatorTextState{};
}

void ReleaseAllStates() {
  for (IndicatorTextState& t : g_state.states)
    if (t.inUse) ReleaseState(t);
}

// A type without a layout leaves l null, and the loop then never starts.
void ReleaseLayoutStates(int type) {
  const IndicatorLayout* l = RMINDICATOR_getLayout(type);
  for (int i = 0; l && i < l->count; ++i) RMINDICATOR_releaseTextState(*l->elements[i]);
}

// Clamps each channel to 0..1, scales it to a byte by truncation and packs alpha first. Red 1,
// green 0.5, blue 0, alpha 1 gives 255, 127, 0, 255 and so FFFF7F00.
uint32_t TextArgb(const IndicatorElement& e) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  return byte(e.textColour[3]) << 24 | byte(e.textColour[0]) << 16 | byte(e.textColour[1]) << 8 |
         byte(e.textColour[2]);
}

// Gives the element the slot it already holds, or else the first free one, linked both ways. The
// link is set on the file's element and not on the working copy, so the next frame finds it again.
IndicatorTextState* TakeState(IndicatorElement& file) {
  if (IndicatorTextState* s = file.state.get()) return s;
  for (IndicatorTextState& t : g_state.states)
    if (!t.inUse) {
      // A cleared slot has a null shape, which makes DrawTextState render on first use whatever
      // the text is.
      t = IndicatorTextState{};
      t.inUse = 1;
      t.owner = &file;
      file.state = &t;
      return &t;
    }
  // With all the slots taken the caller draws nothing for this element and tries again at its next
  // draw.
  return nullptr;
}

// The element's text as a rendered image in its box, re-rendered only on a
// change of text or colour.
void DrawTextState(IndicatorElement& file, const IndicatorElement& copy, float left, float top) {
  IndicatorTextState* t = TakeState(file);
  if (!t) return;
  const IndicatorTextRecord& r = *copy.record.get();
  char text[sizeof t->text];
  // A prefix may fill its whole array without a terminator, so its length is bounded by the array.
  // The text is then appended behind it and cut to the room that is left.
  const size_t prefix = strnlen(r.prefix, sizeof r.prefix);
  std::memcpy(text, r.prefix, prefix);
  std::snprintf(text + prefix, sizeof text - prefix, "%s", r.text);
  const bool changed = !t->shape || std::strcmp(t->text, text) != 0 ||
                       std::memcmp(t->colour, copy.textColour, sizeof t->colour) != 0;
  if (changed) {
    // The old image has to go while the slot still points at it, since the render below overwrites
    // the pointer.
    if (t->owned) ReleaseImage(t->shape);
    std::memcpy(t->text, text, sizeof t->text);
    JexTextRequest q;
    q.field = "zzz";
    q.box[0] = left;
    q.box[1] = top;
    q.box[2] = left + copy.width;
    q.box[3] = top + copy.height;
    q.alignment = copy.alignment;
    q.colour = TextArgb(copy);
    q.fontSize = copy.fontSize;
    // The request points at the slot's own copy of the text, filled just above, and not at the
    // local buffer.
    q.text = t->text;
    const int32_t fixed[7] = {1, 0, 0, 0, 0, 3, 2};
    std::memcpy(q.settings, fixed, sizeof fixed);
    t->shape = JexUserFunctions::RenderText(q, nullptr);
    // A failed render leaves shape null and owned 0. The null shape counts as a change, so the
    // next draw tries again.
    t->owned = t->shape != nullptr;
    std::memcpy(t->colour, copy.textColour, sizeof t->colour);
  }
  // The box is stored on every draw, changed or not, so a text can move with its anchor and keep
  // its image.
  t->box[0] = left;
  t->box[1] = top;
  t->box[2] = copy.width;
  t->box[3] = copy.height;
  t->alignment = copy.alignment;
  // Marks the slot for this frame's drawing. RMINDICATOR_render clears the mark, so an element
  // that is not drawn again disappears but keeps its image.
  t->drawn = 1;
}

// Queues a text for the font and works out where it starts. In a box from x 100 with width 200, a
// text 80 wide starts at 220 for alignment 1 (right), at 160 for alignment 2 (centre) and
// otherwise at 100.
void QueueFontText(const IndicatorElement& copy, float left, float top) {
  RMIndicatorState& s = g_state;
  if (s.fontTextCount >= RMINDICATOR_FONTTEXTS) {
    // Drops are only counted here; RMINDICATOR_render logs the number and resets it.
    ++s.fontTextsDropped;
    return;
  }
  // The queue keeps this pointer and not a copy, so the record's text must stay in place until
  // RMINDICATOR_render has drawn the queue.
  const char* text = copy.record->text;
  const float w = static_cast<float>(RMFONT_measureText(RM_indicatorFontIndex, text));
  float x = left;
  if (copy.alignment == 1) x = left + copy.width - w;
  if (copy.alignment == 2) x = left + (copy.width - w) / 2.0f;
  // The font takes ARGB; the element's colours are RGBA.
  s.fontTexts[s.fontTextCount++] = {static_cast<int32_t>(x), static_cast<int32_t>(top),
                                    RMINDICATOR_rgbaToArgb(copy.colours[0]), 0, text};
}

// Takes one element from its layout entry to something drawable. Position, size, colours and flags
// come from the copy after the handler has run, while text states belong to the file's element.
void DrawElement(const IndicatorLayout& layout, int index, const IndicatorAnchor* anchor, const IndicatorArgs& args,
                 IndicatorHandler handler) {
  IndicatorElement& file = *layout.elements[index];
  // 1.
  IndicatorElement e;
  // The handler changes this copy, so what it sets there lasts for one draw and the next frame
  // starts from the file's values again.
  std::memcpy(&e, &file, sizeof e);
  // 2.
  if (anchor && (anchor->flags & 2u) == 0) {
    // A caller's anchor without flag 2 replaces the layout's own, and the element stands relative
    // to the given point alone. With flag 2 the two add up; with no anchor the layout's is used by
    // itself.
    e.anchorX = e.anchorY = 0.0f;
  } else {
    e.anchorX = layout.anchorX;
    e.anchorY = layout.anchorY;
  }
  const float gx = anchor ? anchor->x : 0.0f, gy = anchor ? anchor->y : 0.0f;
  e.rotation = 0.0f;
  e.centred = 0;
  // 3.
  handler(layout, e, args);
  // 4.
  if (e.flags & INDICATOR_HIDDEN) {
    // A hidden element gives its text slot back, so that others can use it. When it shows again
    // its text is rendered anew.
    RMINDICATOR_releaseTextState(file);
    return;
  }
  // 5.
  float left = e.anchorX + e.x + gx - e.width / 2.0f;
  // The element's x and y give its centre relative to the anchor, with y counted upwards while the
  // screen's runs down. Anchor y 300, element y 40 and height 20 give a top of 300 - 40 - 10 =
  // 250.
  float top = gy - e.y + e.anchorY - e.height / 2.0f;
  if (layout.type == 11 && e.id == RMINDICATOR_CLOCK_SCORE_ELEMENT && e.record && RM_traceThisFrame())
    DIAG_trace("RM_SHOT_SCORE left=%.1f top=%.1f width=%.1f height=%.1f colour=%08X home=%d away=%d", left, top,
               e.width, e.height, e.colours[0], RM_scene.hud.homeScore, RM_scene.hud.awayScore);
  // 6.
  if (e.record) {
    // In a layout with a string shape the atlas draws the texts. Three texts of layout 11, the
    // score among them, are excepted and go by the branches below.
    if (layout.stringShape &&
        !(layout.type == 11 && (e.id == 6 || e.id == 10 || e.id == RMINDICATOR_CLOCK_SCORE_ELEMENT))) {
      g_state.atlas->QueueForLayout(&layout, index);
    } else if (e.fontSize == 0.0f) {
      // Font size 0 switches a text off: nothing is drawn and its image is released.
      RMINDICATOR_releaseTextState(file);
    } else if (e.record->renderAsShape) {
      DrawTextState(file, e, left, top);
    } else {
      QueueFontText(e, left, top);
    }
    return;
  }
  // A text element whose record the pool could not give draws nothing.
  if (e.fontSize != 0.0f) return;
  // 7.
  const float sw = 100.0f * 0.01f * e.hscale * e.width, sh = 100.0f * 0.01f * e.vscale * e.height;
  // Scaling normally keeps the left and top edges in place. This flag keeps the right and bottom
  // ones instead: width 100 at a scale of 0.25 leaves 25, so left moves by 75.
  if (e.flags & INDICATOR_ALIGNEND) {
    left += e.width - sw;
    top += e.height - sh;
  }
  static const int kOrder[2][4] = {{0, 3, 2, 1}, {2, 1, 0, 3}};
  const int* order = kOrder[(e.flags & INDICATOR_MIRROR) ? 1 : 0];
  uint32_t colours[4];
  for (int k = 0; k < 4; ++k) colours[k] = RMINDICATOR_rgbaToArgb(e.colours[order[k]]);
  // Scales under a hundredth and boxes under one pixel, such as an empty bar, add no sprite.
  if (e.hscale < 0.01f || e.vscale < 0.01f || e.width < 1.0f || e.height < 1.0f) return;
  RMDA_addSprite(&g_state.indicators, left, top, e.nameIndex, colours, e.rotation, e.centred,
                 static_cast<float>(static_cast<int>(sw)), static_cast<float>(static_cast<int>(sh)),
                 (e.flags & INDICATOR_MIRROR) ? 1 : 0, (e.flags & INDICATOR_MIRRORV) ? 1 : 0, e.uextent, e.vextent);
}

// ---- HUD events ----------------------------------------------------------------------

bool Live(const HudEvent& e) { return e.lifetime > 0 && !e.consumed; }

// Gives the marker point above a figure, height being y. It returns false for a slot outside both
// teams and leaves point unset, so the event cases that use the point must test the result first.
bool SlotPoint(int slot, float point[3]) {
  if (slot < 0 || slot >= 2 * RM_FIGURES_PER_TEAM) return false;
  const MathVec3& p = RM_vars.player[slot].position;
  point[0] = p.x;
  point[1] = p.y + kHeadHeight;
  point[2] = p.z;
  return true;
}

// Draws a layout at a screen point. The anchor's flags are 1, without flag 2, so DrawElement
// ignores the layout's own anchor and the elements gather round (x, y).
void DrawAt(int type, float x, float y, float a, float b, float c, float d) {
  const IndicatorAnchor anchor{x, y, 0.0f, 0.0f, 1u};
  RMINDICATOR_drawIndicator(type, &anchor, a, b, c, d);
}

bool FreeKickActive() { return SETPLAY_getFreeKickAim().stage != 0; }

// The bar side of a player's team: true for the left.
bool LeftSide(int slot) {
  // The slots run through the first team's figures and then the second's. In a shoot-out the
  // team's side decides, otherwise its direction of attack.
  const MatchTeam& team = AI_teams[slot < RM_FIGURES_PER_TEAM ? 0 : 1];
  if (AI_getGameState() == GAMESTATE_SHOOTOUT) return team.side == 0;
  return team.attackDir == 1;
}

// Event values are read as floats, even those that hold a choice or an index; the callers cast
// these and check their range.
float Value(const HudEvent& e, int i) { return e.value[i].f; }

}  // namespace

// ---- the layouts' file ------------------------------------------------------------------

void RMINDICATOR_requestLayouts() {
  // Only starts the load. The layouts are built when RMINDICATOR_onLayoutsLoaded gets the data.
  if (AsynchLoader* loader = AsynchLoader::Instance())
    loader->LoadFile("Effects", RMINDICATOR_LAYOUTFILE, kRequestPriority, kRequestFlags, RMINDICATOR_onLayoutsLoaded,
                     0, false);
}

// Replaces the layouts with those of a new file. Everything that points into the old file is let
// go first, then the file itself, and only then is the new one taken.
void RMINDICATOR_onLayoutsLoaded(void* data, uint32_t bytes, int32_t, uintptr_t) {
  // Text states point at the old file's elements.
  ReleaseAllStates();
  RMINDICATOR_resetTextRecords();
  RMINDICATOR_clearLayouts();
  // A second arrival replaces the first.
  ReleaseFile();
  // A load that brought no data ends here, with the old layouts already cleared and g_file null.
  if (!data) return;
  g_file = data;
  const float* safe = RM_getSafeArea();
  RMIndicatorScreen screen;
  screen.width = SGR_getScreenWidth();
  screen.height = SGR_getScreenHeight();
  screen.marginX = safe[0];
  screen.marginY = safe[1];
  // A setting of 0 means no size was chosen, and the default text size is used.
  const int size = Settings_GetInt("HUD_PTSIZE");
  RMINDICATOR_buildLayouts(data, bytes, screen, size ? static_cast<float>(size) : RMINDICATOR_DEFAULTTEXTSIZE, Log);
}

const void* RMINDICATOR_layoutData() { return g_file; }

RMIndicatorState& RMINDICATOR_state() { return g_state; }

// ---- set-up and purge -----------------------------------------------------------------

namespace {

void OnNamesEvent(int, const void* payload) {
  int32_t left = 0;
  // A missing payload, or an event declared with fewer than 4 bytes, leaves team 0 as the left
  // one. The size is tested before the copy so that it never reads past the payload.
  if (payload && EVENT_PAYLOADSIZES[RMINDICATOR_NAMESEVENT] >= 4) std::memcpy(&left, payload, 4);
  RM_buildPlayerNameShapes(left);
}

void Ignore(int, const void*) {}

// Creates just the arrays that do not exist yet, so a second init keeps the first one's. Without
// an object or page set the textures are passed on as null.
void CreateArrays(SGRObject* object) {
  RMIndicatorState& s = g_state;
  SGRPageSet* pages = object ? SGR_getObjectPageSet(object, 0) : nullptr;
  SGRTextureRecord* indc = pages ? SGRTEX_getTexture(pages, kIndicatorPage) : nullptr;
  SGRTextureRecord* tpdb = pages ? SGRTEX_getTexture(pages, kDebugPage) : nullptr;
  if (!s.indicators.drawArray)
    RMDA_createFromPage(&s.indicators, indc, RMINDICATOR_TRIANGLES, RMINDICATOR_nameCount(), RMINDICATOR_names());
  if (!s.debug.drawArray) {
    static const uint32_t kSlow[1] = {kSlowName};
    RMDA_createFromPage(&s.debug, tpdb, RMINDICATOR_TRIANGLES, 1, kSlow);
  }
}

}  // namespace

void RMINDICATOR_init(SGRObject* object, void*) {
  RMIndicatorState& s = g_state;
  s.playerStatus = Settings_GetInt("OPTIONS/PLAYERSTATUS");
  s.slowIndicator = Settings_GetInt("DEBUG_SLOW_FRAME_INDICATOR_ENABLE");
  CreateArrays(object);
  // The HUD's two fonts (tools/fontbuild): the clock's and names' texts
  // draw with the one the language picks (RM_indicatorFontIndex).
  RMFONT_load("data/fonts/hud0.fnt", 0);
  RMFONT_load("data/fonts/hud1.fnt", 1);
  // The safe area is copied here, and the on-screen test, the edge placement and the slow-frame
  // sign read the copy. The layouts take their margins from the source when the file arrives.
  std::memcpy(s.safe, RM_getSafeArea(), sizeof s.safe);
  ReleaseAllStates();
  if (!s.atlas) s.atlas = RmStringShape::Create();
  s.leftTeam = 0;
  StartHandlerState();
  s.fontTextCount = s.rectCount = 0;
  EVENT_subscribe(RMINDICATOR_NAMESEVENT, 0, OnNamesEvent);
  EVENT_subscribe(4, 16, Ignore);
  AddPopupToggle("fx/popups/team", "home", &g_popups.home);
  AddPopupToggle("fx/popups/team", "away", &g_popups.away);
  AddPopupToggle("fx/popups", "neutral", &g_popups.neutral);
  AddPopupToggle("fx/popups", "team", &g_popups.team);
  AddPopupToggle("fx/popups", "fullscreen", &g_popups.fullscreen);
  // Until this is set RMINDICATOR_render returns at once.
  s.initialised = 1;
}

RMPopupSwitches& RMINDICATOR_popupSwitches() { return g_popups; }

void RMINDICATOR_purge(SGRObject*, void*) {
  RMIndicatorState& s = g_state;
  RMDA_free(&s.indicators);
  RMDA_free(&s.debug);
  // The states go before the file, since releasing one writes to its element, which lies in the
  // file.
  ReleaseAllStates();
  ReleaseFile();
  RMINDICATOR_clearLayouts();
  RMINDICATOR_resetTextRecords();
  RmStringShape::Destroy(s.atlas);
  s.atlas = nullptr;
  s.fontTextCount = s.rectCount = 0;
  s.initialised = 0;
}

// Puts the shared state at a known start without the sprite arrays, fonts, event subscriptions or
// switches that RMINDICATOR_init sets up. It also zeroes the counts of dropped texts and
// rectangles.
void RMINDICATOR_resetForTests() {
  RMIndicatorState& s = g_state;
  ReleaseAllStates();
  if (!s.atlas) s.atlas = RmStringShape::Create();
  std::memcpy(s.safe, RM_getSafeArea(), sizeof s.safe);
  StartHandlerState();
  s.fontTextCount = s.rectCount = s.fontTextsDropped = s.rectsDropped = 0;
  s.playerStatus = 0;
  s.leftTeam = 0;
  s.initialised = 1;
}

void RMINDICATOR_setupTeams() {
  RMIndicatorTeams& t = RMINDICATOR_teams();
  // The table is emptied first, so without a match set-up the names are blank and not those of the
  // match before.
  t = RMIndicatorTeams{};
  const MatchSetup* setup = MatchSetup::Instance();
  if (!setup) return;
  for (int team = 0; team < 2; ++team) {
    const MatchSetupTeam& s = setup->teams[team];
    std::snprintf(t.name[team], sizeof t.name[team], "%s", s.name.Text());
    for (int i = 0; i < RMINDICATOR_LINEUP; ++i) {
      const MatchSetupPlayer& p = s.players[i];
      RMIndicatorPlayer& out = t.players[team][i];
      std::snprintf(out.name, sizeof out.name, "%s", p.surname.Text());
      out.jerseyNumber = p.jerseyNumber;
      // A current position above 32 is not taken as a position; such a player gets his regular
      // one. 32 is still used, 33 is not.
      out.position = p.currentPosition <= 32 ? p.currentPosition : p.position;
    }
  }
}

// A negative team keeps the side last set and just builds the shapes again.
void RM_buildPlayerNameShapes(int leftTeam) {
  if (leftTeam >= 0) g_state.leftTeam = leftTeam;
  if (g_state.atlas) g_state.atlas->Build(g_state.leftTeam);
}

void RMINDICATOR_updateFigure(int figure) {
  if (g_state.atlas) g_state.atlas->SetPlayerName(figure);
}

// ---- drawing ----------------------------------------------------------------------------

bool RMINDICATOR_isOnScreen(int slot, float x, float y) {
  const float* s = g_state.safe;
  // The slot's range is tested first, because the visible flag is read from the table with it.
  return slot >= 0 && slot < RM_PLAYER_RECORDS && RM_vars.player[slot].visible && x > s[0] && x < s[0] + s[2] &&
         y > s[1] && y < s[1] + s[3];
}

void RMINDICATOR_releaseTextState(IndicatorElement& element) {
  // ReleaseState clears the element's link, so calling this again for the same element does
  // nothing.
  if (IndicatorTextState* t = element.state.get()) ReleaseState(*t);
}

void RMINDICATOR_queueRect(float x, float y, float width, float height, uint32_t argb,
                           const SGRTextureRecord* texture) {
  RMIndicatorState& s = g_state;
  if (s.rectCount >= RMINDICATOR_RECTS) {
    ++s.rectsDropped;
    return;
  }
  // Position and size lose their fractions here, so a rectangle less than one pixel wide is queued
  // with width 0.
  s.rects[s.rectCount++] = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(width),
                            static_cast<int32_t>(height), argb, texture};
}

void RMINDICATOR_drawIndicator(int type, const IndicatorAnchor* anchor, float a, float b, float c, float d) {
  const IndicatorLayout* layout = RMINDICATOR_getLayout(type);
  // DrawElement uses the atlas without a test of its own, so this check must stay ahead of it.
  if (!layout || !g_state.atlas) return;
  // Looked up once for the whole layout and called without a test, so a type that has a layout
  // must have a handler too.
  const IndicatorHandler handler = RMINDICATOR_handler(type);
  const IndicatorArgs args{a, b, c, d};
  for (int i = 0; i < layout->count; ++i) DrawElement(*layout, i, anchor, args, handler);
}

// Takes a world point through view and projection to pixels. With a 1280 by 720 screen, a
// projected (0.5, 0.5) lands at x 960, y 180, since screen y runs downwards. The outputs are
// written even when the result is false, and are then no usable place.
bool RMINDICATOR_worldToScreen(const float point[3], float* x, float* y) {
  VORN::Matrix44 view, projection;
  SGR_getViewMatrix(&view);
  SGR_getProjectionMatrix(&projection);
  float v[4], p[4];
  for (int c = 0; c < 4; ++c)
    v[c] = point[0] * view.m[0][c] + point[1] * view.m[1][c] + point[2] * view.m[2][c] + view.m[3][c];
  for (int c = 0; c < 4; ++c)
    p[c] = v[0] * projection.m[0][c] + v[1] * projection.m[1][c] + v[2] * projection.m[2][c] + v[3] * projection.m[3][c];
  // A w of exactly 0 would divide by zero; a tiny value takes its place.
  const float wc = p[3] != 0.0f ? p[3] : 1e-6f;
  *x = (p[0] / wc + 1.0f) * SGR_getScreenWidth() / 2.0f;
  *y = (1.0f - p[1] / wc) * SGR_getScreenHeight() / 2.0f;
  // w is positive only for a point in front of the camera.
  return p[3] > 0.0f;
}

// Finds where a marker for an off-screen point stands on the border, and its direction in turns: 0
// is right, 0.25 down, -0.25 up. A point already within the inset box stays where it is.
void RMINDICATOR_edgePosition(const float point[3], float* outX, float* outY, float* direction) {
  const float W = SGR_getScreenWidth(), H = SGR_getScreenHeight();
  VORN::Matrix44 view, projection;
  SGR_getViewMatrix(&view);
  SGR_getProjectionMatrix(&projection);
  // Row vectors: p' = p x M.
  float v[4];
  for (int c = 0; c < 4; ++c)
    v[c] = point[0] * view.m[0][c] + point[1] * view.m[1][c] + point[2] * view.m[2][c] + view.m[3][c];
  // Behind the camera the projection turns the point round: turn it back.
  if (v[2] > 0.0f) {
    v[0] = -v[0];
    v[1] = -v[1];
  }
  float p[4];
  for (int c = 0; c < 4; ++c)
    p[c] = v[0] * projection.m[0][c] + v[1] * projection.m[1][c] + v[2] * projection.m[2][c] + v[3] * projection.m[3][c];
  const float wc = p[3] != 0.0f ? p[3] : 1e-6f;
  // Offsets from the screen's centre in pixels, y downwards, so their ratio is the slope of the
  // line to the point.
  const float sx = p[0] / wc * W / 2.0f, sy = -p[1] / wc * H / 2.0f;
  *direction = std::atan2(sy, sx) / 6.2831855f;
  // The segment from the centre to the point, clipped to the inset box in
  // the order top, left, bottom, right.
  const float* s = g_state.safe;
  const float x0 = s[0] + kEdgeInset, y0 = s[1] + kEdgeInset;
  const float x1 = s[0] + s[2] - kEdgeInset, y1 = s[1] + s[3] - kEdgeInset;
  const float cx = W / 2.0f, cy = H / 2.0f;
  float x = cx + sx, y = cy + sy;
  // Each step slides the point along its line to the centre. With a 1280 by 720 screen and a safe
  // area of 64, 36, 1152, 648, the point (1920, -360) is cut at the top edge 68, where x becomes
  // 640 + 1280 * 292 / 720, about 1159. That is left of 1184, so the later steps change nothing.
  if (y < y0 && sy != 0.0f) {
    x = cx + (x - cx) * (y0 - cy) / (y - cy);
    y = y0;
  }
  if (x < x0 && sx != 0.0f) {
    y = cy + (y - cy) * (x0 - cx) / (x - cx);
    x = x0;
  }
  if (y > y1 && sy != 0.0f) {
    x = cx + (x - cx) * (y1 - cy) / (y - cy);
    y = y1;
  }
  if (x > x1 && sx != 0.0f) {
    y = cy + (y - cy) * (x1 - cx) / (x - cx);
    x = x1;
  }
  *outX = x;
  *outY = y;
  g_state.edge[0] = x;
  g_state.edge[1] = y;
  g_state.edgeDirection = *direction;
}

int RMINDICATOR_isLocalSide(int side) {
  // Outside the online flow both sides count as local, so panels for either are shown.
  if (Settings_GetInt("IS_ONLINE_FLOW") == 0) return 1;
  // Online: this machine's side from the network's set-up; none is known
  // yet, so the machine counts as having no side.
  const int machineSide = -1;
  return machineSide < 0 || machineSide == side ? 1 : 0;
}

void RMINDICATOR_getFreeKickBallAnchor(float* x, float* y) {
  // Either pointer may be null when the caller wants just one coordinate.
  if (x) *x = g_state.fkBallAnchor[0];
  if (y) *y = g_state.fkBallAnchor[1];
}

// Turns the live events into layouts in two passes. The first notes which team instruction panels
// are up, since these hold back other panels on their side wherever they stand in the table.
void RMINDICATOR_drawHudEvents() {
  const HudEvent* events = HUDEVENT_entries();
  // 1.
  bool any32 = false, any33 = false, any38 = false;
  for (int i = 0; i < HUDEVENT_COUNT; ++i) {
    if (!Live(events[i])) continue;
    any32 |= events[i].type == 32;
    any33 |= events[i].type == 33;
    any38 |= events[i].type == 38 && FreeKickActive();
  }
  (void)any38;
  const RMHudState& hud = RM_scene.hud;
  const bool nameBars = hud.hudEventsShown != 0;
  // One name bar and one energy bar per side and frame: the first event to draw one wins, and
  // later ones for that side are passed over.
  bool drewBar[2] = {false, false}, drewEnergy[2] = {false, false};
  // 2.
  for (int i = 0; i < HUDEVENT_COUNT; ++i) {
    const HudEvent& e = events[i];
    if (!Live(e)) continue;
    float point[3];
    const bool player = SlotPoint(e.slot, point);
    if (e.type == 32 || e.type == 33) {
      // Types 32 and 33 are the first and second side's panels and obey the team switches. Other
      // events obey the neutral one.
      if (!TeamPanel(e.type - 32)) continue;
    } else if (!g_popups.neutral) {
      continue;
    }
    switch (e.type) {
      case 0: {
        if (!nameBars || !player) break;
        // The atlas must know the player before the bar's layout is drawn, as the name comes from
        // there.
        g_state.atlas->ChoosePlayer(e.slot);
        const int side = LeftSide(e.slot) ? 0 : 1;
        const bool blocked = side == 0 ? any32 : any33;
        if (!blocked && !FreeKickActive() && !drewBar[side]) {
          // The left side uses layouts 3 and 9, the right side 4 and 10. An instruction panel
          // holds back only the name bar; the energy bar below is held back by a free kick alone.
          RMINDICATOR_drawIndicator(3 + side, nullptr, Value(e, 1), Value(e, 2), 0.0f, Value(e, 3));
          drewBar[side] = true;
        }
        if (!FreeKickActive() && !drewEnergy[side]) {
          RMINDICATOR_drawIndicator(9 + side, nullptr, Value(e, 0), 0.0f, 0.0f, 0.0f);
          drewEnergy[side] = true;
        }
        break;
      }
      case 2:
      case 3: {
        if (!player) break;
        float x, y;
        const bool ahead = RMINDICATOR_worldToScreen(point, &x, &y);
        const int arrow = e.type - 2;
        if (ahead && RMINDICATOR_isOnScreen(e.slot, x, y)) {
          RMIndicatorState& s = g_state;
          // Counts the frames the arrow has stayed with the same player. A change of player starts
          // again at 0, and while the arrow is off the screen the count stands still.
          if (s.arrowSlot[arrow] == e.slot) {
            ++s.arrowFrames[arrow];
          } else {
            s.arrowSlot[arrow] = e.slot;
            s.arrowFrames[arrow] = 0;
          }
          s.arrowType = arrow;
          DrawAt(arrow, x, y, Value(e, 0), 0.0f, 0.0f, 0.0f);
        } else {
          // Off the screen, layout 24 gets the world point itself as its last three arguments, in
          // place of a screen anchor.
          RMINDICATOR_drawIndicator(24, nullptr, Value(e, 0), point[0], point[1], point[2]);
        }
        break;
      }
      case 27:
      case 40: {
        if (!player) break;
        const int which = static_cast<int>(Value(e, 0));
        // The value picks one of three neighbouring layouts, 13 to 15 for type 27 and 25 to 27 for
        // type 40. Type 40 with value 1 draws layout 26; without this check other values would
        // reach unrelated layouts.
        if (which < 0 || which > 2) break;
        if (e.type == 40 && !RMINDICATOR_isLocalSide(AI_teams[e.slot < RM_FIGURES_PER_TEAM ? 0 : 1].side)) break;
        float x, y, direction = 0.0f, off = 0.0f;
        const bool ahead = RMINDICATOR_worldToScreen(point, &x, &y);
        if (!ahead || !RMINDICATOR_isOnScreen(e.slot, x, y)) {
          RMINDICATOR_edgePosition(point, &x, &y, &direction);
          // Tells the handler that the marker stands on the border, where direction counts; on the
          // screen both stay 0.
          off = 1.0f;
        }
        DrawAt((e.type == 27 ? 13 : 25) + which, x, y, direction, off, Value(e, 2), Value(e, 1));
        break;
      }
      case 41: {
        if (!player) break;
        const int which = static_cast<int>(Value(e, 0));
        // Four choices, layouts 28 to 31.
        if (which < 0 || which > 3) break;
        float x, y;
        RMINDICATOR_worldToScreen(point, &x, &y);
        DrawAt(28 + which, x, y, 0.0f, 0.0f, 0.0f, 0.0f);
        break;
      }
      case 32:
      case 33:
        // The choices arrive counted from 1 and the atlas takes them from 0, so 2 becomes 1. The
        // clamp keeps 0 at 0 and turns 5 into 2. This comes before the draw, which uses the
        // selection.
        g_state.atlas->SetSelectors(std::clamp(static_cast<int>(Value(e, 0)) - 1, 0, 2),
                                    std::clamp(static_cast<int>(Value(e, 1)) - 1, 0, 2));
        RMINDICATOR_drawIndicator(e.type == 32 ? 5 : 6, nullptr, Value(e, 0), Value(e, 1), 0.0f, 0.0f);
        break;
      case 36:
      case 37:
        if (RMINDICATOR_isLocalSide(SETPLAY_getFreeKickAim().side))
          RMINDICATOR_drawIndicator(e.type == 36 ? 16 : 17, nullptr, Value(e, 0), 0.0f, 0.0f, 0.0f);
        break;
      case 38: {
        const FreeKickAimState& aim = SETPLAY_getFreeKickAim();
        if (FreeKickActive() && RM_state.menuActive == 0 && RMINDICATOR_isLocalSide(aim.side)) {
          if (aim.side != 0)
            RMINDICATOR_drawIndicator(19, nullptr, Value(e, 0), 1.0f, 0.0f, 0.0f);
          else
            RMINDICATOR_drawIndicator(18, nullptr, Value(e, 0), 0.0f, 0.0f, 0.0f);
        }
        break;
      }
      default:
        break;
    }
  }
  // 3.
  if (nameBars && !any32 && TeamPanel(0)) RMINDICATOR_drawIndicator(7, nullptr, 0.0f, 0.0f, 0.0f, 0.0f);
  if (nameBars && !any33 && TeamPanel(1)) RMINDICATOR_drawIndicator(8, nullptr, 0.0f, 0.0f, 0.0f, 0.0f);
  const int timer = SETPLAY_getTimer().display;
  // Values 1 to 3 draw layouts 21 to 23. The range check keeps 0 from drawing layout 20, the
  // shoot-out's.
  if (timer >= 1 && timer <= 3 && g_popups.neutral)
    RMINDICATOR_drawIndicator(20 + timer, nullptr, 0.0f, 0.0f, 0.0f, 0.0f);
}

void RMINDICATOR_render(SGRObject*, void*) {
  RMIndicatorState& s = g_state;
  if (!s.initialised || !s.atlas) return;
  const RMHudState& hud = RM_scene.hud;
  // 1.
  const bool shootout = hud.setPieceDisplay != 0;
  // True only in the frame where the shoot-out's display has gone; it triggers the release near
  // the end.
  const bool shootoutEnded = s.shootoutWasActive && !shootout;
  s.shootoutWasActive = shootout;
  // 2.
  const bool replay = hud.replayPlaying != 0;
  // An open menu hides the display, except during a replay.
  if (RM_state.menuActive && !replay) return;
  // 3.
  RMDA_begin(&s.indicators);
  if (!replay) {
    if (!shootout && hud.clockShown) RMINDICATOR_drawIndicator(11, nullptr, 0, 0, 0, 0);
    if (hud.radarShown) RMINDICATOR_drawIndicator(12, nullptr, 0, 0, 0, 0);
    if (hud.popupsShown && !hud.disablePopups) RMINDICATOR_drawHudEvents();
    if (shootout && g_popups.fullscreen) RMINDICATOR_drawIndicator(20, nullptr, 0, 0, 0, 0);
  }
  // Drawn in replays as well, unlike the layouts above, and so is the caption.
  RMINDICATOR_drawIndicator(2, nullptr, 0, 0, 0, 0);
  const RMCaption& caption = RM_scene.caption;
  if (caption.duration > 0.0f && caption.kind >= 0 && caption.kind <= 2 && g_popups.fullscreen)
    RMINDICATOR_drawIndicator(32 + caption.kind, nullptr, 0, 0, 0, 0);
  // 4.
  SGR_setViewMode(true);
  RMDA_end(&s.indicators);
  // 5.
  RMDA_begin(&s.debug);
  // Below 30 frames a second a 50 by 50 sign is put at the safe area's top right corner.
  if (s.slowIndicator && SGR_getFramesPerSecond() < 30.0f)
    RMDA_addSpriteColour(&s.debug, s.safe[0] + s.safe[2], s.safe[1], 0, 0xFFFFFFFFu, 0.0f, 0, 50.0f, 50.0f);
  RMDA_end(&s.debug);
  // 6.
  s.atlas->Render();
  JexUserFunctions::SetIdentityMatrix();
  for (IndicatorTextState& t : s.states) {
    if (!t.inUse || !t.drawn) continue;
    JexUserFunctions::SetColourTransform(t.colour[3], 1.0f, 1.0f, 1.0f);
    if (t.shape) {
      // The runtime's image is as wide as its text: placed by the alignment.
      const float w = static_cast<float>(t.shape->Width()), h = static_cast<float>(t.shape->Height());
      // The same alignment as in QueueFontText, but measured on the rendered image, so it has to
      // wait until the image exists.
      float x = t.box[0];
      if (t.alignment == 1) x += t.box[2] - w;
      if (t.alignment == 2) x += (t.box[2] - w) / 2.0f;
      static const RMScreenFxUV kWhole = {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}};
      const uint32_t alpha = static_cast<uint32_t>(std::clamp(t.colour[3], 0.0f, 1.0f) * 255.0f);
      SGR_setBlendMode(0);
      RMSCREENFX_drawRect(std::floor(x), std::floor(t.box[1]), w, h, 0.0f, alpha << 24 | 0xFFFFFFu, &kWhole, t.shape);
    }
    // The mark holds for one frame; DrawTextState must set it again for the next.
    t.drawn = 0;
  }
  RMFONT_select(RM_indicatorFontIndex);
  for (int i = 0; i < s.fontTextCount; ++i) {
    const IndicatorFontText& f = s.fontTexts[i];
    RMFONT_drawText(static_cast<float>(f.x), static_cast<float>(f.y), f.colour, f.text);
  }
  if (s.rectCount) {
    // The rectangles are flat screen overlays, so they neither test nor write depth. Both are
    // switched on again after the loop for whatever is drawn next.
    SGR_setDepthWrite(0);
    SGR_setDepthTest(0);
    SGR_setBlendMode(0);
    for (int i = 0; i < s.rectCount; ++i) {
      const IndicatorRect& r = s.rects[i];
      const float x = static_cast<float>(r.x), y = static_cast<float>(r.y);
      const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
      if (r.texture)
        RMSCREENFX_drawTexturedRect(x, y, w, h, r.colour, r.texture);
      else
        RMSCREENFX_drawRect(x, y, w, h, 0.0f, r.colour, nullptr, nullptr);
    }
    SGR_setDepthWrite(1);
    SGR_setDepthTest(1);
  }
  // Without this the queues would fill within a few frames and drop everything after that.
  s.fontTextCount = s.rectCount = 0;
  if (s.fontTextsDropped || s.rectsDropped) {
    SGR_log("HUD: %d texts and %d rectangles beyond the queues were dropped this frame\n", s.fontTextsDropped,
            s.rectsDropped);
    s.fontTextsDropped = s.rectsDropped = 0;
  }
  // The shoot-out's text images are freed only after this frame's images have been drawn, so no
  // slot is released while it is still in use.
  if (shootoutEnded) ReleaseLayoutStates(20);
  // 7.
  SGR_setViewMode(false);
}
