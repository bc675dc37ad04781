#include "presentation/standin_stoppageanswer.h"

#include <initializer_list>

#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/playertask.h"
#include "match/core/servicelog.h"
#include "match/core/simrand.h"
#include "match/rules/clock.h"
#include "match/rules/officials.h"
#include "match/rules/setplayzone.h"

namespace {

// Without a period-start sequence the teams position for half a second.
constexpr int32_t kPositioningTicks = 25;
// The period-start sequence lasts three seconds.
constexpr int32_t kWalkOutTicks = 150;

bool g_answerDue = false;
bool g_playing = false;
// The period start now under way has been answered (cleared once the game
// state has left it).
bool g_startAnswered = false;
// The period-start sequence under way has sent the players on their walk.
bool g_walkingOut = false;

void NoteStoppage(int, const void*) { g_answerDue = true; }

}  // namespace

void DIRECTOR_listenForStoppages() {
  STANDINCALLS_note("DIRECTOR_listenForStoppages");
  for (int id : {137, 5, 7}) EVENT_subscribe(id, 0, NoteStoppage);
}

void DIRECTOR_forgetStoppage() {
  STANDINCALLS_note("DIRECTOR_forgetStoppage");
  g_answerDue = false;
  g_startAnswered = false;
  g_walkingOut = false;
}

void DIRECTOR_setPlaying(bool on) {
  STANDINCALLS_note("DIRECTOR_setPlaying");
  g_playing = on;
}

void DIRECTOR_answerStoppage() {
  STANDINCALLS_note("DIRECTOR_answerStoppage");
  if (AI_state.gameState != GAMESTATE_PERIODSTART) g_startAnswered = false;
  if (AI_state.gameState == GAMESTATE_PERIODSTART && !g_startAnswered) {
    if (g_playing) {
      // The period-start sequence: the players walk out from the end of the
      // last period (or the tunnel) toward their places, waiting at the dead
      // ball (a goalkeeper takes his positioning); when it has played the
      // restart is set up.
      const int32_t played = AI_clock.matchTick - AI_state.stateTick;
      if (!g_walkingOut) {
        g_walkingOut = true;
        for (const MatchTeam& t : AI_teams)
          for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
            if (MatchPlayer* p = t.players[i])
              PLAYER_setTask(p, p->positionIndex == 0 ? TASK_POSITIONING : TASK_DEADBALL, 0, 0, 0);
      }
      if (played < kWalkOutTicks) return;
      g_startAnswered = true;
      g_walkingOut = false;
      REFEREE_addTime(0);
      return;
    }
    if (AI_clock.matchTick - AI_state.stateTick < kPositioningTicks) return;
    g_startAnswered = true;
    AI_setGameState(GAMESTATE_INPLAY, AI_state.restartTeam);
    AI_clock.periodFlags &= ~(CLOCKF_BALL_DEAD | CLOCKF_WAIT_KICKOFF);
    return;
  }
  if (!g_answerDue) return;
  g_answerDue = false;
  REFEREE_addTime(0);
}

void DIRECTOR_answerSetPlayMenu(int team) {
  if (team != 0 && team != 1) return;
  STANDINCALLS_note("DIRECTOR_answerSetPlayMenu");
  const int choice = AI_teams[team].humanControllers > 0 ? 0 : static_cast<int>(SIMRAND_next() % 3);
  SETPLAY_setPieceChoice(team, choice);
}
