// The match's answers to the jostle controller (anim/jostlectrl.h): the
// ball, the bodies, the pitch, the stick, the contact plan and the move
// sets, installed once by JOSTLE_init and removed by JOSTLE_exit.
#include <cmath>

#include "anim/body.h"
#include "anim/jostlectrl.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "anim/turnchoice.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/voronoi_geometry.h"
#include "match/players/controller.h"
#include "match/players/intercept.h"
#include "match/players/jostle.h"
#include "match/players/jostle_internal.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/seqdataset.h"
#include "platform/memory.h"

namespace {

using Animation::Bank::JostleBall;
using Animation::Bank::JostleBody;
using Animation::Bank::JostleWorld;
using Animation::TurnDataSet;
using Animation::TurnItem;

JostleWorld g_world;
// The two move sets in the controller's item form, made from the module's
// sequence data sets (first touch, touch).
TurnItem* g_items[2] = {nullptr, nullptr};

void Ball(JostleBall* out) {
  const BallState& b = BALL_state;
  for (int k = 0; k < 3; ++k) out->position[k] = b.position[k], out->velocity[k] = b.velocity[k];
  // A ball at its owner's feet is placed with him each tick as a flight at
  // rest: it goes at his pace.
  if ((b.flags & BALLF_AT_FEET) && b.owner && b.owner->body) {
    const float* v = b.owner->body->GetFacingVector();
    for (int k = 0; k < 3; ++k) out->velocity[k] = v[k];
  }
  out->receiver = b.intendedReceiver;
  out->kickSerial = b.kickSerial;
  // The match keeps no serial of the last resolved contact or reception: a
  // ball someone holds or carries has been dealt with, one in flight has not.
  const bool dealt = b.owner || b.holder || (b.flags & BALLF_AT_FEET);
  out->contactSerial = out->receptionSerial = dealt ? b.kickSerial : b.kickSerial - 1;
}

void Body(const MatchPlayer* p, JostleBody* out) {
  *out = JostleBody{};
  if (!p || !p->body) return;
  PlayerBody* b = p->body;
  for (int k = 0; k < 3; ++k) out->position[k] = b->GetPosition()[k];
  out->heading = b->GetHeading();
  out->targetHeading = b->GetTargetHeading();
  const Animation::AnimationController* c = b->GetCurrent();
  out->rootSpeed = c ? c->GetSpeed() : b->speed;
  const float* facing = b->GetFacingVector();
  for (int k = 0; k < 3; ++k) out->facing[k] = facing[k];
}

bool OnPitch(const float* p) { return FIELD_isOnPitch(MathVec3{p[0], p[1], p[2]}); }

bool SegmentsCross(const float* a0, const float* a1, const float* b0, const float* b1) {
  MathVec3 at{};
  return MATH_intersectSegmentsOrdered(MathVec3{a0[0], a0[1], a0[2]}, MathVec3{a1[0], a1[1], a1[2]},
                                       MathVec3{b0[0], b0[1], b0[2]}, MathVec3{b1[0], b1[1], b1[2]}, &at) != 0;
}

bool PredictBall(int frames, float* out) { return BALL_predictPosition(frames, true, out) == 2; }

bool PendingTouchFrames(const MatchPlayer*, int32_t* frames, float* point) {
  MatchPlayer* who = nullptr;
  int32_t tick = 0;
  if (!CONTACT_getPendingTouch(&who, &tick, point)) return false;
  *frames = tick - AI_clock.matchTick;
  return true;
}

void PathIntercept(const MatchPlayer* p, const float* start, const float* velocity, float speed, float* out) {
  PASS_findPathIntercept(p, start, velocity, speed, out, nullptr);
}

bool Automatic(const MatchPlayer* p) { return !p->controller || PLAYER_isInputChannel7Held(p); }
bool HasHuman(const MatchPlayer* p) { return p->controller != nullptr; }
bool Stick(const MatchPlayer* p, float* heading) {
  return p->controller && CONTROLLER_getStickHeading(p->controller, heading);
}
float SprintSpeed(const MatchPlayer* p) { return PLAYER_getSprintSpeed(p); }
int Grade(const MatchPlayer* p, int attribute) {
  const int g = PLAYER_getAttributeGrade(p, attribute);
  return g < 0 ? 0 : g > 3 ? 3 : g;
}
float HeadingToBall(const MatchPlayer* p) { return PLAYER_getHeadingToBall(p); }
float DefendedGoalZ(const MatchPlayer* p) {
  float goal[3];
  jostle::OwnGoalCentre(p, goal);
  return goal[2];
}
void LookAt(const MatchPlayer* p, const float* point) {
  if (p->body) p->body->SetLookAtTarget(point, 0, 0.25f, 0.25f);
}

bool MatchesEndPhase(const Animation::Bank::Sequence* a, const Animation::Bank::Sequence* b) {
  return SEQUENCE_matchesEndPhase(a, b);
}

// The items of a sequence data set, in its order; an empty set without one
// or without memory.
TurnDataSet MakeItems(int index) {
  const AI::SequenceDataSet* set = JOSTLE_getDataSet(index);
  if (!set || set->count <= 0) return TurnDataSet{};
  auto* items = static_cast<TurnItem*>(MEM_alloc("AI::SequenceDataSet", sizeof(TurnItem) * set->count, 0));
  if (!items) return TurnDataSet{};
  g_items[index] = items;
  for (int i = 0; i < set->count; ++i) Animation::FillTurnItem(items[i], set->getItem(i)->sequence);
  return TurnDataSet{items, set->count};
}

const Animation::Bank::DirectionBlendSet* Set(const char* name) {
  return Animation::Bank::AsDirectionSet(Animation::SequenceBank::FindByName(name));
}

}  // namespace

void JOSTLE_installWorld() {
  JOSTLE_removeWorld();
  JostleWorld& w = g_world;
  w = JostleWorld{};
  w.ball = Ball;
  w.body = Body;
  w.halfWidth = FIELD_pitch.halfWidth;
  w.halfLength = FIELD_pitch.halfLength;
  w.onPitch = OnPitch;
  w.segmentsCross = SegmentsCross;
  w.predictBall = PredictBall;
  w.pendingTouch = PendingTouchFrames;
  w.pathIntercept = PathIntercept;
  w.automatic = Automatic;
  w.hasHuman = HasHuman;
  w.stick = Stick;
  w.sprintSpeed = SprintSpeed;
  w.grade = Grade;
  w.headingToBall = HeadingToBall;
  w.defendedGoalZ = DefendedGoalZ;
  w.lookAt = LookAt;
  w.turnSet = Animation::GetTurnDataSet();
  w.firstTouchSet = MakeItems(0);
  w.touchSet = MakeItems(1);
  w.endPhaseMatch = MatchesEndPhase;
  // The marking shuffle and the run.
  w.markingSet = Set(PLAYER_MOVEGROUP_NAMES[MG_PHASE_MARKING]);
  w.runSet = Set(PLAYER_MOVEGROUP_NAMES[MG_PHASE]);
  Animation::Bank::SetJostleWorld(&g_world);
}

void JOSTLE_removeWorld() {
  if (Animation::Bank::GetJostleWorld() == &g_world) Animation::Bank::SetJostleWorld(nullptr);
  for (TurnItem*& items : g_items) {
    MEM_free(items);
    items = nullptr;
  }
  g_world = JostleWorld{};
}
