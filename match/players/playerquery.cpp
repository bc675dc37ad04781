/*
 * Turns the records of one player into answers and small commands: attributes become grades,
 * grades become sprint speeds and settings, and the body's speed and heading become run times. The
 * positioning part measures him and his target against an offside line taken from the defenders or
 * the ball, and scales his walk by where ball and target lie. The queries read live state on each
 * call. The commands write the body's target or top speed, the scheduled callback or the
 * controller. The grade thresholds must be filled before a grade means anything.
 */
#include "match/players/playerquery.h"

#include <cmath>
#include <cstdio>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/runupplay.h"
#include "match/core/aiaccess.h"
#include "match/core/aiframe.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/matchapi.h"
#include "match/core/ballstate.h"
#include "match/core/teamquery.h"
#include "match/core/voronoi_query.h"
#include "match/players/controlaction.h"
#include "match/players/controller.h"
#include "match/players/intercept.h"
#include "platform/math.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"

// Zero until the bound settings fill it. At zero each value clears the top threshold, so a grade
// asked for too early comes out as 3.
AttributeThresholds PLAYER_thresholds;

namespace {

constexpr float kRunAcceleration = 0.4f;
constexpr float kThird = 0.33333334f;
constexpr float kInjuredSprint = 7.5f;
constexpr float kStickReach = 240.0f;
constexpr float kHumanWalk = 7.0f;
// 1/350 and, on the next line, 1/275: the share of speed lost for each unit in
// PLAYER_scalePositioningSpeed. 175 units cost half the speed at the first rate and about 0.64 of
// it at the second.
constexpr float kPositioningRate = 0.0028571428f;
constexpr float kPositioningRateBehind = 0.0036363637f;

const float* Ball() { return BALL_getState().position; }
const float* Pos(const MatchPlayer* p) { return p->body->GetPosition(); }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Planar(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dz * dz);
}
// A team's own goal line is the pitch's goal line at its own flag: a team
// attacking -z (flag 1) defends +z.
bool InOwnHalf(const MatchTeam* team, float z) { return (z >= 0.0f) == (team->attackDir == 1); }
// The opponents' last outfield defender, kept by the team step.
const MatchPlayer* LastDefender(const MatchPlayer* p) {
  return p->team && p->team->opponent ? p->team->opponent->deepestPlayer : nullptr;
}
// The point whose z the positioning reads for where play is going: the
// ball's event point once the prediction lands; the ball until then.
const float* EventPoint() { return Ball(); }

}  // namespace

// ---- attributes ------------------------------------------------------------

int PLAYER_getAttribute(const MatchPlayer* player, int index, bool raw) {
  const MatchSetupPlayer* entry = PLAYER_getSetupEntry(player);
  int v = entry ? entry->GetAttribute(index) : 0;
  if (raw) return v;
  // The penalties add up before the clamp: ball control 70 at energy 0.2 while injured is 70 - 50
  // - 50 = -30, returned as 0.
  if (index == ATTR_ACCELERATION || index == ATTR_BALL_CONTROL) {
    if (player->energy < 0.25f)
      v -= 50;
    else if (player->energy < 0.5f)
      v -= 25;
  }
  if (index != 3 && index != 22 && player->injured) v -= 50;
  return v < 0 ? 0 : (v > 100 ? 100 : v);
}

int PLAYER_getAttributeGrade(const MatchPlayer* player, int index) {
  // The value is not the raw one, so fatigue and injury can lower the grade. The thresholds are
  // tried from the top and must be ordered ex >= good >= avg: with 80, 60 and 40, a value of 60 is
  // grade 2.
  const int v = PLAYER_getAttribute(player, index, false);
  if (v >= PLAYER_thresholds.ex) return 3;
  if (v >= PLAYER_thresholds.good) return 2;
  if (v >= PLAYER_thresholds.avg) return 1;
  return 0;
}

float PLAYER_getAttributeFactor(const MatchPlayer* player, int index) {
  return static_cast<float>(PLAYER_getAttributeGrade(player, index)) * kThird;
}

float PLAYER_getAttributeFraction(const MatchPlayer* player, int index) {
  return static_cast<float>(PLAYER_getAttribute(player, index, false)) * 0.01f;
}

float PLAYER_getGradedTuning(const char* name, int grade) {
  static const char* const kGrades[4] = {"POOR", "AVG", "GOOD", "EX"};
  char key[256];
  // The mask keeps the index inside the four names, so grade 4 reads as 0.
  std::snprintf(key, sizeof key, "%s_%s", name, kGrades[grade & 3]);
  return SettingsStore::Instance()->GetFloat(key);
}

int PLAYER_getCommentaryId(const MatchPlayer* player) {
  const MatchSetupPlayer* entry = PLAYER_getSetupEntry(player);
  return entry ? entry->assetId : 0;
}

MatchPlayer* TEAM_findPlayerById(int team, int32_t playerId) {
  for (MatchPlayer* p : AI_teams[team].players)
    if (p && p->playerId == playerId) return p;
  return nullptr;
}

bool PLAYER_isLeftFooted(const MatchPlayer* player) {
  if (!player || !player->team) return false;
  const int side = player->team->side & 1;
  const MatchSetupPlayer* slot = MatchSetup::Instance()->teams[side].FindPlayerSlotOrNull(player->playerId);
  return slot && slot->preferredFoot1 != 0;
}

bool PLAYER_isGoalkeeper(const MatchPlayer* player) { return player && player->positionIndex == 0; }

int PLAYER_getSide(const MatchPlayer* player) { return player && player->team ? player->team->side : -1; }

float PLAYER_remainingAnimationTime(const MatchPlayer* player) {
  const Animation::AnimationController* c = player && player->body ? player->body->GetCurrent() : nullptr;
  if (!c) return -1.0f;
  const float left = c->GetTimeRemaining();
  // An endless animation becomes -1 here, while PLAYER_playedTimeLeft gives a large number for it,
  // so the two results cannot be swapped.
  return left >= Animation::ANIMCTRL_NEVER_ENDS ? -1.0f : left;
}

float PLAYER_playedTimeLeft(const MatchPlayer* player) {
  constexpr float kUnbounded = 1.0e9f;
  const PlayerBody* body = player ? player->body : nullptr;
  const Animation::AnimationController* c = body ? body->GetCurrent() : nullptr;
  if (!c || body->MovesOnItsOwn()) return 0.0f;
  if (Animation::AsRunUp(c)) return Animation::RunUpTimeLeft(c);
  const float left = c->GetTimeRemaining();
  return left >= kUnbounded ? kUnbounded : left;
}

MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer* player) {
  if (!player || !player->team) return nullptr;
  MatchPlayer* aimed = CONTROL_getAimedTeammate(player->team->side);
  return aimed != player && aimed && aimed->team == player->team ? aimed : nullptr;
}

// ---- speeds and runs -------------------------------------------------------

float PLAYER_getFatigueSpeedPenalty(const MatchPlayer* player) {
  // Rises in a straight line from 0 at energy 0.75 to 1 unit a tick at energy 0: 0.45 gives 0.3 x
  // 1.3333 = 0.4.
  return player->energy < 0.75f ? (0.75f - player->energy) * 1.3333334f : 0.0f;
}

float PLAYER_getSprintSpeed(const MatchPlayer* player) {
  if (player->injured) return kInjuredSprint;
  const float byGrade[4] = {AI_tuning.sprintSpeedPoor, AI_tuning.sprintSpeedAvg, AI_tuning.sprintSpeedGood,
                            AI_tuning.sprintSpeedEx};
  return byGrade[PLAYER_getAttributeGrade(player, ATTR_PACE)] - PLAYER_getFatigueSpeedPenalty(player);
}

// The body holds a copy, which goes stale when energy, injury or pace grade changes; call this
// again after such a change.
void PLAYER_refreshMaxSpeed(MatchPlayer* player) { player->body->topSpeed = PLAYER_getSprintSpeed(player); }

void PLAYER_moveTo(MatchPlayer* player, const float* point) { player->body->SetTargetPosition(point, 1); }

bool PLAYER_predictRun(const MatchPlayer* player, float time, float targetSpeed, float* distance,
                       float* speed) {
  const float s = player->body->speed, v = targetSpeed;
  // The sign follows the direction of the change, so T is not negative when he has to slow down.
  // The result is then also true while he brakes.
  const float a = v < s ? -kRunAcceleration : kRunAcceleration;
  const float T = (v - s) / a;
  float d, u;
  bool accelerating;
  if (time < T) {
    // From speed 2 to 6, T is 10 ticks. After 5 ticks he has covered 5 x (2 + 1) = 15 and runs at
    // 4. After 20 he has covered 10 x 4 = 40 while speeding up and 6 x 10 = 60 at full speed, 100
    // in all.
    d = time * (s + a * time / 2.0f);
    u = s + a * time;
    accelerating = true;
  } else {
    d = T * (s + a * T / 2.0f) + v * (time - T);
    u = v;
    accelerating = false;
  }
  if (distance) *distance = d;
  if (speed) *speed = u;
  return accelerating;
}

// The one running model of the interception estimates.
float PLAYER_timeToCover(float s, float d, float v) { return PLAYER_ticksToCover(s, d, v); }

float PLAYER_timeToTurnAndRun(float distance, float heading1, float heading2, float s, float v) {
  // Takes the short way round: 0.9 - 0.1 = 0.8 of a turn becomes -0.2, so at most half a turn is
  // charged.
  float diff = std::fmod(heading1 - heading2, 1.0f);
  if (diff >= 0.5f)
    diff -= 1.0f;
  else if (diff < -0.5f)
    diff += 1.0f;
  const float rate = s > BODY_TURN_SPEED ? BODY_TURN_FAST : BODY_TURN_SLOW;
  const float turn = std::fabs(diff) / rate;
  if (distance < 0.0f) distance = 0.0f;
  const float a = v < s ? -kRunAcceleration : kRunAcceleration;
  // He gains speed while turning. From rest toward 6, full speed takes 15 ticks, so a turn of 5
  // ticks ends at speed 2 and the run starts from there. The whole distance is still counted after
  // the turn.
  const float after = (v - s) / a > turn ? s + a * turn : v;
  return turn + PLAYER_timeToCover(after, distance, v);
}

// ---- heading and distance --------------------------------------------------

float PLAYER_getHeadingTo(const MatchPlayer* player, const float* point) {
  const float dx = point[0] - Pos(player)[0], dz = point[2] - Pos(player)[2];
  if (dx == 0.0f && dz == 0.0f) return 0.0f;
  return MATH_atan2rev(dx, dz);
}

float PLAYER_getHeadingToBall(const MatchPlayer* player) { return PLAYER_getHeadingTo(player, Ball()); }

float PLAYER_getHeadingToPlayer(const MatchPlayer* player, const MatchPlayer* other) {
  return PLAYER_getHeadingTo(player, Pos(other));
}

float PLAYER_getDistanceToBall(const MatchPlayer* player) { return Planar(Pos(player), Ball()); }

// ---- control ---------------------------------------------------------------

void PLAYER_getStickTargetPoint(const MatchPlayer* player, float* out) {
  const float* p = Pos(player);
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
  float heading;
  if (CONTROLLER_getStickHeading(player->controller, &heading))
    Animation::PointAtDistance(p, kStickReach, heading, out);
  MathVec3 point = {out[0], out[1], out[2]};
  FIELD_clampToPitch(&point);
  out[0] = point.x;
  out[2] = point.z;
}

void PLAYER_rumbleController(const MatchPlayer* player, int strength, float heading, int duration) {
  if (player->controller)
    CONTROLLER_rumble(player->controller, strength, heading - player->body->GetHeading(), duration);
}

void PLAYER_setActionTimeout(MatchPlayer* player, void (*callback)(MatchPlayer*), int ticks) {
  player->scheduledCallback = callback;
  player->dueTick = AI_clock.matchTick + ticks;
}

// ---- positioning -----------------------------------------------------------

float PLAYER_getOffsideMargin(const MatchPlayer* player) {
  constexpr float kOnside = -1600.0f;
  const MatchTeam* team = player->team;
  // LastDefender only tells whether there is one; the line itself comes from the second-last
  // defender below.
  if (InOwnHalf(team, Pos(player)[2]) || !team->opponent || !LastDefender(player)) return kOnside;
  const MatchTeam* opp = team->opponent;
  const MatchPlayer* second =
      TEAM_findSecondLastDefender(FIELD_pitch.goalLines[opp->attackDir], opp->side, 255);
  if (!second) return kOnside;
  float line = Pos(second)[2];
  const float ballZ = Ball()[2];
  // A held ball nearer the opponents' goal than that defender becomes the line. For a team
  // attacking -z, a defender at -900 and a ball at -1000 give -1000; a loose ball leaves it at
  // -900.
  if (BALL_getOwner() && ((line - ballZ >= 0.0f) == (team->attackDir == 1))) line = ballZ;
  const float g = FIELD_pitch.goalLines[team->attackDir];
  // Both distances run from his own goal line, so a positive result puts him beyond the line: with
  // that goal at +1500, the player at -1000 and the line at -900, it is 2500 - 2400 = 100.
  return std::fabs(Pos(player)[2] - g) - std::fabs(line - g);
}

void PLAYER_keepTargetOnside(const MatchPlayer* player, const float* in, float* out) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
  const MatchTeam* team = player->team;
  const MatchPlayer* s = LastDefender(player);
  if (InOwnHalf(team, in[2]) || !s) return;
  const bool flag = team->attackDir == 1;
  // Once the last defender has crossed half-way, the half-way line is the limit, and the target
  // goes 16 units back into the player's own half.
  if (InOwnHalf(team, Pos(s)[2])) {
    out[2] = flag ? 16.0f : -16.0f;
    return;
  }
  if (AI_state.gameState == GAMESTATE_THROWIN) return;
  const float* ball = Ball();
  const float g = FIELD_pitch.goalLines[team->opponent->attackDir];
  // Distances from the opponents' goal line, so a positive A puts the target beyond the last
  // defender and a positive B beyond the ball. B < A means the ball is nearer that goal than the
  // defender. With the defender 300 out, the target 250 and the ball 400, A is 50 and B is 150:
  // the defender counts, and the target goes back to 316.
  const float dT = std::fabs(out[2] - g), dS = std::fabs(Pos(s)[2] - g), dB = std::fabs(ball[2] - g);
  const float A = dS - dT, B = dB - dT;
  const MatchPlayer* owner = BALL_getOwner();
  const bool ownOutfieldOwner = owner && owner->team == team && owner->positionIndex != 0;
  const float back = flag ? 16.0f : -16.0f;
  float candidate = out[2];
  // When an outfield player of his own team has the ball, the defender's line is used even if the
  // ball is past it. A target already 16 or more behind the chosen line is left alone.
  if (B < A && !ownOutfieldOwner) {
    if (B > -16.0f) candidate = ball[2] + back;
  } else if ((AI_state.practiceMode == 0 || (AI_state.practiceMode == 1 && AI_state.practicePlayers >= 7)) &&
             A > -16.0f) {
    candidate = Pos(s)[2] + back;
  }
  // Within 16 of the chosen z he keeps his own, so small shifts of the line do not make him
  // shuffle: at 110 with a candidate of 100 he stays at 110.
  out[2] = std::fabs(Pos(player)[2] - candidate) <= 16.0f ? Pos(player)[2] : candidate;
  // Several targets can end up on the defender's line. When the player found is within 48 of this
  // one, x shifts 96 toward the middle: 300 becomes 204.
  if (B >= A && A > -16.0f) {
    float d;
    if (TEAM_findNearestPlayer(out, team->side, player->positionIndex, &d) && d <= 48.0f)
      out[0] += out[0] > 0.0f ? -96.0f : 96.0f;
  }
  // Runs last because it replaces the z chosen above. Near a free kick the target goes 528 from
  // the ball along z, 48 beyond the 480 that PLAYER_isClearOfRestart asks for.
  if (AI_state.gameState == GAMESTATE_FREEKICK &&
      AI_approxDistance(out[0] - AI_state.restartBall[0], out[2] - AI_state.restartBall[2]) < 576.0f)
    out[2] = out[2] > ball[2] ? ball[2] + 528.0f : ball[2] - 528.0f;
}

bool PLAYER_isClearOfRestart(const MatchPlayer* player) {
  const float d =
      AI_approxDistance(Pos(player)[0] - AI_state.restartBall[0], Pos(player)[2] - AI_state.restartBall[2]);
  // PLAYER_faceRestart starts from the same radii but can widen its ring, so a player may count as
  // clear here while that method still moves him.
  float ring = 480.0f;
  if (AI_state.gameState == GAMESTATE_THROWIN)
    ring = 192.0f;
  else if (AI_state.gameState == GAMESTATE_KICKOFF)
    ring = FIELD_pitch.centreCircleRadius;
  return d >= ring;
}

MatchPlayer* PLAYER_chooseFacingTarget(MatchPlayer* player) {
  const MatchTeam* opp = player->team->opponent;
  MatchPlayer* r = opp ? opp->focusPlayer : nullptr;
  if (BALL_getOwner() == player && opp) {
    // The opponent whose cell holds him; the nearest one when the cells are
    // not readable.
    VoronoiCandidate candidates[TEAM_PLAYERS];
    int count = 0;
    for (int i = 0; i < opp->playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* o = opp->players[i];
      candidates[count++] = {MathVec3{Pos(o)[0], Pos(o)[1], Pos(o)[2]}, o};
    }
    r = VORONOI_findNearestOpponent(MathVec3{Pos(player)[0], Pos(player)[1], Pos(player)[2]},
                                    player->team->side, candidates, count);
  }
  MatchPlayer* k = opp ? opp->goalkeeper : nullptr;
  float d = 16000.0f;
  if (r) {
    d = AI_approxDistance(Pos(r)[0] - Pos(player)[0], Pos(r)[2] - Pos(player)[2]);
    // Measured from the heading he is turning to, not his present one, and folded to 0..0.5 of a
    // turn: 0.9 is as near as 0.1.
    const float angle =
        AI_distanceToNearestInteger(PLAYER_getHeadingToPlayer(player, r) - player->body->GetTargetHeading());
    // A close opponent counts over a wider arc: under 144 units up to 135 degrees to either side,
    // under 384 up to 90. One at 300 units and 0.3 of a turn is passed over.
    if ((d < 144.0f && angle < 0.375f) || (d < 384.0f && angle < 0.25f)) return r;
  }
  // A team's own goal lies at its own flag, so this asks whether he is in the area that goalkeeper
  // defends. An opponent within 144 still comes before the goalkeeper.
  if (k &&
      FIELD_isInPenaltyAreaAtEnd(k->team->attackDir,
                                 MathVec3{Pos(player)[0], Pos(player)[1], Pos(player)[2]}) &&
      (!r || d > 144.0f))
    return k;
  if (MatchPlayer* chosen = PLAYER_getStickTeammate(player)) return chosen;
  return r ? r : player;
}

float PLAYER_getPositioningSpeed(const MatchPlayer* player, float base) {
  const PlayerBody* body = player->body;
  const float* p = Pos(player);
  const float* t = body->targetPosition;
  const float d = Planar(p, t);
  if (player->controller) return kHumanWalk;
  if (PLAYER_getOffsideMargin(player) != 0.0f) return body->topSpeed;
  const bool flag = player->team->attackDir == 1;
  float speed;
  if (player->team->lineState && d > 192.0f &&
      ((EventPoint()[2] + 432.0f * (flag ? 1.0f : -1.0f) - p[2] >= 0.0f) == flag))
    speed = body->topSpeed;
  else
    speed = PLAYER_scalePositioningSpeed(player, base);
  if (player->positionIndex == 0) return body->requestedSpeed;
  const float* ball = Ball();
  float factor = 1.0f;
  const int state = AI_state.gameState;
  if (state >= 1 && state <= 5)
    factor = 0.01f * d + 0.5f;
  else if (state == GAMESTATE_INPLAY)
    factor = std::fabs(ball[2]) < std::fabs(t[2]) && std::fabs(p[2]) > std::fabs(ball[2]) ? 0.005f * d + 0.35f
                                                                                          : 0.03f * d + 0.35f;
  return speed * Clamp(factor, 0.1f, 1.0f);
}

float PLAYER_getArrivalSpeed(const MatchPlayer* player, float speed) {
  return PLAYER_getPositioningSpeed(player, speed);
}

void PLAYER_overrideControllerHeading(MatchPlayer* player, int ticks) {
  if (player->controller) CONTROLLER_lockHeading(player->controller, player->body->GetHeading(), ticks);
}

float PLAYER_scalePositioningSpeed(const MatchPlayer* player, float base) {
  const float* t = player->body->targetPosition;
  const float* ball = Ball();
  const float* R = BALL_getOwner() ? ball : EventPoint();
  // The half is judged by the target, not by where he stands now.
  const bool own = InOwnHalf(player->team, t[2]);
  const int state = AI_state.gameState;
  float f = 1.0f;
  if (state >= 1 && state <= 5) {
    if (own)
      f = 1.0f - (std::fabs(R[2]) - std::fabs(t[2])) * kPositioningRate;
    else
      f = 1.0f - ((std::fabs(ball[2]) - std::fabs(t[2])) + Planar(t, ball)) * 0.5f * kPositioningRate;
  } else if (state == GAMESTATE_INPLAY) {
    // The farther the target is from play, the slower he goes: an own-half target 175 from the
    // ball gives 1 - 175 / 350 = 0.5. In the other half only depth from the half-way line counts;
    // a negative difference pushes f above 1, and the clamp brings it back to the full base speed.
    const float v = own ? Planar(t, R) : std::fabs(R[2]) - std::fabs(t[2]);
    const float k = std::fabs(ball[2]) < std::fabs(t[2]) && std::fabs(Pos(player)[2]) > std::fabs(ball[2])
                        ? kPositioningRateBehind
                        : kPositioningRate;
    f = 1.0f - v * k;
  }
  return base * Clamp(f, 0.1f, 1.0f);
}

MatchPlayer* PLAYER_findNearestOpponentByCell(const MatchPlayer* p) {
  const MatchTeam* opp = p->team ? p->team->opponent : nullptr;
  if (!opp) return nullptr;
  VoronoiCandidate candidates[TEAM_PLAYERS];
  int count = 0;
  for (int i = 0; i < opp->playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* o = opp->players[i];
    // Skipped players leave no gap, so the count can be lower than playerCount, even 0.
    if (!o || !o->body) continue;
    candidates[count++] = {
        MathVec3{o->body->GetPosition()[0], o->body->GetPosition()[1], o->body->GetPosition()[2]}, o};
  }
  const float* at = p->body->GetPosition();
  return VORONOI_findNearestOpponent(MathVec3{at[0], at[1], at[2]}, p->team->side, candidates, count);
}
