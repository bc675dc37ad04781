// CPU action choice: while a CPU player has the ball, the ball-control tasks
// (receiving, trapping, shielding) call CPU_chooseAction every tick. It
// gathers candidate actions from the option generators, scores them, keeps
// the best in one decision record that lives across ticks, and carries it
// out once the evaluation cycle has come round.
//
// The cycle: a phase counter 0..3 picks which generator families run on a
// call (urgent and normal lists below), so a decision matures over up to
// four ticks. A pass to feet is carried out on the call at which the phase
// wraps to 0, every other kind when it reaches 3. A new episode (fresh
// possession, another decider, or a positive decision older than 50 ticks)
// resets the decision and makes its draws in a fixed order: an outfield
// player's badDribble then (unless bad) strongDribble, a keeper's
// strongDribble, then the long-shot mood (one more draw only when he is in
// the attacking third and central).
//
// Generators and carry-outs are slots (CpuGenerators): the passing,
// shooting and dribbling modules fill them; an empty slot adds nothing.
// Switches ("CPUKEEPAWAY" ... "PLAYER_ATTR_CPU_EFFECT_ON",
// "INIVADER_CONTROL_TEAM") are settings integers bound on first use; a
// missing key is created (0, the control team -1), which turns it off.
//
// The situation table is rebuilt by CPU_analyseSituation for the deciding
// player and read by the support queries (match/core/cpusupport.h). One
// record for both teams; nothing allocates; main thread only.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct StateHasher;

enum CpuOptionKind : int32_t {
  CPUOPT_SHOT = 0,
  CPUOPT_PASS_FEET = 1,
  CPUOPT_PASS_SPACE = 2,
  CPUOPT_LOB = 3,
  CPUOPT_DRIBBLE = 4,
  CPUOPT_CROSS = 5,
  CPUOPT_CLEARANCE = 7,
};

struct CpuOption {
  int32_t kind;
  float target[3];  // a dribble's heading in the first word
  MatchPlayer* receiver;
  int32_t ticks;
  int32_t run;
  uint8_t lofted;
  float distance;
  int32_t score;
};

struct CpuDecision {
  CpuOption option;
  MatchPlayer* owner;
  int32_t urgentFlag;  // chosen in evaluation mode 0
  int32_t tick;        // last replaced
};

// Per opposing / own player by line-up slot: {distance, dx, dz, heading}.
struct CpuSituationEntry {
  float distance, dx, dz, heading;
};

struct CpuSituation {
  CpuSituationEntry opponents[11];
  CpuSituationEntry projected[11];  // opponents 20 x speed ahead
  CpuSituationEntry team[11];
  int32_t opponentCount, teamCount;
  float reference[3];
  MatchPlayer* player;
  MatchPlayer* firstDefender;
  float firstDefenderDistance;
  int32_t laneCount;  // N
  uint8_t laneClear;
  int32_t tick;  // of the analysis; -1 none
};

struct CpuEpisode {
  int32_t phase;
  MatchPlayer* teamTarget[2];
  uint8_t badDribble, strongDribble, longShotMood;
  int32_t lastClass;  // 0 dribble, 1 pass to feet, 2 pass into space, 3 other
};

extern CpuDecision CPU_decision;
extern CpuEpisode CPU_episode;
extern CpuSituation CPU_situation;

// The generator families, in the order a phase asks them.
enum CpuGeneratorSlot {
  CPUGEN_KEEPAWAY,       // passes to feet (min, max distance, opponent)
  CPUGEN_DRIBBLE,        // the plain dribble option
  CPUGEN_DRIBBLE_MOVES,  // dribble options near an opponent
  CPUGEN_CLEARANCE,
  CPUGEN_SHOTS,
  CPUGEN_THROUGH,  // passes into space
  CPUGEN_CROSS,
  CPUGEN_LOB,
  CPUGEN_SPRINT_DRIBBLE,
  CPUGEN_COUNT
};

// A generator appends options to `out` (capacity `room`) and returns how
// many it added. minDist/maxDist/opponent are read by the keep-away family.
using CpuGeneratorFn = int (*)(MatchPlayer* p, CpuOption* out, int room, float minDist, float maxDist,
                               MatchPlayer* opponent);
// A carry-out acts on the decision; returns true when it acted.
using CpuCarryOutFn = bool (*)(MatchPlayer* p, const CpuOption& option, bool urgent);

struct CpuGenerators {
  CpuGeneratorFn generate[CPUGEN_COUNT];
  CpuCarryOutFn carryOut[8];  // by kind
  CpuCarryOutFn airCarryOut;  // urgent mode, ball above 96
};
CpuGenerators& CPU_generators();
// While a generator runs: the evaluation is the urgent one (mode < 2).
bool CPU_isUrgentEvaluation();

int CPU_chooseAction(MatchPlayer* player, int force, int mode, MatchPlayer* opponent);
bool CPU_isLaneClear();
bool CPU_getDribbleHeading(MatchPlayer* player, float* heading);
void CPU_selectTactics(MatchPlayer* player, int team);
void CPU_analyseSituation(MatchPlayer* player);
bool CPU_isOutnumbered(const MatchPlayer* player);
// The attack-style adjustment of an option's score (switch on).
int CPU_adjustForAttackStyle(const MatchPlayer* p, const CpuOption& option);
// Match-start state of the decisions and the switches' bindings.
void CPU_resetChoice();
// What the choices offered and carried out since match start, by side and
// option kind, the carry-outs that aimed a receiver's open first-time
// request anew, and the requests a receiver took back before the ball came
// (his choice, asked again each tick of its approach, turned to a dribble),
// by side: shots, and passes and kicks to a point. A tuning read-out for the
// headless runner, outside the state hash (it steers nothing).
struct CpuChoiceCounts {
  int32_t offered[2][8];
  int32_t carried[2][8];
  int32_t reaimed[2][8];
  int32_t withdrawnShots[2];
  int32_t withdrawnKicks[2];
};
CpuChoiceCounts& CPU_choiceCounts();
// While a pass travels to a CPU player, keeps his team's latest pass-option
// receiver's support run going as if he already decided (the run rules of
// the choice itself, with him as the passer).
void CPU_updateSupport(MatchPlayer* intendedReceiver);
// Adds the decision, episode, situation table, re-read ticks and the
// expected-ball cache: all of them carry over from tick to tick.
void CPU_hashState(StateHasher& h);
