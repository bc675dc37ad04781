// rmart's generators (rmart.h's subcommand table).
#pragma once

#include <string>

#include "tools/rmart/rmart.h"

namespace rmart {

bool MakeStadium(Settings& s, Outputs* out, std::string* error);
bool MakePitch(Settings& s, Outputs* out, std::string* error);
bool MakeBall(Settings& s, Outputs* out, std::string* error);
bool MakeFigure(Settings& s, Outputs* out, std::string* error);
bool MakeNet(Settings& s, Outputs* out, std::string* error);
// The match figure skinned to the match skeleton: each part follows one
// bone of the bind pose (51-bone palette), named "Player____model60".
bool MakeSkinnedFigure(Settings& s, Outputs* out, std::string* error);

}  // namespace rmart
