/*
 * Turns a reported foul into a missed call, a played advantage, or a free kick or penalty with its
 * card. RULES_processFoul fills the shared record RULES_foul, and the watch, the award, the foul
 * call and the sending-off then read that record, so it must be written before any of them runs.
 * The stages are joined by events and referee states: the watch posts the award event, the award
 * prepares the restart and enters the foul call, and the foul call's last step flags a red-carded
 * player for removal. A confirmed advantage leaves this chain before the award. The random draws
 * share the match generator, so adding, dropping or reordering one changes the rest of the match.
 */
#include "match/rules/fouls.h"

#include <cmath>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/cpusupport.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/stats.h"
#include "match/core/teamquery.h"
#include "match/core/teamsheet.h"
#include "match/players/goaliestate.h"
#include "match/players/handover.h"
#include "match/players/pendingtouch.h"
#include "match/rules/offside.h"
#include "match/rules/officials.h"
#include "match/rules/referee.h"
#include "match/rules/restarts.h"
#include "match/rules/setplayzone.h"
#include "audio/standin_foulstate.h"
#include "platform/math.h"
#include "platform/settings.h"

FoulRecord RULES_foul = {};
FoulRecord RULES_savedFoul = {};
FoulCounts RULES_foulCounts = {};

namespace {

RefereeRecord& R() { return RULES_record; }

// Events of the foul judgement.
constexpr int kEventFoulCalled = 1;
constexpr int kEventCardShown = 106;
constexpr int kEventAdvantageBegins = 107;
constexpr int kEventPlayOn = 108;
constexpr int kEventPlayOnReport = 109;
constexpr int kEventFoulCallFinished = 150;

constexpr int32_t kCardWaitTicks = 30;
// The first judgement comes at tick 21 of the watch. Advantage can be confirmed from tick 70, and
// a watch still undecided is awarded at tick 81, or at tick 111 while the long-ball test holds.
// That test is repeated each tick, so a watch at tick 95 is awarded as soon as it fails.
constexpr int32_t kWatchQuietTicks = 20;
constexpr int32_t kConfirmAfterTicks = 70;
constexpr int32_t kWatchLimit = 80;
constexpr int32_t kWatchLimitLongBall = 110;
constexpr float kPressureRange = 320.0f;
constexpr float kPreventedPenaltyDistance = 1008.0f;

// Settings are read at each use: the menus may change them mid-match.
int Key(const char* key) { return Settings_HasKey(key) ? Settings_GetInt(key) : 0; }

// A player without a team yields side 0, so callers that need a real side check the team first.
int SideOf(const MatchPlayer* p) { return p && p->team ? p->team->side & 1 : 0; }
bool IsKeeper(const MatchPlayer* p) { return p && p->positionIndex == 0; }
bool IsBooked(const MatchPlayer* p) { return STATS_isPlayerBooked(p ? p->statsRow : nullptr); }

MathVec3 Vec(const float* p) { return MathVec3{p[0], p[1], p[2]}; }

// The team's own goal lies at +z exactly when it attacks -z.
bool InOwnHalf(const MatchTeam* team, float z) { return (team->attackDir == 1) == (z >= 0.0f); }

// The attacking third of the team: its opponents' half, more than a sixth
// of the pitch length beyond the centre line.
bool InAttackingThird(const MatchTeam* team, const float* p) {
  return !InOwnHalf(team, p[2]) && std::fabs(p[2]) > FIELD_pitch.halfLength / 3.0f;
}

bool InOwnPenaltyArea(const MatchPlayer* p) {
  const float* at = p->body->GetPosition();
  return FIELD_isInPenaltyArea(Vec(at)) && InOwnHalf(p->team, at[2]);
}

// The contact words and flags stay zero here. RULES_awardFoul works from RULES_foul and not from
// this payload, so nothing is lost on that path.
FoulReport ReportFromRecord() {
  FoulReport r{};
  r.offender = RULES_foul.offender;
  r.victim = RULES_foul.victim;
  r.cardFlag = RULES_foul.cardFlag;
  return r;
}

void PostReport(int id, const FoulReport& r) { EVENT_post(id, &r, sizeof r); }

// Events 109 with a record whose sixth word is the offending team.
void PostPlayOnForTeam(int team) {
  int32_t words[16] = {};
  words[5] = team;
  EVENT_post(kEventPlayOnReport, words, sizeof words);
}

void StartAdvantageWatch() {
  EVENT_post(kEventAdvantageBegins);
  REFEREE_setState(REFSTATE_ADVANTAGE);
}

// Ticks until the ball's goal entry of its prediction, -1 when it has none.
int GoalEntryTicksAhead() {
  // The -1 for no prediction cannot be mistaken for an imminent goal, because the caller looks for
  // exactly 1 or 2 ticks ahead.
  if (!AI_isHistoryEntryValidA()) return -1;
  return BALL_state.prediction.eventTicks[BALLEV_GOAL] - BALL_state.ticksSinceLaunch;
}

// The card shown, as event 106 names it.
int32_t CardKind() {
  // A second booking is told from a straight red by secondBooking, which the foul call sets while
  // it turns the yellow red. This therefore has to run after that step.
  const FoulRecord& f = RULES_foul;
  if (f.card == CARD_NONE) return 1;
  if (f.card == CARD_YELLOW) return 2;
  if (f.card == CARD_RED) return f.secondBooking ? 3 : 4;
  return 0;
}

enum class Verdict { Watch, Award, Confirm };

// Steps 3-8 of the watch: who decides, and what his position says.
Verdict JudgeAdvantage() {
  // The tests run in priority order and the first match decides. The decider is the ball's owner
  // or, with the ball loose, the player with a pending touch, judged at the place where he will
  // meet it.
  const FoulRecord& f = RULES_foul;
  const MatchTeam* victims = f.victim->team;
  const MatchTeam* offenders = f.offender->team;
  const BallState& b = BALL_getState();
  MatchPlayer* decider = b.owner;
  float at[3] = {b.position[0], b.position[1], b.position[2]};
  // Starting from the current tick makes an owner's touch zero ticks away, so he always passes the
  // 100-tick test below.
  int32_t touchTick = AI_clock.matchTick;
  if (!decider) {
    MatchPlayer* toucher = nullptr;
    if (CONTACT_getPendingTouch(&toucher, &touchTick, at)) decider = toucher;
  }
  // A penalty foul stays open while this history test holds. Once it fails, the next test awards
  // the penalty whoever has the ball.
  if (AI_isHistoryEntryValidB() && f.penalty) return Verdict::Watch;
  if ((decider && RULES_isOffsideMarked(decider)) || f.penalty) return Verdict::Award;
  if (!decider || !decider->team || touchTick - AI_clock.matchTick >= 100) return Verdict::Watch;
  const bool ours = decider->team == victims;
  // This comes before the red card test, so a clear run at goal is played on even when the
  // offender has earned a red.
  if (ours && (PLAYER_isClearOnGoal(decider) || PLAYER_isNearerGoalThanDefence(decider))) return Verdict::Confirm;
  // A red card without such a chance is neither confirmed nor awarded here, so the watch runs to
  // its time limit and the foul is then awarded.
  if (f.card == CARD_RED) return Verdict::Watch;
  if (!ours) return Verdict::Award;
  if (FIELD_isInPenaltyArea(Vec(at)) || f.cardFlag == 0) return Verdict::Confirm;
  float distance = 0.0f;
  // Advantage needs room: the nearest offending player must be more than 320 away. At exactly 320,
  // or when no opponent is found, the foul is given.
  if (offenders->playerCount <= 0 || !TEAM_findNearestPlayer(at, offenders->side, -1, &distance) ||
      distance <= kPressureRange)
    return Verdict::Award;
  // A foul outside the attacking third needs no more than that room. Inside it the free kick is
  // worth more, so the ball must still be in the third for play to go on.
  const bool foulInThird = InAttackingThird(victims, f.position);
  if (!foulInThird) return Verdict::Confirm;
  return InAttackingThird(victims, b.position) ? Verdict::Confirm : Verdict::Award;
}

}  // namespace

bool RULES_isOffsideOn() {
  if (Settings_HasKey("OFFSIDES_OFF")) return Settings_GetInt("OFFSIDES_OFF") == 0;
  return Key("OPTIONS/OFFSIDE") != 0;
}

void RULES_fillFoulReport(MatchPlayer* victim, MatchPlayer* offender, const FoulContact& contact, int32_t cardFlag,
                          FoulReport* out) {
  *out = FoulReport{};
  out->offender = offender;
  out->victim = victim;
  out->contactWords[0] = contact.words[0];
  out->contactWords[1] = contact.words[1];
  out->cardFlag = cardFlag;
  out->contactByte = contact.flag;
  out->missable = contact.missable;
  out->bookable = contact.bookable;
}

bool RULES_spareSendingOff(int team) {
  // Counts of 8 and 9 consume a random number on every call. RULES_processFoul may ask twice for
  // one foul, and the two answers are independent.
  switch (AI_teams[team & 1].playerCount) {
    case 7:
      return true;
    case 8:
      return SIMRAND_next() % 8 == 0;
    case 9:
      return SIMRAND_next() % 3 == 0;
    default:
      return false;
  }
}

void RULES_processFoul(const FoulReport& report) {
  // A report is dropped outside open play or when a player, his team or the victim's body is
  // absent, leaving the previous record untouched.
  if (AI_state.gameState != GAMESTATE_INPLAY) return;
  MatchPlayer* offender = report.offender.get();
  MatchPlayer* victim = report.victim.get();
  if (!offender || !victim || !offender->team || !victim->team || !victim->body) return;
  ++RULES_foulCounts.processed;
  const int team = SideOf(offender);
  FoulRecord& f = RULES_foul;
  // 1.
  f.kind = FOUL_KIND_FOUL;
  f.tick = AI_clock.matchTick;
  f.card = CARD_NONE;
  f.secondBooking = 0;
  f.offender = offender;
  f.victim = victim;
  f.cardFlag = report.cardFlag;
  // The spot is where the victim stands, clamped into the pitch first so that the penalty test and
  // the restart use the same point.
  MathVec3 at = Vec(victim->body->GetPosition());
  FIELD_clampToPitch(&at);
  f.position[0] = at.x, f.position[1] = 0.0f, f.position[2] = at.z;
  // 2.
  f.penalty = FIELD_isInPenaltyArea(at) && InOwnHalf(offender->team, at.z) ? 1 : 0;
  RULES_foulCounts.ownAreaFouls[team] += f.penalty;
  f.libraryPlay = 0;
  if (f.penalty && Key("PREVENT_PENALTIES") != 0) {
    f.penalty = 0;
    // The spot moves straight out to 1008 from the goal line and keeps its x. With a half length
    // of 1700, a foul at z 1600 is taken from z 692, and one at -1600 from -692.
    const float hl = FIELD_pitch.halfLength;
    f.position[2] = at.z > 0.0f ? hl - kPreventedPenaltyDistance : kPreventedPenaltyDistance - hl;
  }
  // 3.
  f.offenderController = offender->controller;
  f.victimController = victim->controller;
  // 4.
  RulesFoulLevels& levels = RULES_foulLevels;
  levels.general += 0.25f;
  levels.team[team] += 0.4f;
  // 5.
  const int strictness = Key("REFEREE_STRICTNESS");
  const bool bookings = Key("OPTIONS/BOOKINGS") != 0;
  if (report.bookable || levels.general + levels.team[team] > 1.0f || report.cardFlag) {
    // A yellow needs both cardFlag and bookable: cardFlag gets past this test, and bookable then
    // selects the card below.
    const bool noCard = strictness == 1 || !bookings || IsKeeper(offender) || AI_state.practiceMode != 0 ||
                        report.cardFlag == 0;
    if (!noCard) {
      // The spare test below stands before the booked test, so a team of 8 or 9 uses up a draw
      // even for an unbooked offender. Swapping the operands would shift every later draw.
      const bool booked = IsBooked(offender);
      if (Key("NO_SECOND_YELLOW") != 0 && booked) {
      } else if (RULES_spareSendingOff(team) && booked) {
      } else {
        f.card = report.bookable ? CARD_YELLOW : CARD_NONE;
      }
    }
  }
  // 6.
  if (InAttackingThird(victim->team, victim->body->GetPosition())) {
    // The weight acts as a probability: 0.25 picks a library play about one time in four. With a
    // yellow there is no draw, and the zone must weigh more than 0.99.
    const float weight = SETPLAY_getZoneWeight(victim->body->GetPosition());
    if (f.card == CARD_YELLOW)
      f.libraryPlay = weight > 0.99f ? 1 : 0;
    else
      f.libraryPlay = static_cast<float>(SIMRAND_next() % 100) * 0.01f < weight ? 1 : 0;
  }
  // 7.
  if (strictness != 1 && Key("NO_IMMEDIATE_RED_CARDS") == 0 && !RULES_spareSendingOff(team) && report.bookable) {
    // Three routes lead to a red for an outfield offender: fouling a keeper who holds the ball,
    // stopping a victim nearer goal than the defence, or one draw in seven for a yellow-card foul
    // in a penalty area. That last draw is made only when the conditions before it hold.
    const bool outfieldOffender = !IsKeeper(offender);
    const bool keeperWithBall = IsKeeper(victim) && BALL_getOwner() == victim && BALL_isInHands();
    const bool red =
        (keeperWithBall && bookings && outfieldOffender) ||
        (report.cardFlag && bookings && outfieldOffender && PLAYER_isNearerGoalThanDefence(victim)) ||
        (report.cardFlag && bookings && outfieldOffender && (InOwnPenaltyArea(offender) || InOwnPenaltyArea(victim)) &&
         f.card == CARD_YELLOW && SIMRAND_next() % 7 == 0);
    if (red) {
      // In a practice mode the card stays as it was, but the foul still follows the red card's
      // path. That path returns before the missed-foul draw and the skip flags.
      if (AI_state.practiceMode == 0) f.card = CARD_RED;
      if (AI_isHistoryEntryValidB())
        StartAdvantageWatch();
      else
        PostReport(REV_AWARD_FOUL, report);
      return;
    }
  }
  // 8.
  if (report.missable && SIMRAND_next() % 20 == 0) {
    ++RULES_foulCounts.missed;
    PostReport(kEventPlayOnReport, report);
    EVENT_post(kEventPlayOn);
    return;
  }
  StartAdvantageWatch();
  // 9.
  AI_state.skipAllowed[SideOf(victim)] = 1;
  AI_state.skipAllowed[team] = victim->controller ? 0 : 1;
}

void RULES_awardFoul(const FoulReport*) {
  FoulRecord& f = RULES_foul;
  if (!f.offender || !f.victim) return;
  R().suspended = 1;
  STATS_recordFoulCommitted(f.offender, f.victim);
  AI_clock.periodFlags |= CLOCKF_BALL_DEAD;
  // The foul call passes this side on when it changes the game state, so it has to be set before
  // that referee state is entered.
  AI_state.restartTeam = SideOf(f.victim);
  AI_state.pendingRestart = f.penalty ? GAMESTATE_PENALTY : GAMESTATE_FREEKICK;
  // Step 6 of the judgement made this choice. A penalty leaves the referee's earlier value alone.
  if (!f.penalty) R().freeKickUsesPlay = static_cast<uint8_t>(f.libraryPlay);
  R().flowPhase = FLOW_RESTART_AFTER;
  ++RULES_foulCounts.awarded;
  if (f.penalty) {
    ++RULES_foulCounts.penalties;
    ++RULES_foulCounts.penaltiesWon[AI_state.restartTeam & 1];
  }
  REFEREE_setState(REFSTATE_FOUL_CALL);
  R().suspended = 0;
}

void RULES_signalAdvantage() {
  // The gesture plays along the referee's present heading, so he does not turn to give it.
  if (PlayerBody* referee = REFEREE_getBody()) REFEREE_playSignalAt("REF_ADVANTAGE", referee->GetHeading());
  REFEREE_endState(REFSTATE_ADVANTAGE);
  ++RULES_foulCounts.advantages;
  PostPlayOnForTeam(SideOf(RULES_foul.offender));
  EVENT_post(kEventPlayOn);
}

void RULES_advantageHandler() {
  const FoulRecord& f = RULES_foul;
  // RULES_resetFoulState can clear the players, and the watch then closes without an award or a
  // signal.
  if (!f.offender || !f.victim || !f.victim->team) {
    REFEREE_endState(REFSTATE_ADVANTAGE);
    return;
  }
  const int32_t t = R().ticksInState;
  const bool longBall = AI_isHistoryEntryValidB();
  // 1.
  const int goalAhead = GoalEntryTicksAhead();
  // The foul is given a tick or two before a predicted goal would count. While the long-ball test
  // holds, this applies only with the ball in the victims' own half, so their own long shot is
  // left to finish.
  if ((InOwnHalf(f.victim->team, BALL_getState().position[2]) || !longBall) && (goalAhead == 1 || goalAhead == 2)) {
    PostReport(REV_AWARD_FOUL, ReportFromRecord());
    return;
  }
  // 2.
  if (t <= kWatchQuietTicks) return;
  // 3-8.
  const Verdict v = JudgeAdvantage();
  if (v == Verdict::Award) {
    PostReport(REV_AWARD_FOUL, ReportFromRecord());
    return;
  }
  // 10.
  if (v == Verdict::Confirm && t >= kConfirmAfterTicks) {
    RULES_signalAdvantage();
    return;
  }
  // 9.
  if (t > (longBall ? kWatchLimitLongBall : kWatchLimit)) PostReport(REV_AWARD_FOUL, ReportFromRecord());
}

bool RULES_awardWatchedPenalty() {
  const FoulRecord& f = RULES_foul;
  if (R().state != REFSTATE_ADVANTAGE || !R().handler || !f.penalty || !f.offender || !f.victim) return false;
  PostReport(REV_AWARD_FOUL, ReportFromRecord());
  return true;
}

void RULES_checkAdvantage(MatchPlayer* player) {
  if (AI_state.gameState != GAMESTATE_INPLAY || !player) return;
  if (R().state == REFSTATE_ADVANTAGE && R().handler) {
    // The marks go first, so the pass that led here does not leave players marked offside once the
    // foul is given.
    RULES_clearOffsideMarks();
    PostReport(REV_AWARD_FOUL, ReportFromRecord());
    return;
  }
  EventPlayerRecord r{};
  r.player = player;
  EVENT_post(REV_BALL_TAKEN, &r, sizeof r);
}

void RULES_foulCallHandler() {
  FoulRecord& f = RULES_foul;
  const bool carded = f.card != CARD_NONE;
  switch (R().step) {
    case 0: {
      // Runs as three steps: step 0 sets the state, the gesture and the books, and the later ones
      // hold a carded call for 30 ticks. Without a card they pass straight through.
      AI_setGameState(GAMESTATE_FOULPOSITIONING, AI_state.restartTeam);
      f.secondBooking = 0;
      if (PlayerBody* referee = REFEREE_getBody()) {
        const float* ball = BALL_getState().position;
        const float h = Animation::WrapTurn(
            MATH_atan2rev(ball[0] - referee->GetPosition()[0], ball[2] - referee->GetPosition()[2]));
        // The signal points a quarter turn to one side. Both branches together give 0.25 when the
        // offenders' attackDir is 1 and -0.25 when it is 0.
        float heading = h > 0.0f ? 0.25f : -0.25f;
        const int endFlag = f.offender && f.offender->team ? f.offender->team->attackDir : 0;
        if ((h > 0.0f && endFlag == 0) || (h <= 0.0f && endFlag == 1)) heading = -heading;
        REFEREE_playSignalAt("REF_FOULCALL", heading);
      }
      if (carded && f.offender) {
        const int team = SideOf(f.offender);
        const int32_t id = f.offender->playerId;
        // The booking is looked up before this yellow is recorded, otherwise every yellow would
        // count as a second one. The yellow is entered first and the red after it, so the
        // statistics hold both.
        if (f.card == CARD_YELLOW && IsBooked(f.offender)) {
          STATS_recordCard(team, id, CARD_YELLOW);
          f.card = CARD_RED;
          f.secondBooking = 1;
        }
        STATS_recordCard(team, id, f.card);
        int32_t seconds = 0, stoppage = 0;
        AI_getMatchTime(&seconds, &stoppage);
        STATS_recordFoul(team, id, f.card == CARD_RED, seconds, f.card == CARD_RED && !f.secondBooking);
        // A card wipes the offending team's foul level, while the general level keeps its value.
        RULES_foulLevels.team[team] = 0.0f;
        ++(f.card == CARD_RED ? RULES_foulCounts.reds : RULES_foulCounts.yellows);
      }
      AI_state.refereeRestart = f.victim;
      EVENT_post(kEventFoulCalled);
      int32_t words[16] = {};
      // The event goes out without a card too, and its kind is then 1.
      words[12] = CardKind();
      words[15] = SideOf(f.offender);
      EVENT_post(kEventCardShown, words, sizeof words);
      AI_state.flags &= ~MATCHF_RULES_WIDE;
      REFEREE_nextStep();
      return;
    }
    case 1:
      if (carded && R().ticksInState < kCardWaitTicks) return;
      REFEREE_nextStep();
      return;
    default: {
      if (carded && R().ticksInState < kCardWaitTicks) return;
      if (f.card == CARD_RED || f.secondBooking) R().sendingOffPending = 1;
      REFEREE_endState(REFSTATE_FOUL_CALL);
      EVENT_post(kEventFoulCallFinished);
      const int state = PBP_getFoulState();
      if (state == 1 || state == 2) EVENT_post(REV_STOPPAGE_READY);
      return;
    }
  }
}

void RULES_sendingOffHandler() {
  // The state ends before the checks, so a foul whose players were cleared cannot hold the referee
  // here.
  REFEREE_endState(REFSTATE_SENDING_OFF);
  MatchPlayer* off = RULES_foul.offender;
  if (!off || !off->team) return;
  const int team = SideOf(off);
  // The count is taken before the removal: 8 leaves 7 and play goes on, 7 leaves 6 and the team
  // forfeits.
  const int before = AI_teams[team].playerCount;
  // The human is moved to another player while this one is still in the team.
  if (off->controller) CONTROLLER_switchFromPlayer(off, 1);
  TEAM_removePlayer(team, off->playerId);
  ++RULES_foulCounts.sentOff;
  if (before < 8) {
    ++RULES_foulCounts.forfeits;
    STATS_recordForfeit(team);
    EVENT_post(REV_TIME_UP);
  }
}

void RULES_resetFoulState() {
  RULES_clearOffsideMarks();
  // With the players gone, the watch, the award and the sending-off return early. The other fields
  // keep their values until the next foul.
  RULES_foul.offender = RULES_foul.victim = nullptr;
  if (R().state == REFSTATE_ADVANTAGE) REFEREE_endState(REFSTATE_ADVANTAGE);
  R().sendingOffPending = 0;
}
