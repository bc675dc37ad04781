// The match events of the contact actions: every tackle, block, poke and
// foul between two players announces itself through these posters, and
// the ball's loose-ball notice (event 83) goes out through here too.
//
// A contact event's payload (ContactEventPayload, 68 bytes) begins with the
// acting player and the other player (Ptr32 words); the words after them
// are the poster's values, every unused word 0:
//
//   poster                        events, in order          values
//   CONTACT_postTackleEvents      110, 111, 118 (flag 0)    111: flag
//                                 + the actor's side's tackle attempts
//   CONTACT_postChallengeEvents   24 (b set), 112, 114, 108 112: b; 114: a
//                                 + the actor's side's tackles
//   CONTACT_postChallengeEventsPlain 112, 114, 108          114: 1
//   CONTACT_postFoulReport        (opponents only) 24 when  112: the other's
//                                 asked, the injury, 112,   touch serial, the
//                                 114, 55 (the FoulReport)  value, from behind
//   BALL_postLooseBallEvent       83 (SavePayload)          player, 0, 8, 1,
//                                                           0, 0, ball ground
//                                                           speed, position
//
// The foul report (event 55) goes to the rules: RULES_fillFoulReport builds
// it from the contact (match/rules/fouls.h): its two words are the actor's
// and the other player's headings (float bit patterns), its byte the
// injury's severity. Every foul in open play may earn a card (card flag
// 1). A serious foul (post24 of 2: the victim went down
// hard or was tackled from behind) or one that left him with an injury of
// severity 2 or more is a booking offence that the referee always sees;
// any other foul is not bookable and may be missed.
//
// The older names of these posters (TACKLE_postStart, TACKLE_postClean,
// TACKLE_postMiss, TACKLE_reportFoul, GOALIE_postBallGathered) forward to
// them. Main thread, inside the AI tick; nothing allocates.
#pragma once

#include <cstdint>

#include "platform/ptr32.h"

struct MatchPlayer;

constexpr int CONTACTEVENT_FALL = 24;
constexpr int CONTACTEVENT_FOUL = 55;
constexpr int CONTACTEVENT_LOOSE_BALL = 83;
constexpr int CONTACTEVENT_CHALLENGE_END = 108;
constexpr int CONTACTEVENT_TACKLE = 110;
constexpr int CONTACTEVENT_TACKLE_KIND = 111;
constexpr int CONTACTEVENT_CHALLENGE = 112;
constexpr int CONTACTEVENT_CHALLENGE_RESULT = 114;
constexpr int CONTACTEVENT_TACKLE_PLAIN = 118;

struct ContactEventPayload {
  Ptr32<MatchPlayer> player;
  Ptr32<MatchPlayer> other;
  int32_t words[15];
};
static_assert(sizeof(ContactEventPayload) == 68);

// The challenge came from behind: the heading from the other player to the
// actor differs from the other's heading to the ball by more than 1/3 turn.
bool CONTACT_isFromBehind(const MatchPlayer* actor, const MatchPlayer* other);

void CONTACT_postTackleEvents(MatchPlayer* player, MatchPlayer* other, int32_t flag);
void CONTACT_postChallengeEvents(MatchPlayer* player, MatchPlayer* other, int32_t a, int32_t b);
void CONTACT_postChallengeEventsPlain(MatchPlayer* player, MatchPlayer* other);
// Nothing between teammates (or without either player). position: where
// the foul happened (null: the other player's position). The injury of the
// kind (0 none) is applied to the other player with its value (body part)
// and severity. post24: 0 posts no event 24; 1 an ordinary foul; 2 a
// serious one.
void CONTACT_postFoulReport(MatchPlayer* player, MatchPlayer* other, const float* position, int32_t injuryKind,
                            int32_t injuryValue, int32_t severity, int32_t value, int32_t post24);
void BALL_postLooseBallEvent(MatchPlayer* player);

// The older names, forwarding to the posters above.
void TACKLE_postStart(MatchPlayer* tackler, MatchPlayer* victim, int kind);
void TACKLE_postClean(MatchPlayer* tackler, MatchPlayer* victim, int reactionKind, int flag);
void TACKLE_postMiss(MatchPlayer* tackler, MatchPlayer* victim);
// words: {injury kind, injury value, injury severity, value, unused};
// severity 1 or 2 is the foul's post24 argument.
void TACKLE_reportFoul(MatchPlayer* tackler, MatchPlayer* victim, const int32_t* words, int severity);
void GOALIE_postBallGathered(MatchPlayer* keeper);
