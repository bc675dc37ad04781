/*
 * Builds one shared state block from either of two sources: the replay ring's frames while a goal
 * replay plays, otherwise the live match. The replay is tried first and the live path runs only
 * when it yields no frame. Both fill the same static block, so a pointer from an earlier call
 * shows the newer content after the next one. The live path and the ring's recorder take their
 * bodies from the same mapping, which keeps an entity's index the same live and replayed.
 */
#include "presentation/standin_replaystate.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/rules/officials.h"
#include "presentation/standin_replayplay.h"
#include "presentation/standin_replayring.h"

namespace {

ReplayState g_state;
bool g_playback = false;
float g_playbackTime = 0.0f;
uint8_t g_playbackNet[REPLAY_NETRECORDBYTES];

void Put(int entity, const PlayerBody* body) {
  g_state.present[entity] = body ? 1 : 0;
  for (int k = 0; k < 3; ++k) g_state.entities[entity][k] = body ? body->GetPosition()[k] : 0.0f;
}

float Lerp(float a, float b, float f) { return a + f * (b - a); }

// The replay after a goal: the frames about the playback time, lerped (the
// rotation on one hemisphere, renormalised); the camera is the live
// system's, which follows the replayed ball.
bool PlaybackState() {
  const ReplayRingFrame *a, *b;
  float f;
  if (!REPLAY_playbackFrames(&a, &b, &f)) return false;
  // On the last frame there is no next one; blending the frame with itself gives its own values
  // and spares the code below a null check.
  if (!b) {
    b = a;
    f = 0.0f;
  }
  if (const CameraView* view = CAMERA_getView())
    g_state.view = *view;
  else
    g_state.view = a->view;
  for (int k = 0; k < 3; ++k) g_state.ballPosition[k] = Lerp(a->ballPosition[k], b->ballPosition[k], f);
  float dot = 0.0f;
  for (int k = 0; k < 4; ++k) dot += a->ballRotation[k] * b->ballRotation[k];
  // q and -q are the same rotation. With a negative dot product the blend would go the long way
  // round, so b is negated first.
  const float sign = dot < 0.0f ? -1.0f : 1.0f;
  float length = 0.0f;
  for (int k = 0; k < 4; ++k) {
    g_state.ballRotation[k] = Lerp(a->ballRotation[k], sign * b->ballRotation[k], f);
    length += g_state.ballRotation[k] * g_state.ballRotation[k];
  }
  if (length > 0.0f)
    for (float& q : g_state.ballRotation) q /= std::sqrt(length);
  for (int e = 0; e < REPLAY_ENTITIES; ++e) {
    // Flags and the net's record can't be blended, so they come from the earlier frame.
    g_state.present[e] = a->present[e];
    for (int k = 0; k < 3; ++k) g_state.entities[e][k] = Lerp(a->entities[e][k], b->entities[e][k], f);
  }
  std::memcpy(g_state.net, a->net, sizeof g_state.net);
  return true;
}

}  // namespace

const ReplayState* REPLAY_getState() {
  if (PlaybackState()) return &g_state;
  if (const CameraView* view = CAMERA_getView())
    g_state.view = *view;
  else
    g_state.view = CameraView{};
  std::memcpy(g_state.ballPosition, BALL_state.position, sizeof g_state.ballPosition);
  std::memcpy(g_state.ballRotation, BALL_state.orientation, sizeof g_state.ballRotation);
  PlayerBody* bodies[REPLAY_ENTITIES];
  REPLAY_entityBodies(bodies);
  for (int e = 0; e < REPLAY_ENTITIES; ++e) Put(e, bodies[e]);
  // Only the net's record comes from the set playback frame; view, ball and figures above stay
  // live.
  if (g_playback)
    std::memcpy(g_state.net, g_playbackNet, sizeof g_state.net);
  else
    std::memset(g_state.net, 0, sizeof g_state.net);
  return &g_state;
}

void REPLAY_entityBodies(PlayerBody* out[REPLAY_ENTITIES]) {
  // Entities stand in the presentation's figure order: each player at the
  // slot the match's player-slot hook gives him (his figure keeps him
  // through line-up changes and red cards), a player without one at his
  // line-up place when that is free.
  for (int e = 0; e < REPLAY_ENTITIES; ++e) out[e] = nullptr;
  bool taken[2 * TEAM_PLAYERS] = {};
  const MatchPlayer* unplaced[2 * TEAM_PLAYERS] = {};
  for (int side = 0; side < 2; ++side) {
    const MatchTeam& team = AI_teams[side];
    for (int i = 0; i < TEAM_PLAYERS; ++i) {
      const MatchPlayer* p = team.players[i];
      if (!p) continue;
      // The line-up place in entity order: side 1, player 3 with eleven a side is 11 + 3 = 14.
      const int fallback = side * TEAM_PLAYERS + i;
      int slot = AI_hooks.playerSlot ? AI_hooks.playerSlot(side, p->playerId) : -1;
      // Refuses -1, a slot of the other side and one already given out; such a player waits for
      // the second pass.
      if (slot < side * TEAM_PLAYERS || slot >= (side + 1) * TEAM_PLAYERS || taken[slot]) {
        unplaced[fallback] = p;
        continue;
      }
      taken[slot] = true;
      // A player past the team's count still claims his slot but shows no body, so nobody else
      // moves into it.
      out[slot] = i < team.playerCount ? p->body : nullptr;
    }
  }
  // Runs after both sides' hook slots are settled, so a fallback can't take a place that a later
  // player's hook names. A player whose line-up place is taken gets no entity.
  for (int e = 0; e < 2 * TEAM_PLAYERS; ++e) {
    const MatchPlayer* p = unplaced[e];
    if (!p || taken[e]) continue;
    taken[e] = true;
    const MatchTeam& team = AI_teams[e / TEAM_PLAYERS];
    out[e] = e % TEAM_PLAYERS < team.playerCount ? p->body : nullptr;
  }
  for (int k = 0; k < 2; ++k) out[REPLAY_LINESMAN0 + k] = LINESMAN_records[k].body;
  out[REPLAY_REFEREE] = REFEREE_getBody();
}

float REPLAY_getPlaybackTime() {
  // A running goal replay takes precedence over a time set through the control below.
  if (REPLAY_standinPlaying()) return REPLAY_standinPlaybackTime();
  return g_playback ? g_playbackTime : 0.0f;
}

void REPLAY_setStandinPlayback(float time, const uint8_t* net) {
  g_playback = net != nullptr;
  g_playbackTime = g_playback ? time : 0.0f;
  if (net) std::memcpy(g_playbackNet, net, sizeof g_playbackNet);
}
