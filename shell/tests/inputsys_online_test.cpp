// Online play: two input systems joined by the loopback link of the comm
// layer's stand-in, the 60-fps repeat, LAN records, refused packets and
// controller slots, the online pause.
#include <memory>

#include "inputsys_testutil.h"

namespace {

using inputtest::Button;
using inputtest::g_readings;
using inputtest::InputSysTest;
using inputtest::Present;

class InputOnlineTest : public InputSysTest {
 protected:
  void SetUp() override {
    InputSysTest::SetUp();
    ONLINE_standin().connected = true;
  }
  void TearDown() override {
    for (auto& s : systems_) {
      INPUTSYS_select(s.get());
      INPUTSYS_command(INPUTCMD_SHUTDOWN);
    }
    INPUTSYS_select(nullptr);
    ONLINE_packetStandin().loopback = nullptr;
    InputSysTest::TearDown();
  }

  // Starts machine m's input system with one pad (device index 2 + m).
  void StartMachines(int count, bool lan) {
    // The mode and the link's record size must agree: 62 bytes for LAN, 110 otherwise.
    ONLINE_packetStandin().lanMode = lan;
    link_ = std::make_unique<GameLoopback>(count, lan ? INPUT_LANRECORDSIZE : INPUT_RECORDSIZE);
    ONLINE_packetStandin().loopback = link_.get();
    for (int m = 0; m < count; ++m) {
      systems_.push_back(std::make_unique<InputSystemState>());
      Use(m);
      Start();
      AddDevice(2 + m, 4, 3);
    }
  }

  // Selected state and machine id change together; with only one of them changed, a system would
  // act under the other machine's id.
  void Use(int m) {
    INPUTSYS_select(systems_[static_cast<size_t>(m)].get());
    ONLINE_standin().hostMachineId = m;
  }

  // Held by pointer so that a state keeps its address when the vector grows, since INPUTSYS_select
  // is given that address.
  std::vector<std::unique_ptr<InputSystemState>> systems_;
  std::unique_ptr<GameLoopback> link_;
};

TEST_F(InputOnlineTest, TickWaitsUntilBothRecordsArrived) {
  StartMachines(2, false);
  g_readings[2] = Present(Button(0));
  g_readings[3] = Present(Button(1));

  Use(0);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_SAMPLE), 1);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 0);  // machine 1 has not sent yet
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 0);
  // Machine 1's sample completes the tick. Machine 1 can fetch at once, and machine 0 succeeds on
  // its next try without sampling again.
  Use(1);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_SAMPLE), 1);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 1);
  const InputFrame seenByOne = INPUTSYS_currentFrame();
  Use(0);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 1);
  const InputFrame& frame = INPUTSYS_currentFrame();
  EXPECT_EQ(std::memcmp(&frame, &seenByOne, sizeof frame), 0);  // lockstep: one frame
  EXPECT_EQ(frame.records[0].Word0(0) & ENTRY_BUTTONS, Button(0));
  EXPECT_EQ(frame.records[1].Word0(0) & ENTRY_BUTTONS, Button(1));
  // Byte 4 names the pressing device; machine 1's pad is device 2 + 1 = 3.
  EXPECT_EQ(frame.records[1].bytes[4], 3);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_ARRIVED), 1);

  // Re-armed, machine 0 waits for the next frame again.
  INPUTSYS_command(INPUTCMD_SETREADY, nullptr, 0);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 0);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_REMOTEPLUGEVENT, nullptr, 0), 1);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_REMOTESTATE2, nullptr, 0), 0);
}

TEST_F(InputOnlineTest, SixtyFpsRepeatSendsNothingOnTheRepeatTick) {
  Settings_SetInt("ONLINE/RUN_60_FPS_FE", 1);
  StartMachines(2, false);
  const int buttons[] = {0, 1, 2, 3};
  for (int tick = 0; tick < 4; ++tick) {
    g_readings[2] = Present(Button(buttons[tick]));
    g_readings[3] = Present();
    int results[2];
    // Both machines sample before either fetches, as a fetch needs the records of both.
    for (int m = 0; m < 2; ++m) {
      Use(m);
      EXPECT_EQ(INPUTSYS_command(INPUTCMD_SAMPLE), 1);
    }
    for (int m = 0; m < 2; ++m) {
      Use(m);
      results[m] = INPUTSYS_command(INPUTCMD_FETCH);
      INPUTSYS_command(INPUTCMD_SETREADY, nullptr, 0);
    }
    // A fetch returns 1 for a new frame on even ticks and 2 for the repeat on odd ones.
    const int expected = tick % 2 == 0 ? 1 : 2;
    EXPECT_EQ(results[0], expected) << tick;
    EXPECT_EQ(results[1], expected) << tick;
    // Runs 1, 1, 2, 2 over the four ticks: the sample of an odd tick puts nothing on the link.
    EXPECT_EQ(link_->Queued(0), tick / 2 + 1) << tick;
    // The repeat tick plays the previous frame again.
    const int shown = tick % 2 == 0 ? buttons[tick] : buttons[tick - 1];
    // The expected buttons are 0, 0, 2, 2; buttons 1 and 3, down only on repeat ticks, do not
    // show.
    EXPECT_EQ(INPUTSYS_currentFrame().records[0].Word0(0) & ENTRY_BUTTONS, Button(shown)) << tick;
  }
}

TEST_F(InputOnlineTest, LanRecordsAreWidenedFrom62Bytes) {
  StartMachines(2, true);
  // A LAN record has room for four devices: 14 bytes of header and 4 * 12 bytes of entries make
  // 62.
  EXPECT_EQ(INPUTSYS_getDeviceCount(), 4);
  SysDeviceSample pad = Present(Button(5));
  pad.sticks[0] = 200;
  g_readings[3] = pad;
  for (int m = 0; m < 2; ++m) {
    Use(m);
    INPUTSYS_command(INPUTCMD_SAMPLE);
  }
  Use(0);
  ASSERT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 1);
  const ControllerRecord& remote = INPUTSYS_currentFrame().records[1];
  EXPECT_EQ(remote.Word0(0) & ENTRY_BUTTONS, Button(5));
  EXPECT_EQ(remote.Stick(0, 0), 200);
  // Bytes 62 to 109 are entries 4 to 7, which the wire form does not carry.
  for (int i = INPUT_LANRECORDSIZE; i < INPUT_RECORDSIZE; ++i) EXPECT_EQ(remote.bytes[i], 0) << i;
}

TEST_F(InputOnlineTest, MalformedPacketsAreRefused) {
  Start();
  GamePacketStandin& link = ONLINE_packetStandin();
  // A packet is 8 leading bytes and four records of 110 bytes, 448 in all.
  std::vector<uint8_t> good(8 + INPUT_FRAMESIZE, 0);
  good[8 + INPUT_RECORDSIZE + 4] = 9;  // machine 1's pressing device
  link.incoming.push_back(good);
  ASSERT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 1);
  // Without this the fetches below would return 1 for the frame already held, and the refusals
  // would not show.
  INPUTSYS_command(INPUTCMD_SETREADY, nullptr, 0);
  const InputFrame before = INPUTSYS_currentFrame();

  link.incoming.push_back(std::vector<uint8_t>(good.begin(), good.end() - 1));  // short
  link.incoming.push_back(std::vector<uint8_t>(3, 0));                          // shorter
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 0);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 0);
  EXPECT_EQ(std::memcmp(&INPUTSYS_currentFrame(), &before, sizeof before), 0);
  EXPECT_EQ(INPUTSYS_currentFrame().records[1].bytes[4], 9);

  // A LAN record naming device 5 of a 4-device link.
  link.lanMode = true;
  std::vector<uint8_t> lan(8 + 4 * INPUT_LANRECORDSIZE, 0);
  // Word 0 of entry 1 in machine 1's record, at 8 + 62 + 14 + 12 = 96. The link's devices are 0 to
  // 3.
  PutLE32(lan.data() + 8 + INPUT_LANRECORDSIZE + 14 + 12,
          ENTRY_ACTIVE | ENTRY_LEFT | 5u << ENTRY_DEVICESHIFT);
  link.incoming.push_back(lan);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 0);
  EXPECT_FALSE(INPUTSYS_collectActiveDevices());
  EXPECT_EQ(INPUTSYS_sideCount(0), 0);
}

TEST_F(InputOnlineTest, SlotsTravelOnTheControlChannelAndBadOnesAreRefused) {
  Start();
  AddDevice(2, 4, 3);
  GamePacketStandin& link = ONLINE_packetStandin();
  ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(0, 1));
  ASSERT_EQ(link.controlSent.size(), 1u);
  // Assigning a local device sends its controller slot to the other side as a single byte.
  EXPECT_EQ(link.controlSent[0], std::vector<uint8_t>{0});

  // Each assignment of a remote device takes its slot from the control channel, so the byte is
  // queued first. A slot of 200 is refused, yet the device still joins the side, only with no
  // slot.
  link.controlIncoming.push_back({200});
  ASSERT_TRUE(INPUTSYS_assignDeviceSide(1, 2, 0));
  link.controlIncoming.push_back({3});
  ASSERT_TRUE(INPUTSYS_assignDeviceSide(1, 4, 0));
  ASSERT_TRUE(INPUTSYS_assignDeviceSide(1, 5, 0));  // nothing came: no slot
  EXPECT_EQ(INPUTSYS_state().sides[1][2].slot, INPUT_NOSLOT);
  EXPECT_EQ(INPUTSYS_state().sides[1][4].slot, 3);
  EXPECT_EQ(INPUTSYS_state().sides[1][5].slot, INPUT_NOSLOT);

  // A LAN game sends nothing.
  link.lanMode = true;
  INPUTSYS_clearSideAssignments();
  ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(0, 1));
  // Still the one packet from the first assignment.
  EXPECT_EQ(link.controlSent.size(), 1u);
}

TEST_F(InputOnlineTest, EscapeAndThePausingMachineFollowPossession) {
  Start();
  AddDevice(2, 4, 3);
  INPUTSYS_command(INPUTCMD_SETMODE, nullptr, INPUTMODE_MATCH);
  ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(0, 1));
  GamePacketStandin& link = ONLINE_packetStandin();
  // The assignment above sent its slot; the queue starts empty again.
  link.controlSent.clear();
  ASSERT_TRUE(INPUTSYS_assignDeviceSide(1, 3, 0));

  // Escape pauses only for the side in possession.
  inputtest::g_escape = true;
  // The local pad plays for side 1, so the first sample, with the ball at side 0, must carry no
  // pause bit and the second must. Offset 14 is word 0 of entry 0.
  inputtest::GiveBallTo(0);
  INPUTSYS_command(INPUTCMD_SAMPLE);
  inputtest::GiveBallTo(1);
  INPUTSYS_command(INPUTCMD_SAMPLE);
  ASSERT_EQ(link.queued.size(), 2u);
  ASSERT_EQ(link.queued[1].size(), static_cast<size_t>(INPUT_RECORDSIZE));
  EXPECT_FALSE(GetLE32(link.queued[0].data() + 14) & ENTRY_PAUSE);
  EXPECT_TRUE(GetLE32(link.queued[1].data() + 14) & ENTRY_PAUSE);

  // Machines 0 and 1 both ask for a pause: the one whose side has the ball
  // pauses, through its device with the pause bit on that side.
  std::vector<uint8_t> packet(8 + INPUT_FRAMESIZE, 0);
  // Byte 12 is the request word; 1 asks for a pause.
  for (int m = 0; m < 2; ++m) PutLE16(packet.data() + 8 + m * INPUT_RECORDSIZE + 12, 1);
  PutLE32(packet.data() + 8 + 14, ENTRY_PAUSE);
  PutLE32(packet.data() + 8 + INPUT_RECORDSIZE + 14 + 12 * 3, ENTRY_PAUSE | 3u << ENTRY_DEVICESHIFT);
  // Machine 0's device 0 plays for side 1 and machine 1's device 3 for side 0. With the ball at
  // side 0 the pause therefore belongs to machine 1 and device 3.
  inputtest::GiveBallTo(0);
  link.incoming.push_back(packet);
  ASSERT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 1);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_PAUSINGMACHINE), 1);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_PAUSINGDEVICE), 3);
  uint8_t buffer[8] = {};
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_TAKEPAUSE, buffer), 1);

  // Nobody on the side with the ball asks: no pausing machine.
  INPUTSYS_command(INPUTCMD_SETREADY, nullptr, 0);
  // No device was assigned to side 2, so the same packet now yields no pause.
  inputtest::GiveBallTo(2);
  link.incoming.push_back(packet);
  ASSERT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 1);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_TAKEPAUSE, buffer), 0);

  // Controlling machine: machine 1 with two machines connected.
  link.machineCount = 2;
  INPUTSYS_command(INPUTCMD_RESETCONTROLLING, nullptr, 1);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_GETCONTROLLING), 1);
  INPUTSYS_command(INPUTCMD_CLEARCONTROLLING);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_GETCONTROLLING), 0);
}

}  // namespace
