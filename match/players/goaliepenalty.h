// The goalkeeper facing a spot kick: from the restart he stands on his line
// (task 13 picks his side, `penaltySide`); when the taker starts his kick he
// enters task 25, plays the dive the dive table names for the taker's side,
// his side and the planned result, and at the dive's contact a planned save
// strikes the ball away from his hands.
//
// The dive sequences carry what the kick needs: event 27 is the point (from
// his body, at the angle from his facing toward the pitch, its distance and
// height) where a save meets the ball or where a goal passes him, at the
// event's time from the dive's start; a save's event 51 is where his hands
// send the ball (angle, distance, landing height) and its end time less its
// time the ticks it takes.
#pragma once

#include <cstdint>

struct MatchPlayer;

constexpr int TASK_KEEPER_PENALTY = 25;
constexpr uint16_t PENALTY_SAVE_EVENT = 51;
// Without the dive's events: the save or goal meets the line this many
// ticks after the dive starts; a save sends the ball on for this many.
constexpr int32_t PENALTY_DIVE_TICKS = 45;
constexpr int32_t PENALTY_SAVE_TICKS = 24;
// An off-target kick passes the line 75 ticks after the dive starts.
constexpr int32_t PENALTY_WIDE_TICKS = 75;

// The restart's goalkeeper service: he stands on his line in his
// positioning task (13), which faces the kick and chooses his side.
void GOALIE_startPenaltySave(MatchPlayer* keeper);

// Plays the record's dive from now (its dive tick) and fills the outcome,
// the ball's target and contact tick, and for a save its contact and the
// save's target and ticks.
void PENALTY_playKeeperDive(MatchPlayer* keeper);

// Task 25.
void PENALTY_keeperTask(MatchPlayer* keeper);
