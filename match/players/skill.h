// Skill moves: tricks (kind 24 of the sequence bank) chosen from the pattern
// of a receiver's recent stick gestures and his skill, heel flicks,
// knock-ons and fake shots. They are played while the player is in the
// reception (task 27) or the trap (task 28) with the ball at his feet; a
// started trick runs as the reception's step 5 (RECEIVE_trickStep) and
// plays a sequence node whose end hands back to a reception node
// (TRICK_chainChooser) or, for a looping trick, to the trap stand.
//
// Gestures: every step of a human receiver appends {1, now} to the ring in
// the reception scratch (30 entries); a stick push replaces the newest
// entry's code: 16 forward, 2 a quarter turn positive, 8 a quarter turn
// negative, 4 back (relative to the trick heading), 1 none.
//
// A trick's pattern is its event 47: four pattern words in the event's
// distance, height, end and bone fields, one per step. A word's want mask
// is the word >> 5, its forbid mask the low 5 bits sign-extended.
//
// A trick's ball path is its events 28: the touch at the event's time, the
// ball arriving (end - time) ticks later at the event's distance from
// where the trick began along the trick heading plus the event's angle, at
// the event's height; bone 1 kicks to the target along the ground.
//
// Skill tier (SKILL_rollTier): 1, 2 or 4 from one draw in 0..100 under the
// grade of attribute 7. Main thread only; nothing allocates.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "match/players/receivescratch.h"

struct MatchPlayer;
struct ContactAnimation;

constexpr int SKILL_TRICK_KIND = 24;
constexpr int SKILL_PATTERN_EVENT = 47;
constexpr int SKILL_ATTRIBUTE = 7;

// ---- tier and gestures -----------------------------------------------------
// Grade 0..3 bounds (a, b): (60, 30), (30, 40), (15, 40), (2, 18); a trick
// with flag 0x20 raises a to a + a / 4 + 10 and lowers b to 95 - a when a + b
// would pass 95. r in 0..100: below a tier 1, below a + b tier 2, else 4.
int SKILL_rollTier(MatchPlayer* player, const Animation::Bank::Sequence* trick);
// The tier for a grade and a draw, as SKILL_rollTier rolls it.
int SKILL_tierFor(int grade, uint32_t flags, int draw);
// The dribbling outcome roll of the contact tables: the tier for the move.
int CONTACT_rollSkillOutcome(MatchPlayer* player, const Animation::Bank::Sequence* move);

// The gesture code of a stick heading relative to the trick heading.
int TRICK_gestureCode(float stickHeading, float trickHeading);
void SHIELD_splitInputCondition(int32_t word, int32_t* want, int32_t* forbid);
// Appends {1, now} for a human receiver unless the newest entry is of now.
void GESTURE_recordTick(MatchPlayer* player);
// The ring operations the reception and the shield share: append {1, now}
// (the oldest entry gives way once 30 are held), write the newest entry's
// code, and walk a pattern (see TRICK_matchGesture).
void GESTURE_appendTick(ReceptionScratch::Gesture* ring, int32_t* start, int32_t* count, int32_t now);
void GESTURE_writeNewest(ReceptionScratch::Gesture* ring, int32_t start, int32_t count, int code, int32_t now);
bool GESTURE_matchPattern(const ReceptionScratch::Gesture* ring, int32_t start, int32_t count,
                          const Animation::Bank::Sequence* pattern, int32_t* startTick);
// Walks the ring oldest first through the trick's four steps; the start
// tick is the first step's entry, reset to -1 by a forbidden code after
// it (the step count stays). False without event 47 or unmatched.
bool TRICK_matchGesture(MatchPlayer* player, const Animation::Bank::Sequence* trick, int32_t* startTick);
// The plain kind-24 trick whose flags hold the rolled tier and 0x10, whose
// flag 8 equals the sprint state, matched with the earliest start tick.
bool TRICK_chooseByGesture(MatchPlayer* player, const Animation::Bank::Sequence** out);

// ---- tricks ------------------------------------------------------------------
// A stick request (stickHeading null: no stick) or a forced one. Only in
// task 27 or 28 after a touch, not jostled, and past the trick end tick with
// no trick active; a bound trick starts at once (TRICK_start) and the
// player goes on in the reception's step 5. True when a trick started.
bool TRICK_onStick(MatchPlayer* player, const float* stickHeading, bool forced, const Animation::Bank::Sequence* forcedTrick,
                   const ContactAnimation* forcedRecord);
// The human controller's stick each tick: a receiver or trapper (tasks 27
// and 28) makes a stick request with the stick's heading (none while it is
// centred); a shield holder's stick writes his own ring's gesture.
void TRICK_stickRequest(MatchPlayer* player);
void TRICK_bind(MatchPlayer* player, const Animation::Bank::Sequence* trick);
// Plays the trick (link: the linked trick's sequence, chained from the
// running one; null: from the reception). False when the ball lies 48 or
// more from where the trick meets it, or the trick cannot be played.
bool TRICK_start(MatchPlayer* player, const Animation::Bank::Sequence* trick, const Animation::Bank::Sequence* link);
// At the trick event tick: the running trick's link that the forced trick
// names, or whose tier and gesture match earliest, starts.
void TRICK_chooseNext(MatchPlayer* player);
// The trick node's end (context: the player).
void TRICK_chainChooser(void* context);
// Whether the record's contact can meet the ball at its contact tick: the
// predicted ball within its contact heights, and the run a tick to where
// the body must stand (its contact point on the ball, at the body's target
// heading) one the body can make: a standing record faces within a quarter
// turn and needs at most 3 (4 above speed 3, then toward the target
// heading); a moving record, its travel added, keeps to the travel, speed
// and turn limits of a plain or a turning contact.
bool TRICK_canMeetBall(MatchPlayer* player, const ContactAnimation* record);
// Reception step 5.
void RECEIVE_trickStep(MatchPlayer* player);

// ---- fake shots, heel flicks -------------------------------------------------
// "FAKESHOT_FWD", "FAKESHOT_LEFT" or "FAKESHOT_RIGHT" by the opponents
// within 384 and the chance from both balances (25..100, 60..75 in
// practice). A trapping player only sets his release byte.
void FAKESHOT_start(MatchPlayer* player, bool left);
// The chance in percent (the opposing keeper's balance x his / 100).
int FAKESHOT_chance(const MatchPlayer* player);
void PLAYER_startFakeShot(MatchPlayer* player);
// flag 0: "9SP_HEEL_FLICK"; flag 1: the given sequence; a forced trick.
void PLAYER_startHeelFlick(MatchPlayer* player, float heading, int flag, const Animation::Bank::Sequence* sequence,
                           float value);
// Whether a trapping player (task 28) asked for a fake shot: the release
// byte FAKESHOT_start sets; the running traps try the fake-shot trap first.
bool PLAYER_hasFakeShotFlag(const MatchPlayer* player);
// A trapping player (task 28) who has not started a kick queues a heel flick
// ("9SP_HEEL_FLICK") on the heading; the reception's approach starts it
// (TRICK_startQueued). A human who queued one fewer than 3 ticks ago keeps
// the old one when the new heading is more than a quarter turn from it.
void TRAP_queueHeelFlick(MatchPlayer* player, float heading);
// The reception's approach step with a trick queued: cancelled when its
// animation has flag 8 and the player is human with the stick centred and
// input channel 15 held; otherwise, with the ball below 8, no kick
// requested and the trick able to meet the ball, it starts (the queue is
// cleared, the ball-in-control flag too) and the reception goes on in step
// 5. True when it started.
bool TRICK_startQueued(MatchPlayer* player);

// ---- counts ------------------------------------------------------------------
// Read-outs for the headless runner, outside the state hash; reset at AI
// init with the trick records.
struct SkillStats {
  int32_t tricksStarted;   // every trick, fake shot, flick and knock-on played
  int32_t chained;         // links taken from a running trick
  int32_t touches;         // the ball played at a trick's ball path
  int32_t kept;            // tricks that ended with the ball still his
  int32_t fakeShots;
  int32_t heelFlickRequests;
  int32_t cpuSkillMoves;   // skill moves the CPU dribbler started
  int32_t cpuKnockOns;
  int32_t cpuHeelFlicks;
  int32_t heelFlicksQueued;  // queued by trapping players
  int32_t queuedStarted;     // queued tricks the reception started
  int32_t queuedCancelled;   // queued tricks the cancel rule dropped
};
SkillStats& SKILL_stats();
void SKILL_reset();
