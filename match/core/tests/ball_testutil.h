// A match stage for the ball's tests: the pitch of the shipped data set
// (3552 x 5520, hl 2760), the shipped flight keys, three players a side with
// bodies of their own and a recorder of the ball's events.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/matchbody.h"
#include "anim/matchbank.h"
#include "anim/startup.h"
#include "match/players/firstrequest.h"
#include "match/core/ballflight.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/stats.h"
#include "match/core/matchapi.h"
#include "match/core/matchstate.h"
#include "match/core/teams.h"
#include "match/core/eventbus.h"
#include "match/players/ballcontact.h"
#include "match/players/difficulty.h"
#include "match/players/goaliestate.h"
#include "match/players/pendingtouch.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/settings.h"

namespace balltest {

constexpr float kHl = 2760.0f, kHw = 1776.0f;

struct Posted {
  int id;
  uint8_t payload[64];
};
inline std::vector<Posted> g_posted;

// The poster's record may be shorter than 64 bytes: the copy is read from
// the bus's shared buffer, which holds the posted bytes and is always larger.
inline void Record(int id, const void* payload) {
  static_assert(sizeof(Posted::payload) <= EVENT_MAXPAYLOAD);
  Posted p{id, {}};
  if (payload) std::memcpy(p.payload, EVENT_sharedBuffer(), sizeof p.payload);
  g_posted.push_back(p);
}

inline std::vector<int> Ids() {
  std::vector<int> ids;
  for (const Posted& p : g_posted) ids.push_back(p.id);
  return ids;
}

// The shipped match tuning (with the flight keys) into the store.
inline void LoadShippedKeys() {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  const std::string path = std::string(dir ? dir : ".") + "/tools/data/cmn/ini/ai.ini";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  ASSERT_FALSE(s.empty()) << path;
  SettingsStore* store = SettingsStore::Instance();
  store->Shutdown();
  store->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  store->LoadIniText(s.c_str(), static_cast<long>(s.size()), nullptr);
}

// Player records (id 0) on their side's team record, the first of each side
// the goalkeeper; their bodies are the stage's own.
inline MatchPlayer* Player(int side, int index) { return &AI_players[side * 11 + index]; }
// Built by each SetUp after the controller pool's reset, on the bank loaded
// then, and gone at its TearDown: the animated body keeps the bank's
// locomotion sets and its nodes in the pool.
inline std::optional<Animation::MatchBody> g_bodies[6];
// The players' links to them go too: a bank load rebuilds every body a
// player still links to, and one already gone would be destroyed twice.
inline void DropBodies() {
  for (int k = 0; k < 6; ++k) {
    MatchPlayer* p = Player(k / 3, k % 3);
    if (g_bodies[k] && p->body == g_bodies[k]->get()) p->body = nullptr;
    g_bodies[k].reset();
  }
}

// Puts the players (three a side) in their teams' lists, standing apart:
// side 0 at z = -800, side 1 at z = 800.
inline void WireTeams() {
  for (int side = 0; side < 2; ++side) {
    MatchTeam& t = AI_teams[side];
    t.side = side;
    t.playerCount = 3;
    for (int i = 0; i < 3; ++i) {
      MatchPlayer* p = Player(side, i);
      t.players[i] = p;
      p->team = &t;
      p->lineupIndex = i;
      p->positionIndex = i == 0 ? 0 : 10 + i;
      const float at[3] = {400.0f + 200.0f * static_cast<float>(i), 0.0f, side == 0 ? -800.0f : 800.0f};
      p->body->SetPosition(at);
    }
    t.goalkeeper = Player(side, 0);
  }
}

// The built match figure (the data set's skeleton) held by the animation
// system while this lives, so that the stage's bodies pose on it. The
// bodies live in the pool the system's start and end empty: they go before
// both, and the test's SetUp builds them again after the start. ready is
// false, with the reason in why, without it: skip is set when no build tree
// is named (the test skips), else the built data set is at fault (it
// fails).
struct BuiltFigure {
  BuiltFigure() {
    const char* binary = std::getenv("KIVO_BINARY_DIR");
    if (!binary) {
      why = "KIVO_BINARY_DIR names the build tree";
      skip = true;
      return;
    }
    // The archive open, as the preload leaves it.
    const std::string archive = std::string(binary) + "/data/cmn/be/dress0.big";
    if (!FILE_openbigfile(archive.c_str(), 0, 100, &handle)) {
      why = archive + " is not built";
      return;
    }
    uint32_t size = 0;
    skeleton = FILE_loadsizequiet((archive + "|skl.ebo").c_str(), &size, 0);
    if (!skeleton) {
      why = "no skl.ebo in " + archive;
      return;
    }
    DropBodies();
    Animation::Init(nullptr, skeleton, nullptr, (archive + "|anmstruc.txt").c_str(), nullptr);
    ready = Animation::BodiesUseFigure();
    if (!ready) why = "the skeleton gave no figure";
  }
  ~BuiltFigure() {
    if (skeleton) {
      DropBodies();
      Animation::SequenceBank::Clear();
      Animation::Shutdown();
      MEM_free(skeleton);
    }
    if (handle) FILE_closebigfile(handle, 100);
  }
  BuiltFigure(const BuiltFigure&) = delete;
  BuiltFigure& operator=(const BuiltFigure&) = delete;

  bool ready = false;
  bool skip = false;
  std::string why;
  void* skeleton = nullptr;
  int32_t handle = 0;
};

class BallStage : public ::testing::Test {
 protected:
  void SetUp() override {
    AI_resetRecords();
    CONTACT_resetTouches();  // a touch reserved by an earlier match would stand here
    DIFFICULTY_table = DifficultyTable{};  // nor the difficulty rows one read
    FIRSTREQUEST_resetStats();
    LoadShippedKeys();
    SettingsStore::Instance()->SetInt("OPTIONS/WEATHER", 0);
    FIELD_clearRecord();
    FIELD_init(2 * kHw, 2 * kHl, 0);
    BALL_clearState();
    BALL_init();
    AI_teams[0].attackDir = 0;  // side 0 attacks +z
    AI_teams[1].attackDir = 1;
    DropBodies();
    // Bodies an earlier test's teams left on the other players go too: a
    // bank load here builds every body again, and one built on a figure
    // that a test then shuts down would be left on its freed pose list.
    TEAM_exitPlayers();
    Animation::SequenceInstancePool::Reset();
    for (int side = 0; side < 2; ++side) {
      AI_teams[side].side = side;
      AI_teams[side].goalkeeper = Player(side, 0);
      for (int i = 0; i < 3; ++i) {
        MatchPlayer* p = Player(side, i);
        *p = MatchPlayer{};
        PlayerBody& body = *g_bodies[side * 3 + i].emplace();
        body.SetHeading(body.facingRequest = side == 0 ? 0.0f : -0.5f);
        p->body = &body;
        p->team = &AI_teams[side];
        p->lineupIndex = i;
        p->positionIndex = i == 0 ? 0 : 10 + i;
      }
    }
    BALL_resetForPeriod();
    g_posted.clear();
    for (int id : {27, 28, 52, 57, 61, 62, 64, 65, 66, 67, 89, 102, 103}) EVENT_subscribe(id, 64, Record);
  }
  void TearDown() override {
    // The bodies are the stage's: the team module must not free them.
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < 3; ++i) *Player(side, i) = MatchPlayer{};
    DropBodies();
    FIELD_releaseCollisionGeometry();
    AI_resetRecords();
  }
  static void Stand(MatchPlayer* p, float x, float z) {
    const float at[3] = {x, p->body->GetPosition()[1], z};
    p->body->SetPosition(at);
  }
  // Puts the ball at a point and sends it off; the ring holds `ticks`.
  static void Launch(const float* at, const float* v, float curl = 0, float backspin = 0, int ticks = 480) {
    std::memcpy(BALL_state.position, at, 3 * sizeof(float));
    BALL_launch(v[0], v[1], v[2], curl, backspin, ticks, -2.0f);
  }
  // One AI tick of the live ball.
  static void Tick() {
    ++AI_clock.matchTick;
    BALL_update(1);
  }
};

}  // namespace balltest
