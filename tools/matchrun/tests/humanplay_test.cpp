// test-label: human
// A person plays the match: each human action, from the pad's device entry
// (decoded by the input system into the controller's input block) through
// the command stream, the controller, its action list and the player's
// action to the ball. A match of the data set is played to open play, the
// human's player is put on the ball where the action belongs, the pad holds
// its buttons and sticks for the ticks the action needs, and the test reads
// what the match did: the action the press bound, the power bar while the
// button was held, the kick (who, where to, how high) and the records of the
// other actions (switches, runs, tricks, fake shots, one-twos, tactics).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aicmd.h"
#include "match/core/aiframe.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamtactics.h"
#include "match/players/receive.h"
#include "match/players/controlaction.h"
#include "match/players/contactmove.h"
#include "match/players/controller.h"
#include "match/players/firstrequest.h"
#include "match/players/goaliestate.h"
#include "match/players/onetwo.h"
#include "match/players/passaction.h"
#include "match/players/passactions.h"
#include "match/players/passmath.h"
#include "match/players/ballcontact.h"
#include "match/players/receivescratch.h"
#include "match/players/shot.h"
#include "match/players/shotaction.h"
#include "match/players/skill.h"
#include "match/players/sniper.h"
#include "match/players/sniperkick.h"
#include "match/players/supportrun.h"
#include "match/rules/clock.h"
#include "match/rules/fouls.h"
#include "match/rules/penalty.h"
#include "match/rules/wall.h"
#include "platform/byteorder.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"
#include "tools/matchrun/humanpad.h"
#include "tools/matchrun/session/matchsession.h"

namespace {

constexpr int kSeed = 7;

// What the match did while the pad played one row.
struct Seen {
  MatchPlayer* me = nullptr;        // the human's player when the press came
  MatchPlayer* mate = nullptr;      // the teammate placed for him
  MatchPlayer* rival = nullptr;     // the opponent placed for him
  ControlActionFn bound = nullptr;  // the first action a press of his bound
  int boundContext = -2;
  int boundTask = -1;  // his task when it was bound
  float barMax = 0.0f;  // the power bar while he held
  int barMode = 0;
  int kickTick = -1;  // his kick: when the ball left, where to, for whom
  float kickFrom[3] = {};
  float kickTarget[3] = {};
  int askedTicks = -1;  // his first kick to a point asked after the press: its flight ticks
  MatchPlayer* kickReceiver = nullptr;
  MatchPlayer* passReceiver = nullptr;  // whom his first kick for someone else was for
  bool placedShot = false;              // the shot record placed at his kick (the modifier held)
  float apex = 0.0f;                  // the ball's highest point in the 60 ticks after the kick
  MatchPlayer* controlled = nullptr;  // the controller's player at the end
  int tasks[2] = {-1, -1};            // the mate's task at the end, the rival's
  bool mateRan = false;               // the mate ran (task 2) after the press
  SkillStats skill{};                 // the counts' change over the row
  OneTwoStats oneTwo{};
  int mentality = 0, attackStyle = 0, defendStyle = 0;  // change over the row
  bool keeperLent = false;
  const char* sequence = "";     // the human's player's animation a few ticks after the press
  bool sniper = false;           // sniper mode open after the press
  MatchPlayer* runner = nullptr;  // the runner sniper mode last offered while the pad played
  bool tacticsChanged = false;   // a tactic stepped while the pad played
  MatchPlayer* mate2 = nullptr;  // a second teammate (switch rows)
  int pressTick = -1;            // the match tick of the row's first pad tick
  int controlledSince = -1;      // the controlled player's control stamp at the end
  int ownedTick = -1;            // the first pad tick the human's player owned the ball
  int takerSide = -1;            // a spot kick's side and target, as the penalty record has them
  float spotTarget[3] = {};
};

ControlActionFn g_bound = nullptr;
int g_boundContext = -2;
int g_boundTask = -1;
// The flight of a receiving contact's touch (the trap sets the ball on,
// events 79 and 80): his touch, not his kick.
int32_t g_touchSerial = -1;
void OnEvent(int id) {
  if (id == EVENT_CONTACT_HIGH || id == EVENT_CONTACT_LOW) g_touchSerial = BALL_state.kickSerial;
}

void OnBind(const ControlActionEntry* e) {
  if (g_bound || !e->player || CONTROLLER_getNumber(e->player->controller) != 0) return;
  g_bound = e->actionA;
  g_boundContext = e->player->controller->actionContext;
  g_boundTask = e->player->task;
}

// Who has the ball when the pad starts: the human's player; the opponent;
// the teammate; or the teammate, who passes it to the human's player, and
// the pad starts once he is receiving it (task 27) with the ball his.
enum Holder { ME, RIVAL, MATE, RECEIVE };

// Where the pieces stand (x across, z along the human's attack: positive
// toward the goal he attacks), what the pad does and what must follow.
struct Row {
  const char* name;
  float x, z;            // the human's player, the ball at his feet
  float mateX, mateZ;    // a teammate (NAN: none near)
  float rivalX, rivalZ;  // an opponent (NAN: none near)
  int holder;            // who has the ball (Holder)
  std::function<void(int tick, const Seen& s, PadHands* h)> hands;  // tick 0 = the press
  int pressTicks;                                                   // ticks the pad plays the row
  std::function<void(const Seen& s)> check;
  float mate2X = NAN, mate2Z = NAN;  // a second teammate (NAN: none near)
  // Brings about the row's situation once the pieces stand (a restart for
  // his side); the pad starts when it answers true, with the controller's
  // player then.
  std::function<bool(const Seen& s)> prepare = nullptr;
};

float Sign(const MatchPlayer* p) { return PASS_attackSign(p->team); }

// The stick toward a pitch point from the player.
void StickTo(const MatchPlayer* p, float x, float z, PadHands* h) {
  const float to[3] = {x, 0.0f, z};
  HUMANPAD_stickFor(PASS_headingTo(p->body->GetPosition(), to), &h->moveX, &h->moveY);
}
void StickToGoal(const MatchPlayer* p, PadHands* h) { StickTo(p, 0.0f, Sign(p) * FIELD_pitch.halfLength, h); }

void Place(MatchPlayer* p, float x, float z) {
  const float at[3] = {x, p->body->GetPosition()[1], z};
  p->body->SetPosition(at);
  p->body->speed = 0.0f;
  p->body->hasMoveTarget = false;
}

float Planar(const float* a, const float* b) { return PASS_planar(a, b); }

// The passer's ball set down at his foot the way he passes, his: a kick
// from the feet waits for the ball to be at the foot, and a holder who has
// stood off a ball he owns (no dribble runs it) would wait for ever.
void BallAtFootToward(MatchPlayer* passer, const float* to) {
  float foot[3];
  Animation::PointAtDistance(passer->body->GetPosition(), 20.0f, PASS_headingTo(passer->body->GetPosition(), to),
                             foot);
  foot[1] = 0.0f;
  BALL_releasePossessionQuiet(BALL_getOwner());
  BALL_place(foot);
  BALL_takePossession(passer, true);
}

// The controller set-up command's first two words: controller and side.
void PutWords(uint8_t* payload, int32_t controller, int32_t side) {
  BYTES_putle32(payload, static_cast<uint32_t>(controller));
  BYTES_putle32(payload + 4, static_cast<uint32_t>(side));
}

class HumanPlay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* binary = std::getenv("KIVO_BINARY_DIR");
    if (!binary) return;
    ready_ = MATCHSESSION_startPlatform("humanplay") &&
             // The pad stays where the row put it unless a press moves it.
             MATCHSESSION_loadDataSet("humanplay", binary, {"OPTIONS/HOME_AUTO_SWITCH_LEVEL=0"}, 600);
    if (!ready_) return;
    MATCHSESSION_defaultTeams(&home_, &away_);
    MATCHSESSION_preload();
  }
  static void TearDownTestSuite() {
    if (ready_) MATCHSESSION_stop();
  }
  void SetUp() override {
    if (!std::getenv("KIVO_BINARY_DIR")) GTEST_SKIP() << "KIVO_BINARY_DIR is not set";
    ASSERT_TRUE(ready_);
  }

 public:
  static void Tick(const PadHands& hands) {
    uint8_t payload[AICMD_INPUTBYTES];
    HUMANPAD_payload(0, hands, payload);
    AICMD_write(0, payload, sizeof payload);
    AI_tick(0x10000, 60 * 0x10000 / AI_getTickRate());
  }

 protected:
  // A match of the data set with controller 0 on the home side, played to
  // open play (the human taps pass when his side kicks off) and then on for
  // the kick-off's kick to be done with.
  static bool StartToOpenPlay() {
    MATCHSESSION_initMatch(home_, away_, MATCHSESSION_stadiumOf(home_));
    const int32_t seed = kSeed;
    AICMD_write(AICMD_SEED, &seed, sizeof seed);
    AICMD_write(AICMD_TICKMARKER, nullptr, 0);
    AI_startMatch();
    AI_startHalf();
    uint8_t setup[16] = {};
    AICMD_write(AICMD_CONTROLLERSETUP, setup, sizeof setup);
    PadHands idle;
    for (int t = 0; t < 1500 && AI_state.gameState != GAMESTATE_INPLAY; ++t) {
      PadHands tap;
      if (t % 10 == 9) tap.Hold(PAD_PASS);
      Tick(tap);
    }
    if (AI_state.gameState != GAMESTATE_INPLAY) return false;
    for (int t = 0; t < 100; ++t) Tick(idle);
    return AI_state.gameState == GAMESTATE_INPLAY && CONTROLLER_get(0)->player;
  }

  // Plays one row: the pieces placed, the ball given to the human's player
  // (or to the rival), the pad's ticks, then 80 ticks more with the pad let go.
  static Seen Play(const Row& row) {
    Seen s;
    if (!StartToOpenPlay()) {
      ADD_FAILURE() << "no open play";
      AI_exit();
      return s;
    }
    HumanController* c = CONTROLLER_get(0);
    MatchPlayer* me = c->player;
    s.me = me;
    const float dir = Sign(me);
    MatchTeam* mine = me->team;
    MatchTeam* theirs = &AI_teams[1 - mine->side];
    for (int i = 1; i < mine->playerCount && !s.mate; ++i)
      if (mine->players[i] != me && !std::isnan(row.mateX)) s.mate = mine->players[i];
    if (!std::isnan(row.rivalX)) s.rival = theirs->players[theirs->playerCount - 1];
    if (!std::isnan(row.mate2X))
      for (int i = mine->playerCount - 1; i > 0 && !s.mate2; --i)
        if (mine->players[i] != me && mine->players[i] != s.mate) s.mate2 = mine->players[i];
    // Everyone else along the far touchline, out of the play; the
    // goalkeepers in their goals.
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < AI_teams[side].playerCount; ++i) {
        MatchPlayer* p = AI_teams[side].players[i];
        if (p == me || p == s.mate || p == s.rival || p->positionIndex == 0) continue;
        Place(p, -dir * 1650.0f, dir * (-1800.0f + 70.0f * (i + 11 * side)));
      }
    Place(me, dir * row.x, dir * row.z);
    if (s.mate) Place(s.mate, dir * row.mateX, dir * row.mateZ);
    if (s.rival) Place(s.rival, dir * row.rivalX, dir * row.rivalZ);
    if (s.mate2) Place(s.mate2, dir * row.mate2X, dir * row.mate2Z);
    MatchPlayer* holder = row.holder == RIVAL                           ? s.rival
                          : row.holder == MATE || row.holder == RECEIVE ? s.mate
                                                                        : me;
    // The ball at the holder's feet; he takes it as any player takes a
    // loose ball at his feet.
    const float h = holder->body->GetHeading() * 6.2831855f;
    const float ball[3] = {holder->body->GetPosition()[0] + 20.0f * std::sin(h), 0.0f,
                           holder->body->GetPosition()[2] + 20.0f * std::cos(h)};
    BALL_releasePossessionQuiet(BALL_getOwner());
    BALL_place(ball);
    BALL_takePossession(holder, true);
    PadHands idle;
    for (int t = 0; t < 40 && BALL_getOwner() != holder; ++t) Tick(idle);
    EXPECT_EQ(BALL_getOwner(), holder) << row.name;
    // The human's player stops to collect it (the trap) and plays on with it
    // in the reception once the trap hands him over.
    for (int t = 0; t < 10 || (row.holder == ME && t < 60 && !(me->task == 27 && BALL_getOwner() == me)); ++t)
      Tick(idle);
    if (row.holder == RECEIVE) {
      // The teammate's pass to his feet, struck at once (a CPU passer asked
      // to pass asks his choice again while his kick waits, and may take it
      // back for a dribble). He receives it as the CPU receives a pass (the
      // controlled receiver's own take of it has its test above), and the
      // pad takes him over once the ball is his in the reception (task 27).
      uint8_t setup[16] = {};
      PutWords(setup, 0, 9);
      AICMD_write(AICMD_CONTROLLERSETUP, setup, sizeof setup);
      BallAtFootToward(s.mate, me->body->GetPosition());
      CONTACT_kickToReceiver(s.mate, me->body->GetPosition(), 30, me, 2);
      for (int t = 0; t < 200 && !(me->task == 27 && BALL_getOwner() == me); ++t) Tick(idle);
      PutWords(setup, 0, mine->side);
      AICMD_write(AICMD_CONTROLLERSETUP, setup, sizeof setup);
      Tick(idle);
      EXPECT_EQ(me->task, 27);
      EXPECT_EQ(BALL_getOwner(), me);
    }
    if (row.prepare) {
      EXPECT_TRUE(row.prepare(s)) << row.name << ": the situation never came";
    } else {
      EXPECT_EQ(c->player, me);
    }
    s.me = c->player;
    if (!s.me) {
      AI_exit();
      return s;
    }

    const int32_t kickSerial = BALL_state.kickSerial;
    const SkillStats skill0 = SKILL_stats();
    const OneTwoStats oneTwo0 = ONETWO_stats();
    const TeamTacticsState tactics0 = TEAM_tactics[mine->side];
    g_bound = nullptr;
    g_boundContext = -2;
    g_boundTask = -1;
    CONTROL_setBindObserver(OnBind);
    g_touchSerial = -1;
    EVENT_setObserver(OnEvent);
    s.pressTick = AI_clock.matchTick + 1;
    for (int t = 0; t < row.pressTicks + 80; ++t) {
      PadHands hands;
      if (t < row.pressTicks) row.hands(t, s, &hands);
      const int32_t dribbleTouches = RECEIVE_stats().touches;
      const int32_t storedKicks = FIRSTREQUEST_stats().storedKicks;
      Tick(hands);
      const FirstRequestStats& asked = FIRSTREQUEST_stats();
      if (s.askedTicks < 0 && asked.storedKicks != storedKicks && asked.lastPlayer == s.me)
        s.askedTicks = asked.lastTicks;
      // A touch of his dribble strikes the ball too: his touch, not his kick.
      if (RECEIVE_stats().touches != dribbleTouches) g_touchSerial = BALL_state.kickSerial;
      if (t < row.pressTicks) {
        const PowerBarDisplay* bar = POWERBAR_getDisplay(mine->side);
        if (bar->value > s.barMax) s.barMax = bar->value, s.barMode = bar->mode;
        if (GOALIE_getDirectingController(mine->goalkeeper) == c) s.keeperLent = true;
      }
      if (t == 4 && s.me->body->GetCurrentSequence()) s.sequence = s.me->body->GetCurrentSequence()->name;
      if (std::getenv("HUMANPLAY_DEBUG") && t < 60) {
        ReceptionScratch* r = RECEIVE_scratch(s.me);
        std::printf("ctx %d step %d recv %d ch %x ", CONTROLLER_get(0)->actionContext, s.me->taskStep, BALL_state.intendedReceiver ? int(BALL_state.intendedReceiver - AI_players) : -1, hands.channels);
        std::printf("%s t%d task %d touches %d jostled %d end %d now %d owner %d ring:", row.name, t,
                    s.me->task, r->touchCount, r->jostled, r->trickEndTick, AI_clock.matchTick,
                    BALL_getOwner() ? int(BALL_getOwner() - AI_players) : -1);
        for (int g = 0; g < r->gestureCount; ++g)
          std::printf(" %d", r->gestures[(r->gestureStart + g) % RECEIVE_GESTURES].code);
        std::printf("\n");
      }
      if (t < row.pressTicks + 2 && PASS_isSniperMode()) s.sniper = true;
      if (t < row.pressTicks && PASS_isSniperMode()) s.runner = PASS_getSniperCandidate();
      const TeamTacticsState& tac = TEAM_tactics[mine->side];
      if (tac.mentality != tactics0.mentality || tac.attackStyle != tactics0.attackStyle ||
          tac.defendStyle != tactics0.defendStyle)
        s.tacticsChanged = true;
      const bool touch = BALL_state.kickSerial == g_touchSerial;
      // A two-contact kick's first contact lifts the ball to himself (the
      // juggle): the kick that plays it on is the second.
      const bool lift = BALL_state.intendedReceiver == s.me;
      if (s.kickTick < 0 && BALL_state.kickSerial != kickSerial && BALL_state.lastKicker == s.me && !touch && !lift) {
        s.kickTick = t;
        for (int i = 0; i < 3; ++i)
          s.kickFrom[i] = BALL_state.position[i], s.kickTarget[i] = BALL_state.targetPosition[i];
        s.kickReceiver = BALL_state.intendedReceiver;
        s.placedShot = SHOT_state.placed != 0;  // the launch clears the shooter, not the flag
      }
      if (!s.passReceiver && BALL_state.kickSerial != kickSerial && BALL_state.lastKicker == s.me && !touch &&
          BALL_state.intendedReceiver != s.me)
        s.passReceiver = BALL_state.intendedReceiver;
      if (s.ownedTick < 0 && BALL_getOwner() == s.me) s.ownedTick = t;
      if (s.mate && s.mate->task == 2) s.mateRan = true;
      if (s.kickTick >= 0 && t <= s.kickTick + 60 && BALL_state.position[1] > s.apex)
        s.apex = BALL_state.position[1];
    }
    CONTROL_setBindObserver(nullptr);
    EVENT_setObserver(nullptr);
    s.takerSide = PENALTY_record.takerSide;
    for (int i = 0; i < 3; ++i) s.spotTarget[i] = PENALTY_record.target[i];
    s.bound = g_bound;
    s.boundContext = g_boundContext;
    s.boundTask = g_boundTask;
    s.controlled = c->player;
    if (c->player) s.controlledSince = c->player->controllerTick;
    if (s.mate) s.tasks[0] = s.mate->task;
    if (s.rival) s.tasks[1] = s.rival->task;
    const SkillStats& k = SKILL_stats();
    s.skill = {k.tricksStarted - skill0.tricksStarted,
               k.chained - skill0.chained,
               k.touches - skill0.touches,
               k.kept - skill0.kept,
               k.fakeShots - skill0.fakeShots,
               k.heelFlickRequests - skill0.heelFlickRequests,
               k.cpuSkillMoves - skill0.cpuSkillMoves,
               k.cpuKnockOns - skill0.cpuKnockOns,
               k.cpuHeelFlicks - skill0.cpuHeelFlicks};
    const OneTwoStats& o = ONETWO_stats();
    s.oneTwo = {o.primed - oneTwo0.primed, o.armed - oneTwo0.armed, o.returned - oneTwo0.returned,
                o.completed - oneTwo0.completed, o.endedByEvent - oneTwo0.endedByEvent};
    const TeamTacticsState& tac = TEAM_tactics[mine->side];
    s.mentality = tac.mentality - tactics0.mentality;
    s.attackStyle = tac.attackStyle - tactics0.attackStyle;
    s.defendStyle = tac.defendStyle - tactics0.defendStyle;
    AI_exit();
    return s;
  }

  static bool ready_;
  static int home_, away_;
};
bool HumanPlay::ready_ = false;
int HumanPlay::home_ = -1;
int HumanPlay::away_ = -1;

// A foul on the human's player by the placed rival, given as a penalty or
// a free kick to his side; ready once his pad has the taker's context.
auto AwardTo(bool penalty) {
  return [penalty](const Seen& s) {
    FoulRecord& f = RULES_foul;
    f = FoulRecord{};
    f.penalty = penalty ? 1 : 0;
    f.victim = s.me;
    f.offender = s.rival;
    f.victimController = s.me->controller;
    f.tick = AI_clock.matchTick;
    f.position[0] = s.me->body->GetPosition()[0];
    f.position[2] = s.me->body->GetPosition()[2];
    RULES_awardFoul(nullptr);
    const HumanController* c = CONTROLLER_get(0);
    for (int t = 0; t < 4000; ++t) {
      HumanPlay::Tick(PadHands{});
      const int context = c->actionContext;
      if (penalty ? context == CONTEXT_PENALTY_TAKER
                  : (context == CONTEXT_SETPLAY_TAKER && c->player->taskTimer >= 20) ||
                        (context == CONTEXT_RESTART_TAKER && c->player->task == 41 && c->player->taskStep == 1))
        return true;
    }
    return false;
  };
}

// The placed rival's long ball high over the human's player, to land well
// behind him in his own half; ready once his pad is on the loose ball. It
// comes down within the teammate's reach: a higher ball, its bounce
// carrying far on past him, puts his meeting it so late that the ball's
// chase goes back to the man it flew over.
auto LongBallOver() {
  return [](const Seen& s) {
    const float dir = Sign(s.me);
    BALL_releasePossessionQuiet(BALL_getOwner());
    const float* r = s.rival->body->GetPosition();
    const float at[3] = {r[0], 0.0f, r[2] - dir * 20.0f};
    BALL_place(at);
    const float landing[3] = {0.0f, 0.0f, -dir * 1250.0f};
    BALL_sendToPointInTicks(s.rival, 7.0f, landing, 50, 4);
    const HumanController* c = CONTROLLER_get(0);
    for (int t = 0; t < 20; ++t) {
      HumanPlay::Tick(PadHands{});
      if (c->actionContext == CONTEXT_LOOSE_BALL && BALL_getHeightMeasure() > 96.0f) return true;
    }
    return false;
  };
}

// The teammate's ground pass to the human's player; ready while it is on
// its way, his pad on the ball he is to receive. With `aside` the pass is
// aimed that far across to the passer's side of him. With `atFoot` the
// passer has the ball at his foot the way he passes: the pass leaves at
// once, with the human's player still where the row put him.
auto PassComing(float aside = 0.0f, bool atFoot = false) {
  return [aside, atFoot](const Seen& s) {
    const float* at = s.me->body->GetPosition();
    const float sideX = s.mate->body->GetPosition()[0] < at[0] ? -1.0f : 1.0f;
    const float aim[3] = {at[0] + sideX * aside, 0.0f, at[2]};
    if (atFoot) BallAtFootToward(s.mate, aim);
    PLAYER_startPass(s.mate, aim, 30, s.me, 0.0f, 0);
    const HumanController* c = CONTROLLER_get(0);
    // The passer, in his reception, runs the ball his last touch sent on
    // down before he plays it: his touches meet the ball with the foot, not
    // from a stride beyond it, so that takes him a little under 50 ticks.
    for (int t = 0; t < 60; ++t) {
      HumanPlay::Tick(PadHands{});
      if (BALL_getIntendedReceiver() == s.me && !BALL_getOwner() && c->actionContext == CONTEXT_ON_BALL)
        return true;
    }
    return false;
  };
}

// The ball all but at rest at his feet in his reception, his; ready once it
// is. Taken over from the CPU's reception, the ball his trap set on for the
// CPU's own dribble runs on: with the stick let go he goes after it and it
// slows to a crawl before him (the trap's controlled distance ahead leaves
// it rolling under a unit a tick as he reaches it). (A trick, the heel
// flick among them, starts only with the ball in reach of its contact.)
auto BallStillAtFeet() {
  return [](const Seen& s) {
    for (int t = 0; t < 300; ++t) {
      if (s.me->task == 27 && BALL_getOwner() == s.me && BALL_state.horizontalSpeed < 1.0f &&
          Planar(BALL_state.position, s.me->body->GetPosition()) < 48.0f)
        return true;
      HumanPlay::Tick(PadHands{});
    }
    return false;
  };
}

// He faces the goal he attacks with the ball set down at his foot, his
// reception on: the play before the row leaves him facing anywhere, and
// the kick from his feet waits for the ball at the foot, so a ball set
// down across the pitch took him away across it before he struck.
auto FacingGoalWithTheBall() {
  return [](const Seen& s) {
    const float up = Sign(s.me) > 0.0f ? 0.0f : 0.5f;
    s.me->body->SetHeading(up);
    s.me->body->SetFacingRequest(up);
    const float goal[3] = {0.0f, 0.0f, Sign(s.me) * FIELD_pitch.halfLength};
    BallAtFootToward(s.me, goal);
    for (int t = 0; t < 60; ++t) {
      if (s.me->task == 27 && BALL_getOwner() == s.me) return true;
      HumanPlay::Tick(PadHands{});
    }
    return false;
  };
}

// Holds channels (and the stick toward goal) from the press for `ticks`.
auto HoldToGoal(uint32_t channels, int ticks) {
  return [channels, ticks](int t, const Seen& s, PadHands* h) {
    StickToGoal(s.me, h);
    if (t < ticks) h->channels = channels;
  };
}
// Holds channels with the stick toward the placed teammate.
auto HoldToMate(uint32_t channels, int ticks) {
  return [channels, ticks](int t, const Seen& s, PadHands* h) {
    if (s.mate) StickTo(s.me, s.mate->body->GetPosition()[0], s.mate->body->GetPosition()[2], h);
    if (t < ticks) h->channels = channels;
  };
}
constexpr uint32_t Ch(int c) { return 1u << c; }

// The heel flick as he receives (the second stick flicked back), then
// `channels` held for 10 ticks from the first tick the pad is in the
// loose-ball context, the stick on the goal he attacks: the flick leaves
// his reception's touch until its heel meets the ball (no owner, no
// receiver named), and the hold is let go before it does. The stick aims
// the kick; let go, the kick goes where he faces, and he faces the ball he
// met, back toward the passer.
auto FirstTime(uint32_t channels) {
  auto from = std::make_shared<int>(-1);
  return [channels, from](int t, const Seen& s, PadHands* h) {
    if (t == 0) *from = -1;
    if (t < 3) HUMANPAD_stickFor(s.me->body->GetHeading() + 0.5f, &h->aimX, &h->aimY);
    if (*from < 0 && CONTROLLER_get(0)->actionContext == CONTEXT_LOOSE_BALL) *from = t;
    if (*from >= 0 && t < *from + 10) {
      h->channels |= channels;
      StickToGoal(s.me, h);
    }
  };
}

// The stick held at `turns` off straight up the pitch (positive toward
// the side the rows put the second teammate) from 10 ticks into the row,
// and pass tapped two ticks later.
auto SteerAtPress(float turns) {
  return [turns](int t, const Seen& s, PadHands* h) {
    const float* at = s.me->body->GetPosition();
    const float a = turns * 6.2831855f;
    if (t >= 10)
      StickTo(s.me, at[0] + Sign(s.me) * 600.0f * std::sin(a), at[2] + Sign(s.me) * 600.0f * std::cos(a), h);
    if (t >= 12 && t < 14) h->Hold(PAD_PASS);
  };
}

float Forward(const Seen& s, const float* p) { return Sign(s.me) * p[2]; }

// The pad's hands as the input system samples and decodes them: an analog
// pad in layout 4, a digital one in layout 3, each button on its channel,
// and a stick set for a pitch heading read back by the controller as that
// heading (the digital pad to its nearest eighth of a turn).
TEST(HumanPad, HandsReachTheControllerAsTheInputSystemDecodesThem) {
  for (const bool analog : {true, false}) {
    SCOPED_TRACE(analog ? "analog" : "digital");
    for (const float heading : {0.0f, 0.125f, 0.25f, -0.375f, 0.4f}) {
      PadHands hands;
      hands.analog = analog;
      HUMANPAD_stickFor(heading, &hands.moveX, &hands.moveY);
      HUMANPAD_stickFor(heading + 0.25f, &hands.aimX, &hands.aimY);
      for (const int channel : {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17}) hands.Hold(channel);
      HumanController c{};
      HUMANPAD_decode(hands, &c.input[0]);
      EXPECT_EQ(c.input[0].field[CONTROLLER_LAYOUT_CHANNEL], analog ? 4 : 3);
      // Channels 14 and 15 travel in the block but are absent from both layouts.
      for (int channel = 6; channel < 22; ++channel)
        EXPECT_EQ(CONTROLLER_readChannel(&c, channel),
                  hands.Held(channel) && channel != 14 && channel != 15 ? 1 : 0)
            << channel;
      int x = 0, y = 0;
      float h = 0.0f, m = 0.0f;
      CONTROLLER_readMoveStick(&c, &x, &y);
      CONTROLLER_stickToPolar(x, y, &h, &m);
      const float tolerance = analog ? 0.01f : 0.0626f;
      EXPECT_NEAR(CONTROLLER_wrapHeading(CONTROLLER_applyViewAngle(&c, h) - heading), 0.0f, tolerance)
          << heading;
      EXPECT_EQ(m, 1.0f);
      float second = 0.0f;
      ASSERT_TRUE(CONTROLLER_readSecondStickHeading(&c, &second));
      EXPECT_NEAR(CONTROLLER_wrapHeading(second - heading - 0.25f), 0.0f, tolerance) << heading;
    }
  }
}

// A teammate's ground pass to the controlled player: he takes it in his
// reception whatever he does with the stick as it comes (a person runs
// across, toward it, away or stands), and it never rolls on past him.
TEST_F(HumanPlay, AControlledReceiverTakesAGroundPassWhateverTheStick) {
  struct Case {
    const char* name;
    float turn;  // the stick from the heading toward the passer; NAN: let go
  } cases[] = {{"let go", NAN}, {"toward", 0.0f}, {"across", 0.25f}, {"across the other way", -0.25f},
               {"away", 0.5f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(StartToOpenPlay());
    HumanController* c = CONTROLLER_get(0);
    MatchPlayer* me = c->player;
    MatchTeam* mine = me->team;
    MatchPlayer* mate = mine->players[me == mine->players[1] ? 2 : 1];
    const float dir = Sign(me);
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < AI_teams[side].playerCount; ++i) {
        MatchPlayer* p = AI_teams[side].players[i];
        if (p == me || p == mate || p->positionIndex == 0) continue;
        Place(p, -dir * 1650.0f, dir * (-1800.0f + 70.0f * (i + 11 * side)));
      }
    Place(me, 0.0f, -dir * 300.0f);
    Place(mate, 0.0f, -dir * 800.0f);
    const float h = mate->body->GetHeading() * 6.2831855f;
    const float ball[3] = {mate->body->GetPosition()[0] + 20.0f * std::sin(h), 0.0f,
                           mate->body->GetPosition()[2] + 20.0f * std::cos(h)};
    BALL_releasePossessionQuiet(BALL_getOwner());
    BALL_place(ball);
    BALL_takePossession(mate, true);
    PadHands idle;
    for (int t = 0; t < 40; ++t) Tick(idle);
    ASSERT_EQ(BALL_getOwner(), mate);
    BallAtFootToward(mate, me->body->GetPosition());
    PLAYER_startPass(mate, me->body->GetPosition(), 30, me, 0.0f, 0);
    bool taken = false;
    float past = 0.0f;  // how far the ball got beyond him along the pass
    for (int t = 0; t < 120 && !taken; ++t) {
      PadHands hands;
      if (!std::isnan(k.turn))
        HUMANPAD_stickFor(PASS_headingTo(me->body->GetPosition(), mate->body->GetPosition()) + k.turn,
                          &hands.moveX, &hands.moveY);
      Tick(hands);
      taken = BALL_getOwner() == me && me->task == 27;
      past = std::fmax(past, dir * (BALL_state.position[2] - me->body->GetPosition()[2]));
    }
    EXPECT_TRUE(taken);
    EXPECT_EQ(c->player, me);
    EXPECT_LT(past, 120.0f);
    AI_exit();
  }
}

TEST_F(HumanPlay, EveryActionFromThePadToTheBall) {
  ASSERT_TRUE(StartToOpenPlay());
  const float hl = FIELD_pitch.halfLength;
  AI_exit();
  const float none = NAN;
  const std::vector<Row> rows = {
      // A tap of pass: the smart pass to the teammate he faces, on the ground.
      {"smart pass", 0, -300, 0, 300, none, none, ME, HoldToMate(Ch(PAD_PASS), 2), 10,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_smartPass);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_EQ(s.kickReceiver, s.mate);
         EXPECT_LT(s.apex, 60.0f);
       }},
      // The modifier with pass, held: the power pass; the bar fills as a pass.
      {"power pass", 0, -300, 0, 600, none, none, ME, HoldToMate(Ch(PAD_PASS) | Ch(PAD_MODIFIER), 10), 12,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_powerPass);
         EXPECT_GT(s.barMax, 0.1f);
         EXPECT_EQ(s.barMode, 2);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_GT(Planar(s.kickFrom, s.kickTarget), 200.0f);
       }},
      // Through pass: ahead of the teammate, along the ground.
      {"through pass", 0, -300, 0, 200, none, none, ME, HoldToGoal(Ch(PAD_THROUGH), 2), 10,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_throughPass);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_GT(Forward(s, s.kickTarget), Forward(s, s.kickFrom));
       }},
      // The modifier with through pass: the lob through, in the air.
      {"lob through pass", 0, -300, 0, 300, none, none, ME,
       HoldToGoal(Ch(PAD_THROUGH) | Ch(PAD_MODIFIER), 2), 10,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_lobThroughPass);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_GT(s.apex, 100.0f);
       }},
      // Lob held: charged on the slow curve, lofted.
      {"lob", 0, -600, 0, 400, none, none, ME, HoldToGoal(Ch(PAD_LOB), 14), 16,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_lobOrClearance);
         EXPECT_EQ(s.barMode, 3);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_GT(s.apex, 100.0f);
         EXPECT_GT(Forward(s, s.kickTarget), Forward(s, s.kickFrom) + 300.0f);
       }},
      // The modifier with lob: the power lob.
      {"power lob", 0, -600, 0, 400, none, none, ME, HoldToGoal(Ch(PAD_LOB) | Ch(PAD_MODIFIER), 14), 16,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_powerLob);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_GT(s.apex, 100.0f);
       }},
      // Lob in the crossing zone: a cross into the box.
      {"cross", -1000, hl - 500, 0, hl - 400, none, none, ME, HoldToGoal(Ch(PAD_LOB), 14), 16,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_cross);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_LT(std::fabs(s.kickTarget[0]), std::fabs(s.kickFrom[0]));
         EXPECT_GT(s.apex, 50.0f);
       }},
      // A tap and a second press of lob within ten ticks: the alternate
      // cross, asked low (56 or 96 high) where even the tap's plain cross
      // asks at least 0.6 of the lowest cross height (115). Its flight is
      // not checked for that height: he strikes it on the run with a
      // one-touch drive, whose reach of 1200 re-solves a longer kick to 1200
      // with a 480 apex, and the ball has rolled past the touch point the
      // cross was measured from (1200 or 1440 from it).
      {"alternate cross", -1000, hl - 500, 0, hl - 400, none, none, ME,
       [](int t, const Seen& s, PadHands* h) {
         StickToGoal(s.me, h);
         if (t < 3 || (t >= 6 && t < 8)) h->Hold(PAD_LOB);
       },
       10,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_cross);
         const float flat[3] = {}, across[3] = {1200.0f, 0.0f, 0.0f};
         const int driven = BALL_solveKickSpeed(flat, across, 56.0f);
         const int high = BALL_solveKickSpeed(flat, across, 96.0f);
         EXPECT_TRUE(s.askedTicks == driven || s.askedTicks == high)
             << s.askedTicks << " ticks asked; the alternate's are " << driven << " or " << high;
         ASSERT_GE(s.kickTick, 0);
         EXPECT_LT(std::fabs(s.kickTarget[0]), std::fabs(s.kickFrom[0]));
       }},
      // Shot held in the opponents' half: the bar fills as a shot, the ball
      // goes for the goal.
      {"shot", 0, hl - 900, none, none, none, none, ME, HoldToGoal(Ch(PAD_SHOT), 12), 14,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_shoot);
         EXPECT_EQ(s.barMode, 1);
         EXPECT_GT(s.barMax, 0.2f);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_GT(Forward(s, s.kickTarget), Forward(s, s.kickFrom) + 500.0f);
         EXPECT_LT(std::fabs(s.kickTarget[0]), 600.0f);
       }},
      // The modifier held with it from his feet: the driven shot, kept low.
      // Taken from inside 640 units of the goal, where no miss is drawn to
      // send it past a post: the shot's own path is what the row reads.
      {"driven shot", 0, hl - 620, none, none, none, none, ME, HoldToGoal(Ch(PAD_SHOT) | Ch(PAD_MODIFIER), 12), 14,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_shoot);
         EXPECT_EQ(s.barMode, 1);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_TRUE(s.placedShot);
         EXPECT_GT(Forward(s, s.kickTarget), Forward(s, s.kickFrom) + 500.0f);
         EXPECT_LT(s.apex, 50.0f);
       },
       none, none, FacingGoalWithTheBall()},
      // Shot in his own half: the clearance, far up the pitch.
      {"clearance", 0, -hl + 900, none, none, none, none, ME, HoldToGoal(Ch(PAD_SHOT), 2), 10,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_clearance);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_GT(Forward(s, s.kickTarget), Forward(s, s.kickFrom) + 600.0f);
       }},
      // Channel 13 held with the shot as he receives: a fake shot, the ball
      // stays his while it plays (its 20 ticks; left alone afterwards with
      // the opponent on him, he may lose it).
      {"fake shot", 0, 250, 0, -250, 250, 500, RECEIVE,
       HoldToGoal(Ch(PAD_SHOT) | Ch(PAD_TRICK), 3), 10,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_shoot);
         EXPECT_EQ(s.skill.fakeShots, 1);
         EXPECT_EQ(std::string(s.sequence).rfind("FAKESHOT_", 0), 0u) << s.sequence;
         EXPECT_TRUE(s.kickTick < 0 || s.kickTick > 20) << s.kickTick;
       }},
      // Channel 13 with pass: the one-two; the wall returns the ball into his run.
      {"one-two", 0, 200, 0, 550, none, none, ME, HoldToMate(Ch(PAD_PASS) | Ch(PAD_TRICK), 2), 10,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_oneTwoPass);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_EQ(s.kickReceiver, s.mate);
         EXPECT_EQ(s.oneTwo.armed, 1);
         EXPECT_EQ(s.oneTwo.returned, 1);
       }},
      // The modifier alone: the call for a run; the teammate runs (task 2).
      // He starts onside: with the ball owned, a runner beyond the offside
      // line ends his run at once.
      {"call for a run", 0, -300, 300, -200, none, none, ME, HoldToMate(Ch(PAD_MODIFIER), 2), 4,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_callForRun);
         EXPECT_TRUE(s.mateRan);
       }},
      // Sniper mode opens on its button.
      {"sniper mode", 0, -300, 300, 400, none, none, ME, HoldToGoal(Ch(PAD_SNIPER), 2), 4,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_sniperMode);
         EXPECT_TRUE(s.sniper);
       }},
      // Sniper mode, the offered runner sent toward goal with the stick, then
      // through pass: the sniper pass, to that runner.
      {"sniper pass", 0, -300, 300, 400, none, none, ME,
       [](int t, const Seen& s, PadHands* h) {
         StickToGoal(s.me, h);
         if (t < 2) h->Hold(PAD_SNIPER);
         if (t >= 10 && t < 12) h->Hold(PAD_THROUGH);
       },
       14,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_sniperMode);
         ASSERT_NE(s.runner, nullptr);
         ASSERT_GE(s.kickTick, 10);
         EXPECT_EQ(s.kickReceiver, s.runner);
       }},
      // The tactics chord (12 and 13) with the stick pushed up: a tactic steps.
      {"tactics chord", 0, -300, none, none, none, none, ME,
       [](int t, const Seen&, PadHands* h) {
         h->Hold(PAD_SNIPER), h->Hold(PAD_TRICK);
         // Down, then up: one of them steps the tactic the chord is on.
         h->moveY = t >= 3 && t < 7 ? -1.0f : t >= 10 && t < 14 ? 1.0f : 0.0f;
       },
       18,
       [](const Seen& s) {
         // The sniper button's own action does nothing under the chord.
         EXPECT_FALSE(s.sniper);
         EXPECT_TRUE(s.tacticsChanged);
       }},
      // Off the ball, near the opponent who has it: lob is the tackle.
      {"tackle", 0, -300, none, none, 0, -250, RIVAL,
       [](int t, const Seen& s, PadHands* h) {
         StickTo(s.me, s.rival->body->GetPosition()[0], s.rival->body->GetPosition()[2], h);
         if (t >= 2 && t < 4) h->Hold(PAD_LOB);
       },
       6,
       [](const Seen& s) { EXPECT_EQ(s.bound, ACTION_tackle); }},
      // Off the ball, pass is the switch: the control moves to a teammate.
      {"switch (button)", 0, -300, 0, -1200, 0, -1100, RIVAL,
       [](int t, const Seen&, PadHands* h) {
         if (t >= 2 && t < 4) h->Hold(PAD_PASS);
       },
       6,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_switchPlayer);
         EXPECT_NE(s.controlled, s.me);
         EXPECT_EQ(s.controlled->team, s.me->team);
         EXPECT_EQ(s.me->controller, nullptr);
         EXPECT_EQ(s.controlled->controller, CONTROLLER_get(0));
       }},
      // Receiving, once the ball is settled at his feet (his second touch),
      // the move stick flicked forward, back and forward, let go in between:
      // the gesture of a skill move; its trick starts (no fake shot, no heel
      // flick).
      {"skill move", 0, -300, 0, -800, none, none, RECEIVE,
       [](int t, const Seen& s, PadHands* h) {
         const float heading = s.me->body->GetHeading();
         if (t >= 20 && t < 22) HUMANPAD_stickFor(heading, &h->moveX, &h->moveY);
         if (t >= 23 && t < 25) HUMANPAD_stickFor(heading + 0.5f, &h->moveX, &h->moveY);
         if (t >= 26 && t < 28) HUMANPAD_stickFor(heading, &h->moveX, &h->moveY);
       },
       34,
       [](const Seen& s) {
         EXPECT_GE(s.skill.tricksStarted, 1);
         EXPECT_EQ(s.skill.fakeShots, 0);
         EXPECT_EQ(s.skill.heelFlickRequests, 0);
       },
       none, none, BallStillAtFeet()},
      // Receiving, the heel flick: from its start until the heel meets the
      // ball his reception holds no touch, so the ball is loose with nobody
      // named to receive it while he is still receiving (task 27), and the
      // pad offers the first-time actions, shot in the opponents' half and
      // lob anywhere. Held past their 8-tick delay and let go before the
      // heel's touch, they ask his reception for the kick in place of the
      // flick: the shot at the goal, the lob high up the pitch. An opponent
      // out wide keeps him onside.
      {"first-time shot", 0, 700, 0, 200, 1500, 1300, RECEIVE, FirstTime(Ch(PAD_SHOT)), 20,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_firstTimeShot);
         EXPECT_EQ(s.boundContext, CONTEXT_LOOSE_BALL);
         EXPECT_EQ(s.boundTask, 27);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_GT(Forward(s, s.kickTarget), Forward(s, s.kickFrom) + 500.0f);
         EXPECT_LT(std::fabs(s.kickTarget[0]), 600.0f);
       },
       none, none, BallStillAtFeet()},
      {"first-time lob", 0, -300, 0, -800, none, none, RECEIVE, FirstTime(Ch(PAD_LOB)), 20,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_firstTimeLob);
         EXPECT_EQ(s.boundContext, CONTEXT_LOOSE_BALL);
         EXPECT_EQ(s.boundTask, 27);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_GT(Forward(s, s.kickTarget), Forward(s, s.kickFrom) + 600.0f);
         EXPECT_GT(s.apex, 100.0f);
       },
       none, none, BallStillAtFeet()},
      // Receiving, the second stick flicked: the heel flick, and it plays.
      {"heel flick", 0, -300, 0, -800, none, none, RECEIVE,
       [](int t, const Seen& s, PadHands* h) {
         if (t < 3) HUMANPAD_stickFor(s.me->body->GetHeading() + 0.5f, &h->aimX, &h->aimY);
       },
       6,
       [](const Seen& s) {
         EXPECT_GE(s.skill.heelFlickRequests, 1);
         EXPECT_GE(s.skill.tricksStarted, 1);
       },
       none, none, BallStillAtFeet()},
      // A teammate has the ball: pass with the stick toward another teammate
      // hands the pad to the one the stick points at, stamped as a switch.
      {"switch (stick)", 400, -300, 0, -600, none, none, MATE,
       [](int t, const Seen& s, PadHands* h) {
         StickTo(s.mate, s.mate2->body->GetPosition()[0], s.mate2->body->GetPosition()[2], h);
         if (t >= 2 && t < 4) h->Hold(PAD_PASS);
       },
       6,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_switchPlayer);
         EXPECT_EQ(s.controlled, s.mate2);
         EXPECT_EQ(s.me->controller, nullptr);
         EXPECT_EQ(s.mate2->controller, CONTROLLER_get(0));
         EXPECT_GT(s.controlledSince, s.pressTick);
       },
       -500, -600},
      // A teammate's pass coming to him just outside the area: shot
      // pressed as it comes with the modifier held until he strikes it is
      // the placed shot. Let go inside its power window, it is lifted over
      // the goalkeeper to come down by the goal; the ball is never his
      // before it leaves. He meets the pass facing the ball, so it is cut
      // back to him from ahead (400 across, 500 nearer the goal line): from
      // behind him the goal is a half turn away, farther than any
      // first-time strike turns. An opponent stands out wide. The lob's
      // reach beyond the goalkeeper grows as the shot comes nearer: from
      // nearer than about 1000 units it comes down past the line when the
      // goalkeeper stands off it, so the row's place decided it.
      {"placed shot", 0, hl - 1000, -400, hl - 500, 1500, hl - 600, MATE,
       [](int t, const Seen&, PadHands* h) {
         if (t >= 12 && t < 22) h->Hold(PAD_SHOT);
         if (t >= 12 && t < 52) h->Hold(PAD_MODIFIER);
       },
       60,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_shoot);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_LT(s.ownedTick, 0);
         EXPECT_TRUE(s.placedShot);
         EXPECT_GT(s.apex, 120.0f);
         // Down in front of the goal line, beyond the goalkeeper.
         EXPECT_GT(Forward(s, s.kickTarget), FIELD_pitch.halfLength - 300.0f);
         EXPECT_LT(Forward(s, s.kickTarget), FIELD_pitch.halfLength);
         EXPECT_LT(std::fabs(s.kickTarget[0]), 600.0f);
       },
       none, none, PassComing()},
      // A teammate's pass on its way to him: pass tapped as it comes, the
      // stick on the teammate beside him, plays it first time to that
      // teammate; the ball is never his before it leaves. He meets the pass
      // facing the ball, so the pass comes from behind him on the
      // teammate's side (200 across, 500 back): the teammate square beside
      // him is then less than a half turn round from the ball he faces.
      // The teammate starts 250 deeper than him and runs up toward his
      // place in the formation while the pass comes, so he is about square
      // when it arrives; started level he is well up the pitch by then, and
      // the pass led to him lies further round than a standing first-time
      // kick turns. (Without the stick the pass goes where he faces, back to
      // the passer.)
      {"first-time pass", 0, -300, 200, -800, none, none, MATE,
       [](int t, const Seen& s, PadHands* h) {
         if (t >= 10) StickTo(s.me, s.mate2->body->GetPosition()[0], s.mate2->body->GetPosition()[2], h);
         if (t >= 12 && t < 14) h->Hold(PAD_PASS);
       },
       30,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_smartPass);
         EXPECT_EQ(s.boundContext, CONTEXT_ON_BALL);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_TRUE(s.ownedTick < 0 || s.ownedTick >= s.kickTick) << s.ownedTick << " " << s.kickTick;
         EXPECT_EQ(s.kickReceiver, s.mate2);
       },
       600, -550, PassComing(4.0f, true)},
      // The same pass with the stick held off the teammate as he taps pass:
      // the stick steers the first-time pass. Up the pitch toward the
      // teammate's side it is his; from the passer on the other side, a
      // little to the side away from the teammate, into the space there,
      // nobody named; straight on along the ball's way, a half turn from
      // the ball he faces, no first-time kick turns that far for a man on
      // the move, so he controls it first and plays it on after. That pass
      // is led 200 across in front of him: he runs to meet it and is still
      // moving when it comes. (Put to his feet, the named receiver pulls up
      // and stands; a standing receiver's asked first-time pass is the
      // volley pass of his aerial reception, which plays it any way round.)
      {"first-time pass steered to the teammate", 0, -300, 200, -800, none, none, MATE, SteerAtPress(0.1f), 30,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_smartPass);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_LT(s.ownedTick, 0);
         EXPECT_EQ(s.kickReceiver, s.mate2);
       },
       600, -550, PassComing(4.0f, true)},
      {"first-time pass steered into space", 0, -300, -200, -800, none, none, MATE, SteerAtPress(-0.08f), 30,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_smartPass);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_LT(s.ownedTick, 0);
         EXPECT_NE(s.kickReceiver, s.mate2);
         // Away from the teammate's side, and up the pitch.
         EXPECT_LT(Sign(s.me) * (s.kickTarget[0] - s.kickFrom[0]), -200.0f);
         EXPECT_GT(Forward(s, s.kickTarget), Forward(s, s.kickFrom) + 400.0f);
       },
       600, -250, PassComing(4.0f, true)},
      {"first-time pass steered too far", 0, -300, -200, -800, none, none, MATE, SteerAtPress(0.06f), 60,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_smartPass);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_GE(s.ownedTick, 0);
         EXPECT_LT(s.ownedTick, s.kickTick);
       },
       600, -250, PassComing(200.0f, true)},
      // An opponent's long ball over him in his own half, coming down
      // nearer the teammate behind him: he is still the one his side
      // follows, so the pad is on the loose ball, and shot hands it to the
      // teammate where the ball lands. The teammate stands 50 behind him:
      // his side's follower changes only to a man more than 128 away from
      // the one it has, and he steps toward the opponent on the ball while
      // it is played.
      {"switch (landing player)", 0, -1000, 0, -1050, 0, 0, RIVAL,
       [](int t, const Seen&, PadHands* h) {
         if (t < 2) h->Hold(PAD_SHOT);
       },
       4,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_switchToLandingPlayer);
         EXPECT_EQ(s.boundContext, CONTEXT_LOOSE_BALL);
         EXPECT_EQ(s.controlled, s.mate);
         EXPECT_EQ(s.mate->controller, CONTROLLER_get(0));
       },
       none, none, LongBallOver()},
      // The same ball with the lob held instead: the first-time lob's hold
      // hands the pad on to the landing teammate once it is held past its
      // switch delay.
      {"switch (landing player) by a held first-time lob", 0, -1000, 0, -1050, 0, 0, RIVAL,
       [](int t, const Seen&, PadHands* h) {
         if (t < 12) h->Hold(PAD_LOB);
       },
       14,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_firstTimeLob);
         EXPECT_EQ(s.boundContext, CONTEXT_LOOSE_BALL);
         EXPECT_EQ(s.controlled, s.mate);
         EXPECT_EQ(s.mate->controller, CONTROLLER_get(0));
       },
       none, none, LongBallOver()},
      // Holding the goalkeeper's button while the opponents have the ball
      // lends him the pad.
      {"goalkeeper lent", 0, -300, none, none, 0, -250, RIVAL,
       [](int t, const Seen&, PadHands* h) {
         if (t >= 1) h->Hold(PAD_THROUGH);
       },
       6, [](const Seen& s) { EXPECT_TRUE(s.keeperLent); }},
      // Brought down in the box: his side's penalty. The pad goes to the
      // taker; shot held with the stick to one side charges the kick and
      // aims it there, and its release strikes it at the goal.
      {"penalty", 0, hl - 500, none, none, 0, hl - 450, ME,
       [](int t, const Seen&, PadHands* h) {
         h->moveX = 1.0f;
         if (t < 10) h->Hold(PAD_SHOT);
       },
       14,
       [](const Seen& s) {
         EXPECT_EQ(s.bound, ACTION_penaltyKick);
         EXPECT_GT(s.barMax, 0.3f);
         ASSERT_GE(s.kickTick, 0);
         EXPECT_NE(s.takerSide, 2);
         EXPECT_GT(Forward(s, s.spotTarget), FIELD_pitch.halfLength - 100.0f);
       },
       none, none, AwardTo(true)},
      // Fouled 25 m out: his side's free kick. The pad goes to the taker;
      // three taps of shot open the meter, stop its power and its accuracy,
      // and he strikes it toward the goal.
      {"free kick", 0, hl - 1250, none, none, 0, hl - 1200, ME,
       [](int t, const Seen& s, PadHands* h) {
         StickToGoal(s.me, h);
         if (t % 15 < 2 && t < 45) h->Hold(PAD_SHOT);
       },
       240,
       [](const Seen& s) {
         EXPECT_TRUE(s.bound == ACTION_setPlayKick || s.bound == ACTION_setPlayKickOrStart ||
                     s.bound == ACTION_takeRestart)
             << s.boundContext;
         ASSERT_GE(s.kickTick, 0);
         EXPECT_GT(Forward(s, s.kickTarget), Forward(s, s.kickFrom));
       },
       none, none, AwardTo(false)},
  };
  for (const Row& row : rows) {
    if (std::getenv("HUMANPLAY_ROW") && std::string(row.name) != std::getenv("HUMANPLAY_ROW")) continue;
    SCOPED_TRACE(row.name);
    const Seen s = Play(row);
    ASSERT_NE(s.me, nullptr);
    row.check(s);
  }
}

// The ball at his feet, he turns to the goal he attacks: the stick held
// on the goal until he faces it; ready once he does.
auto FacingTheGoal() {
  return [](const Seen& s) {
    const float goal[3] = {0.0f, 0.0f, Sign(s.me) * FIELD_pitch.halfLength};
    for (int t = 0; t < 120; ++t) {
      const float* at = s.me->body->GetPosition();
      const float off = Animation::WrapTurn(PASS_headingTo(at, goal) - s.me->body->GetHeading());
      if (s.me->task == 27 && BALL_getOwner() == s.me && std::fabs(off) < 0.03f) return true;
      PadHands h;
      StickToGoal(s.me, &h);
      HumanPlay::Tick(h);
    }
    return false;
  };
}

// The scripted person of matchrun --pad plays to win: the pad is his, from
// the same situations. A fresh person (seeded) for each row; `deepest` is
// the farthest up the pitch his player carried the ball.
struct Carried {
  float deepest = -1.0e9f;
};
auto Person(int seed, std::shared_ptr<Carried> carried) {
  auto person = std::make_shared<ScriptedHuman>(0, seed);
  return [person, carried](int, const Seen& s, PadHands* h) {
    *h = person->Next();
    if (BALL_getOwner() == s.me)
      carried->deepest = std::fmax(carried->deepest, Forward(s, s.me->body->GetPosition()));
  };
}

TEST_F(HumanPlay, TheScriptedPersonPlaysToWin) {
  ASSERT_TRUE(StartToOpenPlay());
  const float areaLine = FIELD_pitch.halfLength - FIELD_pitch.penaltyAreaDepth;
  AI_exit();
  const float none = NAN;
  auto run = std::make_shared<Carried>(), pressed = std::make_shared<Carried>(),
       defending = std::make_shared<Carried>();
  const std::vector<Row> rows = {
      // Clear of every defender 30 m out, facing the goal: he runs the ball
      // into the area, and the first button he presses is the shot. (He
      // shoots from 25 m now and then; this person does not.) He is put
      // 550 out and turns to the goal with the ball before the person
      // takes the pad: started across the pitch, a quarter turn from the
      // goal, he cuts the ball square toward it in one touch and faces it
      // soon after, so the person takes over about as far out as he was
      // put; from 750 out the person's shot came before he reached the
      // area (the dribble used to turn its run a little at each touch,
      // some 50 ticks from 750 out, and faced the goal about 650 out).
      {"carry into the area and shoot", 300, areaLine - 550, none, none, none, none, ME, Person(1, run), 300,
       [run, areaLine](const Seen& s) {
         EXPECT_GT(run->deepest, areaLine + 200.0f);
         EXPECT_EQ(s.bound, ACTION_shoot);
       },
       none, none, FacingTheGoal()},
      // A defender on him in the last third (where the ball at his feet is
      // always his own play, never an odd press), a teammate free and onside
      // to his side: the ball goes to the teammate, whatever touches he
      // takes first. The defender starts 250 ahead: he closes in while the
      // ball placed at the man's feet is collected (a trap of a dead ball),
      // and stands about 150 off as the pad starts, near enough to press
      // him and not yet across the lane to the teammate. (Started 200
      // ahead he is 110 off by then, the man having drifted 200 across as
      // he collected it, and already in the lane.)
      {"closed down: the pass to the free teammate", 0, areaLine - 900, 700, areaLine - 1000, 0, areaLine - 650, ME,
       Person(8, pressed), 60,
       [](const Seen& s) {
         ASSERT_NE(s.passReceiver, nullptr);
         EXPECT_EQ(s.passReceiver, s.mate);
       }},
      // Without the ball he closes the man on it down and tackles him: 220
      // to close, within 90 ticks (60 were enough before the default
      // pairing's line-ups left each side's banned forward out; since then
      // the tackle comes later).
      {"the tackle from the front", 0, -300, none, none, 0, -80, RIVAL, Person(7, defending), 90,
       [](const Seen& s) { EXPECT_EQ(s.bound, ACTION_tackle); }},
  };
  // Brought down in the box, he takes the penalty and lets go of shot
  // before the power bar fills (a full bar is the kick that misses).
  const float hl = FIELD_pitch.halfLength;
  std::vector<Row> penalties;
  for (int seed : {1, 2, 3}) {
    const auto unused = std::make_shared<Carried>();
    penalties.push_back({"the penalty", 0, hl - 500, none, none, 0, hl - 450, ME, Person(seed, unused), 60,
                         [](const Seen& s) {
                           EXPECT_EQ(s.bound, ACTION_penaltyKick);
                           EXPECT_GE(s.kickTick, 0);
                           EXPECT_GT(s.barMax, 0.5f);
                           EXPECT_LT(s.barMax, 0.99999f);
                         },
                         none, none, AwardTo(true)});
  }
  // A pass to his feet in his own half, nobody near and no teammate free
  // ahead of him: he meets it and takes it, however often he looks at it
  // on its way (drawn at every look, some first-time play sent it on
  // before it ever reached him).
  std::vector<Row> receptions;
  for (int seed : {1, 2, 3, 4, 5, 6}) {
    const auto unused = std::make_shared<Carried>();
    receptions.push_back({"a pass taken in his own half", 0, -300, -200, -800, none, none, MATE,
                          Person(seed, unused), 60,
                          [](const Seen& s) { EXPECT_GE(s.ownedTick, 0) << "the ball never reached his feet"; },
                          none, none, PassComing()});
  }
  // The same pass met with the stick held on the ball all the way: his
  // trap stands to meet it, and the stand keeps his reserved touch (it
  // dropped it, and an opponent chasing from the far side of the pitch,
  // his touch hundreds of ticks off, was made the ball's receiver).
  receptions.push_back({"a pass met with the stick on the ball", 0, -300, -200, -800, none, none, MATE,
                        [](int, const Seen& s, PadHands* h) {
                          if (BALL_getOwner() != s.me) StickTo(s.me, BALL_state.position[0], BALL_state.position[2], h);
                        },
                        60,
                        [](const Seen& s) {
                          EXPECT_GE(s.ownedTick, 0) << "the ball never reached his feet";
                          EXPECT_EQ(s.passReceiver, nullptr);
                        },
                        none, none, PassComing()});
  const std::vector<Row>* sets[] = {&rows, &penalties, &receptions};
  for (const std::vector<Row>* set : sets)
    for (const Row& row : *set) {
      SCOPED_TRACE(row.name);
      const Seen s = Play(row);
      ASSERT_NE(s.me, nullptr);
      row.check(s);
    }
}

}  // namespace

namespace {

// The tally counts what the set-play presses did, not the presses: a box
// player's strike aim once for each stay in the box role however often he
// presses shot (each press only aims anew), the wall once for each jump a
// press ordered (a press that orders nothing, from outside the wall or
// while it still carries out an order, counts nothing). The presses come
// through the action list's bind as the pad's do; the wall's order is the
// jump count the press leaves behind.
TEST_F(HumanPlay, SetPlayPressesCountAsActions) {
  ASSERT_TRUE(StartToOpenPlay());
  HumanController* c = CONTROLLER_get(0);
  MatchPlayer* me = c->player;
  ASSERT_NE(me, nullptr);
  struct Press {
    const char* name;
    ControlActionFn action;
    int context;
    bool ordersJump;  // the press leaves the wall with one more jump
  };
  struct Case {
    const char* name;
    std::vector<Press> presses;  // one a tick; a context other than the box role ends the stay
    long aims, jumps;
  };
  const Press aim{"aim", ACTION_cornerKick, CONTEXT_CORNER_TAKER, false};
  const Press away{"out of the box role", nullptr, CONTEXT_OFF_BALL, false};
  const Press jump{"jump", ACTION_orderWall, CONTEXT_DEAD_BALL, true};
  const Press idle{"wall press ordering nothing", ACTION_orderWall, CONTEXT_DEAD_BALL, false};
  const Case cases[] = {
      {"one press in a box role", {aim}, 1, 0},
      {"pressed every tick of the box role", {aim, aim, aim, aim, aim}, 1, 0},
      {"two box roles", {aim, aim, away, aim, aim}, 2, 0},
      {"presses that order no jump", {idle, idle, idle}, 0, 0},
      {"two jumps among presses that order nothing", {jump, idle, idle, jump, idle}, 0, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HumanTally tally;
    HUMANPAD_beginMatch(&tally, 1);
    ControlActionEntry e{};
    for (const Press& p : k.presses) {
      c->actionContext = p.context;
      if (p.action) {
        CONTROL_bindAction(&e, me, CONTROL_runOnce, p.action, nullptr, nullptr, 0);
        if (p.ordersJump) ++SETPLAY_wallCounts().jumps;
      }
      HUMANPAD_afterTick();
    }
    HUMANPAD_endMatch();
    EXPECT_EQ(tally.counts[HUMAN_CORNER], k.aims);
    EXPECT_EQ(tally.counts[HUMAN_WALL], k.jumps);
  }
  AI_exit();
}

}  // namespace
