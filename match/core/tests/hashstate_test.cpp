// The state hash covers every record of the match it lists: one field of
// each record changed must change the hash. The records that later modules
// bring join this table when they land.
#include <functional>
#include <string>
#include <vector>

#include "match/players/goaliestate.h"
#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/cpusupport.h"
#include "match/core/hashstate.h"
#include "match/core/matchstats.h"
#include "match/core/simrand.h"
#include "match/players/pendingtouch.h"
#include "match/players/tests/player_fixture.h"

namespace {

using playertest::PlayerTest;

struct Flip {
  std::string record;
  std::function<void()> change;
};

std::vector<Flip> Flips() {
  std::vector<Flip> flips = {
      {"MatchState", [] { AI_state.ownerTicks += 1; }},
      {"clock", [] { AI_clock.matchTick += 1; }},
      {"ball", [] { BALL_state.position[0] += 1.0f; }},
      {"team statistics", [] { STATS_block.teams[1].shotAttempts += 1; }},
      {"player statistics", [] { STATS_block.teams[0].players[5].passAttempts += 1; }},
      {"SIMRAND", [] { SIMRAND_next(); }},
      {"goalkeeper plan", [] { GOALIE_state[1].actionTick += 1; }},
      {"goalkeeper contact", [] { GOALIE_state[0].contactPoint[2] += 1.0f; }},
      {"save reach", [] { GOALIE_saveReach += 1; }},
      {"CPU decision", [] { CPU_decision.option.score += 1; }},
      {"CPU episode", [] { CPU_episode.phase += 1; }},
      {"CPU situation", [] { CPU_situation.team[3].dz += 1.0f; }},
      {"pending touch", [] { CONTACT_pendingTouch.tick += 1; }},
      {"receiver schedule", [] { CONTACT_receiverSchedule.touchHeading += 0.125f; }},
      {"first-time kick note", [] { CONTACT_kickAnnotation.arrivalTick += 1; }},
      {"last shot", [] { CONTACT_lastShot.shooter = &AI_players[3]; }},
      {"expected ball", [] {
         float at[3];
         BALL_getExpectedPosition(at);
       }},
  };
  for (int i = 0; i < MATCH_PLAYERS; ++i) {
    MatchPlayer* p = &AI_players[i];
    const std::string who = "player " + std::to_string(i);
    flips.push_back({who + " body", [p] {
                       const float at[3] = {p->body->GetPosition()[0] + 1.0f, p->body->GetPosition()[1],
                                            p->body->GetPosition()[2]};
                       p->body->SetPosition(at);
                     }});
    flips.push_back({who + " task", [p] { p->task += 1; }});
    flips.push_back({who + " energy", [p] { p->energy -= 0.125f; }});
    flips.push_back({who + " run record", [p] { p->run.runSpeed += 0.5f; }});
    flips.push_back({who + " look", [p] { p->lookCountdown += 1; }});
  }
  return flips;
}

TEST_F(PlayerTest, EveryHashedRecordChangesTheHash) {
  SIMRAND_seed(5);
  StartMatch();
  AI_state.gameState = GAMESTATE_INPLAY;
  for (const Flip& flip : Flips()) {
    const uint64_t before = AI_hashState();
    ASSERT_EQ(AI_hashState(), before) << flip.record;  // reading it changes nothing
    flip.change();
    EXPECT_NE(AI_hashState(), before) << flip.record;
  }
}

// Every byte of every match record the hash reads from a table (the match
// state, clock, ball, prediction, both teams and all 22 players) changes
// the hash when it changes, but the fields the table skips (each with its
// reason) and the ring slots outside the live span. The table of each
// record lists every field: a gap between two listed fields is padding only
// (narrower than the next field's alignment), so a field added to a record
// and not to its table fails here.
TEST_F(PlayerTest, EveryByteOfEveryMatchRecordChangesTheHash) {
  SIMRAND_seed(5);
  StartMatch();
  AI_state.gameState = GAMESTATE_INPLAY;
  HashedRecord records[64];
  const int n = HASH_matchRecords(records, 64);
  ASSERT_LE(n, 64);
  const auto hash = [](const HashedRecord& r) {
    StateHasher h;
    HASH_record(h, r.record, *r.table);
    return h.h;
  };
  for (int i = 0; i < n; ++i) {
    const HashRecordTable& t = *records[i].table;
    auto* bytes = static_cast<uint8_t*>(records[i].record);
    SCOPED_TRACE(testing::Message() << t.name << " #" << i);
    uint32_t end = 0;
    for (int k = 0; k < t.count; ++k) {
      const HashField& f = t.fields[k];
      ASSERT_GE(f.offset, end) << f.name << " is listed out of order";
      EXPECT_LT(f.offset - end, f.align) << "a field before " << f.name << " is not in the table";
      if (f.kind == HASHF_SKIP) EXPECT_TRUE(f.reason && *f.reason) << f.name << " is skipped without a reason";
      end = f.offset + f.size;
    }
    EXPECT_LT(t.size - end, t.align) << "a field after " << t.fields[t.count - 1].name << " is not in the table";
    for (int k = 0; k < t.count; ++k) {
      const HashField& f = t.fields[k];
      if (f.kind == HASHF_SKIP) continue;
      for (uint32_t b = f.offset; b < f.offset + f.size; ++b) {
        if (f.live && !f.live(bytes, b)) continue;
        const uint64_t before = hash(records[i]);
        bytes[b] ^= 0xFF;
        const uint64_t after = hash(records[i]);
        bytes[b] ^= 0xFF;
        EXPECT_NE(after, before) << f.name << " byte " << b - f.offset;
      }
    }
    // And the match hash reads the record.
    for (int k = 0; k < t.count; ++k) {
      const HashField& f = t.fields[k];
      if (f.kind != HASHF_BYTES) continue;
      const uint64_t before = AI_hashState();
      bytes[f.offset] ^= 0xFF;
      EXPECT_NE(AI_hashState(), before) << f.name;
      bytes[f.offset] ^= 0xFF;
      break;
    }
  }
}

}  // namespace
