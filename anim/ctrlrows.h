// Controllers that keep more than the common record keep the rest in a
// table of rows of their own, one per live controller (the pool has
// ANIMCTRL_POOLSIZE blocks, so a table of that size never runs out). A row
// names its controller; it is stale once that block holds another kind.
#pragma once

#include <cstddef>

#include "anim/body.h"

namespace Animation {

// The row of a controller being made: its old row, else the first stale
// one (`live` tells a row still in use), reset to a new row of c. Null when
// every row is live.
template <class Row, size_t N, class LiveTest>
Row* ClaimControllerRow(Row (&rows)[N], const AnimController* c, LiveTest live) {
  Row* row = nullptr;
  for (Row& e : rows) {
    if (e.controller == c) {
      row = &e;
      break;
    }
    if (!row && !live(e)) row = &e;
  }
  if (row) {
    *row = Row{};
    row->controller = c;
  }
  return row;
}

}  // namespace Animation
