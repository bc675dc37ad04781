// The match set-up record: slots, captain, tactics, snapshots, ratings, the
// man of the match and the statistics file. The builds from the database
// are in matchsetup_build.cpp, the write-back in writeback.cpp.
#include "shell/matchsetup.h"

#include <cstdio>
#include <utility>

#include "platform/settings.h"

// ---------------------------------------------------------------------------
// Event list

MatchEvent* MatchEventList::GetEntry(int i) {
  return (i >= 0 && i < MATCHSETUP_EVENTS) ? &entries[i] : nullptr;
}

// Hands out the entries in order and counts them: at count 15 the last entry goes out and count
// becomes 16, after which every call returns null. Only type, time and player are written here. A
// reused entry keeps its old values and flags apart from those the AddType methods set, so readers
// must go by type.
MatchEvent* MatchEventList::Next(int type, int time, int player) {
  if (count < 0 || count >= MATCHSETUP_EVENTS) return nullptr;
  MatchEvent* e = &entries[count++];
  e->type = type;
  e->time = time;
  e->player = player;
  return e;
}

void MatchEventList::AddType0(int time, int player, int valueA, uint8_t flagA) {
  if (MatchEvent* e = Next(0, time, player)) {
    e->valueA = valueA;
    e->flagA = flagA;
  }
}

void MatchEventList::AddType1(int time, int player, uint8_t flagB) {
  if (MatchEvent* e = Next(1, time, player)) e->flagB = flagB;
}

void MatchEventList::AddType2(int time, int player, int valueB) {
  if (MatchEvent* e = Next(2, time, player)) e->valueB = valueB;
}

// ---------------------------------------------------------------------------
// Players

int MatchSetupPlayer::GetAttribute(int i) const {
  return (i >= 0 && i < MATCHSETUP_ATTRIBUTES) ? attributes[i] : 0;
}

int MatchSetupPlayer::GetResult() const {
  // The player holds no link to his team, so the result is found by searching the global set-up
  // for his id, home team first.
  const MatchSetup* setup = MatchSetup::Instance();
  for (const MatchSetupTeam& team : setup->teams) {
    if (team.FindPlayerIndex(playerId) < 0) continue;
    const int result = team.stats[MATCHSTAT_RESULT];
    if (result == MATCHRESULT_WON) return 1;
    if (result == MATCHRESULT_LOST) return -1;
    return 0;
  }
  return 0;
}

namespace {

// Truncated toward zero, as the float product converts.
int Scaled(int count, float factor) { return static_cast<int>(static_cast<float>(count) * factor); }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

int MatchSetupPlayer::GetOutfieldRating() const {
  // The last limit equals the bound of the test for more than 95 minutes, so the loop always finds
  // an entry. For example, 60 minutes passes 30 and 45, stops at 75 and scores 25.
  static constexpr int kMinuteLimits[4] = {30, 45, 75, 95};
  static constexpr int kMinuteScores[4] = {15, 20, 25, 30};
  static constexpr int kGoalScores[5] = {0, 5, 125, 200, 250};
  static constexpr int kYellowPenalty[3] = {0, 5, 0};
  static constexpr int kRedPenalty[2] = {0, 35};

  const float f = MatchSetup::Instance()->GetRatingLengthFactor();
  int r = starter ? 10 : 30;

  if (minutesPlayed > 95) {
    r += 40;
  } else {
    for (int i = 0; i < 4; ++i) {
      if (minutesPlayed <= kMinuteLimits[i]) {
        r += kMinuteScores[i];
        break;
      }
    }
  }

  r += kGoalScores[Clamp(goals, 0, 4)];

  // Passes and shots are scaled to the half length before the bonus limits are tested. With
  // 240-second halves the factor is 1.5: 40 attempts give 60 and no bonus, 41 give 61 and the
  // extra 5.
  const int a = Scaled(passAttempts, f);
  r += a;
  if (a > 60) r += 5;

  const int b = Scaled(shotAttempts, f);
  r += 2 * b;
  if (b > 15) r += 5;

  const int c = Scaled(shotsOnGoal, f);
  r += 5 * c;
  if (c > 15) r += 10;

  // Shots off target come from the raw counts, not the scaled ones. The tackle terms below are raw
  // as well.
  const int m = shotAttempts - shotsOnGoal;
  r -= m;
  if (m > 15) r -= 5;

  r += 3 * tackleAttempts;
  if (tackleAttempts > 15) r += 5;

  r += fouls;
  if (fouls > 15) r += 15;

  // The penalty tables end at two yellow cards and one red card; higher
  // counts take the last entry.
  const int d = Scaled(passes, f);
  r += 3 * d - kYellowPenalty[Clamp(yellowCards, 0, 2)] - kRedPenalty[Clamp(redCards, 0, 1)];
  if (d > 60) r += 10;

  r += 5 * tackles;
  if (tackles > 15) r += 10;

  if (GetResult() == 1) r += 25;
  return r < 1 ? 1 : r;
}

int MatchSetupPlayer::GetGoalkeeperRating() const {
  const float f = MatchSetup::Instance()->GetRatingLengthFactor();
  const int s = Scaled(saves, f);
  // Example with factor 1.0: 4 saves, 1 goal conceded and a win give 25 - 5 + 16 + 20 = 56. Many
  // goals conceded can push the sum below zero, so the result is held at 1 or more.
  int r = 25 - 5 * goalsConceded + 4 * s;
  if (s > 10) r += 20;
  // Depends on the goals alone, not on minutes played: a goalkeeper with no saves and nothing
  // conceded still reaches 45 before the win bonus.
  if (goalsConceded == 0) r += 20;
  if (GetResult() == 1) r += 20;
  return r < 1 ? 1 : r;
}

int MatchSetupPlayer::GetFormLevel(int rating, bool goalkeeper) {
  const char* prefix = goalkeeper ? "PLAYER/GOALIE_FORM_" : "PLAYER/PLAYER_FORM_";
  SettingsStore* settings = SettingsStore::Instance();
  // The first limit that reaches the rating wins, so the settings are expected to rise with i. If
  // levels 1 to 3 were set to 10, 20 and 30, a rating of 25 would give level 3.
  for (int i = 1; i <= 9; ++i) {
    char key[40];
    std::snprintf(key, sizeof key, "%s%d", prefix, i);
    if (settings->GetInt(key) >= rating) return i;
  }
  return 10;
}

int MatchSetupPlayer::GetMatchRating() const {
  // Tests the listed position, which SwapPlayers leaves with the player, so a swap during the
  // match does not change which formula rates him.
  if (position == 0) return GetFormLevel(GetGoalkeeperRating(), true);
  return GetFormLevel(GetOutfieldRating(), false);
}

// Leaves fatigue, morale, injured and suspended alone. It does zero the red cards, so callers that
// carry a ban into the match must set redCards afterwards, as Build and RestoreSnapshot do.
void MatchSetupPlayer::ClearMatchStats() {
  minutesPlayed = 0;
  shotAttempts = shotsOnGoal = goals = penaltyGoals = 0;
  passAttempts = passes = fouls = 0;
  yellowCards = redCards = 0;
  tackleAttempts = tackles = saves = goalsConceded = 0;
  starter = 0;
  injurySeverity = 0;
  injury[0] = injury[1] = injury[2] = 0;
  matchFlag = 0;
  sentOff = 0;
}

int MATCHSETUP_positionGroup(int position) {
  static constexpr int8_t kGroups[36] = {
      0,                 // 0 goalkeeper
      1, 2, 2, 1, 1, 1,  // 1-6
      3, 3,              // 7, 8
      4, 4, 4, 4, 4,     // 9-13
      5, 5,              // 14, 15
      4, 4, 4,           // 16-18
      6, 6,              // 19, 20
      4, 4, 4, 4, 4,     // 21-25
      7, 7, 7, 7, 7, 7,  // 26-31
      8, 8, 8, 8,        // 32-35
  };
  // The bench (32) and the unset mark (33) lie inside the table and give group 8, which no playing
  // position shares, so they never compare equal to a real position's group.
  return (position >= 0 && position < 36) ? kGroups[position] : -1;
}

// ---------------------------------------------------------------------------
// Teams

MatchSetupTeam::MatchSetupTeam() { stats[MATCHSTAT_RESULT] = MATCHRESULT_LOST; }

void MatchSetupTeam::ClearStats() {
  for (int32_t& s : stats) s = 0;
  // Zero means "won" in this counter, so clearing alone would make both teams winners and give
  // every player the win bonus in his rating.
  stats[MATCHSTAT_RESULT] = MATCHRESULT_LOST;
}

MatchSetupPlayer* MatchSetupTeam::GetPlayerSlot(int i) {
  return (i >= 0 && i < MATCHSETUP_SLOTS) ? &players[i] : nullptr;
}

// The lowest matching slot wins. Emptied slots carry id 0, so searching for 0 finds the first of
// them rather than failing.
int MatchSetupTeam::FindPlayerIndex(int playerId) const {
  for (int i = 0; i < MATCHSETUP_SLOTS; ++i)
    if (players[i].playerId == playerId) return i;
  return -1;
}

MatchSetupPlayer* MatchSetupTeam::FindPlayerSlot(int playerId) { return FindPlayerSlotOrNull(playerId); }

MatchSetupPlayer* MatchSetupTeam::FindPlayerSlotOrNull(int playerId) {
  const int i = FindPlayerIndex(playerId);
  return i >= 0 ? &players[i] : nullptr;
}

MatchSetupPlayer* MatchSetupTeam::GetCaptain() { return &players[captain_]; }

void MatchSetupTeam::SetCaptainIndex(int slot) {
  // An index out of range becomes slot 0, which is why GetCaptain and IsCaptain can use captain_
  // without a check.
  captain_ = (slot >= 0 && slot < MATCHSETUP_SLOTS) ? slot : 0;
}

bool MatchSetupTeam::IsCaptain(int playerId) const { return players[captain_].playerId == playerId; }

bool MatchSetupTeam::SwapPlayers(int playerIdA, int playerIdB) {
  const int a = FindPlayerIndex(playerIdA);
  const int b = FindPlayerIndex(playerIdB);
  if (a < 0 || b < 0) return false;
  if (a == b) return true;
  // Both positions must be read before the swap, because the swap moves the whole record,
  // positions included. Example: a starter at position 3 and a substitute at 32 change places; the
  // newcomer gets current position 3 and the former starter 32, while their listed positions stay
  // with them.
  const int positionA = players[a].GetEffectivePosition();
  const int positionB = players[b].GetEffectivePosition();
  // Statistics and saved values travel with the player. Set-piece takers are stored by player id,
  // so they need no update.
  std::swap(players[a], players[b]);
  players[a].currentPosition = positionA;
  players[b].currentPosition = positionB;
  return true;
}

void MatchSetupTeam::SetTacticValue(int i, int value) {
  if (i >= 0 && i < 2) tacticValue[i] = value;
}

void MatchSetupTeam::SetSetPieceTaker(int entry, int playerId) {
  if (entry >= 0 && entry < 4)
    setPieceTakers[entry] = playerId;
  else if (entry >= 4 && entry < 10)
    extraSetPiecePlayers[entry - 4] = playerId;
}

int MatchSetupTeam::GetSetPieceTaker(int entry) const {
  if (entry >= 0 && entry < 4) return setPieceTakers[entry];
  if (entry >= 4 && entry < 10) return extraSetPiecePlayers[entry - 4];
  return 0;
}

// Team values go into the flat array: 5 tactics values, 4 takers and 6 extra players fill its 15
// places exactly. RestoreSnapshot reads them in the same order, so a change here needs the same
// change there and in the array size.
void MatchSetupTeam::SaveSnapshot() {
  int32_t* s = snapshot;
  *s++ = formationId;
  *s++ = tacticMode;
  *s++ = tacticValue[0];
  *s++ = tacticValue[1];
  *s++ = offsideTrap;
  for (int32_t v : setPieceTakers) *s++ = v;
  for (int32_t v : extraSetPiecePlayers) *s++ = v;
  // Player values are saved in the player's own record, so they still belong to him after
  // SwapPlayers has moved him.
  for (MatchSetupPlayer& p : players) {
    p.savedMorale = p.morale;
    p.savedFatigue = p.fatigue;
    p.savedInjured = p.injured;
    p.savedRedCards = p.redCards;
    p.savedCurrentPosition = p.currentPosition;
    p.savedPosition = p.position;
  }
}

// Puts back tactics, takers and player condition and clears what the match counted. The order of
// the slots and the captain's index are not part of the snapshot and stay as they are.
void MatchSetupTeam::RestoreSnapshot() {
  const int32_t* s = snapshot;
  formationId = *s++;
  tacticMode = *s++;
  tacticValue[0] = *s++;
  tacticValue[1] = *s++;
  offsideTrap = *s++;
  for (int32_t& v : setPieceTakers) v = *s++;
  for (int32_t& v : extraSetPiecePlayers) v = *s++;
  ClearStats();
  for (MatchSetupPlayer& p : players) {
    p.fatigue = p.savedFatigue;
    p.injured = p.savedInjured;
    p.morale = p.savedMorale;
    p.currentPosition = p.savedCurrentPosition;
    p.position = p.savedPosition;
    // Has to run before the saved red cards are copied back, since it zeroes them.
    p.ClearMatchStats();
    // Back to the cards of the set-up: a banned player stays banned.
    p.redCards = p.savedRedCards;
  }
}

// ---------------------------------------------------------------------------
// The set-up

MatchSetup* MatchSetup::Instance() {
  // Created on the first call and kept until the program ends. The same object is reused for each
  // match, so fields that a build does not write keep their earlier values.
  static MatchSetup instance;
  return &instance;
}

float MatchSetup::GetRatingLengthFactor() const {
  // Index halfLength / 120; halves shorter than 2 minutes count as 2, longer
  // than 5 as 5.
  static constexpr float kFactors[6] = {2.0f, 2.0f, 1.5f, 1.0f, 0.8f, 0.6f};
  // Whole-number division: 240 to 359 seconds give index 2 and factor 1.5, 600 seconds or more
  // give index 5 and 0.6. The clamp starts at 1, so entry 0 is not read.
  const int i = halfLength / 120;
  return kFactors[Clamp(i, 1, 5)];
}

int MatchSetup::GetTopRatedPlayer() const {
  int t;
  // When neither team has won, the parity of the home team's id decides, so the choice can be
  // repeated: id 7 picks the away team, id 8 the home team.
  if (teams[0].stats[MATCHSTAT_RESULT] == MATCHRESULT_WON)
    t = 0;
  else if (teams[1].stats[MATCHSTAT_RESULT] == MATCHRESULT_WON)
    t = 1;
  else
    t = (teams[0].teamId % 2 != 0) ? 1 : 0;
  const MatchSetupTeam& team = teams[t];
  int best = 0;
  int bestRating = team.players[0].GetMatchRating();
  for (int i = 1; i < MATCHSETUP_SLOTS; ++i) {
    const int rating = team.players[i].GetMatchRating();
    // Ratings are form levels from 1 to 10, so several players can share the best one. The strict
    // comparison keeps the earliest slot.
    if (rating > bestRating) {
      best = i;
      bestRating = rating;
    }
  }
  return team.players[best].playerId;
}

bool MatchSetup::WriteGameStats() const { return WriteGameStatsTo("gamestats.csv"); }

bool MatchSetup::WriteGameStatsTo(const char* path) const {
  std::FILE* f = std::fopen(path, "w");
  if (!f) return false;
  const MatchSetupTeam& home = teams[0];
  const MatchSetupTeam& away = teams[1];
  std::fprintf(f, "%s   vs.   %s\n\n\n", home.name.Text(), away.name.Text());
  std::fprintf(f, "Game Stats\n\n");
  std::fprintf(f, "Half Length,%d\n", halfLength);
  std::fprintf(f, "Game Time,%d\n\n\n", gameTime);
  std::fprintf(f, "Team Stats\n\n");
  std::fprintf(f,
               "Name,DB ID,Goals,Shots On Goal,Shot Attempts,Penalty Goals,Corners,Offsides,Pass Attempts,"
               "Passes,Fouls,Yellow Cards,Red Cards,");
  std::fprintf(f, "Tackle Attempts,Tackles,Saves,Goals Conceded\n");
  for (const MatchSetupTeam& t : teams) {
    const int32_t* s = t.stats;
    // The values follow the heading's column order, which differs from the order of the enum.
    // Headings and arguments must be changed together.
    std::fprintf(f, "%s,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i\n", t.name.Text(), t.teamId,
                 s[MATCHSTAT_GOALS], s[MATCHSTAT_SHOTS_ON_GOAL], s[MATCHSTAT_SHOT_ATTEMPTS],
                 s[MATCHSTAT_PENALTY_GOALS], s[MATCHSTAT_CORNERS], s[MATCHSTAT_OFFSIDES],
                 s[MATCHSTAT_PASS_ATTEMPTS], s[MATCHSTAT_PASSES], s[MATCHSTAT_FOULS],
                 s[MATCHSTAT_YELLOW_CARDS], s[MATCHSTAT_RED_CARDS], s[MATCHSTAT_TACKLE_ATTEMPTS],
                 s[MATCHSTAT_TACKLES], s[MATCHSTAT_SAVES], s[MATCHSTAT_GOALS_CONCEDED]);
  }
  std::fprintf(f, "\n\n\n");
  std::fprintf(f, "Player Stats\n");
  std::fprintf(f, "\n");
  // Worked out once before the loops, because it rates a whole team and each rating reads the
  // settings.
  const int manOfMatch = GetTopRatedPlayer();
  for (int side = 0; side < 2; ++side) {
    const MatchSetupTeam& t = teams[side];
    std::fprintf(f, "%s: %s\n", side == 0 ? "Home" : "Away", t.name.Text());
    std::fprintf(f, "\n");
    std::fprintf(f,
                 "Name,DB ID,Minutes Played,Shot Attempts,Shots On Goal,Goals,Pass Attempts,Passes,Fouls,"
                 "Yellow Cards,");
    std::fprintf(
        f,
        "Red Cards,Tackle Attempts,Tackles,Penalty Goals,Saves,Goals Conceded,Starter,Injuried,Man Of "
        "Match,Form\n");
    for (const MatchSetupPlayer& p : t.players) {
      std::fprintf(f, "%s,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%s,%s,%s,%i\n", p.name.Text(),
                   p.playerId, p.minutesPlayed, p.shotAttempts, p.shotsOnGoal, p.goals, p.passAttempts,
                   p.passes, p.fouls, p.yellowCards, p.redCards, p.tackleAttempts, p.tackles, p.penaltyGoals,
                   p.saves, p.goalsConceded, p.starter ? "true" : "false", p.injured ? "true" : "false",
                   p.playerId == manOfMatch ? "true" : "false", p.GetMatchRating());
    }
    std::fprintf(f, "\n\n");
  }
  // Closing writes out whatever is still buffered, so a failure at this point also means the file
  // is not complete.
  return std::fclose(f) == 0;
}
