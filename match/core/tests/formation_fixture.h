// Formations for the match tests: the shipped sources of tools/data_form
// compiled by the formgen writer into a "formdata.big" image that the index
// reads in place as the build makes it, and the front end's name list of
// tools/data_form/names.txt ("formationid" = name index).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "match/core/formation.h"
#include "tools/formgen/formsource.h"
#include "tools/kvbig/bigwriter.h"

namespace formtest {

using Bytes = std::vector<uint8_t>;

inline std::string SourceDir() {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  return std::string(dir ? dir : ".") + "/tools/data_form/";
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every shipped source, in the order the build lists them (sorted names).
inline std::vector<formgen::Source> ShippedSources() {
  std::vector<std::string> names;
  std::string error;
  EXPECT_TRUE(kvbig::ListFolder(SourceDir(), &names, &error)) << error;
  std::vector<formgen::Source> out;
  for (const std::string& n : names) {
    if (n.size() < 4 || n.compare(n.size() - 4, 4, ".txt") != 0 || n == "names.txt") continue;
    formgen::Source s;
    EXPECT_TRUE(formgen::ParseSource(ReadText(SourceDir() + n), n.substr(0, n.size() - 4), &s, &error))
        << n << ": " << error;
    out.push_back(s);
  }
  return out;
}

// "formdata.big" as the build makes it: the records, then the index.
inline Bytes Archive(const std::vector<formgen::Source>& sources, Bytes index = {}) {
  std::vector<kvbig::Member> members;
  for (const formgen::Source& s : sources) members.push_back({formgen::MemberName(s), formgen::WriteRecord(s)});
  members.push_back({"formindex.kpr", index.empty() ? formgen::WriteIndex(sources) : index});
  Bytes image;
  std::string error;
  EXPECT_TRUE(kvbig::WriteArchive(members, kvbig::Options{}, &image, &error)) << error;
  return image;
}

// Loads the sources into the index and lists `names` by their position
// (name index = formationid). The image stays alive until the next call.
inline void Use(const std::vector<formgen::Source>& sources, const std::vector<std::string>& names) {
  static Bytes image;
  image = Archive(sources);
  ASSERT_EQ(FORMATION_loadIndexFrom(image.data(), image.size()), static_cast<int>(sources.size()));
  std::vector<FormationNameRow> rows;
  for (size_t i = 0; i < names.size(); ++i) rows.push_back({static_cast<int32_t>(i), names[i].c_str()});
  FORMATION_setNames(rows.data(), static_cast<int>(rows.size()));
}

// The shipped formations and names (formationid 0 is "4_4_2", the normal
// 4-4-2), parsed once.
inline void UseShipped() {
  static const std::vector<formgen::Source> sources = ShippedSources();
  static const std::vector<std::string> names = [] {
    std::vector<formgen::NameRow> rows;
    std::string error;
    EXPECT_TRUE(formgen::ParseNames(ReadText(SourceDir() + "names.txt"), &rows, &error)) << error;
    std::vector<std::string> out(rows.size());
    for (const formgen::NameRow& r : rows)
      if (r.id >= 0 && r.id < static_cast<int>(out.size())) out[r.id] = r.name;
    return out;
  }();
  Use(sources, names);
}

// The front end's names, {formationid, name}, as names.txt lists them.
inline std::vector<std::pair<int32_t, std::string>> ShippedNames() {
  std::vector<std::pair<int32_t, std::string>> out;
  std::istringstream text(ReadText(SourceDir() + "names.txt"));
  std::string line;
  while (std::getline(text, line)) {
    std::istringstream fields(line);
    int32_t id;
    std::string name;
    if (line.empty() || line[0] == '#' || !(fields >> id >> name)) continue;
    out.emplace_back(id, name);
  }
  return out;
}

// Loads the shipped index (the image lives until the next call); the number
// of records it holds.
inline int LoadShipped() {
  static Bytes image;
  image = Archive(ShippedSources());
  return FORMATION_loadIndexFrom(image.data(), image.size());
}

}  // namespace formtest
