/*
 * Records lay-off releases as a count and the latest strike time, and answers that there is no
 * receiver contact, leaving the caller's buffer unwritten.
 */
#include "match/rules/standin_s6_59.h"

#include "match/core/standin_calls.h"

namespace {
DeliveryStandin g_delivery;
}

DeliveryStandin& SETPLAY_deliveryStandin() { return g_delivery; }

void SETPLAY_releaseLayOff(int strikeIn) {
  STANDINCALLS_note("SETPLAY_releaseLayOff");
  ++g_delivery.releaseLayOff;
  g_delivery.lastStrikeIn = strikeIn;
}

bool SETPLAY_getReceiverContact(float*) {
  STANDINCALLS_note("SETPLAY_getReceiverContact");
  return false;
}
