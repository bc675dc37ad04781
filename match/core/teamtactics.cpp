/*
 * Runs once per tick for team 0 and then team 1, and splits at once on whether the team has a
 * human controller. A human team has its styles and mentality reloaded from the set-up and stepped
 * by the tactics chord; a CPU team goes through injuries, mentality, styles and urgency in that
 * order. Both paths keep their result in TEAM_tactics and reach the pitch through
 * TEAM_applyMentalityFormation, which turns mentality and attack style into a formation.
 * TEAM_initTactics must run first, once the line-up is filled, because it sums the strength that
 * later ratios read.
 */
#include "match/core/teamtactics.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "match/core/ballstate.h"
#include "match/core/ballpredict.h"
#include "match/core/eventbus.h"
#include "match/core/formation.h"
#include "match/core/hashstate.h"
#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/teamsheet.h"
#include "match/players/controller.h"
#include "match/players/difficulty.h"
#include "match/players/playerquery.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"

TeamTacticsState TEAM_tactics[2];
TeamTacticsShared TEAM_tacticsShared;

namespace {

constexpr int kCueAttack = 17;
constexpr int kCueContain = 18;
constexpr int kCueHold = 22;
constexpr int kHudChord = 0x21;  // 0x20 for a team attacking -z
constexpr int kChordLifetime = 10;
constexpr int kSubCheckTicks = 1200;
// Styles are redrawn on multiples of 2000 ticks; only in the first 250 ticks of each such stretch
// may StyleStep put the formation on again.
constexpr int kStyleTicks = 2000;
constexpr int kStyleWindow = 250;

// The attributes that make up a team's strength (passing, ball control,
// pace, tackling, marking and the one at index 3), read ungraded.
constexpr int kStrengthAttributes[6] = {12, 5, 11, 19, 10, 3};

// By position code: 0 goalkeeper, 1 defence, 2 midfield, 3 attack.
int LineOf(int code) { return code <= 0 ? 0 : code <= 8 ? 1 : code <= 25 ? 2 : 3; }

// The set-up's choices as match values.
int MentalityFromChoice(int choice) { return choice == 1 ? MENTALITY_ATTACK : choice == 2 ? MENTALITY_CONTAIN : MENTALITY_NORMAL; }
// Swaps 0 and 1 and sends everything else to 2. ChoiceFromStyle is its inverse for 0 to 2, so a
// style written back to the set-up reads back unchanged; alter both together.
int StyleFromChoice(int choice) { return choice == 0 ? 1 : choice == 1 ? 0 : 2; }
// SAFE and DESPERATE have no choice of their own and come out as 0, which reads back as NORMAL.
int ChoiceFromMentality(int m) { return m == MENTALITY_ATTACK ? 1 : m == MENTALITY_CONTAIN ? 2 : 0; }
int ChoiceFromStyle(int s) { return s == 0 ? 1 : s == 1 ? 0 : s; }

// Defend and third styles by mentality: r < b gives the first value, r < b + c
// the second.
struct Thresholds {
  int b, c;
};
// Indexed by mentality. With NORMAL, {20, 5}, a draw of 0-19 gives defend style 2, 20-24 gives 0
// and the rest 1. ATTACK and DESPERATE have c = 0, so they can't draw style 0.
constexpr Thresholds kDefendRedraw[5] = {{0, 50}, {10, 20}, {20, 5}, {40, 0}, {60, 0}};
constexpr Thresholds kThirdRedraw[5] = {{5, 10}, {10, 20}, {30, 30}, {40, 40}, {60, 30}};
// Attack style by the set-up's mapped style: {d, e}.
constexpr Thresholds kAttackRedraw[3] = {{20, 50}, {55, 15}, {25, 15}};

// The hold chance of a leading team by strength ratio: one goal up, more.
struct HoldRow {
  float above;
  int oneGoal, more;
};
// Searched from the top for the first row whose bound lies strictly below the ratio; the last
// bound is low enough to catch what is left. A ratio of 1.0 passes 1.5 and 1.2 and stops at 0.8:
// chance 40 when one goal up, 60 when further ahead.
constexpr HoldRow kHold[4] = {{1.5f, 5, 20}, {1.2f, 20, 40}, {0.8f, 40, 60}, {-1e30f, 60, 80}};

MatchSetupTeam& Setup(int team) { return MatchSetup::Instance()->teams[team]; }

bool Valid(int team) { return team == 0 || team == 1; }

// Each call takes a number from the simulation's random source. Adding, dropping or reordering
// calls shifts the numbers that later decisions get.
int Draw() { return static_cast<int>(SIMRAND_range(0, 100)); }

bool HasHumans(int team) { return AI_teams[team].humanControllers > 0; }


int ScoreDifference(int team) { return STATS_block.scores[team] - STATS_block.scores[1 - team]; }

// Keeps a player whose change is already marked in the set-up from being picked again. A player
// without a set-up entry counts as not queued.
bool Queued(const MatchPlayer* p) {
  const MatchSetupPlayer* s = PLAYER_getSetupEntry(p);
  return s && s->matchFlag;
}

// The team's first player in play of the line (or any line for -1), else null.
MatchPlayer* FirstOfLine(int team, int line) {
  const MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    if (t.players[i] && (line < 0 || LineOf(t.players[i]->positionIndex) == line)) return t.players[i];
  return nullptr;
}

// The ticks until the ball's predicted out-of-play event, or -1 when none
// lies in the predicted ticks.
int TicksUntilOut() {
  const BallPrediction& r = BALL_state.prediction;
  const int tick = r.eventTicks[BALLEV_OUT_OF_PLAY];
  if (tick == -1) return -1;
  // The event tick is counted from the launch, so the ticks already flown come off first: an event
  // at 40 with 35 ticks gone is looked up 5 ahead.
  const int slot = BALL_getPredictionSlot(&r, tick - BALL_state.ticksSinceLaunch);
  return slot < 0 ? -1 : BALL_ringTicksAhead(&r, slot);
}

// ---- CPU substitutions ---------------------------------------------------------

enum class Pick { FewestReceived, FewestReceivedNoGoal, FewestShotsNoGoal, FewestTackles };

int Measure(const MatchPlayer* p, Pick pick) {
  const PlayerMatchStats* row = p->statsRow;
  // A player without a statistics row measures 0, so he ranks among the first to leave.
  if (!row) return 0;
  switch (pick) {
    case Pick::FewestReceived:
    case Pick::FewestReceivedNoGoal:
      return row->ballsReceived;
    case Pick::FewestShotsNoGoal:
      return row->shotAttempts;
    case Pick::FewestTackles:
      return row->tackles;
  }
  return 0;
}

// The player of the line who leaves: the lowest measure among players 1 to
// n-1 not yet queued (ties to the earlier); null when none.
MatchPlayer* ChooseLeaving(int team, int line, Pick pick) {
  const MatchTeam& t = AI_teams[team];
  MatchPlayer* best = nullptr;
  int bestValue = 0;
  // Starts at 1, so the player in slot 0 is not taken off by the tactical changes;
  // InjurySubstitutions does its own loop from 0.
  for (int i = 1; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    if (!p || Queued(p)) continue;
    if (line >= 0 && LineOf(p->positionIndex) != line) continue;
    // The two NoGoal picks spare anybody who has scored, however low his measure is.
    if ((pick == Pick::FewestReceivedNoGoal || pick == Pick::FewestShotsNoGoal) && p->statsRow &&
        p->statsRow->goalsScored > 0)
      continue;
    const int value = Measure(p, pick);
    if (pick == Pick::FewestReceived && value >= 1000) continue;
    if (!best || value < bestValue) {
      best = p;
      bestValue = value;
    }
  }
  return best;
}

// The flag belongs to both teams together: once either has made this kind of change, the other
// can't make it until TEAM_initTactics clears the flags.
bool MayChange(int team, const uint8_t& flag) {
  return !flag && TEAM_getSubstitutionsLeft(team) > 0 && AI_teams[team].playerCount >= 2;
}

// Queues leaving -> the bench player for the position; on success sets the
// one-shot flag and the cause.
void Queue(int team, MatchPlayer* leaving, int position, uint8_t* flag, int cause) {
  if (!leaving) return;
  const int32_t bench = TEAMSHEET_findBenchPlayer(team, position);
  if (bench == -1) return;
  if (!TEAM_swapRosterSlots(team, leaving->playerId, bench)) return;
  *flag = 1;
  TEAM_setSubstitutionCause(cause);
}

void TiredSubstitution(int team, int line) {
  TeamTacticsShared& s = TEAM_tacticsShared;
  if (!MayChange(team, s.tiredSubDone)) return;
  // The draw must be 8 or lower while no substitution has been used, and 4 or lower afterwards, so
  // a second change for tiredness or similar is rarer.
  const int limit = TEAM_getSubstitutionsLeft(team) == SUBSTITUTIONS_PER_TEAM ? 8 : 4;
  if (Draw() > limit) return;
  MatchPlayer* leaving = ChooseLeaving(team, line, Pick::FewestReceived);
  Queue(team, leaving, leaving ? leaving->positionIndex : 0, &s.tiredSubDone, SUBCAUSE_TIRED);
}

void AttackingSubstitution(int team) {
  TeamTacticsShared& s = TEAM_tacticsShared;
  if (!MayChange(team, s.attackingSubDone)) return;
  const MatchPlayer* attacker = FirstOfLine(team, 3);
  if (!attacker) return;
  MatchPlayer* leaving = ChooseLeaving(team, 2, Pick::FewestReceivedNoGoal);
  if (!leaving) return;
  // Decides which position the bench player is sought for: that of the first attacker in play,
  // which shifts the balance forward, or the leaving midfielder's own, a like-for-like change.
  const bool forward = ScoreDifference(team) > 1 || Draw() > 59;
  Queue(team, leaving, forward ? attacker->positionIndex : leaving->positionIndex, &s.attackingSubDone,
        SUBCAUSE_ATTACKING);
}

void DefensiveSubstitution(int team) {
  TeamTacticsShared& s = TEAM_tacticsShared;
  if (!MayChange(team, s.defensiveSubDone)) return;
  const MatchPlayer* defender = FirstOfLine(team, 1);
  // Takes off an attacker without a goal who has the fewest shots. When no defender is in play to
  // copy the position from, code 1 is used, which LineOf counts as defence.
  Queue(team, ChooseLeaving(team, 3, Pick::FewestShotsNoGoal), defender ? defender->positionIndex : 1,
        &s.defensiveSubDone, SUBCAUSE_DEFENSIVE);
}

// Gives up the defender with the fewest tackles for a player in an attacker's position. Without an
// attacker in play there is no position to copy, and nothing happens.
void AllOutSubstitution(int team) {
  TeamTacticsShared& s = TEAM_tacticsShared;
  if (!MayChange(team, s.allOutSubDone)) return;
  const MatchPlayer* attacker = FirstOfLine(team, 3);
  if (!attacker) return;
  Queue(team, ChooseLeaving(team, 1, Pick::FewestTackles), attacker->positionIndex, &s.allOutSubDone,
        SUBCAUSE_ATTACKING);
}

void InjurySubstitutions(int team) {
  const MatchTeam& t = AI_teams[team];
  // The substitutions left are asked for again on each pass, so the loop ends as soon as the last
  // one is used. This runs every tick, uses no one-shot flag and does not depend on "DO_CPU_SUB".
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS && TEAM_getSubstitutionsLeft(team) > 0; ++i) {
    MatchPlayer* p = t.players[i];
    if (!p || !p->injured || Queued(p)) continue;
    const int32_t bench = TEAMSHEET_findBenchPlayer(team, p->positionIndex);
    if (bench == -1) continue;
    if (TEAM_swapRosterSlots(team, p->playerId, bench)) TEAM_setSubstitutionCause(SUBCAUSE_INJURY);
  }
}

// ---- CPU mentality, styles, urgency ----------------------------------------------

bool HoldDraw(int team, int diff) {
  if (HasHumans(team)) return false;
  const float r = TEAM_getStrengthRatio(team, 1 - team);
  int row = 0;
  while (row < 3 && !(r > kHold[row].above)) ++row;
  const int chance = diff == 1 ? kHold[row].oneGoal : kHold[row].more;
  return Draw() < chance;
}

bool DesperationDraw(int team, int diff) {
  // Three or more goals down returns before the draw, so the team stays on ATTACK and no random
  // number is used.
  if (HasHumans(team) || diff < -2) return false;
  return Draw() < 50;
}

// Maps goal difference and fraction played to a mentality; the old value counts only at level
// score, where DESPERATE steps down to ATTACK first. At x = 0.9 a team one goal up gets CONTAIN,
// but three up gets NORMAL; from 0.95 on any lead gives SAFE or CONTAIN by HoldDraw.
int NewMentality(int team, int old, float x, int diff) {
  if (diff == 0) return old == MENTALITY_DESPERATE ? MENTALITY_ATTACK : MENTALITY_NORMAL;
  if (diff < 0) {
    if (x < 0.3f) return MENTALITY_NORMAL;
    if (x < 0.75f) return MENTALITY_ATTACK;
    return DesperationDraw(team, diff) ? MENTALITY_DESPERATE : MENTALITY_ATTACK;
  }
  if (x < 0.85f) return MENTALITY_NORMAL;
  if (x < 0.95f) return diff < 3 ? MENTALITY_CONTAIN : MENTALITY_NORMAL;
  return HoldDraw(team, diff) ? MENTALITY_SAFE : MENTALITY_CONTAIN;
}

void MentalityStep(int team) {
  TeamTacticsState& s = TEAM_tactics[team];
  const MatchTeam& t = AI_teams[team];
  const float x = TEAM_getFractionPlayed();
  const int diff = ScoreDifference(team);
  const bool substitutions = Settings_GetInt("DO_CPU_SUB") != 0;
  // Looked at once every 1200 ticks, with the mentality as it stood before this tick's new
  // judgement below.
  if (substitutions && AI_clock.matchTick % kSubCheckTicks == 0) {
    if (s.mentality == MENTALITY_ATTACK && x > 0.6f)
      AttackingSubstitution(team);
    else if (s.mentality == MENTALITY_NORMAL && x > 0.7f && x < 0.8f)
      TiredSubstitution(team, 2);
  }
  // The mentality moves only for a full side and only while the prediction holds an out-of-play
  // event; a team a player short keeps the one it has.
  if (t.playerCount != TEAM_PLAYERS || HasHumans(team) || TicksUntilOut() < 0) return;
  const int old = s.mentality;
  const int m = NewMentality(team, old, x, diff);
  // Formation, commentary and the two substitutions below belong to the change itself; without
  // this return they would repeat on each tick the ball is heading out.
  if (m == old) return;
  s.mentality = m;
  TEAM_applyMentalityFormation(team, m, s.attackStyle);
  if (old == MENTALITY_NORMAL && (m == MENTALITY_ATTACK || m == MENTALITY_CONTAIN))
    EVENT_postCommentaryCue(m == MENTALITY_ATTACK ? kCueAttack : kCueContain, t.players[0], nullptr);
  if (m == MENTALITY_SAFE) EVENT_postCommentaryCue(kCueHold, t.players[0], nullptr);
  if (substitutions) {
    // The extremes bring their own substitution on the tick they are entered, outside the
    // 1200-tick check.
    if (m == MENTALITY_DESPERATE) AllOutSubstitution(team);
    if (m == MENTALITY_SAFE) DefensiveSubstitution(team);
  }
}

void StyleStep(int team) {
  TeamTacticsState& s = TEAM_tactics[team];
  const int32_t tick = AI_clock.matchTick;
  const int out = TicksUntilOut();
  // A redraw alone doesn't touch the formation. This applies the current style in the last 1 to 5
  // ticks before the ball goes out, so the shape changes close to a stoppage.
  if (out >= 1 && out <= 5 && tick % kStyleTicks < kStyleWindow)
    TEAM_applyMentalityFormation(team, s.mentality, s.attackStyle);
  if (tick % kStyleTicks != 0) return;
  // Guards the table index: a mentality outside 0 to 4 draws from the NORMAL row.
  const int m = s.mentality < 0 || s.mentality > 4 ? MENTALITY_NORMAL : s.mentality;

  int r = Draw();
  const Thresholds& d = kDefendRedraw[m];
  s.defendStyle = r < d.b ? 2 : r < d.b + d.c ? 0 : 1;

  r = Draw();
  const Thresholds& a = kAttackRedraw[StyleFromChoice(Setup(team).tacticValue[1])];
  // Here c is tested before b, the reverse of the defend draw. Set-up choice 1 maps to style 0
  // with {20, 50}: 0-49 gives 0, 50-69 gives 1 and the rest 2.
  s.attackStyle = r < a.c ? 0 : r < a.b + a.c ? 1 : 2;
  // The test settings override after the draw, so the random sequence is the same with or without
  // them. If several are set, the last one wins.
  if (Settings_GetInt("TEST_TACTIC_LONGBALL")) s.attackStyle = 0;
  if (Settings_GetInt("TEST_TACTIC_POSSESS")) s.attackStyle = 1;
  if (Settings_GetInt("TEST_TACTIC_WINGPLAY")) s.attackStyle = 2;

  r = Draw();
  const Thresholds& h = kThirdRedraw[m];
  // There is no final else: a draw past b + c keeps the present style. With NORMAL, {30, 30}, that
  // is any draw from 60 up.
  if (r < h.b)
    s.thirdStyle = 0;
  else if (r < h.b + h.c)
    s.thirdStyle = 1;
}

// ---- the human chord ----------------------------------------------------------

MatchPlayer* FirstHumanPlayer(int team) {
  const MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    if (t.players[i] && t.players[i]->controller) return t.players[i];
  return nullptr;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The set-up is the lasting store. Styles and mentality are reloaded from it each tick, so a step
// made here survives only if the chord is held in the same tick and the write-back runs. One
// player, the first with a controller, steers for the whole team.
void ChordStep(int team) {
  MatchPlayer* player = FirstHumanPlayer(team);
  if (!player) return;
  TeamTacticsState& s = TEAM_tactics[team];
  MatchSetupTeam& setup = Setup(team);
  const int attack = s.attackStyle, mentality = s.mentality;
  s.defendStyle = StyleFromChoice(setup.tacticValue[0]);
  s.attackStyle = StyleFromChoice(setup.tacticValue[1]);
  s.mentality = MentalityFromChoice(setup.tacticMode);
  // Defend style is left out of the comparison because the formation doesn't depend on it.
  if (s.attackStyle != attack || s.mentality != mentality) TEAM_reapplyFormation(team);

  const int h = PLAYER_getTacticsChordDirection(player, true);
  const int v = PLAYER_getTacticsChordDirection(player, false);
  // A step needs last tick's direction to be 0, so holding a direction moves one row, and going
  // straight from one side to the other moves none. Rows stop at 0 and 2 without wrapping.
  if (s.chordHorizontal == 0 && h == -1) s.chordRow = Clamp(s.chordRow + 1, 0, 2);
  if (s.chordHorizontal == 0 && h == 1) s.chordRow = Clamp(s.chordRow - 1, 0, 2);
  if (s.chordVertical == 0 && (v == 1 || v == -1)) {
    const int step = v == 1 ? -1 : 1;
    const int attackBefore = s.attackStyle, mentalityBefore = s.mentality;
    if (s.chordRow == 0) s.attackStyle = Clamp(s.attackStyle + step, 0, 2);
    if (s.chordRow == 1) s.defendStyle = Clamp(s.defendStyle + step, 0, 2);
    // The chord offers neither extreme: "SAFE" and "DESPERATE" are the CPU's.
    if (s.chordRow == 2) s.mentality = Clamp(s.mentality + step, MENTALITY_CONTAIN, MENTALITY_ATTACK);
    if (s.attackStyle != attackBefore || s.mentality != mentalityBefore) TEAM_reapplyFormation(team);
  }
  if (PLAYER_isTacticsChordHeld(player)) {
    const int type = AI_teams[team].attackDir == 1 ? kHudChord - 1 : kHudChord;
    // The pop-up counts from 1: styles 0 to 2 are raised by one, while mentality already runs from
    // 1 to 3 here. The pop-up is posted anew each tick, so the earlier one is cancelled first.
    const int value = s.chordRow == 0 ? s.attackStyle + 1 : s.chordRow == 1 ? s.defendStyle + 1 : s.mentality;
    HUDEVENT_cancel(player, type);
    HUDEVENT_postWords(player, type, kChordLifetime, Clamp(s.chordRow + 1, 1, 3), Clamp(value, 1, 3));
    setup.tacticValue[1] = ChoiceFromStyle(s.attackStyle);
    setup.tacticValue[0] = ChoiceFromStyle(s.defendStyle);
    setup.tacticMode = ChoiceFromMentality(s.mentality);
  }
  // Must come after the step tests, which compare against the previous tick's directions.
  s.chordHorizontal = h;
  s.chordVertical = v;
}

void TickTeam(int team) {
  if (HasHumans(team)) {
    ChordStep(team);
    return;
  }
  // Injuries come first so that they have first call on the remaining substitutions. Mentality
  // precedes style because the style draws use the row of the new mentality.
  InjurySubstitutions(team);
  MentalityStep(team);
  StyleStep(team);
  DIFFICULTY_setTeamFactor(team, TEAM_computeUrgency(team));
}

// The formation name without its kind letter (the index's name field).
void BaseName(const char* full, char* base) {
  std::snprintf(base, FORMATION_NAMEBYTES, "%s", full);
  const size_t n = std::strlen(base);
  // Drops one trailing kind letter: "4_4_2N" becomes "4_4_2", while a name ending in a digit stays
  // whole.
  if (n > 0 && std::strchr("ADNadn", base[n - 1])) base[n - 1] = 0;
}

const FormationRecord* KindOf(const char* full, int kind) {
  char base[FORMATION_NAMEBYTES];
  BaseName(full, base);
  return base[0] ? FORMATION_findIndexEntry(base, kind, 0, FORMATION_MAXOUTFIELD) : nullptr;
}

}  // namespace

float TEAM_getFractionPlayed() {
  const int32_t period = AI_clock.periodDurationSeconds;
  if (period <= 0) return 0.0f;
  // Not capped: a clock running past two periods gives more than 1.
  return static_cast<float>(AI_clock.totalSeconds) / static_cast<float>(2 * period);
}

int TEAM_getMentality(int team) { return Valid(team) ? TEAM_tactics[team].mentality : MENTALITY_NORMAL; }
int TEAM_getAttackTactic(int team) { return Valid(team) ? TEAM_tactics[team].attackStyle : 0; }
int TEAM_getDefendTactic(int team) { return Valid(team) ? TEAM_tactics[team].defendStyle : 0; }
int TEAM_getThirdTactic(int team) { return Valid(team) ? TEAM_tactics[team].thirdStyle : 0; }

float TEAM_getStrengthRatio(int a, int b) {
  if (!Valid(a) || !Valid(b) || TEAM_tactics[b].strength == 0) return 1.0f;
  return static_cast<float>(TEAM_tactics[a].strength) / static_cast<float>(TEAM_tactics[b].strength);
}

void TEAM_initTactics(int team) {
  if (!Valid(team)) return;
  TeamTacticsState& s = TEAM_tactics[team];
  const MatchSetupTeam& setup = Setup(team);
  const MatchTeam& t = AI_teams[team];
  // Clears the record before the sum below adds to strength, and zeroes the whole name buffer,
  // which TEAM_hashTactics reads to its last byte.
  s = TeamTacticsState{};
  for (int i = 1; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    for (int index : kStrengthAttributes) s.strength += PLAYER_getAttribute(t.players[i], index, true);
  // The set-up carries no strength bonus: 400 x 0.
  s.mentality = MentalityFromChoice(setup.tacticMode);
  s.defendStyle = StyleFromChoice(setup.tacticValue[0]);
  s.attackStyle = StyleFromChoice(setup.tacticValue[1]);
  s.thirdStyle = 1;
  if (Settings_GetInt("TEST_442")) TEAM_applyFormationToLineup(team, FORMATION_findByName("4_4_2N"));
  // Kept as a copy so that TEAM_applyMentalityFormation still has a name to fall back on if the
  // set-up's formation lacks the wanted kind.
  std::snprintf(s.formationName, sizeof s.formationName, "%s", FORMATION_getName(setup.formationId));
  TEAM_tacticsShared = TeamTacticsShared{};
}

void TEAM_applyMentalityFormation(int team, int m, int style) {
  if (!Valid(team)) return;
  const TeamTacticsState& s = TEAM_tactics[team];
  // Stays null for a mentality or style outside the handled ranges, and then the line-up keeps its
  // present formation.
  const FormationRecord* f = nullptr;
  if (m == MENTALITY_DESPERATE) {
    f = FORMATION_findByName("3_4_3A");
  } else if (m == MENTALITY_SAFE) {
    f = FORMATION_findByName("5_4_1N");
  } else if (m >= MENTALITY_CONTAIN && m <= MENTALITY_ATTACK && (style == 0 || style == 1)) {
    const int kind = m == MENTALITY_CONTAIN ? 0 : m == MENTALITY_ATTACK ? 2 : 1;
    f = KindOf(FORMATION_getName(Setup(team).formationId), kind);
    if (!f) f = KindOf(s.formationName, kind);
    if (!f && m == MENTALITY_CONTAIN) f = FORMATION_findByName("4_4_1_1D");
    if (!f && m == MENTALITY_ATTACK) f = FORMATION_findByName("4_4_2A");
  } else if (m >= MENTALITY_CONTAIN && m <= MENTALITY_ATTACK && style == 2) {
    char name[FORMATION_NAMEBYTES];
    // m is 1 to 3 here, so m - 1 indexes the three letters: "4_4_2N" with ATTACK gives "Win_4A".
    std::snprintf(name, sizeof name, "Win_%c%c", s.formationName[0], "DNA"[m - 1]);
    f = FORMATION_findByName(name);
  }
  if (f) TEAM_applyFormationToLineup(team, f);
}

void TEAM_reapplyFormation(int team) {
  if (!Valid(team)) return;
  TEAM_applyMentalityFormation(team, TEAM_tactics[team].mentality, TEAM_tactics[team].attackStyle);
}

void TEAM_tickSubstitutionsAndTactics() {
  TickTeam(0);
  TickTeam(1);
}

void TEAM_setSubstitutionCause(int cause) { TEAM_tacticsShared.cause = cause; }
int TEAM_getSubstitutionCause() { return TEAM_tacticsShared.cause; }

float TEAM_computeUrgency(int team) {
  if (!Valid(team)) return 0.0f;
  const float ratio = TEAM_getStrengthRatio(team, 1 - team);
  float g = (ratio < 4.0f ? ratio : 4.0f) * 0.25f;
  if (team == 1) g *= 0.8f;
  const float deficit = static_cast<float>(-ScoreDifference(team));
  // The same deficit weighs more early on. For team 1 at equal strength, two down at the start:
  // 0.25 x 0.8 = 0.2, r = 2 / 0.5 = 4, factor 1.5, result 0.3. A lead makes r negative and leaves
  // g alone.
  const float r = deficit / (TEAM_getFractionPlayed() + 0.5f);
  if (r > 2.0f) g *= ((r < 4.0f ? r : 4.0f) - 2.0f) * 0.25f + 1.0f;
  return g < 0.0f ? 0.0f : g > 1.0f ? 1.0f : g;
}

void TEAM_hashTactics(StateHasher& h) {
  for (const TeamTacticsState& s : TEAM_tactics) {
    // Fields are listed by hand, so a new one in TeamTacticsState has to be added here to count in
    // the hash.
    for (int32_t v : {s.mentality, s.attackStyle, s.defendStyle, s.thirdStyle, s.strength, s.chordRow,
                      s.chordHorizontal, s.chordVertical})
      h.Int(v);
    h.Bytes(s.formationName, sizeof s.formationName);
  }
  const TeamTacticsShared& t = TEAM_tacticsShared;
  // One flag per byte; the cast keeps the top one from being shifted into the sign bit of an int.
  h.Word(t.tiredSubDone | t.attackingSubDone << 8 | t.defensiveSubDone << 16 | static_cast<uint32_t>(t.allOutSubDone) << 24);
  h.Int(t.cause);
}
