// Camera key tracks of presentation scripts (bank entry kind 8,
// Animation::Bank::CameraTrack) played through an event track: eight
// channels of cubic Hermite keys, placed by an offset, a rotation about
// the vertical axis and a mirror flag.
//
// Channels: 0-2 the camera's position x, y, z; 3-5 the point it looks at;
// 6 the field of view (radians); 7 spare. A channel without keys reads its
// default: (0, 500, 1000), looking at the origin, at pi/4, spare 0.
//
// Between two keys k0 and k1 a channel follows the Hermite curve from k0's
// out value to k1's in value with the tangents scaled by the span (k0's out
// tangent, k1's in tangent); before its first key a channel holds that
// key's in value, after its last key that key's out value. Two keys at one
// time give the later key's in value at that time.
//
// Placement (GetValue): mirrored, channels 0 and 3 negate; the points
// (0, 2) and (3, 5) turn about the vertical axis through the origin by the
// rotation (turns); the offset is added to both points.
//
// Keys whose flag word is not 0 are events: Advance reports passing them.
// A channel keeps its first 20 keys in time order (keys of one time in file
// order); a track with more tells stderr once per channel and drops the
// rest. Keys naming a channel past 7 are ignored.
#pragma once

#include <cstdint>

namespace Animation {

namespace Bank {
class CameraTrack;
struct CameraKey;
}  // namespace Bank

constexpr int EVENTTRACK_CHANNELS = 8;
constexpr int EVENTTRACK_KEYS = 20;  // a channel's keys at most

class EventTrack {
 public:
  // Binds the track (null: every channel at its default) at the placement;
  // the clock restarts at 0 and the caches empty.
  void Init(const Bank::CameraTrack* track, float rotation, const float* offset, bool mirror);
  // Moves the clock on by dt; true when a key with an event flag lies in
  // (old clock, new clock] (channels 0 to 7, keys in time order).
  bool Advance(float dt);
  // All eight placed channel values at t (computed once for times less
  // than 0.0001 apart); the asked channel's (0 for one past 7).
  float GetValue(int channel, float t);
  // One channel's value at t before placement.
  float ChannelValue(int channel, float t);

  float Clock() const { return clock_; }
  uint32_t FirstValue() const { return first_; }
  uint32_t SecondValue() const { return second_; }
  int KeyCount(int channel) const { return channel >= 0 && channel < EVENTTRACK_CHANNELS ? count_[channel] : 0; }
  // How many times the eight channels were computed (a cache miss each).
  uint32_t Computations() const { return computed_; }

 private:
  const Bank::CameraTrack* track_ = nullptr;
  float clock_ = 0.0f;
  float offset_[3] = {0.0f, 0.0f, 0.0f};
  float rotation_ = 0.0f;
  bool mirror_ = false;
  bool cached_ = false;
  float cachedTime_ = 0.0f;
  float values_[EVENTTRACK_CHANNELS] = {};
  int count_[EVENTTRACK_CHANNELS] = {};
  const Bank::CameraKey* keys_[EVENTTRACK_CHANNELS][EVENTTRACK_KEYS] = {};
  // The pair of the last look-up per channel: indices, -1 for none.
  int lower_[EVENTTRACK_CHANNELS] = {};
  int upper_[EVENTTRACK_CHANNELS] = {};
  uint32_t first_ = 0, second_ = 0;
  uint32_t computed_ = 0;
};

}  // namespace Animation
