/*
 * Defines the one set of match options, value-initialised at start-up.
 */
#include "match/core/standin_options.h"

MatchOptionGlobals MATCH_options = {};
