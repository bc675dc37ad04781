// The strike of a first-time kick: the ball leaves the kicker's foot on the
// contact tick of his animation, or at once without one (a set play's kick,
// a goalkeeper's distribution). The request that chose the kick is copied
// into a FirstTimeKick; the strike reads only that copy, so a kick struck
// at once needs no reception.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "match/players/firststrike.h"

struct MatchPlayer;

struct FirstTimeKick {
  float target[3];
  float heading;  // from the ball to the target
  int ticks;      // flight ticks to the target
  float spin;
  float power;  // 0..1
  float roll;   // a shot's roll against its window
  int action;   // FIRSTACTION_*
  bool lofted;  // a pass: the receiver runs onto it; a kick to a point: lofted
  bool aimed;   // a lofted kick to a point keeps less backspin
  MatchPlayer* receiver;
  const Animation::Bank::Sequence* animation;  // none: struck without an animation
  int touchCount;
  int32_t kickSerial;  // stamped by the strike
  int32_t keeperFlags;
  // A touch on: the ball is turned off the foot by this deflection instead
  // of being launched at the target.
  bool spinKick;
  FirstTimeDeflection deflection;
  // The contact layer has resolved the touch already (a kick struck at its
  // contact frame through CONTACT_strikeAtContact).
  bool touchResolved;
  // A shot struck from the feet: no first-time animation gives its flag
  // word, the shot record's proposal does (SHOT_getTypeFlags).
  bool proposedShotFlags;
  // The caller posts the kick's event itself (a goalkeeper's release).
  bool noKickEvent;
};

// Match event 82, posted once the ball has left the kicker.
struct FirstTimeKickEvent {
  MatchPlayer* kicker;
  int32_t zero;
  int32_t kickFlags;   // 0x200 while the kicker is a goalkeeper distributing
  int32_t power;       // percent, 0..100
  int32_t keeperFlags;
  int32_t team;
  float ball[3];
};

// Strikes the ball for a pass or a kick to a point and hands it to the
// receiver's trap, or launches a shot through the shooting record (set up
// again when another player's shot replaced it); true.
bool FIRSTTIME_strike(MatchPlayer* player, FirstTimeKick* kick);
// Strikes the ball at once toward the target: a pass (kind 2) arriving in
// `launch` ticks, else a kick to that point.
void CONTACT_kickNow(MatchPlayer* player, const float* target, float launch, MatchPlayer* receiver, int kind);
