// The front-end game function that the match's look-at update also calls.
#pragma once

// One draw of the match random generator masked to 16 bits, times
// 1 / 65535: a value in [0, 1]. Every call consumes one draw.
float GuiGetSimRand();
