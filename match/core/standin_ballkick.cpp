#include "match/core/standin_ballkick.h"

#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/players/standin_contact.h"

namespace {

constexpr int kDefaultTicks = 25;
constexpr int kPassKind = 2;

void Kick(MatchPlayer* kicker, const float* target, float, float kickValue, MatchPlayer* receiver) {
  BALL_releasePossession(kicker, false, true);
  const int ticks = kickValue >= 1 && kickValue < 480 ? static_cast<int>(kickValue) : kDefaultTicks;
  BALL_kick(kicker, target, ticks, 0, receiver ? kPassKind : 0, false, true);
  BALL_setIntendedReceiver(receiver);
}

void Gain(MatchPlayer* player) { BALL_takePossession(player, true); }

}  // namespace

void BALL_installKickStandin() {
  CONTACT_standin().launch = Kick;
  CONTACT_standin().possession = Gain;
}
