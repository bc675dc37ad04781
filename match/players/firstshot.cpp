/*
 * Stores a shot request and later chooses the animation that plays it. The request leaves heading,
 * power and roll in the reception scratch; the chooser reads heading and roll back, derives the
 * shot class and walks the shot table, with AskKind putting each candidate to the bank. When the
 * table gives nothing, named records are tried by the body's speed, the ball's height, the twist
 * and the distance to goal. The working record carries the accepted animation and the side sign
 * out to the caller.
 */
#include "match/players/firstshot.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/firstkick.h"
#include "anim/matchbank.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/players/firstchoice.h"
#include "match/players/firstrequest.h"
#include "match/players/firsttime.h"
#include "match/players/firsttry.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receivescratch.h"
#include "match/players/shield.h"
#include "match/players/shot.h"

namespace {

constexpr float kShotHeight = 48.0f;
constexpr float kSpeedClass0 = 2.0f;
constexpr float kStandingSpeed = 3.0f;
constexpr float kHighBallNeeded = 8.0f;
constexpr float kHighBall = 16.0f;
constexpr float kBehind = 0.375f;
constexpr float kFlairRange = 672.0f;
constexpr float kFlairHeight = 40.0f;
constexpr float kHeaderRange = 960.0f;
constexpr float kRecordSpeedLimit = 7.0f;

int32_t Now() { return AI_clock.matchTick; }
MathVec3 Vec(const float* p) { return MathVec3{p[0], p[1], p[2]}; }
// Attack direction 1 means end 0; any other direction, or a player without a team, gives end 1.
int AttackedEnd(const MatchPlayer* p) { return p->team && p->team->attackDir == 1 ? 0 : 1; }
float BallHigh() { return std::fmax(BALL_state.apexHeight, BALL_state.position[1]); }

bool Try(MatchPlayer* p, int record, FirstTimeWork* w, int mirror = -1, bool ignoreLower = false) {
  return FIRSTTIME_tryRecord(p, FIRSTTIME_record(record), w, FIRSTTIME_record(mirror), ignoreLower);
}

// The shot table's asks: the bank at the kind, a body speed, the relative
// heading and the side of the sign.
struct ShotAsk {
  MatchPlayer* player;
  FirstTimeWork* work;
  float relative;
  int side;
};
// The walk varies kind and speed while relative heading and side stay fixed in the context. A
// candidate that fails the check leaves its measurements in the working record, so the contents
// count only after a true answer.
bool AskKind(void* context, int kind, float speed) {
  ShotAsk* a = static_cast<ShotAsk*>(context);
  const Animation::Bank::Sequence* s = Animation::FindFirstTimeKick(kind, speed, a->relative, a->side);
  if (!s) return false;
  const float sign = a->work->sideSign;
  CONTACT_measureAnimation(s, &a->work->record, nullptr);
  a->work->relativeHeading = a->relative;
  // The sign is held across the measuring and put back, so the check and the later kick see the
  // side of the shot class.
  a->work->sideSign = sign;
  return FIRSTTIME_checkRecord(a->player, a->work);
}

}  // namespace

int SHOT_classify(float power, bool firstTime) { return SHOT_getTypeFlags(power, firstTime ? 1 : 0); }

void SHIELD_startKickFromShield(MatchPlayer* player, float heading, float power, int, int) {
  if (!player || !player->body) return;
  // A shot has no target point yet, so the body's own position is handed over. The shield must be
  // left before the take-up, which refuses its task.
  if (player->task == FIRSTREQUEST_TASK_SHIELD) SHIELD_leaveForKick(player, player->body->GetPosition());
  if (!FIRSTREQUEST_takeUp(player)) {
    ++FIRSTREQUEST_stats().passedOn;
    return;
  }
  ReceptionScratch* s = RECEIVE_scratch(player);
  if ((s->kickRequested == 1 && s->kickStarted) || s->kickRequested > 1) return;
  // The release of a held shot asks it again, and a shot from his feet
  // may still be waiting for the ball at the foot then: the placed choice
  // he made as he pressed stands, the modifier let go or not.
  const bool waiting = s->kickRequested == 1 && s->action == RECEIVE_ACTION_SHOT;
  // The waiting flag has to be worked out before the request and action fields are overwritten
  // below.
  SHOT_setup(player, heading, player->body->speed, RECEIVE_isFirstTimePlay(player) ? 1 : 0, waiting);
  s->lookMode = 1;
  const float goalZ = SHOT_attackedGoalZ(player);
  s->target[0] = SHOT_goalLineCrossing(BALL_state.position[0], BALL_state.position[2], heading);
  s->target[1] = kShotHeight;
  s->target[2] = goalZ;
  for (int i = 0; i < 3; ++i) s->targetCopy[i] = s->target[i];
  s->kickHeading = heading;
  const float percent = power * 100.0f;
  // Whole percent, cut and never negative: a power of 0.756 is kept as 75, while shotRoll keeps
  // the full 0.756.
  s->kickPower = percent > 0.0f ? static_cast<int32_t>(percent) : 0;
  s->shotRoll = power;
  s->kickRequested = 1;
  s->requestTick = Now();
  s->action = RECEIVE_ACTION_SHOT;
  s->passKind = 0;
  s->receiver = nullptr;
  FIRSTREQUEST_noteStored(player);
  FIRSTTIME_startFootKick(player);
}

bool FIRSTTIME_chooseShot(MatchPlayer* player, FirstTimeWork* work) {
  const ReceptionScratch* s = RECEIVE_scratch(player);
  const float speed = player->body->speed;
  ShotAsk ask{player, work, 0.0f, 0};
  ask.relative =
      Animation::WrapTurn(s->kickHeading - PLAYER_getTargetOrBallHeading(player, speed < kSpeedClass0));
  const int shotClass = SHOT_classify(s->shotRoll, RECEIVE_isFirstTimePlay(player));
  // Set before the walk because AskKind carries this value through every try; a positive sign asks
  // for side 1, a negative one for side 0.
  work->sideSign = FIRSTTIME_shotSideSign(shotClass);
  ask.side = work->sideSign > 0.0f ? 1 : 0;
  ShotWalk walk{};
  walk.speed = speed;
  walk.highBall = BallHigh() > kHighBall;
  walk.firstTouch = s->touchCount == 0;
  walk.ballToTarget = MATH_distanceXZ(BALL_state.position, s->target);
  if (FIRSTTIME_walkShotTable(shotClass, walk, AskKind, &ask)) return true;
  // Cleared so that the named records tried next do not inherit the side of a table shot that
  // failed.
  work->sideSign = 0.0f;
  return false;
}

bool FIRSTTIME_chooseShotKick(MatchPlayer* player, FirstTimeWork* work, int twist, float pressure, float goal) {
  if (FIRSTTIME_chooseShot(player, work)) return true;
  const ReceptionScratch* s = RECEIVE_scratch(player);
  const PlayerBody* body = player->body;
  const bool standing = body->speed < kStandingSpeed;
  // A moving player needs the ball at 8 or higher for the records below; a standing one goes on at
  // any height.
  if (!standing && BallHigh() < kHighBallNeeded) return false;
  const bool leftFooted = PLAYER_isLeftFooted(player);
  if (standing) {
    if (FIELD_isInPenaltyAreaAtEnd(AttackedEnd(player), Vec(body->GetPosition()))) {
      const float rel = Animation::WrapTurn(s->kickHeading - PLAYER_getTargetOrBallHeading(player, true));
      // With the kick more than 0.375 of a turn from the reference heading the foot decides: 0.45
      // gives 34 for a right-footed player and 33 for a left-footed one. Smaller angles use 32.
      const int bicycle = std::fabs(rel) > kBehind ? (leftFooted ? 33 : 34) : 32;
      if (Try(player, bicycle, work, -1, true)) return true;
    }
    return Try(player, 2, work);
  }
  if (twist == 0) {
    // The ball's stored random value is used instead of a fresh draw, so repeated calls choose
    // alike while it stands. The unsigned cast keeps the remainders from going negative. A value
    // of 7 allows record 35 and prefers 24; a value of 10 does not allow 35 by chance and prefers
    // 22.
    const uint32_t random = static_cast<uint32_t>(BALL_state.launchRandom);
    if (s->touchCount == 0 && goal < kFlairRange) {
      bool flair = random % 100u < 10u || pressure > 0.0f;
      const ContactAnimation* r = FIRSTTIME_record(35);
      // Without luck or pressure, record 35 is still tried if the ball will be above 40 at that
      // record's own contact time.
      if (!flair && r && r->contactEvent) {
        float at[3];
        BALL_predictPosition(r->contactEvent->time, true, at);
        flair = at[1] > kFlairHeight;
      }
      if (flair && Try(player, 35, work)) return true;
    }
    // Only one of the two mirrored pairs is tried; if it fails, record 16 follows, not the other
    // pair.
    if ((random % 2u == 0u ? Try(player, 22, work, 21) : Try(player, 24, work, 23)) || Try(player, 16, work))
      return true;
    if (body->speed < kRecordSpeedLimit && (Try(player, 9, work) || Try(player, 7, work))) return true;
  }
  // Reached by a twisted body directly and by a straight one after its records fail. From 960
  // outward no header is tried.
  if (goal >= kHeaderRange) return false;
  return FIRSTTIME_chooseHeader(player, twist, work);
}
