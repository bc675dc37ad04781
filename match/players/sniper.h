// Sniper mode: a short window in which a human passer offers up to three
// teammates as run targets, steers the chosen one's run with his stick and
// then plays the ball to him.
//
// The window opens on the sniper press (event 169) with up to three
// candidates: forwards first, then midfielders, then anyone, each 240 to
// 2400 units from the ball and not the ball's intended receiver, walking
// the team list from its last entry. While no run target is set a press
// cycles the candidates; once the stick has set one (every 8 ticks at
// most, 2700 units along the stick, 48 inside the pitch, speed from 3 up
// to the runner's top speed by the stick's deflection) the next press ends
// the window. It also ends 300 ticks after the last steer, when the slot is
// empty, when no candidate is found, and (the AI tick's check) once the
// passer is no longer the ball's intended receiver; the end posts event
// 170. Both events carry two words: the passer's controller number (-1
// without one) and "SNIPER_MODE_START_TIME" (6 when the key is missing) or
// "SNIPER_MODE_END_TIME" (5). While open, every tick posts HUD event 27 over
// the offered candidates.
//
// One global record for the match; main thread only; no allocation.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct StateHasher;

constexpr int SNIPER_SLOTS = 3;
constexpr int SNIPER_STEER_GAP = 8;      // ticks between run-target updates
constexpr int SNIPER_EXPIRY = 300;       // ticks after the last steer
constexpr float SNIPER_RUN_LENGTH = 2700.0f;
constexpr float SNIPER_PITCH_MARGIN = 48.0f;
constexpr int EVENT_SNIPER_START = 169;
constexpr int EVENT_SNIPER_END = 170;
constexpr int HUD_SNIPER_MARKER = 27;

struct SniperState {
  uint8_t active = 0;
  MatchPlayer* candidates[SNIPER_SLOTS] = {};  // null: empty slot
  int32_t currentSlot = 0;
  MatchPlayer* passer = nullptr;
  int32_t lastSteerTick = -1;  // -1 before the first steer
  float runTarget[3] = {};
  float runSpeed = 0.0f;
};
extern SniperState PASS_sniper;

// Flag off, slots and passer null, slot 0, no steer (the match start's).
void PASS_resetSniperState();
bool PASS_isSniperMode();
// Fills the slots for the passer's team; the number taken.
int PASS_collectSniperCandidates(const MatchPlayer* passer);
void PASS_startSniperMode(MatchPlayer* passer);
void PASS_cycleSniperCandidate();
// Ends the window (event 170).
void PASS_updateSniperMode();
// The owner's per-tick step while the window is open and the passer, with a
// human controller, is the ball's intended receiver.
void PASS_tickSniperMode(MatchPlayer* passer);

// Feeds the record to the match state hash: flag, slots and passer by record
// index (-1 for none), slot, steer tick, run target and speed by their bits.
void PASS_hashSniperState(StateHasher& h);

// Readers of the record.
MatchPlayer* PASS_getSniperPasser();
// p is in one of the three slots.
bool PASS_isSniperTarget(const MatchPlayer* p);
// The current candidate's run target and speed once a steer has set them;
// false otherwise (also for other players and with the window closed).
bool PASS_getSniperTarget(const MatchPlayer* p, float* targetOut, float* speedOut);
