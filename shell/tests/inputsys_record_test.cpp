// Byte layouts of the controller record and the frame, the LAN wire form,
// the validation of game packets and the decode table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "match/players/controller.h"
#include "shell/inputsys.h"

namespace {

// The layout is pointer at 0, heading at 8, request word at 12, then from 14 eight entries of 12
// bytes: word 0, word 1 and four stick bytes. Each value has distinct bytes where order matters,
// so a swapped byte shows.
TEST(InputRecordTest, FieldsSitAtTheirOffsetsLittleEndian) {
  ControllerRecord r;
  std::memset(r.bytes, 0, sizeof r.bytes);
  r.SetPointer(0x04030201);
  r.SetHeading(0x0384);
  r.SetRequestWord(0x0021);
  r.SetWord0(2, 0xA1B2C3D4);
  r.SetWord1(2, 0x00400000);
  r.SetStick(2, 3, 0x99);
  EXPECT_EQ(r.bytes[0], 0x01);
  EXPECT_EQ(r.bytes[3], 0x04);
  EXPECT_EQ(r.bytes[8], 0x84);
  EXPECT_EQ(r.bytes[9], 0x03);
  EXPECT_EQ(r.bytes[12], 0x21);
  EXPECT_EQ(r.bytes[14 + 24], 0xD4);  // entry 2 at 14 + 12 * 2
  EXPECT_EQ(r.bytes[14 + 24 + 3], 0xA1);
  // Word 1 starts 4 bytes into the entry, and 0x40 is its third byte: 4 + 2 = 6. Stick 3 follows
  // at 8 + 3 = 11.
  EXPECT_EQ(r.bytes[14 + 24 + 6], 0x40);
  EXPECT_EQ(r.bytes[14 + 24 + 11], 0x99);
  EXPECT_EQ(r.PauseRequest(), 0x21);
  // Four records of 14 + 8 * 12 = 110 bytes, with no padding.
  EXPECT_EQ(sizeof(InputFrame), 440u);
}

TEST(InputRecordTest, LanRecordIsWidenedWithTheRestZero) {
  ControllerRecord full;
  // Values 1 to 110 leave no byte zero, so a dropped or shifted byte cannot pass for the zero
  // fill.
  for (int i = 0; i < INPUT_RECORDSIZE; ++i) full.bytes[i] = static_cast<uint8_t>(i + 1);
  uint8_t wire[INPUT_LANRECORDSIZE];
  INPUTREC_narrow(full, wire);
  ControllerRecord back;
  // Filled with a non-zero value so that the zeros checked below must have been written by
  // INPUTREC_widen.
  std::memset(back.bytes, 0xEE, sizeof back.bytes);
  INPUTREC_widen(wire, &back);
  for (int i = 0; i < INPUT_LANRECORDSIZE; ++i) EXPECT_EQ(back.bytes[i], i + 1) << i;
  for (int i = INPUT_LANRECORDSIZE; i < INPUT_RECORDSIZE; ++i) EXPECT_EQ(back.bytes[i], 0) << i;
}

// Builds a valid game packet, 256 bytes for LAN or 448 otherwise. Byte 4 marks each record with
// its machine, 10 + m, and every entry is active and names its own index as device.
std::vector<uint8_t> Packet(bool lan) {
  const int size = lan ? INPUT_LANRECORDSIZE : INPUT_RECORDSIZE;
  std::vector<uint8_t> p(8 + 4 * size, 0);
  for (int m = 0; m < 4; ++m) {
    uint8_t* rec = p.data() + 8 + m * size;
    rec[4] = static_cast<uint8_t>(10 + m);
    for (int d = 0; d < (lan ? 4 : 8); ++d) PutLE32(rec + 14 + 12 * d, ENTRY_ACTIVE | d << ENTRY_DEVICESHIFT);
  }
  return p;
}

TEST(InputRecordTest, PacketsAreTakenOrRefusedWhole) {
  for (bool lan : {false, true}) {
    SCOPED_TRACE(lan ? "LAN" : "internet");
    std::vector<uint8_t> good = Packet(lan);
    InputFrame frame;
    // Stale bytes, so that a LAN record left unwidened would show at byte 109.
    std::memset(&frame, 0x5A, sizeof frame);
    ASSERT_TRUE(INPUTREC_frameFromPacket(good.data(), good.size(), lan, &frame));
    for (int m = 0; m < 4; ++m) {
      EXPECT_EQ(frame.records[m].bytes[4], 10 + m);
      EXPECT_EQ(frame.records[m].Word0(3) & ENTRY_DEVICEMASK, 3u << ENTRY_DEVICESHIFT);
      if (lan) {
        EXPECT_EQ(frame.records[m].bytes[109], 0);  // widened, not stale
      }
    }

    InputFrame kept = frame;
    // Short by one byte, empty, and a device beyond the link's devices in the
    // last record: refused, and the frame keeps every byte it had.
    std::vector<uint8_t> shortPacket(good.begin(), good.end() - 1);
    EXPECT_FALSE(INPUTREC_frameFromPacket(shortPacket.data(), shortPacket.size(), lan, &frame));
    EXPECT_FALSE(INPUTREC_frameFromPacket(good.data(), 0, lan, &frame));
    std::vector<uint8_t> badDevice = good;
    const int size = lan ? INPUT_LANRECORDSIZE : INPUT_RECORDSIZE;
    // Device 4 is past the LAN link's 0 to 3, but 7 is still the last valid device of an
    // eight-device record. The same change is therefore refused on LAN and accepted on the
    // internet form.
    const uint32_t beyond = lan ? 4 : 7;
    PutLE32(badDevice.data() + 8 + 3 * size + 14, ENTRY_ACTIVE | beyond << ENTRY_DEVICESHIFT);
    EXPECT_EQ(INPUTREC_frameFromPacket(badDevice.data(), badDevice.size(), lan, &frame), !lan);
    // The internet packet was taken and has replaced the frame, so only the LAN frame can be
    // compared with the copy.
    if (lan) {
      EXPECT_EQ(std::memcmp(&frame, &kept, sizeof frame), 0);
    }
  }
}

// Offsets are in bytes and the fields are 16 bits wide: offset 46 is field 23.
int Field(const ControllerInputBlock& b, int offset) { return b.field[offset / 2]; }

TEST(InputDecodeTest, AnalogAndDigitalSticks) {
  ControllerRecord r;
  std::memset(r.bytes, 0, sizeof r.bytes);
  r.SetWord1(1, ENTRY_ANALOG);
  const uint8_t sticks[4] = {200, 10, 127, 255};
  for (int i = 0; i < 4; ++i) r.SetStick(1, i, sticks[i]);
  ControllerInputBlock b;
  INPUTSYS_decodeEntry(r, 1, &b);
  // Field 46 tells the reader which layout the block has: 4 for analog, 3 for digital.
  EXPECT_EQ(Field(b, 46), 4);
  // Horizontal is the byte minus 127, vertical 127 minus the byte: 200 - 127 = 73, 127 - 10 = 117,
  // 127 - 255 = -128.
  EXPECT_EQ(Field(b, 0), 73);
  EXPECT_EQ(Field(b, 2), 117);
  EXPECT_EQ(Field(b, 4), 0);
  EXPECT_EQ(Field(b, 6), -128);

  // Digital: left wins over right, up over down; the second stick by thirds.
  struct Case {
    uint32_t directions;
    uint8_t b10, b11;
    int x, y, x2, y2;
  };
  const Case cases[] = {
      {ENTRY_LEFT | ENTRY_RIGHT, 127, 127, -1, 0, 0, 0},
      {ENTRY_UP | ENTRY_DOWN, 128, 126, 0, 1, 1, -1},
      {ENTRY_RIGHT | ENTRY_DOWN, 0, 255, 1, -1, -1, 1},
      {0, 127, 127, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    r.SetWord1(1, 0);
    r.SetWord0(1, c.directions);
    // In the digital layout the second stick gives only the sign of the byte minus 127: 126 is -1,
    // 127 is 0, 128 is 1. Its vertical axis is not turned over as in the analog layout.
    r.SetStick(1, 2, c.b10);
    r.SetStick(1, 3, c.b11);
    INPUTSYS_decodeEntry(r, 1, &b);
    EXPECT_EQ(Field(b, 46), 3);
    EXPECT_EQ(Field(b, 0), c.x) << c.directions;
    EXPECT_EQ(Field(b, 2), c.y) << c.directions;
    EXPECT_EQ(Field(b, 4), c.x2) << c.directions;
    EXPECT_EQ(Field(b, 6), c.y2) << c.directions;
  }
}

TEST(InputDecodeTest, HeadingAndButtonFields) {
  ControllerRecord r;
  std::memset(r.bytes, 0, sizeof r.bytes);
  ControllerInputBlock b;
  // The decoder adds a quarter turn, 256 of 1024 steps, and wraps sums above 512 down by 1024: 900
  // + 256 - 1024 = 132 and 300 + 256 - 1024 = -468, while 256 + 256 stays 512.
  const int headings[][2] = {{900, 132}, {300, -468}, {256, 512}, {0, 256}, {1023, 255}};
  for (const auto& h : headings) {
    r.SetHeading(static_cast<uint32_t>(h[0]) | 0xFC00);  // bits above 9 are not the heading
    INPUTSYS_decodeEntry(r, 0, &b);
    EXPECT_EQ(Field(b, 44), h[1]) << h[0];
  }

  // Each field and the word-0 bit it carries; bit 20 (pause) goes nowhere.
  const int fields[][2] = {{12, 16}, {14, 14}, {16, 13}, {18, 12}, {20, 15}, {22, 17},
                           {24, 18}, {26, 19}, {28, 22}, {30, 23}, {34, 21}};
  // One bit at a time, with all button fields checked, so a bit that reaches a second field fails
  // too. The loop stops before 44, the heading, and 46, the layout.
  for (const auto& f : fields) {
    r.SetWord0(0, 1u << f[1]);
    INPUTSYS_decodeEntry(r, 0, &b);
    for (int offset = 12; offset < 44; offset += 2) {
      const int expected = offset == f[0] ? 1 : 0;
      EXPECT_EQ(Field(b, offset), expected) << "bit " << f[1] << " field " << offset;
    }
  }
  r.SetWord0(0, ENTRY_PAUSE);
  INPUTSYS_decodeEntry(r, 0, &b);
  for (int offset = 12; offset < 44; offset += 2) EXPECT_EQ(Field(b, offset), 0) << offset;
}

// A decoded block goes out as the controller's command and reads back per
// channel by the layout the decoder wrote; the previous tick's press shows
// as released after the flip.
TEST(InputDecodeTest, DecodedBlocksTravelThroughTheCommandAndReadByLayout) {
  struct Case {
    bool analog;
    uint8_t sticks[4];
    uint32_t directions;
    int ch0, ch1, ch2, ch3, raw0;
  };
  const Case cases[] = {
      {true, {200, 10, 127, 255}, 0, 1, 1, 0, -1, 73},
      {true, {0, 127, 255, 0}, 0, -1, 0, 1, 1, -127},
      {false, {127, 127, 200, 0}, ENTRY_LEFT | ENTRY_UP, -1, 1, 1, -1, -1},
      {false, {127, 127, 127, 127}, ENTRY_RIGHT | ENTRY_DOWN, 1, -1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    CONTROLLER_initAll();
    HumanController* controller = CONTROLLER_get(5);
    ControllerRecord r;
    std::memset(r.bytes, 0, sizeof r.bytes);
    r.SetWord1(0, c.analog ? ENTRY_ANALOG : 0);
    // Bit 14 decodes to offset 14, which is field 7; a channel number is the field's index.
    r.SetWord0(0, c.directions | (1u << 14));  // channel 7 held
    for (int i = 0; i < 4; ++i) r.SetStick(0, i, c.sticks[i]);
    // Two ticks are needed: a release is a channel held in the previous block and up in the
    // current one.
    for (int tick = 0; tick < 2; ++tick) {
      if (tick == 1) r.SetWord0(0, c.directions);  // channel 7 let go
      INPUTSYS_decodeEntry(r, 0, CONTROLLER_getInputBlock(5));
      uint8_t payload[96];
      // Both blocks go out, low byte first: 2 * 24 fields * 2 bytes = 96.
      for (int half = 0; half < 2; ++half)
        for (int f = 0; f < 24; ++f) {
          const uint16_t v = static_cast<uint16_t>(controller->input[half].field[f]);
          payload[48 * half + 2 * f] = static_cast<uint8_t>(v);
          payload[48 * half + 2 * f + 1] = static_cast<uint8_t>(v >> 8);
        }
      CONTROLLER_applyInputCommand(5, payload);
    }
    // readChannel reduces an analog axis to -1, 0 or 1, where readChannelRaw keeps the decoded 73
    // or -127.
    EXPECT_EQ(CONTROLLER_readChannel(controller, 0), c.ch0) << c.analog;
    EXPECT_EQ(CONTROLLER_readChannel(controller, 1), c.ch1) << c.analog;
    EXPECT_EQ(CONTROLLER_readChannel(controller, 2), c.ch2) << c.analog;
    EXPECT_EQ(CONTROLLER_readChannel(controller, 3), c.ch3) << c.analog;
    EXPECT_EQ(CONTROLLER_readChannelRaw(controller, 0), c.raw0) << c.analog;
    // Channel 22 is the heading at offset 44; the zeroed record's heading 0 decodes to 256.
    EXPECT_EQ(CONTROLLER_readChannel(controller, 22), 1);  // 256 >> 8
    EXPECT_TRUE(CONTROLLER_wasChannelReleased(controller, 7));
    // An unknown layout reads nothing.
    controller->input[controller->activeBlock].field[CONTROLLER_LAYOUT_CHANNEL] = 9;
    EXPECT_EQ(CONTROLLER_readChannel(controller, 0), 0);
    EXPECT_EQ(CONTROLLER_readChannel(controller, 22), 0);
  }
  // The controllers are global, so controller 5 is cleared for whatever test runs next.
  CONTROLLER_initAll();
}

}  // namespace
