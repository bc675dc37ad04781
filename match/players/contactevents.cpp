/*
 * Turns the outcome of a contact between two players, or a loose ball, into events on the match
 * bus. Each poster builds a zero-filled payload on the stack and passes its address and size, in
 * some cases rewriting words between two posts, so assignments and posts must keep their order.
 * Two of the posters also count a statistic when the actor has a team. The foul path does more
 * than announce: it fills the rules' report and applies the injury along the way.
 */
#include "match/players/contactevents.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/matchteam.h"
#include "match/core/stats.h"
#include "match/players/goaliesave.h"
#include "match/players/playerquery.h"
#include "match/rules/fouls.h"
#include "match/rules/injury.h"

namespace {

constexpr float kBehindLimit = 1.0f / 3.0f;
// The loose-ball notice's fixed words.
constexpr int32_t kLooseBallOutcome = 8;
constexpr int32_t kLooseBallStretch = 1;
constexpr int32_t kSeriousFoul = 2;

ContactEventPayload Payload(MatchPlayer* player, MatchPlayer* other) {
  ContactEventPayload p{};
  p.player = player;
  p.other = other;
  return p;
}

void Post(int id, const ContactEventPayload& p) { EVENT_post(id, &p, sizeof p); }

// Copies the bit pattern; a plain conversion would truncate a heading within half a turn to 0.
int32_t Bits(float f) {
  int32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

bool OnTeam(const MatchPlayer* p) { return p && p->team; }

}  // namespace

bool CONTACT_isFromBehind(const MatchPlayer* actor, const MatchPlayer* other) {
  if (!actor || !other || !actor->body || !other->body) return false;
  const float toActor = PLAYER_getHeadingToPlayer(other, actor);
  // The wrap keeps headings across the seam comparable: 0.45 and -0.45 differ by 0.1, not 0.9, so
  // that is not from behind, while 0.3 and -0.1 give 0.4, which is.
  return std::fabs(Animation::WrapTurn(toActor - PLAYER_getHeadingToBall(other))) > kBehindLimit;
}

void CONTACT_postTackleEvents(MatchPlayer* player, MatchPlayer* other, int32_t flag) {
  ContactEventPayload p = Payload(player, other);
  Post(CONTACTEVENT_TACKLE, p);
  // Set after the first post, so event 110 goes out with zero words.
  p.words[0] = flag;
  Post(CONTACTEVENT_TACKLE_KIND, p);
  if (flag == 0) Post(CONTACTEVENT_TACKLE_PLAIN, Payload(player, other));
  if (OnTeam(player)) STATS_recordTackleAttempt(player->team->side, player->playerId);
}

void CONTACT_postChallengeEvents(MatchPlayer* player, MatchPlayer* other, int32_t a, int32_t b) {
  if (b) Post(CONTACTEVENT_FALL, Payload(player, other));
  ContactEventPayload p = Payload(player, other);
  p.words[0] = b;
  Post(CONTACTEVENT_CHALLENGE, p);
  // The payload is reused, so b must be posted before a overwrites it.
  p.words[0] = a;
  Post(CONTACTEVENT_CHALLENGE_RESULT, p);
  EVENT_post(CONTACTEVENT_CHALLENGE_END);
  if (OnTeam(player)) STATS_recordTackle(player->team->side, player->playerId, true);
}

void CONTACT_postChallengeEventsPlain(MatchPlayer* player, MatchPlayer* other) {
  ContactEventPayload p = Payload(player, other);
  Post(CONTACTEVENT_CHALLENGE, p);
  p.words[0] = 1;
  Post(CONTACTEVENT_CHALLENGE_RESULT, p);
  EVENT_post(CONTACTEVENT_CHALLENGE_END);
}

void CONTACT_postFoulReport(MatchPlayer* player, MatchPlayer* other, const float* position, int32_t injuryKind,
                            int32_t injuryValue, int32_t severity, int32_t value, int32_t post24) {
  // The headings below need both bodies, and the team comparison needs both teams.
  if (!OnTeam(player) || !OnTeam(other) || player->team == other->team || !player->body || !other->body) return;
  (void)position;  // the rules place the foul at the victim
  FoulContact contact{};
  contact.words[0] = Bits(player->body->GetHeading());
  contact.words[1] = Bits(other->body->GetHeading());
  contact.flag = static_cast<uint8_t>(severity);
  // Either threshold is enough: post24 1 with severity 2 gives bookable 1 and missable 0, while 1
  // with 1 gives the reverse.
  contact.bookable = post24 >= kSeriousFoul || severity >= kSeriousFoul ? 1 : 0;
  contact.missable = contact.bookable ? 0 : 1;
  FoulReport report;
  // The victim goes first here, the reverse of the payloads below. The report is filled before the
  // injury is applied and posted last.
  RULES_fillFoulReport(other, player, contact, 1, &report);
  if (post24) Post(CONTACTEVENT_FALL, Payload(player, other));
  if (injuryKind) INJURY_applyNow(injuryKind, other, injuryValue, severity);
  ContactEventPayload p = Payload(player, other);
  p.words[0] = other->touchSerial;
  p.words[1] = value;
  p.words[2] = CONTACT_isFromBehind(player, other) ? 1 : 0;
  Post(CONTACTEVENT_CHALLENGE, p);
  // A fresh payload, so the serial and value of the previous event do not carry over.
  Post(CONTACTEVENT_CHALLENGE_RESULT, Payload(player, other));
  EVENT_post(CONTACTEVENT_FOUL, &report, sizeof report);
}

void BALL_postLooseBallEvent(MatchPlayer* player) {
  // The payload's second word is never set by the game: 0 here.
  SavePayload p{};
  p.keeper = player;
  p.outcome = kLooseBallOutcome;
  p.stretch = kLooseBallStretch;
  p.ballSpeed = BALL_state.horizontalSpeed;
  for (int i = 0; i < 3; ++i) p.ballPosition[i] = BALL_state.position[i];
  EVENT_post(CONTACTEVENT_LOOSE_BALL, &p, sizeof p);
}

void TACKLE_postStart(MatchPlayer* tackler, MatchPlayer* victim, int kind) {
  CONTACT_postTackleEvents(tackler, victim, kind);
}
void TACKLE_postClean(MatchPlayer* tackler, MatchPlayer* victim, int reactionKind, int flag) {
  // The two values swap places: reactionKind 5 with flag 0 posts event 24, then 112 with 5 and 114
  // with 0.
  CONTACT_postChallengeEvents(tackler, victim, flag, reactionKind);
}
void TACKLE_postMiss(MatchPlayer* tackler, MatchPlayer* victim) { CONTACT_postChallengeEventsPlain(tackler, victim); }
void TACKLE_reportFoul(MatchPlayer* tackler, MatchPlayer* victim, const int32_t* words, int severity) {
  const int32_t none[5] = {};
  // Null words read as zeros, meaning no injury; otherwise at least four must be readable.
  const int32_t* w = words ? words : none;
  CONTACT_postFoulReport(tackler, victim, nullptr, w[0], w[1], w[2], w[3], severity);
}
void GOALIE_postBallGathered(MatchPlayer* keeper) { BALL_postLooseBallEvent(keeper); }
