// Kick requests: how the control actions, the CPU decisions, the clearance
// rule and the set plays ask a player to play the ball. A request is stored
// in the player's reception scratch (tasks 27 and 28,
// match/players/receivescratch.h): requested byte, request tick, target and
// its copy, flight ticks and their copy, kick heading, spin, action (1 a
// kick to a point, 2 a pass, 4 a shot), pass kind, receiver, lofted and
// quick bytes, close-ball tick. The reception's approach step then tries to
// meet the ball with a first-time kick (FIRSTTIME_try,
// match/players/firsttry.h), which strikes it at its contact tick.
//
// A kick asked of a player with the ball at his feet (his own) is stored the
// same way and started at once as a kick from the feet
// (FIRSTTIME_startFootKick): the bank's kick plays and strikes the ball at
// its contact frame through the contact layer. The owner asked in another
// task than 27 or 28 enters the reception for it; anybody else outside them
// is not asked (counted as passed on). Main thread only; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

constexpr int FIRSTREQUEST_TASK_SHIELD = 38;
constexpr int FIRSTREQUEST_TASK_DUEL = 39;

// A kick to a point (action 1). A request already started, or a requested
// byte holding another value than 0 or 1, is left unchanged. A receiver
// equal to the player counts as none. Answers the one-two arming.
bool PLAYER_startKick(MatchPlayer* player, const float* target, float ticks, float spin, MatchPlayer* receiver,
                      uint8_t lofted, uint8_t quick);
// A pass (action 2) to arrive at the target in ticks. The kick heading is
// taken from where the ball will be met: the ball 8 ticks ahead when he owns
// it, else his reserved touch when it is not past, else the ball 8 ticks
// ahead. With run set and a receiver, the receiver is ordered to run to
// the target whatever happens to the request.
void PLAYER_startFirstTimePass(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver,
                               int passKind, bool run);
// Pass kind 0 with the run flag.
void PLAYER_startFirstTimePassQuick(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver);
// The control actions' and CPU decisions' kick starts map onto those:
// launchValue is unused; kindFlag is the pass kind, 1 to feet, 2 into space
// (the receiver runs onto it), which a human's stick re-aims and re-targets
// by (match/players/receive.h); a pass to a point is of kind 0.
void PLAYER_startPass(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver,
                      float launchValue, int kindFlag);
void PLAYER_startPassToPoint(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver);

// Whether a request of this player meets the ball first time (in task 27
// or 28 before his first touch, the ball not his).
bool FIRSTREQUEST_isFirstTime(const MatchPlayer* player);
// Whether the player can take a request: in task 27 or 28, or the ball's
// owner outside the shield's tasks, who enters the reception for it.
bool FIRSTREQUEST_takeUp(MatchPlayer* player);

// Requests stored, and asked of players who could not take them, since match start: a
// read-out for the headless runner, outside the state hash.
struct FirstRequestStats {
  int32_t stored;
  int32_t passedOn;
  int32_t storedKicks;  // of the stored: kicks to a point
  int32_t storedPasses, storedShots;
  int32_t clearances;   // CPU clearances asked (RECEIVE_startClearance), once a reception
  // The receptions last counted (player id, the kick the reception answers):
  // the trap choice asks for the clearance afresh every tick.
  struct Asked {
    int32_t playerId, kickSerial;
  } clearanceAsks[4];
  int32_t clearanceAskNext;
  // The last request asked (stored or not): its player, action (1 a kick to
  // a point, 2 a pass, 4 a shot), target, ticks, spin and receiver.
  MatchPlayer* lastPlayer;
  int32_t lastAction;
  float lastTarget[3];
  int32_t lastTicks;
  float lastSpin;
  MatchPlayer* lastReceiver;
};
// Counts a CPU clearance asked unless one was counted for this reception.
void FIRSTREQUEST_countClearance(int32_t playerId, int32_t kickSerial);
FirstRequestStats& FIRSTREQUEST_stats();
void FIRSTREQUEST_resetStats();
// Counts a stored request of the player and keeps it as the last one.
void FIRSTREQUEST_noteStored(MatchPlayer* player);
