// The CPU dribbler's moves with the ball: a skill move past the opponent
// who owns his position, a flick over a sliding tackle, a knock-on past the
// defence and a trapping player's heel flick. The moves themselves are
// tricks of the ball-contact share (match/players/skill.h).
#include <algorithm>
#include <cmath>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/cpudribble.h"
#include "match/core/cpupass_internal.h"
#include "match/core/geometry.h"
#include "match/core/simrand.h"
#include "match/players/ballcontact.h"
#include "match/players/playerquery.h"
#include "match/players/skill.h"
#include "platform/math.h"

using namespace cpupass;

namespace {

constexpr int kTaskJostler = 31;
constexpr int kTaskSlide = 36;
constexpr int kTaskTrap = 28;
constexpr int kTaskKeeperOut = 21;
// Used twice by CPU_chooseSkillMove: the opponent to beat must be nearer to P than this, and none
// of that opponent's teammates may be this near to him.
constexpr float kReach = 288.0f;

// Move list, base, answer 2 and answer 1 of the skill table.
constexpr const char* kSkillMoves[CPU_SKILL_MOVES][4] = {
    {"FLICK", "FLICK", "FLICK", "FLICK"},
    {"FLICK_JUMPOVER", "FLICK", "FLICK_JUMPOVER", "FLICK_JUMPOVER"},
    {"LANECHANGE_LEFT_FLICK", "LANECHANGE_LEFT", "LANECHANGE_LEFT_FLICK", "LANECHANGE_LEFT_FLICK"},
    {"LANECHANGE_RIGHT_FLICK", "LANECHANGE_RIGHT", "LANECHANGE_RIGHT_FLICK", "LANECHANGE_RIGHT_FLICK"},
    {"LANECHANGE_LEFT", "LANECHANGE_LEFT", "LANECHANGE_LEFT", "LANECHANGE_LEFT"},
    {"LANECHANGE_LEFT_GO_RIGHT", "LANECHANGE_LEFT", "LANECHANGE_LEFT_GO_RIGHT", "LANECHANGE_LEFT_GO_RIGHT"},
    {"LANECHANGE_LEFT_ROLLCASTLE", "LANECHANGE_LEFT", "LANECHANGE_LEFT_ROLLCASTLE", "LANECHANGE_LEFT_ROLLCASTLE_FAIL"},
    {"LANECHANGE_RIGHT", "LANECHANGE_RIGHT", "LANECHANGE_RIGHT", "LANECHANGE_RIGHT"},
    {"LANECHANGE_RIGHT_GO_LEFT", "LANECHANGE_RIGHT", "LANECHANGE_RIGHT_GO_LEFT", "LANECHANGE_RIGHT_GO_LEFT"},
    {"LANECHANGE_RIGHT_ROLLCASTLE", "LANECHANGE_RIGHT", "LANECHANGE_RIGHT_ROLLCASTLE",
     "LANECHANGE_RIGHT_ROLLCASTLE_FAIL"},
    {"STEPOVER", "STEPOVER", "STEPOVER", "STEPOVER"},
    {"STEPOVER_GO_LEFT", "STEPOVER", "STEPOVER_GO_LEFT", "STEPOVER_GO_LEFT"},
    {"STEPOVER_GO_RIGHT", "STEPOVER", "STEPOVER_GO_RIGHT", "STEPOVER_GO_RIGHT"},
};
// Runs parallel to kKnockOffsets, so both arrays must keep the same order. Offsets are fractions
// of a turn: 0.125 is 45 degrees.
constexpr const char* kKnocks[3] = {"9SP_KNOCK_45L", "9SP_KNOCK_FORWARD", "9SP_KNOCK_45R"};
constexpr float kKnockOffsets[3] = {-0.125f, 0.0f, 0.125f};
// Percent chance by ball-control grade 0 to 3. A draw equal to the chance still passes.
constexpr int kSkillChance[4] = {15, 30, 60, 100};

// Unsigned angle between two headings, the short way round: 0.45 and -0.45 differ by 0.9, which
// wraps to 0.1.
float Turn(float a, float b) { return std::fabs(MATH_wrapTurn(a - b)); }
float HeadingFrom(const float* a, const float* b) { return MATH_wrapTurn(MATH_atan2rev(b[0] - a[0], b[2] - a[2])); }
float Planar(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dz * dz);
}

// Roster slot 0 is taken as the keeper. A null result makes ClearRunAhead skip its keeper check.
const MatchPlayer* OpposingKeeper(const MatchPlayer* p) {
  const MatchTeam* opp = p->team ? p->team->opponent : nullptr;
  return opp && opp->playerCount > 0 ? opp->players[0] : nullptr;
}

// The point `ahead` of the expected ball along h, and its depth checks
// against the goal line, the ball, the offside line and the keeper.
bool ClearRunAhead(const MatchPlayer* p, float h, float ahead, float inside, float beyondBall, float beyondLine,
                   float keeperRoom, float* point) {
  float e[3];
  BALL_getExpectedPosition(e);
  // Headings are turns, so they are scaled to radians here; sine drives x and cosine drives z,
  // which puts heading 0 along +z.
  point[0] = e[0] + ahead * std::sin(h * 6.28318530718f);
  point[1] = 0.0f;
  point[2] = e[2] + ahead * std::cos(h * 6.28318530718f);
  if (!(std::fabs(GoalLine(p) - point[2]) > inside)) return false;
  // Demands real progress up the pitch, not just distance. A run of 450 that must gain 225 may
  // point at most 60 degrees away from straight ahead.
  if (Depth(p, point[2]) - Depth(p, e[2]) < beyondBall) return false;
  // The line P runs against: the one the defending team holds.
  if (Depth(p, point[2]) - Depth(p, p->team->opponent->offsideLine) < beyondLine) return false;
  const MatchPlayer* keeper = OpposingKeeper(p);
  // With a clear lane the keeper must be twice as far from the point: a knock-on then needs 900
  // instead of 450.
  const float room = CPU_situation.laneClear ? 2.0f * keeperRoom : keeperRoom;
  return !keeper || !(Planar(point, Pos(keeper)) < room);
}

const Animation::Bank::Sequence* Find(const char* name) { return Animation::SequenceBank::FindByName(name); }

}  // namespace

const char* CPU_skillMoveName(int index, int column) {
  return index >= 0 && index < CPU_SKILL_MOVES && column >= 0 && column < 4 ? kSkillMoves[index][column] : nullptr;
}

// The own-half test comes before the draw, so no random number is used up there. Swapping the two
// would shift the results of later draws.
bool CPU_triesSkillMove(const MatchPlayer* p) {
  if (InOwnHalf(p)) return false;
  const int grade = std::clamp(PLAYER_getAttributeGrade(p, ATTR_BALL_CONTROL), 0, 3);
  return !(kSkillChance[grade] < static_cast<int>(SIMRAND_range(0, 100)));
}

// Returns a row of kSkillMoves, or -1 for no move. The chance is rolled before the opponent is
// looked at, so a draw is spent even when nobody is near enough to beat.
int CPU_chooseSkillMove(MatchPlayer* p, int, float heading, int longFlag) {
  if (!CPU_triesSkillMove(p)) return -1;
  const MatchPlayer* o = PositionOwner(p);
  if (!o || !o->body || !(ApproxDistance(Pos(p), Pos(o)) < kReach)) return -1;
  const float toO = HeadingFrom(Pos(p), Pos(o));
  const float d = Planar(Pos(p), Pos(o));
  // A slide is jumped when the slider is 48 to 240 away, his body points within 30 degrees of P,
  // and P faces within 90 degrees of him. Row 1 is the jump-over flick.
  if (o->task == kTaskSlide && d >= 48.0f && d <= 240.0f &&
      Turn(HeadingFrom(Pos(o), Pos(p)), o->body->GetHeading()) < 1.0f / 12.0f &&
      Turn(p->body->GetHeading(), toO) < 0.25f)
    return 1;
  if (o->task != kTaskJostler || !(Turn(heading, toO) < 1.0f / 6.0f)) return -1;
  const float* at = Pos(p);
  const float goal[3] = {0.0f, 0.0f, GoalLine(p)};
  const float up[3] = {at[0], 0.0f, GoalLine(p)};
  // Out wide and not yet past three quarters of the attacking half, P is taken to want the line
  // straight up the pitch; otherwise he wants the goal centre. The opponent must stand within 30
  // degrees of that line to be worth beating.
  const bool wide = std::fabs(at[0]) >= 0.2f * FIELD_pitch.halfWidth && Depth(p, at[2]) <= 0.75f * FIELD_pitch.halfLength;
  const float wanted = HeadingFrom(at, wide ? up : goal);
  if (!(Turn(toO, wanted) < 1.0f / 12.0f)) return -1;
  const MatchTeam* ot = o->team;
  // Gives up when a second opponent covers the first, since beating one would carry the ball into
  // the other.
  for (int i = 0; ot && i < ot->playerCount && i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* m = ot->players[i];
    if (m && m != o && m->body && Planar(Pos(m), Pos(o)) < kReach) return -1;
  }
  // Samples the animation's motion 8 to about 16 into the sequence, or 18 to 26 with longFlag, so
  // the same situation can favour different moves.
  const float t = static_cast<float>(SIMRAND_range(0, 800)) * 0.01f + 8.0f + (longFlag ? 10.0f : 0.0f);
  const float toBall = PLAYER_getHeadingToBall(p);
  int best = -1;
  // A move must come within 22 degrees of the wanted heading. The bound tightens with each better
  // match, and an equal match goes to the later row.
  float bestTurn = 0.06111111f;
  for (int i = 4; i < CPU_SKILL_MOVES; ++i) {
    const Animation::Bank::Sequence* s = Find(kSkillMoves[i][0]);
    if (!s) continue;  // a move the bank lacks is not available
    float direction = 0.0f, distance = 0.0f;
    Animation::Bank::Sequence::MotionBetween(s, 0.0f, t, &direction, &distance);
    // The sequence's travel direction is relative to the ball, so P's heading to the ball is added
    // before comparing it with the wanted heading.
    const float off = Turn(MATH_wrapTurn(direction + toBall), heading);
    if (off <= bestTurn) {
      bestTurn = off;
      best = i;
    }
  }
  return best;
}

bool CPU_canKnockOn(const MatchPlayer* p, float h) {
  float point[3];
  return ClearRunAhead(p, h, 450.0f, 720.0f, 225.0f, 112.5f, 450.0f, point);
}

bool CPU_canHeelFlick(const MatchPlayer* p, float h) {
  float point[3];
  if (!ClearRunAhead(p, h, 400.0f, 384.0f, 200.0f, 160.0f, 400.0f, point)) return false;
  // Beyond the open run, a heel flick needs an opponent within 240 to be flicked past.
  const MatchPlayer* o = PositionOwner(p);
  return o && Planar(Pos(o), Pos(p)) < 240.0f;
}

// Tries the heel flick first, then a skill move or a knock-on depending on stride. False does not
// mean nothing began: the skill-move branch returns false even after starting one.
bool CPU_carrySkillMove(MatchPlayer* p, float h, float stride) {
  if (p->task == kTaskTrap && CPU_canHeelFlick(p, h)) {
    // Whether the trick really began is read from the change in tricksStarted, so the CPU counters
    // rise only for tricks that started.
    const int before = SKILL_stats().tricksStarted;
    PLAYER_startHeelFlick(p, h, 0, nullptr, 0.0f);
    if (SKILL_stats().tricksStarted != before) {
      ++SKILL_stats().cpuHeelFlicks;
      return true;
    }
  }
  if (!PLAYER_isInDribbleNode(p)) return false;
  // Any stride but exactly 1 means a controlled carry, which may try a skill move; full stride
  // goes on to the knock-on.
  if (stride != 1.0f) {
    const int i = CPU_chooseSkillMove(p, 0, h, 0);
    const Animation::Bank::Sequence* move = i >= 0 ? Find(kSkillMoves[i][0]) : nullptr;
    if (!move) return false;
    const int answer = CONTACT_rollSkillOutcome(p, move);
    // Maps the rolled outcome to a table column: 2 plays column 2, 1 plays column 3, anything else
    // the base move. For row 6, outcome 1 plays LANECHANGE_LEFT_ROLLCASTLE_FAIL.
    const Animation::Bank::Sequence* play = Find(kSkillMoves[i][answer == 2 ? 2 : answer == 1 ? 3 : 1]);
    if (play) {
      const int before = SKILL_stats().tricksStarted;
      PLAYER_startHeelFlick(p, h, 1, play, 0.0f);
      if (SKILL_stats().tricksStarted != before) ++SKILL_stats().cpuSkillMoves;
    }
    return false;
  }
  if (CPU_isUrgentEvaluation() || !CPU_canKnockOn(p, h)) return false;
  const float toBall = PLAYER_getHeadingToBall(p);
  for (int k = 0; k < 3; ++k) {
    // The windows are 10 degrees either side and 45 degrees apart, so at most one knock fits. With
    // the ball at heading 0 and h at 0.13, only the 0.125 offset fits, giving the 45R knock.
    if (!(Turn(MATH_wrapTurn(toBall + kKnockOffsets[k]), h) < 1.0f / 36.0f)) continue;
    const Animation::Bank::Sequence* knock = Find(kKnocks[k]);
    if (!knock) return false;
    const int before = SKILL_stats().tricksStarted;
    PLAYER_startHeelFlick(p, h, 1, knock, 0.0f);
    if (SKILL_stats().tricksStarted != before) ++SKILL_stats().cpuKnockOns;
    return true;
  }
  return false;
}
