/*
 * Turns a kicker's heading and power into a target point and a launch value for lobs and crosses,
 * and answers the timing and zone questions asked around such kicks. A lob or cross first picks a
 * point on the ground, then adjusts it for nearby or meeting players, and last hands it with a
 * height to the kick solver. The first-time window is the base that the shoot and clear tests
 * lengthen or shorten. Crosses draw from the match generator and give run orders to other players,
 * so computing one changes the match and cannot serve as a preview.
 */
#include "match/players/passaction.h"

#include <cmath>

#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/voronoi_query.h"
#include "match/players/passmath.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"

namespace {

constexpr int kAttrCrossing = 6, kAttrPassing = 12;

bool IsKeeper(const MatchPlayer* p) { return p && p->team && p->team->goalkeeper == p; }
// Null is neither keeper nor outfield, while a player without a team counts as outfield.
bool IsOutfield(const MatchPlayer* p) { return p && !IsKeeper(p); }
bool IsRestartTakersKick() { return BALL_state.lastKicker && BALL_state.lastKicker == AI_state.restartTaker; }
bool ReceiverRecorded() { return BALL_getKickReceiverValue() != 0; }
bool TopCrosser(const MatchPlayer* p) {
  return PLAYER_getAttributeGrade(p, kAttrCrossing) == 3 && PLAYER_getAttributeGrade(p, kAttrPassing) == 3;
}
// Settings are in feet and the pitch uses 16 units a foot, so a setting of 100 becomes 1600.
int KeyFeet(const char* key) { return SettingsStore::Instance()->GetInt(key) * 16; }
MathVec3 Vec(const float* p) { return MathVec3{p[0], p[1], p[2]}; }

// The attacked end for the field's end tests (1: +z).
int AttackedEnd(const MatchTeam* team) { return team && team->attackDir ? 0 : 1; }

// The teammate nearest the target other than the player (null without one).
const MatchPlayer* NearestTeammate(const MatchPlayer* player, const float* target, float* distance) {
  // Without a teammate the result is null and the distance stays at twice the pitch length, beyond
  // the reach tests of the callers. On a tie the earlier list entry stays.
  const MatchPlayer* best = nullptr;
  *distance = FIELD_pitch.length * 2.0f;
  for (int i = 0; i < player->team->playerCount && i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* q = player->team->players[i];
    if (!q || q == player) continue;
    const float d = PASS_planar(PASS_pos(q), target);
    if (d < *distance) *distance = d, best = q;
  }
  return best;
}

int SolveFromBall(const float* target, float height) {
  // The solver starts from the ground below the ball, whatever height the ball has now.
  float from[3] = {BALL_state.position[0], 0.0f, BALL_state.position[2]};
  return BALL_solveKickSpeed(from, target, height);
}

// The lob's shared tail: target along the heading at the power's distance,
// height with its floor below power 0.15.
void LobTarget(const MatchPlayer* player, float heading, float power, float* target) {
  const float maxD = KeyFeet("MAX_USER_LOB_DIST"), minD = KeyFeet("MIN_USER_LOB_DIST");
  Animation::PointAtDistance(PASS_pos(player), minD + (maxD - minD) * power, heading, target);
  target[1] = 0.0f;
}
float LobHeight(float power, float floor) {
  const float maxH = KeyFeet("MAX_USER_LOB_HEIGHT"), minH = KeyFeet("MIN_USER_LOB_HEIGHT");
  float h = minH + (maxH - minH) * power;
  // With heights from 128 to 448 and a floor of 192, power 0.1 gives 160 and is raised to 192,
  // while power 0.15 keeps its 176.
  if (power < 0.15f && h < floor) h = floor;
  return h;
}

}  // namespace

void PASS_getKickStart(float* out) {
  MatchPlayer* who;
  int32_t tick;
  if (!CONTACT_getPendingTouch(&who, &tick, out))
    out[0] = BALL_state.position[0], out[1] = BALL_state.position[1], out[2] = BALL_state.position[2];
}

// ---- first-time window ------------------------------------------------------

int PASS_getFirstTimeWindow(const MatchPlayer* player) {
  // The window is the number of ticks after a kick before this player may play the ball first
  // time. It is 0 with an owner, with no kicker, after his own kick or after the opposing
  // keeper's; 10 after a teammate's; and 15, 20 or 25 after another opponent's, the longest when
  // no receiver was recorded.
  const MatchPlayer* k = BALL_state.lastKicker;
  if (BALL_state.owner || !k) return 0;
  if (k->team == player->team) return k == player ? 0 : 10;
  if (IsKeeper(k)) return 0;
  if (BALL_state.contactKind == 1) return 15;
  return ReceiverRecorded() ? 20 : 25;
}

bool PASS_isPastFirstTimeWindow(const MatchPlayer* player) {
  return IsRestartTakersKick() || BALL_state.ticksSinceLaunch >= PASS_getFirstTimeWindow(player);
}

namespace {
// Both early tests end alike: a pass with a recorded receiver from a
// teammate may be met 5 ticks sooner.
bool StillTooEarly(const MatchPlayer* player, int w) {
  // A teammate's pass with a recorded receiver turns a window of 10 into 5, so ticks 0 to 4 are
  // too early and tick 5 is not.
  const MatchPlayer* k = BALL_state.lastKicker;
  if (ReceiverRecorded() && k && k->team == player->team) w -= 5;
  return BALL_state.ticksSinceLaunch < w;
}
}  // namespace

bool PASS_isTooEarlyToShoot(const MatchPlayer* player) {
  if (IsRestartTakersKick()) return false;
  // The zones are judged where the ball will be touched if a touch is pending, so the player's own
  // position is just the preset.
  float point[3] = {PASS_pos(player)[0], PASS_pos(player)[1], PASS_pos(player)[2]};
  MatchPlayer* who;
  int32_t tick;
  CONTACT_getPendingTouch(&who, &tick, point);
  const float line = PASS_attackedGoalLine(player->team);
  const bool near = std::fabs(point[0]) < 576.0f && std::fabs(point[2] - line) < 768.0f;
  const MatchPlayer* owner = BALL_state.owner;
  // While an opponent holds the ball, shooting is held back except close to the attacked goal.
  if (owner && owner->team != player->team && !near) return true;
  int w = PASS_getFirstTimeWindow(player);
  const MatchPlayer* k = BALL_state.lastKicker;
  const bool inShootingZone = std::fabs(point[0]) < 1056.0f && std::fabs(point[2] - line) < 1680.0f;
  // A loose ball outside the shooting zone lengthens the wait: after an opponent's kick with no
  // recorded receiver it grows from 25 to 35 ticks. The player's own last kick adds nothing.
  if (!owner && !inShootingZone && k != player) w += k && k->team == player->team ? 5 : 10;
  return StillTooEarly(player, w);
}

bool PASS_isTooEarlyToClear(const MatchPlayer* player) {
  if (IsRestartTakersKick()) return false;
  const float* pos = PASS_pos(player);
  const int ownEnd = player->team->attackDir ? 1 : 0;
  // In his own penalty area a player may clear without waiting.
  if (FIELD_isInPenaltyAreaAtEnd(ownEnd, Vec(pos))) return false;
  // The opponents as the distance fallback sees them, when the cells are not readable.
  VoronoiCandidate opponents[TEAM_PLAYERS];
  int count = 0;
  const MatchTeam* other = player->team->opponent;
  for (int i = 0; other && i < other->playerCount && i < TEAM_PLAYERS; ++i)
    if (other->players[i]) opponents[count++] = {Vec(PASS_pos(other->players[i])), other->players[i]};
  const MatchPlayer* opp = VORONOI_findNearestOpponent(Vec(pos), player->team->side, opponents, count);
  float gap = FIELD_pitch.length * 0.5f;
  if (opp) gap = AI_approxDistance(PASS_pos(opp)[0] - pos[0], PASS_pos(opp)[2] - pos[2]);
  // An opponent within 480 also lifts the wait; with no opponent found the gap stays at half the
  // pitch length.
  if (gap <= 480.0f) return false;
  int w = PASS_getFirstTimeWindow(player);
  const float depth = -pos[2] * PASS_attackSign(player->team);  // into his own half
  // Depth is measured from the halfway line, so more than a sixth of the length means his own
  // third. After an opponent's kick with no recorded receiver, the window of 25 becomes 15 under
  // this pressure and 30 without it.
  if (BALL_state.owner || (gap <= 960.0f && depth > FIELD_pitch.length / 6.0f))
    w -= 10;
  else
    w += 5;
  return StillTooEarly(player, w);
}

// ---- zones ------------------------------------------------------------------

float PASS_attackedGoalLine(const MatchTeam* team) { return PASS_attackSign(team) * FIELD_pitch.halfLength; }

bool PASS_isInOpponentsHalf(const MatchTeam* team, const float* position) {
  // Multiplying by the attack sign makes one test serve both directions; a point exactly on the
  // halfway line is not in the opponents' half.
  return position[2] * PASS_attackSign(team) > 0.0f;
}

namespace {
bool WideAndDeep(const MatchTeam* team, const float* position, float depth) {
  // 1056 and 864 are the penalty area's half width and depth, 22 and 18 yards at 48 units each.
  // The zone thus starts 160 inside the side of the area, and reaches 1104 from the goal line for
  // a depth of 240 or 1440 for 576.
  return AI_state.gameState == GAMESTATE_INPLAY && std::fabs(position[0]) > 1056.0f - 160.0f &&
         std::fabs(position[2]) > FIELD_pitch.halfLength - 864.0f - depth && PASS_isInOpponentsHalf(team, position);
}
}  // namespace

bool PASS_isInCrossZone(const MatchTeam* team, const float* position) { return WideAndDeep(team, position, 240.0f); }
bool PASS_isInFarCrossZone(const MatchTeam* team, const float* position) {
  return WideAndDeep(team, position, 576.0f);
}

bool PLAYER_isInOpponentsBox(const MatchPlayer* player) {
  const float* p = PASS_pos(player);
  return PASS_isInOpponentsHalf(player->team, p) && std::fabs(p[0]) < 1056.0f &&
         std::fabs(p[2]) > FIELD_pitch.halfLength - 864.0f;
}

bool PASS_isCrossCurlZone(const MatchPlayer* player, const float* target) {
  return PASS_isInFarCrossZone(player->team, PASS_pos(player)) &&
         FIELD_isInPenaltyAreaAtEnd(AttackedEnd(player->team), Vec(target));
}

// ---- lob and cross -----------------------------------------------------------

float PASS_blendHeading(float a, float b, float share) {
  // The difference is wrapped before it is scaled, so a blend crosses the end of the turn: from
  // 0.9 to 0.1 it is 0.2 rather than -0.8, and a share of 0.5 ends at heading 0.
  return Animation::WrapTurn(a + Animation::WrapTurn(b - a) * share);
}

int PASS_computeLob(const MatchPlayer* player, float heading, float power, float* target, int* flag) {
  LobTarget(player, heading, power, target);
  float d;
  // A landing point between 400 and 720 from the nearest teammate is drawn in to 400 from him
  // along the same line, so one 600 away moves 200 closer. Nearer points already suit him and
  // farther ones are left to the kicker's aim.
  if (const MatchPlayer* mate = NearestTeammate(player, target, &d); mate && d < 720.0f && d > 400.0f) {
    float h = PASS_headingTo(PASS_pos(mate), target);
    Animation::PointAtDistance(PASS_pos(mate), 400.0f, h, target);
    target[1] = 0.0f;
  }
  *flag = 1;
  return SolveFromBall(target, LobHeight(power, 192.0f));
}

int PASS_computePlainLob(const MatchPlayer* player, float heading, float power, float* target, int* flag) {
  const float line = PASS_attackedGoalLine(player->team);
  const float aim[3] = {0.0f, 0.0f, line - (line > 0.0f ? 768.0f : -768.0f)};
  // The goal-side aim dominates and the kicker's heading counts for an eighth: with the aim at 0
  // and a heading of 0.16 the lob leaves at 0.02.
  const float h = PASS_blendHeading(PASS_headingTo(PASS_pos(player), aim), heading, 0.125f);
  LobTarget(player, h, power, target);
  *flag = 1;
  return SolveFromBall(target, LobHeight(power, 240.0f));
}

// Quality is the crossing attribute as a fraction, cut by pressure and by facing away. An
// attribute of 80 with the closest opponent at 200 gives 0.8 x 0.66 = 0.528; a top crosser closes
// half the gap to 1 and gets 0.764.
float PASS_getCrossQuality(const MatchPlayer* player) {
  const float* pos = PASS_pos(player);
  float c = FIELD_pitch.halfLength;
  const MatchTeam* opp = player->team->opponent;
  // The loop starts at 1, so the opponents' first list entry puts no pressure on the crosser.
  for (int i = 1; opp && i < opp->playerCount && i < TEAM_PLAYERS; ++i) {
    if (!opp->players[i]) continue;
    const float* o = PASS_pos(opp->players[i]);
    const float dx = std::fabs(o[0] - pos[0]), dz = std::fabs(o[2] - pos[2]);
    float e = dx + dz - std::fmin(dx, dz) / 2.0f;
    // An opponent nearer the touchline than the crosser does not stand between him and the middle,
    // so he counts as four times as far away.
    if (std::fabs(o[0]) > std::fabs(pos[0])) e *= 4.0f;
    c = std::fmin(c, e);
  }
  const float k = c < 160.0f ? 0.33f : c < 240.0f ? 0.66f : 1.0f;
  float q = static_cast<float>(PLAYER_getAttribute(player, kAttrCrossing, false)) * k * 0.01f;
  if (TopCrosser(player)) q += (1.0f - q) / 2.0f;
  const float goal[3] = {0.0f, 0.0f, PASS_attackedGoalLine(player->team)};
  const float facing = player->body ? player->body->GetHeading() : 0.0f;
  // More than 0.375 of a turn, 135 degrees, between his facing and the goal halves the quality.
  if (PASS_turnBetween(facing, PASS_headingTo(pos, goal)) > 0.375f) q *= 0.5f;
  return q;
}

int PASS_getMeetMargin(const MatchPlayer* player) {
  const int a = PLAYER_getAttribute(player, kAttrCrossing, false);
  // An attribute of 80 gives c = 32 + 20 = 52: a draw below 23 yields 160, below 52 yields 80, and
  // the rest -80. For a top crosser c becomes 76, the limits 43 and 76, and each margin is 80
  // larger.
  int c = a * a / 200 + 20;
  const bool top = TopCrosser(player);
  if (top) c += (100 - c) / 2;
  const int r = static_cast<int>(SIMRAND_range(0, 100));
  int margin = r < c * c / 150 + 5 ? 160 : r < c ? 80 : -80;
  return top ? margin + 80 : margin;
}

MatchPlayer* PASS_findCrossMeeter(const MatchPlayer* player, const float* target) {
  const int side = player->team->side;
  MatchPlayer* mate = VORONOI_findOwner(Vec(target), side);
  MatchPlayer* opp = VORONOI_findOwner(Vec(target), 1 - side);
  if (!mate || !opp) return nullptr;
  const float dm = PASS_planar(PASS_pos(mate), target), dopp = PASS_planar(PASS_pos(opp), target);
  // The margin is a head start for the teammate: at 300 from the target against an opponent at
  // 200, a margin of 160 makes it 140 and he wins. With -80 he must be more than 80 nearer.
  if (dm - static_cast<float>(PASS_getMeetMargin(player)) < dopp) {
    // The crosser's own keeper does not come for a ball that lands nearer the goal line than he
    // stands.
    if (IsKeeper(mate) && std::fabs(target[2]) > std::fabs(PASS_pos(mate)[2])) return nullptr;
    return mate;
  }
  return IsOutfield(opp) ? opp : nullptr;
}

namespace {

// Moves the target toward where the man meeting the cross will be: a
// teammate's run drags it by the crosser's quality, an opponent pushes it
// toward himself by the lack of it.
void DriftToMeeter(const MatchPlayer* player, MatchPlayer* m, float q, float d, float* target) {
  float lead[3] = {PASS_pos(m)[0], 0.0f, PASS_pos(m)[2]};
  float f;
  if (m->team == player->team) {
    // The pull grows with distance up to a cap: quality 0.8 over 1200 moves the target by 240,
    // below the cap of 384.
    f = std::fmin(q * d * 0.25f, q * 480.0f);
    float s = 2.0f;
    if (TopCrosser(player))
      s = 7.5f;
    else if (PLAYER_getAttribute(player, kAttrCrossing, false) > 90)
      s = 3.0f;
    const float speed = AI_getPlayerSpeed(m);
    // A meeter already moving fast enough is led along his own heading, speed 6 over 1200 putting
    // the point 180 ahead. A slower one far from the goal line is led toward the corner of his
    // cell nearest the goal; otherwise the point stays at his feet.
    if (speed > s) {
      Animation::PointAtDistance(PASS_pos(m), speed * d * 0.025f, PASS_targetHeading(m), lead);
    } else if (FIELD_pitch.halfLength - std::fabs(PASS_pos(m)[2]) > 576.0f) {
      MathVec3 v;
      VORONOI_getCellVertexNearestGoal(&v, m->siteCombined, m->team->attackDir);
      const float vv[3] = {v.x, v.y, v.z};
      Animation::PointAtDistance(PASS_pos(m), s * d * 0.025f, PASS_headingTo(PASS_pos(m), vv), lead);
    }
  } else {
    f = std::fmin((1.0f - q) * d * 0.25f, (1.0f - q) * 240.0f);
  }
  const float gap = PASS_planar(target, lead);
  // The step stops at the lead point instead of passing it, and a gap of 0 is skipped because it
  // has no heading.
  if (gap > 0.0f) {
    const float step = std::fmin(f, gap);
    Animation::PointAtDistance(target, step, PASS_headingTo(target, lead), target);
  }
  target[1] = 0.0f;
}

}  // namespace

int PASS_computeCross(const MatchPlayer* player, float heading, float power, float* target, int* flag, int variant) {
  const float maxD = KeyFeet("MAX_USER_CROSS_DIST"), minD = KeyFeet("MIN_USER_CROSS_DIST");
  float maxH = KeyFeet("MAX_USER_CROSS_HEIGHT"), minH = KeyFeet("MIN_USER_CROSS_HEIGHT");
  const float* pos = PASS_pos(player);
  float ball[3];
  PASS_getKickStart(ball);
  const float line = PASS_attackedGoalLine(player->team);
  float z = line - (line > 0.0f ? 576.0f : -576.0f);
  if (variant == 1) {
    MatchPlayer* who;
    int32_t tick;
    float touch[3];
    // Taking the depth of the touch makes this variant's base aim run straight across the pitch.
    z = CONTACT_getPendingTouch(&who, &tick, touch) ? touch[2] : pos[2];
  }
  const float aim[3] = {0.0f, 0.0f, z};
  const float h = PASS_blendHeading(PASS_headingTo(pos, aim), heading,
                                    SettingsStore::Instance()->GetFloat("CROSS_ANGLE_SCALE"));
  const float d = minD + (maxD - minD) * power;
  Animation::PointAtDistance(pos, d, h, target);
  target[1] = 0.0f;
  // The draw is made just for a target beyond the goal line; 80 or more lets the ball go out, less
  // puts the target back 96 inside.
  if (std::fabs(target[2]) > FIELD_pitch.halfLength && SIMRAND_range(0, 100) < 80)
    target[2] = (FIELD_pitch.halfLength - 96.0f) * (target[2] > 0.0f ? 1.0f : -1.0f);
  const float q = PASS_getCrossQuality(player);
  MatchPlayer* m = PASS_findCrossMeeter(player, target);
  if (m) DriftToMeeter(player, m, q, d, target);
  // Better quality makes the low cross likelier; variant 1 uses half this number for its driven
  // ball.
  const int j = q > 0.75f ? 60 : q > 0.4f ? 45 : 30;
  const int r = static_cast<int>(SIMRAND_range(0, 100));
  float height;
  if (variant == 1) {
    const bool driven = r < j / 2;
    // This replaces the drifted target with a fixed distance from the ball; the meeter found above
    // still matters for the run orders.
    Animation::PointAtDistance(ball, driven ? 1200.0f : 1440.0f, h, target);
    target[1] = 0.0f;
    height = driven ? 56.0f : 96.0f;
  } else {
    float extra = 32.0f;
    if (r < j)
      minH *= 0.6f, maxH *= 0.6f, extra = 16.0f;
    else
      maxH *= 0.8f;
    // The target is pushed slightly past its point along the ball's path, less for the low cross.
    Animation::PointAtDistance(target, extra, PASS_headingTo(ball, target), target);
    target[1] = 0.0f;
    height = minH + (maxH - minH) * power;
  }
  float from[3] = {ball[0], 0.0f, ball[2]};
  const int launch = BALL_solveKickSpeed(from, target, height);
  *flag = 1;
  // The orders come last because they need the final target. A top crosser sends his meeting
  // teammate there; when an opponent would meet the ball, a crosser of grade 2 or more sends the
  // teammate whose cell that opponent stands in.
  if (m && m->team == player->team && TopCrosser(player)) {
    PLAYER_orderRunTo(m, target);
  } else if (m && m->team != player->team && PLAYER_getAttributeGrade(player, kAttrCrossing) >= 2) {
    if (MatchPlayer* marker = VORONOI_findOwner(Vec(PASS_pos(m)), player->team->side)) PLAYER_orderRunTo(marker, target);
  }
  return launch;
}

// ---- CPU and goalkeeper routines ---------------------------------------------------

float PASS_getHeadingOpenness(const MatchPlayer* player, float heading) {
  const float* pos = PASS_pos(player);
  float b = 1.0f;
  const MatchTeam* opp = player->team->opponent;
  for (int i = 0; opp && i < opp->playerCount && i < TEAM_PLAYERS; ++i) {
    if (!opp->players[i]) continue;
    const float* o = PASS_pos(opp->players[i]);
    if (AI_approxDistance(o[0] - pos[0], o[2] - pos[2]) >= 400.0f) continue;
    // An opponent within 400 straight along the heading takes off the full 1, and one an eighth of
    // a turn aside about 0.71. One behind has a negative cosine and adds openness back, which is
    // why the clamp waits until after the loop.
    b -= MATH_cosrev(PASS_turnBetween(PASS_headingTo(pos, o), heading));
  }
  return std::fmin(std::fmax(b, 0.0f), 1.0f);
}

int PASS_getClampedTravelTicks(const MatchPlayer* player, const float* point, float speed) {
  const float d = PASS_planar(PASS_pos(player), point);
  // Longer passes get a faster band, and a distance of exactly 1000 still belongs to the shortest.
  // At 1200 the band is 20 to 30, so a speed of 12 is looked up as 20.
  const float lo = d > 1800.0f ? 25.0f : d > 1000.0f ? 20.0f : 15.0f;
  const float hi = d > 1800.0f ? 40.0f : d > 1000.0f ? 30.0f : 25.0f;
  return BALL_lookupTravelTicks(d, std::fmin(std::fmax(speed, lo), hi));
}
