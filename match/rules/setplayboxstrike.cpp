/*
 * Decides where a player meeting a delivery sends the ball, and carries out the header or volley.
 * SETPLAY_chooseStrikeHeading turns the drawn target option into a heading, or
 * SETPLAY_setStrikeAim stores one directly; SETPLAY_strikeBall later checks that the meeting still
 * holds and kicks. A successful kick goes through AfterStrike, which alerts the goalkeeper,
 * records a shot where one is due, marks the player as having struck and posts the events. The
 * same unit lets the goalkeeper claim the delivery, answers whether the corner can still go ahead,
 * and keeps running counts of strikes, refusals and claims.
 */
#include "match/rules/setplayboxstrike.h"

#include <cmath>
#include <initializer_list>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/shotalert.h"
#include "match/core/simrand.h"
#include "match/core/stats.h"
#include "match/core/voronoi_geometry.h"
#include "match/players/challenge.h"
#include "match/players/goaliegeom.h"
#include "match/players/goaliestate.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplaycount.h"
#include "match/rules/setplayfinish.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplaytuning.h"

namespace {

using Animation::PointAtDistance;
using Animation::Bank::Sequence;
using Animation::SequenceEvent;
using Animation::WrapTurn;

// Indexed by finish type, so the order of the names is part of the meaning: 0 jump header, 1 mid
// header, 2 low finish.
constexpr const char* kFinish[BOX_FINISH_TYPES] = {"SP_B_JUMP_HEADER_FINISH", "SP_B_MID_HEADER_FINISH",
                                                   "SP_B_LOW_FINISH"};
constexpr uint32_t kPlayMovedOn = 0xFFF000u;
// Length of the line laid along the strike heading to test whether it runs at the goal.
constexpr float kTargetLook = 1440.0f;
// A defender's aimed header clears the bar well; an attacker's goes in just
// under it (the same 32 units over the bar sent every aimed header over).
constexpr float kDefenderOverBar = 96.0f;
constexpr float kAttackerUnderBar = 32.0f;
// An aimed strike travels at this share of the ball's incoming speed, while kHeaderSpeed
// multiplies it for a free header.
constexpr float kAimedSpeed = 0.8f;
constexpr float kHeaderReach = 1200.0f;
constexpr float kHeaderSpeed = 1.5f;
// Added to the half goal width to aim wide of a post, taken off it to aim inside.
constexpr float kPostMargin = 80.0f;
// The sideways clearances: half the penalty area's width across, at two
// depths toward the halfway line.
constexpr float kClearWide = 1056.0f;
constexpr float kClearNear = 864.0f;
constexpr float kClearFar = 1728.0f;
constexpr int kOnTargetLook = 200;
// The volley's foot: a surface moving along the strike heading, lifted a
// little, whose restitution (the kick factor) is tuned over four tries
// until the launch is neither a blast nor a dribble.
constexpr int kVolleyTries = 4;
constexpr float kVolleyFactor = 0.5f;
constexpr float kVolleyLift = 0.02f;   // turns, when the event gives none
constexpr float kVolleySpeed = 18.0f;  // units a tick, when the event gives none
constexpr float kVolleyGrip = 0.8f;
// Launch speeds between these two, in units a tick, end the volley's tuning.
constexpr float kFastLaunch = 40.0f, kSlowLaunch = 10.0f;
constexpr int kKickKind = 0;

BoxStrikeCounts g_counts;

// Gives null for a missing player and for one outside the box task, so callers can test one
// pointer before touching the scratch.
BoxScratch* Box(MatchPlayer* p) { return p && p->task == TASK_SETPLAY_BOX ? SETPLAY_boxScratch(p) : nullptr; }

MatchPlayer* Counterpart(const BoxScratch* s) { return CONTACT_playerAt(s->counterpart); }

const Sequence* FinishAnimation(const BoxScratch* s) {
  return s->finishAnimation >= 0 ? Animation::SequenceBank::Get(s->finishAnimation) : nullptr;
}

// The goal line of the end the player stands in.
float GoalZ(const MatchPlayer* p) {
  // A player exactly on the halfway line is counted at the positive end.
  return p->body->GetPosition()[2] >= 0.0f ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
}

int Sign(float v) { return v > 0.0f ? 1 : v < 0.0f ? -1 : 0; }

float HeadingXZ(float fx, float fz, float tx, float tz) {
  const float a[3] = {fx, 0.0f, fz}, b[3] = {tx, 0.0f, tz};
  return MATH_headingTo(a, b);
}

float BallSpeed() {
  const float* v = BALL_state.velocity;
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Heading and lift are in turns and give a unit vector used as both surface normal and direction
// of movement: heading 0.25 with no lift points along +x.
BallContact VolleyFoot(float heading, float lift, float speed, float factor) {
  const float h = 6.2831853f * heading, e = 6.2831853f * lift;
  BallContact c{};
  c.hasHeading = 1;
  c.heading = heading;
  c.normal[0] = c.direction[0] = std::sin(h) * std::cos(e);
  c.normal[1] = c.direction[1] = std::sin(e);
  c.normal[2] = c.direction[2] = std::cos(h) * std::cos(e);
  c.speed = speed;
  c.restitution = factor;
  c.grip = kVolleyGrip;
  return c;
}

// Tries the launch without kicking and adjusts the foot, then kicks with the values it ended on. A
// launch over 40 lowers the factor from 0.5 to 0.4, then 0.32; one under 10 raises it to 0.6, then
// 0.72, and lifts the foot by a fifth each time. When the solver fails, the current values are
// used.
bool Volley(MatchPlayer* p, const SequenceEvent* strike, float heading) {
  float factor = kVolleyFactor;
  float lift = strike->angle > 0.0f ? strike->angle : kVolleyLift;
  const float speed = strike->distance > 0 ? static_cast<float>(strike->distance) : kVolleySpeed;
  for (int attempt = 0; attempt < kVolleyTries; ++attempt) {
    float v[3], curl = 0.0f;
    if (!BALL_solveSpinLaunch(VolleyFoot(heading, lift, speed, factor), v, &curl, 0.0f, 1.0f, false, true,
                              heading, 0.0f))
      break;
    const float launch = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (launch > kFastLaunch) {
      factor = std::fmax(factor * 0.8f, 0.2f);
    } else if (launch < kSlowLaunch) {
      factor = std::fmin(factor * 1.2f, 0.9f);
      lift *= 1.2f;
    } else {
      break;
    }
  }
  // This is the real kick; the launches solved above serve only to judge the speed.
  return BALL_kickWithSpin(p, VolleyFoot(heading, lift, speed, factor), 0.0f, 1.0f, false, true, heading);
}

// The match events of a strike: the type tells a runner's finish by the
// delivery variant.
void PostStruck(MatchPlayer* p, const BoxScratch* s) {
  const int type = s->runner && s->variant == 1 ? 2048 : s->runner && s->variant == 2 ? 32 : 8;
  // The three kick events carry the same type, and the tally counts under it as well.
  for (int id : {EVENT_BOX_STRIKE, EVENT_RESTART_KICK, EVENT_BOX_SHOT}) SETPLAY_postKickEvent(id, p, type);
  EVENT_post(EVENT_BOX_STRUCK, nullptr, 0);
  SETPLAY_tallyStrike(type);
}

// Must follow the kick directly, because it reads the curl and serial the kick left in the ball
// state.
void AfterStrike(MatchPlayer* p, BoxScratch* s) {
  BALL_takePossession(p, false);
  BALL_releasePossession(p, false, false);
  const bool human = p->controller != nullptr;
  const float reach = human ? 0.99f : s->targetOption == 2 ? 1.0f : 0.99f;
  // For the CPU the reaction value falls with accuracy: a multiplier of 0.5 and an accuracy of 0.8
  // give 1 - 0.4 = 0.6. A human's strike passes 1.
  const float reaction = human ? 1.0f : 1.0f - SETPLAY_tuning.goalieSkillMultiplier * s->accuracy;
  // Kept before the alert so that the on-goal test below asks about this very kick.
  const int32_t struck = BALL_state.kickSerial;
  BALL_alertGoalkeeperOfShot(p, BALL_state.curl, kKickKind, reach, reaction);
  const float attacked = FIELD_pitch.goalLines[p->team->opponent->attackDir];
  // A shot is recorded only when he stands in the same half as the attacked goal line.
  if ((p->body->GetPosition()[2] >= 0.0f) == (attacked >= 0.0f)) {
    float ahead[3];
    BALL_predictPosition(kOnTargetLook, true, ahead);
    const bool onTarget = BALL_isStruckFlightOnGoal(struck);
    STATS_recordShot(p->team->side, p->playerId, onTarget);
    CONTACT_noteShot(p);
    g_counts.onTarget += onTarget ? 1 : 0;
  }
  p->touchSerial = BALL_state.kickSerial;
  // Stops SETPLAY_releaseBoxPlayer from reporting later that the ball was not played.
  s->struck = 1;
  ++g_counts.struck;
  PostStruck(p, s);
}

}  // namespace

const Sequence* SETPLAY_getFinishSequence(int type) {
  if (type < 0 || type >= BOX_FINISH_TYPES) return nullptr;
  return Animation::SequenceBank::FindByName(kFinish[type]);
}

// Setting the flag along with the heading matters: SETPLAY_strikeBall refuses a player whose aim
// was never set. Outside the box task nothing happens.
void SETPLAY_setStrikeAim(MatchPlayer* player, float heading) {
  BoxScratch* s = Box(player);
  if (!s) return;
  s->strikeAim = 1;
  s->strikeHeading = heading;
}

void CORNER_requestKick(MatchPlayer* taker, float heading) { SETPLAY_setStrikeAim(taker, heading); }

// The difference is wrapped before it is limited, so the seam at half a turn does no harm: heading
// -0.45 against a line of 0.45 differs by 0.1, not by -0.9.
float SETPLAY_clampHeaderHeading(float heading, float roleLine) {
  float d = WrapTurn(heading - roleLine);
  if (d > BOX_HEADER_TURN) d = BOX_HEADER_TURN;
  if (d < -BOX_HEADER_TURN) d = -BOX_HEADER_TURN;
  return WrapTurn(roleLine + d);
}

// Finds where the strike heading crosses the goal line between the posts, at the end the player
// stands in. On false, out is left untouched. The player must be in the box task, since the
// scratch is read unchecked.
bool SETPLAY_findStrikeTarget(MatchPlayer* player, float heading, float* out) {
  const BoxScratch* s = SETPLAY_boxScratch(player);
  const float z = GoalZ(player), post = FIELD_pitch.halfGoalWidth;
  const MathVec3 P{s->aim[0], 0.0f, s->aim[2]};
  float q[3];
  const float p3[3] = {P.x, 0.0f, P.z};
  PointAtDistance(p3, kTargetLook, heading, q);
  const MathVec3 Q{q[0], 0.0f, q[2]};
  // The line has to lead away from halfway; a heading back up the pitch can't be aimed at this
  // goal.
  if (!(std::fabs(Q.z) > std::fabs(P.z))) return false;
  const float toQ = HeadingXZ(P.x, P.z, Q.x, Q.z);
  const float left = WrapTurn(HeadingXZ(P.x, P.z, -post, z) - toQ);
  const float right = WrapTurn(HeadingXZ(P.x, P.z, post, z) - toQ);
  // The bearings to the posts are measured from the strike line. With -0.05 and 0.08 the posts lie
  // on either side and the line passes between them; with equal signs it goes wide. A line
  // straight at one post gives 0 there and still counts.
  if (Sign(left) == Sign(right)) return false;
  MathVec3 crossing{};
  MATH_intersectLinesXZ(&crossing, P, Q, MathVec3{-post, 0.0f, z}, MathVec3{post, 0.0f, z});
  out[0] = crossing.x;
  out[1] = s->defender ? FIELD_pitch.goalHeight + kDefenderOverBar : FIELD_pitch.goalHeight - kAttackerUnderBar;
  out[2] = crossing.z;
  return true;
}

// The two players of a pair influence each other through strikeAim: whoever is handled second sees
// whether the first has already taken an aim.
void SETPLAY_chooseStrikeHeading(MatchPlayer* player) {
  BoxScratch* s = SETPLAY_boxScratch(player);
  const BoxScratch* other = Box(Counterpart(s));
  const bool otherAims = other && other->strikeAim;
  const float px = s->aim[0], pz = s->aim[2];
  const float gz = GoalZ(player), post = FIELD_pitch.halfGoalWidth;
  const float toGoal = HeadingXZ(px, pz, 0.0f, gz);
  if (!s->defender) {
    // An attacker who isn't to play the ball gives way to a marker who has aimed: he faces away
    // from the goal, and strikeAim is not set here.
    if (!s->ballPlayer && otherAims && s->challenge) {
      s->strikeHeading = WrapTurn(toGoal + 0.5f);
      return;
    }
    s->strikeAim = 1;
    // Picks the post on the ball's side of the pitch; x 0 goes with the negative side.
    const float side = px <= 0.0f ? -1.0f : 1.0f;
    switch (s->targetOption) {
      case 0:
        s->strikeHeading = toGoal;
        break;
      case 1:
        // Aims just wide of that post: with a half goal width of 350 and the ball at positive x,
        // the point is x 430. Option 3 uses 270, inside the post.
        s->strikeHeading = HeadingXZ(px, pz, side * (post + kPostMargin), gz);
        break;
      case 2:
        // Aims at the goalkeeper of the marker's team where he stands now. If there is none, the
        // earlier heading remains.
        if (const MatchPlayer* m = Counterpart(s))
          if (const MatchPlayer* keeper = m->team->goalkeeper)
            s->strikeHeading =
                HeadingXZ(px, pz, keeper->body->GetPosition()[0], keeper->body->GetPosition()[2]);
        break;
      case 3:
        s->strikeHeading = HeadingXZ(px, pz, side * (post - kPostMargin), gz);
        break;
      default:
        break;
    }
    return;
  }
  // A challenging defender whose attacker has already aimed leaves his own heading and flag as
  // they were.
  if (s->challenge && otherAims) return;
  s->strikeAim = 1;
  const float* body = player->body->GetPosition();
  // Toward the halfway line from this goal.
  const float out = gz >= 0.0f ? -1.0f : 1.0f;
  switch (s->targetOption) {
    // A defender facing the goal line still clears it, since SETPLAY_findStrikeTarget sets his
    // target above the bar.
    case 4:
      s->strikeHeading = toGoal;
      break;
    case 5: {
      const float side = body[0] <= 0.0f ? -1.0f : 1.0f;
      s->strikeHeading = HeadingXZ(px, pz, side * (post + kPostMargin), gz);
      break;
    }
    // Two clearing spots lie on opposite sides of the pitch. With the goal line at z 2000 they are
    // at z 1136 and z 272. The one whose bearing is further from the counterpart wins: offsets of
    // 0.3 and 0.1 choose the first, and a tie goes to the second.
    case 6: {
      const float ax = -kClearWide, az = gz + out * kClearNear;
      const float bx = kClearWide, bz = gz + out * kClearFar;
      const MatchPlayer* m = Counterpart(s);
      const float toMarker =
          m ? HeadingXZ(body[0], body[2], m->body->GetPosition()[0], m->body->GetPosition()[2]) : 0.0f;
      const float offA = std::fabs(WrapTurn(HeadingXZ(body[0], body[2], ax, az) - toMarker));
      const float offB = std::fabs(WrapTurn(HeadingXZ(body[0], body[2], bx, bz) - toMarker));
      s->strikeHeading = offA > offB ? HeadingXZ(px, pz, ax, az) : HeadingXZ(px, pz, bx, bz);
      break;
    }
    case 7:
      // The direction to the goal line turned by half a turn: straight up the pitch, wherever the
      // ball is met.
      s->strikeHeading = WrapTurn(HeadingXZ(0.0f, 0.0f, 0.0f, gz) + 0.5f);
      break;
    default:
      break;
  }
}

// Kicks only while the meeting is uncontested, the finishing animation has its strike event, an
// aim is set and the ball still carries the serial of the delivery he was given. A changed serial
// means another kick has come in between. Whatever fails ends in the refusal at the bottom.
bool SETPLAY_strikeBall(MatchPlayer* player) {
  BoxScratch* s = Box(player);
  const Sequence* finish = s ? FinishAnimation(s) : nullptr;
  const SequenceEvent* strike = finish ? finish->FindEvent(BOX_STRIKE_EVENT) : nullptr;
  bool struck = false;
  if (s && !s->contested && strike && s->strikeAim && BALL_state.kickSerial == s->head.kickSerial) {
    const bool header = finish->GetKindCode() == BOX_HEADER_KIND;
    float h = s->strikeHeading;
    if (header) {
      // The clamp's line runs from the role spot to the finish point; a
      // player who stands rather than runs has both on one spot, and a
      // heading from a zero vector would send every such header along +z:
      // his strike heading is the line then.
      const float dx = s->finish[0] - s->rolePosition[0], dz = s->finish[2] - s->rolePosition[2];
      const float line = dx * dx + dz * dz < 1.0f ? s->strikeHeading : MATH_headingTo(s->rolePosition, s->finish);
      h = SETPLAY_clampHeaderHeading(h, line);
    }
    // Read before the kick, because the strike's own speed is a share of the incoming one and the
    // kick replaces the velocity.
    const float speed = BallSpeed();
    float target[3];
    // The goal test uses the chosen heading, not the clamped one. Defenders, and CPU attackers
    // with option 0, are then sent to the exact crossing point; other strikes follow their heading
    // even when it leads between the posts.
    if (SETPLAY_findStrikeTarget(player, s->strikeHeading, target) &&
        (s->defender || (!player->controller && s->targetOption == 0))) {
      const float aimed = kAimedSpeed * speed;
      // The flight time comes from the distance at the reduced speed: an incoming 30 gives 24.
      BALL_kick(player, target, BALL_getTravelTicks(BALL_state.position, target, aimed), 0.0f, kKickKind,
                false, false);
      struck = true;
      g_counts.headersAtGoal += header ? 1 : 0;
    } else if (header) {
      float point[3];
      // A free header is aimed at a ground point 1200 units along the clamped heading, at one and
      // a half times the incoming speed: 20 becomes 30.
      PointAtDistance(player->body->GetPosition(), kHeaderReach, h, point);
      point[1] = 0.0f;
      BALL_kickWithSpeed(player, point, kHeaderSpeed * speed, 0.0f, kKickKind);
      struck = true;
    } else {
      // A volley can fail, and then the strike is refused like the others and not counted.
      struck = Volley(player, strike, h);
    }
    if (struck) {
      g_counts.headers += header ? 1 : 0;
      g_counts.volleys += header ? 0 : 1;
    }
  }
  if (struck) {
    AfterStrike(player, s);
    return true;
  }
  ++g_counts.refused;
  // Clears the receiver only if it is still this player, so someone who has since been given the
  // ball keeps it.
  if (BALL_state.intendedReceiver == player) BALL_setIntendedReceiver(nullptr);
  SETPLAY_setKickTick(BALL_state.kickSerial - 1);
  return false;
}

// The average is cut to a whole number first, then the result: 80 and 60 average 70, and 17.5 + 15
// = 32.5 gives 32.
int SETPLAY_keeperClaimThreshold(int attribute13, int attribute14) {
  const int half = (attribute14 + attribute13) / 2;
  return static_cast<int>(static_cast<float>(half) * 25.0f * 0.01f + 15.0f);
}

// The goalkeeper concerned is the marker's. Without a marker, a team or a goalkeeper the answer is
// false and no random number is used.
bool SETPLAY_maybeKeeperClaims(MatchPlayer* attacker) {
  const BoxScratch* s = Box(attacker);
  MatchPlayer* marker = s ? Counterpart(s) : nullptr;
  MatchPlayer* keeper = marker && marker->team ? marker->team->goalkeeper : nullptr;
  if (!keeper) return false;
  const BoxScratch* m = Box(marker);
  // A CPU marker who challenges with aggression above 0.5 settles it without a draw; otherwise the
  // goalkeeper's attributes set the threshold for one.
  bool claims = !marker->controller && m && m->challenge && m->aggression > 0.5f;
  if (!claims) {
    const int threshold = SETPLAY_keeperClaimThreshold(PLAYER_getAttribute(keeper, 13, false),
                                                       PLAYER_getAttribute(keeper, 14, false));
    claims = static_cast<int>(SIMRAND_next() % 100u) > threshold;
  }
  if (!claims) return false;
  // Ties the goalkeeper to the delivery now in the air.
  GOALIE_setKickSerial(keeper, BALL_state.kickSerial);
  ++g_counts.claims;
  return true;
}

// The first chosen box player found decides for the whole set play. It is no longer ready once he
// is called off, or once the ball has been kicked on after his timing was fixed. With nobody
// chosen the answer is false.
bool SETPLAY_isCornerReady() {
  for (MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = t.players[i];
      const BoxScratch* s = Box(p);
      if (!s || !s->chosen) continue;
      const bool kickedOn =
          BALL_state.kickSerial != s->head.kickSerial || (BALL_state.flags & kPlayMovedOn) != 0;
      if (s->timingFixed && kickedOn) return false;
      return !s->calledOff;
    }
  return false;
}

// Hands out the live counters by reference, so a caller's changes are kept.
BoxStrikeCounts& SETPLAY_boxStrikeCounts() { return g_counts; }

// Resets the finish module together with the counts, so a caller needs just this one call for
// both.
void SETPLAY_resetBoxStrikes() {
  g_counts = BoxStrikeCounts{};
  SETPLAY_resetFinish();
}
