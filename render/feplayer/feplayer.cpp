/*
 * Runs the menu's 3-D footballer from set-up to release. RM_initFEPlayer fills figure record 0,
 * opens a loader pool and asks for the scene's files; RM_updateFEPlayer serves that batch frame by
 * frame, finishes the scene once, and from then on turns, zooms, walks and draws the figure.
 * Drawing calls back into RM_poseFEPlayer, which reads the body stepped just before. Edits go into
 * the saved copies in g_fe and reach the live records only when a requested refresh is served by
 * an update. The file's globals record what the view holds, so RM_freeFEPlayer gives back just
 * that.
 */
#include "render/feplayer/feplayer.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "anim/playerbody.h"
#include "anim/vornanim/pose/pose_record.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "anim/startup.h"
#include "anim/vornanim/manager/manager.h"
#include "platform/asynchloader.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/smallmath.h"
#include "platform/ticks.h"
#include "render/face/gamefacefe.h"
#include "render/rm/appearance.h"
#include "render/rm/jerseynumbers.h"
#include "render/rm/kits.h"
#include "render/rm/playernames.h"
#include "render/rm/symboltable.h"
#include "render/rm/rmlight.h"
#include "render/rm/rmplayer.h"
#include "render/rmrand.h"
#include "render/sgr/frame.h"
#include "render/sgr/scene.h"
#include "render/sgr/sceneloads.h"
#include "render/sgr/texpool.h"
#include "render/small/cornerflags.h"
#include "shell/db/languagedb.h"
#include "shell/diag.h"
#include "shell/gamemain.h"
#include "shell/inputsys.h"

namespace {

constexpr const char* kAnimationStructure = "data\\cmn\\be\\dress0.big|anmstruc.txt";
constexpr float kWideFactor = 0.7494145f;
// The ends of the zoom as y and z shifts of the figure; RM_stepFEZoom blends between them.
constexpr float kFar[2] = {-27.25f, -218.5f};
constexpr float kNear[2] = {-87.0f, -57.0f};
constexpr int kShirtNameText = 5778;
constexpr int kMouseCommand = 12;
constexpr int kDevices = 8;

constexpr const char* kSceneFile = "data/FEscene.cs";
constexpr int kRequests = 500;
// Points on the ground around the origin, where the body is held. The first doubles as the fixed
// target of the close view.
constexpr float kIdleTargets[RM_FE_IDLE_TARGETS][3] = {
    {0, 0, 100}, {50, 0, 50}, {100, 0, 0}, {-100, 0, 0}, {-50, 0, 50}};
constexpr int kLoaderIdle = 1;
constexpr int kLoaderBusy = 3;
constexpr int kRefreshRequests = 100;
// The view's own light: no stadium, the front end's condition.
constexpr int kViewStadium = -1111;
constexpr int kViewLighting = 6;
// The loader's mode word while the view's scene lives: the index first.
constexpr int kViewLoaderMode = 1;
// At free, the timer ticks left to whatever still runs on the view's
// behalf before its body and scene go.
constexpr int32_t kFreeWaitTicks = 50;

RMFEPlayerState g_fe;
// Set only when the preloaded skeleton was there. It also stops a second init and tells free that
// Animation::Shutdown is due.
bool g_animationStarted = false;
SGSMScene* g_feScene = nullptr;
// The scene is loaded from this block, so it is kept while the scene lives and released only after
// the purge.
void* g_feSceneFile = nullptr;
Animation::Bank::PlayerBody* g_feBody = nullptr;
// True while the loader's request pool is the one init opened. Without this check the view could
// free a pool that belongs to someone else.
bool g_feRequestsHeld = false;
// Says that savedLoaderMode is good. An init without a skeleton can run twice, and the second run
// would otherwise save the view's own mode as the caller's.
bool g_loaderModeHeld = false;

// The scene's image, read at once (steps 2); null (told in the log)
// without it.
void ReadScene() {
  AsynchLoader* loader = AsynchLoader::Instance();
  // Only an idle loader reads at once; a pool someone else holds is theirs.
  if (!loader || loader->State() != kLoaderIdle) return;
  g_feSceneFile = loader->LoadFileNowDefaultTag(kSceneFile, 0);
  if (!g_feSceneFile) DIAG_trace("FE_SCENE read=0 file=%s", kSceneFile);
}

// The scene resolved and its files asked for, in the batch the first
// updates serve.
void RequestScene() {
  AsynchLoader* loader = AsynchLoader::Instance();
  if (!loader) return;
  if (g_feSceneFile) {
    // The resolver handed to the load looks names up in this table, so it is built first. It stays
    // until CompleteScene has finished the scene, or goes at once with the file when the scene is
    // refused.
    RM_buildSymbolTable();
    g_feScene =
        SGSM_asynchLoadScene(g_feSceneFile, MEM_blocksize(g_feSceneFile), RM::SceneLoadHelper::NameToPointerResolver);
    if (!g_feScene) {
      loader->ReleaseFile(g_feSceneFile);
      g_feSceneFile = nullptr;
      RM_freeSymbolTable();
    }
  }
  // Begun last, after init's other requests have gone in, and also when the scene was refused.
  if (g_feRequestsHeld) loader->BeginBatch();
}

// The first update after the scene's files arrived finishes it.
void CompleteScene() {
  AsynchLoader* loader = AsynchLoader::Instance();
  if (loader && g_feRequestsHeld) loader->FreeRequests();
  g_feRequestsHeld = false;
  // Set even without a scene, so completion is tried once; loaded stays 0 in that case and the
  // updates then draw nothing.
  g_fe.finished = 1;
  if (!g_feScene) return;
  SGSM_finishScene(g_feScene);
  RM_freeSymbolTable();
  RMPLAYER_blankNameAndNumber(0);
  if (GameFaceTexFE* faces = GameFaceTexFE::Inst()) faces->ApplyTexture();
  RMPLAYER_refreshNameAndNumber(&RM_vars.player[0], 0, -1);
  // Set last, because the face and refresh calls act at once when they see it and until then put
  // their work off or return.
  g_fe.loaded = 1;
}

// The view's body walks on the shipped bank's movement sets; its idles draw
// from the platform's generator (the body's default), never the match's.
void MakeBody() {
  using namespace Animation::Bank;
  const DirectionBlendSet* walk = AsDirectionSet(Animation::SequenceBank::FindByName("PLAYER_WALK_MG"));
  const DirectionBlendSet* run = AsDirectionSet(Animation::SequenceBank::FindByName("PHASE_MOVEGROUP"));
  // Without both movement sets there is no body; StepBody and RM_poseFEPlayer both accept that and
  // do nothing.
  if (!walk || !run) return;
  g_feBody = new Animation::Bank::PlayerBody(walk, run);
  const float origin[3] = {0, 0, 0};
  g_feBody->SetPosition(origin);
  g_feBody->requestedSpeed = std::fmin(4.0f, g_feBody->topSpeed);
}

// Walks the body on the spot: it advances by dt and is then put back at the origin, so only its
// stride and heading change.
void StepBody(const RMFEPlayerState& s, float dt) {
  if (!g_feBody) return;
  const float origin[3] = {0, 0, 0};
  g_feBody->Advance(dt);
  g_feBody->SetPosition(origin);
  g_feBody->SetHeadingTowards(origin);
  // Mode 1 heads for the current idle target at the drawn speed. Any other mode faces the first
  // target at 0.1, all but standing still.
  if (s.viewMode == 1) {
    g_feBody->SetTargetPosition(kIdleTargets[s.idleTarget], 0);
    g_feBody->requestedSpeed = std::fmin(s.idleSpeed, g_feBody->topSpeed);
  } else {
    g_feBody->SetTargetPosition(kIdleTargets[0], 0);
    g_feBody->requestedSpeed = std::fmin(0.1f, g_feBody->topSpeed);
  }
}

// The remainder keeps the sign of a negative angle, hence the second step: -5 becomes 355, 725
// becomes 5.
int WrapAngle(int angle) {
  angle %= 360;
  return angle < 0 ? angle + 360 : angle;
}

// The first wait alone, shorter than those RM_stepFEIdle draws: 60 to 119 updates for a draw that
// is not negative.
void NewIdleCountdown(RMFEPlayerState* s) { s->idleCountdown = RMRAND_next() % 60 + 60; }

}  // namespace

RMFEPlayerState& RM_fePlayerState() { return g_fe; }

// On 640 x 480 the box is 341, 62, 249, 288. Widescreen works on those already truncated numbers:
// x = 320 + 21 x 0.7494145, cut to 335, and w = 186 + 2 = 188, while y and h stay.
void RM_getFEPlayerBox(int width, int height, bool widescreen, int box[4]) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  box[0] = static_cast<int>(0.5333333f * w);
  box[1] = static_cast<int>(0.13f * h);
  box[2] = static_cast<int>(0.39f * w);
  box[3] = static_cast<int>(0.6f * h);
  if (widescreen) {
    box[0] = static_cast<int>(w / 2 + (static_cast<float>(box[0]) - w / 2) * kWideFactor);
    box[2] = static_cast<int>(kWideFactor * static_cast<float>(box[2])) + 2;
  }
}

// Twice the box in both directions, so the figure can reach past its frame. The box 341, 62, 249,
// 288 gives 217, -10, 498, 576: centred across, but with a quarter of the box's height added above
// and three quarters below, and the top may lie off the screen.
void RM_getFEPlayerViewPort(const int box[4], int viewPort[4]) {
  viewPort[0] = box[0] - box[2] / 2;
  viewPort[1] = box[1] - box[3] / 4;
  viewPort[2] = 2 * box[2];
  viewPort[3] = 2 * box[3];
}

// Two square roots joined at 1, so the zoom moves fastest in the middle. Step 0 gives 0, step 12
// gives 0.8, step 13 gives 1.2 and step 24 about 1.96. The sign test keeps the root's argument
// from going negative.
void RM_buildFEZoomCurve(float curve[RM_FE_ZOOM_STEPS]) {
  for (int i = 0; i < RM_FE_ZOOM_STEPS; ++i) {
    const float a = 0.08f * static_cast<float>(i) - 1.0f;
    curve[i] = a < 0.0f ? 1.0f - std::sqrt(-a) : 1.0f + std::sqrt(a);
  }
}

// Moves the index one step and stops at either end; a mode other than 0 or 1 leaves it where it
// is. The curve must have been built before.
void RM_stepFEZoom(RMFEPlayerState* s) {
  if (s->viewMode == 1 && s->zoomIndex > 0) --s->zoomIndex;
  if (s->viewMode == 0 && s->zoomIndex < RM_FE_ZOOM_STEPS - 1) ++s->zoomIndex;
  // Halving brings the curve to about 0 to 0.98, so index 0 is exactly kFar while index 24 stops
  // just short of kNear, at about (-85.8, -60.3).
  const float t = 0.5f * s->zoomCurve[s->zoomIndex];
  for (int k = 0; k < 2; ++k) s->zoom[k] = kFar[k] + (kNear[k] - kFar[k]) * t;
}

void RM_turnFEPlayer(RMFEPlayerState* s, const int padBytes[8], int mx, int my, int button, const int box[4],
                     int windowWidth, int windowHeight) {
  // 1.
  for (int d = 0; d < kDevices; ++d)
    if (padBytes[d] >= 0) s->angle += (padBytes[d] * 10 - 1270) / 255;
  // 2. The mouse in the window's pixels (the box's own scale).
  const int x = windowWidth * mx / 2047, y = windowHeight * my / 2047;
  const bool inBox = x >= box[0] && x <= box[0] + box[2] && y >= box[1] && y <= box[1] + box[3];
  if (button == 1) s->dragStartX = -1;
  // A running drag goes on in frames that report neither button state, until state 1 ends it. It
  // starts only inside the box, and outside the box the angle is left as it was.
  if (button == 2 || s->dragStartX >= 0) {
    if (s->dragStartX < 0) {
      if (inBox) {
        s->dragStartX = x;
        s->dragBaseAngle = s->angle;
      }
    } else if (inBox && box[2] > 0) {
      // Worked from the angle at the drag's start and not added up, so rounding can't build up; it
      // also replaces any pad turn of this frame. In a box 200 wide, 50 pixels to the right add 90
      // degrees.
      s->angle = s->dragBaseAngle +
                 static_cast<int>(static_cast<float>(x - s->dragStartX) / static_cast<float>(box[2]) * 360.0f);
    }
  }
  // 3.
  s->angle = WrapAngle(s->angle);
}

float RM_stepFEIdle(RMFEPlayerState* s, int32_t ticksNow, int32_t frequency) {
  // The old value is tested before it drops, so a countdown of 120 runs out on the 120th call. New
  // ones are 120 to 420 in steps of 60, given draws that are not negative.
  if (s->idleCountdown-- <= 1) {
    s->idleCountdown = (RMRAND_next() % 6) * 60 + 120;
    s->idleTarget = RMRAND_next() % RM_FE_IDLE_TARGETS;
    s->idleSpeed = static_cast<float>(RMRAND_next() % 2 + 3);
  }
  float dt = 0.01f;
  // Time comes out in fiftieths of a second: a thirtieth gives about 1.67. The first step, or a
  // timer without a frequency, keeps the small 0.01.
  if (s->lastTick != -1 && frequency > 0)
    dt = static_cast<float>(ticksNow - s->lastTick) / static_cast<float>(frequency) * 50.0f;
  s->lastTick = ticksNow;
  return dt;
}

void RM_buildFEPlayerTransform(const RMFEPlayerState& s, MathMat4* out) {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (s.widescreen) MATH_scale(m, 1.0f, 1.3375f, 1.0f);
  MATH_translate(m, 2.0f, s.zoom[0], s.zoom[1]);
  // This shift and the opposite one after the rotation move the turning axis away from the origin.
  // At angle 0 they cancel out.
  MATH_translate(m, -2.0f, 0.0f, 12.0f);
  MATH_rotateAxisAngle(m, static_cast<float>(s.angle), 0.0f, 1.0f, 0.0f);
  MATH_translate(m, 2.0f, 0.0f, -12.0f);
  std::memcpy(out, m, sizeof m);
}

void RM_setFEPlayerKit(uint8_t goalkeeper, int32_t teamAssetId, KitRecord* kit) {
  if (!kit) return;
  kit->kitType = RM_getTeamKit(kit, nullptr, teamAssetId, goalkeeper ? 2 : 0);
  // Replaces an id of this range by the one for the team: asset id 37 gives 5000 + 5 = 5005. Other
  // ids pass through unchanged.
  if (kit->kitID >= 5000 && kit->kitID <= 5015) kit->kitID = 5000 + teamAssetId % 16;
  kit->nDryWet = 0;
}

// Writes a full default look into the live figure and kit 0, replacing what was there, and then
// copies both aside for the menus to edit.
void RM_setupFEPlayerKit() {
  RMPlayerRecord& r = RM_vars.player[0];
  // 1.
  r.gameFace = 1;
  std::memset(r.headMorphInfo.aHeadMorphWeights, 0, sizeof r.headMorphInfo.aHeadMorphWeights);
  std::memset(r.headMorphInfo.bEnableHairGeo, 0, sizeof r.headMorphInfo.bEnableHairGeo);
  r.headMorphInfo.nNumHeadMorphWeights = RM_HEAD_MORPH_WEIGHTS;
  r.headMorphInfo.skinToneMod = 1;
  r.nHeadTypeID = -1;
  r.nHairTypeHiDetID = 0;
  r.nHairTextureID = r.nHairColourID = r.nFacialHairStyleID = 1;
  r.iCleatID = 1;
  r.bHandsEnabled = 1;
  r.shirtName[0] = 0;
  RM_setCollarType(&r, 1);
  RM_setPlayerKitType(&r, 0);
  RM_setSockType(&r, 1);
  for (int32_t* a : {&r.nAccsBraceletLColourAndEnable, &r.nAccsBraceletRColourAndEnable,
                     &r.nAccsEarringLColourAndEnable, &r.nAccsEarringRColourAndEnable,
                     &r.nAccsFingertapeLColourAndEnable, &r.nAccsFingertapeRColourAndEnable,
                     &r.nAccsGogglesColourAndEnable, &r.nAccsHeadbandColourAndEnable,
                     &r.nAccsKneesockLColourAndEnable, &r.nAccsKneesockRColourAndEnable,
                     &r.nAccsNecklaceColourAndEnable, &r.nAccsWristtapeLColourAndEnable,
                     &r.nAccsWristtapeRColourAndEnable, &r.nAccsAnklesockColourAndEnable})
    *a = 0;
  // 2.
  RM_vars.kit[0].kitType = 0;
  RM_setFEPlayerKit(0, Settings_GetInt("OPTIONS/MYTEAM"), &RM_vars.kit[0]);
  RM_applyKitNumberFont(&r);
  // 3.
  r.goalkeeper = 0;
  r.bGlovesEnabled = 0;
  r.iRenderingKit = 0;
  r.kitIndex = 0;
  // An identity matrix to start with; each update of the loaded view builds the real one.
  std::memset(&r.transform, 0, sizeof r.transform);
  r.transform.m[0][0] = r.transform.m[1][1] = r.transform.m[2][2] = r.transform.m[3][3] = 1.0f;
  r.position = MathVec3{0.0f, 0.0f, 0.0f};
  r.bOnField = 1;
  r.visible = 1;
  r.verticalScale = 1.0f;
  // 4.
  if (LanguageDb* language = LanguageDb::Instance()) {
    const SystemString name = language->GetString(kShirtNameText);
    const char* text = name.Text();
    size_t n = 0;
    // A null text gives an empty name, and without a language database the name stays empty from
    // step 1.
    for (; text && text[n] && n + 1 < sizeof r.shirtName; ++n) r.shirtName[n] = text[n];
    r.shirtName[n] = 0;
  }
  r.nJerseyNumber = 1;
  r.shirtNumberText[0] = u'1';
  r.shirtNumberText[1] = 0;
  // 5.
  g_fe.savedRecord = r;
  std::memcpy(g_fe.savedKits, RM_vars.kit, sizeof g_fe.savedKits);
}

void RM_initFEPlayer() {
  // Free resets both flags, so the view can be set up again afterwards.
  if (g_fe.finished || g_animationStarted) return;
  // 1, 2.
  const int32_t wide = Settings_GetInt("OPTIONS/WIDESCREEN") != 0 ? 1 : 0;
  g_fe.loaded = g_fe.finished = g_fe.leaving = g_fe.facePending = g_fe.refreshPending = 0;
  g_fe.widescreen = wide;
  if (AsynchLoader* loader = AsynchLoader::Instance(); loader && !g_loaderModeHeld) {
    g_fe.savedLoaderMode = loader->Mode();
    loader->SetMode(kViewLoaderMode);
    g_loaderModeHeld = true;
  }
  // Has to come before any request pool is opened, since it reads only from an idle loader, and
  // step 9 opens a pool only if this read brought the file.
  ReadScene();
  SGR_resetMatrices();
  SGR_setWidescreen(wide != 0);
  SGR_setMorphMode(0);
  // 3.
  void* skeleton = BE_getPreloadedBlock(PRELOAD_SKL_EBO);
  // Without the preloaded skeleton the view still goes on, but with no body, and the pose callback
  // then leaves its buffer alone.
  if (skeleton) {
    Animation::Init(BE_getPreloadedBlock(PRELOAD_AI_EBO), skeleton, BE_getPreloadedBlock(PRELOAD_SKIN_SKL_EBO),
                    kAnimationStructure, nullptr);
    g_animationStarted = true;
    const Animation::AnimationManager* m = Animation::GetAnimationManager();
    DIAG_trace("FE_PLAYER figure=%d flag=%d", Animation::BodiesUseFigure() ? 1 : 0, m && m->HasFlag() ? 1 : 0);
  }
  RM::PlayerJerseyNumberCreator::Create();
  // 4, 5.
  GameFaceTexFE::Create();
  SGR_createTexturePool(0);
  RM_setPoseCallback(RM_poseFEPlayer);
  // The scene's figure is the player figures' sub-module's: it sets the
  // figure up as it loads and poses it from our body as it draws; the
  // face builder finds the figure's model through the hook.
  SGSM_setFirstPassHook(RMPLAYER_init, RMPLAYER_registerModel);
  // 6.
  if (g_animationStarted) MakeBody();
  // 7.
  g_fe.idleTarget = 0;
  NewIdleCountdown(&g_fe);
  g_fe.idleSpeed = 3.0f;
  g_fe.lastTick = -1;
  // 8.
  RM_setupFEPlayerKit();
  // Index 0 of the curve gives kFar too, so the view opens at rest in the full view.
  g_fe.zoom[0] = kFar[0];
  g_fe.zoom[1] = kFar[1];
  // Below the usual range on purpose of no one caller: the first turn wraps it to 355.
  g_fe.angle = -5;
  g_fe.dragStartX = -1;
  g_fe.viewMode = 1;
  g_fe.zoomIndex = 0;
  RM_buildFEZoomCurve(g_fe.zoomCurve);
  // 9.
  // Requests of our own only beside our scene, and never over a pool that
  // holds someone else's.
  if (AsynchLoader* loader = AsynchLoader::Instance())
    if (g_feSceneFile && loader->State() == kLoaderIdle) g_feRequestsHeld = loader->InitRequests(kRequests);
  RMLIGHT_loadLightingFor(kViewStadium, kViewLighting);
  // No pitch here: a match's corner flag 0 would still span the cover map.
  RMCORNER_clearPosition(0);
  // 10.
  if (GameFaceTexFE* faces = GameFaceTexFE::Inst()) faces->RequestAllFiles();
  if (RM::PlayerJerseyNumberCreator* numbers = RM::PlayerJerseyNumberCreator::Inst()) numbers->CreateNumbers(0);
  // 11.
  RequestScene();
}

void RM_updateFEPlayer() {
  RMFEPlayerState& s = g_fe;
  if (s.leaving) return;
  // 1. The loader's batch is served for up to 1/30 s a frame.
  AsynchLoader* loader = AsynchLoader::Instance();
  if (loader && loader->State() == kLoaderBusy) {
    const int32_t start = TIMER_getticks();
    const int32_t budget = TIMER_getfrequency() / 30;
    // Serves at least once a frame, so loading moves on even when the budget comes out as 0.
    do loader->ServiceNow();
    while (loader->State() == kLoaderBusy && TIMER_getticks() - start < budget);
  } else if (!s.finished) {
    // Reached when the loader is not busy, or when there is no loader at all.
    CompleteScene();
  }
  if (!s.loaded) return;
  // 2, 3: the scene's operations wait until it is loaded.
  if (s.facePending) {
    RMPLAYER_applyFigureFace(&RM_vars.player[0], 0);
    if (g_feScene) SGSM_reloadScene(g_feScene, true);
    s.facePending = 0;
  }
  if (s.refreshPending) {
    // Overwrites the live record whole, so a change made only there is lost. The transform goes
    // too, but is rebuilt further down in this same update.
    RM_vars.player[0] = s.savedRecord;
    std::memcpy(RM_vars.kit, s.savedKits, sizeof s.savedKits);
    RM_refreshFEPlayer();
    // Comes after the refresh, which has put the earlier face back on the page; the view is loaded
    // here, so the face is applied at once.
    RM_setFEPlayerFace(&RM_vars.player[0], 0);
    s.refreshPending = 0;
  }
  // 4.
  int box[4];
  RM_getFEPlayerBox(static_cast<int>(SGR_getScreenWidth()), static_cast<int>(SGR_getScreenHeight()), s.widescreen != 0,
                    box);
  // 5.
  const float dt = RM_stepFEIdle(&s, TIMER_getticks(), TIMER_getfrequency());
  // 6. The turn: the pads, then the mouse.
  int pads[kDevices];
  // -1 marks an absent device, which the turn skips; 0 would count as a pad pushed fully to one
  // side.
  for (int d = 0; d < kDevices; ++d) pads[d] = INPUTSYS_getDeviceState(d) ? INPUTSYS_getDeviceFrameByte(d, 2) : -1;
  const int button = INPUTSYS_command(kMouseCommand);
  int mx = 0, my = 0;
  INPUTSYS_getControllerStick(0, &mx, &my);
  RM_turnFEPlayer(&s, pads, mx, my, button, box, static_cast<int>(SGR_getScreenWidth()),
                  static_cast<int>(SGR_getScreenHeight()));
  // Built before the zoom steps, so a change of zoom shows one frame later than a turn.
  RM_buildFEPlayerTransform(s, &RM_vars.player[0].transform);
  // 7.
  RM_stepFEZoom(&s);
  // 8.
  StepBody(s, dt);
  // 9. In the box's own view port, over what the menu drew.
  if (g_feScene) {
    int viewPort[4];
    RM_getFEPlayerViewPort(box, viewPort);
    const int before = SGR_getViewPortIndex();
    // The call takes the size first and the corner second, the reverse of the order in viewPort.
    SGR_setViewPortRect(1, static_cast<float>(viewPort[2]), static_cast<float>(viewPort[3]),
                        static_cast<float>(viewPort[0]), static_cast<float>(viewPort[1]));
    SGR_selectViewPort(1);
    SGR_clearDepth();
    SGR_setPerspective(s.widescreen ? 46.0f * kWideFactor : 46.0f, 15.0f, 1000.0f);
    SGSM_renderScene(g_feScene);
    SGR_selectViewPort(before);
  }
}

void RM_freeFEPlayer() {
  // The face builder is asked too, because an init without a skeleton leaves g_animationStarted
  // false but still has things to give back.
  if (!g_animationStarted && !GameFaceTexFE::Inst()) return;
  // Makes an update return at once while the release is under way.
  g_fe.leaving = 1;
  g_fe.loaded = g_fe.finished = 0;
  // Without a running timer no tick would ever come.
  if (TIMER_getfrequency() > 0) TIMER_wait(kFreeWaitTicks);
  // The body goes before the animation system it was made from. The pose callback is still set at
  // this point, but returns when it finds no body.
  delete g_feBody;
  g_feBody = nullptr;
  AsynchLoader* loader = AsynchLoader::Instance();
  // A batch still running is flushed before its request pool is freed.
  if (loader && g_feRequestsHeld && loader->State() == kLoaderBusy) loader->Flush(nullptr, true);
  if (loader && g_feRequestsHeld) loader->FreeRequests();
  g_feRequestsHeld = false;
  SGR_deleteObjects();
  if (g_feScene) SGSM_purgeScene(g_feScene);
  g_feScene = nullptr;
  if (g_feSceneFile && loader) loader->ReleaseFile(g_feSceneFile);
  g_feSceneFile = nullptr;
  // A view left before its scene completed still gives the table back.
  RM_freeSymbolTable();
  // The figure's model went with the scene.
  RMPLAYER_state().models[0] = nullptr;
  RMLIGHT_freeCoverMap();
  if (g_animationStarted) Animation::Shutdown();
  g_animationStarted = false;
  RM_setPoseCallback(nullptr);
  SGR_freeTexturePool();
  RM::PlayerJerseyNumberCreator::Destroy();
  GameFaceTexFE::Destroy();
  if (g_loaderModeHeld && loader) loader->SetMode(g_fe.savedLoaderMode);
  g_loaderModeHeld = false;
  SGR_setMorphMode(1);
  g_fe.leaving = 0;
}

// Before loading only the wish is kept, not the arguments: the next loaded update applies the face
// of player[0] to figure 0.
void RM_setFEPlayerFace(RMPlayerRecord* record, int figure) {
  if (g_fe.loaded)
    RMPLAYER_applyFigureFace(record, figure);
  else
    g_fe.facePending = 1;
}

void RM_refreshFEPlayer() {
  if (!g_fe.loaded) return;
  GameFaceTexFE* faces = GameFaceTexFE::Inst();
  // The page gets its own image back while the scene is refreshed, and the built face is switched
  // on again at the end.
  if (faces) faces->RestoreTexture();
  // The edited kit's files come in one flush of a pool of our own; a pool
  // someone else holds (or a batch of theirs) is left alone, and the scene
  // then keeps what it has.
  AsynchLoader* loader = AsynchLoader::Instance();
  // InitRequests stands last, so a pool is opened only when the other conditions hold. Files are
  // asked for, flushed and their requests freed before the scene is updated.
  if (g_feScene && loader && loader->State() == kLoaderIdle && loader->InitRequests(kRefreshRequests)) {
    SGSM_refreshScene(g_feScene);
    if (RM::PlayerJerseyNumberCreator* numbers = RM::PlayerJerseyNumberCreator::Inst()) numbers->CreateNumbers(0);
    loader->Flush(nullptr, false);
    loader->FreeRequests();
    SGSM_updateScene(g_feScene);
  }
  RMPLAYER_refreshNameAndNumber(&RM_vars.player[0], 0, -1);
  if (faces) faces->ApplyTexture();
}

// Only sets a flag; the work is done by the next update of a loaded view, so several edits in one
// frame cost one refresh.
void RM_requestFEPlayerRefresh() { g_fe.refreshPending = 1; }
bool RM_isFEPlayerLoaded() { return g_fe.loaded != 0; }
// This and the kit copy below are the live saved copies; what a caller changes there shows after
// RM_requestFEPlayerRefresh.
RMPlayerRecord* RM_getFEPlayerCopy() { return &g_fe.savedRecord; }
KitRecord* RM_getFEKitCopy() { return g_fe.savedKits; }
void RM_setFEViewMode(int mode) { g_fe.viewMode = mode; }

void RM_poseFEPlayer(int, void* poseBuffer, int full) {
  // Without a body (no bank or figure) the buffer keeps what it holds.
  Animation::AnimationManager* m = Animation::GetAnimationManager();
  if (!poseBuffer || !g_feBody || !m || !m->HasFigure()) return;
  auto* record = static_cast<Animation::PoseRecord*>(poseBuffer);
  // The records are reset before the pose is evaluated into them, and stay reset if the body
  // yields no pose.
  m->ResetBoneRecords(record);
  if (Animation::SlotSet* pose = g_feBody->EvaluatePose(full ? 1u : 0u)) {
    Animation::EvaluateSlots(pose, record, full != 0, 0.05f);
    // The slots are given back once their pose has been written out, as each call evaluates a new
    // set.
    Animation::ReleaseSlots(pose);
  }
}
