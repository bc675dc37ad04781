#include "presentation/standin_replaystate.h"

#include <cstring>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/rules/officials.h"

namespace {

ReplayState g_state;
bool g_playback = false;
float g_playbackTime = 0.0f;
uint8_t g_playbackNet[REPLAY_NETRECORDBYTES];

void Put(int entity, const PlayerBody* body) {
  g_state.present[entity] = body ? 1 : 0;
  for (int k = 0; k < 3; ++k) g_state.entities[entity][k] = body ? body->position[k] : 0.0f;
}

}  // namespace

const ReplayState* REPLAY_getState() {
  if (const CameraView* view = CAMERA_getView())
    g_state.view = *view;
  else
    g_state.view = CameraView{};
  std::memcpy(g_state.ballPosition, BALL_state.position, sizeof g_state.ballPosition);
  std::memcpy(g_state.ballRotation, BALL_state.orientation, sizeof g_state.ballRotation);
  for (int side = 0; side < 2; ++side) {
    const MatchTeam& team = AI_teams[side];
    for (int i = 0; i < TEAM_PLAYERS; ++i) {
      const MatchPlayer* p = i < team.playerCount ? team.players[i] : nullptr;
      Put(side * TEAM_PLAYERS + i, p ? p->body : nullptr);
    }
  }
  for (int k = 0; k < 2; ++k) Put(REPLAY_LINESMAN0 + k, LINESMAN_records[k].body);
  Put(REPLAY_REFEREE, REFEREE_getBody());
  if (g_playback)
    std::memcpy(g_state.net, g_playbackNet, sizeof g_state.net);
  else
    std::memset(g_state.net, 0, sizeof g_state.net);
  return &g_state;
}

float REPLAY_getPlaybackTime() { return g_playback ? g_playbackTime : 0.0f; }

void REPLAY_setStandinPlayback(float time, const uint8_t* net) {
  g_playback = net != nullptr;
  g_playbackTime = g_playback ? time : 0.0f;
  if (net) std::memcpy(g_playbackNet, net, sizeof g_playbackNet);
}
