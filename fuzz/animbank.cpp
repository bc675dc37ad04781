// fuzz-deps: kivo_anim
// Sequence bank images from outside: the loader checks every count, size,
// offset, index, chain and event type, refuses a malformed image with one
// line, and whatever it accepts can be searched and walked through.
#include "anim/animbank.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace AB = Animation::Bank;
  fuzzsupport::AlignedCopy copy(data, size);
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
    int found = 0;
    for (const AB::Sequence* f = bank->FindFirst(static_cast<int>(s->GetKind()), s->group, -1, false); f;
         f = bank->FindNext())
      if (++found > bank->Count()) std::abort();
  }
  bank->Release();
  return 0;
}
