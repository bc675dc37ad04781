/*
 * Keeps a table of marks from a pass until the next touch and turns it into a free kick, a
 * commentary cue or nothing. RULES_markOffsidePositions rebuilds the table and raises the team's
 * advantageFlag; RULES_callOffside reads both, so marking has to come first. A call with a valid
 * player leaves the table empty, which means one pass is judged once. An award fills RULES_foul,
 * copies it to RULES_savedFoul and hands over to the referee state that
 * RULES_offsideStoppageHandler works through tick by tick.
 */
#include "match/rules/offside.h"
#include "match/rules/stoppage.h"
#include "match/rules/throwin.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/stats.h"
#include "match/core/teamquery.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/rules/fouls.h"
#include "match/rules/kickoff.h"
#include "match/rules/officials.h"
#include "match/rules/referee.h"
#include "match/rules/restarts.h"

OffsideMark RULES_offsideMarks[OFFSIDE_MARKS] = {};
float RULES_offsideLineZ = 0.0f;
OffsideCounts RULES_offsideCounts = {};

namespace {

RefereeRecord& R() { return RULES_record; }

constexpr int kEventOffsideStoppage = 2;
constexpr int kEventOffsideMarked = 54;
constexpr int kCueCloseCall = 37;
constexpr int kCueOffsideInBox = 35;
constexpr int kCueOffside = 36;

constexpr float kMarkMargin = -16.0f;
constexpr float kCloseCall = 32.0f;
constexpr float kBackOnside = -80.0f;
constexpr float kAppealReach = 240.0f;
// The handler waits for more than this many ticks, so the stoppage ends at tick 61 at the
// earliest.
constexpr int32_t kSignalTicks = 60;

bool InAttackedHalf(const MatchPlayer* p) {
  // A team attacking -z (flag 1) attacks the negative half.
  return (p->team->attackDir == 1) == (p->body->GetPosition()[2] < 0.0f);
}

// The opposing team's offside-line player: its deepest outfield player.
const MatchPlayer* LinePlayer(const MatchTeam* team) { return team ? team->deepestPlayer : nullptr; }

struct Candidate {
  MatchPlayer* player;
  float key;  // the negated distance to the offender: largest first
};

}  // namespace

void RULES_clearOffsideMarks() {
  for (OffsideMark& m : RULES_offsideMarks) m = OffsideMark{};
  AI_teams[0].advantageFlag = AI_teams[1].advantageFlag = 0;
}

bool RULES_isOffsideMarked(const MatchPlayer* player) {
  if (!player) return false;
  for (const OffsideMark& m : RULES_offsideMarks)
    if (m.player == player) return true;
  return false;
}

void RULES_markOffsidePositions(MatchPlayer* passer) {
  // Clearing comes before every early return, so a pass that is not judged also wipes the marks of
  // the pass before it.
  RULES_clearOffsideMarks();
  if (THROWIN_isGraceRunning()) return;  // a throw-in's receivers are not judged at once
  const int gs = AI_state.gameState;
  if (gs == GAMESTATE_PENALTY || gs == GAMESTATE_SHOOTOUT || !RULES_isOffsideOn()) return;
  if (!passer || !passer->team) return;
  MatchTeam* team = passer->team;
  const MatchPlayer* target = BALL_getState().intendedReceiver;
  // The pass is judged only when its intended receiver is a team-mate in the attacked half. Once
  // it is, the loop below marks the whole team and not just that receiver.
  if (!target || target->team != team || target == passer || !target->body || !InAttackedHalf(target)) return;
  if (KICKOFF_isReceiver(target)) return;
  const MatchPlayer* owner = BALL_getOwner();
  int used = 0;
  for (int i = 0; i < team->playerCount && i < TEAM_PLAYERS && used < OFFSIDE_MARKS; ++i) {
    MatchPlayer* p = team->players[i];
    if (!p || !p->body || p == owner) continue;
    const float margin = PLAYER_getOffsideMargin(p);
    // The margin is positive beyond the line. At -10 a player is marked as a close call, at 31
    // still a close call, at 32 a clear offside, and at -16 he gets no mark.
    if (!(margin > kMarkMargin)) continue;
    OffsideMark& m = RULES_offsideMarks[used++];
    m.closeCall = std::fabs(margin) < kCloseCall ? 1 : 0;
    for (int k = 0; k < 3; ++k) m.position[k] = p->body->GetPosition()[k];
    m.player = p;
    team->advantageFlag = 1;
  }
  if (!team->advantageFlag) return;
  // Counts passes that left at least one mark, not the marks themselves.
  ++RULES_offsideCounts.marked;
  if (const MatchPlayer* line = LinePlayer(team->opponent); line && line->body)
    RULES_offsideLineZ = line->body->GetPosition()[2];
  // The foul's tick is stamped at the pass; RULES_awardOffside fills the other fields later and
  // leaves this one alone.
  RULES_foul.tick = AI_clock.matchTick;
  EventPlayerRecord r{};
  r.player = passer;
  EVENT_post(kEventOffsideMarked, &r, sizeof r);
}

void RULES_callOffside(MatchPlayer* player) {
  if (!player || !player->team || !player->body) return;
  MatchTeam* team = player->team;
  // Without the pending flag there is nothing to judge, and leftover marks are dropped so they
  // cannot be matched later.
  if (!team->advantageFlag) {
    RULES_clearOffsideMarks();
    return;
  }
  ++RULES_offsideCounts.called;
  // This is the margin now, at the touch; the mark holds the one from the pass. A player clearly
  // offside at the pass and now at -50 is still offside, while at -80 or less his mark no longer
  // counts.
  const float margin = PLAYER_getOffsideMargin(player);
  bool offside = false, closeCall = false;
  const OffsideMark* own = nullptr;
  for (const OffsideMark& m : RULES_offsideMarks) {
    if (!m.player) continue;
    if (m.player == player && margin > kBackOnside) {
      own = &m;
      closeCall = closeCall || m.closeCall;
      offside = m.closeCall == 0;
      break;
    }
    if (margin > 0.0f) closeCall = true;
  }
  // The position is copied out before any clearing, because own points into the mark table and
  // RULES_clearOffsideMarks resets that entry to zeros.
  float at[3] = {0.0f, 0.0f, 0.0f};
  if (own)
    for (int k = 0; k < 3; ++k) at[k] = own->position[k];
  if (closeCall) {
    EVENT_postCommentaryCue(kCueCloseCall, player, nullptr);
    RULES_clearOffsideMarks();
  }
  MatchTeam* defenders = team->opponent;
  if (defenders) RULES_triggerOffsideAppeals(defenders->side, player);
  // An award also needs a line player on the defending side; otherwise play goes on and the marks
  // are dropped.
  if (offside && own && LinePlayer(defenders)) {
    RULES_awardOffside(player, at);
    return;
  }
  RULES_clearOffsideMarks();
}

// The defender nearest the player does not appeal. The others qualify when their z is less than
// 240 from the line player's, and those closest to the player come first.
void RULES_triggerOffsideAppeals(int team, MatchPlayer* player) {
  MatchTeam& t = AI_teams[team & 1];
  const MatchPlayer* line = LinePlayer(&t);
  if (!line || !line->body || !player || !player->body) return;
  float nearestDistance = 0.0f;
  const MatchPlayer* nearest =
      TEAM_findNearestPlayer(player->body->GetPosition(), t.side, -1, &nearestDistance);
  Candidate c[TEAM_PLAYERS];
  int n = 0;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    if (!p || !p->body || p == nearest) continue;
    if (!(std::fabs(p->body->GetPosition()[2] - line->body->GetPosition()[2]) < kAppealReach)) continue;
    const float dx = p->body->GetPosition()[0] - player->body->GetPosition()[0];
    const float dz = p->body->GetPosition()[2] - player->body->GetPosition()[2];
    // The distance is negated so that sorting by largest key puts the nearest first: distances 100
    // and 300 become -100 and -300, and -100 leads.
    c[n++] = Candidate{p, -std::sqrt(dx * dx + dz * dz)};
  }
  // Largest key first; equal keys keep the team's order.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && c[j].key > c[j - 1].key; --j) {
      const Candidate swap = c[j];
      c[j] = c[j - 1];
      c[j - 1] = swap;
    }
  // The low bit of the draw gives one or two appeals. The draw is made even with no candidates, so
  // the generator advances all the same.
  int count = static_cast<int>(SIMRAND_next() & 1) + 1;
  // Never more appeals than candidates.
  if (count > n) count = n;
  for (int i = 0; i < count; ++i) {
    // The reaction time is drawn for the draw order; the appeal's arm is
    // the delayed action.
    SIMRAND_next();
    // The arm goes up after a delay of 1 to 10 ticks. Each appeal uses two draws; taking one away
    // would shift every later draw of the match.
    PLAYER_setActionTimeout(c[i].player, RULES_appealArmUp, 1 + static_cast<int>(SIMRAND_next() % 10));
    ++RULES_offsideCounts.appeals;
  }
}


// The player and his team must not be null, as neither is checked here. The position is the one
// saved at the pass, not where he stands now.
void RULES_awardOffside(MatchPlayer* player, const float* position) {
  FoulRecord& f = RULES_foul;
  f.kind = FOUL_KIND_OFFSIDE;
  f.card = CARD_NONE;
  f.secondBooking = f.penalty = f.libraryPlay = 0;
  MathVec3 at{position[0], 0.0f, position[2]};
  FIELD_clampToPitch(&at);
  f.position[0] = at.x, f.position[1] = 0.0f, f.position[2] = at.z;
  f.victim = nullptr;
  f.victimController = nullptr;
  f.offender = player;
  f.offenderController = player->controller;
  // The copy is taken only once every field above is set, so the saved foul matches the live one.
  RULES_savedFoul = f;
  // The defending side restarts; if the team has no opponent, side 0 does.
  AI_state.restartTeam = player->team->opponent ? player->team->opponent->side & 1 : 0;
  AI_clock.periodFlags |= CLOCKF_BALL_DEAD;
  AI_state.pendingRestart = GAMESTATE_FREEKICK;
  R().freeKickUsesPlay = 0;
  R().flowPhase = FLOW_RESTART_AFTER;
  STATS_recordOffside(player);
  ++RULES_offsideCounts.given;
  RULES_clearOffsideMarks();
  REFEREE_setState(REFSTATE_OFFSIDE_CALL);
}

// Step 0 sets up the stoppage and posts its event once; the later ticks only wait for the signal
// to run its time.
void RULES_offsideStoppageHandler() {
  MatchPlayer* p = RULES_foul.offender;
  if (R().step == 0) {
    AI_setGameState(11, AI_state.restartTeam);
    if (p && p->body && p->team) {
      const MathVec3 at{p->body->GetPosition()[0], 0.0f, p->body->GetPosition()[2]};
      // Attack flag 1 means attacking -z, which is end 0. The commentary cue depends on where the
      // offender stands now, not on the free-kick spot.
      const int attackedEnd = p->team->attackDir == 1 ? 0 : 1;
      EVENT_postCommentaryCue(FIELD_isInPenaltyAreaAtEnd(attackedEnd, at) ? kCueOffsideInBox : kCueOffside, p,
                              nullptr);
    }
    AI_state.refereeRestart = p;
    EventPlayerRecord r{};
    r.player = p;
    if (const PlayerBody* referee = REFEREE_getBody())
      for (int k = 0; k < 3; ++k) std::memcpy(&r.words[k], &referee->GetPosition()[k], sizeof(float));
    EVENT_post(kEventOffsideStoppage, &r, sizeof r);
    REFEREE_nextStep();
    return;
  }
  // The stoppage is presented like a ball out: the director's answer (44)
  // leads to the free kick's set-up.
  if (R().ticksInState <= kSignalTicks) return;
  REFEREE_endState(REFSTATE_OFFSIDE_CALL);
  EVENT_post(REV_STOPPAGE_READY);
}
