// Team mentality, styles and CPU substitutions.
//
// Each team plays with a mentality (0 "SAFE", 1 "CONTAIN", 2 "NORMAL",
// 3 "ATTACK", 4 "DESPERATE": how far it pushes up), an attacking style, a
// defending style and a third style the CPU decisions read; its formation
// follows the mentality. Once per tick, after the ball step, each team runs
// TEAM_tickSubstitutionsAndTactics:
//   - a team with a human controller only runs the tactics chord: the
//     horizontal direction picks the row (attack style, defend style,
//     mentality), the vertical one steps its value; while the chord is held a
//     HUD pop-up shows it, and the choices are written back to the set-up;
//   - a CPU team substitutes injured players, changes its mentality by score
//     and time while the ball is about to go out of play, redraws its styles
//     every 2000 ticks, makes the four late-match changes ("DO_CPU_SUB":
//     tired, attacking, defensive, all-out), and sets its difficulty urgency
//     (DIFFICULTY_setTeamFactor) from strength and deficit.
// Random draws come from SIMRAND only, in the order described at each step.
// Main thread only; nothing allocates.
#pragma once

#include <cstdint>

struct StateHasher;

constexpr int MENTALITY_SAFE = 0;
constexpr int MENTALITY_CONTAIN = 1;
constexpr int MENTALITY_NORMAL = 2;
constexpr int MENTALITY_ATTACK = 3;
constexpr int MENTALITY_DESPERATE = 4;

// Substitution causes, kept for the presentation.
constexpr int SUBCAUSE_TIRED = 0;
constexpr int SUBCAUSE_INJURY = 2;
constexpr int SUBCAUSE_DEFENSIVE = 3;
constexpr int SUBCAUSE_ATTACKING = 4;

struct TeamTacticsState {
  int32_t mentality;
  int32_t attackStyle;  // 2: wing play
  int32_t defendStyle;
  int32_t thirdStyle;
  int32_t strength;  // six attributes over players 1..n-1, + 400 x the set-up bonus
  char formationName[12];
  int32_t chordRow;  // 0 attack style, 1 defend style, 2 mentality
  int32_t chordHorizontal, chordVertical;  // last tick's directions
};

struct TeamTacticsShared {
  uint8_t tiredSubDone, attackingSubDone, defensiveSubDone, allOutSubDone;
  int32_t cause;  // SUBCAUSE_*
};

extern TeamTacticsState TEAM_tactics[2];
extern TeamTacticsShared TEAM_tacticsShared;

int TEAM_getMentality(int team);
int TEAM_getAttackTactic(int team);
int TEAM_getDefendTactic(int team);
int TEAM_getThirdTactic(int team);
// a's strength over b's; 1 when b's is zero (no inf or NaN reaches the
// urgency).
float TEAM_getStrengthRatio(int a, int b);
// The fraction of a two-period match played; 0 when the period has no
// length (a division by zero would poison every reader).
float TEAM_getFractionPlayed();
// From the team's set-up (mentality from the formation kind, styles from
// the two tactic values), the chord cleared, the strength summed; with
// "TEST_442" set "4_4_2N" is applied at once. Clears the shared flags.
void TEAM_initTactics(int team);
// Mentality 4: "3_4_3A"; 0: "5_4_1N"; 1-3 with attack style 0 or 1: the
// set-up formation's kind D, N or A (of formationName when the set-up's has
// none; "4_4_1_1D" or "4_4_2A" for 1 and 3 when neither has, nothing for 2);
// 1-3 with style 2: "Win_" + formationName's first character + D, N or A.
// A formation not found is not applied.
void TEAM_applyMentalityFormation(int team, int mentality, int attackStyle);
void TEAM_reapplyFormation(int team);
// Team 0, then team 1.
void TEAM_tickSubstitutionsAndTactics();
void TEAM_setSubstitutionCause(int cause);
int TEAM_getSubstitutionCause();

// The difficulty pull of a CPU team: min(strength ratio, 4) / 4, x 0.8 for
// team 1, raised when the deficit per (fraction played + 0.5) passes 2;
// held to 0..1. A zero period length counts as the start of the match.
float TEAM_computeUrgency(int team);

// Both teams' records and the shared flags, word by word.
void TEAM_hashTactics(StateHasher& h);
