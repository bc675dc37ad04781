// fuzz-deps: kivo_anim
// Sequence bank images from outside: the loader checks every count, size,
// offset, index, chain and event type, refuses a malformed image with one
// line, and whatever it accepts can be searched and walked through; so can
// the match's view of it, whose build checks the auxiliary block (a refused
// view leaves the view as it was), with the height sets, branch lists and
// dribble tables read from it.
#include "anim/animbank.h"
#include "anim/branchctrl.h"
#include "anim/dribbletables.h"
#include "anim/heightset.h"
#include "anim/matchbank.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"

namespace {

// Walks a node's members to the bottom: a cycle let through would never end.
int Depth(const Animation::Bank::Sequence* s, int level) {
  if (level > Animation::SEQBANK_MAXSEQUENCES) std::abort();
  int deepest = level;
  for (int m = 0; m < s->GetMemberCount(); ++m) {
    const int d = Depth(s->GetMember(m), level + 1);
    if (d > deepest) deepest = d;
  }
  return deepest;
}

void WalkView(const uint8_t* image, size_t size) {
  using Animation::SequenceBank;
  const int before = SequenceBank::Count();
  char error[160];
  if (!SequenceBank::Load(image, size, error, sizeof error)) {
    if (SequenceBank::Count() != before || std::strlen(error) == 0 || std::strchr(error, '\n')) std::abort();
    return;
  }
  for (int i = 0; i < SequenceBank::Count(); ++i) {
    const Animation::Bank::Sequence* s = SequenceBank::Get(i);
    if (SequenceBank::FindByName(s->name) != s) std::abort();
    for (int e = 0; e < s->GetEventCount(); ++e) (void)s->GetEvent(e)->time;
    for (int a = 0; a < s->AlternativeCount(); ++a) (void)s->Alternative(a)->GetDuration();
    for (int l = 0; l < s->LinkCount(); ++l) (void)s->LinkTarget(l)->GetDuration();
    if (s->GetNext()) (void)s->GetNext()->GetDuration();
    Depth(s, 0);
    float direction = 0, distance = 0;
    Animation::Bank::Sequence::MotionBetween(s, 0, s->GetDuration(), &direction, &distance);
    (void)Animation::FindSequenceAlternative(s, distance, direction, nullptr);
    (void)Animation::FindBranchBySector(s, Animation::SequenceMainBank(), direction, s->GetGroupCode(), 0);
    (void)Animation::PickAlternativeByPhase(s, direction);
  }
  // The dribble tables read whatever the view accepted, within their sizes.
  Animation::BuildDribbleTables(Animation::SequenceMainBank());
  const Animation::DribbleTables& tables = Animation::GetDribbleTables();
  if (tables.touchCount > Animation::DRIBBLE_TOUCHES || tables.moveCount > Animation::DRIBBLE_MOVES) std::abort();
  Animation::BuildDribbleTables(nullptr);
  for (const Animation::Bank::Sequence* s = SequenceBank::FindFirst(Animation::SEQNODE_PLAIN, 11, 0xFFFF, 0, false);
       s; s = SequenceBank::FindNext()) {
  }
  SequenceBank::Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace AB = Animation::Bank;
  fuzzsupport::AlignedCopy copy(data, size);
  WalkView(copy.block, size);
  AB::ResetBankTable();
  char error[160];
  AB::SequenceBank* bank = AB::SequenceBank::Create(copy.block, size, nullptr, error, sizeof error);
  if (!bank) {
    if (AB::BankCount() != 0 || std::strlen(error) == 0 || std::strchr(error, '\n')) std::abort();
    return 0;
  }
  // A reload of the same image is accepted again.
  if (!bank->Load(copy.block, size, nullptr, true, error, sizeof error)) std::abort();
  for (int i = 0; i < bank->Count(); ++i) {
    const AB::Sequence* s = bank->At(i);
    if (!s || bank->FindByName(s->name) != s) std::abort();
    for (int e = 0; e < s->eventCount; ++e) (void)s->events[e]->U32(4);
    for (int l = 0; l <= s->linkCount; ++l) (void)(s->GetLink(l) + s->GetLinkedValue(l));
    (void)s->GetBankEntry(0, 1);
    (void)s->GetOwnEntryData();
    (void)s->GetFollowUpTarget();
    const int n = s->CountAlternatives();
    if (n < 1 || n > bank->Count()) std::abort();
    (void)s->GetAlternative(n - 1);
    (void)s->GetAlternativeIndex();
    float distance = 0, direction = 0;
    s->OffsetToGroupHead(&distance, &direction);
    if (s->GetKind() == AB::KIND_SET || s->GetKind() == AB::KIND_VALUE_BLEND || s->GetKind() == AB::KIND_FRAME_BLEND) {
      const auto* set = static_cast<const AB::SequenceSet*>(s);
      for (int m = 0; m < set->memberCount; ++m)
        if (set->members[m] && set->members[m]->Index() >= s->Index()) std::abort();
    }
    // The blend sets answer over what the load computed.
    constexpr float kProbes[] = {-1.0f, 0.0f, 0.3f, 4.0f, 1e9f};
    if (s->GetKind() == AB::KIND_SPEED_BLEND) {
      const auto* set = static_cast<const AB::SpeedBlendSet*>(s);
      for (float v : kProbes) (void)(set->Duration(v) + set->MinSpeed() + set->MaxSpeed());
    }
    if (s->GetKind() == AB::KIND_DIRECTION_BLEND) {
      const auto* set = static_cast<const AB::DirectionBlendSet*>(s);
      if (set->speedChangeCount > AB::DirectionBlendSet::SPEED_CHANGE_STEPS) std::abort();
      for (float v : kProbes)
        (void)(set->MinSpeed(v) + set->MaxSpeed(v) + set->Duration(v, v) + set->CycleRate(v, 2.0f) +
               set->SpeedChangePhase(v, 3.0f));
    }
    int found = 0;
    for (const AB::Sequence* f = bank->FindFirst(static_cast<int>(s->GetKind()), s->group, -1, false); f;
         f = bank->FindNext())
      if (++found > bank->Count()) std::abort();
  }
  bank->Release();
  return 0;
}
