// The contact record: one measured ball-contact animation (at which ball
// heights it takes the ball, over which turns, how fast and which way it
// carries the body, at which stride phase it starts, and its contact
// event). The player-action code measures animations into it
// (match/players/contactanim.h) and the animation system's dribble tables
// (anim/dribbletables.h) keep their touches in records that begin with it,
// so the layout is defined here, below both.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

enum ContactKind : int32_t {
  CONTACT_VARIANT_GROUP = 0,    // a group of directional variants; the bank picks one
  CONTACT_DIRECTION_GROUP = 1,  // members chosen by direction when it starts
  CONTACT_SINGLE = 2,           // one plain sequence
};

struct ContactAnimation {
  float maxBallHeight;    // contact height + 8.0
  float minBallHeight;    // contact height - 1.6
  float minDirection;     // turns; -23/360 when nothing is measured
  float maxDirection;     // turns; +23/360 when nothing is measured
  float travelSpeed;      // units a tick; 0 standing
  float travelDirection;  // turns, relative to the play heading
  float startPhase;       // running-cycle phase at the start, turns
  const Animation::SequenceEvent* contactEvent;  // null: no contact, never tested
  int32_t kind;                                  // ContactKind
  const Animation::Bank::Sequence* sequence;     // the group or the plain sequence
  const Animation::Bank::Sequence* mirror;       // the other leg of a variant group
  bool standing;
  bool turning;  // turns with the ball
};
