/*
 * Hands the kicker's touch situation flags on, skipping null or bodiless input.
 */
#include "match/core/cpushotflags.h"

#include "match/core/matchteam.h"
#include "match/core/touchsituation.h"

void CPU_addShotFlags(int32_t* flags, const MatchPlayer* player) {
  if (!flags || !player || !player->body) return;
  CPU_getTouchSituationFlags(flags, player);
}
