// What a first-time kick's animation tells its strike: how the ball is met
// (one touch or a full contact), the kick's flag word, the shot's flags, the
// target variant of a kick to a point, and the one-touch deflection that
// turns the ball between where it came from and where it is sent.
// Pure functions of the sequence and the headings; nothing allocates.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

// Sequence kinds and flags a first-time animation carries.
constexpr int FIRSTKIND_VOLLEY = 4;  // foot contact in the air
constexpr int FIRSTKIND_FLICK = 5;   // one-touch pass or lay-off
constexpr int FIRSTKIND_SHOT = 14;
constexpr uint32_t FIRSTFLAG_VOLLEY_TOUCH = 0x30;  // kind 4: the ball is only touched on
constexpr uint32_t FIRSTFLAG_VOLLEY_LIFT = 0xC0;   // kind 4: the kick lifts it
constexpr uint32_t FIRSTFLAG_FLICK_TOUCH = 0x10;   // kind 5: the ball is only touched on
constexpr uint32_t FIRSTFLAG_SHOT_LONG = 0x1118;   // kind 14: all set for the long-range strike
constexpr uint32_t FIRSTFLAG_FLICK_CHIP = 0x200;   // kind 5
constexpr uint32_t FIRSTFLAG_FLICK_DRIVE = 0x100;  // kind 5

// Kick actions of a request (also the low bits of the kick flags).
constexpr int FIRSTACTION_POINT = 1;
constexpr int FIRSTACTION_PASS = 2;
constexpr int FIRSTACTION_SHOT = 4;

constexpr int FIRSTCONTACT_TOUCH = 1;    // a touch that turns the ball on
constexpr int FIRSTCONTACT_FULL = 30;    // a full kick
constexpr int FIRSTCONTACT_NONE = 1024;  // struck without an animation

// True when the animation only touches the ball on (kind 4 with a touch
// bit, kind 5 with its touch bit).
bool FIRSTTIME_isTouchOn(const Animation::Bank::Sequence* animation);
// 1 for a touch on, 1024 without an animation, else 30.
int FIRSTTIME_contactKind(const Animation::Bank::Sequence* animation);
// The action, plus 0x8 for a touch on and 0x20 for a lifting volley.
int FIRSTTIME_kickFlags(int action, const Animation::Bank::Sequence* animation);
// The shot's flag word from the animation's bits, the kicker's foot, the
// spin's sign and whether the ball is played first time (0x8).
int FIRSTTIME_shotFlags(const Animation::Bank::Sequence* animation, bool leftFooted, float spin, bool firstTime);
// How a kick to a point adjusts its target: 1 for the long-range strike,
// 2 for a chipped and 3 for a driven lay-off, else 0.
int FIRSTTIME_targetVariant(const Animation::Bank::Sequence* animation);

// The one-touch deflection: the ball leaves half-way between the kick
// heading and the way it came from, lifted 20 degrees, spun along the kick
// heading (flat for a pass), at speed 20 (15 for a pass).
struct FirstTimeDeflection {
  float outgoing[3];  // unit
  float spinAxis[3];  // unit
  float speed;
  float factor;
};
void FIRSTTIME_setDeflection(float kickHeading, float ballTravelHeading, bool pass, FirstTimeDeflection* out);
