// The camera operator's switch of the projection's near distance, reached
// by name from render slots of the scene image: the pitch's slot draws with
// the near plane at 20 units (the pitch's markings would otherwise be cut
// close to a low camera), and the next slot puts the camera block's own
// near plane back. Both keep the camera block's field of view (radians,
// handed on in degrees) and far plane.
#pragma once

struct SGRObject;

void RMCAMERAOP_setForPitch(SGRObject* object, void* argument);
void RMCAMERAOP_resetToDefault(SGRObject* object, void* argument);
