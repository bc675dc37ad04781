#include "match/players/traptouch.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/heightset.h"
#include "anim/matchbank.h"
#include "frontend/gui_simrand.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/ballcontact.h"
#include "match/players/contactanim.h"
#include "match/players/contactmove.h"
#include "match/players/firsttry.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/pressure.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/traptask.h"

namespace {

constexpr float kStumbleTurn = 0.2777778f;  // 100 degrees
constexpr float kMirrorPhase = 0.125f;
constexpr float kFirstTouchWindow = 0.0625f;
constexpr int kAttributeBalance = 5;

int32_t Now() { return AI_clock.matchTick; }

// The contact tick a receiving or trapping player holds, 0 for none.
int32_t HeldContactTick(const MatchPlayer* p) {
  const ReceptionScratch* s = RECEIVE_scratch(p);
  if (p->task == TASK_RECEIVE && s->received) return s->contactTick;
  if (p->task == TASK_TRAP && s->trapRunning) return s->trapContactTick;
  return 0;
}

}  // namespace

bool TRAP_isTouchReservedBefore(MatchPlayer* player, int32_t tick) {
  const int32_t now = Now();
  for (MatchTeam& team : AI_teams) {
    for (int i = 0; i < team.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = team.players[i];
      if (!p || p == player) continue;
      const int32_t t = HeldContactTick(p);
      if (t == 0) continue;
      if (now <= t && t <= tick) return true;
      RECEIVE_end(p, false);
    }
  }
  return false;
}

bool TRAP_tryRecord(MatchPlayer* player, const ContactAnimation* record, bool checkAlternative) {
  ReceptionScratch* s = RECEIVE_scratch(player);
  if (s->heldRecord && s->heldRecord != record) return false;
  float now[3] = {0, 0, 0};
  const bool fits = CONTACT_testReach(player, record, now, 0);
  if (!fits && !s->heldRecord) return false;
  if (fits) {
    if (checkAlternative && !CONTACT_hasAlternativeFor(player, record, now[0])) return false;
    float later[3] = {0, 0, 0};
    if (CONTACT_testReach(player, record, later, 1) && std::fabs(later[1]) < std::fabs(now[1]) &&
        std::fabs(later[2]) < std::fabs(now[2])) {
      s->heldRecord = record;
      return false;
    }
  }
  s->heldRecord = nullptr;
  if (FIRSTTIME_try(player)) return true;
  TRAP_start(player, record);
  return true;
}

bool TRAP_start(MatchPlayer* player, const ContactAnimation* record) {
  using Animation::WrapTurn;
  const Animation::SequenceEvent* contact = record->contactEvent;
  if (!contact || !record->sequence) return false;
  const int32_t ticks = contact->time;
  const int32_t k = Now() + ticks;
  if (TRAP_isTouchReservedBefore(player, k)) return false;

  ReceptionScratch* s = RECEIVE_scratch(player);
  PlayerBody* body = player->body;
  const float playHeading = CONTACT_getPlayHeading(player, record);
  float ball[3];
  BALL_predictPosition(ticks, true, ball);
  float w = s->runHeading;
  if (s->firstTouchRequested)
    w = PASS_refineFirstTouchHeading(player, ball, s->firstTouchHeading, -kFirstTouchWindow, kFirstTouchWindow);
  const float a = WrapTurn(w - playHeading);
  const bool takeSpecial = s->runSpeed < 1.0f && !s->firstTouchRequested;

  const Animation::Bank::Sequence* played = nullptr;
  Animation::Bank::AnimationControllerType11* heights = nullptr;
  float turnOffset = 0.0f;
  switch (record->kind) {
    case CONTACT_VARIANT_GROUP: {
      const Animation::Bank::Sequence* set = record->sequence;
      if (record->mirror && std::fabs(Animation::HalfTurnDifference(body->phase, record->startPhase)) > kMirrorPhase)
        set = record->mirror;
      // Pressed, without a first touch and poorly balanced, the player
      // turns his trap a quarter toward where he wants to go.
      if (PLAYER_getPressure(player, 2) > 0.0f && !s->firstTouchRequested &&
          PLAYER_getAttributeGrade(player, kAttributeBalance) < 2)
        turnOffset = a < -0.25f ? -0.25f : (a > 0.25f ? 0.25f : 0.0f);
      // Members' phase values are turns from the play heading: the height
      // set's controller chooses the member for the ball's height at the
      // contact and the requested first touch, else the turn, and its
      // member's variant at that height is what the contact controller
      // plays; the height set's controller goes inside it.
      const float request = s->firstTouchRequested ? a : turnOffset;
      heights = Animation::Bank::AnimationControllerType11::Make(set, ball[1], request, 1.0f, 0.0f, false);
      Animation::AddRef(heights);
      if (heights) played = heights->Member()->Nearest(heights->Key());
      break;
    }
    case CONTACT_DIRECTION_GROUP:
      played = CONTACT_chooseMemberByDirection(record, a, body->phase, takeSpecial);
      break;
    default:
      played = record->sequence;
      break;
  }
  if (!played) {
    Animation::Release(heights);
    return false;
  }
  const Animation::SequenceEvent* playedContact = played->FindEventType27();
  if (!playedContact) playedContact = contact;

  // Where the body must stand at the contact: the ball moved back along the
  // contact direction.
  float at[3];
  Animation::PointAtDistance(ball, -static_cast<float>(playedContact->distance), playHeading + playedContact->angle,
                             at);
  // What follows the trap is chosen when it hands over: its hand-over
  // window opens the frame after its contact (event 28), and the body
  // plays nothing after it of its own accord; without a contact frame it
  // runs to its end.
  const Animation::SequenceEvent* strike = played->FindEvent(Animation::SEQEVENT_STRIKE);
  const float endFrame = static_cast<float>(strike ? strike->time + 1 : played->GetDuration());
  // The height set's controller plays the chosen member inside the contact
  // controller (which holds its own reference to it).
  Animation::AnimationController* controller =
      CONTACT_playContactMove(player, played, heights, s->firstTouchRequested != 0,
                              WrapTurn(playHeading + turnOffset), played->GetBlend(), endFrame, TRAP_onTrapAnimationEnd);
  Animation::Release(heights);
  if (!controller) return false;
  body->SetMoveParameters(at[0] - body->GetPosition()[0], at[2] - body->GetPosition()[2], ticks, 0);

  s->trapContactTick = k;
  s->heldRecord = nullptr;
  s->trapRunning = 1;
  CONTACT_setPendingTouch(player, k, ball);
  s->kickSerial = BALL_state.kickSerial;

  float phase = 0.0f;
  played->GetPhaseEvent(&phase);
  int step = 0;
  if (record->kind == CONTACT_VARIANT_GROUP && s->firstTouchRequested && std::fabs(phase) > kStumbleTurn &&
      GuiGetSimRand() <
          PLAYER_getGradedTuning("TRAP_FTSTUMBLE_RATE", PLAYER_getAttributeGrade(player, kAttributeBalance))) {
    s->trapContactTick += TRAP_STUMBLE_TICKS;
    step = TRAP_STEP_STUMBLE;
  }
  if (player->task == TASK_TRAP) {
    player->taskStep = step;
    player->taskTimer = 0;
  }
  if (s->challenger) CONTACT_playContestLoserReaction(player, phase, nullptr, ticks, ball[1]);
  return true;
}

void CONTACT_onBallTaken(MatchPlayer* player) {
  if (!player || (player->task != TASK_RECEIVE && player->task != TASK_TRAP)) return;
  ReceptionScratch* s = RECEIVE_scratch(player);
  s->kickSerial = player->touchSerial = BALL_state.kickSerial;
  ++s->touchCount;
  RECEIVE_recordPass(player);
  TRAP_noteBallTaken(player);
}
