#include "match/core/standin_ballkick.h"

#include "match/core/ballflight.h"
#include "match/core/ballstate.h"
#include "match/players/standin_contact.h"

namespace {

constexpr int kDefaultTicks = 25;
constexpr int kPassKind = 2;

void Kick(MatchPlayer* kicker, const float* target, float, float kickValue, MatchPlayer* receiver) {
  BALL_releasePossession(kicker, false, true);
  BALL_state.flags &= ~BALLF_AT_FEET;
  BALL_setLastKicker(kicker, receiver ? kPassKind : 0);
  BALL_setIntendedReceiver(receiver);
  const int ticks = kickValue >= 1 ? static_cast<int>(kickValue) : kDefaultTicks;
  BALL_launchToTarget(target, ticks);
}

void Gain(MatchPlayer* player) { BALL_takePossession(player, true); }

}  // namespace

void BALL_installKickStandin() {
  CONTACT_standin().launch = Kick;
  CONTACT_standin().possession = Gain;
}
