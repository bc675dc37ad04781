// The goalkeeper's positioning queries: where the threat stands in the frame
// of his own goal, how far he anticipates the ball, the anchor point he keeps
// on the line between threat and goal, the dead zone at sharp angles, the
// charge boxes and the depth band that sets his idle stance. Distances are in
// units; the feet settings are read at use and multiplied by 16.
#pragma once

struct MatchPlayer;

// What he reacts to: a player (or null), a point, and the ticks until the
// point is reached (0 = now).
struct GoalieThreat {
  MatchPlayer* player;
  float point[3];
  int ticks;
};

// The owner at the ball now; without one, a reserved touch (its player,
// point and ticks to go) when its point lies within 0.375 turn of where he
// expects the ball (the landing point, or where it goes out, for a ball above
// 120), else that touch's player with the ball's landing or kick target at 0
// ticks; with neither, nobody at the ball now.
void GOALIE_getThreat(const MatchPlayer* keeper, GoalieThreat* out);
// out = the point mirrored into the frame where his own goal lies at +z
// (kept when his team attacks -z, else x and z negated). out may be point.
void GOALIE_toGoalFrame(const MatchPlayer* keeper, const float* point, float* out);
// out = the threat point led by the ball's velocity over n steps of the
// remaining prediction time; n 0 gives the point itself.
void GOALIE_anticipate(float* out, const GoalieThreat& threat, const MatchPlayer* keeper, int n);
// out (goal frame) = the point `distance` from the anchor on his goal line
// toward the anticipated threat; the anchor shifts toward the threat's side
// and back to the centre as the angle to the line grows sharp.
void GOALIE_anchorPoint(const GoalieThreat& threat, const MatchPlayer* keeper, float distance, float* out);
// p in the goal frame: wide of the dead-zone x, in front of the line, and at
// a sharper angle than the dead-zone corner.
bool GOALIE_isInDeadZone(const float* p);
// p within width/2 of the centre line and within length of the goal line of
// end `side` (1: +z, 0: -z).
bool GOALIE_isInChargeBox(int side, const float* p, float width, float length);
// 0, 1 or 3 by how deep the ball is in his own half's last two thirds.
int GOALIE_getBallDepthBand(const MatchPlayer* keeper);
// The other player is nearer than the keeper to his own goal's centre.
bool GOALIE_isNearerOwnGoal(const MatchPlayer* keeper, const MatchPlayer* other);
// The keeper stands on the attacker's line to the goal centre (within 1/72
// turn) and the attacker is not nearer the goal than he is.
bool GOALIE_isOnShotLine(const MatchPlayer* keeper, const MatchPlayer* attacker);
bool GOALIE_isBetween(float v, float lo, float hi);

// His idle stance while he stands (speed under 3): the alert idle switches on
// nearer the ball than it switches off (1200/1440 with a teammate on the
// ball, else 2640/2880); the stance level rises with the ball's depth unless
// nobody or a teammate holds it or he stands on the owner's shot line, and is
// 3 at a free kick.
void GOALIE_updateStance(MatchPlayer* keeper);

// The length of the player's goal-line edge in the outfield Voronoi set (the
// end his team attacks) inside [-width/2, width/2]; 0 without one.
float GOALIE_goalLineCoverage(const MatchPlayer* player, float width);
// His cell covers more of the goal than "PRIMARY_THREAT_WIDTH" and, when
// "SECONDARY_THREAT_WIDTH" is positive, no neighbouring teammate's covers
// more than that (feet, of a goal "THREAT_WIDTH" wide).
bool GOALIE_isSoleThreat(const MatchPlayer* player);
// p in the goal frame: close to the ball, a low ball in the always-charge box
// that does not go out soon; else, for a CPU team, the sole threat running
// with the ball at 5 or more inside the charge box (wider for an aggressive
// keeper).
bool GOALIE_shouldCharge(const MatchPlayer* keeper, const float* p, const GoalieThreat& threat);
// Where he stands against the threat, into out (world): 5 sent out by his
// directing controller, 6 charging the threat, else the anchor point of the
// threat's third (near post at a sharp angle) moved onto his line to the
// threat when he stands nearer; 1 walk, 2 run, 3 and 4 sprint.
int GOALIE_choosePosition(const GoalieThreat& threat, const MatchPlayer* keeper, float* out);
// His movement target from GOALIE_choosePosition against the ball where it
// is (nobody at it now).
void GOALIE_moveToPosition(MatchPlayer* keeper);

// Task 13, each tick: with the ball he goes to the holding task 20; a
// started save goes on in task 14 or 16; at a penalty he stands on his line
// and picks his side; "STUPID_GOALIE" (bit 1 << side) freezes him on
// "G_STAND"; a planned save starts at its tick; then his target by the game
// state (the wall's open side at a free kick being set up, the near post at
// a library set play, the position choice in play, charging in task 21 on
// codes 5 and 6, the stoppage reaction outside play) with its speed, facing
// the ball, his idle stance and his movement code.
void GOALIE_taskPosition(MatchPlayer* keeper);
