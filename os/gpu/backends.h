// The back ends' makers (the adapter's only way to them).
#pragma once

#include "os/gpu/device.h"

namespace gpu {

// Null when the back end cannot start (no GL context, bad sizes).
Device* MakeGlDevice(Adapter* adapter, const CreationParameters& creation, const PresentParameters& parameters);
Device* MakeRecordingDevice(Adapter* adapter, const CreationParameters& creation,
                            const PresentParameters& parameters);

}  // namespace gpu
