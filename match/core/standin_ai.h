// Match services the shell calls that are not built yet: the AI command
// stream, the match random generator, the controller set-up of command 20
// and the ball's state.
//
// Stand-in until the command-stream, controller and ball issues land: the
// stream stores and executes its records as the match will (seed, pause and
// practice events, close at code 45) and keeps a copy of every stored record
// so tests can compare whole streams; the ball stands where AI_standin()
// puts it. The frame itself (match/core/aiframe.h) and the event bus
// (match/core/eventbus.h) are real and included here for the shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "match/core/aiframe.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"

// The controller set-up that AI command 20 carries out.
void AI_assignController(int32_t controller, int32_t side, int32_t unused1, int32_t unused2);

struct BallState {
  float position[3];
};
const BallState& BALL_getState();

// ---- AI command stream -----------------------------------------------------
constexpr size_t AICMD_BUFFERSIZE = 16384;
constexpr int AICMD_TICKMARKER = 44;
constexpr int AICMD_STOP = 45;
constexpr int AICMD_SEED = 24;
constexpr int AICMD_SKIP = 22;
constexpr int AICMD_CONTROLLERSETUP = 20;

void AICMD_allocFrameData();
void AICMD_freeFrameData();
// Opens the stream (live, empty) unless it is open.
void AICMD_reset();
void AICMD_close();
// Appends one command: the code, and with a payload its 16-bit little-endian
// length and the payload bytes. Codes 44 and 45 execute the queue.
void AICMD_write(uint8_t code, const void* payload, uint16_t length);
// The payload class of a code in bytes (0: the record is the code alone).
int AICMD_payloadSize(int code);

// ---- match random generator ------------------------------------------------
void SIMRAND_seed(int32_t seed);
// The next value, 0 to 65535.
uint32_t SIMRAND_next();
// The last value drawn.
uint32_t SIMRAND_last();

// ---- stand-in controls (tests and tools) -----------------------------------
struct AiStandin {
  BallState ball = {{0.0f, 0.0f, 0.0f}};
  int assignments = 0;
  int seedsExecuted = 0;
  int32_t lastSeedExecuted = 0;
  // Every record the stream stored, in order (cleared by AI_standinReset),
  // while `record` is set (tests of allocation clear it: the copy grows).
  std::vector<uint8_t> recorded;
  bool record = true;
};
AiStandin& AI_standin();
// Back to the defaults: the frame's records and control cleared (the ball in
// play), the stream closed, the event bus cleared.
void AI_standinReset();
