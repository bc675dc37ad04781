#pragma once
// Where the fouls of a match come from: a count at every gate a foul passes
// on its way from a tackle, a challenge, an avoider's contact or a tactical
// foul to the referee. The match tools read it to show which gate holds the
// fouls back; nothing in the match reads it, so it is neither hashed nor
// saved. Reset at AI initialisation (FOULSOURCES_reset).

#include <cstdint>

struct FoulSourceCounts {
  // Tackles (task 36): started as slides and strips, won the ball, the foul
  // window's limb contacts (those after the ball was won are clean) and the
  // fouls reported.
  int32_t slides, strips, tacklesWon, windowHits, windowHitsAfterWin, tackleFouls;
  // Challenges (task 33): started, leg contacts while running in, and the
  // fouls reported from them; an avoider's later contact and its fouls.
  int32_t challenges, challengeContacts, challengeFouls, avoidContacts, avoidFouls;
  // Challenges whose poke the difficulty handicap mistimed; balls poked away.
  int32_t challengesMistimed, challengesWon;
  // The challenge assessment: asked, victim down, foulable kind, the key
  // roll asked and its fouls, the rating-3 fouls outside the areas.
  int32_t assessed, victimDown, foulable, rolls, rollFouls, heavyFouls;
  // Contact tasks (task 32) giving a foul; tactical fouls sent in.
  int32_t contactFouls, tacticalFouls;
};

extern FoulSourceCounts FOULSOURCES_counts;

void FOULSOURCES_reset();
// Adds every count of `add` to *sum (a tool summing matches).
void FOULSOURCES_add(FoulSourceCounts* sum, const FoulSourceCounts& add);
