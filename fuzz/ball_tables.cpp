// fuzz-deps: kivo_match
// Ball table images from outside: the reader stays inside the image and
// takes only what passes its check, so the solvers never read a NaN, an
// index past its record or a table that rises.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "match/core/ballkick.h"
#include "match/core/balltables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the input's size, so the sanitizer sees any read past it.
  const std::vector<uint8_t> image(data, data + size);
  static BallTables t;
  if (!BALL_readTables(image.data(), image.size(), &t)) return 0;
  if (size < BALL_TABLE_BYTES) std::abort();
  for (int n = 2; n < BALL_TABLE_TICKS; ++n)
    if (t.distance[n] > t.distance[n - 1]) std::abort();
  for (int n = 0; n < BALL_LOB_RECORDS; ++n) {
    const BallLobRecord& r = t.lob[n];
    if (r.settleTick != -1 && r.settleTick != n) std::abort();
    if (!std::isfinite(r.verticalSpeed) || !std::isfinite(r.distance) || !std::isfinite(r.curlDrift)) std::abort();
  }
  BALL_tables = t;
  const float from[3] = {0, 0, 0}, to[3] = {400, 0, 1400};
  float v[3];
  for (int n : {1, 15, 100, 478, 479, 480}) {
    BALL_solveArrival(from, to, 0.03f, n, v);
    BALL_solveLaunchInTicks(from, to, n, -0.2f, v);
  }
  if (BALL_lookupTravelTicks(1400, 20) < 1 || BALL_lookupTravelTicks(1400, 20) > 479) std::abort();
  return 0;
}
