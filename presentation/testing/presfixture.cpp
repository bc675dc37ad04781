/*
 * Reads the text twice. The first pass takes only the pitch lines; then the old match is cleared,
 * the pitch and both teams are set up, and the second pass writes the other statements to the
 * match records in order. The small readers only return false on a bad word, and Build turns that
 * into a message with the line number. A bad pitch line is refused before the old world is
 * touched, but a later failure leaves the earlier statements applied.
 */
#include "presentation/testing/presfixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "match/core/tests/team_setup.h"

namespace {

bool Fail(std::string* error, int line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

bool ReadFloat(std::istringstream& in, float* out) {
  std::string w;
  if (!(in >> w)) return false;
  char* end = nullptr;
  const float v = std::strtof(w.c_str(), &end);
  // The whole word must convert: "3x" leaves end on the x, and "x" leaves it at the start, so both
  // are refused.
  if (end == w.c_str() || *end != '\0') return false;
  *out = v;
  return true;
}

bool ReadInt(std::istringstream& in, int lo, int hi, int* out) {
  std::string w;
  if (!(in >> w)) return false;
  char* end = nullptr;
  const long v = std::strtol(w.c_str(), &end, 10);
  // The bounds are inclusive and tested on the long, before the cast. A huge number saturates in
  // strtol and so falls above hi.
  if (end == w.c_str() || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ReadTeam(std::istringstream& in, int* team) {
  std::string w;
  if (!(in >> w)) return false;
  if (w == "home" || w == "0") *team = 0;
  else if (w == "away" || w == "1") *team = 1;
  else return false;
  return true;
}

// A player or "none" (null).
bool ReadPlayer(std::istringstream& in, MatchPlayer** out) {
  const std::streampos at = in.tellg();
  std::string w;
  if (!(in >> w)) return false;
  if (w == "none") {
    *out = nullptr;
    return true;
  }
  // The word was not "none", so the stream goes back to read it again as a team. This works even
  // if it was the last word, since seekg clears the end-of-input flag.
  in.seekg(at);
  int team = 0, index = 0;
  if (!ReadTeam(in, &team) || !ReadInt(in, 0, 10, &index)) return false;
  *out = PresFixture::Player(team, index);
  return *out != nullptr;
}

bool ReadPoint(std::istringstream& in, float p[3]) {
  return ReadFloat(in, &p[0]) && ReadFloat(in, &p[1]) && ReadFloat(in, &p[2]);
}

}  // namespace

PresFixture::~PresFixture() {
  teamsetup::ClearMatch();
  FIELD_clearRecord();
}

MatchPlayer* PresFixture::Player(int team, int index) {
  // The team is tested before it indexes AI_teams. The fixed 11 holds even where playerCount is
  // larger.
  if (team < 0 || team > 1 || index < 0 || index >= AI_teams[team].playerCount || index >= 11) return nullptr;
  return AI_teams[team].players[index];
}

bool PresFixture::Build(const char* text, std::string* error) {
  // The pitch comes first whatever line names it: the teams start on it.
  float width = 3552.0f, length = 5520.0f;
  {
    std::istringstream all(text ? text : "");
    std::string line;
    for (int n = 1; std::getline(all, line); ++n) {
      // Without a '#' find gives npos, and substr then keeps the whole line.
      std::istringstream in(line.substr(0, line.find('#')));
      std::string key;
      if (!(in >> key) || key != "pitch") continue;
      if (!ReadFloat(in, &width) || !ReadFloat(in, &length) || width < 100.0f || length < 100.0f ||
          width > 20000.0f || length > 20000.0f)
        return Fail(error, n, "pitch takes a width and a length of 100 to 20000");
    }
  }
  teamsetup::ClearMatch();
  FIELD_clearRecord();
  FIELD_init(width, length, 0);
  teamsetup::StartTeams();

  std::istringstream all(text ? text : "");
  std::string line;
  for (int n = 1; std::getline(all, line); ++n) {
    std::istringstream in(line.substr(0, line.find('#')));
    std::string key;
    if (!(in >> key) || key == "pitch") continue;
    bool ok = false;
    if (key == "ball") {
      float p[3];
      // ReadPoint may fill part of p before it fails, so the ball is placed only once all three
      // numbers are read.
      if ((ok = ReadPoint(in, p))) BALL_place(p);
    } else if (key == "owner") {
      MatchPlayer* p;
      if ((ok = ReadPlayer(in, &p))) BALL_state.owner = p;
    } else if (key == "receiver") {
      MatchPlayer* p;
      if ((ok = ReadPlayer(in, &p))) BALL_state.intendedReceiver = p;
    } else if (key == "lastkicker") {
      MatchPlayer* p;
      if ((ok = ReadPlayer(in, &p))) {
        BALL_state.lastKicker = p;
        // The mask keeps the index at 0 or 1. "lastkicker none" clears the overall kicker but
        // leaves both side entries as they were.
        if (p && p->team) BALL_state.lastKickerBySide[p->team->side & 1] = p;
      }
    } else if (key == "taker") {
      MatchPlayer* p;
      if ((ok = ReadPlayer(in, &p))) AI_state.restartTaker = p;
    } else if (key == "spot") {
      float p[3];
      if ((ok = ReadPoint(in, p))) {
        std::memcpy(BALL_state.restartSpot, p, sizeof p);
        std::memcpy(AI_state.restartBall, p, sizeof p);
      }
    } else if (key == "state") {
      int s;
      if ((ok = ReadInt(in, 0, 19, &s))) {
        AI_state.previousGameState = AI_state.gameState;
        AI_state.gameState = s;
      }
    } else if (key == "restartteam") {
      int t;
      if ((ok = ReadTeam(in, &t))) AI_state.restartTeam = t;
    } else if (key == "attack") {
      int t, d;
      if ((ok = ReadTeam(in, &t) && ReadInt(in, 0, 1, &d))) AI_teams[t].attackDir = d;
    } else if (key == "player") {
      MatchPlayer* p;
      float at[3];
      // "none" is a valid player to ReadPlayer but has no body to move, so "player none 1 2 3" is
      // refused by the test of p.
      if ((ok = ReadPlayer(in, &p) && p && p->body && ReadPoint(in, at))) p->body->SetPosition(at);
    } else if (key == "practice") {
      int m;
      if ((ok = ReadInt(in, 0, 16, &m))) AI_state.practiceMode = m;
    } else {
      return Fail(error, n, "unknown statement \"" + key + "\"");
    }
    std::string rest;
    if (!ok) return Fail(error, n, "malformed or out-of-range \"" + key + "\"");
    // The statement has already been applied here: "ball 1 2 3 4" places the ball at 1 2 3 and
    // then fails on the "4".
    if (in >> rest) return Fail(error, n, "\"" + rest + "\" after the end of \"" + key + "\"");
  }
  return true;
}
