// The goal frame and nets in the ball's path, and the stadium: tested inside
// every simulated step between the step's previous position q and its new
// position p. The earliest contact along the move wins; the ball is put at
// the contact point, its velocity changed, and the step flags record what it
// hit. A ball that crosses the goal line inside the mouth (or touches a net
// from inside) is a goal when no goal is recorded yet, no stadium hit came
// earlier in the flight and it was not out of play more than 10 ticks
// before. In the net the ball is run by a small net model until it leaves.
//
// Contact kinds: 1 post, 2 crossbar, 5/6/7 roof, side and back net from
// inside, 8/9/10 the same from outside, 11 corner flag, 12 net stanchion.
#pragma once

#include <cstdint>

struct BallState;
struct BallPrediction;

struct GoalFrame {
  float hl, hw;
  float postX;         // half goal width + post thickness / 2
  float postZ;         // hl - 4.8
  float postRadius;    // post thickness / 2 + r
  float barHeight;     // centre of the crossbar
  float barRadius;
  float goalHeight, halfGoalWidth, postThickness, barThickness;
  float innerBackZ, outerBackZ;  // back net planes
  float innerSideX, outerSideX;
  float innerRoofY, outerRoofY;
  float netDepthGround, netDepthBar;
};
extern GoalFrame BALL_goalFrame;

// Bounds from the pitch record, once a match.
void BALL_calculateGoalFrame();
// Resets the net bookkeeping (period start).
void BALL_resetNet(BallPrediction* prediction);
// Kick kind 0x2000 switches frame and stadium tests off for its first
// prediction; the launch of any other kick turns them on.
void BALL_setFrameCollisions(bool on);
bool BALL_frameCollisionsOn();
// The frame, net, flags and stadium tests of one step, on the simulator
// state; returns the flags to add. `tick` is the flight tick.
uint32_t BALL_collideFrame(BallState* ball, BallPrediction* prediction, int tick, uint32_t flags);
// The net step of net mode 2.
void BALL_stepNet(BallPrediction* prediction);
// The stadium step for a ball out of play: a hit pulls the ball back to the
// contact, reflects with restitution 0.6 and grip 0.8 and flags 0x4000.
uint32_t BALL_collideStadium(BallPrediction* prediction, int tick);
