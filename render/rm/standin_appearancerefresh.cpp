/*
 * Counts the refresh requests for tests to read and logs only the first.
 */
#include "render/rm/standin_appearancerefresh.h"

#include "shell/standin_log.h"

namespace {
int g_requests = 0;
}  // namespace

void RM_requestAppearanceRefresh() {
  if (g_requests++ == 0) STANDIN_call("RM_requestAppearanceRefresh");
}

int RM_appearanceRefreshRequests() { return g_requests; }
