/*
 * Turns a held button into a power level and fires the entry's action when the button is released
 * or the bar fills. A hold handler is called repeatedly with its ControlActionEntry and returns
 * true once the hold is over; the entry's elapsed count and two state words carry the charge
 * between calls. A curve turns elapsed time into a level, which goes into one of two records, one
 * per side, for the bar to read. Ending a hold clears the live level but keeps the displayed one
 * until it has been taken. Penalties also collect stick samples and store an aim point for the
 * kick.
 */
#include "match/players/powerup.h"

#include <cstdint>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballstate.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/controlaction.h"
#include "match/players/controller.h"
#include "match/players/handover.h"
#include "match/players/shot.h"
#include "platform/settings.h"

const char* const POWERUP_KEYS[] = {"OPTIONS/POWERUPSPEED", "POWERUPHEADINGLOCK", "FLAT_POWERUP",
                                    "SHOT_POWERUP_RATE",    "PK_POWERUP_RATE",    "PK_WIDTH_SCALAR",
                                    "PK_HEIGHT_SCALAR"};
const int POWERUP_KEY_COUNT = sizeof POWERUP_KEYS / sizeof POWERUP_KEYS[0];

namespace {

PowerUpRecord g_records[2];
float g_penaltyAim[2][2];

// 75/32768: a speed of 30 fills the bar in 15 ticks.
constexpr float kLevelPerTick = 0.0022888184f;
constexpr int kLockTicks = 8;
constexpr float kCreep = 0.003f;
constexpr float kCreepDeadZone = 0.01f;
constexpr int kCrossWindow = 10;
constexpr int kFirstTimeSwitchTicks = 8;
constexpr int kFirstTimeDelay = 8;
constexpr float kHalfGoalWidth = 201.408f;
constexpr float kGoalHeight = 136.96f;

bool ValidSide(int side) { return side == 0 || side == 1; }
// A missing player or team counts as side 0, so the result can index the records directly.
int SideOf(const MatchPlayer* p) { return p && p->team ? p->team->side : 0; }
int32_t Now() { return AI_clock.matchTick; }
// At least 1, so a step that reports no ticks still adds to the charge.
int Delta() { return AI_clock.ticksThisStep > 0 ? AI_clock.ticksThisStep : 1; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Kind by the entry's action code: 1 a lob or cross, 2 and 5 passes, 3 a shot.
void SetKindFromCode(int side, int code) {
  if (code == 1) POWERUP_setKind(side, POWERUP_KIND_LOB);
  if (code == 2 || code == 5) POWERUP_setKind(side, POWERUP_KIND_PASS);
  if (code == 3) POWERUP_setKind(side, POWERUP_KIND_SHOT);
}

// The first tick of a charge: the accumulators cleared, the kind set.
void BeginCharge(ControlActionEntry* e, int side, bool both) {
  if (e->elapsed != 0) return;
  e->state[0] = 0;
  // Only the penalty charge sums a second axis here; POWERUP_holdCross keeps its tap mark in the
  // same word.
  if (both) e->state[1] = 0;
  SetKindFromCode(side, e->code);
}

void Curve(const MatchPlayer* p, int32_t acc, int32_t elapsed, int code, int speed, float* level, float* rate) {
  // A shot ignores the speed passed in and takes the player's own. The level depends on time
  // alone: speed 30 at elapsed 10 gives about 0.69. The accumulator feeds only the rate, its mean
  // per tick over 255: 1500 over 10 ticks gives 150 / 255, about 0.59. Elapsed 0 gets a fixed 0.5,
  // which also avoids the division by zero.
  if (code == 3) speed = SHOT_getSpeedFor(p);
  *level = Clamp01(static_cast<float>(speed) * static_cast<float>(elapsed) * kLevelPerTick);
  *rate = elapsed == 0 ? 0.5f : Clamp01(static_cast<float>(acc / elapsed) / 255.0f);
}

void LockFixed(HumanController* c) {
  float h;
  if (CONTROLLER_getHeading(c, &h)) CONTROLLER_lockHeading(c, h, kLockTicks);
}

// The creeping lock follows the stick slowly while the button is held, so
// the charge cannot be thrown off by a flick of the stick.
void LockCreeping(HumanController* c) {
  if (c->lockEnd != 0) {
    // An expired lock is only cleared on this call; the next call finds lockEnd 0 and takes a
    // fresh fixed lock.
    if (c->lockEnd <= Now()) {
      c->lockEnd = 0;
      return;
    }
    float h = c->lockValue, s;
    if (CONTROLLER_getStickHeading(c, &s)) {
      const float d = Animation::WrapTurn(s - h);
      // The step of 0.003 is smaller than the dead zone of 0.01, so the heading settles near the
      // stick without swinging past it. A stick 0.1 away is followed for about 30 calls.
      if (d > kCreepDeadZone) h = Animation::WrapTurn(h + kCreep);
      if (d < -kCreepDeadZone) h = Animation::WrapTurn(h - kCreep);
    }
    CONTROLLER_lockHeading(c, h, kLockTicks);
    return;
  }
  LockFixed(c);
}

void LockHeading(MatchPlayer* p, bool fixedOnly) {
  HumanController* c = p ? p->controller : nullptr;
  if (!c) return;
  const int mode = Settings_GetInt("POWERUPHEADINGLOCK");
  if (mode == 0) return;
  // Mode 2 creeps unless the caller asks for a fixed lock; other non-zero modes are always fixed.
  if (mode == 2 && !fixedOnly) return LockCreeping(c);
  LockFixed(c);
}

// The end of a hold: the level goes, the bar keeps it until it has shown it.
void EndHold(int side) {
  if (!ValidSide(side)) return;
  PowerUpRecord& r = g_records[side];
  r.complete = 0;
  r.level = 0.0f;
  if (r.consumed)
    r.displayLevel = 0.0f;
  else
    r.clearPending = 1;
}

void Fire(ControlActionEntry* e, int argument) {
  // The action runs before the release is noted, so during it the record still holds the previous
  // kicker and release tick.
  if (e->actionA) e->actionA(e->player, argument);
  POWERUP_noteRelease(e->player);
}

bool HoldWith(ControlActionEntry* e, int value, PowerUpCurveFn curve) {
  const bool done = POWERUP_charge(e, value, curve);
  // Must follow the charge: POWERUP_noteRelease copies the level into levelAtRelease, and EndHold
  // sets that level to 0.
  if (done) EndHold(SideOf(e->player));
  return done;
}

}  // namespace

// ---- the two records ---------------------------------------------------------
void POWERUP_resetAll() {
  for (PowerUpRecord& r : g_records) {
    const int32_t kind = r.kind;
    r = PowerUpRecord{};
    r.consumed = 1;
    r.kind = kind;
  }
}

void POWERUP_startMatch() {
  // The kind outlives a controller's reset (the bar keeps its colours) but
  // not the match: a new one starts with no charge seen.
  for (PowerUpRecord& r : g_records) r.kind = 0;
  POWERUP_resetAll();
}

void POWERUP_reset(int side, bool keep) {
  if (!ValidSide(side)) return;
  if (keep) {
    // Only marks the record; the level and the displayed bar stay as they are.
    g_records[side].complete = 1;
    return;
  }
  EndHold(side);
}

void POWERUP_setKind(int side, int kind) {
  if (ValidSide(side)) g_records[side].kind = kind;
}
int POWERUP_getKind(int side) { return ValidSide(side) ? g_records[side].kind : 0; }

void POWERUP_setLevel(int side, float level) {
  if (!ValidSide(side)) return;
  PowerUpRecord& r = g_records[side];
  // Set with any level, not only a full one; it stays 1 until the hold ends.
  r.complete = 1;
  r.level = r.displayLevel = level;
  r.consumed = 0;
}
float POWERUP_getLevel(int side) { return ValidSide(side) ? g_records[side].level : 0.0f; }

float POWERUP_takeLevel(int side) {
  if (!ValidSide(side)) return 0.0f;
  PowerUpRecord& r = g_records[side];
  // Read before the clearing below, so a finished charge is shown once. A hold ending at 0.6
  // leaves displayLevel 0.6 with clearPending 1; this call returns 0.6 and the next returns 0. If
  // the level was already taken before the hold ended, EndHold clears it at once.
  const float taken = r.displayLevel;
  r.consumed = 1;
  if (r.clearPending) {
    r.displayLevel = 0.0f;
    r.clearPending = 0;
  }
  return taken;
}

void POWERUP_noteRelease(MatchPlayer* player) {
  if (!player || AI_state.gameState == GAMESTATE_THROWIN) return;
  PowerUpRecord& r = g_records[SideOf(player)];
  r.kicker = player;
  r.startTick = Now();
  r.levelAtRelease = r.level;
}

const PowerUpRecord& POWERUP_get(int side) { return g_records[ValidSide(side) ? side : 0]; }

void POWERUP_hashState(StateHasher& h) {
  for (const PowerUpRecord& r : g_records) {
    h.Word(r.complete);
    // Hashed as an index into AI_players, since a raw address can differ between runs with the
    // same match state; -1 stands for no kicker.
    h.Int(r.kicker ? static_cast<int32_t>(r.kicker - AI_players) : -1);
    h.Int(r.startTick);
    h.Float(r.level);
    h.Float(r.levelAtRelease);
    h.Float(r.displayLevel);
    h.Word(r.consumed);
    h.Word(r.clearPending);
    h.Int(r.kind);
  }
}

// ---- curves ------------------------------------------------------------------
void POWERUP_standardLevel(const MatchPlayer* p, int32_t acc, int32_t elapsed, int code, float* level, float* rate) {
  // The setting maps 0 to a speed of 12, 50 to 30 and 100 to 48 in whole-number arithmetic. At 30
  // the bar fills on tick 15; the slow curve turns the same 50 into 13 and needs 34 ticks.
  Curve(p, acc, elapsed, code, Settings_GetInt("OPTIONS/POWERUPSPEED") * 36 / 100 + 12, level, rate);
}
void POWERUP_slowLevel(const MatchPlayer* p, int32_t acc, int32_t elapsed, int code, float* level, float* rate) {
  Curve(p, acc, elapsed, code, Settings_GetInt("OPTIONS/POWERUPSPEED") * 6 / 100 + 10, level, rate);
}

// ---- charging ----------------------------------------------------------------------
bool POWERUP_charge(ControlActionEntry* e, int held, PowerUpCurveFn curve) {
  MatchPlayer* p = e->player;
  const int side = SideOf(p);
  BeginCharge(e, side, false);
  LockHeading(p, false);
  float level, rate;
  if (held) {
    e->state[0] += Delta() * 150;
    curve(p, e->state[0], e->elapsed, e->code, &level, &rate);
    POWERUP_setLevel(side, level);
    // A full bar falls through and fires even though the button is still down.
    if (level < 1.0f) return false;
  } else {
    curve(p, e->state[0], e->elapsed, e->code, &level, &rate);
    POWERUP_setLevel(side, level);
  }
  Fire(e, e->elapsed);
  return true;
}

bool POWERUP_chargeDelayed(ControlActionEntry* e, int value, int delay) {
  MatchPlayer* p = e->player;
  const int side = SideOf(p);
  BeginCharge(e, side, false);
  const MatchPlayer* owner = BALL_getOwner();
  // True here means the hold is over, without firing: he has lost his controller, or somebody else
  // has the ball.
  if (!p || !p->controller || (owner && owner != p)) return true;
  if (Settings_GetInt("POWERUPHEADINGLOCK") != 0) LockHeading(p, true);
  float level = 0.0f, rate;
  if (value) {
    e->state[0] += Delta() * value;
    // Until the delay has passed, elapsed - delay is negative and the curve clamps the level to 0,
    // so the bar stays empty.
    if (e->state[0] > delay) POWERUP_standardLevel(p, e->state[0], e->elapsed - delay, e->code, &level, &rate);
    POWERUP_setLevel(side, level);
    if (level < 1.0f) return false;
  } else {
    // A release within the delay drops the charge without an action. With a delay of 8, a release
    // at 8 does nothing and one at 9 counts as a single charged tick.
    if (e->elapsed <= delay) return true;
    const int32_t charged = e->elapsed - delay > 0 ? e->elapsed - delay : 0;
    POWERUP_standardLevel(p, e->state[0], charged, e->code, &level, &rate);
    POWERUP_setLevel(side, level);
  }
  Fire(e, e->elapsed);
  return true;
}

namespace {
int32_t SaturatingAdd(int32_t a, int b) {
  // The sum is formed in 64 bits, so it can be compared with the limits before narrowing.
  const int64_t sum = int64_t{a} + b;
  return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}
}  // namespace

bool POWERUP_chargePenalty(ControlActionEntry* e, int held) {
  MatchPlayer* p = e->player;
  const int side = SideOf(p);
  BeginCharge(e, side, true);
  const MatchPlayer* owner = BALL_getOwner();
  if (owner && owner != p) return true;
  SettingsStore* s = SettingsStore::Instance();
  const float level = s->GetFloat("PK_POWERUP_RATE") * static_cast<float>(e->elapsed) * kLevelPerTick;
  if (held && level < 1.0f) {
    int x = 0, y = 0;
    if (p && p->controller) CONTROLLER_readMoveStick(p->controller, &y, &x);
    // The stick's own units (-128..127) are summed, so the mean below is a
    // share of the half goal; a long hold saturates instead of wrapping.
    e->state[0] = SaturatingAdd(e->state[0], x);
    e->state[1] = SaturatingAdd(e->state[1], y);
    POWERUP_setLevel(side, level);
    return false;
  }
  // A release on the press tick has no samples: the aim stays centred.
  const int32_t n = e->elapsed > 0 ? e->elapsed : 1;
  // The level scales the offset, so a weak kick stays nearer the centre. With a scalar of 1, a
  // mean of 64 at level 0.5 gives 64 * 0.5 * 201.408 / 128 = 50.35.
  float x = static_cast<float>(e->state[0] / n) * level * kHalfGoalWidth * s->GetFloat("PK_WIDTH_SCALAR") / 128.0f;
  // Mirrored at the positive-z end, where left and right are reversed along x.
  if (BALL_state.position[2] > 0.0f) x = -x;
  // Measured from half the goal height, 68.48. The same mean of 64 at level 0.5, with a scalar of
  // 1, adds 17.12 and gives 85.6.
  const float y = s->GetFloat("PK_HEIGHT_SCALAR") * (static_cast<float>(e->state[1] / n) * level * kGoalHeight * 0.5f) /
                      128.0f +
                  kGoalHeight * 0.5f;
  g_penaltyAim[side][0] = x;
  g_penaltyAim[side][1] = y;
  POWERUP_setLevel(side, level);
  // The aim is stored first so the action can fetch it with POWERUP_getPenaltyAim; its argument is
  // the side, not the elapsed time.
  if (e->actionA) e->actionA(p, side);
  return true;
}

void POWERUP_getPenaltyAim(int side, float* x, float* y) {
  const int s = ValidSide(side) ? side : 0;
  *x = g_penaltyAim[s][0];
  *y = g_penaltyAim[s][1];
}

// ---- hold handlers ---------------------------------------------------------------
bool POWERUP_holdStandard(ControlActionEntry* e, int value) { return HoldWith(e, value, POWERUP_standardLevel); }
bool POWERUP_holdSlow(ControlActionEntry* e, int value) { return HoldWith(e, value, POWERUP_slowLevel); }

bool POWERUP_holdShot(ControlActionEntry* e, int value) {
  // actionB runs once as the hold starts; actionC below runs on each call that leaves the hold
  // open, so not on the one that fires.
  if (e->elapsed == 0 && e->actionB) e->actionB(e->player, 0);
  if (HoldWith(e, value, POWERUP_standardLevel)) return true;
  if (e->actionC) e->actionC(e->player, 0);
  return false;
}

bool POWERUP_holdCross(ControlActionEntry* e, int value) {
  if (!e->actionB) return POWERUP_holdStandard(e, value);
  if (e->elapsed == 0) e->state[1] = 0;
  const int32_t mark = e->state[1];
  if (mark == 0) {
    // Still on the first press after 10 ticks: an ordinary cross. Clearing actionB sends later
    // calls straight to the standard hold, and the time already held counts towards the power.
    if (e->elapsed > kCrossWindow) {
      e->actionB = nullptr;
      return POWERUP_holdStandard(e, value);
    }
    if (!value) e->state[1] = e->elapsed;
    return false;
  }
  if (e->elapsed - mark > kCrossWindow) {
    // Held past the window after a tap: the normal cross with the power of
    // the tap.
    e->actionB = nullptr;
    // Released at 4 and not pressed again, the hold reaches 15 with 15 - 4 = 11, past the window.
    // Elapsed goes back to 4, so at speed 30 the cross fires with a level of about 0.27 instead of
    // the power of 15 ticks.
    e->elapsed = mark;
    return POWERUP_holdStandard(e, value);
  }
  // A second press inside the window runs actionB in place of the charged cross.
  if (value) {
    e->actionB(e->player, 0);
    return true;
  }
  return false;
}

bool POWERUP_holdFirstTime(ControlActionEntry* e, int value) {
  MatchPlayer* p = e->player;
  if (e->elapsed > kFirstTimeSwitchTicks && p && BALL_getOwner() != p) {
    MatchPlayer* mate = PLAYER_findLandingPlayer(p);
    // A teammate who already has a controller is left alone. The entry must follow the switch,
    // because the charge below works on e->player and the delayed one ends at once for a player
    // without a controller.
    if (mate && mate != p && !mate->controller) {
      CONTROLLER_switchPlayer(p, mate, 0, 0, -1);
      e->player = mate;
    }
  }
  if (Settings_GetInt("FLAT_POWERUP") != 0) return POWERUP_charge(e, value, POWERUP_standardLevel);
  return POWERUP_chargeDelayed(e, value, kFirstTimeDelay);
}

bool POWERUP_holdPenalty(ControlActionEntry* e, int value) { return POWERUP_chargePenalty(e, value); }
