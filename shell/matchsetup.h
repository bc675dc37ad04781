// The match set-up record: everything the match needs about the two teams
// and their 16 players each, copied from the database before the match (the
// main database is closed while a match runs), counted into during the match
// and written back to the database after it.
//
// One global record (MatchSetup::Instance) holds two MatchSetupTeam records
// (home at index 0, away at index 1) of 16 MatchSetupPlayer slots: 0-10 the
// starting line-up, 11-15 the substitutes.
#pragma once

#include <cstdint>

#include "platform/strings.h"

class DbRow;
class DbResultSet;

// Positions of a slot: 0-31 playing positions (0 goalkeeper), 32 on the
// bench; a current position of 33 means "not set, use the listed one".
constexpr int MATCHSETUP_SLOTS = 16;
constexpr int MATCHSETUP_STARTERS = 11;
constexpr int MATCHSETUP_ATTRIBUTES = 33;
constexpr int MATCHSETUP_BENCH = 32;
constexpr int MATCHSETUP_UNSET = 33;
constexpr int MATCHSETUP_EVENTS = 16;

// Team statistics, by index.
enum MatchTeamStat {
  MATCHSTAT_CORNERS,
  MATCHSTAT_OFFSIDES,
  MATCHSTAT_SHOT_ATTEMPTS,
  MATCHSTAT_SHOTS_ON_GOAL,
  MATCHSTAT_GOALS,
  MATCHSTAT_PASS_ATTEMPTS,
  MATCHSTAT_PASSES,
  MATCHSTAT_FOULS,
  MATCHSTAT_YELLOW_CARDS,
  MATCHSTAT_RED_CARDS,
  MATCHSTAT_TACKLE_ATTEMPTS,
  MATCHSTAT_TACKLES,
  MATCHSTAT_PENALTY_GOALS,
  MATCHSTAT_SAVES,
  MATCHSTAT_GOALS_CONCEDED,
  MATCHSTAT_POSSESSION,  // percent of the match
  MATCHSTAT_EXTRA_2,
  MATCHSTAT_RESULT,  // 0 won, 1 lost, anything else drawn
  MATCHSTAT_COUNT
};

// The result counter's values.
constexpr int MATCHRESULT_WON = 0;
constexpr int MATCHRESULT_LOST = 1;

// Fixed attribute bytes and the indexes the write-back and match read.
enum MatchAttribute {
  MATCHATTR_OVERALL = 0,
  MATCHATTR_FORM = 21,
};

// The standings of a team's competition group (MatchSetupTeam::standings).
enum MatchStanding {
  STANDING_POINTS,
  STANDING_POSITION,
  STANDING_TEAMS,
  STANDING_SPARE,
  STANDING_BEST_IF_WON,
  STANDING_BEST_IF_DRAWN,
  STANDING_BEST_IF_LOST,
  STANDING_WORST_IF_WON,
  STANDING_WORST_IF_DRAWN,
  STANDING_WORST_IF_LOST,
  STANDING_COUNT
};

struct MatchEvent {
  int32_t time = 0;
  int32_t player = 0;
  int32_t valueA = 0;
  int32_t valueB = 0;
  int32_t type = 0;  // 0 uses valueA and flagA, 1 flagB, 2 valueB
  uint8_t flagA = 0;
  uint8_t flagB = 0;
};

class MatchEventList {
 public:
  int32_t count = 0;
  MatchEvent entries[MATCHSETUP_EVENTS];

  // Entry i (null outside the list's 16 entries).
  MatchEvent* GetEntry(int i);
  // Each does nothing once 16 entries are used.
  void AddType0(int time, int player, int valueA, uint8_t flagA);
  void AddType1(int time, int player, uint8_t flagB);
  void AddType2(int time, int player, int valueB);

 private:
  MatchEvent* Next(int type, int time, int player);
};

class MatchSetupPlayer {
 public:
  int32_t playerId = 0;
  int32_t assetId = 0;
  SystemString name;
  SystemString fullName;
  SystemString surname;
  SystemString dna;
  int32_t starHeadDisabled = 0;
  int32_t jerseyNumber = 0;
  int32_t hasSpecificFace = 0;
  int32_t accessoryColor[5] = {};
  int32_t accessoryId[5] = {};
  int32_t specificFaceId = 0;
  int32_t legTypeId = 0;
  int32_t shoeColor = 0;
  int32_t sleeveLength = 0;
  int32_t weight = 0;
  int32_t height = 0;
  int32_t age = 0;
  int32_t faceTypeId = 0;
  int32_t hairTypeId = 0;
  int32_t hairColorId = 0;
  int32_t facialHairStyleId = 0;
  uint8_t preferredFoot1 = 0;
  uint8_t suspended = 0;
  uint8_t matchFlag = 0;
  uint8_t sentOff = 0;
  int32_t minutesPlayed = 0;
  int32_t fatigue = 0;
  int32_t shotAttempts = 0;
  int32_t shotsOnGoal = 0;
  int32_t goals = 0;
  int32_t penaltyGoals = 0;
  int32_t passAttempts = 0;
  int32_t passes = 0;
  int32_t fouls = 0;
  int32_t yellowCards = 0;
  int32_t redCards = 0;
  int32_t tackleAttempts = 0;
  int32_t tackles = 0;
  int32_t saves = 0;
  int32_t goalsConceded = 0;
  uint8_t starter = 0;
  uint8_t injured = 0;
  int32_t morale = 0;
  int32_t injurySeverity = 0;  // 0 minor, 1 moderate, 2 severe
  int32_t injury[3] = {};      // severity, injury type, days out (drawn at write-back)
  int32_t savedFatigue = 0;
  int32_t savedMorale = 0;
  int32_t savedRedCards = 0;
  uint8_t savedInjured = 0;
  uint8_t attributes[MATCHSETUP_ATTRIBUTES] = {};
  int32_t position = 0;
  int32_t savedPosition = 0;
  int32_t preferredPosition = 0;
  int32_t currentPosition = 0;
  int32_t savedCurrentPosition = 0;

  bool HasRedCard() const { return redCards > 0; }
  bool HasSingleYellow() const { return redCards <= 0 && yellowCards == 1; }
  void AddYellowCard() { ++yellowCards; }
  void AddRedCard() {
    ++redCards;
    sentOff = 1;
  }
  // Attribute byte i (0 outside 0..32).
  int GetAttribute(int i) const;
  // currentPosition when it is set (below 33), else position.
  int GetEffectivePosition() const { return currentPosition < MATCHSETUP_UNSET ? currentPosition : position; }

  // +1 when the player's team won, -1 when it lost, 0 when drawn or when
  // the player is in neither team of the global set-up.
  int GetResult() const;
  int GetOutfieldRating() const;
  int GetGoalkeeperRating() const;
  // The first i of 1..9 whose setting "PLAYER/PLAYER_FORM_i" (or
  // "PLAYER/GOALIE_FORM_i") is at least the rating, else 10.
  static int GetFormLevel(int rating, bool goalkeeper);
  // The form level (1-10) of this match: goalkeeper rating for position 0.
  int GetMatchRating() const;

  // Clears the match statistics, starter, injury and the match flags.
  void ClearMatchStats();

  // Filled from a joined "teamplayerlinks" row (matchsetup_build.cpp).
  void Build(int slotIndex, const DbRow& row, bool noDatabase);

  // The write-back (writeback.cpp).
  void AddMorale(const char* key);
  void UpdateMorale(int streak, int teamId);
  // False when the player's statistics row could not be found or created.
  bool WriteBackStats();
};

// Position group of a position index (0-35), for "plays in his preferred
// position"; -1 outside the table.
int MATCHSETUP_positionGroup(int position);

class MatchSetupTeam {
 public:
  MatchSetupTeam();

  MatchEventList events;
  MatchSetupPlayer players[MATCHSETUP_SLOTS];
  int32_t stats[MATCHSTAT_COUNT] = {};
  int32_t leagueId = 0;
  int32_t teamId = 0;
  int32_t assetId = 0;
  SystemString name;
  SystemString shortName;
  int32_t injuredCount = 0;
  int32_t suspendedCount = 0;
  int32_t speechCountryId = 0;
  int32_t genericKitId = 0;
  uint8_t ownBanner = 0;
  uint8_t wetKit = 0;
  int32_t ballType = 0;
  uint8_t firstMatchOfStage = 0;
  uint8_t shortOfPlayers = 0;
  int32_t averageLevelHalf = 0;
  int32_t formationId = 0;
  int32_t tacticMode = 0;
  int32_t tacticValue[2] = {};
  int32_t offsideTrap = 0;
  int32_t setPieceTakers[4] = {};  // left corner, right corner, free kick, penalty
  int32_t extraSetPiecePlayers[6] = {};
  int32_t snapshot[15] = {};
  uint8_t matchArea[132] = {};
  int32_t standings[STANDING_COUNT] = {};
  int32_t carriedGoals = 0;

  MatchSetupPlayer* GetPlayerSlot(int i);
  // Slot index of the player, -1 when he is in no slot.
  int FindPlayerIndex(int playerId) const;
  // Slot of the player, null when he is in no slot.
  MatchSetupPlayer* FindPlayerSlot(int playerId);
  MatchSetupPlayer* FindPlayerSlotOrNull(int playerId);

  MatchSetupPlayer* GetCaptain();
  int GetCaptainIndex() const { return captain_; }
  // The captaincy belongs to a slot (it stays with the slot in a swap).
  void SetCaptainIndex(int slot);
  bool IsCaptain(int playerId) const;

  // Exchanges the two players' slots; each slot keeps its playing position.
  // False (nothing changed) when either player is in no slot.
  bool SwapPlayers(int playerIdA, int playerIdB);
  // i 0 or 1; values 0-2.
  void SetTacticValue(int i, int value);
  // Entries 0-3 the takers, 4-9 the extra set-piece players.
  void SetSetPieceTaker(int entry, int playerId);
  int GetSetPieceTaker(int entry) const;
  void SetTacticMode(int value) { tacticMode = value; }

  void SaveSnapshot();
  void RestoreSnapshot();

  // Clears the team statistics and sets the result counter to "lost".
  void ClearStats();

  // From the database (matchsetup_build.cpp); side 1 home, 0 away.
  void Build(int side, int teamId, bool noDatabase);
  // The best and worst positions the team can reach in its group
  // (matchsetup_build.cpp).
  static void ProjectStandings(const DbResultSet* standings, int teamId, int gamesLeft, int pointsNow,
                               int32_t* outWorst, int32_t* outBest);

  // The write-back (writeback.cpp).
  void WriteBackMorale();
  void WriteBackPlayerStats();

 private:
  int32_t captain_ = 0;
};

class MatchSetup {
 public:
  static MatchSetup* Instance();

  int32_t adboardId = 0;
  int32_t ballType = 0;
  uint8_t smallStadium = 0;
  int32_t capacity = 0;
  uint8_t friendly = 0;
  uint8_t flagA = 0;
  uint8_t derby = 0;
  uint8_t cupMatch = 0;
  uint8_t final = 0;
  uint8_t presetSetup = 0;
  uint8_t presetFriendly = 0;
  uint8_t presetFlagA = 0;
  uint8_t presetDerby = 0;
  int32_t presetLeg = 0;
  int32_t presetGoalsHome = 0;
  int32_t presetGoalsAway = 0;
  uint8_t firstOfTwoLegs = 0;
  int32_t gamesPerTeam = 0;
  int32_t legNumber = 0;
  SystemString competitionName;
  int32_t halfLength = 0;  // seconds
  int32_t gameTime = 0;    // seconds
  uint8_t extraTime = 0;
  uint8_t penalties = 0;
  uint8_t international = 0;
  int32_t state = 0;  // 0 none, 1 set up (results pending), 2 results written back
  MatchSetupTeam teams[2];

  bool IsPending() const { return state == 1; }
  bool IsActive() const { return state != 0; }

  void SetHalfLength(int seconds) { halfLength = seconds; }
  void SetGameTime(int seconds) { gameTime = seconds; }
  void SetExtraTimeFlag(uint8_t flag) { extraTime = flag; }
  void SetPenaltiesFlag(uint8_t flag) { penalties = flag; }
  void MarkWrittenBack() { state = 2; }

  // The rating length factor of the half length (2.0 for 2-minute halves
  // down to 0.6 for 10-minute ones).
  float GetRatingLengthFactor() const;

  // The man of the match: the best rated player of the winner (of the team
  // teams[0].teamId % 2 after a draw); the lower slot wins a tie.
  int GetTopRatedPlayer() const;

  // "gamestats.csv" in the working folder; false when it cannot be written.
  bool WriteGameStats() const;
  bool WriteGameStatsTo(const char* path) const;

  // From the database (matchsetup_build.cpp).
  void Build(int homeTeamId, int awayTeamId, int stadiumId, bool cupMatch, bool noDatabase);

  // The write-back (writeback.cpp).
  void WriteBackAccomplishments();
  void WriteBackPlayerStats();
};
