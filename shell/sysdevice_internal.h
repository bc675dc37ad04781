// The controller configuration's hand-over to the input system, with every
// member set (the built-in recording ones where none was installed).
#pragma once

#include "shell/sysdevice.h"

const SysDeviceInputHooks& SysDeviceHooks();
