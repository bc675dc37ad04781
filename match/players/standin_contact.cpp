#include "match/players/onetwo.h"
#include "match/players/firstshot.h"
#include "match/players/standin_contact.h"

#include <cmath>
#include <initializer_list>

#include "anim/seqbank.h"
#include "anim/angle.h"
#include "match/core/ballstate.h"
#include "match/core/cpudribble.h"
#include "match/core/cpusupport.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/offball.h"
#include "match/core/simrand.h"
#include "match/core/matchapi.h"
#include "match/core/servicelog.h"
#include "match/players/controller.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivequery.h"
#include "match/players/receivescratch.h"
#include "match/players/shot.h"
#include "match/players/sniper.h"
#include "match/players/standin_seats.h"
#include "match/players/supportrun.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/players/firstrequest.h"
#include "platform/math.h"

namespace {

ContactStandin g_contact;

// The kick each seat is playing: the strike frame launches the ball.
struct PendingKick {
  bool active = false;
  // Started in open play: once the referee stops play it never strikes
  // (the ball it meant is now the restart's placed ball).
  bool startedInPlay = false;
  bool launched = false;
  float target[3] = {0, 0, 0};
  float launchValue = 0, kickValue = 0;
  MatchPlayer* receiver = nullptr;
  int returnTask = 3;
  const Animation::Sequence* sequence = nullptr;  // the kick's own
  // A shot: the flag word of the chosen kick, the roll and the heading it
  // was set up with; its flight is solved at the strike frame.
  bool shot = false;
  int shotFlags = 0;
  float shotRoll = 0;
  float shotHeading = 0;
};
PendingKick g_kicks[SEATS_COUNT];
bool g_trapTaken[SEATS_COUNT];
int g_heldTicks[SEATS_COUNT];     // ticks the CPU owner has kept the ball
int g_holdFor[SEATS_COUNT];       // ticks he keeps it before he passes
bool g_dribbling[SEATS_COUNT];    // the CPU owner runs on the action choice's dribble heading

// The ball-contact task's hold row, where a kick started in a positioning
// task plays out.
constexpr int kKickHoldTask = 35;
// A CPU owner shoots from this near the goal line he attacks.
constexpr float kShootingRange = 1500.0f;
// The ball runs this far ahead of a dribbling owner.
constexpr float kDribbleLead = 24.0f;
// A CPU owner's dribble pace when he does not sprint.
constexpr float kDribbleSpeed = 7.0f;



int SeatIndex(const PlayerSeat* s) { return s->side * SEATS_PER_SIDE + s->index; }

void Other(const char* name) {
  ++g_contact.calls[CONTACTOP_OTHER];
  g_contact.lastOther = name;
}

// Plays a sequence of the bank on a seat's body; false when the bank has no
// such sequence or the pool is exhausted (nothing starts then).
bool Play(PlayerSeat* s, const char* name, float heading) {
  const Animation::Sequence* seq = Animation::SequenceBank::FindByName(name);
  if (!seq) return false;
  Animation::AnimController* c =
      Animation::PlaySequenceController(Animation::SequenceInstancePool::Alloc(nullptr, -1), seq, 0.0f, 1.0f, 0.0f);
  if (!c) return false;
  s->body->SetController(c, heading, 20.0f);
  return true;
}

void NoteKick(const float* target, float launchValue, float kickValue, MatchPlayer* receiver) {
  for (int i = 0; i < 3; ++i) g_contact.lastTarget[i] = target[i];
  g_contact.lastLaunch = launchValue, g_contact.lastKickValue = kickValue, g_contact.lastReceiver = receiver;
}

// Whether the seat's kick still plays. Its playback runs only while the
// seat or the reception plays it out, so a kick whose sequence something
// else has replaced (a reception taken up after the strike, say) is ended
// here: left standing, it refused every later kick of the player.
bool KickUnderWay(const PlayerSeat* s) {
  PendingKick& k = g_kicks[SeatIndex(s)];
  const Animation::AnimController* c = s->body ? s->body->GetController() : nullptr;
  if (k.active && (!c || c->sequence != k.sequence)) k.active = false;
  return k.active;
}

PendingKick* StartKick(MatchPlayer* player, const float* target, float launchValue, float kickValue,
                       MatchPlayer* receiver, const char* sequence) {
  PlayerSeat* s = SEATS_find(player);
  if (!s) return nullptr;
  PendingKick& k = g_kicks[SeatIndex(s)];
  if (KickUnderWay(s)) return nullptr;
  // A receiver who has not touched the ball yet would play it first time,
  // which this kick cannot: it strikes the ball where it is.
  if (player->task == CONTACT_TASK_RECEIVE && PLAYER_getReceptionTouches(player) == 0) return nullptr;
  const float dx = target[0] - s->body->position[0], dz = target[2] - s->body->position[2];
  if (!Play(s, sequence, Animation::WrapTurn(MATH_atan2rev(dx, dz)))) return nullptr;
  k = PendingKick{};
  k.active = true;
  k.startedInPlay = AI_state.gameState == GAMESTATE_INPLAY;
  k.sequence = s->body->GetCurrentSequence();
  for (int i = 0; i < 3; ++i) k.target[i] = target[i];
  k.launchValue = launchValue;
  k.kickValue = kickValue;
  k.receiver = receiver == player ? nullptr : receiver;
  // A kick from a trap or a held restart ends in free play.
  k.returnTask =
      s->task == CONTACT_TASK_TRAP || s->task == CONTACT_TASK_RECEIVE || RULES_isHoldTask(s->task) ? 3 : s->task;
  // The positioning tasks run no seat: the kick plays out in a held task.
  if (player->body && player->task <= 3) {
    PLAYER_setTask(player, kKickHoldTask, 0, 0, 0);
    s->task = s->syncedTask = player->task;
    k.returnTask = 3;
  }
  s->body->ClearMoveTarget();
  return &k;
}

// The kick of the player's seat that has not struck the ball yet, or null.
PendingKick* PendingKickOf(MatchPlayer* player) {
  const PlayerSeat* s = SEATS_find(player);
  PendingKick* k = s ? &g_kicks[SeatIndex(s)] : nullptr;
  return k && k->active && !k->launched ? k : nullptr;
}

// The shot's strike: the kicker lets the ball go and the shot solves its
// own flight; his touch serial follows the new kick, so his body lets it go.
void LaunchShot(MatchPlayer* player, const PendingKick& k) {
  BALL_releasePossession(player, false, true);
  BALL_state.flags &= ~BALLF_AT_FEET;
  SHOT_launch(k.shotHeading, k.shotFlags, k.shotRoll, k.shotHeading);
  player->touchSerial = BALL_state.kickSerial;
}

}  // namespace

// ---- reserved touch and reception -----------------------------------------
void CONTACT_cancelReception(MatchPlayer* player, int) {
  Other("CONTACT_cancelReception");
  if (player && player->task == CONTACT_TASK_RECEIVE) {
    RECEIVE_end(player, false);
    return;
  }
  // A trap that has not given him the ball ends: back to positioning, the
  // seat agreeing at once (a later trap of the same tick must not be undone
  // by the seat's task word).
  PlayerSeat* s = SEATS_find(player);
  if (!player || player->task != CONTACT_TASK_TRAP || (s && g_trapTaken[SeatIndex(s)])) return;
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
  if (s) s->task = s->syncedTask = player->task;
}
// The caller's own animation is at its release: the ball goes at once.
void CONTACT_kickToReceiver(MatchPlayer* kicker, const float* target, int32_t ticks, MatchPlayer* receiver, int) {
  ++g_contact.calls[CONTACTOP_PASS];
  NoteKick(target, static_cast<float>(ticks), 0.0f, receiver);
  if (g_contact.launch) g_contact.launch(kicker, target, 0.0f, static_cast<float>(ticks), receiver);
}
float PLAYER_getStoredDribbleHeading(MatchPlayer* player) {
  Other("PLAYER_getStoredDribbleHeading");
  const PlayerSeat* s = SEATS_find(player);
  if (!s) return 0.0f;
  const bool dribbling = g_dribbling[SeatIndex(s)] && g_contact.owner == player;
  return dribbling ? RECEIVE_scratch(player)->runHeading : s->body->heading;
}
void PLAYER_setPendingKickPower(MatchPlayer* player, float value) {
  Other("PLAYER_setPendingKickPower");
  if (PendingKick* k = PendingKickOf(player); k && k->shot) k->shotRoll = value;
  // A first-time shot requested in the reception keeps its roll there.
  if (player && (player->task == CONTACT_TASK_RECEIVE || player->task == CONTACT_TASK_TRAP)) {
    ReceptionScratch* r = RECEIVE_scratch(player);
    if (r->kickRequested == 1 && r->action == 4) r->shotRoll = value;
  }
}
float PASS_refineFirstTouchHeading(MatchPlayer*, const float*, float heading, float, float) {
  Other("PASS_refineFirstTouchHeading");
  return heading;
}

// ---- starting kicks and moves ---------------------------------------------
void CONTACT_standinStartKick(MatchPlayer* player, const float* target, float launchValue, float kickValue,
                              MatchPlayer* receiver) {
  ++g_contact.calls[CONTACTOP_KICK];
  ONETWO_arm(player, receiver);
  NoteKick(target, launchValue, kickValue, receiver);
  // The launch value of a solved kick is its flight time; the curl is not
  // modelled here.
  StartKick(player, target, launchValue, launchValue >= 1.0f ? launchValue : kickValue, receiver, "KICK_SHOT");
}
void CONTACT_standinStartPass(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver) {
  ++g_contact.calls[CONTACTOP_PASS];
  ONETWO_arm(player, receiver);
  NoteKick(target, 0.0f, static_cast<float>(ticks), receiver);
  StartKick(player, target, 0.0f, static_cast<float>(ticks), receiver, "KICK_PASS");
}
void CONTACT_standinStartShot(MatchPlayer* player, float heading, float power) {
  ++g_contact.calls[CONTACTOP_KICK];
  const PlayerSeat* s = SEATS_find(player);
  if (!s || KickUnderWay(s)) return;
  float target[3];
  Animation::PointAtDistance(s->body->position, 480.0f, heading, target);
  // Every kick from here is a shot on the ground (kick kind 0); the kick's
  // flag word is the one the shot proposes.
  SHOT_setup(player, heading, s->body->speed, 0);
  const int flags = SHOT_getTypeFlags(power, 0);
  PendingKick* k = StartKick(player, target, power, 0.0f, nullptr, "KICK_SHOT");
  if (!k) {
    SHOT_initState();
    return;
  }
  k->shot = true;
  k->shotFlags = flags;
  k->shotRoll = power;
  k->shotHeading = heading;
}
void TRAP_queueHeelFlick(MatchPlayer*, float) {
  Other("TRAP_queueHeelFlick");
  ++g_contact.heelFlicks;
}


// ---- challenges ------------------------------------------------------------
float PLAYER_getClosingSpeed(MatchPlayer* player, MatchPlayer* opponent) {
  Other("PLAYER_getClosingSpeed");
  const PlayerSeat* a = SEATS_find(player);
  const PlayerSeat* b = SEATS_find(opponent);
  if (!a || !b) return 0.0f;
  float va[3], vb[3];
  a->body->GetFacingVector(va);
  b->body->GetFacingVector(vb);
  const float dx = b->body->position[0] - a->body->position[0], dz = b->body->position[2] - a->body->position[2];
  const float nx = dx + vb[0] - va[0], nz = dz + vb[2] - va[2];
  return MATH_sqrt(dx * dx + dz * dz) - MATH_sqrt(nx * nx + nz * nz);
}

// ---- other -----------------------------------------------------------------
void SEATS_getStickTargetPoint(const PlayerSeat* s, float* out) {
  out[0] = s->body->position[0];
  out[1] = s->body->position[1];
  out[2] = s->body->position[2];
  const ControllerInputBlock* block = CONTROLLER_getActiveBlock(CONTROLLER_get(s->controller));
  if (block && (block->field[0] != 0 || block->field[1] != 0)) {
    // Stick x across, stick y up the pitch (toward +z).
    const float heading = MATH_atan2rev(static_cast<float>(block->field[0]), static_cast<float>(block->field[1]));
    Animation::PointAtDistance(s->body->position, 240.0f, heading, out);
  }
  MathVec3 point = {out[0], out[1], out[2]};
  FIELD_clampToPitch(&point);
  out[0] = point.x;
  out[2] = point.z;
}

// ---- tick pieces -----------------------------------------------------------
int CONTACT_passTicks(const float* from, const float* to) {
  const float dx = to[0] - from[0], dz = to[2] - from[2];
  const int ticks = static_cast<int>(MATH_sqrt(dx * dx + dz * dz) / 14.0f);
  return ticks < 25 ? 25 : ticks > 90 ? 90 : ticks;
}

namespace {

// Until the CPU action choice lands a CPU owner dribbles toward the goal he
// attacks, shoots once in range and otherwise passes to a teammate after a
// while, so that the ball goes from player to player.
// Within range of the goal he attacks a CPU owner shoots (true).
bool CpuOwnerShoots(PlayerSeat* s) {
  const float goalZ = FIELD_pitch.halfLength * static_cast<float>(g_contact.attackDirection[s->side]);
  const float* pos = s->body->position;
  if (std::fabs(goalZ - pos[2]) >= kShootingRange) return false;
  const float aim = FIELD_pitch.halfGoalWidth * 0.8f;
  const float target[3] = {SIMRAND_range(0, 1) ? aim : -aim, 0.0f, goalZ};
  SHIELD_startKickFromShield(s->player, MATH_atan2rev(target[0] - pos[0], target[2] - pos[2]), 0.0f, 1, 0);
  // The roll against the shot's window from a drawn power, as the CPU's
  // shot will: 0.4 gives the window's low end, 1.0 its high end.
  float low, high;
  SHOT_getWindow(&low, &high);
  const float p = static_cast<float>(SIMRAND_range(50, 110)) * 0.01f;
  PLAYER_setPendingKickPower(s->player, low + (high - low) * (p - 0.4f) * 1.6666666f);
  return true;
}

void CpuOwnerPlays(PlayerSeat* s, int at) {
  if (CpuOwnerShoots(s)) return;
  const float goalZ = FIELD_pitch.halfLength * static_cast<float>(g_contact.attackDirection[s->side]);
  const float* pos = s->body->position;
  if (++g_heldTicks[at] >= g_holdFor[at]) {
    // A teammate drawn from the outfield players, never himself.
    const int pick = static_cast<int>(SIMRAND_range(1, SEATS_PER_SIDE - 2));
    const PlayerSeat* mate = SEATS_at(s->side, pick >= s->index ? pick + 1 : pick);
    if (mate && mate != s && mate->player) {
      PLAYER_startPass(s->player, mate->body->position, CONTACT_passTicks(pos, mate->body->position), mate->player,
                       0.0f, 1);
      return;
    }
    g_heldTicks[at] = 0;
  }
  const float goal[3] = {0.0f, 0.0f, goalZ};
  s->body->requestedSpeed = 5.0f;
  s->body->SetMoveTarget(goal, 1);
}

// The heading the dribbling owner runs on: his stored one unless the
// ground ahead (128, 400 at a sprint) is off the pitch, then the first of
// a 1/24 turn either way that stays on.
float KeepRunOnPitch(const float* pos, float heading, bool sprint) {
  const float look = sprint ? 400.0f : 128.0f;
  for (float turn : {0.0f, 1.0f / 24.0f, -1.0f / 24.0f}) {
    const float h = Animation::WrapTurn(heading + turn);
    float ahead[3];
    Animation::PointAtDistance(pos, look, h, ahead);
    if (FIELD_isInsideWithMargin(ahead, 0.0f)) return h;
  }
  return heading;
}

// A CPU owner whose action choice steered a dribble runs with the ball on
// the steered heading, at a sprint when the dribble plays the ball on in
// stride (the first-time flag), until the choice plays something else.
void CpuOwnerDribbles(PlayerSeat* s, int at) {
  g_dribbling[at] = true;
  RECEIVE_scratch(s->player)->runHeading = CPU_dribbleSteer.heading;
}

void CpuOwnerRuns(PlayerSeat* s) {
  ReceptionScratch* r = RECEIVE_scratch(s->player);
  r->sprint = r->kickRequested == 1;
  r->runSpeed = r->sprint ? PLAYER_getSprintSpeed(s->player) : kDribbleSpeed;
  r->runHeading = KeepRunOnPitch(s->body->position, r->runHeading, r->sprint != 0);
  float target[3];
  Animation::PointAtDistance(s->body->position, 240.0f, r->runHeading, target);
  s->body->requestedSpeed = r->runSpeed;
  s->body->SetMoveTarget(target, 0);
}

}  // namespace

void CONTACT_dropPendingKick(MatchPlayer* player) {
  if (PendingKick* k = PendingKickOf(player)) k->active = false;
}

void CONTACT_runKickPlayback(PlayerSeat* s) {
  PendingKick& k = g_kicks[SeatIndex(s)];
  if (!k.active) return;
  const Animation::AnimController* c = s->body->GetController();
  const Animation::Sequence* seq = c ? c->sequence : nullptr;
  // Another sequence (a trap of the ball he just played) ends the kick: its
  // end is that sequence's, not the kick's.
  if (!seq || seq != k.sequence) {
    k.active = false;
    return;
  }
  // Play stopped while he wound up: the restart has moved him and placed
  // the ball, and his swing must not play it. His task is the restart's
  // now, so it is left as it is.
  if (k.startedInPlay && !k.launched && AI_state.gameState != GAMESTATE_INPLAY) {
    k.active = false;
    ++g_contact.kicksStoppedByStoppage;
    return;
  }
  const Animation::SequenceEvent* strike = seq->FindEvent(Animation::SEQEVENT_STRIKE);
  // The body's clock moves on in its advance after this; the strike falls
  // on the tick its frame is reached.
  if (!k.launched && strike && c->time + c->rate >= strike->time) {
    k.launched = true;
    ++g_contact.calls[CONTACTOP_LAUNCH];
    if (g_contact.owner == s->player) g_contact.owner = nullptr;
    if (k.shot && SHOT_isShooter(s->player))
      LaunchShot(s->player, k);
    else if (g_contact.launch)
      g_contact.launch(s->player, k.target, k.launchValue, k.kickValue, k.receiver);
  }
  if (c->time + c->rate >= seq->duration) {
    k.active = false;
    // A trap that gave him the ball again while the kick played out keeps
    // him in it.
    const bool trappedAgain = s->task == CONTACT_TASK_TRAP && g_trapTaken[SeatIndex(s)] && g_contact.owner == s->player;
    if (!trappedAgain) s->task = k.returnTask;
    s->body->RestartIfSequenceNode();
  }
}

bool CONTACT_runKickOf(MatchPlayer* player) {
  PlayerSeat* s = SEATS_find(player);
  if (!s || !g_kicks[SeatIndex(s)].active) return false;
  CONTACT_runKickPlayback(s);
  const PendingKick& k = g_kicks[SeatIndex(s)];
  return k.active && !k.launched;
}

void CONTACT_standinGiveBall(PlayerSeat* s) {
  const int at = SeatIndex(s);
  g_trapTaken[at] = true;
  g_contact.owner = s->player;
  g_heldTicks[at] = 0;
  g_holdFor[at] = static_cast<int>(SIMRAND_range(30, 150));
  g_dribbling[at] = false;
  RECEIVE_scratch(s->player)->kickRequested = 0;
  ++g_contact.calls[CONTACTOP_POSSESSION];
  if (g_contact.possession)
    g_contact.possession(s->player);
  else
    BALL_takePossession(s->player, false);
  // An outfield owner plays on in the reception (its node takes over).
  if (s->player->positionIndex != 0 && g_contact.trapHandOver) g_contact.trapHandOver(s->player);
}

bool CONTACT_runOwnerPlay(PlayerSeat* s) {
  const int at = SeatIndex(s);
  if (g_kicks[at].active) return true;  // his kick plays out
  if (!g_trapTaken[at]) return false;
  if (g_contact.owner != s->player) {
    // Somebody else has the ball now (a trap of his, a touch on a body):
    // back to free play, so that the ball can be chased again.
    g_trapTaken[at] = false;
    s->task = 3;
    return true;
  }
  if (s->controller >= 0) {
    float point[3];
    SEATS_getStickTargetPoint(s, point);
    s->body->SetMoveTarget(point, 0);
    MatchPlayer* p = s->player;
    if (PASS_isSniperMode() && PASS_getSniperPasser() == p && p->controller && BALL_getIntendedReceiver() == p)
      PASS_tickSniperMode(p);
  } else {
    // The action choice decides first; while its option generators are
    // empty it carries nothing out, and the owner's own play keeps the
    // match going.
    if (g_contact.clear && g_contact.clear(s->player)) return true;  // a defender near his goal clears first
    // A dribble carried out (the choice answers 0) hands its heading to
    // the run; on other ticks he keeps the heading he has.
    const int acted = g_contact.chooseAction ? g_contact.chooseAction(s->player, 1, 2, nullptr) : 1;
    if (g_contact.owner == s->player && !g_kicks[at].active) {
      if (acted == 0) CpuOwnerDribbles(s, at);
      if (!g_dribbling[at])
        CpuOwnerPlays(s, at);
      else if (!CpuOwnerShoots(s))
        CpuOwnerRuns(s);
    }
  }
  if (g_contact.carry && g_contact.owner == s->player && !g_kicks[at].active) {
    float feet[3];
    Animation::PointAtDistance(s->body->position, kDribbleLead, s->body->heading, feet);
    feet[1] = 0.0f;
    g_contact.carry(s->player, feet);
  }
  return true;
}

ContactStandin& CONTACT_standin() { return g_contact; }

bool CONTACT_standinKickUnderWay(MatchPlayer* player) {
  const PlayerSeat* s = SEATS_find(player);
  return s && KickUnderWay(s);
}

void CONTACT_standinReset() {
  g_contact = ContactStandin{};
  for (PendingKick& k : g_kicks) k = PendingKick{};
  for (bool& t : g_trapTaken) t = false;
  for (int& t : g_heldTicks) t = 0;
  for (int& t : g_holdFor) t = 0;
  for (bool& t : g_dribbling) t = false;
}
