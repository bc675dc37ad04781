#include "career/standin_quicksim.h"

#include "shell/standin_log.h"

void QuickSim_LoadData() { STANDIN_call("QuickSim_LoadData"); }
