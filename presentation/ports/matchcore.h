// Port: what presentation and audio use of the match simulation core: the
// event bus, the match records, pitch geometry, the match random generator,
// player and team queries. (Conventions: presentation/ports/port.h.)
//
// Real, used as they are:
// - Event bus: EVENT_subscribe (the argument order is id, payload size,
//   handler), EVENT_post, EVENT_postCommentaryCue,
//   EVENT_registerMatchHandlers (match/core/eventbus.h). Code of camera,
//   replay, scripts, drawing and audio posts inside an
//   EventPresentationScope, so its posts stay out of the match's
//   event-stream hash. The planned subscriptions and their audit:
//   presentation/ports/subscriptions.h.
// - Match state: the tick counter AI_clock.matchTick and ticksThisStep;
//   AI_getTickRate (match/core/aiframe.h); AI_getMatchTime; GameState is
//   AI_state (gameState, previousGameState, stateTick, pendingRestart as
//   the restart kind, restartTeam, restartTaker, practiceMode, flags) and
//   AI_clock (currentPeriod, periodType, periodDurationSeconds,
//   periodSeconds, stoppageSeconds, periodFlags with PERIODF_MATCH_OVER
//   and PERIODF_HALTED) (match/core/matchstate.h);
//   AI_allowTicksWhileSuspended, AI_disallowTicksWhileSuspended,
//   AI_setHooks, AI_startMatch (match/core/aiframe.h);
//   AI_releaseCharacterAnimations (match/core/matchteam.h).
// - Ball: BallState is BALL_state (position, velocity, orientation,
//   horizontalSpeed, apexHeight, owner, previousOwner, ownerBeforeThat,
//   intendedReceiver, lastKicker, lastKickerBySide, flags, outOfPlayPoint,
//   restartSpot) (match/core/ballstate.h); AI_getMaxOfPair (the larger of
//   the height and the flight's apex, -1 at a kick); BALL_getPossessingTeam;
//   BALL_place; AI_isHistoryEntryValidA and B (the prediction's goal and
//   out-of-play ticks, set and still in the ring) (match/core/ballpredict.h).
// - Players and teams: MatchPlayer and MatchTeam (match/core/matchteam.h:
//   lineupIndex, playerId, team, positionIndex, injured, energy,
//   controller, body, statsRow; side, attackDir, opponent, players,
//   playerCount, goalkeeper); AI_getPlayerPosition, AI_getPlayerSpeed,
//   AI_approxDistance, AI_distanceToNearestInteger
//   (match/core/aiaccess.h); PLAYER_getAttribute, PLAYER_getCommentaryId,
//   PLAYER_getHeadingToBall, TEAM_findPlayerById
//   (match/players/playerquery.h); PLAYER_isClearOnGoal,
//   PLAYER_isNearerGoalThanDefence (match/core/cpusupport.h);
//   TEAM_getGoalkeeper, TEAM_findPlayerBySetupSlot,
//   TEAM_getAvailablePlayerForSlot (match/core/teamquery.h);
//   TEAM_getSubstitutionsLeft, TEAM_isSubstitutionPending,
//   TEAM_applyPendingSubstitutions (match/core/teamsheet.h);
//   TEAM_hasForfeited (match/core/stats.h).
// - Statistics: MatchStatisticsBlock, STATS_markLastHistoryEntry
//   (match/core/matchstats.h).
// - Geometry: FIELD_pitch (halfWidth, halfLength, goalAreaHalfWidth,
//   goalAreaLine, ...), FIELD_isInGoalArea, FIELD_isInPenaltyArea
//   (match/core/field.h); MATH_approxDistanceXZ, MATH_distanceXZ,
//   MATH_distanceAndHeadingXZ, MATH_slerpQuaternion (match/core/geometry.h).
// - SIMRAND_next (match/core/simrand.h): only the director's CPU set-play
//   option draws it; everything else of presentation draws PRESRAND_next.
#pragma once

#include <cstdint>

#include "match/core/aiaccess.h"
#include "match/core/aiframe.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/formation.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/stats.h"
#include "match/core/teamquery.h"
#include "match/core/teamsheet.h"
#include "match/players/playerquery.h"
#include "presentation/ports/port.h"

namespace port {

// The ball prediction's landing entry as a position (x, y, z): the project's
// AI_getHistoryEntry hands the whole ring entry (position and flags). Null
// when the ring holds no landing.
const float* AI_getHistoryEntry();

// The nearest player to the ball, by team index (0 or 1), skipping the
// players at excludedPositionIndex (255: none). The project's query takes
// (team, position code) and always skips the players its flags leave out
// of play (excluded, injured): those are the flagged players, so `flags`
// adds nothing. Null when none.
MatchPlayer* TEAM_findNearestPlayerToBall(int team, uint32_t flags, int excludedPositionIndex);

// The nearest player of the team to the point, skipping the position code
// `exclusions` (255: none); the distance (1e15 when none) goes to
// *distance when it is not null. The project's query takes the point
// first.
MatchPlayer* TEAM_findNearestPlayer(int team, const float* point, int exclusions, float* distance);

// The two players nearest the centre spot as one answer: the project's
// query writes them through two out-parameters.
struct CentrePlayers {
  MatchPlayer* first;
  MatchPlayer* second;
};
CentrePlayers FORMATION_findCentrePlayers(const MatchTeam* team);

}  // namespace port
