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
// (match/rules/setplaydeliver.h). The set-play, restart, set-piece and
// current-foul records, the match clock (AI_clock), the phase word and
// the goal record (AI_state.scorer, ownGoalPlayer) are the rules' records
// read in place; the referee's events 106 to 117, 142 and 150 arrive on
// the event bus.
#pragma once

#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplaydeliver.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplayzone.h"
#include "presentation/ports/port.h"
