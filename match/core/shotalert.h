// The shot alert: right after a shot, header or set-play kick has launched
// the ball, the kicker's code calls BALL_alertGoalkeeperOfShot. It picks
// the goalkeeper at the end the ball flies to, decides from the prediction
// whether the shot threatens his goal and whether he is to save it, lets
// save planning choose the save, then launches the ball once more so that
// it arrives exactly where and when the chosen save meets it: the save
// animations are never chased by physics. Every missing condition ends the
// alert silently and leaves the shot as launched.
#pragma once

struct MatchPlayer;

// curl: the re-aimed ball's curl (the shot's own); kickKind goes on to
// planning (kind 2 re-aims a low contact as an arrival); a and b go to the
// shot judgement.
void BALL_alertGoalkeeperOfShot(MatchPlayer* shooter, float curl, int kickKind, float a, float b);
