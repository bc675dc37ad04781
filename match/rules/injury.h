// Injuries and the short recovery tasks.
//
// A tackle's foul window asks INJURY_roll whether the fouled player is hurt:
// never a goalkeeper (on either side of the tackle), a victim in his own
// defensive third or one already injured; otherwise four draws of the match
// generator: the chance "INJURY_PERCENTAGE", then winded (1) against
// "INJURY_CHANCE_OF_WINDING" x his condition or injured (2), then the body
// part (upper when the third draw modulo 100 exceeds 81) and the severity
// (3 below 5, 2 below 25, else 1, of the fourth modulo 100). A missing key
// reads 0: without "INJURY_PERCENTAGE" nobody is ever hurt.
//
// The foul report applies what was rolled (INJURY_applyNow): only with
// "OPTIONS/INJURIES" on, outside the practice modes, to a player not yet
// injured, and while his team has had fewer than 3 injuries. Winded costs
// him energy (kind 7); injured marks him for the rest of the match (the
// limp, his maximum speed), counts against his team, locks his controller's
// heading for 25 ticks, writes the part and severity into his statistics row
// and the injury list, and posts match event 14 {player}. Either way he
// goes to ground in task 4 (200 ticks, then free play).
//
// Task 5 plays one sequence of the bank (task parameter 1: its index in the
// low 16 bits; parameter 2: the heading in 1/1024 turns) and hands him back
// to free play when it is over. Tasks 6 (after a kick) and 7 (after a
// tackle) stand him still for the rest of his move (task parameter 1
// ticks), then free play, or the stored run he was asked for once he has
// stood 15 ticks.
//
// Main thread only, inside the AI tick; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

constexpr int INJURY_NONE = 0;
constexpr int INJURY_WINDED = 1;
constexpr int INJURY_INJURED = 2;
constexpr int INJURY_TEAM_LIMIT = 3;
constexpr int INJURY_GROUND_TICKS = 200;
constexpr int INJURY_EVENT = 14;
// Entering task 4 at this step (the team module's hand-back) heals him.
constexpr int INJURY_HEAL_STEP = 5;

// 0, 1 or 2; *part (0 lower body, 1 upper) and *severity (1 to 3) are
// written whenever the out pointers are given (0 when nothing happened).
int INJURY_roll(MatchPlayer* tackler, MatchPlayer* victim, int32_t* part, int32_t* severity);
// Applies an injury of the kind with its two rolled values at the match
// time (seconds) under the gates above; kind 0 does nothing.
void INJURY_apply(int kind, MatchPlayer* player, int32_t part, int32_t severity, int32_t time);
void INJURY_applyNow(int kind, MatchPlayer* player, int32_t part, int32_t severity);

// The task table's updates.
void HURT_groundTask(MatchPlayer* player);    // task 4
void SEQUENCE_playTask(MatchPlayer* player);  // task 5
void KICK_recoveryTask(MatchPlayer* player);  // tasks 6 and 7
