/*
 * Looks up in the database how many choices a face piece has, giving 0 when no row matches.
 */
#include <cstdint>

#include "render/face/gameface.h"
#include "shell/db/dbpredicate.h"
#include "shell/db/dbquery.h"
#include "shell/matchsetup_db.h"

int GAMEFACE_getFacialPieceCount(int skinTone, int kind) {
  // Tones 0, 2 and 3 give skintone 1; tone 1 gives 2.
  const int skintone = ((skinTone % 3) & 1) + 1;
  DbQuery query = MATCHSETUP_database().Select("facialpiecescount");
  query.Where(DbAnd(DbIntEquals("featureindex", kind), DbIntEquals("skintone", skintone)));
  DbResultRef rows(query.Run());
  return rows->GetRowCount() > 0 ? rows->GetRow(0).GetInt("count") : 0;
}
