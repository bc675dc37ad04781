// Kit dirt: the chance by event and weather from the render generator, the
// region's level capped at 2, clearing, copying and the 32-byte record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "match/core/eventbus.h"
#include "match/core/matchteam.h"
#include "platform/ptr32.h"
#include "platform/settings.h"
#include "render/rm/dirt.h"
#include "render/rmrand.h"
#include "match/core/simrand.h"

namespace {

// The r of the first draw after seeding, as the handler sees it.
uint32_t FirstDraw(uint32_t seed) {
  RMRAND_seed(seed);
  return static_cast<uint32_t>(RMRAND_next());
}

// A seed whose first draw mod 100 satisfies the test.
template <typename Pred>
uint32_t SeedWhere(Pred pred) {
  for (uint32_t seed = 1;; ++seed)
    if (pred(FirstDraw(seed) % 100)) return seed;
}

class Dirt : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsStore* settings = SettingsStore::Instance();
    settings->Shutdown();
    settings->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    std::memset(&RM_vars, 0, sizeof RM_vars);
    std::memset(&team_, 0, sizeof team_);
    std::memset(&player_, 0, sizeof player_);
    team_.side = 1;
    player_.team = &team_;
    player_.lineupIndex = 4;  // figure 15
  }
  // Posts event `id` for the player; the ninth word as given. Returns the
  // render generator's draws it took and whether figure 15 got dirtier.
  std::pair<int, bool> Post(int id, uint32_t seed, uint32_t ninth = 0) {
    uint8_t payload[68] = {};
    const uint32_t word = Ptr32<MatchPlayer>(&player_).word();
    std::memcpy(payload, &word, 4);
    std::memcpy(payload + 32, &ninth, 4);
    int32_t before[8];
    std::memcpy(before, RM_vars.player[15].dirt, sizeof before);
    RMRAND_seed(seed);
    RMPLAYER_onDirtEvent(id, payload);
    const int next = RMRAND_next();
    int draws = 0;
    RMRAND_seed(seed);
    while (RMRAND_next() != next) ++draws;
    return {draws, std::memcmp(before, RM_vars.player[15].dirt, sizeof before) != 0};
  }

  // Static: a payload's player word holds an address below 2 GiB.
  static MatchTeam team_;
  static MatchPlayer player_;
};
MatchTeam Dirt::team_;
MatchPlayer Dirt::player_;

TEST_F(Dirt, ChanceByEventAndWeatherFromTheRenderGenerator) {
  const struct {
    int id;
    int weather;
    uint32_t ninth;
    bool (*pick)(uint32_t r);  // which first draws the case seeds with
    bool dirt;
  } cases[] = {
      {125, 1, 0, [](uint32_t r) { return r == 99; }, true},     // rain: 100 > any r
      {80, 0, 0, [](uint32_t r) { return r == 24; }, true},      // dry: 25 > 24
      {80, 0, 0, [](uint32_t r) { return r == 25; }, false},
      {80, 1, 0, [](uint32_t r) { return r == 49; }, true},      // rain doubles it
      {24, 0, 0, [](uint32_t r) { return r == 39; }, true},      // 0.8: 40 > 39
      {115, 0, 0, [](uint32_t r) { return r == 40; }, false},
      {74, 0, 0, [](uint32_t r) { return r == 24; }, true},
      {111, 0, 0, [](uint32_t r) { return r == 49; }, true},
      {111, 0, 7, [](uint32_t r) { return r == 0; }, false},     // ninth word set: no player
      {30, 1, 0, [](uint32_t r) { return r == 0; }, false},      // another id
  };
  SIMRAND_seed(0x1234);
  const SimRandState sim = SIMRAND_getState();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "event " << c.id << " weather " << c.weather << " ninth " << c.ninth);
    SettingsStore::Instance()->SetInt("OPTIONS/WEATHER", c.weather);
    std::memset(RM_vars.player[15].dirt, 0, 32);
    const auto [draws, dirtier] = Post(c.id, SeedWhere(c.pick), c.ninth);
    EXPECT_EQ(dirtier, c.dirt);
    EXPECT_EQ(draws, c.dirt ? 4 : 2);
  }
  EXPECT_TRUE(SIMRAND_getState() == sim);  // the match's generator never moved
}

TEST_F(Dirt, ARegionGoesUpToLevelTwoAndKeepsItsFirstVariant) {
  RMRAND_seed(77);
  const int region = RMRAND_next() & 7;
  const int variant = RMRAND_next() % 3;
  const int third = RMRAND_next();
  int32_t state[8] = {};
  for (int hit = 1; hit <= 3; ++hit) {
    RMRAND_seed(77);  // the same draws, so the same region, every hit
    RMPLAYER_addDirt(state);
    EXPECT_EQ(RMRAND_next(), third) << "hit " << hit << " took both draws";
    EXPECT_EQ(state[region], (hit < 2 ? hit : 2) << 2 | variant) << "hit " << hit;
  }
  // A later hit on the dirty region keeps the variant its first hit chose.
  state[region] = 1 << 2 | (variant + 1) % 3;
  RMRAND_seed(77);
  RMPLAYER_addDirt(state);
  EXPECT_EQ(state[region], 2 << 2 | (variant + 1) % 3);
  for (int r = 0; r < 8; ++r)
    if (r != region) EXPECT_EQ(state[r], 0);
}

TEST_F(Dirt, ClearCopyAndTheReplaysRecord) {
  int32_t state[8] = {1, 4 | 2, 8 | 1, 0, 8, 4, 0x30 | 8 | 2, 0};
  uint8_t record[32];
  RMPLAYER_writeDirtRecord(state, record);
  EXPECT_EQ(record[4], 6);  // little-endian words
  EXPECT_EQ(record[24], 0x3A);
  int32_t back[8] = {};
  RMPLAYER_readDirtRecord(record, back);
  EXPECT_EQ(std::memcmp(back, state, 32), 0);
  int32_t copy[8] = {};
  RMPLAYER_copyDirtState(copy, state);
  EXPECT_EQ(std::memcmp(copy, state, 32), 0);
  RMPLAYER_clearDirtState(state);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(state[r] & 0xF, 0) << r;  // every region shows blnk
  RMPLAYER_copyDirtState(state, copy);  // a highlight's record restores the look
  EXPECT_EQ(std::memcmp(copy, state, 32), 0);
}

TEST_F(Dirt, OnlyTheChosenEventsAreSubscribedUnlessPlayersAreOff) {
  EVENT_clearAll();
  SettingsStore::Instance()->SetInt("USER_DEFINED_PLAYERS_OFF", 1);
  RMPLAYER_initDirt();
  for (int id : {80, 24, 125, 74, 111, 115}) EXPECT_EQ(EVENT_entry(id).handlers, 0) << id;
  SettingsStore::Instance()->SetInt("USER_DEFINED_PLAYERS_OFF", 0);
  RMPLAYER_initDirt();
  const struct {
    int id, size;
  } subscribed[] = {{80, 68}, {24, 68}, {125, 68}, {74, 68}, {111, 64}, {115, 68}};
  for (const auto& e : subscribed) {
    EXPECT_EQ(EVENT_entry(e.id).handlers, 1) << e.id;
    EXPECT_GE(EVENT_entry(e.id).payloadSize, e.size) << e.id;
  }
  EVENT_clearAll();
}

}  // namespace
