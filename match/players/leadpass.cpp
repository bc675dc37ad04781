/*
 * Chooses where a pass should be played so that the receiver meets it, and how many ticks the ball
 * should take. Both solvers work alike: decide whether the pass is spoiled, collect candidate
 * points around the receiver, read the opponents' positions once, evaluate each point and take the
 * best score. Evaluation must come before scoring, since it fills the fields the score weighs.
 * Headings and angles are in turns, so 0.25 is a right angle. The one lasting state is the pass
 * history, whose streak of one-touch passes feeds the spoil decision for human passers.
 */
#include "match/players/leadpass.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/cpusupport.h"
#include "match/players/contactgeom.h"
#include "match/players/intercept.h"
#include "match/players/passmath.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/receivequery.h"

// A ring: newest is the slot last written and count the number of filled slots, which stops
// growing at PASS_HISTORY_SIZE.
PassHistory PASS_history;

namespace {

constexpr int kAttributePassing = 12;
constexpr float kProjectTicks = 8.0f;        // where a runner will be
// In turns: 1/3 is 120 degrees, 1/12 is 30 degrees and the 0.125 of kSkip is 45 degrees.
constexpr float kBackPass = 1.0f / 3.0f;     // off the forward heading: a back pass
constexpr float kSquarePass = 1.0f / 12.0f;  // ... a square pass
constexpr float kBackSkip = 75.0f / 360.0f;  // ring directions left out around the ball line
constexpr float kSkip = 0.125f;
constexpr float kFastRunner = 5.0f;
constexpr float kPitchMargin = 160.0f;
constexpr float kLongPass = 720.0f;
constexpr float kLineStep = 240.0f, kLineLimit = 960.0f;
constexpr float kReachSpeed = 9.0f, kStride = 8.0f;
constexpr int kOneTouchWindow = 300;
constexpr const char* kSmartRings[3] = {"SMARTPASS_LEADING_DIST_LV0", "SMARTPASS_LEADING_DIST_LV1",
                                        "SMARTPASS_LEADING_DIST_LV2"};

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
float Speed(const MatchPlayer* p) { return AI_getPlayerSpeed(p); }
int Now() { return AI_clock.matchTick; }

// Passing held to 0..100 before it scales anything.
float Passing(const MatchPlayer* p) {
  const int v = PLAYER_getAttribute(p, kAttributePassing, false);
  return static_cast<float>(v < 0 ? 0 : v > 100 ? 100 : v);
}

const MatchTeam* OtherTeam(const MatchPlayer* p) {
  const MatchTeam* team = p->team;
  // The fallback needs side to be 0 or 1.
  return team->opponent ? team->opponent : &AI_teams[1 - team->side];
}

// Caps the count because the corridor and position arrays hold TEAM_PLAYERS entries and are
// indexed by the same slot as the player list.
int ListCount(const MatchTeam* team) {
  return team->playerCount < TEAM_PLAYERS ? team->playerCount : TEAM_PLAYERS;
}

// The reserved touch's position when one is pending.
bool PendingTouch(float* out) {
  MatchPlayer* who = nullptr;
  int32_t tick = 0;
  return CONTACT_getPendingTouch(&who, &tick, out);
}

// The reserved touch's position when one is pending, else the ball's.
void BallStart(float* out) {
  if (!PendingTouch(out)) std::memcpy(out, BALL_state.position, 3 * sizeof(float));
}

// The ball 8 ticks ahead when the passer has it or no touch is pending, else
// the pending touch.
void TimingStart(const MatchPlayer* passer, float* out) {
  // PendingTouch fills out itself when it succeeds, so the prediction runs only where out still
  // has no position. Candidates are laid out from BallStart, but their timing starts here.
  if (BALL_state.owner == passer || !PendingTouch(out)) BALL_predictPosition(8, true, out);
}

struct CandidateList {
  LeadCandidate* items;
  int capacity;
  int count;
  // Points beyond the capacity are dropped without notice, so the ones that matter most must be
  // added first. The array comes in uninitialised, hence the reset of the whole entry before the
  // point and type are set.
  void Add(const float* point, int type) {
    if (count >= capacity) return;
    LeadCandidate& c = items[count++];
    c = LeadCandidate{};
    std::memcpy(c.point, point, sizeof c.point);
    c.type = type;
  }
};

bool InsidePitch(const float* p) {
  return std::fabs(p[0]) <= FIELD_pitch.halfWidth - kPitchMargin &&
         std::fabs(p[2]) <= FIELD_pitch.halfLength - kPitchMargin;
}

// The opponents' corridor flags and their positions 8 ticks on, for one pass.
struct Opposition {
  uint8_t corridor[TEAM_PLAYERS] = {};
  float positions[TEAM_PLAYERS][3] = {};
};

void ReadOpposition(const MatchPlayer* passer, const MatchPlayer* receiver, float extra, Opposition* o) {
  const float* from = PASS_pos(passer);
  const float* to = PASS_pos(receiver);
  const float distance = PASS_planar(from, to);
  float far[3];
  // The corridor runs on past the receiver by extra, to cover points laid beyond him. With players
  // 600 apart and extra 240 it is 840 long and reaches 400 to either side.
  Animation::PointAtDistance(from, distance + extra, PASS_headingTo(from, to), far);
  PASS_markCorridorOpponents(passer, from, far, distance * (2.0f / 3.0f), o->corridor);
  PASS_predictTeamPositions(OtherTeam(passer)->side, o->positions, kProjectTicks, false);
}

float SpoiledLane(float lane, bool cpuPasser) { return 1.0f - std::fabs(lane - (cpuPasser ? 0.4f : 0.3f)); }

// A valid candidate's flight is stretched to the receiver's reach, so that the ball does not get
// there before him. An invalid one ignores its reach, and the result is at least 1.
int FlightTicks(const MatchPlayer* passer, const float* from, const LeadCandidate& c, bool spoiled) {
  int ticks = PASS_groundFlightTicks(passer, from, c.point, c.type, spoiled);
  if (c.valid) {
    const int reach = static_cast<int>(std::ceil(c.reachTicks));
    if (ticks < reach) ticks = reach;
  }
  return ticks < 1 ? 1 : ticks;
}

}  // namespace

// ---- pass history and the spoiled pass ----------------------------------------

void PASS_resetHistory() {
  for (PassHistoryEntry& e : PASS_history.entries) e = PassHistoryEntry{-1, 0, 0, 0, 0};
  PASS_history.count = 0;
  // Recording advances before it writes, so starting at the last slot puts the first entry in slot
  // 0.
  PASS_history.newest = PASS_HISTORY_SIZE - 1;
}

void PASS_recordPassHistory(const MatchPlayer* receiver, int32_t value) {
  if (!receiver || !receiver->team) return;
  PassHistory& h = PASS_history;
  h.newest = (h.newest + 1) % PASS_HISTORY_SIZE;
  const bool oneTouch = PLAYER_getReceptionTouches(const_cast<MatchPlayer*>(receiver)) <= 0;
  h.entries[h.newest] = PassHistoryEntry{receiver->lineupIndex, receiver->team->side, Now(), value,
                                         static_cast<uint8_t>(oneTouch)};
  if (h.count < PASS_HISTORY_SIZE) ++h.count;
}

// Counts an unbroken streak, not a total: it walks back from the newest entry and stops at the
// first that is empty, too old, not one-touch or from the other side. Three one-touch passes
// followed by one opposing pass give 0.
int PASS_countRecentOneTouchPasses(int side, int32_t window) {
  const PassHistory& h = PASS_history;
  int n = 0;
  for (int i = 0; i < h.count; ++i) {
    // Adding the size keeps the index from going negative: with newest 0 and i = 1 it lands on the
    // last slot.
    const PassHistoryEntry& e = h.entries[(h.newest - i + PASS_HISTORY_SIZE) % PASS_HISTORY_SIZE];
    if (e.lineupIndex < 0 || Now() - e.tick > window || !e.oneTouch || e.side != side) break;
    ++n;
  }
  return n;
}

void PASS_hashHistory(StateHasher& h) {
  // Goes by slot and field by field, so padding in the entries stays out of the hash. Unused slots
  // are hashed too, which is why a reset must give them fixed values.
  for (const PassHistoryEntry& e : PASS_history.entries) {
    for (int32_t v : {e.lineupIndex, e.side, e.tick, e.value}) h.Int(v);
    h.Word(e.oneTouch);
  }
  h.Int(PASS_history.count);
  h.Int(PASS_history.newest);
}

// Applies its rules in order, the first that fits deciding. A first-time ball after two or more
// one-touch passes is spoiled whatever the passer's skill; short passes and mid-range ones ahead
// of him are not; passing above the ex threshold is not; what remains is a percentage roll.
bool PASS_isHumanPassSpoiled(const MatchPlayer* passer, const MatchPlayer* receiver) {
  if (!passer || !receiver || !passer->team) return false;
  const int side = passer->team->side;
  const bool firstTime = BALL_state.owner == nullptr;
  const int oneTouch = PASS_countRecentOneTouchPasses(side, kOneTouchWindow);
  if (firstTime && oneTouch > 1) return true;
  const float* from = PASS_pos(passer);
  const float d = PASS_planar(from, PASS_pos(receiver));
  const float facing = passer->body ? passer->body->GetHeading() : 0.0f;
  if (d < 960.0f && PASS_turnBetween(facing, PASS_headingTo(from, PASS_pos(receiver))) <= 0.25f) return false;
  if (d < 480.0f) return false;
  const float passing = Passing(passer);
  if (passing > static_cast<float>(PLAYER_thresholds.ex)) return false;
  const bool good = passing > static_cast<float>(PLAYER_thresholds.good);
  int chance = good ? 10 : 20;
  // The higher chances hold for first-time passes from the attacking half. oneTouch is 0 or 1
  // here, since larger values have already returned.
  if (firstTime && from[2] * PASS_attackSign(passer->team) > 0.0f)
    chance = oneTouch == 1 ? (good ? 40 : 60) : (good ? 20 : 40);
  // The roll comes from the tick and the player id instead of a random generator, so asking again
  // in the same tick gives the same roll. Tick 1234 with id 7 gives 41, which is spoiled at a
  // chance of 60 but not at 40. The 64-bit sum cannot overflow.
  const int64_t roll = (static_cast<int64_t>(Now()) + passer->playerId) % 100;
  return (roll < 0 ? roll + 100 : roll) < chance;
}

// ---- reach and timing ---------------------------------------------------------

float PASS_rampScore(float a, float b, float c, float d) {
  const float x = b - a;
  if (x < -c) return 0.0f;
  if (x > d) return 1.0f;
  if (c + d <= 0.0f) return 1.0f;
  return 1.0f - (d - x) / (c + d);
}

// Measures from the position passed in, normally the predicted one, while speed and run heading
// are still the player's current ones.
float PASS_estimateOpponentReach(const MatchPlayer* player, const float* point, float vmax, float, bool usePenalty,
                                 const float* from, float ballTicks) {
  const float d = PASS_planar(from, point);
  // He would need more than 12 units a tick to be there with the ball, so a rough time does
  // instead of the full estimate. At 240 away with the ball due in 15 ticks the answer is about
  // 28, well behind it.
  if (ballTicks < d / 12.0f) return d / 8.5f;
  const float rest = d - 64.0f;  // he reaches the ball from this far
  if (rest < 0.0f) return 0.0f;
  if (rest < 32.0f) return 6.0f;
  const float heading = PASS_headingTo(from, point);
  // Moving and more than 75 degrees off his run, he gets the turning penalty whatever usePenalty
  // says.
  if (Speed(player) > 1.6f && PASS_turnBetween(PASS_targetHeading(player), heading) > kBackSkip)
    return PLAYER_estimateReachTicksByPenalty(player, rest, heading, vmax);
  return usePenalty ? PLAYER_estimateReachTicksByPenalty(player, rest, heading, vmax)
                    : PLAYER_estimateReachTicks(player, rest, heading, vmax);
}

// Credits the runner with a stride: it adds to his starting speed, up to vmax, and forgives part
// of his turn. With a stride of 8 that is 3.2 in speed and 0.16 of a turn, so the braking below
// starts only past 0.285 of a turn.
float PASS_estimateRunnerReach(const MatchPlayer* player, float distance, float heading, float vmax, float stride) {
  float u = Speed(player) + 0.4f * stride;
  if (u > vmax) u = vmax;
  const float turn = PASS_turnBetween(PASS_targetHeading(player), heading) - 0.02f * stride;
  float ticks = 0.0f;
  if (turn > 0.125f) {
    while (u > 1.0f) u -= 0.4f, ticks += 1.0f;
    ticks += 15.0f;
  }
  return ticks + PLAYER_ticksToCover(u, distance, vmax);
}

namespace {
// The launch speed of a pass of the type and the ticks it takes; a back pass
// takes at least the ticks at `floorSpeed`.
int TicksAtSpeed(const float* from, const float* to, int type, float speed, float floorSpeed) {
  int ticks = BALL_getTravelTicks(from, to, speed);
  if (type == 1) {
    const int floor = BALL_getTravelTicks(from, to, floorSpeed);
    if (ticks < floor) ticks = floor;
  }
  return ticks;
}
}  // namespace

int PASS_groundFlightTicks(const MatchPlayer* passer, const float* from, const float* to, int type, bool spoiled) {
  float e = spoiled ? 0.3f : (1.0f - Passing(passer) * 0.01f) * 0.2f;
  if (PLAYER_isPlayingBallFirstTime(const_cast<MatchPlayer*>(passer))) e += 0.5f;
  const float d = PASS_planar(from, to);
  const float speed = type == 4 ? 25.0f - 10.0f * e
                      : d > 960.0f ? 22.5f - 4.5f * e
                      : d > 480.0f ? 20.0f - 4.0f * e
                                   : 15.0f - 5.0f * e;
  return TicksAtSpeed(from, to, type, speed, 20.0f - 5.0f * e);
}

// The slow end of the same bands, where the error raises the speed instead. With passing 50 the
// pass over 600 leaves at 16.4 and one of type 4 at 16. A receiver who cannot beat this time
// cannot use the point.
int PASS_groundFlightTicksSlow(const MatchPlayer* passer, const float* from, const float* to, int type,
                               bool spoiled) {
  const float f = spoiled ? 0.3f : (1.0f - Passing(passer) * 0.01f) * 0.2f;
  const float d = PASS_planar(from, to);
  const float speed = type == 4 ? 10.0f * f + 15.0f
                      : d > 960.0f ? 4.5f * f + 18.0f
                      : d > 480.0f ? 4.0f * f + 16.0f
                                   : 5.0f * f + 10.0f;
  return TicksAtSpeed(from, to, type, speed, 5.0f * f + 15.0f);
}

// ---- candidates ---------------------------------------------------------------

void PASS_markCorridorOpponents(const MatchPlayer* passer, const float* from, const float* to, float radius,
                                uint8_t* outFlags) {
  for (int k = 0; k < TEAM_PLAYERS; ++k) outFlags[k] = 0;
  const MatchTeam* other = OtherTeam(passer);
  for (int k = 0; k < ListCount(other); ++k) {
    const MatchPlayer* o = other->players[k];
    if (!o) continue;
    float t, distance;
    MATH_projectOntoSegmentXZ(from, to, PASS_pos(o), &t, &distance);
    // Beside neither end of the segment, he is judged by his distance to the far end. Someone
    // behind the passer is then at least the segment's length away and falls outside a radius
    // shorter than that.
    if (t < 0.0f || t > 1.0f) distance = PASS_planar(to, PASS_pos(o));
    outFlags[k] = distance < radius;
  }
}

// Projects each player straight along his target heading at his present speed: speed 5 over 8
// ticks moves him 40. Any side but 1 reads team 0, and empty slots come out as zeros.
void PASS_predictTeamPositions(int side, float (*out)[3], float ticks, bool) {
  const MatchTeam& team = AI_teams[side == 1 ? 1 : 0];
  for (int k = 0; k < TEAM_PLAYERS; ++k) out[k][0] = out[k][1] = out[k][2] = 0.0f;
  for (int k = 0; k < ListCount(&team); ++k) {
    const MatchPlayer* p = team.players[k];
    if (p) Animation::PointAtDistance(PASS_pos(p), ticks * Speed(p), PASS_targetHeading(p), out[k]);
  }
}

// Decides whether the receiver can meet the ball at the point, then rates the point from 0 to 1
// for open space, safety, passing lane and progress. A point that fails either timing test returns
// early with valid 0 and its ratings at zero, so callers must check valid before scoring.
void PASS_evaluateLeadCandidate(const MatchPlayer* passer, const MatchPlayer* receiver, const float* ballStart,
                                LeadCandidate* c, bool through, bool spoiled, const uint8_t* corridor,
                                const float (*opponents)[3]) {
  c->valid = 0;
  c->open = c->safety = c->lane = c->progress = 0.0f;
  const float* at = PASS_pos(receiver);
  const float s = Speed(receiver), th = PASS_targetHeading(receiver);
  // Where he runs from: 8 ticks on, or where he stops when the point lies
  // more than a quarter turn off his run.
  float r[3];
  const bool turning = PASS_turnBetween(PASS_headingTo(at, c->point), th) > 0.25f;
  // Stopping adds 1.25 times the speed squared to the 8 ticks of running: at speed 4 he is placed
  // 52 on when he must turn, 32 when he need not.
  Animation::PointAtDistance(at, turning ? s * (1.25f * s + 8.0f) : kProjectTicks * s, th, r);
  const float d = PASS_planar(r, c->point), heading = PASS_headingTo(r, c->point);
  float reach = (through ? PASS_estimateRunnerReach(receiver, d, heading, kReachSpeed, kStride)
                         : PLAYER_estimateReachTicksByPenalty(receiver, d, heading, kReachSpeed)) +
                2.0f;
  // The point lies inside his stopping distance, so he would overrun it. At speed 6 that is any
  // point nearer than 45, and reaching it is taken to need at least 36.25 ticks.
  if (s * s * 1.25f > d && reach < (s + 8.5f) * 2.5f) reach = (s + 8.5f) * 2.5f;
  c->reachTicks = reach;
  const float t1 = static_cast<float>(PASS_groundFlightTicks(passer, ballStart, c->point, c->type, spoiled));
  const float t2 = static_cast<float>(PASS_groundFlightTicksSlow(passer, ballStart, c->point, c->type, spoiled));
  if (!through && PLAYER_estimateReachTicksByPenalty(receiver, d, heading, 3.0f) < t1) {
    // He could walk there before the ball: he would have to wait for it.
    float k, off;
    MATH_projectOntoSegmentXZ(ballStart, c->point, r, &k, &off);
    // A receiver beyond the point along the pass line is kept, since he comes back to meet the
    // ball.
    if (k < 1.0f) return;
  }
  // He must be strictly quicker than the slowest ball. Written as a negation, it also turns away a
  // reach that is not a number.
  if (!(reach < t2)) return;
  c->valid = 1;
  // The ball can be slowed to wait for the receiver, so the meeting falls at the later of the two
  // times.
  const float time = t1 > reach ? t1 : reach;
  float open = 1.0f, safety = 1.0f, lane = 1.0f;
  const MatchTeam* other = OtherTeam(passer);
  const float sign = PASS_attackSign(passer->team);
  for (int j = 0; j < ListCount(other); ++j) {
    const MatchPlayer* o = other->players[j];
    if (!o || !corridor[j]) continue;
    const float* op = opponents[j];
    const float margin =
        PASS_estimateOpponentReach(o, c->point, kReachSpeed, kStride, false, op, time) - time;
    // Falls by 0.02 a tick from 1 at a margin of 20 to 0 at -30; an opponent arriving together
    // with the ball gives 0.6. The worst opponent sets the safety.
    const float danger = margin < -30.0f ? 0.0f : margin > 20.0f ? 1.0f : 1.0f - (20.0f - margin) * 0.02f;
    if (danger < safety) safety = danger;
    const float dx = std::fabs(op[0] - c->point[0]), dz = std::fabs(op[2] - c->point[2]);
    // Only opponents on the goal side of the point take away space. Two of them in the inner box
    // bring open to 0.
    if ((op[2] - c->point[2]) * sign > 0.0f) {
      if (dz < 192.0f && dx < 128.0f)
        open -= 0.5f;
      else if (dz < 288.0f && dx < 192.0f)
        open -= 0.1f;
    }
    float k, off;
    MATH_projectOntoSegmentXZ(ballStart, c->point, op, &k, &off);
    if (k >= 0.0f && k <= 1.0f) {
      const float foot[3] = {ballStart[0] + k * (c->point[0] - ballStart[0]), 0.0f,
                             ballStart[2] + k * (c->point[2] - ballStart[2])};
      // Takes the ball to move evenly along the line, so at k = 0.5 it has used half the time. The
      // lane is then the worst opponent's chance to cut the ball off at his nearest point on it.
      const float ballTime = k * time;
      const float his = PASS_estimateOpponentReach(o, foot, kReachSpeed, kStride, false, op, ballTime) + 2.0f;
      const float score = PASS_rampScore(ballTime, his, 10.0f, 10.0f);
      if (score < lane) lane = score;
    }
  }
  open = open < 0.0f ? 0.0f : open;
  safety = safety < 0.0f ? 0.0f : safety;
  lane = lane < 0.0f ? 0.0f : lane;
  float progress;
  if (!through) {
    // The factor is 1/1600: a point level with the receiver's projected spot gives 0.5, one 800
    // nearer the goal gives 1 and one 800 behind gives 0.
    progress = Clamp01((c->point[2] - (r[2] - 800.0f * sign)) * sign * 0.000625f);
    // A poor lane pulls down the other ratings too, so good space cannot outweigh a likely
    // interception. With lane 0.4, progress 0.5 becomes 0.2.
    if (lane < 0.5f) progress *= lane, open *= lane, safety *= lane;
  } else {
    const float centre[3] = {0.0f, 0.0f, FIELD_pitch.halfLength * sign};
    // g compares the run to the point with the way on from there to the goal centre: 1 when they
    // line up, 0 from 60 degrees. q is best 576 short of the goal line and reaches 0 at 864 from
    // that depth.
    const float angle = PASS_turnBetween(PASS_headingTo(at, c->point), PASS_headingTo(c->point, centre));
    const float g = angle < 1.0f / 6.0f ? 1.0f - 6.0f * angle : 0.0f;
    const float depth = std::fabs(std::fabs(c->point[2]) - (FIELD_pitch.halfLength - 576.0f));
    const float q = depth < 864.0f ? 1.0f - depth / 864.0f : 0.0f;
    const float* from = PASS_pos(passer);
    const bool wideRun = at[0] * from[0] > 0.0f && std::fabs(at[0]) > FIELD_pitch.halfWidth - 960.0f &&
                         at[2] * sign > 0.0f;
    // A receiver near the touchline on the passer's side and in the attacking half is judged by
    // depth alone, because a run down the wing would lose on the angle to goal.
    progress = wideRun ? q : (q + g) / 2.0f;
  }
  c->open = open;
  c->safety = safety;
  c->lane = lane;
  c->progress = progress;
}

// Scores are meant for comparison within one type, as the weights do not add up to 1. When
// spoiled, the types that weigh the lane use SpoiledLane in its place, except type 6, which gives
// 0.
float PASS_scoreLeadCandidate(const LeadCandidate& c, int type, bool spoiled, bool cpuPasser) {
  const float p = c.progress, s = c.safety, o = c.open, l = c.lane;
  const float x = SpoiledLane(l, cpuPasser);
  switch (type) {
    case 1:
      return spoiled ? x + 0.3f * p + 0.2f * s : l + 0.1f * p + 0.2f * s;
    case 2:
      return spoiled ? x + 0.2f * p + 0.4f * s : 0.15f * p + 0.4f * l + 0.25f * s;
    case 3:
      return spoiled ? 0.1f * (s + o) + x + 0.4f * p : 0.3f * p + 0.7f * l + 0.4f * s;
    case 4:
      return spoiled ? 0.2f * (p + s) + x + 0.3f * o : 0.2f * (p + s) + 0.4f * l + 0.3f * o;
    case 5:
      return spoiled ? 0.7f * p - 0.4f * s : 0.7f * p + 0.2f * s + 0.3f * o;
    case 6:
      return spoiled ? 0.0f : 0.2f * (p + s) + 0.4f * l + 0.3f * o;
    default:
      return 0.0f;
  }
}

// ---- the two solvers ----------------------------------------------------------

int PASS_collectLeadCandidates(const MatchPlayer* passer, const MatchPlayer* receiver, bool spoiled,
                               LeadCandidate* items, int capacity) {
  if (!passer || !receiver || !passer->team) return 0;
  float start[3];
  BallStart(start);
  const float* at = PASS_pos(receiver);
  const float h = PASS_headingTo(start, at);
  const float a = PASS_turnBetween(PASS_forwardHeading(passer->team), h);
  const float s = Speed(receiver);
  float w[3];
  Animation::PointAtDistance(at, kProjectTicks * s, PASS_targetHeading(receiver), w);

  CandidateList list{items, capacity, 0};
  int type;
  float skip = kSkip;
  // The type follows from how far the line from ball to receiver turns off the forward heading.
  // The first point is added without the pitch check, so the list is not left empty and
  // PASS_computeLeadingPass has entry 0 to fall back on.
  if (a > kBackPass || receiver->positionIndex == 0) {
    type = 1;
    skip = kBackSkip;
    list.Add(w, type);
    if (s > kFastRunner) list.Add(w, type);
  } else if (a > kSquarePass) {
    type = 2;
    list.Add(w, type);
  } else {
    type = 3;
    list.Add(at, type);
  }
  const float* origin = s > kFastRunner ? w : at;
  const int counts[3] = {4, 7, 10};
  const float scale = Passing(passer) * 0.01f + 0.2f;
  // Better passing looks at more points: passing 75 scales by 0.95 and gives 3, 6 and 9
  // directions. A spoiled pass tries the first two rings only, at their full counts.
  for (int ring = 0; ring < (spoiled ? 2 : 3); ++ring) {
    const int n = spoiled ? counts[ring] : static_cast<int>(static_cast<float>(counts[ring]) * scale);
    for (int j = 0; j < n; ++j) {
      const float direction = static_cast<float>(j) / static_cast<float>(n);
      // Leaves out directions that carry straight on from the ball through the receiver, within 75
      // degrees of that line for type 1 and 45 for the others.
      if (PASS_turnBetween(direction, h) < skip) continue;
      float p[3];
      Animation::PointAtDistance(origin, PASS_keyFeet(kSmartRings[ring]), direction, p);
      if (InsidePitch(p)) list.Add(p, type);
    }
  }
  const float* from = PASS_pos(passer);
  const float distance = PASS_planar(from, at);
  if (distance > kLongPass) {
    const float limit = distance - kLongPass < kLineLimit ? distance - kLongPass : kLineLimit;
    const float back = PASS_headingTo(at, from);
    // Long passes also get points on the line back to the passer. At 1300 apart the limit is 580,
    // which gives 240 and 480; up to 960 apart there are none.
    for (float k = kLineStep; k < limit; k += kLineStep) {
      float p[3];
      Animation::PointAtDistance(at, k, back, p);
      list.Add(p, type);
    }
  }
  return list.count;
}

void PASS_computeLeadingPass(const MatchPlayer* passer, const MatchPlayer* receiver, float* outTarget,
                             int32_t* outTicks, bool cpuPasser, bool* outSpoiled) {
  if (!passer || !receiver || !passer->team) return;
  // Decided once and handed down, so that collection, flight times and scoring agree on it.
  const bool spoiled = cpuPasser ? CPU_rollBadPass(passer) : PASS_isHumanPassSpoiled(passer, receiver);
  if (outSpoiled) *outSpoiled = spoiled;
  LeadCandidate items[PASS_LEAD_MAX_CANDIDATES];
  const int count = PASS_collectLeadCandidates(passer, receiver, spoiled, items, PASS_LEAD_MAX_CANDIDATES);
  float timing[3];
  TimingStart(passer, timing);
  Opposition o;
  // The outermost ring is the extra length, so the corridor reaches as far past the receiver as a
  // ring point can lie.
  ReadOpposition(passer, receiver, PASS_keyFeet(kSmartRings[2]), &o);
  int chosen = 0;
  float best = -1.0f;
  for (int i = 0; i < count; ++i) {
    PASS_evaluateLeadCandidate(passer, receiver, timing, &items[i], false, spoiled, o.corridor, o.positions);
    if (!items[i].valid) continue;
    const float score = PASS_scoreLeadCandidate(items[i], items[i].type, spoiled, cpuPasser);
    // An equal score keeps the earlier candidate. If none is valid, entry 0 stays chosen and gets
    // the plain flight time, without the receiver's reach.
    if (score > best) best = score, chosen = i;
  }
  if (outTarget) std::memcpy(outTarget, items[chosen].point, sizeof items[chosen].point);
  if (outTicks) *outTicks = FlightTicks(passer, timing, items[chosen], spoiled);
}

// Returns false with target and ticks untouched when no point can be used, though outSpoiled may
// already be set. Only points of type 4 are collected.
bool PASS_computeThroughPassTarget(const MatchPlayer* passer, const MatchPlayer* receiver, float* outTarget,
                                   int32_t* outTicks, bool* outSpoiled) {
  if (!passer || !receiver || !passer->team) return false;
  const bool spoiled = PASS_isHumanPassSpoiled(passer, receiver);
  if (outSpoiled) *outSpoiled = spoiled;
  float start[3];
  BallStart(start);
  const float* at = PASS_pos(receiver);
  const float h = PASS_headingTo(start, at);
  const float forward = PASS_forwardHeading(passer->team), sign = PASS_attackSign(passer->team);
  const float s = Speed(receiver);
  const float leadDistance = 0.055f * PASS_planar(start, at);
  float lead[3];
  // Leads the receiver by 0.055 ticks per unit of distance, at most 20: at 200 away that is 11
  // ticks, or 55 units at speed 5.
  Animation::PointAtDistance(at, (leadDistance < 20.0f ? leadDistance : 20.0f) * s, PASS_targetHeading(receiver), lead);
  const bool close = PASS_planar(lead, start) <= 480.0f;

  // The deepest opposing outfield player toward the goal being attacked.
  float lineToBeat = -FIELD_pitch.halfLength * sign;
  const MatchTeam* other = OtherTeam(passer);
  for (int k = 0; k < ListCount(other); ++k) {
    const MatchPlayer* p = other->players[k];
    if (p && p->positionIndex != 0 && (PASS_pos(p)[2] - lineToBeat) * sign > 0.0f) lineToBeat = PASS_pos(p)[2];
  }
  float origin[3] = {at[0], at[1], at[2]};
  if (s > kFastRunner)
    for (int i = 0; i < 3; ++i) origin[i] = (at[i] + lead[i]) * 0.5f;

  LeadCandidate items[PASS_THROUGH_MAX_CANDIDATES];
  CandidateList list{items, PASS_THROUGH_MAX_CANDIDATES, 0};
  // Must be added before the ring points: the code below knows this short pass by its index 0. It
  // lies 288 toward goal from the lead point and 96 to the side away from the ball.
  if (close) {
    const float across = start[0] > at[0] ? 1.0f : start[0] < at[0] ? -1.0f : 0.0f;
    const float p[3] = {lead[0] - 96.0f * across, lead[1], lead[2] + 288.0f * sign};
    list.Add(p, 4);
  }
  float radii[3] = {PASS_keyFeet("THROUGHPASS_LEADING_DIST_LV0"), PASS_keyFeet("THROUGHPASS_LEADING_DIST_LV1"),
                    PASS_keyFeet("THROUGHPASS_LEADING_DIST_LV2")};
  // A receiver within 1264 of the goal line gets short fixed rings, as the usual ones could run
  // off the pitch.
  if (at[2] * sign > 0.0f && std::fabs(at[2]) > FIELD_pitch.halfLength - 864.0f - 400.0f)
    radii[0] = 240.0f, radii[1] = 320.0f, radii[2] = 400.0f;
  const int counts[3] = {20, 25, 20};
  const float scale = Passing(passer) * 0.01f + 0.2f;
  for (int ring = 0; ring < 3; ++ring) {
    const int n = static_cast<int>(static_cast<float>(counts[ring]) * scale);
    for (int j = 0; j < n; ++j) {
      const float direction = static_cast<float>(j) / static_cast<float>(n);
      // Drops directions within 6 degrees of the line from the ball through the receiver and those
      // more than 45 degrees off the attacking direction.
      if (PASS_turnBetween(direction, h) < 1.0f / 60.0f || PASS_turnBetween(direction, forward) > 0.125f) continue;
      float p[3];
      Animation::PointAtDistance(origin, radii[ring], direction, p);
      if ((p[2] - at[2]) * sign < 0.0f) continue;
      if (std::fabs(p[0]) > FIELD_pitch.halfWidth - kPitchMargin ||
          std::fabs(p[2]) > FIELD_pitch.halfLength - kPitchMargin)
        continue;
      // A point on the inner ring must lie at least 96 deeper than the line to beat; the outer
      // rings are not held to this.
      if (ring == 0 && std::fabs(p[2]) < std::fabs(lineToBeat) + 96.0f) continue;
      if (PASS_planar(p, start) >= 240.0f) list.Add(p, 4);
    }
  }
  // Reached only when the receiver is not close, since a close one already has a point. These
  // three lead toward the depth that the progress rating likes best.
  if (list.count == 0) {
    const float spot[3] = {0.0f, 0.0f, (FIELD_pitch.halfLength - 576.0f) * sign};
    const float toward = PASS_headingTo(at, spot);
    for (const float k : {240.0f, 480.0f, 720.0f}) {
      float p[3];
      Animation::PointAtDistance(at, k, toward, p);
      list.Add(p, 4);
    }
  }

  float timing[3];
  TimingStart(passer, timing);
  Opposition o;
  ReadOpposition(passer, receiver, radii[2], &o);
  float bestLane = -1.0f;
  for (int i = 0; i < list.count; ++i) {
    PASS_evaluateLeadCandidate(passer, receiver, timing, &items[i], true, spoiled, o.corridor, o.positions);
    if (items[i].valid && items[i].lane > bestLane) bestLane = items[i].lane;
  }
  // Every lane is poor: judge them against each other.
  if (bestLane >= 0.0f && bestLane < 0.2f)
    for (int i = 0; i < list.count; ++i)
      if (items[i].valid) items[i].lane *= 10.0f;
  int chosen = -1;
  float best = -1.0f;
  for (int i = 0; i < list.count; ++i) {
    if (!items[i].valid) continue;
    const float score = PASS_scoreLeadCandidate(items[i], 4, spoiled, false);
    if (score >= best) best = score, chosen = i;  // the later candidate wins a tie
  }
  if (chosen < 0) {
    // Without a valid candidate only the short pass in entry 0 is still played.
    if (!close) return false;
    chosen = 0;
  }
  int ticks = FlightTicks(passer, timing, items[chosen], spoiled);
  if (close && chosen == 0) {
    // The short pass gets a fifteenth of its flight time, then is raised to the receiver's reach
    // if that is known: 30 ticks become 2, and a reach of 12 makes it 12.
    ticks = static_cast<int>(static_cast<float>(ticks) * (1.0f / 15.0f));
    if (items[chosen].valid) {
      const int reach = static_cast<int>(std::ceil(items[chosen].reachTicks));
      if (ticks < reach) ticks = reach;
    }
  }
  // The division above can cut a short flight to 0 when no reach raises it again.
  if (ticks < 1) ticks = 1;
  if (outTarget) std::memcpy(outTarget, items[chosen].point, sizeof items[chosen].point);
  if (outTicks) *outTicks = ticks;
  return true;
}
