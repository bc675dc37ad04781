// The body type the match steps, for headers that only pass it around.
#pragma once

namespace Animation::Bank {
class PlayerBody;
}  // namespace Animation::Bank
using PlayerBody = Animation::Bank::PlayerBody;
