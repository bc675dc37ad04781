#include "match/core/standin_ballkick.h"

#include <cmath>

#include "match/core/ballflight.h"
#include "match/core/ballkick.h"
#include "match/core/cpuchoice.h"
#include "match/core/field.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/core/shotalert.h"
#include "match/core/stats.h"
#include "match/players/firsttime.h"
#include "match/players/receive.h"
#include "match/players/standin_contact.h"

namespace {

constexpr int kDefaultTicks = 25;
constexpr int kPassKind = 2;

void Kick(MatchPlayer* kicker, const float* target, float, float kickValue, MatchPlayer* receiver) {
  // The pass names its receiver before the ball leaves: the offside marks
  // made at the release read it.
  BALL_setIntendedReceiver(receiver);
  BALL_releasePossession(kicker, false, true);
  BALL_state.flags &= ~BALLF_AT_FEET;
  const int ticks = kickValue >= 1 ? static_cast<int>(kickValue) : kDefaultTicks;
  // The kick solver finds the launch that reaches the target on its tick
  // (and records the kicker); the receiver is named after it.
  BALL_kick(kicker, target, ticks, 0, receiver ? kPassKind : 0, false, true);
  BALL_setIntendedReceiver(receiver);
  // A CPU receiver goes to meet the pass in his reception.
  if (receiver && receiver != kicker) RECEIVE_meetPass(receiver, target, ticks);
  // The kicker's body lets his own ball go, and the receiver's lets it come
  // to his feet (as a committed reception does).
  if (kicker) kicker->touchSerial = BALL_state.kickSerial;
  if (receiver) receiver->touchSerial = BALL_state.kickSerial;
  // A kick at the goal line with nobody to receive it is a shot.
  // The goalkeeper is alerted to it as to any shot.
  if (!receiver && kicker && kicker->team && std::fabs(target[2]) >= FIELD_pitch.halfLength - 1.0f) {
    STATS_recordShot(kicker->team->side, kicker->playerId, std::fabs(target[0]) < FIELD_pitch.halfGoalWidth);
    BALL_alertGoalkeeperOfShot(kicker, 0.0f, 0, 0.0f, 1.0f);
  }
}

// A pass ends with the next player to gain the ball: completed when he is
// a teammate of the passer, failed otherwise.
void Gain(MatchPlayer* player) {
  MatchPlayer* passer = BALL_state.lastKicker;
  if (passer && passer != player && passer->team && player->team && BALL_state.owner == nullptr &&
      (BALL_state.lastKickKind & kPassKind)) {
    if (passer->team == player->team) {
      STATS_recordPassCompleted(passer->team->side, passer->playerId);
      STATS_recordReception(player->team->side, player->playerId);
    } else {
      STATS_recordPassFailed(passer->team->side, passer->playerId);
    }
  }
  BALL_takePossession(player, true);
}

// The trapper's body lets the ball he is to trap come to his feet.
void ReserveTrap(MatchPlayer* player) { player->touchSerial = BALL_state.kickSerial; }

void Carry(MatchPlayer* owner, const float* feet) {
  if (BALL_state.owner == owner) BALL_place(feet, true);
}

}  // namespace

void BALL_installKickStandin() {
  CONTACT_standin().launch = Kick;
  CONTACT_standin().possession = Gain;
  CONTACT_standin().carry = Carry;
  CONTACT_standin().trapChosen = ReserveTrap;
  CONTACT_standin().trapHandOver = RECEIVE_takeOverFromTrap;
  CONTACT_standin().chooseAction = CPU_chooseAction;
  CONTACT_standin().clear = RECEIVE_startClearance;
}
