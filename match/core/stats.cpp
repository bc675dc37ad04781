/*
 * Counts match events into the shared STATS_block: team totals, player rows and bounded histories
 * of goals, shots, kicks, bookings, injuries and substitutions. A player's row is found through
 * his slot in the match set-up. Goal recording reads the newest kick, so a kick has to be recorded
 * before the goal it leads to. STATS_applyJoinedMatch replays stored events and then overwrites
 * the totals they touched, while STATS_publish copies the block back to the set-up, using the
 * final time and period that STATS_finish stores.
 */
#include "match/core/stats.h"

#include <cstdio>
#include <cstring>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamsheet.h"
#include "match/players/pendingtouch.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "platform/math.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"

namespace {

// Bit 0 of goal and booking flags holds the side, so these values start at bit 1.
constexpr uint8_t kGoalOwn = 0x02, kGoalPenalty = 0x04, kGoalShootout = 0x08;
constexpr uint8_t kBookingSentOff = 0x02, kBookingStraightRed = 0x04;
// kKickPass covers two kind bits, and a test against it accepts either.
constexpr int32_t kKickShot = 4, kKickPass = 1 | 2;
// The top bit of a substitution's time word is the side and the lower 31 bits are the seconds:
// team 1 at 3000 seconds gives 0x80000BB8.
constexpr uint32_t kSubSide = 0x80000000u;

bool ValidTeam(int team) { return team == 0 || team == 1; }
// A player without a team gives -1, which ValidTeam and STATS_findRow reject.
int SideOf(const MatchPlayer* p) { return p && p->team ? p->team->side : -1; }

MatchSetupTeam& SetupTeam(int team) { return MatchSetup::Instance()->teams[team]; }

MatchSetupPlayer* SetupPlayer(int team, int32_t playerId) {
  return ValidTeam(team) ? SetupTeam(team).FindPlayerSlotOrNull(playerId) : nullptr;
}

// The stoppage result is dropped here, while STATS_publish adds it to the game time.
int32_t Now() {
  int32_t seconds = 0, stoppage = 0;
  AI_getMatchTime(&seconds, &stoppage);
  return seconds;
}

bool ShootoutPeriod() { return AI_clock.periodType == PERIODTYPE_SHOOTOUT; }

// The origin takes the place of a missing player or body, so callers can copy a position without a
// null test.
const float* Body(const MatchPlayer* p) {
  static const float kOrigin[3] = {0, 0, 0};
  return p && p->body ? p->body->GetPosition() : kOrigin;
}

// The player's line-up record in the team, or null.
MatchPlayer* Lineup(int team, int32_t playerId, int count) {
  if (!ValidTeam(team)) return nullptr;
  // The count narrows the search: the joined-match replay looks among the starters only.
  for (int i = 0; i < count && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = AI_teams[team].players[i];
    if (p && p->playerId == playerId) return p;
  }
  return nullptr;
}

// Stored positions read as if team 0 attacked the same end all match.
void StorePosition(float* out, const float* in) {
  // An odd period index turns the point half round the centre: (10, 0, 40) in period 1 is stored
  // as (-10, 0, -40).
  const float flip = (AI_clock.currentPeriod & 1) ? -1.0f : 1.0f;
  out[0] = in[0] * flip;
  out[1] = in[1];
  out[2] = in[2] * flip;
}

// The slot a full history appends to: the oldest record drops out.
template <typename T, int N>
T& Append(T (&list)[N], int32_t& count) {
  // With room for three, A, B, C becomes B, C and the new record. The bytes are moved directly, so
  // T has to be trivially copyable, and a reference kept from an earlier append may then name a
  // different record.
  if (count >= N) {
    std::memmove(list, list + 1, (N - 1) * sizeof(T));
    count = N - 1;
  }
  T& r = list[count++];
  // The slot can still hold an older record. Callers OR bits into flags, so it has to start
  // cleared.
  r = T{};
  return r;
}

void AddInjury(int side, int32_t playerId, int severity, int32_t time) {
  InjuryRecord& r = Append(STATS_block.injuryList, STATS_block.injuryCount);
  r.side = static_cast<uint8_t>(side);
  r.severity = static_cast<uint8_t>(severity);
  r.time = static_cast<uint16_t>(time);
  r.playerId = playerId;
}

// A red card from the referee or a second yellow: the row shows the
// sending-off and the director has one to play.
void SendOff(int team, int32_t playerId, PlayerMatchStats* row) {
  // The booked bit gives way to the sent-off bit, so PublishTeam counts a second yellow as a red
  // card and no longer as a yellow.
  if (row) row->flags = static_cast<uint8_t>((row->flags & ~STATSF_BOOKED) | STATSF_SENT_OFF);
  if (MatchSetupPlayer* s = SetupPlayer(team, playerId)) s->AddRedCard();
  STATS_sendingOffPending = true;
}

void Book(int team, int32_t playerId, PlayerMatchStats* row) {
  if (row) row->flags = static_cast<uint8_t>((row->flags & ~STATSF_SENT_OFF_BEFORE) | STATSF_BOOKED);
  if (MatchSetupPlayer* s = SetupPlayer(team, playerId)) s->AddYellowCard();
}

}  // namespace

// Rows are indexed by set-up slot, not by place in the line-up. An unknown id, or a slot beyond
// the table, gives null, so callers test the answer and may still count for the team.
PlayerMatchStats* STATS_findRow(int team, int32_t playerId) {
  if (!ValidTeam(team) || playerId <= 0) return nullptr;
  const int slot = SetupTeam(team).FindPlayerIndex(playerId);
  return slot < 0 || slot >= STATS_ROWS ? nullptr : &STATS_block.teams[team].players[slot];
}

void STATS_recordKick(MatchPlayer* player, int32_t kind) {
  const float* at = Body(player);
  MatchStatisticsBlock& b = STATS_block;
  KickRecord& r = Append(b.kickList, b.kickCount);
  r.player = player;
  r.kind = kind;
  std::memcpy(r.position, at, sizeof r.position);
}

void STATS_relabelLastKick(const MatchPlayer* player, int32_t kind) {
  MatchStatisticsBlock& b = STATS_block;
  // Only the newest kick can change its kind, and only while it belongs to this player. Once
  // another player has kicked, the call does nothing.
  if (b.kickCount > 0 && b.kickList[b.kickCount - 1].player == player) b.kickList[b.kickCount - 1].kind = kind;
}

// Counts a card and appends a booking; the foul totals are kept by STATS_recordFoulCommitted.
// STATS_markLastHistoryEntry later reads the newest booking to learn who is leaving, so another
// booking in between would change its answer.
void STATS_recordFoul(int team, int32_t playerId, bool sentOff, int32_t time, bool straightRed) {
  if (!ValidTeam(team)) return;
  ++STATS_block.teams[team].cards;
  BookingRecord& r = Append(STATS_block.bookingList, STATS_block.bookingCount);
  r.flags = static_cast<uint8_t>(team | (sentOff ? kBookingSentOff : 0) | (straightRed ? kBookingStraightRed : 0));
  r.playerId = playerId;
  r.time = static_cast<uint16_t>(time);
  StorePosition(r.position, Body(Lineup(team, playerId, TEAM_PLAYERS)));
}

void STATS_recordCard(int team, int32_t playerId, int cardType) {
  if (cardType != 1 && cardType != 2) return;
  PlayerMatchStats* row = STATS_findRow(team, playerId);
  // A yellow for a row already booked goes to SendOff, as does card type 2. Without a row no
  // earlier yellow can be seen, so a yellow is then treated as the first.
  if (cardType == 1 && !(row && (row->flags & STATSF_BOOKED)))
    Book(team, playerId, row);
  else
    SendOff(team, playerId, row);
}

// Takes the newest booking's player as the one leaving and stamps his row with the time at which
// STATS_getMinutesPlayed ends his match. The pending flag is cleared even when no booking or row
// is found.
void STATS_markLastHistoryEntry() {
  const MatchStatisticsBlock& b = STATS_block;
  if (b.bookingCount > 0) {
    const BookingRecord& r = b.bookingList[b.bookingCount - 1];
    if (PlayerMatchStats* row = STATS_findRow(r.flags & 1, r.playerId)) {
      row->flags |= STATSF_LEFT_PITCH;
      row->leftPitchTime = Now();
    }
  }
  STATS_sendingOffPending = false;
}

bool STATS_isSendingOffPending() { return STATS_sendingOffPending; }

void STATS_recordPassFailed(int team, int32_t playerId) {
  if (!ValidTeam(team)) return;
  ++STATS_block.teams[team].passAttempts;
  if (PlayerMatchStats* row = STATS_findRow(team, playerId)) ++row->passAttempts;
}

// Adds the attempt as well as the completion, so a pass is reported through this or
// STATS_recordPassFailed, not both.
void STATS_recordPassCompleted(int team, int32_t playerId) {
  if (!ValidTeam(team)) return;
  TeamMatchStats& t = STATS_block.teams[team];
  ++t.passAttempts;
  ++t.passesCompleted;
  if (PlayerMatchStats* row = STATS_findRow(team, playerId)) {
    ++row->passAttempts;
    ++row->passesCompleted;
  }
}

void STATS_recordReception(int team, int32_t playerId) {
  if (PlayerMatchStats* row = STATS_findRow(team, playerId)) ++row->ballsReceived;
}

namespace {
// Takes the position as it is on the pitch and does the period flip itself, so callers must not
// pass a stored position, which would be flipped twice.
ShotRecord& AppendShot(int team, int32_t playerId, const float* position) {
  ShotRecord& r = Append(STATS_block.shotList, STATS_block.shotCount);
  r.flags = team ? SHOTREC_SIDE : 0;
  r.playerId = playerId;
  r.time = static_cast<uint16_t>(Now());
  StorePosition(r.position, position);
  return r;
}
}  // namespace

// The entry goes into the shot history, marked as a clearance. No pass or shot counter changes.
void STATS_recordPass(int team, int32_t playerId) {
  if (!ValidTeam(team)) return;
  AppendShot(team, playerId, Body(Lineup(team, playerId, TEAM_PLAYERS))).flags |= SHOTREC_CLEARANCE;
}

void STATS_recordShotAt(int team, int32_t playerId, const float* position, bool onTarget) {
  // In the shoot-out state neither the counters nor the shot history change.
  if (!ValidTeam(team) || AI_state.gameState == GAMESTATE_SHOOTOUT) return;
  TeamMatchStats& t = STATS_block.teams[team];
  PlayerMatchStats* row = STATS_findRow(team, playerId);
  ++t.shotAttempts;
  if (row) ++row->shotAttempts;
  if (onTarget) {
    ++t.shotsOnGoal;
    if (row) ++row->shotsOnGoal;
  }
  // An on-target shot carries no bit besides the side, and STATS_isShotInFlight relies on that to
  // recognise it.
  AppendShot(team, playerId, position).flags |= onTarget ? 0 : SHOTREC_OFF_TARGET;
}

void STATS_recordShot(int team, int32_t playerId, bool onTarget) {
  STATS_recordShotAt(team, playerId, Body(Lineup(team, playerId, TEAM_PLAYERS)), onTarget);
}

// True while the last noted shot came from the other team and its serial is still the ball's.
// onTarget is a separate answer: it stays false when the newest record is a clearance, is off
// target or names another player.
bool STATS_isShotInFlight(const MatchPlayer* keeper, bool* onTarget) {
  *onTarget = false;
  const ShotNote& shot = CONTACT_lastShot;
  if (!keeper || !keeper->team || !shot.shooter || !shot.shooter->team || shot.shooter->team == keeper->team ||
      shot.serial != BALL_state.kickSerial)
    return false;
  // The shot's record is the newest: any kick since would have moved the
  // ball's serial on.
  const MatchStatisticsBlock& b = STATS_block;
  if (b.shotCount > 0 && b.shotCount <= STATS_SHOTS) {
    const ShotRecord& r = b.shotList[b.shotCount - 1];
    *onTarget = (r.flags & ~SHOTREC_SIDE) == 0 && r.playerId == shot.shooter->playerId;
  }
  return true;
}

void STATS_recordTackleAttempt(int team, int32_t playerId) {
  // Attempts are kept on the row alone; PublishTeam sums the rows to get the team's figure.
  if (PlayerMatchStats* row = STATS_findRow(team, playerId)) ++row->tackleAttempts;
}

void STATS_recordTackle(int team, int32_t playerId, bool) {
  if (!ValidTeam(team)) return;
  ++STATS_block.teams[team].tackles;
  if (PlayerMatchStats* row = STATS_findRow(team, playerId)) ++row->tackles;
}

void STATS_recordInjury(const MatchPlayer* player, int severity, int32_t time) {
  // A player without a team is listed under side 0.
  if (player) AddInjury(SideOf(player) == 1 ? 1 : 0, player->playerId, severity, time);
}

void STATS_recordFoulCommitted(const MatchPlayer* fouler, const MatchPlayer* fouled) {
  if (!fouler || !fouled) return;
  const int team = SideOf(fouler);
  if (!ValidTeam(team)) return;
  if (PlayerMatchStats* row = STATS_findRow(team, fouler->playerId)) ++row->foulsCommitted;
  // The fouled player's side may be -1, for which the lookup gives null. The fouler's side is
  // checked above because it also indexes the team totals.
  if (PlayerMatchStats* row = STATS_findRow(SideOf(fouled), fouled->playerId)) ++row->foulsSuffered;
  ++STATS_block.teams[team].fouls;
}

void STATS_recordSave(const MatchPlayer* keeper) {
  if (!keeper || !keeper->team) return;
  ++STATS_block.teams[keeper->team->side & 1].saves;
  // Uses the row pointer the player carries instead of a lookup by id.
  if (keeper->statsRow) ++keeper->statsRow->saves;
}

void STATS_recordOffside(const MatchPlayer* offender) {
  const int team = SideOf(offender);
  if (!ValidTeam(team)) return;
  if (PlayerMatchStats* row = STATS_findRow(team, offender->playerId)) ++row->offsides;
  ++STATS_block.teams[team].offsides;
}

void STATS_countPossession(int32_t ticks, int32_t side, int32_t playerId, int32_t ballZ) {
  if (!ValidTeam(side) || AI_state.gameState != GAMESTATE_INPLAY) return;
  TeamMatchStats& t = STATS_block.teams[side];
  PlayerMatchStats* row = STATS_findRow(side, playerId);
  // The cast drops the fraction: a length of 105 gives 17, so -17 to 17 inclusive is the middle.
  const int32_t third = static_cast<int32_t>(FIELD_pitch.length / 6.0f);
  // The zone is chosen once for both member pointers, so the team and the row add the ticks to the
  // same zone.
  int32_t TeamMatchStats::*teamCounter;
  int32_t PlayerMatchStats::*rowCounter;
  if (ballZ <= third && ballZ >= -third) {
    teamCounter = &TeamMatchStats::possessionMiddle;
    rowCounter = &PlayerMatchStats::possessionMiddle;
  } else if ((AI_teams[side].attackDir == 1) == (ballZ >= 0)) {
    // A team with attackDir 1 attacks toward -z, so a ball at z = 30 is in its defence. For a team
    // attacking the other way the same ball is in its attack.
    teamCounter = &TeamMatchStats::possessionDefence;
    rowCounter = &PlayerMatchStats::possessionDefence;
  } else {
    teamCounter = &TeamMatchStats::possessionAttack;
    rowCounter = &PlayerMatchStats::possessionAttack;
  }
  t.*teamCounter += ticks;
  if (row) row->*rowCounter += ticks;
}

// The two modes read team differently for an own goal. With countOnly it is the side of the player
// named, and the other side gets the goal; otherwise it is the side that gains the goal. The
// countOnly path adds no history entry.
void STATS_recordPlayerEvent(int team, int32_t playerId, bool ownGoal, bool penalty, int32_t time,
                             bool countOnly) {
  if (!ValidTeam(team)) return;
  MatchStatisticsBlock& b = STATS_block;
  const bool shootout = ShootoutPeriod();
  if (countOnly) {
    if (shootout) return;
    ++b.scores[ownGoal ? 1 - team : team];
    if (PlayerMatchStats* row = STATS_findRow(team, playerId)) ++(ownGoal ? row->ownGoals : row->goalsScored);
    return;
  }
  // The score moves first because the record stores the score after the goal. Shoot-out goals are
  // listed without changing it.
  if (!shootout) ++b.scores[team];
  GoalRecord& r = Append(b.goalList, b.goalCount);
  r.flags = static_cast<uint8_t>((ownGoal ? kGoalOwn : 0) | (penalty ? kGoalPenalty : 0) | (shootout ? kGoalShootout : 0));
  r.time = static_cast<uint16_t>(time);
  r.score[0] = static_cast<uint8_t>(b.scores[0]);
  r.score[1] = static_cast<uint8_t>(b.scores[1]);
  const MatchPlayer* scorer = AI_state.scorer;
  const int scorerSide = SideOf(scorer);
  if (!ownGoal) {
    // A scorer no longer on the field (a joined match's first part) is
    // listed by the event's id and side.
    const bool credited = scorer && scorer->playerId == playerId && scorerSide == team;
    r.playerId = credited ? scorer->playerId : playerId;
    r.flags |= static_cast<uint8_t>((credited ? scorerSide : team) & 1);
    if (b.kickCount > 0 && credited) {
      const KickRecord& k = b.kickList[b.kickCount - 1];
      // A last kick by the scorer marked as a shot gives only the goal's position. Any other goal
      // adds an on-target shot here, from the kick's spot when the scorer's last kick was a pass
      // and from his body otherwise.
      if ((k.kind & kKickShot) && k.player == scorer) {
        StorePosition(r.position, k.position);
      } else {
        const float* at = (k.kind & kKickPass) && k.player == scorer ? k.position : Body(scorer);
        StorePosition(r.position, at);
        STATS_recordShotAt(team, r.playerId, at, true);
      }
    }
  } else {
    const MatchPlayer* own = AI_state.ownGoalPlayer;
    // With no own-goal player noted, the record takes the event's id and the side opposite to
    // team.
    r.playerId = own ? own->playerId : playerId;
    r.flags |= static_cast<uint8_t>((own ? SideOf(own) : 1 - team) & 1);
  }
  // Shoot-out goals stop here, so they reach no goal or conceded counter on the rows.
  if (shootout) return;
  // For an own goal the record's side bit names the conceding side: a goal for team 0 put in by a
  // player of side 1 gives 1.
  const int conceding = ownGoal ? (r.flags & 1) : 1 - team;
  if (const MatchPlayer* keeper = AI_teams[conceding].goalkeeper)
    if (PlayerMatchStats* row = STATS_findRow(conceding, keeper->playerId)) ++row->goalsConceded;
  if (!ownGoal) {
    if (PlayerMatchStats* row = STATS_findRow(team, r.playerId)) ++row->goalsScored;
  } else {
    // When the match record names a scorer other than the own-goal player, his row gets a goal
    // too.
    if (scorer && scorer != AI_state.ownGoalPlayer)
      if (PlayerMatchStats* row = STATS_findRow(SideOf(scorer), scorer->playerId)) ++row->goalsScored;
    if (PlayerMatchStats* row = STATS_findRow(r.flags & 1, r.playerId)) ++row->ownGoals;
  }
}

// The team loses 0-2 whatever the score was. Setting the goal count to 0 empties the list, and the
// goals on both teams' rows are cleared to match it.
void STATS_recordForfeit(int team) {
  if (!ValidTeam(team)) return;
  MatchStatisticsBlock& b = STATS_block;
  b.scores[team] = 0;
  b.scores[1 - team] = 2;
  b.goalCount = 0;
  b.teams[team].forfeitFlags |= 1;
  for (TeamMatchStats& t : b.teams)
    for (PlayerMatchStats& row : t.players) row.goalsScored = row.ownGoals = 0;
}

void STATS_recordSubstitution(int team, int32_t playerOn, int32_t playerOff) {
  MatchStatisticsBlock& b = STATS_block;
  // A full list refuses the new entry instead of dropping the oldest as Append does.
  // STATS_getMinutesPlayed and CameOn search the whole list, so the early entries have to stay.
  if (!ValidTeam(team) || b.substitutionCount >= STATS_SUBSTITUTIONS) return;
  SubstitutionRecord& r = b.substitutionList[b.substitutionCount++];
  r.timeAndSide = (static_cast<uint32_t>(Now()) & ~kSubSide) | (team ? kSubSide : 0);
  r.playerOn = playerOn;
  r.playerOff = playerOff;
}

void STATS_finish() {
  // This fixes the end time for STATS_getMinutesPlayed, which uses the running clock while the
  // value is 0.
  STATS_block.finalSeconds = Now();
  // The stored period counts from 1: period index 1 becomes 2.
  STATS_block.finalPeriod = AI_clock.currentPeriod + 1;
}

// ---- queries --------------------------------------------------------------
bool TEAM_hasForfeited(int team) {
  if (!ValidTeam(team)) return false;
  // Six players or fewer count as a forfeit even when the flag was not set.
  return (STATS_block.teams[team].forfeitFlags & 1) || AI_teams[team].playerCount <= 6;
}

int STATS_getPossessionPercentages(int side) {
  const TeamMatchStats* t = STATS_block.teams;
  const int64_t a = int64_t{t[0].possessionAttack} + t[0].possessionMiddle + t[0].possessionDefence;
  const int64_t b = int64_t{t[1].possessionAttack} + t[1].possessionMiddle + t[1].possessionDefence;
  // The sums are 64-bit so that the product with 100 cannot overflow, and a side without ticks
  // skips the division. With 200 and 100 ticks p1 is 33 and p0 then becomes 67; with none both
  // stay 0.
  int64_t p0 = a ? a * 100 / (a + b) : 0, p1 = b ? b * 100 / (a + b) : 0;
  if (a || b) p0 = 100 - p1;  // team 0 absorbs the rounding
  return static_cast<int>(side == 0 ? p0 : p1);
}

int STATS_getSuccessPercentage(int team) {
  if (!ValidTeam(team)) return 0;
  const TeamMatchStats& t = STATS_block.teams[team];
  // The division rounds down: 7 of 9 passes gives 77. No attempts gives 0.
  return t.passAttempts ? t.passesCompleted * 100 / t.passAttempts : 0;
}

int STATS_getMinutesPlayed(int team, int32_t playerId) {
  const MatchStatisticsBlock& b = STATS_block;
  // These defaults suit a player on the pitch from start to end. One who comes on at 3599 seconds
  // and stays until 5400 gets 90 - 59 = 31 minutes, and the player he replaced gets 59.
  int32_t end = b.finalSeconds ? b.finalSeconds : Now(), start = 0;
  for (int i = 0; i < b.substitutionCount; ++i) {
    const SubstitutionRecord& r = b.substitutionList[i];
    if (static_cast<int>(r.timeAndSide >> 31) != team) continue;
    const int32_t at = static_cast<int32_t>(r.timeAndSide & ~kSubSide);
    if (r.playerOff == playerId) end = at;
    if (r.playerOn == playerId) start = at;
  }
  const PlayerMatchStats* row = STATS_findRow(team, playerId);
  // Checked last, so a dismissal time overrides the end found above.
  if (row && (row->flags & STATSF_LEFT_PITCH)) end = row->leftPitchTime;
  // Whole minutes of the clock at each end, so the minutes of a player and
  // of the substitute who replaced him add up to the match's.
  return end / 60 - start / 60;
}

int STATS_countPenaltyGoals(int team, int32_t playerId) {
  int n = 0;
  for (int i = 0; i < STATS_block.goalCount; ++i) {
    const GoalRecord& g = STATS_block.goalList[i];
    // The mask demands the penalty bit with the own-goal and shoot-out bits clear: 0x04 counts,
    // 0x0C does not.
    if ((g.flags & 1) == team && g.playerId == playerId && (g.flags & (kGoalPenalty | kGoalOwn | kGoalShootout)) == kGoalPenalty)
      ++n;
  }
  return n;
}

// ---- joined match ---------------------------------------------------------
void STATS_applyJoinedMatch() {
  MatchStatisticsBlock& b = STATS_block;
  // Marks the slots of substitutes who came on, so that the second loop fills their rows as well
  // as the starters'.
  bool cameOn[2][STATS_ROWS] = {};
  // Both teams' events first: the stored totals and rows then replace what
  // the replay counted.
  for (int team = 0; team < 2; ++team) {
    MatchSetupTeam& setup = SetupTeam(team);
    // The stored count is capped at the size of the entries array before it bounds the loop.
    const int events = setup.events.count < MATCHSETUP_EVENTS ? setup.events.count : MATCHSETUP_EVENTS;
    for (int i = 0; i < events; ++i) {
      const MatchEvent& e = setup.events.entries[i];
      PlayerMatchStats* row = STATS_findRow(team, e.player);
      if (e.type == 1) {
        // Has to be set before the call below, which credits AI_state.scorer. If no starter has
        // this id the earlier scorer stays, and the id check there lists the event's player
        // instead.
        if (MatchPlayer* p = Lineup(team, e.player, MATCHSETUP_STARTERS)) AI_state.scorer = p;
        STATS_recordPlayerEvent(team, e.player, false, e.flagB != 0, e.time, false);
      } else if (e.type == 2 && e.valueB) {
        if (row) row->flags |= STATSF_SENT_OFF;
        STATS_sendingOffPending = true;
        if (MatchSetupPlayer* s = SetupPlayer(team, e.player)) s->AddRedCard();
        STATS_recordFoul(team, e.player, true, e.time, true);
        TEAM_removePlayer(team, e.player);
      } else if (e.type == 2) {
        // Events run in list order, so a first yellow sets the booked bit and a second for the
        // same player becomes a sending-off.
        if (row && (row->flags & STATSF_BOOKED))
          SendOff(team, e.player, row);
        else
          Book(team, e.player, row);
        STATS_recordFoul(team, e.player, false, e.time, false);
      } else if (e.type == 0) {
        // The recorded severity starts at 1; STATS_publish takes the 1 off again.
        if (e.flagA) AddInjury(team, e.player, 1 + static_cast<int>(MATH_rand() % 3), Now());
        TEAM_swapRosterSlots(team, e.player, e.valueA);
        TEAM_applyPendingSubstitutions();
        // STATS_recordSubstitution stamps the current clock, so the record with these two ids gets
        // the event's time instead. Its side bit is kept.
        for (int s = 0; s < b.substitutionCount; ++s) {
          SubstitutionRecord& r = b.substitutionList[s];
          if (r.playerOn == e.valueA && r.playerOff == e.player)
            r.timeAndSide = (r.timeAndSide & kSubSide) | (static_cast<uint32_t>(e.time) & ~kSubSide);
        }
        const int slot = setup.FindPlayerIndex(e.valueA);
        if (slot >= 0 && slot < STATS_ROWS) cameOn[team][slot] = true;
      }
    }
  }
  for (int team = 0; team < 2; ++team) {
    const MatchSetupTeam& setup = SetupTeam(team);
    TeamMatchStats& t = b.teams[team];
    const int32_t* s = setup.stats;
    t.corners = s[MATCHSTAT_CORNERS];
    t.offsides = s[MATCHSTAT_OFFSIDES];
    t.shotAttempts = s[MATCHSTAT_SHOT_ATTEMPTS];
    t.shotsOnGoal = s[MATCHSTAT_SHOTS_ON_GOAL];
    t.passAttempts = static_cast<uint16_t>(s[MATCHSTAT_PASS_ATTEMPTS]);
    t.passesCompleted = static_cast<uint16_t>(s[MATCHSTAT_PASSES]);
    t.fouls = s[MATCHSTAT_FOULS];
    t.tackles = static_cast<uint16_t>(s[MATCHSTAT_TACKLES]);
    // The set-up holds one possession figure, so all of it goes into one zone and the others are
    // emptied. The percentage query sums the zones, so stored values of 60 and 40 come out as 60
    // and 40 again.
    t.possessionAttack = s[MATCHSTAT_POSSESSION];
    t.possessionMiddle = t.possessionDefence = 0;
    for (int slot = 0; slot < STATS_ROWS; ++slot) {
      const MatchSetupPlayer& p = setup.players[slot];
      // Slots that neither started nor came on keep their rows as they are.
      if (!p.starter && !cameOn[team][slot]) continue;
      PlayerMatchStats& row = t.players[slot];
      row.playerId = p.playerId;
      // Fatigue 25 becomes a condition of 0.75. PublishTeam turns it back as 99 - 74 = 25.
      row.condition = 1.0f - 0.01f * static_cast<float>(p.fatigue);
      row.shotAttempts = static_cast<uint8_t>(p.shotAttempts);
      row.shotsOnGoal = static_cast<uint8_t>(p.shotsOnGoal);
      row.goalsScored = static_cast<uint8_t>(p.goals);
      row.passAttempts = static_cast<uint16_t>(p.passAttempts);
      row.passesCompleted = static_cast<uint16_t>(p.passes);
      row.foulsCommitted = static_cast<uint8_t>(p.fouls);
      if (p.yellowCards) row.flags |= STATSF_BOOKED;
      // An earlier red has its own bit, which PublishTeam reports for the player but does not add
      // to the team's red cards.
      if (p.redCards) row.flags |= STATSF_SENT_OFF_BEFORE;
      row.tackleAttempts = static_cast<uint16_t>(p.tackleAttempts);
      row.tackles = static_cast<uint16_t>(p.tackles);
      row.saves = static_cast<uint16_t>(p.saves);
      row.goalsConceded = static_cast<uint16_t>(p.goalsConceded);
    }
  }
}

// ---- publication ----------------------------------------------------------
void STATS_multiplierKey(int halfLengthMinutes, char* out, int size) {
  // Lengths go up to the next key: 3 gives 4, 5 gives 6, 7 gives 8, and 9 or more gives 10.
  const int n = halfLengthMinutes <= 2 ? 2 : halfLengthMinutes <= 4 ? 4 : halfLengthMinutes <= 6 ? 6 : halfLengthMinutes < 9 ? 8 : 10;
  std::snprintf(out, static_cast<size_t>(size), "CAREER/BE_GAME_MULTIPLIER_FOR_%d_MIN", n);
}

namespace {

bool CameOn(int team, int32_t playerId) {
  for (int i = 0; i < STATS_block.substitutionCount; ++i) {
    const SubstitutionRecord& r = STATS_block.substitutionList[i];
    if (static_cast<int>(r.timeAndSide >> 31) == team && r.playerOn == playerId) return true;
  }
  return false;
}

// The cast cuts toward zero: 7 at 1.5 gives 10.
int32_t Scaled(uint32_t counter, float m) { return static_cast<int32_t>(static_cast<float>(counter) * m); }

void PublishTeam(int team) {
  MatchStatisticsBlock& b = STATS_block;
  MatchSetupTeam& setup = SetupTeam(team);
  const TeamMatchStats& t = b.teams[team];
  int32_t yellows = 0, reds = 0, saves = 0, conceded = 0, tackles = 0, tackleAttempts = 0;
  for (const PlayerMatchStats& row : t.players) {
    if (!row.playerId) continue;
    yellows += (row.flags & STATSF_BOOKED) ? 1 : 0;
    reds += (row.flags & STATSF_SENT_OFF) ? 1 : 0;
    saves += row.saves;
    conceded += row.goalsConceded;
    tackles += row.tackles;
    tackleAttempts += row.tackleAttempts;
    MatchSetupPlayer* p = setup.FindPlayerSlotOrNull(row.playerId);
    // The team sums are taken before this test, so a row whose player is not in the set-up still
    // counts for the team.
    if (!p) continue;
    p->minutesPlayed = STATS_getMinutesPlayed(team, row.playerId);
    p->fatigue = 99 - static_cast<int32_t>(row.condition * 99.0f);
    p->shotAttempts = row.shotAttempts;
    p->shotsOnGoal = row.shotsOnGoal;
    p->goals = row.goalsScored;
    p->penaltyGoals = STATS_countPenaltyGoals(team, row.playerId);
    p->passAttempts = row.passAttempts;
    p->passes = row.passesCompleted;
    p->fouls = row.foulsCommitted;
    p->yellowCards = (row.flags & STATSF_BOOKED) ? 1 : 0;
    p->redCards = (row.flags & (STATSF_SENT_OFF_BEFORE | STATSF_SENT_OFF)) ? 1 : 0;
    p->tackleAttempts = row.tackleAttempts;
    p->tackles = row.tackles;
    p->saves = row.saves;
    p->goalsConceded = row.goalsConceded;
    // A published player is a starter unless the substitution list shows him coming on.
    p->starter = CameOn(team, row.playerId) ? 0 : 1;
    p->injured = 0;
  }
  char key[64];
  STATS_multiplierKey(Settings_GetInt("OPTIONS/HALF_LENGTH"), key, sizeof key);
  // The multiplier applies to some team totals only; the player counts above are copied unscaled.
  // If the key has no value, m is 0 and those totals publish as 0.
  const float m = SettingsStore::Instance()->GetFloatDefault(key, 0.0f);
  const ShootoutRecord& so = b.shootout;
  int32_t* s = setup.stats;
  s[MATCHSTAT_CORNERS] = t.corners;
  s[MATCHSTAT_OFFSIDES] = t.offsides;
  s[MATCHSTAT_SHOT_ATTEMPTS] = Scaled(static_cast<uint32_t>(t.shotAttempts), m);
  s[MATCHSTAT_SHOTS_ON_GOAL] = Scaled(static_cast<uint32_t>(t.shotsOnGoal), m);
  const bool shootoutGoals = so.goals[0] || so.goals[1];
  // With shoot-out goals on record both teams publish the lower of the two scores, so 3 and 2 give
  // 2 each. The shoot-out goals go out separately as penalty goals.
  s[MATCHSTAT_GOALS] = shootoutGoals ? (b.scores[0] < b.scores[1] ? b.scores[0] : b.scores[1]) : b.scores[team];
  // Attempts scale with completions so a multiplier above 1 never reports
  // more passes than attempts.
  s[MATCHSTAT_PASS_ATTEMPTS] = Scaled(t.passAttempts, m);
  s[MATCHSTAT_PASSES] = Scaled(t.passesCompleted, m);
  s[MATCHSTAT_FOULS] = t.fouls;
  s[MATCHSTAT_YELLOW_CARDS] = yellows;
  s[MATCHSTAT_RED_CARDS] = reds;
  s[MATCHSTAT_TACKLE_ATTEMPTS] = tackleAttempts;
  s[MATCHSTAT_TACKLES] = tackles;
  s[MATCHSTAT_PENALTY_GOALS] = so.goals[team];
  s[MATCHSTAT_SAVES] = Scaled(static_cast<uint32_t>(saves), m);
  s[MATCHSTAT_GOALS_CONCEDED] = conceded;
  s[MATCHSTAT_POSSESSION] = STATS_getPossessionPercentages(team);
  // A winningSide of 2 is passed on as 2, which is kept apart from won and lost.
  s[MATCHSTAT_RESULT] = so.winningSide == 2 ? 2 : so.winningSide == team ? MATCHRESULT_WON : MATCHRESULT_LOST;
}

}  // namespace

void STATS_publish() {
  MatchSetup* setup = MatchSetup::Instance();
  int32_t seconds = 0, stoppage = 0;
  AI_getMatchTime(&seconds, &stoppage);
  setup->SetHalfLength(AI_periods[0].durationSeconds);
  setup->SetGameTime(seconds + stoppage);
  const bool shootout = (RULES_flags & RULESF_SHOOTOUT) != 0;
  // finalPeriod counts from 1, so 3 or more means play went beyond the second period. When the
  // shoot-out flag is set only the penalties flag goes up.
  setup->SetExtraTimeFlag(STATS_block.finalPeriod >= 3 && !shootout ? 1 : 0);
  setup->SetPenaltiesFlag(shootout ? 1 : 0);
  PublishTeam(0);
  PublishTeam(1);
  // This has to follow PublishTeam, which clears injured on the players it publishes; run earlier,
  // the marks set here would be lost.
  for (int i = 0; i < STATS_block.injuryCount; ++i) {
    const InjuryRecord& r = STATS_block.injuryList[i];
    if (MatchSetupPlayer* p = SetupPlayer(r.side, r.playerId)) {
      p->injured = 1;
      p->injurySeverity = r.severity - 1;
    }
  }
}
