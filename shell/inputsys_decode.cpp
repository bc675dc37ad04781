// Decoding the input frame into the match controllers' input blocks.
#include <cstring>

#include "match/core/matchapi.h"
#include "match/players/controller.h"
#include "shell/diag.h"
#include "shell/inputsys_internal.h"
#include "shell/loop.h"

namespace {

// Input block fields (16-bit, by byte offset) and the word-0 bit each holds.
struct ButtonField {
  int offset;
  int bit;
};
// The row {12, 16} copies bit 16 of word 0 to byte offset 12, which is field[6]. The order of the
// rows also numbers the buttons in the trace line, the first row being bit 0.
constexpr ButtonField kButtonFields[] = {
    {12, 16}, {14, 14}, {16, 13}, {18, 12}, {20, 15}, {22, 17},
    {24, 18}, {26, 19}, {28, 22}, {30, 23}, {34, 21},
};

constexpr int kKindDigital = 3;
constexpr int kKindAnalog = 4;

void Set(ControllerInputBlock& block, int offset, int value) {
  // The block is an array of 16-bit fields, so the byte offset is halved: 46 is field[23].
  block.field[offset / 2] = static_cast<int16_t>(value);
}

// No dead zone: 126 gives -1, 127 gives 0 and 128 gives 1.
int Tri(int byte) { return byte >= 128 ? 1 : byte < 127 ? -1 : 0; }

// The trace line of a block that holds a direction or a button.
void TraceBlock(int controller, const InputSideRecord& record, const ControllerInputBlock& block) {
  uint32_t buttons = 0;
  for (size_t b = 0; b < sizeof kButtonFields / sizeof kButtonFields[0]; ++b)
    if (block.field[kButtonFields[b].offset / 2]) buttons |= 1u << b;
  const int x = block.field[0], y = block.field[1];
  if (!buttons && !x && !y) return;
  DIAG_trace("BE_INPUT tick=%lld controller=%d machine=%d device=%d x=%d y=%d buttons=%03x",
             static_cast<long long>(LOOPSTAT_total(LOOPSTAT_AI)), controller, record.machine, record.device,
             x, y, buttons);
}

}  // namespace

// Decodes entry d of a record into an input block.
void INPUTSYS_decodeEntry(const ControllerRecord& record, int d, ControllerInputBlock* block) {
  // Fields not set below, such as the one at offset 32, stay 0.
  std::memset(block, 0, sizeof *block);
  const uint32_t word0 = record.Word0(d);
  const uint32_t word1 = record.Word1(d);
  const int b8 = record.Stick(d, 0), b9 = record.Stick(d, 1), b10 = record.Stick(d, 2),
            b11 = record.Stick(d, 3);
  if (word1 & ENTRY_ANALOG) {
    Set(*block, 46, kKindAnalog);
    Set(*block, 0, b8 - 127);
    // The vertical bytes grow downwards, so they are subtracted to make up positive: 0 gives 127
    // and 255 gives -128.
    Set(*block, 2, 127 - b9);
    Set(*block, 4, b10 - 127);
    Set(*block, 6, 127 - b11);
  } else {
    Set(*block, 46, kKindDigital);
    // If opposite directions are both set, left wins over right and up over down.
    Set(*block, 0, (word0 & ENTRY_LEFT) ? -1 : (word0 & ENTRY_RIGHT) ? 1 : 0);
    Set(*block, 2, (word0 & ENTRY_UP) ? 1 : (word0 & ENTRY_DOWN) ? -1 : 0);
    Set(*block, 4, Tri(b10));
    Set(*block, 6, Tri(b11));
  }
  for (const ButtonField& field : kButtonFields) Set(*block, field.offset, (word0 >> field.bit) & 1);
  // Adds a quarter turn and folds the result into -511 to 512: 900 gives 132, and 400 gives 656,
  // then -368.
  int heading = (static_cast<int>(record.Heading() & 0x3FF) + 256) % 1024;
  if (heading > 512) heading -= 1024;
  Set(*block, 44, heading);
}

void INPUTSYS_decodeFrame() {
  // A copy, so every controller is decoded from the same frame.
  const InputFrame frame = INPUTSYS_state().current;
  for (int i = 0; i < INPUT_CONTROLLERS; ++i) {
    const InputSideRecord* record = INPUTSYS_getDevice(i);
    if (!record) continue;
    HumanController* controller = CONTROLLER_get(i);
    ControllerInputBlock* block = CONTROLLER_getInputBlock(i);
    // A controller without an object or a block also writes no command.
    if (!controller || !block) continue;
    INPUTSYS_decodeEntry(frame.records[record->machine], record->device, block);
    // The controller's 96-byte input, field by field.
    uint8_t payload[96];
    // Two halves of 24 fields make the 96 bytes, written low byte first whatever the processor's
    // own order. Field 3 of the second half lands at offset 54.
    for (int half = 0; half < 2; ++half)
      for (int f = 0; f < 24; ++f)
        PutLE16(payload + 48 * half + 2 * f, static_cast<uint16_t>(controller->input[half].field[f]));
    AICMD_write(static_cast<uint8_t>(i), payload, sizeof payload);
    if (DIAG_traceOn()) TraceBlock(i, *record, *block);
  }
}
