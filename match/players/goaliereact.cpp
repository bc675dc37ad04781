#include "match/players/goaliereact.h"

#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/players/goaliestate.h"

namespace {

// A plan made before this kick was for another ball: only one stamped with
// the current kick serial answers for the shot.
bool PlannedForThisKick(const MatchPlayer* keeper) {
  if (!keeper) return false;
  const GoalkeeperState& r = GOALIE_record(keeper);
  return r.savePlanned && r.planKickSerial == BALL_state.kickSerial;
}

}  // namespace

int GOALIE_reactToFirstTimeShot(const MatchPlayer* shooter) {
  if (!shooter || !shooter->team) return GOALIE_REACT_NONE;
  const MatchTeam* own = shooter->team;
  const MatchPlayer* keeper = own->opponent ? own->opponent->goalkeeper : nullptr;
  if (!PlannedForThisKick(keeper)) keeper = own->goalkeeper;
  if (!PlannedForThisKick(keeper)) return GOALIE_REACT_NONE;
  return GOALIE_record(keeper).contactKind == GOALIE_NO_CHANCE ? GOALIE_REACT_BEATEN : GOALIE_REACT_SAVE;
}

int32_t GOALIE_keeperFlagsFor(int reaction) {
  if (reaction == GOALIE_REACT_SAVE) return GOALIE_KEEPERFLAG_SAVE;
  if (reaction == GOALIE_REACT_BEATEN) return GOALIE_KEEPERFLAG_BEATEN;
  return 0;
}
