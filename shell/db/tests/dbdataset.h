// Tests over the fixture world: the databases the build makes from
// tools/data/testdb in <build>/testdata/data/cmn (found through
// KIVO_BINARY_DIR), opened as the game opens them, with a fresh settings
// store. The shipped world is bigger and changes with its generator; the
// fixture keeps the ids and values these tests name.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "career/career_services.h"
#include "os/msgbox.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbresult.h"
#include "shell/db/languagedb.h"

// The install folder of the fixture world; null without KIVO_BINARY_DIR.
inline const char* DataSetFolder() {
  static const std::string folder =
      std::getenv("KIVO_BINARY_DIR") ? std::string(std::getenv("KIVO_BINARY_DIR")) + "/testdata" : "";
  return folder.empty() ? nullptr : folder.c_str();
}

class DataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DataSetFolder()) GTEST_SKIP() << "KIVO_BINARY_DIR is not set";
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    s->SetString("AVAILABLE_LANGS", "eng,fre,ger");
    os::SetMessageBoxHeadless(true);
    TournamentManager::Current()->SetStandIn(0, false, 0);
    DATAFILE_setFolders(DataSetFolder(), "", "");
    DB_startup();
    ASSERT_EQ(DB_getState(), DB_STATE_FRONTEND);
    ASSERT_TRUE(LanguageDb::Instance()->SetLanguage("eng"));
    started_ = true;
  }
  void TearDown() override {
    if (started_) DB_shutdown();
    DbComputedField::SetHooks(nullptr, nullptr);  // as other tests of the engine expect
    TournamentManager::Current()->SetStandIn(0, false, 0);
    SettingsStore::Instance()->Shutdown();
  }

  static REDUX::Database& Main() { return *DB_getMainDatabase(); }
  static LanguageDb* Lang() { return LanguageDb::Instance(); }

 private:
  bool started_ = false;
};

// Collects the alert channel's lines while it lives.
class AlertCapture {
 public:
  AlertCapture() {
    Text().clear();
    console_ = PRINT_isdeviceon(PRINTDEV_CONSOLE);
    PRINT_setdevice(kDevice, "test capture", Capture);
    PRINT_setdeviceon(kDevice, 1);
    PRINT_setdeviceon(PRINTDEV_CONSOLE, 0);
  }
  ~AlertCapture() {
    PRINT_setdeviceon(kDevice, 0);
    PRINT_setdevice(kDevice, nullptr, nullptr);
    PRINT_setdeviceon(PRINTDEV_CONSOLE, console_);
  }
  static std::string& Text() {
    static std::string text;
    return text;
  }

 private:
  static constexpr int kDevice = 6;
  static void Capture(int, const char* text) { Text() += text; }
  int console_ = 0;
};
