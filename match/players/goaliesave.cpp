#include "match/players/goaliesave.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "anim/body.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/controlswitch.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/stats.h"
#include "match/players/ballcontact.h"
#include "match/players/goaliegeom.h"
#include "match/players/goalieposition.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/players/receivequery.h"
#include "match/players/traptask.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "platform/math.h"
#include "platform/settings.h"

namespace {

constexpr int kTaskLeadIn = 14;
constexpr int kTaskCollectRun = 15;
constexpr int kTaskSave = 16;
constexpr int kTaskCollect = 17;
constexpr int kTaskHold = 20;
constexpr int kTaskGetUp = 23;
constexpr float kContactRange2 = 6400.0f;  // 80 units, squared
constexpr float kReceptionRange2 = 2304.0f;  // 48 units, squared
constexpr int kGetUpLookAhead = 50;
constexpr int kGoalTooNear = 6;
constexpr float kParryRestitution = 0.3f;
constexpr float kParryGrip = 0.8f;
constexpr int kParryBodyPause = 3;

constexpr MoveGroupId kIdleWithBall = MG_KEEPER_WITH_BALL;
constexpr MoveGroupId kIdleNoBall = MG_KEEPER_NO_BALL;
constexpr MoveGroupId kIdleAnticipation = MG_KEEPER_ANTICIPATION;

// The get-up's turn toward where the ball will be: a turn under each bound
// takes that row's suffix (R for a turn to his right, g < 0).
struct GetUpTurn {
  float below;
  const char* left;
  const char* right;
};
constexpr GetUpTurn kGetUpTurns[] = {
    {0.06388889f, "", ""},
    {0.18888889f, "_45L", "_45R"},
    {0.3138889f, "_90L", "_90R"},
    {0.4388889f, "_135L", "_135R"},
};
constexpr const char* kGetUpHalfTurn = "_180";

// Each side's end callback of the node its keeper plays.
GoalieEndCallback g_onEnd[2] = {nullptr, nullptr};
// Nodes played on the keepers so far (NodeEnded asks whether its callback
// played one).
uint32_t g_nodePlays = 0;

int Side(const MatchPlayer* keeper) { return keeper->team ? keeper->team->side & 1 : 0; }

float Wrap(float turns) { return turns - std::floor(turns + 0.5f); }

bool InPlayOrClockStop() {
  const int s = AI_state.gameState;
  return s == GAMESTATE_INPLAY || s == GAMESTATE_CLOCKSTOP;
}

bool IsShootout() { return AI_clock.periodType == PERIODTYPE_SHOOTOUT; }

// The ticks until a listed ring event, false when it is not ahead.
bool EventAhead(int slot, int* ahead) {
  float p[3];
  int offset = 0;
  if (!BALL_getPredictedAtTick(BALL_state.prediction.eventTicks[slot], p, &offset, nullptr)) return false;
  *ahead = offset;
  return true;
}

bool GoalPredicted() {
  int d = 0;
  return EventAhead(BALLEV_GOAL, &d);
}

void ClearPlan(GoalkeeperState& r) {
  r.savePlanned = 0;
  r.actionStarted = 0;
  r.collectPlanned = 0;
  r.leadInRunning = 0;
}

// The body's end callback of every node the keeper plays: his side's end
// callback chooses what comes next (a callback that played it on the body
// itself leaves it there).
void NodeEnded(void* context) {
  MatchPlayer* keeper = static_cast<MatchPlayer*>(context);
  const GoalieEndCallback onEnd = g_onEnd[Side(keeper)];
  // A node the callback plays itself waits, with its own end callback,
  // until this callback returns (the body's chooser): it is not played
  // again here, which would drop that end callback.
  const uint32_t plays = g_nodePlays;
  Animation::AnimationController* next = onEnd ? onEnd(keeper) : nullptr;
  if (g_nodePlays != plays || (next && next == keeper->body->GetCurrent())) return;
  keeper->body->SetController(next, keeper->body->GetHeading(), 0.0f);
}

// Plays the sequence on the keeper's body through the bank's sequence node
// from the start frame (its root motion moves him, its turn turns him); its
// end runs onEnd through NodeEnded. Null when nothing plays.
Animation::AnimationController* Node(MatchPlayer* keeper, const Animation::Bank::Sequence* s, float start,
                                     float blend, bool mirror, GoalieEndCallback onEnd) {
  Animation::AnimationController* c = Animation::PlayClip(keeper->body, s, keeper->body->GetHeading(), blend, 1.0f,
                                                          start, mirror, NodeEnded, keeper);
  if (c) {
    g_onEnd[Side(keeper)] = onEnd;
    ++g_nodePlays;
  }
  return c;
}

// An idle stance, the keeper's move group on the locomotion controller,
// that keeps the body's turn toward its target, speed and phase.
Animation::AnimationController* Idle(MatchPlayer* keeper, MoveGroupId stance) {
  const int group = PLAYER_moveGroups[stance];
  if (group < 0) return nullptr;
  PlayerBody* body = keeper->body;
  return PLAYER_makeMoveGroup(Animation::SequenceBank::Get(group),
                              Wrap(body->GetTargetHeading() - body->GetHeading()), body->speed,
                              body->phase);
}

Animation::AnimationController* LeadInEnded(MatchPlayer* keeper) {
  GoalieEndCallback out = nullptr;
  return GOALIE_onLeadInEnd(nullptr, keeper->body->GetCurrent(), &out, keeper);
}

// The get-up name's suffix: the turn from his heading to where the ball
// will be; in a shoot-out only a half turn back to the pitch.
const char* GetUpSuffix(const MatchPlayer* keeper) {
  const PlayerBody* body = keeper->body;
  if (IsShootout() && AI_state.gameState != 13) {
    // Facing the pitch is heading 0 at the -z end and 0.5 at the +z end.
    const float pitch = keeper->team && keeper->team->attackDir == 1 ? 0.5f : 0.0f;
    return std::fabs(Wrap(body->GetHeading() - pitch)) > 0.25f ? kGetUpHalfTurn : "";
  }
  if (!InPlayOrClockStop()) return "";
  int d = 0;
  if (!BALL_state.owner && EventAhead(BALLEV_GOAL, &d) && d <= kGoalTooNear) return "";
  float ahead[3];
  BALL_predictPosition(kGetUpLookAhead, true, ahead);
  const float g = Wrap(MATH_headingTo(body->GetPosition(), ahead) - body->GetHeading());
  const float a = std::fabs(g);
  for (const GetUpTurn& t : kGetUpTurns)
    if (a < t.below) return g < 0.0f ? t.right : t.left;
  return kGetUpHalfTurn;
}

// The get-up when its timer has come; a name the bank lacks sends him
// straight back to positioning. True when it took the tick.
bool GetUp(MatchPlayer* keeper, GoalkeeperState& r) {
  if (r.ballInHands || !r.getUpTimer || keeper->taskTimer < r.getUpTimer) return false;
  char name[Animation::SEQBANK_NAMEBYTES + 16];
  std::snprintf(name, sizeof name, "GETUP_%s_%s", r.getUpPoseName ? r.getUpPoseName : "STANDING",
                GetUpSuffix(keeper));
  r.getUpTimer = 0;
  if (!GOALIE_playNode(keeper, name, 10.0f, nullptr)) {
    PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 1, 0, 0);
    return true;
  }
  PLAYER_setTask(keeper, kTaskGetUp, 1, 0, 0);
  return true;
}

void Abandon(MatchPlayer* keeper, GoalkeeperState& r) {
  ClearPlan(r);
  if (keeper->task != kTaskCollect) return;
  PlayerBody* body = keeper->body;
  if (body->GetPlaySequence()) return;
  if (Animation::AnimationController* idle = Idle(keeper, kIdleAnticipation))
    body->SetController(idle, body->GetHeading(), 4.0f);
}

// The push in the pitch's frame: the contact's own turn (mirrored in x, then
// by the root angle).
void PushInPitchFrame(const BallContact& push, float root, bool mirrored, float* out) {
  const float x = mirrored ? -push.direction[0] : push.direction[0], z = push.direction[2];
  const float c = MATH_cosrev(root), s = MATH_sinrev(root);
  out[0] = x * c - z * s;
  out[1] = push.direction[1];
  out[2] = z * c + x * s;
}

// Whether a ball sent off with v from where it lies crosses his own goal
// line between the posts and under the bar (a straight flight under
// gravity: the few ticks from his hands to the line).
bool HeadsIntoHisGoal(const MatchPlayer* keeper, const float* v) {
  const PitchRecord& f = FIELD_pitch;
  const float line = keeper->team && keeper->team->attackDir == 1 ? f.halfLength : -f.halfLength;
  const float* p = BALL_state.position;
  if (!(v[2] * line > 0.0f)) return false;
  const float t = (line - p[2]) / v[2];
  if (t < 0.0f) return false;
  const float x = p[0] + v[0] * t;
  const float y = p[1] + v[1] * t + 0.5f * BALL_state.gravity * t * t;
  return std::fabs(x) < f.halfGoalWidth && y < f.goalHeight;
}

// The hand sends the ball out along the push: the palm meets it face on (its
// normal against the ball's motion relative to the hand) and what comes off
// leaves along the push's heading.
void ParryAlongThePush(MatchPlayer* keeper, BallContact face, float root, bool mirrored) {
  PushInPitchFrame(face, root, mirrored, face.direction);
  float rel[3], length2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    rel[i] = BALL_state.velocity[i] - face.direction[i] * face.speed;
    length2 += rel[i] * rel[i];
  }
  if (!(length2 > 0.0f)) return;  // moving with the hand: nothing meets it
  const float length = MATH_sqrt(length2);
  for (int i = 0; i < 3; ++i) face.normal[i] = -rel[i] / length;
  face.hasHeading = 1;
  face.heading = MATH_atan2rev(face.direction[0], face.direction[2]);
  BALL_kickWithSpin(keeper, face, 0.0f, 1.0f, false, false, 0.0f);
}

void PostSave(MatchPlayer* keeper, const GoalkeeperState& r) {
  SavePayload p{};
  p.keeper = keeper;
  p.outcome = r.contactOutcome;
  p.stretch = GOALIE_saveReach < 64 ? 0 : (GOALIE_saveReach < 192 ? 1 : 2);
  p.side = static_cast<uint8_t>((r.saveSideMask >> 1) & 1);
  const int s = AI_state.gameState;
  p.stateFlag = (s == GAMESTATE_PENALTY || s == GAMESTATE_SHOOTOUT || s == GAMESTATE_CLOCKSTOP) ? 0x2000 : 0;
  p.ballSpeed = BALL_state.horizontalSpeed;
  for (int i = 0; i < 3; ++i) p.ballPosition[i] = BALL_state.position[i];
  EVENT_post(GOALIE_EVENT_SAVE, &p, sizeof p);
  EVENT_post(GOALIE_EVENT_SAVE_AFTER, &p, sizeof p);
}

void Contact(MatchPlayer* keeper, GoalkeeperState& r) {
  MatchPlayer* last = BALL_getLastPlayer();
  const int kind = r.contactKind;
  // Judged on the ball as it comes: the catch and the parry launch it anew.
  bool shotOnTarget = false;
  STATS_isShotInFlight(keeper, &shotOnTarget);
  if (kind != GOALIE_NO_CHANCE) {
    const Ptr32<MatchPlayer> who = keeper;
    EVENT_post(GOALIE_EVENT_TOUCH, &who, sizeof who);
  }
  if (kind == GOALIE_PARRY || kind == GOALIE_PUNCHED) {
    BALL_takePossession(keeper, true);
    BALL_releasePossession(keeper, false, false);
    BALL_markHeldByOwner(keeper);
    GOALIE_parry(keeper);
  } else if (kind == GOALIE_CATCH || kind == GOALIE_AT_FEET) {
    BALL_takePossession(keeper, kind == GOALIE_CATCH);
    BALL_markHeldByOwner(keeper);
    BALL_place(r.contactPoint, true);
    r.ballInHands = kind == GOALIE_CATCH ? 1 : 0;
  }
  const bool counted = kind == GOALIE_CATCH || kind == GOALIE_PARRY || kind == GOALIE_AT_FEET || kind == GOALIE_PUNCHED;
  // A ball his own side played him is no save: counted for the side
  // opposite its player, it went to the opponents' figures. Nor is one
  // that no shot on target sent him: crosses and passes he claims, shots
  // going wide he gathers and rebounds outnumbered his saves of shots.
  if (counted && shotOnTarget && last && last->team && last->team != keeper->team && !GoalPredicted() &&
      !IsShootout()) {
    STATS_recordSave(keeper);
  }
  if (kind != GOALIE_NO_CHANCE) {
    PostSave(keeper, r);
    const int mode = AI_state.practiceMode;
    int out = 0;
    if ((kind == GOALIE_CATCH || kind == GOALIE_AT_FEET) && (mode == 3 || mode == 4) &&
        AI_state.gameState == GAMESTATE_INPLAY && !EventAhead(BALLEV_OUT_OF_PLAY, &out))
      RULES_setupPracticeKick(1);
    else if (mode >= 5 && mode <= 16)
      RULES_setupPracticeSetPiece(1);
  }
}

// A collection decided in a save task: a teammate about to receive the same
// ball nearby gives way, and the run starts.
void HandOverToCollection(MatchPlayer* keeper, GoalkeeperState& r) {
  r.getUpTimer = 0;
  if (GOALIE_hasPendingTouch()) {
    MatchPlayer* mate = GOALIE_getPendingTouchPlayer();
    if (mate && mate != keeper && mate->team == keeper->team && mate->task == TASK_RECEIVE &&
        !CONTACT_isReceptionCommitted(mate) &&
        MATH_distanceSquared3D(GOALIE_getPendingTouchPoint(), r.contactPoint) < kReceptionRange2)
      CONTACT_cancelReception(mate, 0);
  }
  GOALIE_alignSlowSequence(keeper);
  PLAYER_setTask(keeper, kTaskCollectRun, 1, 0, 0);
}

}  // namespace

bool GOALIE_isBodyBusy(const MatchPlayer* keeper) {
  return keeper->body->StillPlaysThrough();
}

bool GOALIE_playNode(MatchPlayer* keeper, const char* name, float blend, GoalieEndCallback onEnd, bool mirror) {
  const Animation::Bank::Sequence* s = name ? Animation::SequenceBank::FindByName(name) : nullptr;
  return s && Node(keeper, s, 0.0f, blend, mirror, onEnd);
}

bool GOALIE_continueStartedSave(MatchPlayer* keeper) {
  GoalkeeperState& r = GOALIE_record(keeper);
  if (!r.actionStarted) return false;
  keeper->readyStance = 1;
  r.saveStartTick = 0;
  PLAYER_setTask(keeper, r.leadInRunning ? kTaskLeadIn : kTaskSave, 1, 0, 0);
  return true;
}

void GOALIE_dropSavePlan(MatchPlayer* keeper) {
  if (keeper) ClearPlan(GOALIE_record(keeper));
}

bool GOALIE_startPlannedSave(MatchPlayer* keeper) {
  GoalkeeperState& r = GOALIE_record(keeper);
  const int s = AI_state.gameState;
  if (s != GAMESTATE_INPLAY && s != GAMESTATE_CLOCKSTOP && s != GAMESTATE_FREEKICK) ClearPlan(r);
  const MatchPlayer* owner = BALL_state.owner;
  if (!r.savePlanned || (owner && owner->team == keeper->team)) return false;
  // A free kick the set-play code told him to let go: he does not react to
  // it, so the save the shot alert planned for it is dropped unstarted.
  if (!r.actionStarted && r.planKickSerial == BALL_state.kickSerial && r.setPlayKickSerial == BALL_state.kickSerial) {
    ClearPlan(r);
    return false;
  }
  const int now = AI_getCurrentTick();
  PlayerBody* body = keeper->body;
  if (now < r.saveStartTick) {
    const float at[3] = {r.planPosition[0], 0.0f, r.planPosition[2]};
    body->SetTargetPosition(at, 0);
    body->SetPosition(at);
    return true;
  }
  r.actionStarted = 1;
  if (r.leadInAnimName && GOALIE_playNode(keeper, r.leadInAnimName, 10.0f, LeadInEnded)) {
    r.leadInRunning = 1;
    return true;
  }
  r.leadInRunning = 0;
  // A plan that starts late still blends over at least a tick.
  const float blend = static_cast<float>(std::max(1, std::min(10, r.actionTick - now)));
  GOALIE_playNode(keeper, r.actionAnimName, blend, GOALIE_onActionEnd);
  return true;
}

void GOALIE_taskLeadIn(MatchPlayer* keeper) {
  GoalkeeperState& r = GOALIE_record(keeper);
  if (!InPlayOrClockStop()) PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);
  if (BALL_state.kickSerial == r.planKickSerial) {
    if (!r.leadInRunning) PLAYER_setTask(keeper, kTaskSave, 1, 0, 0);
    return;
  }
  keeper->body->RestartIfSequenceNode();
  ClearPlan(r);
  PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 1, 0, 0);
}

void GOALIE_taskSave(MatchPlayer* keeper) {
  const GoalkeeperState& r = GOALIE_record(keeper);
  if (r.actionStarted) {
    const float n = static_cast<float>(r.slideTicks + 1);
    const float* p = keeper->body->GetPosition();
    const float to[3] = {p[0] + r.slideOffset[0] / n, 0.0f, p[2] + r.slideOffset[2] / n};
    keeper->body->SetPosition(to);
    // The save's plan decides the ball at its contact, so the planned ball
    // passes his body on its way to the hands, wherever the dive's pose
    // has put his limbs meanwhile.
    keeper->touchSerial = r.planKickSerial;
  }
  GOALIE_contactUpdate(keeper);
}

void GOALIE_taskCollect(MatchPlayer* keeper) { GOALIE_contactUpdate(keeper); }
void GOALIE_taskRecover(MatchPlayer* keeper) { GOALIE_contactUpdate(keeper); }

void GOALIE_contactUpdate(MatchPlayer* keeper) {
  GoalkeeperState& r = GOALIE_record(keeper);
  PlayerBody* body = keeper->body;
  if (!BALL_state.owner) {
    body->SetFacingRequest(PLAYER_getHeadingToBall(keeper));
    // A target given while a node plays would be run to once it gives
    // way, cutting his dive or get-up short: he takes his place once it is
    // over.
    if (!GOALIE_isBodyBusy(keeper)) GOALIE_moveToPosition(keeper);
  }
  if (GetUp(keeper, r)) return;
  if (r.actionStarted) {
    if (BALL_state.kickSerial != r.planKickSerial &&
        MATH_distanceSquared3D(BALL_state.position, r.contactPoint) >= kContactRange2) {
      Abandon(keeper, r);
      return;
    }
    if (!r.collectPlanned) {
      ++r.waitCount;
      const int now = AI_getCurrentTick();
      const int due = r.contactKind == GOALIE_PARRY ? now + 1 : now;
      if (r.actionTick != due) return;
      if (MATH_distanceSquared3D(BALL_state.position, r.contactPoint) < kContactRange2) Contact(keeper, r);
      r.savePlanned = 0;
      r.actionStarted = 0;
      return;
    }
    HandOverToCollection(keeper, r);
    return;
  }
  if (GOALIE_isBodyBusy(keeper)) return;
  PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 1, 0, 0);
}

void GOALIE_parry(MatchPlayer* keeper) {
  const GoalkeeperState& r = GOALIE_record(keeper);
  const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(r.actionAnimName ? r.actionAnimName : "");
  const Animation::SequenceEvent* e = nullptr;
  if (!SEQUENCE_findEventType51(s, &e)) return;
  const float speed = static_cast<float>(e->distance);
  const float lift = static_cast<float>(e->height) * 0.01f;
  const float length = MATH_sqrt(1.0f + lift * lift);
  BallContact c{};
  c.direction[0] = MATH_sinrev(e->angle) / length;
  c.direction[1] = lift / length;
  c.direction[2] = MATH_cosrev(e->angle) / length;
  for (int i = 0; i < 3; ++i) c.normal[i] = c.direction[i];
  c.speed = speed * std::clamp(3.5f - 0.25f * speed, 1.0f, 3.0f);
  c.restitution = kParryRestitution;
  c.grip = kParryGrip;
  const bool mirrored = Animation::PlaysMirrored(keeper->body->GetCurrent());
  const float root = keeper->body->GetRootAngle();
  // The save decides that the ball goes out, not in: a ball the push's
  // surface does not meet (it already runs along the push faster than the
  // hand) or would send on into his own net is pushed out along the push.
  float out[3], curl = 0.0f;
  if (BALL_solveSpinLaunch(c, out, &curl, root, 1.0f, mirrored, false, 0.0f, 0.0f) && !HeadsIntoHisGoal(keeper, out))
    BALL_kickWithSpin(keeper, c, root, 1.0f, mirrored, false, 0.0f);
  else
    ParryAlongThePush(keeper, c, root, mirrored);
  keeper->ballBlockTick = AI_getCurrentTick() + kParryBodyPause;
}

bool GOALIE_alignSlowSequence(MatchPlayer* keeper) {
  Animation::AnimationController* c = keeper->body->GetPlaySequence();
  if (!c || c->GetSpeed() > 2.0f) return false;
  if (auto* locomotion = dynamic_cast<Animation::Bank::PlaySequenceController*>(c))
    locomotion->SetTravelHeading(locomotion->GetHeading());
  keeper->body->facingRequest = keeper->body->GetHeading();
  return true;
}

Animation::AnimationController* GOALIE_onLeadInEnd(Animation::AnimationController* followUp,
                                                   const Animation::AnimationController* current,
                                                   GoalieEndCallback* outCallback, MatchPlayer* keeper) {
  *outCallback = GOALIE_onActionEnd;
  GoalkeeperState& r = GOALIE_record(keeper);
  if (BALL_state.kickSerial != r.planKickSerial) {
    ClearPlan(r);
    return followUp;
  }
  r.leadInRunning = 0;
  const Animation::Bank::Sequence* save = Animation::SequenceBank::FindByName(r.actionAnimName ? r.actionAnimName : "");
  if (!save) return followUp;
  // From the lead-in's time past its end (its remaining time below 0).
  const float past = current ? -current->GetTimeRemaining() : 0.0f;
  Animation::AnimationController* next = Node(keeper, save, past > 0.0f ? past : 0.0f, 0.0f, false, *outCallback);
  return next ? next : followUp;
}

Animation::AnimationController* GOALIE_onActionEnd(MatchPlayer* keeper) {
  GoalkeeperState& r = GOALIE_record(keeper);
  if (BALL_state.owner == keeper) {
    MatchTeam* team = keeper->team;
    if (team && team->humanControllers > 0 && !keeper->controller) CONTROLLER_switchToPlayer(keeper, nullptr);
    const MatchPlayer* before = BALL_state.previousOwner;
    const bool pickUp = !before || before->team != team || Settings_GetInt("ALLOW_BACKPASS_PICKUP") != 0 ||
                        !team || !team->hasPossession || r.ballInHands;
    PLAYER_setTask(keeper, kTaskHold, 0, 0, 0);
    r.dropPending = 0;
    if (pickUp) {
      BALL_markHeldByOwner(keeper);
      const float centre[3] = {0.0f, 0.0f, 0.0f};
      keeper->body->SetFacingRequest(MATH_headingTo(keeper->body->GetPosition(), centre));
      return Idle(keeper, kIdleWithBall);
    }
  }
  return Idle(keeper, r.ballInHands ? kIdleWithBall : kIdleNoBall);
}

void GOALIE_taskGetUp(MatchPlayer* keeper) {
  GOALIE_record(keeper).referenceHeading = PLAYER_getHeadingToBall(keeper);
  if (!GOALIE_isBodyBusy(keeper)) PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 1, 0, 0);
}

void GOALIE_taskStand(MatchPlayer* keeper) { TRAP_chooseStandAnimation(keeper, 0); }
