// A human receiver's first-time pass, steered while the ball comes: the
// stick re-aims the requested pass or kick from where the ball will be
// struck, and re-targets a pass to feet at the teammate the stick now points
// at (match/players/receive.h).
#include <cmath>

#include "anim/angle.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/clearance.h"
#include "match/players/controller.h"
#include "match/players/leadpass.h"
#include "match/players/passreceiver.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/sniperkick.h"
#include "platform/math.h"

namespace {

constexpr int kPassToFeet = 1;
constexpr int kPassIntoSpace = 2;
constexpr int kEvery = 2;  // ticks between re-aims, and between re-targets
constexpr int kAhead = 8;  // the ball this many ticks ahead is where he strikes it
constexpr float kSpaceAhead = 160.0f;
constexpr int32_t kSpaceTicks = 9;
constexpr PassScoreWeights kRetargetWeights = {1.0f, 1.0f, 0.1f, 0.1f, 0.1f};

int32_t Now() { return AI_clock.matchTick; }

bool Receiving(const MatchPlayer* p) { return p->task == TASK_RECEIVE || p->task == TASK_TRAP; }

// Where the ball will be struck: 8 ticks ahead for the owner, else the
// reserved touch while it is still to come, else 8 ticks ahead.
void StartPoint(const MatchPlayer* player, float* out) {
  int32_t tick = 0;
  if (BALL_state.owner != player && PLAYER_getReservedTouch(player, &tick, out) && tick >= Now()) return;
  BALL_predictPosition(kAhead, true, out);
}

float HeadingBetween(const float* from, const float* to) {
  return Animation::WrapTurn(MATH_atan2rev(to[0] - from[0], to[2] - from[2]));
}

MatchPlayer* ByLineup(const MatchTeam* team, int lineup) {
  for (int i = 0; i < team->playerCount && i < TEAM_PLAYERS; ++i)
    if (MatchPlayer* m = team->players[i]; m && m->lineupIndex == lineup) return m;
  return nullptr;
}

}  // namespace

void RECEIVE_reaimPass(MatchPlayer* player) {
  if (!player || !player->controller || !Receiving(player)) return;
  ReceptionScratch* s = RECEIVE_scratch(player);
  const int32_t now = Now();
  if (s->lastReaimTicks[0] != 0 && now - s->lastReaimTicks[0] < kEvery) return;
  s->lastReaimTicks[0] = now;
  float start[3];
  StartPoint(player, start);
  float target[3] = {0.0f, 0.0f, 0.0f};
  int32_t ticks = s->kickTicks;
  bool spoiled = false;
  bool aimResult = true;  // the pass, through pass and lob report one; the clearance none
  if (s->action == RECEIVE_ACTION_PASS && s->passKind == kPassToFeet && s->receiver) {
    PASS_computeLeadingPass(player, s->receiver, target, &ticks, false, &spoiled);
  } else if (s->action == RECEIVE_ACTION_PASS && s->passKind == kPassIntoSpace && s->receiver) {
    PASS_computeThroughPassTarget(player, s->receiver, target, &ticks, &spoiled);
  } else if (s->action == RECEIVE_ACTION_PASS && s->passKind == kPassIntoSpace) {
    // Into space with nobody in mind: a short touch on along the heading,
    // which stays.
    Animation::PointAtDistance(start, kSpaceAhead, s->kickHeading, s->target);
    s->target[1] = 0.0f;
    s->kickTicks = kSpaceTicks;
    return;
  } else if (s->action == RECEIVE_ACTION_POINT && s->lofted && s->receiver) {
    float launch = 0.0f;
    PASS_computeLobTarget(player, s->receiver, s->kickHeading, target, &launch, &spoiled);
  } else if (s->action == RECEIVE_ACTION_POINT && s->quick) {
    int launch = 0;
    PASS_computeClearance(player, s->kickHeading, target, &launch);
    aimResult = false;
  } else {
    return;
  }
  for (int i = 0; i < 3; ++i) s->target[i] = target[i];
  s->kickTicks = ticks;
  s->kickHeading = HeadingBetween(start, target);
  if (aimResult) s->aim = spoiled ? 1 : 0;
}

void RECEIVE_retargetPass(MatchPlayer* player) {
  if (!player || !player->controller || !Receiving(player) || !player->team) return;
  ReceptionScratch* s = RECEIVE_scratch(player);
  const int32_t now = Now();
  if (s->lastReaimTicks[1] != 0 && now - s->lastReaimTicks[1] < kEvery) return;
  if (s->closeBallTick != 0 && now > s->closeBallTick) return;
  if (s->action != RECEIVE_ACTION_PASS || s->passKind != kPassToFeet) return;
  HumanController* c = player->controller;
  float heading = 0.0f;
  // Under a heading lock the pass keeps the controller's aim; otherwise the
  // stick says where, and a centred stick changes nothing.
  if (c->lockEnd != 0 && c->lockEnd > now)
    heading = CONTROLLER_getAimHeading(c);
  else if (!CONTROLLER_getStickHeading(c, &heading))
    return;
  s->lastReaimTicks[1] = now;
  const int best = PASS_chooseSmartPassReceiver(player->team->side, player->lineupIndex, heading, kRetargetWeights);
  MatchPlayer* mate = best >= 0 ? ByLineup(player->team, best) : nullptr;
  if (mate && mate != player) s->receiver = mate;
}
