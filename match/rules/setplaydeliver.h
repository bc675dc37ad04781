// The delivery of a library corner or indirect free kick (task 43): the
// taker stands back from the ball, a receiver among the three box slots is
// chosen (by the human's receiver buttons or at random), the other set-play
// roles are timed to the strike, a countdown runs through the run-up and the
// kick animation, and at its contact frame the ball is lifted to the
// receiver's finish point with the animation's curl.
//
// A chosen slot that holds nobody moves on to the next filled slot (0, 1,
// 2); with all three empty the taker delivers to the penalty spot with no
// receiver. "KICKTAKERRECEIVER", when the settings hold it, overrides every
// choice; a value outside 0-2 is ignored with an alert line.
//
// Players are kept in the scratch by record index, so that it hashes alike
// in every build. Nothing allocates; draws are the match's SIMRAND only.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "match/rules/setplaytask.h"

struct MatchPlayer;

constexpr int TASK_SETPLAY_DELIVERY = 43;
constexpr int HUDEVENT_DELIVERY_TARGET = 39;
constexpr int HUDEVENT_RECEIVER_SLOT = 40;
constexpr int EVENT_RECEIVER_CHOSEN = 11;
constexpr int EVENT_DELIVERY_PREPARED = 91;
constexpr int EVENT_CORNER_TAKEN = 97;
constexpr int DELIVERY_SLOTS = 3;

struct DeliveryScratch {
  SetPlayTaskHead head;
  int32_t animation;  // bank index of the kick animation, -1 none
  float heading;      // turns
  float start[3];
  float target[3];
  int32_t flightTicks;
  int32_t chosen;
  int32_t receiver;                // record index, -1 none
  int32_t slots[DELIVERY_SLOTS];  // record indices, -1 empty
  float curl;
  int32_t countdown;  // run-up ticks, set at the choice
  int32_t contactFrame;
  uint8_t libraryPlay;
  uint8_t mirrored;
  uint8_t pad[2];
};
static_assert(sizeof(DeliveryScratch) <= 756);

// The HUD's set-play countdown: state 0 none, 2 team 0's runs, 3 team 1's;
// one value per team, 100 down to 0.
struct HudSetPlayCountdownRecord {
  int32_t state;
  int32_t value[2];
};
extern HudSetPlayCountdownRecord HudSetPlayCountdown;

// The set-play timer as the head-up display reads it: display 0 none, 2 the
// left timer for team 0's countdown, 3 the right one for team 1's (the
// centre timer, 1, is not used by the deliveries); countdown[display - 1]
// is that team's value, the others 0. Made afresh from
// `HudSetPlayCountdown` on every call.
struct SetPlayTimerState {
  int32_t display = 0;
  float countdown[3] = {};
};
SetPlayTimerState SETPLAY_getTimer();

DeliveryScratch* SETPLAY_deliveryScratch(MatchPlayer* player);

// Since match start: takers that reached the receiver choice (the restart
// set-up may start one taker more than once while it places the players),
// deliveries struck, receivers chosen by slot,
// deliveries that went to the penalty spot without a receiver, and the
// match tick of the last strike (-1 none).
struct DeliveryCounts {
  int32_t started, struck;
  int32_t slotChosen[DELIVERY_SLOTS];
  int32_t noReceiver;
  int32_t lastTick;
};
DeliveryCounts& SETPLAY_deliveryCounts();
// Match start: counts and the countdown cleared.
void SETPLAY_resetDelivery();

void SETPLAY_startDeliveryTask(MatchPlayer* player);
void SETPLAY_deliveryTask(MatchPlayer* player);
// Chooses the receiver in a slot (0-2) for the restarting team's taker in
// task 43; nothing without one or once chosen.
void SETPLAY_chooseReceiverSlot(int slot);
// The human's receiver buttons (the player is the presser; only the slot
// matters).
void SETPLAY_chooseReceiver(MatchPlayer* player, int slot);
// The chosen receiver while the restart taker is in task 43, else null.
MatchPlayer* SETPLAY_getTakerReceiver();
// The player is a task-43 taker waiting for the choice (step 2).
bool SETPLAY_isReceiverWaiting(MatchPlayer* player);
// The flight ticks of a delivery between two points (apex by game state).
int SETPLAY_getDeliveryFlightTicks(const float* from, const float* to);
// The apex height of a delivery over a ground distance at a game state.
float SETPLAY_deliveryApex(float distance, int gameState);
// The run-up countdown for a receiver who runs or not, at an indirect
// free kick or not.
int SETPLAY_runUpCountdown(bool runner, bool indirect);

// The steps the task is built from, open for tests.
void SETPLAY_collectReceivers(MatchPlayer* taker);
bool SETPLAY_isTakerReady(MatchPlayer* taker);
// The curl from the kick animation's curl event (mirrored by the role),
// cut by a sixth at a time at a library corner until the launch points back
// into the field (0 after 25 cuts).
void SETPLAY_setDeliveryCurl(MatchPlayer* taker);
void SETPLAY_onKickAnimationEnd(MatchPlayer* player);
// The sequence's first event 43 (curl kind in its height field); false
// without one.
bool SEQUENCE_findCurlEvent(const Animation::Bank::Sequence* sequence, int32_t* kind);
