/*
 * Scores a shot for the action choice, picks a point on the attacked goal line with a power
 * factor, and turns both into a kick. GenerateShots leads through CPU_addShotOption to
 * CPU_scoreShot; once that option is chosen, CarryShot aims and starts the kick.
 * CPU_aimShotAtContact later settles heading and roll afresh, from either a spoiled target or a
 * new aim. Scoring and aiming both read the shared CPU_situation, which must describe the deciding
 * player beforehand. Random draws advance the match generator, so the order of calls is part of
 * the result.
 */
#include "match/core/cpushot.h"

#include <algorithm>
#include <cmath>

#include "anim/body.h"
#include "match/core/cpupass_internal.h"
#include "match/core/matchstats.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/core/teamquery.h"
#include "match/core/teamtactics.h"
#include "match/players/difficulty.h"
#include "match/players/playerquery.h"
#include "match/players/shot.h"
#include "match/players/firstshot.h"
#include "match/players/ballcontact.h"
#include "match/players/stumble.h"

using namespace cpupass;

namespace {

enum ShotValue { OV_SHOT_DIST = 1, OV_SHOT_ANGLE = 2, OV_SHOT_NUMDEF = 3 };
enum Attr { LONGBALLS = 9, HEADING = 8, SHOTACCURACY = 15, SHOTPOWER = 16 };

// The bad-shot rise of a side level or ahead by L goals (0..4 and more).
constexpr float kBadShotRise[2][5] = {{0.2f, 0.3f, 0.4f, 0.55f, 0.7f}, {0.3f, 0.4f, 0.55f, 0.7f, 0.85f}};

// Angles are fractions of a full turn, so 1/18 in the tests below is 20 degrees and 1/120 is 3.
float Turn(float a, float b) { return std::fabs(MATH_wrapTurn(a - b)); }
float Sign(float x) { return x < 0.0f ? -1.0f : 1.0f; }
int Draw(int lo, int hi) {
  // A negative bound, such as -half - o in CPU_rollBadShot, goes in wrapped as an unsigned number;
  // the outer cast makes the result signed again.
  return static_cast<int>(SIMRAND_range(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi)));
}
int Attribute(const MatchPlayer* p, int index) { return PLAYER_getAttribute(p, index, false); }
const CpuSituationEntry& Opponent(const MatchPlayer* q) {
  return CPU_situation.opponents[q->lineupIndex >= 0 && q->lineupIndex < 11 ? q->lineupIndex : 0];
}
float PostX() { return FIELD_pitch.halfGoalWidth; }
MatchPlayer* OpposingKeeper(const MatchPlayer* p) { return TEAM_getGoalkeeper(p->team->opponent->side); }
// Planar distance of the opposing keeper from the expected ball; far away
// when the side has none.
float KeeperDistance(const MatchPlayer* p) {
  const MatchPlayer* k = OpposingKeeper(p);
  float b[3];
  BALL_getExpectedPosition(b);
  return k ? PASS_planar(b, Pos(k)) : 3.4028235e38f;
}
int GoalLead(const MatchPlayer* p) {
  const int side = p->team->side;
  return STATS_block.scores[side] - STATS_block.scores[1 - side];
}
float NearestOpponent(const MatchPlayer* p) {
  const MatchPlayer* o = PositionOwner(p);
  return o ? Opponent(o).distance : 3.4028235e38f;
}
// The expected ball, or the player's position when it lies beyond a goal line.
void ShotOrigin(const MatchPlayer* p, float* out) {
  BALL_getExpectedPosition(out);
  if (std::fabs(out[2]) > FIELD_pitch.halfLength)
    for (int i = 0; i < 3; ++i) out[i] = Pos(p)[i];
}

int GenerateShots(MatchPlayer* p, CpuOption* out, int room, float, float, MatchPlayer*) {
  return room > 0 ? CPU_addShotOption(p, out, CPU_isUrgentEvaluation()) : 0;
}

bool CarryShot(MatchPlayer* p, const CpuOption&, bool urgent) {
  float target[3];
  const float power = CPU_aimShot(p, target, urgent);
  CPU_startShot(p, target, power);
  return true;
}

}  // namespace

int CPU_addShotOption(MatchPlayer* p, CpuOption* options, bool urgent) {
  if (!(Depth(p, Pos(p)[2]) > 0.0f)) return 0;
  MatchPlayer* d = CPU_situation.firstDefender;
  // Dropping a defender outside the area sends CPU_scoreShot down its no-defender branch, which
  // zeroes the lane count. His distance still counts there, read from CPU_situation.firstDefender.
  if (d && !InPenaltyArea(p, Pos(d), true)) d = nullptr;
  if (d && !InAttackingThird(p)) return 0;
  const int v = CPU_scoreShot(p, d, CPU_situation.laneCount, urgent);
  CpuOption o{};
  o.kind = CPUOPT_SHOT;
  // The floor of 100 holds even when CPU_scoreShot returns 0 or less: v = -5 with a
  // remainingPercent of 80 still scores 80.
  o.score = std::max(10 * v, 100) * Tactics().remainingPercent / 100;
  options[0] = o;
  return 1;
}

int CPU_scoreShot(MatchPlayer* p, MatchPlayer* defender, int n, bool urgent) {
  const int max = Value(OV_MAX);
  const float g = GoalLine(p);
  float b[3];
  BALL_getExpectedPosition(b);
  const float minusPost[3] = {-PostX(), 0.0f, g}, plusPost[3] = {PostX(), 0.0f, g};
  const float hMinus = PASS_headingTo(b, minusPost), hPlus = PASS_headingTo(b, plusPost);
  // j is the angle the goal mouth fills as seen from the expected ball.
  float j = Turn(hPlus, hMinus);
  const float lane = CPU_situation.firstDefender ? CPU_situation.firstDefenderDistance : 0.0f;
  const int32_t held = AI_getCurrentTick() - BALL_state.possessionChangeTick;
  float c;
  int d;
  if (defender) {
    c = Opponent(defender).distance;
    const float hd = Opponent(defender).heading;
    // The defender splits the mouth and o is the wider part, so j shrinks to the larger gap beside
    // him: in a 30 degree mouth, a defender 10 degrees from one post leaves 20.
    const float o = std::max(Turn(hd, hMinus), Turn(hd, hPlus));
    if (urgent && (lane > 1500.0f || (lane > 1000.0f && c > 500.0f) || c > 800.0f)) return 0;
    if (c > 1500.0f && held < 10) return 0;
    j = std::min(j, o);
    if (CPU_situation.laneClear && c > 1200.0f) return 0;
    d = 0;
  } else {
    d = max / 4;
    c = lane;
    n = 0;
  }
  if (CPU_situation.laneClear) {
    MatchPlayer* owner = PositionOwner(p);
    if (owner && STUMBLE_tryStart(owner, nullptr, false)) {
      if (c < 480.0f) return max;
      if (c < 720.0f) return max / 3;
      if (c < 1056.0f) return max / 6;
    }
  }
  if (j > 1.0f / 18.0f && c < 400.0f) return max;
  const float height = BALL_state.position[1];
  // Each longer distance asks for a wider angle: 15 degrees under 400, 20 under 600, 25 under 800
  // with a low ball. With no first defender at all c is 0, so the first step applies.
  if (j > 1.0f / 24.0f && n == 0) {
    if (c < 400.0f) return d + max;
    if (c < 600.0f && j > 1.0f / 18.0f) return d + max / 3;
    if (c < 800.0f && j > 0.06944445f && height < 48.0f)
      return CPU_episode.longShotMood ? d + max / 3 : d + max / 4;
  }
  if (CPU_episode.longShotMood && n > 0 && !CPU_situation.laneClear && c < 1200.0f && j > 1.0f / 24.0f &&
      height < 48.0f)
    return max / 3;
  // A larger x lowers the angle asked for and stretches the range: w = 150 gives about 1.0, or 1.3
  // under the condition below.
  const int w = Attribute(p, SHOTPOWER) + Attribute(p, SHOTACCURACY) + Attribute(p, LONGBALLS);
  float x = static_cast<float>(w) * 0.0016666667f + 0.75f;
  // The keeper's direction is taken from where the ball will be struck (the
  // situation's reference point, slot 0 being the keeper), not from the
  // player's feet: on a first touch the two lie apart.
  if (!urgent && held > 25 && CPU_situation.opponentCount > 0 &&
      Turn(p->body->GetHeading(), CPU_situation.opponents[0].heading) < 1.0f / 6.0f)
    x = static_cast<float>(w) * 0.0033333334f + 0.8f;
  const int a = std::max(Trunc(static_cast<float>(Tactics().shotAngle) / x), 40);
  const int jj = Trunc(j * 1024.0f);
  // With jj = 64, an angle value of 10 and a = 63, the first term is 64 * 10 * 11 / 64 = 110.
  int v = jj * Value(OV_SHOT_ANGLE) * 11 / (a + 1) + d + max / 4 - n * Value(OV_SHOT_NUMDEF);
  // Distance costs points only against a counted defender; the added 1 keeps the divisor above
  // zero when the tactic's shotDistance is 0.
  if (defender)
    v -= Trunc(c + lane) * Value(OV_SHOT_DIST) * 15 / (Trunc(x * static_cast<float>(Tactics().shotDistance)) + 1);
  // Below 10 degrees the penalty grows as the angle closes: jj = 28 costs max / 29, jj = 0 the
  // whole of max.
  if (j < 1.0f / 36.0f) v -= max / (jj + 1);
  return v;
}

float CPU_aimShot(MatchPlayer* p, float* target, bool urgent) {
  float power = 0.7f;
  target[0] = target[1] = 0.0f;
  // The z must be set before choosing, because CPU_shotDistanceFactor measures the distance to
  // this target.
  target[2] = GoalLine(p);
  CPU_chooseShotTarget(p, target, &power, urgent);
  target[2] = GoalLine(p);
  return power;
}

void CPU_chooseShotTarget(MatchPlayer* p, float* target, float* power, bool urgent) {
  const float w = FIELD_pitch.halfGoalWidth, g = GoalLine(p);
  float b[3];
  BALL_getExpectedPosition(b);
  const float ballHeight = CPU_ballHeight(), height = BALL_state.position[1];
  int s = Attribute(p, SHOTACCURACY);
  if (ballHeight > 112.0f) {
    if (NearestOpponent(p) < 400.0f) {
      *power = 0.8f;
      // s only weighs the side draw below, so heading replaces accuracy there for a contested high
      // ball.
      s = Attribute(p, HEADING);
    } else {
      *power = 0.9f;
    }
  }
  const bool behind = GoalLead(p) < 0;
  MatchPlayer* k = CPU_situation.firstDefender;
  if (k) {
    const float minusPost[3] = {-PostX(), 0.0f, g}, plusPost[3] = {PostX(), 0.0f, g};
    const float hk = PASS_headingTo(b, Pos(k));
    const float aMinus = Turn(hk, PASS_headingTo(b, minusPost)), aPlus = Turn(hk, PASS_headingTo(b, plusPost));
    float e;
    if (aMinus - aPlus > 1.0f / 120.0f) {
      e = -1.0f;
    } else if (aPlus - aMinus > 1.0f / 120.0f) {
      e = 1.0f;
    } else {
      // With the gaps within 3 degrees of each other, a shooter below 90 picks the side the
      // defender stands on half the time, a better one a quarter of the time.
      const uint32_t r = SIMRAND_next();
      const bool keeperSide = s < 90 ? (r & 1u) != 0 : (r & 3u) == 1u;
      e = keeperSide ? Sign(Pos(k)[0]) : -Sign(Pos(k)[0]);
    }
    float f;
    if (ballHeight > 48.0f) {
      f = static_cast<float>(Draw(0, 100)) * 0.0015f + 0.35f;
      if (behind) f -= 0.05f;
    } else {
      f = urgent ? 0.42f : 0.46f;
      if (behind) f -= 0.02f;
      const float across = std::fabs(b[0]), along = std::fabs(g - b[2]);
      if (across > along) f -= static_cast<float>(Draw(0, 100)) * 0.0008f;
      // This case implies the one before, so both cuts add up, to 0.20 at most. Even with every
      // cut taken f stays at about 0.12 or more, so the aim never changes sides.
      if (along < 384.0f && across > 1.5f * along) f -= static_cast<float>(Draw(0, 100)) * 0.0012f;
      if (height > 32.0f && height < 80.0f) f -= static_cast<float>(Draw(0, 100)) * 0.0008f;
    }
    target[0] = f * w * e;
    target[1] = 0.0f;
  }
  if (ballHeight < 112.0f && KeeperDistance(p) > 100.0f) {
    // Raises the aim to half the goal's height and replaces the power instead of scaling it. An
    // approximate distance of 1600 gives 0.96 - 0.05 = 0.91.
    target[1] = FIELD_pitch.goalHeight * 0.5f;
    *power = std::clamp(CPU_shotDistanceFactor(p, target) - 0.05f, 0.8f, 1.0f);
  }
  if (!k) {
    // With no first defender the aim stays within 10 to 25 percent of the half-width. It is dead
    // centre for a central shooter, unless a keeper between the posts stands wider than he does;
    // then it goes to the other side.
    const float m = static_cast<float>(Draw(0, 100)) * 0.0015f + 0.1f;
    float e = 0.0f;
    if (std::fabs(Pos(p)[0]) > m * w) e = Sign(Pos(p)[0]);
    if (const MatchPlayer* keeper = OpposingKeeper(p);
        keeper && std::fabs(Pos(keeper)[0]) < PostX() && std::fabs(Pos(p)[0]) < std::fabs(Pos(keeper)[0]))
      e = -Sign(Pos(keeper)[0]);
    target[0] = m * w * e;
    *power = std::max(*power - 0.2f, 0.3f);
  }
  // A ball above 48 keeps only 0.4 to 0.6 of the power, so 0.8 becomes 0.32 to 0.48.
  if (height > 48.0f) *power *= static_cast<float>(Draw(0, 200)) * 0.001f + 0.4f;
}

float CPU_badShotChance(MatchPlayer* p, int a, bool urgent) {
  const int side = p->team->side;
  const int lead = GoalLead(p);
  const float played = TEAM_getFractionPlayed();
  float d = static_cast<float>(a);
  // Leaving here when behind also keeps the table index below from going negative.
  if (lead < 0 || (played >= 0.9f && played <= 1.05f)) return d;
  const float f = kBadShotRise[urgent ? 1 : 0][std::min(lead, 4)];
  const float ratio = std::clamp(TEAM_getStrengthRatio(side, 1 - side), 0.5f, 2.0f);
  // For a = 20 at a level score, not urgent: 20 + 80 * 0.2 = 36, and a strength ratio of 2 halves
  // it to 18.
  d = std::clamp((d + static_cast<float>(100 - a) * f) / ratio, 10.0f, 90.0f);
  const int shots = STATS_block.teams[side].shotAttempts;
  // These late rises come after the clamp and can pass 90: 18 becomes 59 here, 90 becomes 95.
  if (lead == 0 && shots == 0 && played < 0.33f) return d + (100.0f - d) * 0.5f;
  if (lead == 1 && shots <= 2 && played < 0.4f) return d + (100.0f - d) * 0.6f;
  if (lead == 2 && shots <= 4 && played < 0.6f) return d + (100.0f - d) * 0.7f;
  return d;
}

bool CPU_rollBadShot(MatchPlayer* p, int a, float* target, float* power, bool urgent) {
  const bool defender = CPU_situation.firstDefender != nullptr;
  if (CPU_situation.laneClear && !defender) return false;
  const float d = CPU_badShotChance(p, a, urgent);
  // Without a first defender the chance is halved.
  const float chance = defender ? d : d / 2.0f;
  if (!(static_cast<float>(Draw(0, 100)) < chance)) return false;
  const int o = Draw(0, 100);
  const float post = PostX(), w = FIELD_pitch.halfGoalWidth;
  target[2] = GoalLine(p);
  const MatchPlayer* keeper = OpposingKeeper(p);
  if (KeeperDistance(p) < 600.0f) {
    target[1] = 0.0f;
    if (o < 15) {
      target[0] = post + static_cast<float>(3 * o + 15);
      *power = 0.6f;
    } else if (o < 30) {
      // o from 15 to 29 lands 15 to 57 outside this post, mirroring the case above.
      target[0] = -post - static_cast<float>(3 * o - 45) - 15.0f;
      *power = 0.6f;
    } else {
      target[0] = keeper ? Pos(keeper)[0] : 0.0f;
      *power = 0.8f;
    }
  } else {
    target[1] = FIELD_pitch.goalHeight;
    if (o < 15) {
      target[0] = post + static_cast<float>(3 * o + 15);
      *power = 0.9f;
    } else if (o < 30) {
      target[0] = -post - static_cast<float>(3 * o - 120) - 15.0f;
      *power = 0.9f;
    } else {
      const int half = Trunc(w / 2.0f);
      target[0] = static_cast<float>(static_cast<int32_t>(Draw(-half - o, o + half)));
      *power = 1.2f;
    }
  }
  return true;
}

float CPU_shotDistanceFactor(MatchPlayer*, const float* target) {
  float b[3];
  BALL_getExpectedPosition(b);
  // Gives 0.91 at a distance of 600 and reaches 1 at 2400; at distance 0 it is still 0.88.
  return std::clamp((ApproxDistance(b, target) - 600.0f) * 0.00005f + 0.91f, 0.0f, 1.0f);
}

float CPU_keeperPowerFactor(MatchPlayer* p) {
  if (p->controller) return 1.0f;
  const float goal[3] = {0.0f, 0.0f, GoalLine(p)};
  if (PASS_planar(Pos(p), goal) > 864.0f) return 1.0f;
  const float k = KeeperDistance(p);
  if (k > 800.0f) return 1.0f;
  const int r = Draw(0, 100);
  if (k < 400.0f && r < 50) return 0.4f;
  if (k < 240.0f) return 0.3f;
  // Reached only from 400 to 800, or from 240 to 400 with r of at least 50, where this test cannot
  // pass.
  if (r < 20) return 0.5f;
  return 1.0f;
}

float CPU_shotSpeed(MatchPlayer* p, float power, const float* reference) {
  float low, high;
  SHOT_getWindow(&low, &high);
  // The keeper factor applies before the mapping, so 0.7 lands mid-window but 0.7 * 0.4 = 0.28
  // falls below its low end.
  const float roll = low + (high - low) * (CPU_keeperPowerFactor(p) * power - 0.4f) * 1.6666666f;
  if (!reference) return roll;
  const float lo = *reference * 0.8f, hi = *reference * 1.2f;
  // Ordering the bounds keeps std::clamp valid for a negative reference, where 0.8 times it is the
  // larger one.
  return std::clamp(roll, std::min(lo, hi), std::max(lo, hi));
}

void CPU_kickShot(MatchPlayer* p, float heading, float power) {
  SHIELD_startKickFromShield(p, heading, power, 0, 0);
  PLAYER_setPendingKickPower(p, CPU_shotSpeed(p, power, nullptr));
}

void CPU_startShot(MatchPlayer* p, float* target, float power) {
  if (target[1] < 0.0f) target[1] = 1.0f;
  float from[3];
  ShotOrigin(p, from);
  CPU_kickShot(p, PASS_headingTo(from, target), power);
}

float CPU_aimShotAtContact(MatchPlayer* p, float heading, float* roll, float* goalLineX) {
  if (!p || !p->body || !p->team || std::fabs(Pos(p)[2]) > FIELD_pitch.halfLength) return heading;
  float target[3] = {0.0f, 0.0f, GoalLine(p)};
  float power = 0.7f;
  // A failed roll leaves the target at the goal's centre with z set, the state
  // CPU_chooseShotTarget starts from.
  if (!CPU_rollBadShot(p, DIFFICULTY_getValue(3, p->team->side), target, &power, false))
    CPU_chooseShotTarget(p, target, &power, false);
  *roll = CPU_shotSpeed(p, power, roll);
  target[2] = GoalLine(p);
  const float mirror[3] = {-target[0], target[1], target[2]};
  const float h1 = PASS_headingTo(BALL_state.position, target), h2 = PASS_headingTo(BALL_state.position, mirror);
  // The mirrored target wins only if it is nearer the strike heading and the chosen one is over 30
  // degrees away: turns of 40 and 20 switch sides, 25 and 10 do not.
  if (Turn(h2, heading) < Turn(h1, heading) && Turn(h1, heading) > 1.0f / 12.0f) {
    *goalLineX = -target[0];
    return h2;
  }
  *goalLineX = target[0];
  return h1;
}

bool CPU_tryShotInTheAir(MatchPlayer* p, bool urgent) {
  float target[3];
  // Aiming comes first because the range test needs the chosen target; draws it makes stay used
  // even when the result is false.
  const float power = CPU_aimShot(p, target, urgent);
  if (PASS_planar(Pos(p), target) > 864.0f) return false;
  CPU_startShot(p, target, power);
  return true;
}

void CPU_installShotGenerators() {
  CpuGenerators& g = CPU_generators();
  // The generator slot is indexed by option family, the carry-out slot by option kind.
  g.generate[CPUGEN_SHOTS] = GenerateShots;
  g.carryOut[CPUOPT_SHOT] = CarryShot;
}
