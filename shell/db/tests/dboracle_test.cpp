// The randomised oracle: random tables with image rows and overlay changes
// (inserts, updates, deletes), random predicate trees over key and non-key
// columns, random joins and limits. Every query's rows (set and order) are
// compared with a naive filter over a plain walk of the same records, and
// every change with a model of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "shell/db/tests/dbquerytestutil.h"

namespace {

// Builds small random databases from a seed, runs random queries and changes on them, and counts
// where the engine disagrees with a slow but simple evaluation. One generator drives every choice,
// so a seed replays a whole run as long as the order of draws stays the same. A Node tree yields
// both the engine's predicate and a direct evaluation of it. Queries are checked against the
// records the engine holds now, while changes are applied both to the engine and to a list of
// ModelRow values, and the two are compared after each change.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : x_(seed) {}
  // Joins 15 bits from each of two steps into a 30-bit number and takes the remainder; n must be
  // above zero.
  int Below(int n) {
    x_ = x_ * 214013u + 2531011u;
    uint32_t hi = (x_ >> 16) & 0x7FFF;
    x_ = x_ * 214013u + 2531011u;
    return static_cast<int>((hi << 15 | ((x_ >> 16) & 0x7FFF)) % static_cast<uint32_t>(n));
  }
  // Both ends are included: Range(0, 3) draws from Below(4). An hi below lo would break the
  // precondition of Below.
  int Range(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  uint32_t x_;
};

const char* const kTexts[] = {"", "a", "b", "ab", "a longer text than the inline room"};
// Must equal the number of entries in kTexts, as it bounds the random index into it.
constexpr int kTextCount = 5;

// Main table "m": keys k0 .. k(n-1), float f, string s, packed p 0..20 and
// q -5..5. Join table "j": key k0, packed jv. Left-join table "l": keys k0
// (and k1 when m has it), packed lv.
struct Schema {
  int keys = 1;
  std::string Key(int k) const { return "k" + std::to_string(k); }
  int LeftKeys() const { return keys >= 2 ? 2 : 1; }
};

// A row of the model of "m".
struct ModelRow {
  // Keys the schema lacks stay 0 on both sides, so Tie can compare all three whatever the key
  // count is.
  int32_t k[3] = {0, 0, 0};
  int32_t p = 0, q = 0;
  std::string s;
  // Part of the comparison, so a row with the right values still counts as a difference when it
  // sits in the image instead of the overlay, or the reverse.
  bool inOverlay = false;
  // The tuple holds references into this row and must not outlive it.
  auto Tie() const { return std::tie(k[0], k[1], k[2], p, q, s, inOverlay); }
  bool operator<(const ModelRow& o) const { return Tie() < o.Tie(); }
  bool operator==(const ModelRow& o) const { return Tie() == o.Tie(); }
};

// A predicate tree: the engine's predicate and a naive evaluation of it.
struct Node {
  enum Kind { kInt, kText, kAnd, kOr, kNull } kind = kNull;
  std::string column;
  DbTest test = DB_TEST_EQUAL;
  int32_t value = 0;
  std::string text;
  std::unique_ptr<Node> left, right;

  std::unique_ptr<DbPredicate> Make() const {
    switch (kind) {
      case kInt:
        return std::make_unique<DbIntCompare>(column.c_str(), value, test);
      case kText:
        return std::make_unique<DbStringEquals>(column.c_str(), text.c_str());
      case kAnd:
      case kOr: {
        // Both operands are freed when this block returns, so the combined predicate must not
        // depend on them afterwards. Either may be null, from a kNull child.
        std::unique_ptr<DbPredicate> a = left->Make(), b = right->Make();
        if (kind == kAnd) return std::make_unique<DbAnd>(a.get(), b.get());
        return std::make_unique<DbOr>(a.get(), b.get());
      }
      case kNull:
        break;
    }
    return nullptr;
  }

  // values(column) gives the row's int value, text(column) its text.
  template <class Ints, class Texts>
  bool Eval(const Ints& ints, const Texts& texts) const {
    // The row is reached only through the two callbacks, so the same tree can be evaluated on
    // engine records in Query and on model rows in ModelMatches.
    switch (kind) {
      case kInt: {
        int32_t v = ints(column);
        switch (test) {
          case DB_TEST_EQUAL:
            return v == value;
          case DB_TEST_NOT_EQUAL:
            return v != value;
          case DB_TEST_GREATER:
            return v > value;
          case DB_TEST_GREATER_EQUAL:
            return v >= value;
          case DB_TEST_LESS:
            return v < value;
          case DB_TEST_LESS_EQUAL:
            return v <= value;
        }
        return false;
      }
      case kText:
        return texts(column) == text;
      case kAnd:
        return left->Eval(ints, texts) && right->Eval(ints, texts);
      case kOr:
        return left->Eval(ints, texts) || right->Eval(ints, texts);
      case kNull:
        // A missing operand counts as true: And with one gives the result of the other side, and
        // Or with one accepts every row.
        return true;
    }
    return false;
  }
};

std::unique_ptr<Node> RandomNode(Lcg& rng, const Schema& schema, bool joins, int depth) {
  auto node = std::make_unique<Node>();
  int pick = rng.Below(100);
  // Splitting stops at depth 3, which bounds the tree to eight leaves.
  if (depth < 3 && pick < 35) {
    node->kind = rng.Chance(50) ? Node::kAnd : Node::kOr;
    node->left = RandomNode(rng, schema, joins, depth + 1);
    node->right = RandomNode(rng, schema, joins, depth + 1);
    return node;
  }
  // The root is never null; there a pick of 35 to 37 falls through to the text test. At depth 3,
  // where no split is possible, every pick below 38 ends here.
  if (depth > 0 && pick < 38) return node;  // a null operand
  if (pick < 45) {
    node->kind = Node::kText;
    node->column = "s";
    node->text = kTexts[rng.Below(kTextCount)];
    return node;
  }
  node->kind = Node::kInt;
  // Relies on the six tests being numbered 0 to 5; Eval answers false for any other value.
  node->test = static_cast<DbTest>(rng.Below(6));
  int c = rng.Below(joins ? 7 : 5);
  if (c < 3) {
    // Key columns most of the time, so the planner has work.
    node->column = schema.Key(rng.Below(schema.keys));
    // The image keys run from 0 to 5, so -1 and 6 probe just outside them at both ends.
    node->value = rng.Range(-1, 6);
  } else if (c == 3) {
    node->column = "p";
    node->value = rng.Range(0, 20);
  } else if (c == 4) {
    node->column = "q";
    node->value = rng.Range(-5, 5);
  } else {
    // The caller passes joins when either table is joined, so jv can be asked for with only "l" in
    // the query. Query then reads it as 0.
    node->column = c == 5 ? "jv" : "lv";
    node->value = rng.Range(0, 9);
  }
  return node;
}

class Oracle {
 public:
  Oracle(uint32_t seed) : rng_(seed) {
    schema_.keys = rng_.Range(1, 3);
    std::vector<dbbuild::Table> tables(3);
    dbbuild::Table& m = tables[0];
    m.name = "m";
    for (int k = 0; k < schema_.keys; ++k) m.columns.push_back(IntCol(schema_.Key(k).c_str()));
    for (auto c : {FloatCol("f"), TextCol("s"), PackedCol("p", 0, 20), PackedCol("q", -5, 5)})
      m.columns.push_back(c);
    int rows = rng_.Range(0, 40);
    for (int r = 0; r < rows; ++r) {
      ModelRow row;
      // Six possible values over up to 40 rows make duplicate keys common.
      for (int k = 0; k < schema_.keys; ++k) row.k[k] = rng_.Range(0, 5);
      row.p = rng_.Range(0, 20);
      row.q = rng_.Range(-5, 5);
      row.s = kTexts[rng_.Below(kTextCount)];
      std::vector<dbbuild::Value> values;
      for (int k = 0; k < schema_.keys; ++k) values.push_back(I(row.k[k]));
      // The values must follow the column order set above: keys, f, s, p, q. Column f gets the row
      // number and is not modelled.
      for (auto v : {F(static_cast<float>(r)), S(row.s.c_str()), I(row.p), I(row.q)}) values.push_back(v);
      m.rows.push_back(values);
      model_.push_back(row);
    }
    tables[1] = dbbuild::Table{"j", {IntCol("k0"), PackedCol("jv", 0, 9)}, {}};
    // The row count is drawn once, in the loop's initialiser. Repeated k0 values are likely and
    // wanted, as they make a link ambiguous.
    for (int r = rng_.Range(0, 8); r > 0; --r)
      tables[1].rows.push_back({I(rng_.Range(0, 5)), I(rng_.Range(0, 9))});
    tables[2] = dbbuild::Table{"l", {IntCol("k0")}, {}};
    if (schema_.LeftKeys() == 2) tables[2].columns.push_back(IntCol("k1"));
    tables[2].columns.push_back(PackedCol("lv", 0, 9));
    for (int r = rng_.Range(0, 10); r > 0; --r) {
      std::vector<dbbuild::Value> values{I(rng_.Range(0, 5))};
      if (schema_.LeftKeys() == 2) values.push_back(I(rng_.Range(0, 5)));
      values.push_back(I(rng_.Range(0, 9)));
      tables[2].rows.push_back(values);
    }
    // The image's own keys (hidden or not) for the absent-key rule.
    for (const ModelRow& row : model_) imageKeys_.push_back(row);
    db_ = std::make_unique<QueryDb>(tables, rng_.Chance(30) ? 64 : 0, 256);
    bool copyOnWrite = rng_.Chance(70);
    overlay_ = db_->Overlay("m", copyOnWrite, rng_.Range(0, 4), 16, true);
    // Without copy-on-write the model expects every row in the overlay from the start; otherwise a
    // row gets there only when an update touches it.
    if (!copyOnWrite)
      for (ModelRow& row : model_) row.inOverlay = true;
    // Sometimes the join table changes too: links look in its overlay first.
    if (rng_.Chance(50)) joinOverlay_ = db_->Overlay("j", rng_.Chance(50), 0, 0, true);
    // The model rows are unsorted; the checks compare them as multisets.
  }

  REDUX::Database& db() { return db_->db(); }

  // The records of the table as a plain walk sees them: live image records
  // in image order, then the overlay records.
  std::vector<DbHandle> Walk() {
    // Handles are resolved through the current database, so it is set before any record is read.
    db().MakeCurrent();
    std::vector<DbHandle> out;
    DbRecordBlock block{db().GetBlock("m")};
    for (int i = 0; i < block.GetCount(); ++i)
      if (!overlay_->IsImageRecordDeleted(i)) out.push_back(block.GetRecord(i));
    for (int i = 0; i < overlay_->RecordCount(); ++i) out.push_back(overlay_->RecordHandle(i));
    return out;
  }

  int32_t Read(const char* table, DbHandle record, const char* column) {
    // A left join without a match has no record, and its columns read as 0. A test such as lv < 3
    // therefore accepts the row.
    if (record == DB_NOHANDLE) return 0;
    DbAttribute a = DbTableHeader{db().GetTableHeader(table)}.GetAttribute(column);
    db().MakeCurrent();
    return a.Decode(record);
  }

  // The record of a joined table whose keys equal the main record's: the
  // only one among its overlay records, else the only one among its image
  // records (-1 when that one is hidden), else -1.
  DbHandle NaiveLink(const char* table, int keyCount, DbHandle main) {
    db().MakeCurrent();
    // Overlay slots count from 1, so the table at index 0 has slot 1. The result may be null,
    // which the checks below allow for.
    DbTable* overlay = db().GetEngine()->Overlay(db().FindTable(table) + 1);
    auto linked = [&](DbHandle record) {
      for (int k = 0; k < keyCount; ++k) {
        std::string key = schema_.Key(k);
        if (Read(table, record, key.c_str()) != Read("m", main, key.c_str())) return false;
      }
      return true;
    };
    DbHandle found = DB_NOHANDLE;
    int matches = 0;
    for (int i = 0; overlay && i < overlay->RecordCount(); ++i) {
      if (linked(overlay->RecordHandle(i))) {
        found = overlay->RecordHandle(i);
        ++matches;
      }
    }
    // Only a single overlay match settles the link. With none, or with two or more, the image
    // records decide.
    if (matches == 1) return found;
    DbRecordBlock block{db().GetBlock(table)};
    matches = 0;
    int index = -1;
    for (int i = 0; i < block.GetCount(); ++i) {
      if (linked(block.GetRecord(i))) {
        index = i;
        ++matches;
      }
    }
    // Hidden image records are counted as well: two with equal keys give no link even if one is
    // hidden. The count is tested first, so index is valid by the time the overlay is asked about
    // it.
    if (matches != 1 || (overlay && overlay->IsImageRecordDeleted(index))) return DB_NOHANDLE;
    return block.GetRecord(index);
  }

  // Runs one random query both ways; returns the number of differences.
  int Query() {
    bool join = rng_.Chance(30), left = rng_.Chance(30);
    std::unique_ptr<Node> tree = rng_.Chance(90) ? RandomNode(rng_, schema_, join || left, 0) : nullptr;
    // -1 means no limit. A limit of 0 is drawn too and must give no rows.
    int limit = rng_.Chance(80) ? -1 : rng_.Range(0, 6);

    DbQuery query = db().Select("m");
    if (join) query.Join("j");
    if (left) query.LeftJoin("l");
    std::unique_ptr<DbPredicate> predicate = tree ? tree->Make() : nullptr;
    if (predicate) query.Where(*predicate);
    query.Limit(limit);
    DbResultRef result(query.Run());
    std::vector<std::vector<DbHandle>> got;
    for (int i = 0; i < result->GetRowCount(); ++i) {
      DbRow row = result->GetRow(i);
      // Each row is a list of record handles, the main table first and then the joined ones; want
      // is built in the same order.
      got.push_back(std::vector<DbHandle>(row.Records(), row.Records() + row.TableCount()));
    }
    // Counted on the same query after Run, and expected to honour the limit, since want stops
    // there too.
    int count = query.Count();

    std::vector<std::vector<DbHandle>> want;
    for (DbHandle m : Walk()) {
      // Checked before a row is added, so 0 yields nothing and only rows that passed the joins and
      // the predicate use up the limit.
      if (limit >= 0 && static_cast<int>(want.size()) >= limit) break;
      std::vector<DbHandle> row{m};
      DbHandle j = join ? NaiveLink("j", 1, m) : DB_NOHANDLE;
      DbHandle l = left ? NaiveLink("l", schema_.LeftKeys(), m) : DB_NOHANDLE;
      // An inner join drops a row without a link, while a left join keeps it with DB_NOHANDLE in
      // its place.
      if (join && j == DB_NOHANDLE) continue;
      if (join) row.push_back(j);
      if (left) row.push_back(l);
      auto ints = [&](const std::string& c) {
        if (c == "jv") return Read("j", j, "jv");
        if (c == "lv") return Read("l", l, "lv");
        return Read("m", m, c.c_str());
      };
      auto texts = [&](const std::string& c) {
        db().MakeCurrent();
        DbHandle header = db().GetTableHeader("m");
        DbAttribute a = DbTableHeader{header}.GetAttribute(c.c_str());
        uint32_t word = 0;
        // A string column holds a word that stands for the text, so the word is read from the
        // record first and then turned into the string.
        db().MakeCurrent()->ReadWord(m + a.byteOffset, &word);
        return std::string(DB_readString(word).c_str());
      };
      if (tree && !tree->Eval(ints, texts)) continue;
      want.push_back(row);
    }
    // Compares handles as well as their order, so equal values from the wrong record still count.
    int differences = got != want;
    differences += count != static_cast<int>(want.size());
    return differences;
  }

  // One random change through the engine and the model; returns the number
  // of differences between them afterwards.
  int Change() {
    // Changing "j" comes on top of the change to "m" below, not in place of it.
    if (joinOverlay_ && rng_.Chance(30)) {
      // The join table: an insert, an update or a delete (its rows are not
      // modelled; the queries' naive links read them as they are).
      int what = rng_.Below(3);
      DbQuery query = db().Select("j");
      query.Where(DbIntEquals("k0", rng_.Range(0, 5)));
      if (what == 0) {
        // The key may already be present, which leaves several overlay records for one link and
        // sends NaiveLink on to the image.
        EXPECT_TRUE(db().Insert(DbValueList("k0", rng_.Range(0, 5)))
                        .Into("j")
                        .Values(DbSetInt("jv", rng_.Range(0, 9))));
      } else if (what == 1) {
        EXPECT_TRUE(query.Update(DbSetInt("jv", rng_.Range(0, 9))));
      } else {
        query.Delete();
      }
    }
    int what = rng_.Below(10);
    if (what < 4) {
      Insert();
    } else if (what < 8) {
      Update();
    } else {
      Delete();
    }
    // Runs even when Delete decided to do nothing, so each call ends with a full check.
    return Compare();
  }

 private:
  std::unique_ptr<Node> MainPredicate() {
    // No join columns are allowed here, because a model row has no jv or lv. A null result selects
    // the whole table.
    return rng_.Chance(85) ? RandomNode(rng_, schema_, false, 0) : nullptr;
  }

  bool ModelMatches(const Node* tree, const ModelRow& row) {
    if (!tree) return true;
    auto ints = [&](const std::string& c) -> int32_t {
      if (c == "p") return row.p;
      if (c == "q") return row.q;
      // Turns "k2" into index 2. Any name other than p or q is taken for a key, so the tree must
      // be built without join columns.
      return row.k[c[1] - '0'];
    };
    auto texts = [&](const std::string&) { return row.s; };
    return tree->Eval(ints, texts);
  }

  void Insert() {
    DbValueList list;
    ModelRow row;
    row.inOverlay = true;
    bool present[3] = {false, false, false};
    for (int k = 0; k < schema_.keys; ++k) {
      if (rng_.Chance(80)) {
        present[k] = true;
        row.k[k] = rng_.Range(0, 6);
        // An absent key is left out of the list, and the engine has to choose its value.
        list.Set(k, schema_.Key(k).c_str(), row.k[k]);
      }
    }
    // Absent keys: one past the largest among the records sharing the keys
    // before, image records hidden or not.
    for (int k = 0; k < schema_.keys; ++k) {
      if (present[k]) continue;
      bool any = false;
      int32_t largest = 0;
      auto consider = [&](const ModelRow& r) {
        for (int b = 0; b < k; ++b)
          if (r.k[b] != row.k[b]) return;
        // The any flag lets a negative key be the largest, as updates can set keys down to -3: a
        // lone -3 gives -2, not 1.
        if (!any || r.k[k] > largest) largest = r.k[k];
        any = true;
      };
      // Uses the original image keys, even of rows since updated or deleted. Model rows are then
      // considered only if in the overlay, as the others are already covered here.
      for (const ModelRow& r : imageKeys_) consider(r);
      for (const ModelRow& r : model_)
        if (r.inOverlay) consider(r);
      // With records (2, 5) and (2, 3), inserting k0 = 2 without k1 gives 6. If no record shares
      // the earlier keys, the value is 0.
      row.k[k] = any ? largest + 1 : 0;
    }
    row.q = -5;  // a new record's bits are zero: packed columns read their minimum
    // Goes past the column's maximum on purpose: 30 is sent to the engine, and the model then
    // keeps 20.
    row.p = rng_.Range(0, 30);
    row.s = kTexts[rng_.Below(kTextCount)];
    bool ok = db().Insert(list).Into("m").Values(DbSetInt("p", row.p), DbSetString("s", row.s.c_str()));
    EXPECT_TRUE(ok);
    row.p = std::min(row.p, 20);
    model_.push_back(row);
  }

  void Update() {
    std::unique_ptr<Node> tree = MainPredicate();
    DbQuery query = db().Select("m");
    std::unique_ptr<DbPredicate> predicate = tree ? tree->Make() : nullptr;
    if (predicate) query.Where(*predicate);
    // Reaches below 0 and above 20, so setting p meets both ends of its range.
    int kind = rng_.Below(4), value = rng_.Range(-3, 25);
    int key = rng_.Below(schema_.keys);
    const char* text = kTexts[rng_.Below(kTextCount)];
    bool ok;
    switch (kind) {
      case 0:
        ok = query.Update(DbSetInt("p", value));
        break;
      case 1:
        ok = query.Update(DbAddInt("q", value % 4), DbSetString("s", text));
        break;
      case 2:
        // The remainder keeps the sign, so keys run from -3 to 6. A changed key can move the
        // record within the overlay, whose order Compare checks.
        ok = query.Update(DbSetInt(schema_.Key(key).c_str(), value % 7));
        break;
      default:
        ok = query.Update(DbSubInt("p", 3), DbAddInt("q", -1));
        break;
    }
    EXPECT_TRUE(ok);
    for (ModelRow& row : model_) {
      // The row is tested on its old values, before any assignment below can alter what the
      // predicate sees.
      if (!ModelMatches(tree.get(), row)) continue;
      // A matched row is expected in the overlay even if the update leaves its values as they
      // were.
      row.inOverlay = true;
      switch (kind) {
        case 0:
          row.p = std::clamp(value, 0, 20);
          break;
        case 1:
          // The sum is limited to the column's range: q = 4 plus 3 is 7 and is stored as 5.
          row.q = std::clamp(row.q + value % 4, -5, 5);
          row.s = text;
          break;
        case 2:
          row.k[key] = value % 7;
          break;
        default:
          row.p = std::clamp(row.p - 3, 0, 20);
          row.q = std::clamp(row.q - 1, -5, 5);
          break;
      }
    }
  }

  void Delete() {
    std::unique_ptr<Node> tree = MainPredicate();
    // Of the 15 % of calls without a predicate one in five goes on, so about 3 % of deletes clear
    // the whole table.
    if (!tree && rng_.Chance(80)) return;  // keep most tables from emptying
    DbQuery query = db().Select("m");
    std::unique_ptr<DbPredicate> predicate = tree ? tree->Make() : nullptr;
    if (predicate) query.Where(*predicate);
    query.Delete();
    std::vector<ModelRow> kept;
    for (const ModelRow& row : model_)
      if (!ModelMatches(tree.get(), row)) kept.push_back(row);
    model_ = kept;
  }

  int Compare() {
    std::vector<ModelRow> engine;
    int overlayStart = 0;
    std::vector<DbHandle> records = Walk();
    // Walk puts the overlay records last, so the final RecordCount() entries are theirs.
    overlayStart = static_cast<int>(records.size()) - overlay_->RecordCount();
    for (size_t i = 0; i < records.size(); ++i) {
      ModelRow row;
      for (int k = 0; k < schema_.keys; ++k) row.k[k] = Read("m", records[i], schema_.Key(k).c_str());
      row.p = Read("m", records[i], "p");
      row.q = Read("m", records[i], "q");
      DbHandle header = db().GetTableHeader("m");
      DbHandle records3[1] = {records[i]};
      // Reads the text through a row of one table, a different path from the direct word read in
      // Query.
      row.s = DbRow(1, &header, records3).GetText("s").c_str();
      row.inOverlay = static_cast<int>(i) >= overlayStart;
      engine.push_back(row);
    }
    int differences = 0;
    // The overlay stays in key order.
    for (int i = overlayStart + 1; i < static_cast<int>(engine.size()); ++i) {
      const ModelRow &a = engine[i - 1], &b = engine[i];
      // Equal neighbours are fine; only a record with smaller keys than the one before it counts.
      differences += std::tie(b.k[0], b.k[1], b.k[2]) < std::tie(a.k[0], a.k[1], a.k[2]);
    }
    std::vector<ModelRow> model = model_;
    // The engine lists rows in record order and the model in order of creation, so both are sorted
    // first. The model is a copy, which leaves model_ as it is.
    std::sort(engine.begin(), engine.end());
    std::sort(model.begin(), model.end());
    differences += engine != model;
    return differences;
  }

  Lcg rng_;
  Schema schema_;
  std::unique_ptr<QueryDb> db_;
  // Declared after db_, so both overlay references are released before the database is destroyed.
  DbTableRef overlay_;
  DbTableRef joinOverlay_;
  std::vector<ModelRow> model_;
  // Stays as built, since hidden image records still count when an absent key is chosen.
  std::vector<ModelRow> imageKeys_;
};

TEST(DbOracle, RandomQueriesMatchANaiveFilter) {
  int queries = 0, changes = 0, queryDifferences = 0, changeDifferences = 0;
  // 120 seeds of 6 rounds give 10800 queries and 2160 changes, above the floor checked at the end.
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    Oracle oracle(seed * 7919u);
    for (int round = 0; round < 6; ++round) {
      // Queries come first in a round, so the first 15 see the tables as built and later ones see
      // the changes piled up so far.
      for (int i = 0; i < 15; ++i, ++queries) queryDifferences += oracle.Query();
      for (int i = 0; i < 3; ++i, ++changes) changeDifferences += oracle.Change();
    }
    // Stops at the first failing seed and prints the number given to Oracle, which is enough to
    // replay the run.
    ASSERT_EQ(queryDifferences, 0) << "seed " << seed * 7919u;
    ASSERT_EQ(changeDifferences, 0) << "seed " << seed * 7919u;
  }
  EXPECT_GE(queries, 10000);
  EXPECT_EQ(queryDifferences, 0);
  EXPECT_EQ(changeDifferences, 0);
  std::printf("oracle: %d queries, %d changes, 0 differences\n", queries, changes);
}

}  // namespace
