// The event bus audit: every subscription that presentation and audio plan,
// joined with the match's own, fits the bus's six handlers per id; when one
// does not, the report names the id and its owners.
#include <gtest/gtest.h>

#include <string>

#include "match/core/eventbus.h"
#include "presentation/ports/subscriptions.h"

namespace {

class SubscriptionAuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EVENT_clearAll();
    EVENT_registerMatchHandlers();
  }
  void TearDown() override { EVENT_clearAll(); }
};

TEST_F(SubscriptionAuditTest, EveryPlannedSubscriptionFitsBesideTheMatchHandlers) {
  ASSERT_EQ(EVENT_refusedSubscriptions(), 0) << "the match's own handlers were refused a slot";
  char report[2048];
  const SubscriptionAudit audit = PORTS_auditSubscriptions(nullptr, 0, report, sizeof report);
  EXPECT_EQ(audit.idsOver, 0) << report;
  EXPECT_LE(audit.worstCount, EVENT_MAXHANDLERS) << "event " << audit.worstId << "\n" << report;
  EXPECT_GT(audit.joinedRows, 150);
  std::printf("audit: %d planned rows, most handlers %d on event %d\n", audit.joinedRows, audit.worstCount,
              audit.worstId);
}

TEST_F(SubscriptionAuditTest, PlannedRowsAskNoMoreThanThePayloadsTheBusDocuments) {
  std::string wrong;
  for (int i = 0; i < PORTS_SUBSCRIPTIONCOUNT; ++i) {
    const PortSubscription& s = PORTS_SUBSCRIPTIONS[i];
    ASSERT_TRUE(s.id >= 0 && s.id < EVENT_COUNT) << s.owner;
    // A larger size would grow the id's copy for every subscriber.
    if (s.payloadBytes > EVENT_PAYLOADSIZES[s.id])
      wrong += std::to_string(s.id) + " " + s.owner + " asks " + std::to_string(s.payloadBytes) + "\n";
  }
  EXPECT_EQ(wrong, "");
}

TEST_F(SubscriptionAuditTest, AnIdOverTheLimitIsNamedWithItsOwners) {
  // Rows known only at run time (the crowd excitement's, from its data
  // file) join the same way; four of them on the kick overfill it.
  const PortSubscription extra[] = {
      {82, 0, "EXCITE_onRowEvent"}, {82, 0, "row two"}, {82, 0, "row three"}, {82, 0, "row four"},
      {82, 0, "EXCITE_onRowEvent"},  // the same owner again takes no second slot
  };
  char report[2048];
  const SubscriptionAudit audit = PORTS_auditSubscriptions(extra, 5, report, sizeof report);
  ASSERT_GE(audit.idsOver, 1);
  const std::string text = report;
  EXPECT_NE(text.find("event 82:"), std::string::npos) << text;
  for (const char* owner : {"IncidentLog::OnMatchEvent", "PBP_onMatchEvent", "EXCITE_onRowEvent", "row four"})
    EXPECT_NE(text.find(owner), std::string::npos) << owner << "\n" << text;

  // A report that does not fit is cut, never overrun.
  char small[16];
  PORTS_auditSubscriptions(extra, 5, small, sizeof small);
  EXPECT_EQ(std::string(small).size(), sizeof small - 1);
}

}  // namespace
