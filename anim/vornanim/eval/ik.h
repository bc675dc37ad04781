// Inverse kinematics: rotations of a pose corrected so that chosen points of
// the skeleton reach targets, by two-bone solves (a limb: upper bone, middle
// bone with a hinge, end point) and aim solves (one bone turned so that a
// point on it lines up with a target).
//
// Ik_0 (data, little-endian): 2 u16 S solves; 4 u16 T two-bone records; 6
// u16 A aim records; from 16 the T two-bone records (96 bytes each), then
// the A aim records (48 bytes each), then S u8 record numbers, the order of
// the solves (below T a two-bone record, else aim record number - T). The
// target of record number r is positions[r].
//
// Two-bone record: 2 s16 upper, 4 s16 middle, 6 s16 end bone; 8 f32 c1, 12
// f32 c2 (bend cosine (d^2 - c1) / c2); 16 the middle bone's rest rotation;
// 32 swivel reference 1; 48 swivel reference 2; 64 the middle bone's hinge
// axis; 80 the end point in the end bone's space.
// Aim record: 2 s16 bone; 4 f32 b = 2 (o . d) / |d|; 8 f32 c = |o|^2; 16 d,
// the aim direction; 32 o, the aim offset.
//
// The record is checked when a node first meets it (sizes, counts); a
// record naming a bone outside the skeleton, or an order entry past the
// records, is skipped with one line logged.
#pragma once

#include <cstdint>

#include "anim/vornanim/checks.h"
#include "anim/vornanim/eval/records.h"

namespace VornAnim {

constexpr uint32_t kIkHeadBytes = 16;
constexpr uint32_t kIkTwoBoneBytes = 96;
constexpr uint32_t kIkAimBytes = 48;

struct IkRecord {
  explicit IkRecord(const void* record = nullptr) : p(static_cast<const uint8_t*>(record)) {}
  uint16_t Solves() const { return detail::U16(p + 2); }
  uint16_t TwoBones() const { return detail::U16(p + 4); }
  uint16_t Aims() const { return detail::U16(p + 6); }
  const uint8_t* TwoBone(int i) const { return p + kIkHeadBytes + kIkTwoBoneBytes * i; }
  const uint8_t* Aim(int i) const { return p + kIkHeadBytes + kIkTwoBoneBytes * TwoBones() + kIkAimBytes * i; }
  uint8_t Order(int s) const { return p[kIkHeadBytes + kIkTwoBoneBytes * TwoBones() + kIkAimBytes * Aims() + s]; }
  static uint32_t Bytes(uint32_t solves, uint32_t twoBones, uint32_t aims) {
    return kIkHeadBytes + kIkTwoBoneBytes * twoBones + kIkAimBytes * aims + solves;
  }
  const uint8_t* p;
};

// The rotation turning direction u onto direction v: the identity when
// they agree (cosine above 65535/65536) or either is zero; a half turn
// about a perpendicular axis (w = 0) when they are opposite.
void RotationBetween(const float* u, const float* v, float* q);
// Rotates v (3 floats) by q.
void RotateVector(const float* q, const float* v, float* out);
// A point from bone `from`'s space into bone `to`'s (see ik.cpp).
void TransformToBone(int from, int to, Skeleton skeleton, Pose pose, const float* point, float* out);
// A point into bone 0's space (the inverse placement of bone 0).
void ToRootSpace(Pose pose, const float* point, float* out);

// Null when the record is usable with the skeleton: its counts fit the
// bytes. Bad bones and order entries are reported by IkBadSolves.
const char* CheckIk(const RecordBytes& r);
// The number of solves that will be skipped (their record names a bone
// outside the skeleton or the order entry names no record).
int IkBadSolves(IkRecord ik, uint32_t bones);

// Performs the solves in the order list (bad ones skipped): positions
// holds T + A targets (4 floats each).
void SolveIk(const float* positions, IkRecord ik, Skeleton skeleton, Pose pose);

// Plug-in 11: positions, ik, skeleton, pose.
void IkEval_Evaluate(void* node);

}  // namespace VornAnim
