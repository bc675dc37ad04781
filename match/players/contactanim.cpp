/*
 * Turns named animation sequences into measured records and decides whether a player can meet the
 * ball with one of them. Binding looks each name up in the sequence bank and stores the contact
 * event, the accepted ball heights and directions, and the animation's own travel. The reach test
 * then predicts the ball at the contact tick and works out how far the player's run would have to
 * change to be there. Binding must come first, with the bank loaded, because the records keep
 * pointers to its sequences. The remaining helpers pick a group member or classify directions.
 */
#include "match/players/contactanim.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/heightset.h"
#include "anim/matchbank.h"
#include "anim/turnchoice.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/players/playerquery.h"
#include "platform/math.h"
#include "platform/print.h"

ContactAnimation CONTACT_animations[CONTACT_RECORDS];
// A view into the shared array rather than storage of its own, so CONTACT_bindAnimations fills the
// reactions along with the rest.
ContactAnimation* const ContestReactionTable = CONTACT_animations + CONTACT_REACTION_FIRST;
ContactAnimation TrapAnimationTable[TRAP_RECORDS];

namespace {

constexpr float kDefaultDirection = 23.0f / 360.0f;
// The height window is lopsided: a contact at height 40 accepts balls from 38.4 to 48.
constexpr float kHeightAbove = 8.0f;
constexpr float kHeightBelow = 1.6f;
constexpr float kStandingTravel = 1.0f;
constexpr float kWideTurn = 0.30555555f;        // 110 degrees
constexpr float kSlowDirectionLimit = 0.19444445f;  // 70 degrees
constexpr float kFastDirectionLimit = 0.097222224f;  // 35 degrees

// The binding lists: one row per record, the mirror (or null) beside it.
struct Binding {
  const char* name;
  const char* mirror;
};

// Row i fills record i, so the order is part of the data: inserting or moving a row shifts the
// records after it. Mirrors in this table are not passed on by CONTACT_bindAnimations.
const Binding kContactBindings[CONTACT_RECORDS] = {
    {"0SP_VOLLEY_PASS_CP", nullptr}, {"0SP_HEADER_SHOT_CP", nullptr}, {"0SP_CLEARING_VOLLEY_CP", nullptr},
    {"3SP_CLOSE_HEADER_PASS_CP", nullptr}, {"3SP_HEADER_SHOT_CP", nullptr}, {"3SP_CLOSE_VOLLEY_PASS_CP", nullptr},
    {"3SP_CLOSE_VOLLEY_SHOT_CP", nullptr}, {"3SP_VOLLEY_PASS_CP", nullptr}, {"3SP_VOLLEY_SHOT_CP", nullptr},
    {"3SP_CLEARING_VOLLEY_CP", nullptr}, {"7SP_HEADER_PASS_CP", nullptr}, {"7SP_HEADER_SHOT_0_45_CP", nullptr},
    {"7SP_HEADER_SHOT_90_135L_CP", nullptr}, {"7SP_HEADER_SHOT_90_135R_CP", nullptr},
    {"7SP_CLOSE_TOUCH_PASS_CP", nullptr}, {"7SP_CLOSE_VOLLEY_SHOT_CP", nullptr}, {"7SP_TOUCH_PASS_CP", nullptr},
    {"7SP_VOLLEY_PASS_LFOOT_0_CP", nullptr}, {"7SP_VOLLEY_PASS_RFOOT_0_CP", nullptr},
    {"7SP_VOLLEY_PASS_45_135_CP", nullptr}, {"J_VOLLEY_SHOT_LLEG_CP", nullptr}, {"J_VOLLEY_SHOT_RLEG_CP", nullptr},
    {"7SP_VOLLEY_SHOT1_LLEG_CP", nullptr}, {"7SP_VOLLEY_SHOT1_RLEG_CP", nullptr},
    {"7SP_CLEARING_VOLLEY_CP", nullptr}, {"4SP_BP_HEADER_CP", nullptr}, {"4SP_BP_VOLLEY_PASS_CP", nullptr},
    {"4SP_SSL_HEADER_CP", nullptr}, {"SSL_VOLLEY_PASS_CP", nullptr}, {"4SP_SSR_HEADER_CP", nullptr},
    {"SSR_VOLLEY_PASS_CP", nullptr}, {"0SP_BIKE_SHOT_CP", nullptr}, {"0SP_BIKE_180_LFOOT_CP", nullptr},
    {"0SP_BIKE_180_RFOOT_CP", nullptr}, {"7SP_FLAIR_SHOT_CP", nullptr}, {"7SP_DIVE_HEADER_CLEARANCE_CP", nullptr},
    {"9SP_SLIDING_FOOT_PASSG", nullptr},
    // Contest reactions: side (front, behind, negative, positive) within
    // outcome (lose, stumble, fall) within block (header, trap). The trap
    // block has no front or fall-behind animations: the behind ones serve.
    {"2PLAYER_HEADER_FRONT_LOSE", nullptr}, {"2PLAYER_HEADER_BEHIND_LOSE", nullptr},
    {"2PLAYER_HEADER_LEFT_LOSE", nullptr}, {"2PLAYER_HEADER_RIGHT_LOSE", nullptr},
    {"2PLAYER_HEADER_FRONT_LOSE_STUMBLE", nullptr}, {"2PLAYER_HEADER_BEHIND_LOSE_STUMBLE", nullptr},
    {"2PLAYER_HEADER_LEFT_LOSE_STUMBLE", nullptr}, {"2PLAYER_HEADER_RIGHT_LOSE_STUMBLE", nullptr},
    {"2PLAYER_HEADER_FRONT_LOSE_FALL", nullptr}, {"2PLAYER_HEADER_BEHIND_LOSE_FALL", nullptr},
    {"2PLAYER_HEADER_LEFT_LOSE_FALL", nullptr}, {"2PLAYER_HEADER_RIGHT_LOSE_FALL", nullptr},
    {"2PLAYER_TRAP_BEHIND_LOSE", nullptr}, {"2PLAYER_TRAP_BEHIND_LOSE", nullptr},
    {"2PLAYER_TRAP_LEFT_LOSE", nullptr}, {"2PLAYER_TRAP_RIGHT_LOSE", nullptr},
    {"2PLAYER_TRAP_BEHIND_LOSE_STUMBLE", nullptr}, {"2PLAYER_TRAP_BEHIND_LOSE_STUMBLE", nullptr},
    {"2PLAYER_TRAP_LEFTSIDE_LOSE_STUMBLE", nullptr}, {"2PLAYER_TRAP_RIGHTSIDE_LOSE_STUMBLE", nullptr},
    {"2PLAYER_TRAP_BEHIND_LOSE_STUMBLE", nullptr}, {"2PLAYER_TRAP_BEHIND_LOSE_STUMBLE", nullptr},
    {"2PLAYER_TRAP_LEFTSIDE_LOSE_FALL_0", nullptr}, {"2PLAYER_TRAP_RIGHTSIDE_LOSE_FALL_0", nullptr},
};

// The trap table, group by group in index order (see TRAP_bindAnimations).
const Binding kTrapBindings[TRAP_RECORDS] = {
    // 9SP ground foot traps, 2 d + f
    {"9SP_FOOT_TRAPG_BI_CHASE", nullptr}, {"9SP_FT_FOOT_TRAPG_BI_CHASE", nullptr}, {"9SP_FOOT_TRAPG_BIL", nullptr},
    {"9SP_FT_FOOT_TRAPG_BIL", nullptr}, {"9SP_FOOT_TRAPG_BIR", nullptr}, {"9SP_FT_FOOT_TRAPG_BIR", nullptr},
    // 9SP foot traps
    {"9SP_FOOT_TRAP_RLEG_BI_CHASE", "9SP_FOOT_TRAP_LLEG_BI_CHASE"}, {"9SP_FT_FOOT_TRAP_BI_CHASE", nullptr},
    {"9SP_FOOT_TRAP_RLEG_BIL", "9SP_FOOT_TRAP_LLEG_BIL"}, {"9SP_FT_FOOT_TRAP_BIL", nullptr},
    {"9SP_FOOT_TRAP_RLEG_BIR", "9SP_FOOT_TRAP_LLEG_BIR"}, {"9SP_FT_FOOT_TRAP_BIR", nullptr},
    // 9SP close traps
    {"9SP_CLOSE_TRAP_BI_CHASE", nullptr}, {"9SP_FT_CLOSE_TRAP_BI_CHASE", nullptr}, {"9SP_CLOSE_TRAP_BIL", nullptr},
    {"9SP_FT_CLOSE_TRAP_BIL", nullptr}, {"9SP_CLOSE_TRAP_BIR", nullptr}, {"9SP_FT_CLOSE_TRAP_BIR", nullptr},
    // 7SP ground foot traps
    {"7SP_FOOT_TRAPG_BI_CHASE", nullptr}, {"7SP_FT_FOOT_TRAPG_BI_CHASE", nullptr}, {"7SP_FOOT_TRAPG_BIL", nullptr},
    {"7SP_FT_FOOT_TRAPG_BIL", nullptr}, {"7SP_FOOT_TRAPG_BIR", nullptr}, {"7SP_FT_FOOT_TRAPG_BIR", nullptr},
    // 7SP foot traps
    {"7SP_FOOT_TRAP_RLEG_BI_CHASE", "7SP_FOOT_TRAP_LLEG_BI_CHASE"}, {"7SP_FT_FOOT_TRAP_BI_CHASE", nullptr},
    {"7SP_FOOT_TRAP_RLEG_BIL", "7SP_FOOT_TRAP_LLEG_BIL"}, {"7SP_FT_FOOT_TRAP_BIL", nullptr},
    {"7SP_FOOT_TRAP_RLEG_BIR", "7SP_FOOT_TRAP_LLEG_BIR"}, {"7SP_FT_FOOT_TRAP_BIR", nullptr},
    // 7SP close traps
    {"7SP_CLOSE_TRAP_BI_CHASE", nullptr}, {"7SP_FT_CLOSE_TRAP_BI_CHASE", nullptr}, {"7SP_CLOSE_TRAP_BIL", nullptr},
    {"7SP_FT_CLOSE_TRAP_BIL", nullptr}, {"7SP_CLOSE_TRAP_BIR", nullptr}, {"7SP_FT_CLOSE_TRAP_BIR", nullptr},
    // 3SP ground foot traps
    {"3SP_FOOT_TRAPG_BI_CHASE", nullptr}, {"3SP_FT_FOOT_TRAPG_BI_CHASE", nullptr}, {"3SP_FOOT_TRAPG_BIL", nullptr},
    {"3SP_FT_FOOT_TRAPG_BIL", nullptr}, {"3SP_FOOT_TRAPG_BIR", nullptr}, {"3SP_FT_FOOT_TRAPG_BIR", nullptr},
    // 3SP foot traps: every one with its other leg
    {"3SP_FOOT_TRAP_RLEG_BI_CHASE", "3SP_FOOT_TRAP_LLEG_BI_CHASE"},
    {"3SP_FT_FOOT_TRAP_RLEG_BI_CHASE", "3SP_FT_FOOT_TRAP_LLEG_BI_CHASE"},
    {"3SP_FOOT_TRAP_RLEG_BIL", "3SP_FOOT_TRAP_LLEG_BIL"}, {"3SP_FT_FOOT_TRAP_RLEG_BIL", "3SP_FT_FOOT_TRAP_LLEG_BIL"},
    {"3SP_FOOT_TRAP_RLEG_BIR", "3SP_FOOT_TRAP_LLEG_BIR"}, {"3SP_FT_FOOT_TRAP_RLEG_BIR", "3SP_FT_FOOT_TRAP_LLEG_BIR"},
    // 3SP close traps
    {"3SP_CLOSE_TRAP_RLEG_BI_CHASE", "3SP_CLOSE_TRAP_LLEG_BI_CHASE"},
    {"3SP_FT_CLOSE_TRAP_RLEG_BI_CHASE", "3SP_FT_CLOSE_TRAP_LLEG_BI_CHASE"}, {"3SP_CLOSE_TRAP_BIL", nullptr},
    {"3SP_FT_CLOSE_TRAP_BIL", nullptr}, {"3SP_CLOSE_TRAP_BIR", nullptr}, {"3SP_FT_CLOSE_TRAP_BIR", nullptr},
    // 9SP sliding traps, d
    {"9SP_SLIDING_FOOT_TRAPG_BI_CHASE", nullptr}, {"9SP_SLIDING_FOOT_TRAPG_BIL", nullptr},
    {"9SP_SLIDING_FOOT_TRAPG_BIR", nullptr},
    // behind traps, s
    {"7SP_FOOT_TRAPG_BIBL", nullptr}, {"7SP_FOOT_TRAPG_BIBR", nullptr},
    {"9SP_FOOT_TRAPG_BIBL", nullptr}, {"9SP_FOOT_TRAPG_BIBR", nullptr},
    // standing ground, standing close and tight traps, f
    {"0SP_FOOT_TRAPG", nullptr}, {"0SP_FT_FOOT_TRAPG", nullptr},
    {"0SP_CLOSE_TRAP", nullptr}, {"0SP_FT_CLOSE_TRAP", nullptr},
    {"S_TRAP_TIGHT_CP", nullptr}, {"S_FT_TRAP_TIGHT_CP", nullptr},
    // single records
    {"0SP_DEAD_TRAP", nullptr}, {"SSL_FOOT_TRAPG", nullptr}, {"SSL_CLOSE_FOOT_TRAPG", nullptr},
    {"SSR_FOOT_TRAPG", nullptr}, {"SSR_CLOSE_FOOT_TRAPG", nullptr}, {"SSL_CHEST_TRAP_CP", nullptr},
    {"SSR_CHEST_TRAP_CP", nullptr}, {"SSL_FOOT_TRAP_CP", nullptr}, {"SSR_FOOT_TRAP_CP", nullptr},
    {"BP_TRAP_CP", nullptr}, {"S_FOOT_TRAP_0_CLOSE", nullptr}, {"7SP_FAKE_SHOT_TRAPG", nullptr},
    {"7SP_OVERHEAD_LFOOT_TRAP_CP", nullptr}, {"7SP_OVERHEAD_RFOOT_TRAP_CP", nullptr},
    {"9SP_OVERHEAD_LFOOT_TRAP_CP", nullptr}, {"9SP_OVERHEAD_RFOOT_TRAP_CP", nullptr},
    // star first touches
    {"0SP_STAR_FT_FOOT_135_180_CP", nullptr}, {"0SP_STAR_FT1_FOOT_90_135_CP", nullptr},
    {"0SP_STAR_FT2_FOOT_45_135_CP", nullptr}, {"7SP_STAR_FT_FOOT_135_180_CP", nullptr},
    {"7SP_STAR_FT1_FOOT_45L_180L_CP", nullptr}, {"7SP_STAR_FT1_FOOT_45R_180R_CP", nullptr},
};

// Leaves a record that is valid to read but cannot be used: with no contact event,
// CONTACT_testReach rejects it. The height window is the one for a contact at height 0.
void Defaults(ContactAnimation* r) {
  *r = ContactAnimation{};
  r->maxBallHeight = kHeightAbove;
  r->minBallHeight = -kHeightBelow;
  r->minDirection = -kDefaultDirection;
  r->maxDirection = kDefaultDirection;
  r->kind = CONTACT_SINGLE;
}

// A plain sequence or the first member of a direction group.
void MeasureMember(const Animation::Bank::Sequence* s, const Animation::Bank::Sequence* parent, ContactAnimation* r) {
  // The direction window starts from the record's defaults, so a group's members can only widen
  // it. Without a contact event the height stays 0.
  float height = 0.0f, minDirection = r->minDirection, maxDirection = r->maxDirection;
  const Animation::SequenceEvent* contact = s->FindEventType27();
  if (contact) height = contact->height;
  if (parent) CONTACT_memberDirectionRange(parent, &minDirection, &maxDirection);
  const Animation::SequenceEntry travel = s->BankTravel();
  r->startPhase = travel.startPhase;
  // Travel of less than 1 unit counts as standing, which later selects a different heading and
  // different limits in the reach test.
  r->standing = travel.travelDistance < kStandingTravel;
  r->turning = s->GetCategory() == 14;
  if (r->standing) {
    r->travelSpeed = r->travelDirection = 0.0f;
  } else if (r->turning) {
    r->travelSpeed = travel.travelDistance;
    r->travelDirection = travel.travelDirection;
  } else {
    float direction = 0.0f, distance = 0.0f;
    // Other moving sequences take their speed from the motion between 0 and 2, halved: a distance
    // of 12 there gives 6.
    Animation::Bank::Sequence::MotionBetween(s, 0.0f, 2.0f, &direction, &distance);
    r->travelSpeed = distance * 0.5f;
    r->travelDirection = direction;
  }
  // A group is stored as a whole so that a member can be chosen at play time, although contact and
  // travel were measured on its first member alone.
  r->sequence = parent ? parent : s;
  r->kind = parent ? CONTACT_DIRECTION_GROUP : CONTACT_SINGLE;
  r->contactEvent = contact;
  r->maxBallHeight = height + kHeightAbove;
  r->minBallHeight = height - kHeightBelow;
  r->minDirection = minDirection;
  r->maxDirection = maxDirection;
}

float PlanarLength(float x, float z) { return MATH_sqrt(x * x + z * z); }

const float* BallPosition() { return BALL_state.position; }

// A height set (a set whose first member is a value blend set): the
// animation system's type-11 controller plays it, choosing its member by
// the ball's height and the turn asked for.
bool IsHeightSet(const Animation::Bank::Sequence* set) {
  // The first member stands for the whole set; the caller has already ruled out an empty one.
  const Animation::Bank::Sequence* first = set->GetMember(0);
  return first && first->GetKind() == Animation::Bank::KIND_VALUE_BLEND;
}

}  // namespace

// The defaults go in first, so every early return still leaves a complete record. Height sets are
// measured through a representative member and the set's own key and turn ranges, other groups
// through their first member, and plain sequences directly. The mirror is stored only for a height
// set.
void CONTACT_measureAnimation(const Animation::Bank::Sequence* sequence, ContactAnimation* record,
                              const Animation::Bank::Sequence* mirror) {
  Defaults(record);
  if (!sequence) return;
  if (sequence->GetNodeKind() == Animation::SEQNODE_GROUP) {
    if (sequence->GetMemberCount() == 0) {
      PRINT_alert("CONTACT_measureAnimation - group \"%s\" has no members\n", sequence->name);
      return;
    }
    if (IsHeightSet(sequence)) {
      // Its member for no particular request: a ball at height 0, no turn.
      const Animation::Bank::Sequence* alternative = Animation::FindSequenceAlternative(sequence, 0.0f, 0.0f, nullptr);
      record->contactEvent = alternative ? alternative->FindEventType27() : nullptr;
      // Without a contact event the default height window stays, and the record will not pass the
      // reach test.
      if (record->contactEvent) {
        // The set's keys are its variants' contact heights.
        record->maxBallHeight = Animation::SetMaxKey(sequence) + kHeightAbove;
        record->minBallHeight = Animation::SetMinKey(sequence) - kHeightBelow;
      }
      // The direction window spans the turns of the whole set, not just those of the
      // representative member.
      record->minDirection = Animation::SetMinTurnLow(sequence);
      record->maxDirection = Animation::SetMaxTurnHigh(sequence);
      if (alternative) {
        const Animation::SequenceEntry travel = alternative->BankTravel();
        record->travelSpeed = travel.travelDistance;
        record->travelDirection = travel.travelDirection;
        record->startPhase = travel.startPhase;
        record->standing = travel.travelDistance < kStandingTravel;
      }
      record->sequence = sequence;
      record->mirror = mirror;
      record->kind = CONTACT_VARIANT_GROUP;
      record->turning = sequence->GetCategory() == 5 && (sequence->flags & 6) != 0;
      return;
    }
    MeasureMember(sequence->GetMember(0), sequence, record);
    return;
  }
  if (sequence->GetNodeKind() == Animation::SEQNODE_PLAIN) MeasureMember(sequence, nullptr, record);
}

// A missing sequence is reported but not fatal: measuring null leaves a default record that the
// reach test refuses. A missing mirror is reported too and passed on as null.
void CONTACT_bindAnimation(const char* name, ContactAnimation* record, const char* mirror) {
  const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(name);
  const Animation::Bank::Sequence* m = mirror ? Animation::SequenceBank::FindByName(mirror) : nullptr;
  if (!s) PRINT_alert("CONTACT_bindAnimation - no sequence \"%s\" in the bank\n", name);
  if (mirror && !m) PRINT_alert("CONTACT_bindAnimation - no sequence \"%s\" in the bank\n", mirror);
  CONTACT_measureAnimation(s, record, m);
}

void CONTACT_bindAnimations() {
  for (int i = 0; i < CONTACT_RECORDS; ++i)
    CONTACT_bindAnimation(kContactBindings[i].name, &CONTACT_animations[i], nullptr);
}

// Row i fills record i here as well, this time with the row's mirror. Calling it again measures
// the records afresh.
void TRAP_bindAnimations() {
  for (int i = 0; i < TRAP_RECORDS; ++i)
    CONTACT_bindAnimation(kTrapBindings[i].name, &TrapAnimationTable[i], kTrapBindings[i].mirror);
}

const char* const* CONTACT_boundNames(int* count) {
  // One static buffer, refilled by each call and not to be freed by the caller. It has room for a
  // mirror beside every trap name. Names used by several rows, as among the trap reactions, appear
  // once per row.
  static const char* names[CONTACT_RECORDS + 2 * TRAP_RECORDS];
  int n = 0;
  for (const Binding& b : kContactBindings) names[n++] = b.name;
  for (const Binding& b : kTrapBindings) {
    names[n++] = b.name;
    if (b.mirror) names[n++] = b.mirror;
  }
  *count = n;
  return names;
}

// A standing animation is played facing the ball. A moving one is turned so that its travel lines
// up with the target heading: target 0.25 and travel direction 0.1 give a play heading of 0.15.
float CONTACT_getPlayHeading(const MatchPlayer* player, const ContactAnimation* record) {
  if (record->standing) return PLAYER_getHeadingToBall(player);
  return Animation::WrapTurn(player->body->GetTargetHeading() - record->travelDirection);
}

// Finds the spot he must be at for the animation's contact point to fall on the predicted ball,
// then the velocity that takes him there, and accepts it if it stays close to his present run. On
// success out holds the ball height, the turn from the target heading and a speed. The ball height
// is written as soon as it is predicted, so it can be set even when the result is false.
bool CONTACT_testReach(const MatchPlayer* player, const ContactAnimation* record, float* out, int delay) {
  using Animation::WrapTurn;
  const Animation::SequenceEvent* contact = record->contactEvent;
  if (!contact) return false;
  const int ticks = contact->time;
  float ball[3];
  // The animation starts after the delay, so the ball is predicted for the delay plus the ticks up
  // to contact.
  BALL_predictPosition(ticks + delay, true, ball);
  if (out) out[0] = ball[1];
  // Contact this tick or earlier leaves no time to correct the run.
  if (ticks < 1) return false;
  if (ball[1] > record->maxBallHeight || ball[1] < record->minBallHeight) return false;

  const PlayerBody* body = player->body;
  const float v = body->speed;
  const float target = body->GetTargetHeading();
  float from[3];
  // During the delay he is assumed to keep his speed along the target heading: 5 ticks at 6 put
  // him 30 units further on.
  Animation::PointAtDistance(body->GetPosition(), static_cast<float>(delay) * v, target, from);
  const float h = CONTACT_getPlayHeading(player, record);
  float at[3];
  // Steps back from the ball by the contact offset, turned with the play heading, to get the place
  // the animation must be played from.
  Animation::PointAtDistance(ball, -static_cast<float>(contact->distance), h + contact->angle, at);
  const float dx = at[0] - from[0], dz = at[2] - from[2];
  // The correction still missing, spread evenly over the ticks to contact: 20 units over 10 ticks
  // is 2 per tick.
  const float vx = dx / static_cast<float>(ticks), vz = dz / static_cast<float>(ticks);
  const float facing = WrapTurn(h - body->GetHeading());

  if (record->standing) {
    if (std::fabs(facing) > 0.25f) return false;
    const float w = PlanarLength(vx, vz);
    float a = 0.0f;
    // At 3 or slower he may shift in any direction by up to 3 per tick, and the turn is reported
    // as 0.
    if (v <= 3.0f) {
      if (w > 3.0f) return false;
    } else {
      // Moving faster, the shift may reach 4 per tick but must stay within 90 degrees of the
      // target heading.
      a = WrapTurn(MATH_atan2rev(vx, vz) - target);
      if (std::fabs(a) > 0.25f || w > 4.0f) return false;
    }
    // For a standing record the reported speed is the shift itself, not a difference from his
    // current speed as it is for moving ones.
    if (out) out[1] = a, out[2] = w;
    return true;
  }

  const float along = h + record->travelDirection;
  // A moving animation already carries him along, so its own travel is added to the correction.
  // The sum is the velocity he would really have to move at.
  const float wx = vx + record->travelSpeed * MATH_sinrev(along);
  const float wz = vz + record->travelSpeed * MATH_cosrev(along);
  const float s = PlanarLength(wx, wz);
  const float a = WrapTurn(MATH_atan2rev(wx, wz) - target);
  // The speed change he would need, positive for speeding up.
  const float e = s - v;
  // A slow player may bend his run by up to 70 degrees, one at 3.5 or faster by only 35.
  const float limit = v < 3.5f ? kSlowDirectionLimit : kFastDirectionLimit;
  if (record->turning) {
    // A turning record is also limited by distance, 80 units to the spot, but it allows a higher
    // total speed and is not held to the animation's own speed.
    if (PlanarLength(dx, dz) > 80.0f || std::fabs(facing) > kWideTurn || s > 14.0f || std::fabs(a) > limit ||
        e < -4.0f || e > 4.0f)
      return false;
  } else {
    // Slowing down by up to 4 is allowed, speeding up by only 2, or 3 for a slow player. At speed
    // 6, a needed 7.5 passes if the animation travels at 7, while 8.5 fails because it asks for
    // 2.5 more.
    const float excessLimit = v < 3.5f ? 3.0f : 2.0f;
    if (std::fabs(facing) > kWideTurn || std::fabs(s - record->travelSpeed) > 3.1f || s > 9.5f ||
        std::fabs(a) > limit || e < -4.0f || e > excessLimit)
      return false;
  }
  if (out) out[1] = a, out[2] = e;
  return true;
}

// The test for starting at once, without delay. Unlike CONTACT_testReach it writes the height only
// on success.
bool CONTACT_canReach(const MatchPlayer* player, const ContactAnimation* record, float* height) {
  float out[3];
  if (!CONTACT_testReach(player, record, out, 0)) return false;
  if (height) *height = out[0];
  return true;
}

bool CONTACT_hasAlternativeFor(const MatchPlayer* player, const ContactAnimation* record, float height) {
  if (record->kind != CONTACT_VARIANT_GROUP) return true;
  // Members' phase values are turns from the play heading: ask for the
  // play heading itself, a member whose window holds it at that height.
  (void)player;
  bool fits = false;
  // Both conditions are needed: a returned member counts only if the search also reports that it
  // fits. The && makes the call finish before fits is read.
  return Animation::FindSequenceAlternative(record->sequence, height, 0.0f, &fits) != nullptr && fits;
}

// Picks the member whose direction value is nearest the heading, then lets ChooseTurnAlternative
// refine the choice by phase. A special member wins outright when takeSpecial is set and is passed
// over otherwise; if the group has none, the nearest member is still used.
const Animation::Bank::Sequence* CONTACT_chooseMemberByDirection(const ContactAnimation* record, float heading,
                                                           float phase, bool takeSpecial) {
  const Animation::Bank::Sequence* group = record->sequence;
  if (!group) return nullptr;
  const Animation::Bank::Sequence* best = nullptr;
  float bestError = 0.0f;
  for (int m = 0; m < group->GetMemberCount(); ++m) {
    const Animation::Bank::Sequence* s = group->GetMember(m);
    const bool special =
        s->GetNodeKind() == Animation::SEQNODE_SPECIAL && (s->flags & Animation::SEQFLAG_SPECIAL);
    if (special) {
      if (takeSpecial) {
        best = s;
        break;
      }
      continue;
    }
    float value = 0.0f;
    s->GetPhaseEvent(&value);
    // The difference is wrapped, so 0.45 and -0.45 are 0.1 apart rather than 0.9. With values
    // -0.25, 0 and 0.25, a heading of 0.2 picks the last. On a tie the earlier member stays.
    const float error = std::fabs(Animation::WrapTurn(value - heading));
    if (!best || error < bestError) best = s, bestError = error;
  }
  return Animation::ChooseTurnAlternative(best, phase);
}

// Only widens the range it is given, so the caller must seed both ends. Starting from plus and
// minus 0.064, members at 0 and 0.25 give -0.064 to 0.25. Members without a phase event are
// skipped, and a null group changes nothing.
void CONTACT_memberDirectionRange(const Animation::Bank::Sequence* group, float* min, float* max) {
  for (int m = 0; group && m < group->GetMemberCount(); ++m) {
    float value = 0.0f;
    if (!group->GetMember(m)->GetPhaseEvent(&value)) continue;
    if (value < *min) *min = value;
    if (value > *max) *max = value;
  }
}

float PLAYER_getTargetOrBallHeading(const MatchPlayer* player, bool toBall) {
  if (!toBall) return player->body->GetTargetHeading();
  const float dx = BallPosition()[0] - player->body->GetPosition()[0];
  const float dz = BallPosition()[2] - player->body->GetPosition()[2];
  // Standing exactly on the ball gives no direction, so 0 is returned.
  if (dx == 0.0f && dz == 0.0f) return 0.0f;
  return Animation::WrapTurn(MATH_atan2rev(dx, dz));
}

// The codes follow the side order of the reaction rows in kContactBindings: 0 front, 1 behind, 2
// negative side, 3 positive side. A trap stumble from side 2 is therefore row 12 + 4 + 2 = 18 of
// the reactions, counted from 0.
int PLAYER_classifySideOf(const MatchPlayer* player, const MatchPlayer* other) {
  const float dx = other->body->GetPosition()[0] - player->body->GetPosition()[0];
  const float dz = other->body->GetPosition()[2] - player->body->GetPosition()[2];
  const float d = Animation::WrapTurn(MATH_atan2rev(dx, dz) - player->body->GetHeading());
  // Four quarter-turn sectors centred on the facing. With a facing of 0.1, a player at bearing 0.3
  // is 0.2 off and gives 3; exactly 0.125 off still counts as front.
  if (std::fabs(d) > 0.375f) return 1;
  if (d > 0.125f) return 3;
  if (d < -0.125f) return 2;
  return 0;
}
