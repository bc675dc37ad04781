#include "render/indicator/textrecord.h"

#include <cstdio>
#include <cstring>

#include "shell/db/languagedb.h"

namespace {

// Static, so the records lie below 2 GiB like the game heaps: elements keep
// 32-bit addresses of them.
IndicatorTextRecord g_records[RMINDICATOR_TEXTRECORDS];
int g_taken = 0;

void FromDatabase(int32_t id, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (LanguageDb* db = LanguageDb::Instance()) std::snprintf(out, size, "%s", db->GetString(id).Text());
}

RMIndicatorTextSource g_source = FromDatabase;

void Reset(IndicatorTextRecord* r) {
  std::memset(r, 0, sizeof *r);
  const uint32_t marker = RMINDICATOR_RECORDMARKER;
  std::memcpy(r->text, &marker, sizeof marker);
  r->renderAsShape = 1;
}

}  // namespace

void RMINDICATOR_resetTextRecords() {
  for (IndicatorTextRecord& r : g_records) Reset(&r);
  g_taken = 0;
}

IndicatorTextRecord* RMINDICATOR_takeTextRecord() {
  return g_taken < RMINDICATOR_TEXTRECORDS ? &g_records[g_taken++] : nullptr;
}

int RMINDICATOR_textRecordsTaken() { return g_taken; }

void RMINDICATOR_setTextSource(RMIndicatorTextSource source) { g_source = source ? source : FromDatabase; }

void RMINDICATOR_languageText(int32_t id, char* out, size_t size) { g_source(id, out, size); }

bool RMINDICATOR_refreshText(IndicatorTextRecord* r, int32_t id, const char* prefix) {
  if (!r) return false;
  char p[4] = {};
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
