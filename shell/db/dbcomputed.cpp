// The computed fields.
#include "shell/db/dbcomputed.h"

#include <cstdio>
#include <cstring>

#include "career/career_services.h"
#include "frontend/frontend_services.h"
#include "platform/settings.h"
#include "shell/db/dbgetters.h"
#include "shell/db/languagedb.h"

namespace {

// One term of a rating; a null attribute marks the end of the terms.
struct Weight {
  const char* attribute;  // after "_VAT"
  float weight;
};
// Up to five terms. Places left out of an initializer are null, which stops the loop in
// DBCOMPUTED_vat. The weights of each row below add up to 1, so a rating stays on the scale of its
// attributes; keep that when changing one.
struct RatingRow {
  Weight w[5];
};

const RatingRow kKeeper = {{{"handling", 0.3f}, {"reflexes", 0.4f}, {"gkpositioning", 0.3f}}};
const RatingRow kSweeper = {
    {{"tackling", 0.3f}, {"marking", 0.3f}, {"heading", 0.1f}, {"passing", 0.1f}, {"ballcontrol", 0.2f}}};
const RatingRow kFullBack = {
    {{"tackling", 0.3f}, {"marking", 0.3f}, {"ballcontrol", 0.2f}, {"passing", 0.1f}, {"crossing", 0.1f}}};
const RatingRow kWideBack = {
    {{"tackling", 0.3f}, {"marking", 0.3f}, {"heading", 0.1f}, {"ballcontrol", 0.2f}, {"passing", 0.1f}}};
const RatingRow kCentreBack = {
    {{"tackling", 0.3f}, {"marking", 0.3f}, {"heading", 0.2f}, {"ballcontrol", 0.1f}, {"strength", 0.1f}}};
const RatingRow kHolding = {
    {{"ballcontrol", 0.2f}, {"dribbling", 0.1f}, {"passing", 0.3f}, {"heading", 0.1f}, {"tackling", 0.3f}}};
const RatingRow kWide = {
    {{"ballcontrol", 0.2f}, {"dribbling", 0.2f}, {"passing", 0.2f}, {"crossing", 0.3f}, {"pace", 0.1f}}};
const RatingRow kCentral = {
    {{"ballcontrol", 0.3f}, {"dribbling", 0.1f}, {"longballs", 0.1f}, {"passing", 0.3f}, {"tackling", 0.2f}}};
const RatingRow kAttacking = {{{"ballcontrol", 0.2f},
                               {"dribbling", 0.2f},
                               {"longballs", 0.1f},
                               {"passing", 0.3f},
                               {"shotaccuracy", 0.2f}}};
const RatingRow kForward = {{{"ballcontrol", 0.2f},
                             {"dribbling", 0.1f},
                             {"shotaccuracy", 0.3f},
                             {"shotpower", 0.3f},
                             {"pace", 0.1f}}};

// Every position from 0 to 31 has a row, and some share one, such as 2 with 8 and 3 with 7. Other
// values give null, which DBCOMPUTED_vat turns into 0.
const RatingRow* RatingOf(int32_t position) {
  if (position == 0) return &kKeeper;
  if (position == 1) return &kSweeper;
  if (position == 2 || position == 8) return &kFullBack;
  if (position == 3 || position == 7) return &kWideBack;
  if (position >= 4 && position <= 6) return &kCentreBack;
  if (position >= 9 && position <= 13) return &kHolding;
  if (position == 14 || position == 20) return &kWide;
  if (position >= 15 && position <= 19) return &kCentral;
  if (position >= 21 && position <= 25) return &kAttacking;
  if (position >= 26 && position <= 31) return &kForward;
  return nullptr;
}

// Null until the settings are initialised; the modifiers are then 0.
SettingsStore* Settings() {
  SettingsStore* s = SettingsStore::Instance();
  return s->IsInitialised() ? s : nullptr;
}

// "CAREER/MORALE_AFFECTS_TACKLING" decides whether morale (or fatigue)
// changes the attribute; "CAREER/MORALE_ATTRIB_1" to "_5" by how high it is.
int32_t AttributeModifier(const DbRow& row, const char* source, const char* name) {
  SettingsStore* settings = Settings();
  if (!settings) return 0;
  SystemString key("CAREER/");
  // The + 1 drops the leading underscore, so "_morale" and "tackling" make
  // "CAREER/MORALE_AFFECTS_TACKLING" once upper-cased.
  key.AppendText(source + 1);
  key.AppendText("_AFFECTS_");
  key.AppendText(name);
  key.MakeUpper();
  if (settings->GetInt(key.Text()) == 0) return 0;
  // The source is itself a computed field, so this read comes back through DBCOMPUTED_getInt and
  // picks up its default for a missing column.
  int32_t v = row.GetInt(source);
  SystemString prefix("CAREER/");
  prefix.AppendText(source + 1);
  prefix.AppendText("_ATTRIB_");
  prefix.MakeUpper();
  const char* digit;
  int32_t def;
  // Each bound belongs to the band below it: 90 uses "_ATTRIB_4" and 91 uses "_ATTRIB_5". A morale
  // of 75 reads "CAREER/MORALE_ATTRIB_4" with 1 as the fallback.
  if (v > 90) {
    digit = "5", def = 2;
  } else if (v > 70) {
    digit = "4", def = 1;
  } else if (v > 50) {
    digit = "3", def = 0;
  } else if (v > 25) {
    digit = "2", def = -1;
  } else {
    digit = "1", def = -2;
  }
  prefix.AppendText(digit);
  return settings->GetIntDefault(prefix.Text(), def);
}

int32_t OrDefault(const DbRow& row, const char* column, int32_t fallback) {
  return row.IsMissing(column) ? fallback : row.GetInt(column);
}

// Packs the sort keys into one integer, so comparing two results compares the keys in order. The
// top part is at most 2047, which keeps the result positive in 32 bits. With 2 wins, 1 draw and
// goals 5 to 3, points are 7, top is 15, middle is 2 and the result is 15730693.
int32_t Ranking(const DbRow& row) {
  int32_t goalsFor = row.GetInt("num_goals_for");
  int32_t difference = goalsFor - row.GetInt("num_goals_against");
  int32_t points = 3 * row.GetInt("num_wins") + row.GetInt("num_draws");
  auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  // Points above goal difference above goals scored; a team level on points
  // with no deficit ranks above one with a deficit, and among deficits the
  // smaller one ranks higher.
  int32_t top = (2 * clamp(points, 1023)) | (difference >= 0 ? 1 : 0);
  // A deficit is counted down from 1023, so losing by 3 overall gives 1020 and by 5 gives 1018.
  int32_t middle = difference >= 0 ? clamp(difference, 1023) : 1023 - clamp(-difference, 1023);
  return (top << 20) | (middle << 10) | clamp(goalsFor, 1023);
}

// Rates the player at the preferred position when it falls in the category, otherwise at a fixed
// position of that category's line.
int32_t CategoryVat(const DbRow& row, int32_t category, int32_t fallbackPosition) {
  int32_t p = row.GetInt("preferredposition1");
  return DBCOMPUTED_vat(row, PositionToCategory(p) == category ? p : fallbackPosition, false);
}

SystemString Decimal(int32_t v) { return SystemString::FromInt(v); }

// The first UTF-8 character of a text (1 to 4 bytes, never past its end).
SystemString FirstCharacter(const char* text) {
  unsigned char lead = static_cast<unsigned char>(text[0]);
  // The lead byte tells the length of the character. A stray continuation byte (0x80 to 0xBF)
  // counts as one byte.
  size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t length = std::strlen(text);
  // Also covers the empty text, where n becomes 0 and the result is empty.
  if (n > length) n = length;
  char buffer[5];
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return SystemString(buffer);
}

int32_t HookInt(const char* name, const DbRow& row) { return DBCOMPUTED_getInt(name, row); }
DbText HookText(const char* name, const DbRow& row) { return DbText(DBCOMPUTED_getString(name, row).Text()); }

}  // namespace

void DBCOMPUTED_install() { DbComputedField::SetHooks(HookInt, HookText); }

// Each "_VAT" read returns through the hook to DBCOMPUTED_attribute, so the terms are already
// clamped to 10-99 before they are weighted. A keeper with 80, 70 and 75 gets 24 + 28 + 22.5 =
// 74.5, returned as 74.
int32_t DBCOMPUTED_vat(const DbRow& row, int32_t position, bool starred) {
  const RatingRow* rating = RatingOf(position);
  if (!rating) return 0;
  float sum = 0;
  for (const Weight& w : rating->w) {
    if (!w.attribute) break;
    char key[40];
    std::snprintf(key, sizeof key, "_VAT%s%s", starred ? "*" : "", w.attribute);
    sum += static_cast<float>(row.GetInt(key)) * w.weight;
  }
  return static_cast<int32_t>(sum);
}

int32_t DBCOMPUTED_attribute(const DbRow& row, const char* field) {
  bool starred = field[0] == '*';
  const char* name = starred ? field + 1 : field;
  int32_t a = row.GetInt(name);
  // Outside a career the stored value is used alone, and the starred form equals the plain one.
  if (GuiCareerIsActive()) {
    // Integer division: a "current" of 65 adds 1 and 66 adds 2.
    a += row.GetInt("current") / 33;
    if (starred) a += AttributeModifier(row, "_morale", name) + AttributeModifier(row, "_fatigue", name);
  }
  // Clamped after the modifiers, so they cannot push the value out of two digits.
  if (a < 10) a = 10;
  if (a >= 100) a = 99;
  return a;
}

int32_t DBCOMPUTED_getInt(const char* name, const DbRow& row) {
  if (!name) return 0;
  if (std::strcmp(name, "_overall") == 0) return DBCOMPUTED_vat(row, row.GetInt("preferredposition1"), false);
  // The rest of the name goes on with its star, if any: "_VAT*tackling" passes "*tackling".
  if (std::strncmp(name, "_VAT", 4) == 0) return DBCOMPUTED_attribute(row, name + 4);
  if (std::strcmp(name, "_*overall") == 0) return DBCOMPUTED_vat(row, row.GetInt("preferredposition1"), true);
  if (std::strcmp(name, "_ranking") == 0) return Ranking(row);
  if (std::strcmp(name, "_prestige_from_team_id") == 0)
    return DB_getTeamAverageOverall(row.GetInt("team_id"));
  if (std::strcmp(name, "_aggregate_ranking") == 0)
    return (row.GetInt("num_goals_for") << 2) | row.GetInt("num_wins");
  if (std::strcmp(name, "_num_points") == 0) return 3 * row.GetInt("num_wins") + row.GetInt("num_draws");
  // The fallback positions 30, 17 and 5 select the kForward, kCentral and kCentreBack rows.
  if (std::strcmp(name, "_offense") == 0) return CategoryVat(row, 3, 30);
  if (std::strcmp(name, "_midfield") == 0) return CategoryVat(row, 2, 17);
  if (std::strcmp(name, "_defense") == 0) return CategoryVat(row, 1, 5);
  if (std::strcmp(name, "_totalgamesplayed") == 0)
    return row.GetInt("num_losses") + row.GetInt("num_draws") + row.GetInt("num_wins");
  if (std::strcmp(name, "_age") == 0) {
    // The factor is about 1 / 365.25, so the age comes from the day count and not from comparing
    // calendar dates; 7300 days give 19.99, truncated to 19.
    float years = static_cast<float>(DB_getCurrentDate() - DbDate(row.GetInt("birthdate"))) * 0.0027378509f;
    return static_cast<int32_t>(years);
  }
  if (std::strcmp(name, "_contractstatus") == 0) return 0;
  if (std::strcmp(name, "_fatigue") == 0) return OrDefault(row, "fatigue", 5);
  if (std::strcmp(name, "_morale") == 0) return OrDefault(row, "morale", 75);
  if (std::strcmp(name, "_form") == 0) return OrDefault(row, "form", 75);
  // Decides which card columns are read; the names handled above do not depend on the kind of
  // game.
  bool international = GuiCurrentGameIsInternational();
  if (std::strcmp(name, "_red") == 0)
    return OrDefault(row, international ? "redcardsinternational" : "redcards", 0);
  if (std::strcmp(name, "_yellow") == 0)
    return OrDefault(row, international ? "yellowcardsinternational" : "yellowcards", 0);
  if (std::strcmp(name, "_injury") == 0) return OrDefault(row, "injurydaysout", 0);
  if (std::strcmp(name, "_allappearances") == 0)
    return row.GetInt("appearancescup") + row.GetInt("appearances");
  if (std::strcmp(name, "_allgoals") == 0) return row.GetInt("goalscup") + row.GetInt("goals");
  return 0;
}

SystemString DBCOMPUTED_getString(const char* name, const DbRow& row) {
  if (!name) return SystemString();
  LanguageDb* language = LanguageDb::Instance();
  // Language string ids step by 10 per team: team 7 reads string 30000072.
  if (std::strcmp(name, "_teamname15") == 0) return language->GetString(30000002 + 10 * row.GetInt("teamid"));
  if (std::strcmp(name, "_overall") == 0 || std::strcmp(name, "_totalgamesplayed") == 0 ||
      std::strcmp(name, "_age") == 0)
    return Decimal(DBCOMPUTED_getInt(name, row));
  if (std::strncmp(name, "_VAT", 4) == 0) return Decimal(DBCOMPUTED_attribute(row, name + 4));
  if (std::strcmp(name, "_name") == 0) {
    SystemString first = row.GetString("firstname");
    SystemString surname = row.GetString("surname");
    if (first.Length() == 0) return surname;
    // This local hides the name parameter, which is not needed any more. "Ana" and "Silva" give
    // "A. Silva".
    SystemString name = FirstCharacter(first.Text());
    name.AppendText(". ");
    name.Append(surname);
    return name;
  }
  if (std::strcmp(name, "_fullname") == 0) {
    SystemString first = row.GetString("firstname");
    SystemString surname = row.GetString("surname");
    // The first name is also compared with "0" here, a test that "_name" does not make.
    if (first.Length() == 0 || !LANG_textDiffers(first.Text(), "0")) return surname;
    first.AppendText(" ");
    first.Append(surname);
    return first;
  }
  if (std::strcmp(name, "_stadiumname") == 0) return LANG_getStadiumName(row.GetInt("stadiumid"));
  if (std::strcmp(name, "_leaguename") == 0) return LANG_getLeagueName(row.GetInt("leagueid"));
  if (std::strcmp(name, "_leaguename15") == 0) return LANG_getLeagueName15(row.GetInt("leagueid"));
  if (std::strcmp(name, "_teamname5") == 0) return LANG_getTeamName5(row.GetInt("teamid"));
  // Numeric fields without a text form above, such as "_ranking", also end here and give an empty
  // string.
  return SystemString();
}
