/*
 * Defines the rules' flag word, which starts with no bit set.
 */
#include "match/rules/standin_rules.h"

uint32_t RULES_matchFlags = 0;
