// The shipped save catalogue for the tests that need a goalkeeper to plan
// real saves: compiled in-process from its source text, its sequences
// loaded as the bank.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "anim/matchbank.h"
#include "match/players/savecat.h"
#include "match/players/tests/seam_fixture.h"
#include "tools/animbank/animbank_writer.h"
#include "tools/savecatgen/savecat_writer.h"

namespace savetest {

inline std::string ShippedSaveSource() { return seamtest::SourceText("tools/data_be/savecat/saves.txt"); }

inline std::vector<uint8_t> CompileCatalogue(const std::string& text, savecat::Source* source = nullptr) {
  savecat::Source local;
  savecat::Source& s = source ? *source : local;
  std::string error;
  std::vector<savecat::Entry> entries;
  std::vector<uint8_t> image;
  EXPECT_TRUE(savecat::Parse(text, "saves", &s, &error)) << error;
  EXPECT_TRUE(savecat::Compile(s, &entries, &error)) << error;
  EXPECT_TRUE(savecat::Write(entries, &image, &error)) << error;
  return image;
}

// The shipped catalogue, its sequences in the bank.
inline void LoadShippedSaves() {
  savecat::Source source;
  const std::vector<uint8_t> image = CompileCatalogue(ShippedSaveSource(), &source);
  std::vector<uint8_t> bank;
  std::string error;
  ASSERT_TRUE(animbank::Write(savecat::Sequences(source), &bank, &error)) << error;
  char message[160];
  ASSERT_TRUE(seamtest::LoadBankImage(bank, message, sizeof message)) << message;
  ASSERT_TRUE(SAVECAT_load(image.data(), image.size(), message, sizeof message)) << message;
}

}  // namespace savetest
