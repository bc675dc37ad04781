// The item texts of our animation tools (skeletons, clips): one item a line,
// '#' starts a comment, blank lines skipped, numbers read in the classic
// locale. Each item's first word and the rest of its line go to a reader;
// the first refusal stops the walk as "line N: why".
#pragma once

#include <locale>
#include <sstream>
#include <string>

namespace VornAnim {

// `item(word, in)` reads the line's values from `in` and answers "" or why
// the item is refused. Answers "" when every item is taken.
template <typename ItemReader>
std::string ForEachItem(const std::string& text, ItemReader&& item) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    std::string word;
    if (!(in >> word)) continue;
    if (std::string why = item(word, in); !why.empty()) return "line " + std::to_string(number) + ": " + why;
  }
  return "";
}

}  // namespace VornAnim
