// The controller assignment that AI command 20 carries out.
#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/matchapi.h"
#include "match/players/playerquery.h"
#include "match/core/teamquery.h"
#include "match/players/controlaction.h"
#include "match/players/controller.h"

namespace {

constexpr int kNoExclusion = 255;

// The two pointers and the team's count change together. The controller must arrive detached,
// because a previous player's link and count are left alone here.
void Attach(HumanController* c, MatchPlayer* p) {
  ++p->team->humanControllers;
  p->controller = c;
  c->player = p;
}

}  // namespace

void AI_assignController(int32_t controller, int32_t side, int32_t, int32_t) {
  HumanController* c = CONTROLLER_get(controller);
  if (!c) return;  // numbers of 20 or more (and below 0) name no controller
  if (MatchPlayer* p = c->player) {
    // The count drops only when the link holds both ways, so a player already given to another
    // controller does not cost his team one.
    if (p->team && p->controller == c) --p->team->humanControllers;
    p->controller = nullptr;
  }
  c->player = nullptr;
  if (side == 0 || side == 1) {
    MatchPlayer* taker = AI_state.restartTaker;
    MatchPlayer* target = nullptr;
    // Outside open play the side's uncontrolled restart taker comes first. The detach above has
    // already run, so a controller that held him gets him back.
    if (AI_state.gameState != GAMESTATE_INPLAY && taker && taker->team == &AI_teams[side] &&
        !taker->controller)
      target = taker;
    else
      target = TEAM_findNearestPlayerOrFallback(BALL_getState().position, side, kNoExclusion);
    if (target) Attach(c, target);
  }
  AI_state.flags |= MATCHF_ASSIGNMENT_CHANGED;
  c->actionContext = 0;
  CONTROL_initActionList(c);
  CONTROLLER_clear(c);
}
