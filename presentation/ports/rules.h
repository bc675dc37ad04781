// Port: what presentation and audio use of the match rules, the referee and
// set plays. (Conventions: presentation/ports/port.h.)
//
// Real, used as they are: REFEREE_addTime (match/rules/referee.h);
// RULES_setupPracticeKick (match/rules/practice.h); SETPLAY_isInProgress
// (match/rules/setplayrole.h); SETPLAY_isInZone,
// SETPLAY_getZoneOptionCount, SETPLAY_getUserPlayId
// (match/rules/setplayzone.h); SETPLAY_getTakerHeading (the aim heading in
// turns while the player is in the set-play taker task, else 0;
// match/rules/setplaytaker.h); SETPLAY_getTakerReceiver
// (match/rules/setplaydeliver.h). The records, read in place:
// - Set-play state: the set-play library's block and the chosen play
//   (match/rules/setplaylib.h, setplayzone.h); the set-play flag of the
//   match (AI_state.flags & MATCHF_SETPLAY_ACTIVE).
// - Restart record and set-piece record: the restart taker
//   (AI_state.restartTaker), the involved players and the restart spot
//   (AI_state.restartBall, BALL_state.restartSpot).
// - Current-foul record: RULES_foul (match/rules/fouls.h): kind (not 0
//   while a decision is pending), card (booking state), secondBooking,
//   penalty, position, offender, victim; the project keeps no third foul
//   player (none).
// - Match clock: AI_clock (match/core/matchstate.h) and the rules'
//   period-end words RULES_clock (match/rules/clock.h); the period table
//   AI_periods; the added time REFEREE_record.addedTime.
// - Match phase word: REFEREE_record.matchPhase (match/rules/officials.h);
//   the shoot-out's kicks and outcome: PENALTY_record
//   (match/rules/penalty.h) and the statistics.
// - Rules state flags: RULES_flags (RULESF_SHOOTOUT 0x20), AI_clock's
//   periodFlags (PERIODF_HALTED, PERIODF_MATCH_OVER), AI_matchEnd.
// - The goal record: AI_state.scorer and AI_state.ownGoalPlayer, and the
//   statistics' goal list (STATS_block.goalList).
// - The referee's match object: the officials' records and bodies
//   (REFEREE_record, LINESMAN_records).
// The referee's events 106 to 117, 142 and 150 arrive on the event bus.
#pragma once

#include "match/rules/clock.h"
#include "match/rules/fouls.h"
#include "match/rules/officials.h"
#include "match/rules/penalty.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplaydeliver.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayzone.h"
#include "presentation/ports/port.h"
