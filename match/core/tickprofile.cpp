#include "match/core/tickprofile.h"

#include <time.h>

namespace tickprofile_detail {

bool g_on = false;
int g_depth[TICKPART_COUNT] = {};

int64_t Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace tickprofile_detail

namespace {

TickProfile g_profile;

constexpr const char* kNames[TICKPART_COUNT] = {"ball flight", "Voronoi", "CPU choice", "save planning",
                                                "assignment solver"};

}  // namespace

void tickprofile_detail::Add(int part, int64_t start) {
  g_profile.nanos[part] += Now() - start;
  ++g_profile.calls[part];
}

const char* TICKPROFILE_partName(int part) { return part >= 0 && part < TICKPART_COUNT ? kNames[part] : "?"; }

// A scope open while the switch turns keeps its own count straight: it
// undoes only what its own entry did.
void TICKPROFILE_enable(bool on) { tickprofile_detail::g_on = on; }

void TICKPROFILE_reset() { g_profile = TickProfile{}; }

const TickProfile& TICKPROFILE_get() { return g_profile; }
