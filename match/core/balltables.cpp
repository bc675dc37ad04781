/*
 * Builds, loads, checks and writes the lookup tables that invert the ball's flight.
 * BALL_calculateTables builds them, keeps those already loaded for the weather, or requests a file
 * that OnTablesLoaded hands to Adopt, which builds instead when the data is absent or fails its
 * check. BALL_finishTableLoad settles a request still open. Builds read drag, gravity and weather
 * from BALL_state, so BALL_init must have run first. The lob flights share one scratch record, and
 * a generation number ties a callback to its request.
 */
#include "match/core/balltables.h"

#include <cmath>
#include <cstring>

#include "match/core/ballflight.h"
#include "match/core/ballgoal.h"
#include "match/core/ballstate.h"
#include "platform/asynchloader.h"
#include "platform/byteorder.h"
#include "platform/math.h"
#include "platform/print.h"
#include "platform/settings.h"

BallTables BALL_tables;
int BALL_tablesWeather = -1;

namespace {

// 480 two-byte entries take 960 bytes, so curl starts at 960 and the lobs at 1920; 600 records of
// 20 bytes end the image at 13920.
constexpr size_t kDistanceOffset = 0, kCurlOffset = 960, kLobOffset = 1920, kLobBytes = 20;
constexpr const char* kLoadTag = "AI";
constexpr int kLoadPriority = 10;
constexpr uint32_t kLoadFlags = 0x100;
constexpr float kSettleEnergy = 0.18f;
constexpr float kLobSpeed = 12.0f;
constexpr float kLobBackspin = 0.2f;
// Equals -1/65.536, so the factor -65.536 in BuildCurl turns the probe's drift into drift per unit
// of curl.
constexpr float kCurlProbe = -0.0152587890625f;

bool g_pending = false;
int g_pendingWeather = -1;
uintptr_t g_generation = 0;

// The private flight record the lob builder steps: a copy of the ball's
// flight settings, never the live ball.
BallState g_scratch;

// Each flight must start here, or it would continue the last one's ring and events. The launch
// runs along x, so x is the distance and z the sideways drift.
void StartScratch(float vy, float curl) {
  BallState& b = g_scratch;
  std::memcpy(b.weather, BALL_state.weather, sizeof b.weather);
  b.airResistanceXZ = BALL_state.airResistanceXZ;
  b.airResistanceY = BALL_state.airResistanceY;
  b.gravity = BALL_state.gravity;
  b.flags = BALLF_KEEP_TARGET;
  BallPrediction& p = b.prediction;
  std::memset(&p, 0, sizeof p);
  BALL_resetRing(&p);
  for (int16_t& t : p.eventTicks) t = -1;
  p.firstEventTick = -1;
  const float v[3] = {kLobSpeed, vy, 0};
  std::memcpy(p.velocity, v, sizeof v);
  std::memcpy(p.launchVelocity, v, sizeof v);
  p.curl = p.launchCurl = curl;
  p.backspin = p.launchBackspin = kLobBackspin;
}

// Flies the scratch record `ticks` flight ticks (0 … ticks - 1 filled).
void FlyScratch(int ticks) {
  // The switch is global, so the setting found is put back; with collisions on, a goal frame could
  // deflect a table flight.
  const bool frame = BALL_frameCollisionsOn();
  BALL_setFrameCollisions(false);
  for (int i = 0; i < ticks; ++i) BALL_stepFlight(&g_scratch, &g_scratch.prediction);
  BALL_setFrameCollisions(frame);
}

const float* Entry(int tick) { return g_scratch.prediction.entries[tick % BALL_RING].position; }

// The first flight tick 1 … 479 at which the flight has settled; -1 when it
// never does.
int SettleTick(float vy) {
  StartScratch(vy, 0);
  FlyScratch(BALL_TABLE_TICKS);
  const float g = g_scratch.gravity;
  for (int n = 1; n < BALL_TABLE_TICKS; ++n) {
    const float y = Entry(n)[1], v = y - Entry(n - 1)[1];
    // With negative gravity this is twice the energy per unit mass, so neither an apex (height, no
    // speed) nor a hard bounce (speed, no height) counts as settled. At y = 0 the speed must be
    // below about 0.42 a tick.
    if (v * v - 2 * g * y < kSettleEnergy) return n;
  }
  return -1;
}

void BuildDistance(BallTables* t, float rxz) {
  float p = 0, v = 100;
  t->distance[0] = 0xFFFF;
  for (int n = 1; n < BALL_TABLE_TICKS; ++n) {
    p += v;
    v -= rxz * v;
    // Launch speed over distance: without drag p is 200 at tick 2, the ratio 0.5 and the entry
    // 32767.
    const float ratio = p != 0 ? 100.0f / std::fabs(p) : 2.0f;
    t->distance[n] = ratio > 1 ? 0xFFFF : static_cast<uint16_t>(ratio * 65535.0f);
  }
}

void BuildCurl(BallTables* t, float rxz) {
  float px = 0, pz = 0, vx = 0, vz = 4, c = kCurlProbe;
  t->curl[0] = 0;
  for (int n = 1; n < BALL_TABLE_TICKS; ++n) {
    // The position moves before drag and curl act, and vz uses the vx just updated; another order
    // gives another drift.
    px += vx, pz += vz;
    vx -= rxz * vx, vz -= rxz * vz;
    if (c != 0) {
      vx += c * vz * BALL_CURL_SCALE;
      vz -= c * vx * BALL_CURL_SCALE;
      c *= BALL_CURL_DECAY;
    }
    const float d = MATH_atan2rev(px, pz) * -65.536f;
    // A drift of a whole turn or more does not fit 16 bits.
    t->curl[n] = d >= 1 || !(d * 65536.0f < 65535.0f) ? 0xFFFF : (d > 0 ? static_cast<uint16_t>(d * 65536.0f) : 0);
  }
}

// Three passes: launch speeds from 1 to below 6 fill the records of their settle ticks, the gaps
// are closed, then each filled record is flown again with curl. Flights last 480 ticks, so records
// 480 to 599 stay empty.
void BuildLob(BallTables* t) {
  for (BallLobRecord& r : t->lob) r = {-1, 0, 0, 0, 0};
  int last = -1;
  for (int i = 0;; ++i) {
    const float vy = 1.0f + 0.05f * static_cast<float>(i);
    if (!(vy < 6.0f)) break;
    const int n = SettleTick(vy);
    if (n < 0 || n > BALL_LOB_RECORDS) break;  // unsettled flights leave their records empty
    // When several speeds settle on one tick the slowest keeps the record.
    if (n > last) {
      last = n;
      t->lob[n] = {n, vy, Entry(n)[0], 0, 0};
    }
  }
  // Gaps after the first filled record take the preceding record's speed.
  int filled = -1;
  for (int j = 0; j < BALL_TABLE_TICKS; ++j) {
    if (t->lob[j].settleTick == j) {
      filled = j;
      continue;
    }
    if (filled < 0) continue;
    const float vy = t->lob[filled].verticalSpeed;
    // One flight serves the whole gap. With records at 40 and 43, ticks 41 and 42 take the speed
    // of 40 and the distances reached at 41 and 42; the inner loop stops on 43, the next source.
    StartScratch(vy, 0);
    FlyScratch(BALL_TABLE_TICKS);
    for (; j < BALL_TABLE_TICKS && t->lob[j].settleTick != j; ++j) t->lob[j] = {j, vy, Entry(j)[0], 0, 0};
    if (j < BALL_TABLE_TICKS) filled = j;
  }
  for (int j = 0; j < BALL_TABLE_TICKS; ++j) {
    BallLobRecord& r = t->lob[j];
    if (r.settleTick != j) continue;
    StartScratch(r.verticalSpeed, BALL_LOB_CURL);
    FlyScratch(j + 1);
    const float* p = Entry(j);
    r.curlDistance = MATH_sqrt(p[0] * p[0] + p[2] * p[2]);
    r.curlDrift = MATH_atan2rev(p[2], p[0]);
  }
}

void Adopt(const void* data, uint32_t bytes, int weather) {
  const char* name = BALL_tableFileName(weather);
  // Only a file that passes sets the weather. The fallback build leaves it at -1, so the next
  // BALL_calculateTables requests the file again.
  if (data && BALL_readTables(static_cast<const uint8_t*>(data), bytes, &BALL_tables)) {
    BALL_tablesWeather = weather;
    return;
  }
  PRINT_alert("BALL_calculateTables - %s %s; the tables are built\n", name,
              data ? "IS SHORT OR FAILS ITS CHECK" : "NOT LOADED");
  BALL_buildTables();
}

void OnTablesLoaded(void* data, uint32_t bytes, int32_t, uintptr_t generation) {
  if (generation == g_generation) {
    g_pending = false;
    Adopt(data, bytes, g_pendingWeather);
  }
  // Stale data is released too; Adopt has already copied what it keeps.
  if (data && AsynchLoader::Instance()) AsynchLoader::Instance()->ReleaseFile(data);
}

}  // namespace

const char* BALL_tableFileName(int weather) { return weather == 1 ? "balltabr.bin" : "balltab.bin"; }

bool BALL_readTables(const uint8_t* data, size_t size, BallTables* out) {
  if (!data || size < BALL_TABLE_BYTES) return false;
  // Parsing into a separate copy is what keeps a half-read image out of the result.
  static BallTables t;
  for (int n = 0; n < BALL_TABLE_TICKS; ++n) {
    t.distance[n] = BYTES_getle16(data + kDistanceOffset + 2 * n);
    t.curl[n] = BYTES_getle16(data + kCurlOffset + 2 * n);
    if (n > 1 && t.distance[n] > t.distance[n - 1]) return false;
  }
  for (int n = 0; n < BALL_LOB_RECORDS; ++n) {
    const uint8_t* p = data + kLobOffset + kLobBytes * n;
    BallLobRecord& r = t.lob[n];
    r.settleTick = static_cast<int32_t>(BYTES_getle32(p));
    r.verticalSpeed = BYTES_getlefloat(p + 4);
    r.distance = BYTES_getlefloat(p + 8);
    r.curlDistance = BYTES_getlefloat(p + 12);
    r.curlDrift = BYTES_getlefloat(p + 16);
    if (!std::isfinite(r.verticalSpeed) || !std::isfinite(r.distance) || !std::isfinite(r.curlDistance) ||
        !std::isfinite(r.curlDrift))
      return false;
    if (r.settleTick != -1 && r.settleTick != n) return false;
    if (r.settleTick == n && !(r.verticalSpeed >= 1.0f && r.verticalSpeed <= 6.0f)) return false;
  }
  *out = t;
  return true;
}

void BALL_writeTables(const BallTables& t, uint8_t* out) {
  for (int n = 0; n < BALL_TABLE_TICKS; ++n) {
    BYTES_putle16(out + kDistanceOffset + 2 * n, t.distance[n]);
    BYTES_putle16(out + kCurlOffset + 2 * n, t.curl[n]);
  }
  for (int n = 0; n < BALL_LOB_RECORDS; ++n) {
    uint8_t* p = out + kLobOffset + kLobBytes * n;
    const BallLobRecord& r = t.lob[n];
    BYTES_putle32(p, static_cast<uint32_t>(r.settleTick));
    BYTES_putlefloat(p + 4, r.verticalSpeed);
    BYTES_putlefloat(p + 8, r.distance);
    BYTES_putlefloat(p + 12, r.curlDistance);
    BYTES_putlefloat(p + 16, r.curlDrift);
  }
}

void BALL_buildTables(BallTables* out) {
  const float rxz = BALL_state.airResistanceXZ;
  BuildDistance(out, rxz);
  BuildCurl(out, rxz);
  BuildLob(out);
}

void BALL_buildTables() {
  BALL_buildTables(&BALL_tables);
  BALL_tablesWeather = -1;
}

void BALL_calculateTables() {
  BALL_calculateGoalFrame();
  SettingsStore* s = SettingsStore::Instance();
  const int weather = s->GetInt("OPTIONS/WEATHER");
  // Raised before any return, so an earlier load still under way is ignored even when this call
  // builds or keeps its tables.
  ++g_generation;
  g_pending = false;
  if (s->GetInt("REBUILD_BALL_TABLES") != 0) {
    BALL_buildTables();
    return;
  }
  if (BALL_tablesWeather == weather) return;
  g_pendingWeather = weather;
  AsynchLoader* loader = AsynchLoader::Instance();
  if (loader && loader->LoadFile(kLoadTag, BALL_tableFileName(weather), kLoadPriority, kLoadFlags, OnTablesLoaded,
                                 g_generation, false) != 0) {
    g_pending = true;
    return;
  }
  Adopt(nullptr, 0, weather);
}

void BALL_finishTableLoad() {
  AsynchLoader* loader = AsynchLoader::Instance();
  // The flush can run OnTablesLoaded, which clears g_pending. If it stays set, the raised
  // generation makes a late callback release its data and nothing more.
  if (g_pending && loader) loader->Flush(nullptr, true);
  if (!g_pending) return;
  g_pending = false;
  ++g_generation;
  Adopt(nullptr, 0, g_pendingWeather);
}
