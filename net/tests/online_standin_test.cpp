// The online stand-ins that match presentation and audio call: the buffer
// swap with a loopback peer, the end of an online game on a report, the
// audio option keys, and every call noted in the stand-in log.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "net/online.h"
#include "net/standin_flow.h"
#include "net/standin_gamepackets.h"
#include "net/standin_shell.h"
#include "platform/settings.h"
#include "shell/standin_log.h"

namespace {

// Each test starts from default online and flow records, so a connected flag, a callback or a
// count set by one test does not reach the next.
class OnlineStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reports and the audio keys write to the settings store, so it is initialised first.
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    ONLINE_standinReset();
    FLOW_standinReset();
    STANDIN_reset();
  }
  void TearDown() override {
    ONLINE_standinReset();
    FLOW_standinReset();
    // The two resets do not touch the audio slots, which live apart from those records, so they
    // are emptied one by one.
    for (int i = 0; i < OptionsManager::OPTIONS_AUDIOKEYS; ++i) OptionsManager::SetAudioCallback(i, nullptr);
  }
};

// Direction 1 hands this machine's value over and direction 0 takes the
// peer's: the two calls swap the values, as both machines' calls do.
TEST_F(OnlineStandinTest, SendSwapsWithTheScriptedPeer) {
  OnlineStandin& o = ONLINE_standin();
  o.connected = true;
  const int32_t peer = 0x5A5A1234;
  // The peer's value and its byte count go together: ONLINE_send refuses a take larger than
  // peerBytes, whatever peerValue contains.
  std::memcpy(o.peerValue, &peer, sizeof peer);
  o.peerBytes = sizeof peer;

  int32_t value = 77;
  EXPECT_TRUE(ONLINE_send(&value, sizeof value, 1));
  EXPECT_EQ(value, 77) << "handing over leaves the buffer";
  EXPECT_TRUE(ONLINE_send(&value, sizeof value, 0));
  EXPECT_EQ(value, peer);
  int32_t sent = 0;
  ASSERT_EQ(o.sentBytes, static_cast<int>(sizeof sent));
  std::memcpy(&sent, o.sentValue, sizeof sent);
  EXPECT_EQ(sent, 77);

  struct Case {
    const char* what;
    bool connected;
    void* buffer;
    int size;
    int direction;
  };
  int64_t wide = 0;
  uint8_t big[ONLINE_SENDMAX + 1] = {};
  // Each row aims at one condition. The last asks for 8 bytes while peerBytes is still 4, and the
  // one before it uses a direction that is neither 0 nor 1.
  const Case refused[] = {
      {"offline", false, &value, 4, 0},
      {"no buffer", true, nullptr, 4, 1},
      {"empty", true, &value, 0, 1},
      {"larger than a send", true, big, ONLINE_SENDMAX + 1, 1},
      {"another direction", true, &value, 4, 2},
      {"more than the peer sent", true, &wide, 8, 0},
  };
  for (const Case& c : refused) {
    o.connected = c.connected;
    // Put back to 5 on each pass, so a refused call that still copied the peer's bytes would show.
    value = 5;
    wide = 5;
    EXPECT_FALSE(ONLINE_send(c.buffer, c.size, c.direction)) << c.what;
    EXPECT_EQ(value, 5) << c.what;
    EXPECT_EQ(wide, 5) << c.what;
  }
}

TEST_F(OnlineStandinTest, AReportEndsTheOnlineGame) {
  // The connection has to be set up again on each pass, because the first report clears it. The
  // setting goes back to 0 so that the 1 read later comes from this pass.
  for (void (*report)() : {ONLINE_reportDisconnect, ONLINE_reportOutOfSync}) {
    ONLINE_standin().connected = true;
    Settings_SetInt("IS_DISCONNECTED", 0);
    report();
    EXPECT_FALSE(ONLINE_isConnected());
    EXPECT_EQ(Settings_GetInt("IS_DISCONNECTED"), 1);
  }
  EXPECT_EQ(ONLINE_standin().disconnectReports, 1);
  EXPECT_EQ(ONLINE_standin().outOfSyncReports, 1);
}

int g_slotValues[OptionsManager::OPTIONS_AUDIOKEYS];
// OptionsAudioFn carries only the value, so one function per slot is needed to tell which slot was
// called.
template <int N>
void Slot(int value) {
  g_slotValues[N] = value;
}

TEST_F(OnlineStandinTest, AudioOptionKeysAreCreatedAndCallTheirSlots) {
  SettingsStore* store = SettingsStore::Instance();
  store->SetInt("OPTIONS/MUSICVOLUME", 80);  // the user's settings gave this one
  OptionsManager::BindSettings();
  for (const char* key : OptionsManager::OPTIONS_AUDIOKEYNAMES) EXPECT_TRUE(store->Exists(key)) << key;
  EXPECT_EQ(store->GetInt("OPTIONS/COMMENTARYVOLUME"), 0);
  EXPECT_EQ(store->GetInt("OPTIONS/SFXMIX"), 0);
  EXPECT_EQ(store->GetInt("OPTIONS/MUSICVOLUME"), 80) << "a loaded value is kept";

  // Empty slots: a change calls nothing and the value is still stored.
  store->SetInt("OPTIONS/GAMESFXVOLUME", 30);
  EXPECT_EQ(store->GetInt("OPTIONS/GAMESFXVOLUME"), 30);

  // No set below uses -1, so a -1 left at the end means that slot's function was not called.
  for (int& v : g_slotValues) v = -1;
  OptionsManager::SetAudioCallback(0, Slot<0>);
  OptionsManager::SetAudioCallback(1, Slot<1>);
  OptionsManager::SetAudioCallback(3, Slot<3>);
  OptionsManager::SetAudioCallback(4, Slot<4>);
  OptionsManager::SetAudioCallback(5, Slot<0>);  // no sixth slot: ignored
  store->SetInt("OPTIONS/COMMENTARYVOLUME", 55);
  store->SetInt("options/gamesfxvolume", 66);  // the store takes keys in any case
  store->SetInt("OPTIONS/MENUSFXVOLUME", 11);  // its slot stays empty
  // The handler receives the float's bits; without the conversion the slot would hold 1109917696
  // instead of 42.
  store->SetFloat("OPTIONS/MUSICVOLUME", 42.0f);
  store->SetInt("OPTIONS/SFXMIX", 2);
  EXPECT_EQ(g_slotValues[0], 55);
  EXPECT_EQ(g_slotValues[1], 66);
  EXPECT_EQ(g_slotValues[2], -1);
  EXPECT_EQ(g_slotValues[3], 42);
  EXPECT_EQ(g_slotValues[4], 2);
}

TEST_F(OnlineStandinTest, EveryServiceNotesItself) {
  ONLINE_standin().connected = true;
  struct Case {
    const char* name;
    void (*call)();
  };
  // Static, so the lambdas can use it without a capture and still convert to plain function
  // pointers.
  static int32_t word = 0;
  const Case cases[] = {
      {"ONLINE_isLanMode", [] { EXPECT_FALSE(ONLINE_isLanMode()); }},
      {"ONLINE_getLocalMachineId", [] { EXPECT_EQ(ONLINE_getLocalMachineId(), 0); }},
      {"ONLINE_send", [] { ONLINE_send(&word, sizeof word, 1); }},
      {"COMM_setInMatch", [] { COMM_setInMatch(1); }},
      {"ONLINE_setCallback", [] { ONLINE_setCallback(nullptr); }},
      {"ONLINE_setCallback2", [] { ONLINE_setCallback2(nullptr); }},
      {"ONLINE_reportDisconnect", [] { ONLINE_reportDisconnect(); }},
      {"ONLINE_reportOutOfSync", [] { ONLINE_reportOutOfSync(); }},
      {"OptionsManager::CreateAudioKeys", [] { OptionsManager::CreateAudioKeys(); }},
  };
  for (const Case& c : cases) {
    // Compared with the count before the call, so earlier entries of the same name do not matter.
    const int before = STANDIN_log().Count(c.name);
    c.call();
    EXPECT_EQ(STANDIN_log().Count(c.name), before + 1) << c.name;
  }
  EXPECT_EQ(FLOW_standin().inMatch, 1);
}

}  // namespace
