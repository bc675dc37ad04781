/*
 * Turns a wanted kick, given as a target and ticks, a speed, an apex height or a body contact,
 * into a launch velocity, and launches the ball with it. The solvers use closed forms of flight
 * with air drag and gravity; where time is the unknown in the height equation, it comes from
 * tabulated Lambert W branches. The kick functions share BALL_state: they place the ball, solve
 * from its position, record the kicker, then call BALL_launch, and some predict the flight and
 * relaunch once with a corrected velocity. Times are in ticks and headings in whole turns. The
 * sense of a bool result differs: the arrival, lob and bounce planners return true for failure or
 * a limited speed, the contact solvers return true for success.
 */
#include "match/core/ballkick.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "match/core/ballflight.h"
#include "match/core/ballgoal.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/balltables.h"
#include "match/core/matchteam.h"
#include "match/core/matchstate.h"
#include "match/players/goaliestate.h"
#include "platform/math.h"
#include "platform/settings.h"

// BALL_setAutoBackspin and BALL_solveContact ask for these same names as string literals, so a
// renamed key has to change in both places.
const char* const BALL_KICK_KEYS[] = {"AUTO_BACKSPIN_MULTIPLIER", "AUTO_BACKSPIN_LIMITER", "SPIN_EFFECT_MULTIPLIER",
                                      "SPIN_CREATION_MULTIPLIER"};
const int BALL_KICK_KEY_COUNT = sizeof BALL_KICK_KEYS / sizeof BALL_KICK_KEYS[0];
// A tick number, not a duration. BALL_suspendBodyTests only ever moves it later.
int32_t BALL_bodyTestResume;

namespace {

// Tick counts index BALL_tables.distance, so a valid count stays below this and 479 is the last
// usable entry.
constexpr int kMaxTicks = 480;
constexpr float kE = 2.718281828459045f;
// Lever arm from the ball's centre to the contact point, used both for the surface speed curl
// gives and for the curl a contact creates.
constexpr float kContactRadius = 5.85f;
constexpr float kCurlLimit = 0.04f;
constexpr float kCurlThreshold = 0.1373291f;
// Misses up to this distance are left alone by BALL_kick; kArrivalCorrection is the wider
// allowance of BALL_kickToArriveAt.
constexpr float kKickCorrection = 1.6f;
constexpr float kArrivalCorrection = 8.0f;
constexpr float kTwoPi = 6.2831853f;

// Lambert W by Newton steps in double, once: the same tables on every run.
struct LambertTables {
  // Sample j belongs to x = -(513 + j) / (1024 e). Read indexes up to 511, so the tables need at
  // least 512 samples, and the last one sits on the branch point x = -1/e.
  float w0[BALL_LAMBERT_SAMPLES], wm1[BALL_LAMBERT_SAMPLES];
  LambertTables() {
    for (int j = 0; j < BALL_LAMBERT_SAMPLES; ++j) {
      const double x = -(513.0 + j) / (1024.0 * 2.718281828459045);
      w0[j] = static_cast<float>(Solve(x, -0.5));
      wm1[j] = static_cast<float>(Solve(x, -2.0));
    }
    // The branch point itself.
    w0[BALL_LAMBERT_SAMPLES - 1] = wm1[BALL_LAMBERT_SAMPLES - 1] = -1.0f;
  }
  // Newton's method on w e^w - x. The starting value picks the branch: -0.5 leads to the principal
  // one, -2 to the lower one. The slope vanishes at w = -1, which is why a zero d ends the loop
  // before the division.
  static double Solve(double x, double w) {
    for (int i = 0; i < 200; ++i) {
      const double e = std::exp(w), f = w * e - x, d = e * (w + 1);
      if (d == 0) break;
      double next = w - f / d;
      // Keep each branch on its own side of -1.
      if (w > -1 && next <= -1) next = (w - 1) / 2;
      // (w - 1) / 2 is the midpoint between w and -1, so an overshooting step is replaced by half
      // the way there: from -2 to -1.5.
      if (w < -1 && next >= -1) next = (w - 1) / 2;
      if (next == w) break;
      w = next;
    }
    return w;
  }
};

// Built on the first call, so no other static initialiser can see the tables unfilled.
const LambertTables& Lambert() {
  static const LambertTables tables;
  return tables;
}

bool Finite(float v) { return std::isfinite(v); }

float Planar(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return MATH_sqrt(dx * dx + dz * dz);
}

// Heading 0 points along +z and a quarter turn along +x, matching Along. Coincident points have no
// direction and give 0.
float HeadingTo(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return dx == 0 && dz == 0 ? 0.0f : MATH_atan2rev(dx, dz);
}

// Returns true because true means failure to most callers; the zeroed velocity keeps a caller that
// ignores the result from using unset values.
bool Fail(float* out) {
  out[0] = out[1] = out[2] = 0;
  return true;
}

void Along(float heading, float speed, float vy, float* out) {
  out[0] = MATH_sinrev(heading) * speed;
  out[1] = vy;
  out[2] = MATH_cosrev(heading) * speed;
}

// Aims off to one side so that the curl brings the ball back by tick n. The table entry is a
// fraction of 65536: heading 0.01, entry 6554 and curl 0.5 give 0.01 - 0.05 = -0.04, wrapped to
// 0.96. The wrap covers one turn only.
float CurlTurned(float heading, int n, float curl) {
  float h = heading - static_cast<float>(BALL_tables.curl[n]) / 65536.0f * curl;
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  return h;
}

// Launch speed needed per unit of distance to arrive in n ticks: an entry of 6554 is about 0.1, so
// 300 units need a speed of 30. The caller keeps n within 0 to 479.
float DistanceRatio(int n) { return static_cast<float>(BALL_tables.distance[n]) / 65536.0f; }

// The kicker's body heading (no body: none).
float KickerHeading(const MatchPlayer* kicker) {
  return kicker && kicker->body ? kicker->body->GetHeading() : -2.0f;
}

// Longer side plus half the shorter, a length without a square root. It is never too small and at
// most about 12 percent too large: (30, 40) gives 55 instead of 50.
float HorizontalEstimate(const float* v) {
  const float ax = std::fabs(v[0]), az = std::fabs(v[2]);
  return (ax > az ? ax : az) + (ax > az ? az : ax) / 2;
}

float Setting(const char* key) { return SettingsStore::Instance()->GetFloat(key); }

void PlaceHere() {
  const float p[3] = {BALL_state.position[0], BALL_state.position[1], BALL_state.position[2]};
  BALL_place(p, false);
  BALL_state.flags &= ~BALLF_AT_FEET;
}

// Without a kicker neither the last kicker nor the tag is written here.
void Record(MatchPlayer* kicker, int kind, int tag) {
  if (!kicker) return;
  BALL_setLastKicker(kicker, kind);
  BALL_state.kickTag = tag;
}

// Adds turns to the heading of the horizontal part; a positive quarter turn takes +z to +x. The
// height component stays as it is.
void Turn(float* v, float turns) {
  const float c = MATH_cosrev(turns), s = MATH_sinrev(turns);
  const float x = v[0] * c + v[2] * s, z = v[2] * c - v[0] * s;
  v[0] = x, v[2] = z;
}

// Scales (and optionally turns) the horizontal velocity so the flight's
// position `n` ticks ahead lands on the target; true when it relaunched.
bool Correct(const float* target, int n, float tolerance, bool turn, bool always, int ticks, float heading) {
  BallState& b = BALL_state;
  float predicted[3];
  BALL_predict(n, true, predicted, nullptr);
  const int firstEvent = b.prediction.firstEventTick;
  // A contact at or before tick n means the predicted point is no longer free flight, so scaling
  // from it would mislead. -1 stands for no event.
  const bool eventFirst = firstEvent != -1 && firstEvent <= n;
  const float* from = b.prediction.launchPosition;
  const float miss = Planar(predicted, target);
  if (!always && (eventFirst || miss <= tolerance)) return false;
  const float wanted = Planar(from, target), got = Planar(from, predicted);
  // Either distance being zero leaves no usable ratio or direction, so the first launch stands.
  if (got == 0 || wanted == 0) return false;
  float v[3] = {b.velocity[0], b.velocity[1], b.velocity[2]};
  if (turn) Turn(v, HeadingTo(from, target) - HeadingTo(from, predicted));
  // Horizontal travel is taken as proportional to launch speed: a target 300 away with 250
  // predicted gives k = 1.2. The vertical speed is kept so that the height over time does not
  // change.
  const float k = wanted / got;
  v[0] *= k, v[2] *= k;
  BALL_launch(v[0], v[1], v[2], b.curl, b.backspin, ticks, heading);
  return true;
}

// The one-bounce flight time for a trial vertical speed; -1 when invalid.
float BounceTime(float y0, float y1, float vy, bool descending) {
  // Three parts are added: the fall to height 0 rounded up to a whole tick, one tick for the
  // bounce, and the flight from the ground to y1. A fall of 11.3 and a second flight of 8.5 give
  // 12 + 1 + 8.5 = 21.5.
  float up, down;
  BALL_heightTimes(y0, vy, 0, &up, &down);
  if (!Finite(down) || down < 0) return -1;
  const float t1 = std::ceil(down);
  if (t1 > kMaxTicks) return -1;
  float v = -std::fabs(BALL_verticalSpeedAfter(vy, t1));
  const float s = -v;
  const float* w = BALL_state.weather;
  float k;
  // Fast impacts keep the share (s / (s + w[2])) squared, slow ones the fixed share w[4]. With s =
  // 30 and w[2] = 10 the share is 0.75 squared, 0.5625, so the ball leaves at about 16.9.
  if (s > w[3]) {
    k = s + w[2] != 0 ? s / (s + w[2]) : 0;
    k *= k;
  } else {
    k = w[4];
  }
  v = s * k;
  // Applies the drag and gravity of the bounce tick itself, the one counted by the + 1 below. If
  // nothing upward is left, there is no second flight.
  v = v - v * BALL_state.airResistanceY + BALL_state.gravity;
  if (!(v > 0)) return -1;
  float a, d;
  if (!BALL_heightTimes(0, v, y1, &a, &d)) return -1;
  const float t2 = descending ? d : a;
  if (!Finite(t2) || t2 < 0) return -1;
  return t1 + 1 + t2;
}

// Finds the vertical speed whose BounceTime is n: doubles the step away from start until the time
// reaches n, then halves the bracket. The sign of start sets the direction searched, and out is
// written only on success.
bool Search(float y0, float y1, int n, bool descending, float start, float* out) {
  const float dir = start < 0 ? -1.0f : 1.0f;
  if (BounceTime(y0, y1, start, descending) < 0 && y1 > y0) return false;
  float lo = start, hi = start + dir;
  float step = dir;
  // Trial speeds near the start may have no valid bounce, so hi first moves out to one that does:
  // from 0 it tries 1, 2, 4, 8 and so on.
  for (int i = 0; i < 13 && BounceTime(y0, y1, hi, descending) < 0; ++i) step *= 2, hi = start + step;
  if (BounceTime(y0, y1, hi, descending) < 0) return false;
  for (int i = 0; i < 15 && BounceTime(y0, y1, hi, descending) < n; ++i) lo = hi, step *= 2, hi = start + step;
  const float tHi = BounceTime(y0, y1, hi, descending);
  if (tHi < n) return false;
  for (int i = 0; i < 15; ++i) {
    const float mid = (lo + hi) / 2, t = BounceTime(y0, y1, mid, descending);
    // An invalid time of -1 is treated like one that is too long and pulls hi in, so lo moves only
    // to speeds known to arrive early.
    if (t >= 0 && t < n) lo = mid;
    else hi = mid;
  }
  const float mid = (lo + hi) / 2;
  // The re-solve at the bounce takes up what the bracket leaves.
  if (BounceTime(y0, y1, mid, descending) < 0) return false;
  *out = mid;
  return true;
}

}  // namespace

// ---- Lambert W ---------------------------------------------------------------

const float* BALL_lambertW0() { return Lambert().w0; }
const float* BALL_lambertWm1() { return Lambert().wm1; }

namespace {
// Maps x to a position among the samples and interpolates. For x = -0.3, r is about 835.06, so the
// result is 0.94 of entry 322 plus 0.06 of entry 323. With clamp an x outside the range still gets
// the end value, but the result is false.
bool Read(const float* table, float x, float* out, bool clamp) {
  const float r = -x * kE * 1024.0f;
  if (!Finite(r)) return false;
  bool inside = true;
  float f;
  int k;
  if (r < 513.0f) {
    k = 513, f = 0, inside = false;
  } else if (r >= 1024.0f) {
    // Half a sample of slack lets rounding push x slightly past -1/e, as happens when a height is
    // only just reached. Beyond that W has no real value.
    k = 1023, f = 1, inside = r < 1024.5f;  // the branch point itself
  } else {
    k = static_cast<int>(r);
    f = r - static_cast<float>(k);
  }
  if (!inside && !clamp) return false;
  *out = f * table[k - 512] + (1 - f) * table[k - 513];
  return inside;
}
}  // namespace

// No clamping: when x is outside the table, out is not written.
bool BALL_lambertLower(float x, float* out) { return Read(Lambert().wm1, x, out, false); }

// Both branches cover the same range of x, so the result of the first read serves for both. Out of
// range the end values are still delivered.
bool BALL_lambertBoth(float x, float* w0, float* wm1) {
  const bool a = Read(Lambert().w0, x, w0, true);
  Read(Lambert().wm1, x, wm1, true);
  return a;
}

// ---- closed forms ------------------------------------------------------------

float BALL_verticalSpeedAfter(float vS, float t) {
  const float ry = BALL_state.airResistanceY, g = BALL_state.gravity;
  // Each tick takes ry of the speed and adds g, so the speed tends to g / ry. With g = -1 and ry =
  // 0.01 that is -100, and a launch at 20 is down to about 8.5 after 10 ticks. Zero drag needs its
  // own form to avoid the division.
  if (ry == 0) return vS + g * t;
  const float vT = g / ry;
  return vT + (vS - vT) * std::pow(1 - ry, t);
}

// Inverts the sum of the n per-tick moves. The first move uses the full launch speed, hence n - 1
// in the form without drag: equal heights, n = 10 and g = -1 give 4.5, and the moves 4.5 down to
// -4.5 cancel. Under half a tick a fixed 15 is returned.
float BALL_launchSpeedBetween(float y0, float y1, float n) {
  if (n < 0.5f) return 15.0f;
  const float ry = BALL_state.airResistanceY, g = BALL_state.gravity;
  if (ry == 0) return (y1 - y0) / n - g * (n - 1) / 2;
  const float d = 1 - std::pow(1 - ry, n);
  if (d == 0) return 0;
  return g / ry + ((y1 - y0) * ry - g * n) / d;
}

// The launch speed that drag and gravity bring to zero after exactly t ticks. A power too large
// for a float yields 0 rather than infinity.
float BALL_launchSpeedToApex(float t) {
  const float ry = BALL_state.airResistanceY, g = BALL_state.gravity;
  if (ry == 0) return -g * t;
  const float v = g / ry * (1 - std::pow(1 - ry, -t));
  return Finite(v) ? v : 0;
}

// Time to climb dh when the launch speed is just enough to peak there. Callers pass the result to
// BALL_launchSpeedToApex to get that speed.
bool BALL_riseTime(float dh, float* out) {
  *out = 0;
  const float ry = BALL_state.airResistanceY, g = BALL_state.gravity;
  const float L = std::log(1 - ry);
  if (ry <= 0 || ry >= 1 || g >= 0 || L == 0) return false;
  const float vT = g / ry;
  // With u = -L t the rise is (vT/ry) e^u + (vT/L) u = vT/ry - dh, whose
  // root is u = c/b - W-1((L/ry) e^(c/b)), c/b = L/ry - dh L/vT.
  const float cb = L / ry - dh * L / vT;
  const float x = (L / ry) * std::exp(cb);
  float s;
  // cb lies below -1, so only the lower branch can give a time of zero or more; the principal one,
  // above -1, would put it before the launch. For dh = 0, s equals cb and t is 0. A rise so high
  // that x leaves the table fails.
  if (!BALL_lambertLower(x, &s)) return false;
  const float t = -(cb - s) / L;
  if (!Finite(t)) return false;
  *out = t;
  return true;
}

bool BALL_heightTimes(float y0, float vS, float y1, float* first, float* second) {
  *first = *second = -1;
  const float ry = BALL_state.airResistanceY, g = BALL_state.gravity;
  const float L = std::log(1 - ry);
  if (ry <= 0 || ry >= 1 || g >= 0 || L == 0) return false;
  const float vT = g / ry;
  // With u = L t the height equation reads A e^u = B u + C. Putting s = -(u + C/B) turns it into s
  // e^s = x, so each Lambert branch gives one crossing of y1.
  const float A = -(vS - vT) / ry, B = -vT / L, C = (y1 - y0) - (vS - vT) / ry;
  if (A == 0 || B == 0) return false;
  const float x = -(A / B) * std::exp(-C / B);
  if (!Finite(x)) return false;
  float w0, wm1;
  // An x outside the table does not stop the work: times from the clamped values are still written
  // and only the result says false. Some callers ignore that result and judge the times, which can
  // also be negative for a crossing before the launch.
  const bool ok = BALL_lambertBoth(x, &w0, &wm1);
  const float ta = -(wm1 + C / B) / L, tb = -(w0 + C / B) / L;
  if (!Finite(ta) || !Finite(tb)) return false;
  *first = ta < tb ? ta : tb;
  *second = ta < tb ? tb : ta;
  return ok;
}

// A rolling ball keeps the share r of its speed each tick, so the distance is a geometric sum. For
// r = 0.5, n = 2 and d = 30 the launch speed is 20, since 20 + 10 = 30.
float BALL_rollingLaunchSpeed(float d, float n) {
  if (n < 0.5f) return 15.0f;
  const float r = BALL_state.weather[1];
  const float den = 1 - std::pow(r, n);
  return den != 0 ? (1 - r) * d / den : 0;
}

// The same sum for flight, except that r here is the share lost per tick, not the share kept.
float BALL_dragLaunchSpeed(float d, float n) {
  const float r = BALL_state.airResistanceXZ;
  if (r == 0) return n > 0 ? d / n : 0;
  const float den = 1 - std::pow(1 - r, n);
  return den != 0 ? r * d / den : 0;
}

// ---- solvers -----------------------------------------------------------------

bool BALL_solveArrival(const float* from, const float* to, float curl, int n, float* out) {
  // True means failure, with a zero velocity. The check keeps n inside the distance and curl
  // tables.
  if (n < 0 || n >= kMaxTicks) return Fail(out);
  const float speed = DistanceRatio(n) * Planar(from, to);
  const float vy = BALL_launchSpeedBetween(from[1], to[1], static_cast<float>(n));
  Along(CurlTurned(HeadingTo(from, to), n, curl), speed, vy, out);
  if (!Finite(out[0]) || !Finite(out[1]) || !Finite(out[2])) return Fail(out);
  return false;
}

bool BALL_solveLaunchFromBall(const float* to, float curl, int n, float* out) {
  return BALL_solveArrival(BALL_state.position, to, curl, n, out);
}

// Inverse of DistanceRatio: finds the tick count whose ratio is nearest to speed / distance, from
// 1 to 479. Distance 600 at speed 30 looks for 3276. The search relies on the entries falling as
// ticks grow.
int BALL_lookupTravelTicks(float distance, float speed) {
  if (!(distance > 0)) return 1;
  const float q = speed / distance * 65536.0f;
  // Written as a negated comparison so that NaN is caught along with values too large for the
  // conversion to int.
  if (!(q < 2147483647.0f)) return 1;
  const int value = q > 0 ? static_cast<int>(q) : 0;
  const uint16_t* t = BALL_tables.distance;
  if (value > t[1]) return 1;
  if (value < t[479]) return 479;
  int lo = 1, hi = 479, best = 1, bestGap = 1 << 30;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2, gap = std::abs(t[mid] - value);
    // An exact match is rare, so the nearest entry visited is remembered throughout the search.
    if (gap < bestGap) bestGap = gap, best = mid;
    if (t[mid] == value) break;
    if (t[mid] > value) lo = mid + 1;
    else hi = mid - 1;
  }
  return best;
}

int BALL_getTravelTicks(const float* from, const float* to, float speed) {
  return BALL_lookupTravelTicks(Planar(from, to), speed);
}

// Returns bits: 1 when the vertical speed was cut to vMax, 2 when the horizontal speed ends more
// than 0.5 from the one asked for. Either way the velocity is filled in and can be launched.
int BALL_solveLaunch(const float* from, const float* to, float curl, float speed, float vMax, float* out) {
  const int n = BALL_lookupTravelTicks(Planar(from, to), speed);
  if (n < 0 || n >= kMaxTicks) {
    Fail(out);
    return 1;
  }
  int flags = 0;
  // The speed is worked out again from the whole tick count, so the ball arrives on a tick instead
  // of keeping exactly the requested speed.
  const float h = DistanceRatio(n) * Planar(from, to);
  if (std::fabs(h - speed) > 0.5f) flags |= 2;
  float vy = BALL_launchSpeedBetween(from[1], to[1], static_cast<float>(n));
  if (vy > vMax) vy = vMax, flags |= 1;
  if (vy < -vMax) vy = -vMax, flags |= 1;
  Along(CurlTurned(HeadingTo(from, to), n, curl), h, vy, out);
  return flags;
}

bool BALL_solveGroundPass(const float* from, const float* to, int n, float limit, float* out) {
  float speed = BALL_rollingLaunchSpeed(Planar(from, to), static_cast<float>(n));
  bool limited = false;
  // A speed over the limit or not finite is replaced by a flat 35, and the result true reports it;
  // the ball then does not keep to n ticks.
  if (speed > limit || !Finite(speed)) speed = 35.0f, limited = true;
  Along(HeadingTo(from, to), speed, 0, out);
  return limited;
}

bool BALL_solveLaunchInTicks(const float* from, const float* to, int n, float curl, float* out) {
  const float d = Planar(from, to), limit = 2 * Setting("MAX_BALL_VELOCITY_XZ");
  // Record n - 1 holds the lob whose flight tick n - 1 is the n-th tick
  // after the kick; an empty record falls back to the ground pass.
  if (n > 14 && d >= 480.0f && n - 1 < BALL_TABLE_TICKS && BALL_tables.lob[n - 1].settleTick == n - 1) {
    const BallLobRecord& r = BALL_tables.lob[n - 1];
    // Scales the record in proportion to distance, its own distance standing for a speed of 12: a
    // record of 480 and d = 960 give 24.
    float h = r.distance != 0 ? d * 12.0f / r.distance : 10.0f;
    if (!Finite(h) || h > limit) h = limit;
    float heading = HeadingTo(from, to);
    // Strong curl shifts the aim by the drift stored with the lob, against the side it bends to;
    // weaker curl is ignored.
    if (curl >= kCurlThreshold) heading -= r.curlDrift;
    else if (curl < -kCurlThreshold) heading += r.curlDrift;
    Along(heading, h, r.verticalSpeed, out);
    return false;
  }
  return BALL_solveGroundPass(BALL_state.position, to, n, limit, out);
}

bool BALL_solveLob(const float* from, const float* to, float curl, float apex, bool descending, float hMax,
                   float vMax, float* out) {
  // An apex below the start cannot be reached by rising, so a low arc 4 above the start is used.
  if (apex < from[1]) apex = from[1] + 4;
  float t;
  if (!BALL_riseTime(apex - from[1], &t)) return Fail(out);
  const float vS0 = BALL_launchSpeedToApex(t);
  float up, down;
  BALL_heightTimes(from[1], vS0, to[1], &up, &down);
  float arrive = descending && t >= 0 ? down : up;
  const float other = arrive == down ? up : down;
  // When the wanted crossing lies before the kick, the other one is taken if it is still ahead.
  if (arrive < 0 && other > 0) arrive = other;
  if (!(arrive >= 0 && arrive < kMaxTicks)) return Fail(out);
  const int n = static_cast<int>(arrive);
  float speed = DistanceRatio(n) * Planar(from, to);
  float vS = vS0;
  bool limited = false;
  // Both parts are cut by the same factor, which keeps the launch angle. With limits 30 and 40, a
  // request of 60 along and 80 up gives k = 0.5, hence 30 and 40. The vertical cap below can still
  // flatten it.
  const float room = hMax * hMax + vMax * vMax, ask = vS * vS + speed * speed;
  if (ask > room && ask > 0) {
    const float k = MATH_sqrt(room / ask);
    vS *= k, speed *= k;
    limited = true;
  }
  if (vS > vMax) vS = vMax, limited = true;
  if (vS < -vMax) vS = -vMax, limited = true;
  Along(CurlTurned(HeadingTo(from, to), n, curl), speed, vS, out);
  return limited;
}

// The result is a flight time in ticks, not a speed; 0 means that no usable time was found.
int BALL_solveKickSpeed(const float* from, const float* to, float apex) {
  if (apex < from[1]) apex = from[1] + 4;
  float t;
  if (!BALL_riseTime(apex - from[1], &t)) return 0;
  // The principal branch's time (the later, descending one) unless it lies
  // before the kick.
  float up, down;
  BALL_heightTimes(from[1], BALL_launchSpeedToApex(t), to[1], &up, &down);
  // Adding 0.5 before the conversion rounds to the nearest tick, 37.6 becoming 38. The range test
  // keeps NaN and huge values away from the cast.
  const float r = (down < 0 && up > 0 ? up : down) + 0.5f;
  return r > 0 && r < 1e6f ? static_cast<int>(r) : 0;
}

float BALL_apexOfArrival(float y0, float y1, int n) {
  const float vS = BALL_launchSpeedBetween(y0, y1, static_cast<float>(n));
  const float ry = BALL_state.airResistanceY, g = BALL_state.gravity;
  if (vS <= 0) return y0;
  if (ry <= 0 || ry >= 1 || g >= 0) return y0 + (g < 0 ? vS * vS / (-2 * g) : 0);
  // Rise time from v(t) = 0, then the height gained over it.
  const float vT = g / ry, L = std::log(1 - ry);
  // At the apex the speed is zero, so (1 - ry)^t equals this ratio. With vT = -100 and vS = 20 it
  // is 0.833, and for ry = 0.01 the rise lasts about 18.1 ticks and gains about 186.
  const float ratio = vT / (vT - vS);
  if (!(ratio > 0)) return y0;
  const float t = std::log(ratio) / L;
  const float h = vT * t + (vS - vT) * (1 - std::pow(1 - ry, t)) / ry;
  return Finite(h) ? y0 + h : y0;
}

void BALL_setAutoBackspin(float vy, float h) {
  float spin = 0;
  // Only kicks climbing more steeply than 1 in 6 get backspin: vy 10 with h 40 does, vy 5 with h
  // 40 gets 0. The spin is stored in BALL_state, so this has to run before the launch that passes
  // it on.
  if (6 * vy > h && h > 0) {
    spin = Setting("AUTO_BACKSPIN_MULTIPLIER") * vy / h;
    if (spin < 0) spin = 0;
    const float cap = Setting("AUTO_BACKSPIN_LIMITER");
    if (spin > cap) spin = cap;
  }
  BALL_state.backspin = spin;
}

bool BALL_solveContact(const float* position, const float* velocity, float curl, const BallContact& c,
                       float* outVelocity, float* outCurl, float contactHeading, float scale, bool mirror,
                       bool align, float alignHeading, float secondHeading) {
  (void)position;
  float dir[3] = {c.direction[0], c.direction[1], c.direction[2]};
  float n[3] = {c.normal[0], c.normal[1], c.normal[2]};
  // Mirroring happens in the contact's own frame, before the turns; done afterwards it would flip
  // the world's x axis instead.
  if (mirror) dir[0] = -dir[0], n[0] = -n[0];
  Turn(dir, -contactHeading);
  Turn(n, -contactHeading);
  // Only the normal takes the second heading, so it tilts the struck surface without changing the
  // direction the surface moves in.
  Turn(n, secondHeading);
  // The contact point lies against the normal; curl spins it about the
  // vertical axis: w x r with w = (0, k, 0), r = -R n.
  const float k = Setting("SPIN_EFFECT_MULTIPLIER") * c.grip * curl * 10.0f;
  const float spin[3] = {k * -kContactRadius * n[2], 0, -k * -kContactRadius * n[0]};
  float rel[3], vn = 0;
  for (int i = 0; i < 3; ++i) {
    rel[i] = velocity[i] - dir[i] * c.speed * scale - spin[i];
    vn += rel[i] * n[i];
  }
  // The ball must be moving into the surface. When it is leaving, or the speed is NaN, nothing is
  // written and the caller must not launch.
  if (!(vn < 0)) return false;
  float tangent[3];
  for (int i = 0; i < 3; ++i) {
    tangent[i] = rel[i] - vn * n[i];
    // The normal part is reversed and scaled by restitution: against a surface at rest, vn = -20
    // with 0.6 becomes +12. Grip is the share of the sideways slip that survives, so 0.8 removes a
    // fifth and 1 removes nothing.
    outVelocity[i] = velocity[i] - (1 + c.restitution) * vn * n[i] - (1 - c.grip) * tangent[i];
  }
  if (align || c.hasHeading) {
    const float want = align ? alignHeading : c.heading;
    // Only the horizontal direction is replaced; speed and height component stay. A heading from
    // the caller wins over the contact's own.
    const float h = MATH_sqrt(outVelocity[0] * outVelocity[0] + outVelocity[2] * outVelocity[2]);
    outVelocity[0] = MATH_sinrev(want) * h;
    outVelocity[2] = MATH_cosrev(want) * h;
  }
  // The moment of the tangential slip about the vertical axis at the
  // contact point (r x t, its y part).
  const float moment = (-kContactRadius * n[2]) * tangent[0] - (-kContactRadius * n[0]) * tangent[2];
  float nc = curl - moment * Setting("SPIN_CREATION_MULTIPLIER") * (1 - c.grip) * 0.0015f;
  if (!Finite(nc)) nc = curl;
  *outCurl = nc < -kCurlLimit ? -kCurlLimit : (nc > kCurlLimit ? kCurlLimit : nc);
  // The comma drops the true from Fail, since false is what means no launch in this function.
  for (int i = 0; i < 3; ++i)
    if (!Finite(outVelocity[i])) return Fail(outVelocity), false;
  return true;
}

bool BALL_solveSpinLaunch(const BallContact& contact, float* outVelocity, float* outCurl, float contactHeading,
                          float scale, bool mirror, bool align, float alignHeading, float secondHeading) {
  return BALL_solveContact(BALL_state.position, BALL_state.velocity, BALL_state.curl, contact, outVelocity, outCurl,
                           contactHeading, scale, mirror, align, alignHeading, secondHeading);
}

// Curl is left at 0 because it would only turn the heading, not change the speed. A tick count
// outside the table gives 0.
float BALL_getKickSpeedTo(const float* target, int n) {
  float v[3];
  BALL_solveArrival(BALL_state.position, target, 0, n, v);
  return MATH_sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

bool BALL_planBouncingArrival(const float* from, const float* to, int n, float* out) {
  if (n <= 0 || n >= kMaxTicks) return Fail(out);
  // Arrivals while rising after the bounce are tried before falling ones, each first with an
  // upward or level kick and then with a downward one. The first that works is used; false means
  // success.
  const bool descending[4] = {false, false, true, true};
  const float start[4] = {0.0f, -1.0f, 0.0f, -1.0f};
  for (int i = 0; i < 4; ++i) {
    float vy;
    if (!Search(from[1], to[1], n, descending[i], start[i], &vy)) continue;
    Along(HeadingTo(from, to), BALL_dragLaunchSpeed(Planar(from, to), static_cast<float>(n)), vy, out);
    if (Finite(out[0]) && Finite(out[2])) return false;
  }
  return Fail(out);
}

// ---- kicks -------------------------------------------------------------------

void BALL_kick(MatchPlayer* kicker, const float* target, int n, float curl, int kind, bool aimed, bool correct) {
  BallState& b = BALL_state;
  // The bouncing plan has no term for curl, so an aimed kick goes straight, also when it falls
  // back to the direct solution.
  if (aimed) curl = 0;
  PlaceHere();
  b.curl = curl;
  float v[3];
  bool planned = false;
  if (aimed && !BALL_planBouncingArrival(b.position, target, n, v)) {
    planned = true;
    std::memcpy(b.aimTarget, target, sizeof b.aimTarget);
    b.aimTick = n;
    b.aimSet = 1;
    // Filed under the serial one past the current one, ahead of the launch below.
    b.aimSerial = b.kickSerial + 1;
  }
  if (!planned) BALL_solveArrival(b.position, target, curl, n, v);
  b.horizontalSpeed = MATH_sqrt(v[0] * v[0] + v[2] * v[2]);
  BALL_setLastKicker(kicker, kind);
  b.kickTag = 0;
  if (!aimed) BALL_setAutoBackspin(v[1], b.horizontalSpeed);
  else b.backspin = 0;
  const float heading = KickerHeading(kicker);
  BALL_launch(v[0], v[1], v[2], curl, b.backspin, n, heading);
  if (correct) Correct(target, n, kKickCorrection, true, false, 30, heading);
}

void BALL_kickToTarget(MatchPlayer* kicker, const float* target, int n, int kind) {
  BallState& b = BALL_state;
  PlaceHere();
  float v[3];
  BALL_solveGroundPass(b.position, target, n, 2 * Setting("MAX_BALL_VELOCITY_XZ"), v);
  b.horizontalSpeed = HorizontalEstimate(v);
  Record(kicker, kind, 0);
  b.targetPosition[0] = target[0], b.targetPosition[1] = 0, b.targetPosition[2] = target[2];
  BALL_launch(v[0], v[1], v[2], b.curl, 0, 25, KickerHeading(kicker));
  b.targetTick = n;
}

void BALL_kickToArriveAt(MatchPlayer* kicker, const float* target, int n, float curl, int kind) {
  BallState& b = BALL_state;
  PlaceHere();
  float v[3];
  BALL_solveLaunchInTicks(b.position, target, n, curl, v);
  b.curl = curl;
  b.horizontalSpeed = HorizontalEstimate(v);
  Record(kicker, kind, 0);
  const bool shield = kind == BALL_KICK_NO_COLLISIONS;
  if (shield) BALL_setFrameCollisions(false);
  const float heading = KickerHeading(kicker);
  BALL_launch(v[0], v[1], v[2], curl, 0.2f, 25, heading);
  // Repeated after the launch so that the prediction below also runs without frame tests. They
  // come back on before Correct, whose own prediction therefore includes them.
  if (shield) BALL_setFrameCollisions(false);
  float ahead[3];
  BALL_predict(n, true, ahead, nullptr);
  BALL_setFrameCollisions(true);
  // Only the length is corrected, not the direction. For the kind without collisions the
  // correction is forced, even for a small miss or an event on the way.
  Correct(target, n, kArrivalCorrection, false, shield, 30, heading);
  b.targetPosition[0] = target[0], b.targetPosition[1] = 0, b.targetPosition[2] = target[2];
  b.targetTick = n;
}

void BALL_kickWithSpeed(MatchPlayer* kicker, const float* target, float speed, float curl, int kind) {
  BallState& b = BALL_state;
  PlaceHere();
  float v[3];
  BALL_solveLaunch(b.position, target, curl, speed, Setting("MAX_BALL_VELOCITY_Y"), v);
  b.horizontalSpeed = MATH_sqrt(v[0] * v[0] + v[2] * v[2]);
  Record(kicker, kind, 0);
  BALL_setAutoBackspin(v[1], b.horizontalSpeed);
  BALL_launch(v[0], v[1], v[2], curl, b.backspin, 25, KickerHeading(kicker));
}

void BALL_kickWithVelocity(MatchPlayer* kicker, const float* velocity, float curl, float, int tag, int kind) {
  BallState& b = BALL_state;
  PlaceHere();
  // Only a pass keeps its target through the kick; for other kinds the flag must go, or one left
  // by an earlier pass would persist.
  if (kind & BALL_KICK_PASS) b.flags |= BALLF_KEEP_TARGET;
  else b.flags &= ~BALLF_KEEP_TARGET;
  b.horizontalSpeed = HorizontalEstimate(velocity);
  Record(kicker, kind, tag);
  BALL_setAutoBackspin(velocity[1], MATH_sqrt(velocity[0] * velocity[0] + velocity[2] * velocity[2]));
  BALL_launch(velocity[0], velocity[1], velocity[2], curl, b.backspin, 25, KickerHeading(kicker));
}

void BALL_sendToPointInTicks(MatchPlayer* kicker, float vy, const float* target, int n, int kind) {
  BallState& b = BALL_state;
  PlaceHere();
  if (n < 1) n = 1;
  // Plain average velocity, 300 units in 30 ticks being 10 per tick. Drag makes that fall short,
  // which the correction with zero tolerance makes up.
  const float v[3] = {(target[0] - b.position[0]) / n, vy, (target[2] - b.position[2]) / n};
  BALL_setLastKicker(kicker, kind);
  b.kickTag = 0;
  const float heading = KickerHeading(kicker);
  BALL_launch(v[0], v[1], v[2], 0, 0, n, heading);
  Correct(target, n, 0, false, false, n, heading);
  // Read back from the state because the correction may have relaunched with another speed.
  b.horizontalSpeed = MATH_sqrt(b.velocity[0] * b.velocity[0] + b.velocity[2] * b.velocity[2]);
}

bool BALL_kickWithSpin(MatchPlayer* kicker, const BallContact& contact, float contactHeading, float scale,
                       bool mirror, bool align, float alignHeading) {
  BallState& b = BALL_state;
  float v[3], curl;
  // Solved before the ball is placed, so a refused contact leaves its flight as it was.
  if (!BALL_solveSpinLaunch(contact, v, &curl, contactHeading, scale, mirror, align, alignHeading, 0)) {
    GOALIE_setKickSerial(AI_teams[0].goalkeeper, -1);
    GOALIE_setKickSerial(AI_teams[1].goalkeeper, -1);
    return false;
  }
  PlaceHere();
  Record(kicker, 0, b.kickTag);
  BALL_launch(v[0], v[1], v[2], curl, 0, 25, KickerHeading(kicker));
  return true;
}

BallContact BALL_surfaceContact(const float* normal, const float* motion, float restitution, float grip) {
  BallContact c{};
  std::memcpy(c.normal, normal, sizeof c.normal);
  const float m = MATH_sqrt(motion[0] * motion[0] + motion[1] * motion[1] + motion[2] * motion[2]);
  if (m > 0) {
    for (int i = 0; i < 3; ++i) c.direction[i] = motion[i] / m;
  } else {
    // A surface at rest still gets a unit direction; with speed 0 it adds nothing to the contact.
    c.direction[0] = 1;
  }
  c.speed = m;
  c.restitution = restitution;
  c.grip = grip;
  return c;
}

// The result tells whether the ball was launched, which needs it to be moving into the surface.
// The fixed grip of 0.8 takes a fifth of the sideways slip.
bool BALL_deflect(MatchPlayer* player, const float* normal, float restitution, int tag, const float* motion) {
  const BallContact c = BALL_surfaceContact(normal, motion, restitution, 0.8f);
  BALL_state.kickTag = tag;
  // A launch records him; a contact that does not launch still makes him
  // the ball's last player.
  if (BALL_kickWithSpin(player, c, 0, 1, false, false, 0)) return true;
  if (player) BALL_setLastKicker(player, 0);
  BALL_state.kickTag = tag;
  return false;
}

void BALL_bounceOffBody(MatchPlayer* player, const BallContact& c, float heading, float scale) {
  BallState& b = BALL_state;
  float dir[3] = {c.direction[0], c.direction[1], c.direction[2]};
  float n[3] = {c.normal[0], c.normal[1], c.normal[2]};
  Turn(dir, -heading);
  Turn(n, -heading);
  float s[3], vn = 0;
  for (int i = 0; i < 3; ++i) {
    s[i] = dir[i] * c.speed * scale;
    vn += (b.velocity[i] - s[i]) * n[i];
  }
  // A ball already leaving the body gets no push along the normal, but still loses part of its
  // slip below.
  if (vn > 0) vn = 0;
  BALL_suspendBodyTests(5);
  const float vy = b.velocity[1] - (c.restitution + 1) * vn * n[1] - (1 - c.grip) * ((b.velocity[1] - s[1]) - n[1] * vn);
  const int32_t tag = b.kickTag;
  PlaceHere();  // clears the last kicker: he is recorded after it
  if (player) BALL_setLastKicker(player, 0);
  b.kickTag = tag;
  // Horizontally the ball takes over the body's own velocity; only the vertical part comes from
  // the bounce.
  BALL_launch(s[0], vy, s[2], 0, 0, 25, KickerHeading(player));
}

void BALL_suspendBodyTests(int ticks) {
  const int32_t until = AI_getCurrentTick() + ticks;
  // A shorter request cannot cut a longer one: 5 ticks asked at tick 100 give 105, and 2 more
  // asked at 101 leave it there.
  if (until > BALL_bodyTestResume) BALL_bodyTestResume = until;
}
