// The bank's answer to a first-time kick's chooser: the sequence that plays
// a kick of a kind code (an action bit 0x2, 0x4 or 0x8 with variant bits)
// at a body speed, a relative heading and a foot side. Such sequences are
// plain sequences of category SEQCAT_FIRSTTIME whose group word is the code,
// plus SEQGROUP_SIDE1 for side 1; their phase event (21) gives the relative
// heading they are played at, and they take headings within a quarter turn
// and a half of it.
//
// Among the sequences of the code and side the nearest speed band wins,
// then the nearest heading; equal ones keep bank order. A code the bank
// lacks, or a heading no sequence of it takes, answers null: the chooser
// fails that try. A scan of the bank; nothing allocates.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

namespace Animation {

constexpr uint8_t SEQCAT_FIRSTTIME = 30;
constexpr uint16_t SEQGROUP_SIDE1 = 0x8000;
constexpr float FIRSTKICK_HEADING_WINDOW = 0.375f;

const Bank::Sequence* FindFirstTimeKick(int code, float speed, float relativeHeading, int side);

}  // namespace Animation
