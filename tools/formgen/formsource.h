// The formation text sources and the images compiled from them: one
// formation file (a 1318-byte record) per source, and "formindex.kpr".
//
// A source holds, one item a line ("#" starts a comment):
//   name 4_4_2         formation name without its kind letter (11 at most)
//   kind N             D, N, A or S (special: reduced teams, six outfield)
//   variant 0
//   fewer 4_4_1m1      full name of the formation one player fewer (may be
//                      left empty)
// then one block per outfield row (1 to 10), in slot order:
//   row CODE           position code 0 to 31
//   kickoff X Z        kicking off; kickoff-other X Z, setplay X Z,
//   setplay-other X Z  and "extra" with six more pairs
//   attack / defence   each followed by five lines of five "x,z" nodes,
//                      the first line at the own goal line, the first node
//                      at the -x touch line
// Every value is a signed step of 32 units (-128 to 127), for a team
// attacking +z.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace formgen {

struct Row {
  int code = 0;
  int8_t bytes[128] = {};
};

struct Source {
  std::string fullName;  // the file's name less ".txt": the member name's root
  std::string name;
  int kind = 1;  // index kind code: D 0, N 1, A 2, S 3
  int variant = 0;
  std::string fewer;
  std::vector<Row> rows;
};

// Parses one source; false with "line N: ..." in *error.
bool ParseSource(const std::string& text, const std::string& fullName, Source* out, std::string* error);
// The member name of a formation inside "formdata.big".
std::string MemberName(const Source& s);
std::vector<uint8_t> WriteRecord(const Source& s);
std::vector<uint8_t> WriteIndex(const std::vector<Source>& sources);

// The names list ("ID NAME" lines) as rows of the table
// "teamformationnames"; false with a message on a bad line or a repeated id.
struct NameRow {
  int id;
  std::string name;
};
bool ParseNames(const std::string& text, std::vector<NameRow>* out, std::string* error);
std::string NamesSchema();
std::string NamesCsv(const std::vector<NameRow>& rows);

}  // namespace formgen
