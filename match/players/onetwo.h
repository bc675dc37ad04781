// The one-two: a passer plays the ball to a teammate (the wall) and runs on;
// the wall returns it first time into the passer's run. One record drives
// it: idle (3) -> armed (0) -> waiting for the wall (1) -> return under way
// (2) -> idle.
//
// A CPU passer primes the record (ONETWO_prime) before a ground pass to a
// teammate within 480 in the opponents' half when a draw 0-99 falls below
// his team's "OPTION_VALUE_WALLPASS"; the pass's kick start then stores
// passer and wall (ONETWO_arm). Every AI tick in play (ONETWO_tick) sends the
// passer's run and orders the wall's return once the ball is within 96 of
// him; match event 74 ends the return phase.
//
// The run target: a = heading from the passer to the goal he attacks, v his
// speed, m his body's maximum speed; z moves by cos a x (min x 48) +
// v cos a x (max x 48 / m), x and y stay (min and max the yard settings
// "KIVOJAPAN/WALLPASS_MIN_ONETWO_RUN_DIST" and "..._MAX_..." for a ground
// wall pass, the "LOBWALLPASS" pair otherwise). Main thread; no allocation.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct StateHasher;

constexpr int ONETWO_EVENT = 74;
constexpr int ONETWO_EVENT_BYTES = 68;

enum OneTwoState : int32_t { ONETWO_ARMED = 0, ONETWO_WAITING = 1, ONETWO_RETURNING = 2, ONETWO_IDLE = 3 };

struct OneTwoRecord {
  MatchPlayer* passer = nullptr;
  MatchPlayer* partner = nullptr;
  int32_t kind = 1;  // 1 ground wall pass, other values a lobbed one
  int32_t state = ONETWO_IDLE;
  float runTarget[3] = {0, 0, 0};
  float startTick = 0.0f;
  uint8_t returned = 0;
  uint8_t eventSeen = 0;
  float timeLimit = 100.0f;  // ticks for state 1; state 2 allows twice as many
};
extern OneTwoRecord ONETWO_record;

// Counts for the headless runner (outside the hash).
struct OneTwoStats {
  int32_t primed, armed, returned, completed;
  int32_t endedByEvent;  // return phases that match event 74 ended
};
OneTwoStats& ONETWO_stats();

// AI init and match start: the record idle, the counts cleared.
void ONETWO_reset();
void ONETWO_registerEvents();
void ONETWO_onEvent(int id, const void* payload);
// Moves an idle record to state 0 with the kind; nothing otherwise.
void ONETWO_prime(int kind);
// The CPU passer's draw: primes a ground one-two for a pass from p to r.
void ONETWO_considerPass(MatchPlayer* p, MatchPlayer* r);
// In state 0 stores passer and partner; a record left without a partner
// goes idle. The stored partner, or null.
MatchPlayer* ONETWO_arm(MatchPlayer* passer, MatchPlayer* partner);
// A record armed but never given a passer (the pass it waited for did not
// start) goes back to idle.
void ONETWO_cancelArmed();
void ONETWO_tick();
void ONETWO_computeRunTarget();
void ONETWO_sendRun();
// The passer of a one-two in progress (the positioning task leaves him
// alone).
bool ONETWO_isRunning(const MatchPlayer* player);
void ONETWO_hashState(StateHasher& h);
