// Helpers the player and rules tests share: a source file as text and a
// sequence bank compiled from its text table.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/dribbletables.h"
#include "anim/matchbank.h"
#include "match/core/field.h"
#include "match/core/matchapi.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/ballcontact.h"
#include "match/players/controller.h"
#include "match/players/firstrequest.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "tools/animbank/animbank_writer.h"

namespace seamtest {

// A file of the source tree (KIVO_SOURCE_DIR, else the working folder) as
// text; empty when it cannot be read.
inline std::string SourceText(const char* relative) {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The match builds its bodies on the bank it has loaded (the animated body
// keeps the bank's walk and run sets) and after the controller pool's
// reset (its root and nodes live in the pool), and does neither again
// while they stand. A test that loads its own bank, or resets the pool,
// after the players' bodies exist builds them again, each where it stood
// and facing as it did: the bodies go, `between` runs (a load, a reset, the
// animation system's start), and they are built again.
template <typename F>
inline void RemakeBodiesAround(F&& between) {
  struct Kept {
    float at[3], heading, facing;
  } kept[MATCH_PLAYERS];
  for (int i = 0; i < MATCH_PLAYERS; ++i) {
    PlayerBody* b = AI_players[i].body;
    if (!b) continue;
    for (int k = 0; k < 3; ++k) kept[i].at[k] = b->GetPosition()[k];
    kept[i].heading = b->GetHeading();
    kept[i].facing = b->facingRequest;
    b->~PlayerBody();
  }
  between();
  for (int i = 0; i < MATCH_PLAYERS; ++i) {
    MatchPlayer& p = AI_players[i];
    if (!p.body) continue;
    p.body = Animation::ConstructMatchBody(p.body);
    Animation::SetBodyRandom(p.body, SIMRAND_next);
    p.body->SetPosition(kept[i].at);
    p.body->SetHeading(kept[i].heading);
    p.body->facingRequest = kept[i].facing;
  }
}

inline void RemakeBodies() {
  RemakeBodiesAround([] {});
}

// The controller pool emptied, the players' bodies built again on it.
inline void ResetPool() { RemakeBodiesAround(Animation::SequenceInstancePool::Reset); }

// A body running at the speed where it faces, as its steering leaves it:
// the body runs along its travel heading (its facing vector reads it),
// which a test that places it sets with its facing.
template <typename Body>
inline void SetRunning(Body* b, float speed, float heading) {
  b->speed = speed;
  b->SetHeading(heading);
  b->facingRequest = heading;
  if constexpr (requires { b->travelHeading; }) b->travelHeading = heading;
}

// Loads a bank image and builds the bodies again on it.
inline bool LoadBankImage(const uint8_t* image, size_t size, char* error = nullptr, size_t capacity = 0) {
  bool loaded = false;
  RemakeBodiesAround([&] { loaded = Animation::SequenceBank::Load(image, size, error, capacity); });
  return loaded;
}
inline bool LoadBankImage(const std::vector<uint8_t>& image, char* error = nullptr, size_t capacity = 0) {
  return LoadBankImage(image.data(), image.size(), error, capacity);
}

// The bodies' run set as the shipped bank has it (tools/data_anim/core.txt's
// "PHASE_MOVEGROUP" entry), for a table of a test's own whose players run
// at more than a walk: without it the animated body only walks.
inline std::string RunSetTable() {
  const std::string core = SourceText("tools/data_anim/core.txt");
  const size_t from = core.find("seq PHASE_MOVEGROUP ");
  if (from == std::string::npos) return {};
  const size_t to = core.find("\nseq ", from + 1);
  return core.substr(from, to == std::string::npos ? std::string::npos : to - from + 1);
}

// The dribbling run's direction sets as the shipped bank has them (the end
// of tools/data_anim/dribble.txt, on the locomotion's speed sets): the sets
// a reception's dribble plays between its touches.
inline std::string DribbleSetTable() {
  const std::string dribble = SourceText("tools/data_anim/dribble.txt");
  const size_t from = dribble.find("seq DRIBBLE_MOVEGROUP_05 ");
  return from == std::string::npos ? std::string{} : dribble.substr(from);
}

// Compiles a bank from its text table and loads it; false with the reason.
// The kit's locomotion (tools/data_anim/locomotion.txt) and the dribbling
// run's sets come with it, as with the shipped bank: the move groups the
// bodies play are its direction sets, and a reception's dribble is made on
// the others. The compiler lays them after the table's own entries, which
// keep their indices. The dribble's tables are built on the bank (a table
// without dribble touches gives touches without animation only).
inline bool LoadBank(const char* text, std::string* error) {
  std::vector<animbank::Entry> entries;
  std::vector<uint8_t> image;
  std::string table = std::string(text) + "\n" + SourceText("tools/data_anim/locomotion.txt");
  if (table.find("seq DRIBBLE_MOVEGROUP_05 ") == std::string::npos) table += "\n" + DribbleSetTable();
  if (!(animbank::Parse(table.c_str(), "bank", &entries, error) && animbank::Write(entries, &image, error) &&
        LoadBankImage(image)))
    return false;
  Animation::BuildDribbleTables(Animation::SequenceMainBank());
  return true;
}

}  // namespace seamtest
