/*
 * Keeps the controllers in one static array and hands out pointers into it, so a controller's
 * number is its place in the array. The stick heading is read from the first input block, the same
 * one that CONTROLLER_getInputBlock hands out.
 */
#include "match/players/standin_controller.h"

#include "platform/math.h"

namespace {

HumanController g_controllers[CONTROLLER_COUNT];

}  // namespace

HumanController* CONTROLLER_get(int n) {
  if (n < 0 || n >= CONTROLLER_COUNT) return nullptr;
  return &g_controllers[n];
}

ControllerInputBlock* CONTROLLER_getInputBlock(int n) {
  HumanController* controller = CONTROLLER_get(n);
  return controller ? &controller->input[0] : nullptr;
}

// Pointer subtraction gives the number, so the controller must be an element of g_controllers:
// &g_controllers[3] gives 3, null gives -1.
int CONTROLLER_getNumber(const HumanController* controller) {
  return controller ? static_cast<int>(controller - g_controllers) : -1;
}

bool CONTROLLER_getStickHeading(const HumanController* controller, float* heading) {
  *heading = 0.0f;
  if (!controller) return false;
  const int16_t x = controller->input[0].field[0], y = controller->input[0].field[1];
  // A centred stick has no direction; the false return tells it from a real heading of 0.
  if (x == 0 && y == 0) return false;
  *heading = MATH_atan2rev(static_cast<float>(x), static_cast<float>(y));
  return true;
}

void CONTROLLER_rumble(HumanController* controller, int strength, float heading, int duration) {
  controller->rumbleStrength = strength;
  controller->rumbleHeading = heading;
  controller->rumbleDuration = duration;
}

// Zeroes the input blocks only; controlledPlayer, team and activeBlock keep their values.
void CONTROLLER_clear(HumanController* controller) {
  for (ControllerInputBlock& block : controller->input) block = ControllerInputBlock{};
}

void CONTROL_initActionList(HumanController* controller) { ++controller->actionListBuilds; }

void CONTROLLER_standinReset() {
  for (HumanController& controller : g_controllers) controller = HumanController{};
}
