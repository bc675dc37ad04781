// The soak of tools/matchrun (--soak N): N seeded whole matches, each
// watched every tick for a broken state, then summed into the figures a
// football match should show.
//
// Every tick SOAK_checkState looks at the ball and the players' bodies: a
// position, velocity, heading or speed that is not a finite number, or a
// ball below the ground, is a breach. A match whose rules never end it (a
// period that runs past its tick bound, or the periods run out before the
// result) is a breach too. Breaches make the run fail; the figures do not:
// SoakTally prints them against the targets, met or not, for whoever tunes
// the match to read.
//
// The figures per match come from the statistics block of the match just
// played (SOAK_readMatch, after the last tick): goals without the shoot-out
// (own goals among them),
// shots and shots on target, passes tried and completed, possession,
// fouls, cards, offsides, corners, and the throw-ins, goal kicks and free
// kicks taken. The events are also set against football by the minute of
// play (the periods' length, as the survey counts it), beside football's
// own rate and the ratio of the two; the foul sources and the
// referee's verdicts on the fouls reported are printed below the table,
// and the CPU's kicks from the feet followed from their request to their
// strike or their end (SOAK_watchKicks).
#pragma once

#include <cstdint>
#include <cstdio>

#include "match/players/foulsources.h"
#include "match/rules/fouls.h"

struct BallState;
struct MatchPlayer;

// What a tick's check found broken; SOAK_OK when nothing.
enum SoakFault : int32_t {
  SOAK_OK = 0,
  SOAK_BALL_NOT_FINITE,   // position, velocity or speed of the ball
  SOAK_BALL_UNDERGROUND,  // the ball's height below 0, where it rests on the pitch
  SOAK_BODY_NOT_FINITE,   // a player's body position, heading or speed
};

struct SoakCheck {
  SoakFault fault = SOAK_OK;
  int player = -1;  // the index into the players given, for a body fault
};

// Looks at the ball and the bodies of `count` players (players without a
// body are skipped). Allocates nothing: it runs inside the ticks.
SoakCheck SOAK_checkState(const BallState& ball, const MatchPlayer* players, int count);
// "the ball's position or velocity is not a number", ...
const char* SOAK_faultText(SoakFault fault);

// Behaviours that every run of whole matches meets many times a match, each
// counted per match from the match modules' own counters: slide tackles,
// running challenges (task 33), jostles (task 31), side-by-side duels (task
// 37), receptions (task 27), traps that take the ball, first-time kicks
// started, aerial receptions, the CPU's skill moves, stumbles and avoids,
// goalkeeper distributions, set-play deliveries, the CPU's through passes
// and lobs carried out, the set plays the CPU chose from the library and
// the injured and the suspended players the team sheets name (the shipped
// world's first two clubs, the default pairing, hold both), and the traps
// that hand their player over to the reception, the dribbles the receptions
// played and the balls their touches struck. One that no match of a
// soak met is a breach: a change that leaves a common behaviour unreached
// fails the soak.
constexpr int SOAK_BEHAVIOURS = 20;
extern const char* const SOAK_BEHAVIOUR_NAMES[SOAK_BEHAVIOURS];

// Behaviours a whole match meets now and then, not in every match and not
// in every short soak (a two-match soak meets few of them): open-play
// crosses, first-time shots, one-twos completed, shield holders,
// challengers and duels, balls a running challenge poked away, the
// challenge assessment's foul rolls, fouls in the contact task,
// goalkeeper charges and their clearance kicks, the ball-contact task,
// library plays of indirect free kicks, lay-offs and balls laid off, and
// traps whose ball got away at the contact (the jostle's endings have
// their own line). Their totals are printed, so a change that takes one
// out of play shows, but no soak fails on them.
constexpr int SOAK_SIGHTINGS = 16;
extern const char* const SOAK_SIGHTING_NAMES[SOAK_SIGHTINGS];

// A CPU carrier who keeps the ball without touching it: the owner and the
// ball's flight as last seen, and since which tick.
struct SoakCarry {
  const MatchPlayer* owner = nullptr;
  int32_t serial = -1;
  int since = 0;
};
constexpr int SOAK_CARRY_TICKS = 1000;
// One tick of the watch: true when one CPU player (no human controller)
// has owned the ball on one flight (no touch: the kick serial unchanged)
// for more than SOAK_CARRY_TICKS ticks of play. Ticks out of play (a
// stoppage, a ball in a goalkeeper's hands: inPlay false) start the count
// again.
bool SOAK_carrierStuck(SoakCarry* carry, const BallState& ball, int tick, bool inPlay);

// The kicks the CPU asks of a player with the ball at his feet (his own, or
// one his reception's touches played on), followed tick by tick from the
// request to its strike or its end. A kick from the feet waits for the ball
// to come to his foot (the dribble lets it run ahead between touches); a
// request seen started in the tick it was first seen did not wait. One
// that never strikes ends with the first of these that holds at its end:
enum SoakKickEnd : int {
  SOAKKICK_STOPPAGE,   // play stopped
  SOAKKICK_BROUGHT_DOWN,  // a tackle brought him down (task 7)
  SOAKKICK_OPPONENT,   // an opponent owns the ball or kicked it since
  SOAKKICK_TEAMMATE,   // a teammate did
  SOAKKICK_WITHDRAWN,  // still receiving, the request cleared (his choice turned to a dribble)
  SOAKKICK_REPLACED,   // a request of another action took its place
  SOAKKICK_TASK,       // his reception or trap ended otherwise
  SOAKKICK_ENDS
};
extern const char* const SOAK_KICK_END_NAMES[SOAKKICK_ENDS];
// The actions followed: kicks to a point, passes, shots.
constexpr int SOAK_KICK_ACTIONS = 3;
extern const char* const SOAK_KICK_ACTION_NAMES[SOAK_KICK_ACTIONS];
constexpr int SOAK_KICK_TASKS = 48;
// Half a second of the match clock: a wait longer than this is long.
constexpr int SOAK_KICK_LONG_WAIT = 25;

struct SoakKickCounts {
  int asked[SOAK_KICK_ACTIONS];          // requests from the feet
  int atOnce[SOAK_KICK_ACTIONS];         // started without a tick's wait
  int waited[SOAK_KICK_ACTIONS];         // open and unstarted for a tick or more
  int startedAfter[SOAK_KICK_ACTIONS];   // of those, started in the end
  int waitTicks[SOAK_KICK_ACTIONS];      // summed over the waits started
  int struck[SOAK_KICK_ACTIONS];         // of all started
  int unstarted[SOAK_KICK_ACTIONS][SOAKKICK_ENDS];  // waits that ended without a start
  int unstartedTicks[SOAK_KICK_ACTIONS];            // summed over them
  int longWaits[SOAK_KICK_ACTIONS];         // waits over SOAK_KICK_LONG_WAIT ticks, however they ended
  int longWaitsStarted[SOAK_KICK_ACTIONS];  // of them, started
  int unstruck[SOAK_KICK_ACTIONS][SOAKKICK_ENDS];   // started and over without a strike
  int taskAfter[SOAK_KICK_TASKS];        // the task a SOAKKICK_TASK ending left him in
};
void SOAK_addKicks(SoakKickCounts* to, const SoakKickCounts& from);

// The follower: one slot a player.
struct SoakKickWatch {
  static constexpr int kPlayers = 32;
  struct Slot {
    int phase = 0;  // 0 nothing followed, 1 waiting, 2 started
    int action = 0;
    int since = 0;
    int32_t serial = 0;
    int32_t request = -1;  // the followed request's tick, kept once it is over
  } slots[kPlayers];
  SoakKickCounts counts{};
};
// One tick of the follower over `count` players (CPU players only: a
// human's kicks are his stick's); `inPlay` false while play is stopped.
// Reads the reception scratch of players in tasks 27 and 28; allocates
// nothing.
void SOAK_watchKicks(SoakKickWatch* watch, const BallState& ball, const MatchPlayer* players, int count, int tick,
                     bool inPlay);

// One played match's figures, home side first.
struct SoakMatch {
  int32_t seed = 0;
  int goals[2] = {0, 0};
  int ownGoals = 0;  // of the goals, put in by the conceding side
  int shots[2] = {0, 0};
  int onTarget[2] = {0, 0};
  int passAttempts[2] = {0, 0};
  int passes[2] = {0, 0};
  int possession[2] = {0, 0};  // per cent
  int fouls[2] = {0, 0};
  int yellows[2] = {0, 0};
  int reds[2] = {0, 0};
  int corners[2] = {0, 0};
  int offsides[2] = {0, 0};
  int throwIns = 0, goalKicks = 0, freeKicks = 0;
  double minutes = 0;  // of play: the periods' lengths, summed
  int ticks = 0;
  int inPlayTicks = 0;  // of them, ticks with the ball in play (game state 9)
  // Where the fouls came from, and what the referee made of those reported.
  FoulSourceCounts sources{};
  int foulsProcessed = 0, foulsMissed = 0, advantages = 0, foulsAwarded = 0;
  // By side: fouls in the offender's own penalty area, penalties won.
  int ownAreaFouls[2] = {0, 0}, penaltiesWon[2] = {0, 0};
  int behaviours[SOAK_BEHAVIOURS] = {};
  // How the jostles ended: charges into the side-by-side duel, the duel's
  // close contacts, and of those the auto tackles that took the ball and
  // the dribblers' pushes that shook the duellist off, and the duellists'
  // aggressive tackles (clean or foul). Counted, not required: a soak may
  // meet none.
  int jostleCharges = 0, closeContacts = 0, autoTackles = 0, pushes = 0, aggressiveTackles = 0;
  int sightings[SOAK_SIGHTINGS] = {};
  SoakKickCounts kicks{};  // the kicks from the feet, filled by the caller from its SoakKickWatch
};

// The restarts the rules counted as taken in a match.
struct SoakRestarts {
  int throwIns = 0, goalKicks = 0, freeKicks = 0;
};

// The figures of the match just played, from the statistics and the
// published set-up record (call after AI_exit), with the rules' foul counts
// and the foul sources taken before it (the exit clears them); the
// behaviours from the counters the next match's start clears and from the
// players' switches into each task (taskEntries, indexed by task number;
// null counts none).
SoakMatch SOAK_readMatch(int32_t seed, int ticks, const SoakRestarts& restarts, const FoulCounts& referee,
                         const FoulSourceCounts& sources, const int* taskEntries);

// One target a whole soak should meet: a figure and its bounds.
struct SoakTarget {
  const char* name;
  double value;
  double low, high;
  bool aboveLow;  // the low bound itself falls short ("most": more than half)
  bool Met() const { return (aboveLow ? value > low : value >= low) && value <= high; }
};

// Five targets on the figures' means and shares, and three on the events
// football never goes without, each in at least 95 of every 100 matches:
// a rate's chance leaves a match without one now and then.
constexpr int SOAK_TARGETS = 8;
constexpr double SOAK_EVENT_SHARE = 95.0;

// The events set against football by the minute of play: fouls, free
// kicks, corners, throw-ins, goal kicks, yellow cards and offsides. (Goals
// and shots are a match's figures: the game's short halves keep them at a
// whole match's count.)
constexpr int SOAK_RATES = 7;
struct SoakRate {
  const char* name;
  double perMatch;   // mean a match
  double per90;      // over 90 minutes of play
  double football;   // football's own over 90 minutes
  double Ratio() const { return football > 0 ? per90 / football : 0.0; }
};

// The matches of a soak and the breaches seen while they were played.
class SoakTally {
 public:
  void Add(const SoakMatch& m);
  // A breach in the match of `seed`: printed at once and counted.
  void Breach(std::FILE* out, int32_t seed, int tick, const char* what, int player);
  int Matches() const { return matches_; }
  int Breaches() const { return breaches_; }
  // The targets over the matches added (all zero before the first).
  void Targets(SoakTarget out[SOAK_TARGETS]) const;
  // The event rates over the matches added (all zero before the first, or
  // without minutes of play).
  void Rates(SoakRate out[SOAK_RATES]) const;
  // A breach for every behaviour that no match added met (none before the
  // first match); returns how many.
  int CheckBehaviours(std::FILE* out);
  // The table of means and totals, the behaviours met, the targets with
  // their verdicts and the breach count.
  void Print(std::FILE* out) const;

 private:
  int matches_ = 0;
  int breaches_ = 0;
  long long ownGoals_ = 0;
  long long goals_[2] = {0, 0}, shots_[2] = {0, 0}, onTarget_[2] = {0, 0};
  long long passAttempts_[2] = {0, 0}, passes_[2] = {0, 0}, possession_[2] = {0, 0};
  long long fouls_[2] = {0, 0}, yellows_[2] = {0, 0}, reds_[2] = {0, 0}, corners_[2] = {0, 0};
  long long offsides_[2] = {0, 0};
  long long throwIns_ = 0, goalKicks_ = 0, freeKicks_ = 0;
  double minutes_ = 0;
  long long inPlayTicks_ = 0;
  double completionSum_ = 0;  // per-side completion rates, summed
  int completionSides_ = 0;   // sides that tried a pass
  int bothOnTarget_ = 0;      // matches where both sides had a shot on target
  int withFouls_ = 0, withCorners_ = 0, withThrowIns_ = 0;
  FoulSourceCounts sources_{};
  long long foulsProcessed_ = 0, foulsMissed_ = 0, advantages_ = 0, foulsAwarded_ = 0;
  long long ownAreaFouls_[2] = {0, 0}, penaltiesWon_[2] = {0, 0};
  long long behaviours_[SOAK_BEHAVIOURS] = {};
  long long jostleCharges_ = 0, closeContacts_ = 0, autoTackles_ = 0, pushes_ = 0, aggressiveTackles_ = 0;
  long long sightings_[SOAK_SIGHTINGS] = {};
  SoakKickCounts kicks_{};
};

// Prints one match's line of the soak.
void SOAK_printMatch(std::FILE* out, const SoakMatch& m);
