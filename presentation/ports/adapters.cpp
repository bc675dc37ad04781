// The adapters of the ports: where the project's name, units or signature
// differ from what presentation and audio call.
#include "presentation/ports/anim.h"
#include "presentation/ports/matchcore.h"
#include "presentation/ports/players.h"

namespace port {

const float* AI_getHistoryEntry() {
  // The leading :: reaches the project's global function; an unqualified name would find this
  // adapter instead.
  const BallRingEntry* entry = ::AI_getHistoryEntry();
  return entry ? entry->position : nullptr;
}

MatchPlayer* TEAM_findNearestPlayerToBall(int team, uint32_t, int excludedPositionIndex) {
  return ::TEAM_findNearestPlayerToBall(team, excludedPositionIndex);
}

MatchPlayer* TEAM_findNearestPlayer(int team, const float* point, int exclusions, float* distance) {
  float d = 1e15f;
  MatchPlayer* p = ::TEAM_findNearestPlayer(point, team, exclusions, &d);
  // The query always gets the local d, so callers may pass a null distance; without a player, 1e15
  // is stored whatever the query left in d.
  if (distance) *distance = p ? d : 1e15f;
  return p;
}

CentrePlayers FORMATION_findCentrePlayers(const MatchTeam* team) {
  // Both pointers start null, so a null team yields an empty pair.
  CentrePlayers out{nullptr, nullptr};
  if (team) ::FORMATION_findCentrePlayers(team, &out.first, &out.second);
  return out;
}

StickPair CONTROLLER_readSecondStick(const HumanController* controller) {
  StickPair out{0, 0};
  ::CONTROLLER_readStickAxes(controller, &out.x, &out.y);
  return out;
}

void GetBonePoint(Animation::Bank::AnimatedBody* body, int bone, const float* local, float* out, uint32_t flags) {
  // On a null body, out stays unwritten, so callers must preset it; a null local passes through.
  if (!body || !out) return;
  body->GetBoneTransform(bone, local, out, flags);
}

}  // namespace port
