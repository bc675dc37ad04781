#include "match/players/standin_control.h"

#include "anim/body.h"
#include "anim/turn.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/core/standin_calls.h"
#include "match/players/controlaction.h"
#include "match/players/controller.h"
#include "match/players/leadpass.h"
#include "match/players/passreceiver.h"
#include "match/players/standin_contact.h"

namespace {

ControlStandin g_control;

}  // namespace

#define KIVO_STANDIN_ACTION(name) \
  void name(MatchPlayer*, int) { STANDINCALLS_note(#name); }
KIVO_STANDIN_ACTION(ACTION_clearance)
KIVO_STANDIN_ACTION(ACTION_powerPass)
KIVO_STANDIN_ACTION(ACTION_cross)
KIVO_STANDIN_ACTION(ACTION_crossAlternate)
KIVO_STANDIN_ACTION(ACTION_powerLob)
KIVO_STANDIN_ACTION(ACTION_lobOrClearance)
KIVO_STANDIN_ACTION(ACTION_lobThroughPass)
KIVO_STANDIN_ACTION(ACTION_callForRun)
KIVO_STANDIN_ACTION(ACTION_firstTimeLob)
KIVO_STANDIN_ACTION(GOALIE_distributeFirst)
KIVO_STANDIN_ACTION(GOALIE_distributeSecond)
KIVO_STANDIN_ACTION(GOALIE_distributeThird)
KIVO_STANDIN_ACTION(PLAYER_flickAction)
#undef KIVO_STANDIN_ACTION

namespace {

// The aim of a human passer: his stick's heading, his body's when centred.
float AimHeading(MatchPlayer* p) {
  float heading;
  if (!CONTROLLER_getHeading(p->controller, &heading)) heading = p->body ? p->body->heading : 0.0f;
  return heading;
}

MatchPlayer* Teammate(const MatchPlayer* p, int lineupIndex) {
  for (int k = 0; k < p->team->playerCount && k < TEAM_PLAYERS; ++k)
    if (p->team->players[k] && p->team->players[k]->lineupIndex == lineupIndex) return p->team->players[k];
  return nullptr;
}

// Only the owner of the ball passes until the first-time window lands.
bool OnTheBall(const MatchPlayer* p) { return p && p->team && BALL_getOwner() == p; }

using ReceiverChooser = int (*)(int side, int passer, float aim, const PassScoreWeights& weights);

// The teammate the chooser names along the passer's aim (weights from the
// keys under the prefix), or null.
MatchPlayer* ReceiverAlongAim(MatchPlayer* p, ReceiverChooser choose, const char* prefix, float* aim) {
  *aim = AimHeading(p);
  return Teammate(p, choose(p->team->side, p->lineupIndex, *aim, PASS_readScoreWeights(prefix)));
}

// A solved pass starts with the solve's flag kept on the passer.
void StartSolvedPass(MatchPlayer* p, const float* target, int32_t ticks, MatchPlayer* receiver, int kind,
                     bool spoiled) {
  PLAYER_startPass(p, target, ticks, receiver, 0.0f, kind);
  PLAYER_setPassFlag(p, spoiled ? 1 : 0);
}

}  // namespace

void ACTION_smartPass(MatchPlayer* p, int) {
  STANDINCALLS_note("ACTION_smartPass");
  if (!OnTheBall(p)) return;
  float aim, target[3];
  int32_t ticks;
  bool spoiled = false;
  if (MatchPlayer* receiver = ReceiverAlongAim(p, PASS_chooseSmartPassReceiver, "SMARTPASS_", &aim)) {
    PASS_computeLeadingPass(p, receiver, target, &ticks, false, &spoiled);
    return StartSolvedPass(p, target, ticks, receiver, 1, spoiled);
  }
  Animation::PointAtDistance(BALL_state.position, 960.0f, aim, target);
  PLAYER_startPass(p, target, BALL_getTravelTicks(BALL_state.position, target, 20.0f), nullptr, 0.0f, 1);
}

void ACTION_throughPass(MatchPlayer* p, int) {
  STANDINCALLS_note("ACTION_throughPass");
  if (!OnTheBall(p)) return;
  float aim, target[3];
  int32_t ticks;
  bool spoiled = false;
  MatchPlayer* receiver = ReceiverAlongAim(p, PASS_chooseThroughPassReceiver, "THROUGHPASS_", &aim);
  if (receiver && PASS_computeThroughPassTarget(p, receiver, target, &ticks, &spoiled))
    return StartSolvedPass(p, target, ticks, receiver, 2, spoiled);
  constexpr float kAhead = 160.0f, kTicksPerUnit = 0.05882353f;
  float from[3];
  BALL_predictPosition(8, true, from);
  Animation::PointAtDistance(from, kAhead, aim, target);
  const int32_t launch = static_cast<int32_t>(kAhead * kTicksPerUnit);
  PLAYER_startPass(p, target, launch, nullptr, static_cast<float>(launch), 2);
}

bool PASS_isInCrossZone(const MatchPlayer*) { return g_control.crossZone; }
void PLAYER_rollSupportRun(MatchPlayer*, int) { STANDINCALLS_note("PLAYER_rollSupportRun"); }
void PLAYER_startTackle(MatchPlayer*) { STANDINCALLS_note("PLAYER_startTackle"); }


HumanController* GOALIE_getDirector(int side) {
  return side == 0 || side == 1 ? g_control.director[side] : nullptr;
}
void GOALIE_setDirector(int side, HumanController* c) {
  if (side == 0 || side == 1) g_control.director[side] = c;
}
void GOALIE_clearDirectors() { g_control.director[0] = g_control.director[1] = nullptr; }

ControlStandin& CONTROL_standin() { return g_control; }
void CONTROL_standinReset() { g_control = ControlStandin{}; }
