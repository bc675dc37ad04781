// The tools' text sources read a line at a time as whitespace-separated
// words, '#' starting a comment that runs to the line's end. ForEachWordLine
// calls `line(number, words)` for every line that has a word (numbers from 1)
// and stops at the first call that returns false, returning false itself.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace kvtool {

template <class LineFn>
bool ForEachWordLine(const std::string& text, LineFn&& line) {
  std::istringstream in(text);
  std::string raw;
  std::vector<std::string> words;
  for (int number = 1; std::getline(in, raw); ++number) {
    const size_t hash = raw.find('#');
    if (hash != std::string::npos) raw.resize(hash);
    std::istringstream split(raw);
    words.clear();
    for (std::string word; split >> word;) words.push_back(word);
    if (!words.empty() && !line(number, words)) return false;
  }
  return true;
}

}  // namespace kvtool
