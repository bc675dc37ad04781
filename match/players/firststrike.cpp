/*
 * Turns an animation's kind and flag bits into the numbers that describe a strike, and a pair of
 * headings into a one-touch deflection. The sequence queries accept a null animation, so a kick
 * without one still gets a contact kind, flags and a variant. Nothing is kept between calls.
 */
#include "match/players/firststrike.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/matchbank.h"

namespace {

constexpr float kLift = 0.05555556f;  // 20 degrees, in turns
constexpr float kTwoPi = 6.2831853f;

// One matching bit is enough, and a null sequence gives false.
bool Has(const Animation::Bank::Sequence* a, int kind, uint32_t bits) {
  return a && a->GetKindCode() == kind && (a->flags & bits) != 0;
}

void Direction(float heading, float elevation, float* out) {
  const float h = heading * kTwoPi, e = elevation * kTwoPi;
  out[0] = std::sin(h) * std::cos(e);
  out[1] = std::sin(e);
  out[2] = std::cos(h) * std::cos(e);
}

}  // namespace

bool FIRSTTIME_isTouchOn(const Animation::Bank::Sequence* a) {
  return Has(a, FIRSTKIND_VOLLEY, FIRSTFLAG_VOLLEY_TOUCH) || Has(a, FIRSTKIND_FLICK, FIRSTFLAG_FLICK_TOUCH);
}

int FIRSTTIME_contactKind(const Animation::Bank::Sequence* a) {
  // Null is tested first because the touch-on test is false for it too, which would read as a full
  // contact.
  if (!a) return FIRSTCONTACT_NONE;
  return FIRSTTIME_isTouchOn(a) ? FIRSTCONTACT_TOUCH : FIRSTCONTACT_FULL;
}

int FIRSTTIME_kickFlags(int action, const Animation::Bank::Sequence* a) {
  int flags = action;
  if (FIRSTTIME_isTouchOn(a)) flags |= 0x8;
  if (Has(a, FIRSTKIND_VOLLEY, FIRSTFLAG_VOLLEY_LIFT)) flags |= 0x20;
  return flags;
}

int FIRSTTIME_shotFlags(const Animation::Bank::Sequence* a, bool leftFooted, float spin, bool firstTime) {
  int flags = firstTime ? 0x8 : 0;
  if (!a) return flags;
  const uint32_t f = a->flags;
  const auto bit = [f](int n) { return (f >> n) & 1u; };
  switch (a->GetKindCode()) {
    case FIRSTKIND_SHOT:
      // The bit must agree with the foot: set for a left-footer, clear for a right-footer. A
      // left-footed first-time shot with bits 13 and 4 and spin 0.5 gives 0x8 + 0x10 + 0x20 + 0x2
      // = 0x3A.
      if (bit(13) == (leftFooted ? 1u : 0u)) flags |= 0x10;
      if (spin > 0.0f) flags |= 0x20;
      if (spin < 0.0f) flags |= 0x40;
      if (bit(16)) flags |= 0x80;
      if (bit(4)) flags |= 0x2;
      if (bit(5)) flags |= 0x100;
      if (bit(8)) flags |= 0x200;
      break;
    case FIRSTKIND_VOLLEY:
      if (bit(5)) flags |= 0x5;
      if (bit(4)) flags |= 0x4;
      break;
    case FIRSTKIND_FLICK:
      if (bit(4)) flags |= 0x4;
      if (bit(2)) flags |= 0x200;
      break;
    default:
      break;
  }
  return flags;
}

int FIRSTTIME_targetVariant(const Animation::Bank::Sequence* a) {
  if (!a) return 0;
  // Unlike the flick tests below, this needs the whole mask present.
  if (a->GetKindCode() == FIRSTKIND_SHOT && (a->flags & FIRSTFLAG_SHOT_LONG) == FIRSTFLAG_SHOT_LONG) return 1;
  if (Has(a, FIRSTKIND_FLICK, FIRSTFLAG_FLICK_CHIP)) return 2;
  if (Has(a, FIRSTKIND_FLICK, FIRSTFLAG_FLICK_DRIVE)) return 3;
  return 0;
}

void FIRSTTIME_setDeflection(float kickHeading, float ballTravelHeading, bool pass, FirstTimeDeflection* out) {
  // Half-way along the shorter way round from the kick heading to the way
  // the ball came from.
  const float back = Animation::WrapTurn(ballTravelHeading + 0.5f);
  // With the ball travelling at 0.5 and a kick heading of 0.25, back is 0 and the ball leaves at
  // 0.125.
  const float outgoing = Animation::WrapTurn(kickHeading + 0.5f * Animation::WrapTurn(back - kickHeading));
  Direction(outgoing, kLift, out->outgoing);
  Direction(kickHeading, pass ? 0.0f : kLift, out->spinAxis);
  out->speed = pass ? 15.0f : 20.0f;
  out->factor = 0.1f;
}
