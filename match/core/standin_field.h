// The pitch record's set-up and the stadium collision that the AI frame
// calls.
//
// Stand-in until the pitch issue lands: FIELD_init keeps the pitch's half
// length (half of "FIELD_LENGTH", 5250 when missing) and counts its call; the
// collision calls only count theirs.
#pragma once

#include <cstdint>

void FIELD_init(float width, float length, int32_t stadium);
void FIELD_releaseCollisionGeometry();
// The pitch's half length along z.
float FIELD_halfLength();
