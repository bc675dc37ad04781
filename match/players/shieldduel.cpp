// The challenger of a shield (task 38, role 1), his tackles, and the paired
// duel (task 39): the pass out of a shield with the partner's reaction, and
// shoulder-to-shoulder running.
#include <algorithm>
#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aiaccess.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/core/teamquery.h"
#include "match/players/ballcontact.h"
#include "match/players/controller.h"
#include "match/players/firsttimekick.h"
#include "match/players/jostle.h"
#include "match/players/passmath.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/shield.h"
#include "match/players/shieldinternal.h"

using Animation::Bank::Sequence;
using Animation::SequenceEvent;
using namespace shield;

namespace {

constexpr float kChallengerRun = 4.0f;
// Serves twice: the distance at which the approach turns into the push, and how far behind the
// holder's back the closing slide ends.
constexpr float kChallengerReach = 32.0f;
constexpr int kChallengerSlide = 20;
// The first CPU tackle waits this long plus a random 0 to 49 ticks, so it falls 50 to 99 ticks
// after the start step.
constexpr int kTackleWait = 50;
constexpr float kBesideStep = 1.5f;
// Headings are in turns, so 0.01 is 3.6 degrees of circling per update.
constexpr float kBesideTurn = 0.01f;
constexpr float kAlignStep = 0.5f;
constexpr float kDuelRun = 5.0f;
constexpr float kDuelReach = 48.0f;
// For this many ticks of running, SHIELD_shouldEndDuel ignores the offside line, the ball's
// distance and the goal angle.
constexpr int kDuelSettle = 40;
constexpr int kDuelLong = 100;
// Added to the current tick in g_reengage when a duel ends by its marking or position tests; the
// longer value below follows a duel that outlasted kDuelLong.
constexpr int kReengage = 200;
constexpr int kReengageLong = 400;
constexpr float kOffsideNear = 80.0f;
constexpr float kOffsideFar = 960.0f;
constexpr float kBallFar = 2400.0f;
constexpr float kStrikeReach = 240.0f;
constexpr int kStrikeTicks = 20;

// The push he wants against another: 5 x (1 + 0.02 x his strength edge).
float WantedPush(const MatchPlayer* p, const MatchPlayer* other) {
  // Equal strength wants 5, an edge of 20 wants 7 and an edge of -20 wants 3. Beyond 50 points
  // either way the result leaves 0..10, which StepPush clamps.
  const int edge = PLAYER_getAttribute(p, kAttributeStrength, false) - PLAYER_getAttribute(other, kAttributeStrength, false);
  return kHalfPush * (1.0f + kPushPerPoint * static_cast<float>(edge));
}

// Moves push toward its goal by at most kPushStep per call and keeps it within 0..kFullPush, so a
// wanted value out of range only pins it at an end.
float StepPush(float push, float toward) {
  return std::clamp(push + std::clamp(toward - push, -kPushStep, kPushStep), 0.0f, kFullPush);
}

void Face(MatchPlayer* p, float heading) {
  p->body->facingRequest = heading;
  p->body->SetFacingRequest(heading);
}

// Drops the point's height to the ground and caps the speed at the body's own top speed.
void RunTo(MatchPlayer* p, const float* point, float speed) {
  const float to[3] = {point[0], 0.0f, point[2]};
  p->body->SetTargetPosition(to, 1);
  p->body->requestedSpeed = std::min(speed, p->body->topSpeed);
}

// The point on the circle about centre at radius r + clamp(32 - r) and at
// the angle moved toward `toward` by at most kBesideTurn.
void CircleAbout(MatchPlayer* p, const float* centre, float step, float toward) {
  // With a step of 1.5, a body at distance 40 is placed at 38.5 and one at 33 goes straight to 32.
  // The body is positioned directly rather than steered, so its movement is stopped afterwards.
  const float d = Flat(centre, p->body->GetPosition());
  const float radius = d + std::clamp(kOrbitRadius - d, -step, step);
  const float a = PASS_headingTo(centre, p->body->GetPosition());
  float at[3];
  Animation::PointAtDistance(centre, radius, Animation::TurnTowards(a, toward, kBesideTurn), at);
  at[1] = 0.0f;
  p->body->SetPosition(at);
  p->body->StopMovement();
}

// Both serials take the current kick. SHIELD_updateDuel compares the scratch's copy during the
// pass step to notice a kick made by someone else before the contact.
void EnterDuel(MatchPlayer* p, int step, int role, MatchPlayer* partner) {
  ShieldScratch* s = Enter(p, TASK_SHIELD_DUEL, role, partner, false);
  s->kickSerial = BALL_state.kickSerial;
  p->touchSerial = BALL_state.kickSerial;
  p->taskStep = step;
  p->taskTimer = 0;
}

}  // namespace

// ---- the challenger ---------------------------------------------------------------

void SHIELD_keepBesideHolder(MatchPlayer* challenger, MatchPlayer* holder) {
  // The wanted angle is the heading from the holder to the goal point, so the challenger drifts
  // round to that side of him, by at most kBesideTurn per update.
  float own[3];
  GoalCentre(challenger, true, own);
  CircleAbout(challenger, holder->body->GetPosition(), kBesideStep,
              PASS_headingTo(holder->body->GetPosition(), own));
}

// Decides by counting, not by chance: the grade difference plus 3 is the number of tries that must
// fail first. Equal grades give three failures and a win on the fourth try; a holder three or more
// grades weaker loses the ball at once.
void SHIELD_tryTackle(MatchPlayer* challenger, MatchPlayer* holder) {
  ShieldScratch* s = SHIELD_scratch(challenger);
  const int32_t now = Now();
  const int edge = PLAYER_getAttributeGrade(holder, kAttributeStrength) -
                   PLAYER_getAttributeGrade(challenger, kAttributeStrength) + 3;
  if (s->tackleTries < edge) {
    ++s->tackleTries;
    ++g_stats.tackleFails;
    const Sequence* fail = Find("SHIELD_TACKLE_FAIL");
    const Sequence* suffer = Find("SHIELD_TACKLE_FAIL_2");
    PlayNode(challenger, fail, challenger->body->GetHeading(), kMoveBlend, SHIELD_chooseAfterMove);
    // The pause lasts as long as the sequence, or one tick when the bank has none. Each player
    // gets his own end tick, since the two sequences may differ in length.
    s->pauseEndTick = now + (fail ? fail->GetDuration() : 1);
    challenger->taskStep = kChallengerFailed;
    challenger->taskTimer = 0;
    // The scratch is shared by all tasks, so the holder's is read and written only while he is
    // still in task 38 as the holder.
    if (holder->task == TASK_SHIELD && SHIELD_scratch(holder)->role == SHIELD_ROLE_HOLDER) {
      PlayNode(holder, suffer, holder->body->GetHeading(), kMoveBlend, SHIELD_chooseAfterMove);
      SHIELD_scratch(holder)->pauseEndTick = now + (suffer ? suffer->GetDuration() : 1);
      // CPU tackles need the holder in kHolderPush, so no further try starts until he leaves this
      // pause.
      holder->taskStep = kHolderPause;
      holder->taskTimer = 0;
    }
    return;
  }
  s->tackleTries = 0;
  const Sequence* win = Find("SHIELD_TACKLE_5");
  const Sequence* lose = Find("SHIELD_TACKLE_5_2");
  const SequenceEvent* strike = SEQUENCE_findEventType52(win);
  // The win is timed by its strike event, so without one there is no tick at which to play the
  // ball. The tries have already been cleared by then.
  if (!strike) {  // a tackle the bank lacks ends the challenge
    ++g_stats.exitsChallengerLost;
    SHIELD_leaveToPhase(challenger);
    PLAYER_setTask(challenger, TASK_POSITIONING, 0, 0, 0);
    return;
  }
  ++g_stats.tacklesWon;
  s->tackleSequence = SeqIndex(win);
  // The heading is kept because the ball is struck later, at tackleContactTick, and its direction
  // must not depend on how the body turned in between.
  s->tackleHeading = challenger->body->GetHeading();
  s->tackleContactTick = now + strike->time;
  PlayNode(challenger, win, s->tackleHeading, kMoveBlend, SHIELD_chooseAfterMove);
  challenger->taskStep = kChallengerWon;
  challenger->taskTimer = 0;
  // The holder's time in the down task is the length of the losing sequence, or one tick without
  // it.
  const int ticks = lose ? lose->GetDuration() : 1;
  // The flag is raised only around the task change and must be cleared straight after it, as in
  // DownBoth.
  holder->shieldHandover = 1;
  PLAYER_setTask(holder, kTaskDown, 0, ticks, 0);
  holder->shieldHandover = 0;
  if (lose) PlayNode(holder, lose, holder->body->GetHeading(), kMoveBlend, nullptr);
}

// One update of the challenger: refresh the holder, work the push, perhaps tackle, then run the
// step. The holder is read from the ball's owner each time, so a change of owner takes effect at
// once.
void SHIELD_updateChallenger(MatchPlayer* player) {
  ShieldScratch* s = SHIELD_scratch(player);
  PlayerBody* body = player->body;
  const int32_t now = Now();
  MatchPlayer* holder = BALL_state.owner;
  s->other = Index(holder);
  s->headingToOther =
      holder && holder->body ? HeadingTo(player, holder->body->GetPosition()) : body->GetHeading();
  // A won tackle is exempt because it has already moved the holder out of task 38, while the
  // strike is still to come. For every other step this exit also guarantees the non-null holder
  // that the switch below dereferences.
  if ((!holder || holder->task != TASK_SHIELD) && player->taskStep != kChallengerWon) {
    ++g_stats.exitsChallengerLost;
    SHIELD_leaveToPhase(player);
    PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
    return;
  }
  // The push contest.
  if (player->controller) {
    // Preset to the heading to the holder before the stick is asked.
    float h = s->headingToOther;
    CONTROLLER_getStickHeading(player->controller, &h);
    s->wantedHeading = h;
  } else {
    s->wantedHeading = s->headingToOther;
  }
  if (player->taskStep == kChallengerPush && holder) {
    // Only a human's push depends on strength; a CPU challenger always aims for the even value.
    const float toward = player->controller ? WantedPush(player, holder) : kHalfPush;
    s->push = StepPush(s->push, toward);
    // The two pushes are kept as complements: a challenger at 6 leaves the holder 4.
    if (holder->task == TASK_SHIELD) SHIELD_scratch(holder)->push = kFullPush - s->push;
    if (!player->controller && now >= s->nextTackleTick && holder->taskStep == kHolderPush) {
      SHIELD_tryTackle(player, holder);
      // A tackle without a strike event has already left the shield, so the switch must not run on
      // the new task. After a failed or won tackle the switch does run, in the new step, and
      // normally just waits for its tick.
      if (player->task != TASK_SHIELD) return;
    }
  }
  switch (player->taskStep) {
    case kChallengerStart:
      s->tackleTries = 0;
      s->nextTackleTick = now + kTackleWait + static_cast<int32_t>(SIMRAND_next() % kTackleWait);
      player->taskStep = kChallengerApproach;
      player->taskTimer = 0;
      [[fallthrough]];
    case kChallengerApproach: {
      RunTo(player, holder->body->GetPosition(), kChallengerRun);
      Face(player, s->headingToOther);
      const float* a = body->GetPosition();
      const float* b = holder->body->GetPosition();
      // The height difference counts here too, unlike in the flat distances used for circling.
      const float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                (a[2] - b[2]) * (a[2] - b[2]));
      if (d <= kChallengerReach) {
        s->push = kHalfPush;
        PlayContest(player, s->headingToOther, kHalfPush);
        float behind[3];
        // The negative distance along the holder's facing puts the point behind his back.
        Animation::PointAtDistance(b, -kChallengerReach, holder->body->GetHeading(), behind);
        body->StopMovement();
        body->SetMoveParameters(behind[0] - a[0], behind[2] - a[2], kChallengerSlide, 0);
        player->taskStep = kChallengerPush;
        player->taskTimer = 0;
      }
      break;
    }
    case kChallengerPush:
      SteerContest(player, s->headingToOther);
      SHIELD_keepBesideHolder(player, holder);
      // Once he is no longer behind the owner the shield is over for him. The holder goes back to
      // his start step, and the challenger passes through positioning before the jostle starts.
      if (!JOSTLE_isBehindOwner(player, holder)) {
        ++g_stats.exitsJostle;
        SHIELD_leaveToPhase(player);
        if (holder->task == TASK_SHIELD) {
          holder->taskStep = kHolderStart;
          holder->taskTimer = 0;
        }
        PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
        JOSTLE_startTask(player);
      }
      break;
    case kChallengerWon: {
      if (now < s->tackleContactTick) break;
      const Sequence* win = SeqAt(s->tackleSequence);
      const SequenceEvent* strike = SEQUENCE_findEventType52(win);
      // The strike event gives the ball's direction relative to the saved tackle heading, and its
      // distance when positive; otherwise the ball goes kStrikeReach. A heading of 0.25 with an
      // event angle of 0.1 sends it along 0.35.
      float to[3];
      Animation::PointAtDistance(BALL_state.position,
                                 strike && strike->distance > 0 ? static_cast<float>(strike->distance) : kStrikeReach,
                                 s->tackleHeading + (strike ? strike->angle : 0.0f), to);
      to[1] = 0.0f;
      // Any owner must give up the ball before it is kicked away.
      if (BALL_state.owner) BALL_releasePossessionQuiet(BALL_state.owner);
      BALL_kick(player, to, kStrikeTicks, 0.0f, 0, false, false);
      // Read after the kick, so the tackler is marked with the serial of his own strike.
      player->touchSerial = BALL_state.kickSerial;
      PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
      BALL_takePossession(player, false);
      BALL_releasePossessionQuiet(player);
      break;
    }
    case kChallengerFailed:
      if (now >= s->pauseEndTick) {
        // The contest resumes with the push reached before the failed tackle, not from the even
        // value used at first contact.
        PlayContest(player, s->headingToOther, s->push);
        player->taskStep = kChallengerPush;
        player->taskTimer = 0;
      }
      break;
    default:
      break;
  }
}

// ---- the duel --------------------------------------------------------------------------

float SHIELD_pickNearerHeading(float reference, float avoid) {
  // Keeps the result at least a sixth of a turn from avoid, moving reference to the nearer edge if
  // it lies closer. With reference 0.10 and avoid 0.05 the edges are about 0.217 and -0.117; the
  // first is nearer and is returned. A tie takes the plus side.
  const float d = Animation::WrapTurn(reference - avoid);
  if (std::fabs(d) >= kSixthTurn) return reference;
  const float plus = Animation::WrapTurn(avoid + kSixthTurn);
  const float minus = Animation::WrapTurn(avoid - kSixthTurn);
  const float dp = std::fabs(Animation::WrapTurn(reference - plus));
  const float dm = std::fabs(Animation::WrapTurn(reference - minus));
  return dp <= dm ? plus : minus;
}

// Both sides settle the push, each writing the complement into the other's scratch, but only the
// reacting side is moved; the other runs on and serves as the centre.
void SHIELD_alignDuel(MatchPlayer* player, MatchPlayer* partner) {
  ShieldScratch* s = SHIELD_scratch(player);
  s->push = StepPush(s->push, WantedPush(player, partner));
  if (partner->task == TASK_SHIELD_DUEL) SHIELD_scratch(partner)->push = kFullPush - s->push;
  if (s->role != 1) return;
  float own[3];
  GoalCentre(player, true, own);
  const float* centre = partner->body->GetPosition();
  // Aims for the partner's goal side, but keeps off the heading to the ball so that he does not
  // circle in between partner and ball.
  float target = SHIELD_pickNearerHeading(PASS_headingTo(centre, own), PLAYER_getHeadingToBall(player));
  if (partner->taskStep == kDuelPassWait)
    target = Animation::WrapTurn(PASS_headingTo(centre, BALL_state.position) + 0.5f);
  CircleAbout(player, centre, kAlignStep, target);
}

// Tests run from the unconditional to the patient ones, and only while both players are running,
// so a pass or reaction is never cut short here. Some exits also set a re-engage tick, for this
// player only; the partner leaves in his own update when he finds himself alone.
bool SHIELD_shouldEndDuel(MatchPlayer* player, MatchPlayer* partner) {
  if (player->taskStep != kDuelRunning || partner->taskStep != kDuelRunning) return false;
  const int32_t now = Now();
  const int i = Index(player);
  if (!BALL_state.intendedReceiver) return true;
  // Either human can break off by holding the stick more than a quarter turn away from the other
  // player.
  for (const auto& [a, b] : {std::pair{player, partner}, std::pair{partner, player}}) {
    float h = 0.0f;
    if (a->controller && CONTROLLER_getStickHeading(a->controller, &h) &&
        std::fabs(Animation::WrapTurn(h - HeadingTo(a, b->body->GetPosition()))) > 0.25f)
      return true;
  }
  const int side = BALL_getPossessingTeam();
  if (player->markedOpponent && player->markedOpponent != partner) {
    g_reengage[i] = now + kReengage;
    return true;
  }
  if (player->taskTimer < kDuelSettle) return false;
  // Without a side in possession the line stays at 0, the middle of the pitch, and the distance is
  // measured from there.
  float line = 0.0f;
  if (side == 0 || side == 1) TEAM_getOffsideLine(side, &line);
  // The duel goes on only between 80 and 960 from the line and with the ball within 2400.
  const float along = std::fabs(player->body->GetPosition()[2] - line);
  if (along < kOffsideNear || along > kOffsideFar || PLAYER_getDistanceToBall(player) > kBallFar) {
    g_reengage[i] = now + kReengage;
    return true;
  }
  // Starts as the ball's present position, which stands unless a pending touch supplies a point.
  float touch[3] = {BALL_state.position[0], BALL_state.position[1], BALL_state.position[2]};
  int32_t tick = 0;
  CONTACT_getPendingTouch(nullptr, &tick, touch);
  const MatchTeam& attackers = AI_teams[side == 1 ? 1 : 0];
  const float goal[3] = {0.0f, 0.0f, attackers.attackDir == 1 ? -FIELD_pitch.halfLength : FIELD_pitch.halfLength};
  const float a = std::fabs(Animation::WrapTurn(HeadingTo(player, touch) - HeadingTo(player, goal))) * 360.0f;
  // The limit falls from 130 degrees at the ball to 80 degrees at 480 or more; at 240 it is 105.
  // The duel ends when the touch point and the goal, seen from the player, are closer together
  // than that, and this exit sets no re-engage tick.
  const float limit = 130.0f - 50.0f * std::min(1.0f, PLAYER_getDistanceToBall(player) / 480.0f);
  if (a < limit) return true;
  if (player->taskTimer <= kDuelLong) return false;
  g_reengage[i] = now + kReengageLong;
  return true;
}

// Puts both players into the duel at its pass and reaction steps, skipping approach and contact.
// The pass must not be null. The scratch is filled after EnterDuel, which sets the task up first.
void SHIELD_beginPassDuel(MatchPlayer* passer, MatchPlayer* opponent, const Sequence* pass, const float* target,
                          int32_t power, int32_t receiver, bool hold) {
  const int32_t now = Now();
  const SequenceEvent* contact = pass->FindEventType27();
  ++g_stats.passesOut;
  ++g_stats.duels;
  EnterDuel(passer, kDuelPass, 0, opponent);
  ShieldScratch* s = SHIELD_scratch(passer);
  s->passFlag = 1;
  for (int k = 0; k < 3; ++k) s->passTarget[k] = target[k];
  s->passPower = power;
  s->passExtra = receiver;
  s->passSequence = SeqIndex(pass);
  s->passHold = hold ? 1 : 0;
  // A pass without a contact event is due at once, so the update below already kicks the ball.
  s->contactTick = now + (contact ? contact->time : 0);
  s->duelTimer = now + pass->GetDuration();
  PlayNode(passer, pass, PLAYER_getHeadingToBall(passer), kMoveBlend, SHIELD_chooseAfterDuelMove);
  const Sequence* reaction = Reaction(pass);
  EnterDuel(opponent, kDuelReaction, 1, passer);
  // With no reaction the timer is the current tick, and the reaction step runs out on the next
  // one.
  SHIELD_scratch(opponent)->duelTimer = now + (reaction ? reaction->GetDuration() : 0);
  if (reaction)
    PlayNode(opponent, reaction, opponent->body->GetHeading(), kMoveBlend, SHIELD_chooseAfterDuelMove);
  SHIELD_updateDuel(passer);
  // The passer's update may already have kicked and sent both players down, so the opponent's task
  // is checked again.
  if (opponent->task == TASK_SHIELD_DUEL) SHIELD_updateDuel(opponent);
}

void SHIELD_requestPass(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver) {
  if (!player || !player->body || !target || player->task != TASK_SHIELD_DUEL) return;
  // Requests in any other step are dropped. In kDuelPassWait a new request replaces the stored
  // pass without restarting the wait.
  if (player->taskStep != kDuelRunning && player->taskStep != kDuelPassWait) return;
  ShieldScratch* s = SHIELD_scratch(player);
  float to[3] = {target[0], target[1], target[2]};
  int32_t power = ticks;
  bool hold = true;
  // The choice may move the target and change the power, so the adjusted copies are stored below,
  // not the arguments.
  const Sequence* pass = Find(SHIELD_choosePass(player, to, &power, &hold));
  s->passFlag = 1;
  for (int k = 0; k < 3; ++k) s->passTarget[k] = to[k];
  s->passPower = power;
  s->passExtra = Index(receiver);
  s->passSequence = SeqIndex(pass);
  s->passHold = hold ? 1 : 0;
  if (player->taskStep == kDuelRunning) {
    s->duelTimer = Now();  // the pass plays from the next duel tick
    player->taskStep = kDuelPassWait;
    player->taskTimer = 0;
  }
}

namespace {

void EndDuel(MatchPlayer* p) {
  ++g_stats.exitsDuelEnd;
  SHIELD_leaveDuel(p);
  PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
}

// Both to task 6 for the rest of their own duel timers.
void DownBoth(MatchPlayer* p, MatchPlayer* partner) {
  const int32_t now = Now();
  // A partner who is missing or has already left the duel is skipped.
  for (MatchPlayer* q : {p, partner}) {
    if (!q || q->task != TASK_SHIELD_DUEL) continue;
    // The timer is read from the duel's scratch before the task changes. A timer at 130 on tick
    // 100 leaves 30 ticks; one already past still gives 1.
    const int32_t rest = std::max(1, SHIELD_scratch(q)->duelTimer - now);
    q->touchSerial = BALL_state.kickSerial;
    q->shieldHandover = 1;
    PLAYER_setTask(q, kTaskDown, 0, rest, 0);
    q->shieldHandover = 0;
  }
}

// The reacting partner's new shield: he the holder, the passer the
// challenger, each running one update at once.
void SwapIntoShield(MatchPlayer* p, MatchPlayer* partner) {
  ShieldScratch* s = Enter(p, TASK_SHIELD, SHIELD_ROLE_HOLDER, partner, true);
  s->push = 0.0f;
  // Possession must come before the partner's update: SHIELD_updateChallenger takes the ball's
  // owner as the holder and would leave at once if he were not in task 38.
  BALL_takePossession(p, true);
  s->kickSerial = BALL_state.kickSerial;
  p->taskStep = kHolderPush;
  ++g_stats.holders;
  SHIELD_updateHolder(p);
  // Checked after the holder's update has run. Without a partner still in the duel, the new holder
  // shields alone.
  if (!partner || partner->task != TASK_SHIELD_DUEL) return;
  ShieldScratch* c = Enter(partner, TASK_SHIELD, SHIELD_ROLE_CHALLENGER, p, true);
  // The opposite end from the holder's 0, so the pair again adds up to kFullPush.
  c->push = kFullPush;
  c->kickSerial = BALL_state.kickSerial;
  partner->taskStep = kChallengerPush;
  ++g_stats.challengers;
  SHIELD_updateChallenger(partner);
}

}  // namespace

// Each player of the pair runs this for himself, from his own step and timer. The exits come
// first: his own team owns the ball while he reacts, the partner has gone, the running duel is
// over, or someone kicked the ball before the pass made contact.
void SHIELD_updateDuel(MatchPlayer* player) {
  ShieldScratch* s = SHIELD_scratch(player);
  PlayerBody* body = player->body;
  const int32_t now = Now();
  MatchPlayer* partner = At(s->other);
  const MatchPlayer* owner = BALL_state.owner;
  const bool partnerIn = partner && partner->task == TASK_SHIELD_DUEL;
  const int step = player->taskStep;
  if ((s->role == 1 && owner && owner->team == player->team) ||
      (!partnerIn && (step == kDuelApproach || step == kDuelRunning)) ||
      (partnerIn && SHIELD_shouldEndDuel(player, partner)) ||
      (step == kDuelPass && BALL_state.kickSerial != s->kickSerial)) {
    EndDuel(player);
    return;
  }
  switch (step) {
    case kDuelApproach:
      RunTo(player, partner->body->GetPosition(), kDuelRun);
      Face(player, PLAYER_getHeadingToBall(player));
      if (AI_approxDistance(partner->body->GetPosition()[0] - body->GetPosition()[0],
                            partner->body->GetPosition()[2] - body->GetPosition()[2]) > kDuelReach)
        break;
      player->taskStep = kDuelContact;
      [[fallthrough]];
    case kDuelContact:
      // Each contact begins with the full push on the passing side and none on the reacting side;
      // SHIELD_alignDuel then steps them toward their strengths.
      s->push = s->role == 1 ? 0.0f : kFullPush;
      PlayContest(player, partner ? HeadingTo(player, partner->body->GetPosition()) : body->GetHeading(),
                  s->push);
      Face(player, PLAYER_getHeadingToBall(player));
      player->taskStep = kDuelRunning;
      player->taskTimer = 0;
      [[fallthrough]];
    case kDuelRunning:
      // Reached only by falling through from the contact step, as the exit test above used the
      // step held on entry.
      if (!partnerIn) {
        SHIELD_end(player);
        return;
      }
      // When the contest is no longer playing, the next update goes back through contact to start
      // it again, which also resets the push.
      if (!PlaysContest(player)) {
        player->taskStep = kDuelContact;
        break;
      }
      SHIELD_alignDuel(player, partner);
      Face(player, PLAYER_getHeadingToBall(player));
      SteerContest(player, HeadingTo(player, partner->body->GetPosition()));
      break;
    case kDuelPassWait: {
      if (partnerIn) SteerContest(player, HeadingTo(player, partner->body->GetPosition()));
      if (now < s->duelTimer || !s->passFlag) break;
      const Sequence* pass = SeqAt(s->passSequence);
      const Sequence* reaction = Reaction(pass);
      if (!pass) {
        EndDuel(player);
        return;
      }
      const SequenceEvent* contact = pass->FindEventType27();
      PlayNode(player, pass, body->GetHeading(), kMoveBlend, SHIELD_chooseAfterDuelMove);
      s->contactTick = now + (contact ? contact->time : 0);
      s->duelTimer = now + pass->GetDuration();
      if (partnerIn) {
        if (reaction)
          PlayNode(partner, reaction, partner->body->GetHeading(), kMoveBlend, SHIELD_chooseAfterDuelMove);
        // The extra kDuelLong keeps the partner in his reaction well past its sequence: 45 ticks
        // started at 1000 give 1145, and he takes over the shield only after that, unless the kick
        // moves him on first.
        SHIELD_scratch(partner)->duelTimer = now + (reaction ? reaction->GetDuration() : 0) + kDuelLong;
        partner->taskStep = kDuelReaction;
        partner->taskTimer = 0;
      }
      // Taken again because the ball may have been kicked during the wait; an old serial would end
      // the duel on the first update of the pass.
      s->kickSerial = BALL_state.kickSerial;
      player->taskStep = kDuelPass;
      player->taskTimer = 0;
      break;
    }
    case kDuelPass:
      if (now < s->contactTick) break;
      // With no pass stored, the ball gets a one-tick kick to where it already is, and the player
      // goes on to the reaction step.
      if (!s->passFlag) {
        BALL_kickToTarget(player, BALL_state.position, 1, 0);
        player->taskStep = kDuelReaction;
        break;
      }
      if (BALL_state.owner) BALL_releasePossessionQuiet(BALL_state.owner);
      // A power of zero or less is raised to one tick.
      CONTACT_kickNow(player, s->passTarget, static_cast<float>(std::max(1, s->passPower)), At(s->passExtra), 2);
      // A holding pass keeps the pair together: both take the new kick's serial, pause until their
      // own timers end and then make contact again. Otherwise both go down for the time they have
      // left.
      if (s->passHold) {
        for (MatchPlayer* q : {player, partner}) {
          if (!q || q->task != TASK_SHIELD_DUEL) continue;
          q->touchSerial = BALL_state.kickSerial;
          SHIELD_scratch(q)->kickSerial = BALL_state.kickSerial;
          q->taskStep = kDuelPause;
          q->taskTimer = 0;
        }
      } else {
        DownBoth(player, partner);
      }
      break;
    case kDuelReaction:
      // Strictly after the timer, so a timer equal to the current tick still lasts this update.
      if (now <= s->duelTimer) break;
      SwapIntoShield(player, partner);
      break;
    case kDuelPause:
      // Each player waits for his own timer, so the two may return to contact on different ticks.
      if (now >= s->duelTimer) {
        player->taskStep = kDuelContact;
        player->taskTimer = 0;
      }
      break;
    default:
      break;
  }
}
