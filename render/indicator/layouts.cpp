#include "render/indicator/layout.h"

namespace {

IndicatorLayout* Layouts() {
  static IndicatorLayout layouts[RMINDICATOR_TYPES] = {};
  return layouts;
}

}  // namespace

IndicatorLayout* RMINDICATOR_getLayout(int type) {
  if (type < 0 || type >= RMINDICATOR_TYPES) return nullptr;
  IndicatorLayout* layout = &Layouts()[type];
  layout->type = type;
  return layout;
}
