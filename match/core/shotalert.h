// The shot alert: right after a shot, header or set-play kick has launched
// the ball, the kicker's code calls BALL_alertGoalkeeperOfShot. It picks
// the goalkeeper at the end the ball flies to, decides from the prediction
// whether the shot threatens his goal and whether he is to save it, lets
// save planning choose the save, then launches the ball once more so that
// it arrives exactly where and when the chosen save meets it: the save
// animations are never chased by physics. Every missing condition ends the
// alert silently and leaves the shot as launched.
#pragma once

#include <cstdint>

struct MatchPlayer;

// curl: the re-aimed ball's curl (the shot's own); kickKind goes on to
// planning (kind 2 re-aims a low contact as an arrival); a and b go to the
// shot judgement.
void BALL_alertGoalkeeperOfShot(MatchPlayer* shooter, float curl, int kickKind, float a, float b);

// Whether kick `serial`'s flight, as its kicker struck it, is bound for the
// goal for his team: the statistics' shot on target. Asked right after the
// kick's alert and the kicker's own prediction. When the alert launched the
// ball again to meet the keeper's planned save, that flight ends where his
// hands are and its prediction runs on through him, into the net or past a
// post by where the contact lies, so the answer is what the alert's
// prediction of the struck flight found before it re-aimed.
bool BALL_isStruckFlightOnGoal(int32_t serial);

// What the last alert that reached a goalkeeper saw, for the tools that
// study his saves: the flight's predicted event (its frame or out-of-play
// point) as the kicker launched it, whether he judged it, and whether his
// planned save launched the ball again. Written only; nothing in play
// reads it.
struct ShotAlertNote {
  int32_t alerts;       // alerts that predicted an event (never cleared)
  int32_t serial;       // the kick serial the alert looked at
  int32_t eventKind;    // 1 frame, 2 out of play
  float point[3];       // where that event lies
  int32_t ticks;        // ticks to it
  uint8_t judged;       // the judgement ran
  int32_t mode;         // 0 save, 1 beaten, 2 penalty
  uint8_t planned;      // the save planning found a save
  uint8_t reAimed;      // the ball was launched again at it
};
extern ShotAlertNote BALL_lastShotAlert;
