// The kick the contact stand-in's strike frame asks for, until the player
// actions own their kicks: the kicker lets the ball go (events 52 and 28)
// and kicks through the kick solver (BALL_kick), which makes him the last
// kicker and lands the ball on the target after the kick's ticks (25 when
// it names none); his touch serial becomes the new kick serial, so his own
// body lets the ball go. A chosen trapper's touch serial becomes the kick
// serial of the ball coming to him, and the trap gives the ball through
// BALL_takePossession at the feet.
#pragma once

// Fills the contact stand-in's launch, possession, carry and trap hooks.
void BALL_installKickStandin();
