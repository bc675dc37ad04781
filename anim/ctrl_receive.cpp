#include "anim/ctrl_receive.h"

#include <cmath>
#include <initializer_list>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "platform/math.h"

namespace Animation {

namespace {

ReceiveNode g_nodes[ANIMCTRL_RECEIVE_NODES];

// A node turns on the spot (sub-node 2) beyond this much to turn.
constexpr float kTurnBeyond = 0.125f;
// Below this run speed he stands and only turns.
constexpr float kStandSpeed = 1.0f;
// A meeting run this near its point stands.
constexpr float kMeetArrived = 4.0f;
// The run is a point this far ahead along the run heading.
constexpr float kRunAhead = 320.0f;

float Cycle(const AnimController* c) {
  const float duration = c->sequence ? static_cast<float>(c->sequence->GetDuration()) : 0.0f;
  return duration > 0.0f ? duration : 1.0f;
}

float Rate(const AnimController* c) { return c->rate > 0.0f ? c->rate : 1.0f; }

// A node on a locomotion set runs its stride cycle: its clock counts the
// set's own frames (one cycle is its duration), at the pace of the set's
// cycle at the body's speed, so its touch (the set's contact event) falls on
// the same phase of every stride whatever the speed.
void PaceStride(AnimController* c, const PlayerBody* body) {
  const Bank::DirectionBlendSet* set = Bank::AsDirectionSet(c->sequence);
  if (!set) return;
  const float rate = Cycle(c) * set->CycleRate(0.0f, body->speed);
  if (rate > 0.0f) c->rate = rate;
}

// The node's measures of its sequence: its travel a tick over one cycle,
// and the foot's reach at the contact, the event's point (from where the
// body stands as the cycle starts) less the root's travel up to the
// contact, turned into the way the root faces there.
void MeasureSequence(ReceiveNode& n, const AnimController* c) {
  const Bank::Sequence* s = c->sequence;
  if (!s) return;
  float direction = 0.0f, distance = 0.0f;
  Bank::Sequence::MotionBetween(s, 0.0f, Cycle(c), &direction, &distance);
  n.travelPerTick = distance / Cycle(c);
  const SequenceEvent* e = s->FindEventType27();
  if (!e) return;
  const float at = static_cast<float>(e->time);
  Bank::Sequence::MotionBetween(s, 0.0f, at, &direction, &distance);
  const float px = static_cast<float>(e->distance) * MATH_sinrev(e->angle) - distance * MATH_sinrev(direction);
  const float pz = static_cast<float>(e->distance) * MATH_cosrev(e->angle) - distance * MATH_cosrev(direction);
  n.reach = MATH_sqrt(px * px + pz * pz);
  n.reachAngle = n.reach > 0.0f ? WrapTurn(MATH_atan2rev(px, pz) - Bank::Sequence::TurnBetween(s, 0.0f, at, false))
                                : 0.0f;
}

// The heading the node runs or turns to: the run's, or the one the owner
// asks the body to face.
float WantedHeading(const ReceiveNode& n) {
  return n.keepTargetHeading ? WrapTurn(n.body->facingRequest) : n.runHeading;
}

// The feet after `ticks` of the run: the distance run along the wanted
// heading, plus the foot's reach at the contact.
void FeetAfter(const ReceiveNode& n, float ticks, float* out) {
  const float run = n.runSpeed >= kStandSpeed ? n.runSpeed * ticks : 0.0f;
  const float heading = WantedHeading(n);
  PointAtDistance(n.body->GetPosition(), run, heading, out);
  PointAtDistance(out, n.reach, WrapTurn(heading + n.reachAngle), out);
  out[1] = 0.0f;
}

// The sequence's root motion over the clock's last step (across the
// cycle's end when the step passes it), scaled from the sequence's own pace
// to the body's and turned to the way the body faces.
void MoveByRoot(const ReceiveNode& n, const AnimController* c) {
  if (!(n.travelPerTick > 0.0f) || !c->sequence) return;
  PlayerBody* body = n.body;
  const float scale = body->speed / n.travelPerTick;
  if (!(scale > 0.0f)) return;
  const float cycle = Cycle(c);
  float from = c->previousTime < 0.0f ? 0.0f : c->previousTime;
  const float to = c->time;
  while (from < to) {
    const float wrap = std::floor(from / cycle) * cycle;
    const float t0 = from - wrap;
    const float t1 = std::fmin(to - wrap, cycle);
    if (!(t1 > t0)) break;
    float direction = 0.0f, distance = 0.0f;
    Bank::Sequence::MotionBetween(c->sequence, t0, t1, &direction, &distance);
    // The direction from the sequence's start heading, taken to the facing
    // at t0: the body's heading stands for that.
    const float way =
        body->GetHeading() + direction - Bank::Sequence::TurnBetween(c->sequence, 0.0f, t0, false);
    body->Carry(MATH_sinrev(way) * distance * scale, MATH_cosrev(way) * distance * scale);
    from = wrap + t1;
  }
}

}  // namespace

AnimController* ReceiveController(AnimController* block, PlayerBody* body, const Bank::Sequence* sequence,
                                  const ReceiveCallbacks& callbacks) {
  if (!block || !body) {
    AbandonBlock(block);
    return nullptr;
  }
  ReceiveNode* free = nullptr;
  for (ReceiveNode& n : g_nodes) {
    if (n.controller == block) n = ReceiveNode{};  // the block's earlier life
    if (!free && (!n.controller || n.controller->type != ANIMCTRL_RECEIVE)) free = &n;
  }
  if (!free) {
    AbandonBlock(block);
    return nullptr;
  }
  SequenceNodeController(block, sequence, 1.0f, 0.0f, 0);
  SetControllerType(block, ANIMCTRL_RECEIVE);
  const SequenceEvent* contact = sequence ? sequence->FindEventType27() : nullptr;
  block->contactFrame = contact ? static_cast<float>(contact->time) : -1.0f;
  *free = ReceiveNode{};
  free->controller = block;
  free->body = body;
  free->callbacks = callbacks;
  free->runHeading = body->GetHeading();
  MeasureSequence(*free, block);
  PaceStride(block, body);
  return block;
}

ReceiveNode* ReceiveNodeOf(const AnimController* c) {
  if (!c || c->type != ANIMCTRL_RECEIVE) return nullptr;
  for (ReceiveNode& n : g_nodes)
    if (n.controller == c) return &n;
  return nullptr;
}

int ReceiveNodeTicksToTouch(const AnimController* c, float* position) {
  const ReceiveNode* n = ReceiveNodeOf(c);
  if (n && n->meet) {
    if (position)
      for (int i = 0; i < 3; ++i) position[i] = n->meetPoint[i];
    return n->meetTicks;
  }
  if (!n || c->contactFrame < 0.0f) return -1;
  float ahead = c->contactFrame - c->time;
  while (ahead <= 0.0f) ahead += Cycle(c);
  const int ticks = static_cast<int>(std::ceil(ahead / Rate(c)));
  if (position) FeetAfter(*n, static_cast<float>(ticks), position);
  return ticks;
}

int ReceiveNodeFallbackTouch(const AnimController* c, float* position) {
  const ReceiveNode* n = ReceiveNodeOf(c);
  if (!n) return 0;
  float left = Cycle(c) - c->time;
  if (left < 0.0f) left = 0.0f;
  if (position) {
    for (int i = 0; i < 3; ++i) position[i] = n->body->GetPosition()[i];
    position[1] = 0.0f;
  }
  return static_cast<int>(std::ceil(left / Rate(c)));
}

bool ReceiveNodeIsReady(const AnimController* c) { return ReceiveNodeOf(c) && c->time >= 1.0f; }

AnimationController* ReceiveNodeFollowUp(const AnimController* c) {
  const ReceiveNode* n = ReceiveNodeOf(c);
  const Bank::Sequence* next = n && c->sequence ? c->sequence->GetNext() : nullptr;
  if (!next) return nullptr;
  // A locomotion set strides on from the body's pace; a clip sequence
  // plays once from its first frame.
  if (next->GetKind() == Bank::KIND_DIRECTION_BLEND)
    return Bank::PlaySequenceController::Make(static_cast<const Bank::DirectionBlendSet*>(next), 0.0f,
                                              n->body->speed, 0.0f);
  return ClipNode(next, 1.0f);
}

void ReceiveNodeMeet(AnimController* c, const float* point, int ticks) {
  ReceiveNode* n = ReceiveNodeOf(c);
  if (!n) return;
  n->meet = true;
  for (int i = 0; i < 3; ++i) n->meetPoint[i] = n->standPoint[i] = point[i];
  n->meetPoint[1] = n->standPoint[1] = 0.0f;
  const float dx = point[0] - n->body->GetPosition()[0], dz = point[2] - n->body->GetPosition()[2];
  const float reach = n->reach;
  if (dx * dx + dz * dz > reach * reach)
    PointAtDistance(n->meetPoint, -reach, WrapTurn(MATH_atan2rev(dx, dz)), n->standPoint);
  else
    for (int i : {0, 2}) n->standPoint[i] = n->body->GetPosition()[i];
  n->meetTicks = ticks > 0 ? ticks : 0;
}

bool ReceiveNodeDrive(PlayerBody* body, AnimController* c) {
  ReceiveNode* n = ReceiveNodeOf(c);
  if (!n || n->body != body) return false;
  PaceStride(c, body);
  const bool carried = n->travelPerTick > 0.0f && c->sequence;
  bool stand = n->runSpeed < kStandSpeed;
  if (n->meet) {
    // The run that stands him on the point as the ticks run out, however
    // slow it is.
    const float dx = n->standPoint[0] - body->GetPosition()[0],
                dz = n->standPoint[2] - body->GetPosition()[2];
    const float distance = std::sqrt(dx * dx + dz * dz);
    const float ticks = n->meetTicks > 1 ? static_cast<float>(n->meetTicks) : 1.0f;
    stand = distance <= kMeetArrived;
    if (!stand) n->runHeading = WrapTurn(MATH_atan2rev(dx, dz));
    // Standing for the meeting, he faces the point: the touch is his
    // foot's reach ahead of him there. (The animated body stands still on
    // its point; left to the owner's run heading it may turn its back on
    // the ball, and the touch finds nothing.)
    if (stand) {
      const float px = n->meetPoint[0] - body->GetPosition()[0], pz = n->meetPoint[2] - body->GetPosition()[2];
      if (px * px + pz * pz > 0.0f) n->runHeading = WrapTurn(MATH_atan2rev(px, pz));
    }
    n->runSpeed = stand ? 0.0f : distance / ticks;
    if (n->runSpeed > body->topSpeed) n->runSpeed = body->topSpeed;
  }
  const float wanted = WantedHeading(*n);
  const float turn = WrapTurn(wanted - body->GetHeading());
  const int sub = std::fabs(turn) > kTurnBeyond ? RECEIVE_SUBNODE_TURN : RECEIVE_SUBNODE_RUN;
  if (sub == RECEIVE_SUBNODE_TURN && n->subNode != RECEIVE_SUBNODE_TURN && n->callbacks.onTurn) {
    const float rate = body->speed > BODY_TURN_SPEED ? BODY_TURN_FAST : BODY_TURN_SLOW;
    n->callbacks.onTurn(nullptr, n->callbacks.owner, static_cast<int>(std::ceil(std::fabs(turn) / rate)));
  }
  n->subNode = sub;
  if (stand) {
    body->StopMovement();
    body->SetFacingRequest(wanted);
    return carried;
  }
  float ahead[3];
  PointAtDistance(body->GetPosition(), kRunAhead, wanted, ahead);
  ahead[1] = 0.0f;
  body->requestedSpeed = n->runSpeed;
  body->SetTargetPosition(ahead, 0);
  return carried;
}

void ReceiveNodeAfterStep(PlayerBody* body, AnimController* c) {
  ReceiveNode* n = ReceiveNodeOf(c);
  if (!n || n->body != body) return;
  MoveByRoot(*n, c);
  if (n->meet) {
    if (--n->meetTicks > 0) return;
    // The meeting is the touch; the stride cycle starts from it.
    n->meet = false;
    c->time = c->contactFrame >= 0.0f ? c->contactFrame : 0.0f;
    c->previousTime = c->time;
    if (n->callbacks.onContact) {
      float target[3];
      const float cycle = Cycle(c) / Rate(c);
      FeetAfter(*n, cycle, target);
      n->callbacks.onContact(nullptr, n->callbacks.owner, target, WantedHeading(*n), static_cast<int>(cycle),
                             c);
    }
    return;
  }
  if (c->contactFrame >= 0.0f && ControllerPassed(c, c->contactFrame) && n->callbacks.onContact) {
    const float cycle = Cycle(c) / Rate(c);
    float target[3];
    FeetAfter(*n, cycle, target);
    // The callback may replace the node on the body; it is read no more.
    n->callbacks.onContact(nullptr, n->callbacks.owner, target, WantedHeading(*n), static_cast<int>(cycle),
                           c);
    if (ReceiveNodeOf(c) != n) return;
  }
  // The cycle loops while the node plays.
  const float cycle = Cycle(c);
  if (c->time >= cycle) {
    c->time -= cycle;
    c->previousTime -= cycle;
  }
  // A stride cycle is the body's running phase: what follows strides on
  // from it.
  if (Bank::AsDirectionSet(c->sequence)) body->phase = WrapPhase(c->time / cycle);
}

void ReceiveNodeReset() {
  for (ReceiveNode& n : g_nodes) n = ReceiveNode{};
}

}  // namespace Animation
