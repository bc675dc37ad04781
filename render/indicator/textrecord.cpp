/*
 * Fills indicator text records from language strings or plain text and reports whether a record
 * changed. Lookups go through one replaceable source function, at first the language database
 * reader; a refresh compares id and prefix before it calls that source.
 */
#include "render/indicator/textrecord.h"

#include <cstdio>
#include <cstring>

#include "shell/db/languagedb.h"

namespace {

void FromDatabase(int32_t id, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (LanguageDb* db = LanguageDb::Instance()) std::snprintf(out, size, "%s", db->GetString(id).Text());
}

RMIndicatorTextSource g_source = FromDatabase;

}  // namespace

void RMINDICATOR_setTextSource(RMIndicatorTextSource source) { g_source = source ? source : FromDatabase; }

void RMINDICATOR_languageText(int32_t id, char* out, size_t size) { g_source(id, out, size); }

bool RMINDICATOR_refreshText(IndicatorTextRecord* r, int32_t id, const char* prefix) {
  if (!r) return false;
  char p[4] = {};
  // Unused bytes stay zero, and four characters fill p without a terminator, so the comparison
  // below covers all four bytes.
  for (size_t i = 0; prefix && i < sizeof p && prefix[i]; ++i) p[i] = prefix[i];
  if (r->textId == id && std::memcmp(r->prefix, p, sizeof p) == 0) return false;
  r->textId = id;
  std::memcpy(r->prefix, p, sizeof p);
  RMINDICATOR_languageText(id, r->text, sizeof r->text);
  return true;
}

bool RMINDICATOR_setText(IndicatorTextRecord* r, const char* text) {
  if (!r || !text) return false;
  r->textId = 0;
  if (std::strncmp(r->text, text, sizeof r->text - 1) == 0) return false;
  std::snprintf(r->text, sizeof r->text, "%s", text);
  return true;
}
