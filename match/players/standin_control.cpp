#include "match/players/standin_control.h"

#include "match/core/standin_calls.h"
#include "match/players/controlaction.h"

namespace {

ControlStandin g_control;

}  // namespace

#define KIVO_STANDIN_ACTION(name) \
  void name(MatchPlayer*, int) { STANDINCALLS_note(#name); }
KIVO_STANDIN_ACTION(GOALIE_distributeFirst)
KIVO_STANDIN_ACTION(GOALIE_distributeSecond)
KIVO_STANDIN_ACTION(GOALIE_distributeThird)
#undef KIVO_STANDIN_ACTION


HumanController* GOALIE_getDirector(int side) {
  return side == 0 || side == 1 ? g_control.director[side] : nullptr;
}
void GOALIE_setDirector(int side, HumanController* c) {
  if (side == 0 || side == 1) g_control.director[side] = c;
}
void GOALIE_clearDirectors() { g_control.director[0] = g_control.director[1] = nullptr; }

ControlStandin& CONTROL_standin() { return g_control; }
void CONTROL_standinReset() { g_control = ControlStandin{}; }
