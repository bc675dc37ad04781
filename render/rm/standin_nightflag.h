// The world view's night flag (a night match: the hard shadows are cast from
// the floodlights as points, not from the sun as a direction).
//
// Stand-in until the world view's set-up keeps the flag: the setting
// "LIGHTING" read at each call (2 is night). Its first call is noted in the
// shared stand-in log.
#pragma once

bool WV_isNight();
