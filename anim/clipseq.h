// Clip sequences (bank entry kind 1) as played sequences: a timeline of
// clips, each a stretch of a skeletal animation with its root-motion track,
// cross-faded into the next; face and hand layers; root-offset effects.
//
// Times are sequence frames (controller ticks, floats); headings and turns
// are in turns. A clip c covers [A, A + C) of the timeline (start, length);
// its animation plays from the in-point D to the out-point E at I animation
// frames a sequence frame (rate), fully in B frames after A (lead-in), the
// next clip blending in over its last F frames (overlap) by curve G. Flag
// bit 0 mirrors the clip, bit 1 starts its turn window at the in-point, bit
// 2 holds it at the out-point. H turns the clip's heading.
//
// Mirroring (a mirror argument, XOR each clip's bit 0) plays the left-right
// image: headings and turns negate and so does the lateral component of
// the motion; forward motion is kept.
//
// The root samplers are Animation::RootFacingAt and RootMotionAt (the
// manager's pose services) over each clip's ".root" track; a clip without a
// track neither moves nor turns by itself.
#pragma once

#include "anim/animbank.h"

namespace Animation::Bank {

// Load-time work on a clip sequence whose payload is read (the bank loader
// calls it): every clip's animation and root-motion track through
// Animation::FindAnimationPair (a missing name takes "AAAAAA", names
// beginning "HAND" or "FACE" no track), every layer's (part 1 as a clip,
// parts 2, 4 and 8 the animation only), each clip's pre-roll turn J and
// start heading K, and a default follow-up float P of 2.0 or more replaced
// by (P - 4.0) - TurnBetween(0, V) with V the record's value (frames). A
// sequence without clips is left as it is.
void ResolveClipSequence(ClipSequence& sequence);

// A + C - F of the last clip; 0 without clips.
float SequenceDuration(const ClipSequence& s);
// The clip playing at t: the leading clips whose A + B <= t, less one (0
// when none).
int ClipIndexAt(const ClipSequence& s, float t);
// The animation frames [*start, *end] over which clip c contributes up to t
// (last: whether c is the clip at t).
void ClipWindow(const Clip& c, float t, bool last, float* start, float* end);
// The heading accumulated from 0 to t (not wrapped); t past the duration
// reads the duration, and the end adds the follow-up float P.
float HeadingAt(const ClipSequence& s, float t, bool mirror);
// The root's position at t from the sequence's start (x lateral, y 0, z
// forward) with the root-offset effects at t; true when the sequence has
// root-offset effects (type 0).
bool PositionAt(const ClipSequence& s, float t, bool mirror, float* out);
// The offset of the root-offset effects at t (x, z; x negated when
// mirrored); true when there is one.
bool EffectOffsetAt(const ClipSequence& s, float t, bool mirror, float* x, float* z);
// The wrapped turn from t0 to t1; 0 when they are equal.
float TurnBetween(const ClipSequence& s, float t0, float t1, bool mirror);
// The distance and direction (turns, not wrapped) of the travel from t0 to
// t1, the direction measured from the heading at tRef.
void MotionBetween(const ClipSequence& s, float t0, float t1, float tRef, bool mirror, float* distance,
                   float* direction);

}  // namespace Animation::Bank
