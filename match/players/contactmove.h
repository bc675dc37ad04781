// The receiving move in the match: a trap's clip, played inside the
// animation system's ball contact controller (anim/contactctrl.h), which at
// the move's contact frame chooses where the ball goes and strikes it
// through the match's answers installed here: the receive check, the
// ball, the player's grade, the graded tunings, the random generator, the
// touch reservation, the strike (CONTACT_strikeAtContact), the ball's
// launches and events 79 and 80.
//
// The trapping code plays the move through the bank's own player: the
// height set's controller when it chose the member, else a sequence node
// on the move; the controller is played through (its end is the trap's),
// and the trap's end callback runs at the frame the trapping code names.
// Main thread only; nothing allocates (controllers come from the pool).
#pragma once

#include "anim/seqfwd.h"

struct MatchPlayer;
namespace Animation {
class AnimationController;
}  // namespace Animation

// Event ids of a receiving contact: the ball above height 64, else 80.
constexpr int EVENT_CONTACT_HIGH = 79;
constexpr int EVENT_CONTACT_LOW = 80;

// Plays the move (a sequence with a contact event) on the player's body
// inside a contact controller, through the inner controller when one is
// given (the controller takes its own reference), else through a sequence
// node on the move; started at the heading, faded in over the blend
// frames and played through. At the contact frame the controller strikes
// the ball as the trap choice says and then counts the touch
// (CONTACT_onBallTaken). When the body's time reaches endFrame, onEnd
// (player) runs once (none when null). Returns the controller the body
// plays, or null (nothing played: no contact event, the pool exhausted).
Animation::AnimationController* CONTACT_playContactMove(MatchPlayer* player, const Animation::Bank::Sequence* move,
                                                        Animation::AnimationController* inner, bool firstTouch,
                                                        float heading, float blend, float endFrame,
                                                        void (*onEnd)(void* player));
// When the body plays a receiving move inside the contact controller, what
// follows it plays over the blend frames: the move's own follow-up (the
// controller's MakeNext) when the move asks for one, else the run
// (LOCOMOTION_RUN_GROUP) striding on from the body's pace and stride. False (nothing changed) when it plays none, or
// when the follow-up cannot be made (the pool exhausted: the move plays
// on).
bool CONTACT_leaveContactMove(MatchPlayer* player, float blend);
