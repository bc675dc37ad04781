/*
 * Runs the attackers and markers who wait in the penalty area for a delivery, from taking their
 * role spots until they return to open play. SETPLAY_startBoxRole fills a BoxScratch inside the
 * player's task bytes, draws his plan and enters the step machine in SETPLAY_updateBoxRole.
 * SETPLAY_timeBoxRoles must find players in step 1 to give them a delay and a rate that fit the
 * delivery. Around the kick SETPLAY_getBoxTarget prepares the receiver and SETPLAY_setBoxTarget
 * then reserves his touch or calls the pair off. An attacker and his marker refer to one another
 * by record index and read each other's scratch, so the task is checked before that is done.
 */
#include "match/rules/setplaybox.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/challenge.h"
#include "match/players/difficulty.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/rules/setplayfinish.h"
#include "match/rules/setplayjostle.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplayrun.h"
#include "match/rules/setplayrunner.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplaytuning.h"

namespace {

using Animation::Bank::Sequence;

// Tested as a mask against the ball's flags: one set bit out of these is enough to count as play
// having moved on.
constexpr uint32_t kPlayMovedOn = 0xFFF000u;
constexpr float kRoleBlend = 10.0f;
constexpr int kFirstBoxRecord = 3;
constexpr int kCalledOffState = 17;
constexpr int kFirstRunState = 8;

// The timer restarts with the step, so the start delay in step 2 counts from the moment the role
// was timed.
void NextStep(MatchPlayer* p, int step) {
  p->taskStep = step;
  p->taskTimer = 0;
}

// Brings a heading in turns into -0.5 up to but not including 0.5: 0.75 becomes 0.75 - floor(1.25)
// = -0.25.
float Wrap(float h) { return h - std::floor(h + 0.5f); }

const Sequence* RoleAnimation(const BoxScratch* s) {
  return s->animation >= 0 ? Animation::SequenceBank::Get(s->animation) : nullptr;
}

// The blend is taken off the duration, so the length handed to the timing is shorter than the
// whole clip; a player without a role animation counts as 0.
int RoleLength(const Sequence* s) {
  return s ? static_cast<int>(static_cast<float>(s->GetDuration()) - s->GetBlend()) : 0;
}

// A negative serial means he is tied to no kick yet, and then nothing counts as kicked on,
// whatever the ball does.
bool KickedOn(const BoxScratch* s) {
  return s->head.kickSerial >= 0 &&
         (BALL_state.kickSerial != s->head.kickSerial || (BALL_state.flags & kPlayMovedOn) != 0);
}

void OnRoleAnimationEnd(void* context) { SETPLAY_boxAnimationEnd(static_cast<MatchPlayer*>(context)); }

MatchPlayer* Counterpart(const BoxScratch* s) { return CONTACT_playerAt(s->counterpart); }

// The attacker's runner flag decides for both, so a marker reads it from his counterpart. Once
// that player has left the task his bytes can't be read as a BoxScratch, and the marker's own flag
// answers.
bool PairRuns(const BoxScratch* s) {
  const MatchPlayer* other = s->defender ? Counterpart(s) : nullptr;
  if (other && other->task == TASK_SETPLAY_BOX)
    return reinterpret_cast<const BoxScratch*>(other->taskScratch)->runner != 0;
  return s->runner != 0;
}

constexpr int kDefenderGradeAttribute = 10;
constexpr int kAttackerMoveAttribute = 11;
constexpr int kAttackerGradeAttribute = 15;
constexpr int kFirstDefenderOption = 4;

// Rows by challenge (no, yes) then grade 0-3: target options 4-7.
constexpr uint8_t kDefenderPlan[2][4][4] = {
    {{18, 17, 35, 30}, {13, 12, 40, 35}, {10, 10, 50, 30}, {8, 7, 65, 20}},
    {{30, 30, 15, 25}, {25, 25, 20, 30}, {20, 20, 25, 35}, {15, 15, 30, 40}},
};
// Rows by accurate (no, yes) then grade 0-3: target options 0-3.
constexpr uint8_t kAttackerPlan[2][4][4] = {
    {{45, 44, 10, 1}, {39, 39, 20, 2}, {32, 33, 30, 5}, {25, 25, 40, 10}},
    {{30, 30, 15, 25}, {20, 20, 20, 40}, {10, 10, 20, 60}, {5, 5, 10, 80}},
};

// The clamp keeps the grade a valid index for the four rows of the plan tables.
int Grade(const MatchPlayer* p, int attribute) {
  const int g = PLAYER_getAttributeGrade(p, attribute);
  return g < 0 ? 0 : g > 3 ? 3 : g;
}

}  // namespace

// The row {18, 17, 35, 30} has running sums 18, 35 and 70, so a draw of 35 passes the first two
// and gives 2. The fourth percentage is never read: whatever the first three leave over, a draw of
// 100 included, gives 3.
int SETPLAY_boxPlanOutcome(const uint8_t* row, uint32_t draw) {
  uint32_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    sum += row[i];
    if (draw < sum) return i;
  }
  return 3;
}

const uint8_t* SETPLAY_boxPlanRow(bool defender, bool flag, int grade) {
  grade = grade < 0 ? 0 : grade > 3 ? 3 : grade;
  return defender ? kDefenderPlan[flag ? 1 : 0][grade] : kAttackerPlan[flag ? 1 : 0][grade];
}

// The grade is not clamped here: a value outside 0-2 takes the default branch, as grade 3 does.
int SETPLAY_boxPlanMove(bool defender, bool challenge, int grade) {
  if (defender) {
    switch (grade) {
      case 0: return 0;
      case 1: return challenge ? 0 : 2;
      case 2: return challenge ? 2 : 1;
      default: return challenge ? 2 : 3;
    }
  }
  switch (grade) {
    case 0:
    case 1: return challenge ? 3 : 2;
    case 2: return challenge ? 0 : 1;
    default: return challenge ? 2 : 1;
  }
}

// The runner and defender flags must be set before this is called, since they steer both the draws
// and the tables.
void SETPLAY_planBoxDuel(MatchPlayer* player, float aggression, float accuracy) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  bool challenge = SIMRAND_next() % 100u >= static_cast<uint32_t>(static_cast<int>(aggression * 100.0f));
  // The second draw is made for a stander alone, so the runner flag also changes how many numbers
  // the plan takes from the simulation's random sequence. Reordering these calls changes
  // everything drawn afterwards.
  if (!s->runner && SIMRAND_range(0, 100) < 50u) challenge = false;
  const bool defender = s->defender != 0;
  s->challenge = challenge ? 1 : 0;
  s->move = SETPLAY_boxPlanMove(defender, challenge,
                                Grade(player, defender ? kDefenderGradeAttribute : kAttackerMoveAttribute));
  if (defender) {
    // Adding 4 keeps a defender's options (4-7) apart from an attacker's (0-3).
    // SETPLAY_chooseStrikeHeading switches on these numbers separately for the two sides.
    s->targetOption = kFirstDefenderOption + SETPLAY_boxPlanOutcome(
                                                 SETPLAY_boxPlanRow(true, challenge, Grade(player, kDefenderGradeAttribute)),
                                                 SIMRAND_range(0, 100));
  } else {
    const bool accurate = SIMRAND_next() % 100u < static_cast<uint32_t>(static_cast<int>(accuracy * 100.0f));
    s->targetOption = SETPLAY_boxPlanOutcome(
        SETPLAY_boxPlanRow(false, accurate, Grade(player, kAttackerGradeAttribute)), SIMRAND_range(0, 100));
  }
  s->aggression = aggression;
  s->accuracy = accuracy;
}

// The factor blends between the tuned minimum and 9: with a minimum of 5, a factor of 0.5 gives 5
// + 0.5 x 4 = 7.
float SETPLAY_getRunSpeed(const MatchPlayer* player) {
  const float least = SETPLAY_tuning.runMinSpeed;
  return least + PLAYER_getAttributeFactor(player, kAttackerMoveAttribute) * (9.0f - least);
}

// A coordinate of exactly zero counts as positive, so a ball at x 0 and z -10 is in an opposite
// quarter.
bool SETPLAY_isOppositeQuarter() {
  const float x = BALL_state.position[0], z = BALL_state.position[2];
  return (x < 0.0f) != (z < 0.0f);
}

// This is a bare cast with no check of the task, so test for TASK_SETPLAY_BOX before using it on a
// player who may have left the role.
BoxScratch* SETPLAY_boxScratch(MatchPlayer* player) { return reinterpret_cast<BoxScratch*>(player->taskScratch); }

// Mirroring flips the motion's direction before the role heading is added. With heading 0,
// direction 0.25 and distance 100 the finish lies 100 units along +x, and mirrored 100 along -x;
// 100 reaches the limit of 96, so he is a runner.
bool SETPLAY_boxFinishPoint(const float* rolePosition, float roleHeading, bool mirrored, float motionDirection,
                            float motionDistance, float* finish) {
  float a = motionDirection;
  if (mirrored) a = -a;
  const float turn = 6.2831853f * Wrap(a + roleHeading);
  finish[0] = rolePosition[0] + motionDistance * std::sin(turn);
  finish[1] = 0.0f;
  finish[2] = rolePosition[2] + motionDistance * std::cos(turn);
  return motionDistance >= static_cast<float>(BOX_RUNNER_DISTANCE);
}

// The task is set first, then the scratch is filled. The plan comes after the role and its
// animation because it needs the runner flag, and the closing update lets step 0 run at once.
void SETPLAY_startBoxRole(MatchPlayer* player) {
  PLAYER_setTask(player, TASK_SETPLAY_BOX, 0, 0, 0);
  BoxScratch* s = SETPLAY_boxScratch(player);
  // With -1 here KickedOn stays false until a kick serial is stored for him.
  s->head.kickSerial = -1;
  s->animation = -1;
  s->rate = 1.0f;
  s->counterpart = CONTACT_playerIndex(SETPLAY_findCounterpart(player));
  // A wait of 0-4 ticks, used up in step 4, so the players don't all turn back to open play on the
  // same tick.
  s->release = static_cast<int32_t>(SIMRAND_next() % 5u);
  s->defender = player->team->side != AI_state.restartTeam ? 1 : 0;
  // His present place and heading stand in when he has no role; a role overwrites both below.
  std::memcpy(s->rolePosition, player->body->GetPosition(), sizeof s->rolePosition);
  s->roleHeading = player->body->GetHeading();
  const SetPlayRole* role = SETPLAY_getRole(player);
  if (role) {
    std::memcpy(s->rolePosition, role->position, sizeof s->rolePosition);
    s->roleHeading = role->heading;
    s->mirrored = role->mirror ? 1 : 0;
    // Record types 3, 4 and 5 become slots 0, 1 and 2; another type, or a role without a record,
    // falls back to slot 0.
    const int type = role->record ? role->record->roleType - kFirstBoxRecord : 0;
    s->slot = type >= 0 && type <= 2 ? type : 0;
  }
  s->rolePosition[1] = 0.0f;
  // Without an animation the finish stays on the role spot, so later steps still have a point to
  // use.
  std::memcpy(s->finish, s->rolePosition, sizeof s->finish);
  s->finishAnimation = -1;
  s->meeting.chosenAnimation = -1;
  if (const Sequence* seq = role && role->entry ? role->entry->sequence : nullptr) {
    s->animation = seq->Index();
    float direction = 0.0f, distance = 0.0f;
    Animation::Bank::Sequence::MotionBetween(seq, 0.0f, static_cast<float>(seq->GetDuration()), &direction,
                                       &distance);
    // The spot, heading and mirror flag must be final here, since the finish is worked out from
    // them.
    s->runner = SETPLAY_boxFinishPoint(s->rolePosition, s->roleHeading, s->mirrored != 0, direction, distance,
                                       s->finish)
                    ? 1
                    : 0;
  }
  // Until a meeting sets something better, the ball is expected at the finish point at ground
  // height.
  std::memcpy(s->aim, s->finish, sizeof s->aim);
  SETPLAY_planBoxDuel(player, DIFFICULTY_getSetPlayAggression(player), DIFFICULTY_getSetPlayAccuracy(player));
  if (role) SETPLAY_startRoleAnimation(player, const_cast<SetPlayRole*>(role));
  SETPLAY_updateBoxRole(player);
}

// The contact is given in ticks from now and stored as a match tick: at tick 1000 a contact of 60
// is kept as 1060. Players still in step 0 are passed over, and those already timed have left step
// 1, so a second call doesn't retime them.
void SETPLAY_timeBoxRoles(int contact, int margin) {
  for (MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = t.players[i];
      if (!p || p->task != TASK_SETPLAY_BOX || p->taskStep != 1) continue;
      BoxScratch* s = SETPLAY_boxScratch(p);
      const RoleTiming timing = SETPLAY_roleTiming(RoleLength(RoleAnimation(s)), contact, margin, SIMRAND_next());
      s->startDelay = timing.delay;
      s->rate = timing.rate;
      s->contactTick = AI_clock.matchTick + contact;
      s->margin = margin;
      NextStep(p, 2);
    }
}

// Reaches box players in whatever step they are. The variant is read again at the strike, where it
// picks the event type of a runner's finish.
void SETPLAY_setDeliveryVariant(int variant) {
  for (MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = t.players[i];
      if (p && p->task == TASK_SETPLAY_BOX) SETPLAY_boxScratch(p)->variant = variant;
    }
}

void SETPLAY_setBoxState(MatchPlayer* player, int state) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  // Setting the state he is already in leaves the timer running, so callers may repeat it each
  // tick.
  if (s->state != state) s->stateTimer = 0;
  s->state = state;
}

void SETPLAY_markBoxChosen(MatchPlayer* player) {
  if (player && player->task == TASK_SETPLAY_BOX) SETPLAY_boxScratch(player)->chosen = 1;
}

// Both names depend on the attacker's runner flag through PairRuns, so a marker changes to the
// plain stand with a standing attacker even though his own flag may differ.
const char* SETPLAY_getStandAnimation(const MatchPlayer* player) {
  const auto* s = reinterpret_cast<const BoxScratch*>(player->taskScratch);
  if (!PairRuns(s)) return "CORNER_KICK_STAND";
  return s->defender ? "SP_STAND_DEFENDER" : "SP_STAND_ATTACKER";
}

bool SETPLAY_isBodyPlayingSequence(const MatchPlayer* player) {
  return Animation::IsClipNode(player->body->GetCurrent());
}

bool SETPLAY_playMove(MatchPlayer* player, const Sequence* sequence, float rate, bool mirrored, float heading,
                      float blend, void (*onEnd)(void* player)) {
  // The player is passed as the callback's context only when there is a callback to receive it.
  return Animation::PlayClip(player->body, sequence, heading, blend, rate, 0.0f, mirrored, onEnd,
                             onEnd ? player : nullptr) != nullptr;
}

bool SETPLAY_playStand(MatchPlayer* player, const Sequence* stand, float heading, float blend) {
  // A missing animation is accepted and reported as false, with the body left as it was.
  Animation::AnimationController* c = stand ? Animation::ClipNode(stand, 1.0f) : nullptr;
  if (!c) return false;
  player->body->SetController(c, heading, blend);
  return true;
}

// A jostle answers first, then a running attacker; anyone else keeps the target and flight as
// aimed. Both are in-out values, so read them again after the call.
bool SETPLAY_getBoxTarget(MatchPlayer* receiver, float* target, int32_t* flightTicks) {
  if (!receiver || receiver->task != TASK_SETPLAY_BOX) return false;
  if (SETPLAY_getJostleTarget(receiver, target, flightTicks)) return true;
  if (BoxScratch* s = SETPLAY_boxScratch(receiver); s->runner && !s->defender) {
    // A runner who has made no run meets the ball from where he stands.
    MatchPlayer* marker = Counterpart(s);
    // States below kFirstRunState mean the run hasn't begun. The pair then gets one shared contact
    // tick, the present tick plus the flight, before either finish is prepared, and the duel
    // starts after both are ready.
    if (s->state < kFirstRunState && marker && marker->task == TASK_SETPLAY_BOX) {
      // The kick is now: the contact comes with the flight.
      s->contactTick = SETPLAY_boxScratch(marker)->contactTick = AI_clock.matchTick + *flightTicks;
      SETPLAY_prepareFinish(receiver);
      SETPLAY_prepareFinish(marker);
      SETPLAY_startDuelFor(receiver, marker);
    }
    SETPLAY_timeDelivery(receiver, target, flightTicks);
    return true;
  }
  // The meeting is fixed with the delivery as aimed.
  SETPLAY_boxScratch(receiver)->timingFixed = 1;
  // The marker gets the flag too, because SETPLAY_isCornerReady judges by the first chosen player
  // it meets, who can be either of the two.
  if (MatchPlayer* other = Counterpart(SETPLAY_boxScratch(receiver)))
    if (other->task == TASK_SETPLAY_BOX) SETPLAY_boxScratch(other)->timingFixed = 1;
  return true;
}

// A started jostle and a running attacker take the kick themselves and give their own answer.
// Everyone else reaches the calling-off below, which returns false so that no touch is reserved.
bool SETPLAY_setBoxTarget(MatchPlayer* receiver, const float* target, int32_t flightTicks) {
  if (!receiver || receiver->task != TASK_SETPLAY_BOX) return false;
  if (!SETPLAY_boxScratch(receiver)->runner && SETPLAY_jostleScratch(receiver)->started)
    return SETPLAY_setJostleTarget(receiver, target, flightTicks);
  if (const BoxScratch* s = SETPLAY_boxScratch(receiver); s->runner && !s->defender)
    return SETPLAY_reserveDuelTouch(receiver, target, flightTicks);
  // No meeting yet: both wind down and open play resolves the ball.
  MatchPlayer* pair[2] = {receiver, Counterpart(SETPLAY_boxScratch(receiver))};
  // Both are marked before either is released, so the pair already reads as called off when the
  // first release posts its event.
  for (MatchPlayer* p : pair) {
    if (!p || p->task != TASK_SETPLAY_BOX) continue;
    SETPLAY_boxScratch(p)->calledOff = 1;
    SETPLAY_setBoxState(p, kCalledOffState);
  }
  for (MatchPlayer* p : pair)
    if (p && p->task == TASK_SETPLAY_BOX) SETPLAY_releaseBoxPlayer(p);
  return false;
}

// Step 0 waits for the players to be placed, 1 for the timing, 2 starts the animation or the
// meeting, 3 runs the meeting and 4 waits to let him go. The move from 1 to 2 is made by
// SETPLAY_timeBoxRoles, not here.
void SETPLAY_updateBoxRole(MatchPlayer* player) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  PlayerBody* b = player->body;
  ++s->stateTimer;
  switch (player->taskStep) {
    case 0:
      b->facingRequest = s->roleHeading;
      if (!SETPLAY_playersPlaced()) break;
      NextStep(player, 1);
      [[fallthrough]];
    case 1:
      b->facingRequest = s->roleHeading;
      // A kick nobody timed frees him: he waits for the play to move on.
      if (s->head.kickSerial >= 0) NextStep(player, 4);
      // The chosen runner backs off from his marker while the taker waits.
      else if (s->chosen && !s->defender && PairRuns(s)) SETPLAY_backOffRun(player);
      break;
    case 2:
      // The pair runs or jostles as the attacker's role makes him.
      if (s->chosen && !PairRuns(s)) {
        SETPLAY_startJostle(player);
        SETPLAY_playStand(player, Animation::SequenceBank::FindByName(SETPLAY_getStandAnimation(player)),
                          b->GetHeading(), kRoleBlend);
        NextStep(player, 3);
        break;
      }
      if (s->chosen && !s->defender) {
        SETPLAY_approachRun(player);
        break;
      }
      if (s->chosen) {
        // The chosen marker stands until his runner moves him on.
        const Sequence* stand = Animation::SequenceBank::FindByName(SETPLAY_getStandAnimation(player));
        // The stand is started only when it isn't already playing; otherwise it would begin again
        // from its first frame every tick.
        if (stand && b->GetCurrentSequence() != stand)
          SETPLAY_playStand(player, stand, b->GetHeading(), kRoleBlend);
        SETPLAY_faceBall(player);
        break;
      }
      // From here on he was not chosen: he holds until his delay is over and then plays the role
      // animation at the rate that fits the delivery.
      if (player->taskTimer < s->startDelay) break;
      SETPLAY_playMove(player, RoleAnimation(s), s->rate, s->mirrored != 0, s->roleHeading, kRoleBlend,
                       OnRoleAnimationEnd);
      NextStep(player, 4);
      break;
    case 3:
      // A run, a jostle and a finishing meeting are tried in that order. In each the release comes
      // first and the task is read again, because a released player no longer has a box role to
      // update.
      if (SETPLAY_runScratch(player)->started) {
        if (KickedOn(s)) SETPLAY_releaseBoxPlayer(player);
        if (player->task == TASK_SETPLAY_BOX) SETPLAY_runBoxState(player);
        break;
      }
      if (SETPLAY_jostleScratch(player)->started) {
        if (KickedOn(s)) SETPLAY_releaseBoxPlayer(player);
        if (player->task == TASK_SETPLAY_BOX) SETPLAY_updateJostle(player);
        break;
      }
      if (s->state >= MEETING_AWAIT_END && s->state <= MEETING_FINISHED) {
        if (KickedOn(s)) SETPLAY_releaseBoxPlayer(player);
        if (player->task == TASK_SETPLAY_BOX) SETPLAY_runMeetingState(player);
        break;
      }
      SETPLAY_faceBall(player);
      // The delivery calls the meeting off; a kick that never came to him
      // (another kick, the ball out) frees him as well.
      if (KickedOn(s)) SETPLAY_releaseBoxPlayer(player);
      break;
    case 4: {
      const MatchPlayer* other = Counterpart(s);
      // He is freed when his counterpart has left the task or the ball has been kicked on. A
      // release value of 3 holds him three more ticks and frees him on the fourth.
      const bool counterpartLeft = other && other->task != TASK_SETPLAY_BOX;
      if (!counterpartLeft && !KickedOn(s)) break;
      if (s->release > 0) {
        --s->release;
        break;
      }
      SETPLAY_releaseBoxPlayer(player);
      break;
    }
    default:
      break;
  }
}

void SETPLAY_releaseBoxPlayer(MatchPlayer* player) {
  if (player->task != TASK_SETPLAY_BOX) return;
  BoxScratch* s = SETPLAY_boxScratch(player);
  // One event at most goes out for a pair, from the chosen attacker: called off, or due to play
  // the ball without having struck it. It must be worked out before the task changes below.
  if (s->chosen && !s->defender && (s->calledOff || (s->ballPlayer && !s->struck))) {
    EventPlayerRecord r{};
    r.player = player;
    EVENT_post(s->calledOff ? EVENT_BOX_CALLED_OFF : EVENT_BOX_BALL_NOT_PLAYED, &r, sizeof r);
  }
  PlayerBody* b = player->body;
  // The callback is removed before the sequence is restarted, so the end of the old role animation
  // can't report for a player who has already gone back to open play.
  b->SetEndCallback(nullptr, nullptr);
  b->RestartIfSequenceNode();
  // Makes the spot where he stands his target, so he doesn't head for an older one.
  b->SetTargetPosition(b->GetPosition(), 1);
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
}

void SETPLAY_boxAnimationEnd(MatchPlayer* player) {
  // The callback may arrive after he has taken another task, which must not be overwritten.
  if (player->task != TASK_SETPLAY_BOX) return;
  player->body->SetTargetPosition(player->body->GetPosition(), 1);
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
}
