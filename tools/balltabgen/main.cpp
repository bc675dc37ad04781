// balltabgen: builds the ball tables of both weathers from the data set's
// ini files with the match's own flight, writes them, or prints an image.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "match/core/ballflight.h"
#include "match/core/ballstate.h"
#include "match/core/balltables.h"
#include "os/msgbox.h"
#include "platform/allocator.h"
#include "platform/filedevice.h"
#include "platform/settings.h"
#include "shell/config.h"
#include "shell/datafile.h"

namespace {

// Builds the ball tables once for each weather and writes each as a binary image, or reads one
// image back and prints it. The settings come first, either from the ini files named on the
// command line or from the archives and files under a data folder. The loop in main then runs
// flight keys, weather coefficients, tables and image in that order for each weather. Dump needs
// none of this setup and returns before it.
const char kUsage[] =
    "usage: balltabgen [--data FOLDER | --ini FILE...] OUTPUT_FOLDER\n"
    "       balltabgen --dump FILE\n"
    "\n"
    "Loads the settings of FOLDER/data (default: .) as the game does, or only the\n"
    "ini files named with --ini (the data set's build, before its archives exist),\n"
    "builds the ball tables for each weather with the match's flight and writes\n"
    "OUTPUT_FOLDER/balltab.bin (every weather but rain) and\n"
    "OUTPUT_FOLDER/balltabr.bin (rain), 13920 bytes each.\n"
    "--dump prints the distance, curl and filled lob entries of an image, or\n"
    "says why it is refused.\n";

int Dump(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "balltabgen: cannot read %s\n", path);
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static BallTables t;
  if (!BALL_readTables(bytes.data(), bytes.size(), &t)) {
    std::fprintf(stderr, "balltabgen: %s is short (%zu bytes) or fails its check\n", path, bytes.size());
    return 1;
  }
  std::printf("tick distance curl\n");
  for (int n = 0; n < BALL_TABLE_TICKS; ++n) std::printf("%d %u %u\n", n, t.distance[n], t.curl[n]);
  std::printf("record vy distance curl_distance curl_drift\n");
  for (int n = 0; n < BALL_LOB_RECORDS; ++n) {
    const BallLobRecord& r = t.lob[n];
    // A record counts as filled when its settleTick equals its own index: record 40 is printed
    // only if its settleTick is 40.
    if (r.settleTick == n)
      std::printf("%d %.6g %.6g %.6g %.6g\n", n, r.verticalSpeed, r.distance, r.curlDistance, r.curlDrift);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = ".", out;
  std::vector<std::string> inis;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Acts at once, so arguments after the file name are not looked at. An option lacking its
    // value matches none of these branches and, as it starts with '-', ends in the usage text with
    // code 2; so does a second output folder.
    if (!std::strcmp(a, "--dump") && i + 1 < argc) return Dump(argv[i + 1]);
    if (!std::strcmp(a, "--data") && i + 1 < argc) {
      data = argv[++i];
    } else if (!std::strcmp(a, "--ini") && i + 1 < argc) {
      inis.push_back(argv[++i]);
    } else if (a[0] != '-' && out.empty()) {
      out = a;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (out.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!NuvelMemory::Startup(16u << 20) || !FILESYS_init(0, 0, 0)) {
    std::fprintf(stderr, "balltabgen: no memory or file system\n");
    return 1;
  }
  os::SetMessageBoxHeadless(true);
  SettingsStore* settings = SettingsStore::Instance();
  settings->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  // Files given with --ini replace the data folder entirely: --data has no effect when both are
  // present.
  if (!inis.empty()) {
    for (const std::string& path : inis) {
      std::ifstream in(path, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Reading through buffer iterators leaves the stream's state flags alone, so this test
      // catches a file that did not open. One that opened but holds nothing is caught by the next
      // test.
      if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "balltabgen: cannot read %s\n", path.c_str());
        return 1;
      }
      if (text.empty()) {
        std::fprintf(stderr, "balltabgen: %s is empty or missing\n", path.c_str());
        return 1;
      }
      settings->LoadIniText(text.c_str(), static_cast<long>(text.size()), nullptr);
    }
  } else {
    char here[4096];
    // The loads below use paths relative to the data folder. The starting folder is saved first
    // and restored afterwards, because a relative OUTPUT_FOLDER must still resolve against the
    // place the tool was started from.
    if (!getcwd(here, sizeof here) || chdir(data.c_str()) != 0) {
      std::fprintf(stderr, "balltabgen: cannot enter %s\n", data.c_str());
      return 1;
    }
    DATAFILE_setFolders("./", "", "");
    settings->LoadIniArchive("data/cmn/ini.big");
    settings->LoadIniArchive("data/cmn/ini_pc.big");
    for (const char* file : CONFIG_iniFiles) settings->LoadIniFile(file, nullptr);
    if (chdir(here) != 0) return 1;
  }
  static BallTables tables;
  static uint8_t image[BALL_TABLE_BYTES];
  // Both weathers share the same table and image storage, so each image has to be on disk before
  // the next pass overwrites it.
  for (int weather : {0, 1}) {
    BALL_readFlightKeys();
    BALL_loadWeatherCoefficients(weather);
    BALL_buildTables(&tables);
    BALL_writeTables(tables, image);
    const std::string path = out + "/" + BALL_tableFileName(weather);
    // The stream creates no folders, so OUTPUT_FOLDER must exist. If the second file fails, the
    // first one stays behind.
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(image), sizeof image);
    if (!file) {
      std::fprintf(stderr, "balltabgen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
