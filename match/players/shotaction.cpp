#include "match/players/shotaction.h"

#include <cstdio>
#include <cstring>

#include "anim/body.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/controller.h"
#include "match/players/powerup.h"
#include "match/players/skill.h"
#include "match/players/firstshot.h"
#include "match/players/ballcontact.h"
#include "match/players/passaction.h"
#include "match/rules/setplaystate.h"
#include "platform/settings.h"

namespace {

constexpr int kFakeChannel = 13;
constexpr int kReceiveTask = 27;

int Side(const MatchPlayer* p) { return p->team ? p->team->side : 0; }
bool InOpponentsHalf(const MatchPlayer* p) {
  const float z = p->body->GetPosition()[2];
  return p->team && p->team->attackDir ? z < 0.0f : z > 0.0f;
}

// The aim heading of a human: with an analog movement stick the stick's
// (or the lock's) heading, the body's when centred; otherwise the
// controller's smoothed aim.
float AimHeading(MatchPlayer* p) {
  HumanController* c = p->controller;
  if (c && !CONTROLLER_isAnalogChannel(c, 0)) return CONTROLLER_getAimHeading(c);
  float h;
  if (!CONTROLLER_getHeading(c, &h)) h = p->body ? p->body->GetHeading() : 0.0f;
  return h;
}

}  // namespace

void ACTION_shootWith(bool unpowered, MatchPlayer* p) {
  if (!p || !p->body) return;
  const float heading = AimHeading(p);
  if (PASS_isTooEarlyToShoot(p) || AI_clock.matchTick < p->actionTickStamp) return;
  const float power = unpowered ? 0.0f : SHOT_spreadPower(POWERUP_getLevel(Side(p)));
  SHIELD_startKickFromShield(p, heading, power, unpowered ? 1 : 0, 0);
}

float SHOT_spreadPower(float level) {
  int spread = Settings_GetInt("SHOT_POWERUP_RATE") * 85 / 100;
  // A spread below 0 would reverse the draw's range and one above 1000 would
  // draw negative factors: such a setting is refused and the power unspread.
  if (spread < 0 || spread > 1000) {
    std::printf("SHOT_spreadPower - SHOT_POWERUP_RATE OUT OF RANGE 0..1176, IGNORED\n");
    spread = 0;
  }
  const float r = static_cast<float>(
      SIMRAND_range(static_cast<uint32_t>(1000 - spread), static_cast<uint32_t>(spread + 1000)));
  const float power = r * level * 0.001f;
  return power < 0.0f ? 0.0f : power > 1.0f ? 1.0f : power;
}

void ACTION_shoot(MatchPlayer* p, int) { ACTION_shootWith(false, p); }

void ACTION_startShot(MatchPlayer* p, int) {
  if (p && p->controller && CONTROLLER_readChannel(p->controller, kFakeChannel) > 0) return ACTION_fakeShot(p, 0);
  ACTION_shootWith(true, p);
}

void ACTION_chargeShot(MatchPlayer* p, int) {
  if (p) PLAYER_setPendingKickPower(p, POWERUP_getLevel(Side(p)));
}

void ACTION_fakeShot(MatchPlayer* p, int) {
  if (p && p->body && InOpponentsHalf(p)) PLAYER_startFakeShot(p);
}

void ACTION_firstTimeShot(MatchPlayer* p, int) {
  if (p && p->task == kReceiveTask) ACTION_shootWith(false, p);
}

void ACTION_penaltyKick(MatchPlayer* p, int side) {
  if (!p) return;
  float aim[2];
  POWERUP_getPenaltyAim(side, &aim[0], &aim[1]);
  // The penalty task reads the aim from the taker's set-play words.
  std::memcpy(p->setPlayWords, aim, sizeof aim);
  SETPLAY_setPending(false);
}

void PENALTY_getTakerAim(const MatchPlayer* taker, float* x, float* y) {
  float aim[2];
  std::memcpy(aim, taker->setPlayWords, sizeof aim);
  *x = aim[0];
  *y = aim[1];
}
