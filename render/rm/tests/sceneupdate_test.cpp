// The scene update before each frame: camera, figures in the state's order,
// the ball, line-up changes (red cards, substitutes), the HUD queue's
// filtering, the crowd's tracks and the captions.
#include "render/rm/sceneupdate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/matchbody.h"
#include "anim/body.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/rules/officials.h"
#include "platform/settings.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_presentation.h"
#include "render/rm/appearance.h"
#include "render/rm/kits.h"
#include "render/rm/manager.h"
#include "render/rm/tests/kits_fixture.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"
#include "shell/diag.h"
#include "shell/matchstep.h"

namespace {

// Checks one scene update at a time against a hand-built match: the tests change the playback
// state, call Frame, and read the figures, ball, camera, crowd and HUD back from RM_vars,
// RM_cameraBlock and RM_scene. SetUp copies the match globals, then points them at players and
// bodies that the fixture itself owns. TearDown has to put the globals back before those members
// are destroyed. Tests that count refreshes or rebuilds run a frame first, so that the first
// frame's own work is not counted.
class SceneUpdateTest : public KitsTest {
 protected:
  void SetUp() override {
    KitsTest::SetUp();
    savedTeams_[0] = AI_teams[0];
    savedTeams_[1] = AI_teams[1];
    savedLinesmen_[0] = LINESMAN_records[0].body;
    savedLinesmen_[1] = LINESMAN_records[1].body;
    savedBall_ = BALL_state;
    savedHooks_ = AI_hooks;
    // Maps a player to his figure record. The hooks were copied just above, so the HUD test can
    // swap in its own mapping and TearDown still restores the original.
    AI_hooks.playerSlot = RM_findPlayerRecordByModel;
    savedState_ = AI_state;
    savedPitch_ = FIELD_pitch;
    FIELD_pitch.length = 5040.0f;
    savedPlayMode_ = BE_getPlayMode();
    BE_setPlayMode(PLAYMODE_LIVE);
    CAMERA_viewStandinReset();
    PRESENTATION_standinReset();
    RM_resetState();
    RM_resetSceneState();
    RM_bindSceneUpdateSettings();
    MatchSetup* setup = MatchSetup::Instance();
    for (int t = 0; t < 2; ++t) {
      AI_teams[t].playerCount = TEAM_PLAYERS;
      AI_teams[t].humanControllers = 0;
      // Fills the whole squad and not just the starters, because the substitute test brings on
      // slot 15.
      for (int i = 0; i < MATCHSETUP_SLOTS; ++i) {
        MatchSetupPlayer& p = setup->teams[t].players[i];
        p = MatchSetupPlayer();
        p.playerId = Key(t, i);
        p.position = p.currentPosition = i;
        p.height = 178;
        p.weight = 72;
      }
      for (int i = 0; i < TEAM_PLAYERS; ++i) {
        MatchPlayer& p = players_[t][i];
        p = MatchPlayer{};
        p.playerId = Key(t, i);
        p.positionIndex = i;
        bodies_[t][i].Reset();
        // Gives each figure a place that identifies it: x is ten times the index, and z is -100
        // for home and 100 for away. Away player 2 therefore stands at (20, 0, 100).
        const float at[3] = {10.0f * i, 0.0f, t == 0 ? -100.0f : 100.0f};
        bodies_[t][i]->SetPosition(at);
        p.body = bodies_[t][i].get();
        AI_teams[t].players[i] = &p;
      }
    }
    for (int k = 0; k < 2; ++k) {
      linesmen_[k].Reset();
      const float at[3] = {k == 0 ? -1700.0f : 1700.0f, 0.0f, 0.0f};
      linesmen_[k]->SetPosition(at);
      LINESMAN_records[k].body = linesmen_[k].get();
    }
    RM_setupMatchKits();
    WV_state = WVState{};
    // With figuresSetUp at 0 the update puts figures far out of sight, so the position checks need
    // these flags raised after the state is cleared.
    WV_state.ready = WV_state.figuresSetUp = WV_state.linesmenShown = WV_state.refereeShown = 1;
    for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
      // Record order the tests rely on: 0 to 10 home, 11 to 21 away, then the officials from 22
      // on. Record 13, for instance, gets team 1 and index 2. Team and index must be set before
      // the appearance is built from the record.
      RMPlayerRecord& r = RM_vars.player[i];
      r.team = i < 22 ? i / 11 : RM_TEAM_OFFICIALS;
      r.indexInTeam = i < 22 ? i % 11 : i - 22;
      RM_setupPlayerAppearance(&r);
    }
  }
  // The restored team and linesman entries replace pointers into players_ and linesmen_, which
  // would dangle once the fixture is gone. The base class goes last, mirroring SetUp, where it
  // came first.
  void TearDown() override {
    AI_teams[0] = savedTeams_[0];
    AI_teams[1] = savedTeams_[1];
    LINESMAN_records[0].body = savedLinesmen_[0];
    LINESMAN_records[1].body = savedLinesmen_[1];
    BALL_state = savedBall_;
    AI_hooks = savedHooks_;
    AI_state = savedState_;
    FIELD_pitch = savedPitch_;
    BE_setPlayMode(savedPlayMode_);
    CAMERA_viewStandinReset();
    PRESENTATION_standinReset();
    HUDEVENT_resetAll();
    KitsTest::TearDown();
  }
  // Keys differ across both squads as long as the index stays below 100: home 5 is 105, away 15 is
  // 215.
  static int32_t Key(int team, int index) { return 100 * (team + 1) + index; }
  // One frame's update; whether it asked for an appearance refresh.
  static bool Frame() {
    // Cleared first, so that the result reports a request made by this update and not one left
    // from an earlier frame.
    RM_state.appearanceRefresh = 0;
    RM_updateBEScene();
    return RM_state.appearanceRefresh != 0;
  }

  // Storage behind the pointers in AI_teams and LINESMAN_records; it must outlive every frame a
  // test runs.
  MatchPlayer players_[2][TEAM_PLAYERS];
  Animation::MatchBody bodies_[2][TEAM_PLAYERS];
  Animation::MatchBody linesmen_[2];
  MatchTeam savedTeams_[2];
  PlayerBody* savedLinesmen_[2] = {};
  BallState savedBall_;
  AiHooks savedHooks_;
  MatchState savedState_;
  PitchRecord savedPitch_;
  int savedPlayMode_ = 0;
};

TEST_F(SceneUpdateTest, FiguresBallCameraAndSkyFollowThePlaybackState) {
  BALL_state.position[0] = 10.0f;
  BALL_state.position[1] = 0.0f;
  BALL_state.position[2] = 20.0f;
  const float half = std::sqrt(0.5f);
  // Quaternion in x, y, z, w order: the sine and cosine of 45 degrees are both the square root of
  // 0.5, which makes a 90 degree turn about y.
  const float quarterTurnAboutY[4] = {0.0f, half, 0.0f, half};
  for (int k = 0; k < 4; ++k) BALL_state.orientation[k] = quarterTurnAboutY[k];
  CAMERA_viewStandin().present = true;
  CAMERA_viewStandin().view.eye[1] = 1100.0f;
  CAMERA_viewStandin().view.heading = -1.5f;
  CAMERA_viewStandin().view.farZ = 9000.0f;
  Frame();

  // Matrices here use row vectors, so row 3 holds the translation and row 0 is where local +x
  // points. The body has no turn, hence 1 in the corner.
  const RMPlayerRecord& away2 = RM_vars.player[11 + 2];
  EXPECT_EQ(away2.bOnField, 1);
  EXPECT_EQ(away2.transform.m[3][0], 20.0f);
  EXPECT_EQ(away2.transform.m[3][2], 100.0f);
  EXPECT_EQ(away2.position.z, 100.0f);
  EXPECT_EQ(away2.transform.m[0][0], 1.0f);
  // Figures 23 and 24 are the state's entities 22 and 23 (the linesmen);
  // figure 22 is the referee, who has no body here and stays off.
  EXPECT_EQ(RM_vars.player[23].transform.m[3][0], -1700.0f);
  EXPECT_EQ(RM_vars.player[24].transform.m[3][0], 1700.0f);
  EXPECT_EQ(RM_vars.player[24].bOnField, 1);
  EXPECT_EQ(RM_vars.player[22].bOnField, REFEREE_getBody() ? 1 : 0);

  // The ball stands on its radius and turns +x toward -z.
  const MathMat4& ball = RM_vars.ball.transform;
  EXPECT_EQ(ball.m[3][0], 10.0f);
  EXPECT_EQ(ball.m[3][1], 6.75f);
  EXPECT_EQ(ball.m[3][2], 20.0f);
  // Compared with a tolerance because the square root of 0.5 is rounded, so the products in the
  // rotation need not come out as exactly 0 or 1.
  EXPECT_NEAR(ball.m[0][0], 0.0f, 1e-6f);
  EXPECT_NEAR(ball.m[0][2], -1.0f, 1e-6f);
  EXPECT_NEAR(ball.m[2][0], 1.0f, 1e-6f);

  EXPECT_EQ(RM_cameraBlock.position[1], 1100.0f);
  EXPECT_EQ(RM_cameraBlock.heading, -1.5f);
  EXPECT_EQ(RM_cameraBlock.farZ, 9000.0f);
  // The sky is centred on the camera.
  EXPECT_EQ(RM_vars.stadium.skytransform.m[3][1], 1100.0f);
  EXPECT_EQ(RM_vars.stadium.skytransform.m[0][0], 1.0f);
}

TEST_F(SceneUpdateTest, FiguresStayOutOfSightUntilSetUpAndOffTheFieldWhenDisabled) {
  WV_state.figuresSetUp = 0;
  Frame();
  // This is 2 to the power 31, which a float holds exactly, so an exact comparison works.
  EXPECT_EQ(RM_vars.player[4].transform.m[3][1], 2147483648.0f);
  WV_state.figuresSetUp = 1;
  Settings_SetInt("DISABLE_PLAYERS", 1);
  Frame();
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) EXPECT_EQ(RM_vars.player[i].bOnField, 0) << i;
  // Held off by the last rule, the figures do not ask for a refresh again.
  EXPECT_FALSE(Frame());
  Settings_SetInt("DISABLE_PLAYERS", 0);
  // Coming back onto the field is a change of line-up, so this frame asks for a refresh where the
  // previous, unchanged one did not.
  EXPECT_TRUE(Frame());
  EXPECT_EQ(RM_vars.player[4].bOnField, 1);
}

TEST_F(SceneUpdateTest, ARedCardedPlayerDisappearsWithOneRefresh) {
  Frame();
  // Baseline: a second frame with the same line-up asks for nothing, so the refresh seen later can
  // come only from the sending-off.
  EXPECT_FALSE(Frame());
  // Home player 5 is sent off: the line-up closes up behind him and he
  // stands past the on-field count.
  MatchTeam& home = AI_teams[0];
  MatchPlayer* off = home.players[5];
  // Moves players 6 onward down one place and puts the dismissed man last. With the count lowered
  // by one, he is still in the array but outside the part that counts as on the field.
  for (int i = 5; i < TEAM_PLAYERS - 1; ++i) home.players[i] = home.players[i + 1];
  home.players[TEAM_PLAYERS - 1] = off;
  home.playerCount = TEAM_PLAYERS - 1;

  EXPECT_TRUE(Frame());
  // Records are tied to the player and not to the place in the line-up. Record 5 goes off,
  // although place 5 is now filled by the former number 6, whose record 6 gets index 5.
  EXPECT_EQ(RM_vars.player[5].bOnField, 0);
  EXPECT_EQ(RM_vars.player[5].previousSlotKey, -1);
  // The others follow their players to their new places, without a rebuild.
  for (int i = 6; i < 11; ++i) {
    EXPECT_EQ(RM_vars.player[i].bOnField, 1) << i;
    EXPECT_EQ(RM_vars.player[i].indexInTeam, i - 1) << i;
  }
  EXPECT_EQ(RM_scene.figureRebuilds, 0);
  // The new line-up is now the known one, so the request is not repeated.
  EXPECT_FALSE(Frame());
  EXPECT_EQ(RM_vars.player[5].bOnField, 0);
}

TEST_F(SceneUpdateTest, ASubstituteRebuildsHisFigureOnce) {
  Frame();
  MatchSetupPlayer& bench = MatchSetup::Instance()->teams[1].players[15];
  bench.currentPosition = 4;
  MatchPlayer& sub = players_[1][4];
  // The MatchPlayer and its body stay the same; only the key changes, from 204 to 215. That
  // mismatch with the record's playerKey is what the rebuild has to pick up.
  sub.playerId = bench.playerId;
  Frame();
  EXPECT_EQ(RM_scene.figureRebuilds, 1);
  EXPECT_EQ(RM_vars.player[11 + 4].playerKey, bench.playerId);
  EXPECT_EQ(RM_vars.player[11 + 4].bOnField, 1);
  // Two more frames with nothing changed: the count must stay at 1, or the figure would be rebuilt
  // each frame.
  Frame();
  Frame();
  EXPECT_EQ(RM_scene.figureRebuilds, 1);
  // A goalkeeper change of the same player rebuilds too, once.
  sub.positionIndex = 0;
  bench.currentPosition = 0;
  // The key is still 215 here, so a comparison of keys alone would miss this change; position 0
  // makes him the goalkeeper.
  Frame();
  Frame();
  EXPECT_EQ(RM_scene.figureRebuilds, 2);
  EXPECT_EQ(RM_vars.player[11 + 4].goalkeeper, 1);
}

TEST_F(SceneUpdateTest, TheLockedDebugCameraStaysWhileTheMatchCameraMoves) {
  Settings_SetInt("USE_DEBUG_CAMERA", 1);
  Settings_SetInt("LOCK_DEBUG_CAMERA", 1);
  // Called after both settings are written, so that the debug camera takes them up before its pose
  // is read below.
  DEBUGCAM_readSettings();
  float angles[3], position[3];
  DEBUGCAM_getCamera(angles, position);
  CAMERA_viewStandin().present = true;
  // The match camera moves to x 100 with heading 0.1, then to x -800 with heading -0.8. Neither
  // may reach the camera block; angles holds pitch first, then heading.
  for (float x : {100.0f, -800.0f}) {
    CAMERA_viewStandin().view.eye[0] = x;
    CAMERA_viewStandin().view.heading = x * 0.001f;
    Frame();
    EXPECT_EQ(RM_cameraBlock.position[0], position[0]);
    EXPECT_EQ(RM_cameraBlock.heading, angles[1]);
    EXPECT_EQ(RM_cameraBlock.pitch, angles[0]);
  }
  Settings_SetInt("USE_DEBUG_CAMERA", 0);
  // With the debug camera off, the lock setting no longer matters, and the block takes the match
  // camera's last x, -800.
  Frame();
  EXPECT_EQ(RM_cameraBlock.position[0], -800.0f);
}

TEST_F(SceneUpdateTest, CrowdTracksWrapAndTheMoodSwitchesTheSets) {
  RMCrowdTrack& fast = RM_scene.tracks[RM_CROWD_CHEER][3];
  EXPECT_EQ(fast.rate, 0.29f);
  EXPECT_EQ(fast.frameCount, 18);
  RMCrowdTrack& idle = RM_scene.tracks[RM_CROWD_IDLE][0];
  idle.phase = 0.05f;
  // A negative step takes the phase below 0, and it must wrap to the far end of the frame list
  // instead of giving a negative frame.
  RM_advanceCrowd(-1.0f);
  EXPECT_NEAR(idle.phase, 9.96f, 1e-5f);
  fast.phase = 17.9f;
  // 17.9 + 0.29 = 18.19, which is past the 18 frames, so 18 is taken off and 0.19 remains.
  RM_advanceCrowd(1.0f);
  EXPECT_NEAR(fast.phase, 0.19f, 1e-5f);

  // The first character lands in the highest byte: h is 0x68, i is 0x69 and 0 is 0x30.
  const int32_t cheerCode = RM_fourCC('h', 'i', '0', '0');
  EXPECT_EQ(cheerCode, 0x68693030);
  const int32_t goal = 0;
  RM_onCrowdMoodEvent(138, &goal);
  // A step of 0 leaves the phases alone but still writes the frame codes, so the new mood shows
  // without moving the tracks.
  RM_advanceCrowd(0.0f);
  // Cheer track 3 at 0.19 shows hi00.
  EXPECT_EQ(RM_vars.crowd.group[WV_CROWD_FULL].nAnimationFrame[3], cheerCode);
  RM_scene.tracks[RM_CROWD_IDLE][3].phase = 3.5f;  // frame 3 of the idle list: lo01
  const int32_t calm = 1;
  RM_onCrowdMoodEvent(138, &calm);
  RM_advanceCrowd(0.0f);
  EXPECT_EQ(RM_vars.crowd.group[WV_CROWD_EMPTY].nAnimationFrame[3], RM_fourCC('l', 'o', '0', '1'));
}

TEST_F(SceneUpdateTest, TheHudQueueIsFilteredByKindAndOptions) {
  // Sends any player to index 3 of his team: record 3 for home, 14 for away. That is why the away
  // marker case expects a number on figure 14.
  AI_hooks.playerSlot = [](int team, int32_t) { return team * 11 + 3; };
  AI_state.gameState = GAMESTATE_INPLAY;
  // Only the away side has a human, so a marker for the home side stays in the queue but shows no
  // number.
  AI_teams[1].humanControllers = 1;
  Settings_SetInt("OPTIONS/VISUALINDICATORS", 1);
  Settings_SetInt("OPTIONS/PLAYERNUMBER", 1);
  struct Case {
    const char* what;
    int32_t kind;
    int team;
    bool quiet, displayOff, runsOff, starsOff;
    bool stays;
    int numberShownFigure;  // -1: none
  };
  const Case cases[] = {
      {"marker, human side", 2, 1, false, false, false, false, true, 14},
      {"marker, CPU side", 3, 0, false, false, false, false, true, -1},
      {"marker, display off", 5, 1, false, true, false, false, false, -1},
      {"run indicator", 4, 0, false, false, false, false, true, -1},
      {"run indicator switched off", 4, 0, false, false, true, false, false, -1},
      {"run indicator, quiet", 4, 0, true, false, false, false, false, -1},
      {"star ability", 15, 1, false, false, false, false, true, -1},
      {"star ability switched off", 18, 1, false, false, false, true, false, -1},
      {"star ability, quiet", 13, 1, true, false, false, false, false, -1},
      {"replay-only kind live", 9, 0, false, false, false, false, true, -1},
      {"other kind, quiet", 7, 0, true, false, false, false, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HUDEVENT_resetAll();
    PRESENTATION_standin().directorDisplayEnabled = !c.displayOff;
    PRESENTATION_standin().presRunning = c.quiet;
    Settings_SetInt("OPTIONS/RUNINDICATORS", c.runsOff ? 0 : 1);
    Settings_SetInt("OPTIONS/STARABILITIES", c.starsOff ? 0 : 1);
    MatchPlayer& p = players_[c.team][3];
    // Lives for one pass of the loop, so the player's pointer to it is cleared at the end of the
    // pass.
    MatchTeam team{};
    team.side = c.team;
    p.team = &team;
    ASSERT_EQ(HUDEVENT_post(&p, c.kind, 5), 1) << c.what;
    // A tick starts with every mark cleared (an entry freed by the reset
    // keeps its mark until then).
    HUDEVENT_tick();
    RM_updateHudState();
    // The queue holds at most the one event posted above, so a null from the first read means the
    // filter removed it.
    HUDEVENT_rewind();
    EXPECT_EQ(HUDEVENT_next() != nullptr, c.stays) << c.what;
    for (int i = 0; i < 22; ++i)
      EXPECT_EQ(RM_vars.player[i].numberShown, i == c.numberShownFigure ? 1 : 0) << c.what << " figure " << i;
    p.team = nullptr;
  }
}

TEST_F(SceneUpdateTest, ClockScoreAndPopUpsFollowTheOptionsAndThePhase) {
  Settings_SetInt("OPTIONS/VISUALINDICATORS", 1);
  Settings_SetInt("OPTIONS/TIMEDISPLAY", 1);
  Settings_SetInt("PRACTICE_MODE", 0);
  MatchSetup::Instance()->teams[0].stats[MATCHSTAT_GOALS] = 2;
  MatchSetup::Instance()->teams[1].stats[MATCHSTAT_GOALS] = 1;
  AI_state.gameState = GAMESTATE_INPLAY;
  RM_updateHudState();
  // A reference, so the later checks read the values written by the latest update.
  const RMHudState& hud = RM_scene.hud;
  EXPECT_EQ(hud.clockShown, 1);
  EXPECT_EQ(hud.scoreShown, 1);
  EXPECT_EQ(hud.popupsShown, 1);
  EXPECT_EQ(hud.homeScore, 2);
  EXPECT_EQ(hud.awayScore, 1);
  EXPECT_EQ(Settings_GetInt("DISABLE_POPUPS"), 0);
  // A stoppage (game state 8) is quiet; practice hides clock and score.
  AI_state.gameState = GAMESTATE_WHISTLE;
  RM_updateHudState();
  EXPECT_EQ(hud.clockShown, 0);
  EXPECT_EQ(hud.scoreShown, 0);
  AI_state.gameState = GAMESTATE_INPLAY;
  Settings_SetInt("PRACTICE_MODE", 1);
  RM_updateHudState();
  EXPECT_EQ(hud.scoreShown, 0);
  Settings_SetInt("PRACTICE_MODE", 0);
  Settings_SetInt("OPTIONS/TIMEDISPLAY", 0);
  // The time option governs the clock alone; the score stays up.
  RM_updateHudState();
  EXPECT_EQ(hud.clockShown, 0);
  EXPECT_EQ(hud.scoreShown, 1);
}

TEST_F(SceneUpdateTest, CaptionsKeepTheirKindTextsAndTimes) {
  const std::string longText(80, 'x');
  // Covers the three text cases: a null pointer becomes the words "null string", an empty string
  // stays empty, and 80 characters are cut to 49.
  RM_setCaption(120, 10, 20, "Goal!", nullptr, longText.c_str(), "");
  const RMCaption& c = RM_scene.caption;
  EXPECT_EQ(c.kind, 0);
  EXPECT_EQ(c.colourFlag, 1);
  EXPECT_EQ(c.duration, 120.0f);
  EXPECT_EQ(c.fadeOut, 20.0f);
  EXPECT_STREQ(c.text[0], "Goal!");
  EXPECT_STREQ(c.text[1], "null string");
  EXPECT_EQ(std::string(c.text[2]), std::string(49, 'x'));
  EXPECT_STREQ(c.text[3], "");
  RM_setCaptionMode1(60, 0, 0, "a", "b", "c", "d", 7);
  EXPECT_EQ(c.kind, 1);
  EXPECT_EQ(c.colourFlag, 7);
  // Replaces the kind and the times but leaves the texts and colour flag of the previous caption,
  // so "d" and 7 are still there.
  RM_setCaptionNoText(30, 1, 2);
  EXPECT_EQ(c.kind, 2);
  EXPECT_EQ(c.colourFlag, 7);
  EXPECT_STREQ(c.text[3], "d");
  EXPECT_EQ(c.duration, 30.0f);
  EXPECT_EQ(c.elapsed, 0);
}

}  // namespace
