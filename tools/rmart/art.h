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

}  // namespace rmart
