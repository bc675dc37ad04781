/*
 * Takes the match scene through its life: set up on entering a match, resolved when its file
 * arrives, completed once loading is over, and torn down on leaving. RM_enterBE queues the scene
 * file and starts the other loads, RM_onSceneResolve turns the bytes into a scene,
 * RM_completeSceneLoad finishes it and applies kits and hair, and RM_leaveBE gives everything
 * back. RM_state carries the scene and its file between these steps. A scene that fails to load is
 * reported once and the match goes on without it, so later steps must allow for a null scene.
 */
#include "render/rm/manager.h"

#include <cstdio>
#include <cstring>

#include "match/core/eventbus.h"
#include "os/window.h"
#include "platform/asynchloader.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "render/indicator/indicator.h"
#include "platform/tweaker.h"
#include "render/atmos/flags.h"
#include "render/rm/config.h"
#include "render/rm/safearea.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/playerhair.h"
#include "render/rm/playerkit.h"
#include "render/rm/rmlight.h"
#include "render/rm/rmplayer.h"
#include "render/rm/softshadow.h"
#include "render/rm/particlefx.h"
#include "render/transition/transitions.h"
#include "render/rm/symboltable.h"
#include "render/rm/varblock.h"
#include "render/screenfx/screenfx.h"
#include "render/sgr/debug.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/loader.h"
#include "render/sgr/scene.h"
#include "render/sgr/texpool.h"
#include "shell/db/languagedb.h"
#include "shell/diag.h"
#include "shell/matchstep.h"
#include "frontend/standin_fe.h"
#include "vorn/loader.h"

RenderManagerState RM_state;
// RM_resetState repeats these starting values, so a change here has to be made there too.
RMCameraBlock RM_cameraBlock = {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.45f, 50.0f, 20000.0f};
int32_t RM_indicatorFontIndex = 1;
int32_t RM_framesDrawn = 0;

namespace {

constexpr const char* kDefaultScene = "data/BEscene.cs";
constexpr int kSceneRequestClass = 5;

// The name the setting gives, kept while the scene loads.
char g_sceneName[AsynchLoader::kPathMax];
// Stops a second link of the module, and tells RM_shutdown whether there is anything to report.
bool g_moduleLoaded = false;
int g_gamesEntered = 0;

void IgnoreEvent(int, const void*) {}

// A scene path from the settings stays inside the install folder: no
// absolute path, no ".." component.
bool SafeScenePath(const char* path) {
  if (!path || !path[0] || path[0] == '/' || path[0] == '\\') return false;
  // The length must be below the buffer size, so that ChooseSceneFile copies the name whole with
  // its closing zero.
  if (std::strlen(path) >= sizeof g_sceneName) return false;
  // A colon would allow a drive letter, which makes a path absolute without a leading slash.
  if (std::strchr(path, ':')) return false;
  const char* p = path;
  while (*p) {
    // Goes through the path component by component, with either slash as separator. "data/../x.cs"
    // is refused at its second component, while "a..b" is one component of four characters and
    // passes.
    const size_t n = std::strcspn(p, "/\\");
    if (n == 2 && p[0] == '.' && p[1] == '.') return false;
    p += n;
    if (*p) ++p;
  }
  return true;
}

void ChooseSceneFile() {
  // The default is set first, so a missing or refused setting still leaves a usable name.
  RM_state.sceneFileName = kDefaultScene;
  if (!Settings_HasKey("USER_DEFINED_SCENE")) return;
  const char* name = Settings_GetString("USER_DEFINED_SCENE");
  if (SafeScenePath(name)) {
    std::snprintf(g_sceneName, sizeof g_sceneName, "%s", name);
    RM_state.sceneFileName = g_sceneName;
  } else {
    PRINT_alert("RM: USER_DEFINED_SCENE \"%s\" is refused (a path inside the game's folder is wanted)\n",
                name ? name : "");
  }
  // The pause depends on USER_DEFINED_SCENE being present, not on its path being accepted.
  if (Settings_GetInt("USER_DEFINED_SCENE_PAUSE") == 1) {
    BE_pauseMatch();
    if (Settings_HasKey("USER_DEFINED_SCENE_PAUSE_TIMER"))
      BE_setPausedStepCount(Settings_GetInt("USER_DEFINED_SCENE_PAUSE_TIMER"));
  }
}

// Runs again for each match, so the lookup keeps a toggle from being added twice. The callbacks
// hold on to `value`, which therefore has to outlive the tweaker entry; the callers here pass
// globals.
void AddToggleOnce(const char* path, const char* name, int32_t* value) {
  Tweaker* tweaker = Tweaker::Instance();
  if (!tweaker || tweaker->Find(path, name)) return;
  tweaker->AddToggle(path, name, TweakFunction<int32_t>([value](int32_t& v) { *value = v != 0; }),
                     TweakFunction<int32_t>([value](int32_t& v) { v = *value; }));
}
int32_t g_ballSwap = 0;
int32_t g_progressiveScan = 0;

void TellSceneFailure() {
  // Both a refused request and an empty completion end up here; the flag, cleared in RM_enterBE,
  // keeps it to one report per match.
  if (RM_state.sceneFailureLogged) return;
  RM_state.sceneFailureLogged = 1;
  SGR_log("RM: no scene from %.60s\n", RM_state.sceneFileName);
  PRINT_alert("RM: the scene \"%s\" did not load: the match is drawn without it\n", RM_state.sceneFileName);
}

}  // namespace

// ---- start-up and shutdown ---------------------------------------------------

void RM_stage(const char*) {}

int RM_gamesEntered() { return g_gamesEntered; }

// RM_setupMatchKits clears the whole variable block, so an id stored before that call is lost.
void RM_readProductID() { RM_vars.general.nProductID = Settings_GetInt("PRODUCT_ID"); }

void RM_initRenderer() {
  SGR_init();
  // The module's methods draw only on a display: without one the renderer
  // draws on the null device and a headless run never needs the data set's
  // archive.
  if (SGR_isInitialized() && os::IsVideoUp() && !os::IsHeadless() && !g_moduleLoaded) {
    std::printf("render: screen target open, %.0fx%.0f\n", SGR_getScreenWidth(), SGR_getScreenHeight());
    // A failed load leaves the flag down, so a later call tries again.
    if (SGR_loadRenderMethodModule()) {
      g_moduleLoaded = true;
      const DynamicLoader* module = SGR_getRenderMethodModule();
      std::printf("render: vornrm.o linked, %u objects constructed\n", module ? module->DestructorCount() : 0u);
    }
  }
  RM_setSafeArea();
}

void RM_shutdown() {
  RM_stage("RM_shutdown");
  const bool loaded = g_moduleLoaded;
  g_moduleLoaded = false;
  // The count is taken before SGR_shutdown so that it does not depend on what the shutdown leaves
  // in the state.
  const int presented = SGR_state().framesPresented;
  SGR_shutdown();
  if (loaded) {
    std::printf("render: %d match frames drawn, %d frames presented\n", RM_framesDrawn, presented);
    // Asked after the shutdown, to show whether the renderer let go of its module.
    std::printf("render: renderer shut down, %s\n",
                DynamicLoader::FirstLoaded() ? "objects still linked" : "no object linked");
  }
}

// ---- the match scene -----------------------------------------------------------

void RM_enterBE() {
  // Cleared before the file is asked for: a leftover scene pointer would make RM_onSceneResolve
  // take the first arrival for a repeat and release it.
  RM_state.scene = nullptr;
  RM_state.sceneFile = nullptr;
  RM_state.sceneFailureLogged = 0;
  ++g_gamesEntered;
  // 1.
  EVENT_subscribe(165, 0, IgnoreEvent);
  EVENT_subscribe(175, 0, RM_onMenuEvent);
  EVENT_subscribe(176, 0, RM_onMenuEvent);
  // 2, 3.
  SGR_createTexturePool(1);
  // Built before the scene is requested and kept until RM_completeSceneLoad or RM_leaveBE, so it
  // exists while loadScene resolves names.
  RM_buildSymbolTable();
  // 4.
  ChooseSceneFile();
  // 5, 6.
  Settings_BindInt("PITCH_SHADOW_CAPTURE", &RM_state.pitchShadowCapture);
  Settings_BindInt("BLUESCREEN_MODE", &RM_state.blueScreenMode);
  RM_bindRenderSwitches();
  RM_bindSceneUpdateSettings();
  // 7, 8.
  RMFLAG_loadPlacements();
  RMSCREENFX_loadSettings();
  RM_stage("RM_enterBE: safe area");
  RM_setSafeArea();
  // 9, 10.
  RMPLAYER_setup();
  RMFLAG_setup();
  AsynchLoader* loader = AsynchLoader::Instance();
  // A return of 0 counts as a refused request. The rest of the set-up runs all the same, since
  // lighting, players and effects have loads of their own.
  if (!loader || loader->LoadFile("SGSM::sys", RM_state.sceneFileName, kSceneRequestClass, 0, RM_onSceneResolve, 0,
                                  false) == 0)
    TellSceneFailure();
  // 11-13.
  RMLIGHT_loadLighting();
  RMPLAYER_enter();
  RM_stage("RM_enterBE: effects");
  RMPARTICLEFX_load();
  RMTransitions_load();
  RMSOFTSHADOW_load();
  // 14.
  RMINDICATOR_requestLayouts();
}

void RM_onSceneResolve(void* data, uint32_t bytes, int32_t, uintptr_t) {
  if (!data) return;  // told at the load's completion
  if (RM_state.scene) {
    // A second arrival (the file was asked for twice) changes nothing.
    if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(data);
    return;
  }
  RM_stage("    RM: Resolving Scene");
  SGSMScene* scene = loadScene(data, bytes, RM::SceneLoadHelper::NameToPointerResolver);
  if (!scene) {
    // Without a scene nothing would hold this file any more, so it goes back at once; the null
    // scene is then reported in RM_completeSceneLoad.
    if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(data);
    return;
  }
  RM_state.scene = scene;
  // From here the file belongs to the scene and is kept until RM_leaveBE has purged it.
  RM_state.sceneFile = data;
  RM_stage("    RM: Scene Resolved");
  RMPLAYER_queryHeadAssets(scene);
  RM_stage("    RM: Player Asset Query Done");
  SGSM_requestScene(scene);
  RM_stage("    RM: Scene file request Done");
}

void RM_completeSceneLoad() {
  // 1.
  if (RM_state.scene)
    SGSM_finishScene(RM_state.scene);
  else
    TellSceneFailure();
  // Every file has come: each figure's kit page over its bodies.
  if (RM_state.scene) {
    // Has to follow SGSM_finishScene above, and is skipped when there is no scene to dress.
    RMPLAYER_applyKits(RMPLAYER_getModels());
    RMPLAYER_applyHairs(RMPLAYER_getModels());
  }
  // 2.
  RM_freeSymbolTable();
  RM_stage("RM_completeSceneLoad: table freed");
  DEBUGCAM_readSettings();
  RM_stage("RM_completeSceneLoad: debug camera");
  // 3.
  LanguageDb* language = LanguageDb::Instance();
  // Japanese and Korean take font 0; other languages, or no language database, take font 1.
  RM_indicatorFontIndex = language && (language->IsLanguage("jpn") || language->IsLanguage("kor")) ? 0 : 1;
  // 4.
  AddToggleOnce("Rendering/Ball", "Swap", &g_ballSwap);
  // 5.
  RM_state.appearanceRefresh = 1;
  RMTransitions_clearPending();
  SGR_selectViewPort(0);
  SGR_resetViewPortRect();
  // 6.
  if (RM_state.blueScreenMode == 1) {
    // Switches all passes off, then passes 0 and 9 back on. With the sky off as well, the blue
    // clear colour shows wherever nothing is drawn.
    for (int g = 0; g < SGR_PASSCOUNT; ++g) SGR_setPassEnabled(g, 0);
    SGR_setPassEnabled(0, 1);
    SGR_setPassEnabled(9, 1);
    RM_vars.stadium.nSkyEnable = 0;
    RM_vars.net[WV_TEAM_HOME].nLightType = -1;
    RM_vars.net[WV_TEAM_AWAY].nLightType = -1;
    SGR_setClearColour(0.0f, 0.0f, 1.0f);
  }
  // 7.
  AddToggleOnce("Rendering/video Mode", "Prog Scan", &g_progressiveScan);
}

// The frame is ended before anything is released. Effects and renderer objects go next, then the
// scene, and the texture pool, which was created ahead of the players, goes after them.
void RM_leaveBE() {
  // 1.
  SGR_endFrame();
  // 2.
  RMTransitions_leave();
  RMPARTICLEFX_purge();
  SGR_flushShapeTextures();
  SGR_deleteObjects();
  // 3.
  SGSM_purgeScene(RM_state.scene);
  // The scene was made from these bytes, so the file is released after the purge and not before.
  // It is null when the scene never resolved.
  if (RM_state.sceneFile)
    if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(RM_state.sceneFile);
  RM_state.scene = nullptr;
  RM_state.sceneFile = nullptr;
  // A match left before its scene completed still gives the table back.
  RM_freeSymbolTable();
  // 4.
  RMLIGHT_freeCoverMap();
  RM_stage("RM_leaveBE: lighting released");
  // 5, 6.
  RM_clearConfigReloadCallbacks();
  RMPLAYER_leave();
  SGR_freeTexturePool();
}

// ---- flags -----------------------------------------------------------------------

void RM_setMenuActive() { RM_state.menuActive = 1; }
void RM_clearMenuActive() { RM_state.menuActive = 0; }
void RM_setInMatch(uint8_t flag) { RM_state.inMatch = flag; }
void RM_requestAppearanceRefresh() { RM_state.appearanceRefresh = 1; }

void RM_onMenuEvent(int id, const void*) {
  if (id == 175) {
    // Opening the menu counts on slow machines alone, while event 176 clears the flag on any
    // machine, so it cannot stay set after that event.
    if (gIsSlowMachine()) RM_state.menuActive = 1;
  } else if (id == 176) {
    RM_state.menuActive = 0;
  }
}

void RM_resetState() {
  // Drops the scene and file pointers without releasing them, so a loaded match has to go through
  // RM_leaveBE first. The counts of games and frames and the module flag are kept.
  RM_state = RenderManagerState{};
  RM_cameraBlock = RMCameraBlock{{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.45f, 50.0f, 20000.0f};
  RM_indicatorFontIndex = 1;
}
