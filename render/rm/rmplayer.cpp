/*
 * Keeps the 25 figures of the pitch posed, lit, shadowed and dressed from the match's state.
 * RMPLAYER_setup registers the hooks and works out the throttle's constants; the scene's first
 * pass then ties each object to a record, and RMPLAYER_init finds its detail levels and puts on
 * its kit, face and hair. RMPLAYER_beginFrame must run before the frame's RMPLAYER_render calls,
 * since they project with its matrix and count against its throttle counters. Everything shared
 * between calls sits in g_state, while the results for a figure go into its record in
 * RM_vars.player.
 */
#include "render/rm/rmplayer.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/vornanim/manager/manager.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/rules/officials.h"
#include "net/online.h"
#include "platform/settings.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_replaypose.h"
#include "presentation/standin_replaystate.h"
#include "render/rm/config.h"
#include "render/face/gameface.h"
#include "render/face/gamefacefe.h"
#include "render/rm/jerseynumbers.h"
#include "render/rm/playerhair.h"
#include "render/rm/playerkit.h"
#include "render/rm/playernames.h"
#include "render/rm/dirt.h"
#include "render/rm/worldview.h"
#include "render/rm/softshadow.h"
#include "render/sgr/frame.h"
#include "render/sgr/lighting.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "render/sgr/scene.h"
#include "render/rm/rmlight.h"
#include "shell/feloop.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/model.h"
#include "vorn/gfx/primstate.h"

namespace {

// The model pointers in here are borrowed from the scene, so RMPLAYER_leave has to clear them
// before they can dangle.
RMPlayerState g_state;

constexpr int kInPlay = GAMESTATE_INPLAY;
constexpr int kOverrideOffEvent = 88;
constexpr int kOverrideOnEvent = 166;
// Both indices are below 26, so the foot points can be read from a short pose as well as from a
// full one of 51 bones.
constexpr int kFootBones[2] = {21, 25};
constexpr int kShadowLevelGroup = 2;  // the hard shadow bodies' level group in the scene
constexpr int kAlphaGreater = 5;  // the alpha test's comparison: greater
constexpr int kDecalAlphaReference = RMPLAYER_DECAL_ALPHA;

// The nine level pairs in the override's order.
RMLodRange* Pair(int k) {
  // Index 0..3 gives the body pairs, 4..6 the head pairs and 7..8 the shadow pairs. The result
  // points at the live values in RM_vars, so a write through it changes what later level look-ups
  // use. The index is not checked.
  RMAllPlayersVars& a = RM_vars.allplayers;
  RMLodRange* const pairs[RMPLAYER_LOD_PAIRS] = {&a.high,     &a.medium,     &a.low,     &a.superLow,  &a.headHigh,
                                                 &a.headMedium, &a.headLow, &a.shadowHigh, &a.shadowLow};
  return pairs[k];
}

// The close-up camera's pairs: everyone at the high body and head.
constexpr RMLodRange kOverridePairs[RMPLAYER_LOD_PAIRS] = {
    {-1.0f, 0.002f}, {0.0025f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f},    {-1.0f, 0.002f},
    {0.0025f, 0.0f}, {0.0f, 0.0f},    {-1.0f, 0.002f}, {0.0025f, 0.0f}};

// The 18 level settings: NEAR then FAR of each pair, in the pairs' order.
struct LevelKey {
  // `pair` is the index that Pair() takes, so the link to a range comes from this number and not
  // from the row's place in the table.
  const char* nearKey;
  const char* farKey;
  int pair;
};
constexpr LevelKey kLevelKeys[] = {
    {"RMCONFIG_DATA/PLAYER_LOD_HIGH_NEAR", "RMCONFIG_DATA/PLAYER_LOD_HIGH_FAR", 0},
    {"RMCONFIG_DATA/PLAYER_LOD_MED_NEAR", "RMCONFIG_DATA/PLAYER_LOD_MED_FAR", 1},
    {"RMCONFIG_DATA/PLAYER_LOD_LOW_NEAR", "RMCONFIG_DATA/PLAYER_LOD_LOW_FAR", 2},
    {"RMCONFIG_DATA/PLAYER_LOD_SLOW_NEAR", "RMCONFIG_DATA/PLAYER_LOD_SLOW_FAR", 3},
    {"RMCONFIG_DATA/PLAYERHEAD_LOD_HIGH_NEAR", "RMCONFIG_DATA/PLAYERHEAD_LOD_HIGH_FAR", 4},
    {"RMCONFIG_DATA/PLAYERHEAD_LOD_MED_NEAR", "RMCONFIG_DATA/PLAYERHEAD_LOD_MED_FAR", 5},
    {"RMCONFIG_DATA/PLAYERHEAD_LOD_LOW_NEAR", "RMCONFIG_DATA/PLAYERHEAD_LOD_LOW_FAR", 6},
    {"RMCONFIG_DATA/PLAYERSHADOW_LOD_HIGH_NEAR", "RMCONFIG_DATA/PLAYERSHADOW_LOD_HIGH_FAR", 7},
    {"RMCONFIG_DATA/PLAYERSHADOW_LOD_LOW_NEAR", "RMCONFIG_DATA/PLAYERSHADOW_LOD_LOW_FAR", 8},
};

// Model names that carry the whole skeleton (face and hands).
constexpr const char* kFullSkeletonModels[] = {"Player____model60", "Player__HiBody4", "PlayerFE"};

// The two handlers fit the event bus's signature and ignore both the event number and its payload.
void OverrideOn(int, const void*) { RMPLAYER_setLodOverride(1); }
void OverrideOff(int, const void*) { RMPLAYER_setLodOverride(0); }

// The body behind figure i in the match: a player's figure keeps its fixed
// record (home 0..10, away 11..21) and follows its player's place in the
// line-up (the scene update's index in team), then the referee and the two
// linesmen.
PlayerBody* BodyOf(int figure) {
  if (figure < 2 * TEAM_PLAYERS) {
    // The division picks the side: figure 14 gives 14 / 11 = 1, the away team.
    const MatchTeam& team = AI_teams[figure / TEAM_PLAYERS];
    const int n = RM_vars.player[figure].indexInTeam;
    // A figure without a valid place in the line-up has no body. MatchSpeed then reads 0 for it,
    // and RM_poseFigure hands the null on to the replay pose.
    if (n < 0 || n >= TEAM_PLAYERS) return nullptr;
    const MatchPlayer* p = n < team.playerCount ? team.players[n] : nullptr;
    return p ? p->body : nullptr;
  }
  if (figure == 22) return REFEREE_getBody();
  // Figures 23 and 24 become records 0 and 1. A larger index is not caught here; RM_poseFigure
  // checks the range before it asks.
  return LINESMAN_records[figure - 23].body;
}

// The playback state's entity of figure i: it lists the linesmen (22, 23)
// before the referee (24), the figures the referee first.
int EntityOf(int figure) {
  if (figure < 22) return figure;
  return figure == 22 ? REPLAY_REFEREE : REPLAY_LINESMAN0 + figure - 23;
}

float MatchSpeed(int figure) {
  // Being above the threshold of 4, this makes an official count as running, so one near the ball
  // on screen is posed every frame.
  if (figure >= 22) return 5.0f;  // officials: the threshold + 1
  const PlayerBody* body = BodyOf(figure);
  const Animation::Bank::CrossFadeController* root = body ? body->Root() : nullptr;
  return root ? root->GetSpeed() : 0.0f;
}

// Maps a world point to virtual screen pixels with y growing downwards, using the matrix and half
// sizes that RMPLAYER_beginFrame stored. With a half width of 640, a clip x / w of 0.5 lands at
// (0.5 + 1) * 640 = 960. z is passed on without the division by w.
void Project(const MathVec3& p, MathVec4* out) {
  MathVec4 h;
  MATH_vec3transformh(&p, &g_state.viewProjection, &h);
  // A zero w is replaced by 1 to keep the division defined.
  const float w = h.w != 0.0f ? h.w : 1.0f;
  out->x = (h.x / w + 1.0f) * g_state.halfWidth;
  out->y = (1.0f - h.y / w) * g_state.halfHeight;
  out->z = h.z;
  out->w = 1.0f;
}

// The name the model carries in its name table ("ModelName::NAME" holds
// it), checked against the whole-skeleton names.
bool HasFullSkeleton(const SGRModel* instance) {
  const VORN::Model* model = instance ? instance->model : nullptr;
  if (!model || !model->names) return false;
  const VORN::ModelName* names = model->names.get();
  for (uint32_t n = 0; n < model->nameCount; ++n) {
    const char* name = names[n].name.get();
    if (!name) continue;
    // A substring match is enough, so text around the model's name in the entry does no harm, and
    // one matching entry settles it.
    for (const char* full : kFullSkeletonModels)
      if (std::strstr(name, full)) return true;
  }
  // No match, like no model or no name table, means the caller gives the model the 26 bones of the
  // body.
  return false;
}

// Round half to even, as the processor's default rounding does.
int NearestEven(float v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

float (*RMPLAYER_figureSpeed)(int figure) = MatchSpeed;

RMPlayerState& RMPLAYER_state() { return g_state; }

void RMPLAYER_reset() {
  g_state = RMPlayerState{};
  RMPLAYER_resetKits();
  RMPLAYER_resetHair();
  // The struct's zeroes would equal a camera at style 0 and shot 0; with -1 such a camera still
  // counts as a change at the first lighting call.
  g_state.cameraStyle = -1;
  g_state.cameraShot = -1;
}

// ---- the render manager's calls ---------------------------------------------

void RMPLAYER_setup() {
  // 1.
  RM_addConfigReloadCallback(RMSOFTSHADOW_applyConfig);
  RMSOFTSHADOW_applyConfig();
  // 2.
  if (SettingsStore* settings = SettingsStore::Instance()) {
    for (const LevelKey& k : kLevelKeys) {
      // The store gets the addresses of the live range fields, which works because RM_vars
      // outlives any match.
      settings->BindFloat(k.nearKey, &Pair(k.pair)->fNear);
      settings->BindFloat(k.farKey, &Pair(k.pair)->fFar);
    }
  }
  // 3.
  const float width = SGR_getScreenWidth(), height = SGR_getScreenHeight();
  // The radius grows with the screen: 250 at a width of 640, 500 at 1280. The margins below are a
  // tenth of each side, so 128 at the left and right of a 1280 wide screen.
  g_state.nearRadius = width * 0.0015625f * 250.0f;
  g_state.marginX = width * 0.1f;
  g_state.marginY = height * 0.1f;
  g_state.speedThreshold = 4.0f;
  g_state.candidates = g_state.candidatesLast = g_state.skipped = 0;
  // 4.
  g_state.alwaysPose = ONLINE_isConnected() ? 1 : 0;
  // 5.
  EVENT_subscribe(kOverrideOffEvent, 0, OverrideOff);
  EVENT_subscribe(kOverrideOnEvent, 0, OverrideOn);
  // The scene's first pass hands each figure object over as it makes it.
  SGSM_setFirstPassHook(RMPLAYER_init, RMPLAYER_registerModel);
}

void RMPLAYER_enter() {
  RM::PlayerJerseyNumberCreator::Create();
  if (RM::PlayerJerseyNumberCreator* numbers = RM::PlayerJerseyNumberCreator::Inst()) numbers->CreateAllNumbers();
  GAMEFACE_buildAll(RM_vars.player, true);
}

void RMPLAYER_applyFigureFace(RMPlayerRecord* record, int figure) {
  if (!record || figure < 0 || figure >= RMPLAYER_FIGURES) return;
  // The model comes from the registered table and not from a parameter, so RMPLAYER_registerModel
  // must have run for this figure before RMPLAYER_init calls here.
  SGRObject* model = g_state.models[figure];
  if (FE_isRunning()) {
    if (GameFaceTexFE* faces = GameFaceTexFE::Inst()) faces->Build(model, record);
    return;
  }
  GAMEFACE_install(model, record, figure);
}

void RMPLAYER_leave() {
  RM::PlayerJerseyNumberCreator::Destroy();
  // The scene's objects and pages go with it: a figure must not keep a
  // freed model or page.
  for (SGRObject*& m : g_state.models) m = nullptr;
  RMPLAYER_forgetNameTextures();
  // The cache is keyed by record address, and the records stay at the same addresses for the next
  // match. Entries left in place would be found again and light the new figures with old values.
  g_state.lightCount = 0;
  GAMEFACE_freeImages();
  GAMEFACE_destroySet();
}

void RMPLAYER_beginFrame() {
  // 1.
  REPLAY_setPoseParameter(AI_getGameState() == kInPlay && !REPLAY_isPlaying() ? 0.02f : 0.0f);
  // 2.
  g_state.halfWidth = SGR_getScreenWidth() * 0.5f;
  g_state.halfHeight = SGR_getScreenHeight() * 0.5f;
  VORN::Matrix44 view, projection;
  SGR_getViewMatrix(&view);
  SGR_getProjectionMatrix(&projection);
  MathMat4 v, p;
  // The renderer and the maths library have separate matrix types, so the bytes are copied across;
  // this relies on both having the same size and element order.
  std::memcpy(&v, &view, sizeof v);
  std::memcpy(&p, &projection, sizeof p);
  // View comes first because points are row vectors multiplied from the left, which is also why
  // the ball's place is read from row 3 of its transform.
  MATH_mat4mul(&v, &p, &g_state.viewProjection);
  // 3.
  const MathMat4& ball = RM_vars.ball.transform;
  Project(MathVec3{ball.m[3][0], ball.m[3][1], ball.m[3][2]}, &g_state.ballScreen);
  // 4.
  g_state.candidatesLast = g_state.candidates;
  // Cleared after its value has moved to candidatesLast, which RMPLAYER_shouldPose halves to get
  // this frame's quota of skips.
  g_state.candidates = 0;
  g_state.skipped = 0;
}

void RMPLAYER_queryHeadAssets(SGSMScene* scene) {
  for (RMPlayerRecord& r : RM_vars.player) {
    if (r.gameFace) continue;
    SGSMArgumentList list{{&r.nHeadTypeID, &r.nHairTypeHiDetID, &RM_vars.allplayers.nHighLOD}, 3};
    // A record that asks for the generic head, or a missing scene, is settled without a file
    // query. The ids are overwritten in the record itself, so a later call asks about the generic
    // head; if that has no file either, the same values are written again.
    if (r.forceGeneric || !scene || !SGSM_fileExistsForArguments(scene, &list)) {
      r.nHeadTypeID = r.genericHead[0];
      r.nHairTypeHiDetID = r.genericHead[1];
      r.nHairTypeID = r.genericHead[2];
      r.nHairTextureID = r.genericHead[3];
      r.nHairColourID = r.genericHead[4];
      r.nFacialHairStyleID = r.genericHead[5];
    }
  }
}

// ---- the scene's calls ---------------------------------------------------------

int RMPLAYER_figureOf(const void* record) {
  const auto* r = static_cast<const RMPlayerRecord*>(record);
  const RMPlayerRecord* first = RM_vars.player;
  // An address past the last figure or before the first gives -1, which the scene's callbacks use
  // to ignore foreign arguments. An address inside the array is taken to be the start of a record.
  if (r < first || r >= first + RMPLAYER_FIGURES) return -1;
  return static_cast<int>(r - first);
}

void RMPLAYER_registerModel(SGRObject* object, void* record) {
  const int i = RMPLAYER_figureOf(record);
  if (i >= 0) g_state.models[i] = object;
}

void RMPLAYER_allowDecalsClear(SGRObject* object) {
  if (!object) return;
  constexpr char kDecalStates[] = "GeoPrimState::decal_";
  for (int m = 0; m < object->modelCount; ++m) {
    VORN::Model* model = object->models[m] ? object->models[m]->model : nullptr;
    if (!model || !model->names.get()) continue;
    // Names sharing the prefix are walked as one run, from the first match up to this end pointer.
    VORN::ModelName* end = model->FindEndOfPrefix(kDecalStates);
    for (VORN::ModelName* e = model->FindFirstWithPrefix(kDecalStates); e && e < end; ++e) {
      // The entry's data is untyped, so its element size is compared before the cast; an entry of
      // another size is left alone.
      if (e->elementSize != sizeof(VORN::GeoPrimState)) continue;
      auto* states = static_cast<VORN::GeoPrimState*>(e->data.get());
      for (uint32_t i = 0; states && i < e->count; ++i) {
        // Blended over the kit, so a far plate's smaller mip-maps fade
        // instead of filling it; the test keeps clear texels out of the
        // depth buffer.
        states[i].SetTransparencyMethod(1);
        states[i].SetAlphaBlendMode(VORN::ABM_BLEND);
        states[i].SetAlphaTestEnable(true);
        // Greater than is strict: with the reference of 16, a texel of alpha 16 is dropped and one
        // of 17 is drawn.
        states[i].SetAlphaTestMethod(kAlphaGreater);
        states[i].SetAlphaCompareValue(kDecalAlphaReference);
      }
    }
  }
}

void RMPLAYER_init(SGRObject* object, void* argument) {
  const int i = RMPLAYER_figureOf(argument);
  if (!object || i < 0) return;
  auto* record = static_cast<RMPlayerRecord*>(argument);
  // 1.
  for (int m = 0; m < object->modelCount; ++m) {
    SGRModel* instance = object->models[m];
    const int bones = HasFullSkeleton(instance) ? RM_POSE_BONES : BODY_BONES;
    instance->skinned = bones;
    instance->boneCount = bones;
  }
  // 2.
  if (Settings_HasKey("PLAYER_MIPMAP_BIAS")) {
    // Read only when the key exists, so without it the models keep the bias they were loaded with.
    const float bias = SettingsStore::Instance()->GetFloat("PLAYER_MIPMAP_BIAS");
    for (int m = 0; m < object->modelCount; ++m) SGR_setModelMipmapBias(object->models[m], bias);
  }
  // 3.
  if (!FE_isRunning()) {
    // The slot number is kept because the override rewrites the ranges later, and the slot still
    // names the level then. The front end skips this, so code using these slots also tests
    // FE_isRunning.
    for (int k = 0; k < RMPLAYER_BODY_LEVELS; ++k)
      g_state.bodyLevels[i][k] = SGR_findLevel(object, Pair(k)->fNear, Pair(k)->fFar, 0);
    // Head pairs start at index 4 of the pair order, and the last argument selects level group 1.
    for (int k = 0; k < RMPLAYER_HEAD_LEVELS; ++k)
      g_state.headLevels[i][k] = SGR_findLevel(object, Pair(4 + k)->fNear, Pair(4 + k)->fFar, 1);
  }
  // 4.
  RMPLAYER_clearDirtState(record->dirt);
  // The record's dirt was cleared just before, so the new object and its record start in
  // agreement.
  RMPLAYER_applyDirtState(object, record->dirt);
  // 5.
  RMPLAYER_applyFigureFace(record, i);
  // The kit the figure's record names, over the bodies' own plain kit;
  // its name and numbers (painted again once every file has come).
  RMPLAYER_applyKit(object, *record, i);
  // The pages are created before the name and number are painted on them.
  RMPLAYER_createNameTextures(object, record);
  RMPLAYER_drawNameAndNumber(object, record, i, -1);
  RMPLAYER_allowDecalsClear(object);
  RMPLAYER_applyHair(object, *record, i);
}

// Decides from the figure's screen place, which RMPLAYER_render must have projected just before.
// It counts the candidate itself but leaves `skipped` to the caller, which has to raise it after a
// false answer or the quota would not move.
bool RMPLAYER_shouldPose(RMPlayerRecord* record, int figure, int bodyLevel) {
  // 1, 2.
  if (g_state.alwaysPose || FE_isRunning()) return true;
  // Slot 3 is the super-low body level; a figure at any other level is posed without being
  // counted.
  if (bodyLevel != g_state.bodyLevels[figure][3]) return true;
  // 3, 4.
  const float speed = RMPLAYER_figureSpeed(figure);
  const MathVec4& s = g_state.screen[figure];
  const MathVec4& b = g_state.ballScreen;
  const float dx = s.x - b.x, dy = s.y - b.y;
  // Both tests use virtual screen units. On a 1280 wide screen the figure must be within 500 of
  // the ball and have an x from 128 to 1152.
  const bool nearBall = std::sqrt(dx * dx + dy * dy) <= g_state.nearRadius && s.x >= g_state.marginX &&
                        s.x <= 2.0f * g_state.halfWidth - g_state.marginX && s.y >= g_state.marginY &&
                        s.y <= 2.0f * g_state.halfHeight - g_state.marginY;
  if (nearBall && speed > g_state.speedThreshold) return true;
  // 5.
  ++g_state.candidates;
  // Not posed last frame, or not visible then, so it must not wait a second time. It has already
  // been counted as a candidate, which feeds the next frame's quota.
  if (record->fullUpdate == 0) return true;
  // With 7 candidates last frame the quota is 3.5, rounded to 4: those posed last frame are
  // skipped until 4 skips are reached, then the rest are posed. With 5 it is 2.5, rounded to 2.
  // With none last frame the quota is 0 and nobody is skipped.
  return g_state.skipped >= NearestEven(static_cast<float>(g_state.candidatesLast) * 0.5f);
}

void RMPLAYER_render(SGRObject* object, void* argument) {
  const int i = RMPLAYER_figureOf(argument);
  if (!object || i < 0) return;
  auto* record = static_cast<RMPlayerRecord*>(argument);
  // 1.
  if (!SGR_isObjectVisible(object)) {
    record->visible = 0;
    // Cleared so that a figure coming back into view is posed at once instead of appearing in an
    // old pose.
    record->fullUpdate = 0;
    return;
  }
  // 2, 3.
  SGR_countDrawnFigure();
  const int body = SGR_getSelectedLevel(object, 0), head = SGR_getSelectedLevel(object, 1);
  // A high level of either the body or the head asks for the whole skeleton, as a close head needs
  // its face bones even on a lesser body.
  const int bones = body == g_state.bodyLevels[i][0] || head == g_state.headLevels[i][0] || FE_isRunning()
                        ? RM_POSE_BONES
                        : BODY_BONES;
  record->visible = 1;
  // A new goalkeeper or a kit change since the last frame (rare: a compare
  // of three words otherwise).
  RMPLAYER_refreshKit(object, *record, i);
  RMPLAYER_refreshHair(object, *record, i);
  // 4.
  for (int k = 0; k < RM_SHADOWS; ++k)
    if (record->bDrawShadow[k]) RM_computeShadowMatrix(k, record->position, &record->shadowTransform[k]);
  // 5.
  Project(record->position, &g_state.screen[i]);
  // 6.
  if (RMPLAYER_shouldPose(record, i, body)) {
    record->fullUpdate = 1;
    // While the ball is in play and no presentation runs, even a close figure gets just the 26
    // body bones.
    const bool full = bones == RM_POSE_BONES && (AI_getGameState() != kInPlay || PRES_isRunning());
    void* buffer = Animation::GetPoseBuffer();
    // Without a buffer the record keeps the matrices of its last pose.
    if (buffer) {
      RM_poseFigure(i, buffer, full ? 1 : 0);
      const auto* records = static_cast<const Animation::PoseRecord*>(buffer);
      const int posed = full ? RM_POSE_BONES : BODY_BONES;
      float* out = &record->pose[0].m[0][0];
      if (const Animation::AnimationManager* m = Animation::GetAnimationManager(); m && m->HasFigure())
        m->ComputeBoneMatrices(records, out, posed, RM_POSE_BONES);
      else
        Animation::ComputeBoneMatrices(nullptr, nullptr, records->bones, out, posed, posed);
    }
  } else {
    // The record's pose is left as it was, so the figure is drawn with its earlier matrices. The
    // zero in fullUpdate makes the next frame pose it if it is still a candidate.
    ++g_state.skipped;
    record->fullUpdate = 0;
  }
  // 7.
  if (PRES_isFigureScalingOn()) record->transform.m[1][1] *= record->verticalScale;
  // Our poses are in the figure's own frame (its transform turns, scales and
  // places it), so a shadow body is first turned and scaled as the figure
  // is, then flattened from its place.
  for (int k = 0; k < RM_SHADOWS; ++k)
    if (record->bDrawShadow[k]) RMPLAYER_orientShadow(record->transform, &record->shadowTransform[k]);
  // 8.
  if (RMSOFTSHADOW_getFootShadowSwitch()) {
    // The manager's matrices carry the skeleton's inverse binds: a foot's
    // joint is its bind place carried by the matrix (column 3 alone is
    // where the model's origin goes). The plain matrices carry none.
    const Animation::AnimationManager* m = Animation::GetAnimationManager();
    // Zero is the right bind place for plain matrices: the foot point is then the bone's own
    // translation.
    MathVec3 binds[2] = {};
    if (m && m->HasFigure()) {
      // The bind places depend on the rest pose alone, so they are worked out again only when the
      // manager returns a rest pose at another address.
      if (!g_state.footBindsFrom || g_state.footBindsFrom != m->Rest()) {
        RMPLAYER_footBindPlaces(m->Rest(), g_state.footBinds);
        g_state.footBindsFrom = m->Rest();
      }
      binds[0] = g_state.footBinds[0];
      binds[1] = g_state.footBinds[1];
    }
    for (int f = 0; f < 2; ++f)
      record->footPoints[f] = RMPLAYER_footPoint(record->pose[kFootBones[f]], binds[f], record->transform);
  }
  // 9.
  RMPLAYER_applyCachedLighting(object, record, record->position, RMLIGHT_getIrradianceScale());
  // The scene has shadow bodies for the first light only (it links too few
  // models for one a light and figure): the other lights in use draw the
  // same bodies again with their own matrices and colours, now, after the
  // pose the bodies are skinned by.
  for (int k = 1; k < RM_SHADOWS; ++k)
    if (record->bDrawShadow[k])
      SGR_drawLevelGroupWith(object, kShadowLevelGroup, &record->shadowTransform[k].m[0][0],
                             RM_vars.lighting.shadowColour[k]);
}

// ---- the steps -------------------------------------------------------------------

void RMPLAYER_footBindPlaces(const Animation::RestBone* rest, MathVec3 out[2]) {
  Animation::BoneRecord records[Animation::kBodyBoneCount] = {};
  for (int b = 0; b < Animation::kBodyBoneCount; ++b) {
    for (int k = 0; k < 4; ++k) {
      records[b].rotation[k] = rest[b].rotation[k];
      records[b].translation[k] = rest[b].translation[k];
      // The rest bones supply rotation and translation; unit scale keeps the chain from shrinking
      // or stretching the places.
      records[b].scale[k] = 1.0f;
    }
  }
  const float origin[3] = {0, 0, 0};
  for (int f = 0; f < 2; ++f) {
    float p[3];
    // Walks from the foot bone up its parents with a zero origin, so the result is in model space
    // and free of any figure's placement.
    Animation::BoneWorldTransform(records, kFootBones[f], origin, origin, p, nullptr);
    out[f] = MathVec3{p[0], p[1], p[2]};
  }
}

MathVec3 RMPLAYER_footPoint(const MathMat4& bone, const MathVec3& bind, const MathMat4& transform) {
  // The pose is transposed: rows act on column vectors, column 3 the
  // translation.
  const float b[3] = {bind.x, bind.y, bind.z};
  float joint[3];
  // With an unturned bone whose column 3 is (1, 0, 2) and a bind of (0, 0.5, 0), the joint is (1,
  // 0.5, 2).
  for (int i = 0; i < 3; ++i) joint[i] = bone.m[i][0] * b[0] + bone.m[i][1] * b[1] + bone.m[i][2] * b[2] + bone.m[i][3];
  // w is 1 so that the transform's translation is applied as well as its turn.
  const MathVec4 t{joint[0], joint[1], joint[2], 1.0f};
  MathVec4 w;
  MATH_vec4transform(&t, &transform, &w);
  return MathVec3{w.x, w.y, w.z};
}

void RM_poseFigure(int figure, void* poseBuffer, int full) {
  // Guards the record and line-up look-ups below; the pose buffer is left untouched for an index
  // out of range.
  if (figure < 0 || figure >= RMPLAYER_FIGURES) return;
  // 1, 2.
  if (g_state.poseCallback)
    g_state.poseCallback(figure, poseBuffer, full);
  else
    REPLAY_poseEntity(EntityOf(figure), poseBuffer, BodyOf(figure), full);
  // 3.
  if (!PRES_isRunning()) {
    RMPlayerRecord& r = RM_vars.player[figure];
    r.bRedCardLeft = r.bRedCardRight = r.bYellowCardLeft = r.bYellowCardRight = 0;
  }
}

// A null callback returns posing to the match bodies; RMPLAYER_reset does the same.
void RM_setPoseCallback(RMPoseCallback callback) { g_state.poseCallback = callback; }

// Works in place, so `shadow` must be fresh from RM_computeShadowMatrix. A second call on the same
// matrix would turn and scale the body twice.
void RMPLAYER_orientShadow(const MathMat4& transform, MathMat4* shadow) {
  MathMat4 turn = transform;
  // The flattening matrix already moves the shadow to the figure's position; keeping the
  // translation here would add it again.
  turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0.0f;
  turn.m[0][3] = turn.m[1][3] = turn.m[2][3] = 0.0f;
  turn.m[3][3] = 1.0f;
  // The product is written over one of its own factors, so that factor is copied first.
  const MathMat4 flat = *shadow;
  MATH_mat4mul(&turn, &flat, shadow);
}

void RM_computeShadowMatrix(int shadow, const MathVec3& p, MathMat4* out) {
  float light[3];
  RMSOFTSHADOW_getHardLightPosition(shadow, light);
  float dx, c, dz;
  if (WV_isNight()) {
    // The direction depends on where the figure stands, so at night shadows fan out from the
    // light. The light's height must differ from the figure's, as the difference is divided by.
    dx = light[0] - p.x;
    c = 1.0f / (light[1] - p.y);
    dz = light[2] - p.z;
  } else {
    dx = light[0];
    c = 1.0f / light[1];
    dz = light[2];
  }
  // The shift on the ground per unit of height. By day with a light of (2, 4, 0), a is -0.5: for a
  // figure at (10, 0, 5) a local point 2 up lands at x = 10 - 0.5 * 2 = 9, z = 5. The last row
  // adds the shift for the figure's own height above the ground.
  const float a = -(dx * c), b = -(dz * c);
  *out = MathMat4{{{1, 0, 0, 0}, {a, 0, b, 0}, {0, 0, 1, 0}, {a * p.y + p.x, 0, b * p.y + p.z, 1}}};
}

// An entry alternates between being worked out and reused: the first call computes it and sets
// `fresh`, the second reuses it and clears the flag, the third computes again. This counts calls,
// not frames, so it gives every second frame only while a figure is lit once a frame, as
// RMPLAYER_render does.
void RMPLAYER_applyCachedLighting(SGRObject* object, const RMPlayerRecord* key, const MathVec3& position,
                                  float scale) {
  const float where[3] = {position.x, position.y, position.z};
  // 1.
  const int style = CAMERA_getStyle(), shot = CAMERA_getShot();
  if (style != g_state.cameraStyle || shot != g_state.cameraShot) {
    // The entries stay in the list, so their keys keep their places; clearing the flag alone
    // forces a new block at each one's next use.
    for (int e = 0; e < g_state.lightCount; ++e) g_state.light[e].fresh = 0;
    g_state.cameraStyle = style;
    g_state.cameraShot = shot;
  }
  // 2.
  for (int e = 0; e < g_state.lightCount; ++e) {
    RMPlayerLightEntry& entry = g_state.light[e];
    if (entry.key != key) continue;
    if (entry.fresh) {
      entry.fresh = 0;
    } else {
      // The light manager's record is shared and changes with its next call, so the block is
      // copied.
      std::memcpy(entry.block, RMLIGHT_getLighting(where, -1.0f, 1), sizeof entry.block);
      entry.fresh = 1;
    }
    // The scale is passed on at each call, so a change shows at once even on a reused block. A
    // null object still moves the cache on.
    if (object) SGR_setObjectIrradiance(object, entry.block, scale, -1);
    return;
  }
  // 3, 4.
  const float* block = RMLIGHT_getLighting(where, -1.0f, 1);
  // With the cache full, a new key is lit from the shared record directly and is worked out again
  // at each call.
  if (g_state.lightCount < RMPLAYER_FIGURES) {
    RMPlayerLightEntry& entry = g_state.light[g_state.lightCount++];
    entry.key = key;
    std::memcpy(entry.block, block, sizeof entry.block);
    entry.fresh = 1;
    block = entry.block;
  }
  if (object) SGR_setObjectIrradiance(object, block, scale, -1);
}

void RMPLAYER_setLodOverride(uint8_t on) {
  // 1.
  if (!g_state.overrideSaved) {
    // Makes the saved pairs valid from the first call on, even when that call is an off that
    // changes nothing.
    for (int k = 0; k < RMPLAYER_LOD_PAIRS; ++k) g_state.savedPairs[k] = *Pair(k);
    g_state.overrideSaved = 1;
  }
  const uint8_t want = on ? 1 : 0;
  // A repeated on must stop here, otherwise the save below would store the close-up pairs over the
  // normal ones and the later off could not bring those back.
  if (want == g_state.overrideOn) return;
  // 2, 3.
  for (int k = 0; k < RMPLAYER_LOD_PAIRS; ++k) {
    if (want) {
      // Saved again at each switch to on, so changes made to the pairs since the first call are
      // kept.
      g_state.savedPairs[k] = *Pair(k);
      *Pair(k) = kOverridePairs[k];
    } else {
      *Pair(k) = g_state.savedPairs[k];
    }
  }
  // 4.
  for (int i = 0; i < RMPLAYER_FIGURES; ++i) {
    SGRObject* model = g_state.models[i];
    if (!model) continue;
    // The model's levels are reset before the new ranges go in, addressed by the slots that
    // RMPLAYER_init found under the normal ranges.
    SGR_resetLevels(model);
    for (int k = 0; k < RMPLAYER_BODY_LEVELS; ++k)
      SGR_setLevelRange(model, Pair(k)->fNear, Pair(k)->fFar, 0, g_state.bodyLevels[i][k]);
    for (int k = 0; k < RMPLAYER_HEAD_LEVELS; ++k)
      SGR_setLevelRange(model, Pair(4 + k)->fNear, Pair(4 + k)->fFar, 1, g_state.headLevels[i][k]);
  }
  g_state.overrideOn = want;
}

// ---- getters ---------------------------------------------------------------------

SGRObject* RMPLAYER_getModel(int figure) {
  return figure >= 0 && figure < RMPLAYER_FIGURES ? g_state.models[figure] : nullptr;
}

SGRObject* const* RMPLAYER_getModels() { return g_state.models; }

// RMPLAYER_getModel also does the range check, so the level table is read only for a valid figure.
int RMPLAYER_getLodIndex(int figure) {
  SGRObject* model = RMPLAYER_getModel(figure);
  if (!model) return 3;
  const int selected = SGR_getSelectedLevel(model, 0);
  for (int k = 0; k < RMPLAYER_BODY_LEVELS; ++k)
    if (g_state.bodyLevels[figure][k] == selected) return k;
  return 3;
}
