// The first-time kick's choice and start: each approach step of a receiver
// with an open kick request (match/players/firstrequest.h) asks whether a
// contact animation can meet the ball at a height, direction and time it
// takes (FIRSTTIME_try). The chooser walks the bank's kind codes and the
// named contact records (CONTACT_animations, records numbered from 1) in
// the orders of match/players/firstchoice.h, measures each candidate into a
// working record and reach-tests it; the first that fits is started
// (FIRSTTIME_startKick): the body plays it toward the ball, the touch is
// reserved at its contact tick, and the reception waits in step 2
// (RECEIVE_kickWaitStep) to strike the ball then (FIRSTTIME_strike,
// match/players/firsttimekick.h).
//
// A kind code or a named record the bank lacks fails that try (nothing is
// read through a missing sequence). A shot request walks the shot branch
// (match/players/firstshot.h).
// Main thread only; nothing allocates.
#pragma once

#include "match/players/contactanim.h"

struct MatchPlayer;

// A copy of the candidate's contact record with the kick heading relative
// to the heading it is measured against (turns, wrapped) and the shot's
// side sign (+1 or -1; 0 unless the shot table sets it).
struct FirstTimeWork {
  ContactAnimation record;
  float relativeHeading;
  float sideSign;
};

constexpr int FIRSTTIME_LAPSE_TICKS = 60;  // a request older than this lapses before the first touch
constexpr int FIRSTTIME_SLIDING_RECORD = 37;

// The contact record numbered n (1..37), or null out of range.
const ContactAnimation* FIRSTTIME_record(int n);

// Tries the open request of a player in task 27 or 28: with a record, only
// that record; otherwise the chooser. True when a kick was chosen (the start
// may still fail, which ends the reception). A request made before the first
// touch lapses after FIRSTTIME_LAPSE_TICKS.
bool FIRSTTIME_try(MatchPlayer* player, const ContactAnimation* record = nullptr);
// The chooser: shot, pass and kick-to-point branches in their kind and
// record orders. False when nothing fits.
bool FIRSTTIME_chooseKick(MatchPlayer* player, FirstTimeWork* work);
// Asks the bank for kind code `kind` at the body speed, the relative heading
// and the side of the level; a soft kick (kind 14 with flag 0x20000) is
// refused above kick speed 17.
bool FIRSTTIME_tryKind(MatchPlayer* player, int kind, FirstTimeWork* work, float kickSpeed, int level);
// A named record (and its mirror) by its direction window; the lower limit
// is skipped with ignoreLower.
bool FIRSTTIME_tryRecord(MatchPlayer* player, const ContactAnimation* record, FirstTimeWork* work,
                         const ContactAnimation* mirror, bool ignoreLower);
// The reach test; a variant group needs an alternative at the predicted
// ball height and the relative heading.
bool FIRSTTIME_checkRecord(MatchPlayer* player, FirstTimeWork* work);
// Headers by twist index D (records 26, 28, 30; straight on 11 or 12, 13
// mirrored by 14, falling back to 4 or 5 below speed 7). False after a touch.
bool FIRSTTIME_chooseHeader(MatchPlayer* player, int twist, FirstTimeWork* work);
// The launch speed of the request: for a pass the launch that arrives in
// the kick ticks, else the kick speed to the target in them.
float FIRSTTIME_kickSpeed(const MatchPlayer* player);

// Starts the chosen kick (see the header); false without a contact event or
// animation (the caller ends the reception).
bool FIRSTTIME_startKick(MatchPlayer* player, FirstTimeWork* work);
// The kick from the feet: the open request of the ball's owner, or of a
// receiver who has touched it, in task 27 or 28 plays the bank's kick
// ("KICK_PASS" for a pass, else "KICK_SHOT") in the reception (a trapping
// player enters it), his touch reserved at its contact frame; step 2
// strikes it there. The ball runs ahead between a dribble's touches: the
// kick starts only once the ball, at the kick's contact frame, lies within
// reach of the contact's foot as his run carries him, and the body slides
// so that the foot meets it (a kick asked in place of a trick he plays
// starts at once: the trick's clip, not a stride, carries him with the
// ball by his feet). False (nothing changes) when the ball is not
// his or not yet at the foot, the request is not open or the bank lacks
// the kick.
bool FIRSTTIME_startFootKick(MatchPlayer* player);
// Step 2: at the contact tick, the strike; a kick from the feet strikes at
// its sequence's contact frame (event 28) on the body's clock, through the
// contact layer (CONTACT_strikeAtContact).
void RECEIVE_kickWaitStep(MatchPlayer* player);
// A pass requested and not started tries the sliding pass (record 37).
bool RECEIVE_trySlidingPass(MatchPlayer* player);

// Kicks chosen, started and struck since match start, by action (1 a kick
// to a point, 2 a pass, 4 a shot): a read-out for the headless runner, outside the
// state hash.
struct FirstTimeStats {
  int32_t chosen;
  int32_t started;
  int32_t struck[5];
  int32_t volleys, headers;  // struck, by the animation's contact height
  int32_t clearancesPlayed;    // CPU clearances the trap choice started as first-time kicks
  int32_t keeperReactions[3];  // shots struck, by the keeper's reaction (goaliereact.h)
  int32_t pointVariants[4];    // kicks to a point struck, by target variant (kicktarget.h)
  // Kicks from the feet: started, struck by action, dropped when play
  // stopped before their contact frame, and lost (the sequence replaced or
  // the ball no longer his kick's at the contact frame).
  int32_t footKicks;
  int32_t footKicksStruck[5];
  int32_t footKicksStopped;
  int32_t footKicksLost;
  int32_t twoTouches;  // settling touches of a two-touch play (the juggle step)
};
FirstTimeStats& FIRSTTIME_stats();
void FIRSTTIME_resetStats();
