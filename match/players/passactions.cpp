/*
 * Turns a human player's button press into the start of a pass, lob, cross or clearance. An action
 * passes its timing gates, reads the aim heading, settles on a teammate or a bare point along the
 * aim, and hands target and launch value to one of the PLAYER_start calls. The smart, through and
 * lob through passes ask the receiver scorers for a teammate and fall back to a point on the aim
 * line when none comes back. Where a solver reports a spoiled pass, that flag is set after the
 * start call. Power shapes the power pass, the power lob, the plain lob and the crosses.
 */
#include "match/players/passactions.h"

#include <cmath>

#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/core/stats.h"
#include "match/core/teamquery.h"
#include "match/players/clearance.h"
#include "match/players/controller.h"
#include "match/players/leadpass.h"
#include "match/players/passaction.h"
#include "match/players/passmath.h"
#include "match/players/passreceiver.h"
#include "match/players/playerquery.h"
#include "match/players/receivequery.h"
#include "match/players/sniper.h"
#include "match/players/sniperkick.h"
#include "match/core/cpusupport.h"
#include "match/players/powerup.h"
#include "match/players/goaliestate.h"
#include "match/players/lookat.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/pressure.h"
#include "match/players/ballcontact.h"
#include "match/players/firstrequest.h"

namespace {

// Long balls feeds the power lob's curl and the power cap of the other lobs and crosses; crossing
// only scales the curl of a ball played from the far zone into the box.
constexpr int kAttrCrossing = 6, kAttrLongBalls = 9;
constexpr int kPowerPassDelay = 20;  // ticks the next action waits after a power pass

// The stamp's own tick already counts as ready: stamped 520, the player may act at 520 but not at
// 519.
bool Ready(const MatchPlayer* p) { return AI_getCurrentTick() >= p->actionTickStamp; }
float Power(const MatchPlayer* p) { return POWERUP_getLevel(p->team->side); }
// Sniper mode hands the press of anyone but the offered runner himself to
// the sniper kicks, which play the ball to that runner.
bool SniperTakesIt(const MatchPlayer* p) { return PASS_isSniperMode() && PASS_getSniperCandidate() != p; }

// Matches the lineup index, not the slot in the list, because that is what the choosers return.
// Their -1 for "nobody" finds no match and so ends as null, which callers take as the cue for
// their fallback.
MatchPlayer* Teammate(const MatchPlayer* p, int lineupIndex) {
  for (int k = 0; k < p->team->playerCount && k < TEAM_PLAYERS; ++k)
    if (p->team->players[k] && p->team->players[k]->lineupIndex == lineupIndex) return p->team->players[k];
  return nullptr;
}

using ReceiverChooser = int (*)(int side, int passer, float aim, const PassScoreWeights& weights);
MatchPlayer* ChooseReceiver(MatchPlayer* p, ReceiverChooser choose, const PassScoreWeights& weights, float aim) {
  return Teammate(p, choose(p->team->side, p->lineupIndex, aim, weights));
}

// The curl scaled by the kicker's attribute and one draw of +-30.
float ScaledCurl(const MatchPlayer* p, float curl, int attribute) {
  // The draw is made even for a curl of 0, so skipping it for a straight kick would shift every
  // later draw of the match generator. With attribute 80 and draw 10 the factor is (90 x 0.005 +
  // 0.5) x 1.3 = 1.235, which turns 0.045 into about 0.056.
  const int draw = static_cast<int>(SIMRAND_range(static_cast<uint32_t>(-30), 30u));
  return curl * ((static_cast<float>(PLAYER_getAttribute(p, attribute, false) + draw) * 0.005f + 0.5f) * 1.3f);
}

}  // namespace

float PASS_getAimHeading(const MatchPlayer* p) {
  float heading;
  if (!p->controller) return p->team->attackDir == 1 ? 0.5f : 0.0f;
  if (!CONTROLLER_getHeading(p->controller, &heading)) heading = p->body ? p->body->GetHeading() : 0.0f;
  return heading;
}

float PASS_lobCurl(const MatchPlayer* p, const float* target, int flag) {
  if (!flag) return 0.0f;
  const float facing = p->body ? p->body->GetHeading() : 0.0f;
  // Signed turn from the ball's line to the body's facing. The limits below are 22 and 160
  // degrees: facing 0 with the target at heading 0.25 gives -0.25 and a curl of +0.045, while a
  // difference of 0.05 gives none.
  const float c = Animation::WrapTurn(facing - PASS_headingTo(BALL_state.position, target));
  const float a = std::fabs(c);
  if (a <= 0.06111111f || a >= 0.44444445f) return 0.0f;
  return c < 0.0f ? 0.045f : -0.045f;
}

void ACTION_smartPass(MatchPlayer* p, int) {
  if (!PASS_isPastFirstTimeWindow(p) || !Ready(p)) return;
  const float aim = PASS_getAimHeading(p);
  float target[3];
  if (MatchPlayer* receiver = ChooseReceiver(p, PASS_chooseSmartPassReceiver, PASS_readScoreWeights("SMARTPASS_"), aim)) {
    int32_t ticks;
    bool spoiled = false;
    PASS_computeLeadingPass(p, receiver, target, &ticks, false, &spoiled);
    PLAYER_startPass(p, target, ticks, receiver, 0.0f, 1);
    PLAYER_setPassFlag(p, spoiled ? 1 : 0);
    return;
  }
  // Nobody fits the aim: the ball goes to a point 60 feet ahead of the player with no receiver
  // named, its ticks reckoned from the ball's position at speed 20.
  Animation::PointAtDistance(PASS_pos(p), 960.0f, aim, target);
  target[1] = 0.0f;
  PLAYER_startPass(p, target, BALL_getTravelTicks(BALL_state.position, target, 20.0f), nullptr, 0.0f, 1);
}

void PASS_choosePowerPassTarget(MatchPlayer* p, float aim, float power, float* target, int* ticks) {
  static constexpr float kPowerOffsets[5] = {-0.04f, -0.02f, 0.0f, 0.02f, 0.04f};
  const float maxDist = PASS_keyFeet("MAX_USER_PASS_DIST"), minDist = PASS_keyFeet("MIN_USER_PASS_DIST");
  const float maxTime = PASS_key("MAX_USER_PASS_TIME"), minTime = PASS_key("MIN_USER_PASS_TIME");
  float best = 0.0f;
  bool first = true;
  for (float offset : kPowerOffsets) {
    const float level = power + offset;
    // The minimum is added on top of the scaled maximum. With maximum 1600, minimum 160 and power
    // 0.5 the five distances run from 896 to 1024. A power below 0.04 makes the lowest level
    // negative, so that distance falls short of the minimum.
    const float distance = std::trunc(level * maxDist) + minDist;
    const int t = static_cast<int>(std::trunc(level * maxTime)) + static_cast<int>(std::trunc(minTime));
    for (int k = -5; k <= 5; ++k) {
      float candidate[3];
      Animation::PointAtDistance(PASS_pos(p), distance, Animation::WrapTurn(aim + static_cast<float>(k) / 360.0f),
                                 candidate);
      candidate[1] = 0.0f;
      const MatchPlayer* mate = TEAM_findNearestPlayer(candidate, p->team->side, p->positionIndex, nullptr);
      const float score = PASS_scoreOpenness(PASS_pos(p), candidate, static_cast<float>(t), mate, 1.0f / 24.0f);
      // The first candidate is taken whatever its score, so target and ticks are filled even if
      // all scores are zero or negative.
      if (first || score > best) {
        first = false, best = score;
        target[0] = candidate[0], target[1] = 0.0f, target[2] = candidate[2];
        *ticks = t;
      }
    }
  }
}

void ACTION_powerPass(MatchPlayer* p, int) {
  if (!PASS_isPastFirstTimeWindow(p) || !Ready(p)) return;
  // Stamped before the target is chosen; a second press within the next 20 ticks then fails the
  // Ready test of any action here.
  p->actionTickStamp = AI_getCurrentTick() + kPowerPassDelay;
  float target[3];
  int ticks = 0;
  PASS_choosePowerPassTarget(p, PASS_getAimHeading(p), Power(p), target, &ticks);
  PLAYER_startPassToPoint(p, target, ticks, nullptr);
}

void ACTION_throughPass(MatchPlayer* p, int) {
  // Asked ahead of the window and ready tests, so those two do not hold back a press that goes to
  // the sniper kick.
  if (SniperTakesIt(p)) return PASS_playSniperPass(p);
  if (!PASS_isPastFirstTimeWindow(p) || !Ready(p)) return;
  const float aim = PASS_getAimHeading(p);
  MatchPlayer* receiver = ChooseReceiver(p, PASS_chooseThroughPassReceiver, PASS_readScoreWeights("THROUGHPASS_"), aim);
  float target[3];
  int32_t ticks;
  bool spoiled = false;
  if (receiver && PASS_computeThroughPassTarget(p, receiver, target, &ticks, &spoiled)) {
    PLAYER_startPass(p, target, ticks, receiver, 0.0f, 2);
    PLAYER_setPassFlag(p, spoiled ? 1 : 0);
    return;
  }
  // Reached without a receiver, or when the solver refuses the one found. The distance is then a
  // short 160, unless that receiver stands in the attacking third (more than length / 6 past the
  // centre), where it becomes his distance plus 240.
  float d = 160.0f;
  if (receiver && PASS_pos(receiver)[2] * PASS_attackSign(p->team) > FIELD_pitch.length / 6.0f)
    d = PASS_planar(PASS_pos(receiver), PASS_pos(p)) + 240.0f;
  float from[3];
  BALL_predictPosition(8, true, from);
  // The predicted point stands only while someone owns the ball; a free ball starts from the
  // kick's own start point.
  if (!BALL_state.owner) PASS_getKickStart(from);
  Animation::PointAtDistance(from, d, aim, target);
  target[1] = 0.0f;
  // One tick for each 17 units, rounded down: 160 gives 9, and a receiver 510 away gives 750 and
  // so 44.
  const int32_t launch = static_cast<int32_t>(d * 0.05882353f);
  PLAYER_startPass(p, target, launch, nullptr, static_cast<float>(launch), 2);
}

void ACTION_lobThroughPass(MatchPlayer* p, int) {
  if (!Ready(p)) return;
  const float aim = PASS_getAimHeading(p);
  // Fixed weights in the order angle, distance, open, free, lane, in place of the settings the
  // ground passes read. Aim and distance decide most: together they can bring 1.7 of the possible
  // 2.3.
  static constexpr PassScoreWeights kLobWeights = {1.0f, 0.7f, 0.2f, 0.2f, 0.2f};
  MatchPlayer* mate = ChooseReceiver(p, PASS_chooseThroughPassReceiver, kLobWeights, aim);
  float target[3];
  if (mate) {
    float speed = 0.0f;
    bool spoiled = false;  // the back lob leaves it as set here
    PASS_computeLobTarget(p, mate, aim, target, &speed, &spoiled);
    PLAYER_startKick(p, target, speed, 0.0f, mate, 1, 0);
    PLAYER_setPassFlag(p, spoiled ? 1 : 0);
    return;
  }
  Animation::PointAtDistance(PASS_pos(p), 800.0f, aim, target);
  target[1] = 0.0f;
  const float launch = static_cast<float>(BALL_solveKickSpeed(BALL_state.position, target, 160.0f));
  PLAYER_startKick(p, target, launch, 0.0f, nullptr, 0, 0);
}

void ACTION_powerLob(MatchPlayer* p, int) {
  const float power = Power(p);
  if (SniperTakesIt(p)) {
    PASS_playSniperLob(p);
    return;
  }
  if (!Ready(p)) return;
  const float aim = PASS_getAimHeading(p);
  float target[3];
  int flag = 0;
  const int launch = PLAYER_isInOpponentsBox(p) ? PASS_computeLob(p, aim, power, target, &flag)
                                                : PASS_computePlainLob(p, aim, power, target, &flag);
  // Scaled wherever the lob lands, so this action takes its draw on each kick, unlike the lob and
  // cross below.
  const float curl = ScaledCurl(p, PASS_lobCurl(p, target, flag), kAttrLongBalls);
  PLAYER_startKick(p, target, static_cast<float>(launch), curl, nullptr, 0, 0);
}

void ACTION_lobOrCross(MatchPlayer* p, bool cross, int variant) {
  static constexpr float kPowerCap[4] = {0.85f, 0.9f, 0.95f, 1.0f};
  const int grade = PLAYER_getAttributeGrade(p, kAttrLongBalls);
  // The grade is clamped to 0..3 before it indexes the caps. A power of 0.97 is cut to 0.9 at
  // grade 1 and left alone at grade 3 or above.
  const float power = std::fmin(Power(p), kPowerCap[grade < 0 ? 0 : grade > 3 ? 3 : grade]);
  if (SniperTakesIt(p)) {
    PASS_playSniperLob(p);
    return;
  }
  if (!PASS_isPastFirstTimeWindow(p) || !Ready(p)) return;
  const float aim = PASS_getAimHeading(p);
  float target[3];
  int flag = 0;
  const int launch = cross ? PASS_computeCross(p, aim, power, target, &flag, variant)
                           : PASS_computeLob(p, aim, power, target, &flag);
  float curl = PASS_lobCurl(p, target, flag);
  // Elsewhere the curl stays at its plain 0 or +-0.045 and no curl draw is made.
  if (PASS_isCrossCurlZone(p, target)) curl = ScaledCurl(p, curl, kAttrCrossing);
  PLAYER_startKick(p, target, static_cast<float>(launch), curl, nullptr, 0, 0);
}

void ACTION_cross(MatchPlayer* p, int) { ACTION_lobOrCross(p, true, 0); }
void ACTION_crossAlternate(MatchPlayer* p, int) { ACTION_lobOrCross(p, true, 1); }

void ACTION_clearance(MatchPlayer* p, int) {
  if (!Ready(p) || PASS_isTooEarlyToClear(p)) return;
  float target[3];
  int speed = 0;
  PASS_computeClearance(p, PASS_getAimHeading(p), target, &speed);
  PLAYER_startKick(p, target, static_cast<float>(speed), 0.0f, nullptr, 0, 1);
  STATS_recordPass(p->team->side, p->playerId);
}

void ACTION_lobOrClearance(MatchPlayer* p, int) {
  const float* pos = PASS_pos(p);
  const MathVec3 at{pos[0], pos[1], pos[2]};
  // The area test names no end, so the half test is what limits this to the player's own box. Once
  // this branch is taken, a clearance that its own gates turn away is not replaced by a lob.
  if (!PASS_isInOpponentsHalf(p->team, pos) && FIELD_isInPenaltyArea(at) && !BALL_state.owner &&
      PLAYER_getPressure(p, 2) > 0.1f)
    return ACTION_clearance(p, 0);
  ACTION_lobOrCross(p, false, 0);
}

void ACTION_firstTimeLob(MatchPlayer* p, int) {
  if (p->task == 27) ACTION_lobOrClearance(p, 0);
}
