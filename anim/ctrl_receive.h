// The reception node (controller type 4): the animation a player runs while
// he meets the ball and plays it on at his feet. It plays a looping
// reception sequence whose contact event (27) is the touch of each stride
// cycle. On a locomotion set (a direction blend set: the run and shield
// move groups) the cycle is the set's stride at the body's pace: the clock
// counts the set's own frames at its cycle rate, the touch falls at the
// phase of its contact event, and the stride's phase is the body's running
// phase. The owner sets the run heading and speed every tick: the body
// turns and gathers pace toward them as it runs under a stand-in record
// (anim/body.h's SplitAdvance), and its sequence's root motion carries it,
// the stride's travel over each clock step scaled to the body's pace (a
// sequence that does not travel leaves the body to that run's own steps).
//
// Its sub-node is a turn (type 2) while the body must turn more than an
// eighth of a turn to the run heading, else a run (type 3); the turn
// callback hears of each turn as it starts, with the ticks it takes at the
// body's turning rate. At every pass of the contact frame the contact
// callback gets the point the ball is to be pushed to (the feet at the
// next contact: the run speed times one cycle ahead along the run, plus the
// foot's reach at the contact), that heading and the ticks of one cycle.
// The contact event gives the foot from where the body stands as the cycle
// starts; the reach is that point less the root's travel up to the
// contact, seen from the way the root faces there.
//
// A node keeps its own record beside the controller block (a fixed table of
// ANIMCTRL_RECEIVE_NODES, one per playing node); the record lives while the
// block plays as type 4. Main thread only; nothing allocates.
#pragma once

#include "anim/seqfwd.h"
#include "anim/bodyfwd.h"

namespace Animation {
struct AnimController;
class AnimationController;
}  // namespace Animation

namespace Animation {

constexpr int RECEIVE_SUBNODE_TURN = 2;
constexpr int RECEIVE_SUBNODE_RUN = 3;
constexpr int ANIMCTRL_RECEIVE_NODES = 32;

// The owner's side: both callbacks take a first argument that is always
// null (the node passes no controller state there) and the owner's context.
struct ReceiveCallbacks {
  void (*onContact)(void* unused, void* owner, const float* target, float heading, int ticks,
                    AnimController* node) = nullptr;
  void (*onTurn)(void* unused, void* owner, int ticks) = nullptr;
  void* owner = nullptr;
};

struct ReceiveNode {
  AnimController* controller = nullptr;  // null: the record is free
  PlayerBody* body = nullptr;
  ReceiveCallbacks callbacks;
  float runHeading = 0.0f;  // turns
  float runSpeed = 0.0f;    // units a tick; below 1 he stands and turns
  bool sprint = false;
  int grades[2] = {0, 0};          // animation grades (0-3) of control and agility
  bool keepTargetHeading = false;  // turn to the body's facing request, not the run
  int subNode = RECEIVE_SUBNODE_RUN;
  bool jostled = false;
  void* duellist = nullptr;
  // A planned meeting with a ball on its way: the node runs to the point
  // (run heading and speed are its own then) and touches when the ticks
  // run out.
  bool meet = false;
  float meetPoint[3] = {0, 0, 0};   // where the ball is met
  float standPoint[3] = {0, 0, 0};  // where the body stands for it
  int meetTicks = 0;
  // From the sequence as the node starts: its travel a tick over one cycle
  // (0: it does not travel), and the foot's reach at the contact (distance
  // and angle from the root's facing there).
  float travelPerTick = 0.0f;
  float reach = 0.0f;
  float reachAngle = 0.0f;
};

// Starts a reception node in a pool block on the body (null block: null).
// The sequence's contact event is the touch of each cycle; without one the
// node never touches.
AnimController* ReceiveController(AnimController* block, PlayerBody* body, const Bank::Sequence* sequence,
                                  const ReceiveCallbacks& callbacks);
// The node's record while the controller plays as a reception node, else
// null.
ReceiveNode* ReceiveNodeOf(const AnimController* c);
// Ticks to the node's next touch and where the ball will be met (the feet
// then, or the planned meeting point); -1 when the node has no contact
// event and no meeting.
int ReceiveNodeTicksToTouch(const AnimController* c, float* position);
// What the node can promise without a touch: the end of its cycle where the
// body stands now.
int ReceiveNodeFallbackTouch(const AnimController* c, float* position);
// The node has played at least one tick.
bool ReceiveNodeIsReady(const AnimController* c);
// The controller that follows the node when it is left: its sequence's
// follow-up, a direction blend set played on at the body's speed on the
// play-sequence controller of anim/locomotion.h, or a clip sequence on the
// bank's sequence node; null without one, for any other kind, or with the
// pool exhausted.
AnimationController* ReceiveNodeFollowUp(const AnimController* c);

// Plans a meeting: the body runs to stand the contact's reach short of the
// point (on the line it comes from) as the ticks run out, and the node
// touches then (its stride cycle starts again from that touch).
void ReceiveNodeMeet(AnimController* c, const float* point, int ticks);

// SplitAdvance's two calls for a body whose controller is a reception
// node: before the body's step (the run the owner asked for; true when the
// node's root motion carries the body, so its run under the record only
// turns it and sets its pace), and after the clock moved (the root motion
// over the step, the loop and the touch).
bool ReceiveNodeDrive(PlayerBody* body, AnimController* c);
void ReceiveNodeAfterStep(PlayerBody* body, AnimController* c);
// Frees every record (with the controller pool's reset).
void ReceiveNodeReset();

}  // namespace Animation
