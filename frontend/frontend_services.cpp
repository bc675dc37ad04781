// Stand-ins of the front end's services.
#include "frontend/frontend_services.h"

int32_t PositionToCategory(int32_t position) {
  if (position == 0) return 0;
  if (position >= 1 && position <= 8) return 1;
  if (position >= 9 && position <= 25) return 2;
  if (position >= 26 && position <= 31) return 3;
  return 4;
}
