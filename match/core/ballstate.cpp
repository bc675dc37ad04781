/*
 * Keeps the live ball's state and the record of who owns, holds, last kicked and is meant to
 * receive it. Possession changes through BALL_takePossession and BALL_releasePossession, which
 * shift a short history of owners, post events and update the team markers. Placing the ball ends
 * in a launch at zero speed, so its prediction starts again from the new spot. BALL_tick first
 * carries a held ball along by placing it at the hand, and tests player collisions only when
 * nobody holds it.
 */
#include "match/core/ballstate.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aiframe.h"
#include "match/core/ballbody.h"
#include "match/core/ballflight.h"
#include "match/core/ballgoal.h"
#include "match/core/ballkick.h"
#include "match/core/balltables.h"
#include "match/core/cpusupport.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchapi.h"
#include "match/core/matchstate.h"
#include "match/core/servicelog.h"
#include "match/core/stats.h"
#include "match/core/teamquery.h"
#include "match/core/teams.h"
#include "match/players/ballcontact.h"
#include "match/players/goaliestate.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/sniperkick.h"
#include "match/players/traptask.h"
#include "match/rules/fouls.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplayrole.h"
#include "platform/math.h"
#include "platform/ptr32.h"
#include "platform/settings.h"

BallState BALL_state;
MatchPlayer* BALL_carrier;
float BALL_restartDirection;
uint8_t BALL_heldThisTick;
float BALL_rollingAngleFactor;

namespace {

constexpr int kGameStateInPlay = 9;
constexpr int kGameStateWhistle = 8;
constexpr int kGoalkeeperHoldTask = 5;
constexpr float kOpponentNear = 80.0f;

// Event payloads as their subscribers read them.
struct SideChangePayload {  // 89
  Ptr32<MatchPlayer> player;
  uint32_t flags;
  int32_t side;
  float position[3];
};
struct PlayerSidePayload {  // 102
  Ptr32<MatchPlayer> player;
  int32_t side;
};
struct PlayerPayload {  // 27, 28, 52
  Ptr32<MatchPlayer> player;
};

int SideOf(const MatchPlayer* p) { return PLAYER_getSide(p); }

const float* BodyPosition(const MatchPlayer* p) {
  // A missing player or body reads as the origin, so callers need no null test, but such a player
  // counts as standing at z = 0.
  static const float kOrigin[3] = {0, 0, 0};
  return p && p->body ? p->body->GetPosition() : kOrigin;
}

// The third containing the goal the side defends.
bool InOwnDefensiveThird(const MatchPlayer* p) {
  const int side = SideOf(p);
  if (side < 0) return false;
  const float z = BodyPosition(p)[2];
  // attackDir 1: the side attacks -z and defends the +z goal.
  return AI_teams[side].attackDir == 1 ? z > FIELD_pitch.defensiveThirdLines[1]
                                                      : z < FIELD_pitch.defensiveThirdLines[0];
}

}  // namespace

const BallState& BALL_getState() { return BALL_state; }

// Zeroes the radius and the kick speed limits along with the rest of the state, so BALL_init has
// to run before the ball is used again.
void BALL_clearState() {
  std::memset(&BALL_state, 0, sizeof BALL_state);
  BALL_carrier = nullptr;
  BALL_heldThisTick = 0;
  BALL_rollingAngleFactor = 0;
  BALL_bodyTestResume = 0;
}

void BALL_init() {
  BallState& b = BALL_state;
  b.owner = b.previousOwner = b.ownerBeforeThat = nullptr;
  BALL_overrideActive = BALL_overrideWanted = 0;
  b.holder = nullptr;
  BALL_carrier = nullptr;
  BALL_heldThisTick = 0;
  std::memset(b.aimTarget, 0, sizeof b.aimTarget);
  b.aimTick = b.aimSet = b.aimSerial = 0;
  b.kickSerial = 0;
  b.flags &= ~BALLF_AT_FEET;
  b.radius = BALL_RADIUS;
  BALL_rollingAngleFactor = 1.0f / BALL_RADIUS;
  SettingsStore* s = SettingsStore::Instance();
  b.maxKickVelocityXZ = s->GetFloat("MAX_BALL_VELOCITY_XZ");
  b.maxKickVelocityY = s->GetFloat("MAX_BALL_VELOCITY_Y");
  BALL_readFlightKeys();
  BALL_overrideActive = 0;
  BALL_loadWeatherCoefficients(s->GetInt("OPTIONS/WEATHER"));
  // The goal frame first, then the tables of this weather.
  BALL_calculateTables();
}

void BALL_resetForPeriod() {
  BallState& b = BALL_state;
  // No side has the ball, so the first player of either team to take it posts the side change
  // event.
  b.possessingSide = -1;
  b.receptionRecords[0] = b.receptionRecords[4] = b.receptionRecords[8] = -1;
  b.receptionRecords[1] = b.receptionRecords[2] = b.receptionRecords[5] = b.receptionRecords[6] = 0;
  b.owner = b.previousOwner = b.ownerBeforeThat = nullptr;
  float position[3];
  if (AI_getPeriodType() == 4) {
    position[0] = FIELD_pitch.centreSpot.x, position[1] = FIELD_pitch.centreSpot.y,
    position[2] = FIELD_pitch.centreSpot.z;
  } else {
    std::memcpy(position, b.position, sizeof position);
  }
  BALL_place(position, false);
  std::memcpy(b.previousPosition, position, sizeof position);
  std::memcpy(b.outOfPlayPoint, position, sizeof position);
  // BALL_place carries this flag across its launch, so a new period has to clear it here.
  b.flags &= ~BALLF_GOAL_FOR_KICKER;
  b.lastKickerBySide[0] = b.lastKickerBySide[1] = nullptr;
  b.curl = 0;
  MATH_identityQuaternion(b.orientation);
  MATH_identityQuaternion(b.spinRotation);
  BALL_resetNet(&b.prediction);
}

void BALL_place(const float* position, bool keepHolder) {
  BallState& b = BALL_state;
  // Copied first because the caller may pass one of the ball's own position fields, which are
  // overwritten below.
  float p[3] = {position[0], position[1], position[2]};
  b.flags &= ~(BALLF_GOAL | BALLF_KEEP_TARGET);
  b.curl = b.backspin = 0;
  std::memset(b.bounceOffset, 0, sizeof b.bounceOffset);
  std::memset(b.velocity, 0, sizeof b.velocity);
  b.horizontalSpeed = 0;
  b.lastKicker = nullptr;
  b.frameContactState = b.framePart = 0;
  std::memcpy(b.position, p, sizeof p);
  std::memcpy(b.placedPosition, p, sizeof p);
  std::memcpy(b.targetPosition, p, sizeof p);
  std::memcpy(b.descentPosition, p, sizeof p);
  // The hand carry passes keepHolder, since it places the ball tick after tick and would otherwise
  // lose its holder at the first one. The owner is not touched in either case.
  if (!keepHolder) b.holder = nullptr;
  // The launch forgets whose goal it was; a placed ball keeps that for the
  // restart that follows.
  const uint32_t goalFor = b.flags & BALLF_GOAL_FOR_KICKER;
  // A launch with zero velocity replaces the old predicted flight, so queries no longer see where
  // the ball would have gone.
  BALL_launch(0, 0, 0, 0, 0, 0, -2.0f);
  b.flags |= goalFor;
}

namespace {

// A kicked ball taken in play: one reception per player and kick.
void CountReception(const MatchPlayer* player, int side) {
  BallState& b = BALL_state;
  const std::ptrdiff_t index = player - AI_players;
  if (index >= 0 && index < MATCH_PLAYERS) {
    if (b.receivedSerial != b.kickSerial) {
      b.receivedSerial = b.kickSerial;
      b.receivedBy = 0;
    }
    // One bit per player, cleared when the kick serial changes: index 5 gives 32, and a second
    // take of the same kick by him returns without a record.
    const uint32_t bit = 1u << index;
    if (b.receivedBy & bit) return;
    b.receivedBy |= bit;
  }
  STATS_recordReception(side, player->playerId);
}

}  // namespace

// A repeated take by the owner leaves the owner history, statistics and team markers alone. The
// order of steps matters for a new one: the old owner is read several times before he is
// overwritten.
void BALL_takePossession(MatchPlayer* player, bool atFeet) {
  BallState& b = BALL_state;
  const int side = SideOf(player);
  const int gameState = AI_getGameState();
  if (side != b.possessingSide) {
    SideChangePayload e{};
    e.player = player;
    // The flags tell where the ball changed sides: 0x400 in the taker's own third, else 0x800 when
    // the old owner stood in his. In play 0x1000 is added, so a win near one's own goal gives
    // 0x1400.
    if (InOwnDefensiveThird(player)) {
      e.flags |= 0x400;
    } else if (b.owner && InOwnDefensiveThird(b.owner)) {
      e.flags |= 0x800;
    }
    if (gameState == kGameStateInPlay) e.flags |= 0x1000;
    e.side = side;
    std::memcpy(e.position, BodyPosition(player), sizeof e.position);
    EVENT_post(89, &e, sizeof e);
    b.possessingSide = side;
  }
  const bool newOwner = player != b.owner;
  // Whoever had the ball last: its owner, or the one who let it go (a
  // player who takes back a ball he released has received nothing).
  const MatchPlayer* lastHad = b.owner ? b.owner : b.previousOwner;
  if (newOwner && gameState == kGameStateInPlay && PLAYER_isNearerGoalThanDefence(player)) {
    PlayerSidePayload e{player, side};
    EVENT_post(102, &e, sizeof e);
    EVENT_post(103, nullptr);
  }
  if (atFeet) {
    b.flags |= BALLF_AT_FEET;
  } else {
    b.flags &= ~BALLF_AT_FEET;
  }
  if (newOwner) {
    b.possessionChangeTick = AI_getCurrentTick();
    if (side >= 0 && AI_teams[side].advantageFlag) RULES_checkAdvantage(player);
    // Moves the owners back by one: with A owning after B, a take by C leaves A as previous and B
    // before that. For a loose ball the release has done this already, so only a player taking
    // back his own ball needs a correction, or he would be his own predecessor.
    if (b.owner) {
      b.ownerBeforeThat = b.previousOwner;
      b.previousOwner = b.owner;
      // Otherwise the next tick would go on carrying the ball in the old owner's hand.
      if (b.holder == b.owner) b.holder = nullptr;
    } else if (player == b.previousOwner) {
      b.previousOwner = b.ownerBeforeThat;
    }
    b.owner = b.intendedReceiver = player;
    MatchState& ai = AI_state;
    ai.deflection = nullptr;
    if (gameState == kGameStateInPlay && !SETPLAY_isInProgress() && !ai.restartHold) ai.restartTaker = nullptr;
    ai.possessionRefs[0] = ai.possessionRefs[1] = nullptr;
    // A sniper kick's target ends with any possession.
    PASS_setPassTargetPlayer(nullptr);
    // A restart's set-up handing the ball to its taker is no reception.
    if (b.lastKickKind != 0 && player != lastHad && gameState == kGameStateInPlay) CountReception(player, side);
    // Bit 2 is BALL_KICK_PASS. The history was settled above, so the pass is credited to the
    // player who had the ball before this one: completed if both are on one side, failed if not.
    if (b.previousOwner) {
      const MatchPlayer* prev = b.previousOwner;
      const int prevSide = SideOf(prev);
      if (prevSide != side) {
        if (b.lastKickKind & 2) STATS_recordPassFailed(prevSide, prev->playerId);
      } else if (b.lastKickKind & 2) {
        STATS_recordPassCompleted(prevSide, prev->playerId);
      }
    }
    // The new owner's time on the ball starts now.
    ai.ownerTicks = 0;
    if (side >= 0) AI_teams[side].focusPlayer = player;
    AI_teams[0].deflector = AI_teams[1].deflector = nullptr;
    if (player->team && player->team->opponent) TEAM_updatePossessionFlags(player, 1);
  }
  // Posted last, and for a repeated take as well, when the owner and the markers are already in
  // place.
  PlayerPayload e{player};
  EVENT_post(27, &e, sizeof e);
}

void BALL_releasePossession(MatchPlayer* player, bool clearTeamMarkers, bool postEvent52) {
  BallState& b = BALL_state;
  if (!player || player != b.owner) return;
  PlayerPayload e{player};
  // The events go out while b.owner still names the player; clearing it first would leave a
  // subscriber that reads the state at once without an owner.
  if (postEvent52) EVENT_post(52, &e, sizeof e);
  EVENT_post(28, &e, sizeof e);
  b.ownerBeforeThat = b.previousOwner;
  b.previousOwner = b.owner;
  if (b.intendedReceiver == b.owner) b.intendedReceiver = nullptr;
  b.owner = nullptr;
  b.flags &= ~BALLF_AT_FEET;
  if (PLAYER_isGoalkeeper(player) && player->task == kGoalkeeperHoldTask) GOALIE_setBallInHands(player, false);
  AI_state.ownerTicks = 0;
  if (b.holder == player) b.holder = nullptr;
  if (player->team && player->team->opponent) TEAM_updatePossessionFlags(player, 0);
  if (clearTeamMarkers) AI_teams[0].hasPossession = AI_teams[1].hasPossession = 0;
}

// Quiet only about the teams' hasPossession markers, which stay as they are; events 52 and 28 are
// still posted.
void BALL_releasePossessionQuiet(MatchPlayer* player) { BALL_releasePossession(player, false, true); }

int BALL_getPossessingTeam() {
  const BallState& b = BALL_state;
  // A ball on its way counts for the side of its intended receiver; 2 means neither side.
  MatchPlayer* p = b.owner ? b.owner : b.intendedReceiver;
  const int side = p ? SideOf(p) : -1;
  return side < 0 ? 2 : side;
}

MatchPlayer* BALL_getLastPlayer() {
  const BallState& b = BALL_state;
  if (b.owner) return b.owner;
  if (b.previousOwner) return b.previousOwner;
  return b.lastKicker;
}

void BALL_setIntendedReceiver(MatchPlayer* player) { BALL_state.intendedReceiver = player; }

void BALL_setContactType(int kind) {
  BALL_state.contactKind = kind;
  BALL_state.kickKindAtContact = BALL_state.lastKickKind;
}

int BALL_getContactType() { return BALL_state.contactKind; }

void BALL_setLastKicker(MatchPlayer* player, int kind) {
  BallState& b = BALL_state;
  if (AI_state.oneTwoRef != player) AI_state.oneTwoRef = nullptr;
  const int side = SideOf(player);
  if (side >= 0) b.lastKickerBySide[side] = player;
  b.lastKicker = player;
  b.lastKickKind = kind;
  // The search covers the other side, 1 for side 0 and the reverse. An opponent at 79 units sets
  // the mark, one at 80 does not; in the whistle state the earlier value stays.
  if (AI_getGameState() != kGameStateWhistle && side >= 0) {
    float distance = 0;
    const MatchPlayer* nearest = TEAM_findNearestPlayer(b.position, 1 - side, 255, &distance);
    b.opponentNearLastKick = nearest && distance < kOpponentNear ? 1 : 0;
  }
  STATS_recordKick(player, kind);
}

float BALL_getRadius() { return BALL_RADIUS; }

float BALL_getSpeed() {
  const float* v = BALL_state.velocity;
  return MATH_sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float BALL_getHeadingFrom(const float* point) {
  const float dx = point[0] - BALL_state.position[0], dz = point[2] - BALL_state.position[2];
  if (dx == 0 && dz == 0) return 0;
  return MATH_atan2rev(dx, dz);
}

const Animation::Bank::Sequence* PLAYER_getPlayingSequence(MatchPlayer* player) {
  if (!player || !player->body) return nullptr;
  const Animation::Bank::Sequence* seq = player->body->GetCurrentSequence();
  return seq && seq->GetKindCode() == 1 ? seq : nullptr;
}

float AI_getMaxOfPair() {
  const BallState& b = BALL_state;
  return b.apexHeight > b.position[1] ? b.apexHeight : b.position[1];
}

float BALL_getHeightMeasure() { return AI_getMaxOfPair(); }

int BALL_getKickReceiverValue() {
  const KickAnnotation& a = CONTACT_kickAnnotation;
  // The annotation belongs to one kick; once the serial moves on it is stale and reads as 0.
  return a.serial == BALL_state.kickSerial ? a.kind : 0;
}

void BALL_tick() {
  AI_traceStep("BALL_tick");
  BALL_heldThisTick = 0;
  if (!BALL_attachToHolder()) BALL_collidePlayers();
}

namespace {

// The hand offset of a type-53 event whose range holds the time, in match
// units (1/1024 of the event's three 16-bit words).
bool HandOffset(const Animation::Bank::Sequence* seq, float time, float* offset) {
  if (!seq) return false;
  for (int i = 0; i < seq->GetEventCount(); ++i) {
    const Animation::SequenceEvent& e = *seq->GetEvent(i);
    if (e.type != Animation::SEQEVENT_HANDS_FROM) continue;
    if (time < e.time || time > e.endTime) continue;
    // The cast restores the sign of the 16-bit word: 2048 becomes 2.0, and 0xFC00, read as -1024,
    // becomes -1.0.
    offset[0] = static_cast<int16_t>(e.frameOffset) * (1.0f / 1024.0f);
    offset[1] = static_cast<int16_t>(e.distance) * (1.0f / 1024.0f);
    offset[2] = static_cast<int16_t>(e.height) * (1.0f / 1024.0f);
    return true;
  }
  return false;
}

}  // namespace

// True means the ball is held this tick, even if no hand point was found and it stays where it
// was; BALL_tick then skips the collisions. The holder goes before BALL_carrier.
bool BALL_attachToHolder() {
  BallState& b = BALL_state;
  MatchPlayer* subject = b.holder ? b.holder : BALL_carrier;
  if (!subject) return false;
  PlayerBody* body = subject->body;
  if (!body) return false;
  // The sequence the match plays on him (a record of its own, or one it
  // plays through on the bank's node): its hand event at its clock,
  // mirrored with it.
  const Animation::AnimationController* c = body->GetPlayed();
  const Animation::Bank::Sequence* seq = body->GetCurrentSequence();
  const bool mirrored = Animation::PlaysMirrored(c);
  float offset[3];
  int bone = mirrored ? BODY_BONE_LEFTHAND : BODY_BONE_RIGHTHAND;
  bool have = c && HandOffset(seq, c->GetTime() + 1.0f, offset);
  const bool keeper = PLAYER_isGoalkeeper(subject);
  // A keeper's hold sequence without a hand event gets a fixed offset from the right hand, so the
  // ball still follows him.
  if (!have && keeper && GOALIE_isHoldSequence(seq)) {
    offset[0] = 7, offset[1] = -4, offset[2] = 6;
    bone = BODY_BONE_RIGHTHAND;
    have = true;
  }
  if (have) {
    if (mirrored) offset[2] = -offset[2];
    float p[3];
    body->GetBonePosition(bone, offset, p);
    // The ball's height is zero on the turf, so it is measured at the underside; taking off the
    // radius leads there from the hand point, apart from the small lift.
    p[1] = p[1] - BALL_RADIUS + 1.6f;
    // A hand that reaches the turf (a keeper's ball-carrying stride dips it)
    // holds the ball on the ground, not in it.
    if (p[1] < 0.0f) p[1] = 0.0f;
    const int side = PLAYER_getSide(subject) == 1 ? 1 : 0;
    const float hl = FIELD_pitch.halfLength;
    const bool ownGoalPlusZ = AI_teams[side].attackDir == 1;
    // The area reaches 864 units from the goal line: with a half length of 2700, a keeper
    // defending +z is outside when the ball is below z = 1836.
    const bool outside = std::fabs(p[0]) > FIELD_pitch.penaltyAreaHalfWidth ||
                         (ownGoalPlusZ ? p[2] < hl - 864.0f : p[2] > -(hl - 864.0f));
    if (keeper && AI_getGameState() == kGameStateInPlay && outside) {
      // A keeper who carries the ball out of his area in play loses it. The release acts only for
      // the owner, so the holder is cleared separately for a keeper who held the ball without
      // owning it; otherwise he would still be its holder next tick.
      BALL_releasePossession(subject, false, true);
      if (b.holder == subject) b.holder = nullptr;
      BALL_place(p, true);
      GOALIE_setBallInHands(subject, false);
      TRAP_chooseStandAnimation(subject, 0);
    } else {
      BALL_place(p, true);
    }
  }
  BALL_heldThisTick = 1;
  return true;
}

// ---- the frame's view ------------------------------------------------------

MatchPlayer* BALL_getOwner() { return BALL_state.owner; }
MatchPlayer* BALL_getIntendedReceiver() { return BALL_state.intendedReceiver; }
bool BALL_isInHands() { return BALL_state.holder != nullptr; }

void BALL_markHeldByOwner(MatchPlayer* player) {
  // Only the owner can become the holder, so a late call for a player who has lost the ball
  // changes nothing.
  if (player != nullptr && player == BALL_state.owner) BALL_state.holder = player;
}
int32_t BALL_ticksSinceLaunch() { return BALL_state.ticksSinceLaunch; }
void BALL_setRestartDirection(float value) { BALL_restartDirection = value; }
void BALL_place(const float* position) { BALL_place(position, false); }
// With no owner this does nothing, through the null test in the full form.
void BALL_releasePossession() { BALL_releasePossession(BALL_state.owner, false, true); }
// The frame's tick test follows the order of its steps through its trace.
void BALL_advance(int32_t ticks) {
  AI_traceStep("BALL_advance");
  BALL_update(ticks);
}
