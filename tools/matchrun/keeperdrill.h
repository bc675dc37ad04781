// The goalkeeper drill of matchrun (--keeper-drill N): N seeded balls into
// one penalty area of a live match, headless. Each attempt is a fresh match
// of the two teams, played until the kick-off has put the ball in play;
// then an attacker is given the ball and plays, by the attempt's number, a
// lofted cross, a through ball or a shot, the first two to a teammate
// placed in the box (a defender joins him every other time). The match
// plays on until the ball is dead, held, owned by someone or 300 ticks
// have passed. After them come N / 10 sweeper balls: the defence caught
// upfield, a ball played into the space before the area and the keeper sent
// out after it by a person at a pad (the button that lends him while
// defending), so that his charge's clearance kick and its release to a
// teammate run; their searches, kicks and releases are printed.
//
// The drill watches the defending goalkeeper: the collections he decides,
// the runs he gives up, the collection animations he starts and how each
// ends. A started collection whose kick is still the ball's when its
// contact tick comes must take the ball on that tick (event 124 posted at
// `actionTick` with the planned kick serial); any other ending is counted
// as missed. It also prints the saves, goals and balls out of play, who
// reached the ball first, and a hash of every posted event by tick and id,
// which the same seeds reproduce.
#pragma once

#include <cstdint>

// Plays the attempts with seeds seed, seed + 1, ... and prints the figures
// on stdout. False when a started collection that kept its kick missed the
// ball at its tick (the figures are printed all the same).
bool KEEPERDRILL_run(int home, int away, int32_t seed, int count);
