// Side assignment, the controller table with its AI commands, decoding into
// the AI command stream and the controller side table.
#include "inputsys_testutil.h"

namespace {

using inputtest::Button;
using inputtest::g_readings;
using inputtest::InputSysTest;
using inputtest::Present;

// The records of the AI command stream: {code, payload}.
struct Command {
  // One byte in the stream. For a controller's input record the code is the controller's own
  // number.
  int code;
  std::vector<uint8_t> payload;
};
// Walks the recorded bytes from one record to the next, so a test can check count, order and
// payloads. It expects the recording to hold whole records only.
std::vector<Command> Commands() {
  std::vector<Command> out;
  const std::vector<uint8_t>& r = aicmdtest::Recorded();
  size_t at = 0;
  while (at < r.size()) {
    Command c{r[at], {}};
    // The size only tells whether the code has a payload at all; the length used below comes from
    // the stream itself. A code without payload is a single byte.
    const int size = AICMD_payloadSize(c.code);
    if (size == 0) {
      at += 1;
    } else {
      // The length follows the code, low byte first: 0x60 0x00 gives 96, so that record takes 3 +
      // 96 = 99 bytes.
      const size_t length = r[at + 1] | r[at + 2] << 8;
      c.payload.assign(r.begin() + static_cast<long>(at) + 3, r.begin() + static_cast<long>(at + 3 + length));
      at += 3 + length;
    }
    out.push_back(c);
  }
  return out;
}

// The index counts 32-bit words, not bytes: word 2 starts at byte 8. The payload must already be
// known to be long enough.
int32_t Word(const std::vector<uint8_t>& p, size_t i) {
  return static_cast<int32_t>(GetLE32(p.data() + 4 * i));
}

// Writes straight into the current frame without sampling, which lets a test play the part of
// another machine.
void SetFrameEntry(int machine, int entry, uint32_t word0) {
  INPUTSYS_state().current.records[machine].SetWord0(entry, word0);
}

TEST_F(InputSysTest, SidesHoldTenEachAndTwentyInAll) {
  Start();
  // Machines 1-3 are other machines of the frame: ten to side 0 ...
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(INPUTSYS_assignDeviceSide(1 + i / 8, i % 8, 0)) << i;
  EXPECT_FALSE(INPUTSYS_assignDeviceSide(2, 2, 0));  // the eleventh
  // Starts with machine 2's device 2, the one just refused for side 0, so a refusal must leave the
  // device free. The last, i = 19, is machine 3's device 3.
  for (int i = 10; i < 20; ++i) EXPECT_TRUE(INPUTSYS_assignDeviceSide(1 + i / 8, i % 8, 1)) << i;
  EXPECT_EQ(INPUTSYS_sideCount(0), 10);
  EXPECT_EQ(INPUTSYS_sideCount(1), 10);
  // A valid device without a side, so only the full count can refuse it.
  EXPECT_FALSE(INPUTSYS_assignDeviceSide(3, 6, 1));  // the 21st
  EXPECT_FALSE(INPUTSYS_assignDeviceSide(4, 0, 0));  // no such machine
  EXPECT_FALSE(INPUTSYS_assignDeviceSide(0, 8, 0));  // no such device
  EXPECT_EQ(INPUTSYS_getMachineSide(1), 0);
  // Devices 0 and 1 went to side 0, devices 2 to 7 to side 1.
  EXPECT_EQ(INPUTSYS_getMachineSide(2), INPUT_NOSIDE);  // its devices disagree
  EXPECT_EQ(INPUTSYS_getMachineSide(0), INPUT_NOSIDE);  // none assigned
  INPUTSYS_clearSideAssignments();
  EXPECT_EQ(INPUTSYS_sideCount(0) + INPUTSYS_sideCount(1), 0);
  EXPECT_EQ(INPUTSYS_getDeviceSide(1, 0), INPUT_NOSIDE);
}

TEST_F(InputSysTest, SideSelectionMovesDevicesOneStep) {
  Start();
  AddDevice(2, 4, 3);
  AddDevice(3, 4, 3);
  // Local device 1 presses left: side 0; machine 2's device 4 presses right.
  SetFrameEntry(0, 1, ENTRY_LEFT | 1u << ENTRY_DEVICESHIFT);
  // The entry also carries its device number in the bits from ENTRY_DEVICESHIFT up, here the same
  // 4 as its index.
  SetFrameEntry(2, 4, ENTRY_RIGHT | 4u << ENTRY_DEVICESHIFT);
  EXPECT_TRUE(INPUTSYS_collectActiveDevices());
  EXPECT_EQ(INPUTSYS_getDeviceSide(0, 1), 0);
  EXPECT_EQ(INPUTSYS_getDeviceSide(2, 4), 1);
  EXPECT_TRUE(INPUTSYS_state().devices[1].assigned);
  EXPECT_EQ(INPUTSYS_state().slotDevice[1], 1);

  // Pressed towards the other side, each goes back to no side.
  SetFrameEntry(0, 1, ENTRY_RIGHT | 1u << ENTRY_DEVICESHIFT);
  // Takes machine 2's earlier press out of the frame, so that only the local device moves in the
  // next call.
  SetFrameEntry(2, 4, 0);
  EXPECT_TRUE(INPUTSYS_collectActiveDevices());
  EXPECT_EQ(INPUTSYS_getDeviceSide(0, 1), INPUT_NOSIDE);
  EXPECT_EQ(INPUTSYS_state().slotDevice[1], -1);
  EXPECT_FALSE(INPUTSYS_state().devices[1].assigned);
  SetFrameEntry(0, 1, 0);
  SetFrameEntry(2, 4, ENTRY_LEFT | 4u << ENTRY_DEVICESHIFT);
  EXPECT_FALSE(INPUTSYS_collectActiveDevices());  // only another machine changed
  // The false result above does not mean that nothing moved: the other machine's device has still
  // left side 1.
  EXPECT_EQ(INPUTSYS_getDeviceSide(2, 4), INPUT_NOSIDE);

  // Inactive devices are dropped.
  ASSERT_TRUE(INPUTSYS_assignDeviceSide(0, 0, 1));
  ASSERT_TRUE(INPUTSYS_assignDeviceSide(3, 2, 0));
  // Only this entry gets the active bit; local device 0 has none and loses its side.
  SetFrameEntry(3, 2, ENTRY_ACTIVE);
  INPUTSYS_dropInactiveDevices();
  EXPECT_EQ(INPUTSYS_getDeviceSide(0, 0), INPUT_NOSIDE);
  EXPECT_EQ(INPUTSYS_getDeviceSide(3, 2), 0);
  EXPECT_EQ(INPUTSYS_sideCount(1), 0);
}

TEST_F(InputSysTest, ControllerTableIsReportedToTheAi) {
  Start();
  AddDevice(2, 4, 3);
  AddDevice(3, 4, 3);
  // Assigned in the reverse of the order expected in the table, which shows that the order of
  // assignment does not count.
  ASSERT_TRUE(INPUTSYS_assignDeviceSide(2, 5, 0));
  ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(1, 1));
  ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(0, 0));

  INPUTSYS_buildControllerTable(nullptr);  // nothing without the AI's writer
  EXPECT_TRUE(aicmdtest::Recorded().empty());

  LOOP_getInput()->SetUpMatchInput(AI_assignController);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_GETMODE), INPUTMODE_MATCH);
  const std::vector<Command> commands = Commands();
  // Twenty records that put every controller on 2, neither side, then one for each of the three
  // assigned devices.
  ASSERT_EQ(commands.size(), 23u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(commands[i].code, 20);
    ASSERT_EQ(commands[i].payload.size(), 16u);
    EXPECT_EQ(Word(commands[i].payload, 0), i);
    EXPECT_EQ(Word(commands[i].payload, 1), 2);
  }
  // Machine order, device order within a machine.
  const int expected[3][3] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 2 * 8 + 5}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Word(commands[20 + i].payload, 0), expected[i][0]);
    EXPECT_EQ(Word(commands[20 + i].payload, 1), expected[i][1]);
    EXPECT_EQ(Word(commands[20 + i].payload, 2), 0);
    EXPECT_EQ(Word(commands[20 + i].payload, 3), 0);
    const InputSideRecord* record = INPUTSYS_getDevice(i);
    ASSERT_NE(record, nullptr);
    // Machine times 8 plus device: the local devices give 0 and 1, machine 2's device 5 gives 21.
    EXPECT_EQ(record->machine * 8 + record->device, i < 2 ? i : 21);
  }
  EXPECT_EQ(INPUTSYS_getDevice(3), nullptr);
  EXPECT_EQ(INPUTSYS_getDevice(20), nullptr);
}

TEST_F(InputSysTest, DecodedInputGoesToControllersAndTheCommandStream) {
  Start();
  AddDevice(2, 4, 3);
  INPUTSYS_command(INPUTCMD_SETMODE, nullptr, INPUTMODE_MATCH);
  ASSERT_TRUE(INPUTSYS_assignDeviceSide(1, 3, 1));
  ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(0, 0));
  INPUTSYS_buildControllerTable(reinterpret_cast<const void*>(&AI_assignController));
  // Drops the controller set-up records, so that only what DecodeFrame writes is counted below.
  aicmdtest::Recorded().clear();

  CAMERA_viewStandin().present = true;
  CAMERA_viewStandin().view.heading = 0.0f;
  // Indexed by the number given to AddDevice, not by the local device number, which is 0 here.
  g_readings[2] = Present(Button(4) | ENTRY_RIGHT);
  LoopInput* input = LOOP_getInput();
  ASSERT_TRUE(input->SampleTick());
  ASSERT_TRUE(input->FrameComplete());
  // Machine 1's record of the frame, as another machine would have sent it.
  ControllerRecord& remote = INPUTSYS_state().current.records[1];
  remote.SetWord0(3, ENTRY_ACTIVE | ENTRY_LEFT | Button(9));
  remote.SetHeading(900);
  input->DecodeFrame();

  const std::vector<Command> commands = Commands();
  // One record for each assigned controller: 0 is the local device, 1 is machine 1's device 3.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].code, 0);
  EXPECT_EQ(commands[1].code, 1);
  ASSERT_EQ(commands[0].payload.size(), 96u);
  // The decoder writes the block that is not active (block 1 here), the
  // second 48 bytes of the payload.
  auto field = [](const Command& c, int offset) {
    // The signed cast matters for directions: left is stored as 0xFFFF and has to read as -1.
    return static_cast<int16_t>(GetLE16(c.payload.data() + 48 + offset));
  };
  EXPECT_EQ(field(commands[0], 0), 1);   // right
  EXPECT_EQ(field(commands[0], 12), 1);  // button 4: bit 16
  EXPECT_EQ(field(commands[0], 44), 256);
  EXPECT_EQ(field(commands[0], 46), 3);
  EXPECT_EQ(field(commands[1], 0), -1);  // left
  EXPECT_EQ(field(commands[1], 34), 1);  // button 9: bit 21
  EXPECT_EQ(field(commands[1], 44), 132);
  // Index 22 of the 16-bit fields is byte offset 44, the value just checked in the stream.
  EXPECT_EQ(CONTROLLER_getInputBlock(1)->field[22], 132);
}

TEST_F(InputSysTest, SideTableFollowsTheDevices) {
  Start();
  AddDevice(2, 4, 3);
  AddDevice(3, 4, 3);
  ControllerSideTable* table = INPUTSYS_getSideTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % 16, 0u);
  g_readings[2] = Present();
  Tick();
  // A device already present at this update goes straight to 1, without passing through 2.
  table->Update();  // first update: rebuilt
  EXPECT_EQ(table->LocalIndex(), 0);
  EXPECT_EQ(table->GetLocalEntry(0), 1);
  EXPECT_EQ(table->GetLocalEntry(1), 0);
  EXPECT_EQ(table->GetEntry(2, 5), 1);
  EXPECT_EQ(table->CountAssigned(0), 1);

  // Device 1 comes: 0 -> 2 -> 1; device 0 goes: 1 -> 3 -> 0.
  g_readings[3] = Present();
  g_readings[2] = SysDeviceSample{};
  Tick();
  table->Update();
  EXPECT_EQ(table->GetLocalEntry(1), 2);
  EXPECT_EQ(table->GetLocalEntry(0), 3);
  // No tick in between: 2 and 3 last for one update, and the next one settles them to 1 and 0.
  table->Update();
  EXPECT_EQ(table->GetLocalEntry(1), 1);
  EXPECT_EQ(table->GetLocalEntry(0), 0);
  // A machine number out of range reads as 0.
  EXPECT_EQ(table->GetEntry(9, 0), 0);

  INPUTSYS_command(INPUTCMD_SHUTDOWN);
  EXPECT_EQ(INPUTSYS_getSideTable(), nullptr);
}

}  // namespace
