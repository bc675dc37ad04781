/*
 * Runs a set-play taker through a stepped task, from standing off the ball to the kick and back to
 * positioning. Starting the task fills the player's scratch with defaults and his role's pose; the
 * task then waits for the players to be placed, gathers the box receivers and waits for a choice.
 * That choice fixes the target, flight and countdown, which the other roles need before they can
 * be timed to the strike. The scratch carries these values between ticks.
 */
#include "match/rules/setplaydeliver.h"

#include <cstring>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/shotalert.h"
#include "match/core/simrand.h"
#include "match/players/challenge.h"
#include "match/players/controller.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/players/supportrun.h"
#include "match/rules/clock.h"
#include "match/rules/freekickshot.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplayboxstrike.h"
#include "match/rules/setplaylayoff.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplayrunner.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplaytuning.h"
#include "match/rules/takerplace.h"
#include "platform/print.h"
#include "platform/settings.h"

HudSetPlayCountdownRecord HudSetPlayCountdown;

namespace {

using Animation::Bank::Sequence;

constexpr int kIndirectPlay = 2;
constexpr int kCpuChoiceTick = 100;
constexpr int kCpuReadyTick = 180;
constexpr int kHumanWait = 1500;
constexpr int kHumanWaitOnline = 500;
constexpr int kIndirectExtra = 40;
// Cut 25 times by 5/6, a curl of 0.05 is down to about 0.0005, so dropping it to 0 afterwards
// hardly shows.
constexpr int kCurlCuts = 25;
constexpr float kCurl = 0.05f;
constexpr float kCurlCut = 0.8333333f;
constexpr int kCurlEvent = 43;
constexpr int32_t kStartFlight = 60;
constexpr int kDeliveryKind = 1;
constexpr const char* kReceiverKey = "KICKTAKERRECEIVER";

DeliveryCounts g_counts;

// The timer restarts with each step, so the limits in SETPLAY_deliveryTask count from the step's
// own start, and a step reached by falling through sees 0.
void NextStep(MatchPlayer* p, int step) {
  p->taskStep = step;
  p->taskTimer = 0;
}

const Sequence* KickAnimation(const DeliveryScratch* s) {
  return s->animation >= 0 ? Animation::SequenceBank::Get(s->animation) : nullptr;
}

bool HasHumans(const MatchPlayer* p) { return p->team->humanControllers > 0; }

void GiveSetPieceController(MatchPlayer* p) {
  if (HasHumans(p) && !p->controller) CONTROLLER_assignToPlayer(SETPLAY_setPieceController(p->team->side), p);
}

MatchPlayer* RestartingTaker() {
  const MatchTeam& t = AI_teams[AI_state.restartTeam == 1 ? 1 : 0];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    if (t.players[i] && t.players[i]->task == TASK_SETPLAY_DELIVERY) return t.players[i];
  return nullptr;
}

void AttackedSpot(const MatchPlayer* p, float* out) {
  const MathVec3& spot = FIELD_pitch.penaltySpots[p->team->opponent->attackDir];
  out[0] = spot.x;
  out[1] = 0.0f;
  out[2] = spot.z;
}

// The present pose goes in and may come back changed, so the contact frame is looked up
// afterwards, from the animation that came back. Without an animation or a contact event it is 0,
// and the ball is struck on the tick the kick starts.
void Place(MatchPlayer* p, DeliveryScratch* s) {
  TakerPlacement placement{s->animation, {s->start[0], s->start[1], s->start[2]}, s->heading};
  SETPLAY_placeKickTaker(p, 0, s->target, &placement);
  s->animation = placement.animation;
  std::memcpy(s->start, placement.runUp, sizeof s->start);
  s->start[1] = 0.0f;
  s->heading = placement.heading;
  const Sequence* seq = KickAnimation(s);
  const Animation::SequenceEvent* contact = seq ? seq->FindEventType27() : nullptr;
  s->contactFrame = contact ? contact->time : 0;
}

void PostTarget(MatchPlayer* p, const DeliveryScratch* s, int32_t lifetime) {
  HUDEVENT_cancel(p, HUDEVENT_DELIVERY_TARGET);
  HUDEVENT_post(p, HUDEVENT_DELIVERY_TARGET, lifetime, s->target[0], s->target[2]);
}

void OnKickAnimationEnd(void* context) { SETPLAY_onKickAnimationEnd(static_cast<MatchPlayer*>(context)); }

// The first filled slot from the chosen one on (0, 1, 2 round); -1 none.
int FilledSlot(const DeliveryScratch* s, int slot) {
  for (int k = 0; k < DELIVERY_SLOTS; ++k) {
    const int i = (slot + k) % DELIVERY_SLOTS;
    if (s->slots[i] >= 0) return i;
  }
  return -1;
}

// The order matters: the box side gets the target and flight ticks by address before the curl is
// worked out, and the curl's launch solve and the kick must use the same values.
void Strike(MatchPlayer* p, DeliveryScratch* s) {
  HudSetPlayCountdown.state = 0;
  BALL_releasePossessionQuiet(p);
  MatchPlayer* receiver = CONTACT_playerAt(s->receiver);
  if (SETPLAY_getBoxTarget(receiver, s->target, &s->flightTicks)) EVENT_post(EVENT_DELIVERY_PREPARED, nullptr, 0);
  SETPLAY_setDeliveryCurl(p);
  SETPLAY_postKickEvent(EVENT_BALL_PLAYED, p, kDeliveryKind);
  BALL_kick(p, s->target, s->flightTicks, s->curl, kDeliveryKind, false, false);
  BALL_alertGoalkeeperOfShot(p, s->curl, kDeliveryKind, 0.0f, 1.0f);
  // The box side takes the kick over; a receiver it does not meet gets no
  // touch.
  const bool touch = receiver && receiver->task != TASK_SETPLAY_BOX;
  if (!SETPLAY_setBoxTarget(receiver, s->target, s->flightTicks) && touch)
    CONTACT_setPendingTouch(receiver, AI_clock.matchTick + s->flightTicks, s->target);
  PostTarget(p, s, s->flightTicks);
  SETPLAY_setKickTick(BALL_state.kickSerial);
  SETPLAY_postKickEvent(EVENT_RESTART_KICK, p, kDeliveryKind);
  SETPLAY_postKickEvent(AI_state.gameState == GAMESTATE_FREEKICK ? EVENT_FREEKICK_TAKEN : EVENT_CORNER_TAKEN, p,
                        kDeliveryKind);
  ++g_counts.struck;
  g_counts.lastTick = AI_clock.matchTick;
}

}  // namespace

DeliveryScratch* SETPLAY_deliveryScratch(MatchPlayer* player) {
  return reinterpret_cast<DeliveryScratch*>(player->taskScratch);
}

DeliveryCounts& SETPLAY_deliveryCounts() { return g_counts; }

// State 2 gives team 0 and fills countdown[1], state 3 gives team 1 and fills countdown[2]; state
// 0 gives -2 here and returns a blank timer.
SetPlayTimerState SETPLAY_getTimer() {
  SetPlayTimerState t;
  const int team = HudSetPlayCountdown.state - 2;
  if (team != 0 && team != 1) return t;
  t.display = HudSetPlayCountdown.state;
  t.countdown[t.display - 1] = static_cast<float>(HudSetPlayCountdown.value[team]);
  return t;
}

void SETPLAY_resetDelivery() {
  g_counts = DeliveryCounts{};
  g_counts.lastTick = -1;
  HudSetPlayCountdown = HudSetPlayCountdownRecord{};
}

// The height grows in a straight line from a base of 128, with no upper limit. Over 1560 units a
// library play gives 128 + 1560 x 192 / 3120 = 224, another restart 128 + 1560 x 256 / 3840 = 232.
float SETPLAY_deliveryApex(float distance, int gameState) {
  const bool library = gameState == GAMESTATE_SETPLAY;
  const float a = library ? 720.0f : 480.0f, b = library ? 2400.0f : 3360.0f, c = library ? 192.0f : 256.0f;
  return 128.0f + distance * c / (a + b);
}

int SETPLAY_getDeliveryFlightTicks(const float* from, const float* to) {
  const int ticks =
      BALL_solveKickSpeed(from, to, SETPLAY_deliveryApex(MATH_distanceXZ(from, to), AI_state.gameState));
  // A flight the solver cannot find keeps the task's starting one: a kick
  // of 0 ticks would have no speed to give.
  return ticks > 0 ? ticks : kStartFlight;
}

int SETPLAY_runUpCountdown(bool runner, bool indirect) {
  const int base = runner ? SETPLAY_tuning.takerCountdownRun : SETPLAY_tuning.takerCountdownJostle;
  return base + (indirect ? kIndirectExtra : 0);
}

bool SEQUENCE_findCurlEvent(const Sequence* sequence, int32_t* kind) {
  const Animation::SequenceEvent* e = sequence ? sequence->FindEvent(kCurlEvent) : nullptr;
  if (!e) return false;
  if (kind) *kind = e->height;
  return true;
}

// The defaults come first, since a taker without a role keeps his body's pose and has no
// animation. The target and start must be set before Place, which hands them to the placement. The
// wait flag raised here is lowered when step 3's countdown runs out.
void SETPLAY_startDeliveryTask(MatchPlayer* player) {
  PLAYER_setTask(player, TASK_SETPLAY_DELIVERY, 0, 0, 0);
  SETPLAY_nextSetPieceController(0);
  SETPLAY_nextSetPieceController(1);
  DeliveryScratch* s = SETPLAY_deliveryScratch(player);
  s->head.kickSerial = -1;
  s->animation = -1;
  std::memcpy(s->start, player->body->GetPosition(), sizeof s->start);
  s->heading = player->body->GetHeading();
  if (const SetPlayRole* role = SETPLAY_getRole(player)) {
    std::memcpy(s->start, role->position, sizeof s->start);
    s->heading = role->heading;
    s->mirrored = role->mirror ? 1 : 0;
    if (role->entry && role->entry->sequence) s->animation = role->entry->sequence->Index();
  }
  AttackedSpot(player, s->target);
  s->flightTicks = kStartFlight;
  s->chosen = 0;
  s->receiver = -1;
  for (int32_t& slot : s->slots) slot = -1;
  s->curl = 0.0f;
  s->libraryPlay = AI_state.gameState == GAMESTATE_SETPLAY ? 1 : 0;
  AI_clock.periodFlags |= CLOCKF_WAIT_KICKOFF;
  AI_state.restartTaker = player;
  BALL_takePossession(player, false);
  Place(player, s);
  EVENT_post(EVENT_TAKER_STARTED, nullptr, 0);
  SETPLAY_deliveryTask(player);
}

// Slots are cleared first so that a player who has left the box task drops out. If two players
// hold the same slot, the later one in the list wins.
void SETPLAY_collectReceivers(MatchPlayer* taker) {
  DeliveryScratch* s = SETPLAY_deliveryScratch(taker);
  for (int32_t& slot : s->slots) slot = -1;
  const MatchTeam& t = *taker->team;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    if (!p || p->task != TASK_SETPLAY_BOX) continue;
    const int slot = SETPLAY_boxScratch(p)->slot;
    if (slot >= 0 && slot < DELIVERY_SLOTS) s->slots[slot] = CONTACT_playerIndex(p);
  }
}

void SETPLAY_chooseReceiver(MatchPlayer*, int slot) { SETPLAY_chooseReceiverSlot(slot); }

// Turns a slot into what the kick needs: receiver, target, countdown and flight. The chosen flag
// is set last and checked near the top, so a second press or a late random pick changes nothing.
void SETPLAY_chooseReceiverSlot(int slot) {
  if (Settings_HasKey(kReceiverKey)) {
    const int forced = Settings_GetInt(kReceiverKey);
    if (forced >= 0 && forced < DELIVERY_SLOTS)
      slot = forced;
    else
      PRINT_alert("SETPLAY - %s %d is not a slot (0-2): ignored\n", kReceiverKey, forced);
  }
  MatchPlayer* taker = RestartingTaker();
  if (!taker) return;
  DeliveryScratch* s = SETPLAY_deliveryScratch(taker);
  if (s->chosen) return;
  // A slot outside 0-2 is read as 0 before the search; asking for 1 when only slot 0 is filled
  // tries 1, 2, 0 and takes 0.
  const int filled = FilledSlot(s, slot < 0 || slot >= DELIVERY_SLOTS ? 0 : slot);
  MatchPlayer* receiver = filled >= 0 ? CONTACT_playerAt(s->slots[filled]) : nullptr;
  float ball[3];
  SETPLAY_getDeliveryPoint(ball);
  const BoxScratch* box = receiver && receiver->task == TASK_SETPLAY_BOX ? SETPLAY_boxScratch(receiver) : nullptr;
  MatchPlayer* marker = box ? CONTACT_playerAt(box->counterpart) : receiver ? SETPLAY_findCounterpart(receiver) : nullptr;
  bool runner = false;
  if (receiver) {
    ++g_counts.slotChosen[filled];
    s->receiver = CONTACT_playerIndex(receiver);
    SETPLAY_markBoxChosen(receiver);
    SETPLAY_markBoxChosen(marker);
    if (box) {
      runner = box->runner != 0;
      std::memcpy(s->target, box->finish, sizeof s->target);
      // The finish of the delivery variant gives the height the ball is met at.
      const Sequence* finish = SETPLAY_getFinishSequence(box->variant);
      const Animation::SequenceEvent* contact = finish ? finish->FindEventType27() : nullptr;
      if (contact) s->target[1] = static_cast<float>(contact->height);
    }
  } else {
    // Nobody in the box: the ball goes to the penalty spot all the same.
    ++g_counts.noReceiver;
    AttackedSpot(taker, s->target);
  }
  const SetPlay* play = SETPLAY_getCurrentPlay();
  s->countdown = SETPLAY_runUpCountdown(runner, play && play->type == kIndirectPlay);
  // Solved after the contact height has been put in the target, as the height of the far end
  // changes the flight.
  s->flightTicks = SETPLAY_getDeliveryFlightTicks(ball, s->target);
  GiveSetPieceController(taker);
  if (marker && marker->team->humanControllers > 0 && !marker->controller)
    CONTROLLER_assignToPlayer(SETPLAY_setPieceController(marker->team->side), marker);
  if (s->libraryPlay && receiver) {
    EventPlayerRecord r{};
    r.player = receiver;
    EVENT_post(EVENT_RECEIVER_CHOSEN, &r, sizeof r);
  }
  s->chosen = 1;
}

// Asking can also make the choice. A CPU taker draws at tick 100 of the step and is ready at 180;
// the chosen test keeps him from drawing again on the ticks between, which would move the match's
// random sequence. A human is ready once he has chosen, or gets a random slot after 1500 ticks
// (500 online).
bool SETPLAY_isTakerReady(MatchPlayer* taker) {
  const DeliveryScratch* s = SETPLAY_deliveryScratch(taker);
  const int t = taker->taskTimer;
  if (!HasHumans(taker)) {
    if (!s->chosen && t >= kCpuChoiceTick) SETPLAY_chooseReceiverSlot(static_cast<int>(SIMRAND_next() % 3u));
    return t >= kCpuReadyTick;
  }
  if (s->chosen) return true;
  if (t < (AI_state.onlineMatch ? kHumanWaitOnline : kHumanWait)) return false;
  SETPLAY_chooseReceiverSlot(static_cast<int>(SIMRAND_next() % 3u));
  return true;
}

// Kind 1 gives -0.05, kind 2 gives 0.05 and another kind leaves the curl as it was; a mirrored
// role flips the sign. The trimming below tests the event's own kind, before mirroring, so it runs
// for kind 1 alone.
void SETPLAY_setDeliveryCurl(MatchPlayer* taker) {
  DeliveryScratch* s = SETPLAY_deliveryScratch(taker);
  int32_t kind = 0;
  if (SEQUENCE_findCurlEvent(KickAnimation(s), &kind)) {
    s->curl = kind == 1 ? -kCurl : kind == 2 ? kCurl : s->curl;
    if (s->mirrored) s->curl = -s->curl;
  }
  if (AI_state.gameState != GAMESTATE_SETPLAY || kind != 1) return;
  const bool far = BALL_state.position[2] > 0.0f;
  // Each round solves the launch again with the present curl and stops once the ball no longer
  // sets off away from z = 0: from z > 0 that needs v[2] <= 0. Three cuts take 0.05 to 0.0417,
  // 0.0347 and 0.0289.
  for (int cut = 0; cut < kCurlCuts; ++cut) {
    float v[3] = {0.0f, 0.0f, 0.0f};
    BALL_solveLaunchFromBall(s->target, s->curl, s->flightTicks, v);
    if (far ? v[2] <= 0.0f : v[2] >= 0.0f) return;
    s->curl *= kCurlCut;
  }
  s->curl = 0.0f;
}

MatchPlayer* SETPLAY_getTakerReceiver() {
  MatchPlayer* taker = AI_state.restartTaker;
  // The task is tested before the scratch is read, because a taker who has moved on may no longer
  // hold delivery data there.
  if (!taker || taker->task != TASK_SETPLAY_DELIVERY) return nullptr;
  return CONTACT_playerAt(SETPLAY_deliveryScratch(taker)->receiver);
}

bool SETPLAY_isReceiverWaiting(MatchPlayer* player) {
  return player && player->task == TASK_SETPLAY_DELIVERY && player->taskStep == 2;
}

void SETPLAY_deliveryTask(MatchPlayer* player) {
  DeliveryScratch* s = SETPLAY_deliveryScratch(player);
  PlayerBody* b = player->body;
  const int side = player->team->side == 1 ? 1 : 0;
  if (player->taskStep <= 2) GiveSetPieceController(player);
  // A lifetime of 2 ticks, renewed on each call, keeps the marker up and lets it lapse soon after
  // the calls stop.
  if (player->taskStep >= 3 && player->taskStep <= 5) PostTarget(player, s, 2);
  switch (player->taskStep) {
    case 0:
      // The taker is placed again and set down at rest on the step's first counted tick; the step
      // cannot end earlier, as it needs a timer of at least 1.
      if (player->taskTimer == 1) {
        Place(player, s);
        b->SetPosition(s->start);
        PLAYER_setBodySpeed(b, 0.0f);
        b->SetTargetPosition(s->start, 1);
        SETPLAY_faceBall(player);
      }
      if (player->taskTimer < 1 || !SETPLAY_playersPlaced()) break;
      NextStep(player, 1);
      [[fallthrough]];
    case 1:
      ++g_counts.started;
      SETPLAY_collectReceivers(player);
      NextStep(player, 2);
      [[fallthrough]];
    case 2:
      SETPLAY_faceBall(player);
      if (SETPLAY_isTakerReady(player)) {
        HudSetPlayCountdown.state = side == 0 ? 2 : 3;
        HudSetPlayCountdown.value[side] = 100;
        EVENT_post(EVENT_TAKER_DECIDED, nullptr, 0);
        // With a contact frame of 20 and a countdown of 60 the strike is due in 80 ticks. The
        // countdown is known only once the receiver is chosen, so the roles cannot be timed
        // earlier.
        const int strikeIn = s->contactFrame + s->countdown;
        SETPLAY_timeRoles(strikeIn, s->flightTicks);
        SETPLAY_timeBoxRoles(strikeIn, s->flightTicks);
        SETPLAY_releaseLayOff(strikeIn);
        NextStep(player, 3);
      } else if (HasHumans(player) && !s->chosen) {
        for (int i = 0; i < DELIVERY_SLOTS; ++i)
          if (MatchPlayer* r = CONTACT_playerAt(s->slots[i]))
            HUDEVENT_post(r, HUDEVENT_RECEIVER_SLOT, 2, static_cast<float>(i));
      }
      break;
    case 3: {
      SETPLAY_faceBall(player);
      const int whole = s->contactFrame + s->countdown;
      // With the same 80 ticks, this step runs from 100 down to 25 at tick 60, and step 5 carries
      // on from 25 to 0 because it divides by the same whole.
      HudSetPlayCountdown.value[side] = whole > 0 ? 100 * (whole - player->taskTimer) / whole : 0;
      if (player->taskTimer < s->countdown) break;
      AI_clock.periodFlags &= ~CLOCKF_WAIT_KICKOFF;
      NextStep(player, 4);
      [[fallthrough]];
    }
    case 4: {
      if (AI_state.gameState == GAMESTATE_FREEKICK) EVENT_post(EVENT_SHOT_RUNUP, nullptr, 0);
      SETPLAY_startKickAnimation(player, s->animation, s->heading, s->mirrored != 0, s->start, s->contactFrame,
                                 OnKickAnimationEnd);
      NextStep(player, 5);
      float ball[3];
      SETPLAY_getDeliveryPoint(ball);
      CONTACT_setPendingTouch(player, AI_clock.matchTick + s->contactFrame, ball);
      // A contact frame of 0 has to strike on this tick, so only a positive one waits.
      if (s->contactFrame > 0) break;
      [[fallthrough]];
    }
    case 5: {
      const int whole = s->countdown + s->contactFrame;
      HudSetPlayCountdown.value[side] = whole > 0 ? 100 * (s->contactFrame - player->taskTimer) / whole : 0;
      if (player->taskTimer < s->contactFrame) break;
      Strike(player, s);
      NextStep(player, 6);
      // Without a kick animation nothing else ends the task.
      if (!KickAnimation(s)) SETPLAY_onKickAnimationEnd(player);
      break;
    }
    case 6:
      b->SetLookAtTarget(BALL_state.position, 0, 0.25f, 0.25f);
      break;
    default:
      break;
  }
}

// The callback may come when the player already has another task, and the test leaves that task
// alone; a lay-off taker ends the same way as a delivery's. Aiming him at his own position drops
// any earlier movement target.
void SETPLAY_onKickAnimationEnd(MatchPlayer* player) {
  if (player->task != TASK_SETPLAY_DELIVERY && player->task != TASK_SETPLAY_LAYOFF) return;
  HUDEVENT_cancel(player, HUDEVENT_DELIVERY_TARGET);
  player->body->SetTargetPosition(player->body->GetPosition(), 1);
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
  player->body->RestartIfSequenceNode();
}
