// Carries out a planned save, until the goalkeeper's save tasks (playback,
// positioning, recovery) land: while a plan stands against the ball's
// current kick, the goalkeeper walks toward the planned contact; when the
// ball reaches it (or the contact tick comes) a catch gives him the ball at
// his feet, a parry knocks it wide of his post, and either counts a save; a
// no-chance plan lets the ball go by. A kick since the plan voids it.
// Counted in the stand-in table.
#pragma once

struct MatchPlayer;

// True while a plan steers him (the caller then leaves his body alone).
bool GOALIE_carryOutPlannedSave(MatchPlayer* keeper);
