// Placing a set-play kick taker for his run-up: which of his role
// animation's alternatives he kicks with (by foot and curl side), the point
// he strikes the ball at, and where he stands and faces before the run-up
// so that the kick animation's contact (event 27) meets the ball there with
// the kick leaving along its phase heading (event 21).
//
// An alternative's foot marker is its event 44: present with value (angle)
// 1 it is a left-foot kick, otherwise a right-foot one; its height field is
// the curl side it suits (0 none, 1 curl one way, 2 the other).
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct MatchPlayer;
struct SetPlayRole;

// The taker's kick: bank index of the animation (-1 none), run-up point and
// body heading.
struct TakerPlacement {
  int32_t animation;
  float runUp[3];
  float heading;
};

// 1: the animations are not mirrored by the role (the taker's foot stays);
// anything else: a mirrored role flips it. 0 unless set.
extern int32_t SETPLAY_takerMirrorSetting;

// Picks the alternative (or keeps placement->animation), then sets the
// run-up point and heading for a kick from the delivery point toward the
// target.
void SETPLAY_placeKickTaker(MatchPlayer* taker, int curlSide, const float* target, TakerPlacement* placement);
// Among the role animation's alternatives the last whose foot marker is the
// foot, one of the curl side preferred; null without one.
const Animation::Bank::Sequence* SETPLAY_pickTakerAlternative(const Animation::Bank::Sequence* role, int foot,
                                                        int curlSide);
// Where the taker strikes the ball: a waiting lay-off receiver's contact
// point, else the restart spot.
void SETPLAY_getDeliveryPoint(float* out);
// A role's start moved back from a point by its animation's contact
// distance along wrap(role heading +- the contact direction).
void SETPLAY_placeRunStart(const SetPlayRole* role, const Animation::Bank::Sequence* animation, const float* point,
                           float* out);
