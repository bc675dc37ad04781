/*
 * Carries game packets and control messages either between the machines of one process, through an
 * installed GameLoopback, or through plain queues that tests fill and inspect. The loopback
 * gathers the machines' records into per-tick frames: Queue adds a record, and Read hands a frame
 * out once the whole link has contributed. The free functions take the calling machine from
 * ONLINE_getHostMachineId, so that id must be switched before acting for another machine.
 */
#include "net/standin_gamepackets.h"

#include <algorithm>
#include <cstring>

#include "net/online.h"
#include "shell/standin_log.h"

namespace {

GamePacketStandin g_packets;

int CallingMachine() {
  const int id = ONLINE_getHostMachineId();
  return id >= 0 && id < 4 ? id : 0;
}

}  // namespace

// Any record size but 62 becomes 110, so a frame is 248 or 440 bytes and fits, with its 8-byte
// header, the 512-byte packet buffer.
GameLoopback::GameLoopback(int machines, int recordSize)
    : machines_(std::clamp(machines, 1, 4)), recordSize_(recordSize == 62 ? 62 : 110) {}

void GameLoopback::Queue(int machine, const uint8_t* data, int length) {
  if (machine < 0 || machine >= machines_) return;
  // A machine's records go to ticks 0, 1, 2 and so on, whatever the others have done. If machine 0
  // queues three first, ticks 0 to 2 exist with one arrival each until machine 1 catches up.
  const uint32_t tick = sent_[machine]++;
  while (base_ + ticks_.size() <= tick) {
    Tick fresh;
    // Room for four records even on a smaller link; with two machines of 110 bytes, bytes 220 to
    // 439 stay zero.
    fresh.frame.assign(static_cast<size_t>(4 * recordSize_), 0);
    ticks_.push_back(std::move(fresh));
  }
  Tick& slot = ticks_[tick - base_];
  const int n = std::clamp(length, 0, recordSize_);
  if (n > 0) std::memcpy(slot.frame.data() + machine * recordSize_, data, static_cast<size_t>(n));
  ++slot.arrived;
  // Ticks every machine has read are dropped.
  while (!ticks_.empty()) {
    bool allRead = true;
    // read_ is the next tick a machine will read, so a value above base_ means it is done with the
    // oldest one.
    for (int m = 0; m < machines_; ++m) allRead = allRead && read_[m] > base_;
    if (!allRead) break;
    ticks_.pop_front();
    ++base_;
  }
}

bool GameLoopback::Read(int machine, uint8_t* buffer, int* length) {
  if (machine < 0 || machine >= machines_) return false;
  const uint32_t tick = read_[machine];
  if (tick < base_ || tick - base_ >= ticks_.size()) return false;
  const Tick& slot = ticks_[tick - base_];
  if (slot.arrived < machines_) return false;
  const int size = static_cast<int>(slot.frame.size());
  std::memset(buffer, 0, ONLINE_PACKETHEADER);
  // Lowest byte first: a frame of 440 bytes (0x01B8) puts 0xB8 in byte 4 and 0x01 in byte 5.
  buffer[0] = static_cast<uint8_t>(tick);
  buffer[1] = static_cast<uint8_t>(tick >> 8);
  buffer[2] = static_cast<uint8_t>(tick >> 16);
  buffer[3] = static_cast<uint8_t>(tick >> 24);
  buffer[4] = static_cast<uint8_t>(size);
  buffer[5] = static_cast<uint8_t>(size >> 8);
  std::memcpy(buffer + ONLINE_PACKETHEADER, slot.frame.data(), slot.frame.size());
  if (length) *length = ONLINE_PACKETHEADER + size;
  ++read_[machine];
  return true;
}

void GameLoopback::SendControl(int machine, const uint8_t* data, int length) {
  for (int m = 0; m < machines_; ++m)
    if (m != machine) control_[m].emplace_back(data, data + std::max(length, 0));
}

int GameLoopback::ReadControl(int machine, uint8_t* data, int length) {
  if (machine < 0 || machine >= machines_ || control_[machine].empty()) return 0;
  std::vector<uint8_t> message = std::move(control_[machine].front());
  control_[machine].pop_front();
  // The message is already off the queue, so whatever exceeds length is lost, not kept for the
  // next call.
  const int n = std::min(static_cast<int>(message.size()), std::max(length, 0));
  if (n > 0) std::memcpy(data, message.data(), static_cast<size_t>(n));
  return n;
}

bool ONLINE_isLanMode() {
  STANDIN_call("ONLINE_isLanMode");
  return g_packets.lanMode;
}

int ONLINE_getMachineCount() {
  return g_packets.loopback ? g_packets.loopback->Machines() : g_packets.machineCount;
}

void ONLINE_queuePacket(const void* data, int length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (g_packets.loopback) {
    g_packets.loopback->Queue(CallingMachine(), bytes, length);
    return;
  }
  g_packets.queued.emplace_back(bytes, bytes + std::max(length, 0));
}

bool ONLINE_readPacket(void* buffer, int* length) {
  ++g_packets.reads;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (g_packets.loopback) return g_packets.loopback->Read(CallingMachine(), out, length);
  if (g_packets.incoming.empty()) return false;
  const std::vector<uint8_t> packet = std::move(g_packets.incoming.front());
  g_packets.incoming.pop_front();
  const size_t n = std::min(packet.size(), static_cast<size_t>(ONLINE_PACKETBUFFER));
  if (n > 0) std::memcpy(out, packet.data(), n);
  if (length) *length = static_cast<int>(n);
  return true;
}

int COMM_control(int command, void* pointer, int length) {
  uint8_t* bytes = static_cast<uint8_t*>(pointer);
  g_packets.controlCommands.push_back(command);
  if (command == 20) {
    if (!ONLINE_isConnected() || !bytes || length <= 0) return 0;
    if (g_packets.loopback)
      g_packets.loopback->SendControl(CallingMachine(), bytes, length);
    else
      g_packets.controlSent.emplace_back(bytes, bytes + length);
    return length;
  }
  if (command == 22) {
    if (!bytes || length <= 0) return 0;
    if (g_packets.loopback) return g_packets.loopback->ReadControl(CallingMachine(), bytes, length);
    if (g_packets.controlIncoming.empty()) return 0;
    std::vector<uint8_t> message = std::move(g_packets.controlIncoming.front());
    g_packets.controlIncoming.pop_front();
    const int n = std::min(static_cast<int>(message.size()), length);
    if (n > 0) std::memcpy(bytes, message.data(), static_cast<size_t>(n));
    return n;
  }
  return 0;
}

GamePacketStandin& ONLINE_packetStandin() { return g_packets; }
// Forgets the loopback pointer without deleting it: the link stays with whoever installed it.
void ONLINE_packetStandinReset() { g_packets = GamePacketStandin{}; }
