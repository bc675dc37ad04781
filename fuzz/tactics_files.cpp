// fuzz-deps: kivo_match
//
// The CPU tactics files from outside: the first byte picks what the rest is.
// Bit 0 clear: the whole "aicpu.big" image; set: the text of its
// "default.ini" member (bit 1: of a "pass.ini" style member besides, with the
// attack setting 2) inside an archive laid out here. Bit 2 gives the side a
// "tm%d.ini" team file with the same text, bit 3 a player on the side with a
// "pl%d.ini" file of it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "match/core/matchteam.h"
#include "match/core/tactics.h"
#include "platform/filedevice.h"
#include "platform/allocator.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "shell/datafile.h"
#include "shell/matchsetup.h"

namespace {

void PutBe32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A "BIGF" archive: header, index of offset, size and name, then the data.
std::vector<uint8_t> Archive(const std::vector<std::pair<std::string, std::string>>& members) {
  uint32_t header = 16;
  for (const auto& m : members) header += 8 + static_cast<uint32_t>(m.first.size()) + 1;
  uint32_t total = header;
  for (const auto& m : members) total += static_cast<uint32_t>(m.second.size());
  std::vector<uint8_t> b = {'B', 'I', 'G', 'F'};
  PutBe32(&b, total);
  PutBe32(&b, static_cast<uint32_t>(members.size()));
  PutBe32(&b, header);
  uint32_t at = header;
  for (const auto& m : members) {
    PutBe32(&b, at);
    PutBe32(&b, static_cast<uint32_t>(m.second.size()));
    b.insert(b.end(), m.first.begin(), m.first.end());
    b.push_back(0);
    at += static_cast<uint32_t>(m.second.size());
  }
  for (const auto& m : members) b.insert(b.end(), m.second.begin(), m.second.end());
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root = [] {
    PRINT_init();
    PRINT_setdeviceon(PRINTDEV_CONSOLE, 0);
    NuvelMemory::Startup(64u << 20);
    FILESYS_init(0, 0, 0);
    auto p = std::filesystem::temp_directory_path() / ("kivo_fuzz_tactics_" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    // The run's scratch folder goes with the run (a crash leaves it to look at).
    static std::filesystem::path scratch;
    scratch = p;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch, ignored);
    });
    DATAFILE_setFolders((p.string() + "/").c_str(), "", "");
    return p;
  }();
  if (size == 0) return 0;
  SettingsStore* s = SettingsStore::Instance();
  s->Shutdown();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  MatchSetupTeam& team = MatchSetup::Instance()->teams[0];
  team.teamId = 5;
  team.tacticValue[1] = (mode & 2) ? 2 : 9;
  team.players[0].playerId = 7;
  std::filesystem::remove(root / "tm5.ini");
  std::filesystem::remove(root / "pl7.ini");
  if (mode & 4) std::ofstream(root / "tm5.ini", std::ios::binary) << text;
  if (mode & 8) std::ofstream(root / "pl7.ini", std::ios::binary) << text;

  MatchPlayer player{};
  player.playerId = 7;
  AI_teams[0] = MatchTeam{};
  AI_teams[0].players[0] = &player;
  AI_teams[0].playerCount = (mode & 8) ? 1 : 0;

  std::vector<uint8_t> image;
  if (mode & 1) {
    std::vector<std::pair<std::string, std::string>> members = {{"default.ini", text}};
    if (mode & 2) members.emplace_back("pass.ini", text);
    image = Archive(members);
  } else {
    image.assign(data + 1, data + size);
  }
  fuzzsupport::AlignedCopy copy(image.data(), image.size());
  TACTICS_setArchive(copy.block, image.size());
  CPU_resetState();
  TACTICS_readOptionValues(0);
  TACTICS_readOptionValues(0);
  CPU_resetState();
  TACTICS_setArchive(nullptr, 0);
  AI_teams[0] = MatchTeam{};
  return 0;
}
