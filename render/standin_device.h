// The screen device behind the stand-in render manager.
//
// The match rendering library draws nothing but through the scene renderer:
// a program that draws (the game) installs a device with RENDER_setDevice
// before start-up; the stand-in render manager calls it after the scene
// renderer has started (RM_initRenderer: the render-method module is loaded
// as the renderer's module load will), in each match frame (RM_renderBE:
// the match's plan view) and at its shutdown (RM_shutdown). Programs
// without a device (matchrun, the tests of the match) draw no plan.
#pragma once

struct RenderDeviceHooks {
  // After the scene renderer started; false when nothing opened.
  bool (*open)();
  // Before the scene renderer shuts down: gives back what open took.
  void (*close)();
  // The match's plan view, drawn into the open frame; null: none.
  void (*drawPlan)();
};

// Installs the device (kept, not copied); null removes it.
void RENDER_setDevice(const RenderDeviceHooks* hooks);
const RenderDeviceHooks* RENDER_device();
// The installed device, when its open succeeded (null otherwise).
const RenderDeviceHooks* RENDER_openDevice();
