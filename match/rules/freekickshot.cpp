/*
 * Runs a direct free kick from the taker's placement to the strike, for a human and for the
 * computer. SETPLAY_startShotTask sets up the taker's scratch and the shared ShotMeter, and
 * SETPLAY_updateShotTask then steps through placing, aiming, waiting, run-up and contact. While
 * aiming, the meter runs first, the shot parameters are derived from it, and the curl they give
 * picks the animation and run-up. At contact the target, accuracy and kick profile become a launch
 * velocity. ShotMeter and the kick profile are single globals, so they serve one free kick at a
 * time.
 */
#include "match/rules/freekickshot.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballflight.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/shotalert.h"
#include "match/core/simrand.h"
#include "match/core/stats.h"
#include "match/core/teamquery.h"
#include "match/core/teamquery.h"
#include "match/players/controller.h"
#include "match/players/difficulty.h"
#include "match/players/goaliestate.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/supportrun.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplaylayoff.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplayrunner.h"
#include "match/rules/setplaystate.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplayzone.h"
#include "match/rules/takerplace.h"
#include "platform/settings.h"

// The input, the shot calculation and the aiming display share this one record.
// SETPLAY_startShotTask resets it for each new kick.
ShotMeterRecord ShotMeter;

FreeKickAimState SETPLAY_getFreeKickAim() {
  const ShotMeterRecord& m = ShotMeter;
  FreeKickAimState a{};
  // With the meter closed, the caller gets a zeroed state, whose stage 0 means there is nothing to
  // draw.
  if (m.phase < METER_AIMING || m.phase > METER_DONE) return a;
  a.stage = m.phase;
  a.targetKind = 0;
  std::memcpy(a.aimPoint, m.target, sizeof a.aimPoint);
  a.meter = m.meter;
  // Until the power is locked, this shows the full scale of 100 times the display scale instead of
  // a power.
  a.lockedPower = m.phase >= METER_ACCURACY ? m.power : 100.0f * m.displayScale;
  a.bars[0] = m.bandStart;
  a.bars[1] = m.bandWidth;
  a.bars[2] = m.idealPower;
  a.opacity = m.displayScale;
  a.spinX = m.swerve[0];
  a.spinY = m.swerve[1];
  a.side = m.team;
  return a;
}

namespace {

using Animation::Bank::Sequence;

constexpr float kProfiles[][SHOT_PROFILE_VALUES] = {
    {0.007f, 0.0058f, -0.52f, 0.025f, 43.0f, 0.85f, 1.1f},  // locations 0, 4, 5
    {0.007f, 0.0058f, -0.43f, 0.03f, 49.0f, 0.85f, 1.1f},   // 1, 2, 11, 12
    {0.007f, 0.0058f, -0.37f, 0.03f, 50.0f, 0.85f, 1.1f},   // 3
    {0.007f, 0.0058f, -0.5f, 0.03f, 43.0f, 0.85f, 1.1f},    // 6, 9, 10
    {0.007f, 0.0058f, -0.45f, 0.04f, 39.0f, 0.75f, 1.1f},   // 7, 8
};
constexpr int kProfileOfLocation[SETPLAY_ZONES] = {0, 1, 1, 2, 0, 0, 3, 4, 4, 3, 3, 1, 1};
// Indexed by shot zone: 0 to 2 are low and 3 to 5 high, each running across the three swerve
// columns.
constexpr float kIdealPower[SHOT_ZONES] = {80.0f, 90.0f, 80.0f, 75.0f, 85.0f, 75.0f};
// Units per tick by difficulty level. At 2.1 the rise to the top takes 48 ticks, at 3.6 it takes
// 28, and the fall runs at the same rate.
constexpr float kMeterSpeed[] = {2.1f, 2.5f, 3.2f, 3.6f};
constexpr float kKeeperChance[] = {1.0f, 0.75f, 0.35f, 0.25f};
constexpr int kLevels = 4;

constexpr int kPowerAttribute = 16;
constexpr int kAccuracyAttribute = 15;
constexpr int kAutoPressOffline = 2000;
constexpr int kAutoPressOnline = 750;
constexpr int kCpuScheduleTick = 1;
constexpr int kCpuChoiceTick = 70;
constexpr int kCpuDoneTick = 100;
constexpr int kCpuLead = 160;
constexpr int kRunUpLead = 60;
constexpr int kLateEventTick = 45;
constexpr int32_t kMeterHudLifetime = 1000000;
constexpr float kNear = 16.0f;
constexpr float kWalkUp = 1.5f;
constexpr float kBodyRate = 0.08f;
constexpr float kBandCorrection = 7.5f;
constexpr float kLetGoDistance = 1824.0f;
constexpr float kStickDeflection = 50.0f;
constexpr int kOnTargetLook = 90;  // ticks of flight predicted to judge the shot

float g_profile[SHOT_PROFILE_VALUES];
DirectShotCounts g_counts;

int Level() {
  const int level = Settings_GetInt("OPTIONS/DIFFICULTY_LEVEL");
  // Level 4 is allowed by the difficulty tables; these tables end at 3.
  return level < 0 ? 0 : level >= kLevels ? kLevels - 1 : level;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

float DefendedGoalLine(const MatchPlayer* p) { return FIELD_pitch.goalLines[p->team->opponent->attackDir]; }

MatchPlayer* OpposingKeeper(const MatchPlayer* p) { return p->team->opponent->goalkeeper; }

// The timer restarts with each step, so a tick count tested inside a step is measured from that
// step's own start.
void NextStep(MatchPlayer* p, int step) {
  p->taskStep = step;
  p->taskTimer = 0;
}

const Sequence* KickAnimation(const ShotScratch* s) {
  return s->animation >= 0 ? Animation::SequenceBank::Get(s->animation) : nullptr;
}

void RefreshDistance() { ShotMeter.distance = MATH_distanceXZ(BALL_state.position, ShotMeter.target); }

// Places the taker with the scratch's animation, run-up point and heading.
void Place(MatchPlayer* p, ShotScratch* s, int curlSide, const float* target) {
  // The placement carries values both ways: the scratch goes in as the current choice, and what
  // the placement code settles on is copied back.
  TakerPlacement placement{s->animation, {s->runUp[0], s->runUp[1], s->runUp[2]}, s->heading};
  SETPLAY_placeKickTaker(p, curlSide, target, &placement);
  s->animation = placement.animation;
  std::memcpy(s->runUp, placement.runUp, sizeof s->runUp);
  s->heading = placement.heading;
  const Sequence* seq = KickAnimation(s);
  // The contact frame comes from the animation's own event. Without an animation or such an event
  // it is 0, and the ball is struck in the same update that starts the kick.
  const Animation::SequenceEvent* contact = seq ? seq->FindEventType27() : nullptr;
  s->contactFrame = contact ? contact->time : 0;
}

// The kick's timing, from the meter's start: the run-up 60 ticks before the
// kick, the other roles timed to its contact.
void ScheduleKick(MatchPlayer* p, ShotScratch* s) {
  // For a human at speed 2.1 with contact frame 20, the lead is 60 + 47 + 20 = 127, so the run-up
  // falls 67 ticks from now and the kick 127. A longest role time of 250 gives 250 - 60 - 20 =
  // 170, which is larger and replaces it, so slower team-mates still arrive in time.
  int lead = p->controller ? kRunUpLead + static_cast<int>(100.0f / SETPLAY_meterSpeed()) : kCpuLead;
  lead += s->contactFrame;
  const int roles = SETPLAY_getLongestRoleTime() - kRunUpLead - s->contactFrame;
  if (roles > lead) lead = roles;
  SETPLAY_timeRoles(lead + s->contactFrame, SETPLAY_ROLE_MARGIN);
  SETPLAY_timeBoxRoles(lead + s->contactFrame, SETPLAY_ROLE_MARGIN);
  const int32_t now = AI_clock.matchTick;
  s->kickTick = now + lead;
  s->runUpTick = now + lead - kRunUpLead;
}

// Phase 1: the stick moves the swerve point (pushed far) and the target.
void AimWithStick(const MatchPlayer* p) {
  int x = 0, y = 0;
  CONTROLLER_readStickAxes(p->controller, &x, &y);
  // The axes cross over: y moves the swerve sideways and x moves its lift, by 0.02 for each unit
  // of deflection.
  if (std::abs(x) > kStickDeflection || std::abs(y) > kStickDeflection) {
    float side = ShotMeter.swerve[0] + 0.02f * static_cast<float>(y);
    float lift = ShotMeter.swerve[1] - 0.02f * static_cast<float>(x);
    // Kept within the upper half disc of radius 100.
    const float h = std::atan2(lift, side);
    // A point outside the disc is pulled back along its own direction. Side 90 with lift 120 has
    // length 150 and becomes 60 and 80. Lift below 0 is held at 0.
    const float maxSide = std::fabs(std::cos(h)) * 100.0f, maxLift = std::fabs(std::sin(h)) * 100.0f;
    ShotMeter.swerve[0] = Clamp(side, -maxSide, maxSide);
    ShotMeter.swerve[1] = Clamp(lift, 0.0f, maxLift);
  }
  float heading = 0.0f;
  if (CONTROLLER_getRawStickHeading(p->controller, &heading)) {
    const float step = CONTROLLER_getStickMagnitude(p->controller) * 5.0f;
    // The heading is in turns, hence the factor of two pi. Sideways movement flips with the end
    // the ball is at, so the stick keeps its sense whichever goal is attacked.
    const float turn = 6.2831853f * heading;
    float sideways = step * std::cos(turn);
    if (BALL_state.position[2] > 0.0f) sideways = -sideways;
    const float r = BALL_state.radius;
    // Taking the ball's radius off the post and the bar keeps the whole ball inside the frame
    // wherever the target is moved.
    const float postX = FIELD_pitch.halfGoalWidth - r;
    ShotMeter.target[0] = Clamp(ShotMeter.target[0] + sideways, -postX, postX);
    ShotMeter.target[1] =
        Clamp(ShotMeter.target[1] + step * std::sin(turn), 0.0f, FIELD_pitch.goalHeight - r);
  }
}

bool HumanMeter(MatchPlayer* p, ShotScratch* s) {
  const int wait = AI_state.onlineMatch ? kAutoPressOnline : kAutoPressOffline;
  // Left alone, the meter opens by itself (once: the phases that follow
  // are left to run out).
  if (p->taskTimer > wait && ShotMeter.phase == METER_AIMING) s->kickRequested = 1;
  const bool pressed = s->kickRequested != 0;
  // Clearing the request as it is read makes one press advance one phase. Left set, a single press
  // would run through the whole meter.
  s->kickRequested = 0;
  const float speed = SETPLAY_meterSpeed();
  switch (ShotMeter.phase) {
    case METER_AIMING:
      AimWithStick(p);
      ShotMeter.idealPower = SETPLAY_idealPower(SETPLAY_getShotZone(p));
      RefreshDistance();
      if (pressed) {
        // The timetable starts at this press and not when aiming began, so a long aim does not eat
        // into the run-up.
        ScheduleKick(p, s);
        ShotMeter.phase = METER_POWER;
      }
      return false;
    case METER_POWER:
      if (pressed) {
        // The press stores one step less than the meter shows: at 82 with speed 2.1 the power is
        // 79.9. The accuracy press adds a step in the same way, because the meter is then falling.
        ShotMeter.power = ShotMeter.meter - speed;
        ShotMeter.phase = METER_ACCURACY;
        return false;
      }
      ShotMeter.meter += speed;
      // An unpressed rise locks 100. That is above every ideal power in the table, so the shot
      // counts as over-hit.
      if (ShotMeter.meter >= 99.9f) ShotMeter.power = 100.0f, ShotMeter.phase = METER_ACCURACY;
      return false;
    case METER_ACCURACY:
      if (pressed) {
        // The added step keeps a pressed stop above 0. Exactly 0 is left to mean that the meter
        // ran out without a press, which SETPLAY_computeShotParameters treats as an over-hit.
        ShotMeter.accuracyStop = ShotMeter.meter + speed;
        ShotMeter.phase = METER_DONE;
        return true;
      }
      ShotMeter.meter -= speed;
      if (ShotMeter.meter <= 0.1f) ShotMeter.accuracyStop = 0.0f, ShotMeter.phase = METER_DONE;
      return ShotMeter.phase == METER_DONE;
    case METER_DONE:
      return true;
    default:
      // A meter that never opened (a controller handed over late) opens now.
      ShotMeter.phase = METER_AIMING;
      return false;
  }
}

bool CpuMeter(MatchPlayer* p, ShotScratch* s) {
  // Closes a meter left open by a human who no longer controls the taker.
  if (ShotMeter.phase != METER_NONE) {
    HUDEVENT_cancel(p, HUDEVENT_SHOT_METER);
    ShotMeter.phase = METER_NONE;
  }
  // Both ticks are tested for equality, so this must be called on each tick of the step. The shot
  // is chosen at 70, and the step is reported finished from 101.
  if (p->taskTimer == kCpuScheduleTick) ScheduleKick(p, s);
  if (p->taskTimer == kCpuChoiceTick) SETPLAY_chooseCpuShot(p);
  return p->taskTimer > kCpuDoneTick;
}

void OnKickAnimationEnd(void* context) { SETPLAY_shotAnimationEnd(static_cast<MatchPlayer*>(context)); }

// Not mirrored: the alternative chosen for his foot is the kick.
void StartKickAnimation(MatchPlayer* p, ShotScratch* s) {
  SETPLAY_startKickAnimation(p, s->animation, s->heading, false, s->runUp, s->contactFrame,
                             OnKickAnimationEnd);
}

void Strike(MatchPlayer* p, ShotScratch* s) {
  SETPLAY_postKickEvent(EVENT_BALL_PLAYED, p, s->kind);
  if (BALL_getOwner() == p) BALL_releasePossession(p, false, false);
  // The override must stay in force through the kick, the keeper's alert and the prediction below,
  // since they all deal with this flight. It is lifted once the shot has been counted.
  BALL_overrideFlight(s->profile[PROFILE_FLIGHT2], s->profile[PROFILE_FLIGHT1], s->profile[PROFILE_FLIGHT3]);
  float velocity[3], curl = 0.0f;
  SETPLAY_computeShotVelocity(p, s->accuracy, s->overHit != 0, velocity, &curl);
  s->curl = curl;
  BALL_kickWithVelocity(p, velocity, curl, 0.0f, 0, SHOT_KIND_SETPIECE);
  const int32_t struck = BALL_state.kickSerial;
  MatchPlayer* keeper = OpposingKeeper(p);
  const bool beaten = SETPLAY_isKeeperBeaten(SIMRAND_next() % 10001u);
  // The short reaction value needs an accurate shot and a keeper who was not beaten. Every other
  // case passes 10.
  const float reaction = s->accuracy >= 0.85f && !beaten ? 0.5f : 10.0f;
  // For a target in the outer quarter of the half goal the catch request is off while the keeper
  // is alerted. It is switched back on for him after the flight override ends.
  if (keeper)
    GOALIE_setWallRequestsCatch(keeper, std::fabs(s->target[0]) >= 0.75f * FIELD_pitch.halfGoalWidth ? 0 : 1);
  BALL_alertGoalkeeperOfShot(p, curl, SHOT_KIND_SETPIECE, 0.0f, reaction);
  // The flight is predicted again (under the free kick's own flight
  // constants), as after an open-play shot; the count reads the flight as
  // struck, not the alert's new launch onto a planned save.
  float ahead[3];
  BALL_predictPosition(kOnTargetLook, true, ahead);
  const bool onTarget = BALL_isStruckFlightOnGoal(struck);
  STATS_recordShot(p->team->side, p->playerId, onTarget);
  CONTACT_noteShot(p);
  ++g_counts.shots;
  g_counts.onTarget += onTarget ? 1 : 0;
  g_counts.lastSerial = BALL_state.kickSerial;
  const float goal[3] = {0.0f, 0.0f, DefendedGoalLine(p)};
  if (keeper && !s->overHit && s->accuracy > 0.9f && !beaten &&
      MATH_distanceXZ(p->body->GetPosition(), goal) < kLetGoDistance)
    GOALIE_setSetPlayKickSerial(keeper, BALL_state.kickSerial);
  BALL_endFlightOverride();
  if (keeper) GOALIE_setWallRequestsCatch(keeper, 1);
  SETPLAY_setKickTick(BALL_state.kickSerial);
  SETPLAY_postKickEvent(EVENT_RESTART_KICK, p, s->kind);
  SETPLAY_postKickEvent(EVENT_FREEKICK_TAKEN, p, s->kind);
}

}  // namespace

ShotScratch* SETPLAY_shotScratch(MatchPlayer* player) {
  // The task's raw scratch is read as a ShotScratch, which makes sense only during the taker's
  // task. SETPLAY_requestTakerKick checks the task before it writes.
  return reinterpret_cast<ShotScratch*>(player->taskScratch);
}

DirectShotCounts& SETPLAY_shotCounts() { return g_counts; }

void SETPLAY_resetShot() {
  ShotMeter = ShotMeterRecord{};
  g_counts = DirectShotCounts{0, 0, -1};
  std::memcpy(g_profile, kProfiles[kProfileOfLocation[0]], sizeof g_profile);
}

void SETPLAY_setKickProfile(int location) {
  // Above 12 (or below 0) nothing is copied: the last row stays, and a
  // match starts on location 0's, so the launch time is never 0.
  if (location < 0 || location >= SETPLAY_ZONES) return;
  std::memcpy(g_profile, kProfiles[kProfileOfLocation[location]], sizeof g_profile);
}

// This points at the live values, which the next profile change overwrites. A shot takes its own
// copy while the taker is placed, so a later change does not affect it.
const float* SETPLAY_getKickProfile() { return g_profile; }

float SETPLAY_meterSpeed() { return kMeterSpeed[Level()]; }
float SETPLAY_keeperChance() { return kKeeperChance[Level()]; }
// The draw of 0 to 10000 is scaled to 0 to 1 and compared with the keeper's chance. At 0.35 a draw
// of 6000 beats him and one of 3000 does not.
bool SETPLAY_isKeeperBeaten(uint32_t r) { return static_cast<float>(r) * 0.0001f >= SETPLAY_keeperChance(); }
float SETPLAY_idealPower(int zone) {
  // An unknown zone falls back to the ideal of zone 1, which is 90.
  return zone >= 0 && zone < SHOT_ZONES ? kIdealPower[zone] : kIdealPower[1];
}

int SETPLAY_getShotZone(const MatchPlayer* player) {
  const float side = ShotMeter.swerve[0], lift = ShotMeter.swerve[1];
  // Swerve 40 with lift 60 lies in column 2 of the upper row, zone 5. A left-footed taker has the
  // outer columns swapped, so the same point is zone 3 for him.
  const int column = side > 33.0f ? 2 : side < -33.0f ? 0 : 1;
  int zone = (lift > 50.0f ? 3 : 0) + column;
  const auto* s = reinterpret_cast<const ShotScratch*>(player->taskScratch);
  if (s->footed && column != 1) zone += column == 0 ? 2 : -2;
  return zone;
}

void SETPLAY_computeShotParameters(MatchPlayer* player) {
  ShotScratch* s = SETPLAY_shotScratch(player);
  std::memcpy(s->target, ShotMeter.target, sizeof s->target);
  // The height drops by the ball's radius but not below the ground.
  s->target[1] = ShotMeter.target[1] - BALL_state.radius;
  if (s->target[1] < 0.0f) s->target[1] = 0.0f;
  s->zone = SETPLAY_getShotZone(player);
  if (player->controller) {
    // With ideal 90 and a band from 10 to 19.75, power 80 and a stop at 15 are corrected to 87.5,
    // giving (87.5 - 19.75) / 70.25, about 0.96. A stop outside the band leaves 80 and about 0.86.
    // The over-hit test uses the raw power, so 95 is over-hit even though the correction would
    // bring it to 90.
    const float ideal = SETPLAY_idealPower(s->zone), power = ShotMeter.power;
    // A stop exactly on the ideal is the perfect shot, not an over-hit.
    s->overHit = power > ideal || ShotMeter.accuracyStop == 0.0f ? 1 : 0;
    const float band = ShotMeter.accuracyStop - ShotMeter.bandStart;
    const float a = band > 0.0f && band < ShotMeter.bandWidth ? kBandCorrection : 0.0f;
    const float p = power + Clamp(ideal - power, -a, a);
    const float bandEnd = ShotMeter.bandStart + ShotMeter.bandWidth;
    float f = 1.0f;
    if (p > ideal)
      f = 2.0f;
    else if (p < ideal)
      f = (p - bandEnd) / std::fabs(ideal - bandEnd);
    s->accuracy = Clamp(f, 0.0f, 2.0f);
    return;
  }
  const int a15 = PLAYER_getAttribute(player, kAccuracyAttribute, false);
  const int a16 = PLAYER_getAttribute(player, kPowerAttribute, false);
  // Skill narrows the spread and lifts its floor. At h 0 the value runs from 0.5 to 1.25, at h 1
  // from 0.9 to 1.05, and the clamp then cuts off what lies below 0.75.
  const float h = DIFFICULTY_getSetPlayAccuracy(player) * 0.5f + static_cast<float>((a16 + a15) / 2) * 0.005f;
  const float f = static_cast<float>(SIMRAND_range(0, 100)) * 0.01f * (0.75f - 0.6f * h) + 0.4f * h + 0.5f;
  s->accuracy = Clamp(f, 0.75f, 1.25f);
  s->overHit = 0;
}

int SETPLAY_cpuMissChance(int a15, int a16) {
  // Better attributes lower the chance: 80 and 80 give 20 / 3 + 40 = 46 in integer division.
  // Attributes from 0 to 100 stay between 40 and 73.
  const int c = (100 - a16 / 2 - a15 / 2) / 3 + 40;
  return c < 10 ? 10 : c > 80 ? 80 : c;
}

void SETPLAY_applyCpuShotError(float* target, int a15, int a16) {
  const int c = SETPLAY_cpuMissChance(a15, a16);
  const int d = static_cast<int>(SIMRAND_range(0, 100));
  if (d < c) {
    // The miss goes to the side already aimed at, up to 80 beyond the half width. A target at x 0
    // has sign 0 and stays in the middle.
    const float sign = target[0] > 0.0f ? 1.0f : target[0] < 0.0f ? -1.0f : 0.0f;
    target[0] = (16.0f * static_cast<float>(SIMRAND_range(0, 5)) + FIELD_pitch.halfGoalWidth) * sign;
    // The same draw is used again, so about two misses in three also rise to the bar or above it.
    if (d % 3 != 0) target[1] = 16.0f * static_cast<float>(SIMRAND_range(0, 5)) + FIELD_pitch.goalHeight;
    return;
  }
  // The range may start below 0: the draw works modulo 2^32 and reads back
  // signed.
  int e = static_cast<int32_t>(
      SIMRAND_range(static_cast<uint32_t>(a15 - 30), static_cast<uint32_t>(a15 / 5 + 80)));
  e = e < 5 ? 5 : e > 100 ? 100 : e;
  // The clamped draw gives a factor from 0.81 to 1. It pulls an on-target shot toward the centre
  // and the ground, less so the better the taker.
  const float scale = static_cast<float>(e) * 0.002f + 0.8f;
  target[0] *= scale;
  target[1] *= scale;
}

void SETPLAY_chooseCpuShot(MatchPlayer* player) {
  ShotScratch* s = SETPLAY_shotScratch(player);
  const MatchPlayer* keeper = OpposingKeeper(player);
  const float x = 0.47f * 2.0f * FIELD_pitch.halfGoalWidth;
  // Aims 0.94 of the way to the post on the side away from the keeper, or to positive x when there
  // is no keeper.
  ShotMeter.target[0] = keeper && keeper->body && keeper->body->GetPosition()[0] > 0.0f ? -x : x;
  const int d = static_cast<int>(SIMRAND_range(0, 100));
  ShotMeter.target[1] = d > 9 ? 0.94f * FIELD_pitch.goalHeight : 0.0f;
  const int a15 = PLAYER_getAttribute(player, kAccuracyAttribute, false);
  const int a16 = PLAYER_getAttribute(player, kPowerAttribute, false);
  // The error goes into the meter's target, which SETPLAY_computeShotParameters copies in the same
  // update. It must therefore follow the choice of aim above.
  SETPLAY_applyCpuShotError(ShotMeter.target, a15, a16);
  ShotMeter.power = static_cast<float>(a16);
  ShotMeter.accuracyStop = static_cast<float>(a15);
  // Both feet end in zone 2: 90 is column 2 directly, and -90 is column 0, which the left-foot
  // swap turns into 2. Lift 50 is not above the limit of 50, so it stays in the lower row as well.
  ShotMeter.swerve[0] = s->footed ? -90.0f : 90.0f;
  ShotMeter.swerve[1] = d > 9 ? 10.0f : 50.0f;
}

float SETPLAY_getShotCurl(MatchPlayer* player) {
  const ShotScratch* s = SETPLAY_shotScratch(player);
  const float c = s->profile[PROFILE_CURL];
  // The foot mirrors the curl. Zones 0 and 3 bend the opposite way to 2 and 5 and at half
  // strength, and the middle zones fly straight.
  const float sign = s->footed ? -1.0f : 1.0f;
  switch (s->zone) {
    case 0:
    case 3:
      return -sign * c * 0.5f;
    case 2:
    case 5:
      return sign * c;
    default:
      return 0.0f;
  }
}

float SETPLAY_curlByAccuracy(float v, float f) {
  // Half the curl at 0, the full curl at 1, then a drift toward 0.02 at 2. For 0.04, an accuracy
  // of 0.5 and one of 1.5 both give 0.03. A curl of 0.02 or less, negative ones included, is
  // unchanged above 1.
  if (f <= 0.0f) return v * 0.5f;
  if (f < 1.0f) return v * 0.5f + f * (v - v * 0.5f);
  if (f == 1.0f) return v;
  if (f > 2.0f) f = 2.0f;
  return v > 0.02f ? v + (f - 1.0f) * (0.02f - v) : v;
}

float SETPLAY_speedByAccuracy(float s, float low, float high, float f) {
  // Accuracy 0 gives the low factor, 1 the exact speed and 2 the high factor. Speed 40 with
  // factors 0.85 and 1.1 becomes 37 at accuracy 0.5 and 42 at 1.5.
  if (f <= 0.0f) return s * low;
  if (f < 1.0f) return s * low + (s - s * low) * f;
  if (f == 1.0f) return s;
  if (f > 2.0f) f = 2.0f;
  return s + (s * high - s) * (f - 1.0f);
}

void SETPLAY_computeShotVelocity(MatchPlayer* player, float f, bool overHit, float* velocity, float* curl) {
  ShotScratch* s = SETPLAY_shotScratch(player);
  if (overHit) {
    // An over-hit shot is aimed 32 above the bar, and its accuracy is replaced by 1.5 whatever the
    // meter gave.
    s->target[1] = FIELD_pitch.goalHeight + 32.0f;
    f = 1.5f;
  }
  const float v = SETPLAY_getShotCurl(player);
  // The launch time is the profile's; the rise is held to the ball's
  // vertical limit.
  int ticks = static_cast<int>(s->profile[PROFILE_LAUNCH]);
  if (ticks < 1) ticks = 1;
  // The path is solved for the full curl, while the ball gets the curl and speed that its accuracy
  // allows. That difference is what carries an inaccurate shot away from its target, so the solve
  // must come before both adjustments.
  BALL_solveArrival(BALL_state.position, s->target, v, ticks, velocity);
  const float vMax = SettingsStore::Instance()->GetFloat("MAX_BALL_VELOCITY_Y");
  if (vMax > 0.0f) velocity[1] = Clamp(velocity[1], -vMax, vMax);
  const float speed =
      std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
  float applied = SETPLAY_curlByAccuracy(v, f);
  if (overHit) applied *= 0.5f;
  *curl = applied;
  const float launch = SETPLAY_speedByAccuracy(speed, s->profile[PROFILE_LOW], s->profile[PROFILE_HIGH], f);
  // The three components are scaled together, so the direction survives. A zero speed is skipped
  // because it would divide by zero.
  if (speed > 0.0f)
    for (int i = 0; i < 3; ++i) velocity[i] *= launch / speed;
}

void SETPLAY_requestTakerKick(MatchPlayer* taker) {
  if (!taker || taker->task != TASK_SETPLAY_TAKER) return;
  ShotScratch* s = SETPLAY_shotScratch(taker);
  // This only leaves a flag, which the human meter picks up on its next tick.
  s->kickRequested = 1;
  s->kind = SHOT_KIND_SETPIECE;
}

bool SETPLAY_shotMeter(MatchPlayer* player) {
  ShotScratch* s = SETPLAY_shotScratch(player);
  return player->controller ? HumanMeter(player, s) : CpuMeter(player, s);
}

void SETPLAY_startShotTask(MatchPlayer* player) {
  PLAYER_setTask(player, TASK_SETPLAY_TAKER, 0, 0, 0);
  // The scratch is filled after the task has been set, since its layout belongs to this task.
  ShotScratch* s = SETPLAY_shotScratch(player);
  s->kind = SHOT_KIND_SETPIECE;
  s->target[0] = 0.0f;
  s->target[1] = 48.0f;
  s->target[2] = BALL_state.restartSpot[2] > 0.0f ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  s->constant50 = 50.0f;
  // Stays -1 when the taker has no role or his role has no sequence, and the placement then
  // receives no animation to start from.
  s->animation = -1;
  if (const SetPlayRole* role = SETPLAY_getRole(player)) {
    std::memcpy(s->runUp, role->position, sizeof s->runUp);
    s->heading = role->heading;
    if (role->entry && role->entry->sequence) s->animation = role->entry->sequence->Index();
  }
  s->kickRequested = 0;
  s->footed = PLAYER_isLeftFooted(player) ? 1 : 0;
  // Stays pending until step 3 releases the kick.
  SETPLAY_setPending(true);
  AI_state.restartTaker = player;
  BALL_takePossession(player, true);
  MatchTeam* t = player->team;
  const int number = SETPLAY_nextSetPieceController(t->side);
  if (t->humanControllers > 0 && !player->controller) CONTROLLER_assignToPlayer(number, player);
  ShotMeter = ShotMeterRecord{};
  std::memcpy(ShotMeter.target, s->target, sizeof s->target);
  ShotMeter.team = t->side == 1 ? 1 : 0;
  ShotMeter.displayScale = 1.0f;
  ShotMeter.bandStart = 10.0f;
  // A better attribute widens the band: factor 0.5 gives 6.5 * 1.5 = 9.75. The ideal power set
  // below is a starting value, which the aiming phase replaces with the zone's own.
  ShotMeter.bandWidth = 6.5f * (PLAYER_getAttributeFactor(player, kAccuracyAttribute) + 1.0f);
  ShotMeter.idealPower = 70.0f + 30.0f * PLAYER_getAttributeFactor(player, kPowerAttribute);
  RefreshDistance();
  Place(player, s, 0, s->target);
  EVENT_post(EVENT_TAKER_STARTED, nullptr, 0);
  SETPLAY_updateShotTask(player);
}

void SETPLAY_updateShotTask(MatchPlayer* player) {
  ShotScratch* s = SETPLAY_shotScratch(player);
  PlayerBody* b = player->body;
  MatchTeam* t = player->team;
  if (t->humanControllers > 0 && !player->controller) CONTROLLER_assignToPlayer(0, player);
  // He stands until the kick, except while his body walks up to the
  // run-up it was sent to: the stand played again each tick took the walk
  // back at its first step, and a taker placed off his run-up crept
  // toward it for hundreds of ticks (his shot waits for his arrival).
  const bool walkingUp = b->hasMoveTarget && b->requestedSpeed > 0.0f &&
                         MATH_distanceXZ(b->GetPosition(), b->targetPosition) >= kNear;
  if (player->taskStep <= 3 && !walkingUp) SETPLAY_standStill(player);
  switch (player->taskStep) {
    case 0:
      if (player->taskTimer == 1) {
        ShotMeter.phase = player->controller ? METER_AIMING : METER_NONE;
        if (player->controller) HUDEVENT_post(player, HUDEVENT_SHOT_METER, kMeterHudLifetime);
        if (const SetPlayRole* role = SETPLAY_getRole(player)) {
          // The body is put on the role's spot at once and its target set there too, so that it
          // does not walk off toward an earlier one.
          const float at[3] = {role->position[0], 0.0f, role->position[2]};
          b->SetPosition(at);
          PLAYER_setBodySpeed(b, 0.0f);
          b->SetTargetPosition(at, 1);
        }
        SETPLAY_faceBall(player);
        const SetPlayZone* zone = SETPLAY_findZone(BALL_state.restartSpot);
        // Outside every zone the id passed is one past the last, which SETPLAY_setKickProfile
        // refuses, so the previous profile stays in use.
        SETPLAY_setKickProfile(zone ? zone->id : SETPLAY_ZONES);
        std::memcpy(s->profile, g_profile, sizeof s->profile);
      }
      // The meter does not open until the players are placed. The step then falls through, so
      // aiming begins in this same update.
      if (player->taskTimer < 1 || !SETPLAY_playersPlaced()) break;
      BALL_takePossession(player, true);
      NextStep(player, 1);
      [[fallthrough]];
    case 1: {
      // The order matters: the meter may change the swerve, the swerve sets the zone, the zone the
      // curl, and the curl the side of the run-up. All of it is redone each tick, so he shifts his
      // run-up while the aim moves.
      const bool done = SETPLAY_shotMeter(player);
      SETPLAY_computeShotParameters(player);
      const float curl = SETPLAY_getShotCurl(player);
      const int side = curl > 0.0f ? 2 : curl < 0.0f ? 1 : 0;
      const float point[3] = {0.0f, 32.0f, DefendedGoalLine(player)};
      Place(player, s, side, point);
      b->requestedSpeed = MATH_distanceXZ(b->GetPosition(), s->runUp) < kNear ? 0.0f : kWalkUp;
      b->acceleration = kBodyRate;
      b->SetTargetPosition(s->runUp, 1);
      SETPLAY_faceBall(player);
      if (done) NextStep(player, 2);
      break;
    }
    case 2:
      SETPLAY_faceBall(player);
      if (AI_clock.matchTick >= s->runUpTick) {
        EVENT_post(EVENT_TAKER_DECIDED, nullptr, 0);
        NextStep(player, 3);
      }
      break;
    case 3:
      SETPLAY_faceBall(player);
      // He is on his run-up once his body no longer runs to it: the body
      // drops its target on arriving, where its arrival slows it to a stand
      // (the animated body some 8 short of it), which may lie farther off
      // than kNear when something shoved him meanwhile.
      if (AI_clock.matchTick < s->kickTick ||
          (b->hasMoveTarget && MATH_distanceXZ(b->GetPosition(), b->targetPosition) >= kNear))
        break;
      // The lay-off is released with the contact frame at this moment, so it can be timed to the
      // touch.
      SETPLAY_setPending(false);
      SETPLAY_releaseLayOff(s->contactFrame);
      NextStep(player, 4);
      [[fallthrough]];
    case 4: {
      EVENT_post(EVENT_SHOT_RUNUP, nullptr, 0);
      HUDEVENT_cancel(player, HUDEVENT_SHOT_METER);
      ShotMeter.phase = METER_NONE;
      StartKickAnimation(player, s);
      float delivery[3];
      SETPLAY_getDeliveryPoint(delivery);
      // The touch is announced ahead with its tick and place, so code that asks for a pending
      // touch can see who will play the ball before he reaches it.
      CONTACT_setPendingTouch(player, AI_clock.matchTick + s->contactFrame, delivery);
      NextStep(player, 5);
      // With no frames before contact the case falls through, and the ball is struck in this
      // update.
      if (s->contactFrame > 0) break;
      [[fallthrough]];
    }
    case 5:
      // This fires only for kicks whose contact lies at frame 45 or later, since an earlier
      // contact has already moved on to step 6.
      if (player->taskTimer == kLateEventTick) EVENT_post(EVENT_SHOT_LATE, nullptr, 0);
      if (player->taskTimer >= s->contactFrame) {
        Strike(player, s);
        NextStep(player, 6);
        // Without a kick animation nothing else ends the task.
        if (!KickAnimation(s)) SETPLAY_shotAnimationEnd(player);
      }
      break;
    default:
      break;
  }
}

void SETPLAY_shotAnimationEnd(MatchPlayer* player) {
  // Both the animation's callback and the strike can end the task. After the first of them the
  // task has changed, and a later call does nothing.
  if (player->task != TASK_SETPLAY_TAKER) return;
  HUDEVENT_cancel(player, HUDEVENT_SHOT_METER);
  // His target becomes the place where he stands, so the finished run-up does not pull him on when
  // normal positioning takes over.
  player->body->SetTargetPosition(player->body->GetPosition(), 1);
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
  player->body->RestartIfSequenceNode();
}
