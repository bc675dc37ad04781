// The direct free-kick shot (task 41): the taker of a library play's direct
// free kick stands at his role's spot while a target on the goal is aimed
// and the strength and accuracy of the shot are set on a two-press meter
// (human) or drawn (CPU); the other roles are timed to the kick; he runs
// up on his kick animation and at its contact frame the ball leaves with an
// explicit velocity carrying curl, under flight constants chosen by the
// free kick's location. The goalkeeper is alerted, the shot counted and the
// kick's match events posted.
//
// The meter (human): phase 1 aims (the stick moves the target within the
// goal and, pushed far, the swerve point within a half disc); the first
// press schedules the kick and starts phase 2, where the meter rises; the
// second press stops it (the power) and phase 3 lets it fall until the third
// press (the accuracy stop) or 0; phase 4 is done. Stopping the power on
// the target zone's ideal gives a perfect shot; an accuracy stop inside the
// band corrects the power by up to 7.5 toward the ideal; letting the
// falling meter run out, or a power above the ideal, over-hits. The CPU
// schedules at tick 1, chooses its shot at 70 and kicks after 100.
//
// `ShotMeter` is one global record the meter display reads. Difficulty
// level 4 (which the difficulty tables allow) reads the four-entry meter
// speed and goalkeeper tables as level 3. Nothing allocates; draws come from
// SIMRAND only.
#pragma once

#include <cstdint>

#include "match/rules/setplaytask.h"

struct MatchPlayer;

constexpr int SHOT_KIND_SETPIECE = 4;
constexpr int SHOT_PROFILE_VALUES = 7;
constexpr int SHOT_ZONES = 6;

// Match events of the shot besides the taker's.
constexpr int EVENT_SHOT_RUNUP = 167;
constexpr int EVENT_SHOT_LATE = 168;
constexpr int HUDEVENT_SHOT_METER = 38;

// Meter phases.
constexpr int32_t METER_NONE = 0;
constexpr int32_t METER_AIMING = 1;
constexpr int32_t METER_POWER = 2;
constexpr int32_t METER_ACCURACY = 3;
constexpr int32_t METER_DONE = 4;

struct ShotMeterRecord {
  int32_t phase;
  int32_t display;
  int32_t team;  // 1 when the taker's team is team 1
  float target[3];
  float meter;  // 0 .. 100
  float power;
  float accuracyStop;
  float bandStart;
  float bandWidth;
  float idealPower;
  float displayScale;
  float swerve[2];  // sideways -100 .. 100, lift 0 .. 100
  float distance;   // from the ball to the target
};
extern ShotMeterRecord ShotMeter;

// The free-kick panel's view of the meter, as the head-up display and the
// screen effects read it: stage is the meter phase (0 inactive, 1 aim, 2
// power rising, 3 power falling, 4 done); target kind 0 (the aim marker on
// the goal); aim point the target; meter and locked power (the power once
// stopped, the full bar before) in percent; bars are the accuracy band's
// start and width and the ideal power, past which the shot over-hits;
// opacity 1 while the meter runs (its display scale), 0 otherwise; spin is
// the swerve point; side the taker's team. Made afresh from `ShotMeter` on
// every call, so it can never disagree with the meter.
struct FreeKickAimState {
  int32_t stage;
  int32_t targetKind;
  float aimPoint[3];
  float meter;
  float lockedPower;
  float bars[3];  // offset, width, margin in percent
  float opacity;
  float spinX, spinY;  // percent
  int32_t side;
};
FreeKickAimState SETPLAY_getFreeKickAim();

// Kick profile: flight 1, flight 2, flight 3, curl, launch time (ticks),
// speed low and high factors.
enum ShotProfileValue {
  PROFILE_FLIGHT1,
  PROFILE_FLIGHT2,
  PROFILE_FLIGHT3,
  PROFILE_CURL,
  PROFILE_LAUNCH,
  PROFILE_LOW,
  PROFILE_HIGH
};

struct ShotScratch {
  SetPlayTaskHead head;
  int32_t animation;  // bank index of the kick animation, -1 none
  float runUp[3];
  float heading;
  int32_t kind;
  float target[3];
  float curl;  // the applied curl of the last velocity computation
  float constant50;
  uint8_t kickRequested;
  uint8_t overHit;
  int32_t footed;
  int32_t zone;
  float accuracy;  // 0 .. 2, 1 perfect
  int32_t runUpTick, kickTick;
  float profile[SHOT_PROFILE_VALUES];
  int32_t contactFrame;
};
static_assert(sizeof(ShotScratch) <= 756);

ShotScratch* SETPLAY_shotScratch(MatchPlayer* player);

// Since match start: direct free-kick shots, those on target, and the kick
// serial of the last (goals from it are the caller's to count).
struct DirectShotCounts {
  int32_t shots, onTarget;
  int32_t lastSerial;
};
DirectShotCounts& SETPLAY_shotCounts();

// Match start: the kick profile back on location 0's row, the meter and the
// counts cleared.
void SETPLAY_resetShot();
// Copies the row of a play location (0-12) into the current profile; a
// location outside them leaves it as it is.
void SETPLAY_setKickProfile(int location);
const float* SETPLAY_getKickProfile();

void SETPLAY_startShotTask(MatchPlayer* player);
void SETPLAY_updateShotTask(MatchPlayer* player);
// A press of the human's kick buttons: the kick is requested (kind 4).
void SETPLAY_requestTakerKick(MatchPlayer* taker);
// One tick of the meter; true when it is done (human) or the CPU kicks.
bool SETPLAY_shotMeter(MatchPlayer* player);
void SETPLAY_shotAnimationEnd(MatchPlayer* player);

// The pieces the shot is built from, open for tests.
int SETPLAY_getShotZone(const MatchPlayer* player);
void SETPLAY_computeShotParameters(MatchPlayer* player);
void SETPLAY_chooseCpuShot(MatchPlayer* player);
// The CPU's miss or scatter applied to the target (x, y) by attributes 15
// and 16.
void SETPLAY_applyCpuShotError(float* target, int a15, int a16);
int SETPLAY_cpuMissChance(int a15, int a16);
float SETPLAY_getShotCurl(MatchPlayer* player);
// The launch velocity and the applied curl (the "speed" the kick carries).
void SETPLAY_computeShotVelocity(MatchPlayer* player, float accuracy, bool overHit, float* velocity,
                                 float* curl);
float SETPLAY_curlByAccuracy(float curl, float accuracy);
float SETPLAY_speedByAccuracy(float speed, float low, float high, float accuracy);
// The meter's speed a tick and the goalkeeper's beaten threshold at the
// current difficulty level.
float SETPLAY_meterSpeed();
float SETPLAY_keeperChance();
// The goalkeeper is beaten by a draw r in 0 .. 10000.
bool SETPLAY_isKeeperBeaten(uint32_t r);
// The ideal power of a target zone (0-5).
float SETPLAY_idealPower(int zone);
