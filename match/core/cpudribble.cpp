/*
 * Tries 24 headings around the player on the ball, scores a short step along each, and offers the
 * best as one dribble option. The score joins openness, ground gained and the nearest blocker's
 * sideways movement, then is adjusted for tactics, time on the ball and crowding. It reads the
 * situation table and the episode's draws, so both must be up to date for this player before a
 * generator runs. A chosen dribble ends in one shared steer record, whose heading is also the
 * starting value of the next search. Headings are in turns: 0.25 is a right angle.
 */
#include "match/core/cpudribble.h"

#include <algorithm>
#include <cmath>

#include "anim/body.h"
#include "match/core/cpupass_internal.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/positioning.h"
#include "match/core/matchstate.h"
#include "match/core/teamtactics.h"
#include "match/players/playerquery.h"
#include "match/players/receivequery.h"
#include "match/players/ballcontact.h"
#include "match/players/ballcontact.h"
#include "match/players/stumble.h"
#include "platform/settings.h"

using namespace cpupass;

DribbleSteer CPU_dribbleSteer;

namespace {

enum DribbleValue { OV_DRIBBLE_FORWARD = 6, OV_DRIBBLE = 8, OV_DRIBBLE_MOMENTUM = 10 };
constexpr int kBallControl = 5;
constexpr int kTaskJostle = 37;
constexpr int kHeadings = 24;
constexpr float kTwoPi = 6.28318530718f;

float Sin(float turns) { return std::sin(turns * kTwoPi); }
float Cos(float turns) { return std::cos(turns * kTwoPi); }
float Turn(float a, float b) { return std::fabs(MATH_wrapTurn(a - b)); }
float HeadingOf(float dx, float dz) { return MATH_wrapTurn(MATH_atan2rev(dx, dz)); }
int32_t HeldTicks() { return AI_getCurrentTick() - BALL_state.possessionChangeTick; }

// The openness of heading h: each opponent within R closes the space in
// front of P the more, the nearer he stands and the closer to h he is.
float Openness(const MatchPlayer* p, float h, float r, bool outnumbered, int* count) {
  float s = 0.0f;
  int j = 0;
  const MatchTeam* opp = p->team->opponent;
  const int n = std::min({CPU_situation.opponentCount, opp->playerCount, 11});
  for (int k = 0; k < n; ++k) {
    const CpuSituationEntry& e = CPU_situation.opponents[k];
    if (!(e.distance <= r)) continue;
    const float q = e.distance / r;
    // The weight is 1 at his feet and 0 at distance r. At half of r it is 0.7625, which adds 0 for
    // a heading straight at him, about 0.38 for one square to him and 0.7625 for one directly
    // away.
    float o = std::clamp(1.0f - (1.05f * q * q - 0.04999995f * q), 0.0f, 1.0f);
    if (IsKeeper(opp->players[k])) o *= 2.0f;
    s += (1.0f - Cos(Turn(e.heading, h))) * o * 0.5f;
    ++j;
  }
  *count = j;
  // Nobody in range makes every heading equally open, so the other score terms decide.
  if (j == 0) return 1.0f;
  return outnumbered ? static_cast<float>(j) * s : s;
}

// X beyond the pitch less 300 still counts when it brings the ball back
// toward the centre line or toward the middle.
bool OnPitch(const float* x, const float* e) {
  if (FIELD_isInsideWithMargin(x, 300.0f)) return true;
  if (std::fabs(x[2]) < std::fabs(e[2]) && std::fabs(x[0]) < FIELD_pitch.halfWidth - 300.0f) return true;
  return std::fabs(x[0]) < std::fabs(e[0]) && std::fabs(x[2]) < FIELD_pitch.halfLength - 300.0f;
}

int GenerateDribble(MatchPlayer* p, CpuOption* out, int room, float, float, MatchPlayer*) {
  return room > 0 ? CPU_addDribbleOption(p, out, CPU_isUrgentEvaluation() ? 1 : 0) : 0;
}

int GenerateSprintDribble(MatchPlayer* p, CpuOption* out, int room, float, float, MatchPlayer*) {
  return room > 0 ? CPU_addSprintDribbleOption(p, out, CPU_isUrgentEvaluation() ? 1 : 0) : 0;
}

// A poor dribbler holds his stored heading and takes the option's only on
// every tenth tick. Otherwise the in-stride word (0 controls the ball, 1
// plays it on at speed; any other value keeps the control task's setting)
// goes to the first-time flag and he dribbles on the option's heading.
bool CarryDribble(MatchPlayer* p, const CpuOption& o, bool) {
  if (CPU_episode.badDribble && PLAYER_isInDribbleNode(p)) {
    const bool tenth = AI_getCurrentTick() % 10 == 0;
    CPU_steerDribble(p, tenth ? o.target[0] : PLAYER_getStoredDribbleHeading(p));
    return true;
  }
  // A skill move that reports it acted ends the carry-out; the first-time flag and the steer
  // record are then not touched here.
  if (CPU_carrySkillMove(p, o.target[0], o.target[1])) return true;
  if (o.target[1] == 0.0f || o.target[1] == 1.0f) PLAYER_setFirstTimeFlag(p, static_cast<int>(o.target[1]));
  CPU_steerDribble(p, o.target[0]);
  return true;
}

}  // namespace

void CPU_clearDribbleSteer() { CPU_dribbleSteer = DribbleSteer{}; }
// Speed, velocity and heading stay, so CPU_addDribbleOption still finds the last heading.
void CPU_resetDribbleSteerCount() { CPU_dribbleSteer.steerCount = 0; }

// The heading feeds later choices, so it belongs to the state that must match between runs.
void CPU_hashDribbleSteer(StateHasher& h) {
  const DribbleSteer& d = CPU_dribbleSteer;
  for (float f : {d.speed, d.velocity[0], d.velocity[1], d.heading}) h.Float(f);
  h.Int(d.steerCount);
}

int CPU_steerDribble(MatchPlayer* p, float h) {
  DribbleSteer& d = CPU_dribbleSteer;
  d.speed = 320.0f;
  d.velocity[0] = 320.0f * Sin(h);
  d.velocity[1] = 320.0f * Cos(h);
  d.heading = h;
  ++d.steerCount;
  if (p && p->team) p->team->deflector = nullptr;
  return 0;
}

void CPU_measureDribbleBlocker(const MatchPlayer* p, const MatchPlayer* q, float* cQ, float* vQ) {
  float e[3];
  BALL_getExpectedPosition(e);
  const float dx = Pos(q)[0] - e[0], dz = Pos(q)[2] - e[2];
  float dQ = std::sqrt(dx * dx + dz * dz);
  // The limit is a quarter of a degree, so unless the player faces him almost exactly, the
  // distance is halved and he counts out to 800 instead of 400.
  if (Turn(HeadingOf(dx, dz), p->body->GetHeading()) > 0.00069444446f) dQ *= 0.5f;
  *cQ = dx;
  *vQ = 0.0f;
  if (dQ < 400.0f) {
    *vQ = q->body->GetFacingVector()[0];  // already scaled by his speed
  }
}

int CPU_scoreDribbleHeading(const MatchPlayer* p, const float* x, float h, float w, float c, float d, int urgent,
                            bool outnumbered) {
  float e[3];
  BALL_getExpectedPosition(e);
  const float g = GoalLine(p);
  // Ground gained toward the goal line: with the line at 5000, the ball at 3000 and the step
  // ending at 3105, it is 2000 - 1895 = 105. A step back gives a negative value.
  float forward = std::fabs(g - e[2]) - std::fabs(g - x[2]);
  // Close to either goal line a step back costs only a quarter, so he can turn away from it.
  if (forward < 0.0f && std::fabs(e[2]) > FIELD_pitch.halfLength - 300.0f) forward *= 0.25f;
  const float central = POSITION_LANE(p->positionIndex) == 4 ? 0.0f : (std::fabs(e[0]) - std::fabs(x[0])) * 0.5f;
  const float D = static_cast<float>(Value(OV_DRIBBLE)), F = static_cast<float>(Value(OV_DRIBBLE_FORWARD));
  const float S = static_cast<float>(Tactics().notDribbleSafePercent);
  const int line = POSITION_LINE(p->positionIndex);
  float base, gain;
  // The first case that holds wins, so a clear lane overrides own third, numbers and tactics. Its
  // gain factor 0.072 makes forward ground count 3.6 times as much as in the own third.
  if (CPU_situation.laneClear) {
    base = w * D * 0.9f;
    gain = (forward + central) * S * F * 0.072f;
  } else if (InOwnThird(p) || line == 1) {
    base = w * D;
    gain = forward * S * F * 0.02f;
  } else if (outnumbered) {
    base = w * D * 1.5f;
    gain = forward * S * F * 0.03f;
  } else if (TEAM_getAttackTactic(p->team->side) == 1) {
    base = w * D * (InAttackingThird(p) || line == 3 ? 1.25f : 1.15f);
    gain = (forward + central) * S * F * 0.04f;
  } else {
    base = w * D * 0.8f;
    gain = (forward + central) * S * F * 0.03f;
  }
  int score = Trunc(base) + Trunc(gain);
  // d is how far the blocker shifts sideways in 15 ticks, c his side offset from the ball. The
  // bonus favours going against his movement: with d 60 and c -200, a step to -105 measures 165,
  // one to +105 only 45.
  if (d != 0.0f && (std::fabs(c) < 50.0f || (d < 0.0f) != (c < 0.0f)))
    score += Trunc(w * static_cast<float>(Value(OV_DRIBBLE_MOMENTUM)) * std::fabs(x[0] - e[0] - d));
  // An urgent evaluation ignores how far he must turn; a normal one scales the score by it.
  if (urgent == 0)
    score = Trunc(DRIBBLE_scoreTurnFactor(h - p->body->GetHeading()) * static_cast<float>(score));
  if (IsKeeper(p)) score /= 8;
  return score;
}

int CPU_addDribbleOption(MatchPlayer* p, CpuOption* options, int urgent) {
  int best = -Value(OV_MAX);
  // If every heading below is skipped, this last steered heading is offered with the starting
  // score.
  float bestHeading = CPU_dribbleSteer.heading;
  MatchPlayer* q = PositionOwner(p);
  // Better control means a smaller radius: attribute 80 gives 420, or 620 when urgent.
  const float r = static_cast<float>(100 - PLAYER_getAttribute(p, kBallControl, false) + 400 + (urgent ? 200 : 0));
  const bool bad = CPU_episode.badDribble != 0;
  float cQ = 0.0f, vQ = 0.0f;
  bool avoid = false;
  float hQ = 0.0f;
  if (q) {
    CPU_measureDribbleBlocker(p, q, &cQ, &vQ);
    if (vQ <= 3.0f) vQ = 0.0f;
    if (!bad && STUMBLE_tryStart(q, nullptr, false)) {
      avoid = true;
      hQ = HeadingOf(Pos(q)[0] - Pos(p)[0], Pos(q)[2] - Pos(p)[2]);
    }
  }
  const bool outnumbered = TEAM_isOutnumbered(p);
  float e[3];
  BALL_getExpectedPosition(e);
  const float k = Settings_GetInt("OPTIONS/DIFFICULTY_LEVEL") != 0 ? 0.4f : 0.25f;
  const bool jostled = q && CPU_episode.strongDribble && q->task == kTaskJostle;
  const float toQ = q ? HeadingOf(Pos(q)[0] - Pos(p)[0], Pos(q)[2] - Pos(p)[2]) : 0.0f;
  int j = 0;
  // Only the count is wanted here; it does not depend on the heading and divides the score at the
  // end.
  Openness(p, 0.0f, r, outnumbered, &j);
  for (int i = 0; i < kHeadings; ++i) {
    const float h = MATH_wrapTurn(static_cast<float>(i) / kHeadings);
    if (avoid && Turn(h, hQ) < 0.25f) continue;
    int unused = 0;
    float s = Openness(p, h, r, outnumbered, &unused);
    // A poor dribbler is drawn to openness near k rather than to the most open heading: with k
    // 0.4, s 0.4 becomes 1 and s 1 becomes 0.4.
    if (bad) s = 1.0f - std::fabs(k - s);
    const float x[3] = {e[0] + 105.0f * Sin(h), e[1], e[2] + 105.0f * Cos(h)};
    // This leaves only a wedge of about 60 degrees pointing away from the opponent he is jostling
    // with.
    if (jostled && Turn(h, toQ) < 0.4166667f) continue;
    if (!OnPitch(x, e)) continue;
    const int v = CPU_scoreDribbleHeading(p, x, h, s, cQ, vQ * 15.0f, urgent, outnumbered);
    // On a tie the heading tried first stays.
    if (v > best) {
      best = v;
      bestHeading = h;
    }
  }
  CpuOption o{};
  o.kind = CPUOPT_DRIBBLE;
  o.target[0] = bestHeading;
  o.target[1] = 0.0f;
  int b = best;
  if (!CPU_situation.laneClear) {
    // Even a negative best is lifted to 100 here. A best of 300 becomes 600, and percentages of 90
    // and 50 then give 45 * 600 / 100 = 270.
    b = std::max(2 * b, 100);
    b = Tactics().notSprintDribblePercent * Tactics().dribblePercent / 100 * b / 100;
  }
  if (InAttackingThird(p) && b < 100) b = 100;
  static constexpr int kQuickTicks[4] = {10, 25, 50, 100};
  const int grade = std::clamp(PLAYER_getAttributeGrade(p, kBallControl), 0, 3);
  // Within 1584 of either goal line there is no quick period; elsewhere better control lengthens
  // it.
  const int quick = std::fabs(Pos(p)[2]) > FIELD_pitch.halfLength - 864.0f - 720.0f ? 0 : kQuickTicks[grade];
  if (Settings_GetInt("TEST_DRIBBLE") != 0 || HeldTicks() < quick || urgent == 1) b += 150000;
  // Crowding also divides the 150000 bonus. In the own third with three opponents near, 150270
  // falls to 50090 and then 16696; outnumbered, to 16696 and then 5565. Urgent mode caps the count
  // at 2, so it divides by 8 at most.
  if (j > 0 && !bad) {
    if (urgent) j = std::min(j, 2);
    b = outnumbered ? b / (j * j) : b / j;
    if (j >= 2 && (HeldTicks() > 50 || InOwnThird(p))) b /= j;
  }
  o.score = b;
  options[0] = o;
  return 1;
}

// Two slots share the sprint generator, and one carry-out serves all dribble options, since it is
// chosen by kind.
void CPU_installDribbleGenerators() {
  CpuGenerators& g = CPU_generators();
  g.generate[CPUGEN_DRIBBLE] = GenerateDribble;
  g.generate[CPUGEN_DRIBBLE_MOVES] = GenerateSprintDribble;
  g.generate[CPUGEN_SPRINT_DRIBBLE] = GenerateSprintDribble;
  g.carryOut[CPUOPT_DRIBBLE] = CarryDribble;
}
