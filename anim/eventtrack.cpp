/*
 * Plays a camera track. Init sorts the track's keys into one list per channel, Advance steps a
 * clock over the event keys, and GetValue evaluates the channels at a time the caller passes and
 * places them by mirror, rotation and offset. That time is independent of the clock, which
 * GetValue does not read. The lists point into the track's own key array, so the track must
 * outlive its use here.
 */
#include "anim/eventtrack.h"

#include <cmath>
#include <cstdio>

#include "anim/angle.h"
#include "anim/animbank.h"

namespace Animation {

namespace {

constexpr float kDefaults[EVENTTRACK_CHANNELS] = {0.0f, 500.0f, 1000.0f, 0.0f, 0.0f, 0.0f, 0.7853982f, 0.0f};

float KeyTime(const Bank::CameraKey* k) { return static_cast<float>(k->time); }

float Hermite(const Bank::CameraKey* k0, const Bank::CameraKey* k1, float t) {
  const float span = KeyTime(k1) - KeyTime(k0);
  // Keys of one time: the later key holds from there.
  if (!(span > 0.0f)) return k1->inValue;
  const float u = (t - KeyTime(k0)) / span;
  const float m0 = span * k0->outTangent, m1 = span * k1->inTangent;
  const float d = k1->inValue - k0->outValue;
  // At u = 0 the first term alone remains; at u = 1 the tangent terms cancel and the sum is k0's
  // out value plus d, which is k1's in value. From 0 to 10 with flat tangents, u = 0.5 gives 30 *
  // 0.25 - 20 * 0.125 = 5.
  return k0->outValue + m0 * u + (3.0f * d - 2.0f * m0 - m1) * u * u + (m0 + m1 - 2.0f * d) * u * u * u;
}

// The point (x, z) turned about the origin by the rotation.
void Turn(float* x, float* z, float rotation) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  const float point[3] = {*x, 0.0f, *z};
  const float distance = Length2D(*x, *z);
  float out[3];
  PointAtDistance(origin, distance, HeadingBetween(origin, point) + rotation, out);
  *x = out[0];
  *z = out[2];
}

}  // namespace

void EventTrack::Init(const Bank::CameraTrack* track, float rotation, const float* offset, bool mirror) {
  track_ = track;
  clock_ = 0.0f;
  rotation_ = rotation;
  for (int k = 0; k < 3; ++k) offset_[k] = offset ? offset[k] : 0.0f;
  mirror_ = mirror;
  cached_ = false;
  for (int c = 0; c < EVENTTRACK_CHANNELS; ++c) {
    count_[c] = 0;
    // Forgets the remembered pairs. Kept from an earlier track, they would index keys that the new
    // lists may not hold.
    lower_[c] = upper_[c] = -1;
  }
  first_ = track ? track->firstValue : 0;
  second_ = track ? track->secondValue : 0;
  if (!track || !track->keys) return;
  bool told[EVENTTRACK_CHANNELS] = {};
  for (uint32_t i = 0; i < track->keyCount; ++i) {
    const Bank::CameraKey* key = &track->keys[i];
    if (key->channel >= EVENTTRACK_CHANNELS) continue;
    const int c = key->channel;
    if (count_[c] == EVENTTRACK_KEYS) {
      if (!told[c])
        std::fprintf(stderr, "Animation::EventTrack: camera track %s keeps the first %d keys of channel %d\n",
                     track->name ? track->name : "?", EVENTTRACK_KEYS, c);
      told[c] = true;
      continue;
    }
    // After the keys of equal time: a stable order.
    int at = count_[c];
    // Insertion from the top: with 10 and 30 held, a key at 20 moves 30 up one place and lands at
    // index 1.
    while (at > 0 && keys_[c][at - 1]->time > key->time) {
      keys_[c][at] = keys_[c][at - 1];
      --at;
    }
    keys_[c][at] = key;
    ++count_[c];
  }
}

bool EventTrack::Advance(float dt) {
  const float old = clock_;
  clock_ += dt;
  for (int c = 0; c < EVENTTRACK_CHANNELS; ++c)
    for (int i = 0; i < count_[c]; ++i) {
      const Bank::CameraKey* k = keys_[c][i];
      // Open at the old clock, so a key landed on exactly is not reported again by the next step.
      // Several event keys passed in one step give a single true.
      if (k->eventFlag && old < KeyTime(k) && KeyTime(k) <= clock_) return true;
    }
  return false;
}

float EventTrack::ChannelValue(int c, float t) {
  if (c < 0 || c >= EVENTTRACK_CHANNELS) return 0.0f;
  const int n = count_[c];
  if (!track_ || n == 0) return kDefaults[c];
  const Bank::CameraKey* const* keys = keys_[c];
  int& lower = lower_[c];
  int& upper = upper_[c];
  // The pair of the last look-up when t still lies in it.
  if (lower < 0) {
    // No lower key: the last look-up fell at or before the first key.
    if (upper >= 0 && t <= KeyTime(keys[upper])) return keys[upper]->inValue;
  } else if (KeyTime(keys[lower]) <= t) {
    if (upper >= 0 && t <= KeyTime(keys[upper])) return Hermite(keys[lower], keys[upper], t);
    if (upper < 0) return keys[lower]->outValue;
  }
  if (t <= KeyTime(keys[0])) {
    lower = -1;
    upper = 0;
    return keys[0]->inValue;
  }
  lower = -1;
  // Stops at the last key not later than t. Keys at 0, 10 and 20 with t = 12 give lower 1 and
  // upper 2; past the last key upper becomes -1.
  for (int i = 0; i < n && t >= KeyTime(keys[i]); ++i) {
    lower = i;
    upper = i + 1 < n ? i + 1 : -1;
  }
  return upper >= 0 ? Hermite(keys[lower], keys[upper], t) : keys[lower]->outValue;
}

float EventTrack::GetValue(int channel, float t) {
  if (!cached_ || !(std::fabs(t - cachedTime_) < 0.0001f)) {
    ++computed_;
    // The channels are computed together because the turn mixes x with z: channel 0 cannot be
    // placed without channel 2.
    for (int c = 0; c < EVENTTRACK_CHANNELS; ++c) values_[c] = ChannelValue(c, t);
    // The order matters: the mirror acts on the track's own x before the turn, and the offset
    // comes last so that the rotation does not swing it.
    if (mirror_) {
      values_[0] = -values_[0];
      values_[3] = -values_[3];
    }
    if (rotation_ != 0.0f) {
      Turn(&values_[0], &values_[2], rotation_);
      Turn(&values_[3], &values_[5], rotation_);
    }
    for (int k = 0; k < 3; ++k) {
      values_[k] += offset_[k];
      values_[3 + k] += offset_[k];
    }
    cachedTime_ = t;
    cached_ = true;
  }
  return channel >= 0 && channel < EVENTTRACK_CHANNELS ? values_[channel] : 0.0f;
}

}  // namespace Animation
