/*
 * Checks channel and device selection, late naming of a channel, and the file log's choice of
 * which names it will open. The fixture sets the environment variables, restarts the print module
 * so that it reads them, and routes output to a capture device whose lines the tests compare. The
 * file log test works in a temporary folder made current for its duration, because log names are
 * taken relative to the working folder.
 */
#include "platform/print.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/exit.h"

namespace {

// The device callback has no user argument, so the running fixture's vector is reached through
// this pointer. It is valid just while that fixture lives.
std::vector<std::string>* g_lines;
void Capture(int channel, const char* text) { g_lines->push_back(std::to_string(channel) + ":" + text); }

// Each test starts from a clean module with the capture device in slot 4.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("PRINT_CHANNEL");
    unsetenv("PRINT_DEVICE");
    g_lines = &lines;
  }
  // The variables have to be set before PRINT_init, which reads them. A null argument leaves its
  // variable as it is, including a value from an earlier Start in the same test. The console is
  // switched off last so that output goes to the capture device.
  void Start(const char* channels, const char* devices) {
    if (channels) setenv("PRINT_CHANNEL", channels, 1);
    if (devices) setenv("PRINT_DEVICE", devices, 1);
    PRINT_reset();
    PRINT_init();
    PRINT_setdevice(4, "capture", Capture);
    PRINT_setdeviceon(4, 1);
    PRINT_setdeviceon(PRINTDEV_CONSOLE, 0);
  }
  // Restarting without the variables keeps one test's selection from reaching the next.
  void TearDown() override {
    unsetenv("PRINT_CHANNEL");
    unsetenv("PRINT_DEVICE");
    PRINT_reset();
    PRINT_init();
  }
  std::vector<std::string> lines;
};

TEST_F(PrintTest, DefaultsPrintOnlyAlertToConsole) {
  // Start would switch the console off, so the defaults are read after a plain reset and init.
  PRINT_reset();
  PRINT_init();
  EXPECT_TRUE(PRINT_ischannelon(PRINT_ALERT));
  for (int c = 0; c < PRINT_MAXCHANNELS; ++c)
    if (c != PRINT_ALERT) {
      EXPECT_FALSE(PRINT_ischannelon(c)) << c;
    }
  EXPECT_TRUE(PRINT_isdeviceon(PRINTDEV_CONSOLE));
  EXPECT_FALSE(PRINT_isdeviceon(PRINTDEV_DEBUGGER));
  EXPECT_FALSE(PRINT_isdeviceon(PRINTDEV_FILELOG));

  Start(nullptr, nullptr);
  PRINT_channel(PRINT_GENERAL, "quiet %d", 1);
  PRINT_alert("loud %d", 2);
  ASSERT_EQ(lines.size(), 1u);
  // The 2 before the colon is the alert channel's number; the general line was dropped.
  EXPECT_EQ(lines[0], "2:loud 2");
}

struct ChannelCase {
  const char* env;
  std::vector<int> on;
  std::vector<int> off;
};

// Words may be separated by commas, blanks or semicolons and may be cut short. They add to the
// default selection, so alert stays on for "gen,mem" until "!alert" removes it. "nuvel" turns on a
// group, 0, 1 and 13, rather than one channel.
TEST_F(PrintTest, ChannelSelectionFromEnvironment) {
  const ChannelCase cases[] = {
      {"gen,mem", {PRINT_GENERAL, PRINT_MEMORY, PRINT_ALERT}, {PRINT_FILE}},
      {"all -memory", {0, 1, 2, 3, 5, 13, 14, 63}, {PRINT_MEMORY}},
      {"!alert", {}, {PRINT_ALERT}},
      {"f", {PRINT_FILE}, {PRINT_FONT}},  // tie on one character: lower number wins
      {"nuvel", {0, 1, 2, 13}, {14, 15, 63}},
      {"xyz;GRAPH", {PRINT_GRAPHICS}, {PRINT_GENERAL}},  // unknown word ignored, case folded
      {"co", {PRINT_CONNECTION}, {PRINT_CODEC}},         // two-character tie: lower number wins
  };
  for (const auto& c : cases) {
    // Start resets the module, so a case does not inherit channels from the one before.
    Start(c.env, nullptr);
    for (int ch : c.on) EXPECT_TRUE(PRINT_ischannelon(ch)) << c.env << " channel " << ch;
    for (int ch : c.off) EXPECT_FALSE(PRINT_ischannelon(ch)) << c.env << " channel " << ch;
  }
}

TEST_F(PrintTest, DeviceSelectionFromEnvironment) {
  Start(nullptr, "debugger,-console");
  EXPECT_TRUE(PRINT_isdeviceon(PRINTDEV_DEBUGGER));
  EXPECT_FALSE(PRINT_isdeviceon(PRINTDEV_CONSOLE));
  Start(nullptr, "!console");  // no "!" for devices: the word matches nothing
  EXPECT_FALSE(PRINT_isdeviceon(PRINTDEV_DEBUGGER));
}

TEST_F(PrintTest, NamedSlotJoinsSelection) {
  Start("vo", nullptr);
  EXPECT_EQ(PRINT_getchannelname(14), nullptr);
  // "vo" matched no name at start-up. The selection words are remembered, so naming slot 14 now
  // turns it on.
  PRINT_setchannelname(14, "vorn");
  EXPECT_TRUE(PRINT_ischannelon(14));
  PRINT_channel(14, "v");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "14:v");
}

TEST_F(PrintTest, FileLogAppendsExactBytesAndStaysInWorkingFolder) {
  // mkdtemp writes the final name into this array, so it has to be writable.
  char dir[] = "/tmp/kivo_print_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  ASSERT_EQ(chdir(dir), 0);

  Start(nullptr, nullptr);
  ASSERT_EQ(PRINTFILE_open("log.txt"), 1);
  EXPECT_TRUE(PRINT_isdeviceon(PRINTDEV_FILELOG));
  PRINT_alert("abc");
  PRINTFILE_close();
  EXPECT_FALSE(PRINT_isdeviceon(PRINTDEV_FILELOG));
  std::ifstream in("log.txt", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  // Three characters in, three bytes out: the log adds no line ending or prefix.
  EXPECT_EQ(content, "abc");

  // Names that leave the working folder are refused and nothing is created.
  EXPECT_EQ(PRINTFILE_open("../escape.txt"), 0);
  EXPECT_EQ(PRINTFILE_open("/tmp/kivo_abs_log.txt"), 0);
  // Backslashes count as separators: one step down into sub and two steps up end above the working
  // folder.
  EXPECT_EQ(PRINTFILE_open("sub\\..\\..\\x.txt"), 0);
  EXPECT_FALSE(PRINT_isdeviceon(PRINTDEV_FILELOG));
  EXPECT_NE(access("../escape.txt", F_OK), 0);

  // A log name that is a link to a file elsewhere, a pipe or a folder is
  // refused, and the link's target keeps its bytes.
  const std::string outside = std::string(dir) + "_target.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // link is tried.
  std::ofstream(outside) << "keep";
  ASSERT_EQ(symlink(outside.c_str(), "link.log"), 0);
  // Opening a pipe for writing normally waits for a reader, so a log that opened it plainly would
  // hang this test.
  ASSERT_EQ(mkfifo("pipe.log", 0600), 0);
  ASSERT_EQ(mkdir("folder.log", 0700), 0);
  for (const char* name : {"link.log", "pipe.log", "folder.log"}) EXPECT_EQ(PRINTFILE_open(name), 0) << name;
  EXPECT_FALSE(PRINT_isdeviceon(PRINTDEV_FILELOG));
  std::ifstream kept(outside, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "keep");
  std::remove(outside.c_str());

  // So is a name whose folder is a link to a folder elsewhere, however the
  // folders are separated; a real folder on the way is fine.
  const std::string away = std::string(dir) + "_away";
  ASSERT_EQ(mkdir(away.c_str(), 0700), 0);
  std::ofstream(away + "/victim.txt") << "keep";
  ASSERT_EQ(symlink(away.c_str(), "d2"), 0);
  ASSERT_EQ(mkdir("real", 0700), 0);
  // A relative link target is resolved from the folder holding the link, so real/d3 leads to d2
  // and on to the outside folder.
  ASSERT_EQ(symlink("../d2", "real/d3"), 0);
  for (const char* name : {"d2/victim.txt", "d2\\victim.txt", "./d2/victim.txt", "real/d3/victim.txt", "d2/new.txt"})
    EXPECT_EQ(PRINTFILE_open(name), 0) << name;
  std::ifstream victim(away + "/victim.txt", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(victim)), {}), "keep");
  // d2/new.txt did not exist beforehand, so this shows that the refusal came before any file was
  // created.
  EXPECT_NE(access((away + "/new.txt").c_str(), F_OK), 0);
  EXPECT_EQ(PRINTFILE_open("real/inner.log"), 1);
  PRINTFILE_close();
  std::remove((away + "/victim.txt").c_str());
  // remove_all does not follow links, so the outside folder has to be emptied and removed by
  // itself.
  rmdir(away.c_str());

  // The exit handlers run while the temporary folder is still current and present; leaving and
  // deleting it come after.
  runexithandlers();
  ASSERT_EQ(chdir(old), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
