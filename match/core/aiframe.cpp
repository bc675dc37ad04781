#include "match/core/aiframe_hooks.h"

AiHooks AI_hooks;
