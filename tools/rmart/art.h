// rmart's generators (rmart.h's subcommand table).
#pragma once

#include <string>

#include "tools/rmart/rmart.h"

namespace rmart {

// The stadium: the default stands ("stands", and "stad00"), one stands
// model per stadium model 1..RMART_STADIUM_MODELS ("stad01".."stad24") and
// the sky.
bool MakeStadium(Settings& s, Outputs* out, std::string* error);
constexpr int RMART_STADIUM_MODELS = 24;
// Rows of a stadium model's stands for its capacity in thousands: one row
// a 6,000 seats, 2 to 12 rows.
int StadiumTiers(float capacityThousands);
// The "seatcolours" index of stadium model m (1..24): 5 m mod 13, the rule
// the database's writer (tools/data/db/generate.py) follows.
int StadiumSeatColour(int model);
bool MakePitch(Settings& s, Outputs* out, std::string* error);
bool MakeBall(Settings& s, Outputs* out, std::string* error);
bool MakeFigure(Settings& s, Outputs* out, std::string* error);
bool MakeNet(Settings& s, Outputs* out, std::string* error);
// The crowd: its frames in one page set ("crowd.fsh": "lo00".."lo03" seated,
// "hi00".."hi09" cheering, each a page of its own image) and one crowd
// model a stadium model ("crwd00".."crwd24"), strips on its rows whose
// twelve textures "cgGK" (group G, track K) the scene switches.
bool MakeCrowd(Settings& s, Outputs* out, std::string* error);
constexpr int RMART_CROWD_FRAME_COUNT = 14;
extern const char* const RMART_CROWD_FRAMES[RMART_CROWD_FRAME_COUNT];
// The match figure skinned to the match skeleton: each part follows one
// bone of the bind pose (51-bone palette), named "Player____model60".
bool MakeSkinnedFigure(Settings& s, Outputs* out, std::string* error);

}  // namespace rmart
