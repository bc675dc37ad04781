// The receiving move in the match: a trap's clip, played inside the
// animation system's ball contact controller (anim/contactctrl.h), which at
// the move's contact frame chooses where the ball goes and strikes it
// through the match's answers installed here: the receive check, the
// ball, the player's grade, the graded tunings, the random generator, the
// touch reservation, the strike (CONTACT_strikeAtContact), the ball's
// launches and events 79 and 80.
//
// The move itself stays the stand-in record the trapping code configures
// (its clock, end callback, first touch and inner variant player): the
// body plays the contact controller around it and reads the record as its
// controller (anim/body.h), so root motion and hand-over run as before.
// Main thread only; nothing allocates (controllers come from the pool).
#pragma once

#include "platform/ptr32.h"

struct MatchPlayer;
namespace Animation {
struct AnimController;
class AnimationController;
}  // namespace Animation

// Event ids of a receiving contact: the ball above height 64, else 80.
constexpr int EVENT_CONTACT_HIGH = 79;
constexpr int EVENT_CONTACT_LOW = 80;

// Plays the move on the player's body inside a contact controller, started
// at the heading and faded in over the blend frames. The controller makes
// the contact at the move's contact frame: the move's own contact
// callback is set aside, and the contact marks the move's contact as
// passed and hands the ball to the player (CONTACT_onBallTaken). Without a
// block for the controller the move plays alone with its own contact.
// Returns the controller the body plays.
Animation::AnimationController* CONTACT_playContactMove(MatchPlayer* player, Animation::AnimController* move,
                                                        float heading, float blend);
