#include "tools/formgen/formsource.h"

#include <cstring>
#include <set>
#include <sstream>

namespace formgen {

namespace {

bool Fail(std::string* error, int line, const std::string& what) {
  *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

bool ReadStep(std::istream& in, int8_t* out) {
  int v = 0;
  if (!(in >> v) || v < -128 || v > 127) return false;
  *out = static_cast<int8_t>(v);
  return true;
}

void PutLe32(std::vector<uint8_t>* image, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) (*image)[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

void PutText(std::vector<uint8_t>* image, size_t at, const std::string& text) {
  std::memcpy(image->data() + at, text.data(), text.size());
}

}  // namespace

bool ParseSource(const std::string& text, const std::string& fullName, Source* out, std::string* error) {
  *out = Source{};
  out->fullName = fullName;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  bool named = false;
  while (std::getline(lines, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::string key;
    if (!(in >> key)) continue;
    Row* row = out->rows.empty() ? nullptr : &out->rows.back();
    if (key == "name") {
      if (!(in >> out->name) || out->name.size() > 11) return Fail(error, number, "name needs 1 to 11 characters");
      named = true;
    } else if (key == "kind") {
      std::string k;
      in >> k;
      static const char kKinds[] = "DNAS";
      const char* at = k.size() == 1 ? std::strchr(kKinds, k[0]) : nullptr;
      if (at == nullptr || k[0] == 0) return Fail(error, number, "kind is D, N, A or S");
      out->kind = static_cast<int>(at - kKinds);
    } else if (key == "variant") {
      if (!(in >> out->variant)) return Fail(error, number, "variant needs a number");
    } else if (key == "fewer") {
      in >> out->fewer;
      if (out->fewer.size() > 11) return Fail(error, number, "fewer names at most 11 characters");
    } else if (key == "row") {
      if (out->rows.size() == 10) return Fail(error, number, "more than 10 rows");
      Row r;
      if (!(in >> r.code) || r.code < 0 || r.code > 31) return Fail(error, number, "row needs a code 0 to 31");
      out->rows.push_back(r);
    } else if (key == "kickoff" || key == "kickoff-other" || key == "setplay" || key == "setplay-other" ||
               key == "extra") {
      if (row == nullptr) return Fail(error, number, key + " before any row");
      const int at = key == "kickoff" ? 0 : key == "kickoff-other" ? 2 : key == "setplay" ? 4 : key == "setplay-other" ? 6 : 8;
      const int values = key == "extra" ? 12 : 2;
      for (int k = 0; k < values; ++k)
        if (!ReadStep(in, &row->bytes[at + k])) return Fail(error, number, key + " needs steps -128 to 127");
    } else if (key == "attack" || key == "defence") {
      if (row == nullptr) return Fail(error, number, key + " before any row");
      const int base = key == "attack" ? 20 : 70;
      for (int i = 0; i < 5; ++i) {
        if (!std::getline(lines, line)) return Fail(error, number, key + " needs five lines");
        ++number;
        for (char& c : line)
          if (c == ',') c = ' ';
        std::istringstream nodes(line);
        for (int k = 0; k < 10; ++k)
          if (!ReadStep(nodes, &row->bytes[base + 10 * i + k]))
            return Fail(error, number, "a lattice line holds five x,z nodes of steps -128 to 127");
      }
    } else {
      return Fail(error, number, "unknown item \"" + key + "\"");
    }
    std::string rest;
    if (key != "attack" && key != "defence" && (in >> rest)) return Fail(error, number, "extra text \"" + rest + "\"");
  }
  if (!named) return Fail(error, number, "no name");
  if (out->rows.empty()) return Fail(error, number, "no rows");
  return true;
}

std::string MemberName(const Source& s) {
  std::string m = s.fullName;
  for (char& c : m)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return m.substr(0, 19) + ".frm";
}

std::vector<uint8_t> WriteRecord(const Source& s) {
  std::vector<uint8_t> image(1318, 0);
  PutText(&image, 0, s.name);
  PutText(&image, 12, s.fewer);
  image[27] = static_cast<uint8_t>(s.rows.size());
  for (size_t r = 0; r < s.rows.size(); ++r) {
    image[28 + r] = static_cast<uint8_t>(s.rows[r].code);
    std::memcpy(image.data() + 38 + 128 * r, s.rows[r].bytes, 128);
  }
  return image;
}

std::vector<uint8_t> WriteIndex(const std::vector<Source>& sources) {
  std::vector<uint8_t> image(8 + 64 * sources.size(), 0);
  PutLe32(&image, 4, static_cast<int32_t>(sources.size()));
  for (size_t i = 0; i < sources.size(); ++i) {
    const size_t at = 8 + 64 * i;
    PutText(&image, at, MemberName(sources[i]));
    PutText(&image, at + 24, sources[i].name);
    image[at + 36] = static_cast<uint8_t>(sources[i].kind);
    PutLe32(&image, at + 40, sources[i].variant);
  }
  return image;
}

bool ParseNames(const std::string& text, std::vector<NameRow>* out, std::string* error) {
  out->clear();
  std::istringstream lines(text);
  std::string line;
  std::set<int> ids;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    NameRow row;
    if (!(in >> row.id)) {
      std::string word;
      if (std::istringstream(line) >> word) return Fail(error, number, "expected ID NAME");
      continue;
    }
    if (!(in >> row.name) || row.name.size() > 11) return Fail(error, number, "a name of 1 to 11 characters");
    if (!ids.insert(row.id).second) return Fail(error, number, "id " + std::to_string(row.id) + " repeated");
    out->push_back(row);
  }
  return true;
}

std::string NamesSchema() {
  return "table teamformationnames\ncolumn formationid int\ncolumn formationname string\n";
}

std::string NamesCsv(const std::vector<NameRow>& rows) {
  std::string csv = "formationid,formationname\n";
  for (const NameRow& r : rows) csv += std::to_string(r.id) + "," + r.name + "\n";
  return csv;
}

}  // namespace formgen
