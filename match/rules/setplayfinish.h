// The delivery meeting at a corner or indirect free kick whose chosen
// receiver is a runner: he and his marker meet the ball with the finish of
// the set play's delivery variant (0 jump header, 1 mid header, 2 low
// finish). The delivery's flight is moved by at most 25 ticks to the
// runner's predicted contact; both approach the ball point as a blend of
// locomotion; one of them plays the ball (the ball player), the other only
// challenges; a meeting that cannot work is called off, and then no touch
// is reserved, no goalkeeper is told and open play resolves the ball.
//
// Box states of the meeting: 12 waiting for the current animation to end,
// 15 waiting for the strike tick, 16 the approach and the wait for the
// contact, 17 finished (task 47 ends at the end tick). The run states 8-11,
// 13, 14 and 18 belong to the receiver runs.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "match/rules/setplayfinishdata.h"

struct MatchPlayer;
struct BoxScratch;

constexpr int MEETING_AWAIT_END = 12;
constexpr int MEETING_STRIKE_WAIT = 15;
constexpr int MEETING_APPROACH = 16;
constexpr int MEETING_FINISHED = 17;
constexpr int MEETING_TIMING_LIMIT = 25;
constexpr float MEETING_BLEND = 8.0f;

// Strike parts of a finish by the flag word of its linked transitions.
constexpr uint32_t STRIKE_MASK_PLAIN = 8;       // contested, or nobody aims
constexpr uint32_t STRIKE_MASK_BOTH = 5;        // both aim
constexpr uint32_t STRIKE_MASK_BALL = 6;        // only the ball player aims
constexpr uint32_t STRIKE_MASK_CHALLENGER = 16;  // only the challenger aims: he takes the ball

// Since match start: meetings prepared, duels set up, deliveries re-timed,
// touches reserved, finishes started, strike parts handed to the
// challenger. Meetings called off are counted by reason in the set plays'
// tally (match/rules/setplaycount.h).
struct FinishCounts {
  int32_t prepared, duels, retimed, touches, finishes, handOvers;
};
FinishCounts& SETPLAY_finishCounts();
void SETPLAY_resetFinish();

// ---- preparation and the delivery's timing -----------------------------------
// The runner waits (state 10) aiming at his finish point, his marker guards
// (state 11) aiming at the same point; the stand animation plays toward it.
void SETPLAY_prepareFinish(MatchPlayer* player);
// Just before the delivery's kick: the target becomes the receiver's aim
// point and the flight moves to his predicted contact (within 25 ticks; a
// meeting further off, or still in a free run, is called off); the timing
// is fixed for both.
void SETPLAY_timeDelivery(MatchPlayer* receiver, float* target, int32_t* flightTicks);
// The shift of the flight for a predicted contact: contact - flight, or 0
// (and off) when that is more than 25 ticks either way.
int32_t SETPLAY_deliveryShift(int32_t contactTicks, int32_t flightTicks, bool* off);
// After the kick: the ball player's touch and the keeper's decision, unless
// called off. True when a touch was reserved.
bool SETPLAY_reserveDuelTouch(MatchPlayer* receiver, const float* target, int32_t flightTicks);
int32_t SETPLAY_ticksToContact(MatchPlayer* player);

// ---- the approaches ---------------------------------------------------------------
// The point the finish's contact event lies back from the aim point, along
// the heading from `from` to the aim point.
void SETPLAY_contactPointFromEvent(const Animation::Bank::Sequence* finish, const float* from, const float* aim,
                                   float* out);
// The blend from the snapshot to the contact point of the animation, ending
// so that its contact comes at targetTick, arriving no faster than endLimit;
// false without a contact event.
bool SETPLAY_planApproach(const MeetingSnapshot& from, const Animation::Bank::Sequence* animation, const float* aim,
                          int32_t targetTick, float endLimit, ApproachPlan* plan);
bool SETPLAY_planFinishApproach(MatchPlayer* player, int32_t targetTick, ApproachPlan* plan);
bool SETPLAY_planInterception(MatchPlayer* marker, MatchPlayer* ballPlayer, int32_t targetTick, ApproachPlan* plan);
void SETPLAY_applyApproachPlan(MatchPlayer* player, const Animation::Bank::Sequence* animation, const ApproachPlan& plan,
                               const float* aim);
// Takes the body as the approach's start.
void SETPLAY_snapshotMeeting(MatchPlayer* player);

// ---- the duel -------------------------------------------------------------------
// 2 when the challenger stands on the other side of the ball's line through
// the contact point than the player, else 1 (the finish's alternatives).
int SETPLAY_matchFinishAlternative(const float* ballFrom, const float* contact, const float* player,
                                   const float* challenger);
// The tick the ball is met: until the delivery fixes it, the box timing
// holds the planned kick tick and the flight apart (contact tick and
// margin); once fixed, the contact tick is kick + flight itself.
int32_t SETPLAY_plannedContactTick(const BoxScratch* s);
// The player plays the ball, his counterpart challenges; ticks in: to the
// contact, out: to the ball player's planned contact.
void SETPLAY_startDuel(MatchPlayer* player, int32_t* ticks);
void SETPLAY_startDuelNow(MatchPlayer* player);
void SETPLAY_startDuelFor(MatchPlayer* runner, MatchPlayer* marker);
// Who plays the ball: a CPU runner unless he yields; against a human runner
// a CPU marker unless he yields; two humans by attribute 11, the marker on
// a tie. (A CPU marker against a human runner: the runner unless he yields.)
bool SETPLAY_runnerPlaysBall(bool runnerHuman, bool markerHuman, bool runnerYields, bool markerYields,
                             int runnerAttribute, int markerAttribute);
// Calls the meeting off: both finish (state 17) after delay ticks, the
// player's counterpart becomes the ball player, both goalkeepers forget the
// kick.
void SETPLAY_abandonDuel(MatchPlayer* player, int32_t delay);
// State 12's end of the current animation: the approach is planned again
// and started (state 16), or the meeting is called off.
void SETPLAY_chooseDuelSequence(MatchPlayer* player);
void SETPLAY_onApproachEnd(void* player);

// ---- the finish -------------------------------------------------------------------
// The strike part's mask for who aims.
uint32_t SETPLAY_strikeMask(bool contested, bool ballPlayerAims, bool challengerAims);
// The finish's linked transition carrying the mask for the turn kept within
// half the finish's turn allowance: the one whose phase window holds the
// turn, else the one whose phase (event 21) is nearest it; null when none
// carries the mask.
const Animation::Bank::Sequence* SETPLAY_findTurnTransition(const Animation::Bank::Sequence* finish, uint32_t mask, float turn);
void SETPLAY_strikeFinish(MatchPlayer* player);
void SETPLAY_awaitContact(MatchPlayer* player);
// The meeting's states 12, 15, 16 and 17 for one tick (the box-state
// machine hands them here); false for any other state.
bool SETPLAY_runMeetingState(MatchPlayer* player);
