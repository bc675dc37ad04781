// Game packets and the control channel of the comm glue, as the input system
// uses them: each machine queues its controller record for every sampled
// tick, and reads back packets that hold the tick's whole input frame.
//
// Stand-in until networking is built. Without a loopback the calls are
// recorded (every queued packet and control message) and the packets read
// come from a queue that tests fill. With a loopback installed, the machines
// of one process play a game with each other: the machine that calls is the
// one ONLINE_getHostMachineId names; once every machine of the link has
// queued its record of a tick, each of them can read a packet with that
// tick's frame, and control messages go to every other machine.
//
// A packet read is, from its byte 0: the tick number (32 bits), the length of
// the frame (16 bits), two zero bytes, then the frame: four 62-byte records
// in a LAN game, else four 110-byte records.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

constexpr int ONLINE_PACKETBUFFER = 512;
constexpr int ONLINE_PACKETHEADER = 8;

// True in a LAN game (4 devices per machine, 62-byte records on the wire).
bool ONLINE_isLanMode();
// The number of connected machines.
int ONLINE_getMachineCount();
// Queues a game packet.
void ONLINE_queuePacket(const void* data, int length);
// True when a game packet was read into the 512-byte buffer; its length goes
// through length when that is not null.
bool ONLINE_readPacket(void* buffer, int* length = nullptr);
// The comm glue's command entry: 20 sends length bytes at pointer to the
// peers on the control channel (only while connected); 22 reads length bytes
// from a peer on that channel (0 when nothing more comes); other commands
// are only recorded.
int COMM_control(int command, void* pointer, int length);

// Machines of one process joined as one link.
class GameLoopback {
 public:
  // machines: 2 to 4; recordSize: 62 or 110.
  GameLoopback(int machines, int recordSize);

  void Queue(int machine, const uint8_t* data, int length);
  bool Read(int machine, uint8_t* buffer, int* length);
  void SendControl(int machine, const uint8_t* data, int length);
  int ReadControl(int machine, uint8_t* data, int length);

  int Machines() const { return machines_; }
  // Records queued by a machine and packets it has read.
  int Queued(int machine) const { return static_cast<int>(sent_[machine]); }
  int Delivered(int machine) const { return static_cast<int>(read_[machine]); }

 private:
  struct Tick {
    std::vector<uint8_t> frame;
    int arrived = 0;
  };
  int machines_;
  int recordSize_;
  std::deque<Tick> ticks_;  // from tick base_ on
  uint32_t base_ = 0;
  uint32_t sent_[4] = {};
  uint32_t read_[4] = {};
  std::deque<std::vector<uint8_t>> control_[4];
};

struct GamePacketStandin {
  bool lanMode = false;
  int machineCount = 1;
  GameLoopback* loopback = nullptr;
  // Without a loopback: what was queued and sent, and what is read.
  std::vector<std::vector<uint8_t>> queued;
  std::deque<std::vector<uint8_t>> incoming;
  std::vector<std::vector<uint8_t>> controlSent;
  std::deque<std::vector<uint8_t>> controlIncoming;
  int reads = 0;
  // Every COMM_control call's command, in order.
  std::vector<int> controlCommands;
};
GamePacketStandin& ONLINE_packetStandin();
void ONLINE_packetStandinReset();
