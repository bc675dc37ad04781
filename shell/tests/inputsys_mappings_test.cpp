// Button mappings: the bind types, the user's key map, the reset, bindings by
// mode, the model table and the pad mappings file.
#include <fstream>

#include "inputsys_testutil.h"
#include "shell/datafile.h"
#include "shell/sysdevice_internal.h"

namespace {

using inputtest::InputSysTest;

int Bind(int device, int32_t mask, int32_t mask2, int32_t type) {
  int32_t words[3] = {mask, mask2, type};
  return INPUTSYS_command(INPUTCMD_BIND, words, device);
}

int Binding(int device, int32_t mask) { return INPUTSYS_command(INPUTCMD_GETBINDING, &mask, device); }

TEST_F(InputSysTest, BindTypesWriteButtonCodes) {
  Start();
  AddDevice(2, 4, 3);
  ControllerConfig* config = INPUTSYS_getControllerConfig();
  ASSERT_EQ(config->Source(), CONFIG_SOURCE_DEVICE);
  Bind(0, 1, 8, 0);  // button 0 reads physical button 3
  EXPECT_EQ(Binding(0, 1), 4);
  EXPECT_TRUE(config->RecordIsOwn(0));
  Bind(0, 1, 2, 1);  // swap 0 (bound to 4) and 1 (itself)
  EXPECT_EQ(Binding(0, 1), 2);
  EXPECT_EQ(Binding(0, 2), 4);
  Bind(0, 16, 2, 2);  // button 4 takes button 1's code; 1 is unbound
  EXPECT_EQ(Binding(0, 16), 4);
  EXPECT_EQ(Binding(0, 2), -1);
  int32_t mask = 16;
  INPUTSYS_command(INPUTCMD_UNBIND, &mask, 0);
  EXPECT_EQ(Binding(0, 16), -1);
  // Masks outside the twelve buttons change nothing.
  Bind(0, 3, 1, 0);
  Bind(0, 4096, 1, 0);
  EXPECT_EQ(Binding(0, 4), 0);

  // Under source 1 the record of the device's model; under other sources
  // nothing is written.
  config->SetSource(CONFIG_SOURCE_MODEL);
  Bind(0, 1, 2, 0);
  EXPECT_EQ(config->Code(3, 0), 2);
  config->SetSource(5);
  Bind(0, 1, 4, 0);
  EXPECT_EQ(config->Code(3, 0), 2);
  EXPECT_EQ(Binding(0, 1), 0);
}

TEST_F(InputSysTest, UserMapCommands) {
  Start();
  int32_t mask = 2048;
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_GETUSERKEY, &mask), 38);  // L at start
  // Bind A (30) to button 8: A leaves button 1, which becomes unbound.
  mask = 256;
  INPUTSYS_command(INPUTCMD_SETUSERKEY, &mask, 30);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_GETUSERKEY, &mask), 30);
  mask = 1;
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_GETUSERKEY, &mask), -1);
  mask = 12345;  // no entry has this mask: nothing happens
  INPUTSYS_command(INPUTCMD_SETUSERKEY, &mask, 31);
  mask = 2;
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_GETUSERKEY, &mask), 31);

  const ControllerConfig* config = INPUTSYS_getControllerConfig();
  EXPECT_TRUE(config->Saved());
  EXPECT_EQ(config->AppliedPair(0).key, -1);
  EXPECT_EQ(config->AppliedPair(9).key, 30);
  EXPECT_EQ(config->AppliedPair(9).mask, 256);

  // Bindings in the match: with the user's map; 10-15 give nothing.
  INPUTSYS_command(INPUTCMD_SETMODE, nullptr, INPUTMODE_MATCH);
  EXPECT_EQ(INPUTSYS_getButtonBinding(9).key, 30);
  EXPECT_EQ(INPUTSYS_getButtonBinding(0).key, 0);  // unbound: key 0, its mask
  EXPECT_EQ(INPUTSYS_getButtonBinding(0).mask, 1);
  EXPECT_EQ(INPUTSYS_getButtonBinding(12).key, 0);
  EXPECT_EQ(INPUTSYS_getButtonBinding(12).mask, 0);
  // With an in-game menu open, the defaults.
  PRESENTATION_standin().directorPaused = true;
  EXPECT_EQ(INPUTSYS_getButtonBinding(9).key, 1);
  EXPECT_EQ(INPUTSYS_getButtonBinding(12).key, 201);
  PRESENTATION_standin().directorPaused = false;
  // In the front end the defaults unless the custom map is on.
  INPUTSYS_command(INPUTCMD_SETMODE, nullptr, INPUTMODE_FRONTEND);
  EXPECT_EQ(INPUTSYS_getButtonBinding(9).key, 1);
  INPUTSYS_useCustomButtonMap(true);
  EXPECT_EQ(INPUTSYS_getButtonBinding(9).key, 30);
  // Out of range: nothing, never past the table.
  for (int i : {-1, 16, 1000}) {
    EXPECT_EQ(INPUTSYS_getButtonBinding(i).key, 0);
    EXPECT_EQ(INPUTSYS_getButtonBinding(i).mask, 0);
  }
}

TEST_F(InputSysTest, ResetKeepsTheConfigurationSource) {
  Start();
  ControllerConfig* config = INPUTSYS_getControllerConfig();
  config->SetSource(CONFIG_SOURCE_MODEL);
  config->SetCode(0, 15, 0x1234);  // the last byte pair of record 0 ...
  const uint8_t before97 = config->Bytes()[97];
  INPUTSYS_command(INPUTCMD_RESETUSERMAP);
  EXPECT_EQ(config->Source(), CONFIG_SOURCE_MODEL);
  EXPECT_EQ(config->Code(0, 15), 0x1234);
  EXPECT_EQ(config->Bytes()[97], before97);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(config->AppliedPair(i).key, CONFIG_defaultPairs()[i].key) << i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(config->ResetPair(i).mask, CONFIG_defaultPairs()[i].mask) << i;
  int32_t mask = 2048;
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_GETUSERKEY, &mask), 63);  // F5 again
}

TEST_F(InputSysTest, ModelTableMatchesProductNames) {
  struct Case {
    const char* name;
    int model;
  };
  const Case cases[] = {
      {"Logitech Dual Action (USB)", 23},
      {"logitech dual action", 23},
      {"Logitech Dual Action", 23},
      {"WingMan", 15},
      {"Saitek P880 Pad USB", 45},
      {"Gravis GamePad (GamePort)", 6},
      {"Microsoft SideWinder GamePad USB", 28},  // row 28 with "USB" comes first
      {"Microsoft\xC2\xAE SideWinder\xC2\xAE Plug & Play Game Pad", 33},
      {"P220 (auto detect)", 46},
      {"BULLFROG GAMEPAD laptop", 59},
      {"Totally Unknown Pad", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CONFIG_matchModel(c.name), c.model) << c.name;
  EXPECT_STREQ(CONFIG_modelName(23, 1), "LogitechDualAction");
  EXPECT_STREQ(CONFIG_modelName(60, 0), "");

  // Through the device records: the keyboard is model 1; without a device
  // there is no model.
  Start();
  AddDevice(1, 3, 1);
  EXPECT_EQ(INPUTSYS_getMappingSlot(0), 1);
  EXPECT_EQ(INPUTSYS_getMappingSlot(5), 0);
}

TEST_F(InputSysTest, ConfigurationHandsOverDevicesAndModelMaps) {
  // Set up by the controller configuration before the input system starts.
  SysDeviceInputHooks none;
  SYSDEVICE_setInputHooks(&none);
  SysDeviceRecord pad;
  pad.kind = 4;
  pad.device = 3;
  pad.model = 16;
  pad.read = inputtest::FakeRead;
  SysDeviceHooks().addDevice(pad);
  const int16_t codes[16] = {2, 1};
  SysDeviceHooks().storeModelConfig(16, "LogitechWingManGamepad", codes);
  Start();
  EXPECT_EQ(INPUTSYS_state().devices[0].desc.device, 3);
  const ControllerConfig* config = INPUTSYS_getControllerConfig();
  EXPECT_EQ(config->Code(16, 0), 2);
  EXPECT_STREQ(config->Name(16), "LogitechWingManGamepad");

  // Afterwards the hooks reach the input system.
  pad.device = 4;
  SysDeviceHooks().addDevice(pad);
  EXPECT_EQ(INPUTSYS_state().devices[1].desc.device, 4);
  SysDeviceHooks().setButtonBinding(16, 1, 7);
  EXPECT_EQ(config->Code(16, 1), 7);
  int key = 0, mask = 0;
  ASSERT_TRUE(SysDeviceHooks().getButtonBinding(8, &key, &mask));
  EXPECT_EQ(key, 63);  // front end: the defaults
  EXPECT_FALSE(SysDeviceHooks().getButtonBinding(16, &key, &mask));
  INPUTSYS_command(INPUTCMD_SETMODE, nullptr, INPUTMODE_MATCH);
  EXPECT_EQ(SysDeviceHooks().samplingMode(), 2);
  ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(1, 0));
  INPUTSYS_buildControllerTable(reinterpret_cast<const void*>(&AI_assignController));
  EXPECT_EQ(SysDeviceHooks().deviceForController(0), 4);
  EXPECT_EQ(SysDeviceHooks().deviceForController(1), -1);
}

TEST_F(InputSysTest, MappingChangedByCommandsSurvivesARestart) {
  Start();
  const std::string path = INPUTSYS_getMappingsPath();
  EXPECT_EQ(path, dir_ + "/KIVO 2005\\user\\mappings.dat");
  AddDevice(2, 4, 3);
  Bind(0, 1, 4, 0);
  int32_t mask = 2;
  INPUTSYS_command(INPUTCMD_SETUSERKEY, &mask, 45);  // X for button 1
  // The front end saves the block whole.
  int size = 0;
  const uint8_t* block = INPUTSYS_getConfigBlock(&size);
  ASSERT_EQ(size, CONTROLLERCONFIG_SIZE);
  std::filesystem::create_directories(dir_ + "/KIVO 2005/user");
  ASSERT_TRUE(DATAFILE_save(path.c_str(), block, static_cast<uint32_t>(size)));
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/KIVO 2005/user/mappings.dat"), 4457u);

  INPUTSYS_command(INPUTCMD_SHUTDOWN);
  Start();
  AddDevice(2, 4, 3);
  EXPECT_EQ(Binding(0, 1), 3);
  mask = 2;
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_GETUSERKEY, &mask), 45);  // pairs 0 and 1 come back
  INPUTSYS_command(INPUTCMD_SETMODE, nullptr, INPUTMODE_MATCH);
  EXPECT_EQ(INPUTSYS_getButtonBinding(1).key, 45);
  // The device's own map is read when it joins a side.
  ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(0, 0));
  EXPECT_EQ(INPUTSYS_state().devices[0].desc.codes[0], 3);

  // A file of another size is not taken.
  INPUTSYS_command(INPUTCMD_SHUTDOWN);
  {
    std::ofstream out(dir_ + "/KIVO 2005/user/mappings.dat", std::ios::binary | std::ios::trunc);
    out << std::string(100, '\x01');
  }
  Start();
  EXPECT_FALSE(INPUTSYS_getControllerConfig()->Saved());
  mask = 2;
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_GETUSERKEY, &mask), 31);
}

TEST_F(InputSysTest, OptionWords) {
  Start();
  INPUTSYS_command(INPUTCMD_SETOPTION, reinterpret_cast<void*>(1), 7);
  INPUTSYS_command(INPUTCMD_SETOPTION, reinterpret_cast<void*>(2), 9);  // no such word
  EXPECT_EQ(INPUTSYS_getOption(1), 7);
  EXPECT_EQ(INPUTSYS_getOption(0), 0);
  EXPECT_EQ(INPUTSYS_getOption(2), 0);
  EXPECT_EQ(INPUTSYS_command(99), 0);
}

}  // namespace
