/*
 * Keeps one zero-initialised aiming block; both accessors return that same object.
 */
#include "match/rules/standin_freekickaim.h"

namespace {
FreeKickAimState g_aim{};
}  // namespace

const FreeKickAimState& SETPLAY_getFreeKickAim() { return g_aim; }
FreeKickAimState& SETPLAY_standinFreeKickAim() { return g_aim; }
