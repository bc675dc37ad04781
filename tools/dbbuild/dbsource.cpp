// Schema and CSV sources of database images.
#include "tools/dbbuild/dbsource.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dbbuild {
namespace {

// Reads tables from schema files and their CSV rows, stopping at the first error with a message
// that names the place. LoadSources expands folders into schema files and calls LoadTable for
// each, which runs ParseSchema first and ParseRows second, because the rows can only be matched
// and converted once the columns are known. NextRecord cuts the CSV text into records and keeps
// the position and line count that ParseRows passes along. Errors travel back as false through
// this helper, which accepts a null error pointer.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Splitting on whitespace also drops the carriage return of a CRLF line, and a blank line gives no
// words.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

bool ParseInt(const std::string& text, int32_t* value) {
  const char* p = text.data();
  const char* end = p + text.size();
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  // from_chars takes a minus sign itself, so without this test "--5" would pass as 5.
  if (p < end && (*p == '-' || *p == '+')) return false;
  int base = 10;
  // More than two characters are required, so a bare "0x" stays decimal and fails at the x.
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  if (p == end) return false;
  // 64 bits hold the magnitude before the sign is applied, so -2147483648 is accepted, while
  // 0xFFFFFFFF (4294967295) is out of range instead of wrapping to -1.
  int64_t v = 0;
  auto r = std::from_chars(p, end, v, base);
  if (r.ec != std::errc() || r.ptr != end) return false;
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

bool ParseFloat(const std::string& text, float* value) {
  const char* p = text.data();
  const char* end = p + text.size();
  // from_chars does not accept a leading plus, so it is skipped here.
  if (p < end && *p == '+') ++p;
  if (p == end) return false;
  auto r = std::from_chars(p, end, *value);
  // The whole text has to be consumed; "1.5x" stops at the x and is refused.
  return r.ec == std::errc() && r.ptr == end;
}

// Removes spaces and tabs only. A carriage return stays, which is why ParseRows also compares with
// "\r" when it looks for blank lines.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// One CSV record from text at pos: fields separated by commas; a field in
// double quotes may hold commas, line breaks and doubled quotes. Unquoted
// fields are trimmed of blanks. Returns false on a malformed record.
bool NextRecord(const std::string& text, size_t* pos, int* line, std::vector<std::string>* fields,
                std::string* problem) {
  fields->clear();
  std::string field;
  // quoted is true between the quotes; wasQuoted stays true until the field ends, so that its text
  // is kept untrimmed and a second quoted part is refused.
  bool quoted = false, wasQuoted = false;
  size_t i = *pos;
  for (;;) {
    // The end of the text closes a record like a line break does, so the last line needs no
    // newline. Inside quotes a line break is ordinary text.
    if (i >= text.size() || (!quoted && (text[i] == '\n' || text[i] == '\r'))) {
      if (quoted) return *problem = "unterminated quoted field", false;
      fields->push_back(wasQuoted ? field : Trim(field));
      // CR and LF are taken together, so a CRLF ends one record, not two.
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      // Together with the breaks counted inside quotes, this leaves line at the record's last
      // line.
      ++*line;
      *pos = i;
      return true;
    }
    char c = text[i++];
    if (quoted) {
      if (c == '"') {
        // A doubled quote stands for one quote: "a""b" in the file gives a"b.
        if (i < text.size() && text[i] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++*line;
        field += c;
      }
    } else if (c == ',') {
      fields->push_back(wasQuoted ? field : Trim(field));
      field.clear();
      wasQuoted = false;
    } else if (c == '"') {
      // Only blanks may precede an opening quote, and they are dropped by the clear below.
      if (wasQuoted || !Trim(field).empty()) return *problem = "quote inside an unquoted field", false;
      quoted = wasQuoted = true;
      field.clear();
    } else {
      // After the closing quote, blanks are skipped until the comma or line end.
      if (wasQuoted && c != ' ' && c != '\t') return *problem = "text after a quoted field", false;
      if (!wasQuoted) field += c;
    }
  }
}

bool ReadFile(const std::filesystem::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// A file named by a source stays inside the source's folder.
bool SafeRelative(const std::string& name) {
  std::string n = name;
  // Backslashes count as separators on every platform, so ..\rows.csv also yields a ".." part.
  std::replace(n.begin(), n.end(), '\\', '/');
  if (n.empty() || n[0] == '/') return false;
  for (const auto& part : std::filesystem::path(n))
    if (part == "..") return false;
  return true;
}

}  // namespace

// Clears its outputs first, then takes the text line by line. After a failure the table may hold
// the columns read so far, so callers should use it only on true.
bool ParseSchema(const std::string& text, const std::string& where, Table* table, std::string* rowsFile,
                 std::string* error) {
  table->name.clear();
  table->columns.clear();
  table->rows.clear();
  rowsFile->clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string at = where + ":" + std::to_string(number) + ": ";
    std::vector<std::string> w = Words(line);
    // A # starts a comment only as the first character of a line's first word; after a statement
    // it counts as an extra word.
    if (w.empty() || w[0][0] == '#') continue;
    if (w[0] == "table") {
      if (w.size() != 2) return Fail(error, at + "expected: table NAME");
      if (!table->name.empty()) return Fail(error, at + "a second table line");
      table->name = w[1];
    } else if (w[0] == "rows") {
      if (w.size() != 2) return Fail(error, at + "expected: rows FILE");
      if (!SafeRelative(w[1])) return Fail(error, at + "rows file must stay inside the schema's folder");
      *rowsFile = w[1];
    } else if (w[0] == "column") {
      if (w.size() < 3) return Fail(error, at + "expected: column NAME KIND");
      Column col;
      col.name = w[1];
      if (col.name[0] == '_') return Fail(error, at + "names beginning with _ are computed fields");
      const std::string& kind = w[2];
      // The number of words the line must have, checked after the kind is known. "column age
      // packed 0 100" has five and raises it to 5; with four words the range is skipped and the
      // check below refuses the line.
      size_t extra = 3;
      if (kind == "int") {
        col.kind = kInt;
      } else if (kind == "float") {
        col.kind = kFloat;
      } else if (kind == "string") {
        col.kind = kString;
      } else if (kind == "packed") {
        col.kind = kPacked;
        if (w.size() == 5) {
          if (!ParseInt(w[3], &col.minimum) || !ParseInt(w[4], &col.maximum) || col.minimum > col.maximum)
            return Fail(error, at + "bad packed range");
          col.hasRange = true;
          extra = 5;
        }
      } else {
        return Fail(error, at + "unknown kind \"" + kind + "\" (int, float, string, packed)");
      }
      if (w.size() != extra) return Fail(error, at + "unexpected words after the column");
      for (const Column& other : table->columns)
        if (other.name == col.name) return Fail(error, at + "column \"" + col.name + "\" twice");
      table->columns.push_back(col);
    } else {
      return Fail(error, at + "unknown line \"" + w[0] + "\"");
    }
  }
  if (table->name.empty()) return Fail(error, where + ": no table line");
  if (table->columns.empty()) return Fail(error, where + ": no columns");
  return true;
}

bool ParseRows(const std::string& text, const std::string& where, Table* table, std::string* error) {
  table->rows.clear();
  size_t pos = 0;
  int line = 0;
  std::vector<std::string> fields;
  // Stays empty until the header is read, which is how the loop tells the header from rows.
  // NextRecord gives at least one field, so a header always fills it.
  std::vector<int> columnOf;  // CSV field -> column
  std::string problem;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string raw = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    // Without this skip a blank line would reach NextRecord and come back as a record of one empty
    // field.
    if (Trim(raw).empty() || Trim(raw) == "\r") {  // blank line
      pos = eol == std::string::npos ? text.size() : eol + 1;
      ++line;
      continue;
    }
    // Kept before NextRecord moves line on, so a record that spans several lines is reported where
    // it starts.
    int first = line + 1;
    const std::string at = where + ":" + std::to_string(first) + ": ";
    if (!NextRecord(text, &pos, &line, &fields, &problem)) return Fail(error, at + problem);
    if (columnOf.empty()) {
      for (const std::string& name : fields) {
        int c = -1;
        for (size_t k = 0; k < table->columns.size(); ++k)
          if (table->columns[k].name == name) c = static_cast<int>(k);
        if (c < 0) return Fail(error, at + "no column \"" + name + "\" in the schema");
        if (std::find(columnOf.begin(), columnOf.end(), c) != columnOf.end())
          return Fail(error, at + "column \"" + name + "\" twice");
        columnOf.push_back(c);
      }
      // Names are known and unrepeated by now, so equal counts mean that each column is named
      // once.
      if (columnOf.size() != table->columns.size()) return Fail(error, at + "the header lacks columns");
      continue;
    }
    if (fields.size() != columnOf.size())
      return Fail(
          error, at + std::to_string(fields.size()) + " fields, expected " + std::to_string(columnOf.size()));
    std::vector<Value> row(table->columns.size());
    for (size_t f = 0; f < fields.size(); ++f) {
      const Column& col = table->columns[columnOf[f]];
      // Values are stored in schema order whatever the header's order. With columns a, b and the
      // header "b,a", columnOf is {1, 0} and field 0 goes to row[1].
      Value& v = row[columnOf[f]];
      bool ok = true;
      if (col.kind == kString) {
        v.s = fields[f];
      } else if (col.kind == kFloat) {
        ok = ParseFloat(fields[f], &v.f);
      } else {
        // Packed columns are read as integers too; their range is not checked here but in
        // PlanTable, when the image is written.
        ok = ParseInt(fields[f], &v.i);
      }
      if (!ok) return Fail(error, at + "bad value \"" + fields[f] + "\" for column \"" + col.name + "\"");
    }
    table->rows.push_back(std::move(row));
  }
  if (columnOf.empty()) return Fail(error, where + ": no header line");
  return true;
}

bool LoadTable(const std::string& schemaPath, Table* table, std::string* error) {
  std::filesystem::path path(schemaPath);
  std::string text, rowsName;
  if (!ReadFile(path, &text)) return Fail(error, schemaPath + ": cannot read");
  if (!ParseSchema(text, schemaPath, table, &rowsName, error)) return false;
  // Without a rows line, players.schema takes its rows from players.csv beside it.
  std::filesystem::path rows =
      rowsName.empty() ? path.filename().replace_extension(".csv") : std::filesystem::path(rowsName);
  std::string rowsText;
  std::string rowsPath = (path.parent_path() / rows).string();
  std::replace(rowsPath.begin(), rowsPath.end(), '\\', '/');
  if (!ReadFile(rowsPath, &rowsText)) return Fail(error, rowsPath + ": cannot read");
  return ParseRows(rowsText, rowsPath, table, error);
}

bool LoadSources(const std::vector<std::string>& paths, std::vector<Table>* tables, std::string* error) {
  for (const std::string& p : paths) {
    std::vector<std::string> schemas;
    std::error_code ec;
    // A path that does not exist is no directory either, so it goes on as a schema file and
    // LoadTable reports that it cannot be read.
    if (std::filesystem::is_directory(p, ec)) {
      for (const auto& e : std::filesystem::directory_iterator(p, ec))
        if (e.is_regular_file() && e.path().extension() == ".schema") schemas.push_back(e.path().string());
      // Directory iteration has no defined order; sorting makes the table order, and with it the
      // image, repeatable.
      std::sort(schemas.begin(), schemas.end());
    } else {
      schemas.push_back(p);
    }
    for (const std::string& s : schemas) {
      Table t;
      if (!LoadTable(s, &t, error)) return false;
      tables->push_back(std::move(t));
    }
  }
  return true;
}

}  // namespace dbbuild
