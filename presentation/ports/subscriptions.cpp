/*
 * Expands subscriptions.inc into the planned subscription table and audits that table against the
 * live event bus. For every event id the audit gathers distinct owners from the table and the
 * caller's extra rows, adds the bus's own handler count, and tracks the fullest id. Ids over the
 * limit also get a report line, built piecewise by a bounded append.
 */
#include "presentation/ports/subscriptions.h"

#include <cstdio>
#include <cstring>

#include "match/core/eventbus.h"

const PortSubscription PORTS_SUBSCRIPTIONS[] = {
#define SUBSCRIPTION(id, bytes, owner) {id, bytes, owner},
#include "presentation/ports/subscriptions.inc"
#undef SUBSCRIPTION
};
const int PORTS_SUBSCRIPTIONCOUNT = static_cast<int>(sizeof PORTS_SUBSCRIPTIONS / sizeof PORTS_SUBSCRIPTIONS[0]);

namespace {

// The planned and extra rows of one id with distinct owners, in order.
struct IdOwners {
  const char* owners[64];
  int count;
};

void AddOwner(IdOwners* o, const char* owner) {
  for (int i = 0; i < o->count; ++i)
    if (std::strcmp(o->owners[i], owner) == 0) return;
  if (o->count < static_cast<int>(sizeof o->owners / sizeof o->owners[0])) o->owners[o->count++] = owner;
}

void Append(char* report, int size, int* used, const char* text) {
  if (!report || size <= 0) return;
  const int n = std::snprintf(report + *used, static_cast<size_t>(size - *used), "%s", text);
  // snprintf returns the length the whole text needed, not what fitted, so the offset stops at
  // size - 1. With size 10, 7 used and five more letters, 12 becomes 9, and later calls only
  // rewrite the terminator.
  if (n > 0) *used = *used + n < size - 1 ? *used + n : size - 1;
}

}  // namespace

SubscriptionAudit PORTS_auditSubscriptions(const PortSubscription* extra, int extraCount, char* report,
                                           int size) {
  SubscriptionAudit audit;
  int used = 0;
  if (report && size > 0) report[0] = '\0';
  for (int id = 0; id < EVENT_COUNT; ++id) {
    IdOwners owners{};
    for (int i = 0; i < PORTS_SUBSCRIPTIONCOUNT; ++i)
      if (PORTS_SUBSCRIPTIONS[i].id == id) AddOwner(&owners, PORTS_SUBSCRIPTIONS[i].owner);
    for (int i = 0; i < extraCount && extra; ++i)
      if (extra[i].id == id) AddOwner(&owners, extra[i].owner);
    audit.joinedRows += owners.count;
    // The bus gives a count without owners, so a planned owner that has already subscribed is
    // counted twice.
    const int live = EVENT_entry(id).handlers;
    const int joined = live + owners.count;
    if (joined > audit.worstCount) {
      audit.worstCount = joined;
      audit.worstId = id;
    }
    if (joined <= EVENT_MAXHANDLERS) continue;
    ++audit.idsOver;
    char line[96];
    std::snprintf(line, sizeof line, "event %d: %d handlers (limit %d): %d on the bus", id, joined,
                  EVENT_MAXHANDLERS, live);
    Append(report, size, &used, line);
    for (int i = 0; i < owners.count; ++i) {
      Append(report, size, &used, ", ");
      Append(report, size, &used, owners.owners[i]);
    }
    Append(report, size, &used, "\n");
  }
  return audit;
}
