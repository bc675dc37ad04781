// The holder's side of the shield, its entries and exits, the shield moves
// and the pass out of a shield. The challenger and the duel live in
// shieldduel.cpp.
#include "match/players/shield.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/locomotion.h"
#include "anim/angle.h"
#include "anim/body.h"
#include "anim/facingctrl.h"
#include "anim/matchbank.h"
#include "match/core/aiaccess.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/controller.h"
#include "match/players/goaliestate.h"
#include "match/players/jostle.h"
#include "match/players/passmath.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/shieldinternal.h"
#include "match/players/skill.h"
#include "match/players/skill.h"
#include "match/players/sniper.h"
#include "match/players/traptask.h"

using Animation::Bank::Sequence;
using Animation::SequenceEvent;

namespace shield {

// Counters of entries, exits and moves. SHIELD_hashState leaves them out, so counting does not
// alter the hash.
ShieldStats g_stats;
// One tick per player, in the order of AI_players. It lives outside the task scratch, so it
// outlasts a change of task.
int32_t g_reengage[MATCH_PLAYERS];

// The locomotion a shield hands a body back to: the run, or the holder's
// and his challenger's shielding stance.
constexpr const char* kPhaseGroup = Animation::LOCOMOTION_RUN_GROUP;
constexpr const char* kShieldGroup = "LOCO_SHIELD_DS";

// The ticks stored in the shield scratch, such as touchTick and touchReadyTick, are all on this
// clock and may be compared directly with it.
int32_t Now() { return AI_clock.matchTick; }

// The scratch stores players as indices. Null or a pointer outside AI_players becomes -1, which At
// turns back into null, so a missing opponent passes through both without a special case.
int32_t Index(const MatchPlayer* p) {
  if (!p) return -1;
  const long i = p - AI_players;
  return i >= 0 && i < MATCH_PLAYERS ? static_cast<int32_t>(i) : -1;
}
MatchPlayer* At(int32_t index) { return index >= 0 && index < MATCH_PLAYERS ? &AI_players[index] : nullptr; }
int32_t SeqIndex(const Sequence* s) { return s ? s->Index() : -1; }
// Accepts the -1 that the scratch uses for no sequence and returns null for it, as for any index
// past the bank's end.
const Sequence* SeqAt(int32_t index) {
  return index >= 0 && index < Animation::SequenceBank::Count() ? Animation::SequenceBank::Get(index) : nullptr;
}
const Sequence* Find(const char* name) { return Animation::SequenceBank::FindByName(name); }

float HeadingTo(const MatchPlayer* p, const float* point) { return PLAYER_getHeadingTo(p, point); }
float Flat(const float* a, const float* b) { return MATH_distanceXZ(a, b); }

void GoalCentre(const MatchPlayer* p, bool own, float* out) {
  // With attackDir 1 the own goal is at +halfLength and the goal attacked at -halfLength; any
  // other attackDir swaps them. The team must not be null.
  const bool towardMinus = (p->team->attackDir == 1) != own;
  out[0] = 0.0f;
  out[1] = 0.0f;
  out[2] = towardMinus ? -FIELD_pitch.halfLength : FIELD_pitch.halfLength;
}


bool PlayMoveGroup(MatchPlayer* p, const char* name, float blend) {
  PlayerBody* body = p->body;
  // The new group is made from the body's present turn, speed and phase, so the stride carries on
  // across the blend. If no controller can be made, the body keeps the one it has and the caller
  // gets false.
  Animation::AnimationController* c =
      PLAYER_makeMoveGroupNamed(name, Animation::WrapTurn(body->GetTargetHeading() - body->GetHeading()),
                                body->speed, body->phase);
  if (!c) return false;
  body->SetController(c, body->GetHeading(), blend);
  return true;
}

void PlayContest(MatchPlayer* p, float heading, float push) {
  if (Animation::Bank::AnimationControllerType9* c = PLAYER_makeContest(heading, push))
    p->body->SetController(c, heading, kContestBlend);
}

bool PlaysContest(const MatchPlayer* p) { return PLAYER_getContest(p) != nullptr; }

void SteerContest(MatchPlayer* p, float heading) {
  // Turns the contest already playing instead of starting a new one, so its animation is not
  // restarted each tick. Without a contest nothing happens.
  if (Animation::Bank::AnimationControllerType9* c = PLAYER_getContest(p)) c->facing = heading;
}

bool PlayNode(MatchPlayer* p, const Sequence* s, float heading, float blend, void (*chooser)(void*)) {
  // The heading is set only once the clip has been accepted, so a failed start leaves the body's
  // heading alone. The chooser receives the player as its context.
  if (!Animation::PlayClip(p->body, s, heading, blend, 1.0f, 0.0f, false, chooser, p)) return false;
  p->body->SetHeading(Animation::WrapTurn(heading));
  return true;
}

// The single sequence the body plays (the bank's node) and its time; null
// for anything else.
const Sequence* PlayedSequence(const MatchPlayer* p, float* time = nullptr) {
  // The time is written only when a single sequence is playing; otherwise the caller's variable
  // keeps its value, so callers must initialise it.
  const Animation::AnimationController* c = p->body->GetCurrent();
  if (!Animation::IsClipNode(c)) return nullptr;
  if (time) *time = c->GetTime();
  return c->GetSequence();
}

void StartReception(MatchPlayer* p, const Sequence* request, float speed);

ShieldScratch* Enter(MatchPlayer* p, int task, int role, const MatchPlayer* other, bool keepAnimation) {
  // The handover flag is up only while PLAYER_setTask runs, so that the change of task can see
  // whether the animation is to be kept. The scratch is fetched and filled afterwards, with -1
  // marking each sequence as absent.
  p->shieldHandover = keepAnimation ? 1 : 0;
  PLAYER_setTask(p, task, 0, 0, 0);
  p->shieldHandover = 0;
  ShieldScratch* s = SHIELD_scratch(p);
  s->role = role;
  s->other = Index(other);
  s->moveSequence = s->pendingSequence = s->tackleSequence = s->passSequence = s->passExtra = -1;
  return s;
}

void ClearRing(ShieldScratch* s) {
  // Resetting start and count is enough to empty the ring; the old entries stay in memory but are
  // no longer reached.
  s->gestureStart = 0;
  s->gestureCount = 0;
}

}  // namespace shield

using namespace shield;

// ---- state -------------------------------------------------------------------

ShieldStats& SHIELD_stats() { return g_stats; }

void SHIELD_reset() {
  g_stats = {};
  for (int32_t& t : g_reengage) t = 0;
}

int32_t SHIELD_reengageTick(const MatchPlayer* player) {
  const int32_t i = Index(player);
  return i >= 0 ? g_reengage[i] : 0;
}

void SHIELD_hashState(StateHasher& h) {
  // These ticks carry over between updates, so two runs that differ in them must give different
  // hashes.
  for (int32_t t : g_reengage) h.Int(t);
}

bool PLAYER_isShieldInputHeld(const MatchPlayer*) { return false; }

const SequenceEvent* SEQUENCE_findEventType52(const Sequence* sequence) {
  return sequence ? sequence->FindEvent(kEventTackleStrike) : nullptr;
}

// ---- entries and exits -----------------------------------------------------------

bool SHIELD_tryBegin(MatchPlayer* player) {
  if (!player || !player->body || player->task != TASK_RECEIVE) return false;
  if (AI_state.gameState != GAMESTATE_INPLAY || BALL_state.owner != player) return false;
  const ReceptionScratch* r = RECEIVE_scratch(player);
  // He must have touched the ball at least once and have no trick or kick under way; otherwise the
  // shield would cut into an action the reception still has to finish.
  if (r->touchCount < 1 || r->trickActive || r->kickRequested || r->kickStarted) return false;
  if (player->body->speed > kSlowHolder) return false;
  if (HumanController* c = player->controller) {
    float h = 0.0f;
    // A human holder who pushes the stick in any direction wants to move, so the shield starts
    // only with the stick at rest.
    if (CONTROLLER_getStickHeading(c, &h)) return false;
  }
  MatchPlayer* near = PLAYER_findNearestOpponentByCell(player);
  // The nearest opponent alone is examined: he must already be jostling, be within reach and stand
  // behind the dribbler.
  if (!near || !near->body || near->task != kTaskJostle) return false;
  if (Flat(near->body->GetPosition(), player->body->GetPosition()) > kChallengeReach) return false;
  if (!JOSTLE_isBehindDribbler(near, player)) return false;
  // The shield is played on a ball at his feet: the dribbled ball, still
  // rolling on at about his pace, is gathered where it lies, as the
  // shield's own touches without travel place it.
  if (BALL_getSpeed() > 0.0f) BALL_place(BALL_state.position, true);
  SHIELD_start(player, SHIELD_ROLE_HOLDER);
  // SHIELD_start also runs the first update, which can end the shield again at once, so the task
  // is read back instead of returning true outright.
  return player->task == TASK_SHIELD;
}

void SHIELD_start(MatchPlayer* player, int role) {
  Enter(player, TASK_SHIELD, role, nullptr, false);
  if (role == SHIELD_ROLE_HOLDER) {
    // Possession is settled before the first update below, since that update reads the ball's
    // owner and kick serial.
    BALL_takePossession(player, true);
    ++g_stats.holders;
  } else {
    ++g_stats.challengers;
  }
  SHIELD_update(player);
}

void SHIELD_update(MatchPlayer* player) {
  // Any role other than challenger is run as a holder.
  if (SHIELD_scratch(player)->role == SHIELD_ROLE_CHALLENGER)
    SHIELD_updateChallenger(player);
  else
    SHIELD_updateHolder(player);
}

void SHIELD_end(MatchPlayer* player) {
  // The contest has to be swapped for the run group first; the task change comes after, so
  // positioning starts on ordinary locomotion.
  SHIELD_leaveDuel(player);
  PLAYER_setTask(player, TASK_POSITIONING, 1, 0, 0);
}

void SHIELD_leaveToPhase(MatchPlayer* player) {
  // Acts only if a single sequence is playing; a body already on a move group or a contest is left
  // as it is.
  if (PlayedSequence(player)) PlayMoveGroup(player, kPhaseGroup, kPhaseBlend);
}

void SHIELD_leaveDuel(MatchPlayer* player) {
  if (PlaysContest(player)) PlayMoveGroup(player, kPhaseGroup, kPhaseBlend);
}

namespace shield {

// A holder's kick leaves the shield: a trick he plays turns into the trap
// stand, anything else into a reception on the shield group (LOCO_SHIELD_DS).
void LeaveForBall(MatchPlayer* p) {
  if (const Sequence* played = PlayedSequence(p); played && played->GetKindCode() == SKILL_TRICK_KIND) {
    TRAP_chooseStandAnimation(p, 0);
    return;
  }
  StartReception(p, nullptr, p->body->speed);
}

}  // namespace shield

void SHIELD_leaveForKick(MatchPlayer* player, const float*) {
  if (!player || !player->body || player->task != TASK_SHIELD) return;
  ++g_stats.exitsKick;
  LeaveForBall(player);
}

void SHIELD_chooseAfterMove(void* context) {
  MatchPlayer* p = static_cast<MatchPlayer*>(context);
  if (!p || !p->body) return;
  // The clip can end after the player has changed task, and the scratch then holds another task's
  // data. The task is therefore checked before the opponent is read, and without an opponent he
  // goes to the run group.
  MatchPlayer* other = p->task == TASK_SHIELD ? At(SHIELD_scratch(p)->other) : nullptr;
  if (other && other->body)
    PlayContest(p, HeadingTo(p, other->body->GetPosition()), SHIELD_scratch(p)->push);
  else
    PlayMoveGroup(p, kPhaseGroup, kPhaseBlend);
}

void SHIELD_chooseAfterDuelMove(void* context) {
  MatchPlayer* p = static_cast<MatchPlayer*>(context);
  if (!p || !p->body) return;
  // Same choice as SHIELD_chooseAfterMove, but for the duel task: each chooser trusts the scratch
  // only under its own task.
  MatchPlayer* other = p->task == TASK_SHIELD_DUEL ? At(SHIELD_scratch(p)->other) : nullptr;
  if (other && other->body)
    PlayContest(p, HeadingTo(p, other->body->GetPosition()), SHIELD_scratch(p)->push);
  else
    PlayMoveGroup(p, kPhaseGroup, kPhaseBlend);
}

// ---- the holder ------------------------------------------------------------------------

void SHIELD_recordStick(MatchPlayer* player, float stickHeading) {
  if (!player || player->task != TASK_SHIELD) return;
  ShieldScratch* s = SHIELD_scratch(player);
  // The newest ring entry is rewritten, not added, so SHIELD_readInput must have appended one
  // first; with an empty ring the stick is dropped. The code is taken relative to the body's
  // heading, so the same stick direction means different gestures as he turns.
  if (s->role != SHIELD_ROLE_HOLDER || s->gestureCount < 1) return;
  GESTURE_writeNewest(s->gestures, s->gestureStart, s->gestureCount,
                      TRICK_gestureCode(stickHeading, player->body->GetHeading()), Now());
}

void SHIELD_readInput(MatchPlayer* player) {
  ShieldScratch* s = SHIELD_scratch(player);
  // The value tells the holder's update what came of the input: 0 is no wish, 1 a fresh
  // wantedHeading, 2 an action already carried out. With 0, wantedHeading still holds an older
  // value and must not be used alone.
  s->decided = 0;
  if (HumanController* c = player->controller) {
    GESTURE_appendTick(s->gestures, &s->gestureStart, &s->gestureCount, Now());
    if (PASS_isSniperMode() && BALL_getIntendedReceiver() == player && PASS_getSniperPasser() == player)
      PASS_tickSniperMode(player);
    float h = 0.0f;
    if (CONTROLLER_getStickHeading(c, &h)) {
      s->wantedHeading = h;
      s->decided = 1;
    }
    return;
  }
  // The serial is kept from before the choice, so that a kick made inside it is noticed even if
  // the call returns false and the task is unchanged.
  const int32_t serial = BALL_state.kickSerial;
  if (CPU_chooseAction(player, 1, s->touches, At(s->other)) || player->task != TASK_SHIELD ||
      BALL_state.kickSerial != serial) {
    s->decided = 2;  // the choice acted: nothing else this tick
    return;
  }
  // A dribble choice that belongs to this player supplies the heading; anything else falls back to
  // the way he faces. A computer player who did not act therefore always ends with decided at 1.
  s->wantedHeading = CPU_decision.owner == player && CPU_decision.option.kind == CPUOPT_DRIBBLE
                         ? CPU_decision.option.target[0]
                         : player->body->GetHeading();
  s->decided = 1;
}

void SHIELD_getGuardPoint(MatchPlayer* player, const MatchPlayer* opponent, float* out) {
  // The guard point lies kGuardBack short of the ball on the player's own side, along his line to
  // it. With no opponent, that line swings to his own goal if the goal lies within kEighthTurn of
  // it.
  float c = PLAYER_getHeadingToBall(player);
  if (!opponent) {
    float own[3];
    GoalCentre(player, true, own);
    const float toOwn = HeadingTo(player, own);
    if (std::fabs(Animation::WrapTurn(toOwn - c)) <= kEighthTurn) c = toOwn;
  }
  Animation::PointAtDistance(BALL_state.position, -kGuardBack, c, out);
  out[1] = 0.0f;
}

float SHIELD_getGuardMove(MatchPlayer* player) {
  ShieldScratch* s = SHIELD_scratch(player);
  PlayerBody* body = player->body;
  float guard[3];
  SHIELD_getGuardPoint(player, At(s->other), guard);
  const float d = Flat(body->GetPosition(), guard);
  float v[2] = {BALL_state.velocity[0], BALL_state.velocity[2]};
  if (d > 0.0f) {
    // Closing speed falls off near the guard point: at half of kGuardEase it is half of
    // kGuardSpeed. The division by d turns the offset into a direction, and the test above keeps d
    // from being zero. The ball's own velocity is added, so he keeps up with a rolling ball.
    const float k = kGuardSpeed * std::min(1.0f, d / kGuardEase) / d;
    v[0] += (guard[0] - body->GetPosition()[0]) * k;
    v[1] += (guard[2] - body->GetPosition()[2]) * k;
  }
  const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (speed > 0.0f) {
    // The target is set kGuardLead ahead along the wanted velocity, not at the guard point, so he
    // does not arrive and stop while the ball still moves.
    const float to[3] = {body->GetPosition()[0] + v[0] / speed * kGuardLead, 0.0f,
                         body->GetPosition()[2] + v[1] / speed * kGuardLead};
    body->SetTargetPosition(to, 0);
  } else {
    body->StopMovement();
  }
  body->requestedSpeed = std::min(speed, body->topSpeed);
  return d;
}

void SHIELD_orbitBall(MatchPlayer* player) {
  ShieldScratch* s = SHIELD_scratch(player);
  PlayerBody* body = player->body;
  const float* ball = BALL_state.position;
  const float r = Flat(ball, body->GetPosition());
  // The radius moves towards kOrbitRadius by at most kOrbitStep a tick, from whichever side he
  // starts, so he is never snapped onto the circle.
  const float radius = r + std::clamp(kOrbitRadius - r, -kOrbitStep, kOrbitStep);
  const float angle = PASS_headingTo(ball, body->GetPosition());
  const MatchPlayer* o = At(s->other);
  // Angles are measured from the ball. Turning his own angle towards the opponent's puts his body
  // between the two; without an opponent the angle stays and only the radius changes.
  const float wanted = o && o->body ? PASS_headingTo(ball, o->body->GetPosition()) : angle;
  float at[3];
  Animation::PointAtDistance(ball, radius, Animation::TurnTowards(angle, wanted, kOrbitTurn), at);
  at[1] = 0.0f;
  body->SetPosition(at);
  // His position has just been written directly, so any movement still under way is stopped;
  // otherwise it would pull him off the circle.
  body->StopMovement();
  body->SetHeading(Animation::TurnTowards(body->GetHeading(), PLAYER_getHeadingToBall(player), kOrbitFace));
  body->facingRequest = body->GetHeading();
}

bool SHIELD_findTurnMove(MatchPlayer* player, const Sequence** move) {
  *move = nullptr;
  // For a player without a controller this remains his own heading, so the move with the smallest
  // net turn wins.
  float w = player->body->GetHeading();
  if (player->controller) CONTROLLER_getStickHeading(player->controller, &w);
  // Larger than any wrapped difference in turns, so the first move found is always accepted and
  // later ones must beat it.
  float best = 2.0f;
  for (const Sequence* s = Animation::SequenceBank::FindFirst(Animation::SEQNODE_PLAIN, SHIELD_MOVE_CATEGORY,
                                                              0xFFFF, -1, false);
       s; s = Animation::SequenceBank::FindNext()) {
    if (s->GetCategory() != SHIELD_MOVE_CATEGORY) continue;
    const float t = Sequence::TurnBetween(s, 0.0f, static_cast<float>(s->GetDuration()), false);
    // With heading 0.1 and wish 0.35, a move turning 0.25 misses by 0 and one turning -0.25 misses
    // by 0.5, so the first is chosen. On a tie the earlier move in the bank stays.
    const float miss = std::fabs(Animation::WrapTurn(w - (player->body->GetHeading() + t)));
    if (miss < best) {
      best = miss;
      *move = s;
    }
  }
  return *move != nullptr;
}

bool SHIELD_matchInputPattern(MatchPlayer* player, const Sequence* sequence, int32_t* tick) {
  const ShieldScratch* s = SHIELD_scratch(player);
  return GESTURE_matchPattern(s->gestures, s->gestureStart, s->gestureCount, sequence, tick);
}

bool SHIELD_tryLinkedMove(MatchPlayer* player) {
  ShieldScratch* s = SHIELD_scratch(player);
  const int32_t now = Now();
  // Links are tried on exactly one tick, the one SHIELD_playMove worked out; on any other tick the
  // current move simply goes on.
  if (now != s->linkedMoveTick) return false;
  const Sequence* playing = SeqAt(s->moveSequence);
  if (!playing) return false;
  const Sequence* chosen = nullptr;
  const Animation::Bank::FollowUpRecord* link = nullptr;
  bool matched = false;
  // Only gesture ticks before this bound count, and the earliest wins: of targets reporting 95 and
  // 98, the one at 95 is taken. The tick alone picks the target; matched then records whether that
  // same target's pattern was complete.
  int32_t best = now + kLinkWindow;
  for (int i = 0; i < playing->LinkCount(); ++i) {
    const Sequence* target = playing->LinkTarget(i);
    if (!target || target->GetNodeKind() != Animation::SEQNODE_PLAIN) continue;
    int32_t at = -1;
    const bool hit = SHIELD_matchInputPattern(player, target, &at);
    if (at > -1 && at < best) {
      best = at;
      chosen = target;
      link = playing->LinkRecord(i);
      matched = hit;
    }
  }
  if (playing->LinkCount()) ++g_stats.linkTries;
  // A successful SHIELD_playMove replaces the move, its step and its touch times, so callers must
  // look at the step and the ticks again afterwards.
  if (chosen && matched && SHIELD_playMove(player, chosen, link)) ++g_stats.linkedMoves;
  return false;
}

namespace shield {

// Loads a ball-path event (type 28) of the playing move as the next touch.
void LoadTouch(MatchPlayer* p, const SequenceEvent& e, float controllerTime) {
  ShieldScratch* s = SHIELD_scratch(p);
  // The event's frame is turned into a match tick from where the clip stands now: event time 20 at
  // clip time 14.4 leaves 5.6, rounded to 6 ticks ahead.
  s->touchTick = Now() + static_cast<int32_t>(std::lround(static_cast<float>(e.time) - controllerTime));
  s->travelTicks = e.endTime > e.time ? e.endTime - e.time : 0;
  // Measured from contactStart along contactHeading, which SHIELD_playMove must have set first.
  // They stay fixed for the whole move, so later touches do not depend on where the body has
  // drifted.
  Animation::PointAtDistance(s->contactStart, static_cast<float>(e.distance), s->contactHeading + e.angle,
                             s->touchTarget);
  s->touchTarget[1] = static_cast<float>(e.height);
  s->kickToTarget = e.bone != 0 ? 1 : 0;
  // Remembered so that PathAfter can look for the next event beyond this one.
  s->lastTouchFrame = static_cast<float>(e.time);
}

const SequenceEvent* PathAfter(const Sequence* s, float frame) {
  // The comparison is strict, so passing the last touch's frame skips that touch, while -1 also
  // finds an event at frame 0. The first hit in list order is returned, which is the next in time
  // only if the events are stored in time order.
  for (int i = 0; s && i < s->GetEventCount(); ++i)
    if (s->GetEvent(i)->type == Animation::SEQEVENT_STRIKE &&
        static_cast<float>(s->GetEvent(i)->time) > frame)
      return s->GetEvent(i);
  return nullptr;
}

// The reaction of a shield move or pass: its first alternative.
const Sequence* Reaction(const Sequence* s) {
  return s && s->AlternativeCount() > 0 && s->Alternative(0) ? s->Alternative(0) : nullptr;
}

void StartReception(MatchPlayer* p, const Sequence* request, float speed) {
  ++g_stats.exitsReception;
  // Without a requested sequence he is received on the shielding stance, as when SeqAt returned
  // null for a pending sequence of -1.
  const ReceiveRequest r{request ? request : Find(kShieldGroup), speed, 0.0f, 1.0f};
  RECEIVE_start(nullptr, p, &r, nullptr);
}

}  // namespace shield

bool SHIELD_playMove(MatchPlayer* player, const Sequence* sequence, const Animation::Bank::FollowUpRecord* link) {
  if (!sequence) return false;
  const SequenceEvent* contact = sequence->FindEventType27();
  if (!contact) return false;  // a move without its contact event is not played
  ShieldScratch* s = SHIELD_scratch(player);
  PlayerBody* body = player->body;
  const int32_t now = Now();
  // A linked move may add its own turn to the current heading; a move started fresh goes straight
  // along it.
  const float heading = Animation::WrapTurn(body->GetHeading() + (link ? link->floatParam : 0.0f));
  float point[3];
  Animation::PointAtDistance(body->GetPosition(), static_cast<float>(contact->distance),
                             heading + contact->angle, point);
  float ball[3];
  // The ball is predicted for the tick of contact, at least one tick ahead, since that is when
  // foot and ball have to meet.
  BALL_predictPosition(std::max<int>(contact->time, 1), false, ball);
  // Only a fresh move is refused when the ball will be out of reach. This comes before anything is
  // changed, so the caller can still do something else.
  if (!link && Flat(point, ball) > kMoveReach) return false;
  // Gestures that led to this move are dropped, so they cannot also set off the next link.
  ClearRing(s);
  const float blend = link ? static_cast<float>(link->param1) : sequence->GetBlend();
  if (!PlayNode(player, sequence, heading, blend, SHIELD_chooseAfterMove)) return false;
  s->runningMove = 1;
  s->moveSequence = SeqIndex(sequence);
  // The holder's touch step tries the links on the first link's tick, so a
  // link's tick must fall after the move starts and no later than its last
  // touch (the data's links say so).
  const Animation::Bank::FollowUpRecord* first = sequence->LinkRecord(0);
  s->linkedMoveTick = now + (first ? first->value : 0);
  // How far the body must shift for its contact point to meet the ball: with the ball predicted at
  // x 105 and the point at x 100, he is moved by 5 by the time of contact.
  const float offset[2] = {ball[0] - point[0], ball[2] - point[2]};
  s->contactHeading = heading;
  // The first strike event, even one at frame 0, becomes the touch to wait for. A move without
  // strikes never touches the ball and goes straight to waiting for its end.
  if (const SequenceEvent* path = PathAfter(sequence, -1.0f)) {
    s->contactStart[0] = body->GetPosition()[0] + offset[0];
    s->contactStart[1] = 0.0f;
    s->contactStart[2] = body->GetPosition()[2] + offset[1];
    LoadTouch(player, *path, 0.0f);
    player->taskStep = kHolderTouch;
  } else {
    player->taskStep = kHolderAfterTouch;
  }
  player->taskTimer = 0;
  // The move's full length from now; the after-touch and finish steps wait for this tick before
  // they leave it.
  s->touchReadyTick = now + sequence->GetDuration();
  body->SetMoveParameters(offset[0], offset[1], std::max<int>(contact->time, 1), 0);
  ++g_stats.moves;
  // A move with a reaction knocks a close opponent who runs into its line.
  const Sequence* reaction = Reaction(sequence);
  MatchPlayer* o = At(s->other);
  // Task 6 is the one the reaction itself sets, so an opponent already in it is not knocked again.
  if (reaction && o && o->body && o->task != 6 && Flat(o->body->GetPosition(), point) <= kReactionReach) {
    const float line =
        Animation::WrapTurn(PASS_headingTo(body->GetPosition(), o->body->GetPosition()) - heading);
    const float facing = Animation::WrapTurn(o->body->GetHeading() -
                                             PASS_headingTo(o->body->GetPosition(), body->GetPosition()));
    // He must be within the cone ahead of the move, head more than a quarter turn away from its
    // direction, look away from the player by more than kReactionFacing, and be moving. With the
    // move at heading 0, an opponent heading 0.3 passes the quarter-turn test and one heading 0.2
    // does not.
    if (std::fabs(line) <= kReactionCone &&
        std::fabs(Animation::WrapTurn(o->body->GetHeading() - heading)) > 0.25f &&
        std::fabs(facing) > kReactionFacing && o->body->speed > 1.0f) {
      // An opponent who is in a shield or duel himself changes task with the handover flag up, as
      // in Enter. It is cleared right after, so that his next change of task does not see it.
      if (o->task == TASK_SHIELD || o->task == TASK_SHIELD_DUEL) o->shieldHandover = 1;
      PLAYER_setTask(o, 6, 0, reaction->GetDuration(), 0);
      o->shieldHandover = 0;
      PlayNode(o, reaction, o->body->GetHeading(), reaction->GetBlend(), nullptr);
    }
  }
  return true;
}

void SHIELD_updateHolder(MatchPlayer* player) {
  ShieldScratch* s = SHIELD_scratch(player);
  PlayerBody* body = player->body;
  const int32_t now = Now();
  const MatchPlayer* owner = BALL_state.owner;
  // A serial other than the recorded one means someone else has played the ball, since the
  // holder's own touches record theirs below. The start step is exempt because it has not recorded
  // a serial yet.
  if (BALL_state.kickSerial != s->kickSerial && player->taskStep != kHolderStart) {
    ++g_stats.exitsKick;
    SHIELD_end(player);
    return;
  }
  if (owner && GOALIE_hasBallInHands(owner)) {
    ++g_stats.exitsKeeper;
    SHIELD_end(player);
    return;
  }
  SHIELD_readInput(player);
  // Reading the input can make a computer player pass or change task; the scratch may then no
  // longer be a shield's, so nothing below may run.
  if (player->task != TASK_SHIELD || s->decided == 2) return;
  MatchPlayer* near = PLAYER_findNearestOpponentByCell(player);
  // Refreshed every tick. The input above was read with the opponent of the previous update, while
  // the steps below use the new one.
  s->other = Index(near);
  s->headingToOther = near && near->body ? HeadingTo(player, near->body->GetPosition()) : body->GetHeading();
  switch (player->taskStep) {
    case kHolderStart: {
      // The baseline for the kick test above. The push step can send him back here, which takes a
      // new baseline and empties the gestures again.
      s->kickSerial = BALL_state.kickSerial;
      s->touches = 2;
      ClearRing(s);
      PlayMoveGroup(player, kShieldGroup, kMoveBlend);
      // The stance goes on at his pace until the guard sets its own: the
      // dribble steers its run itself and leaves the body's run request
      // as it was before it (a sprint's, often), and the body sped up to
      // it before the first guard step, too fast for the turn move.
      body->requestedSpeed = body->speed;
      player->taskStep = kHolderShield;
      player->taskTimer = 0;
      break;
    }
    case kHolderTouch: {
      SHIELD_tryLinkedMove(player);
      // A linked move just started may have set a new step or a later touch tick, so both are
      // tested after the attempt.
      if (player->taskStep != kHolderTouch || now < s->touchTick) return;
      // With no travel time the ball is simply put at the target; otherwise it is kicked to arrive
      // after travelTicks, and kickToTarget picks between the two kinds of kick.
      if (s->travelTicks < 1)
        BALL_place(s->touchTarget, true);
      else if (s->kickToTarget)
        BALL_kickToTarget(player, s->touchTarget, s->travelTicks, 0);
      else
        BALL_kick(player, s->touchTarget, s->travelTicks, 0.0f, 0, false, false);
      CONTACT_setPendingTouch(player, now + s->travelTicks, s->touchTarget);
      // Must follow the kick: it takes over the new serial, or the next update would treat his own
      // touch as a foreign one and end the shield.
      s->kickSerial = BALL_state.kickSerial;
      player->touchSerial = BALL_state.kickSerial;
      ++s->touches;
      const Sequence* move = SeqAt(s->moveSequence);
      float time = s->lastTouchFrame;
      // The clip's actual time is used while the move still plays; if something else is playing,
      // the time of the last touch stands in.
      if (float at = 0.0f; move && PlayedSequence(player, &at) == move) time = at;
      if (const SequenceEvent* next = PathAfter(move, s->lastTouchFrame)) {
        LoadTouch(player, *next, time);
      } else if (move && move->GetCategory() == SHIELD_MOVE_CATEGORY) {
        // After the last touch of a shield move he leaves into a reception: -1 selects the stance,
        // and the speed is saved now, for use when the move has ended.
        s->pendingSequence = -1;
        s->pendingSpeed = body->speed;
        player->taskStep = kHolderFinish;
        player->taskTimer = 0;
      } else {
        player->taskStep = kHolderAfterTouch;
        player->taskTimer = 0;
      }
      break;
    }
    case kHolderAfterTouch:
      SHIELD_tryLinkedMove(player);
      // As in the touch step, a linked move may have changed the step or pushed the ready tick
      // back. Once the move is over he guards in this same tick.
      if (player->taskStep != kHolderAfterTouch || now < s->touchReadyTick) return;
      s->runningMove = 0;
      ClearRing(s);
      player->taskStep = kHolderShield;
      player->taskTimer = 0;
      [[fallthrough]];
    case kHolderShield: {
      CONTACT_setPendingTouch(player, now + kGuardTouchTicks, BALL_state.position);
      SHIELD_getGuardMove(player);
      body->facingRequest = PLAYER_getHeadingToBall(player);
      if (s->decided) {
        // A turn move is tried only when he is slow and near the ball. If none fits or it cannot
        // be played, the wish is met by leaving the shield for a reception.
        if (body->speed <= kSlowHolder && PLAYER_getDistanceToBall(player) <= kTurnReach) {
          const Sequence* move = nullptr;
          if (SHIELD_findTurnMove(player, &move) && SHIELD_playMove(player, move, nullptr)) return;
        }
        StartReception(player, nullptr, body->speed);
        return;
      }
      if (near && near->body && near->task == kTaskJostle &&
          AI_approxDistance(near->body->GetPosition()[0] - body->GetPosition()[0],
                            near->body->GetPosition()[2] - body->GetPosition()[2]) <= kChallengeReach &&
          JOSTLE_isBehindOwner(near, player)) {
        player->taskStep = kHolderAccept;
        player->taskTimer = 0;
      }
      break;
    }
    case kHolderAccept:
      s->push = kHalfPush;
      // Half a turn from the ball, so he starts the contest with his back to it.
      PlayContest(player, Animation::WrapTurn(PLAYER_getHeadingToBall(player) + 0.5f), kHalfPush);
      player->taskStep = kHolderPush;
      player->taskTimer = 0;
      // This runs the challenger's first update at once, which can act on the holder too; his task
      // and step are therefore checked before the push goes on.
      if (near) SHIELD_start(near, SHIELD_ROLE_CHALLENGER);
      if (player->task != TASK_SHIELD || player->taskStep != kHolderPush) return;
      [[fallthrough]];
    case kHolderPush: {
      SteerContest(player, s->headingToOther);
      SHIELD_orbitBall(player);
      // The orbit keeps turning him to the ball, so this is a wish to go roughly towards it. A
      // stale heading does not count, because decided must be set as well.
      if (std::fabs(Animation::WrapTurn(s->wantedHeading - body->GetHeading())) <= kSixthTurn && s->decided) {
        // If the opponent is pushing too, the holder goes off with the ball and the other takes up
        // a side duel with him. Otherwise the shield starts over from its first step.
        if (near && near->task == TASK_SHIELD && near->taskStep == kChallengerPush) {
          ++g_stats.exitsJostle;
          StartReception(player, nullptr, body->speed);
          PlayMoveGroup(near, kShieldGroup, kMoveBlend);
          // The challenger runs beside him: the holder, off on his reception
          // with the ball, is the dribbler of the duel.
          JOSTLE_startSideTask(near, player);
        } else {
          player->taskStep = kHolderStart;
          player->taskTimer = 0;
        }
      }
      break;
    }
    case kHolderPause:
      if (now >= s->pauseEndTick) {
        player->taskStep = kHolderPush;
        player->taskTimer = 0;
      }
      break;
    case kHolderFinish:
      if (now >= s->touchReadyTick) StartReception(player, SeqAt(s->pendingSequence), s->pendingSpeed);
      break;
    default:
      break;
  }
}

// ---- passing out of a shield -------------------------------------------------------

const char* SHIELD_choosePass(const MatchPlayer* player, float* target, int32_t* power, bool* hold) {
  const float* from = player->body->GetPosition();
  // The pass is chosen by its angle from the line to the ball: close to it forward, far from it
  // back, and between the two by sign, with 0 or more counting as left.
  const float d = Animation::WrapTurn(PASS_headingTo(from, target) - PLAYER_getHeadingToBall(player));
  *hold = true;
  if (std::fabs(d) < kForwardPass) return "SHIELD_PASS_FWD";
  if (std::fabs(d) > kBackPass) {
    // A back pass keeps the direction of the target but replaces its distance and power with fixed
    // ones, and clears hold. The other passes leave target and power as given.
    Animation::PointAtDistance(from, kBackPassReach, PASS_headingTo(from, target), target);
    target[1] = 0.0f;
    *power = kBackPassPower;
    *hold = false;
    return "SHIELD_PASS_BACK";
  }
  return d >= 0.0f ? "SHIELD_PASS_LEFT" : "SHIELD_PASS_RIGHT";
}

void SHIELD_passFromShield(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver) {
  if (!player || !player->body || !target || player->task != TASK_SHIELD) return;
  ShieldScratch* s = SHIELD_scratch(player);
  MatchPlayer* o = At(s->other);
  // Only a holder in the push step with an opponent present can play a pass from the contest; in
  // any other state he leaves the shield for the ball.
  if (s->role == SHIELD_ROLE_HOLDER && player->taskStep == kHolderPush && o && o->body) {
    // Worked on as a copy, because SHIELD_choosePass may overwrite the target and the caller's is
    // const.
    float to[3] = {target[0], target[1], target[2]};
    int32_t power = ticks;
    bool hold = true;
    const Sequence* pass = Find(SHIELD_choosePass(player, to, &power, &hold));
    const SequenceEvent* contact = pass ? pass->FindEventType27() : nullptr;
    if (!contact) {  // a pass the bank lacks ends the shield
      SHIELD_end(player);
      return;
    }
    SHIELD_beginPassDuel(player, o, pass, to, power, Index(receiver), hold);
    return;
  }
  LeaveForBall(player);
}
