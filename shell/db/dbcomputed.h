// Computed fields: a field name beginning with "_" is worked out from the
// row's columns (ratings, ages, names, table points, ranking keys). The
// engine hands such names to the functions DBCOMPUTED_install puts in.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "shell/db/dbresult.h"

// Installs the computed fields into the engine's hook.
void DBCOMPUTED_install();

int32_t DBCOMPUTED_getInt(const char* name, const DbRow& row);
SystemString DBCOMPUTED_getString(const char* name, const DbRow& row);

// A position's overall: the weighted sum of its rating attributes (the
// starred forms with the career's morale and fatigue modifiers), truncated.
// 0 for a position outside 0-31.
int32_t DBCOMPUTED_vat(const DbRow& row, int32_t position, bool starred);
// A rating attribute ("tackling", or "*tackling" with the modifiers),
// clamped to 10-99.
int32_t DBCOMPUTED_attribute(const DbRow& row, const char* field);
