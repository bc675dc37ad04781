/*
 * Flags an accomplishment as new; a setting that is already nonzero ends the call before the
 * database is queried, so repeats change nothing.
 */
#include "frontend/standin_accomp.h"

#include "platform/settings.h"
#include "shell/db/dbquery.h"
#include "shell/matchsetup_db.h"

void GuiSetNewAccomplishment(const char* key) {
  SettingsStore* settings = SettingsStore::Instance();
  if (settings->GetInt("ENABLE_FECRAWLER") == 1 || settings->GetInt(key) != 0) return;
  if (MATCHSETUP_database().Select("accomp").Where(DbStringEquals("varname", key)).Count() == 0) return;
  settings->SetInt(key, 1);
  settings->SetInt("GUI/NEW_ACCOMP", 1);
}
