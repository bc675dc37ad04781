// The indicators' texts: the pool of 256 text records that elements with a
// font size get at load, and the language texts the handlers put in them.
//
// Language texts come from the language database (shell/db/languagedb.h)
// through a source that tests replace. A record is refreshed only when its
// text id or prefix changes, so the database is read (and memory taken)
// when a text changes, not every frame. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/indicator/layout.h"

// Empties the pool: every record gets the marker in its first word, no
// prefix, text id 0 and the shape byte 1; none is handed out.
void RMINDICATOR_resetTextRecords();
// The next record of the pool, or null when all 256 are handed out.
IndicatorTextRecord* RMINDICATOR_takeTextRecord();
int RMINDICATOR_textRecordsTaken();

// Writes language text `id` into `out` (at most `size` bytes with its
// zero); "" when the language has no such text.
using RMIndicatorTextSource = void (*)(int32_t id, char* out, size_t size);
// Null puts back the language database.
void RMINDICATOR_setTextSource(RMIndicatorTextSource source);
void RMINDICATOR_languageText(int32_t id, char* out, size_t size);

// Loads language text `id` into the record with the prefix (up to four
// characters, null for none) unless the record already holds that id and
// prefix; true when the record changed.
bool RMINDICATOR_refreshText(IndicatorTextRecord* record, int32_t id, const char* prefix);
// Copies a text (at most 255 characters) into the record, which no longer
// holds a language text; true when it changed.
bool RMINDICATOR_setText(IndicatorTextRecord* record, const char* text);
