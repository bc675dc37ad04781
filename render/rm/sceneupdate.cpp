/*
 * Copies the playback state into the render manager's variable block once a frame and derives from
 * it what is drawn. RM_updateBEScene fills the camera first, because the sky is then placed at the
 * camera block's position, and goes on to the figures, the ball, the HUD switches and the crowd
 * frames. RM_scene carries working values from frame to frame, such as the crowd phases and the
 * on-field counts, and the caption setters write into it outside the update. The crowd tracks have
 * to be filled by RM_resetSceneState before they are stepped, so the update and RM_advanceCrowd
 * reset when they find them empty.
 */
#include "render/rm/sceneupdate.h"

#include <cstring>

#include "match/core/field.h"
#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/powerup.h"
#include "platform/settings.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_replaystate.h"
#include "render/indicator/indicator.h"
#include "render/rm/appearance.h"
#include "render/rm/dirt.h"
#include "render/rm/playernames.h"
#include "render/rm/config.h"
#include "render/rm/manager.h"
#include "render/rm/softshadow.h"
#include "render/rm/vardump.h"
#include "render/rm/worldview.h"
#include "shell/diag.h"
#include "shell/loop.h"
#include "shell/matchsetup.h"
#include "shell/matchstep.h"

RMSceneState RM_scene;

namespace {

constexpr float kSceneBallRadius = 6.75f;  // BALL_getRadius: the ball stands on it
// The height, 2 to the 31st, that figures get while WV_state.figuresSetUp is off.
constexpr float kOutOfSight = 2147483648.0f;
constexpr int kCameraShotReplay = 30;
constexpr int kRefereeFigure = 22;
constexpr int kFirstLinesman = 23;

constexpr int32_t kCalm[4] = {RM_fourCC('l', 'o', '0', '0'), RM_fourCC('l', 'o', '0', '1'),
                              RM_fourCC('l', 'o', '0', '2'), RM_fourCC('l', 'o', '0', '3')};
// The loop rests three steps at each end, on lo00 at indices 0 to 2 and on lo03 at 5 to 7, and
// passes lo01 and lo02 once each way.
constexpr int32_t kIdle[10] = {
    RM_fourCC('l', 'o', '0', '0'), RM_fourCC('l', 'o', '0', '0'), RM_fourCC('l', 'o', '0', '0'),
    RM_fourCC('l', 'o', '0', '1'), RM_fourCC('l', 'o', '0', '2'), RM_fourCC('l', 'o', '0', '3'),
    RM_fourCC('l', 'o', '0', '3'), RM_fourCC('l', 'o', '0', '3'), RM_fourCC('l', 'o', '0', '2'),
    RM_fourCC('l', 'o', '0', '1')};
// hi00 .. hi09, then back down to hi01.
constexpr int32_t kCheer[18] = {
    RM_fourCC('h', 'i', '0', '0'), RM_fourCC('h', 'i', '0', '1'), RM_fourCC('h', 'i', '0', '2'),
    RM_fourCC('h', 'i', '0', '3'), RM_fourCC('h', 'i', '0', '4'), RM_fourCC('h', 'i', '0', '5'),
    RM_fourCC('h', 'i', '0', '6'), RM_fourCC('h', 'i', '0', '7'), RM_fourCC('h', 'i', '0', '8'),
    RM_fourCC('h', 'i', '0', '9'), RM_fourCC('h', 'i', '0', '8'), RM_fourCC('h', 'i', '0', '7'),
    RM_fourCC('h', 'i', '0', '6'), RM_fourCC('h', 'i', '0', '5'), RM_fourCC('h', 'i', '0', '4'),
    RM_fourCC('h', 'i', '0', '3'), RM_fourCC('h', 'i', '0', '2'), RM_fourCC('h', 'i', '0', '1')};

// The idle and cheer rows give each track its own rate and start phase, so their four tracks drift
// apart; the calm row's tracks run in step.
struct CrowdSetRow {
  const int32_t* frames;
  int32_t count;
  float rates[RM_CROWD_TRACKS];
  float phases[RM_CROWD_TRACKS];
};
constexpr CrowdSetRow kCrowdSets[RM_CROWD_SETS] = {
    {kCalm, 4, {0.25f, 0.25f, 0.25f, 0.25f}, {0, 0, 0, 0}},
    {kIdle, 10, {0.09f, 0.10f, 0.11f, 0.12f}, {0, 1, 2, 3}},
    {kCheer, 18, {0.17f, 0.20f, 0.22f, 0.29f}, {0, 2, 5, 8}},
};

// The HUD event kinds the update filters.
constexpr int32_t kHudRunIndicator = 4;
constexpr int32_t kHudReplayOnly = 9;
constexpr int32_t kHudStarFirst = 13, kHudStarLast = 18;

// The state's entity behind figure i: the state lists the linesmen (22, 23)
// before the referee (24), the figures the referee first.
int SceneEntityOf(int figure) {
  if (figure == kRefereeFigure) return REPLAY_REFEREE;
  if (figure >= kFirstLinesman) return REPLAY_LINESMAN0 + figure - kFirstLinesman;
  return figure;
}

// Writes an identity matrix with p in the fourth row, where row vectors take their translation, so
// any rotation the matrix held is lost.
void SceneTranslation(MathMat4& m, const float* p) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = r == c ? 1.0f : 0.0f;
  m.m[3][0] = p[0];
  m.m[3][1] = p[1];
  m.m[3][2] = p[2];
}

// The debug-camera settings' variables, bound at each back-end entry.
struct CameraSettings {
  int32_t useDebugCamera, lockDebugCamera;
};
CameraSettings g_camera;

// The settings are given the address of value, so it has to outlive the binding, as the static
// g_camera does.
void BindCreated(const char* key, int32_t* value) {
  if (!Settings_HasKey(key)) Settings_SetInt(key, 0);
  *value = Settings_GetInt(key);
  Settings_BindInt(key, value);
}

void UpdateCamera(const ReplayState& state) {
  // 1.
  const CameraView* view = &state.view;
  // The state's view stays in use when CAMERA_getView returns null.
  if (BE_isReplayMode() || REPLAY_isPlaying() || CAMERA_getShot() == kCameraShotReplay)
    if (const CameraView* camera = CAMERA_getView()) view = camera;
  RMCameraBlock& block = RM_cameraBlock;
  for (int k = 0; k < 3; ++k) block.position[k] = view->eye[k];
  block.heading = view->heading;
  block.pitch = view->pitch;
  block.roll = view->roll;
  block.nearZ = view->nearZ;
  block.farZ = view->farZ;
  block.fov = view->fov;
  // 2.
  if (!g_camera.useDebugCamera) return;
  // With the lock on, the debug camera is not stepped, but its pose is still applied below.
  if (!g_camera.lockDebugCamera) DEBUGCAM_update();
  float angles[3], position[3];
  DEBUGCAM_getCamera(angles, position);
  block.pitch = angles[0];
  block.heading = angles[1];
  block.roll = angles[2];
  for (int k = 0; k < 3; ++k) block.position[k] = position[k];
  float lens = block.fov, nearZ = 0.0f, farZ = 0.0f;
  DEBUGCAM_getCameraExtra(&lens, &nearZ, &farZ);
  // Of the three extra values only the lens reaches the block, which keeps the view's near and far
  // distances.
  block.fov = lens;
}

void UpdateBall(const ReplayState& state) {
  RMSceneState& s = RM_scene;
  for (int k = 0; k < 3; ++k) s.ballPosition[k] = state.ballPosition[k];
  // A state height of 0 puts the ball's centre at 6.75, so that it rests on the ground instead of
  // sinking half into it.
  s.ballPosition[1] += kSceneBallRadius;
  // The orientation quaternion's rotation matrix, transposed: the variable
  // block's matrices act on row vectors.
  const float x = state.ballRotation[0], y = state.ballRotation[1], z = state.ballRotation[2],
              w = state.ballRotation[3];
  MathMat4& ball = RM_vars.ball.transform;
  // This has to come before the nine rotation terms, which replace the identity part it writes;
  // the translation row and the fourth column stay.
  SceneTranslation(ball, s.ballPosition);
  // The formula holds for a unit quaternion; nothing here normalises it. A quarter turn about y (y
  // = w = 0.7071) gives m[0][0] = 0, m[0][2] = -1 and m[2][0] = 1.
  ball.m[0][0] = 1 - 2 * (y * y + z * z);
  ball.m[0][1] = 2 * (x * y + z * w);
  ball.m[0][2] = 2 * (x * z - y * w);
  ball.m[1][0] = 2 * (x * y - z * w);
  ball.m[1][1] = 1 - 2 * (x * x + z * z);
  ball.m[1][2] = 2 * (y * z + x * w);
  ball.m[2][0] = 2 * (x * z + y * w);
  ball.m[2][1] = 2 * (y * z - x * w);
  ball.m[2][2] = 1 - 2 * (x * x + y * y);
  const int shadows = RMSOFTSHADOW_getPlayerShadowCount();
  // The count becomes flags on the first entries, and the others are cleared each frame, so a
  // lowered count takes effect at once.
  for (int k = 0; k < RM_SHADOWS; ++k) RM_vars.ball.bDrawShadow[k] = k < shadows ? 1 : 0;
}

// Gives null for a team or index out of range, and the line-up entry itself may be null, so
// callers test the result.
const MatchPlayer* SceneAiPlayer(int team, int index) {
  if (team < 0 || team > 1 || index < 0 || index >= TEAM_PLAYERS) return nullptr;
  return AI_teams[team].players[index];
}

// 9. A figure whose player is no longer at its place in the AI's line-up
// follows him to his new place; when he has left the team, the team's
// figures are numbered afresh in figure order and the check ends.
void CheckLineUp() {
  for (int i = 0; i < 2 * RM_FIGURES_PER_TEAM; ++i) {
    RMPlayerRecord& figure = RM_vars.player[i];
    const int team = i / RM_FIGURES_PER_TEAM;
    const MatchPlayer* p = SceneAiPlayer(team, figure.indexInTeam);
    // An empty place is passed over and does not count as a change.
    if (!p || p->playerId == figure.playerKey) continue;
    int found = -1;
    for (int k = 0; k < TEAM_PLAYERS && found < 0; ++k) {
      const MatchPlayer* q = AI_teams[team].players[k];
      if (q && q->playerId == figure.playerKey) found = k;
    }
    if (found >= 0) {
      figure.indexInTeam = found;
      continue;
    }
    // The player is gone, so the places are dealt out as 0, 1, 2 and so on. Keys that no longer
    // match their place are left as they are: FigureOnField finds them later in the frame and
    // rebuilds those looks. Figures after this one wait for the next frame's check.
    for (int n = 0; n < RM_FIGURES_PER_TEAM; ++n) RM_vars.player[team * RM_FIGURES_PER_TEAM + n].indexInTeam = n;
    return;
  }
}

// 10. Whether figure i is on the field this frame; a player whose look no
// longer fits his AI player is rebuilt first.
int32_t FigureOnField(int i, bool savedHighlights) {
  RMPlayerRecord& figure = RM_vars.player[i];
  const WVState& wv = WV_state;
  if (i >= kRefereeFigure) {
    // The referee goes off only when the world view hides him and the presentation has no
    // overrides; the linesmen follow their own switch alone.
    if (i == kRefereeFigure) return !wv.refereeShown && PRES_hasNoSceneOverrides() ? 0 : 1;
    return wv.linesmenShown ? 1 : 0;
  }
  const int team = i / RM_FIGURES_PER_TEAM;
  const MatchPlayer* p = SceneAiPlayer(team, figure.indexInTeam);
  // With a count of 10, the figure at index 10 is off the field. It still takes the key of whoever
  // holds that place, so CheckLineUp sees no change there next frame.
  if (figure.indexInTeam >= RM_scene.onFieldCount[team]) {
    if (p) figure.playerKey = p->playerId;
    figure.previousSlotKey = -1;
    return 0;
  }
  // A change of goalkeeper role alone also forces a rebuild, since position index 0 is compared
  // with the figure's flag. Saved highlights skip it, as they skip the on-field counts.
  if (!savedHighlights && p &&
      (p->playerId != figure.playerKey || (p->positionIndex == 0 ? 1 : 0) != figure.goalkeeper)) {
    RM_setupPlayerAppearance(&figure);
    RMPLAYER_refreshNameAndNumber(&figure, i, -1);
    RMPLAYER_applyFigureDirt(&figure, i);
    RMINDICATOR_updateFigure(i);
    ++RM_scene.figureRebuilds;
  }
  return 1;
}

void UpdateFigures(const ReplayState& state) {
  RMSceneState& s = RM_scene;
  // 3, 4.
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    const int entity = SceneEntityOf(i);
    for (int k = 0; k < 3; ++k) s.figurePosition[i][k] = state.entities[entity][k];
    // Only the height is replaced, so the x test further down still works on the state's value.
    if (!WV_state.figuresSetUp) s.figurePosition[i][1] = kOutOfSight;
  }
  // 8.
  const bool savedHighlights = Settings_GetInt("PLAYING_SAVED_HIGHLIGHTS") != 0;
  // Saved highlights keep the counts already in RM_scene instead of taking the running match's.
  if (!savedHighlights)
    for (int t = 0; t < 2; ++t) s.onFieldCount[t] = AI_teams[t].playerCount;
  // 9.
  CheckLineUp();
  // 10, 11.
  const bool disabled = Settings_GetInt("DISABLE_PLAYERS") == 1;
  const float farX = 2.0f * FIELD_pitch.length;
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    RMPlayerRecord& figure = RM_vars.player[i];
    // Taken before FigureOnField, which may rebuild the record, so that a change can be told
    // afterwards.
    const int32_t before = figure.bOnField;
    // Called even for a figure that the next rule hides, because it also keeps playerKey and the
    // look up to date.
    int32_t onField = FigureOnField(i, savedHighlights);
    // Ours: a figure without a body in the state (an official the match
    // does not field) stays off the field.
    if (!WV_state.ready || s.figurePosition[i][0] > farX || disabled || !state.present[SceneEntityOf(i)]) onField = 0;
    // A figure shown or hidden asks for one refresh; the decision is made
    // on the frame's final answer, so a figure held off the field by the
    // last rule does not ask again every frame.
    if (onField != before) RM_requestAppearanceRefresh();
    figure.bOnField = onField;
    figure.position = MathVec3{s.figurePosition[i][0], s.figurePosition[i][1], s.figurePosition[i][2]};
    SceneTranslation(figure.transform, s.figurePosition[i]);
  }
}

// Phases 7 and 8 fall outside, so the HUD is quiet in them, although the shoot-out's set-piece
// display still accepts them.
bool InPlayPhase(int phase) { return (phase >= 1 && phase <= 6) || phase == 9; }

void CopyCaptionText(char* field, const char* text) {
  if (!text) text = "null string";
  // strncpy adds no terminator when the text fills the limit, so the last byte is set by hand. It
  // pads a shorter text with zeros, which clears the tail of the caption before.
  std::strncpy(field, text, RM_CAPTION_TEXT_BYTES - 1);
  field[RM_CAPTION_TEXT_BYTES - 1] = 0;
}

// Leaves the texts and the colour flag alone, which is how RM_setCaptionNoText keeps the earlier
// ones, and restarts the caption by zeroing elapsed.
void SetCaptionTimes(int duration, int fadeIn, int fadeOut, int kind) {
  RMCaption& c = RM_scene.caption;
  c.kind = kind;
  c.duration = static_cast<float>(duration);
  c.fadeIn = static_cast<float>(fadeIn);
  c.fadeOut = static_cast<float>(fadeOut);
  c.elapsed = 0;
}

}  // namespace

void RM_setPlayerFrameFlag(uint8_t flag) { RM_scene.playerFrameFlag = flag; }

void RM_bindSceneUpdateSettings() {
  BindCreated("USE_DEBUG_CAMERA", &g_camera.useDebugCamera);
  BindCreated("LOCK_DEBUG_CAMERA", &g_camera.lockDebugCamera);
  if (!Settings_HasKey("DISABLE_POPUPS")) Settings_SetInt("DISABLE_POPUPS", 0);
}

void RM_resetSceneState() {
  RMSceneState& s = RM_scene;
  // Clears the on-field counts, the frame flag and the rebuild count too, and leaves the tracks'
  // frame pointers null, so the tracks must be filled after it. A null pointer in the first track
  // is what marks a state not yet reset.
  s = RMSceneState{};
  for (int set = 0; set < RM_CROWD_SETS; ++set) {
    for (int k = 0; k < RM_CROWD_TRACKS; ++k) {
      const CrowdSetRow& row = kCrowdSets[set];
      s.tracks[set][k] = RMCrowdTrack{row.frames, row.count, row.rates[k], row.phases[k]};
    }
  }
  for (int32_t& set : s.groupSet) set = RM_CROWD_CALM;
}

void RM_updateBEScene() {
  if (!RM_scene.tracks[0][0].frames) RM_resetSceneState();
  const ReplayState* state = REPLAY_getState();
  // Without a state the variables keep the last frame's values, and the HUD and the crowd stand
  // still too.
  if (!state) return;
  UpdateCamera(*state);
  UpdateFigures(*state);
  UpdateBall(*state);
  // 6.
  MathMat4& sky = RM_vars.stadium.skytransform;
  // Centred on this frame's camera, the sky never comes nearer as the camera moves; placed before
  // UpdateCamera it would trail by a frame.
  SceneTranslation(sky, RM_cameraBlock.position);
  // 7.
  RM_updateHudState();
  RM_updateCrowdAnimation();
  RM_dumpVariablesOnce();
}

void RM_updateHudState() {
  RMHudState& hud = RM_scene.hud;
  const bool replayOrHighlights = BE_isReplayOrHighlights() || BE_isPlayingSavedHighlights();
  const int phase = AI_getGameState();
  // 1.
  const bool quiet = PRES_isRunning() || replayOrHighlights || !InPlayPhase(phase);
  const bool indicators = Settings_GetInt("OPTIONS/VISUALINDICATORS") != 0;
  // 2.
  for (int i = 0; i < 2 * RM_FIGURES_PER_TEAM; ++i) RM_vars.player[i].numberShown = 0;
  const bool numbers = indicators && Settings_GetInt("OPTIONS/PLAYERNUMBER") != 0;
  const bool runs = !quiet && Settings_GetInt("OPTIONS/RUNINDICATORS") != 0;
  const bool stars = !quiet && Settings_GetInt("OPTIONS/STARABILITIES") != 0;
  const bool display = DIRECTOR_isDisplayEnabled();
  HUDEVENT_rewind();
  while (HudEvent* e = HUDEVENT_next()) {
    const int32_t kind = e->type;
    // With the director's display off these events are consumed; otherwise they stay queued and at
    // most mark a figure for its number, on a team with a human controller. The slot's range is
    // tested before the division, since the result indexes AI_teams: with eleven figures a team,
    // slot 14 is team 1.
    if (kind == 2 || kind == 3 || kind == 5) {
      if (!display) {
        HUDEVENT_consume(e);
      } else if (numbers && e->slot >= 0 && e->slot < 2 * RM_FIGURES_PER_TEAM &&
                 AI_teams[e->slot / RM_FIGURES_PER_TEAM].humanControllers > 0) {
        RM_vars.player[e->slot].numberShown = 1;
      }
    } else if (kind == kHudRunIndicator) {
      if (!runs) HUDEVENT_consume(e);
    } else if (kind >= kHudStarFirst && kind <= kHudStarLast) {
      if (!stars) HUDEVENT_consume(e);
    } else if (kind == kHudReplayOnly) {
      if (BE_isReplayOrHighlights()) HUDEVENT_consume(e);
    }
  }
  // 3. A shoot-out is the game type that hides the clock and the score.
  const bool practice = Settings_GetInt("PRACTICE_MODE") != 0;
  const bool shootout = AI_getPeriodType() == PERIODTYPE_SHOOTOUT;
  const bool hidden = BE_isPlayingSavedHighlights() || REPLAY_isPlaying() || shootout || phase == 16 ||
                      phase == 17 || !WV_state.figuresSetUp;
  hud.clockShown = indicators && Settings_GetInt("OPTIONS/TIMEDISPLAY") != 0 && !quiet && !practice && !hidden;
  // The score has no option of its own, so turning OPTIONS/TIMEDISPLAY off hides the clock and
  // leaves the score up.
  hud.scoreShown = indicators && !quiet && !practice && !hidden;
  // 4. The power-up levels are read, not taken: taking one is the match's
  // own hand-over, and a frame must not change what the match does.
  AI_getMatchTime(&hud.clockSeconds, &hud.stoppageSeconds);
  for (int side = 0; side < 2; ++side) {
    hud.powerUpLevel[side] = POWERUP_get(side).displayLevel;
    hud.powerUpKind[side] = POWERUP_getKind(side);
  }
  // 5.
  hud.hudEventsShown = !quiet && Settings_GetInt("OPTIONS/PLAYERNUMBERS") != 0;
  // 6.
  hud.radarShown = Settings_GetInt("OPTIONS/RADAR") != 0 && indicators && !PRES_isBusy() &&
                   (AI_state.flags & 0x8u) == 0 && BE_isLiveMatch() && BE_isBallInPlay() && phase != 6 &&
                   phase != 4 && phase != 1 && !quiet;
  // 7.
  const MatchSetup* setup = MatchSetup::Instance();
  hud.homeScore = setup->teams[0].stats[MATCHSTAT_GOALS];
  hud.awayScore = setup->teams[1].stats[MATCHSTAT_GOALS];
  // 8.
  hud.disablePopups = 0;
  // The setting is cleared along with the copy, so a 1 written elsewhere lasts until the next
  // update at the latest.
  Settings_SetInt("DISABLE_POPUPS", 0);
  hud.popupsShown = indicators ? 1 : 0;
  // 9. The shoot-out's marker tables have no source in the match yet: they
  // show nothing.
  hud.setPieceDisplay = shootout && (phase == 6 || phase == 7 || phase == 8 || phase == 13) ? 1 : 0;
  std::memset(hud.markerDisplay, 0, sizeof hud.markerDisplay);
  // 10.
  hud.replayPlaying = REPLAY_isPlaying() ? 1 : 0;
}

void RM_updateCrowdAnimation() {
  if (RM_crowdAnimationEnable == 0) return;
  // 1.
  const GameTime* time = GameTime::Instance();
  // Without a GameTime the step is 0: the phases hold, but the groups' frames are still written,
  // so a change of mood shows.
  RM_advanceCrowd(time ? static_cast<float>(time->SixtiethsCrossed()) : 0.0f);
}

void RM_advanceCrowd(float step) {
  RMSceneState& s = RM_scene;
  if (!s.tracks[0][0].frames) RM_resetSceneState();
  // 2.
  for (auto& set : s.tracks) {
    // Sets that no group plays are stepped as well, so a group that changes set joins a loop
    // already running.
    for (RMCrowdTrack& t : set) {
      const float count = static_cast<float>(t.frameCount);
      // At 0.09 a step the ten-frame idle loop takes about 111 steps. A phase of 9.95 becomes
      // 10.04 and wraps to 0.04; the wrap repeats because a long step can pass the end more than
      // once, and it also serves a negative step.
      t.phase += step * t.rate;
      while (t.phase >= count) t.phase -= count;
      while (t.phase < 0.0f) t.phase += count;
    }
  }
  // 3.
  for (int g = 0; g < WV_CROWD_COUNT; ++g) {
    // A set number out of range falls back to calm, so it cannot index past the tracks.
    const int set = s.groupSet[g] >= 0 && s.groupSet[g] < RM_CROWD_SETS ? s.groupSet[g] : RM_CROWD_CALM;
    for (int k = 0; k < RM_CROWD_TRACKS; ++k) {
      // Groups on the same set read the same tracks and so show the same four frames.
      const RMCrowdTrack& t = s.tracks[set][k];
      const int index = static_cast<int>(t.phase);
      // A tiny negative phase can round up to the frame count itself when the count is added, so
      // the index is checked again and falls back to frame 0.
      RM_vars.crowd.group[g].nAnimationFrame[k] = t.frames[index >= 0 && index < t.frameCount ? index : 0];
    }
  }
}

void RM_onCrowdMoodEvent(int, const void* payload) {
  int32_t mood = 1;
  // The bytes are copied because the payload is untyped and may not be aligned for an int; without
  // a payload the mood stays 1, which means idle.
  if (payload) std::memcpy(&mood, payload, sizeof mood);
  for (int32_t& set : RM_scene.groupSet) set = mood == 0 ? RM_CROWD_CHEER : RM_CROWD_IDLE;
}

void RM_setCaption(int duration, int fadeIn, int fadeOut, const char* text1, const char* text2, const char* text3,
                   const char* text4) {
  RM_setCaptionMode1(duration, fadeIn, fadeOut, text1, text2, text3, text4, 1);
  // RM_setCaptionMode1 has just stored kind 1, so the 0 has to be written after the call.
  RM_scene.caption.kind = 0;
}

void RM_setCaptionMode1(int duration, int fadeIn, int fadeOut, const char* text1, const char* text2,
                        const char* text3, const char* text4, uint8_t colourFlag) {
  SetCaptionTimes(duration, fadeIn, fadeOut, 1);
  RMCaption& c = RM_scene.caption;
  c.colourFlag = colourFlag;
  const char* texts[RM_CAPTION_TEXTS] = {text1, text2, text3, text4};
  for (int k = 0; k < RM_CAPTION_TEXTS; ++k) CopyCaptionText(c.text[k], texts[k]);
}

void RM_setCaptionNoText(int duration, int fadeIn, int fadeOut) { SetCaptionTimes(duration, fadeIn, fadeOut, 2); }
