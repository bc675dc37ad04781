// The commentary's foul state, which the rules' foul call reads before the
// commentary is built: counted in the stand-in log
// (match/core/servicelog.h).
#pragma once

// 2 while a foul is pending without a card or with a red card, 1 with a
// yellow card, else 0 (from the rules' foul record).
int PBP_getFoulState();
