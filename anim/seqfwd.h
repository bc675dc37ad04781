// The bank entries the match holds and the events it reads, named without
// their definitions (anim/animbank.h, anim/matchbank.h): headers that only
// pass them by pointer include this.
#pragma once

namespace Animation {
struct SequenceEvent;
namespace Bank {
class Sequence;
class SequenceBank;
struct FollowUpRecord;
}  // namespace Bank
}  // namespace Animation
