// Reactions to a collision: player task 34.
//
// A player who comes off worse in a challenge avoids (kind 0: brakes, then
// turns away) or stumbles (kind 1). The reaction animation is the bank's
// sequence (kind 1, group 16) whose direction best meets the direction of
// the other player: avoids carry flags 0x10 and 1; stumbles a mask by the
// contact kind (7, 8, 10, 11: 0x100; 9, 12, 13, 14: 0x200; others 0x300)
// and by his rating (1: 0x400, 2: 0x800, 3: 0x1000; rating 0 plays none).
// An avoid whose animation would carry him into the other player, or that
// has none, brakes by "PTAVOIDDECEL" for the "PTAVOIDDELAY_*" ticks of his
// balance grade; a stumble waits the "PTSTUMBLEDELAY_*" ticks of that
// grade. Then he turns or runs toward the ball predicted 10 ticks ahead
// and, facing it, traps it when it is loose within reach or starts
// jostling. An avoider without an animation who is then hit by the other
// player stumbles, and the hit may be a foul.
//
// Main thread, inside the AI tick; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct ChallengeAssessment;

constexpr int TASK_REACTION = 34;
constexpr int TASK_CHALLENGE_POKE = 33;
constexpr float REACTION_TRAP_REACH = 48.0f;  // a loose ball this near is trapped
constexpr float REACTION_TURN_OR_RUN_SPEED = 5.0f;
constexpr float REACTION_TURN_OR_RUN_TOLERANCE = 0.0625f;
constexpr int REACTION_AVOID = 0;
constexpr int REACTION_STUMBLE = 1;

// The task's state in the task scratch; players as record indices.
struct ReactionState {
  int32_t kind;
  int32_t other;
  // The assessment, turned so that its victim is this player.
  int32_t recordKind;
  int32_t challengerRating, victimRating;
  int32_t challenger, victim;
  uint8_t foul, fromBehind, victimDown, foulable;
  int32_t delay;
  float deceleration;  // 0: the body's own
  int32_t sequence;    // bank index, -1 none
  uint8_t animating;   // the reaction animation plays until its end
  uint8_t reacting;
  uint8_t pad[2];
};

ReactionState* REACTION_state(MatchPlayer* player);
// Switches the player into task 34 (nothing when he is in it already).
void STUMBLE_startReaction(MatchPlayer* player, MatchPlayer* other, int kind,
                           const ChallengeAssessment* record);
// Task 34's update.
void AVOID_update(MatchPlayer* player);
// The end of a reaction or a challenge: he traps a loose ball within reach,
// else starts jostling; still in task 33 or 34 after that, he goes back to
// positioning (task 3).
void REACTION_trapOrJostle(MatchPlayer* player);
