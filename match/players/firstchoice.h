// The orders in which a first-time kick's chooser asks the sequence bank
// for an animation: which kinds, at which level and side, and when the
// shot table stops. The asking itself (the bank, the reach test) is the
// caller's, through a callback, so these orders are pure and allocate
// nothing.
#pragma once

#include <cstdint>

// The ball's approach against the body's target heading: A (0 not from in
// front, 1 from the negative side, 2 from the positive side) and B (0 or 1
// nearly straight on, by side; 2 otherwise).
struct BallApproach {
  int a, b;
};
// d: the ball's travel heading minus the body's target heading (turns).
BallApproach FIRSTTIME_classifyApproach(float d, float ballSpeed, float bodySpeed);
// 1 when A = 1 or B = 0, else 2 when A = 2 or B = 1, else 0.
int FIRSTTIME_level(const BallApproach& approach);
// The bank side for a kind: level 1 gives 0 and level 2 gives 1; level 0
// reads the octant of the relative heading (ahead and behind by the
// preferred foot, 1 to 3 eighths round 0, 5 to 7 eighths round 1).
int FIRSTTIME_kindSide(int level, float relativeHeading, bool leftFooted);

// The action bits: 0x4 for a kick to a point (0x104 near the goal with no
// press, outside his own box), 0x8 for a shot, 0x2 for a pass.
int FIRSTTIME_actionBits(int action, float goalDistance, float pressure, bool inOwnBox);

struct KindAttempt {
  int kind;
  int level;
};
constexpr int FIRSTTIME_MAX_ATTEMPTS = 6;
// The kinds a pass or kick to a point tries, in order, before its named
// records: the one-touch kinds of a soft pass, F and its 0x20 variant (the
// variant first for a low-skill player), then the pressed kinds. Returns
// the count written to out (at most FIRSTTIME_MAX_ATTEMPTS).
int FIRSTTIME_kindAttempts(int bits, bool pass, float kickSpeed, bool lowSkill, bool firstTouch, float pressure,
                           int level, KindAttempt* out);

// The shot table by the shot class: its side sign (+1 when exactly one of
// 0x10 and 0x80 is set, else -1) and its walk. tryKind asks the bank for
// kind at a body speed and answers whether it fits.
float FIRSTTIME_shotSideSign(int shotClass);
struct ShotWalk {
  float speed;          // the body's
  bool highBall;        // the larger of the ball's apex and height above 16
  bool firstTouch;
  float ballToTarget;
};
using ShotKindTry = bool (*)(void* context, int kind, float speed);
// True when a kind fits; false for a class the table lacks.
bool FIRSTTIME_walkShotTable(int shotClass, const ShotWalk& walk, ShotKindTry tryKind, void* context);

// The header choice's records, in order. tryRecord asks for a contact
// record (by its table index) with a mirror record or -1. False after a
// touch; twist 1 to 3 try the turning headers 26, 28, 30 alone; straight on
// the header check must allow it, then a pass tries 11 and a kick 12 (nearly
// ahead) or 13 mirrored by 14 (ball across the target line or slow), with
// the fallback 4 (pass) or 5 only below speed 7.
struct HeaderWalk {
  int touches;
  int twist;
  bool allowed;  // the header check
  bool pass;
  float relativeHeading;
  float travelOffTarget;  // |ball travel heading - target heading|, wrapped
  float ballSpeed, bodySpeed;
};
using RecordTry = bool (*)(void* context, int record, int mirror);
bool FIRSTTIME_walkHeaderChoice(const HeaderWalk& walk, RecordTry tryRecord, void* context);
