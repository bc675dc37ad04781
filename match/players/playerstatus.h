// The player's status on the HUD: while a human controls him, his marker
// (type 3 for the ball owner or the intended receiver, else 2: controller
// number, energy x 100) and his status panel (type 0: energy, booked,
// injured, condition). With more than one human on his side only the
// player nearest the play shows his panel: the ball's owner, receiver or
// last player when that is a teammate, else the side's last kicker.
#pragma once

struct MatchPlayer;

// Posts for one tick; called at the start of the energy update.
void PLAYER_postStatusEvents(MatchPlayer* player);
