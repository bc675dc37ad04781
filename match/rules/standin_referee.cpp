#include "match/rules/standin_referee.h"

#include <cmath>

#include "anim/body.h"
#include "anim/seqbank.h"
#include "match/core/field.h"
#include "match/core/standin_ai.h"
#include "match/players/playerenergy.h"
#include "match/players/standin_contact.h"
#include "match/players/controller.h"
#include "match/players/standin_seats.h"
#include "match/core/matchstate.h"
#include "match/core/standin_calls.h"
#include "shell/matchstep.h"
#include "platform/settings.h"

namespace {

RulesStandin g_rules;
PlayerBody g_officials[3];

// The match clock's period flag word (the shell reads it as the rules'
// flag word); bit 0x20 halts the tick body.
uint32_t& PeriodFlags() { return AI_clock.periodFlags; }
constexpr uint32_t kHalted = 0x20;

void Note(const char* name) {
  ++g_rules.calls;
  g_rules.last = name;
}

void PlaceOfficials() {
  const float referee[3] = {0.0f, 0.0f, -240.0f};
  const float line1[3] = {-FIELD_pitch.halfWidth, 0.0f, 0.0f};
  const float line2[3] = {FIELD_pitch.halfWidth, 0.0f, 0.0f};
  g_officials[0].SetPosition(referee);
  g_officials[1].SetPosition(line1);
  g_officials[2].SetPosition(line2);
  for (PlayerBody& b : g_officials) b.ClearMoveTarget();
}

// The frame's period: half a second of positioning after its start, then
// the ball in play; every 50 ticks in play a second of the clock; at the
// period's duration play stops (state 7) and the tick halts; the second
// period's end finishes the match (exit code 2).
constexpr int32_t kPositioningTicks = 25;

void TickMatchClock() {
  if (AI_state.gameState == GAMESTATE_PERIODSTART) {
    if (AI_clock.matchTick - AI_state.stateTick >= kPositioningTicks)
      AI_setGameState(GAMESTATE_INPLAY, AI_state.restartTeam);
    return;
  }
  if (AI_state.gameState != GAMESTATE_INPLAY) return;
  AI_clock.subSecondTicks += AI_clock.ticksThisStep;
  while (AI_clock.subSecondTicks >= 50) {
    AI_clock.subSecondTicks -= 50;
    ++AI_clock.periodSeconds;
    ++AI_clock.totalSeconds;
  }
  if (AI_clock.periodDurationSeconds <= 0 || AI_clock.periodSeconds < AI_clock.periodDurationSeconds) return;
  AI_setGameState(GAMESTATE_CLOCKSTOP, 0);
  PeriodFlags() |= kHalted;
  ++g_rules.periodEnds;
  if (AI_clock.currentPeriod >= 1) {
    PeriodFlags() |= PERIODF_MATCH_OVER;
    BE_setExitCode(BE_EXIT_FINISHED);
  }
}

}  // namespace

// ---- lifecycle -------------------------------------------------------------
void RULES_reset() {
  ++g_rules.resets;
  g_rules.ticks = g_rules.seconds = 0;
  PeriodFlags() |= kHalted;
  AI_state.flags &= ~(MATCHF_RULES_RESTART | MATCHF_RULES_CLOCK | MATCHF_RULES_WIDE);
  AI_state.gameState = GAMESTATE_WHISTLE;
}

void RULES_registerEvents() { Note("RULES_registerEvents"); }

void RULES_tick() {
  STANDINCALLS_note("RULES_tick");
  ++g_rules.ticks;
  if (g_rules.ticks % AI_getTickRate() == 0) {
    ++g_rules.seconds;
    TEAM_adjustEnergy(0, 8);
    TEAM_adjustEnergy(1, 8);
  }
  if (g_rules.periodLengthTicks > 0 && g_rules.ticks >= g_rules.periodLengthTicks && !(PeriodFlags() & kHalted)) {
    PeriodFlags() |= kHalted;
    ++g_rules.periodEnds;
  }
  TickMatchClock();
}

void RULES_startPeriod() {
  g_rules.ticks = 0;
  g_rules.periodLengthTicks = Settings_GetInt("OPTIONS/HALF_LENGTH") * AI_getTickRate();
  PeriodFlags() &= ~kHalted;
}

void RULES_checkAdvantage(MatchPlayer*) { Note("RULES_checkAdvantage"); }
void RULES_setupPracticeKick(int) { Note("RULES_setupPracticeKick"); }
void RULES_setupPracticeSetPiece(int) { Note("RULES_setupPracticeSetPiece"); }

void REFEREE_init() { PlaceOfficials(); }
void REFEREE_exit() { Note("REFEREE_exit"); }
void REFEREE_startMatch() { PlaceOfficials(); }
void REFEREE_startHalf(int) { PlaceOfficials(); }
void REFEREE_setState(int state) { g_rules.refereeState = state; }
int RULES_getMode() { return 0; }
bool SETPLAY_isCornerInProgress() { return false; }
void LINESMAN_init() { PlaceOfficials(); }
void LINESMAN_exit() { Note("LINESMAN_exit"); }
void LINESMAN_startMatch() { PlaceOfficials(); }
void LINESMAN_startHalf() { PlaceOfficials(); }
void LINESMAN_tick() {
  STANDINCALLS_note("LINESMAN_tick");
  // Each linesman keeps level with the ball along his touch line.
  const float* ball = CONTACT_standin().ball;
  for (int i = 1; i <= 2; ++i) {
    const float target[3] = {i == 1 ? -FIELD_pitch.halfWidth : FIELD_pitch.halfWidth, 0.0f, ball[2]};
    g_officials[i].SetMoveTarget(target, 1);
  }
}
void LINESMAN_registerEvents() { Note("LINESMAN_registerEvents"); }
void SETPLAY_initLibrary(int, const void*) { Note("SETPLAY_initLibrary"); }
void SETPLAY_exitLibrary() { Note("SETPLAY_exitLibrary"); }
void SETPLAY_initZones() { Note("SETPLAY_initZones"); }

// ---- set plays -------------------------------------------------------------
bool SETPLAY_isInProgress() {
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < SEATS_PER_SIDE; ++i) {
      const PlayerSeat* s = SEATS_at(side, i);
      if (s && s->task >= 41 && s->task <= 47) return true;
    }
  return false;
}
bool SETPLAY_isInZone(const float*) { return Note("SETPLAY_isInZone"), false; }
void SETPLAY_startTakerTask(MatchPlayer* player) {
  Note("SETPLAY_startTakerTask");
  if (PlayerSeat* s = SEATS_find(player)) s->task = 40;
}
void SETPLAY_requestTakerKick(MatchPlayer*) { Note("SETPLAY_requestTakerKick"); }
void SETPLAY_aimTakerKick(MatchPlayer*, float) { Note("SETPLAY_aimTakerKick"); }
void SETPLAY_aimTakerShortKick(MatchPlayer*, float) { Note("SETPLAY_aimTakerShortKick"); }
void SETPLAY_chooseReceiver(MatchPlayer*, int) { Note("SETPLAY_chooseReceiver"); }
bool SETPLAY_isReceiverWaiting(MatchPlayer*) { return Note("SETPLAY_isReceiverWaiting"), false; }
void SETPLAY_orderWall(MatchPlayer*, int) { Note("SETPLAY_orderWall"); }
void SETPLAY_leaveTask(MatchPlayer*) { Note("SETPLAY_leaveTask"); }
void CORNER_requestKick(MatchPlayer*, float) { Note("CORNER_requestKick"); }

bool SEQUENCE_findContactEvent(const Animation::Sequence* sequence, int32_t* frame) {
  const Animation::SequenceEvent* e = sequence ? sequence->FindEvent(Animation::SEQEVENT_STRIKE) : nullptr;
  if (!e) return false;
  if (frame) *frame = e->time;
  return true;
}

// ---- penalties and injuries -------------------------------------------------
int PENALTY_readStickSide(MatchPlayer* player) {
  const PlayerSeat* s = SEATS_find(player);
  const ControllerInputBlock* block = s ? CONTROLLER_getActiveBlock(CONTROLLER_get(s->controller)) : nullptr;
  if (!block) return 2;
  const int x = block->field[0], y = block->field[1];
  if (x * x + y * y < 64 * 64) return 2;  // less than half way
  if (x <= -96) return 0;
  if (x < 0) return 1;
  if (x >= 96) return 4;
  return x > 0 ? 3 : 2;
}

int INJURY_roll(MatchPlayer*, MatchPlayer*, int32_t* second) {
  Note("INJURY_roll");
  if (second) *second = 0;
  return 0;
}

// ---- restarts and tasks ----------------------------------------------------
bool RULES_restartSpot(int kind, const float* out, float* spot) {
  const MathVec3 reference = {out[0], out[1], out[2]};
  MathVec3 at = {0.0f, 0.0f, 0.0f};
  switch (kind) {
    case 0:  // kick-off
      break;
    case 1:  // throw-in: on the touch line where the ball crossed it
      at.x = out[0] < 0.0f ? -FIELD_pitch.halfWidth : FIELD_pitch.halfWidth;
      at.z = std::fmax(-FIELD_pitch.halfLength, std::fmin(FIELD_pitch.halfLength, out[2]));
      break;
    case 2:
      FIELD_getCornerSpot(reference, &at);
      break;
    case 3:
      FIELD_getGoalKickSpot(reference, &at);
      break;
    default:
      return false;
  }
  spot[0] = at.x;
  spot[1] = 0.0f;
  spot[2] = at.z;
  return true;
}

void RULES_runMoveTask(PlayerSeat* s) {
  float target[3];
  if (s->controller >= 0) {
    SEATS_getStickTargetPoint(s, target);
    s->body->SetMoveTarget(target, 0);
    return;
  }
  const float* t = s->hasTarget ? s->target : s->kickOffSpot;
  for (int i = 0; i < 3; ++i) target[i] = t[i];
  s->body->SetMoveTarget(target, 1);
}

bool RULES_isHoldTask(int task) { return (task >= 4 && task <= 12) || task == 25 || task == 26 || (task >= 40 && task <= 47); }

RulesStandin& RULES_standin() { return g_rules; }

void RULES_standinReset() {
  g_rules = RulesStandin{};
  for (PlayerBody& b : g_officials) b = PlayerBody{};
}

PlayerBody* RULES_officialBody(int n) { return n >= 0 && n < 3 ? &g_officials[n] : nullptr; }
