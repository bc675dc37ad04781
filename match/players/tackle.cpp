#include "match/players/tackle.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballbody.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/bodycontact.h"
#include "match/core/controlswitch.h"
#include "match/core/matchstate.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/players/ballcontact.h"
#include "match/players/challenge.h"
#include "match/players/contactevents.h"
#include "match/players/contacttask.h"
#include "match/players/foulsources.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receivequery.h"
#include "match/rules/injury.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/referee.h"
#include "platform/math.h"
#include "platform/settings.h"

namespace {

using Animation::Bank::Sequence;
using Animation::SequenceBank;
using Animation::SequenceEvent;
using Animation::WrapTurn;

TackleCounts g_counts;

// The slide and strip animations by the bin of the approach side.
struct TackleRow {
  float below;  // |d| below this
  const char* slide;
  const char* strip;
  float mirrorSign;  // times the sign of d
};
constexpr TackleRow kRows[] = {
    {0.125f, "SLIDETACKLE_0L", "STRIP_0L_SUCCESS", 1.0f},
    {0.375f, "SLIDETACKLE_90L", "STRIP_90L_SUCCESS", -1.0f},
    {2.0f, "SLIDETACKLE_180L", "STRIP_180L_SUCCESSFUL", -1.0f},
};

constexpr float kFakeShotWindow = 18.0f;  // ticks into the feint the strip reads it
constexpr float kChipSaveCone = 0.041666668f;
constexpr float kStartBlend = 8.0f;
constexpr int kNoLinksGrace = 10;  // ticks past the end before a part without links moves on
constexpr int kStripVictimBlock = 20;
constexpr int kStripFoulOdds = 10;  // a strip may foul one time in this many
constexpr uint32_t kFeintFlags = 0x800 | 0x4;
constexpr uint32_t kChipFlag = 0x4;
// The tackler's bones whose point the hit comes from (the toes of the
// leading leg, left when mirrored).
constexpr int kContactBone = 25;
constexpr int kContactBoneMirrored = 21;
constexpr uint32_t kFallFlag = 1;
constexpr float kFallSpeedBound = 9.0f;

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

const Sequence* SequenceAt(int32_t i) { return i >= 0 ? SequenceBank::Get(i) : nullptr; }

int Side(const MatchPlayer* p) { return p && p->team ? (p->team->side & 1) : 0; }

// The point at distance r from the position along the heading.
void PointAlong(const float* from, float r, float heading, float* out) {
  Animation::PointAtDistance(from, r, heading, out);
}

// Plays a sequence on the body through the bank's sequence node: its root
// motion carries the body and its turn turns it. False when nothing plays
// (no clip sequence, the pool exhausted).
bool PlayOnBody(PlayerBody* body, const Sequence* seq, bool mirrored, float heading, float blend) {
  return Animation::PlayClip(body, seq, heading, blend, 1.0f, 0.0f, mirrored) != nullptr;
}

void SetFoulWindow(TackleState* s, const Sequence* seq, int32_t now) {
  const SequenceEvent* e = nullptr;
  if (SEQUENCE_findFoulWindowEvent(seq, &e)) {
    s->foulStart = now + e->time;
    s->foulEnd = now + e->endTime;
  } else {
    s->foulStart = s->foulEnd = -1;
  }
}

// The part that follows the sequence: its first link, and where it starts.
// The synthetic links carry no data of their own: the link starts as the
// part ends, turned by the part's own turn, with the linked sequence's
// blend.
int32_t LinkTransitionTicks(const Sequence* seq) { return seq->GetDuration(); }
float LinkAngle(const Sequence* seq) { return seq->GetTurn(); }

// The strip's read of a feint by the intended receiver (step 0.4): may
// replace the animation and the mirror; true when it read one.
bool ReadFakeShot(MatchPlayer* tackler, const Sequence** seq, float* mirror) {
  MatchPlayer* r = BALL_state.intendedReceiver;
  if (!r || !r->body || !r->team || !r->team->opponent) return false;
  // The feint plays on a sequence node (the bank's, or a record of the
  // match's): its clock tells how far into it he is.
  const Animation::AnimationController* c = r->body->GetCurrent();
  const Sequence* playing = r->body->GetCurrentSequence();
  if (!c || c->GetType() != Animation::ANIMCTRL_SEQUENCENODE || !(c->GetTime() < kFakeShotWindow) || !playing)
    return false;
  if (std::strcmp(playing->name, "FAKESHOT_FWD") != 0 && !(playing->flags & kFeintFlags)) return false;
  MatchPlayer* keeper = r->team->opponent->players[0];
  const float toKeeper = keeper ? PLAYER_getHeadingToPlayer(r, keeper) : 0.0f;
  const float s = WrapTurn(PLAYER_getHeadingToBall(r) - toKeeper);
  *mirror = s > 0.0f ? 1.0f : -1.0f;
  if (!(playing->flags & kChipFlag)) {
    *seq = SequenceBank::FindByName("STRIP_90L_FAKE_SHOT");
    if (Settings_GetInt("OPTIONS/DIFFICULTY_LEVEL") != 0) {
      r->steadiness /= 2;
      tackler->steadiness /= 2;
    }
    return true;
  }
  if (std::fabs(s) < kChipSaveCone) {
    *seq = SequenceBank::FindByName("STRIP_0L_CHIP_SAVE");
    return true;
  }
  return false;
}

// Step 0: the tackle starts (run now, in the tick of the switch).
void Start(MatchPlayer* t, TackleState* s, int32_t now) {
  PlayerBody* body = t->body;
  MatchPlayer* victim = t->challengeTarget;
  if (!victim && BALL_state.intendedReceiver && BALL_state.intendedReceiver != t)
    victim = BALL_state.intendedReceiver;
  s->victim = CONTACT_playerIndex(victim);
  s->mayTouch = 1;
  s->startSerial = BALL_state.kickSerial;
  s->strip = t->taskParam1 == TACKLE_PARAM_STRIP ? 1 : 0;
  t->touchSerial = 0;

  const Sequence* seq = nullptr;
  float mirror = 0.0f;
  TACKLE_chooseAnimation(&seq, &mirror, t, victim, s->strip != 0);
  if (s->strip) ReadFakeShot(t, &seq, &mirror);
  if (!seq) {
    PLAYER_setTask(t, TASK_POSITIONING, 1, 0, 0);
    return;
  }
  s->sequence = seq->Index();
  s->mirror = mirror;
  s->nextPartTick = now + (seq->LinkCount() ? LinkTransitionTicks(seq) : seq->GetDuration() + kNoLinksGrace);
  const SequenceEvent* contact = seq->FindEvent(Animation::SEQEVENT_STRIKE);
  s->hasContact = contact ? 1 : 0;
  s->endTick = now + seq->GetDuration();

  const float h = TACKLE_aimAtBall(t, seq, mirror);
  // The sequence's root motion alone carries the body through the tackle,
  // not its run: the contact's distance holds that travel already.
  body->StopMovement();
  body->SetSpeed(0.0f);
  PlayOnBody(body, seq, mirror < 0.0f, h, kStartBlend);

  if (contact) {
    PointAlong(body->GetPosition(), contact->distance, WrapTurn(h + mirror * contact->angle), s->kickTarget);
    s->contactTick = now + contact->time;
    const SequenceEvent* hands = seq->FindEvent(Animation::SEQEVENT_HANDS_FROM);
    if (!hands) hands = seq->FindEvent(Animation::SEQEVENT_HANDS_UNTIL);
    s->handsTick = hands ? now + hands->time : s->contactTick;
  }

  t->taskStep = 1;
  t->taskTimer = 0;
  s->ballWon = s->victimHit = s->fouled = 0;
  s->foulAllowed = s->strip ? (SIMRAND_next() % kStripFoulOdds == 0 ? 1 : 0) : 1;
  ++(s->strip ? FOULSOURCES_counts.strips : FOULSOURCES_counts.slides);
  TACKLE_postStart(t, victim, 0);
  ++g_counts.started[Side(t)];
  SetFoulWindow(s, seq, now);
}

// The victim goes down: task 7 for the fall's length, the fall played on
// his body; he loses the ball and stops being its receiver.
void KnockDown(MatchPlayer* victim, const Sequence* fall) {
  const bool receiving = PLAYER_wasReceivingBall(victim, 0);
  const float heading = receiving ? victim->body->GetTargetHeading() : victim->body->GetHeading();
  if (BALL_state.owner == victim) BALL_releasePossessionQuiet(victim);
  if (BALL_state.intendedReceiver == victim) BALL_setIntendedReceiver(nullptr);
  PLAYER_setTask(victim, TASK_HURT_DOWN, 1, fall ? fall->GetDuration() : 0, 0);
  // The fall plays on the bank's sequence node, through to its end.
  if (fall) {
    victim->body->StopMovement();
    Animation::PlayClip(victim->body, fall, heading, fall->GetBlend());
  }
}

// The foul-window rule (steps 1.3 and 2).
void TestFoulWindow(MatchPlayer* t, TackleState* s, int32_t now) {
  MatchPlayer* victim = CONTACT_playerAt(s->victim);
  if (!victim || s->victimHit || s->foulStart < 0 || now < s->foulStart || now > s->foulEnd) return;
  if (!BODY_testLimbContact(t, victim)) return;
  s->mayTouch = 0;
  s->victimHit = 1;
  ++FOULSOURCES_counts.windowHits;
  FOULSOURCES_counts.windowHitsAfterWin += s->ballWon;
  s->injuryKind = INJURY_roll(t, victim, &s->injuryValue, &s->injuryExtra);
  const Sequence* fall = nullptr;
  const int reaction = TACKLE_chooseVictimReaction(&fall, t, victim);
  if (!s->ballWon && s->foulAllowed) {
    s->fouled = 1;
    ++FOULSOURCES_counts.tackleFouls;
    ++g_counts.fouls[Side(t)];
  } else {
    TACKLE_postClean(t, victim, 5, reaction);
    ++g_counts.clean[Side(t)];
  }
  KnockDown(victim, fall);
  // Reported after the fall: a victim the roll hurt stays down in the hurt
  // task the report's injury gives him rather than getting up with the fall.
  if (s->fouled)
    CONTACT_postFoulReport(t, victim, nullptr, s->injuryKind, s->injuryValue, s->injuryExtra, reaction,
                           TACKLE_foulGrade(t, victim));
}

// Step 1.1: the part ends; the first link continues it, else the task ends.
// False when the task ended.
bool NextPart(MatchPlayer* t, TackleState* s, int32_t now) {
  if (now < s->nextPartTick) return true;
  s->mayTouch = 0;
  const Sequence* seq = SequenceAt(s->sequence);
  if (!seq || !seq->LinkCount() || !seq->LinkTarget(0)) {
    PLAYER_setTask(t, TASK_POSITIONING, 1, 0, 0);
    return false;
  }
  const Sequence* next = seq->LinkTarget(0);
  const float heading = WrapTurn(t->body->GetHeading() + LinkAngle(seq) * s->mirror);
  PlayOnBody(t->body, next, s->mirror < 0.0f, heading, next->GetBlend());
  s->sequence = next->Index();
  s->endTick = now + next->GetDuration();
  SetFoulWindow(s, next, now);
  s->nextPartTick = now + next->GetDuration() + kNoLinksGrace;
  return true;
}

// Step 1.2: the ball against the tackler's body.
void TestBall(MatchPlayer* t, TackleState* s, int32_t now) {
  if (s->ballWon) return;
  if (BALL_state.kickSerial != s->startSerial) s->mayTouch = 0;
  s->ballWon = BALL_collideWithPlayer(t, true) ? 1 : 0;
  if (!s->ballWon) return;
  ++g_counts.ballsWon[Side(t)];
  ++FOULSOURCES_counts.tacklesWon;
  MatchPlayer* victim = CONTACT_playerAt(s->victim);
  BALL_setContactType(0x80);
  if (!s->strip) t->ballBlockTick = now;
  if (victim) victim->ballBlockTick = s->strip ? now + kStripVictimBlock : now;
  if (!s->hasContact || !s->mayTouch) return;
  BALL_kick(t, s->kickTarget, s->contactTick - now, 0.0f, 0, false, false);
  if (BALL_state.owner && BALL_state.owner != t) BALL_releasePossessionQuiet(BALL_state.owner);
  BALL_takePossession(t, false);
  t->ballBlockTick = s->endTick;
  if (victim) {
    PLAYER_setTask(victim, TASK_POSITIONING, 0, 0, 0);
    victim->ballBlockTick = s->endTick;
  }
  t->taskStep = 2;
}

// Step 2's end: the ball reaches the hands.
void TakeInHands(MatchPlayer* t) {
  GOALIE_setBallInHands(t, true);
  if (BALL_state.owner != t) BALL_takePossession(t, false);
  BALL_markHeldByOwner(t);
  if (t->team && t->team->humanControllers > 0) CONTROLLER_switchToPlayer(t, nullptr);
  PLAYER_setTask(t, TASK_KEEPER_HOLDING, 1, 0, 0);
  BALL_postLooseBallEvent(t);
}

}  // namespace

TackleState* TACKLE_state(MatchPlayer* player) { return reinterpret_cast<TackleState*>(player->taskScratch); }

TackleCounts& TACKLE_counts() { return g_counts; }
void TACKLE_resetCounts() { g_counts = TackleCounts{}; }

int TACKLE_foulGrade(const MatchPlayer* tackler, const MatchPlayer* victim) {
  return CONTACT_isFromBehind(tackler, victim) ? 2 : 1;
}

bool TACKLE_isFacingBall(const MatchPlayer* player) {
  return std::fabs(WrapTurn(player->body->GetHeading() - PLAYER_getHeadingToBall(player))) <
         TACKLE_FACING_LIMIT;
}

bool SEQUENCE_findFoulWindowEvent(const Sequence* sequence, const SequenceEvent** event) {
  const SequenceEvent* e = sequence ? sequence->FindEvent(SEQEVENT_FOUL_WINDOW) : nullptr;
  if (event) *event = e;
  return e != nullptr;
}

void TACKLE_chooseAnimation(const Sequence** sequence, float* mirror, MatchPlayer* tackler, MatchPlayer*,
                            bool strip) {
  const float d = WrapTurn(PLAYER_getHeadingToBall(tackler) + 0.5f - BALL_state.travelHeading);
  const float a = std::fabs(d);
  const TackleRow* row = &kRows[0];
  while (!(a < row->below)) ++row;
  *sequence = SequenceBank::FindByName(strip ? row->strip : row->slide);
  *mirror = row->mirrorSign * Sign(d);
}

float TACKLE_aimAtBall(MatchPlayer* tackler, const Sequence* sequence, float mirror) {
  PlayerBody* body = tackler->body;
  float h = body->GetHeading();
  if (BALL_state.owner) {
    h = PLAYER_getHeadingToBall(tackler);
    const SequenceEvent* e = sequence ? sequence->FindEventType27() : nullptr;
    if (e) {
      float p[3], c[3];
      BALL_predictPosition(e->time + 8, true, p);
      PointAlong(body->GetPosition(), e->distance, WrapTurn(h + mirror * e->angle), c);
      h = WrapTurn(h + WrapTurn(PLAYER_getHeadingTo(tackler, p) - PLAYER_getHeadingTo(tackler, c)));
    }
  }
  return Animation::TurnTowards(body->GetHeading(), h, TACKLE_AIM_TURN);
}

int TACKLE_chooseVictimReaction(const Sequence** sequence, MatchPlayer* tackler, MatchPlayer* victim) {
  const TackleState* s = TACKLE_state(tackler);
  int variant = s->ballWon ? 1 : 2;
  int kind = 2;
  if (s->injuryKind != 0) {
    kind = 3;
    variant = s->injuryValue > 0 ? 4 : 1;
  }
  float bone[3];
  tackler->body->GetBonePosition(s->mirror < 0.0f ? kContactBoneMirrored : kContactBone, nullptr, bone);
  const float hit = PLAYER_getHeadingTo(victim, bone);
  *sequence = CONTACT_chooseReaction(TACKLE_REACTION_KIND, TACKLE_REACTION_GROUP, kFallFlag, variant,
                                     victim->body->GetHeading(), hit, victim->body->speed, kFallSpeedBound);
  return kind;
}

void TACKLE_update(MatchPlayer* player) {
  TackleState* s = TACKLE_state(player);
  const int32_t now = AI_getCurrentTick();
  switch (player->taskStep) {
    case 0:
      Start(player, s, now);
      return;
    case 1:
      if (!NextPart(player, s, now)) return;
      TestBall(player, s, now);
      TestFoulWindow(player, s, now);
      if (player->task == TASK_TACKLE && player->taskStep == 1 && now >= s->endTick) {
        if (!s->ballWon && !s->victimHit) {
          TACKLE_postMiss(player, CONTACT_playerAt(s->victim));
          ++g_counts.missed[Side(player)];
        }
        PLAYER_setTask(player, TASK_POSITIONING, 1, 0, 0);
      }
      return;
    case 2:
      TestFoulWindow(player, s, now);
      if (player->task == TASK_TACKLE && now >= s->handsTick) TakeInHands(player);
      return;
    default:
      return;
  }
}
