#include "match/rules/practice.h"

#include <cmath>
#include <cstring>

#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/teamquery.h"
#include "match/rules/fouls.h"
#include "match/rules/referee.h"
#include "match/rules/setplayzone.h"
#include "match/core/teamquery.h"

namespace {

constexpr int kCornerEvent = 49;
constexpr int kAwardFoulEvent = 56;
constexpr int kFreeKickTakerEntry = 2;
constexpr float kCornerX = 1200.0f;

// Events 48-51 and 56 carry the restart kind in word 2 and the team in
// word 4.
void PostRestart(int id, int32_t kind, int32_t team, size_t size) {
  int32_t words[16] = {};
  words[2] = kind;
  words[4] = team;
  EVENT_post(id, words, size);
}

// The remainder of a draw within a span; an empty span adds nothing.
float DrawWithin(float span) {
  const float draw = static_cast<float>(SIMRAND_next());
  return span > 0.0f ? std::fmod(draw, span) : 0.0f;
}

}  // namespace

int RULES_practisingTeam() { return AI_teams[1].playerCount > 0 ? 1 : 0; }

void RULES_setupPracticeKick(int post) {
  const int mode = AI_state.practiceMode;
  if ((mode != 3 && mode != 4) || AI_state.practiceFlag) return;
  const int team = RULES_practisingTeam();
  const int32_t endFlag = AI_teams[team].attackDir;
  const bool negative = mode == 3 ? endFlag != 0 : endFlag != 1;
  BALL_state.outOfPlayPoint[0] = negative ? -kCornerX : kCornerX;
  TEAM_chooseCornerTaker(team, mode == 3 ? 0 : 1);
  RULES_record.setPlayKickTick = AI_clock.matchTick;
  if (post) PostRestart(kCornerEvent, GAMESTATE_SETPLAY, team, 28);
  AI_state.practiceFlag = 1;
}

void RULES_setupPracticeSetPiece(int post) {
  const int mode = AI_state.practiceMode;
  if (mode < 5 || mode > 16 || AI_state.practiceFlag || RULES_foul.offender) return;
  const bool usesPlay = mode >= 11;
  const int region = usesPlay ? mode - 10 : mode - 4;
  float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;
  // Without zones the region is empty: there is nowhere to put the foul.
  if (!SETPLAY_getPracticeRegion(region, &x0, &z0, &x1, &z1) || x1 == x0 || z1 <= z0) return;
  RULES_record.freeKickUsesPlay = usesPlay ? 1 : 0;
  // From x from toward x to: for a region on one side of the pitch's long
  // axis this is |x from| + the remainder, negated on the negative side; a
  // region across the axis is crossed from x from, so the foul stays in it.
  float at[3];
  at[0] = x0 + (x1 > x0 ? 1.0f : -1.0f) * DrawWithin(std::fabs(x1 - x0));
  at[2] = z0 + DrawWithin(z1 - z0);
  at[1] = 0.0f;
  const int team = RULES_practisingTeam();
  MatchPlayer* victim = TEAM_getSetPieceTaker(team, kFreeKickTakerEntry);
  const MatchTeam& opponents = AI_teams[1 - team];
  // Without opponents there is nobody to record as the offender.
  MatchPlayer* offender = opponents.playerCount > 0 ? opponents.players[0] : nullptr;
  if ((AI_teams[team].attackDir == 1) == (at[2] >= 0.0f)) at[0] = -at[0], at[2] = -at[2];
  FoulRecord& foul = RULES_foul;
  foul.offender = offender;
  foul.victim = victim;
  foul.card = 0;
  foul.libraryPlay = usesPlay ? 1 : 0;
  std::memcpy(foul.position, at, sizeof at);
  AI_state.focus = foul.position;
  AI_state.restartTaker = victim;
  AI_state.practiceFlag = 1;
  RULES_record.setPlayKickTick = AI_clock.matchTick;
  if (post) PostRestart(kAwardFoulEvent, 1, team, 64);
}
