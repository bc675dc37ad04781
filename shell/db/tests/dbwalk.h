// Walks everything the engine can reach in an image: every table the
// directory names, its attributes by index and by name, every value and
// string. Used on damaged images, where it must stay inside the buffer.
// Returns a checksum of what it read, so that two walks can be compared.
#pragma once

#include <cstdint>

#include "shell/db/database.h"
#include "shell/db/dbimage.h"

inline uint64_t DB_walkImage(REDUX::Database& db, int maxTables = 64, int maxRows = 4096) {
  uint64_t sum = 0;
  auto mix = [&sum](uint64_t v) { sum = sum * 1000003u + v; };
  DbPageStore* store = db.MakeCurrent();
  if (!store) return 0;
  uint32_t count = 0;
  store->ReadWord(8, &count);
  mix(db.FindTable("") + 2);
  for (int t = 0; t < maxTables && t < static_cast<int>(count); ++t) {
    DbRecordBlock block{db.GetBlockAt(t)};
    DbTableHeader header{block.GetHeader()};
    char name[300];
    mix(static_cast<uint64_t>(DbString{header.GetName()}.CopyTo(name, sizeof name)));
    int index = db.FindTable(name);
    mix(static_cast<uint64_t>(index + 1));
    db.MakeCurrent();
    mix(static_cast<uint64_t>(header.IsValid()) + static_cast<uint64_t>(block.IsValid()));
    int n = header.GetAttributeCount();
    if (n > 64) n = 64;
    for (int k = 0; k < 4; ++k) mix(static_cast<uint64_t>(header.GetKindCount(k)));
    DbAttribute attributes[64];
    for (int a = 0; a < n; ++a) {
      attributes[a] = header.GetAttributeByIndex(a);
      char an[300];
      DbString{header.GetAttributeName(a)}.CopyTo(an, sizeof an);
      mix(static_cast<uint64_t>(header.FindAttribute(an) + 1));
      mix(static_cast<uint64_t>(header.GetAttributeKind(an)));
      mix(static_cast<uint64_t>(attributes[a].byteOffset) ^ static_cast<uint64_t>(attributes[a].width) << 32);
    }
    int rows = block.GetCount();
    if (rows > maxRows) rows = maxRows;
    for (int r = 0; r < rows; ++r) {
      DbHandle record = block.GetLiveRecord(r);
      mix(static_cast<uint64_t>(block.IndexOf(record) + 1));
      for (int a = 0; a < n; ++a) {
        int32_t v = attributes[a].Decode(record);
        mix(static_cast<uint32_t>(v));
        if (attributes[a].kind == DB_KIND_STRING) {
          char text[64];
          mix(static_cast<uint64_t>(DbString{static_cast<DbHandle>(v)}.CopyTo(text, sizeof text)));
          mix(static_cast<uint64_t>(DbString{static_cast<DbHandle>(v)}.Equals(name)));
        }
      }
    }
  }
  return sum;
}
