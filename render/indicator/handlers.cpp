// The indicator handlers: per type, what each element of a layout shows
// this frame. Every handler works on the element's working copy; elements
// whose id a handler does not name are drawn as authored.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "frontend/frontend_services.h"
#include "frontend/standin_region.h"
#include "match/core/field.h"
#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/rules/freekickshot.h"
#include "match/rules/setplaydeliver.h"
#include "platform/settings.h"
#include "render/rm/rmtimer.h"
#include "presentation/standin_hudtexts.h"
#include "render/indicator/hudstate.h"
#include "render/indicator/hudtexts.h"
#include "render/indicator/indicator.h"
#include "render/indicator/teams.h"
#include "render/indicator/textrecord.h"
#include "render/rm/appearance.h"
#include "render/rm/kits.h"
#include "render/rm/manager.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/small/clock.h"
#include "render/transition/tvtextures.h"

namespace {

using Args = IndicatorArgs;
using Layout = IndicatorLayout;
using Element = IndicatorElement;

// The state outlives a frame: handlers keep countdowns in it and leave sizes there that one
// element measures and another reads.
RMIndicatorState& S() { return RMINDICATOR_state(); }

void Hide(Element& e) { e.flags |= INDICATOR_HIDDEN; }
void Show(Element& e) { e.flags &= ~INDICATOR_HIDDEN; }
// Can hide but not reveal: an element already hidden stays hidden when shown is true. Where an
// authored hidden flag must be lifted, Show is called instead.
void HideUnless(Element& e, bool shown) {
  if (!shown) Hide(e);
}
void ColourAll(Element& e, uint32_t rgba) { std::fill(std::begin(e.colours), std::end(e.colours), rgba); }
// Scales the alpha in the low byte of each corner and leaves the colour and the text colour alone:
// alpha 128 with f 0.5 gives 64. Calls multiply, and a later ColourAll overwrites the result, so
// the colour has to be set first. f must not be negative, since it is converted to unsigned.
void Fade(Element& e, float f) {
  for (uint32_t& c : e.colours) {
    const uint32_t a = static_cast<uint32_t>(static_cast<float>(c & 0xFFu) * f);
    c = (c & 0xFFFFFF00u) | std::min<uint32_t>(a, 255u);
  }
}
void Text(Element& e, const char* text) { RMINDICATOR_setText(e.record.get(), text); }
void LanguageText(Element& e, int32_t id, const char* prefix = nullptr) {
  RMINDICATOR_refreshText(e.record.get(), id, prefix);
}
void TextStyle(Element& e, float size, float grey, float alpha) {
  e.fontSize = size;
  e.textColour[0] = e.textColour[1] = e.textColour[2] = grey;
  e.textColour[3] = alpha;
}

// The RGBA colour of a controller port.
uint32_t ControllerColour(int port) {
  return RMINDICATOR_argbToRgba(RM_getIndicatorColour(RM_getControllerColourIndex(port)));
}

// A saw-tooth from 0 to 1 twice a second.
float Pulse() {
  // At least 1, so that a frequency below 2 cannot make the modulus and the division below run on
  // zero. With a frequency of 60, half is 30 and tick 45 gives 15 / 30 = 0.5.
  const int32_t half = std::max(RM_timerFrequency() / 2, 1);
  return static_cast<float>(RM_timerTicks() % half) / static_cast<float>(half);
}

bool Online() { return Settings_GetInt("IS_ONLINE_FLOW") != 0; }

// ---- types 0 and 1: player arrows ------------------------------------------------------
void Arrow(const Layout&, Element& e, const Args& a) {
  const int frames = S().arrowFrames[S().arrowType];
  // The controller colour goes in before the dimming below, which takes its colour and alpha from
  // the first corner.
  if (e.id == 2) ColourAll(e, ControllerColour(static_cast<int>(a.a)));
  if ((e.id == 1 || e.id == 2) && frames > 20) {
    // The alpha mask falls from 234 at frame 21 to its floor of 85 at frame 170. It is combined
    // bit by bit, so a full alpha of 255 becomes the mask itself.
    const uint32_t alpha = static_cast<uint32_t>(std::max(255 - frames, 85));
    ColourAll(e, (e.colours[0] & 0xFFFFFF00u) | ((e.colours[0] & 0xFFu) & alpha));
  }
}

// ---- type 2: watermark -----------------------------------------------------------------
void Watermark(const Layout&, Element& e, const Args&) {
  RMIndicatorState& s = S();
  const DirectorHudTexts& d = DIRECTOR_getHudTexts();
  const bool online = Online();
  const bool mode = d.modeFlag != 0;
  // modeFlag takes precedence: while it is set, a running replay is not treated as one here.
  const bool replay = RM_scene.hud.replayPlaying != 0 && !mode;
  if (!RM_scene.hud.clockShown && !replay && !mode) {
    Hide(e);
    // Rearmed while nothing is to be shown, so the next appearance starts again at full alpha.
    s.watermarkCountdown = 30.0f;
    return;
  }
  int32_t text = 0;
  bool shown = true;
  switch (e.id) {
    case 1: {
      // Runs from 127 + 128 = 255 at a countdown of 30 down to 128 at 0, and then stays there.
      // Element 1 alone moves the countdown, one step each time it is handled.
      const uint32_t alpha = static_cast<uint32_t>(s.watermarkCountdown * (1.0f / 30.0f) * 127.0f + 128.0f);
      ColourAll(e, (e.colours[0] & 0xFFFFFF00u) | std::min<uint32_t>(alpha, 255u));
      s.watermarkCountdown = std::max(s.watermarkCountdown - 1.0f, 0.0f);
      return;
    }
    // The conditions of elements 2 to 5 exclude one another, so at most one of the four texts
    // shows. Online together with a replay or the mode flag shows none of them.
    case 2:
      shown = !(online || replay || !mode);
      text = RMINDICATOR_WATERMARK_TEXTS[0];
      Fade(e, Pulse());
      break;
    case 3:
      shown = !(online || replay || mode);
      text = RMINDICATOR_WATERMARK_TEXTS[1];
      break;
    case 4:
      shown = replay && !online && !mode;
      text = RMINDICATOR_WATERMARK_TEXTS[2];
      Fade(e, Pulse());
      break;
    case 5:
      shown = online && !replay && !mode;
      text = RMINDICATOR_WATERMARK_TEXTS[3];
      break;
    default:
      return;
  }
  if (!shown) {
    Hide(e);
    return;
  }
  // The atlas is redrawn when the text changed or when it still holds another element's record, as
  // happens when a different one of the four texts takes over.
  const bool changed = RMINDICATOR_refreshText(e.record.get(), text, nullptr);
  if (e.record && (changed || s.atlas->WatermarkRecord() != e.record.get())) {
    if (e.id == 4) e.height *= 2.0f;
    s.atlas->SetWatermarkText(e, e.record.get());
  }
}

// ---- types 3 and 4: name bars ------------------------------------------------------------
void NameBar(const Layout& l, Element& e, const Args& a) {
  // Type 4 is the mirrored bar, and the arguments move to other elements with it: a.a governs
  // element 4 on type 3 but element 5 on type 4, and a.c governs element 5 on type 3 but element 6
  // on type 4.
  const bool right = l.type == 4;
  switch (e.id) {
    case 1:
      if (right) e.flags |= INDICATOR_MIRROR;
      break;
    case 2:
      if (right) {
        e.alignment = 1;
        e.flags |= INDICATOR_MIRROR;
      }
      if (S().playerStatus == 1) Hide(e);
      break;
    case 3:
      HideUnless(e, a.b != 0.0f);
      break;
    case 4:
      if (!right) HideUnless(e, a.a != 0.0f);
      break;
    case 5:
      HideUnless(e, right ? a.a != 0.0f : a.c != 0.0f);
      break;
    case 6:
      if (right) HideUnless(e, a.c != 0.0f);
      break;
    case 8:
      if (a.d > 0.3f) Hide(e);
      if (right) e.flags |= INDICATOR_MIRROR;
      break;
    default:
      break;
  }
}

// ---- types 5 and 6: team instructions --------------------------------------------------
void Instructions(const Layout&, Element& e, const Args& a) {
  // The arguments count from 1 and the tables from 0. The clamp keeps the index valid for other
  // values: 0 becomes group 0 and 5 becomes group 2.
  const int g = std::clamp(static_cast<int>(a.a) - 1, 0, 2), c = std::clamp(static_cast<int>(a.b) - 1, 0, 2);
  switch (e.id) {
    case 5:
    case 7:
    case 9:
    case 11:
      Hide(e);
      break;
    case 14:
      LanguageText(e, RMINDICATOR_INSTRUCTION_GROUPS[g]);
      break;
    case 13:
      // Stricter than the clamp above: a group other than exactly 1, 2 or 3 leaves this element's
      // text as authored.
      if (a.a == 1.0f || a.a == 2.0f || a.a == 3.0f)
        LanguageText(e, RMINDICATOR_INSTRUCTION_CHOICES[static_cast<int>(a.a) - 1][c]);
      break;
    default:
      break;
  }
}

// ---- types 7 and 8: power bars ----------------------------------------------------------
void PowerBar(const Layout& l, Element& e, const Args&) {
  const PowerBarDisplay* side0 = POWERBAR_getDisplay(0);
  // Decides which side's bar each type shows. In a shoot-out, or when side 0 has direction 1, type
  // 7 shows side 0 and type 8 side 1; otherwise the two are swapped.
  const bool side0Left = AI_getGameState() == GAMESTATE_SHOOTOUT || side0->direction == 1;
  const int side = (l.type == 7) == side0Left ? 0 : 1;
  const PowerBarDisplay& p = *POWERBAR_getDisplay(side);
  const float fill = p.value, second = p.rangeFade, opacity = p.fillAlpha;
  const int mode = p.mode;
  if (mode == 0) {
    Hide(e);
    return;
  }
  switch (e.id) {
    case 1:
      // In modes 2 and 3 an empty bar is hidden, while the mode 1 elements below show even at zero
      // fill.
      HideUnless(e, fill > 0.0f && (mode == 2 || mode == 3));
      break;
    case 3:
      HideUnless(e, fill > 0.0f && (mode == 2 || mode == 3));
      e.hscale = fill;
      break;
    case 2:
      HideUnless(e, mode == 1);
      e.hscale = fill;
      break;
    case 4:
      HideUnless(e, mode == 1);
      // Stops the fill where element 51's share begins: with fill 0.9 and second 0.25 the scale is
      // 0.75, and the two together come to 1.
      e.hscale = std::min(fill, 1.0f - second);
      break;
    case 50:
      HideUnless(e, mode == 1);
      break;
    case 51:
      HideUnless(e, mode == 1);
      e.flags |= INDICATOR_ALIGNEND;
      e.vscale = 1.0f;
      e.hscale = second;
      break;
    default:
      return;
  }
  // Reached by the elements named above only; the default case has returned, so the others keep
  // their authored alpha.
  Fade(e, opacity);
}

// ---- types 9 and 10: energy ----------------------------------------------------------
void Energy(const Layout&, Element& e, const Args& a) {
  if (e.id == 1) e.hscale = a.a;
}

// ---- type 11: clock ------------------------------------------------------------------
// The score between the team names, as the clock object wrote it; a goal
// makes it flash between the element's colour and the flash colour.
void Score(Element& e, const RMHudState& hud) {
  RMIndicatorState& s = S();
  const char* score = RMCLOCK_getScoreText();
  if (!hud.scoreShown || !score[0]) {
    Hide(e);
    return;
  }
  // The stored text must be non-empty, so the first score to appear does not flash. The comparison
  // has to come before the copy below, which replaces the old text.
  if (RMCLOCK_scoreChanged() && s.scoreText[0] && std::strcmp(s.scoreText, score) != 0)
    s.scoreFlashFrames = RMINDICATOR_SCORE_FLASH_FRAMES;
  std::snprintf(s.scoreText, sizeof s.scoreText, "%s", score);
  Text(e, score);
  if (e.record) e.record->renderAsShape = 0;
  if (s.scoreFlashFrames > 0) {
    // The quotient of frames left and period picks the colour: odd gives the flash colour, even
    // the element's own. The last period has quotient 0, so the flash ends on the element's own
    // colour.
    --s.scoreFlashFrames;
    if (s.scoreFlashFrames / RMINDICATOR_SCORE_FLASH_PERIOD % 2 == 1) ColourAll(e, RMINDICATOR_SCORE_FLASH_RGBA);
  }
}

void Clock(const Layout&, Element& e, const Args&) {
  const RMHudState& hud = RM_scene.hud;
  const DirectorHudTexts& d = DIRECTOR_getHudTexts();
  if (!hud.clockShown) {
    Hide(e);
    return;
  }
  const bool banner = d.clockExtra && d.bannerFlag;
  switch (e.id) {
    case 3:
      Text(e, RMINDICATOR_teams().name[0]);
      break;
    case 5:
      Text(e, RMINDICATOR_teams().name[1]);
      break;
    // The conditions run in order: the text is set only once the digits are valid and there is a
    // record, and the atlas is updated only when setText reports true, which spares it on the
    // other frames.
    case 4:
      // The clock's text is rebuilt by the clock object while it shows;
      // empty before its first frame.
      if (d.clockDigitsValid && e.record && RMCLOCK_getClockText()[0] &&
          RMINDICATOR_setText(e.record.get(), RMCLOCK_getClockText()))
        S().atlas->SetClockText(e);
      break;
    case 6:
      Text(e, d.secondClockText);
      if (e.record) e.record->renderAsShape = 0;
      break;
    case 10:
      if (banner) {
        Text(e, d.bannerText);
        // Widening by 200 and moving by 100 keeps the left edge in place if x is the offset of the
        // centre, as Rectangle takes it. The change is made to the working copy, so it does not
        // add up over frames.
        e.width += 200.0f;
        e.x += 100.0f;
        Show(e);
      } else {
        Hide(e);
      }
      break;
    case RMINDICATOR_CLOCK_SCORE_ELEMENT:
      Score(e, hud);
      break;
    case 7:
    case 8:
    case 9:
      Hide(e);
      break;
    case 40:
      if (banner)
        Show(e);
      else
        Hide(e);
      break;
    default:
      break;
  }
}

// ---- type 12: radar ------------------------------------------------------------------
void Radar(const Layout& l, Element& e, const Args&) {
  RMIndicatorState& s = S();
  if (e.id == 3) {
    Hide(e);
    return;
  }
  if (e.id != 1) return;
  // Element 1 is not drawn as itself. It is the pattern for the dots, which take its sprite, width
  // and height.
  Hide(e);
  if (!RM_scene.hud.radarShown) return;
  // The radar's size is element 2's.
  float W = 0.0f, H = 0.0f;
  // If the layout has no element 2, both sizes stay 0 and the dots all land on the centre.
  for (int i = 0; i < l.count; ++i)
    if (l.elements[i]->id == 2) {
      W = l.elements[i]->width;
      H = l.elements[i]->height;
    }
  const float cx = e.anchorX - e.x, cy = e.anchorY - e.y;
  const float length = FIELD_pitch.length, width = FIELD_pitch.width;
  // Both are divisors in dot, so a pitch without dimensions draws nothing.
  if (length <= 0.0f || width <= 0.0f) return;
  // Maps pitch z to the radar's width, reversed, and pitch x to its height. With length 100 and
  // halfLength 50, z = 50 lands on cx - W / 2 and z = -50 on cx + W / 2. The colour is ARGB here,
  // unlike the RGBA of an element's corners.
  auto dot = [&](float x, float z, uint32_t argb) {
    const float px = cx - W / 2.0f + W * (FIELD_pitch.halfLength - z) / length;
    const float py = cy - H / 2.0f + H * (FIELD_pitch.halfWidth + x) / width;
    RMDA_addSpriteColour(&s.indicators, px, py, e.nameIndex, argb, 0.0f, 1, e.width, e.height);
  };
  for (int i = 0; i < 2 * RM_FIGURES_PER_TEAM; ++i) {
    const RMPlayerRecord& p = RM_vars.player[i];
    if (!p.bOnField || p.team == 2) continue;
    dot(p.position.x, p.position.z, p.team == 0 ? 0xFFFF0000u : 0xFF0000FFu);
  }
  // Added after the players, in white.
  dot(RM_scene.ballPosition[0], RM_scene.ballPosition[2], 0xFFFFFFFFu);
}

// ---- circles of icons and markers -----------------------------------------------------
void PlaceOnCircle(Element& e, int width, float x, float direction) {
  // The radius is half the width plus half the offset, so width 40 and x 10 give 25. The direction
  // is in whole turns: 0 puts the element at (-25, 0) and 0.25 at (0, 25).
  const float r = static_cast<float>(width) / 2.0f + x / 2.0f;
  const float angle = direction * 6.2831855f;
  // (-r, 0) turned about the screen's z axis, y negated.
  e.x = -r * std::cos(angle);
  e.y = -(-r * std::sin(angle));
}

// ---- types 13-15: player icons -----------------------------------------------------
void Icon(const Layout&, Element& e, const Args& a) {
  RMIndicatorState& s = S();
  // A non-zero a.b selects elements 3 to 5 and hides 6 and 7; zero does the reverse. a.d then
  // chooses within the pairs 3 and 4, 6 and 7: exactly 1 takes the first, exactly 0 the second,
  // and another value neither.
  const bool off = a.b != 0.0f;
  const int port = static_cast<int>(a.c);
  const bool d1 = a.d == 1.0f, d0 = a.d == 0.0f;
  bool handled = true;
  switch (e.id) {
    case 1:
      // Uses the width and x last stored by the ring elements below. If the layout handles this
      // element before them, these are the values of an earlier frame.
      if (off) PlaceOnCircle(e, s.iconWidth, s.iconX, a.a);
      if (d0) Hide(e);
      break;
    case 2:
      if (off) PlaceOnCircle(e, s.iconWidth, s.iconX, a.a);
      ColourAll(e, 0xFFFFFF3Fu);
      if (d1) Hide(e);
      break;
    case 3:
      if (!off || !d1) {
        Hide(e);
        break;
      }
      // Stored for elements 1 and 2 before x is cleared below; after that the authored offset is
      // gone from the working copy.
      s.iconWidth = static_cast<int>(e.width);
      s.iconHeight = static_cast<int>(e.height);
      s.iconX = e.x;
      ColourAll(e, ControllerColour(port));
      e.rotation = a.a;
      e.x = e.y = 0.0f;
      // Has to follow ColourAll, which would put the full alpha back.
      Fade(e, Pulse());
      break;
    case 4:
      if (!off || !d0) {
        Hide(e);
        break;
      }
      s.iconWidth = static_cast<int>(e.width);
      s.iconHeight = static_cast<int>(e.height);
      ColourAll(e, ControllerColour(port));
      e.rotation = a.a;
      e.x = e.y = 0.0f;
      break;
    case 5:
      if (!off) {
        Hide(e);
        break;
      }
      e.rotation = a.a;
      e.x = e.y = 0.0f;
      break;
    case 6:
      if (off || !d1) {
        Hide(e);
        break;
      }
      ColourAll(e, ControllerColour(port));
      Fade(e, Pulse());
      break;
    case 7:
      if (off || !d0) {
        Hide(e);
        break;
      }
      ColourAll(e, ControllerColour(port));
      break;
    case 8:
      if (off) Hide(e);
      break;
    default:
      handled = false;
      break;
  }
  if (handled) e.centred = 1;
  // Applied to unhandled elements too, and after PlaceOnCircle, so the whole circle moves by the
  // same 20.
  e.y += 20.0f;
}

// ---- types 16 and 17: set-play panel ----------------------------------------------
void SetPlay(const Layout&, Element& e, const Args& a) {
  if (e.id == 6 || e.id == 8) {
    Hide(e);
    return;
  }
  if (e.id < 10 || e.id > 12) return;
  // Ids 10, 11 and 12 stand for options 0, 1 and 2. The option equal to a.a gets the prefix, the
  // others half their text alpha; a value that matches none dims all three.
  const int option = e.id - 10;
  const int32_t text = DIRECTOR_getHudTexts().optionTextIds[option];
  if (static_cast<float>(option) == a.a) {
    LanguageText(e, text, "  ");
  } else {
    LanguageText(e, text);
    e.textColour[3] *= 0.5f;
  }
}

// ---- types 18 and 19: free-kick panel ---------------------------------------------
void FreeKick(const Layout&, Element& e, const Args& a) {
  // The elements depend on one another through the state: 5 stores the box that 7, 8 and 10 use,
  // 15 the bar for 2, 3 and 30, 16 the bar width for 1, 20, 23 and 24, 2 its width for 3 and 30,
  // and 1 its widths for 23. The values below are worked out afresh for each element from what is
  // stored so far, so one handled before its source works with an earlier frame's measures.
  RMIndicatorState& s = S();
  const FreeKickAimState& k = SETPLAY_getFreeKickAim();
  Fade(e, k.opacity);
  // The share kept free at the bar's end: bars[2] of 60 gives 0.4, and 100 gives the floor of 0.03
  // so that element 18 keeps some width. Element 16 is limited to the rest.
  const float m = std::max((100.0f - k.bars[2]) * 0.01f, 0.03f);
  // Spin is a percentage of half the box: a box 80 wide and spinX 50 give an offset of 20.
  const float hs = s.fkBox[2] / 2.0f * k.spinX * 0.01f;
  const float vs = s.fkBox[3] / 2.0f * k.spinY * 0.01f;
  const float off = k.bars[0] * s.fkBarWidth * 0.01f - 9.0f;
  const bool right = a.b == 1.0f;
  const bool stage23 = k.stage == 2 || k.stage == 3, stage34 = k.stage == 3 || k.stage == 4;
  // Moves the anchor onto the projected aim point and leaves x and y as offsets from it. Its fade
  // comes on top of the one above, so an opacity of 0.8 ends at 0.4.
  auto projectAim = [&]() {
    float x, y;
    RMINDICATOR_worldToScreen(k.aimPoint, &x, &y);
    e.anchorX = x;
    e.anchorY = y;
    Fade(e, 0.5f);
  };
  switch (e.id) {
    case 1:
      if (right) e.flags |= INDICATOR_MIRROR;
      // The authored width is saved before it is replaced, because element 23 grows by the
      // difference: from 50 to 80 here means 30 more there.
      s.fkFirstOldWidth = e.width;
      e.width = k.bars[1] * s.fkBarWidth * 0.01f;
      e.x += off;
      s.fkFirstWidth = e.width;
      break;
    case 2:
      HideUnless(e, stage23);
      // Places the element's middle along the bar: with the bar at 0 and 200 wide, meter 25 and an
      // element 10 wide, x is 50 + 0 - 5 - 100 = -55.
      e.x = k.meter * 0.01f * s.fkBar[2] + s.fkBar[0] - e.width / 2.0f - s.fkBar[2] / 2.0f;
      s.fkMeterWidth = e.width;
      s.fkMeterHeight = e.height;
      break;
    case 3:
    case 30:
      HideUnless(e, stage34);
      e.x = s.fkMeterWidth / 2.0f - e.width / 2.0f + k.meter * 0.01f * s.fkBar[2] + s.fkBar[0] - s.fkBar[2] / 2.0f;
      break;
    case 4:
      if (right) e.flags |= INDICATOR_MIRROR;
      break;
    case 5:
      s.fkBox[0] = e.anchorX;
      s.fkBox[1] = e.anchorY;
      s.fkBox[2] = e.width;
      s.fkBox[3] = e.height;
      s.fkBallAnchor[0] = e.anchorX + e.x;
      s.fkBallAnchor[1] = e.anchorY - e.y;
      break;
    case 7: {
      // The width is that of a circle's chord at height vs. For a box of 100 by 100 and spinY 60,
      // vs is 30 and q is 2500 - 900 = 1600, so the width is 80. At the rim or beyond, q is not
      // positive; the width becomes 0 and the element is hidden instead of taking the root of a
      // negative number.
      const float q = (s.fkBox[2] / 2.0f) * (s.fkBox[2] / 2.0f) - vs * vs;
      e.width = q > 0.0f ? 2.0f * std::sqrt(q) : 0.0f;
      e.y -= vs;
      if (e.width == 0.0f || e.height == 0.0f) Hide(e);
      break;
    }
    case 8: {
      // The same chord for the other axis: the height shrinks as the horizontal offset hs grows.
      const float q = (s.fkBox[3] / 2.0f) * (s.fkBox[3] / 2.0f) - hs * hs;
      e.height = q > 0.0f ? 2.0f * std::sqrt(q) : 0.0f;
      e.x += hs;
      if (e.width == 0.0f || e.height == 0.0f) Hide(e);
      break;
    }
    case 9:
    case 31:
    case 21:
    case 22:
      Hide(e);
      break;
    case 10:
      // Takes both offsets, the vertical one of element 7 and the horizontal one of element 8, and
      // so follows the point where the two lines cross.
      e.x += hs;
      e.y -= vs;
      break;
    case 11:
      // targetKind 0 shows this element and 1 shows element 13; another value hides both.
      HideUnless(e, k.targetKind == 0);
      if (k.targetKind == 0) projectAim();
      break;
    case 13:
      HideUnless(e, k.targetKind == 1);
      if (k.targetKind == 1) projectAim();
      break;
    case 14:
      e.vscale = 0.2f;
      break;
    case 15:
      s.fkBar[0] = e.x;
      s.fkBar[1] = e.y;
      s.fkBar[2] = e.width;
      s.fkBar[3] = e.height;
      break;
    case 16:
      e.hscale = std::min(k.lockedPower * 0.01f, 1.0f - m);
      // This is the unscaled width, as the fill above goes into hscale. The percentages in bars
      // are taken of it.
      s.fkBarWidth = e.width;
      s.fkBarX = e.x;
      break;
    case 17:
      e.hscale = k.lockedPower * 0.01f;
      break;
    case 18:
      e.flags |= INDICATOR_ALIGNEND;
      e.hscale = m;
      e.vscale = 1.0f;
      break;
    case 20:
    case 24:
      HideUnless(e, stage34);
      e.width = k.bars[1] * s.fkBarWidth * 0.01f;
      e.x += off;
      break;
    case 23:
      e.width += s.fkFirstWidth - s.fkFirstOldWidth;
      e.x += off;
      break;
    default:
      break;
  }
}

// ---- type 20: shoot-out board ----------------------------------------------------
void Shootout(const Layout&, Element& e, const Args&) {
  const RMHudState& hud = RM_scene.hud;
  const int id = e.id;
  if (id == 13 || id == 20) {
    Text(e, RMINDICATOR_teams().name[id == 13 ? 0 : 1]);
  } else if (id == 14 || id == 21) {
    const int team = id == 14 ? 0 : 1;
    int scored = 0;
    // Only the value 1 counts as scored; the other marks are shown further down but not added.
    for (int k = 0; k < 5; ++k) scored += hud.markerDisplay[team][k] == 1;
    char text[4];
    std::snprintf(text, sizeof text, "%d", scored);
    Text(e, text);
  } else if ((id >= 15 && id <= 19) || (id >= 22 && id <= 26)) {
    const int team = id <= 19 ? 0 : 1;
    // Ids 15 to 19 are team 0's five marks and 22 to 26 team 1's, so id 24 reads mark 2 of team 1.
    const int value = hud.markerDisplay[team][id - (team == 0 ? 15 : 22)];
    // Swaps the two symbols: value 1 is X normally and 0 when this is set, and other non-zero
    // values get the opposite one.
    const bool roa = gIsROA();
    if (value == 0)
      Hide(e);
    else if (value == 1)
      Text(e, roa ? "0" : "X");
    else
      Text(e, roa ? "X" : "0");
  } else if (id == 30) {
    const DirectorHudTexts& d = DIRECTOR_getHudTexts();
    if (d.clockExtra && d.bannerFlag) {
      Text(e, d.bannerText);
      e.width += 200.0f;
      e.x += 100.0f;
    } else {
      Hide(e);
    }
  }
}

// ---- types 21-23: timer segments ---------------------------------------------------
void Timer(const Layout& l, Element& e, const Args&) {
  const float v = SETPLAY_getTimer().countdown[l.type - 21];
  if (e.id < 0 || e.id > 15) return;
  const int n = e.id % 8;
  // Each segment covers 12.5 of the countdown, its upper end included, so one of eight shows at a
  // time: 100 shows segment 0, 50 shows segment 4 (37.5 < 50 <= 50), and 0 shows none.
  const bool shown = 100.0f - (n + 1) * 12.5f < v && v <= 100.0f - n * 12.5f;
  HideUnless(e, shown);
  // Ids 8 to 15 repeat the segments of 0 to 7 in a fixed dark red.
  if (e.id >= 8) ColourAll(e, 0xA00000FFu);
}

// ---- type 24: off-screen arrow ------------------------------------------------------
void OffscreenArrow(const Layout&, Element& e, const Args& a) {
  const float point[3] = {a.b, a.c, a.d};
  float x, y, direction;
  RMINDICATOR_edgePosition(point, &x, &y, &direction);
  // The direction turns all the elements, but only 1 and 2 are moved to the edge position.
  e.rotation = direction;
  if (e.id == 1 || e.id == 2) {
    e.anchorX = x;
    e.anchorY = y;
    e.centred = 1;
  }
  if (e.id == 2) ColourAll(e, ControllerColour(static_cast<int>(a.a)));
}

// ---- types 25-27: player markers ---------------------------------------------------
void Marker(const Layout&, Element& e, const Args& a) {
  RMIndicatorState& s = S();
  const bool off = a.b == 1.0f;
  if (e.id == 3) {
    e.centred = 1;
    if (!off) {
      Hide(e);
      return;
    }
    // Kept for elements 1 and 2, which are set on the circle around this one, and read before x is
    // cleared.
    s.markerWidth = static_cast<int>(e.width);
    s.markerHeight = static_cast<int>(e.height);
    s.markerX = e.x;
    e.rotation = a.a;
    e.x = e.y = 0.0f;
  } else if (e.id == 1 || e.id == 2) {
    e.centred = 1;
    if (off)
      PlaceOnCircle(e, s.markerWidth, s.markerX, a.a);
    else
      e.x += e.width / 2.0f;
  }
}

// ---- types 28-31 ------------------------------------------------------------------
void Corners(const Layout&, Element& e, const Args& a) {
  // Converted by way of a signed integer so that a negative argument works: -1 becomes 0xFFFFFFFF,
  // whereas a direct conversion of a negative float to unsigned is undefined.
  e.colours[0] = static_cast<uint32_t>(static_cast<int32_t>(a.a));
  e.colours[1] = static_cast<uint32_t>(static_cast<int32_t>(a.b));
  e.colours[2] = static_cast<uint32_t>(static_cast<int32_t>(a.c));
  e.colours[3] = static_cast<uint32_t>(static_cast<int32_t>(a.d));
}

// ---- types 32-34: captions ---------------------------------------------------------
uint32_t TeamColour(int kit) {
  // Clamped because the result indexes the kit array.
  const int k = std::clamp(kit, 0, WV_KIT_COUNT - 1);
  return RMINDICATOR_argbToRgba(0xFF000000u | RM_getColour(RM_vars.kit[k].jerseyColor1)) | 0xFFu;
}

void TeamColours(Element& e, int kit, bool gradient) {
  const uint32_t c = TeamColour(kit), black = 0x000000FFu;
  // Both settings blend the team colour with black; the flag decides which pair of corners, 0 and
  // 2 or 1 and 3, gets the colour.
  e.colours[0] = e.colours[2] = gradient ? c : black;
  e.colours[1] = e.colours[3] = gradient ? black : c;
}

void Rectangle(Element& e, int texture, bool black, float f) {
  // Clamped before the conversion, so a fade outside 0 to 1 cannot spill into the colour bits: 0.5
  // gives 127.
  const uint32_t alpha = static_cast<uint32_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f);
  const float left = e.anchorX + e.x - e.width / 2.0f, top = e.anchorY - e.y - e.height / 2.0f;
  RMINDICATOR_queueRect(left, top, e.width, e.height, alpha << 24 | (black ? 0u : 0xFFFFFFu),
                        RMTransitions_getCaptionTexture(texture));
  // The queued rectangle stands in for the element, which is hidden so that it is not drawn as
  // well.
  Hide(e);
}

// The caption clock's fade for this frame, or a negative value when the
// caption is over (or was never on).
float CaptionFade(Element& e) {
  RMIndicatorState& s = S();
  RMCaption& c = RM_scene.caption;
  if (c.duration <= 0.0f) return -1.0f;
  // Element 6 alone advances the clock, so a caption layout needs one. Elements handled before it
  // still see the previous frame's time.
  if (e.id == 6) {
    const int32_t now = RM_timerTicks();
    // Zero means not running. The first frame starts at 1 without a time difference, because the
    // stored ticks may date from an earlier caption.
    if (s.captionClock <= 0.0f) {
      s.captionClock = 1.0f;
    } else {
      const int32_t frequency = std::max(RM_timerFrequency(), 1);
      // Counts in sixtieths of a second whatever the timer's rate: 50 ticks at a frequency of 1000
      // add 3.
      s.captionClock += static_cast<float>(now - s.captionLastTicks) * 60.0f / static_cast<float>(frequency);
    }
    s.captionLastTicks = now;
    if (s.captionClock >= c.duration) {
      // The caption block is the render manager's own: ending it here is
      // drawing's business, not the match's.
      c.duration = 0.0f;
      // Cleared so that the next caption starts afresh; with duration at 0 the remaining elements
      // leave at the first test.
      s.captionClock = 0.0f;
      return -1.0f;
    }
  }
  // With duration 100, fadeIn 10 and fadeOut 20, time 5 gives 0.5, time 50 gives 1 and time 90
  // gives 0.5. The fade-in is tested first and wins where the two overlap.
  const float t = s.captionClock;
  if (t < c.fadeIn) return c.fadeIn > 0.0f ? t / c.fadeIn : 1.0f;
  if (t > c.duration - c.fadeOut) return c.fadeOut > 0.0f ? (c.duration - t) / c.fadeOut : 1.0f;
  return 1.0f;
}

bool In(int id, int from, int to) { return id >= from && id <= to; }

// The record is dereferenced here without a test, so callers check that the element has one.
void CaptionTexts(Element& e, float f) {
  const RMCaption& c = RM_scene.caption;
  if (In(e.id, 11, 13)) {
    Text(e, c.text[e.id - 11]);
    TextStyle(e, 17.0f, 1.0f, f);
    e.record->renderAsShape = 1;
  } else if (e.id == 14) {
    Text(e, c.text[3]);
    TextStyle(e, 19.0f, 1.0f, f);
  }
}

void Caption(const Layout& l, Element& e, const Args&) {
  // Called for each element before its id is looked at, since this call is what moves the caption
  // clock when element 6 comes by.
  const float f = CaptionFade(e);
  if (f < 0.0f) {
    Hide(e);
    return;
  }
  const RMCaption& c = RM_scene.caption;
  const int id = e.id;
  const bool hasRecord = static_cast<bool>(e.record);
  if (l.type == 33) {
    if (id == 6 || id == 9) {
      Fade(e, f);
    } else if (id == 8) {
      // Chooses kit 0 or kit 2, the same two that elements 32 and 31 use on type 34.
      TeamColours(e, c.colourFlag ? 0 : 2, true);
      Fade(e, f);
    } else if (id == 10) {
      Rectangle(e, c.colourFlag, false, f);
    } else if (id == 20) {
      Rectangle(e, c.colourFlag, true, f);
    } else if (hasRecord && (In(id, 11, 14))) {
      CaptionTexts(e, f);
    } else if (hasRecord && id == 15) {
      Text(e, c.text[3]);
      TextStyle(e, 19.0f, 0.0f, f);
    }
  } else if (l.type == 32) {
    if (id == 6 || In(id, 28, 32) || id == 34 || id == 36) {
      Fade(e, f);
    } else if (hasRecord && In(id, 11, 14)) {
      CaptionTexts(e, f);
    } else if (id == 21 || id == 22) {
      Rectangle(e, 1, id == 22, f);
    } else if (id == 23 || id == 24) {
      Rectangle(e, 0, id == 24, f);
    }
  } else {
    const RMIndicatorTeams& teams = RMINDICATOR_teams();
    if (id == 5 || id == 6 || In(id, 8, 10) || id == 30 || In(id, 60, 70) || In(id, 91, 94) || In(id, 96, 101)) {
      Fade(e, f);
    } else if (id == 95) {
      Hide(e);
    } else if (id == 7 || id == 11) {
      e.flags |= INDICATOR_MIRRORV;
      Fade(e, f);
    } else if (id == 13 || id == 15) {
      e.flags |= INDICATOR_MIRROR;
      Fade(e, f);
    } else if (id == 12 || id == 14 || id == 33) {
      e.flags |= INDICATOR_MIRROR | INDICATOR_MIRRORV;
      Fade(e, f);
    } else if (id == 22 || id == 23) {
      Rectangle(e, 0, id == 23, f);
    } else if (id == 201 || id == 202) {
      Rectangle(e, 1, id == 202, f);
    } else if (id == 31) {
      TeamColours(e, 2, true);
      Fade(e, f);
    } else if (id == 32) {
      TeamColours(e, 0, false);
      e.flags |= INDICATOR_MIRROR | INDICATOR_MIRRORV;
      Fade(e, f);
    } else if (In(id, 40, 50) || In(id, 80, 90)) {
      static const float kCategory[5][4] = {{0.36f, 0.549f, 0.714f, 1.0f},
                                            {0.173f, 0.325f, 0.459f, 1.0f},
                                            {0.498f, 0.443f, 0.227f, 1.0f},
                                            {0.267f, 0.231f, 0.102f, 1.0f},
                                            {0.0f, 0.0f, 0.0f, 1.0f}};
      // Each team has eleven ids, so 40 to 50 are team 0's players 0 to 10 and 80 to 90 team 1's.
      const RMIndicatorPlayer& p = id <= 50 ? teams.players[0][id - 40] : teams.players[1][id - 80];
      // Clamped to the five rows of the colour table.
      const int cat = std::clamp(static_cast<int>(PositionToCategory(p.position)), 0, 4);
      // Rounds to the nearest byte: 0.36 gives 91.8 and so 92.
      auto byte = [](float v) { return static_cast<uint32_t>(v * 255.0f + 0.5f); };
      ColourAll(e, byte(kCategory[cat][0]) << 24 | byte(kCategory[cat][1]) << 16 | byte(kCategory[cat][2]) << 8 |
                       byte(kCategory[cat][3]));
      Fade(e, f);
    } else if (hasRecord && (In(id, 110, 120) || In(id, 130, 140))) {
      const RMIndicatorPlayer& p = id <= 120 ? teams.players[0][id - 110] : teams.players[1][id - 130];
      char text[16];
      std::snprintf(text, sizeof text, "%d", p.jerseyNumber);
      Text(e, text);
      e.alignment = 2;
      TextStyle(e, 17.0f, 1.0f, f);
    } else if (hasRecord && (id == 141 || id == 142)) {
      Text(e, teams.name[id - 141]);
      TextStyle(e, 19.0f, 1.0f, f);
    } else if (hasRecord && (In(id, 143, 153) || In(id, 163, 173))) {
      const bool away = id >= 163;
      Text(e, away ? teams.players[1][id - 163].name : teams.players[0][id - 143].name);
      if (away) e.alignment = 1;
      TextStyle(e, 17.0f, 1.0f, f);
    } else if (hasRecord && (id == 300 || id == 301)) {
      // The order is the reverse of ids 141 and 142: 300 names team 1 and 301 team 0.
      Text(e, teams.name[id == 300 ? 1 : 0]);
      TextStyle(e, 19.0f, 0.0f, f);
    }
  }
}

// Leaves the element as authored; it answers for types outside the table.
void Plain(const Layout&, Element&, const Args&) {}

// Indexed by layout type, so the order is fixed. NameBar, PowerBar, Timer and Caption also read
// the type themselves and rely on sitting at the positions they test for.
const IndicatorHandler kHandlers[RMINDICATOR_TYPES] = {
    Arrow,    Arrow,    Watermark, NameBar,        NameBar, Instructions, Instructions, PowerBar, PowerBar,
    Energy,   Energy,   Clock,     Radar,          Icon,    Icon,         Icon,         SetPlay,  SetPlay,
    FreeKick, FreeKick, Shootout,  Timer,          Timer,   Timer,        OffscreenArrow, Marker, Marker,
    Marker,   Corners,  Corners,   Corners,        Corners, Caption,      Caption,      Caption,
};

}  // namespace

IndicatorHandler RMINDICATOR_handler(int type) {
  return type >= 0 && type < RMINDICATOR_TYPES ? kHandlers[type] : Plain;
}
