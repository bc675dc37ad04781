// Port: what presentation and audio use of player actions, human
// controllers and goalkeeping. (Conventions: presentation/ports/port.h.)
//
// Real, used as they are: CONTROLLER_getForTeam, CONTROLLER_assignToPlayer,
// CONTROLLER_readChannel (the camera reads channel 13; the value by the
// channel's mapping kind, 0 when not pressed), CONTROLLER_getRawStickHeading
// (match/players/controller.h); PLAYER_setTask (match/players/playertask.h);
// the reception flag (MatchPlayer's trap words); the kick event 82 and its
// payload (EventPlayerRecord, match/core/eventbus.h).
// Tests steer channel 13 and the second stick with the input fakes of
// presentation/testing/inputfakes.h.
#pragma once

#include "match/players/controller.h"
#include "match/players/playertask.h"
#include "presentation/ports/port.h"

namespace port {

// The second stick's x and y (about -128..127; 0 and 0 without a
// controller). The project reads the pair as the stick axes behind its
// second-stick heading (CONTROLLER_readStickAxes) through out-parameters.
struct StickPair {
  int x;
  int y;
};
StickPair CONTROLLER_readSecondStick(const HumanController* controller);

}  // namespace port
