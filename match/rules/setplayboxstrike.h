// The box player's strike at a corner or free kick: at the strike event
// (type 51) of his finishing animation the chosen receiver, or the marker
// who won the ball from him, heads or volleys the delivery. The aim is a
// heading: a human's from his stick (the corner-kick button), the CPU's
// from the target option his plan drew at the start (0-3 an attacker's: the
// goal's centre, wide of a post, at the keeper, inside a post; 4-7 a
// defender's: his goal, wide of his post, a sideways clearance, straight up
// the pitch).
//
// A header never turns more than 23/360 turn off the line from his role
// spot to his finish point. Where the (unclamped) heading crosses the goal
// mouth, a defender and a CPU attacker aiming at the centre send the ball to
// that point above the bar (a defender's 96 over, an attacker's 32 over:
// the poor header); otherwise a header goes 1200 units along its clamped
// heading at one and a half times the ball's speed, and a volley meets the
// ball with the finishing animation's spinning foot.
//
// Also here: the goalkeeper's claim of a delivery, whether a corner's
// meeting still holds the loose-ball race back, and the human's aim.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct MatchPlayer;

constexpr int BOX_FINISH_TYPES = 3;
constexpr uint16_t BOX_STRIKE_EVENT = 51;
constexpr int BOX_HEADER_KIND = 16;            // the kind word of a heading finish
constexpr float BOX_HEADER_TURN = 0.0638889f;  // 23/360
constexpr int EVENT_BOX_STRIKE = 80;
constexpr int EVENT_BOX_SHOT = 68;
constexpr int EVENT_BOX_STRUCK = 92;

// The finishing animation of a finish type (0 jump header, 1 mid header,
// 2 low finish); null for another type or when the bank lacks it.
const Animation::Bank::Sequence* SETPLAY_getFinishSequence(int type);

// The human's aim: strike aim set, strike heading = heading.
void SETPLAY_setStrikeAim(MatchPlayer* player, float heading);
// The corner-kick button of a human box player (task 47): his strike aim
// along the heading; nothing for anyone else.
void CORNER_requestKick(MatchPlayer* taker, float heading);

// The heading kept within 23/360 turn of the role line, wrapped.
float SETPLAY_clampHeaderHeading(float heading, float roleLine);
// Where the line from the player's aim point along the heading crosses the
// goal mouth of the end he stands in (x, height, z), at the crossbar's
// height + 96 (defender) or + 32 (attacker); false when it misses the mouth
// or does not run toward the goal line.
bool SETPLAY_findStrikeTarget(MatchPlayer* player, float heading, float* out);
// Stores the strike heading by the plan's target option (and sets the
// strike aim), unless the player only challenges a counterpart who aims.
void SETPLAY_chooseStrikeHeading(MatchPlayer* player);
// The header or volley at the strike event; true when the ball was struck.
// Tried only for a player in task 47 whose meeting is not contested, whose
// finishing animation has a strike event, who has a strike aim and whose
// kick serial is the ball's. A strike that does not go off clears him as the
// ball's intended receiver and marks the set-play kick as past.
bool SETPLAY_strikeBall(MatchPlayer* player);

// The delivery to an attacker: the goalkeeper of his marker's team may take
// charge of the kick (his kick serial becomes the ball's): at once against
// a CPU marker who challenges with an aggression above 0.5, else when a
// draw of 0-99 is above the keeper's threshold. True when he does.
bool SETPLAY_maybeKeeperClaims(MatchPlayer* attacker);
// trunc(((a14 + a13) / 2) x 25 x 0.01 + 15), the halving in integers.
int SETPLAY_keeperClaimThreshold(int attribute13, int attribute14);

// A corner's meeting holds the ball: the first chosen task-47 player (team
// 0 first, list order) whose delivery has not gone past him and whose
// meeting is not called off. The AI tick sends no loose-ball chaser then.
bool SETPLAY_isCornerReady();

// Since match start: strikes, of them headers and headers sent to a point
// in the goal mouth; shots counted on target; strikes tried that did not go
// off; keeper claims.
struct BoxStrikeCounts {
  int32_t struck, headers, headersAtGoal, volleys, onTarget, refused, claims;
};
BoxStrikeCounts& SETPLAY_boxStrikeCounts();
void SETPLAY_resetBoxStrikes();
