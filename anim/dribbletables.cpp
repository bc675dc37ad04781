/*
 * Collects dribble touches and moves from the main sequence bank into fixed tables and answers
 * look-ups against them. The build clears the tables, measures touches, binds the named ones, then
 * gathers and sorts the moves; the finders' binary search relies on that sort. A move query packs
 * flags, speed and direction into a key, finds the run of moves sharing it and lets the phase
 * choose among one move's alternatives. Tables and services are state shared by the whole file, so
 * the services must be installed before the build for contacts to be filled in.
 */
#include "anim/dribbletables.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/animbank.h"
#include "anim/heightset.h"
#include "anim/matchbank.h"
#include "platform/print.h"

namespace Animation {

namespace {

constexpr float kMaxTouchSpeed = 8.0f;
constexpr float kTie = 0.001f;
constexpr float kDrawScale = 1.5259022e-05f;  // 1 / 65535
constexpr uint32_t kTouchMask = 1;
// Bits 1 to 3 (2 + 4 + 8); bit 0 marks the touches, so the two build passes search for different
// flags.
constexpr uint32_t kMoveMask = 14;
constexpr uint32_t kFlagBit13 = 1u << 13, kFlagBit14 = 1u << 14, kFlagBit15 = 1u << 15, kFlagBit16 = 1u << 16;

// Rows are indexed by NamedTouch, so their order must follow that enum.
constexpr NamedTouchNames kNamedTouches[NAMED_TOUCHES] = {
    {"D_JOG_7_9_TRANSITION", nullptr},
    {"9SP_DRIBBLE_TURN_45L", nullptr},
    {"9SP_DRIBBLE_TURN_45R", nullptr},
    {"9SP_DRIBBLE_TURN_45L_FAR", nullptr},
    {"9SP_DRIBBLE_TURN_45R_FAR", nullptr},
    {"9SP_DRIBBLE_TURN_45L_STRETCH", nullptr},
    {"9SP_DRIBBLE_TURN_45R_STRETCH", nullptr},
    {"9SP_DRIBBLE_TURN_180_GOOD", nullptr},
    {"9SP_DRIBBLE_TURN_180_BAD", nullptr},
    {"7SP_FOOT_TRAP_RLEG_BI_CHASE", "7SP_FOOT_TRAP_LLEG_BI_CHASE"},
    {"7SP_CLOSE_TRAP_BI_CHASE", nullptr},
    {"3SP_FOOT_TRAP_RLEG_BI_CHASE", "3SP_FOOT_TRAP_LLEG_BI_CHASE"},
    {"3SP_CLOSE_TRAP_RLEG_BI_CHASE", "3SP_CLOSE_TRAP_LLEG_BI_CHASE"},
};

// Indexed by NamedDribbleSet, in the enum's order.
constexpr const char* kNamedSets[NAMED_DRIBBLE_SETS] = {
    "DRIBBLE_MOVEGROUP_05", "DRIBBLE_JOSTLE_MG_05", "PRESHOT_ANTICIPATION_L_05", "PRESHOT_ANTICIPATION_R_05",
    "PLAYER_WALK_MG",
};

ContactServices g_services{};
DribbleTables g_tables{};

// The own follow-up request when it is a sequence request, else null.
const Bank::SequenceRequest* OwnRequest(const Bank::Sequence* s) {
  const SequenceRequestBase* r = s ? s->GetOwnEntryData() : nullptr;
  return r && r->GetType() == SEQREQUEST_SEQUENCE ? static_cast<const Bank::SequenceRequest*>(r) : nullptr;
}

// The speed of the default follow-up's request (0 unless it is a sequence
// request: a node request carries no speed).
float FollowUpSpeed(const Bank::Sequence* s) {
  // Unlike OwnRequest this dereferences the sequence unchecked, so callers must have ruled out
  // null.
  const SequenceRequestBase* r = s->GetFollowUpRequest();
  return r && r->GetType() == SEQREQUEST_SEQUENCE ? static_cast<const Bank::SequenceRequest*>(r)->Speed() : 0.0f;
}

// Without a phase event the turn is left as it was; BindNamedTouch relies on this to keep its 0.
bool PhaseTurn(const Bank::Sequence* s, float* turn) {
  const Bank::EventRecord* e = nullptr;
  if (!s->GetPhaseEvent(&e)) return false;
  *turn = e->F32(4);
  return true;
}

bool Bit(const Bank::Sequence* s, uint32_t bit) { return (s->flags & bit) != 0; }

uint32_t Draw() { return g_services.draw ? g_services.draw() : 0; }

// Index of the first move of the key (moveCount when none).
int FirstMoveOf(uint32_t key) {
  // Lower bound: for an absent key this gives the place where it would go, so callers must still
  // compare the key found. With keys 5, 9, 9, 12 a search for 9 gives index 1, and a search for 10
  // gives index 3, which holds 12.
  int lo = 0, hi = g_tables.moveCount;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (g_tables.moves[mid].key[0] < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The tables only hold sequences of the main bank, so a query naming another bank gets nothing
// instead of a sequence foreign to it.
bool Usable(const Bank::SequenceBank* bank) { return bank && bank == SequenceMainBank(); }

// The own request of a touch the table can take (a phase event, a sequence
// request asking at most 8), else null.
const Bank::SequenceRequest* TouchRequest(const Bank::Sequence* s, float* turn) {
  // The turn may already be written when the speed test fails, so it means something only with a
  // non-null result.
  const Bank::SequenceRequest* own = OwnRequest(s);
  return own && PhaseTurn(s, turn) && own->Speed() <= kMaxTouchSpeed ? own : nullptr;
}

}  // namespace

// Neither this nor the set name look-up checks its index; it must lie within the enum's range.
const NamedTouchNames& NamedTouchName(int touch) { return kNamedTouches[touch]; }
const char* NamedDribbleSetName(int set) { return kNamedSets[set]; }

void SetContactServices(const ContactServices* services) { g_services = services ? *services : ContactServices{}; }

// Refers to the live tables: a rebuild overwrites the records in place, under any pointer still
// held to them.
const DribbleTables& GetDribbleTables() { return g_tables; }

bool MeasureTouch(const Bank::Sequence* sequence, DribbleContact* record) {
  float turn = 0.0f;
  const Bank::SequenceRequest* own = sequence ? TouchRequest(sequence, &turn) : nullptr;
  if (!own) return false;
  record->speed = own->Speed();
  record->turn = turn;
  record->followUpSpeed = FollowUpSpeed(sequence);
  record->sequence = sequence;
  if (g_services.measure) g_services.measure(sequence, &record->contact, nullptr);
  // Set after the measuring call, so that it overrides whatever direction that call stored.
  record->contact.travelDirection = 0.0f;
  return true;
}

void BindNamedTouch(const char* name, DribbleContact* record, const char* twin) {
  // Binding comes first because the speed, kind and sequence below are read from the contact it
  // fills.
  if (g_services.bind) g_services.bind(name, &record->contact, twin);
  record->turn = 0.0f;
  record->speed = record->contact.travelSpeed;
  record->followUpSpeed = 0.0f;
  record->sequence = nullptr;
  const Bank::Sequence* measured = record->contact.sequence;
  if (!measured) return;
  if (record->contact.kind == CONTACT_VARIANT_GROUP) {
    record->sequence = FindSequenceAlternative(measured, 0.0f, 0.0f, nullptr);
  } else if (record->contact.kind == CONTACT_SINGLE) {
    record->sequence = measured;
    PhaseTurn(measured, &record->turn);
    record->followUpSpeed = FollowUpSpeed(measured);
  }
}

void MoveKey(uint32_t flags, float speed, float direction, uint32_t out[2]) {
  // The mask drops bits 13 to 16, so moves differing only in mirror or side share a key and
  // FindMoveSided can choose between them. The other 13 bits must match the query exactly. Flags
  // 2, speed class 1 and octant 3 give 64 + 8 + 3 = 75.
  out[0] = (flags & 0x1FFF) << 5 | static_cast<uint32_t>(SpeedClass(speed)) << 3 |
           static_cast<uint32_t>(PhaseToOctant(direction));
  out[1] = 0;
}

// The match holds one bank: the name is looked up in the main bank,
// whichever bank is named.
bool SequenceBank::FindByNameChecked(const Bank::SequenceBank*, const Bank::Sequence** out, const char* name) {
  const Bank::Sequence* s = FindByName(name);
  if (out) *out = s;
  return s != nullptr;
}

// With bits 14 and 15 set, x = 0.5 suits, while x = -0.5 fails both pairs and then the last test,
// because bit 15 is set. At x = 0 only that last test counts.
bool SuitsSide(const Bank::Sequence* s, float x) {
  const bool b13 = Bit(s, kFlagBit13), b14 = Bit(s, kFlagBit14), b15 = Bit(s, kFlagBit15), b16 = Bit(s, kFlagBit16);
  if (x > 0.0f && ((b14 && b15) || (b13 && b16))) return true;
  if (x < 0.0f && ((b14 && b16) || (b13 && b15))) return true;
  return !b15 && !b16;
}

const Bank::Sequence* PickAlternativeByPhase(const Bank::Sequence* sequence, float phase) {
  if (!sequence) return nullptr;
  const Bank::Sequence* chosen = nullptr;
  float best = 0.0f;
  int ties = 0;
  const int count = sequence->CountAlternatives();
  for (int i = 0; i < count; ++i) {
    const Bank::Sequence* a = sequence->GetAlternative(i);
    const Bank::SequenceRequest* own = OwnRequest(a);
    // Alternatives without a sequence request have no phase to compare; if all are like that the
    // result is null.
    if (!own) continue;
    const float d = std::fabs(HalfTurnDifference(own->Phase(), phase));
    // Only a gain of more than the tie width counts as better, and it starts a new tie count.
    if (!chosen || d < best - kTie) {
      chosen = a;
      best = d;
      ties = 1;
    } else if (std::fabs(d - best) <= kTie) {
      ++ties;
      if (static_cast<float>(Draw() & 0xFFFF) * kDrawScale > 1.0f / static_cast<float>(ties)) {
        chosen = a;
        best = d;
      }
    }
  }
  return chosen;
}

const Bank::Sequence* FindMove(uint32_t flags, float speed, float direction, float phase,
                               const Bank::SequenceBank* bank) {
  if (!Usable(bank)) return nullptr;
  uint32_t key[2];
  MoveKey(flags, speed, direction, key);
  const int i = FirstMoveOf(key[0]);
  // Guards against the insertion point of an absent key, which may be past the end or hold a
  // larger key.
  if (i >= g_tables.moveCount || g_tables.moves[i].key[0] != key[0]) return nullptr;
  return PickAlternativeByPhase(g_tables.moves[i].sequence, phase);
}

const Bank::Sequence* FindMoveSided(uint32_t flags, float speed, float direction, uint8_t mirror, float side,
                                    const Bank::SequenceBank* bank) {
  if (!Usable(bank)) return nullptr;
  uint32_t key[2];
  MoveKey(flags, speed, direction, key);
  const bool wantBit13 = mirror != 0;
  const Bank::Sequence* candidate = nullptr;
  // Walks the run of equal keys. Matching bit 13 outranks suiting the side: a side match replaces
  // only a candidate with the wrong bit 13, while a bit 13 match replaces any candidate that has
  // not ended the search. With mirror 0 and side 1, a first move with bits 13 and 15 is taken
  // provisionally, a second with bits 14 and 15 replaces it, and the third pass stops there.
  for (int i = FirstMoveOf(key[0]); i < g_tables.moveCount && g_tables.moves[i].key[0] == key[0]; ++i) {
    const Bank::Sequence* s = g_tables.moves[i].sequence;
    const bool candidateMirrors = candidate && Bit(candidate, kFlagBit13) == wantBit13;
    if (candidateMirrors && SuitsSide(candidate, side)) break;
    if (!candidate || Bit(s, kFlagBit13) == wantBit13 || (SuitsSide(s, side) && !candidateMirrors)) candidate = s;
  }
  return candidate ? PickAlternativeByPhase(candidate, 0.0f) : nullptr;
}

void BuildDribbleTables(const Bank::SequenceBank* bank) {
  // Cleared before the bank is checked, so a refused bank leaves no sequences from an earlier
  // build behind.
  g_tables = DribbleTables{};
  if (!Usable(bank)) return;

  int left = 0;
  // FindNext takes no arguments and carries on the search begun here, so the loop body should not
  // begin another one.
  for (const Bank::Sequence* s =
           SequenceBank::FindFirst(SEQNODE_PLAIN, DRIBBLE_KIND, DRIBBLE_GROUP, static_cast<int32_t>(kTouchMask), false);
       s; s = SequenceBank::FindNext()) {
    if (!s->IsGroupHead()) continue;
    if (g_tables.touchCount == DRIBBLE_TOUCHES) {
      float turn = 0.0f;
      // Counts only touches the table would have taken, so the alert leaves out unsuitable
      // sequences.
      left += TouchRequest(s, &turn) != nullptr;
      continue;
    }
    // Measures straight into the next free slot; on failure the slot is untouched and the count
    // stays, so the next touch reuses it.
    if (MeasureTouch(s, &g_tables.touches[g_tables.touchCount])) ++g_tables.touchCount;
  }
  if (left) PRINT_alert("BuildDribbleTables - %d dribble touches past the table's %d left out\n", left, DRIBBLE_TOUCHES);

  for (int i = 0; i < NAMED_TOUCHES; ++i)
    BindNamedTouch(kNamedTouches[i].name, &g_tables.named[i], kNamedTouches[i].twin);

  left = 0;
  for (const Bank::Sequence* s =
           SequenceBank::FindFirst(SEQNODE_PLAIN, DRIBBLE_KIND, DRIBBLE_GROUP, static_cast<int32_t>(kMoveMask), false);
       s; s = SequenceBank::FindNext()) {
    float direction = 0.0f;
    const Bank::SequenceRequest* own = OwnRequest(s);
    // Only group heads are stored, since the other alternatives are reached through the head when
    // a query picks by phase.
    if (!s->IsGroupHead() || !own || !PhaseTurn(s, &direction)) continue;
    if (g_tables.moveCount == DRIBBLE_MOVES) {
      ++left;
      continue;
    }
    DribbleMove& m = g_tables.moves[g_tables.moveCount++];
    MoveKey(s->flags, own->Speed(), direction, m.key);
    m.sequence = s;
  }
  if (left) PRINT_alert("BuildDribbleTables - %d dribble moves past the table's %d left out\n", left, DRIBBLE_MOVES);
  // Stable: equal keys keep the bank's order (an insertion sort of at most
  // 512 entries, once at start-up, allocating nothing).
  for (int i = 1; i < g_tables.moveCount; ++i) {
    const DribbleMove m = g_tables.moves[i];
    int j = i;
    // The strict comparison keeps equal keys in order: inserting 7 into 5, 9, 9 shifts both nines
    // and stops at 5.
    for (; j > 0 && g_tables.moves[j - 1].key[0] > m.key[0]; --j) g_tables.moves[j] = g_tables.moves[j - 1];
    g_tables.moves[j] = m;
  }

  for (int i = 0; i < NAMED_DRIBBLE_SETS; ++i) g_tables.sets[i] = SequenceBank::FindByName(kNamedSets[i]);
}

}  // namespace Animation
