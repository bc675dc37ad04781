// Small pure queries the goalkeeper modules share (and a few others call):
// a sequence's first event of a type, an animation name's bank index,
// planar and 3-D distances, headings, points along a line, the foot of a
// point on a line, the meeting point of two lines, a player's distance to
// his movement target, and how straight a shot runs at the goalkeeper.
// Points are x, y, z; the ground-plane work reads x and z. Headings are
// turns, atan2(dx, dz) / 2 pi, wrapped to [-0.5, 0.5). None keeps state.
#pragma once

#include "anim/seqfwd.h"
#include "match/core/geometry.h"  // MATH_distanceXZ beside the helpers below

struct MatchPlayer;

// Each sets out to null, then to the sequence's first event of that type in
// list order; true when one was found (a null sequence or one without
// events finds none).
bool SEQUENCE_findEventType0(const Animation::Bank::Sequence* s, const Animation::SequenceEvent** out);
bool SEQUENCE_findEventType1(const Animation::Bank::Sequence* s, const Animation::SequenceEvent** out);
bool SEQUENCE_findEventType12(const Animation::Bank::Sequence* s, const Animation::SequenceEvent** out);
bool SEQUENCE_findEventType18(const Animation::Bank::Sequence* s, const Animation::SequenceEvent** out);
bool SEQUENCE_findEventType25(const Animation::Bank::Sequence* s, const Animation::SequenceEvent** out);
bool SEQUENCE_findEventType51(const Animation::Bank::Sequence* s, const Animation::SequenceEvent** out);
bool SEQUENCE_findEventType53(const Animation::Bank::Sequence* s, const Animation::SequenceEvent** out);
bool SEQUENCE_findEventType54(const Animation::Bank::Sequence* s, const Animation::SequenceEvent** out);
// The bank index of the sequence of that name; -1 when the bank lacks it.
int SEQUENCE_findIndexByName(const char* name);

float MATH_distanceSquared3D(const float* a, const float* b);
// The heading from a to b; 0 when they share x and z.
float MATH_headingTo(const float* a, const float* b);
// out = a moved toward b in the ground plane (height a.y): mode 2, x percent
// of the way; mode 1, to x units short of b; any other mode, x units from a
// (beyond b when x exceeds the distance). a and b at one ground point: a.
void MATH_pointToward(const float* a, const float* b, float x, int mode, float* out);
// out = the foot of p on the line a-b (height 0); the result is its place
// along a -> b (0 at a, 1 at b), 1 when a and b share x and z.
float MATH_projectOnLine(const float* a, const float* b, const float* p, float* out);
// The meeting point of the lines a-b and c-d (height 0); a vertical line has
// the slope 1e8; false (out untouched) when the slopes are equal.
bool GOALIE_intersectLines(const float* a, const float* b, const float* c, const float* d, float* out);
// The 3-D length from the body's position to its movement target.
float PLAYER_getDistanceToTarget(const MatchPlayer* player);
// The ball's heading 10 ticks ahead against its heading to the opposing
// goalkeeper: 0 within 5 degrees, 2 beyond 20 degrees, else 1 (also 1 when
// the opponents have no goalkeeper).
int GOALIE_classifyShotLine(const MatchPlayer* player);
