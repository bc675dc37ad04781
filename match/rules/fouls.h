// The referee's judgement of fouls: the foul record, the report the contact
// code posts (event 55), cards, the advantage watch and the foul call.
//
// A foul reaches the rules as event 55 with a FoulReport. In play
// RULES_processFoul fills the foul record (position 16 inside the pitch,
// penalty or free kick, the library-play draw), raises the foul levels and
// decides the card: a yellow only for a bookable foul that may earn a card,
// a red for the gravest bookable fouls, each subject to the settings read
// at each use (a missing key reads 0) and to RULES_spareSendingOff, which
// spares a short-handed team (7 players always, 8 one time in 8, 9 one time
// in 3). A missable foul is missed one time in 20 (events 109, 108); else
// the referee watches for advantage (state 17, event 107). The watch either
// awards the foul (event 56: RULES_awardFoul, restart kind 4 or 5, the foul
// call of state 3) or confirms advantage after 70 ticks
// (RULES_signalAdvantage: "REF_ADVANTAGE", events 109 and 108). The foul
// call shows the card ("REF_FOULCALL", a second yellow turns red) and a red
// card sends the player off at the next stoppage presentation (state 4; a
// team left with fewer than 7 forfeits).
//
// Random draws are the match generator's (SIMRAND). Main thread only,
// inside the AI tick and the events it posts; nothing allocates.
#pragma once

#include <cstdint>

#include "platform/ptr32.h"

struct MatchPlayer;
struct HumanController;

constexpr int32_t FOUL_KIND_FOUL = 0;
constexpr int32_t FOUL_KIND_OFFSIDE = 7;
constexpr int32_t CARD_NONE = 0;
constexpr int32_t CARD_YELLOW = 1;
constexpr int32_t CARD_RED = 2;

// The current foul or offside (17 words in the original's layout; the
// player and controller words are native pointers here).
struct FoulRecord {
  int32_t kind;  // FOUL_KIND_*
  int32_t card;  // CARD_*
  int32_t unused2;
  int32_t secondBooking;  // a second yellow turned red
  int32_t penalty;
  int32_t libraryPlay;  // the free kick takes a play from the set-play library
  int32_t unused6;
  int32_t tick;      // AI tick of the foul (of the pass, for an offside)
  int32_t cardFlag;  // from the report: the foul may earn a card
  float position[3];
  MatchPlayer* offender;
  MatchPlayer* victim;
  int32_t cleared;
  HumanController* offenderController;
  HumanController* victimController;
};
extern FoulRecord RULES_foul;
// The record as it was when the last offside was awarded.
extern FoulRecord RULES_savedFoul;

// Events 55 and 56 (64 bytes).
struct FoulReport {
  Ptr32<MatchPlayer> offender;  // 0
  Ptr32<MatchPlayer> victim;    // 4
  int32_t words2to4[3];
  int32_t contactWords[2];  // 20, 24: the contact record's words at 24 and 28
  int32_t word7;
  int32_t cardFlag;  // 32: nonzero, the foul may earn a card
  int32_t word9;
  uint8_t contactByte;  // 40: the contact record's byte at 44
  uint8_t missable;     // 41: the referee may miss it
  uint8_t bookable;     // 42: a booking offence
  uint8_t pad43;
  int32_t words11to15[5];
};
static_assert(sizeof(FoulReport) == 64);

// What the contact code knows of a foul: the two values and the flag byte it
// hands on, and whether the referee may miss it or must book it.
struct FoulContact {
  int32_t words[2];
  uint8_t flag;
  uint8_t missable;
  uint8_t bookable;
};

// Builds the event-55 payload (everything else zero).
void RULES_fillFoulReport(MatchPlayer* victim, MatchPlayer* offender, const FoulContact& contact, int32_t cardFlag,
                          FoulReport* out);

// Event 55, game state 9 only: steps 1-9 of the foul's judgement.
void RULES_processFoul(const FoulReport& report);
// True when the team's player count spares a sending-off: exactly 7 always,
// 8 when a draw modulo 8 is 0, 9 when a draw modulo 3 is 0 (a draw only for
// 8 and 9).
bool RULES_spareSendingOff(int team);
// Event 56 (the report is not read): the restart for the fouled team (kind
// 4 with the penalty flag, else 5), clock bit 0, statistics, referee state 3.
void RULES_awardFoul(const FoulReport* report);
// Advantage confirmed: the referee's signal, the watch ends, events 109
// (the offending team as sixth word) and 108.
void RULES_signalAdvantage();
// A player of a team with a pending offside took, or is about to take, the
// ball: in play, awards the foul under an advantage watch, else posts event
// 53 with him (the offside call).
void RULES_checkAdvantage(MatchPlayer* player);
// The ball went out of play without a goal while the referee watched a
// penalty foul (held open for the shot on its way): the advantage never
// came, so the penalty is awarded (event 56) instead of the out-of-play
// restart. True when it was; false, and nothing done, without such a watch.
bool RULES_awardWatchedPenalty();
// Period start: offside marks, the foul's players, the watch and a pending
// sending-off cleared.
void RULES_resetFoulState();
// Whether the settings switch offside on: "OFFSIDES_OFF" when present (0
// on), else "OPTIONS/OFFSIDE" (nonzero on).
bool RULES_isOffsideOn();

// The referee states of this module (the state table's rows).
void RULES_foulCallHandler();      // 3
void RULES_sendingOffHandler();    // 4
void RULES_advantageHandler();     // 17

// Counters for the match tools: fouls processed, missed, awarded, advantage
// played, yellow and red cards shown, sendings-off, forfeits, penalties.
// By side: the fouls reported inside the offender's own penalty area (by
// the offender's side, whether or not the penalty is then prevented) and
// the penalties awarded (by the side that takes them), so that a tool can
// tell a lopsided share of penalties from a fault that favours one side.
struct FoulCounts {
  int32_t processed, missed, awarded, advantages, yellows, reds, sentOff, forfeits, penalties;
  int32_t ownAreaFouls[2], penaltiesWon[2];
};
extern FoulCounts RULES_foulCounts;
