// The match event bus: subscription slots and sizes, payload hand-over,
// nested posts and refusals.
#include "match/core/eventbus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Call {
  int handler;
  int id;
  const void* payload;
};
std::vector<Call> g_calls;

template <int N>
void Handler(int id, const void* payload) {
  g_calls.push_back({N, id, payload});
}

class EventBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EVENT_clearAll();
    g_calls.clear();
    g_calls.reserve(64);
  }
  void TearDown() override { EVENT_clearAll(); }
};

TEST_F(EventBusTest, SubscriptionTable) {
  struct Case {
    const char* what;
    int id;
    int size;
    EventHandlerFn handler;
    int result;
    int16_t sizeAfter;
    int handlersAfter;
  };
  const Case cases[] = {
      {"first subscription", 40, 68, Handler<1>, 1, 68, 1},
      {"same handler again uses its slot", 40, 68, Handler<1>, 1, 68, 1},
      {"a smaller size never shrinks", 40, 20, Handler<2>, 1, 68, 2},
      {"above 100 is stored as 100", 40, 150, Handler<3>, 1, 100, 3},
      {"fourth", 40, 0, Handler<4>, 1, 100, 4},
      {"fifth", 40, 0, Handler<5>, 1, 100, 5},
      {"sixth", 40, 0, Handler<6>, 1, 100, 6},
      {"a seventh handler is refused", 40, 0, Handler<7>, 0, 100, 6},
      {"an id past the table is refused", EVENT_COUNT, 4, Handler<1>, 0, 0, 0},
      {"a negative id is refused", -1, 4, Handler<1>, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EVENT_subscribe(c.id, c.size, c.handler), c.result);
    const EventEntryView e = EVENT_entry(c.id);
    EXPECT_EQ(e.payloadSize, c.sizeAfter);
    EXPECT_EQ(e.handlers, c.handlersAfter);
  }
  // Each refusal counts: the seventh handler and the two ids off the table.
  EXPECT_EQ(EVENT_refusedSubscriptions(), 3);
  EVENT_post(40);
  ASSERT_EQ(g_calls.size(), 6u);  // the refused seventh is never called
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g_calls[i].handler, i + 1);

  EVENT_clearAll();
  EXPECT_EQ(EVENT_refusedSubscriptions(), 0);
  EXPECT_EQ(EVENT_entry(40).id, -1);
  EXPECT_EQ(EVENT_entry(40).payloadSize, 0);
  g_calls.clear();
  for (int id = 0; id < EVENT_COUNT; ++id) EVENT_post(id);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(EventBusTest, PayloadHandOver) {
  EVENT_subscribe(2, 68, Handler<1>);  // a player record
  EVENT_subscribe(7, 0, Handler<2>);   // no payload
  EVENT_subscribe(5, 4, Handler<3>);   // one word

  uint8_t record[68];
  for (int i = 0; i < 68; ++i) record[i] = static_cast<uint8_t>(i + 1);
  EVENT_post(2, record, sizeof record);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].payload, record);  // the poster's own payload, not the copy
  EXPECT_EQ(std::memcmp(EVENT_sharedBuffer(), record, 68), 0);

  // Without payload: null for a size-0 id, the shared buffer otherwise.
  EVENT_post(7);
  EVENT_post(5);
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[1].payload, nullptr);
  EXPECT_EQ(g_calls[2].payload, EVENT_sharedBuffer());

  // A short payload: the handlers read the whole record, so they get the
  // shared copy, the poster's bytes then zeros (never past his record, nor
  // the earlier post's bytes).
  const uint8_t shortPayload[4] = {0xA0, 0xA1, 0xA2, 0xA3};
  EVENT_post(2, shortPayload, sizeof shortPayload);
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[3].payload, EVENT_sharedBuffer());
  EXPECT_EQ(EVENT_sharedBuffer()[3], 0xA3);
  for (int i = 4; i < 68; ++i) EXPECT_EQ(EVENT_sharedBuffer()[i], 0) << i;
  // A long payload is cut to the id's size.
  EVENT_post(2, record, sizeof record);
  uint8_t longPayload[100];
  std::memset(longPayload, 0xEE, sizeof longPayload);
  EVENT_post(5, longPayload, sizeof longPayload);
  EXPECT_EQ(EVENT_sharedBuffer()[3], 0xEE);
  EXPECT_EQ(EVENT_sharedBuffer()[4], 5);

  // Posting the shared buffer itself is harmless.
  EVENT_post(2, EVENT_sharedBuffer(), 68);
  EXPECT_EQ(EVENT_sharedBuffer()[4], 5);

  // Ids outside the table are refused, nothing called.
  const size_t before = g_calls.size();
  EVENT_post(EVENT_COUNT, record, sizeof record);
  EVENT_post(-3);
  EXPECT_EQ(g_calls.size(), before);
}

void Nesting(int id, const void*) {
  g_calls.push_back({10, id, nullptr});
  if (id == 60) EVENT_post(61);
}

TEST_F(EventBusTest, NestedPostsRunBeforeTheNextHandler) {
  EVENT_subscribe(60, 0, Nesting);
  EVENT_subscribe(60, 0, Handler<2>);
  EVENT_subscribe(61, 0, Handler<3>);
  EVENT_post(60);
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].handler, 10);
  EXPECT_EQ(g_calls[1].handler, 3);
  EXPECT_EQ(g_calls[1].id, 61);
  EXPECT_EQ(g_calls[2].handler, 2);
}

int32_t g_words[3];
void CopyWords(int id, const void* payload) {
  std::memcpy(g_words, payload, id == EVENT_CUE177 ? 4 : 12);
}

std::vector<int> g_observed;
void Observe(int id) { g_observed.push_back(id); }

// Posts made while presentation, replay, drawing or audio code runs reach
// their handlers, but the observer (matchrun's event-stream hash) sees only
// the match's own posts, however the scopes nest.
TEST_F(EventBusTest, PresentationPostsAreHeardButNotObserved) {
  g_observed.clear();
  EVENT_subscribe(138, 4, Handler<1>);
  EVENT_subscribe(86, 4, Handler<2>);
  EVENT_setObserver(Observe);
  const int32_t word = 1;
  EVENT_post(86, &word, sizeof word);
  EXPECT_FALSE(EVENT_inPresentationScope());
  {
    const EventPresentationScope outer;
    EVENT_post(138, &word, sizeof word);
    {
      const EventPresentationScope inner;
      EVENT_post(138, &word, sizeof word);
    }
    EXPECT_TRUE(EVENT_inPresentationScope());
    EVENT_post(138, &word, sizeof word);
  }
  EXPECT_FALSE(EVENT_inPresentationScope());
  EVENT_post(86, &word, sizeof word);
  EVENT_setObserver(nullptr);
  EXPECT_EQ(g_observed, (std::vector<int>{86, 86}));
  ASSERT_EQ(g_calls.size(), 5u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(g_calls[i].id, 138);
}

TEST_F(EventBusTest, CuesCarryTheirWords) {
  EVENT_subscribe(EVENT_COMMENTARYCUE, EVENT_PAYLOADSIZES[EVENT_COMMENTARYCUE], CopyWords);
  EVENT_subscribe(EVENT_CUE177, EVENT_PAYLOADSIZES[EVENT_CUE177], CopyWords);
  static int32_t playerStandin[4];  // any game object: its address fits a word
  auto* player = reinterpret_cast<MatchPlayer*>(&playerStandin);
  EVENT_postCommentaryCue(33, player, nullptr);
  EXPECT_EQ(g_words[0], 33);
  EXPECT_EQ(static_cast<uint32_t>(g_words[1]), Ptr32<MatchPlayer>(player).word());
  EXPECT_EQ(g_words[2], 0);
  EVENT_postCue177(-7);
  EXPECT_EQ(g_words[0], -7);
}

TEST(EventBusSizes, TableMatchesThePayloadRecords) {
  EXPECT_EQ(EVENT_PAYLOADSIZES[27], 68);
  EXPECT_EQ(EVENT_PAYLOADSIZES[52], 28);
  EXPECT_EQ(EVENT_PAYLOADSIZES[124], 40);
  EXPECT_EQ(EVENT_PAYLOADSIZES[26], 8);
  EXPECT_EQ(EVENT_PAYLOADSIZES[175], 20);
  EXPECT_EQ(EVENT_PAYLOADSIZES[25], 0);
  EXPECT_EQ(EVENT_PAYLOADSIZES[188], 0);
  for (int id = 0; id < EVENT_COUNT; ++id) EXPECT_LE(EVENT_PAYLOADSIZES[id], EVENT_MAXPAYLOAD) << id;
}

}  // namespace
