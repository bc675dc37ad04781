/*
 * Keeps one goalkeeper-director pointer per side in a single file-wide record that all the calls
 * here share; a side other than 0 or 1 reads as null and is ignored on writing.
 */
#include "match/players/standin_control.h"

#include "match/players/controlaction.h"

namespace {

ControlStandin g_control;

}  // namespace

HumanController* GOALIE_getDirector(int side) {
  return side == 0 || side == 1 ? g_control.director[side] : nullptr;
}
void GOALIE_setDirector(int side, HumanController* c) {
  if (side == 0 || side == 1) g_control.director[side] = c;
}
void GOALIE_clearDirectors() { g_control.director[0] = g_control.director[1] = nullptr; }

ControlStandin& CONTROL_standin() { return g_control; }
void CONTROL_standinReset() { g_control = ControlStandin{}; }
