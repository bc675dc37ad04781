// CPU dribbling: which of 24 headings around the player on the ball (P) a
// CPU dribble takes, and the steering record a carried-out dribble writes.
//
// The action choice (match/core/cpuchoice.h) asks CPU_addDribbleOption in
// its dribble family and through CPU_getDribbleHeading; once a dribble is the
// decision its carry-out steers P along the option's heading
// (CPU_steerDribble). Headings are fractions of a turn. E is the expected
// ball, g the goal line P attacks.
//
// Scores are integers: every float product is truncated toward zero where it
// is formed and divisions are integer steps. The option values (DRIBBLE,
// DRIBBLE_FORWARD, DRIBBLE_MOMENTUM, MAX) and the tactics percentages are
// those the action choice selected; openness reads its situation table.
// Nothing allocates; main thread only.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct CpuOption;
struct StateHasher;

struct DribbleSteer {
  float speed;         // 320 after every steer
  float velocity[2];   // x, z: 320 sin h, 320 cos h
  float heading;       // the last steered heading
  int32_t steerCount;  // +1 per steer
};
extern DribbleSteer CPU_dribbleSteer;

// AI init: the whole record. Match and half start: the count only.
void CPU_clearDribbleSteer();
void CPU_resetDribbleSteerCount();
void CPU_hashDribbleSteer(StateHasher& h);

// Fills options[0] with a dribble option (kind 4: heading in the first word
// of the target, 0 in the second); always 1. urgent: 1 from the urgent list
// and the heading query, 0 from the normal list.
int CPU_addDribbleOption(MatchPlayer* p, CpuOption* options, int urgent);
// The score of dribbling along h toward X with openness weight w; c, d the
// nearest opponent's x offset and lateral speed term (CPU_measureDribbleBlocker).
int CPU_scoreDribbleHeading(const MatchPlayer* p, const float* x, float h, float w, float c, float d, int urgent,
                            bool outnumbered);
// cQ: Q's x offset from E; vQ: the x of Q's velocity along his facing
// when he is near (below 400, the distance halved unless E lies dead ahead
// of P's body), else 0.
void CPU_measureDribbleBlocker(const MatchPlayer* p, const MatchPlayer* q, float* cQ, float* vQ);
// Steers P along h: the record's speed, velocity and heading, its count + 1;
// P's team forgets its lofted-pass target. Returns 0.
int CPU_steerDribble(MatchPlayer* p, float h);
// The sprint dribble: of sixteen points across the goal line P attacks
// (the pitch's width, the goal's, or his own width inside the penalty
// area), those within 1/72 turn of his heading (1/4 urgent or receiving
// first time) whose clearance beats the angle budget when defenders stand
// in the lane, and whose point 600 ahead (400 urgent) stays on the pitch
// less 150 or comes back in. The best scored gives options[0]: kind 4,
// its heading, in-stride 1, max(10 v, 100) x the sprint and dribble
// shares; a clear lane doubles, quarters or (near the first defender or a
// keeper coming out) halves it and controls the ball instead. 0 and
// nothing written when no point scores above 0, the owner of P's position
// jostles, P is still in his receiving animation or the keeper is within
// 384 (720 while he comes out).
int CPU_addSprintDribbleOption(MatchPlayer* p, CpuOption* options, int urgent);
// A sprint target's score: c is the clearance x 1024, owner the opponent
// owning P's position (or null); the turn factor applies outside urgent.
int CPU_scoreDribbleTarget(const MatchPlayer* p, const float* point, int c, float heading, const MatchPlayer* owner,
                           int urgent);
// Fills the choice's dribble slots and carry-outs.
void CPU_installDribbleGenerators();

// ---- moves with the ball (match/core/cpuskillmove.cpp) ----------------------
// The skill table: 13 rows of move list, base, answer-2 and answer-1 names
// (column 0..3); null outside it.
constexpr int CPU_SKILL_MOVES = 13;
const char* CPU_skillMoveName(int index, int column);
// The first draw of a skill move: never in P's own half; else one draw in
// 0..100 against 15, 30, 60 or 100 by his ball-control grade.
bool CPU_triesSkillMove(const MatchPlayer* p);
// 1 (flick over an opponent sliding in at 48-240, facing P, P heading at
// him), an index 4..12 (the move whose motion over a drawn look-ahead runs
// nearest the dribble heading, within 0.06111111 turn, past a lone jostler
// standing between P and the way forward), or -1. The opponent owning P's
// position must be within 288.
int CPU_chooseSkillMove(MatchPlayer* p, int score, float heading, int longFlag);
// The point 450 ahead of the expected ball along h: more than 720 inside
// the goal line, 225 deeper than the ball, 112.5 beyond the offside line,
// 450 from the opposing keeper (900 with a clear lane).
bool CPU_canKnockOn(const MatchPlayer* p, float h);
// The point 400 ahead: 384 inside the line, 200 deeper, 160 beyond the
// offside line, 400 (800) from the keeper; the position owner within 240.
bool CPU_canHeelFlick(const MatchPlayer* p, float h);
// The dribble carry-out's moves for heading h and the in-stride word: a
// trapping player's heel flick, a skill move (its variant by the outcome
// roll) or, in stride and not urgent, the knock-on within 1/36 turn of h.
// True when the carry-out ends here (a heel flick or a knock-on).
bool CPU_carrySkillMove(MatchPlayer* p, float h, float stride);
