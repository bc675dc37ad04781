/*
 * Decides whether a tackle hurts the victim, applies the result, and runs the player tasks for
 * lying hurt, playing a set sequence and recovering after a kick. A roll yields a kind, part and
 * severity; applying them updates player, team and statistics, then starts task 4. The tasks keep
 * their progress in the player's task scratch and step number, and normally hand back to
 * positioning, though kick recovery may go into a stored run instead.
 */
#include "match/rules/injury.h"

#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/stats.h"
#include "match/players/handover.h"
#include "match/players/playerenergy.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/powerup.h"
#include "match/players/supportrun.h"
#include "platform/settings.h"

namespace {

constexpr int kWindedEnergy = 7;
constexpr int kHeadingLockTicks = 25;
constexpr int kRunAfterTicks = 15;
constexpr float kSequenceBlend = 8.0f;

// The scratch of tasks 4 to 7: the tick the step began and the countdown.
struct RecoveryScratch {
  int32_t stepTick;
  int32_t countdown;
  int32_t sequence;  // task 5: the bank index playing, -1 none
};
static_assert(sizeof(RecoveryScratch) <= TASK_SCRATCH_BYTES);

RecoveryScratch* Scratch(MatchPlayer* p) { return reinterpret_cast<RecoveryScratch*>(p->taskScratch); }

// Stamps the current tick along with the step, so TicksInStep counts from this change; setting
// taskStep directly would leave the old stamp.
void NextStep(MatchPlayer* p, int step) {
  p->taskStep = step;
  Scratch(p)->stepTick = AI_clock.matchTick;
}
int32_t TicksInStep(MatchPlayer* p) { return AI_clock.matchTick - Scratch(p)->stepTick; }

// His own defensive third: beyond a sixth of the length from the halfway
// line toward the goal he defends.
bool InOwnThird(const MatchPlayer* p) {
  // A team with attackDir 0 defends the negative z end. On a length of 105 the limit is 17.5, so z
  // = -30 becomes 30 and counts as its own third.
  const float ownSign = p->team->attackDir == 0 ? -1.0f : 1.0f;
  return p->body->GetPosition()[2] * ownSign > FIELD_pitch.length / 6.0f;
}

void StandStill(MatchPlayer* p) { PLAYER_moveTo(p, p->body->GetPosition()); }

void LetGoOfBall(MatchPlayer* p) {
  if (BALL_state.owner == p) BALL_releasePossessionQuiet(p);
}

}  // namespace

// Clears both outputs before any test, so a caller reads 0 and 0 when nothing happens; either
// pointer may be null. The shared random stream is touched only after the eligibility tests pass.
int INJURY_roll(MatchPlayer* tackler, MatchPlayer* victim, int32_t* part, int32_t* severity) {
  if (part) *part = 0;
  if (severity) *severity = 0;
  if (!tackler || !victim || !victim->team || !victim->body) return INJURY_NONE;
  if (tackler->positionIndex == 0 || victim->positionIndex == 0 || InOwnThird(victim) || victim->injured)
    return INJURY_NONE;
  // The draw is 0 to 99, so a setting of 0 never injures and 100 always lets the roll continue.
  if (static_cast<int>(SIMRAND_next() % 100) >= Settings_GetInt("INJURY_PERCENTAGE")) return INJURY_NONE;
  // Condition scales the winding chance: a setting of 60 at condition 0.5 gives 30, so draws 0 to
  // 29 wind him and the rest injure him.
  const float winding = static_cast<float>(Settings_GetInt("INJURY_CHANCE_OF_WINDING")) * victim->condition;
  const int kind = static_cast<float>(SIMRAND_next() % 100) < winding ? INJURY_WINDED : INJURY_INJURED;
  // Both draws are made even for a winded player or null outputs, which keeps the number of draws
  // independent of the result.
  const int r = static_cast<int>(SIMRAND_next() % 100);
  const int s = static_cast<int>(SIMRAND_next() % 100);
  // Part 1 comes from draws 82 to 99, 18 in 100. Severity is 3 for 5 in 100, 2 for 20 and 1 for
  // 75.
  if (part) *part = r > 81 ? 1 : 0;
  if (severity) *severity = s < 5 ? 3 : s < 25 ? 2 : 1;
  return kind;
}

void INJURY_apply(int kind, MatchPlayer* player, int32_t part, int32_t severity, int32_t time) {
  if (kind == INJURY_NONE || !player || !player->team || !player->body) return;
  // A team at its injury limit takes no further effect, not even winding, although winding itself
  // never raises the count.
  if (!Settings_GetInt("OPTIONS/INJURIES") || AI_state.practiceMode != 0 || player->injured ||
      player->team->injuryCount >= INJURY_TEAM_LIMIT)
    return;
  player->injuryKind = kind;
  if (kind == INJURY_WINDED) {
    PLAYER_adjustEnergy(player, kWindedEnergy);
  } else {
    ++player->team->injuryCount;
    // The flag is set before the maximum speed is refreshed, the same order the heal step uses
    // when clearing it.
    player->injured = 1;
    PLAYER_refreshMaxSpeed(player);
    PLAYER_overrideControllerHeading(player, kHeadingLockTicks);
    player->positioning[POSWORD_RUN_REQUEST] = 0;  // no stored run waits for him now
    if (PlayerMatchStats* row = player->statsRow) {
      row->injuryKind = static_cast<uint8_t>(part);
      row->injurySeverity = static_cast<uint8_t>(severity);
    }
    EventPlayerRecord record{};
    record.player = player;
    EVENT_post(INJURY_EVENT, &record, sizeof record);
    STATS_recordInjury(player, severity, time);
  }
  PLAYER_setTask(player, 4, 0, kind, 0);
}

void INJURY_applyNow(int kind, MatchPlayer* player, int32_t part, int32_t severity) {
  INJURY_apply(kind, player, part, severity, AI_clock.totalSeconds);
}

// ---- task 4 -------------------------------------------------------------------
void HURT_groundTask(MatchPlayer* player) {
  StandStill(player);
  // Winded and injured players share this wait; only the heal step clears the injured flag, so an
  // injured player returns to positioning still injured.
  switch (player->taskStep) {
    case 0:
      if (player->controller) CONTROLLER_switchFromPlayer(player, 1);
      NextStep(player, 1);
      break;
    case 1:
      if (TicksInStep(player) >= INJURY_GROUND_TICKS) PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
      break;
    // Step 1 never leads here; the step has to be set from outside this function.
    case INJURY_HEAL_STEP:
      player->injured = 0;
      PLAYER_refreshMaxSpeed(player);
      PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
      break;
    default:
      PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
      break;
  }
}

// ---- task 5 -------------------------------------------------------------------
void SEQUENCE_playTask(MatchPlayer* player) {
  RecoveryScratch* s = Scratch(player);
  PlayerBody* body = player->body;
  if (player->team) POWERUP_setLevel(player->team->side, 0.0f);
  if (player->taskStep == 0) {
    LetGoOfBall(player);
    s->sequence = -1;
    // The low 16 bits of the first parameter hold the bank index; an index past the bank's end or
    // a sequence of another kind plays nothing.
    const int index = static_cast<int>(player->taskParam1 & 0xFFFF);
    const Animation::Bank::Sequence* seq =
        index < Animation::SequenceBank::Count() ? Animation::SequenceBank::Get(index) : nullptr;
    if (seq && seq->GetNodeKind() == Animation::SEQNODE_PLAIN) {
      // The second parameter is the final heading in 1/1024 turns. The clip's own turn is
      // subtracted so he ends on it: 512 with a quarter-turn clip starts at 0.25 and finishes at
      // 0.5.
      const float heading =
          Animation::WrapTurn(static_cast<float>(player->taskParam2) / 1024.0f - seq->GetTurn());
      body->StopMovement();
      if (Animation::PlayClip(body, seq, heading, kSequenceBlend)) s->sequence = index;
    }
    NextStep(player, 1);
  }
  const Animation::AnimationController* c = body->GetCurrent();
  const Animation::Bank::Sequence* playing = c ? c->GetSequence() : nullptr;
  // Comparing the index as well as the time left means that another clip taking over the body also
  // ends the wait.
  const bool busy = s->sequence >= 0 && c && playing && playing->Index() == s->sequence &&
                    c->GetTimeRemaining() > 0.0f;
  if (busy) return;
  body->SetFacingRequest(body->GetTargetHeading());
  if (s->countdown > 0) {
    --s->countdown;
    return;
  }
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
}

// ---- tasks 6 and 7 ------------------------------------------------------------
void KICK_recoveryTask(MatchPlayer* player) {
  RecoveryScratch* s = Scratch(player);
  // The setup tick falls through to the countdown, so a parameter of 3 stands him still for three
  // updates, the first included, and the fourth moves on.
  if (player->taskStep == 0) {
    s->countdown = static_cast<int32_t>(player->taskParam1);
    LetGoOfBall(player);
    if (BALL_state.intendedReceiver == player) BALL_setIntendedReceiver(nullptr);
    if (BALL_state.holder == player) BALL_state.holder = nullptr;
    NextStep(player, 1);
  }
  if (s->countdown > 0) {
    --s->countdown;
    StandStill(player);
    return;
  }
  // The stored run also needs 15 ticks since the step began, so after a shorter countdown he goes
  // to positioning without starting it here.
  if (player->positioning[POSWORD_RUN_REQUEST] && TicksInStep(player) >= kRunAfterTicks) {
    const int before = player->task;
    PLAYER_startRun(player);
    // A changed task means the run took hold; carrying on would overwrite it with positioning.
    if (player->task != before) return;
  }
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
}
