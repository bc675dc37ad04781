// CPU passing: the option generators the action choice (match/core/
// cpuchoice.h) asks for passes to feet, passes into space, lob passes,
// crosses and clearances, and the carry-outs that kick them.
//
// Each generator fills at most one option (a cross one per receiver) and
// scores it as an integer: every product of a float weight is truncated
// toward zero when it is formed, percentages apply as integer steps
// (x / 100), and ties go to the first candidate (team order). The scores
// weigh the team's option values and the player's tactics percentages
// (match/core/tactics.h) selected for the decision. Scores may be
// negative; the choice carries out only a positive one.
//
// Decisions of ours where the play was open:
// - a long backward pass to feet is valued -|g| - MAX/2, so the longer it
//   goes back the lower it scores;
// - a pass into space to the ball's previous owner is divided by 8 (by 2
//   for anyone else) when the target is barely open;
// - a lob with "MAX_USER_LOB_DIST" 0 takes the power fraction 0;
// - the cross chance skips its depth test while the defending team has no
//   deepest player.
//
// Draws of the match generator: the bad-pass roll first in the pass into
// space and in the pass target search, the cross chance's roll last in it,
// the cross target's depth before the chance. Nothing allocates; main
// thread only.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct CpuOption;
struct PassCandidate;

// ---- generators (kinds 1, 2, 3, 5, 7) ---------------------------------------
// Passes to feet: candidates between `minimum` and `maximum` from the
// reference point (halving: the minimum halves for good once a candidate
// stands in the opponents' penalty area), scored with the opponent
// contesting the ball (urgent mode) or none.
int CPU_addPassToFeetOptions(MatchPlayer* p, CpuOption* options, int room, float minimum, float maximum,
                             bool halving, bool unread, MatchPlayer* opponent);
int CPU_scorePassToFeet(const PassCandidate& c, MatchPlayer* p, MatchPlayer* opponent, bool outnumbered,
                        float minimum, float maximum, MatchPlayer* owner);
// 1, 0.8, 0.5 or 0: how safe a run to (x, z) is for the receiver.
float CPU_runSafetyFactor(float x, float z, const MatchPlayer* receiver);
int CPU_addThroughPassOptions(MatchPlayer* p, CpuOption* options, int room, bool urgent);
int CPU_addCrossOptions(MatchPlayer* p, CpuOption* options, int room);
int CPU_addUrgentClearance(MatchPlayer* p, CpuOption* options);
int CPU_addClearance(MatchPlayer* p, CpuOption* options);
int CPU_addLobPassOption(MatchPlayer* p, CpuOption* option);
int CPU_scoreLobReceiver(const MatchPlayer* p, const MatchPlayer* r);

// ---- carry-outs ----------------------------------------------------------------
void CPU_startClearance(MatchPlayer* p);
// The pass to feet's last look for a better receiver along the pass
// heading; a failed search keeps the given one. target/ticks are refined
// with it.
MatchPlayer* CPU_refineReceiver(MatchPlayer* p, MatchPlayer* receiver, float heading, float* target, int32_t* ticks);
void CPU_playLobPassOption(MatchPlayer* p, MatchPlayer* r, int mode);
void CPU_playLobPass(MatchPlayer* p, MatchPlayer* r, float x, float z);
void CPU_playLobbedThroughPass(MatchPlayer* p, MatchPlayer* r, float x, float z);
bool CPU_isCrossChance(const MatchPlayer* p, const MatchPlayer* r);
void CPU_playCross(MatchPlayer* p, MatchPlayer* r);

// ---- queries ---------------------------------------------------------------------
// Only under attack tactic 2: a wide-lane player on a flank the value
// names, else anyone wider than half the half-width.
bool CPU_isWingPlayer(const MatchPlayer* p, int flank);

// Fills the passing families' generator and carry-out slots of the action
// choice (the match's reset calls it).
void CPU_installPassGenerators();
