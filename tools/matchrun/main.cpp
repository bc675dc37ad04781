// matchrun: plays seeded matches of the match AI without the main loop and
// prints, per match, the score, the published team statistics, the stand-ins
// the match still ran on and the hash of the match state.
//
//   matchrun [--data FOLDER] [--seed S] [--count N] [--home ID] [--away ID]
//            [--half-seconds N] [--pad [away]] [--pads 2] [--record FILE] [--hashes FILE]
//            [--records [save]] [--view-poses N] [--pres] [KEY=VALUE ...]
//   matchrun [--data FOLDER] --replay FILE [--hashes FILE]
//   matchrun [--data FOLDER] --golden-write FILE
//   matchrun [--data FOLDER] [--seed S] [--home ID] [--away ID] --keeper-drill N
//   matchrun [--data FOLDER] [--seed S] [--half-seconds N] --survey N [--survey-seeds K]
//   matchrun [--data FOLDER] [--seed S] [--home ID] [--away ID] [--half-seconds N] --soak N
//
// FOLDER holds data/ (default: the working folder). Match k of N is seeded
// with S + k. KEY=VALUE settings are read as on the game's command line,
// after the data set's own. Each match runs as the game runs one: the
// set-up of the two teams and the match preload, AI_setHooks, AI_init, the
// seed command and a tick marker, AI_startMatch, then
// AI_startHalf and ticks until the rules end the period, for each period,
// and AI_exit.
//
// --pad gives controller 0 to the home side (--pad away: the away side;
// --pads 2: controller 1 to the away side as well) with the first tick's
// commands and plays it as a scripted person at a pad (tools/matchrun/
// humanpad.h), whose device entries the input system's decoder turns into
// the controller's input each tick; the human actions of all the matches
// are counted and printed at the end. --record writes the match's command stream with its
// set-up (match/core/cmdrecording.h); --replay reads one, refuses it whole
// when anything in it is wrong, and plays a fresh match from its set-up fed
// only its commands. --hashes writes the state hash after every AI tick.
// --golden-write plays the determinism check's matches (seeds 1, 2 and 3,
// 5-second periods, the data set's first two teams) and writes their hash
// streams: after a change to the match's behaviour,
//   build/tools/matchrun/matchrun --data build --golden-write tools/matchrun/golden.txt
// regenerates the checked-in file (or `cmake --build build --target match_golden`).
// --keeper-drill plays N seeded balls into the box instead of matches
// (tools/matchrun/keeperdrill.h) and fails when a goalkeeper's started
// collection misses the ball it kept.
// --soak plays N seeded matches watched every tick (tools/matchrun/soak.h),
// prints a line per match and the figures over all against the football
// targets, and fails on a breach: a number that is not one in the ball or a
// body, the ball below the ground, a match its rules never end.
// --survey plays N random pairings of the database both ways round
// (tools/matchrun/survey.h) and prints the figures against real football.
// --records saves every player body's replay record after each tick and
// poses the figure again from it (tools/matchrun/records.h); it fails when
// a pose from a record is not the live pose or a record passes its slot.
// Looking at a body's pose (as drawing does) is not seen by the match, so
// such runs keep the match's hashes; --records save only saves the
// records, as the soak does.
// --view-poses N looks at every player's pose after every N-th tick, as a
// drawn frame does; the match must not see it (the determinism check holds
// such runs against the golden streams).
// --pres makes the game's back-end step calls around every tick
// (tools/matchrun/presstep.h): presentation and audio, stand-in or real,
// must leave the hash stream as the plain run's.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/matchrun/humanpad.h"
#include "tools/matchrun/keeperdrill.h"
#include "presentation/standin_presentation.h"
#include "shell/standin_log.h"
#include "tools/matchrun/presstep.h"
#include "tools/matchrun/records.h"
#include "tools/matchrun/outofplay.h"
#include "tools/matchrun/passtakes.h"
#include "tools/matchrun/shotprobe.h"
#include "tools/matchrun/soak.h"
#include "tools/matchrun/survey.h"
#include "tools/matchrun/session/matchsession.h"
#include "anim/body.h"
#include "match/core/aicmd.h"
#include "match/core/aiframe.h"
#include "match/core/cmdrecording.h"
#include "match/core/hashstate.h"
#include "match/core/matchoptions.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/matchapi.h"
#include "match/core/servicelog.h"
#include "match/core/teamsheet.h"
#include "match/core/teamtactics.h"
#include "match/players/foulsources.h"
#include "match/players/goaliecharge.h"
#include "match/players/onetwo.h"
#include "match/players/playertask.h"
#include "match/players/shield.h"
#include "match/players/skill.h"
#include "match/players/controller.h"
#include "match/players/tackle.h"
#include "platform/byteorder.h"
#include "match/core/cpuchoice.h"
#include "match/core/eventbus.h"
#include "match/rules/clock.h"
#include "match/rules/restarts.h"
#include "match/rules/freekickshot.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplayrunner.h"
#include "match/rules/setplayboxstrike.h"
#include "match/rules/setplayfinish.h"
#include "match/rules/setplaydeliver.h"
#include "match/rules/setplayjostle.h"
#include "match/rules/setplayrun.h"
#include "match/rules/setplaylayoff.h"
#include "match/rules/setplaycount.h"
#include "match/rules/fouls.h"
#include "match/rules/kickoff.h"
#include "match/rules/penalty.h"
#include "match/rules/throwin.h"
#include "match/rules/offside.h"
#include "match/rules/wall.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/stoppage.h"
#include "match/players/ballrace.h"
#include "match/players/receive.h"
#include "match/players/jostle.h"
#include "match/players/traptask.h"
#include "os/msgbox.h"
#include "platform/alloccount.h"
#include "platform/allocator.h"
#include "platform/asyncfile.h"
#include "platform/asynchloader.h"
#include "platform/filedevice.h"
#include "platform/settings.h"
#include "shell/config.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "match/players/aerial.h"
#include "match/players/firstrequest.h"
#include "match/players/firsttry.h"
#include "frontend/standin_fe.h"
#include "shell/entry_seams.h"
#include "shell/db/dbquery.h"
#include "shell/gamemain.h"
#include "shell/matchsetup.h"
#include "shell/matchstep.h"

namespace {

constexpr const char* kUsage =
    "usage: matchrun [--data FOLDER] [--seed S] [--count N] [--home ID] [--away ID]\n"
    "                [--half-seconds N] [--pad [away]] [--pads 2] [--record FILE] [--hashes FILE]\n"
    "                [--records [save]] [--view-poses N] [--pres] [KEY=VALUE ...]\n"
    "       matchrun [--data FOLDER] --replay FILE [--hashes FILE]\n"
    "       matchrun [--data FOLDER] --golden-write FILE\n"
    "       matchrun [--data FOLDER] [--seed S] [--home ID] [--away ID] --keeper-drill N\n"
    "       matchrun [--data FOLDER] [--seed S] [--home ID] [--away ID] [--half-seconds N] --soak N\n"
    "       matchrun [--data FOLDER] [--seed S] [--half-seconds N] --survey N [--survey-seeds K]\n"
    "Plays N seeded matches (seeds S, S+1, ...) of the match AI without the main loop\n"
    "and prints per match the score, the published team statistics, the teams'\n"
    "mentality and substitutions, the CPU options offered and carried out by kind,\n"
    "the stand-ins the match ran on (each with its calls) and the hash of the match state.\n"
    "  --data FOLDER        the folder holding data/ (default: .)\n"
    "  --seed S             the first match's seed (default 1)\n"
    "  --count N            matches to play (default 1)\n"
    "  --home ID            the home team's database id (default: the first team)\n"
    "  --away ID            the away team's database id (default: the second team)\n"
    "  --half-seconds N     every period lasts N seconds of play (at least 5)\n"
    "  --pad [away]         controller 0 plays for the home (away) side: a scripted person\n"
    "                       at a pad; prints the count of every human action at the end\n"
    "  --pads 2             controllers 0 and 1 play for the home and away sides\n"
    "  --record FILE        writes the match's command stream and set-up to FILE (one match)\n"
    "  --replay FILE        plays a fresh match from a recording's set-up and commands\n"
    "  --hashes FILE        writes the state hash after every AI tick to FILE\n"
    "  --records            saves every player's replay record after each tick, poses him\n"
    "                       again from it and fails when that is not his live pose or a\n"
    "                       record passes its 148 bytes (save: only saves and counts them)\n"
    "  --view-poses N       looks at every player's pose after every N-th tick, as drawing\n"
    "                       does (the match must not see it)\n"
    "  --pres               makes the game's per-step presentation and audio calls around\n"
    "                       every tick (director, audio, crowd excitement, replay controls,\n"
    "                       camera, replay recording) and prints the event bus's audit;\n"
    "                       the hash stream must equal the plain run's\n"
    "  --golden-write FILE  writes the hash streams of the determinism check's matches\n"
    "                       (seeds 1, 2, 3; 5-second periods) to FILE\n"
    "  --keeper-drill N     plays N seeded crosses, through balls and shots into the box\n"
    "                       (and N / 10 balls before the area that a person sends the\n"
    "                       keeper out to) and prints the goalkeepers' collections, saves,\n"
    "                       touches and clearance kicks\n"
    "  --soak N             plays N seeded matches checked every tick and prints the figures\n"
    "                       over all of them against the football targets; fails when the\n"
    "                       ball or a body leaves the numbers, the ball goes below the\n"
    "                       ground or a match never ends\n"
    "  --survey N           plays N random pairings of the database, each home and away on\n"
    "                       the same K seeds (--survey-seeds, default 2), and prints the\n"
    "                       figures at 90 minutes against real football; fails when corners,\n"
    "                       cards, throw-ins or offsides never happen over the set\n"
    "  KEY=VALUE            a setting, as on the game's command line\n";

// The determinism check's matches (tools/matchrun/golden.txt).
constexpr int32_t kGoldenSeeds[] = {1, 2, 3};
constexpr int kGoldenHalfSeconds = 5;

struct Options {
  std::string data = ".";
  int32_t seed = 1;
  int count = 1;
  int home = -1;
  int away = -1;
  int halfSeconds = -1;
  int pads = 0;     // scripted humans (controllers 0, 1)
  int padSide = 0;  // the side of controller 0
  const char* record = nullptr;
  const char* replay = nullptr;
  const char* hashes = nullptr;
  const char* golden = nullptr;
  int drill = 0;  // attempts of the goalkeeper drill (0: matches)
  int soak = 0;  // matches of the soak (0: none)
  int survey = 0, surveySeeds = 2;  // pairings of the survey (0: none), seeds each
  bool records = false;  // replay records saved (and posed again) every tick
  bool pres = false;     // the back-end step's presentation and audio calls around every tick
  bool recordsPose = true;  // --records save: saved only
  int viewPoses = 0;  // every player's pose looked at after every N-th tick (0: never)
  std::vector<const char*> settings;
  bool setUpGiven = false;  // seed, count, teams, period or settings named
};

bool ParseInt(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// 0 on success, 1 for --help, 2 for a bad argument.
int Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) return 1;
    long v = 0;
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(a, "--data") && hasValue) {
      o->data = argv[++i];
    } else if (!std::strcmp(a, "--seed") && hasValue && ParseInt(argv[i + 1], INT32_MIN, INT32_MAX, &v)) {
      o->seed = static_cast<int32_t>(v);
      o->setUpGiven = true;
      ++i;
    } else if (!std::strcmp(a, "--count") && hasValue && ParseInt(argv[i + 1], 1, 100000, &v)) {
      o->count = static_cast<int>(v);
      o->setUpGiven = true;
      ++i;
    } else if (!std::strcmp(a, "--home") && hasValue && ParseInt(argv[i + 1], 0, INT32_MAX, &v)) {
      o->home = static_cast<int>(v);
      o->setUpGiven = true;
      ++i;
    } else if (!std::strcmp(a, "--away") && hasValue && ParseInt(argv[i + 1], 0, INT32_MAX, &v)) {
      o->away = static_cast<int>(v);
      o->setUpGiven = true;
      ++i;
    } else if (!std::strcmp(a, "--half-seconds") && hasValue && ParseInt(argv[i + 1], 0, 100000, &v)) {
      o->halfSeconds = static_cast<int>(v);
      o->setUpGiven = true;
      ++i;
    } else if (!std::strcmp(a, "--pad")) {
      o->pads = o->pads ? o->pads : 1;
      if (hasValue && (!std::strcmp(argv[i + 1], "away") || !std::strcmp(argv[i + 1], "home")))
        o->padSide = !std::strcmp(argv[++i], "away");
      o->setUpGiven = true;
    } else if (!std::strcmp(a, "--pads") && hasValue && ParseInt(argv[i + 1], 1, 2, &v)) {
      o->pads = static_cast<int>(v);
      o->setUpGiven = true;
      ++i;
    } else if (!std::strcmp(a, "--record") && hasValue) {
      o->record = argv[++i];
    } else if (!std::strcmp(a, "--replay") && hasValue) {
      o->replay = argv[++i];
    } else if (!std::strcmp(a, "--hashes") && hasValue) {
      o->hashes = argv[++i];
    } else if (!std::strcmp(a, "--keeper-drill") && hasValue && ParseInt(argv[i + 1], 1, 100000, &v)) {
      o->drill = static_cast<int>(v);
      ++i;
    } else if (!std::strcmp(a, "--soak") && hasValue && ParseInt(argv[i + 1], 1, 100000, &v)) {
      o->soak = static_cast<int>(v);
      ++i;
    } else if (!std::strcmp(a, "--survey") && hasValue && ParseInt(argv[i + 1], 1, 100000, &v)) {
      o->survey = static_cast<int>(v);
      ++i;
    } else if (!std::strcmp(a, "--survey-seeds") && hasValue && ParseInt(argv[i + 1], 1, 100, &v)) {
      o->surveySeeds = static_cast<int>(v);
      ++i;
    } else if (!std::strcmp(a, "--records")) {
      o->records = true;
      if (hasValue && !std::strcmp(argv[i + 1], "save")) {
        o->recordsPose = false;
        ++i;
      }
    } else if (!std::strcmp(a, "--pres")) {
      o->pres = true;
    } else if (!std::strcmp(a, "--view-poses") && hasValue && ParseInt(argv[i + 1], 1, 1000, &v)) {
      o->viewPoses = static_cast<int>(v);
      ++i;
    } else if (!std::strcmp(a, "--golden-write") && hasValue) {
      o->golden = argv[++i];
    } else if (a[0] != '-' && std::strchr(a, '=') != nullptr) {
      o->settings.push_back(a);
      o->setUpGiven = true;
    } else {
      return 2;
    }
  }
  // A recording holds one match and a replay takes everything from its file;
  // the golden matches are fixed.
  if (o->record && (o->count != 1 || o->replay || o->golden)) return 2;
  if (o->replay && (o->setUpGiven || o->golden)) return 2;
  if (o->golden && (o->setUpGiven || o->hashes)) return 2;
  if (o->drill && (o->record || o->replay || o->golden || o->hashes || o->records)) return 2;
  if (o->records && (o->golden || o->soak || o->survey)) return 2;
  if (o->soak && (o->count != 1 || o->record || o->replay || o->golden || o->drill || o->pads)) return 2;
  if (o->survey && (o->count != 1 || o->record || o->replay || o->golden || o->drill || o->soak || o->pads ||
                    o->hashes || o->home >= 0 || o->away >= 0))
    return 2;
  return 0;
}

// What the teams' tactics did: mentality changes counted over the ticks.
struct TacticsSeen {
  int changes[2] = {0, 0};
  int last[2] = {0, 0};
};

// The players' tasks as the ticks saw them: how many outfield player ticks
// were spent in free play (task 3), and how the dead-ball tasks 0 and 1, the
// ordered run (2) and the hurt and recovery tasks 4-7 ended: into task 3,
// or elsewhere (task 1 handing over to task 0 counts as neither).
// The player tasks by number, as the match line of tasks entered names them.
constexpr const char* kTaskNames[TASK_COUNT] = {
    "dead ball", "facing the ball", "ordered run", "free play", "hurt", "sequence", "after a kick",
    "down after a tackle", "kick-off taker", "kick-off partner", "throw-in", "penalty taker", "shoot-out taker",
    "keeper positioning", "keeper lead-in", "keeper collection run", "keeper save", "keeper collection",
    "keeper contact", "keeper recovery", "keeper holding", "keeper charge", "keeper distribution",
    "keeper getting up", "keeper trap stance", "keeper at a spot kick", "stoppage reaction", "reception", "trap",
    "settle", "kick test", "jostle", "ball contact", "challenge", "avoid or stumble", "contact hold", "tackle",
    "side duel", "shield", "shield duel", "free-kick taker", "free-kick shot", "lay-off", "delivery", "wall",
    "set-play positioning", "set-play runner", "box role"};

struct TasksSeen {
  long long playerTicks = 0;
  long long freePlay = 0;
  int ends[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int elsewhere[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int last[MATCH_PLAYERS];
  // Every player's switches into each task, goalkeepers too, as the ends of
  // the ticks show them.
  int entered[TASK_COUNT] = {};
  int lastAny[MATCH_PLAYERS];
  TasksSeen() {
    for (int& t : last) t = -1;
    for (int& t : lastAny) t = -1;
  }
  void Tick() {
    for (int i = 0; i < MATCH_PLAYERS; ++i) {
      const MatchPlayer& p = AI_players[i];
      if (!p.body) continue;
      if (lastAny[i] >= 0 && lastAny[i] != p.task && p.task >= 0 && p.task < TASK_COUNT) ++entered[p.task];
      lastAny[i] = p.task;
    }
    for (int i = 0; i < MATCH_PLAYERS; ++i) {
      const MatchPlayer& p = AI_players[i];
      if (!p.body || p.positionIndex == 0) continue;
      ++playerTicks;
      freePlay += p.task == 3;
      const int was = last[i];
      last[i] = p.task;
      if (was == p.task || was < 0 || was > 7 || was == 3 || (was == 1 && p.task == 0)) continue;
      ++ends[was];
      elsewhere[was] += p.task != 3;
    }
  }
  int Sum(const int* counts, int from, int to) const {
    int n = 0;
    for (int t = from; t <= to; ++t) n += counts[t];
    return n;
  }
};

void WriteInt32s(uint8_t* out, const int32_t* words, int count) {
  for (int i = 0; i < count; ++i) BYTES_putle32(out + 4 * i, static_cast<uint32_t>(words[i]));
}

// A stdio stream whose buffer is taken before kick-off, so that writing to
// it during the ticks allocates nothing.
struct OutFile {
  std::FILE* f = nullptr;
  char buffer[1 << 16];
  bool Open(const char* path) {
    f = std::fopen(path, "w");
    if (f) std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    return f != nullptr;
  }
  bool Close() {
    const bool ok = f && std::ferror(f) == 0;
    const bool closed = f && std::fclose(f) == 0;
    f = nullptr;
    return ok && closed;
  }
};

// The published result (a shoot-out decides a level score).
const char* ResultText(const MatchSetup* setup) {
  const int home = setup->teams[0].stats[MATCHSTAT_RESULT];
  return home == MATCHRESULT_WON ? "home win" : home == MATCHRESULT_LOST ? "away win" : "draw";
}

// The stream of posted events, by tick and id, and the stoppages it shows:
// every stoppage of play comes back into play (state 9) through event 46,
// but the period's own end. The shoot-out's kicks are not stoppages.
struct EventStream {
  uint64_t hash = 0;
  int posted = 0;
  int stoppages = 0, resumed = 0, stalled = 0;
  bool open = false, restartTaken = false;
  int lastState = -1;
};
EventStream g_stream;

void ObserveEvent(int id) {
  ++g_stream.posted;
  g_stream.hash = MATCHSESSION_foldEvent(g_stream.hash, AI_clock.matchTick, id);
  if (id == REV_RESTART_TAKEN) g_stream.restartTaken = true;
  OUTOFPLAY_event(id);
  PASSTAKES_event(id);
}

void StartEventStream() {
  g_stream = EventStream{};
  g_stream.hash = MATCHSESSION_EVENTS_START;
  EVENT_setObserver(ObserveEvent);
  OUTOFPLAY_start();
  PASSTAKES_start();
  SHOTPROBE_start();
}

// After each tick: a stoppage opens when play leaves state 9, and closes
// when it is back in play with event 46 posted since.
// Every player's pose, looked at as a drawn frame looks at it.
void ViewPoses() {
  static BodyMatrix seen[BODY_BONES];
  for (int i = 0; i < MATCH_PLAYERS; ++i)
    if (PlayerBody* body = AI_players[i].body) body->ViewPoseMatrices(seen);
}

void FollowStoppages() {
  const int state = AI_state.gameState;
  if (g_stream.lastState == GAMESTATE_INPLAY && state != GAMESTATE_INPLAY && state != GAMESTATE_SHOOTOUT) {
    ++g_stream.stoppages;
    g_stream.open = true;
    g_stream.restartTaken = false;
  } else if (g_stream.open && state == GAMESTATE_INPLAY && g_stream.restartTaken) {
    ++g_stream.resumed;
    g_stream.open = false;
  }
  g_stream.lastState = state;
}

// A stoppage still open when the period ends is its end (the clock's stop or
// the rules' period-end states) unless play had stopped for anything else.
void EndPeriodStoppage(int stateAtStop) {
  const bool periodEnd = stateAtStop == GAMESTATE_CLOCKSTOP || (stateAtStop >= ENDSTATE_BREAK && stateAtStop <= ENDSTATE_RESULT);
  if (g_stream.open && !periodEnd) ++g_stream.stalled;
  g_stream.open = false;
  g_stream.lastState = -1;
}

// The set plays' outcomes of a match, and their sum over the run: jostles
// and who won the delivery, the players prepared for a runner's meeting
// (the runner and his marker each), the box strikes (each posted
// events 80, 82, 68 and 92) as headers and volleys, meetings called off by
// reason, and the goals the set plays made.
struct SetPlayFigures {
  int32_t jostles = 0, wonAttacker = 0, wonMarker = 0, meetings = 0, headers = 0, volleys = 0;
  SetPlayTally tally{};

  void Read() {
    const BoxJostleCounts& j = SETPLAY_jostleCounts();
    const BoxStrikeCounts& b = SETPLAY_boxStrikeCounts();
    *this = SetPlayFigures{j.started, j.wonAttacker, j.wonDefender, SETPLAY_finishCounts().prepared, b.headers,
                           b.volleys, SETPLAY_tally()};
  }
  void Add(const SetPlayFigures& m) {
    jostles += m.jostles, wonAttacker += m.wonAttacker, wonMarker += m.wonMarker, meetings += m.meetings;
    headers += m.headers, volleys += m.volleys;
    for (int i = 0; i < CALLOFF_REASONS; ++i) tally.callOffs[i] += m.tally.callOffs[i];
    for (int i = 0; i < STRIKETYPE_COUNT; ++i) tally.strikes[i] += m.tally.strikes[i];
    for (int i = 0; i < SETGOAL_KINDS; ++i) tally.goals[i] += m.tally.goals[i];
  }
  void Print(const char* title) const {
    const SetPlayTally& t = tally;
    std::printf("%s: jostles %d (won attacker %d, marker %d), runner meetings %d players, strikes %d (headers %d, volleys %d; "
                "event 68 types 8/32/2048 %d/%d/%d), called off %d (",
                title, jostles, wonAttacker, wonMarker, meetings, headers + volleys, headers, volleys,
                t.strikes[STRIKETYPE_PLAIN], t.strikes[STRIKETYPE_RUNNER_2], t.strikes[STRIKETYPE_RUNNER_1],
                SETPLAY_totalCallOffs(t));
    for (int i = 0; i < CALLOFF_REASONS; ++i)
      std::printf("%s%s %d", i ? ", " : "", SETPLAY_callOffName(i), t.callOffs[i]);
    std::printf("), set-play goals %d (free kicks %d, box strikes %d, after deliveries %d)\n", SETPLAY_totalGoals(t),
                t.goals[SETGOAL_FREE_KICK], t.goals[SETGOAL_BOX_STRIKE], t.goals[SETGOAL_DELIVERY]);
  }
};
SetPlayFigures g_setPlays, g_setPlayTotal;

// The referee's counts of the match just played.
FoulCounts g_fouls;
OffsideCounts g_offsides;

void PrintMatch(int index, int32_t seed, uint64_t hash, int ticks, const AllocCounts& spent, const int* restarts,
                const TacticsSeen& tactics, const TasksSeen& tasks, const FoulSourceCounts& fouls) {
  const MatchSetup* setup = MatchSetup::Instance();
  const MatchSetupTeam& home = setup->teams[0];
  const MatchSetupTeam& away = setup->teams[1];
  std::printf("match %d seed %d: %d %d - %d %d, %d ticks, %d s of play, hash %016llx\n", index, seed, home.teamId,
              home.stats[MATCHSTAT_GOALS], away.stats[MATCHSTAT_GOALS], away.teamId, ticks, AI_clock.totalSeconds,
              static_cast<unsigned long long>(hash));
  // What the match published into the set-up record for the front end.
  std::printf("  published: %s, game time %d s, periods of %d s, extra time %d, penalties %d, events %d %d\n",
              ResultText(setup), setup->gameTime, setup->halfLength, setup->extraTime, setup->penalties,
              home.events.count, away.events.count);
  static const char* const kNames[] = {"corners", "offsides", "shot attempts", "shots on goal", "goals",
                                       "pass attempts", "passes", "fouls", "yellow cards", "red cards",
                                       "tackle attempts", "tackles", "penalty goals", "saves", "goals conceded"};
  for (int i = 0; i < 15; ++i)
    std::printf("  %-16s %4d %4d\n", kNames[i], home.stats[i], away.stats[i]);
  std::printf("  %-16s %4d %4d\n", "possession %", home.stats[MATCHSTAT_POSSESSION], away.stats[MATCHSTAT_POSSESSION]);
  // The players' receptions, which the CPU's substitution choice reads.
  int received[2] = {};
  for (int t = 0; t < 2; ++t)
    for (const PlayerMatchStats& row : STATS_block.teams[t].players) received[t] += row.ballsReceived;
  std::printf("  %-16s %4d %4d\n", "balls received", received[0], received[1]);
  // Restarts the rules took: kick-offs, throw-ins, corners, goal kicks.
  std::printf("  kick-offs %d (struck by the taker %d), restarts %d (throw-ins %d, corners %d, goal kicks %d, "
              "penalties %d, free kicks %d)\n",
              restarts[0], restarts[9], restarts[1] + restarts[2] + restarts[3] + restarts[7] + restarts[8], restarts[1],
              restarts[2], restarts[3], restarts[7], restarts[8]);
  // The referee's judgement of fouls and offside.
  const FoulCounts& fc = g_fouls;
  const OffsideCounts& oc = g_offsides;
  std::printf("  referee: fouls %d (missed %d, awarded %d, penalties %d, advantage %d), cards %d yellow %d red, "
              "sent off %d, forfeits %d; offside marked %d, called %d, given %d, appeals %d\n",
              fc.processed, fc.missed, fc.awarded, fc.penalties, fc.advantages, fc.yellows, fc.reds, fc.sentOff,
              fc.forfeits, oc.marked, oc.called, oc.given, oc.appeals);
  std::printf("  events posted %d, stream hash %016llx; stoppages %d, back in play by 46 %d, stalled %d\n",
              g_stream.posted, static_cast<unsigned long long>(g_stream.hash), g_stream.stoppages,
              g_stream.resumed, g_stream.stalled);
  // Goal kicks and free kicks the single taker kicked himself.
  std::printf("  kicked by the single taker: goal kicks %d, free kicks %d\n", restarts[4], restarts[5]);
  std::printf("  throw-ins thrown by the thrower's task %d; spot kicks %d (planned goals %d, saves %d, off target %d)\n",
              restarts[10], restarts[11], restarts[12], restarts[13], restarts[14]);
  std::printf("  spot kicks: keeper's dives %d, saves struck %d\n", restarts[16], restarts[17]);
  // The players' reactions at stoppages: plans (first planner/fallback) and
  // their entries by kind, after goals, fouls and the other stoppages.
  const StoppageCounts& sc = STOPPAGE_counts();
  static const char* const kCauses[] = {"goals", "fouls", "other"};
  for (int c = 0; c < 3; ++c)
    std::printf("  reactions after %s: plans %d/%d, settle %d, move %d, reaction %d, slow-down %d, follow %d, "
                "appeals %d\n",
                kCauses[c], sc.plans[c][1], sc.plans[c][2], sc.entries[c][0], sc.entries[c][1], sc.entries[c][2],
                sc.entries[c][3], sc.entries[c][4], sc.appeals[c]);
  std::printf("  reaction sequences played %d\n", sc.reactionsPlayed);
  // Corners and free kicks played from the set-play library.
  const SetPlayCounts& plays = SETPLAY_counts();
  std::printf("  set plays: asked %d, from the library %d, roles filled %d\n", plays.asked, plays.found,
              plays.filled);
  std::printf("  library plays by type: corners %d, direct free kicks %d, indirect free kicks %d\n",
              plays.byType[0], plays.byType[1], plays.byType[2]);
  // The team sheets the front end's refresh left (short of players: bit 0
  // home, bit 1 away) and the injured and suspended players of the squads.
  std::printf("  team sheets: short %d, injured %d %d, suspended %d %d\n", FRONTEND_standin().shortTeams,
              home.injuredCount, away.injuredCount, home.suspendedCount, away.suspendedCount);
  // Direct free kicks from the library: shots, on target, goals from them,
  // walls formed and their jump orders.
  const DirectShotCounts& shots = SETPLAY_shotCounts();
  std::printf("  direct free kicks: shots %d, on target %d, goals %d; walls formed %d, jumps %d\n", shots.shots,
              shots.onTarget, restarts[6], SETPLAY_wallCounts().formed, SETPLAY_wallCounts().jumps);
  // The roles that never touch the ball: started in tasks 45 and 46, runs made.
  const RunnerCounts& runners = SETPLAY_runnerCounts();
  std::printf("  set-play roles: positioning %d, runners %d, runs after the kick %d\n", runners.positioning,
              runners.runners, runners.runs);
  // Corners and indirect free kicks delivered by task 43: receivers by slot,
  // deliveries with nobody in the box, goals within ten seconds of one.
  const DeliveryCounts& dc = SETPLAY_deliveryCounts();
  std::printf("  deliveries: started %d, struck %d, slots %d/%d/%d, no receiver %d, goals after %d; lay-offs %d, "
              "balls laid off %d\n",
              dc.started, dc.struck, dc.slotChosen[0], dc.slotChosen[1], dc.slotChosen[2], dc.noReceiver, restarts[15],
              SETPLAY_layOffCounts().started, SETPLAY_layOffCounts().kicked);
  // The box players' strikes at the deliveries and the keepers' claims.
  const BoxStrikeCounts& bs = SETPLAY_boxStrikeCounts();
  std::printf("  box strikes: %d (headers %d, at the goal mouth %d, volleys %d), on target %d, not struck %d; "
              "keeper claims %d\n",
              bs.struck, bs.headers, bs.headersAtGoal, bs.volleys, bs.onTarget, bs.refused, bs.claims);
  // The runners' delivery meetings: prepared, duels, flights re-timed,
  // called off (free run, timing, unreachable plan, another kick, early),
  // touches reserved, finishes started, strikes handed to the challenger.
  const FinishCounts& meet = SETPLAY_finishCounts();
  std::printf("  box meetings: prepared %d, duels %d, re-timed %d, touches %d, finishes %d, handed over %d\n",
              meet.prepared, meet.duels, meet.retimed, meet.touches, meet.finishes, meet.handOvers);
  // Box jostles at stander deliveries: pairs started and engaged, breakouts
  // by who broke free, deliveries met by the attacker or his marker, and
  // those settled off the pair's timing.
  const BoxJostleCounts& bj = SETPLAY_jostleCounts();
  std::printf("  box jostles: started %d, engaged %d, breakouts attacker %d defender %d, won attacker %d marker %d, "
              "settled %d\n",
              bj.started, bj.engaged, bj.breakoutAttacker, bj.breakoutDefender, bj.wonAttacker, bj.wonDefender,
              bj.settled);
  // Runner pairs at deliveries: prepared, CPU runs, side-steps, feints
  // (played, called off by the reaction point), push-offs, duels handed on.
  const RunCounts& rc = SETPLAY_runCounts();
  std::printf("  box runs: prepared %d, runs %d, side-steps %d, feints %d called off %d, push-offs %d, duels %d, "
              "bank missing %d\n",
              rc.prepared, rc.runs, rc.sideSteps, rc.feints, rc.feintsCalledOff, rc.pushOffs, rc.duels,
              rc.bankMissing);
  g_setPlays.Print("  set-play outcomes");
  // The CPU's choices by option kind, offered/carried out, home then away:
  // a family never offered points at its generator or its tuning.
  const CpuChoiceCounts& choices = CPU_choiceCounts();
  static const struct {
    int kind;
    const char* name;
  } kKinds[] = {{CPUOPT_SHOT, "shot"},    {CPUOPT_PASS_FEET, "to feet"}, {CPUOPT_PASS_SPACE, "into space"},
                {CPUOPT_LOB, "lob"},      {CPUOPT_DRIBBLE, "dribble"},   {CPUOPT_CROSS, "cross"},
                {CPUOPT_CLEARANCE, "clearance"}};
  std::printf("  cpu options offered/carried:");
  for (const auto& k : kKinds)
    std::printf(" %s %d/%d %d/%d,", k.name, choices.offered[0][k.kind], choices.carried[0][k.kind],
                choices.offered[1][k.kind], choices.carried[1][k.kind]);
  std::printf("\n");
  // The line-ups the teams took from the set-up.
  std::printf("  players %d %d, goalkeepers %d %d\n", AI_teams[0].playerCount, AI_teams[1].playerCount,
              AI_teams[0].goalkeeper ? 1 : 0, AI_teams[1].goalkeeper ? 1 : 0);
  std::printf("  mentality %d %d (changes %d %d), substitutions left %d %d%s\n", TEAM_getMentality(0),
              TEAM_getMentality(1), tactics.changes[0], tactics.changes[1], TEAM_getSubstitutionsLeft(0),
              TEAM_getSubstitutionsLeft(1), TEAM_isSubstitutionPending() ? " (requests queued)" : "");
  const TackleCounts& tk = TACKLE_counts();
  std::printf("  tackles started %d %d, balls won %d %d, fouls %d %d, clean %d %d, missed %d %d\n", tk.started[0],
              tk.started[1], tk.ballsWon[0], tk.ballsWon[1], tk.fouls[0], tk.fouls[1], tk.clean[0], tk.clean[1],
              tk.missed[0], tk.missed[1]);
  std::printf("  injuries %d %d\n", AI_teams[0].injuryCount, AI_teams[1].injuryCount);
  std::printf("  allocations during the ticks: new %llu, malloc %llu, heaps %llu%s\n",
              static_cast<unsigned long long>(spent.news), static_cast<unsigned long long>(spent.mallocs),
              static_cast<unsigned long long>(spent.memAllocs), ALLOC_countsMalloc() ? "" : " (malloc not counted)");
  std::printf("  free play (task 3) %.1f%% of outfield ticks; tasks ended (not into task 3): dead ball %d (%d), "
              "ordered runs %d (%d), hurt and recovery %d (%d)\n",
              tasks.playerTicks ? 100.0 * static_cast<double>(tasks.freePlay) / static_cast<double>(tasks.playerTicks) : 0.0,
              tasks.Sum(tasks.ends, 0, 1), tasks.Sum(tasks.elsewhere, 0, 1), tasks.ends[2], tasks.elsewhere[2],
              tasks.Sum(tasks.ends, 4, 7), tasks.Sum(tasks.elsewhere, 4, 7));
  std::printf("  tasks entered:");
  for (int t = 0, shown = 0; t < TASK_COUNT; ++t)
    if (tasks.entered[t]) std::printf("%s %s %d", shown++ % 6 == 0 ? "\n   " : ",", kTaskNames[t], tasks.entered[t]);
  std::printf("\n");
  // The running challenges (task 33), their leg contacts and what the
  // challenge assessment made of them, and the avoiders' later contacts.
  std::printf("  running challenges %d (mistimed %d, balls poked away %d), leg contacts %d (fouls %d), avoider "
              "contacts %d (fouls %d); assessed %d, victim down %d, foulable %d, heavy fouls %d, foul rolls %d (fouls "
              "%d); contact-task fouls %d, tactical fouls %d\n",
              fouls.challenges, fouls.challengesMistimed, fouls.challengesWon, fouls.challengeContacts,
              fouls.challengeFouls, fouls.avoidContacts, fouls.avoidFouls, fouls.assessed, fouls.victimDown,
              fouls.foulable, fouls.heavyFouls, fouls.rolls, fouls.rollFouls, fouls.contactFouls, fouls.tacticalFouls);
  // The loose balls the race sent a runner to, and those he got first.
  std::printf("  loose balls chased %d, won by the runner %d\n", BALLRACE_stats().sent, BALLRACE_stats().won);
  // Receptions (task 27): started, the teammates' passes they took (as the
  // statistics count them completed), played on by the receiver himself.
  const PassTakes& takes = PASSTAKES_match();
  std::printf("  receptions %d, passes met %d, kept to his own kick %d\n", RECEIVE_stats().started,
              takes.byTask[TASK_RECEIVE], RECEIVE_stats().kept);
  // First-time kicks (requests stored or asked of players who could not
  // take them, kicks chosen, started, headers among them, struck by action),
  // and the kicks from the feet (started, struck by action, dropped when
  // play stopped).
  const FirstTimeStats& ft = FIRSTTIME_stats();
  std::printf("  first-time: requests %d (kicks to a point %d, passed on %d), chosen %d, started %d, struck: "
              "passes %d, kicks to a point %d, shots %d (volleys %d, headers %d)\n",
              FIRSTREQUEST_stats().stored, FIRSTREQUEST_stats().storedKicks, FIRSTREQUEST_stats().passedOn, ft.chosen,
              ft.started, ft.struck[2], ft.struck[1], ft.struck[4], ft.volleys, ft.headers);
  std::printf("  kicks from the feet: started %d, struck: passes %d, kicks to a point %d, shots %d; stopped %d, "
              "lost %d; two-touch plays %d\n",
              ft.footKicks, ft.footKicksStruck[2], ft.footKicksStruck[1], ft.footKicksStruck[4], ft.footKicksStopped,
              ft.footKicksLost, ft.twoTouches);
  std::printf("  first-time shots by the keeper's reaction: to save %d, none %d, beaten %d; CPU clearances %d\n",
              ft.keeperReactions[0], ft.keeperReactions[1], ft.keeperReactions[2], FIRSTREQUEST_stats().clearances);
  std::printf("  first-time kicks to a point by target variant: full %d, pressed %d, chip %d, hook %d\n",
              ft.pointVariants[0], ft.pointVariants[1], ft.pointVariants[2], ft.pointVariants[3]);
  std::printf("  aerial receptions %d (two-player headers %d, played %d), CPU clearances played %d\n",
              AERIAL_stats().started, AERIAL_stats().twoPlayer, AERIAL_stats().twoPlayerPlayed, ft.clearancesPlayed);
  // The charging keeper's clearance kicks: ticks he looked for one, kicks
  // started, let go, and sent to the player nearest where they land.
  const GoalieChargeStats& gc = GOALIE_chargeStats();
  std::printf("  keeper clearance kicks: searches %d, started %d, released %d, to a player %d\n",
              gc.clearanceSearches, gc.clearanceKicks, gc.clearanceReleases, gc.clearanceToPlayer);
  const TrapCounts& traps = TRAP_counts();
  std::printf("  traps: tasks %d, started %d, balls taken %d, passes completed %d, stumbles %d, "
              "contests %d, dead-ball traps %d, first touches asked %d; kicks asked still open at the take %d "
              "(played from the feet after it %d)\n",
              traps.tasks, traps.started, traps.taken, takes.byTask[TASK_TRAP], traps.stumbles, traps.contests,
              traps.deadBall, traps.firstTouches, traps.openAtTake, traps.playedAfter);
  // Every completed pass of the statistics, by the receiver's task at the take.
  std::printf("  completed passes %d (the statistics %d), by the receiver's task:", takes.total,
              STATS_block.teams[0].passesCompleted + STATS_block.teams[1].passesCompleted);
  for (int t = 0; t < PASSTAKES_TASKS; ++t)
    if (takes.byTask[t]) std::printf(" %s %d,", t < TASK_COUNT ? kTaskNames[t] : "task", takes.byTask[t]);
  std::printf(" other %d\n", takes.other);
  const JostleCounts& jc = JOSTLE_counts();
  std::printf("  jostling: task 31 %d, duels (task 37) %d, settles (task 29) %d, charges %d, close contacts %d, "
              "auto tackles %d, aggressive tackles clean %d foul %d, pushes %d\n",
              jc.jostles, jc.duels, jc.settles, jc.charges, jc.closeContacts, jc.autoTackles, jc.aggressiveClean,
              jc.aggressiveFoul, jc.pushes);
  const SkillStats& sk = SKILL_stats();
  std::printf("  skill moves: tricks %d (chained %d, ball played %d, kept %d), CPU skill moves %d, knock-ons %d, "
              "heel flicks %d, fake shots %d\n",
              sk.tricksStarted, sk.chained, sk.touches, sk.kept, sk.cpuSkillMoves, sk.cpuKnockOns, sk.cpuHeelFlicks,
              sk.fakeShots);
  const OneTwoStats& w = ONETWO_stats();
  std::printf("  one-twos: primed %d, armed %d, returned %d, completed %d, ended by event 74 %d\n", w.primed,
              w.armed, w.returned, w.completed, w.endedByEvent);
  const ShieldStats& sh = SHIELD_stats();
  std::printf("  shields: holders %d, challengers %d, duels %d, passes out %d, moves %d (links tried %d, "
              "linked %d), tackles won %d (failed %d); exits: kick %d, keeper %d, reception %d, jostle %d, duel end %d, challenger left %d\n",
              sh.holders, sh.challengers, sh.duels, sh.passesOut, sh.moves, sh.linkTries, sh.linkedMoves,
              sh.tacklesWon, sh.tackleFails,
              sh.exitsKick, sh.exitsKeeper, sh.exitsReception, sh.exitsJostle, sh.exitsDuelEnd,
              sh.exitsChallengerLost);
  OUTOFPLAY_print("  out of play:", OUTOFPLAY_match());

  const StandinCalls& calls = STANDINCALLS_get();
  std::printf("  stand-ins:");
  for (int i = 0; i < calls.used; ++i)
    std::printf("%s %s %d", i % 4 == 0 ? "\n   " : ",", calls.names[i], calls.counts[i]);
  std::printf("\n");
  // The stand-ins of later subsystems that note themselves in the shell's
  // log (the set-up's team sheets; with --pres the back-end calls').
  if (!STANDIN_log().counts.empty()) {
    std::printf("  later-subsystem stand-ins:");
    int i = 0;
    for (const auto& [name, count] : STANDIN_log().counts)
      std::printf("%s %s %d", i++ % 4 == 0 ? "\n   " : ",", name.c_str(), count);
    std::printf("\n");
  }
}

// What the scripted humans did over the matches.
HumanTally g_humanTally;

// The soak's matches so far, and its check of every tick: the first breach
// of a match is reported, the rest of that match is played unchecked (the
// kicks from the feet are followed until then).
SoakTally g_soak;

void SoakTick(int32_t seed, int tick, bool* broken, SoakCarry* carry, SoakKickWatch* kicks) {
  if (*broken) return;
  SOAK_watchKicks(kicks, BALL_state, AI_players, MATCH_PLAYERS, tick, AI_state.gameState == GAMESTATE_INPLAY);
  const SoakCheck c = SOAK_checkState(BALL_state, AI_players, MATCH_PLAYERS);
  if (c.fault != SOAK_OK) {
    g_soak.Breach(stdout, seed, tick, SOAK_faultText(c.fault), c.player);
    *broken = true;
    return;
  }
  const bool inPlay = AI_state.gameState == GAMESTATE_INPLAY && !BALL_isInHands();
  if (SOAK_carrierStuck(carry, BALL_state, tick, inPlay)) {
    g_soak.Breach(stdout, seed, tick, "a CPU carrier kept the ball 1,000 ticks without a touch",
                  static_cast<int>(BALL_state.owner - AI_players));
    *broken = true;
  }
}

// A period that runs past four times its length and five minutes more, in
// ticks, is one the rules will never end.
int SoakPeriodBound() { return 4 * AI_getTickRate() * (AI_clock.periodDurationSeconds + 300); }

// One match. With a replay, its records are the match's only commands.
// Returns false when recording or replaying failed.
// Practice modes other than 0 and 2 play on until the player leaves.
bool PracticeSession() { return AI_state.practiceMode != 0 && AI_state.practiceMode != 2; }

bool PlayMatch(const Options& o, int index, int32_t seed, const CmdRecording* replay, std::FILE* hashes) {
  const int stadium = replay ? replay->setup.stadium : MATCHSESSION_stadiumOf(o.home);
  STANDIN_log().counts.clear();  // the later subsystems' stand-ins this match reaches
  MATCHSESSION_initMatch(o.home, o.away, stadium);

  std::string error;
  CmdRecorder recorder;
  if (o.record) {
    CmdRecordingSetup setup;
    setup.seed = seed;
    setup.homeTeam = o.home;
    setup.awayTeam = o.away;
    setup.stadium = stadium;
    setup.halfSeconds = o.halfSeconds;
    for (const char* s : o.settings) setup.settings.emplace_back(s);
    if (!recorder.Start(o.record, setup, &error)) {
      std::fprintf(stderr, "matchrun: %s: %s\n", o.record, error.c_str());
      AI_exit();
      return false;
    }
  }
  std::optional<CmdReplay> feeder;
  if (replay) {
    feeder.emplace(*replay);
    feeder->Begin();
    feeder->Feed();
  } else {
    AICMD_write(AICMD_SEED, &seed, sizeof seed);
  }
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  StartEventStream();
  if (o.pres) PRESSTEP_beginMatch(seed);
  AI_startMatch();
  BALLRACE_stats() = BallRaceStats{};
  STOPPAGE_counts() = StoppageCounts{};
  RECEIVE_resetStats();
  FIRSTTIME_resetStats();
  AERIAL_stats() = AerialStats{};
  FIRSTREQUEST_stats() = FirstRequestStats{};
  TRAP_counts() = TrapCounts{};
  JOSTLE_mutableCounts() = JostleCounts{};
  GOALIE_chargeStats() = GoalieChargeStats{};
  if (hashes) std::fprintf(hashes, "match %d seed %d\n", index, seed);
  if (o.records || o.soak) RECORDS_beginMatch();
  if (o.records && !o.pres) REPLAY_init(0, 0);  // the game's replay ring, opened as at match start

  std::vector<ScriptedHuman> humans;
  for (int n = 0; n < o.pads && !feeder; ++n) humans.emplace_back(n, seed);
  if (!humans.empty()) HUMANPAD_beginMatch(&g_humanTally, o.pads);
  uint8_t input[AICMD_INPUTBYTES];
  const int32_t frameStep = 60 * 0x10000 / AI_getTickRate();
  int ticks = 0;
  AllocCounts spent{0, 0, 0};
  TacticsSeen tactics;
  TasksSeen tasks;
  int stopState = -1;  // the state play stopped in, while a stoppage is open
  int inPlayTicks = 0;
  int playSeconds = 0;  // the lengths of the periods played
  for (int t = 0; t < 2; ++t) tactics.last[t] = TEAM_getMentality(t);
  // The rules end each period; the match ends when they finish it (or after
  // the periods of the table, should they never).
  bool practiceOver = false;
  bool soakBroken = false, soakStalled = false;
  SoakCarry soakCarry;
  SoakKickWatch soakKicks;
  for (int period = 0; period < PERIOD_COUNT && BE_getExitCode() != BE_EXIT_FINISHED && !practiceOver; ++period) {
    AI_startHalf();
    const AllocCounts before = ALLOC_counts();
    const int periodEnd = ticks + SoakPeriodBound();
    while (!(AI_clock.periodFlags & PERIODF_HALTED)) {
      if (o.soak && ticks >= periodEnd) {
        soakStalled = true;
        break;
      }
      if (o.pres) {
        int replaySteps = 0;
        while (!PRESSTEP_beforeTick() && ++replaySteps < PRESSTEP_MAXREPLAYSTEPS) {
        }
      }
      // The commands of the coming tick, as the input system writes them.
      if (feeder) {
        feeder->Feed();
      } else if (!humans.empty() && !(AI_state.flags & MATCHF_SUSPENDED)) {
        // The controllers take their sides once the teams are on the pitch
        // (before the match start they have no players to hand them).
        for (ScriptedHuman& h : humans) {
          const int n = h.Controller();
          if (ticks == 0) {
            const int32_t words[4] = {n, o.pads == 2 ? n : o.padSide, 0, 0};
            uint8_t payload[16];
            WriteInt32s(payload, words, 4);
            AICMD_write(AICMD_CONTROLLERSETUP, payload, sizeof payload);
          }
          HUMANPAD_payload(n, h.Next(), input);
          AICMD_write(static_cast<uint8_t>(n), input, sizeof input);
        }
      }
      AI_tick(0x10000, frameStep);
      ++ticks;
      if (!humans.empty()) HUMANPAD_afterTick();
      OUTOFPLAY_tick();
      SHOTPROBE_tick();
      tasks.Tick();
      if (o.soak) SoakTick(seed, ticks, &soakBroken, &soakCarry, &soakKicks);
      if (o.soak && AI_state.gameState == GAMESTATE_INPLAY) ++inPlayTicks;
      if (o.records || o.soak) RECORDS_tick(o.records && o.recordsPose);
      if (o.pres)
        PRESSTEP_afterTick();
      else if (o.records)
        REPLAY_update();  // as the game's step does after each tick
      if (o.viewPoses && ticks % o.viewPoses == 0) ViewPoses();
      FollowStoppages();
      if (g_stream.open && AI_state.gameState != GAMESTATE_INPLAY) stopState = AI_state.gameState;
      for (int t = 0; t < 2; ++t) {
        tactics.changes[t] += TEAM_getMentality(t) != tactics.last[t];
        tactics.last[t] = TEAM_getMentality(t);
      }
      if (hashes) std::fprintf(hashes, "%d %016llx\n", ticks, static_cast<unsigned long long>(AI_hashState()));
      // A practice session has no period end of its own (the player leaves
      // it): the tool ends it after the period's length of play.
      if (PracticeSession() && AI_clock.periodDurationSeconds > 0 &&
          AI_clock.periodSeconds >= AI_clock.periodDurationSeconds) {
        practiceOver = true;
        break;
      }
    }
    EndPeriodStoppage(stopState);
    playSeconds += AI_clock.periodDurationSeconds;
    const AllocCounts after = ALLOC_counts();
    spent.news += after.news - before.news;
    spent.mallocs += after.mallocs - before.mallocs;
    spent.memAllocs += after.memAllocs - before.memAllocs;
    if (soakStalled) break;
  }
  if (o.soak && (soakStalled || BE_getExitCode() != BE_EXIT_FINISHED)) {
    char what[128];
    std::snprintf(what, sizeof what, "%s (period %d, game state %d)",
                  soakStalled ? "a period ran past its tick bound" : "the rules never ended the match",
                  AI_clock.currentPeriod, AI_state.gameState);
    g_soak.Breach(stdout, seed, ticks, what, -1);
  }
  const uint64_t hash = AI_hashState();
  if (hashes) std::fprintf(hashes, "end %d ticks %d hash %016llx\n", index, ticks, static_cast<unsigned long long>(hash));
  int restarts[18];
  restarts[16] = PENALTY_counts.dives;
  restarts[17] = PENALTY_counts.saves;
  restarts[10] = THROWIN_taken;
  restarts[11] = PENALTY_counts.kicks;
  restarts[12] = PENALTY_counts.plannedGoals;
  restarts[13] = PENALTY_counts.plannedSaves;
  restarts[14] = PENALTY_counts.plannedOffTarget;
  for (int i = 0; i < 4; ++i) restarts[i] = RULES_restartCounts.taken[i];
  restarts[4] = RULES_restartCounts.bySingleTaker[0];
  restarts[5] = RULES_restartCounts.bySingleTaker[1];
  g_setPlays.Read();
  g_setPlayTotal.Add(g_setPlays);
  restarts[6] = g_setPlays.tally.goals[SETGOAL_FREE_KICK];
  restarts[15] = g_setPlays.tally.goals[SETGOAL_BOX_STRIKE] + g_setPlays.tally.goals[SETGOAL_DELIVERY];
  restarts[9] = KICKOFF_taken;
  restarts[7] = RULES_restartCounts.taken[GAMESTATE_PENALTY];
  restarts[8] = RULES_restartCounts.taken[GAMESTATE_FREEKICK];
  // The rules clear their counts when the AI exits.
  g_fouls = RULES_foulCounts;
  const FoulSourceCounts foulSources = FOULSOURCES_counts;
  g_offsides = RULES_offsideCounts;
  bool ok = true;
  if (o.record && !recorder.Finish(&error)) {
    std::fprintf(stderr, "matchrun: %s: %s\n", o.record, error.c_str());
    ok = false;
  }
  EVENT_setObserver(nullptr);
  if (!humans.empty()) HUMANPAD_endMatch();
  if (o.records) {
    if (o.recordsPose) RECORDS_checkRing(ticks);
    if (!o.pres) REPLAY_shutdown();
  }
  if (o.pres) {
    PRESSTEP_endMatch();
    const PresStepCounts& pc = PRESSTEP_counts();
    std::printf("  presentation steps: %d (%d in replay play, %d replays)\n", pc.steps, pc.replaySteps, pc.replays);
  }
  if (o.records || o.soak) RECORDS_endMatch();
  AI_exit();
  if (o.soak) {
    SoakRestarts taken;
    taken.throwIns = restarts[GAMESTATE_THROWIN];
    taken.goalKicks = restarts[GAMESTATE_GOALKEEPER];
    taken.freeKicks = restarts[8];  // [5] holds the single taker's free kicks
    SoakMatch m = SOAK_readMatch(seed, ticks, taken, g_fouls, foulSources, tasks.entered);
    m.kicks = soakKicks.counts;
    m.inPlayTicks = inPlayTicks;
    m.minutes = playSeconds / 60.0;
    SOAK_printMatch(stdout, m);
    g_soak.Add(m);
    // The ticks of a soak must allocate nothing either.
    if (spent.news || spent.mallocs || spent.memAllocs) g_soak.Breach(stdout, seed, ticks, "the ticks allocated", -1);
  } else {
    PrintMatch(index, seed, hash, ticks, spent, restarts, tactics, tasks, foulSources);
  }
  if (feeder && !feeder->Done(&error)) {
    std::fprintf(stderr, "matchrun: replay %s: %s\n", o.replay, error.c_str());
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const int parsed = Parse(argc, argv, &o);
  if (parsed == 1) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (parsed == 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A recording is read and checked whole before anything else runs.
  CmdRecording recording;
  if (o.replay) {
    std::string error;
    if (!AICMDREC_load(o.replay, &recording, &error)) {
      std::fprintf(stderr, "matchrun: %s refused: %s\n", o.replay, error.c_str());
      return 1;
    }
    o.home = recording.setup.homeTeam;
    o.away = recording.setup.awayTeam;
    o.halfSeconds = recording.setup.halfSeconds;
    for (const std::string& s : recording.setup.settings) o.settings.push_back(s.c_str());
  }
  if (o.golden) {
    o.halfSeconds = kGoldenHalfSeconds;
    o.hashes = o.golden;
  }
  if (!MATCHSESSION_startPlatform("matchrun")) return 1;
  // Output files are named from the caller's folder, before the data's.
  static OutFile hashFile;
  if (o.hashes && !hashFile.Open(o.hashes)) {
    std::fprintf(stderr, "matchrun: cannot create %s\n", o.hashes);
    return 1;
  }
  std::string recordPath;
  if (o.record) {
    recordPath = std::filesystem::absolute(o.record).string();
    o.record = recordPath.c_str();
  }
  if (!MATCHSESSION_loadDataSet("matchrun", o.data.c_str(), o.settings, o.halfSeconds)) return 1;
  MATCHSESSION_defaultTeams(&o.home, &o.away);
  if (o.home < 0 || o.away < 0) {
    std::fprintf(stderr, "matchrun: no teams (name them with --home and --away)\n");
    return 1;
  }
  // The match data is preloaded once, as the game does at its start.
  MATCHSESSION_preload();
  bool ok = true;
  if (o.survey) {
    ok = SURVEY_run(o.seed, o.survey, o.surveySeeds);
  } else if (o.drill) {
    ok = KEEPERDRILL_run(o.home, o.away, o.seed, o.drill);
  } else if (o.golden) {
    std::fprintf(hashFile.f,
                 "# The match state hash after every AI tick of the determinism check's matches\n"
                 "# (the data set's first two teams, 5-second periods): \"<tick> <hash>\" lines.\n"
                 "# After a change to the match's behaviour, regenerate from the source folder with\n"
                 "#   build/tools/matchrun/matchrun --data build --golden-write tools/matchrun/golden.txt\n");
    for (int k = 0; k < static_cast<int>(std::size(kGoldenSeeds)); ++k)
      ok = PlayMatch(o, k, kGoldenSeeds[k], nullptr, hashFile.f) && ok;
  } else if (o.replay) {
    ok = PlayMatch(o, 0, recording.setup.seed, &recording, hashFile.f);
  } else if (o.soak) {
    for (int k = 0; k < o.soak; ++k) ok = PlayMatch(o, k, o.seed + k, nullptr, hashFile.f) && ok;
    g_soak.CheckBehaviours(stdout);
    g_soak.Print(stdout);
    OUTOFPLAY_print("  out of play:", OUTOFPLAY_run());
    SHOTPROBE_print(stdout);
    ok = ok && g_soak.Breaches() == 0;
    std::printf("replay records: %lld saved, largest %u bytes, cut to fit the slot %lld\n", RECORDS_tally().saved,
                RECORDS_tally().largest, RECORDS_tally().trimmed);
  } else {
    for (int k = 0; k < o.count; ++k) ok = PlayMatch(o, k, o.seed + k, nullptr, hashFile.f) && ok;
    char title[64];
    std::snprintf(title, sizeof title, "set plays over %d matches", o.count);
    g_setPlayTotal.Print(title);
    std::snprintf(title, sizeof title, "out of play over %d matches:", o.count);
    OUTOFPLAY_print(title, OUTOFPLAY_run());
    if (o.records) ok = RECORDS_print(stdout) && ok;
    if (o.pads) {
      std::printf("human actions over %d matches:\n", o.count);
      if (!HUMANPAD_print(stdout, g_humanTally)) std::printf("  (some human action never happened)\n");
    }
  }
  MATCHSESSION_stop();
  if (hashFile.f && !hashFile.Close()) {
    std::fprintf(stderr, "matchrun: cannot write %s\n", o.hashes);
    ok = false;
  }
  return ok ? 0 : 1;
}
