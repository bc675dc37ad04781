/*
 * Judges how a challenge would turn out before a player commits to it. CONTACT_classifyChallenge
 * first looks for a contact animation and lets BySequence judge it by its flags and the predicted
 * ball height. Failing that, it has STUMBLE_tryStart plan a poke, and ByPoke judges the geometry
 * of that plan, so the planning must come first.
 */
#include "match/players/challengeclass.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/players/contacttask.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/stumble.h"

namespace {

using Animation::WrapTurn;

constexpr float kFrontCone = 0.22222222f;  // 80 degrees
constexpr float kSideCone = 0.30555555f;   // 110 degrees
constexpr float kBallCone = 0.25f;
constexpr float kMinSeparation = 24.0f;
constexpr float kSlowReceiver = 3.0f;
constexpr float kLowBall = 32.0f;

float Distance3(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int BySequence(const Animation::Bank::Sequence* seq) {
  const Animation::SequenceEvent* strike = seq->FindEvent(Animation::SEQEVENT_STRIKE);
  if (strike) {
    float ball[3];
    BALL_predictPosition(strike->time, true, ball);
    if (ball[1] > kLowBall) return CHALLENGE_NONE;
  }
  // Tested before the foul flag, so a sequence carrying both counts as clean.
  if (seq->flags & CONTACTSEQ_WINS_BALL) return CHALLENGE_CLEAN;
  if (seq->flags & CONTACTSEQ_FOULS) return CHALLENGE_RISKY;
  return CHALLENGE_NONE;
}

int ByPoke(MatchPlayer* p, MatchPlayer* q) {
  if (CONTACT_isScheduledTouchPast() && BALL_state.owner == q && q->task == TASK_RECEIVE &&
      q->body->speed < kSlowReceiver)
    return CHALLENGE_CLEAN;
  // Reads the plan the caller has just had made for p; without that step the contact point would
  // not belong to this challenge.
  const float* s = CHALLENGE_getPlan(p).contactPoint;
  const float toS = PLAYER_getHeadingTo(q, s);
  const float a = std::fabs(WrapTurn(PLAYER_getHeadingToPlayer(q, p) - toS));
  const float b = std::fabs(WrapTurn(toS - PLAYER_getHeadingToBall(q)));
  // With Q's headings to P at 0.10, to the contact point at 0.95 and to the ball at 0.05, a wraps
  // to 0.15 and b to 0.10: clean at 24 apart or more, risky when closer.
  if (a <= kFrontCone && b <= kBallCone &&
      Distance3(p->body->GetPosition(), q->body->GetPosition()) >= kMinSeparation)
    return CHALLENGE_CLEAN;
  return a <= kSideCone ? CHALLENGE_RISKY : CHALLENGE_NONE;
}

}  // namespace

int CONTACT_classifyChallenge(MatchPlayer* player, MatchPlayer* opponent, int choiceArgument, bool stumbleArgument) {
  if (!player || !player->body) return CHALLENGE_NONE;
  if (!opponent || !opponent->body)
    return STUMBLE_tryStart(player, nullptr, stumbleArgument) ? CHALLENGE_CLEAN : CHALLENGE_NONE;
  const Animation::Bank::Sequence* seq = nullptr;
  const Animation::Bank::Sequence* alternative = nullptr;
  CONTACT_chooseSequence(player, opponent, &seq, &alternative, choiceArgument);
  // A contact animation settles the verdict even when it answers no challenge; the poke is not
  // tried as a second chance.
  if (seq) return BySequence(seq);
  if (!STUMBLE_tryStart(player, nullptr, stumbleArgument)) return CHALLENGE_NONE;
  return ByPoke(player, opponent);
}

int CONTACT_getChallengeOutcome(MatchPlayer* player, MatchPlayer* opponent, int choiceArgument, int stumbleArgument) {
  return CONTACT_classifyChallenge(player, opponent, choiceArgument, stumbleArgument != 0);
}
