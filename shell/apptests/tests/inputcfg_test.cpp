// Controller identification: names, the model table, brand defaults and the
// reader of config.dat, well-formed and malformed.
#include "shell/inputcfg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apptest.h"

namespace {

using apptest::AppShellTest;

TEST(InputCfgNames, CompareIgnoresCaseSpacesPunctuationAndLeadingHighBytes) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  const Case cases[] = {
      {"Logitech Dual Action", "LogitechDualAction", 0},
      {"LogitechDualAction(USB)", "logitech dual action usb", 0},
      {"\xAE\xAEGamepad", "gamepad", 0},
      {"MP-8866 Dual", "MP8866dual", 0},
      {"Gamepad", "GamepadPro", -1},
      {"GamepadPro", "Gamepad", 1},
      {"", "", 0},
      {"abc", "abd", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(INPUTCFG_compareNames(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(InputCfgNames, ModelTableMatchesByPrefixWithAffixes) {
  struct Case {
    const char* name;
    int model;
  };
  const Case cases[] = {
      {"Logitech Dual Action", 23},     // spaces removed, a prefix of row 23
      {"LogitechDualActionUSB", 23},    //
      {"LogitechDualAction(USB)", 23},  // row 23's second name with an affix
      {"Keyboard", 1},                  //
      {"GravisGamePadPro", 7},          // row 6's names are shorter
      {"WingManGamepad(USB)", 16},      // affixed second name
      {"Xterminatorlaptop", 10},        // "laptop" affix
      {"InteractGamingDevice", 12},     // the first of two equal rows
      {"BULLFROG", 59},                 // a prefix of the name
      {"Thrustmaster Vibrating Gamepad", 51},
      {"Unknown Pad 3000", 0},
      {"", 0},  // nothing to compare
      {"   ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(INPUTCFG_matchModel(c.name, 10), c.model) << c.name;
  EXPECT_EQ(INPUTCFG_matchModel(nullptr, 10), 0);
  EXPECT_STREQ(INPUTCFG_modelName(23, 0), "LogitechDualActionUSB");
  EXPECT_STREQ(INPUTCFG_modelName(23, 1), "LogitechDualAction");
  EXPECT_STREQ(INPUTCFG_modelName(32, 0), "");
  EXPECT_STREQ(INPUTCFG_modelName(60, 0), "");
  EXPECT_STREQ(INPUTCFG_affix(7), "(auto detect)");
}

TEST(InputCfgNames, BrandsGiveTheirModelAndButtons) {
  int16_t codes[16] = {};
  EXPECT_EQ(INPUTCFG_brandDefaults("LOGITECH Cordless", codes), 16);
  EXPECT_EQ(codes[5], 10);
  EXPECT_EQ(codes[9], 6);
  EXPECT_EQ(INPUTCFG_brandDefaults("sidewinder thing", nullptr), 28);
  EXPECT_EQ(INPUTCFG_brandDefaults("Xterminator II", nullptr), 7);
  EXPECT_EQ(INPUTCFG_brandDefaults("Gravis Destroyer", codes), 7);
  EXPECT_EQ(codes[3], 5);
  EXPECT_EQ(codes[4], 4);
  int16_t untouched[16] = {9, 9, 9};
  EXPECT_EQ(INPUTCFG_brandDefaults("Acme Pad", untouched), 3);
  EXPECT_EQ(untouched[0], 9);
  EXPECT_FALSE(INPUTCFG_hasBrand("Acme Pad"));
  for (int count : {0, 1, 13, 16}) EXPECT_EQ(INPUTCFG_defaultModelForButtons(count), 0) << count;
  for (int count : {2, 10, 12}) EXPECT_EQ(INPUTCFG_defaultModelForButtons(count), 3) << count;
}

int Find(const std::string& text, const char* product, int* count, int16_t* codes) {
  return INPUTCFG_findConfigText(text.data(), text.size(), product, count, codes);
}

const char* const kConfig =
    "\"Acme Pad\" 6 \"Acme\" 0 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9\n"
    "\"Logitech Dual Action\" 40 \"second\" 0\n"
    "  1 2 3 4 5 6 7 8 9 10 11 12 -1 0 0 70000\n"
    "\"Saitek P880 Pad USB\" 1 \"x\" 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n";

TEST(InputCfgFile, RecordsMatchByNameAndGiveModelCountAndCodes) {
  int count = 0;
  int16_t codes[16] = {};
  EXPECT_EQ(Find(kConfig, "LogitechDualAction", &count, codes), 23);
  EXPECT_EQ(count, 16);  // clamped
  EXPECT_EQ(codes[0], 1);
  EXPECT_EQ(codes[11], 12);
  EXPECT_EQ(codes[12], -1);
  EXPECT_EQ(codes[15], static_cast<int16_t>(70000));  // stored as 16 bits
  EXPECT_EQ(Find(kConfig, "Saitek P880 Pad USB", &count, codes), 45);
  EXPECT_EQ(count, 2);
  // A name in the file that is no known model does not count; count and
  // codes stay as they were.
  count = 7;
  codes[0] = 42;
  EXPECT_EQ(Find(kConfig, "Acme Pad", &count, codes), 0);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(codes[0], 42);
  EXPECT_EQ(Find(kConfig, "Nothing", &count, codes), 0);
}

// The file is parsed once into its records; the look-ups search them.
TEST(InputCfgFile, ParsedOnceIntoRecords) {
  std::vector<InputConfigRecord> records;
  ASSERT_TRUE(INPUTCFG_parseConfig(kConfig, std::strlen(kConfig), &records));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_STREQ(records[1].name, "Logitech Dual Action");
  const int models[] = {0, 23, 45};
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].model, models[i]) << i;
  EXPECT_EQ(INPUTCFG_findConfigIn(records, "SaitekP880PadUSB", nullptr, nullptr), 45);
  // A cut record ends the list; the records before it stand.
  const std::string cut = std::string(kConfig) + "\"Logitech Dual Action\" 12 \"b\" 0 1 2";
  ASSERT_TRUE(INPUTCFG_parseConfig(cut.data(), cut.size(), &records));
  EXPECT_EQ(records.size(), 3u);
  EXPECT_FALSE(INPUTCFG_parseConfig(nullptr, 0, &records));
  EXPECT_TRUE(records.empty());
}

TEST(InputCfgFile, MalformedOrCutRecordsEndTheScanSafely) {
  const std::string good = "\"Logitech Dual Action\" 12 \"b\" 0 1 2 3 4 5 6 7 8 9 10 11 12 0 0 0 0\n";
  const std::string cases[] = {
      "",                                                               // empty
      "\"Logitech Dual Action\" 12 \"b\" 0 1 2 3",                      // cut inside the codes
      "\"Logitech Dual Action",                                         // unterminated name
      "Logitech 12 \"b\" 0 1 2 3 4 5 6 7 8 9 10 11 12 0 0 0 0",         // name without quotes
      "\"Acme\" twelve \"b\" 0",                                        // a word for a number
      "\"Acme\" 2 \"b\" 0 1 2 3 4 5 6 7 8 9 10 11 12 0 0 0 x " + good,  // stops before the good one
      "\"Acme\" - \"b\"",                                               // a sign alone
      "\"Acme\" 99999999999999999999 \"b\" 0 1 2 3 4 5 6 7 8 9 10 11 12 0 0 0 0",
  };
  for (const std::string& text : cases) {
    int count = 0;
    int16_t codes[16] = {};
    EXPECT_EQ(Find(text, "Logitech Dual Action", &count, codes), 0) << text;
  }
  // A name far longer than the name buffer is cut, and reading goes on.
  const std::string longName =
      "\"" + std::string(5000, 'L') + "\" 4 \"b\" 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n";
  int count = 0;
  EXPECT_EQ(Find(longName + good, "Logitech Dual Action", &count, nullptr), 23);
  EXPECT_EQ(count, 12);
  // Bytes of every value, nothing read outside the text.
  std::string noise;
  for (int i = 0; i < 512; ++i) noise.push_back(static_cast<char>((i * 37) & 0xFF));
  for (size_t n = 0; n <= noise.size(); n += 17) Find(noise.substr(0, n), "x", &count, nullptr);
  for (size_t n = 0; n <= good.size(); ++n) Find(good.substr(0, n), "Logitech Dual Action", &count, nullptr);
}

class InputCfgFileTest : public AppShellTest {};

TEST_F(InputCfgFileTest, FilesAreReadFromDiskAndAMissingFileGivesNothing) {
  const std::string path = temp_ / "config.dat";
  apptest::WriteFile(path, kConfig);
  int count = 0;
  int16_t codes[16] = {};
  EXPECT_EQ(INPUTCFG_findConfig(path.c_str(), "Logitech Dual Action", &count, codes), 23);
  std::string backslashed = path;
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(INPUTCFG_findConfig(backslashed.c_str(), "Logitech Dual Action", &count, codes), 23);
  EXPECT_EQ(INPUTCFG_findConfig((temp_ / "missing.dat").c_str(), "Logitech Dual Action", &count, codes), 0);
  EXPECT_EQ(INPUTCFG_findConfig(nullptr, "x", &count, codes), 0);
}

TEST_F(InputCfgFileTest, DefaultMapsComeFromTheShippedFileForTheSameModelOnly) {
  // The shipped file lies at data/system/config.dat under the working folder.
  const std::string cwd = std::filesystem::current_path();
  apptest::WriteFile(temp_ / "data/system/config.dat",
                     "\"LogitechDualAction\" 12 \"b\" 0 5 4 3 2 1 0 0 0 0 0 0 0 0 0 0 9\n"
                     "\"Gamepad Pro\" 10 \"b\" 0 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7\n");
  std::filesystem::current_path(temp_.path());
  INPUTCFG_loadDefaultControllerMap(23);
  int16_t codes[16] = {};
  ASSERT_TRUE(SYSDEVICE_modelConfig(23, codes, nullptr));
  EXPECT_EQ(codes[0], 5);
  EXPECT_EQ(codes[15], 9);
  // Model 9's names ("GamePadProUSB") find no record of model 9.
  INPUTCFG_loadDefaultControllerMap(9);
  EXPECT_FALSE(SYSDEVICE_modelConfig(9, nullptr, nullptr));
  INPUTCFG_loadDefaultControllerMap(8);  // "GamepadPro": the second record
  int16_t eight[16] = {};
  ASSERT_TRUE(SYSDEVICE_modelConfig(8, eight, nullptr));
  EXPECT_EQ(eight[0], 7);
  INPUTCFG_loadDefaultControllerMap(0);
  INPUTCFG_loadDefaultControllerMap(99);
  std::filesystem::current_path(cwd);
}

}  // namespace
