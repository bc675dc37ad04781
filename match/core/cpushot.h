// CPU shooting: how a CPU player with the ball values a shot, where in the
// goal mouth he aims, how hard he strikes it and when the difficulty makes
// him shoot badly.
//
// The action choice (match/core/cpuchoice.h) asks CPU_addShotOption in its
// shot family and, once a shot is the decision, aims it (CPU_aimShot) and
// starts it (CPU_startShot). At the kick's contact frame the shot execution
// (match/players/shot.h) aims a CPU shooter once more with
// CPU_aimShotAtContact, which is where the bad-shot roll happens.
//
// Scores are integers: every float product is truncated toward zero when it
// is formed and divisions are integer steps. The option values (MAX, shot
// distance, angle and defender count) and the shot distance and angle of the
// tactics are those the action choice selected for the decision; the
// situation (first defender, lane count N, clear lane) is its analysis of
// the deciding player.
//
// An aim is a target on the attacked goal line (x across the mouth, y
// height) and a power factor p between 0.3 and 1.2 (0.7 when nothing
// changes it). The CPU does not draw a shot roll like a human's power bar:
// p maps onto the shot record's accuracy window, 0.4 to its low end and 1.0
// to its high end (CPU_shotSpeed).
//
// Draws of the match generator, in order: the aim's side (only when the
// keeper covers both posts alike), then the fraction's draws, then the
// keeper-less spread, then the high-ball power; the bad shot's chance, then
// its outcome; the keeper power factor's draw when he is near. Nothing
// allocates; main thread only.
#pragma once

struct MatchPlayer;
struct CpuOption;

// Kind 0 option into options[0] (returns 0 or 1): none in his own half; a
// first defender counts only inside his own penalty area, and with one the
// shooter must be in the attacking third. Score max(10 v, 100) x the shot
// share / 100.
int CPU_addShotOption(MatchPlayer* p, CpuOption* options, bool urgent);
// The shot's value against the first defender (null: none), N defenders in
// the lane.
int CPU_scoreShot(MatchPlayer* p, MatchPlayer* defender, int n, bool urgent);
// p = 0.7, the chosen target put on the goal line; returns p.
float CPU_aimShot(MatchPlayer* p, float* target, bool urgent);
// Sets target x and y and scales the power (target z is left as given).
void CPU_chooseShotTarget(MatchPlayer* p, float* target, float* power, bool urgent);
// True when the difficulty spoils the shot: target and power are then the
// bad shot's (target z the goal line); untouched otherwise.
// The bad-shot chance in percent for the difficulty's percent a: a itself
// while the side is behind or the match is between 0.9 and 1.05 of its
// length; else raised by the lead, divided by the strength ratio, held to
// 10..90, and raised again early in a close game with few shots.
float CPU_badShotChance(MatchPlayer* p, int badPercent, bool urgent);
bool CPU_rollBadShot(MatchPlayer* p, int badPercent, float* target, float* power, bool urgent);
// 0..1 from the approximate distance of the expected ball to the target.
float CPU_shotDistanceFactor(MatchPlayer* p, const float* target);
// 1, or less when the opposing keeper stands near a shooter close to goal.
float CPU_keeperPowerFactor(MatchPlayer* p);
// The shot roll for power p against the shot record's window; with a
// reference roll it stays within 0.8..1.2 times that.
float CPU_shotSpeed(MatchPlayer* p, float power, const float* reference);
// Starts the kick toward the heading and hands it the unclamped roll.
void CPU_kickShot(MatchPlayer* p, float heading, float power);
// The kick from the expected ball (his own position when that lies beyond
// a goal line) toward the target.
void CPU_startShot(MatchPlayer* p, float* target, float power);
// Aims the shot once more at its contact frame: returns the heading to
// strike, sets the roll (0.8..1.2 of the one given) and the goal-line x.
// A shooter beyond a goal line keeps the heading and everything else.
float CPU_aimShotAtContact(MatchPlayer* p, float heading, float* roll, float* goalLineX);
// The urgent in-the-air carry-out of a shot: starts it when the aimed target
// lies within 864; false (nothing done) otherwise.
bool CPU_tryShotInTheAir(MatchPlayer* p, bool urgent);

// Fills the shot family's generator and carry-out slots of the action choice.
void CPU_installShotGenerators();
