// The data set and the default pairing for the benches that play matches:
// the platform started and the shipped data set loaded once per process,
// named for the bench in the platform's messages.
#pragma once

#include "tools/matchrun/session/matchsession.h"

namespace benchmatch {

struct Teams {
  int home = -1, away = -1, stadium = 0;
  bool ready = false;
};

// The first call sets up; later ones answer the same teams. Not ready when
// the platform or the data set would not start.
inline const Teams& SetUpOnce(const char* bench) {
  static Teams teams;
  if (teams.ready) return teams;
  if (!MATCHSESSION_startPlatform(bench) || !MATCHSESSION_loadDataSet(bench, KIVO_BINARY_DIR, {}, -1)) return teams;
  MATCHSESSION_defaultTeams(&teams.home, &teams.away);
  teams.stadium = MATCHSESSION_stadiumOf(teams.home);
  MATCHSESSION_preload();
  teams.ready = teams.home >= 0 && teams.away >= 0;
  return teams;
}

}  // namespace benchmatch
