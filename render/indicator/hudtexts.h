// The language texts the head-up display draws, by where they stand. The
// handlers and the string-shape atlas read them from here, and the data
// set's text check walks the same tables, so a text the HUD can show is
// never left without words.
#pragma once

#include <cstdint>

// The watermark's texts: the director's highlights (mode flag set), a
// match, a replay, an online match (elements 2 to 5 in that order).
constexpr int32_t RMINDICATOR_WATERMARK_TEXTS[4] = {5756, 2127, 76, 2128};

// Team instructions: the three headings, then the three choices of each
// heading (869 is the middle choice of the second and third).
constexpr int32_t RMINDICATOR_INSTRUCTION_GROUPS[3] = {5099, 1878, 5759};
constexpr int32_t RMINDICATOR_INSTRUCTION_CHOICES[3][3] = {{5097, 884, 5098}, {879, 869, 878}, {871, 869, 870}};
