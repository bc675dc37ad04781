/*
 * Converts controller records between the 110-byte form and the 62-byte LAN form, and unpacks a
 * packet's four records into a frame. The frame is built in a local copy and handed over after all
 * its checks pass, so a refused packet leaves the caller's frame as it was.
 */
#include "shell/inputsys_record.h"

#include <cstring>

void INPUTREC_narrow(const ControllerRecord& record, uint8_t out[INPUT_LANRECORDSIZE]) {
  std::memcpy(out, record.bytes, INPUT_LANRECORDSIZE);
}

void INPUTREC_widen(const uint8_t in[INPUT_LANRECORDSIZE], ControllerRecord* record) {
  std::memset(record->bytes, 0, sizeof record->bytes);
  std::memcpy(record->bytes, in, 60);
  PutLE16(record->bytes + 60, GetLE16(in + 60));
}

bool INPUTREC_frameFromPacket(const uint8_t* packet, size_t length, bool lan, InputFrame* frame) {
  constexpr size_t kHeader = 8;
  const int recordSize = lan ? INPUT_LANRECORDSIZE : INPUT_RECORDSIZE;
  const int devices = lan ? INPUT_LANENTRIES : INPUT_ENTRIES;
  // The least length is 8 + 4 * 62 = 256 bytes for LAN, else 8 + 4 * 110 = 448.
  if (!packet || length < kHeader + static_cast<size_t>(INPUT_MACHINES * recordSize)) return false;
  InputFrame incoming;
  for (int m = 0; m < INPUT_MACHINES; ++m) {
    const uint8_t* source = packet + kHeader + m * recordSize;
    if (lan)
      INPUTREC_widen(source, &incoming.records[m]);
    else
      std::memcpy(incoming.records[m].bytes, source, INPUT_RECORDSIZE);
    for (int d = 0; d < devices; ++d) {
      const uint32_t device = (incoming.records[m].Word0(d) & ENTRY_DEVICEMASK) >> ENTRY_DEVICESHIFT;
      if (device >= static_cast<uint32_t>(devices)) return false;
    }
  }
  *frame = incoming;
  return true;
}
