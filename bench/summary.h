// The ratio rows for the one table `make bench` prints after every program
// has run. A benchmark records each ratio it measures against its baseline;
// when the program ends, each row (the worst of its parts, the latest value
// of each part) is appended as "name<TAB>ratio<TAB>goal" to the file named by
// KIVO_BENCH_SUMMARY. Without that variable nothing is written.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchsummary {

struct Row {
  std::string name;
  double goal = 0;
  std::map<std::string, double> parts;
};

class Table {
 public:
  ~Table() {
    const char* path = std::getenv("KIVO_BENCH_SUMMARY");
    if (!path || !*path || rows_.empty()) return;
    FILE* f = std::fopen(path, "a");
    if (!f) return;
    for (const Row& row : rows_) {
      double worst = 0;
      for (const auto& part : row.parts) worst = std::max(worst, part.second);
      std::fprintf(f, "%s\t%.3f\t%.2f\n", row.name.c_str(), worst, row.goal);
    }
    std::fclose(f);
  }
  void Record(const std::string& name, const std::string& part, double ratio, double goal) {
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name == name; });
    if (it == rows_.end()) it = rows_.insert(rows_.end(), Row{name, goal, {}});
    it->parts[part] = ratio;
  }

 private:
  std::vector<Row> rows_;  // in the order first recorded
};

inline Table& Instance() {
  static Table table;
  return table;
}

// Ratio is time (or size) of ours over the baseline's: lower is better, and
// the row is within its goal when ratio <= goal.
inline void Record(const std::string& name, double ratio, double goal, const std::string& part = "") {
  Instance().Record(name, part, ratio, goal);
}

}  // namespace benchsummary
