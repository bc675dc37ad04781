/*
 * Moves a runner and his marker through the states of a box meeting without playing a duel. Each
 * player's scratch names his counterpart, and the steps that touch the pair also work for one
 * player alone. Preparing sets the aim and begins the run, the duel calls park the pair idle, and
 * calling off finishes both with a release tick.
 */
#include "match/rules/standin_s8_61.h"

#include <initializer_list>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/standin_calls.h"
#include "match/core/teamquery.h"
#include "match/players/challenge.h"
#include "match/players/goaliestate.h"
#include "match/players/playertask.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplayrun.h"
#include "match/rules/setplaytask.h"

namespace {

constexpr int kIdle = 14;
constexpr int kFinished = 17;

// The recorded counterpart counts only while he is in the box task himself; otherwise this is null
// and callers act on the one player.
MatchPlayer* Counterpart(MatchPlayer* p) {
  MatchPlayer* c = CONTACT_playerAt(SETPLAY_boxScratch(p)->counterpart);
  return c && c->task == TASK_SETPLAY_BOX ? c : nullptr;
}

}  // namespace

void SETPLAY_prepareFinish(MatchPlayer* player) {
  STANDINCALLS_note("SETPLAY_prepareFinish");
  BoxScratch* s = SETPLAY_boxScratch(player);
  MatchPlayer* other = Counterpart(player);
  // A defender takes his counterpart's finish point so that both make for the same spot. With no
  // counterpart he uses his own, as a runner does.
  const float* point = s->defender && other ? SETPLAY_boxScratch(other)->finish : s->finish;
  s->aim[0] = point[0];
  s->aim[2] = point[2];
  SETPLAY_setBoxState(player, s->defender ? RUN_MARK : RUN_AUTO);
  SETPLAY_beginRun(player);
}

void SETPLAY_startDuel(MatchPlayer* player, int32_t*) {
  STANDINCALLS_note("SETPLAY_startDuel");
  SETPLAY_setBoxState(player, kIdle);
  if (MatchPlayer* other = Counterpart(player)) SETPLAY_setBoxState(other, kIdle);
}

// The marker is reached through the runner's own counterpart record, so both still go idle without
// the second argument being read.
void SETPLAY_startDuelFor(MatchPlayer* runner, MatchPlayer*) {
  STANDINCALLS_note("SETPLAY_startDuelFor");
  int32_t ticks = 0;
  SETPLAY_startDuel(runner, &ticks);
}

void SETPLAY_abandonDuel(MatchPlayer* player, int32_t delay) {
  STANDINCALLS_note("SETPLAY_abandonDuel");
  MatchPlayer* other = Counterpart(player);
  // The second entry is null when there is no counterpart, hence the check inside the loop.
  for (MatchPlayer* p : {player, other}) {
    if (!p) continue;
    BoxScratch* s = SETPLAY_boxScratch(p);
    SETPLAY_setBoxState(p, kFinished);
    // A delay of 30 at match tick 1000 gives finish tick 1030, the same for both players.
    SETPLAY_runScratch(p)->finishTick = AI_clock.matchTick + delay;
    s->ballPlayer = p == other ? 1 : 0;
    s->calledOff = 1;
  }
  // The goalkeepers of both sides get serial -1, whichever team is attacking.
  for (int side = 0; side < 2; ++side)
    if (MatchPlayer* keeper = TEAM_getGoalkeeper(side)) GOALIE_setKickSerial(keeper, -1);
}

void SETPLAY_awaitContact(MatchPlayer* player) {
  STANDINCALLS_note("SETPLAY_awaitContact");
  SETPLAY_setBoxState(player, kFinished);
}

void SETPLAY_strikeFinish(MatchPlayer* player) { STANDINCALLS_note("SETPLAY_strikeFinish"); (void)player; }

bool SETPLAY_isBodyPlayingSequence(const MatchPlayer* player) {
  STANDINCALLS_note("SETPLAY_isBodyPlayingSequence");
  const Animation::AnimController* c = player->body->GetController();
  // A body with no controller counts as not playing a sequence.
  return c && c->type == Animation::ANIMCTRL_SEQUENCENODE;
}
