// dbdump: prints every table, attribute and row of a database image.
//
//   dbdump [-p PAGESIZE BUFFERSIZE] [--world] IMAGE
//
// With -p the image is read through the engine's paged mode (frames of
// PAGESIZE bytes in a buffer of BUFFERSIZE bytes) and the page-fault count
// is printed at the end; otherwise the whole image is held in one buffer.
// With --world a game database is summed up instead of listed: clubs per
// league, squad sizes, mean attributes by line, the season's games.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/db/database.h"
#include "shell/db/dbimage.h"
#include "shell/db/dbmemoryreader.h"
#include "shell/db/dbpredicate.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbresult.h"

namespace {

// Reads the whole image file into memory, opens it as a Database over a memory reader, and lists
// its contents or, with --world, prints totals taken from queries. main goes through the directory
// indexes, checks that each table's name leads back to its index, gathers the attribute
// descriptions and then decodes the records field by field. The block, header and string accessors
// take no database argument, so main calls MakeCurrent after its GetBlockAt and FindTable calls
// before it goes on with them.
constexpr uint32_t kMagic = 0x4244564Bu;  // "KVDB", written by dbbuild
// Indexed by the attribute's kind; the last entry also stands in for a kind outside 0 to 4.
const char* const kKindNames[] = {"int", "float", "string", "packed", "absent"};

// Returns the text in quotes, fit for one line of output: a quote or backslash gets a backslash
// before it, and control characters become hex, so a line feed prints as \x0A. Bytes from 0x80 up
// pass unchanged, which leaves UTF-8 text readable.
std::string Quote(DbHandle h) {
  DbString s{h};
  int length = s.GetLength();
  if (length < 0) return "<unreadable>";
  // One more than the length, for the terminator.
  std::vector<char> text(length + 1);
  s.CopyTo(text.data(), length + 1);
  std::string out = "\"";
  for (int i = 0; i < length; ++i) {
    // As a signed char, a byte such as 0xC3 would be negative and fall into the control-character
    // case below.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

constexpr char kUsage[] = "usage: dbdump [-p PAGESIZE BUFFERSIZE] [--world] IMAGE\n";

int Count(REDUX::Database& db, const char* table, const DbPredicate& where) {
  return db.Select(table).Where(where).Count();
}

// The line of a preferred position: goalkeeper, defender (1-8), midfielder
// (9-25), forward (26-31).
int LineOf(int position) { return position == 0 ? 0 : position <= 8 ? 1 : position <= 25 ? 2 : 3; }

// Runs one query for the leagues, one per league for its clubs and one count per club for its
// squad, then a single pass over the players.
void PrintWorld(REDUX::Database& db) {
  DbResultRef leagues(db.Select("leagues").Run());
  std::printf("leagues: %d\n", leagues->GetRowCount());
  for (int l = 0; l < leagues->GetRowCount(); ++l) {
    const DbRow league = leagues->GetRow(l);
    const int id = league.GetInt("leagueid");
    DbResultRef clubs(db.Select("leagueteamlinks").Where(DbIntEquals("leagueid", id)).Run());
    int smallest = 0, largest = 0, total = 0;
    for (int c = 0; c < clubs->GetRowCount(); ++c) {
      const int squad = Count(db, "teamplayerlinks", DbIntEquals("teamid", clubs->GetRow(c).GetInt("teamid")));
      // The first club sets the minimum, since the starting 0 would win every comparison. Squads
      // of 25, 22 and 30 give 25, 22, 22 here and 25, 25, 30 for the largest.
      smallest = c == 0 ? squad : std::min(smallest, squad);
      largest = std::max(largest, squad);
      total += squad;
    }
    std::printf("  league %d (level %d): %d clubs", id, league.GetInt("level"), clubs->GetRowCount());
    // A league without clubs has no squad range, and "0-0" would look like a real one.
    if (clubs->GetRowCount() > 0) std::printf(", squads %d-%d", smallest, largest);
    std::printf("\n");
  }

  static const char* const kLines[] = {"goalkeepers", "defenders", "midfielders", "forwards"};
  static const char* const kColumns[] = {"tackling", "marking", "heading", "passing", "shotaccuracy",
                                         "shotpower", "pace", "handling", "reflexes"};
  // Taken from the array, so the sums and both column loops follow when a column is added.
  constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];
  double sums[4][kColumnCount] = {};
  int counts[4] = {};
  DbResultRef players(db.Select("players").Run());
  for (int i = 0; i < players->GetRowCount(); ++i) {
    const DbRow p = players->GetRow(i);
    // LineOf answers 0 to 3 whatever integer it gets (a negative one gives 1), so the index stays
    // inside sums and counts.
    const int line = LineOf(p.GetInt("preferredposition1"));
    for (int c = 0; c < kColumnCount; ++c) sums[line][c] += p.GetInt(kColumns[c]);
    ++counts[line];
  }
  std::printf("players: %d; mean attributes by line of the preferred position\n  %-12s %6s",
              players->GetRowCount(), "line", "count");
  for (const char* c : kColumns) std::printf(" %12s", c);
  std::printf("\n");
  for (int line = 0; line < 4; ++line) {
    std::printf("  %-12s %6d", kLines[line], counts[line]);
    // A line without players prints 0.0 rather than dividing by zero.
    for (int c = 0; c < kColumnCount; ++c)
      std::printf(" %12.1f", counts[line] ? sums[line][c] / counts[line] : 0.0);
    std::printf("\n");
  }

  // A negative home_score marks a fixture still to come. The three team_lookup conditions exclude
  // one another (a win; no win but a draw; neither but a loss), so a team with 2 wins and 3 draws
  // is counted once in their sum.
  std::printf("fixtures: %d played, %d to come; standings: %d of %d places have played\n",
              Count(db, "fixtures", DbIntGreaterEqual("home_score", 0)),
              Count(db, "fixtures", DbIntLess("home_score", 0)),
              Count(db, "team_lookup", DbIntGreater("num_wins", 0)) +
                  Count(db, "team_lookup", DbAnd(DbIntEquals("num_wins", 0),
                                                 DbIntGreater("num_draws", 0))) +
                  Count(db, "team_lookup", DbAnd(DbAnd(DbIntEquals("num_wins", 0), DbIntEquals("num_draws", 0)),
                                                 DbIntGreater("num_losses", 0))),
              db.Select("team_lookup").Count());
  std::printf("groups: %d; stadiums: %d (%d below 15000 seats); transfers: %d; past winners: %d\n",
              db.Select("rtsg").Count(), db.Select("stadiums").Count(),
              Count(db, "stadiums", DbIntLess("capacity", 15000)), db.Select("transactionhistory").Count(),
              db.Select("competition_history").Count());
}

}  // namespace

// Returns 0 for a full listing or summary, and 1 for bad usage, an unreadable file, a file that is
// no image, or a listing in which a table was damaged.
int main(int argc, char** argv) {
  // A pageSize of 0 stands for no paging: the size limits are then skipped and the image becomes a
  // single page.
  int pageSize = 0, bufferSize = 0;
  bool world = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::printf("%s", kUsage);
      return 0;
    }
    if (!std::strcmp(argv[i], "--world")) {
      world = true;
    } else if (!std::strcmp(argv[i], "-p") && i + 2 < argc) {
      pageSize = std::atoi(argv[++i]);
      bufferSize = std::atoi(argv[++i]);
    } else if (!file && argv[i][0] != '-') {
      file = argv[i];
    } else {
      // Dropping the file name sends an unknown option or a second file to the usage message
      // below.
      file = nullptr;
      break;
    }
  }
  // Paged mode needs pages of at least 4 bytes, the size of one word, and a buffer that holds at
  // least one page: -p 4096 1024 is refused.
  if (!file || (pageSize != 0 && (pageSize < 4 || bufferSize < pageSize))) {
    std::fprintf(stderr, "%s", kUsage);
    return 1;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "dbdump: cannot read %s\n", file);
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  DbMemoryReader reader(bytes.data(), bytes.size());
  // Noted now, because pageSize is overwritten for the unpaged case and the fault count at the end
  // depends on the mode asked for.
  const bool paged = pageSize != 0;
  if (!paged) {
    bufferSize = static_cast<int>(bytes.size());
    pageSize = bufferSize;
  }
  // At least one byte, so that data() points to real storage even for an empty file.
  std::vector<uint8_t> buffer(bufferSize > 0 ? bufferSize : 1);
  REDUX::Database db;
  if (!db.Create(&reader, DbMallocAllocator::Instance(), buffer.data(), bufferSize, pageSize)) {
    std::fprintf(stderr, "dbdump: out of memory\n");
    return 1;
  }
  DbPageStore* store = db.MakeCurrent();
  uint32_t magic = 0, count = 0;
  // ReadWord takes byte offsets: 0 is the magic, 8 is word 2, the table count. A count above the
  // number of 32-bit words in the file is refused, which bounds the table loop: 400 bytes allow at
  // most 100.
  if (!store->ReadWord(0, &magic) || magic != kMagic || !store->ReadWord(8, &count) ||
      count > bytes.size() / 4) {
    std::fprintf(stderr, "dbdump: %s: not a database image made by dbbuild\n", file);
    return 1;
  }
  std::printf("image %s: %zu bytes, %u tables\n", file, bytes.size(), count);
  if (world) {
    PrintWorld(db);
    return 0;
  }
  int damaged = 0;
  for (uint32_t t = 0; t < count; ++t) {
    DbRecordBlock block{db.GetBlockAt(static_cast<int>(t))};
    db.MakeCurrent();
    DbTableHeader header{block.GetHeader()};
    char name[256];
    // The copy comes first, so FindTable is not asked about a name that could not be read. A name
    // that hashes to another index marks the table as damaged, and the listing goes on with the
    // next one.
    if (DbString{header.GetName()}.CopyTo(name, sizeof name) < 0 ||
        db.FindTable(name) != static_cast<int>(t)) {
      std::printf("table %u: damaged\n", t);
      ++damaged;
      continue;
    }
    db.MakeCurrent();
    const int n = header.GetAttributeCount();
    std::printf(
        "table %u \"%s\": %d records, record size %d, %d attributes (int %d, float %d, string %d, packed "
        "%d)\n",
        t, name, block.GetCount(), header.GetRecordSize(), n, header.GetKindCount(DB_KIND_INT),
        header.GetKindCount(DB_KIND_FLOAT), header.GetKindCount(DB_KIND_STRING),
        header.GetKindCount(DB_KIND_PACKED));
    // Read once per table, so that the row loop does not go through the header again for each
    // record.
    std::vector<DbAttribute> attributes;
    std::vector<std::string> names;
    for (int a = 0; a < n; ++a) {
      DbAttribute at = header.GetAttributeByIndex(a);
      char an[256];
      DbString{header.GetAttributeName(a)}.CopyTo(an, sizeof an);
      attributes.push_back(at);
      names.push_back(an);
      std::printf("  attribute %d \"%s\": %s, byte %d, bit %d, width %d", a, an,
                  kKindNames[at.kind >= 0 && at.kind <= 4 ? at.kind : 4], at.byteOffset, at.bitOffset,
                  at.width);
      if (at.kind == DB_KIND_PACKED) std::printf(", range %d..%d", at.minimum, at.maximum);
      std::printf("\n");
    }
    for (int r = 0; r < block.GetCount(); ++r) {
      DbHandle record = block.GetRecord(r);
      std::printf("  row %d:", r);
      for (int a = 0; a < n; ++a) {
        const DbAttribute& at = attributes[a];
        // Decode gives 32 bits for each kind: the number itself for int and packed, the bit
        // pattern of a float, the handle of a string.
        int32_t v = at.Decode(record);
        if (at.kind == DB_KIND_FLOAT) {
          float f;
          // Copies the bits, where a cast would convert the number: 0x3F800000 has to become 1.0
          // and not 1065353216.
          std::memcpy(&f, &v, 4);
          // Nine significant digits are enough to tell any two 32-bit floats apart.
          std::printf(" %s=%.9g", names[a].c_str(), static_cast<double>(f));
        } else if (at.kind == DB_KIND_STRING) {
          std::printf(" %s=%s", names[a].c_str(), Quote(static_cast<DbHandle>(v)).c_str());
        } else {
          std::printf(" %s=%d", names[a].c_str(), v);
        }
      }
      std::printf("\n");
    }
  }
  if (paged) std::printf("page faults: %d\n", store->FaultCount());
  return damaged ? 1 : 0;
}
