// Small banks for the controller and body tests: compiled from source text
// by tools/animbank and loaded as the main bank the match reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anim/matchbank.h"
#include "tools/animbank/animbank_writer.h"

namespace banktext {

// Compiles the text and loads it; false with the reason in error.
inline bool Load(const std::string& text, std::string* error) {
  std::vector<animbank::Entry> entries;
  std::vector<uint8_t> image;
  if (!animbank::Parse(text, "test", &entries, error) || !animbank::Write(entries, &image, error))
    return false;
  char why[160] = "";
  if (Animation::SequenceBank::Load(image.data(), image.size(), why, sizeof why)) return true;
  *error = why;
  return false;
}

// The loaded sequence of that name, or null.
inline const Animation::Bank::Sequence* Find(const char* name) { return Animation::SequenceBank::FindByName(name); }

}  // namespace banktext
