/*
 * Holds the one global set of foul counts, sets it back to zero, and adds one set to another for
 * totals over several matches.
 */
#include "match/players/foulsources.h"

FoulSourceCounts FOULSOURCES_counts = {};

void FOULSOURCES_reset() { FOULSOURCES_counts = FoulSourceCounts{}; }

// The fields are added one by one, so a count newly put into FoulSourceCounts needs its own line
// here or the totals will miss it. `sum` must not be null.
void FOULSOURCES_add(FoulSourceCounts* sum, const FoulSourceCounts& add) {
  FoulSourceCounts& s = *sum;
  s.slides += add.slides;
  s.strips += add.strips;
  s.tacklesWon += add.tacklesWon;
  s.windowHits += add.windowHits;
  s.windowHitsAfterWin += add.windowHitsAfterWin;
  s.tackleFouls += add.tackleFouls;
  s.challenges += add.challenges;
  s.challengeContacts += add.challengeContacts;
  s.challengeFouls += add.challengeFouls;
  s.avoidContacts += add.avoidContacts;
  s.avoidFouls += add.avoidFouls;
  s.challengesMistimed += add.challengesMistimed;
  s.challengesWon += add.challengesWon;
  s.assessed += add.assessed;
  s.victimDown += add.victimDown;
  s.foulable += add.foulable;
  s.rolls += add.rolls;
  s.rollFouls += add.rollFouls;
  s.heavyFouls += add.heavyFouls;
  s.contactFouls += add.contactFouls;
  s.tacticalFouls += add.tacticalFouls;
}
