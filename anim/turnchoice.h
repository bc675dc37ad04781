// Turn choice: when a player must change direction sharply, one turning
// move (a plant-and-turn, a run-out) looks better than steering the
// locomotion around. The choice takes the move of the turn data set that
// best fits the body's speed, the facing change and the wanted exit, picks
// among its alternatives the one whose start phase matches the stride, and
// plays it on a turn node: a sequence node that corrects its heading on the
// way so that the move ends exactly at the wanted facing.
//
// The body's figures come in as a TurnChoiceBody so that the choice does not
// depend on the player body itself.
#pragma once

#include <cstdint>

#include "anim/nodectrl.h"

namespace Animation {

// One move of the turn data set.
struct TurnItem {
  const Bank::ClipSequence* sequence = nullptr;
  float speed = 0.0f;             // entry speed
  float turn = 0.0f;              // between travel and facing at the start
  float third = 0.0f;
  float followSpeed = 0.0f;       // speed of what follows
  float endHeading = 0.0f;        // the move's own change of facing
  float followTurnOffset = 0.0f;  // travel against facing of what follows
  float endDistance = 0.0f;       // stored, not compared
  float endDirection = 0.0f;
};

// Sorted by entry speed, ascending.
struct TurnDataSet {
  const TurnItem* items = nullptr;
  int count = 0;
};

struct TurnLimits {
  float turn, exitTurn, endHeading, speed, exitSpeed, trigger;
};
// The player body's own steering.
inline constexpr TurnLimits kBodyTurnLimits = {0.0625f, 0.0625f, 0.0625f, 2.0f, 4.0f, 0.11111111f};
// The jostle controller's.
inline constexpr TurnLimits kJostleTurnLimits = {0.0625f, 0.125f, 0.0625f, 2.0f, 4.0f, 0.125f};

// What the choice reads of the body.
struct TurnChoiceBody {
  float heading = 0.0f;       // facing
  float headingError = 0.0f;  // travel heading less facing, wrapped
  float speed = 0.0f;         // of the current controller
  float phase = 0.0f;         // stride phase
  bool flaggedTurnsAllowed = true;  // lets moves flagged 0x400 be taken
};

// Sequence flag of moves that need the body's permission.
constexpr uint32_t TURN_FLAGGED = 0x400;

// Whether two sequences end in the same phase (the match's sequence data
// sets provide it); null counts only a sequence as matching itself.
using EndPhaseMatch = bool (*)(const Bank::Sequence* a, const Bank::Sequence* b);

// The index of the best item, or -1: when neither the facing change nor the
// travel-facing change passes the trigger, or nothing is within the limits.
int ChooseTurnItem(const TurnDataSet& set, const TurnChoiceBody& body, float wantedFacing, float wantedTravel,
                   float wantedSpeed, const TurnLimits& limits);

// The phase of a sequence's own follow-up request (a sequence request's
// phase), 0 without one.
float StartPhaseOf(const Bank::Sequence* s);
// Among the sequence and its alternatives that end in its phase, the one
// whose start phase is nearest the given phase modulo half a cycle; the
// sequence itself wins ties, then the earlier alternative.
const Bank::Sequence* ChooseAlternativeByPhase(const Bank::Sequence* s, float phase, EndPhaseMatch match);

class TurnNodeController final : public Bank::SequenceNodeController {
 public:
  // In the pool block (type 2 recorded), or null for a null block or
  // sequence (the block is given back then).
  static TurnNodeController* Create(void* block, const Bank::ClipSequence* sequence, const TurnItem& item,
                                    float wantedFacing);

  // The base start, then the heading step that brings the move's end to the
  // wanted facing: the correction spread over the time remaining (0 when no
  // time is left).
  void Start(const float* at, float startHeading) override;
  // The base update, then the heading corrected by the step for each frame.
  void Update(float frames) override;

  // Blend frames and curve to play the node with: the first and second
  // parameters of its sequence's own follow-up record (0 without one).
  static float GetBlendFrames(const TurnNodeController& node);
  static int32_t GetBlendCurve(const TurnNodeController& node);
  using Bank::SequenceNodeController::GetBlendCurve;

  const TurnItem& Item() const { return item_; }
  float WantedFacing() const { return wantedFacing_; }
  float HeadingStep() const { return headingStep_; }

 private:
  TurnNodeController(const Bank::ClipSequence* sequence, const TurnItem& item, float wantedFacing);

  const Bank::ClipSequence* chosen_;
  TurnItem item_;
  float wantedFacing_;
  float headingStep_ = 0.0f;
};

// The whole choice: the best item, its alternative by the body's phase, on
// a new turn node with one reference; null when nothing fits or the pool is
// exhausted.
TurnNodeController* ChooseTurnOrRun(const TurnDataSet& set, const TurnChoiceBody& body, float wantedFacing,
                                    float wantedTravel, float wantedSpeed, const TurnLimits& limits,
                                    EndPhaseMatch match);

}  // namespace Animation
