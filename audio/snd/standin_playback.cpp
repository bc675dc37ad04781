// Banks, patches, voices, effects, the streams the video player does not use
// and event banks, standing in until the library's playback is built: each
// call notes itself in the stand-in log and answers -10 before SND_init and
// -9 (no slot) after, so a caller sees a library with nothing to play.
#include "audio/snd/snd.h"
#include "shell/standin_log.h"

namespace {

int Refuse(const char* name) {
  STANDIN_call(name);
  // Asked afresh on every call, so the answer returns to -10 once SND_shutdown has run.
  return SND_isInitialized() ? SND_ERR_NOSLOT : SND_ERR_NOTINIT;
}

}  // namespace

// The index pointer is not written, so a caller's variable keeps its old value (-1 in the core
// test); only the result tells that no bank was registered.
int SND_registerBank(int*, const void*) { return Refuse("SND_registerBank"); }
int SND_unregisterBank(int) { return Refuse("SND_unregisterBank"); }
int SND_getBankSize(int) { return Refuse("SND_getBankSize"); }
int SND_relocateBank(void*, int) { return Refuse("SND_relocateBank"); }
// Both answers are negative and handles are not, so no voice handle ever comes from here. The
// request is not read.
int SND_playPatch(int, int, const SoundPlayRequest*) { return Refuse("SND_playPatch"); }

int SND_stopVoice(int) { return Refuse("SND_stopVoice"); }
// Either code is nonzero, so a caller that tests the result as a plain truth value takes the voice
// as finished.
int SND_isVoiceFinished(int) { return Refuse("SND_isVoiceFinished"); }
int SND_getVoiceVolume(int) { return Refuse("SND_getVoiceVolume"); }
int SND_setVoiceVolume(int, int) { return Refuse("SND_setVoiceVolume"); }
int SND_rampVoiceVolume(int, int, int) { return Refuse("SND_rampVoiceVolume"); }
int SND_setVoicePitch(int, int) { return Refuse("SND_setVoicePitch"); }
int SND_setVoiceSpeed(int, int) { return Refuse("SND_setVoiceSpeed"); }
int SND_setVoiceDirection(int, int, int) { return Refuse("SND_setVoiceDirection"); }
int SND_setVoiceSend(int, int, int) { return Refuse("SND_setVoiceSend"); }
int SND_setVoiceDryLevel(int, int) { return Refuse("SND_setVoiceDryLevel"); }
int SND_setVoiceLowpass(int, int) { return Refuse("SND_setVoiceLowpass"); }
int SND_setVoiceHighpass(int, int) { return Refuse("SND_setVoiceHighpass"); }
int SND_setVoiceSpeakerLevels(int, const uint8_t*) { return Refuse("SND_setVoiceSpeakerLevels"); }
int SND_addVoiceProcessor(int, const void*) { return Refuse("SND_addVoiceProcessor"); }

int SND_setEffect(int, int, int, intptr_t, intptr_t) { return Refuse("SND_setEffect"); }
int SND_setEffectSend(int, int) { return Refuse("SND_setEffectSend"); }

// The result is a negative code here, not a byte count; converted to size_t unchecked it would
// become a huge size.
int SND_getStreamMemorySize(int, int) { return Refuse("SND_getStreamMemorySize"); }
// The memory block is neither touched nor kept, so it stays wholly the caller's.
int SND_createStream(const SoundPlayRequest*, int, int, void*, int) { return Refuse("SND_createStream"); }
int SND_startStream(int, int, const void*, intptr_t, int) { return Refuse("SND_startStream"); }
int SND_playStreamFile(int, int, const char*, int) { return Refuse("SND_playStreamFile"); }
int SND_stopStream(int) { return Refuse("SND_stopStream"); }
int SND_setStreamVolume(int, int, int) { return Refuse("SND_setStreamVolume"); }
int SND_setStreamVolumeImmediate(int, int) { return Refuse("SND_setStreamVolumeImmediate"); }
int SND_getStreamVolume(int) { return Refuse("SND_getStreamVolume"); }
int SND_setStreamSpeed(int, int) { return Refuse("SND_setStreamSpeed"); }
int SND_setStreamDirection(int, int, int) { return Refuse("SND_setStreamDirection"); }
int SND_setStreamSend(int, int, int) { return Refuse("SND_setStreamSend"); }
int SND_setStreamLowpass(int, int) { return Refuse("SND_setStreamLowpass"); }
int SND_setStreamHighpass(int, int) { return Refuse("SND_setStreamHighpass"); }
int SND_setStreamDryLevel(int, int) { return Refuse("SND_setStreamDryLevel"); }

// The allocator is not called, so a refused load leaves nothing to free.
int SND_loadEventBank(const void*, const char*, int, SndAllocateFn) { return Refuse("SND_loadEventBank"); }
int SND_unloadEventBank(int) { return Refuse("SND_unloadEventBank"); }
int SND_initEventStreams(void*, size_t, int) { return Refuse("SND_initEventStreams"); }
int SND_shutdownEventStreams() { return Refuse("SND_shutdownEventStreams"); }
