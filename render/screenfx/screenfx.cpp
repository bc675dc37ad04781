/*
 * Draws the full-screen layers of the match picture (sky gradient, film grain, tint), places the
 * free-kick ball of the HUD and offers rectangle drawing for 2-D users. Everything shares g_fx.
 * RMSCREENFX_loadSettings fills it with defaults for the lighting condition and may request a
 * file, whose callback parses over them later. RMSCREENFX_init then sends the fog to the renderer
 * and finds the grain texture, and the render functions read the settings each frame. The
 * rectangles all end in Quad, which leaves blending, texture and depth state to its callers.
 */
#include "render/screenfx/screenfx.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "match/rules/freekickshot.h"
#include "platform/asynchloader.h"
#include "platform/math.h"
#include "platform/settings.h"
#include "platform/tweaker.h"
#include "render/indicator/indicator.h"
#include "render/rm/config.h"
#include "render/rm/manager.h"
#include "render/rm/particlefx.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"
#include "render/rmrand.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "shell/diag.h"
#include "shell/matchstep.h"

namespace {

// The sky shows in these conditions only (1 and 6 have none).
constexpr bool kSkyConditions[RMSCREENFX_CONDITIONS] = {true, false, true, true, true, true, false};

constexpr int kSettingsRequestClass = 10;
// Dividing by the largest draw gives 0..1 with both ends included.
constexpr float kRandomRange = static_cast<float>(RMRAND_MAX);
// The free-kick ball's drawn size and its spin per percent of spin.
constexpr float kHudBallScale = 9.0f;
constexpr float kSpinRate = 0.1f;

ScreenFxState g_fx;

// ---- drawing --------------------------------------------------------------------

uint8_t Byte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Input order is alpha, red, green, blue. Clamping keeps a channel from spilling into its
// neighbour: {255, 300, 16, -5} packs to 0xFFFF1000.
uint32_t Pack(const int32_t argb[4]) {
  return static_cast<uint32_t>(Byte(argb[0])) << 24 | static_cast<uint32_t>(Byte(argb[1])) << 16 |
         static_cast<uint32_t>(Byte(argb[2])) << 8 | Byte(argb[3]);
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Corners 0..3 (top-left, top-right, bottom-left, bottom-right) as the
// triangles (0, 1, 2) and (1, 2, 3).
void Quad(const float corners[4][3], const uint32_t colours[4], const RMScreenFxUV* uv) {
  // Corners 1 and 2 are sent twice, as both triangles share that diagonal.
  static constexpr int kOrder[6] = {0, 1, 2, 1, 2, 3};
  // The corners are already in the coordinates of the current view, so no object transform may
  // remain from earlier drawing.
  SGR_setImmediateMatrix(kIdentity);
  SGR_beginPrimitives(1);
  for (int i : kOrder) {
    // Colour and texture coordinate are set ahead of the vertex they belong to. Without uv the
    // coordinate is still set, so none is left over from an earlier draw.
    SGR_setVertexColour(colours[i]);
    if (uv)
      SGR_setVertexTexCoord(uv->uv[i][0], uv->uv[i][1], 1.0f, 0.0f);
    else
      SGR_setVertexTexCoord(0.0f, 0.0f, 1.0f, 0.0f);
    SGR_addVertex(corners[i][0], corners[i][1], corners[i][2], 1.0f);
  }
  SGR_endPrimitives();
}

void ScreenQuad(uint32_t colour, const RMScreenFxUV* uv) {
  const float w = SGR_getScreenWidth(), h = SGR_getScreenHeight();
  const float corners[4][3] = {{0, 0, 0}, {w, 0, 0}, {0, h, 0}, {w, h, 0}};
  const uint32_t colours[4] = {colour, colour, colour, colour};
  // With depth off the quad covers the picture whatever the depth buffer holds and leaves no depth
  // behind. Both switches go back on for the 3-D drawing; blend mode, alpha test and texture are
  // the caller's to set.
  SGR_setDepthWrite(0);
  SGR_setDepthTest(0);
  Quad(corners, colours, uv);
  SGR_setDepthWrite(1);
  SGR_setDepthTest(1);
}

void PitchQuad() {
  // The quad lies in the plane y = 0 around the origin: a width of 68 spans x from -34 to 34. The
  // measures come from WV_init and are zero before it.
  const float hw = WV_state.pitchDims[0] * 0.5f, hl = WV_state.pitchDims[1] * 0.5f;
  const float corners[4][3] = {{-hw, 0, hl}, {hw, 0, hl}, {-hw, 0, -hl}, {hw, 0, -hl}};
  const uint32_t clear[4] = {0, 0, 0, 0};
  SGR_setShapeTexture(nullptr);
  // The vertices have alpha 0, which an alpha test could reject, so the test is off for this one
  // draw.
  SGR_setAlphaTest(0);
  SGR_setBlendMode(0);
  Quad(corners, clear, nullptr);
  SGR_setAlphaTest(1);
}

bool AimActive(const FreeKickAimState& aim) { return aim.stage != 0; }

void HudBallTransform(const FreeKickAimState& aim) {
  MathMat4& out = RM_vars.ball.transformHUD;
  // Shown only while an aim is running for a local side, with pop-ups on, no menu open and no
  // replay playing.
  const bool shown = AimActive(aim) && WV_state.hudPopups != 0 && !BE_isReplayPlaybackRunning() &&
                     RM_state.menuActive == 0 && RMINDICATOR_isLocalSide(aim.side);
  if (!shown) {
    // Scaling x, y and z by zero collapses the ball to nothing. Doing it in place on every hidden
    // frame is harmless, since a shown frame rebuilds the matrix from the identity.
    const MathVec4 vanish = {0.0f, 0.0f, 0.0f, 1.0f};
    MATH_mat4scale(&out, &vanish, &out);
    return;
  }
  MathMat4 m = {};
  for (int k = 0; k < 4; ++k) m.m[k][k] = 1.0f;
  const float angle = MATH_atan2rev(aim.spinY, aim.spinX);
  // The order matters, as matrix steps do not commute: the ball rolls about y, z then tilts that
  // axis towards the spin direction, and the move to the anchor comes last. The kept angle is in
  // degrees and passed as a fraction of a turn, so 90 becomes 0.25.
  MATH_mat4rotatey(&m, g_fx.spin / 360.0f, &m);
  MATH_mat4rotatez(&m, angle, &m);
  const MathVec4 scale = {kHudBallScale, kHudBallScale, kHudBallScale, 1.0f};
  MATH_mat4scale(&m, &scale, &m);
  float x = 0.0f, y = 0.0f;
  RMINDICATOR_getFreeKickBallAnchor(&x, &y);
  const MathVec4 at = {x, y, 0.0f, 1.0f};
  MATH_mat4translate(&m, &at, &out);
  // Advances once per shown frame, after the angle was used, by a tenth of the spin's length: spin
  // (30, 40) has length 50 and adds 5. A hidden ball keeps its angle.
  g_fx.spin += std::sqrt(aim.spinX * aim.spinX + aim.spinY * aim.spinY) * kSpinRate;
}

// ---- tweaker ----------------------------------------------------------------------

TweakColour ToTweak(int32_t a, int32_t r, int32_t g, int32_t b) {
  TweakColour c;
  const int32_t v[4] = {a, r, g, b};
  // Clamped to a byte first, so the tweaker gets channels within 0..1.
  for (int k = 0; k < 4; ++k) c.channel[k] = Byte(v[k]) / 255.0f;
  return c;
}
void FromTweak(const TweakColour& c, int32_t* a, int32_t* r, int32_t* g, int32_t* b) {
  const uint32_t p = c.Pack();
  // Alpha is optional: the fog colour has none and passes null.
  if (a) *a = static_cast<int32_t>(p >> 24);
  *r = static_cast<int32_t>(p >> 16 & 0xFF);
  *g = static_cast<int32_t>(p >> 8 & 0xFF);
  *b = static_cast<int32_t>(p & 0xFF);
}

void ApplyFog() {
  // The renderer gets the fog by value here, so an edit to the settings shows only after another
  // call.
  const ScreenFxFog& f = g_fx.settings.fog;
  SGR_setFog(f.red, f.green, f.blue, f.start, f.end, f.third, f.mode, f.enable);
}

// The existence test handed to RMSCREENFX_settingsFile. Without a loader no file counts as present
// and the defaults stay.
bool LooseOrIndexed(const char* path) {
  AsynchLoader* loader = AsynchLoader::Instance();
  return loader && loader->FileExists(path);
}

// "save": the settings back into the file they came from, in its form.
void SaveSettings() {
  // With no file chosen, the plain name for the current stadium is made and remembered, so the
  // next save goes to the same place.
  if (!g_fx.file[0]) {
    char name[64];
    std::snprintf(name, sizeof name, RMSCREENFX_FILEPLAIN, RM_vars.stadium.nWhichStadium);
    std::memcpy(g_fx.file, name, sizeof g_fx.file);
  }
  char text[512];
  const size_t n = RMSCREENFX_formatSettings(g_fx.settings, text, sizeof text);
  // Slashes are turned in a copy; g_fx.file keeps the form the loader was given.
  char path[sizeof g_fx.file];
  std::snprintf(path, sizeof path, "%s", g_fx.file);
  for (char* p = path; *p; ++p)
    if (*p == '\\') *p = '/';
  if (FILE* f = std::fopen(path, "wb")) {
    std::fwrite(text, 1, n, f);
    std::fclose(f);
  }
}

void AddTweaks() {
  Tweaker* t = Tweaker::Instance();
  // Finding "load" means an earlier init already registered the entries, so they are not added
  // twice.
  if (!t || t->Find("rendering/effects", "load")) return;
  using Flag = TweakFunction<uint8_t>;
  using Colour = TweakFunction<TweakColour>;
  // The callbacks keep this reference after the function returns. That holds because g_fx is
  // static and a reload assigns into the same object. In each pair the first function writes the
  // setting and the second reads it.
  ScreenFxSettings& s = g_fx.settings;
  t->AddCheckbox("rendering/effects/fog", "enable", Flag([&s](uint8_t& v) { s.fog.enable = v != 0; }),
                 Flag([&s](uint8_t& v) { v = s.fog.enable != 0; }));
  t->AddColour("rendering/effects/fog", "color",
               Colour([&s](TweakColour& c) { FromTweak(c, nullptr, &s.fog.red, &s.fog.green, &s.fog.blue); }),
               Colour([&s](TweakColour& c) { c = ToTweak(255, s.fog.red, s.fog.green, s.fog.blue); }));
  // Fog needs this button, while sky and grain are read from the settings at each draw and change
  // at once.
  t->AddButton("rendering/effects/fog", "update", TweakAction([] { ApplyFog(); }));
  t->AddColour("rendering/effects/fog/sky", "color1",
               Colour([&s](TweakColour& c) {
                 FromTweak(c, &s.sky.colour1[0], &s.sky.colour1[1], &s.sky.colour1[2], &s.sky.colour1[3]);
               }),
               Colour([&s](TweakColour& c) {
                 c = ToTweak(s.sky.colour1[0], s.sky.colour1[1], s.sky.colour1[2], s.sky.colour1[3]);
               }));
  t->AddColour("rendering/effects/fog/sky", "color2",
               Colour([&s](TweakColour& c) {
                 FromTweak(c, &s.sky.colour2[0], &s.sky.colour2[1], &s.sky.colour2[2], &s.sky.colour2[3]);
               }),
               Colour([&s](TweakColour& c) {
                 c = ToTweak(s.sky.colour2[0], s.sky.colour2[1], s.sky.colour2[2], s.sky.colour2[3]);
               }));
  t->AddCheckbox("rendering/effects/fog/sky", "enable", Flag([&s](uint8_t& v) { s.sky.enable = v != 0; }),
                 Flag([&s](uint8_t& v) { v = s.sky.enable != 0; }));
  t->AddColour("rendering/effects/filmgrain", "color",
               Colour([&s](TweakColour& c) {
                 FromTweak(c, &s.grain.alpha, &s.grain.red, &s.grain.green, &s.grain.blue);
               }),
               Colour([&s](TweakColour& c) { c = ToTweak(s.grain.alpha, s.grain.red, s.grain.green, s.grain.blue); }));
  t->AddCheckbox("rendering/effects/filmgrain", "enable", Flag([&s](uint8_t& v) { s.grain.enable = v != 0; }),
                 Flag([&s](uint8_t& v) { v = s.grain.enable != 0; }));
  // Starts again from the defaults, so unsaved edits are lost.
  t->AddButton("rendering/effects", "load", TweakAction([] { RMSCREENFX_loadSettings(); }));
  t->AddButton("rendering/effects", "save", TweakAction([] { SaveSettings(); }));
}

}  // namespace

// ---- settings ----------------------------------------------------------------------

void RMSCREENFX_loadSettings() {
  // Taken from the world view, so WV_init has to run before this.
  g_fx.condition = WV_state.lighting;
  // Defaults go in first, so the scene can be drawn before the file arrives or when there is none.
  g_fx.settings = RMSCREENFX_defaults(g_fx.condition);
  // Both are cleared ahead of the early return, so a previous stadium's file is not reported as
  // the current one.
  g_fx.loaded = 0;
  g_fx.file[0] = 0;
  char name[sizeof g_fx.file];
  const bool rain = Settings_GetInt("OPTIONS/WEATHER") == 1;
  if (!RMSCREENFX_settingsFile(RM_vars.stadium.nWhichStadium, rain, LooseOrIndexed, name, sizeof name)) return;
  std::memcpy(g_fx.file, name, sizeof g_fx.file);
  // The request gets the name stored in g_fx, which outlives this call, unlike the local buffer.
  if (AsynchLoader* loader = AsynchLoader::Instance())
    loader->LoadFile("SGSM", g_fx.file, kSettingsRequestClass, 0, RMSCREENFX_onSettingsLoaded, 0, false);
}

void RMSCREENFX_onSettingsLoaded(void* data, uint32_t bytes, int32_t, uintptr_t) {
  // A load that delivered nothing leaves the defaults in force and `loaded` at 0.
  if (!data) return;
  RMSCREENFX_parseSettings(static_cast<const char*>(data), bytes, &g_fx.settings);
  g_fx.loaded = 1;
  // The buffer goes back to the loader once parsed, so nothing may keep a pointer into it.
  if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(data);
}

// ---- the scene's functions ------------------------------------------------------------

void RMSCREENFX_init(SGRObject* object, void*) {
  ApplyFog();
  AddTweaks();
  // Without an object or page set the texture stays null and RMSCREENFX_render leaves the grain
  // out.
  SGRPageSet* pages = object ? SGR_getObjectPageSet(object, 0) : nullptr;
  g_fx.grain = pages ? SGRTEX_getTexture(pages, RMSCREENFX_GRAINCODE) : nullptr;
  // Overrides whatever the settings hold at this point. The key test lets a stored 0 switch the
  // grain off, while an absent key changes nothing.
  if (Settings_HasKey("FILM_GRAIN_ON")) g_fx.settings.grain.enable = Settings_GetInt("FILM_GRAIN_ON");
  if (Settings_HasKey("FILM_GRAIN_AMOUNT")) g_fx.settings.grain.alpha = Settings_GetInt("FILM_GRAIN_AMOUNT");
  DIAG_trace("SCREENFX_INIT condition=%d file=%s read=%d sky=%d grain=%d texture=%s", g_fx.condition,
             g_fx.file[0] ? g_fx.file : "none", g_fx.loaded, g_fx.settings.sky.enable, g_fx.settings.grain.enable,
             g_fx.grain ? "noiz" : "none");
}

void RMSCREENFX_renderSkyFog(SGRObject*, void*) {
  const int c = g_fx.condition;
  const ScreenFxSky& sky = g_fx.settings.sky;
  // The range is checked before the condition indexes the table.
  if (c < 0 || c >= RMSCREENFX_CONDITIONS || !kSkyConditions[c] || !sky.enable) return;
  SGR_setViewMode(true);
  SGR_setBlendMode(sky.blendMode);
  SGR_setShapeTexture(nullptr);
  const float w = SGR_getScreenWidth(), h = SGR_getScreenHeight();
  const float corners[4][3] = {{0, 0, 0}, {w, 0, 0}, {0, h, 0}, {w, h, 0}};
  const uint32_t top = Pack(sky.colour1), bottom = Pack(sky.colour2);
  // Upper corners take the first colour and lower corners the second, so interpolation gives a
  // vertical gradient.
  const uint32_t colours[4] = {top, top, bottom, bottom};
  static const RMScreenFxUV kSkyUV = {{{0.0f, 0.0f}, {5.0f, 0.0f}, {0.0f, 3.5f}, {5.0f, 3.5f}}};
  SGR_setDepthWrite(0);
  SGR_setDepthTest(0);
  Quad(corners, colours, &kSkyUV);
  // Depth, view mode and blend mode are put back, as scene drawing follows with them.
  SGR_setDepthWrite(1);
  SGR_setDepthTest(1);
  SGR_setViewMode(false);
  SGR_setBlendMode(0);
}

void RMSCREENFX_render(SGRObject*, void*) {
  // 1.
  const float level = SGR_getScreenFxLevel(0);
  // Drawn before the view changes, since its corners are pitch coordinates and not screen ones.
  if (level != 0.0f) PitchQuad();
  // 2.
  if (!RMPARTICLEFX_disabled) RMPARTICLEFX_renderPass2();
  // 3.
  SGR_setViewMode(false);
  // The grain and tint quads below are measured in screen units and need this mode.
  SGR_setViewMode(true);
  // 4. Both numbers are drawn every frame, shown or not.
  const float du = static_cast<float>(RMRAND_next()) / kRandomRange;
  const float dv = static_cast<float>(RMRAND_next()) / kRandomRange;
  // Both draws come before the grain test, so this step takes two numbers a call and switching the
  // grain off does not shift what later users of the shared generator receive.
  g_fx.grainShift[0] = du;
  g_fx.grainShift[1] = dv;
  const ScreenFxGrain& g = g_fx.settings.grain;
  // Without its texture the grain would be a flat veil: it is left out.
  if (g.enable && g_fx.grain) {
    // The same shift is added at all corners, so the pattern jumps without changing size: with
    // scaleU 4 and du 0.25 it runs from 0.25 to 4.25.
    const RMScreenFxUV uv = {{{du, dv}, {g.scaleU + du, dv}, {du, g.scaleV + dv}, {g.scaleU + du, g.scaleV + dv}}};
    const int32_t argb[4] = {g.alpha, g.red, g.green, g.blue};
    SGR_setBlendMode(g.blendMode);
    SGR_setTextureClamp(1);
    SGR_setAlphaTest(1);
    SGR_setAlphaTestMethod(5);
    SGR_setAlphaCompareValue(8);
    SGR_setShapeTexture(g_fx.grain->image);
    ScreenQuad(Pack(argb), &uv);
  }
  // 5.
  if (g_fx.tintEnabled) {
    SGR_setBlendMode(1);
    SGR_setAlphaTest(1);
    SGR_setAlphaTestMethod(5);
    SGR_setAlphaCompareValue(8);
    // Clears the texture the grain may have left set, so the tint is a flat colour.
    SGR_setShapeTexture(nullptr);
    ScreenQuad(g_fx.tintColour, nullptr);
  }
  // 6.
  const FreeKickAimState& aim = SETPLAY_getFreeKickAim();
  // Called without an aim too, since that is what collapses the ball once the aim ends.
  HudBallTransform(aim);
  // 7.
  SGR_setBlendMode(0);
  // Drawing that follows is then no longer hidden by the scene's depth. Skipped when neither the
  // effect level nor an aim calls for it.
  if (level != 0.0f || AimActive(aim)) SGR_clearDepth();
}

void RMSCREENFX_setTintEnabled(int flag) { g_fx.tintEnabled = flag != 0; }

void RMSCREENFX_setTintColour(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  // Widened before shifting: a byte promotes to signed int, where 255 << 24 does not fit.
  g_fx.tintColour = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

// ---- 2-D services ---------------------------------------------------------------------

void RMSCREENFX_begin2D() {
  // The rectangle functions do not set these states themselves, so callers put them between this
  // and RMSCREENFX_end2D.
  SGR_setViewMode(true);
  SGR_setDepthTest(0);
  SGR_setTextureFilter(0);
}

void RMSCREENFX_end2D() {
  // Sets fixed values instead of restoring saved ones, so begin and end pairs must not be nested.
  SGR_setDepthTest(1);
  SGR_setViewMode(false);
  SGR_setTextureFilter(1);
}

void RMSCREENFX_drawRectColours(float x, float y, float width, float height, float, const uint32_t colours[4],
                                const RMScreenFxUV* uv, const NuvelShape::Shape* image) {
  // The unnamed depth argument has no effect; all corners lie at z = 0. Colours follow Quad's
  // corner order: top-left, top-right, bottom-left, bottom-right.
  const float corners[4][3] = {{x, y, 0}, {x + width, y, 0}, {x, y + height, 0}, {x + width, y + height, 0}};
  SGR_setShapeTexture(image);
  Quad(corners, colours, uv);
}

void RMSCREENFX_drawRect(float x, float y, float width, float height, float depth, uint32_t colour,
                         const RMScreenFxUV* uv, const NuvelShape::Shape* image) {
  const uint32_t colours[4] = {colour, colour, colour, colour};
  RMSCREENFX_drawRectColours(x, y, width, height, depth, colours, uv, image);
}

void RMSCREENFX_drawTexturedRect(float x, float y, float width, float height, uint32_t colour,
                                 const SGRTextureRecord* texture) {
  static const RMScreenFxUV kWhole = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
  // A null texture gives a plain rectangle in the colour.
  RMSCREENFX_drawRect(x, y, width, height, 0.0f, colour, &kWhole, texture ? texture->image : nullptr);
}

bool RMSCREENFX_subImageRect(const SGRTextureRecord* texture, uint32_t id, RMSubImageRect* out) {
  int x = 0, y = 0, w = 0, h = 0, pw = 0, ph = 0;
  // On any false return `out` is left untouched.
  if (!out || !SGR_getPageRect(texture, id, &x, &y, &w, &h)) return false;
  SGR_getPageSize(texture, &pw, &ph);
  // Guards the divisions below against an empty page.
  if (pw <= 0 || ph <= 0) return false;
  // Pixels become fractions of the page: x 64 and w 32 on a page 256 wide give left 0.25 and right
  // 0.375.
  out->left = static_cast<float>(x) / static_cast<float>(pw);
  out->right = static_cast<float>(x + w) / static_cast<float>(pw);
  out->top = static_cast<float>(y) / static_cast<float>(ph);
  out->bottom = static_cast<float>(y + h) / static_cast<float>(ph);
  return true;
}

// ---- tests ------------------------------------------------------------------------------

ScreenFxState& RMSCREENFX_state() { return g_fx; }

void RMSCREENFX_reset() {
  g_fx = ScreenFxState{};
  // The defaults for condition 0 are needed on top of the cleared state, which has no settings of
  // its own.
  g_fx.settings = RMSCREENFX_defaults(0);
}
