/*
 * Holds the constant table that maps a task id to its update, exit and flags, and runs players
 * through it. A switch runs the old exit, wipes the shared scratch state, then copies the new
 * row's functions and flags into the player, so that the tick can call the update through the
 * player alone. The tick step runs that update, a callback that has come due, the acceleration
 * limit and the restart clearance, in that order. Debug and practice set-ups move bodies before
 * the step, and the energy update follows it.
 */
#include "match/players/playertask.h"

#include <cstring>
#include <initializer_list>

#include "anim/body.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/players/avoid.h"
#include "match/players/contacttask.h"
#include "match/players/goaliecharge.h"
#include "match/players/goaliecollect.h"
#include "match/players/goaliedistribute.h"
#include "match/players/goaliepenalty.h"
#include "match/players/goalieposition.h"
#include "match/players/goaliesave.h"
#include "match/players/jostle.h"
#include "match/players/kicktest.h"
#include "match/players/playerenergy.h"
#include "match/players/playerreset.h"
#include "match/players/receive.h"
#include "match/players/shield.h"
#include "match/players/ballcontact.h"
#include "match/players/stumble.h"
#include "match/players/tackle.h"
#include "match/players/traptask.h"
#include "match/rules/freekickshot.h"
#include "match/rules/injury.h"
#include "match/rules/outfield.h"
#include "match/rules/penalty.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplaydeliver.h"
#include "match/rules/setplaylayoff.h"
#include "match/rules/setplayrunner.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplayrole.h"
#include "match/rules/throwin.h"
#include "match/rules/kickoff.h"
#include "match/rules/stoppage.h"
#include "match/rules/wall.h"
#include "platform/settings.h"

namespace {

// Turns bit numbers into a flag word while compiling: Bits({3, 7}) is 0x08 | 0x80 = 0x88, which is
// TASKF_OWN_ACCEL with TASKF_SEPARATE.
constexpr uint32_t Bits(std::initializer_list<int> bits) {
  uint32_t w = 0;
  for (int b : bits) w |= 1u << b;
  return w;
}

constexpr PlayerTaskFn kHold = CONTACT_holdTask;

constexpr float kWalkSpeed = 7.0f;
constexpr float kTaskAcceleration = 0.4f;

void SetWalkSpeed(PlayerBody* body) {
  body->requestedSpeed = body->topSpeed < kWalkSpeed ? body->topSpeed : kWalkSpeed;
}

void MoveBody(PlayerBody* body, float x, float y, float z) {
  const float p[3] = {x, y, z};
  body->SetPosition(p);
}

}  // namespace

// The rows, by task id; the comment names the task.
const PlayerTask PLAYER_TASKS[TASK_COUNT] = {
    {OUTFIELD_waitDeadBall, nullptr, Bits({7})},  // 0 dead-ball positioning
    {OUTFIELD_faceBall, nullptr, Bits({7})},      // 1 dead-ball positioning
    {OUTFIELD_orderedRun, nullptr, Bits({3, 7})},  // 2 run to a point
    {OUTFIELD_play, nullptr, Bits({3, 7})},       // 3 free play
    {HURT_groundTask, nullptr, Bits({5, 7})},      // 4 hurt player
    {SEQUENCE_playTask, nullptr, Bits({2, 5, 7})},  // 5 plays a sequence
    {KICK_recoveryTask, nullptr, Bits({0, 2, 5, 7, 11})},  // 6 after a kick
    {KICK_recoveryTask, nullptr, Bits({0, 1, 2, 5, 11})},  // 7 after a tackle, down
    {KICKOFF_takerTask, nullptr, Bits({2, 7})},    // 8 kick-off taker
    {KICKOFF_partnerTask, nullptr, Bits({2, 7})},  // 9 kick-off partner
    {THROWIN_task, nullptr, Bits({2})},        // 10 throw-in
    {PENALTY_takerTask, nullptr, Bits({7})},   // 11 penalty taker
    {PENALTY_takerTask, nullptr, Bits({7})},   // 12 shoot-out kick taker
    {GOALIE_taskPosition, nullptr, Bits({7, 9, 11, 13})},  // 13 goalkeeper positioning
    {GOALIE_taskLeadIn, nullptr, 0},           // 14 goalkeeper lead-in move
    {GOALIE_taskCollectRun, nullptr, 0},       // 15 goalkeeper collection run
    {GOALIE_taskSave, nullptr, Bits({2})},     // 16 goalkeeper save
    {GOALIE_taskCollect, nullptr, Bits({2})},  // 17 goalkeeper collection
    {GOALIE_taskRecover, nullptr, 0},          // 18 goalkeeper contact and recovery
    {GOALIE_taskRecover, nullptr, 0},          // 19 goalkeeper contact and recovery
    {GOALIE_taskHoldBall, nullptr, Bits({2, 9, 11})},  // 20 goalkeeper holding the ball
    {GOALIE_taskCharge, nullptr, Bits({7})},  // 21 goalkeeper charge
    {GOALIE_taskDistribute, nullptr, Bits({2})},  // 22 goalkeeper distribution
    {GOALIE_taskGetUp, nullptr, Bits({7, 13})},  // 23 goalkeeper getting up
    {GOALIE_taskStand, nullptr, Bits({7})},      // 24 goalkeeper trap stance
    {PENALTY_keeperTask, nullptr, Bits({2, 11})},  // 25 goalkeeper facing a spot kick
    {STOPPAGE_reactionTask, STOPPAGE_reactionExit, Bits({2, 7, 11})},  // 26 stoppage reaction
    {RECEIVE_update, RECEIVE_exitTask, Bits({2, 8, 9, 11})},  // 27 receiving the ball
    {TRAP_update, TRAP_exit, Bits({8, 9, 11, 12})},      // 28 trapping the ball
    {SETTLE_update, nullptr, Bits({0, 2, 5, 7, 11})},  // 29 settling after a reception
    {PLAYER_runKickTestTask, nullptr, Bits({7})},  // 30 kick tuning test
    {JOSTLE_update, JOSTLE_exitTask, Bits({2, 3, 7, 9, 11})},  // 31 jostle
    {CONTACT_update, nullptr, Bits({0, 2, 10})},  // 32 ball contact
    {CHALLENGE_update, nullptr, Bits({0, 2, 3, 8, 10})},  // 33 stumble
    {AVOID_update, nullptr, Bits({0, 2, 3, 8, 9})},  // 34 stumble, second kind
    {kHold, nullptr, 0},                       // 35 ball contact
    {TACKLE_update, nullptr, Bits({0, 2})},    // 36 tackle
    {DUEL_update, DUEL_exitTask, Bits({2, 7})},  // 37 side-by-side duel
    {SHIELD_update, nullptr, Bits({2, 11})},   // 38 shield
    {SHIELD_updateDuel, nullptr, Bits({2})},   // 39 shield, second phase
    {SETPLAY_updateTakerTask, nullptr, Bits({2, 3, 11})},  // 40 single free-kick taker
    {SETPLAY_updateShotTask, nullptr, Bits({2, 3, 11})},  // 41 direct free-kick shot
    {SETPLAY_layOffTask, nullptr, Bits({2, 11})},  // 42 set-play lay-off
    {SETPLAY_deliveryTask, nullptr, Bits({2, 11})},  // 43 set-play delivery taker
    {SETPLAY_updateWall, SETPLAY_leaveWall, Bits({11})},  // 44 set-play wall
    {SETPLAY_updatePositioning, nullptr, Bits({2})},  // 45 set-play role, play type 0
    {SETPLAY_updateRunner, nullptr, Bits({2, 7})},  // 46 set-play role, play types above 5
    {SETPLAY_updateBoxRole, nullptr, Bits({2, 9})},  // 47 box role
};

void PLAYER_leaveTask(MatchPlayer* player) {
  // The exit must run before the wipe, because it may still need the step and scratch of its task.
  // The taskExit pointer itself stays set here; PLAYER_setTask replaces it.
  if (player->taskExit) player->taskExit(player);
  std::memset(player->taskScratch, 0, sizeof player->taskScratch);
  player->taskStep = 0;
  player->setPlayFlag = 0;
  player->contactCountdown = 0;
}

void PLAYER_setTask(MatchPlayer* player, int task, uint8_t runNow, intptr_t param1, intptr_t param2) {
  PlayerBody* body = player->body;
  PLAYER_leaveTask(player);
  SetWalkSpeed(body);
  const int old = player->task;
  // The positioning, runner and box roles (45, 46, 47) release their role
  // animations on the way out.
  if (old >= TASK_SETPLAY_POSITIONING && old <= TASK_SETPLAY_BOX) SETPLAY_leaveTask(player);
  // A set shieldHandover skips this clean-up when the second shield phase ends.
  if (old == TASK_SHIELD_SECOND && !player->shieldHandover) SHIELD_leaveDuel(player);
  // Done before the table lookup, so a goalkeeper gets the update and flags of row 13, and
  // player->task reads 13 and not the 3 that was asked for.
  if (player->positionIndex == 0 && task == TASK_POSITIONING) task = TASK_KEEPER_POSITIONING;
  player->previousTask = old;
  player->taskParam1 = param1;
  player->task = task;
  player->taskParam2 = param2;
  player->taskStep = 0;
  player->taskTimer = 0;
  body->outfield = player->positionIndex != 0;
  const PlayerTask& entry = PLAYER_TASKS[task];
  player->ballPassesThrough = (entry.flags & TASKF_BALL_PASSES) ? 1 : 0;
  player->taskUpdate = entry.update;
  player->taskExit = entry.exit;
  // Without either flag the separation is switched off. From free play (bits 3 and 7) to receiving
  // (bit 8) bodySeparation stays 1; from free play to a goalkeeper save (bit 2 only) it becomes 0.
  if (!(entry.flags & TASKF_KEEP_SEPARATE)) player->bodySeparation = (entry.flags & TASKF_SEPARATE) ? 1 : 0;
  // Set again after the leave calls above, so the new task starts from walking pace whatever speed
  // they requested.
  SetWalkSpeed(body);
  player->lookAtHold = 0;
  // Last, because the update needs the new parameters, step and flags in place, and may itself
  // switch the task again.
  if (runNow && player->taskUpdate) player->taskUpdate(player);
}

void PLAYER_stepTask(MatchPlayer* player) {
  const bool suspendedTicks = (AI_state.flags & MATCHF_RUN_WHILE_SUSPENDED) != 0;
  if (!suspendedTicks && player->taskUpdate) player->taskUpdate(player);
  // Outside the suspension test, so a due callback still runs on ticks where the task update is
  // held back.
  if (player->scheduledCallback && player->dueTick <= AI_clock.matchTick) {
    // Cleared first, so that the callback may schedule the next one.
    const PlayerTaskFn callback = player->scheduledCallback;
    player->dueTick = -1;
    player->scheduledCallback = nullptr;
    callback(player);
  }
  // The flags are read after the update and the callback, so if either switched the task, the new
  // task's flag decides. Without TASKF_OWN_ACCEL, a limit set by the update is overwritten on the
  // same tick.
  if (!(PLAYER_taskFlags(player) & TASKF_OWN_ACCEL)) player->body->acceleration = kTaskAcceleration;
  if (AI_state.gameState != GAMESTATE_INPLAY && !suspendedTicks) PLAYER_faceRestart(player);
}

namespace {

int g_debugTask = 0;
int g_oneOnOne = 0;
bool g_bound = false;

void BindCreated(const char* key, int* variable) {
  // An absent key is created as 0 first, which leaves both debug modes off by default.
  if (!Settings_HasKey(key)) Settings_SetInt(key, 0);
  Settings_BindInt(key, variable);
}

}  // namespace

void PLAYER_tick(MatchPlayer* player) {
  if (!g_bound) {
    g_bound = true;
    BindCreated("DEBUG_TASK", &g_debugTask);
    BindCreated("ONE_ON_ONE", &g_oneOnOne);
  }
  const float offPitchZ = 2.0f * FIELD_pitch.goalLines[player->team->attackDir];
  // DEBUG_TASK takes precedence: ONE_ON_ONE works only while it is 0. The move is repeated on each
  // tick in play, so a body that walks back is put out again.
  if (g_debugTask == 0 && g_oneOnOne == 1) {
    if (AI_state.gameState == GAMESTATE_INPLAY && player->lineupIndex != 6)
      MoveBody(player->body, 0, 0, offPitchZ);
  } else if (g_debugTask != 0) {
    // Only line-up index 6 of side 0 stays. The others also move their own team's goalkeeper, who
    // does not come through this outfield tick; that includes side 0's goalkeeper, moved by his
    // teammates.
    if (!(player->team->side == 0 && player->lineupIndex == 6)) {
      MoveBody(player->body, 0, 0, offPitchZ);
      if (MatchPlayer* keeper = player->team->goalkeeper) MoveBody(keeper->body, 0, 0, offPitchZ);
    }
  }
  // In practice modes 5 to 10 a free kick keeps just the shot taker (task 41) and the wall (task
  // 44) on the pitch. Parking comes before the task step and is repeated each tick, so the
  // movement of other tasks cannot bring a player back.
  if (AI_state.practiceMode >= 5 && AI_state.practiceMode <= 10 && AI_state.gameState == GAMESTATE_FREEKICK &&
      player->task != TASK_SETPLAY_TAKER && player->task != TASK_SETPLAY_WALL)
    PLAYER_parkOffPitch(player);
  PLAYER_stepTask(player);
  PLAYER_updateEnergy(player);
}

void PLAYER_stepTaskAndEnergy(MatchPlayer* player) {
  PLAYER_stepTask(player);
  PLAYER_updateEnergy(player);
}

void PLAYER_parkOffPitch(MatchPlayer* player) {
  const float z = FIELD_pitch.halfLength - 864.0f;
  MoveBody(player->body, 14000.0f, 0.0f, player->team->attackDir ? z : -z);
  // Parked players of one team share a single point, so with separation on they would push each
  // other apart. The flag stays 0 until a task switch or other code sets it again.
  player->bodySeparation = 0;
}
