/*
 * Picks a point on the ball's predicted path where the keeper can meet it, then times his run and
 * animation to that point. The decision gathers the facts of the situation once, fixes how far
 * ahead to look, and walks forward in ticks, trying the table's rows at each usable tick; the
 * first row that passes is written into his GoalkeeperState. The run task works from that record
 * on later ticks. The ball's kick serial ties the two together: a plan belongs to one kick and
 * ends when the ball is kicked again. Headings are in turns and distances in units, 16 to the
 * foot.
 */
#include "match/players/goaliecollect.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/ballwinner.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/ballcontact.h"
#include "match/players/controller.h"
#include "match/players/goaliegeom.h"
#include "match/players/goalieposition.h"
#include "match/players/goaliesave.h"
#include "match/players/goaliestate.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receivequery.h"
#include "match/players/saveplan.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplayrole.h"
#include "platform/math.h"
#include "platform/settings.h"

// Columns: animation, contact heading and distance, landing heading and
// distance, contact height, flags, frames to contact, outcome. The search
// takes the first row that passes: the order matters.
const CollectionRow COLLECT_TABLE[COLLECT_ROWS] = {
    {"GOALIE_FREE_NOHANDS", -0.0638f, 12, 0.0000f, 0, 0, 0x0, 10, 10},
    {"KEEPER_FREESAVE_ONLINE_LEFT", 0.1250f, 55, 0.1250f, 55, 0, 0x1, 16, 2},
    {"KEEPER_FREESAVE_ONLINE_RIGHT", -0.1250f, 55, -0.1250f, 55, 0, 0x1, 16, 2},
    {"KEEPER_FREESAVE1_LEFT_L", -0.0752f, 122, -0.0477f, 297, 28, 0x5, 20, 2},
    {"KEEPER_FREESAVE1_RIGHT_R", 0.0882f, 101, 0.0480f, 297, 19, 0x5, 17, 2},
    {"KEEPER_FREESAVE2_LEFT_L", -0.2191f, 79, -0.1906f, 151, 106, 0x1, 19, 2},
    {"KEEPER_FREESAVE2_RIGHT_R", 0.2215f, 81, 0.1902f, 151, 109, 0x1, 19, 2},
    {"KEEPER_FREESAVE3_LEFT_L", -0.1368f, 66, -0.1590f, 86, 112, 0x1, 20, 2},
    {"KEEPER_FREESAVE3_RIGHT_R", 0.1301f, 59, 0.1614f, 85, 113, 0x1, 20, 2},
    {"KEEPER_FREESAVE5_LEFT_L", -0.1328f, 89, -0.0630f, 207, 2, 0x5, 16, 9},
    {"KEEPER_FREESAVE5_RIGHT_R", 0.1328f, 89, 0.0549f, 203, 2, 0x5, 16, 9},
    {"KEEPER_FREESAVE7_LEFT_L", -0.0815f, 43, -0.1444f, 88, 29, 0x1, 14, 2},
    {"KEEPER_FREESAVE7_RIGHT_R", 0.0802f, 44, 0.1476f, 88, 30, 0x1, 14, 2},
    {"KEEPER_FREESAVE8_LEFT_L", -0.0390f, 56, -0.0813f, 102, 0, 0x1, 17, 11},
    {"KEEPER_FREESAVE8_RIGHT_R", 0.0383f, 56, 0.0766f, 102, 0, 0x1, 17, 11},
    {"KEEPER_FREESAVE9_LEFT_L", -0.1019f, 116, -0.0857f, 202, 133, 0x1, 30, 2},
    {"KEEPER_FREESAVE9_RIGHT_R", 0.1019f, 116, 0.0851f, 202, 133, 0x1, 30, 2},
    {"KEEPER_FREESAVE10_LEFT_B", 0.0142f, 80, 0.0068f, 274, 19, 0x5, 18, 2},
    {"KEEPER_FREESAVE10_RIGHT_B", -0.0573f, 91, -0.0550f, 274, 22, 0x5, 20, 2},
    {"KEEPER_FREESAVE11_LEFT_B", -0.0363f, 108, -0.0300f, 194, 8, 0x5, 27, 9},
    {"KEEPER_FREESAVE11_RIGHT_CLOSE", -0.1206f, 49, -0.1159f, 61, 0, 0x5, 10, 9},
    {"KEEPER_FREESAVE11_LEFT_CLOSE", 0.1175f, 49, 0.1039f, 58, 0, 0x5, 10, 9},
    {"KEEPER_FREESAVE11_RIGHT_B", 0.0367f, 109, 0.0382f, 193, 8, 0x5, 27, 9},
    {"KEEPER_FREESAVE12_LEFT_B", 0.0308f, 126, 0.0216f, 221, 131, 0x1, 40, 2},
    {"KEEPER_FREESAVE12_RIGHT_B", -0.0307f, 126, -0.0222f, 217, 131, 0x1, 40, 2},
    {"KEEPER_FREESAVE13_LEFT_B", -0.3138f, 48, -0.2251f, 95, 98, 0x1, 22, 2},
    {"KEEPER_FREESAVE13_RIGHT_B", 0.3504f, 53, 0.2566f, 95, 102, 0x1, 21, 2},
    {"KEEPER_FREESAVE14_LEFT_B", -0.1749f, 49, -0.2005f, 89, 32, 0x1, 23, 2},
    {"KEEPER_FREESAVE14_RIGHT_B", 0.1893f, 48, 0.2093f, 89, 33, 0x1, 23, 2},
    {"KEEPER_FREESAVE15_LEFT_B", -0.2378f, 59, -0.2001f, 130, 10, 0x1, 22, 2},
    {"KEEPER_FREESAVE15_RIGHT_B", 0.2355f, 67, 0.2111f, 139, 12, 0x1, 22, 2},
    {"KEEPER_FREESAVE16_LEFT_B", -0.1618f, 43, -0.1771f, 69, 114, 0x1, 21, 2},
    {"KEEPER_FREESAVE16_RIGHT_B", 0.1745f, 46, 0.1869f, 69, 111, 0x1, 21, 2},
    {"KEEPER_FREESAVE18_LEFT_B", -0.0595f, 60, -0.0809f, 114, 0, 0x1, 20, 11},
    {"KEEPER_FREESAVE18_RIGHT_B", 0.0546f, 58, 0.0809f, 114, 0, 0x1, 20, 11},
    {"KEEPER_FREESAVE19_LEFT_B", -0.2894f, 81, -0.3226f, 177, 139, 0x1, 23, 2},
    {"KEEPER_FREESAVE19_RIGHT_B", 0.2911f, 82, 0.3195f, 179, 141, 0x1, 23, 2},
    {"KEEPER_FREESAVE21_LEFT_F", 0.0359f, 85, 0.0361f, 283, 17, 0x5, 11, 2},
    {"KEEPER_FREESAVE21_RIGHT_F", -0.0357f, 85, -0.0368f, 279, 17, 0x5, 11, 2},
    {"KEEPER_FREESAVE23_LEFT_F", -0.0028f, 115, 0.0018f, 225, 140, 0x1, 26, 2},
    {"KEEPER_FREESAVE23_RIGHT_F", 0.0010f, 115, -0.0028f, 228, 140, 0x1, 26, 2},
    {"KEEPER_FREESAVE25_LEFT_F", -0.0933f, 77, -0.1181f, 95, 113, 0x1, 21, 2},
    {"KEEPER_FREESAVE25_RIGHT_F", 0.0918f, 77, 0.1198f, 95, 113, 0x1, 21, 2},
    {"KEEPER_FREESAVE30_RIGHT_F", -0.0342f, 80, -0.0409f, 100, 2, 0x5, 8, 9},
    {"KEEPER_FREESAVE30_LEFT_F", 0.0342f, 80, 0.0409f, 100, 2, 0x5, 8, 9},
    {"KEEPER_FREESAVE31", -0.0409f, 56, -0.0735f, 109, 0, 0x1, 14, 11},
    {"KEEPER_FREESAVE32_LEFT_B", -0.4041f, 0, 0.0477f, 297, 0, 0x5, 20, 2},
    {"KEEPER_FREESAVE32_LEFT_F", -0.0032f, 51, 0.0477f, 297, 0, 0x5, 20, 2},
    {"KEEPER_FREESAVE32_LEFT_L", 0.1487f, 44, 0.0477f, 297, 0, 0x5, 20, 2},
    {"KEEPER_FREESAVE32_RIGHT_R", -0.1487f, 44, -0.0477f, 297, 0, 0x5, 20, 2},
    {"KEEPER_FREESAVEB_1_BACK", -0.0378f, 164, 0.0000f, 0, 141, 0x11, 35, 1},
    {"KEEPER_FREESAVEB_1_LEFT", 0.0959f, 175, 0.0000f, 0, 140, 0x11, 32, 1},
    {"KEEPER_FREESAVEB_1_RIGHT", -0.0959f, 175, 0.0000f, 0, 139, 0x11, 32, 1},
    {"KEEPER_FREESAVEB_1_FWD", -0.0023f, 167, 0.0000f, 0, 139, 0x11, 29, 1},
    {"KEEPER_FREESAVEB_2_BACK", 0.0284f, 148, 0.0000f, 0, 133, 0x11, 34, 1},
    {"KEEPER_FREESAVEB_2_LEFT", 0.1296f, 123, 0.0000f, 0, 132, 0x11, 22, 1},
    {"KEEPER_FREESAVEB_2_RIGHT", -0.1306f, 122, 0.0000f, 0, 133, 0x11, 22, 1},
    {"KEEPER_FREESAVEB_2_FWD", 0.0384f, 103, 0.0000f, 0, 133, 0x11, 18, 1},
    {"KEEPER_FREESAVEC_1_BACK", 0.1226f, 64, 0.0000f, 0, 129, 0x21, 30, 3},
    {"KEEPER_FREESAVEC_1_LEFT", 0.2613f, 89, 0.0000f, 0, 127, 0x21, 22, 3},
    {"KEEPER_FREESAVEC_1_RIGHT", -0.2599f, 90, 0.0000f, 0, 128, 0x21, 22, 3},
    {"KEEPER_FREESAVEC_1_FWD", 0.4227f, 38, 0.0000f, 0, 129, 0x21, 32, 3},
    {"KEEPER_FREESAVEC_2_BACK", 0.4914f, 91, 0.0000f, 0, 145, 0x21, 21, 1},
    {"KEEPER_FREESAVEC_2_LEFT", 0.2491f, 126, 0.0000f, 0, 146, 0x21, 27, 0},
    {"KEEPER_FREESAVEC_2_RIGHT", -0.2500f, 125, 0.0000f, 0, 147, 0x21, 27, 0},
    {"KEEPER_FREESAVEC_2_FWD", -0.4914f, 63, 0.0000f, 0, 146, 0x21, 29, 1},
    {"KEEPER_FREESAVE5_LEFT_L", -0.1328f, 89, -0.0630f, 207, 2, 0x45, 16, 9},
    {"KEEPER_FREESAVE5_RIGHT_R", 0.1328f, 89, 0.0549f, 203, 2, 0x45, 16, 9},
    {"KEEPER_FREESAVE31", -0.0409f, 56, -0.0735f, 109, 0, 0x41, 14, 11},
};

namespace {

constexpr int kTaskCharge = 21;
constexpr int kTaskCollectRun = 15;
constexpr int kTaskCollect = 17;
constexpr int kTaskCornerRole = 47;
constexpr int kBackPassContact = 30;
constexpr int kTaskGiveWay = 6;
constexpr int kGiveWayTicks = 19;  // the contact at most this far ahead
constexpr int kGiveWayAfter = 10;  // he stays down this long past it
constexpr float kHighLine = 144.0f;
constexpr float kRunSpeed = 8.0f;
constexpr float kRivalSpeed = 7.0f;

float Feet(const char* key) { return 16.0f * static_cast<float>(Settings_GetInt(key)); }

// Turns a predicted event into ticks from now. False means there is no such prediction, and *ahead
// then keeps the caller's value, which is why the callers start it at 0.
bool Ahead(int slot, int* ahead, float* at = nullptr) {
  float p[3];
  int offset = 0;
  if (!BALL_getPredictedAtTick(BALL_state.prediction.eventTicks[slot], at ? at : p, &offset, nullptr)) return false;
  *ahead = offset;
  return true;
}

bool InArea(const float* p) {
  const MathVec3 v = {p[0], p[1], p[2]};
  return FIELD_isInPenaltyArea(v);
}

bool InHandsBox(const MatchPlayer* keeper, const float* p) {
  return GOALIE_isInChargeBox(keeper->team->attackDir, p, Feet("CHARGE_STRIP_BOX_WIDTH"),
                              Feet("CHARGE_STRIP_BOX_LENGTH"));
}

// Brings a heading into the range from -0.5 up to, but not including, 0.5: 0.7 becomes -0.3, and
// 0.5 becomes -0.5.
float Wrap(float turns) { return turns - std::floor(turns + 0.5f); }

// The planned ball reaches his side's last possession as a back-pass: a
// teammate's kick while his side has the ball, or no kicker and his side
// last in possession, with the contact kind of a deliberate pass.
bool BackPass(const MatchPlayer* keeper) {
  const MatchPlayer* k = BALL_state.lastKicker;
  const bool ours = k ? (k->team == keeper->team && k->team->hasPossession)
                      : BALL_state.possessingSide == (keeper->team->side & 1);
  return ours && BALL_getContactType() == kBackPassContact;
}

// Facts that hold for the whole search, so RowFits can judge a row at a given tick without asking
// again. aerialWide opens high balls further from the line, fl lifts the 576-unit limits, and the
// touch members describe a player already due to play the ball.
struct Search {
  bool flamboyant, goal, aerialWide, noGround, noAerial, fl;
  uint32_t preferred;
  bool touch, teammateTouch, backPass;
  MatchPlayer* toucher;
  int32_t skipTouchTest;
};

bool RowFits(const MatchPlayer* keeper, const CollectionRow& row, const Search& s, int t, int S, const float* B,
             bool handsOk) {
  const float hl = FIELD_pitch.halfLength;
  const bool aerial = (row.flags & COLLECT_AERIAL) != 0;
  const bool hands = (row.flags & COLLECT_HANDS) != 0;
  const float az = std::fabs(B[2]);
  // The animation needs its frames plus one tick: a row with 16 frames is first possible at t =
  // 17.
  if (t - 1 < row.frames) return false;
  // Aerial rows have a narrow height window and ground rows a wide one: contact height 141 takes
  // balls from 137.8 to 144.2, while 106 on a ground row takes 90 to 122.
  if (std::fabs(B[1] - row.contactHeight) > (aerial ? 3.2f : 16.0f)) return false;
  if ((row.flags & COLLECT_HIGH_GOAL) && (!s.goal || az < hl - kHighLine)) return false;
  if (hands && !handsOk) return false;
  // Equality refuses in both directions: a back-pass leaves just the row without COLLECT_HANDS,
  // the first in the table, and another ball leaves just the rows with it.
  if (hands == s.backPass) return false;
  if (aerial ? s.noAerial : s.noGround) return false;
  // In the wide aerial mode a keeper without fl leaves ground balls more than 576 units from the
  // line. The aerial limit further down matches it, so beyond that distance no row fits him in
  // this mode.
  if (s.aerialWide && !s.fl && std::fabs(hl - az) > 576.0f && !aerial) return false;
  // Rows are filtered by rivals just when a touch is pending and the caller did not skip the test.
  // An opponent contests if he can reach B at speed 7 within t + 10 ticks; a teammate's touch does
  // not count.
  if (!s.skipTouchTest && s.touch && (row.flags & (COLLECT_CONTESTED | COLLECT_ALONE))) {
    const MatchPlayer* p = s.toucher;
    const bool contested =
        p && p->team != keeper->team && !(GOALIE_timeToReach(p, B, kRivalSpeed) > static_cast<float>(t + 10));
    if ((row.flags & COLLECT_CONTESTED) ? !contested : contested) return false;
  }
  // More than 144 units from the line a high ball needs aerialWide and a row with the preferred
  // flag; nearer the line the COLLECT_HIGH_OUT rows are refused in turn.
  if (aerial && !s.aerialWide && az < hl - kHighLine) return false;
  if ((row.flags & COLLECT_HIGH_OUT) && az > hl - kHighLine) return false;
  if (s.aerialWide && aerial && !(row.flags & s.preferred) && az < hl - kHighLine) return false;
  if (!s.fl && aerial && az < hl - 576.0f) return false;
  if (!aerial && t > S) return false;
  return true;
}

// Writes the plan the run task follows, without changing his task. Start point, contact point and
// facing belong together, because the start was worked back from the contact along this facing, so
// none of them can be changed alone. The two serials mark the kick as planned for and as handled,
// which stops a second decision on it.
void Commit(MatchPlayer* keeper, const CollectionRow& row, const float* A, const float* B, float facing, int t) {
  GoalkeeperState& r = GOALIE_record(keeper);
  r.collectStartPoint[0] = A[0], r.collectStartPoint[1] = 0.0f, r.collectStartPoint[2] = A[2];
  r.collectPlanned = 1;
  r.actionAnimName = row.animation;
  r.collectFrames = row.frames;
  r.contactPoint[0] = B[0], r.contactPoint[1] = B[1], r.contactPoint[2] = B[2];
  r.actionTick = AI_getCurrentTick() + t;
  const bool hands = (row.flags & COLLECT_HANDS) != 0;
  r.contactKind = !hands ? GOALIE_AT_FEET : ((row.flags & COLLECT_AERIAL) ? GOALIE_PUNCHED : GOALIE_CATCH);
  r.actionStarted = 1;
  r.planKickSerial = BALL_state.kickSerial;
  r.handledKickSerial = BALL_state.kickSerial;
  r.contactOutcome = row.outcome;
  r.saveSideMask = 1;
  r.collectRunHeading = facing;
  r.collectRunSpeed = kRunSpeed;
  // No slide of an earlier save plan carries into the collection.
  GOALIE_clearSlide(keeper);
}

// A teammate receiving or trapping the ball the keeper is about to claim
// stops where he is and waits until just after the contact, so the two
// never meet at the ball.
void GiveWay(MatchPlayer* keeper, int toContact) {
  // Outside 1 to 19 ticks before the contact the mate is left alone. With 12 ticks to go he is
  // told to wait 22, and the wait is counted afresh on later passes of the run.
  if (toContact < 1 || toContact > kGiveWayTicks) return;
  MatchPlayer* mate = TEAM_findReceivingPlayer(keeper->team->side);
  if (!mate) return;
  mate->body->SetSpeed(0.0f);
  PLAYER_setTask(mate, kTaskGiveWay, 0, toContact + kGiveWayAfter, 0);
}

}  // namespace

// Commits the earliest tick and first row the keeper can make. The steps before the loop rule out
// balls he should leave and fix the first tick, the last ticks R and S, and the step b. Returning
// without a commit leaves an earlier plan in the record as it was.
void GOALIE_decideCollection(MatchPlayer* keeper, int32_t skipTouchTest) {
  if (AI_state.gameState != GAMESTATE_INPLAY || !keeper->team) return;
  GoalkeeperState& r = GOALIE_record(keeper);
  const BallState& ball = BALL_state;
  const float* K = keeper->body->GetPosition();
  const int now = AI_getCurrentTick();
  const float hl = FIELD_pitch.halfLength;
  Search s{};
  s.flamboyant = GOALIE_isFlamboyant(keeper);
  int ahead = 0;
  s.goal = Ahead(BALLEV_GOAL, &ahead);
  s.skipTouchTest = skipTouchTest;

  bool override = false;
  if (keeper->task == kTaskCharge && SETPLAY_isInProgress() && AI_getMaxOfPair() > 96.0f) {
    BALL_getEventTick(0);
    override = MATH_distanceXZ(BALL_getEventPosition(0), K) < 128.0f;
  }
  if (r.handledKickSerial == ball.kickSerial && !override) return;
  s.touch = GOALIE_hasPendingTouch();
  s.toucher = s.touch ? GOALIE_getPendingTouchPlayer() : nullptr;
  if (ball.owner && !(s.touch && s.toucher == ball.owner)) return;
  // The ball must be in the half he stands in, and in the penalty area or predicted to enter it;
  // area then holds the ticks until it does.
  if ((ball.position[2] > 0.0f) != (K[2] > 0.0f)) return;
  int area = 0;
  if (!InArea(ball.position) && !Ahead(BALLEV_PENALTY_AREA, &area)) return;
  float out[3];
  int outAhead = 0;
  const bool goesOut = Ahead(BALLEV_OUT_OF_PLAY, &outAhead, out);
  if (goesOut && outAhead < 60 && std::fabs(out[0]) > FIELD_pitch.halfGoalWidth + 96.0f && ball.horizontalSpeed > 25.0f)
    return;
  const int e = InArea(ball.position) ? 0 : area;

  s.preferred = 0;
  const MatchPlayer* advanced = keeper->team->opponent ? keeper->team->opponent->advancedPlayer : nullptr;
  const float goalZ = keeper->team->attackDir == 1 ? hl : -hl;
  // High balls away from the line are opened when the opponents' advancedPlayer is within 864
  // units of this goal line in depth, or when there is none. A flamboyant keeper is then also
  // freed from the 576-unit limits.
  if (!advanced || std::fabs(advanced->body->GetPosition()[2] - goalZ) < 864.0f) {
    s.aerialWide = true;
    s.fl = s.flamboyant;
    s.preferred = COLLECT_HIGH_OUT;
  }
  // The director channels come last and overrule the choice above: 11 shuts out ground rows, 13
  // aerial ones. When both are held, 11 wins.
  if (GOALIE_isDirectorChannel11Held(keeper)) {
    s.aerialWide = true;
    s.noGround = true;
  } else if (GOALIE_isDirectorChannel13Held(keeper)) {
    s.aerialWide = false;
    s.noAerial = true;
  }

  // R is the last tick searched and S the last for ground rows. binding records that a rival's
  // touch set them, so the choice of step below does not widen them again.
  int R = 60, S = 60;
  bool binding = false;
  int touchTick = -1;
  if (s.touch && s.toucher) {
    const float* P = GOALIE_getPendingTouchPoint();
    const int T = GOALIE_getPendingTouchTick();
    touchTick = T;
    // A teammate on task 47 is treated like an opponent: the keeper has to be there first. With
    // the touch 40 ticks ahead and 50 units high, S is 35 and R 40; outside a set play,
    // AI_getMaxOfPair under 80 brings R down to 35 as well.
    if (s.toucher->team != keeper->team || s.toucher->task == kTaskCornerRole) {
      S = P[1] <= 32.0f ? T - Settings_GetInt("KEEPER_INTERCEPTION_AMNESTY_FRAMES") - now : T - 5 - now;
      R = T - now;
      const float h = AI_getMaxOfPair();
      if (SETPLAY_isInProgress()) {
        if (h < 96.0f) R -= 5;
        else if (r.handledKickSerial == ball.kickSerial && override) R -= ball.kickSerial % 10;
      } else if (h < 80.0f) {
        R -= 5;
      }
      if (R < 1) return;
      binding = true;
    } else {
      if (!(std::fabs(P[2]) > hl - 864.0f)) return;
      const int ticks = T - now;
      if (ticks > 0 && MATH_distanceXZ(s.toucher->body->GetPosition(), P) / static_cast<float>(ticks) > 9.0f)
        return;
      s.teammateTouch = true;
    }
  }
  const int d = goesOut ? outAhead : 0;
  if (d > 0 && d < R) R = S = d;
  // The step grows with the horizon, which holds the search to about 30 predicted points: 30 ticks
  // by ones, 60 by twos, 90 by threes.
  int b = 2;
  if (d > 90) {
    b = 3;
    if (!binding) R = S = 90;
  } else if (d > 0 && d < 30) {
    b = 1;
    if (!binding) R = S = 30;
  }
  int q = 0;
  if (Ahead(BALLEV_FRAME, &q) && q < R) R = S = q;
  if (R < 1 || R > 89) {
    R = S = 90;
    b = 3;
  }
  s.backPass = BackPass(keeper);

  bool committed = false;
  // The walk starts one step after the ball is in the area: entry in 10 ticks with step 2 gives
  // 12, 14, 16 and on up to R. Time is the outer loop, so an earlier contact beats a row higher in
  // the table.
  for (int t = e + b; t <= R && !committed; t += b) {
    float B[3], before[3];
    BALL_predictPosition(t, true, B);
    if (GOALIE_isOutOfReach(keeper, B, t)) continue;
    BALL_predictPosition(t - 1, true, before);
    const float v = MATH_distanceXZ(before, B);
    if (std::fabs(B[2]) > hl) break;
    if (t > e && !InArea(B)) {
      if (r.collectPlanned && s.teammateTouch) GOALIE_releaseTouchReceiver();
      return;
    }
    const bool handsOk = InHandsBox(keeper, B);
    // After a kick of kind 1 he comes just for points within 288 units of where he stands, unless
    // PASS_getCurrentReceiver gives 4 or a set play is on. A later tick may bring the ball near
    // enough, so the walk goes on.
    if (!(ball.lastKickKind != 1 || PASS_getCurrentReceiver() == 4 || SETPLAY_isInProgress() ||
          MATH_distanceXZ(B, K) < 288.0f))
      continue;
    for (const CollectionRow& row : COLLECT_TABLE) {
      if (!RowFits(keeper, row, s, t, S, B, handsOk)) continue;
      if (!Animation::SequenceBank::FindByName(row.animation)) continue;
      const float centre[3] = {0.0f, 0.0f, 0.0f};
      // His facing at the contact. COLLECT_HIGH_OUT rows look to the centre, a ball slower than 2
      // units a tick is faced from where he stands, and other rows look back to where the ball is
      // now. COLLECT_ALONG adds half a turn to that, and is refused above speed 4 when no goal is
      // predicted.
      float F;
      if (row.flags & COLLECT_HIGH_OUT) {
        F = MATH_headingTo(B, centre);
      } else if (v < 2.0f) {
        F = MATH_headingTo(K, B);
      } else if (row.flags & COLLECT_ALONG) {
        if (!s.goal && v > 4.0f) continue;
        F = MATH_headingTo(B, ball.position) + 0.5f;
      } else {
        F = MATH_headingTo(B, ball.position);
      }
      F = Wrap(F);
      float A[3], U[3];
      // Works back from the contact B to the point A where the animation begins, then forward to
      // the landing U. For KEEPER_FREESAVE_ONLINE_LEFT, A lies 55 units behind B on heading F +
      // 0.125, and a landing of 55 on that same heading puts U at B.
      Animation::PointAtDistance(B, -row.contactDistance, F + row.contactHeading, A);
      Animation::PointAtDistance(A, row.landingDistance, F + row.landingHeading, U);
      if (std::fabs(U[2]) > hl || !InHandsBox(keeper, U)) continue;
      // The slide during the animation may cover 5 units a frame, so just the rest has to be run.
      // With 16 frames and a start 200 units off, the slide takes 80 and p is the time for the
      // other 120; p + 16 must be below t.
      const float rr = MATH_distanceXZ(K, A);
      const float a = 5.0f * static_cast<float>(row.frames);
      float p = 0.0f;
      if (rr > a) {
        float near[3];
        MATH_pointToward(K, A, rr - a, 0, near);
        p = GOALIE_timeToReach(keeper, near, kRunSpeed);
      }
      if (p + static_cast<float>(row.frames) < static_cast<float>(t)) {
        Commit(keeper, row, A, B, F, t);
        committed = true;
        break;
      }
    }
  }
  if ((committed || r.collectPlanned) && s.teammateTouch && touchTick >= 0 && r.actionTick < touchTick)
    GOALIE_releaseTouchReceiver();
}

void GOALIE_slideBody(MatchPlayer* keeper, float dx, float dz, int32_t ticks) {
  keeper->body->SetMoveParameters(dx, dz, ticks, 0);
}

// Before the start tick he runs, on it he plays the animation, past it he gives up. After giving
// up, handledKickSerial still names this kick as Commit left it, so the decision does not plan for
// it again without its override.
void GOALIE_taskCollectRun(MatchPlayer* keeper) {
  GoalkeeperState& r = GOALIE_record(keeper);
  PlayerBody* body = keeper->body;
  const int now = AI_getCurrentTick();
  keeper->stanceLevel = 0;
  keeper->readyStance = 1;
  body->SetTargetPosition(r.collectStartPoint, 0);
  body->headTracking = false;
  body->SetFacingRequest(PLAYER_getHeadingToBall(keeper));
  float s = r.collectRunSpeed;
  // Late means that at his present speed he arrives after the animation has to start. A contact at
  // tick 130 with 16 frames means starting at 114; at tick 100 with 15 ticks still to run he is
  // late, and speed 8 becomes 8.5.
  const bool late = r.actionTick - r.collectFrames < now + static_cast<int>(GOALIE_timeToReach(keeper, r.collectStartPoint, s));
  s = late ? std::fmin(s + 0.5f, 9.0f) : std::fmax(s - 0.5f, 0.0f);
  r.collectRunSpeed = s;
  body->requestedSpeed = std::fmin(s, body->topSpeed);
  const int state = AI_state.gameState;
  if (state != GAMESTATE_INPLAY && state != GAMESTATE_CLOCKSTOP) PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);
  bool beaten = false;
  const bool touch = GOALIE_hasPendingTouch();
  const MatchPlayer* toucher = touch ? GOALIE_getPendingTouchPlayer() : nullptr;
  if (toucher && toucher->team != keeper->team) {
    // An opponent beats him when his touch comes before the contact plus a margin, 5 ticks or 0 in
    // some set plays, while the keeper is still over 144 units from the start point. Nearer than
    // that he carries on.
    const int m = SETPLAY_isInProgress() && AI_getMaxOfPair() > 96.0f && r.handledKickSerial != BALL_state.kickSerial ? 0 : 5;
    beaten = GOALIE_getPendingTouchTick() < r.actionTick + m &&
             MATH_distanceXZ(body->GetPosition(), r.collectStartPoint) > 144.0f;
  }
  GiveWay(keeper, r.actionTick - now);
  MatchPlayer* receiver = BALL_state.intendedReceiver;
  // The plan stands while the kick is the same, nobody owns the ball, no intended receiver is
  // flagged as receiving it, and no set-play touch comes before the contact.
  const bool going = r.collectPlanned && r.planKickSerial == BALL_state.kickSerial && !BALL_state.owner &&
                     !(receiver && PLAYER_isReceiveFlagSet(receiver)) && !beaten &&
                     (!SETPLAY_isInProgress() || !touch || GOALIE_getPendingTouchTick() >= r.actionTick);
  if (!going) {
    r.actionStarted = r.collectPlanned = r.savePlanned = 0;
    PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);
    return;
  }
  keeper->touchSerial = BALL_state.kickSerial;
  // due is the tick of contact if the animation started now. Before the planned tick he keeps
  // running; after it the start was missed, and as the ball will not wait the plan is dropped.
  const int due = now + r.collectFrames;
  if (due < r.actionTick) {
    body->SetFacingRequest(PLAYER_getDistanceToTarget(keeper) <= 400.0f
                                ? PLAYER_getHeadingToBall(keeper)
                                : MATH_headingTo(body->GetPosition(), r.collectStartPoint));
    return;
  }
  if (due > r.actionTick) {
    r.collectPlanned = r.actionStarted = 0;
    PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);
    return;
  }
  r.collectPlanned = r.savePlanned = 0;
  // Held to at least 1 because it divides below. The slide may not exceed 9 units a tick, so a
  // 16-frame row allows a gap of 144 units to the start point, and a longer one cancels the
  // action.
  const float frames = static_cast<float>(r.collectFrames > 0 ? r.collectFrames : 1);
  if (MATH_distanceXZ(body->GetPosition(), r.collectStartPoint) / frames > 9.0f) {
    r.actionStarted = 0;
    PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);
    return;
  }
  // The start point was worked out for this heading, so the body is set to it before the animation
  // plays. The slide then closes what is left of the gap by the contact frame.
  body->SetHeading(r.collectRunHeading);
  body->StopMovement();
  GOALIE_playNode(keeper, r.actionAnimName, frames, GOALIE_onActionEnd);
  GOALIE_slideBody(keeper, r.collectStartPoint[0] - body->GetPosition()[0],
                   r.collectStartPoint[2] - body->GetPosition()[2], r.collectFrames);
  PLAYER_setTask(keeper, kTaskCollect, 1, 0, 0);
}
