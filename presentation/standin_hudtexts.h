// What the director hands the head-up display beside its display switch:
// its mode flag (the watermark's replay caption), the banner (a text shown
// under the clock and on the shoot-out board), the clock's extra line, the
// second clock text, and the three option texts of the set-play panel.
//
// Stand-in until the director's captions are built: nothing is set (no
// mode, no banner, no extra line, the clock digits valid, option texts 0);
// tests and tools set the record. Main thread only.
#pragma once

#include <cstdint>

struct DirectorHudTexts {
  int32_t modeFlag = 0;
  int32_t bannerFlag = 0;
  char bannerText[64] = {};
  int32_t clockExtra = 0;
  int32_t clockDigitsValid = 1;
  char secondClockText[16] = {};
  int32_t optionTextIds[3] = {};
};

const DirectorHudTexts& DIRECTOR_getHudTexts();
// Tests: the record to answer with.
DirectorHudTexts& DIRECTOR_standinHudTexts();
