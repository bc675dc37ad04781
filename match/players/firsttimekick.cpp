#include "match/players/firsttimekick.h"


#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/matchteam.h"
#include "match/core/shotalert.h"
#include "match/players/firststrike.h"
#include "match/players/firsttime.h"
#include "match/players/shot.h"
#include "match/rules/standin_s5_59.h"
#include "match/players/passmath.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/standin_contact.h"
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
  CONTACT_resolveTouch(player);
  BALL_takePossession(player, false);
  const int ticks = k->ticks >= 1 ? k->ticks : 1;
  if (k->action == FIRSTACTION_PASS) {
    BALL_kickToArriveAt(player, k->target, ticks, 0.0f, kKickKindPass);
    BALL_setContactType(contact);
    BALL_alertGoalkeeperOfShot(player, 0.0f, kKickKindPass, 0.0f, 1.0f);
  } else if (k->action == FIRSTACTION_SHOT) {
    // The shot solves its own flight from the shooting record: the kicker
    // lets the ball go first. The aim is the request's kick heading (this
    // bank's phase values are group directions, not aim offsets).
    const int shotFlags = FIRSTTIME_shotFlags(k->animation, PLAYER_isLeftFooted(player), k->spin, firstTime);
    if (!SHOT_isShooter(player)) SHOT_setup(player, k->heading, player->body->speed, firstTime ? 1 : 0);
    BALL_releasePossession(player, false, true);
    BALL_state.flags &= ~BALLF_AT_FEET;
    SHOT_launch(k->heading, shotFlags, k->roll, k->heading);
    BALL_setContactType(contact);
  } else {
    {
      const BackspinOverride backspin(k->lofted, k->aimed);
      BALL_kick(player, k->target, ticks, k->spin, kKickKindPoint, false, false);
    }
    BALL_setContactType(contact);
    BALL_alertGoalkeeperOfShot(player, k->spin, kKickKindPoint, 0.0f, 1.0f);
  }
  if (k->action != FIRSTACTION_SHOT) BALL_releasePossession(player, false, true);
  player->touchSerial = BALL_state.kickSerial;
  ++k->touchCount;
  k->kickSerial = BALL_state.kickSerial;
  MatchPlayer* receiver = k->receiver == player ? nullptr : k->receiver;
  BALL_setIntendedReceiver(receiver);
  if (receiver) {
    // A goalkeeper is not sent a ball that was only touched on.
    if (receiver->positionIndex == 0 && (flags & 0x8))
      BALL_setIntendedReceiver(nullptr);
    else
      TRAP_chooseStandAnimation(receiver, k->action == FIRSTACTION_PASS ? ticks : 0);
  }
  // Only a receiver ends his reception by striking; a set play's kicker
  // keeps the task that took the kick.
  if (player->task == TASK_RECEIVE || player->task == TASK_TRAP) RECEIVE_end(player, false);
  CONTACT_announceKick(player);
  FirstTimeKickEvent e{player, 0, flags, PowerPercent(k->power), k->keeperFlags,
                       player->team ? player->team->side : 0,
                       {BALL_state.position[0], BALL_state.position[1], BALL_state.position[2]}};
  EVENT_post(kEventKickStruck, &e, sizeof e);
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
