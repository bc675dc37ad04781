/*
 * Brings a match up, starts its periods and takes it down again. AI_init loads the animation
 * system and wipes the shared match state, AI_startMatch then zeroes the clocks and readies teams
 * and rules, and AI_startHalf runs once per period, taking the next period entry and moving on to
 * the following one at its end. A joined match, flagged in the settings, takes its period and
 * clock from there instead of starting at zero. AI_exit publishes the statistics before it
 * releases the modules. Most steps work on the shared AI_state, AI_clock and AI_teams, so their
 * order matters.
 */
#include "match/players/savecat.h"
#include "match/core/aiframe.h"
#include "match/core/aibank.h"

#include <cstddef>
#include <cstdio>

#include "anim/body.h"
#include "anim/dribbletables.h"
#include "anim/matchbank.h"
#include "anim/startup.h"
#include "audio/standin_pbp.h"
#include "match/core/ballstate.h"
#include "match/core/balltables.h"
#include "match/core/ballwinner.h"
#include "match/core/controlswitch.h"
#include "match/core/cpudribble.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/formation.h"
#include "match/core/hudevent.h"
#include "match/core/matchapi.h"
#include "match/core/matchoptions.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/shotthreat.h"
#include "match/core/simrand.h"
#include "match/core/tacticalfoul.h"
#include "match/core/tactics.h"
#include "match/core/teams.h"
#include "match/core/teamsheet.h"
#include "match/core/teamtactics.h"
#include "match/core/voronoi.h"
#include "match/players/ballcontact.h"
#include "match/players/contactanim.h"
#include "match/players/contacttask.h"
#include "match/players/controller.h"
#include "match/players/difficulty.h"
#include "match/players/goaliestate.h"
#include "match/players/goaliestate.h"
#include "match/players/lookat.h"
#include "match/players/onetwo.h"
#include "match/players/pendingtouch.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/powerup.h"
#include "match/players/shield.h"
#include "match/players/shot.h"
#include "match/players/skill.h"
#include "match/players/stumble.h"
#include "match/players/tackle.h"
#include "match/rules/officials.h"
#include "match/rules/outfield.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplayzone.h"
#include "match/rules/shootout.h"
#include "platform/exit.h"
#include "platform/math.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"

AiHooks AI_hooks;
AiTuning AI_tuning;

// The flag must match the field's real type, because BindTuning casts the field's address to
// float* or int* by it alone.
#define TUNING_FLOAT(key, field) {key, true, offsetof(AiTuning, field)}
#define TUNING_INT(key, field) {key, false, offsetof(AiTuning, field)}
// The length is fixed, so an entry taken out without lowering it would leave a zeroed key at the
// end for BindTuning to bind.
const AiTuningKey AI_TUNINGKEYS[48] = {
    TUNING_FLOAT("BALL_AIR_RESISTANCE_XZ", ballAirResistanceXZ),
    TUNING_FLOAT("BALL_AIR_RESISTANCE_Y", ballAirResistanceY),
    TUNING_FLOAT("BALL_GRAVITY", ballGravity),
    TUNING_FLOAT("BUMPY_GROUND_MAX_VEL_UP", bumpyGroundMaxVelUp),
    TUNING_FLOAT("MAX_BALL_PREDICT_TIME", maxBallPredictTime),
    TUNING_FLOAT("SPRINT_SPEED_EX", sprintSpeedEx),
    TUNING_FLOAT("SPRINT_SPEED_GOOD", sprintSpeedGood),
    TUNING_FLOAT("SPRINT_SPEED_AVG", sprintSpeedAvg),
    TUNING_FLOAT("SPRINT_SPEED_POOR", sprintSpeedPoor),
    TUNING_FLOAT("ANCHOR_MAX_BALL_ANGLE", anchorMaxBallAngle),
    TUNING_FLOAT("MARK_BALL_ANGLE_WEIGHT", markBallAngleWeight),
    TUNING_FLOAT("MARK_BALL_FORMDIST_WEIGHT", markBallFormDistWeight),
    TUNING_FLOAT("MARK_BALL_TARGETDIST_WEIGHT", markBallTargetDistWeight),
    TUNING_FLOAT("MARK_PLAYER_TARGETDIST_WEIGHT_NEAR", markPlayerTargetDistWeightNear),
    TUNING_FLOAT("MARK_PLAYER_FORMDIST_WEIGHT_NEAR", markPlayerFormDistWeightNear),
    TUNING_FLOAT("MARK_PLAYER_TARGETDIST_WEIGHT_FAR", markPlayerTargetDistWeightFar),
    TUNING_FLOAT("MARK_PLAYER_FORMDIST_WEIGHT_FAR", markPlayerFormDistWeightFar),
    TUNING_FLOAT("BUMPY_GROUND_MIN_XZ_VEL", bumpyGroundMinXZVel),
    TUNING_FLOAT("BALL_ROTATION_BLENDRATE_WITH_GROUND", ballRotationBlendRateWithGround),
    TUNING_FLOAT("DRIBBLE_SPEED_PENALTY", dribbleSpeedPenalty),
    TUNING_FLOAT("BPAVOID_RADIUS", bpAvoidRadius),
    TUNING_FLOAT("FBI_LINE_BONUS_MULTIPLIER", fbiLineBonusMultiplier),
    TUNING_FLOAT("FBI_SPEEDFACTOR", fbiSpeedFactor),
    TUNING_FLOAT("FBI_HYSTERESIS_SECONDS", fbiHysteresisSeconds),
    TUNING_FLOAT("FBI_MID_BONUS_MAX", fbiMidBonusMax),
    TUNING_FLOAT("FBI_MID_BONUS_LINE", fbiMidBonusLine),
    TUNING_FLOAT("FBI_DEF_BONUS_LINE", fbiDefBonusLine),
    TUNING_FLOAT("FBI_FWD_BONUS_MAX", fbiFwdBonusMax),
    TUNING_FLOAT("FBI_LEAD", fbiLead),
    TUNING_FLOAT("FBI_DEF_BONUS_RANGE", fbiDefBonusRange),
    TUNING_FLOAT("FBI_FWD_BONUS_RANGE", fbiFwdBonusRange),
    TUNING_FLOAT("FBI_MID_BONUS_RANGE", fbiMidBonusRange),
    TUNING_FLOAT("FBI_DEF_BONUS_MAX", fbiDefBonusMax),
    TUNING_FLOAT("FBI_FWD_BONUS_LINE", fbiFwdBonusLine),
    TUNING_FLOAT("FBI_ANGLE_PENALTY_SECONDS", fbiAnglePenaltySeconds),
    TUNING_FLOAT("FBI_SECOND_MARKER_THRESHOLD", fbiSecondMarkerThreshold),
    TUNING_INT("BALL_PREDICT_RANGE", ballPredictRange),
    TUNING_INT("INVISIBLE_WALLS", invisibleWalls),
    TUNING_INT("DEBUG_TASK", debugTask),
    TUNING_INT("STUPID_TEAM", stupidTeam),
    TUNING_INT("STUPID_GOALIE", stupidGoalie),
    TUNING_INT("DEFEND_STYLE", defendStyle),
    TUNING_INT("TARGET_ANTICIPATION", targetAnticipation),
    TUNING_INT("ANCHOR_WIDTH", anchorWidth),
    TUNING_INT("ANCHOR_ANTICIPATION", anchorAnticipation),
    TUNING_INT("BUMPY_GROUND_TESTS_X", bumpyGroundTestsX),
    TUNING_INT("BUMPY_GROUND_TESTS_Z", bumpyGroundTestsZ),
    TUNING_INT("DIGITAL_SNAPTOANGLE", digitalSnapToAngle),
};
#undef TUNING_FLOAT
#undef TUNING_INT

namespace {

constexpr const char* kAnimationStructure = "data\\cmn\\be\\dress0.big|anmstruc.txt";
int g_tickRateBase = 50;
AiFrameControl g_control;

SettingsStore* S() { return SettingsStore::Instance(); }

void Trace(const char* name) {
  if (g_control.trace) g_control.trace(name);
}

// Turns each table offset into an address inside AI_tuning. The bound addresses outlast a match,
// since AI_init assigns new defaults into the same object rather than replacing it.
void BindTuning() {
  auto* base = reinterpret_cast<unsigned char*>(&AI_tuning);
  for (const AiTuningKey& k : AI_TUNINGKEYS) {
    if (k.isFloat)
      S()->BindFloat(k.key, reinterpret_cast<float*>(base + k.offset));
    else
      S()->BindInt(k.key, reinterpret_cast<int*>(base + k.offset));
  }
}

// True only until the first AI_startHalf of a joined match, which sets the setting back to 0.
bool JoinedMatch() { return S()->GetInt("INTERVENTION/INTERVENE_GAME") == 1; }

}  // namespace

AiFrameControl& AI_control() { return g_control; }

bool AI_requireSequenceBank(const char* caller) {
  const char* fault = Animation::BankFault();
  // An empty fault string means that the bank loaded.
  if (!fault[0]) return true;
  fatalerror("%s - %s\n", caller, fault);
  return false;
}
// Besides the trace callbacks this clears the start counters and the animation pointers that
// AI_init stored.
void AI_controlReset() { g_control = AiFrameControl{}; }
void AI_traceStep(const char* name) {
  if (g_control.steps) g_control.steps(name);
}

void AI_setHooks(AiTickHookFn tick, AiEndOfTickHookFn endOfTick, AiPlayerSlotFn playerSlot) {
  Trace("AI_setHooks");
  // Replaces all three hooks together, so a caller that wants to keep one must pass it again.
  AI_hooks = AiHooks{tick, endOfTick, playerSlot};
}

void AI_init(void* animation, void* skeleton, void* skinSkeleton, int32_t, int32_t stadium, int32_t invisibleWalls,
             bool online, void* animationList) {
  Trace("AI_init");
  // The match's float arithmetic is single precision on SSE throughout: the
  // precision switch of the original's x87 unit has nothing to set here.
  AICMD_reset();
  // The match's seed comes with its first commands, after this set-up; the
  // draws made here start from the generator's unseeded state, so a match
  // played after others draws what it draws when played first.
  SIMRAND_seed(0);
  g_control.animation = animation;
  g_control.animationList = animationList;
  // The dribble tables built at the animation system's start are measured
  // by the contact layer, and their ties draw on the match's generator.
  const Animation::ContactServices contact{CONTACT_measureAnimation, CONTACT_bindAnimation, SIMRAND_next};
  Animation::SetContactServices(&contact);
  // The animation system over the preloaded kit and the bank image (which
  // it frees; without one it reads the bank file). The bodies' sequences:
  // without them no kick or trap finds its contact frame, so a missing bank
  // is reported.
  if (!Animation::Init(animation, skeleton, skinSkeleton, kAnimationStructure, animationList))
    PRINT_alert("AI_init - %s\n", Animation::BankFault());
  SAVECAT_loadFile(SAVECAT_PATH);  // after the bank: its entries need their animations
  SETPLAY_loadLibraryFiles();  // after the bank: entries resolve their animations
  DIFFICULTY_init();
  FIELD_setUp(stadium);

  // The shared state goes back to its defaults before the referee, team and player set-up below,
  // so whatever those steps store in it is kept.
  for (MatchTeam& t : AI_teams) t = MatchTeam{};
  AI_state = MatchState{};
  AI_clock = MatchClockState{};
  BALL_clearState();
  CONTACT_resetTouches();
  SIMRAND_setSeedCopy(&AI_state.seedCopy);

  REFEREE_init();
  LINESMAN_init();
  TEAM_initPlayers();
  CPU_clearDribbleSteer();
  SKILL_reset();
  ONETWO_reset();
  SHIELD_reset();

  // Defaults come first, then the settings. The two velocity limits are read once here because
  // AI_TUNINGKEYS has no entry for them.
  AI_tuning = AiTuning{};
  AI_tuning.maxBallVelocityXZ = S()->GetFloat("MAX_BALL_VELOCITY_XZ");
  AI_tuning.maxBallVelocityY = S()->GetFloat("MAX_BALL_VELOCITY_Y");
  BindTuning();
  // The same field is bound to INVISIBLE_WALLS, so the caller's argument is written after the
  // binding to have the last word here.
  AI_tuning.invisibleWalls = invisibleWalls;

  CONTROLLER_initAll();
  GOALIE_resetAll();
  CONTACT_initTasks();
  STUMBLE_init();
  TACKLE_resetCounts();
  JOSTLE_init();
  TRAP_bindAnimations();
  CONTACT_bindAnimations();
  VORONOI_init();

  (void)S()->GetInt("GAME_SPEED");  // read as ever; the speed comes from the options
  g_tickRateBase = 50;
  PLAYER_bindAttributeThresholds();
  OUTFIELD_bindSettings();

  AI_state.linesmenEnabled = S()->GetInt("FEATURE_INGAME_LINESMEN_ENABLED") != 0 ? 1 : 0;
  AI_state.refereeEnabled = S()->GetInt("FEATURE_INGAME_REFEREE_ENABLED") != 0 ? 1 : 0;
  AI_state.onlineMatch = online ? 1 : 0;
}

void AI_startMatch() {
  Trace("AI_startMatch");
  ++g_control.startMatches;
  POWERUP_startMatch();
  PLAYER_resolveMoveGroups();
  SHOT_initState();
  AI_state.seedCopy = 0;
  VORONOI_startMatch();
  CONTROLLER_startMatchSwitching();

  RULES_reset();

  // Binds to fields of AI_state, whose address stays the same when AI_init assigns a fresh state
  // to it.
  S()->BindInt("PRACTICE_MODE", &AI_state.practiceMode);
  S()->BindInt("PRACTICE_PLAYERS", &AI_state.practicePlayers);
  S()->BindInt("PRACTICE_PLAYERS_CPU", &AI_state.practicePlayersCpu);
  AI_state.practiceValue = 0;
  // Mode 2 overrides the player counts from the settings, so this has to come after the bindings.
  if (AI_state.practiceMode == 2) {
    AI_state.practicePlayers = 10;
    AI_state.practicePlayersCpu = 0;
  }

  AI_state.flags &= ~MATCHF_SUSPENDED;
  // Holds a pointer to the ball's position, not a copy, so the focus follows the ball as it moves.
  AI_state.focus = BALL_getState().position;

  // A match normally begins at entry 0; a joined one begins at the period in the settings. Joining
  // at period 4 also zeroes the minutes of entries 2 and 3, before AI_setupPeriods runs below.
  AI_nextPeriod = 0;
  if (JoinedMatch()) {
    AI_nextPeriod = S()->GetInt("INTERVENTION/HALF");
    if (AI_nextPeriod == 4) AI_periods[2].matchMinutes = AI_periods[3].matchMinutes = 0;
  }

  // With all of these at zero, the carry-over sum in the first AI_startHalf adds nothing to the
  // total.
  AI_clock.totalSeconds = AI_clock.periodSeconds = AI_clock.stoppageSeconds = 0;
  AI_clock.subSecondTicks = AI_clock.periodDurationSeconds = AI_clock.currentPeriod = 0;
  AI_clock.matchTick = 0;
  AI_clock.rulesCountdown[0] = 0;
  // The rules reset halted the tick; it stays halted until the period starts.
  AI_clock.periodFlags &= ~(0x7Fu & ~PERIODF_HALTED);

  TEAM_resetSubstitutions();
  STATS_reset();
  TEAM_startMatch(0, TEAM_PLAYERS);
  TEAM_startMatch(1, TEAM_PLAYERS);

  FORMATION_loadNames();
  REFEREE_startMatch();
  LINESMAN_startMatch();
  BALL_init();
  GOALIE_resetAll();
  TEAM_updateDifficultyRow(0);
  TEAM_updateDifficultyRow(1);
  PBP_resetState();
  TEAM_startMatchPositioning();
  CPU_resetDribbleSteerCount();

  AI_setupPeriods(0);

  CPU_resetState();
  CPU_resetShotThreat();
  CPU_resetTacticalFoul();
  TACTICS_readOptionValues(0);
  TACTICS_readOptionValues(1);
  TEAM_resetChallengeMargins();
  AI_resetOffBallState();
  SETPLAY_initZones();
  SETPLAY_resetTakers();
  // Every run and every peer plays on the same stadium geometry.
  FIELD_finishCollisionLoad();
  // No kick may fly on empty tables.
  BALL_finishTableLoad();
}

void AI_startHalf() {
  Trace("AI_startHalf");
  ++g_control.startHalfs;
  // A reference into AI_periods, taken before AI_advancePeriod at the end. The index worked out
  // below by pointer subtraction relies on the entry being an element of that table.
  const PeriodEntry& e = AI_nextPeriodEntry();
  for (int32_t& c : AI_state.periodRulesCounters) c = 0;
  AI_resetRestartState();

  // Kept in a local because the setting is cleared further down, before the choice of match start
  // event is complete.
  const bool joined = JoinedMatch();
  if (joined) {
    S()->SetInt("INTERVENTION/INTERVENE_RUNSCRIPT", 1);
    STATS_applyJoinedMatch();
    // Both clocks resume from the settings, so the joined match continues at the second it had
    // reached.
    AI_clock.totalSeconds = S()->GetInt("INTERVENTION/CURRENT_GAME_SECOND");
    AI_clock.periodSeconds = S()->GetInt("INTERVENTION/HALF_GAME_SECOND");
  } else {
    S()->SetInt("INTERVENTION/INTERVENE_RUNSCRIPT", 0);
    // Moves the total to the period's nominal end, whatever its clock showed. With a duration of
    // 2700 and both clocks at 2760, it adds -60 and the total becomes 2700. It must run before the
    // new duration is stored below.
    AI_clock.totalSeconds += AI_clock.periodDurationSeconds - AI_clock.periodSeconds;
    AI_clock.periodSeconds = 0;
  }

  const bool shootout = e.periodType == PERIODTYPE_SHOOTOUT;
  AI_clock.periodDurationSeconds = e.durationSeconds;
  AI_clock.currentPeriod = static_cast<int32_t>(&e - AI_periods);
  AI_clock.periodType = e.periodType;
  // Lifts the halt left by the rules reset and starts the clock; bits not named here carry over
  // from the previous period.
  AI_clock.periodFlags = (AI_clock.periodFlags & ~(0x04u | 0x08u | PERIODF_HALTED | 0x40u)) | PERIODF_RUNNING |
                         PERIODF_CLOCK;
  AI_clock.subSecondTicks = AI_clock.stoppageSeconds = 0;
  AI_clock.tickAccumulator = AI_clock.frameAccumulator = 0;
  AI_clock.ticksThisStep = AI_clock.framesThisStep = 0;
  for (int32_t& c : AI_clock.rulesCountdown) c = 0;
  AI_clock.contactCountdown = 0;
  AI_clock.rulesCounter500 = 500;
  AI_state.periodKickOffFlag = e.homeDirection;

  // Set before the teams start the period, because TEAM_startPeriod is handed the game state.
  if (shootout) AI_state.gameState = AI_state.pendingRestart = GAMESTATE_SHOOTOUT;

  TEAM_startPeriod(0, e.homeDirection, AI_state.gameState);
  // The second team normally gets the opposite direction, so 1 for the first gives 0 here. In a
  // shoot-out both get the same one.
  TEAM_startPeriod(1, shootout ? e.homeDirection : (e.homeDirection != 0 ? 0 : 1), AI_state.gameState);
  FORMATION_syncTeamSides();
  TEAM_updateDifficultyRow(0);
  TEAM_updateDifficultyRow(1);
  GOALIE_resetAll();
  BALL_resetForPeriod();
  REFEREE_startHalf(e.periodType);
  LINESMAN_startHalf();
  CPU_resetDribbleSteerCount();

  // In rules mode 2 RULES_startPeriod takes over the start; in the other modes the game state is
  // set here, with practice modes 3 to 16 choosing their pending restart first.
  if (RULES_getMode() != 2) {
    AI_clock.periodFlags |= PERIODF_RUNNING | PERIODF_CLOCK;
    AI_clock.rulesCounter = 0;
    const int32_t practice = AI_state.practiceMode;
    if (practice == 3 || practice == 4) {
      // Kick practice: the ball goes to the spot of the restarting side.
      AI_state.pendingRestart = GAMESTATE_SETPLAY;
    } else if (practice >= 5 && practice <= 16) {
      RULES_setupPracticeSetPiece(0);
      // Written after the set piece is set up, so this value stands whatever that call leaves in
      // pendingRestart.
      AI_state.pendingRestart = GAMESTATE_FREEKICK;
    }
    AI_setGameState(GAMESTATE_PERIODSTART, AI_state.restartTeam);
  } else {
    RULES_startPeriod();
  }

  // The three zero bytes fill the gap before the period number, so the posted bytes are all
  // defined.
  const EventPeriodStart start{static_cast<uint8_t>(shootout ? 1 : 0), {0, 0, 0}, AI_clock.currentPeriod};
  EVENT_post(EVENT_PERIODSTART, &start, sizeof start);
  if (joined) {
    // Cleared so that the next period takes the ordinary path and adds up its clock instead of
    // reading it from the settings again.
    S()->SetInt("INTERVENTION/INTERVENE_GAME", 0);
    // A match joined at its shoot-out starts with the first kick the rules
    // set up: a goalkeeper restart would put the ball in play in a period
    // that has no length to end it.
    if (!shootout) AI_startInterventionRestart(static_cast<int32_t>(MATH_rand() & 1));
    // A joined match sends its period number with the event; an ordinary one posts it without
    // data, and only in period 0.
    EVENT_post(EVENT_MATCHSTART, &AI_nextPeriod, sizeof AI_nextPeriod);
  } else if (AI_clock.currentPeriod == 0) {
    EVENT_post(EVENT_MATCHSTART);
  }
  // Comes last, because the event above still sends AI_nextPeriod as it was for this period.
  AI_advancePeriod(e.periodType);
}

void AI_startInterventionRestart(int32_t team) {
  // Any other number falls back to team 0, which keeps the AI_teams index below in range.
  if (team != 0 && team != 1) team = 0;
  AI_state.restartTeam = team;
  AI_state.restartDirection = AI_teams[team].attackDir;
  // A nonzero attack direction gives the positive half length and zero gives the negative one.
  BALL_setRestartDirection(AI_teams[team].attackDir != 0 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength);
  AI_state.flags &= ~(MATCHF_RULES_CLOCK | MATCHF_RULES_WIDE);
  const float* ball = BALL_getState().position;
  // Copies the coordinates, so the restart spot stays put when the ball moves on.
  for (int i = 0; i < 3; ++i) AI_state.restartBall[i] = ball[i];
  AI_state.gameState = AI_state.pendingRestart = GAMESTATE_GOALKEEPER;
  AI_state.refereeRestart = nullptr;
  AI_state.restartTaker = nullptr;
  TEAM_resetPositioning();
  HUDEVENT_resetAll();
  REFEREE_setState(2);
}

// Clears what the last restart left behind, but leaves restartTeam alone; AI_startHalf still
// passes that on when it sets the period start state.
void AI_resetRestartState() {
  AI_state.flags &= ~(MATCHF_RULES_CLOCK | MATCHF_RULES_WIDE);
  AI_state.gameState = AI_state.pendingRestart = 0;
  AI_state.refereeRestart = nullptr;
  AI_state.restartTaker = nullptr;
  AI_state.ownerTicks = 0;
  AI_state.actionRequest = 0;
  for (int32_t& w : AI_state.pendingTouch) w = 0;
  for (int32_t& w : AI_state.setPlayScratch) w = 0;
  const float* ball = BALL_getState().position;
  for (int i = 0; i < 3; ++i) AI_state.restartBall[i] = ball[i];
  AI_state.focus = ball;
  AI_state.focusValid = 1;
  // The ball pointer leads into the ball's own state, so BALL_place gets a local copy that cannot
  // change while it writes there.
  const float at[3] = {ball[0], ball[1], ball[2]};
  BALL_place(at);
  TEAM_resetPositioning();
  HUDEVENT_resetAll();
}

void AI_exit() {
  Trace("AI_exit");
  // The statistics are finished and published first, before the resets and releases below can
  // touch the match they describe.
  STATS_finish();
  STATS_publish();
  RULES_reset();
  STUMBLE_exit();
  TACTICS_releaseTexts();
  JOSTLE_exit();
  FIELD_releaseCollisionGeometry();
  REFEREE_exit();
  LINESMAN_exit();
  TEAM_exitPlayers();
  // Goes before the animation shutdown, the reverse of AI_init, because the library's entries
  // refer to animations.
  SETPLAY_exitLibrary();
  Animation::Shutdown();
  VORONOI_exit();
  // Without this the next AI_init would find the stream open, and AICMD_reset would leave old
  // records in the queue. The block itself stays allocated.
  AICMD_close();
}

void AI_allowTicksWhileSuspended() {
  // The flag is raised before the event goes out, so a listener that reads it sees the new state.
  // Taking the permission back posts nothing.
  AI_state.flags |= MATCHF_RUN_WHILE_SUSPENDED;
  EVENT_post(EVENT_RUNWHILESUSPENDED);
}

void AI_disallowTicksWhileSuspended() { AI_state.flags &= ~MATCHF_RUN_WHILE_SUSPENDED; }

// With the base of 50, speed 0 gives 47 ticks, speeds 2 and 3 give 53, and any other value gives
// 50.
int AI_getTickRate() {
  switch (MATCH_options.gameSpeed) {
    case 0:
      return g_tickRateBase - 3;
    case 2:
    case 3:
      return g_tickRateBase + 3;
    default:
      return g_tickRateBase;
  }
}
