/*
 * Turns a player's task flags, the ball and the game state into a head target and idle
 * permissions. PLAYER_updateLookAt drives the rest: unless the flags settle the look it asks
 * PLAYER_chooseLookTarget for a point, and it then has the idle context rebuilt. The current
 * choice lives on the player as mode, countdown and looked-at player, and Choose replaces it when
 * the countdown runs out.
 */
#include "match/players/lookat.h"

#include "anim/body.h"
#include "frontend/gui_simrand.h"
#include "match/core/aiaccess.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "platform/math.h"

namespace {

constexpr int kShootOutPeriod = 4;
constexpr float kMinLookHeight = 80.0f;
constexpr float kFarLook = 1440.0f;

enum LookMode { LOOK_NONE = 0, LOOK_BALL = 1, LOOK_PLAYER = 3 };

void Choose(MatchPlayer* p) {
  // The full count is 50 to 99 ticks; the branches that halve it hold their look for 25 to 49.
  const int c = static_cast<int>(SIMRAND_next() % 50) + 50;
  const float* at = p->body->GetPosition();
  const float dx = BALL_state.position[0] - at[0], dy = BALL_state.position[1] - at[1],
              dz = BALL_state.position[2] - at[2];
  const float d = MATH_sqrt(dx * dx + dy * dy + dz * dz);
  p->lookMode = LOOK_BALL;
  p->lookCountdown = c;
  p->lookPlayer = nullptr;
  // These players keep the ball for the full count and leave before the later draws, so moving
  // this test would shift the random sequence.
  if (p->positionIndex == 0 || (p->team && p->team->goalkeeper == p) || p->task == 2) return;
  if (d > kFarLook) {
    p->lookMode = LOOK_NONE;
    // One draw settles the far case: below 0.25 the ball, from there up to 0.4 an opponent,
    // otherwise no target. It is taken even when a ball above 112 already forces the ball choice.
    const float r = GuiGetSimRand();
    if (r < 0.25f || BALL_state.position[1] > 112.0f) {
      p->lookMode = LOOK_BALL;
      p->lookCountdown = c / 2;
    } else if (r < 0.4f) {
      p->lookMode = LOOK_PLAYER;
      p->lookCountdown = c / 2;
      p->lookPlayer = PLAYER_findNearestOpponentByCell(p);
    }
    return;
  }
  p->lookPlayer = PLAYER_findNearestOpponentByCell(p);
  float e = 9999.0f;
  if (p->lookPlayer)
    e = AI_approxDistance(p->lookPlayer->body->GetPosition()[0] - at[0],
                          p->lookPlayer->body->GetPosition()[2] - at[2]);
  // Both conditions are tested in this order so that the draw is made only
  // for players beyond 240 of the ball.
  if (d > 240.0f && GuiGetSimRand() < 0.5f && p->lookPlayer && e < 480.0f) {
    p->lookMode = LOOK_PLAYER;
    p->lookCountdown = c / 2;
  }
}

float PlanarSquared(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return dx * dx + dz * dz;
}

}  // namespace

bool PLAYER_chooseLookTarget(MatchPlayer* player, float* out) {
  if (AI_getPeriodType() == kShootOutPeriod) return false;
  if (AI_state.gameState != GAMESTATE_INPLAY) {
    for (int i = 0; i < 3; ++i) out[i] = BALL_state.restartSpot[i];
  } else {
    // The count runs down here in open play, so a stoppage pauses the choice; a count of 1 or less
    // leads to a new one at once.
    if (--player->lookCountdown <= 0) Choose(player);
    switch (player->lookMode) {
      case LOOK_NONE:
        return false;
      case LOOK_BALL:
        for (int i = 0; i < 3; ++i) out[i] = BALL_state.position[i];
        break;
      case LOOK_PLAYER:
        if (player->lookPlayer && player->lookPlayer->body)
          for (int i = 0; i < 3; ++i) out[i] = player->lookPlayer->body->GetPosition()[i];
        break;
      default:
        break;
    }
  }
  if (out[1] < kMinLookHeight) out[1] = kMinLookHeight;
  return true;
}

void PLAYER_updateLookAt(MatchPlayer* player) {
  PlayerBody* body = player->body;
  if (!body) return;
  const uint32_t f = PLAYER_taskFlags(player);
  body->turnOrRunAllowed = !(f & TASKF_NO_TRANSITIONS);
  body->variantsAllowed = !(f & TASKF_NO_TRANSITION_VARIANT);
  if (!(f & TASKF_OWN_LOOK) && !player->lookAtHold) {
    if (f & TASKF_LOOK_AT_BALL) {
      // The ball's position goes in as it is, without the minimum height the chooser applies.
      body->SetLookAtTarget(BALL_state.position, (f & TASKF_LOOK_FLAG) ? 1 : 0, 0.25f, 0.25f);
    } else {
      float p[3] = {0.0f, 0.0f, 0.0f};
      if (PLAYER_chooseLookTarget(player, p)) body->SetLookAtTarget(p, 0, 0.25f, 0.25f);
    }
  }
  // Returning here leaves the idle context of an earlier tick in place.
  if (f & TASKF_NO_IDLE) {
    body->idleAllowed = false;
    return;
  }
  body->idleAllowed = true;
  PLAYER_updateIdleContext(player);
  // 230400 is 480 squared, which saves the root.
  if (AI_state.gameState == GAMESTATE_INPLAY &&
      PlanarSquared(body->GetPosition(), BALL_state.targetPosition) < 230400.0f)
    body->idleAllowed = false;
}

void PLAYER_updateIdleContext(MatchPlayer* player) {
  PlayerBody* body = player->body;
  uint32_t bits = 0;
  const bool tired = player->energy < 0.5f;
  // Tiredness counts for far players alone: in state 1, a player 900 away with energy 0.4 ends at
  // 0x03 | 0x10 | 0x08 = 0x1B.
  auto nearOrFar = [&](bool near) {
    bits |= near ? 0x04u : 0x10u;
    if (!near && tired) bits |= 0x08u;
  };
  switch (AI_state.gameState) {
    case 0:
      bits = player->task == 8 ? 0x40u : player->task == 9 ? 0x80u : 0x20u;
      break;
    case 1: {
      const float d = AI_approxDistance(BALL_state.restartSpot[0] - body->GetPosition()[0],
                                        BALL_state.restartSpot[2] - body->GetPosition()[2]);
      if (player->task == 3 && d <= 1200.0f) {
        bits = 0x05u;
      } else {
        bits = 0x03u;
        nearOrFar(d <= 720.0f);
      }
      break;
    }
    case 2:
    case 5:
      bits = 0x06u;
      break;
    case 3:
    case 9:
      bits = 0x03u;
      nearOrFar(PlanarSquared(body->GetPosition(), BALL_state.restartSpot) < 518400.0f);
      break;
    default:
      break;
  }
  body->idleContext = bits;
}
