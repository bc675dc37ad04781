// The per-tick entry and the tick body, with the small per-tick services that
// live in the frame: the bodies' advance, the focus, the teammates' cell
// markers and the loose-ball chaser.
#include "anim/body.h"
#include "audio/standin_pbp.h"
#include "match/core/aiframe.h"
#include "match/core/controlswitch.h"
#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/core/matchapi.h"
#include "match/core/ballstate.h"
#include "match/core/bodycontact.h"
#include "match/core/cpusupport.h"
#include "match/core/aiaccess.h"
#include "match/core/teams.h"
#include "match/core/teamsheet.h"
#include "match/core/teamtactics.h"
#include "match/core/teamquery.h"
#include "match/players/ballrace.h"
#include "match/players/controller.h"
#include "match/players/difficulty.h"
#include "match/players/sniper.h"
#include "match/players/goaliestate.h"
#include "match/players/lookat.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerreset.h"
#include "match/players/onetwo.h"
#include "match/players/ballcontact.h"
#include "match/players/traptask.h"
#include "match/rules/officials.h"
#include "match/rules/setplayboxstrike.h"
#include "match/rules/fouls.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "shell/matchsetup.h"

namespace {

// The ball is "at his feet" up to this height; a header's ball up to the
// higher one keeps the focus on the owner once it is there.
constexpr float kFeetHeight = 48.0f;
constexpr float kHeaderHeight = 160.0f;

bool TeamUpdateInState(int32_t state) { return state <= 6 || (state >= 8 && state <= 11); }

// The team updates of the tick take the teams in turn: on even ticks team 0
// first, on odd ticks team 1. Always team 0 first, the side updated second
// saw the other's moves of the same tick and answered them at once, while
// its own moves were answered a tick later: over a survey played both ways
// round the away side had 53% of the shots and goals and the ball more
// often, and with team 1 taken first the edge went to the home side.
void EachTeam(void (*fn)(int)) {
  const int first = AI_state.tickParity & 1;
  fn(first);
  fn(1 - first);
}

void UpdateFocus() {
  if (AI_state.gameState != GAMESTATE_INPLAY) return;
  const float* ball = BALL_getState().position;
  const MatchPlayer* owner = BALL_getOwner();
  if (owner == nullptr) {
    AI_state.focus = ball;
  } else if (ball[1] <= kFeetHeight) {
    AI_state.focus = AI_getPlayerPosition(owner);
  } else if (ball[1] <= kHeaderHeight && AI_state.focus == AI_getPlayerPosition(owner)) {
    // stays on the owner
  } else {
    AI_state.focus = ball;
  }
}

void CountPossession(int32_t ticks) {
  const MatchPlayer* p = BALL_getOwner();
  if (p == nullptr) p = AI_state.lastOwner;
  const int32_t side = p && p->team ? p->team->side : 2;
  const int32_t player = p ? p->playerId : -1;
  STATS_countPossession(ticks, side, player, static_cast<int32_t>(BALL_getState().position[2]));
}

void ReapplyChangedFormations() {
  MatchSetup* setup = MatchSetup::Instance();
  for (int t = 0; t < 2; ++t) {
    const int32_t id = setup->teams[t].formationId;
    if (id == AI_teams[t].formationId) continue;
    AI_teams[t].formationId = id;
    FORMATION_applyTeamFormation(t);
  }
}

}  // namespace

void AI_tick(int32_t step, int32_t frameStep) {
  AiFrameControl& control = AI_control();
  if (control.trace) control.trace("AI_tick");
  ++control.ticksCalled;
  control.lastFrameStep = frameStep;
  if ((AI_state.flags & MATCHF_SUSPENDED) &&
      !(AI_state.practiceMode != 0 && (AI_state.flags & MATCHF_RUN_WHILE_SUSPENDED)))
    return;
  HUDEVENT_tick();
  step &= ~0xFF;
  if ((AI_clock.periodFlags & PERIODF_HALTED) || step <= 0) return;
  AI_runTick(step, frameStep);
}

void AI_runTick(int32_t step, int32_t frameStep) {
  // 1. The match's arithmetic is single precision on SSE: nothing to set.
  // 2. The commands queued since the last tick take effect now.
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  // 3. Whole ticks and frames, the fractions carried to the next step.
  AI_clock.tickAccumulator += step;
  AI_clock.frameAccumulator += frameStep;
  const int32_t n = AI_clock.tickAccumulator >> 16;
  if (n == 0) return;
  AI_clock.tickAccumulator &= 0xFFFF;
  AI_clock.ticksThisStep = n;
  AI_clock.framesThisStep = AI_clock.frameAccumulator >> 16;
  AI_clock.frameAccumulator &= 0xFFFF;
  ++AI_control().ticksRun;
  // 4.
  AI_advanceBodies();
  // 5.
  AI_clock.matchTick += n;
  int32_t& goalLine = PLAYER_restartCounters.goalLineCountdown;
  goalLine = goalLine > n ? goalLine - n : 0;
  if (AI_clock.rulesCountdown[0] > 0) AI_clock.rulesCountdown[0] -= n;
  // 6.
  AI_state.tickParity ^= 1;
  AI_state.actionRequest = 0;
  // 7.
  CONTROLLER_tickAll();
  // 8.
  const bool ballHeld = AI_hooks.tick != nullptr && AI_hooks.tick();
  if (!ballHeld) BALL_advance(n);
  // 9.
  RULES_tick();
  LINESMAN_tick();
  // 10.
  MatchPlayer* owner = BALL_getOwner();
  if (AI_state.gameState == GAMESTATE_INPLAY && owner != nullptr &&
      !(owner->positionIndex == 0 && owner->team && owner->team->goalkeeper != nullptr))
    AI_state.ownerTicks += n;
  // 11.
  TEAM_updatePositioning(AI_state.gameState, 0);
  // 12.
  if (TeamUpdateInState(AI_state.gameState)) {
    VORONOI_tickStaggered();
    AI_postTeammateCellEvents();
  } else {
    VORONOI_markFullRebuild();
  }
  // 13.
  if (AI_state.gameState == GAMESTATE_INPLAY) AI_updateOffBallPositioning();
  // 14.
  ONETWO_tick();
  // 15.
  // The window closes as soon as the passer has played the ball.
  if (PASS_isSniperMode()) {
    const MatchPlayer* receiver = BALL_getIntendedReceiver();
    if (receiver == nullptr || receiver != PASS_getSniperPasser()) PASS_updateSniperMode();
  }
  // 16.
  DIFFICULTY_tick();
  AI_sendLooseBallChaser();
  // 17.
  EachTeam(TEAM_tick);
  EachTeam(TEAM_updateIdleMoves);
  EachTeam(TEAM_tickPlayers);
  EachTeam(TEAM_updateCollisions);
  // 18.
  MatchPlayer* toucher = nullptr;
  int32_t touchTick = 0;
  if (AI_state.gameState == GAMESTATE_INPLAY && CONTACT_getPendingTouch(&toucher, &touchTick, nullptr) &&
      toucher != nullptr && touchTick < AI_clock.matchTick + 20 && BALL_ticksSinceLaunch() > 30 &&
      toucher->team != nullptr && toucher->team->advantageFlag != 0)
    RULES_checkAdvantage(toucher);
  // 19.
  if (!ballHeld) BALL_tick();
  // 20.
  TEAM_tickSubstitutionsAndTactics();
  // 21.
  ReapplyChangedFormations();
  // 22.
  if (AI_state.flags & MATCHF_ASSIGNMENT_CHANGED) {
    CONTROLLER_clearSwitchRequests();
    TEAM_updateDifficultyRow(0);
    TEAM_updateDifficultyRow(1);
    AI_state.flags &= ~MATCHF_ASSIGNMENT_CHANGED;
  }
  // 23.
  owner = BALL_getOwner();
  if (owner != nullptr && owner->team != nullptr) AI_state.lastOwnerSide = owner->team->side;
  // 24.
  CountPossession(n);
  // 25.
  PBP_trackPossession();
  if (AI_hooks.endOfTick) AI_hooks.endOfTick();
  // 26.
  UpdateFocus();
  // 27.
  POWERBAR_update();
  if (AI_control().onTick) AI_control().onTick();
}

void AI_advanceBodies() {
  const int32_t n = AI_clock.ticksThisStep;
  for (const MatchTeam& team : AI_teams) {
    for (int i = 0; i < team.playerCount && i < 11; ++i) {
      MatchPlayer* p = team.players[i];
      if (p == nullptr) continue;
      PLAYER_updateLookAt(p);
      if (p->body) Animation::SplitAdvance(p->body, n);
    }
  }
  const bool always = (AI_state.flags & MATCHF_RUN_WHILE_SUSPENDED) != 0;
  for (int k = 0; k < 3; ++k) {
    PlayerBody* official = RULES_officialBody(k);
    const bool enabled = (k == 0 ? AI_state.refereeEnabled : AI_state.linesmenEnabled) != 0;
    if (official && (always || enabled)) Animation::SplitAdvance(official, n);
  }
}

void AI_postTeammateCellEvents() {
  const MatchPlayer* owner = BALL_getOwner();
  if (owner == nullptr || owner->team == nullptr) return;
  const MatchTeam& team = *owner->team;
  for (int i = 0; i < team.playerCount && i < 11; ++i) {
    MatchPlayer* p = team.players[i];
    if (p == nullptr || p == owner) continue;
    HUDEVENT_cancel(p, 12);
    HUDEVENT_post(p, 12, 90, static_cast<float>(p->siteCombined));
  }
}

bool AI_isLooseBall() {
  if (AI_state.gameState != GAMESTATE_INPLAY || BALL_getOwner() != nullptr) return false;
  if (SETPLAY_isCornerReady()) return false;
  const MatchPlayer* receiver = BALL_getIntendedReceiver();
  if (receiver != nullptr && receiver->task != 2 && receiver->task != 3) return false;
  if (BALL_ticksSinceLaunch() < 10 || BALL_isGoalLineCrossingPredicted() || BALL_isInHands()) return false;
  for (const MatchTeam& team : AI_teams) {
    if (team.goalkeeper != nullptr && (team.goalkeeper->task == 15 || team.goalkeeper->task == 17)) return false;
    for (int i = 0; i < team.playerCount && i < 11; ++i) {
      const MatchPlayer* p = team.players[i];
      if (p != nullptr && (p->task == 27 || p->task == 28)) return false;
    }
  }
  return true;
}

void AI_sendLooseBallChaser() {
  BALLRACE_noteOwner(BALL_getOwner());
  if (!AI_isLooseBall()) return;
  PLAYER_evaluateBallRace();
  const int count = BALL_evalRaceCount();
  if (count <= 0) return;

  // A jostling or stumbling player may still get there first once his
  // current animation is over.
  int32_t bestBusy = 100000;
  const MatchPlayer* busyChaser = nullptr;
  for (int i = 0; i < count; ++i) {
    const BallRaceEntry& e = *BALL_evalRaceEntry(i);
    const int32_t task = e.player->task;
    if ((task != 29 && task != 33 && task != 34) || e.bestTick >= bestBusy) continue;
    int32_t t = e.bestTick;
    const float remaining = PLAYER_remainingAnimationTime(e.player);
    if (remaining >= 0.0f) t = static_cast<int32_t>(static_cast<float>(t) + remaining);
    if (t < bestBusy) {
      bestBusy = t;
      busyChaser = e.player;
    }
  }
  // A throw-in taker may not play the ball again.
  const bool afterThrowIn = AI_state.previousGameState == GAMESTATE_THROWIN;
  const BallRaceEntry* chosen = nullptr;
  for (int i = 0; i < count && chosen == nullptr; ++i) {
    const BallRaceEntry& e = *BALL_evalRaceEntry(i);
    if (e.player->task != 2 && e.player->task != 3) continue;
    if (afterThrowIn && e.player == AI_state.restartTaker) continue;
    chosen = &e;
  }
  if (chosen == nullptr) return;
  if (busyChaser != nullptr && bestBusy < chosen->bestTick + 5) return;
  BALLRACE_noteRunner(chosen->player);
  TRAP_chooseStandAnimation(chosen->player, 0);
}
