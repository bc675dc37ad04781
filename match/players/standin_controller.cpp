#include "match/players/standin_controller.h"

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

void CONTROLLER_standinReset() {
  for (HumanController& controller : g_controllers) controller = HumanController{};
}
