// The goalkeeper's save in play, from its start to his getting up.
//
// A planned save (match/players/saveplan.h) starts at its start tick from
// the positioning task: a lead-in move first when the plan has one (task 14),
// then the save animation (task 16). Collections (task 17) and the contact
// tasks 18 and 19 share the same contact update. At the contact tick the
// outcome is the plan's contact kind, not physics: a catch puts the ball in
// his hands at the contact point, a parry or punch kicks it away along the
// animation's parry event, a take at the feet leaves it there, and a
// no-chance plan lets it by. A ball that was played again and lies 80 or
// more from the contact point voids the plan. After the contact he gets up
// (task 23) with the animation named by his end pose and the turn toward
// where the ball will be, and goes back to positioning (task 13); holding
// the ball, the end of his save animation sends him to the holding task 20.
//
// Events: 124 {keeper} when he touches the ball, 83 and 84 with SavePayload
// after it. Key: "ALLOW_BACKPASS_PICKUP".
// Main thread, inside the AI tick; the fixed controller pool and a stack
// buffer for the get-up name: nothing allocates.
#pragma once

#include <cstdint>

#include "platform/ptr32.h"

struct MatchPlayer;
namespace Animation {
class AnimationController;
}

// Events 83 and 84. stretch is 0 for a save reach under 64, 1 under 192,
// else 2; side is bit 1 of the plan's side mask; stateFlag is 0x2000 in the
// penalty, shoot-out and clock-stop states.
struct SavePayload {
  Ptr32<MatchPlayer> keeper;
  int32_t unused;  // always 0
  int32_t outcome;
  int32_t stretch;
  uint8_t side;
  uint8_t pad[3];
  int32_t stateFlag;
  float ballSpeed;  // horizontal
  float ballPosition[3];
};
static_assert(sizeof(SavePayload) == 40);

constexpr int GOALIE_EVENT_TOUCH = 124;
constexpr int GOALIE_EVENT_SAVE = 83;
constexpr int GOALIE_EVENT_SAVE_AFTER = 84;
// The parry's contact: its event in the save animation carries the hand's
// direction (angle, turns from his facing), its speed (distance, units a
// tick) and its lift (height, hundredths of the horizontal).
constexpr uint16_t GOALIE_PARRY_EVENT = 51;

// An end callback: the controller the body plays next (null: none).
using GoalieEndCallback = Animation::AnimationController* (*)(MatchPlayer* keeper);

// The positioning task's save start: outside play (but at a free kick) the
// plan is dropped; with a plan standing and not yet started and the ball
// free or an opponent's, he holds the plan position until the start tick,
// then plays the lead-in (or the save at once, blended over the ticks left,
// at least 1). True when it took the tick.
bool GOALIE_startPlannedSave(MatchPlayer* keeper);
// A save already started sends him on to task 14 (lead-in running) or 16;
// true when it did.
bool GOALIE_continueStartedSave(MatchPlayer* keeper);
// Drops the save or collection he planned or started: a restart's set-up
// places the ball, and a contact still pending would take it from the spot.
void GOALIE_dropSavePlan(MatchPlayer* keeper);

// Task updates: 14 lead-in, 16 save (the plan's slide, then the contact
// update), 17, 18 and 19 the contact update, 23 get-up, 24 trap stance.
void GOALIE_taskLeadIn(MatchPlayer* keeper);
void GOALIE_taskSave(MatchPlayer* keeper);
void GOALIE_taskCollect(MatchPlayer* keeper);
void GOALIE_taskRecover(MatchPlayer* keeper);
void GOALIE_taskGetUp(MatchPlayer* keeper);
void GOALIE_taskStand(MatchPlayer* keeper);
// The update tasks 16 to 19 share: facing the loose ball, the get-up when
// its timer comes, the abandon, the contact and its outcome, the collection
// hand-over, and the return to positioning once the body is free.
void GOALIE_contactUpdate(MatchPlayer* keeper);
// Kicks the ball along the save animation's parry event (none: nothing) at
// speed s x clamp(3.5 - 0.25 s, 1, 3); the event is left as it is. The ball
// passes his body for the next 3 ticks.
void GOALIE_parry(MatchPlayer* keeper);
// A slow play-sequence controller (speed 2 or less) takes the body's
// heading; true when it did.
bool GOALIE_alignSlowSequence(MatchPlayer* keeper);
// The lead-in's end: *outCallback becomes GOALIE_onActionEnd; while the
// ball is still the planned kick the save animation follows on his body
// (from the lead-in's time past its end, its end calling *outCallback) and
// is returned, else the plan is dropped and followUp is returned to play.
Animation::AnimationController* GOALIE_onLeadInEnd(Animation::AnimationController* followUp,
                                                   const Animation::AnimationController* current,
                                                   GoalieEndCallback* outCallback, MatchPlayer* keeper);
// The end of a save or collection animation: with the ball he goes to the
// holding task (as its holder, facing the centre spot, unless it was a
// teammate's back-pass he may not pick up); the next controller is the idle
// with or without the ball in his hands.
Animation::AnimationController* GOALIE_onActionEnd(MatchPlayer* keeper);
// The body plays the sequence (mirrored or not) on the bank's sequence node,
// whose root motion moves him and whose turn turns him, played through to
// its last frame; its end calls onEnd (may be null), which chooses what the
// body plays next. False when the bank lacks the name (or it is no clip)
// or the controller pool is full.
bool GOALIE_playNode(MatchPlayer* keeper, const char* name, float blend, GoalieEndCallback onEnd,
                     bool mirror = false);
// The body is playing a node that has not reached its end yet.
bool GOALIE_isBodyBusy(const MatchPlayer* keeper);
