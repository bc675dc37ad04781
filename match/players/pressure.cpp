/*
 * Finds the nearest opponent, sorts his bearing into one of four sides, then takes the first case
 * that fits: a first-time play, a close challenge, or the table row. Pressure is worked out from 0
 * to 100 and scaled to 0..1 only at the return.
 */
#include "match/players/pressure.h"

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/players/playerquery.h"
#include "match/players/receivequery.h"
#include "match/players/ballcontact.h"

namespace {

constexpr int kSkipNobody = 255;
constexpr float kTackleReach = 160.0f;  // an opponent tackling or challenging this near presses hard
constexpr float kTacklePressure = 90.0f;
constexpr float kFirstTimePressure = 100.0f;

bool IsChallenging(const MatchPlayer* o) { return o->task == 32 || o->task == 33 || o->task == 36; }

// The result doubles as the column in PRESSURE_table, so it must stay within 0..3. Exactly 1/8
// still counts as front and exactly 3/8 as a side.
int SideOf(float turn) {
  const float size = turn < 0.0f ? -turn : turn;
  if (size > 0.375f) return PRESSURE_BEHIND;
  if (size > 0.125f) return turn > 0.0f ? PRESSURE_SIDE_POSITIVE : PRESSURE_SIDE_NEGATIVE;
  return PRESSURE_FRONT;
}

}  // namespace

const PressureRow PRESSURE_table[16] = {
    {90, 224, 70, 448},   {90, 224, 70, 448},   {100, 256, 80, 512},  {70, 160, 50, 224},
    {90, 288, 70, 400},   {90, 288, 70, 400},   {100, 320, 80, 480},  {70, 256, 50, 320},
    {90, 192, 70, 256},   {90, 192, 70, 256},   {100, 224, 80, 320},  {70, 160, 50, 224},
    {100, 640, 100, 800}, {100, 640, 100, 800}, {100, 640, 100, 800}, {100, 640, 100, 800},
};

float PLAYER_getPressure(const MatchPlayer* player, int situation, int* side, MatchPlayer** opponent) {
  if (side) *side = -1;
  if (opponent) *opponent = nullptr;
  if (!player || !player->team || !player->team->opponent || !player->body) return 0.0f;
  float g = 0.0f;
  MatchPlayer* o = TEAM_findNearestIncludingInjured(player->body->GetPosition(), player->team->opponent->side,
                                                    kSkipNobody, &g);
  if (!o || !o->body) return 0.0f;
  const int d =
      SideOf(Animation::WrapTurn(PLAYER_getHeadingToPlayer(player, o) - player->body->GetHeading()));
  if (side) *side = d;
  if (opponent) *opponent = o;

  MatchPlayer* q = const_cast<MatchPlayer*>(player);
  float value;
  // This outranks distance: even a far opponent gives full pressure here.
  if (PLAYER_isPlayingBallFirstTime(q)) {
    value = kFirstTimePressure;
  } else if (g < kTackleReach && IsChallenging(o)) {
    value = kTacklePressure;
  } else {
    // Situation 2 in front reads row 10: at distance 112 the base is (224 - 112) / 224 * 100 = 50,
    // and closing at 12 adds 80 * 6 / 12 = 40, so 0.9 is returned.
    const PressureRow& r = PRESSURE_table[(situation >= 0 && situation < 4 ? situation : 0) * 4 + d];
    value = g < r.nearDist ? (r.nearDist - g) / r.nearDist * r.full : 0.0f;
    // farDist exceeds nearDist in every row, so a closing opponent can press before the base does.
    if (g < r.farDist) {
      const float c = PLAYER_getClosingSpeed(q, o);
      if (c > 18.0f) value += r.extra;
      else if (c > 6.0f) value += r.extra * (c - 6.0f) / 12.0f;
    }
    // Base and extra together can pass 100, as 90 + 70 would.
    if (value > 100.0f) value = 100.0f;
  }
  return value * 0.01f;
}
