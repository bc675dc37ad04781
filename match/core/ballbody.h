// The ball against the players' bodies. Every tick in which nobody holds
// the ball in his hands, BALL_tick runs BALL_collidePlayers: the ball meets
// the fifteen capsules of each body that may touch it
// (match/core/bodycontact.h). A struck body deflects the ball with the
// restitution of the part, takes and at once releases possession, and a
// match event tells what happened ({player; 0; last kick kind; zeros},
// 40 bytes): 124 a goalkeeper's body (a save when it stopped a goal-bound
// ball of the other side: a shot for them and a save for his team), 125 a
// shot blocked by a player lying on the ground, 126 any other ball into a
// lying player, 74 a plain deflection. The first body hit ends the tick's
// test. The tackle and challenge tasks test one player themselves
// (BALL_collideWithPlayer), up to a higher ball.
//
// Gates, cheapest first: no test while the match runs suspended, while a
// goalkeeper owns the ball, above 144 (the tackle's own call: 192), before
// the resume tick (BALL_suspendBodyTests); with an owner, outside the
// whistle's stop (state 8), only players jostling or in body contact and
// never the owner; never a player whose touch serial is the ball's kick
// serial or whose ball-block tick has not passed; planar distance 160 and
// the body's reach; once per player and tick.
//
// A capsule test (BALL_testBodyCapsule) sweeps the ball's path of this tick
// against the capsule's cylinder (using the previous frame's pose to see
// which side a limb came from), and otherwise tests the ball's centre for
// overlap; a contact moves the ball's centre onto the capsule's surface (R
// from the axis, R + 0.5 for an overlap; never below the grass). A capsule
// whose bones coincide is a sphere about bone a; a ball centre on the axis
// is pushed out against its velocity (up when it is still). A test without
// contact leaves the ball as it was, to the last bit.
//
// Main thread, inside the AI tick; nothing allocates.
#pragma once

struct MatchPlayer;
struct BodyMatrix;

constexpr float BALL_BODY_TEST_HEIGHT = 144.0f;
constexpr float BALL_BODY_TACKLE_HEIGHT = 192.0f;
constexpr float BALL_BODY_TEST_DISTANCE = 160.0f;

// The tick's test over both teams; true when a body was hit.
bool BALL_collidePlayers();
// The test of one player; with respond the ball is deflected off him. A
// second call in the same tick answers the first call's result.
bool BALL_collideWithPlayer(MatchPlayer* player, bool respond);
// The fifteen capsules of his body; on a hit moves the ball to the contact
// kept (the first along the ball's path) and gives its normal, surface
// motion and part (BODY_PART_NONE without one).
bool BALL_testBodyParts(MatchPlayer* player, float* normal, float* motion, int* part);
// One capsule of the current pose between bones a and b (previous: the
// previous frame's pose, or null); on contact gives the ball's new position
// (under its centre), the surface normal and the surface motion (in: the
// body's motion, used without a previous pose).
bool BALL_testBodyCapsule(const BodyMatrix* pose, const BodyMatrix* previous, int boneA, int boneB, float radius,
                          float* contact, float* normal, float* motion);
// Whether the live ball moves into a surface of that normal and motion
// (restitution and grip 0.8); when it does, the solved curl stays in the
// ball.
bool BALL_testBodyContact(const float* normal, const float* motion);
// Planar distance within which his capsules are tested: 144 for a
// goalkeeper; else 144 sin(arccos(h / 72)) with h clamped to +-72, and 48
// when that is below 48.
float BALL_getBodyReach(const MatchPlayer* player, float height);
// The ball's first tick in a goal area is predicted and still ahead.
bool BALL_isGoalAreaEntryPredicted();
