/*
 * Computes where a clip timeline has carried and turned the root at a given time. Nothing is kept
 * between queries: heading and position are rebuilt from the first clip up to the one ClipIndexAt
 * picks, adding up what the root samplers report over the frames ClipWindow gives. The turn and
 * travel queries subtract two such results. ResolveClipSequence has to run first, since it fills
 * in the root tracks the samplers read.
 */
#include "anim/clipseq.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/manager/pose_matrices.h"
#include "platform/math.h"

namespace Animation::Bank {

namespace {

constexpr uint16_t kMirrored = 1, kTurnFromInPoint = 2, kHoldAtOutPoint = 4;

bool Mirror(const Clip& c, bool mirror) { return ((c.flags & kMirrored) != 0) != mirror; }

float Facing(const Clip& c, bool mirror, float at) { return RootFacingAt(c.rootTrack, Mirror(c, mirror), at); }

// The end of the last clip (A + C); the position and turn queries clamp to it.
float LastEnd(const ClipSequence& s) {
  if (!s.clipCount) return 0.0f;
  const Clip& c = s.clips[s.clipCount - 1];
  return static_cast<float>(c.start + c.length);
}

}  // namespace

// Leaves out the last clip's overlap, which LastEnd keeps: start 40, length 30 and overlap 6 give
// 64 here and 70 there.
float SequenceDuration(const ClipSequence& s) {
  if (!s.clipCount) return 0.0f;
  const Clip& c = s.clips[s.clipCount - 1];
  return static_cast<float>(c.start + c.length - c.overlap);
}

int ClipIndexAt(const ClipSequence& s, float t) {
  // The scan stops at the first clip not yet fully in, so start + leadIn must not decrease along
  // the array. With clip 1 at start 24 and lead-in 6, t = 29 still gives clip 0 and t = 30 gives
  // clip 1.
  int count = 0;
  while (count < s.clipCount && static_cast<float>(s.clips[count].start + s.clips[count].leadIn) <= t) ++count;
  return count ? count - 1 : 0;
}

void ClipWindow(const Clip& c, float t, bool last, float* start, float* end) {
  const float local = t - static_cast<float>(c.start);
  // Capping the in-point at the local time keeps the current clip's window empty until the
  // in-point is reached: in-point 10 at local 4 and rate 1 gives 4 to 4. Without the flag the
  // window may run backwards: lead-in 6 at local 2 gives 6 to 2.
  const float s = c.rate * ((c.flags & kTurnFromInPoint) ? std::min(static_cast<float>(c.inPoint), local)
                                                        : static_cast<float>(c.leadIn));
  float e;
  if (last) {
    e = c.rate * ((c.flags & kHoldAtOutPoint) && local >= c.outPoint ? static_cast<float>(c.outPoint) : local);
  } else if ((c.flags & kHoldAtOutPoint) && c.outPoint < c.length - c.overlap) {
    e = c.rate * static_cast<float>(c.outPoint);
  } else {
    e = std::max(c.rate * static_cast<float>(c.length - c.overlap), s);
  }
  *start = s;
  *end = e;
}

float HeadingAt(const ClipSequence& s, float t, bool mirror) {
  if (!s.clipCount) return 0.0f;
  const float duration = SequenceDuration(s);
  t = std::min(t, duration);
  const float sign = mirror ? -1.0f : 1.0f;
  const int at = ClipIndexAt(s, t);
  float h = 0.0f;
  for (int i = 0; i <= at; ++i) {
    const Clip& c = s.clips[i];
    h += sign * c.headingOffset;
    float a, e;
    ClipWindow(c, t, i == at, &a, &e);
    if (a != e) h += Facing(c, mirror, e) - Facing(c, mirror, a);
  }
  if (at == s.clipCount - 1 && t >= duration) h += sign * s.followUp.floatParam;
  return h;
}

bool EffectOffsetAt(const ClipSequence& s, float t, bool mirror, float* x, float* z) {
  float ox = 0.0f, oz = 0.0f;
  bool any = false;
  for (int i = 0; i < s.effectCount; ++i) {
    const Effect& e = s.effects[i];
    if (e.type != 0) continue;
    any = true;
    const float start = e.values[0], end = e.values[1];
    float d = 0.0f;
    if (start < end) d = t >= end ? 1.0f : (t <= start ? 0.0f : (t - start) / (end - start));
    const float w = 1.0f - BlendCurve(e.values[2], d);
    ox += w * e.floats[0];
    oz += w * e.floats[1];
  }
  *x = mirror ? -ox : ox;
  *z = oz;
  return any;
}

bool PositionAt(const ClipSequence& s, float t, bool mirror, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  if (s.clipCount) {
    // Position runs on through the last overlap, whereas HeadingAt stops at the duration; the
    // effects below get the clamped time too.
    t = std::min(t, LastEnd(s));
    const float sign = mirror ? -1.0f : 1.0f;
    const int at = ClipIndexAt(s, t);
    float h = 0.0f;
    for (int i = 0; i <= at; ++i) {
      const Clip& c = s.clips[i];
      const bool m = Mirror(c, mirror);
      h += sign * c.headingOffset;
      float a, e;
      ClipWindow(c, t, i == at, &a, &e);
      const float facing = RootFacingAt(c.rootTrack, m, a);
      float f0, l0, f1, l1;
      RootMotionAt(c.rootTrack, m, a, &f0, &l0);
      RootMotionAt(c.rootTrack, m, e, &f1, &l1);
      const float distance = std::sqrt((f1 - f0) * (f1 - f0) + (l1 - l0) * (l1 - l0));
      if (distance > 0.0f) {
        // Turns the travel from the track's own axes to the sequence's: track direction 0.30,
        // facing 0.05 at the window's start and heading 0.25 so far give 0.50, straight back.
        const float direction = MATH_atan2rev(l1 - l0, f1 - f0) - facing + h;
        float sn, cs;
        MATH_sincosrev(&direction, &sn, &cs);
        out[0] += distance * sn;
        out[2] += distance * cs;
      }
      if (a != e) h += RootFacingAt(c.rootTrack, m, e) - facing;
    }
  }
  float x, z;
  const bool effects = EffectOffsetAt(s, t, mirror, &x, &z);
  out[0] += x;
  out[2] += z;
  return effects;
}

float TurnBetween(const ClipSequence& s, float t0, float t1, bool mirror) {
  if (t0 == t1 || !s.clipCount) return 0.0f;
  t1 = std::min(t1, LastEnd(s));
  float g = HeadingAt(s, t0, mirror);
  // HeadingAt at time 0 already includes the first clip's offset, so it is taken out of the base
  // for a span that leaves the start. With offset 0.25 and no track turn, 0 to 10 gives 0.25 and 5
  // to 10 gives 0.
  if (t0 <= 0.0f && 0.0f < t1) g -= (mirror ? -1.0f : 1.0f) * s.clips[ClipIndexAt(s, 0.0f)].headingOffset;
  return WrapTurn(HeadingAt(s, t1, mirror) - g);
}

void MotionBetween(const ClipSequence& s, float t0, float t1, float tRef, bool mirror, float* distance,
                   float* direction) {
  const float base = TurnBetween(s, 0.0f, tRef, mirror);
  float p0[3], p1[3];
  PositionAt(s, t0, mirror, p0);
  PositionAt(s, t1, mirror, p1);
  const float dx = p1[0] - p0[0], dz = p1[2] - p0[2];
  *distance = std::sqrt(dz * dz + dx * dx);
  *direction = MATH_atan2rev(dx, dz) - base;
}

void ResolveClipSequence(ClipSequence& s) {
  if (!s.clipCount || !s.clips) return;
  auto* clips = const_cast<Clip*>(s.clips);
  for (int i = 0; i < s.clipCount; ++i) {
    const AnimationHandle h = FindAnimationPair(clips[i].animation);
    clips[i].handle = h.animation;
    clips[i].rootTrack = h.rootTrack;
  }
  for (int i = 0; i < s.clipCount; ++i) {
    Clip& c = clips[i];
    const float from = static_cast<float>((c.flags & kTurnFromInPoint) ? c.inPoint : c.leadIn) * c.rate;
    const bool m = (c.flags & kMirrored) != 0;
    c.preRoll = from == 0.0f ? 0.0f : RootFacingAt(c.rootTrack, m, from) - RootFacingAt(c.rootTrack, m, 0.0f);
  }
  // HeadingAt walks the earlier clips too, so their tracks must be resolved by now.
  for (int i = 0; i < s.clipCount; ++i)
    clips[i].startHeading = WrapTurn(HeadingAt(s, static_cast<float>(clips[i].start + clips[i].leadIn), false));
  // Such a value holds the wanted total turn plus 4: 4.25 asks for 0.25, and a sequence that turns
  // 0.10 by itself leaves 0.15. It is zeroed first because HeadingAt adds it at the end of the
  // sequence.
  if (s.followUp.floatParam >= 2.0f) {
    const float p = s.followUp.floatParam;
    s.followUp.floatParam = 0.0f;
    const float turn = TurnBetween(s, 0.0f, static_cast<float>(s.followUp.value), false);
    s.followUp.floatParam = (p - 4.0f) - turn;
  }
  if (!s.layers) return;
  auto* layers = const_cast<Layer*>(s.layers);
  for (int i = 0; i < s.layerCount; ++i) {
    const AnimationHandle h = FindAnimationPair(layers[i].animation);
    layers[i].handle = h.animation;
    layers[i].rootTrack = layers[i].part == 1 ? h.rootTrack : nullptr;
  }
}

}  // namespace Animation::Bank
