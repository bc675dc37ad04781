// The audit of the match event bus's handler slots.
//
// The bus holds at most EVENT_MAXHANDLERS (6) handlers per event id and
// refuses a seventh; a refused module never hears its event. Presentation
// and audio subscribe to many ids the match's own modules already hear, so
// their planned subscriptions (subscriptions.inc, by id and owner) are
// joined here with the handlers the bus holds now (after
// EVENT_registerMatchHandlers, or whatever a caller has subscribed) and
// every id is checked against the limit.
#pragma once

#include <cstdint>

struct PortSubscription {
  int16_t id;
  int16_t payloadBytes;
  const char* owner;
};

// The planned rows, in subscriptions.inc's order.
extern const PortSubscription PORTS_SUBSCRIPTIONS[];
extern const int PORTS_SUBSCRIPTIONCOUNT;

struct SubscriptionAudit {
  int idsOver = 0;       // ids whose joined count passes the limit
  int worstId = -1;      // the id with the most handlers (the lowest on a tie)
  int worstCount = 0;    // its joined count
  int joinedRows = 0;    // distinct planned (id, owner) rows joined
};

// Joins the bus's current handlers with the planned rows and `extra` (rows
// known only at run time, such as the crowd excitement's rows from its data
// file); a planned owner counts once per id however often it is listed.
// For each id over the limit a line naming the id, its count, the bus's
// handlers and every planned owner is written to `report` (cut to `size`,
// always terminated; null: none).
SubscriptionAudit PORTS_auditSubscriptions(const PortSubscription* extra, int extraCount, char* report,
                                           int size);
