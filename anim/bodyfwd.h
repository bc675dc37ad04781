// The body type the match steps, for headers that only pass it around.
#pragma once

#ifdef KIVO_ANIMATED_BODY
namespace Animation::Bank {
class PlayerBody;
}  // namespace Animation::Bank
using PlayerBody = Animation::Bank::PlayerBody;
#else
class KinematicBody;
using PlayerBody = KinematicBody;
#endif
