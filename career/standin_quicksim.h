// Career service that the front-end start-up calls.
//
// Stand-in until the career code is built: the call is counted in the
// shared stand-in log (shell/standin_log.h); no simulation data is read.
#pragma once

// Loads "data/cmn/be/sim.bin".
void QuickSim_LoadData();
