// The formation names the front end and the line-up code offer, from the
// database table "teamformationnames", and the base names ("4-4-2") they
// group into.
#include <cstdio>
#include <cstring>
#include <vector>

#include "match/core/formation.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbresult.h"
#include "shell/matchsetup_db.h"
#include "platform/print.h"
#include "platform/strings.h"

namespace {

// Bases stand in the order their first name is met. names[0] adds no base: the base build and
// FindForm both start at index 1.
struct NameLists {
  char names[FORMATION_MAXNAMES][FORMATION_NAMEBYTES];
  int nameCount;
  char bases[FORMATION_MAXBASES][FORMATION_NAMEBYTES];
  int baseCount;
  uint8_t namesLoaded;
};

NameLists g_names;

// An empty list gives 0, which is then no valid entry, so FORMATION_getName tests nameCount before
// it uses the result.
int Clamp(int n) {
  if (n >= g_names.nameCount) n = g_names.nameCount - 1;
  return n < 0 ? 0 : n;
}

// "4_4_2N" -> "4-4-2": "_" to "-", a last upper-case A, N or D dropped.
void BaseOf(const char* name, char* base) {
  std::snprintf(base, FORMATION_NAMEBYTES, "%s", name);
  for (char* c = base; *c; ++c)
    if (*c == '_') *c = '-';
  const size_t len = std::strlen(base);
  // At most one letter goes, and a lower-case one stays. The length test keeps an empty name from
  // reading before the buffer.
  if (len > 0 && (base[len - 1] == 'A' || base[len - 1] == 'N' || base[len - 1] == 'D')) base[len - 1] = 0;
}

int FindBase(const char* base) {
  for (int b = 0; b < g_names.baseCount; ++b)
    if (std::strcmp(g_names.bases[b], base) == 0) return b;
  return -1;
}

// The flag decides, not the count: an empty table counts as loaded and is not queried again from
// here.
void EnsureLoaded() {
  if (!g_names.namesLoaded) FORMATION_loadNames();
}

// Base `base` as a name: "-" back to "_", then the kind letter.
void FormName(int base, const char* letter, char (&name)[FORMATION_NAMEBYTES + 2]) {
  // `base` must be a valid index, which the callers check first. The two extra bytes leave room
  // for the letter after the longest base.
  std::snprintf(name, sizeof name, "%s%s", g_names.bases[base], letter);
  for (char* c = name; *c; ++c)
    if (*c == '-') *c = '_';
}

// The name index of a base in one form; -1 when not listed.
int FindForm(int base, const char* letter) {
  char name[FORMATION_NAMEBYTES + 2];
  FormName(base, letter, name);
  for (int n = 1; n < g_names.nameCount; ++n)
    if (std::strcmp(g_names.names[n], name) == 0) return n;
  return -1;
}

// Indexed by the kind numbers FORMATION_getKind gives: 0 for N, 1 for A, 2 for D.
const char* const kKindLetters[3] = {"N", "A", "D"};

}  // namespace

// Replaces both lists. The texts are copied, so the rows need to live just for the call. A count
// of 0 leaves the lists empty but marked as loaded.
void FORMATION_setNames(const FormationNameRow* rows, int count) {
  g_names.nameCount = 0;
  g_names.baseCount = 0;
  // Stable by id: equal ids keep the database's order.
  std::vector<int> order;
  for (int i = 0; i < count; ++i) {
    // Insertion sort on row indexes: the new row moves back past strictly greater ids. Ids 3, 1, 3
    // give the order 1, 0, 2.
    size_t at = order.size();
    while (at > 0 && rows[order[at - 1]].formationId > rows[i].formationId) --at;
    order.insert(order.begin() + static_cast<long>(at), i);
  }
  bool tooMany = false;
  for (int i : order) {
    const char* name = rows[i].name ? rows[i].name : "";
    if (std::strlen(name) >= FORMATION_NAMEBYTES) {
      PRINT_alert("FORMATION_loadNames - \"%.20s\" longer than %d characters: left out\n", name,
                  FORMATION_NAMEBYTES - 1);
      continue;
    }
    // Tested after the length check, so a name that is too long neither takes a place nor sets off
    // this alert.
    if (g_names.nameCount == FORMATION_MAXNAMES) {
      tooMany = true;
      break;
    }
    std::snprintf(g_names.names[g_names.nameCount++], FORMATION_NAMEBYTES, "%s", name);
  }
  if (tooMany) PRINT_alert("FORMATION_loadNames - more than %d names: the rest left out\n", FORMATION_MAXNAMES);
  g_names.namesLoaded = 1;
  bool tooManyBases = false;
  for (int n = 1; n < g_names.nameCount; ++n) {
    char base[FORMATION_NAMEBYTES];
    BaseOf(g_names.names[n], base);
    if (FindBase(base) >= 0) continue;
    if (g_names.baseCount == FORMATION_MAXBASES) {
      tooManyBases = true;
      continue;
    }
    std::memcpy(g_names.bases[g_names.baseCount++], base, FORMATION_NAMEBYTES);
  }
  if (tooManyBases)
    PRINT_alert("FORMATION_loadNames - more than %d base names: the rest left out\n", FORMATION_MAXBASES);
}

void FORMATION_loadNames() {
  DbResultRef result(MATCHSETUP_database().Select("teamformationnames").Run());
  const int count = result->GetRowCount();
  std::vector<SystemString> texts;
  // The rows keep pointers got from these strings. Reserving first stops push_back from moving
  // them, and `texts` must outlive the FORMATION_setNames call.
  texts.reserve(static_cast<size_t>(count));
  std::vector<FormationNameRow> rows;
  for (int i = 0; i < count; ++i) {
    const DbRow row = result->GetRow(i);
    texts.push_back(row.GetString("formationname"));
    rows.push_back({row.GetInt("formationid"), texts.back().Text()});
  }
  FORMATION_setNames(rows.data(), count);
}

void FORMATION_reset() {
  for (TeamTargets& t : TEAM_targets) t = TeamTargets{};
  FORMATION_loadNames();
}

// Goes through the full reset, so the stored team targets are cleared along with the names.
void FORMATION_reloadNames() { FORMATION_reset(); }

int FORMATION_getNameCount() {
  EnsureLoaded();
  return g_names.nameCount;
}

// An index out of range gives the nearest name: -1 the first, one past the end the last. The
// pointer leads into g_names, so the next load overwrites its text.
const char* FORMATION_getName(int n) {
  EnsureLoaded();
  return g_names.nameCount > 0 ? g_names.names[Clamp(n)] : "";
}

int FORMATION_getBaseCount() {
  EnsureLoaded();
  return g_names.baseCount;
}

const FormationRecord* FORMATION_getByNameIndex(int n) { return FORMATION_findByName(FORMATION_getName(n)); }

const char* FORMATION_getBaseName(int n) {
  EnsureLoaded();
  return n >= 0 && n < g_names.baseCount ? g_names.bases[n] : nullptr;
}

// Gives -1 when the base is not listed, as can happen for name 0 or when the base list was full.
int FORMATION_getBaseIndex(int n) {
  char base[FORMATION_NAMEBYTES];
  BaseOf(FORMATION_getName(n), base);
  return FindBase(base);
}

int32_t FORMATION_getKind(int32_t n) {
  const char* name = FORMATION_getName(n);
  const size_t len = std::strlen(name);
  const char last = len ? name[len - 1] : 0;
  return last == 'A' ? 1 : last == 'D' ? 2 : 0;
}

// Tries the wanted letter, then N, then no letter: base "4-4-2" with kind 1 looks for "4_4_2A",
// "4_4_2N", "4_4_2". A result equal to the name count means none was found.
int FORMATION_getIndexForKind(int base, int kind) {
  EnsureLoaded();
  if (base < 0 || base >= g_names.baseCount || kind < 0 || kind > 2) return g_names.nameCount;
  for (const char* letter : {kKindLetters[kind], "N", ""}) {
    const int n = FindForm(base, letter);
    if (n >= 0) return n;
  }
  return g_names.nameCount;
}

// Same order of letters as FORMATION_getIndexForKind, but asks for the formation record itself, so
// the form need not be in the name list.
const FormationRecord* FORMATION_getForKind(int base, int kind) {
  if (g_names.baseCount == 0) FORMATION_loadNames();
  if (base < 0 || base >= g_names.baseCount || kind < 0 || kind > 2) return nullptr;
  for (const char* letter : {kKindLetters[kind], "N", ""}) {
    char name[FORMATION_NAMEBYTES + 2];
    FormName(base, letter, name);
    if (const FormationRecord* r = FORMATION_findByName(name)) return r;
  }
  return nullptr;
}
