// The survey of matchrun (--survey N): N pairings drawn at random from the
// database's teams, each played both ways round (home and away swapped) on
// the same seeds, whole periods of the data set's length, the figures taken
// when the second half ends (extra time and shoot-outs are never played).
// Playing every pairing both ways balances strength between the home and
// the away side, so the home side's share of the goals shows a side bias of
// the match itself.
//
// The figures are printed beside real top-flight football, each judged
// either per match (score-like figures: goals, shots, cards, corners,
// shares) or per minute of play, scaled to 90 minutes (event rates: fouls,
// passes, throw-ins, goal kicks, free kicks, offsides), with a verdict when
// it lies within 30% of the reference. The CPU's decisions carried out are
// set against the kicks actually struck.
//
// The run fails when, over the whole set, a figure that football never
// lacks is zero: corners, cards, throw-ins or offsides.
#pragma once

#include <cstdint>
#include <cstdio>

// One match of the survey, home side first, at the end of the second half.
struct SurveyMatch {
  int teams[2] = {0, 0};
  int strength[2] = {0, 0};  // the starters' attributes summed
  int32_t seed = 0;
  int goals[2] = {0, 0};
  int firstHalfGoals[2] = {0, 0};  // the score at half-time
  int homeFirstAttackDir = 0;      // the home side's attackDir in the first half (1: toward -z)
  int shots[2] = {0, 0}, onTarget[2] = {0, 0}, saves[2] = {0, 0};
  int corners[2] = {0, 0}, fouls[2] = {0, 0}, offsides[2] = {0, 0};
  int yellows[2] = {0, 0}, reds[2] = {0, 0};
  int passAttempts[2] = {0, 0}, passes[2] = {0, 0};
  int possession[2] = {0, 0};  // per cent
  int throwIns = 0, goalKicks = 0, freeKicks = 0, penalties = 0;
  // Set plays: direct free-kick shots, on target and goals; goals from box
  // strikes and after deliveries; penalties scored.
  int directShots = 0, directOnTarget = 0, directGoals = 0, boxGoals = 0, deliveryGoals = 0;
  // The CPU's shot and pass-family (to feet, into space, lob, cross)
  // decisions carried out, and the shots and passes struck.
  // Of the decisions, those a receiver took back before the ball came to
  // him (a dribble decided instead): they were never to be struck.
  int shotsDecided = 0, passesDecided = 0, shotsStruck = 0, passesStruck = 0;
  int shotsWithdrawn = 0, passesWithdrawn = 0;
  // Attacks: spells of one side's possession (they end when the other side
  // owns the ball) that reached the final third and the opponents' penalty
  // area with the ball owned there, and of those the ones with a shot struck.
  int thirdAttacks = 0, thirdShots = 0, boxAttacks = 0, boxShots = 0;
  int reaimed = 0;  // carry-outs that aimed a receiver's open first-time request anew
  double minutes = 0;  // of play, the two halves' nominal lengths
  double publishScale = 0;  // the statistics' published multiplier
};

// The figures of a survey's matches and their comparison with football.
class SurveyTally {
 public:
  void Add(const SurveyMatch& m);
  int Matches() const { return matches_; }
  // The figures that football never lacks and the set had none of
  // ("corners", "cards", "throw-ins", "offsides"), joined by ", "; empty
  // when every one happened.
  void Missing(char* out, int size) const;
  void Print(std::FILE* out, int pairings) const;
  // Shares of the goals (per cent), for the tests.
  double HomeGoalShare() const;
  // The standard error of the home share (percentage points) were every
  // goal equally likely to be either side's, and the share's distance from
  // an even share in those errors: with each pairing played both ways, a z
  // beyond about 2 in either direction is a side bias rather than noise.
  double HomeGoalShareError() const;
  double HomeGoalShareZ() const;
  // Goals of the first (0) or second (1) half, and goals into the -z (0) or
  // the +z (1) end: the ends a side attacks change at half-time.
  long long GoalsInHalf(int half) const { return halfGoals_[half & 1]; }
  long long GoalsIntoEnd(int end) const { return endGoals_[end & 1]; }

 private:
  int matches_ = 0;
  long long goals_[2] = {0, 0}, shots_ = 0, onTarget_ = 0, saves_ = 0, corners_ = 0, fouls_ = 0, offsides_ = 0;
  long long yellows_ = 0, reds_ = 0, passAttempts_ = 0, passes_ = 0, possessionHome_ = 0;
  long long throwIns_ = 0, goalKicks_ = 0, freeKicks_ = 0, penalties_ = 0;
  long long directShots_ = 0, directOnTarget_ = 0, directGoals_ = 0, boxGoals_ = 0, deliveryGoals_ = 0;
  long long shotsDecided_ = 0, passesDecided_ = 0, shotsStruck_ = 0, passesStruck_ = 0, reaimed_ = 0;
  long long shotsWithdrawn_ = 0, passesWithdrawn_ = 0;
  long long thirdAttacks_ = 0, thirdShots_ = 0, boxAttacks_ = 0, boxShots_ = 0;
  long long halfGoals_[2] = {0, 0};  // goals of the first and the second half
  long long endGoals_[2] = {0, 0};   // goals into the -z and the +z end
  int homeWins_ = 0, draws_ = 0, awayWins_ = 0;
  int uneven_ = 0, strongerWins_ = 0, strongerDraws_ = 0;
  double minutes_ = 0, publishScale_ = 0;
};

void SURVEY_printMatch(std::FILE* out, const SurveyMatch& m);

// Plays the survey: pairings drawn from the database's teams with a
// generator seeded by `seed`; pairing k plays on seeds seed + k * seeds ...
// seed + k * seeds + seeds - 1, each seed home and away. Prints a line per
// match and the table. False when a match cannot be set up or a figure
// football never lacks is zero over the set.
bool SURVEY_run(int32_t seed, int pairings, int seeds);
