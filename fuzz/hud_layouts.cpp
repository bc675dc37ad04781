// fuzz-deps: kivo_indicator_layout
// The HUD's layout file from outside: the tree's fix-up, the groups' names
// and anchors and every element, read and placed as the indicators' loader
// does, on two screens.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "render/indicator/layout.h"
#include "render/indicator/layoutfile.h"
#include "render/indicator/textrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int pass = 0; pass < 2; ++pass) {
    fuzzsupport::GuardedCopy copy(data, size);
    RMIndicatorScreen screen;
    if (pass) screen = RMIndicatorScreen{854.0f, 400.0f, 40.0f, 30.0f};
    RMINDICATOR_resetTextRecords();
    RMINDICATOR_buildLayouts(copy.block, size, screen, 13.0f, nullptr);
    // Touch everything the layouts hand out, as drawing will.
    volatile float sum = 0.0f;
    for (int t = 0; t < RMINDICATOR_TYPES; ++t) {
      const IndicatorLayout* l = RMINDICATOR_getLayout(t);
      sum = sum + l->anchorX + l->anchorY;
      for (int i = 0; i < l->count; ++i) {
        const IndicatorElement* e = l->elements[i];
        sum = sum + e->x + e->y + e->width + e->height + e->textColour[3] + static_cast<float>(e->nameIndex);
        if (e->record) sum = sum + static_cast<float>(e->record->text[0]);
      }
    }
    RMINDICATOR_clearLayouts();
  }
  return 0;
}
