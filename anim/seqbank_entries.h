// The match's records (anim/seqbank.h) by bank entry: the bank lays its
// entries out in runs of entry kind and group, while the match numbers its
// records in the sources' order. Requests and GetSequenceAt name bank
// entries.
#pragma once

#include <cstdint>

namespace Animation {

struct Sequence;
namespace Bank {
class SequenceBank;
}

// The record of the main bank's entry at index (a bank entry index, taken
// modulo 65536), or null.
const Sequence* SequenceAtBankEntry(uint32_t index);
// The main bank the records were built from, or null.
const Bank::SequenceBank* SequenceMainBank();

}  // namespace Animation
