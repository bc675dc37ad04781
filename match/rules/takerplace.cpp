/*
 * Works backwards from the ball to where a kicker must start. The foot and curl side choose a kick
 * animation, whose phase turn is taken off the heading to the target to give the body heading. The
 * start then lies opposite the animation's contact direction, seen from the ball. The heading has
 * to come first, because the contact direction is relative to it.
 */
#include "match/rules/takerplace.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/geometry.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/players/playerquery.h"
#include "match/rules/setplaylayoff.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayrole.h"

int32_t SETPLAY_takerMirrorSetting = 0;

namespace {

using Animation::Bank::Sequence;
using Animation::SequenceEvent;
using Animation::WrapTurn;

constexpr uint16_t kFootMarker = 44;

// 1 for a left-foot kick: event 44 present with value 1.
int FootOf(const Sequence* s) {
  const SequenceEvent* e = s->FindEvent(kFootMarker);
  return e && e->angle == 1.0f ? 1 : 0;
}

int CurlSideOf(const Sequence* s) {
  const SequenceEvent* e = s->FindEvent(kFootMarker);
  // Without the marker this gives 0, so such a kick counts as right-footed and matches a request
  // for curl side 0.
  return e ? e->height : 0;
}

bool RoleMirrorsFoot(const SetPlayRole* role) {
  return role && role->mirror && SETPLAY_takerMirrorSetting != 1;
}

}  // namespace

// The foot is a hard condition and the curl side only a preference: a kick with the right curl but
// the wrong foot is never returned.
const Sequence* SETPLAY_pickTakerAlternative(const Sequence* role, int foot, int curlSide) {
  if (!role) return nullptr;
  const Sequence* footMatch = nullptr;
  const Sequence* bothMatch = nullptr;
  for (int i = 0; i < role->AlternativeCount(); ++i) {
    const Sequence* a = role->Alternative(i);
    if (!a || FootOf(a) != foot) continue;
    footMatch = a;
    if (CurlSideOf(a) == curlSide) bothMatch = a;
  }
  return bothMatch ? bothMatch : footMatch;
}

void SETPLAY_getDeliveryPoint(float* out) {
  if (SETPLAY_getReceiverContact(out)) return;
  for (int i = 0; i < 3; ++i) out[i] = BALL_state.restartSpot[i];
}

void SETPLAY_placeKickTaker(MatchPlayer* taker, int curlSide, const float* target,
                            TakerPlacement* placement) {
  const SetPlayRole* role = SETPLAY_getRole(taker);
  int foot = PLAYER_isLeftFooted(taker) ? 1 : 0;
  // A right-foot kick played mirrored strikes with the left, so a mirrored role needs the opposite
  // foot's animation.
  if (RoleMirrorsFoot(role)) foot = 1 - foot;
  const Sequence* roleAnimation = role && role->entry ? role->entry->sequence : nullptr;
  // With no pick the caller's index stays and is read below, so it must be set beforehand, to -1
  // for none.
  if (const Sequence* pick = SETPLAY_pickTakerAlternative(roleAnimation, foot, curlSide))
    placement->animation = pick->Index();
  const Sequence* kick =
      placement->animation >= 0 ? Animation::SequenceBank::Get(placement->animation) : nullptr;
  float delivery[3];
  SETPLAY_getDeliveryPoint(delivery);
  const float s = RoleMirrorsFoot(role) ? -1.0f : 1.0f;
  float phase = 0.0f;
  if (kick) kick->GetPhaseEvent(&phase);
  float distance = 0.0f, heading = 0.0f;
  MATH_distanceAndHeadingXZ(delivery, target, &distance, &heading);
  // Mirroring reverses the animation's turns, hence the sign. Target heading 0.25 and phase 0.1
  // give 0.15, or 0.35 mirrored.
  placement->heading = WrapTurn(heading - s * phase);
  const SequenceEvent* contact = kick ? kick->FindEventType27() : nullptr;
  // Without a contact event the distance is 0 and he starts at the delivery point itself.
  const float contactDistance = contact ? static_cast<float>(contact->distance) : 0.0f;
  const float contactDirection = contact ? contact->angle : 0.0f;
  // Back from the ball: against the contact's direction from the body.
  Animation::PointAtDistance(delivery, contactDistance,
                             WrapTurn(s * contactDirection + placement->heading + 0.5f), placement->runUp);
  placement->runUp[1] = 0.0f;
}

// The role must not be null; a null animation leaves the start at the point.
void SETPLAY_placeRunStart(const SetPlayRole* role, const Sequence* animation, const float* point,
                           float* out) {
  const SequenceEvent* contact = animation ? animation->FindEventType27() : nullptr;
  const float distance = contact ? static_cast<float>(contact->distance) : 0.0f;
  const float direction = contact ? contact->angle : 0.0f;
  const float s = role->mirror ? -1.0f : 1.0f;
  Animation::PointAtDistance(point, distance, WrapTurn(role->heading + s * direction + 0.5f), out);
  out[1] = 0.0f;
}
