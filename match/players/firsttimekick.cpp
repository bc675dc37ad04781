#include "match/players/firsttimekick.h"


#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/cpushotflags.h"
#include "match/core/eventbus.h"
#include "match/core/matchteam.h"
#include "match/core/shotalert.h"
#include "match/core/stats.h"
#include "match/players/firststrike.h"
#include "match/players/goaliedistribute.h"
#include "match/players/goaliereact.h"
#include "match/players/kicktarget.h"
#include "match/players/receiveratarget.h"
#include "match/core/matchstate.h"
#include "match/players/firsttime.h"
#include "match/players/firsttry.h"
#include "match/players/shot.h"
#include "match/core/teamquery.h"
#include "match/players/playerquery.h"
#include "match/players/passmath.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/traptask.h"
#include "platform/settings.h"

namespace {

constexpr int kEventKickStruck = 82;
constexpr int kKickKindPoint = 1;
constexpr int kKickKindPass = 2;
constexpr const char* kBackspinKey = "AUTO_BACKSPIN_MULTIPLIER";
constexpr float kBackspinDefault = 1.1f;
constexpr float kBackspinLofted = 1.0f;
constexpr float kBackspinAimed = 0.3f;
constexpr float kDeflectionGrip = 0.8f;  // the foot's grip on a ball it turns
constexpr int kLastKickerTouchOn = 8;
constexpr int kFlagDistributing = 0x200;

// A lofted kick to a point carries less backspin than the ball physics would
// give it; the multiplier is the one shared key, so it goes back to its
// value once this kick has left, whatever happens to the kick.
class BackspinOverride {
 public:
  explicit BackspinOverride(bool active, bool aimed) : active_(active) {
    if (!active_) return;
    SettingsStore* s = SettingsStore::Instance();
    saved_ = s->GetFloatDefault(kBackspinKey, kBackspinDefault);
    s->SetFloat(kBackspinKey, aimed ? kBackspinAimed : kBackspinLofted);
  }
  ~BackspinOverride() {
    if (active_) SettingsStore::Instance()->SetFloat(kBackspinKey, saved_);
  }
  BackspinOverride(const BackspinOverride&) = delete;
  BackspinOverride& operator=(const BackspinOverride&) = delete;

 private:
  bool active_;
  float saved_ = kBackspinDefault;
};

// The one-touch turn: the foot is a surface facing the outgoing direction
// and moving along the kick; a launch the ball physics cannot solve is
// tried once more with the outgoing direction's vertical part reversed.
bool KickOffTheFoot(MatchPlayer* player, FirstTimeDeflection d) {
  float motion[3];
  for (int i = 0; i < 3; ++i) motion[i] = d.spinAxis[i] * d.speed;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const BallContact foot = BALL_surfaceContact(d.outgoing, motion, d.factor, kDeflectionGrip);
    if (BALL_kickWithSpin(player, foot, 0.0f, 1.0f, false, false, 0.0f)) return true;
    d.outgoing[1] = -d.outgoing[1];
  }
  return false;
}

// The kick's note for the ones who meet it: its serial, receiver, target,
// arrival and kind.
void Annotate(const FirstTimeKick* k, int ticks, int kind) {
  KickAnnotation& a = CONTACT_kickAnnotation;
  a.serial = BALL_state.kickSerial;
  a.receiver = k->receiver;
  for (int i = 0; i < 3; ++i) a.target[i] = k->target[i];
  a.arrivalTick = AI_clock.matchTick + ticks;
  a.kind = kind;
}

int32_t PowerPercent(float power) {
  const float p = power * 100.0f;
  if (!(p > 0.0f)) return 0;
  return p >= 100.0f ? 100 : static_cast<int32_t>(p);
}

}  // namespace

bool FIRSTTIME_strike(MatchPlayer* player, FirstTimeKick* k) {
  if (!player || !k) return false;
  if (k->action == FIRSTACTION_SHOT && !player->body) return false;
  const bool firstTime = RECEIVE_isFirstTimePlay(player);
  const int contact = FIRSTTIME_contactKind(k->animation);
  const int flags = FIRSTTIME_kickFlags(k->action, k->animation);
  if (!k->touchResolved) CONTACT_resolveTouch(player);
  BALL_takePossession(player, false);
  // Played on before any touch of his: a one-touch pass in the history.
  RECEIVE_recordPass(player);
  int ticks = k->ticks >= 1 ? k->ticks : 1;
  bool launched = false;
  if (k->spinKick && k->action != FIRSTACTION_SHOT && KickOffTheFoot(player, k->deflection)) {
    // The touch-on is the kick just launched, under its own kind.
    BALL_state.lastKickKind = kLastKickerTouchOn;
    STATS_relabelLastKick(player, kLastKickerTouchOn);
    BALL_setContactType(contact);
    launched = true;
  }
  if (k->action == FIRSTACTION_PASS) {
    if (!launched) BALL_kickToArriveAt(player, k->target, ticks, 0.0f, kKickKindPass);
    BALL_setContactType(contact);
    BALL_alertGoalkeeperOfShot(player, 0.0f, kKickKindPass, 0.0f, 1.0f);
    Annotate(k, ticks, k->lofted ? KICKNOTE_PASS_RUN : KICKNOTE_PASS);
  } else if (k->action == FIRSTACTION_SHOT) {
    // The shot solves its own flight from the shooting record: the kicker
    // lets the ball go first. The aim is the request's kick heading (this
    // bank's phase values are group directions, not aim offsets).
    if (!SHOT_isShooter(player)) SHOT_setup(player, k->heading, player->body->speed, firstTime ? 1 : 0);
    const int shotFlags = k->proposedShotFlags
                              ? SHOT_getTypeFlags(k->roll, SHOT_state.kickKind)
                              : FIRSTTIME_shotFlags(k->animation, PLAYER_isLeftFooted(player), k->spin, firstTime);
    BALL_releasePossession(player, false, true);
    BALL_state.flags &= ~BALLF_AT_FEET;
    SHOT_launch(k->heading, shotFlags, k->roll, k->heading);
    BALL_setContactType(contact);
    // The launch has alerted the keeper and judged the shot: both are read
    // now, before anything else touches the keeper's plan or the shot class.
    const int reaction = GOALIE_reactToFirstTimeShot(player);
    ++FIRSTTIME_stats().keeperReactions[reaction];
    k->keeperFlags |= GOALIE_keeperFlagsFor(reaction);
    CPU_addShotFlags(&k->keeperFlags, player);
  } else {
    PASS_adjustKickTarget(player, FIRSTTIME_targetVariant(k->animation), k->target, &ticks);
    {
      const BackspinOverride backspin(k->lofted, k->aimed);
      if (!launched) BALL_kick(player, k->target, ticks, k->spin, kKickKindPoint, false, false);
    }
    BALL_setContactType(contact);
    Annotate(k, ticks, k->lofted ? KICKNOTE_POINT_LOFTED : KICKNOTE_POINT);
    BALL_alertGoalkeeperOfShot(player, k->spin, kKickKindPoint, 0.0f, 1.0f);
  }
  // The release posts event 52, whose offside marking reads the pass's
  // target from the intended receiver: it names the named receiver first.
  if (k->action != FIRSTACTION_SHOT && k->receiver && k->receiver != player) BALL_setIntendedReceiver(k->receiver);
  if (k->action != FIRSTACTION_SHOT) BALL_releasePossession(player, false, true);
  player->touchSerial = BALL_state.kickSerial;
  ++k->touchCount;
  k->kickSerial = BALL_state.kickSerial;
  MatchPlayer* receiver = k->receiver == player ? nullptr : k->receiver;
  // A ball sent to a point is someone's to take: the team-mate who gets
  // there first in time.
  if (!receiver && k->action != FIRSTACTION_SHOT) receiver = TEAM_findReceiverAtTarget(player, k->target, ticks);
  BALL_setIntendedReceiver(receiver);
  if (receiver) {
    // A goalkeeper is not sent a ball that was only touched on.
    if (receiver->positionIndex == 0 && (flags & 0x8))
      BALL_setIntendedReceiver(nullptr);
    // The receiver takes the trap stand: the trap meets the ball and hands
    // him to his reception's dribble once it has it. A pass, or a kick to a
    // point that names him (a ball through), is chased to its arrival:
    // without the delay the runner stopped where he stood.
    else
      TRAP_chooseStandAnimation(
          receiver, k->action == FIRSTACTION_PASS || (k->action == FIRSTACTION_POINT && k->receiver == receiver)
                        ? ticks
                        : 0);
  }
  // Only a receiver ends his reception by striking; a set play's kicker
  // keeps the task that took the kick.
  if (player->task == TASK_RECEIVE || player->task == TASK_TRAP) RECEIVE_end(player, false);
  CONTACT_announceKick(player);
  if (!k->noKickEvent) {
    FirstTimeKickEvent e{player, 0, flags | (GOALIE_isDistributing(player) ? kFlagDistributing : 0),
                         PowerPercent(k->power), k->keeperFlags,
                         player->team ? player->team->side : 0,
                         {BALL_state.position[0], BALL_state.position[1], BALL_state.position[2]}};
    EVENT_post(kEventKickStruck, &e, sizeof e);
  }
  return true;
}

void CONTACT_kickNow(MatchPlayer* player, const float* target, float launch, MatchPlayer* receiver, int kind) {
  if (!player || !target) return;
  FirstTimeKick k{};
  for (int i = 0; i < 3; ++i) k.target[i] = target[i];
  k.heading = PASS_headingTo(BALL_state.position, target);
  k.ticks = launch >= 1.0f ? static_cast<int>(launch) : 1;
  k.action = kind == kKickKindPass ? FIRSTACTION_PASS : FIRSTACTION_POINT;
  k.receiver = receiver;
  k.power = 1.0f;
  FIRSTTIME_strike(player, &k);
}
