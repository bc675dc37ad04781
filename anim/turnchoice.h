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

// The item of one move: the entry speed, start turn and phase of its own
// sequence request; the speed and turn offset of the request that follows
// it (0 without one); its turn and root motion over its duration. The
// sequence is kept only when it is a clip.
void FillTurnItem(TurnItem& item, const Bank::Sequence* s);

// The turn moves of the bank: plain sequences of kind 1 flagged 0x100000.
constexpr int TURN_KIND = 1;
constexpr uint32_t TURN_MOVE_FLAG = 0x100000;

// Builds the turn data set from the main bank (the animation system's
// start): every turn move that heads its alternatives group, or that does
// not end in its head's phase (the others are reached from their head by
// the phase choice), in bank order and then by entry speed, ascending (equal
// speeds keep bank order). Of each move: the entry speed, start turn and
// phase of its own sequence request; the speed and turn offset of the
// sequence request that follows it (0 without one); its turn and root motion
// over its duration. One heap block ("AI::SequenceDataSet"); an empty set
// without turn moves or memory. Returns the count.
int BuildTurnDataSet();
// Frees the set (the animation system's shutdown).
void ClearTurnDataSet();
// The set built at start (empty before it and after shutdown).
const TurnDataSet& GetTurnDataSet();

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

// Whether two sequences end in the same phase; null counts only a sequence
// as matching itself.
using EndPhaseMatch = bool (*)(const Bank::Sequence* a, const Bank::Sequence* b);
// The bank's own end-phase test (the match's SEQUENCE_matchesEndPhase): the
// same sequence, or two whose turns over their durations, bank travel
// directions and own travel directions each differ by less than 1/72 turn.
bool EndsInSamePhase(const Bank::Sequence* a, const Bank::Sequence* b);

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
// The same over the bank's end-phase test.
inline const Bank::Sequence* ChooseAlternativeByPhase(const Bank::Sequence* s, float phase) {
  return ChooseAlternativeByPhase(s, phase, EndsInSamePhase);
}
// The alternative of a move that a body at the stride phase plays (the
// player body's choice of a turn alternative): the one whose start phase is
// nearest the body's, among those ending as the move does.
inline const Bank::Sequence* ChooseTurnAlternative(const Bank::Sequence* s, float bodyPhase) {
  return ChooseAlternativeByPhase(s, bodyPhase);
}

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
