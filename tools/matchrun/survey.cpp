/*
 * Plays drawn pairs of teams against each other in both home and away order and compares the
 * summed figures with real football. SURVEY_run draws the pairs and has PlayToNinety run each
 * match, where a Watch samples the global match state after every tick. ReadMatch then copies the
 * watch and the global statistics into a SurveyMatch, which must happen while the match is still
 * up. Each record is printed and added to one SurveyTally, whose Print derives averages, shares
 * and verdicts from the sums. The order matters: restarts and attacks exist only in the Watch, so
 * they are lost unless it ticks with the match.
 */
#include "tools/matchrun/survey.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/body.h"
#include "match/core/aicmd.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/cpuchoice.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/stats.h"
#include "match/players/firsttry.h"
#include "match/players/receivescratch.h"
#include "match/rules/freekickshot.h"
#include "match/rules/setplaycount.h"
#include "platform/settings.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbquery.h"
#include "shell/matchsetup.h"
#include "shell/matchstep.h"
#include "tools/matchrun/session/matchsession.h"

namespace {

// Real top-flight football over 90 minutes.
constexpr double kGoals = 2.7, kShots = 25, kOnTargetShare = 34, kCorners = 10, kYellows = 3.75, kReds = 0.12;
constexpr double kFouls = 22, kPassAttempts = 900, kCompletion = 82, kHomeWins = 45, kDraws = 25, kAwayWins = 30;
constexpr double kAwayGoalShare = 43.5, kGoalsPerOnTarget = 30;
// A fraction of the reference, not percentage points: 2.7 goals accepts 1.89 to 3.51, and a 45 per
// cent share accepts 31.5 to 58.5.
constexpr double kTolerance = 0.30;

// The cast comes before the division, so 5 goals in 2 matches give 2.5 and not 2. An empty survey
// gives 0 instead of dividing by zero.
double Per(long long sum, int n) { return n ? static_cast<double>(sum) / n : 0.0; }
// An empty whole gives 0 per cent, so callers cannot tell "none of many" from "none of none" by
// the result alone.
double Pct(long long part, long long whole) { return whole ? 100.0 * static_cast<double>(part) / whole : 0.0; }

// Adds every attribute of the first eleven slots with equal weight. The sum serves to tell which
// of two sides is stronger, and Add leaves matches with equal sums out of that count.
int Strength(const MatchSetupTeam& t) {
  int sum = 0;
  for (int slot = 0; slot < 11; ++slot)
    for (int a = 0; a < MATCHSETUP_ATTRIBUTES; ++a) sum += t.players[slot].GetAttribute(a);
  return sum;
}

// The tool's own generator (the classic 15-bit one): the match's is untouched.
class PairDraw {
 public:
  explicit PairDraw(int32_t seed) : state_(static_cast<uint32_t>(seed) ^ 0x3C51u) {}
  int Below(int n) {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed state would
    // overflow with undefined behaviour.
    state_ = state_ * 214013u + 2531011u;
    // The low bits of such a generator repeat quickly, so the draw uses bits 16 to 30. The
    // remainder lies in 0 to n - 1, and n must be positive. With 20 teams, a raw draw of 47 picks
    // index 7.
    return static_cast<int>(((state_ >> 16) & 0x7FFF) % static_cast<uint32_t>(n));
  }

 private:
  uint32_t state_;
};

// What the ticks saw: restarts by the state play entered, and the attacks.
struct Watch {
  // No state has been seen yet, so the first tick counts as entering whatever state the match is
  // in.
  int lastState = -1;
  int throwIns = 0, goalKicks = 0, freeKicks = 0, penalties = 0;
  // The side in possession (-1 before the first owner), how far its spell
  // got with the ball owned (0 own two thirds, 1 final third, 2 the area)
  // and its shots when the spell began.
  int side = -1, reached = 0, shotsBefore = 0;
  int thirdAttacks = 0, thirdShots = 0, boxAttacks = 0, boxShots = 0;

  // Called once after each tick. Restarts are counted on the change of state only, so a throw-in
  // that lasts 200 ticks still counts once.
  void Tick() {
    const int state = AI_state.gameState;
    if (state != lastState) {
      throwIns += state == GAMESTATE_THROWIN;
      goalKicks += state == GAMESTATE_GOALKEEPER;
      freeKicks += state == GAMESTATE_FREEKICK;
      penalties += state == GAMESTATE_PENALTY;
      lastState = state;
    }
    // A loose ball leaves the spell open: if the same side wins it back, the spell goes on with
    // what it had reached, and a shot in flight still belongs to it.
    const MatchPlayer* owner = BALL_state.owner;
    if (!owner || !owner->team || !owner->body) return;
    const int ownerSide = owner->team->side & 1;
    if (ownerSide != side) {
      // The old spell must be closed before side, reached and shotsBefore are overwritten, since
      // EndSpell reads all three. On the first owner side is still -1 and nothing is counted.
      EndSpell();
      side = ownerSide;
      reached = 0;
      shotsBefore = STATS_block.teams[side].shotAttempts;
    }
    const float* at = owner->body->GetPosition();
    // Turns z into distance towards the attacked goal, so one comparison serves both directions. A
    // side with attackDir 1 at z = -20 is 20 ahead of the centre.
    const float ahead = owner->team->attackDir ? -at[2] : at[2];
    const MathVec3 point{at[0], at[1], at[2]};
    const int attackedEnd = owner->team->attackDir ? 0 : 1;
    // The mark only rises within a spell: a side that enters the area and passes back keeps 2. The
    // thirds of a pitch from -halfLength to +halfLength meet at a third of halfLength, so with
    // 52.5 the final third starts at 17.5.
    if (FIELD_isInPenaltyAreaAtEnd(attackedEnd, point)) reached = 2;
    else if (reached < 1 && ahead > FIELD_pitch.halfLength / 3.0f) reached = 1;
  }

  // The spell in hand ends: counted when it got to the final third.
  void EndSpell() {
    // A spell that never left the first two thirds is dropped, along with its shots, so long-range
    // efforts from there appear in the shot totals but not among the attacks.
    if (side < 0 || reached == 0) return;
    // Compares the side's running total with its value when the spell began. Three shots in one
    // spell still make one attack with a shot, which keeps the printed share at or below 100 per
    // cent.
    const bool shot = STATS_block.teams[side].shotAttempts > shotsBefore;
    ++thirdAttacks;
    thirdShots += shot;
    // An attack on the area counts in both groups, so boxAttacks is a subset of thirdAttacks.
    if (reached == 2) {
      ++boxAttacks;
      boxShots += shot;
    }
  }
};

// Reads the live globals, so PlayToNinety calls it before AI_exit. The seed, the half-time score
// and the first direction are not set here; the caller fills them in afterwards.
SurveyMatch ReadMatch(const Watch& w) {
  SurveyMatch m;
  const MatchSetup* setup = MatchSetup::Instance();
  const MatchStatisticsBlock& b = STATS_block;
  for (int t = 0; t < 2; ++t) {
    const TeamMatchStats& s = b.teams[t];
    m.teams[t] = setup->teams[t].teamId;
    m.strength[t] = Strength(setup->teams[t]);
    m.goals[t] = b.scores[t];
    m.shots[t] = s.shotAttempts;
    m.onTarget[t] = s.shotsOnGoal;
    m.corners[t] = s.corners;
    m.fouls[t] = s.fouls;
    m.offsides[t] = s.offsides;
    m.passAttempts[t] = s.passAttempts;
    m.passes[t] = s.passesCompleted;
    m.possession[t] = STATS_getPossessionPercentages(t);
    for (const PlayerMatchStats& row : s.players) {
      // A row with playerId 0 holds no player and is skipped.
      if (!row.playerId) continue;
      m.saves[t] += row.saves;
      // Cards come from flags, so a player adds at most one yellow and one red; one with both
      // flags set adds to both counts.
      m.yellows[t] += (row.flags & STATSF_BOOKED) ? 1 : 0;
      m.reds[t] += (row.flags & STATSF_SENT_OFF) ? 1 : 0;
    }
  }
  m.throwIns = w.throwIns;
  m.goalKicks = w.goalKicks;
  m.freeKicks = w.freeKicks;
  m.penalties = w.penalties;
  m.thirdAttacks = w.thirdAttacks;
  m.thirdShots = w.thirdShots;
  m.boxAttacks = w.boxAttacks;
  m.boxShots = w.boxShots;
  // Shots and goals from direct free kicks come from two separate counters: the shot counts hold
  // the attempts, the set play tally holds the goals by kind.
  const DirectShotCounts& direct = SETPLAY_shotCounts();
  const SetPlayTally& tally = SETPLAY_tally();
  m.directShots = direct.shots;
  m.directOnTarget = direct.onTarget;
  m.directGoals = tally.goals[SETGOAL_FREE_KICK];
  m.boxGoals = tally.goals[SETGOAL_BOX_STRIKE];
  m.deliveryGoals = tally.goals[SETGOAL_DELIVERY];
  const CpuChoiceCounts& c = CPU_choiceCounts();
  for (int t = 0; t < 2; ++t) {
    m.shotsDecided += c.carried[t][CPUOPT_SHOT];
    for (int kind : {CPUOPT_PASS_FEET, CPUOPT_PASS_SPACE, CPUOPT_LOB, CPUOPT_CROSS, CPUOPT_CLEARANCE})
      m.passesDecided += c.carried[t][kind];
    for (int kind = 0; kind < 8; ++kind) m.reaimed += c.reaimed[t][kind];
    m.shotsWithdrawn += c.withdrawnShots[t];
    m.passesWithdrawn += c.withdrawnKicks[t];
  }
  // Every way of striking a shot records it in the statistics at its launch.
  m.shotsStruck = m.shots[0] + m.shots[1];
  // The carry-outs' kicks strike through the contact layer: passes as
  // passes, lobs, crosses, lofted passes and clearances as kicks to a point.
  const FirstTimeStats& kicks = FIRSTTIME_stats();
  for (int action : {RECEIVE_ACTION_POINT, RECEIVE_ACTION_PASS})
    m.passesStruck += kicks.struck[action] + kicks.footKicksStruck[action];
  // Dividing by 60.0 keeps the fraction: two halves of 150 seconds make 5.0 minutes, two of 100
  // seconds make 3.33.
  m.minutes = (AI_periods[0].durationSeconds + AI_periods[1].durationSeconds) / 60.0;
  char key[64];
  STATS_multiplierKey(Settings_GetInt("OPTIONS/HALF_LENGTH"), key, sizeof key);
  // The multiplier is looked up under a key built from the half length setting. Without an entry
  // it is 0, and the "as published" rows then show 0.
  m.publishScale = SettingsStore::Instance()->GetFloatDefault(key, 0.0f);
  return m;
}

// One match, played until the second half ends; false when the rules never
// end a half.
bool PlayToNinety(int home, int away, int32_t seed, SurveyMatch* out) {
  // The session is set up first, then the seed and a tick marker are written as commands, and only
  // then does the match start, so the seed is in the stream before the first tick.
  MATCHSESSION_initMatch(home, away, MATCHSESSION_stadiumOf(home));
  AICMD_write(AICMD_SEED, &seed, sizeof seed);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  AI_startMatch();
  // Clears the contact layer's kick counters so that passesStruck covers this match alone.
  FIRSTTIME_resetStats();
  Watch w;
  // Frames of a sixtieth of a second per tick, scaled by 0x10000: 60 ticks a second give 0x10000,
  // 30 give 0x20000. The integer division drops any remainder.
  const int32_t frameStep = 60 * 0x10000 / AI_getTickRate();
  bool ended = true;
  int firstHalf[2] = {0, 0}, firstDirection = 0;
  for (int period = 0; period < 2 && BE_getExitCode() != BE_EXIT_FINISHED; ++period) {
    AI_startHalf();
    if (period == 0) firstDirection = AI_teams[0].attackDir;
    // A half that runs past four times its length and five minutes more is
    // one the rules will never end.
    const long bound = 4L * AI_getTickRate() * (AI_clock.periodDurationSeconds + 300);
    long ticks = 0;
    while (!(AI_clock.periodFlags & PERIODF_HALTED)) {
      if (++ticks > bound) {
        ended = false;
        break;
      }
      AI_tick(0x10000, frameStep);
      w.Tick();
    }
    if (!ended) break;
    // Both assignments hang on the one condition through the comma. If the first half never ends,
    // the loop has already been left and the half-time score stays 0-0.
    if (period == 0) firstHalf[0] = STATS_block.scores[0], firstHalf[1] = STATS_block.scores[1];
  }
  // The last spell has no change of owner to close it, so it is closed here; without this an
  // attack under way at the final whistle would be missing.
  w.EndSpell();
  *out = ReadMatch(w);
  out->seed = seed;
  out->firstHalfGoals[0] = firstHalf[0];
  out->firstHalfGoals[1] = firstHalf[1];
  out->homeFirstAttackDir = firstDirection;
  AI_exit();
  return ended;
}

// Without a database the list is empty, which SURVEY_run turns into its "needs two teams" failure.
std::vector<int> TeamIds() {
  std::vector<int> ids;
  REDUX::Database* db = DB_getMainDatabase();
  if (db == nullptr) return ids;
  DbResultRef rows(db->Select("teams").Run());
  for (int i = 0; i < rows->GetRowCount(); ++i) ids.push_back(rows->GetRow(i).GetInt("teamid"));
  return ids;
}

// A row of the table: the figure a match and per 90 minutes of play, the
// reference, which of the two it is judged on and the verdict.
enum Judged { PER_MATCH, PER_PLAY, SHARE };

// Picks the value to judge, then compares its distance from the reference with the tolerance. For
// 2.5 fouls a match over 10 minutes of play, playScale is 9 and the judged value 22.5, within 30%
// of 22. A reference of 0 means there is none: the column shows "-" and the verdict stays empty.
void Row(std::FILE* out, const char* name, double perMatch, double playScale, Judged judged, double reference) {
  const double per90 = judged == SHARE ? perMatch : perMatch * playScale;
  const double value = judged == PER_PLAY ? per90 : perMatch;
  char ref[32] = "-", verdict[32] = "";
  if (reference > 0) {
    std::snprintf(ref, sizeof ref, "%.2f", reference);
    const bool within = std::fabs(value - reference) <= kTolerance * reference;
    std::snprintf(verdict, sizeof verdict, "%s", within ? "within" : value < reference ? "LOW" : "HIGH");
  }
  const char* basis = judged == PER_MATCH ? "match" : judged == PER_PLAY ? "play" : "share";
  // A count judged per match still shows its rate over 90 minutes of play:
  // a match is far shorter than 90 minutes, and the two frames can disagree.
  if (judged == SHARE)
    std::fprintf(out, "  %-34s %9.2f %9s %9s  %-5s  %s\n", name, perMatch, "", ref, basis, verdict);
  else
    std::fprintf(out, "  %-34s %9.2f %9.2f %9s  %-5s  %s\n", name, perMatch, per90, ref, basis, verdict);
}

}  // namespace

// Sums raw counts and leaves all division to Print, so matches with many shots or passes weigh
// more in the shares than quiet ones.
void SurveyTally::Add(const SurveyMatch& m) {
  ++matches_;
  for (int t = 0; t < 2; ++t) {
    goals_[t] += m.goals[t];
    shots_ += m.shots[t];
    onTarget_ += m.onTarget[t];
    saves_ += m.saves[t];
    corners_ += m.corners[t];
    fouls_ += m.fouls[t];
    offsides_ += m.offsides[t];
    yellows_ += m.yellows[t];
    reds_ += m.reds[t];
    passAttempts_ += m.passAttempts[t];
    passes_ += m.passes[t];
  }
  possessionHome_ += m.possession[0];
  throwIns_ += m.throwIns;
  goalKicks_ += m.goalKicks;
  freeKicks_ += m.freeKicks;
  penalties_ += m.penalties;
  directShots_ += m.directShots;
  directOnTarget_ += m.directOnTarget;
  directGoals_ += m.directGoals;
  boxGoals_ += m.boxGoals;
  deliveryGoals_ += m.deliveryGoals;
  shotsDecided_ += m.shotsDecided;
  passesDecided_ += m.passesDecided;
  shotsStruck_ += m.shotsStruck;
  passesStruck_ += m.passesStruck;
  reaimed_ += m.reaimed;
  shotsWithdrawn_ += m.shotsWithdrawn;
  passesWithdrawn_ += m.passesWithdrawn;
  thirdAttacks_ += m.thirdAttacks;
  thirdShots_ += m.thirdShots;
  boxAttacks_ += m.boxAttacks;
  boxShots_ += m.boxShots;
  for (int t = 0; t < 2; ++t) {
    // attackDir 1 attacks toward -z; the sides change ends at half-time.
    const int firstDir = t == 0 ? m.homeFirstAttackDir : 1 - m.homeFirstAttackDir;
    const int secondHalf = m.goals[t] - m.firstHalfGoals[t];
    halfGoals_[0] += m.firstHalfGoals[t];
    halfGoals_[1] += secondHalf;
    endGoals_[firstDir == 1 ? 0 : 1] += m.firstHalfGoals[t];
    endGoals_[firstDir == 1 ? 1 : 0] += secondHalf;
  }
  homeWins_ += m.goals[0] > m.goals[1];
  draws_ += m.goals[0] == m.goals[1];
  awayWins_ += m.goals[0] < m.goals[1];
  // Sides of equal strength have no stronger one, so these matches stay out of both the wins and
  // their divisor.
  if (m.strength[0] != m.strength[1]) {
    ++uneven_;
    const int stronger = m.strength[0] > m.strength[1] ? 0 : 1;
    strongerWins_ += m.goals[stronger] > m.goals[1 - stronger];
    strongerDraws_ += m.goals[0] == m.goals[1];
  }
  minutes_ += m.minutes;
  // Kept from the latest match rather than averaged; Print applies this one value to the whole
  // set.
  publishScale_ = m.publishScale;
}

// Builds the list in place, finding the current end before each name and putting the separator
// before every name but the first. Yellow and red cards are added together, so a set with only one
// kind is not missing cards. An empty result is what lets SURVEY_run succeed.
void SurveyTally::Missing(char* out, int size) const {
  out[0] = '\0';
  const struct {
    const char* name;
    long long count;
  } never[] = {{"corners", corners_}, {"cards", yellows_ + reds_}, {"throw-ins", throwIns_}, {"offsides", offsides_}};
  for (const auto& n : never) {
    if (n.count != 0) continue;
    const size_t used = std::strlen(out);
    std::snprintf(out + used, static_cast<size_t>(size) - used, "%s%s", used ? ", " : "", n.name);
  }
}

double SurveyTally::HomeGoalShare() const { return Pct(goals_[0], goals_[0] + goals_[1]); }

double SurveyTally::HomeGoalShareError() const {
  const long long goals = goals_[0] + goals_[1];
  // The spread of a share when each goal is an even coin toss, sqrt(0.5 * 0.5 / goals), in points.
  // With 400 goals it is 2.5.
  return goals ? 100.0 * std::sqrt(0.25 / static_cast<double>(goals)) : 0.0;
}

double SurveyTally::HomeGoalShareZ() const {
  const double error = HomeGoalShareError();
  // A home share of 55 per cent over 400 goals gives (55 - 50) / 2.5 = 2. Without goals the error
  // is 0 and so is the result.
  return error > 0 ? (HomeGoalShare() - 50.0) / error : 0.0;
}

void SurveyTally::Print(std::FILE* out, int pairings) const {
  const int n = matches_;
  const double minutes = n ? minutes_ / n : 0.0;
  // The factor from played minutes to 90: 10 minutes give 9. It is 0 for an empty survey, which
  // makes the per 90 column 0 too.
  const double scale = minutes > 0 ? 90.0 / minutes : 0.0;
  std::fprintf(out,
               "survey: %d pairings, %d matches (each pairing home and away on the same seeds), figures at the end "
               "of the second half; %.1f minutes of play a match (x%.2f to 90)\n",
               pairings, n, minutes, scale);
  std::fprintf(out,
               "  judged per match: score-like figures and shares; per 90 minutes of play: event rates "
               "(fouls, passes, throw-ins, goal kicks, free kicks, offsides); verdict: within 30%% of the real "
               "reference, else LOW or HIGH\n");
  std::fprintf(out, "  %-34s %9s %9s %9s  %-5s  %s\n", "figure", "a match", "per 90", "real", "on", "verdict");
  const long long goals = goals_[0] + goals_[1];
  Row(out, "goals at 90 minutes", Per(goals, n), scale, PER_MATCH, kGoals);
  Row(out, "shots", Per(shots_, n), scale, PER_MATCH, kShots);
  // Reused for two rows, which works because Row writes the text out before it returns.
  char name[64];
  std::snprintf(name, sizeof name, "shots as published (x%.2f)", publishScale_);
  Row(out, name, Per(shots_, n) * publishScale_, scale, PER_MATCH, kShots);
  // The reference is derived from two others: 34 per cent of 25 shots is 8.5.
  Row(out, "shots on target", Per(onTarget_, n), scale, PER_MATCH, kShots * kOnTargetShare / 100);
  std::snprintf(name, sizeof name, "shots on target as published");
  Row(out, name, Per(onTarget_, n) * publishScale_, scale, PER_MATCH, kShots * kOnTargetShare / 100);
  Row(out, "% of shots on target", Pct(onTarget_, shots_), scale, SHARE, kOnTargetShare);
  Row(out, "% goals per shot on target", Pct(goals, onTarget_), scale, SHARE, kGoalsPerOnTarget);
  Row(out, "saves", Per(saves_, n), scale, PER_MATCH, 0);
  Row(out, "corners", Per(corners_, n), scale, PER_MATCH, kCorners);
  Row(out, "yellow cards", Per(yellows_, n), scale, PER_MATCH, kYellows);
  Row(out, "red cards", Per(reds_, n), scale, PER_MATCH, kReds);
  Row(out, "fouls", Per(fouls_, n), scale, PER_PLAY, kFouls);
  Row(out, "offsides", Per(offsides_, n), scale, PER_PLAY, 0);
  Row(out, "throw-ins", Per(throwIns_, n), scale, PER_PLAY, 0);
  Row(out, "goal kicks", Per(goalKicks_, n), scale, PER_PLAY, 0);
  Row(out, "free kicks", Per(freeKicks_, n), scale, PER_PLAY, 0);
  Row(out, "penalties", Per(penalties_, n), scale, PER_PLAY, 0);
  Row(out, "pass attempts", Per(passAttempts_, n), scale, PER_PLAY, kPassAttempts);
  Row(out, "% passes completed", Pct(passes_, passAttempts_), scale, SHARE, kCompletion);
  // A mean of the matches' percentages, each match weighing the same, and not a share of the total
  // playing time.
  Row(out, "% possession, home side", Per(possessionHome_, n), scale, SHARE, 0);
  Row(out, "% home wins", Pct(homeWins_, n), scale, SHARE, kHomeWins);
  Row(out, "% draws", Pct(draws_, n), scale, SHARE, kDraws);
  Row(out, "% away wins", Pct(awayWins_, n), scale, SHARE, kAwayWins);
  Row(out, "% goals by the home side", HomeGoalShare(), scale, SHARE, 100 - kAwayGoalShare);
  // Without goals HomeGoalShare is 0, and the plain complement would credit the away side with 100
  // per cent.
  Row(out, "% goals by the away side", goals ? 100 - HomeGoalShare() : 0.0, scale, SHARE, kAwayGoalShare);
  Row(out, "% stronger side wins", Pct(strongerWins_, uneven_), scale, SHARE, 0);
  std::fprintf(out, "  home goals %lld, away goals %lld; stronger side %d won, %d drawn of %d uneven matches\n",
               goals_[0], goals_[1], strongerWins_, strongerDraws_, uneven_);
  std::fprintf(out,
               "  side bias: home share of the goals %.2f%%, standard error %.2f points with both sides alike, "
               "z %+.2f from an even share\n",
               HomeGoalShare(), HomeGoalShareError(), HomeGoalShareZ());
  const long long ends = endGoals_[0] + endGoals_[1];
  // The same even-chance error as for the home share, here for the two ends. A positive z means
  // more goals went into the -z end.
  const double endError = ends ? 100.0 * std::sqrt(0.25 / static_cast<double>(ends)) : 0.0;
  std::fprintf(out,
               "  goals by half: first %lld, second %lld; by the goal they went into: the -z end %lld, the +z end %lld "
               "(z %+.2f from an even share)\n",
               halfGoals_[0], halfGoals_[1], endGoals_[0], endGoals_[1],
               endError > 0 ? (Pct(endGoals_[0], ends) - 50.0) / endError : 0.0);
  std::fprintf(out,
               "  set plays: direct free-kick shots %lld (on target %lld, goals %lld), goals from box strikes %lld, "
               "after deliveries %lld\n",
               directShots_, directOnTarget_, directGoals_, boxGoals_, deliveryGoals_);
  // A decision taken back before the ball came was never to be struck: the
  // ratio sets the decisions that stood against the kicks.
  const auto ratio = [](long long decided, long long withdrawn, long long struck) {
    // With 30 decided, 4 taken back and 26 struck the ratio is 1.00. Above 1, decisions went
    // without a counted kick; below 1, kicks were counted without a standing decision. It is 0
    // when nothing was struck.
    return struck ? static_cast<double>(decided - withdrawn) / static_cast<double>(struck) : 0.0;
  };
  std::fprintf(out,
               "  CPU decisions carried out (taken back before the ball came) against kicks struck: shots %lld (%lld) "
               "/ %lld (ratio %.2f), passes, lobs, crosses and clearances %lld (%lld) / %lld (ratio %.2f); "
               "first-time requests aimed anew %lld\n",
               shotsDecided_, shotsWithdrawn_, shotsStruck_, ratio(shotsDecided_, shotsWithdrawn_, shotsStruck_),
               passesDecided_, passesWithdrawn_, passesStruck_, ratio(passesDecided_, passesWithdrawn_, passesStruck_),
               reaimed_);
  std::fprintf(out,
               "  attacks (a side's spell of possession until the other side owns the ball): reaching the final "
               "third %.2f a match, %.1f%% with a shot; reaching the penalty area with the ball %.2f a match, "
               "%.1f%% with a shot\n",
               Per(thirdAttacks_, n), Pct(thirdShots_, thirdAttacks_), Per(boxAttacks_, n), Pct(boxShots_, boxAttacks_));
  char missing[128];
  Missing(missing, sizeof missing);
  if (missing[0]) std::fprintf(out, "  never happened over the set (football always has them): %s\n", missing);
}

void SURVEY_printMatch(std::FILE* out, const SurveyMatch& m) {
  std::fprintf(out,
               "survey seed %d: %d v %d (strength %d %d): %d-%d, shots %d %d (on target %d %d), corners %d %d, "
               "fouls %d %d, cards %d/%d %d/%d, offsides %d %d, passes %d/%d %d/%d, throw-ins %d, goal kicks %d, "
               "free kicks %d; decided (taken back)/struck shots %d (%d)/%d passes %d (%d)/%d\n",
               m.seed, m.teams[0], m.teams[1], m.strength[0], m.strength[1], m.goals[0], m.goals[1], m.shots[0],
               m.shots[1], m.onTarget[0], m.onTarget[1], m.corners[0], m.corners[1], m.fouls[0], m.fouls[1],
               m.yellows[0], m.reds[0], m.yellows[1], m.reds[1], m.offsides[0], m.offsides[1], m.passes[0],
               m.passAttempts[0], m.passes[1], m.passAttempts[1], m.throwIns, m.goalKicks, m.freeKicks,
               m.shotsDecided, m.shotsWithdrawn, m.shotsStruck, m.passesDecided, m.passesWithdrawn, m.passesStruck);
}

// Plays pairings * seeds * 2 matches in one process. With no pairings or no seeds the tally is
// empty, every required figure is missing and the result is false.
bool SURVEY_run(int32_t seed, int pairings, int seeds) {
  const std::vector<int> ids = TeamIds();
  if (ids.size() < 2) {
    std::fprintf(stderr, "matchrun: the survey needs two teams in the database\n");
    return false;
  }
  PairDraw draw(seed);
  SurveyTally tally;
  bool ok = true;
  for (int k = 0; k < pairings; ++k) {
    const int a = ids[static_cast<size_t>(draw.Below(static_cast<int>(ids.size())))];
    // Starting equal to a forces at least one draw, and the loop repeats until the two ids differ.
    // The number of draws therefore varies, but the same seed and team list give the same pairs.
    int b = a;
    while (b == a) b = ids[static_cast<size_t>(draw.Below(static_cast<int>(ids.size())))];
    for (int s = 0; s < seeds; ++s) {
      // Each pairing gets its own block of seeds: from seed 10 with 3 seeds, the first uses 10 to
      // 12 and the second 13 to 15.
      const int32_t matchSeed = seed + k * seeds + s;
      for (int swap = 0; swap < 2; ++swap) {
        SurveyMatch m;
        if (!PlayToNinety(swap ? b : a, swap ? a : b, matchSeed, &m)) {
          std::printf("survey seed %d: %d v %d: the rules never ended a half\n", matchSeed, swap ? b : a,
                      swap ? a : b);
          // The failure is remembered but the survey plays on, and the cut-off match is still
          // printed and added to the tally with the figures it had reached.
          ok = false;
        }
        SURVEY_printMatch(stdout, m);
        tally.Add(m);
      }
    }
  }
  tally.Print(stdout, pairings);
  char missing[128];
  tally.Missing(missing, sizeof missing);
  return ok && missing[0] == '\0';
}
