#include "match/players/contacttask.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/geometry.h"
#include "match/core/matchteam.h"
#include "match/core/matchstate.h"
#include "match/players/contactevents.h"
#include "match/players/foulsources.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/ballcontact.h"
#include "match/players/challenge.h"
#include "match/players/tacklestart.h"
#include "match/players/traptask.h"

namespace {

using Animation::Bank::Sequence;
using Animation::SequenceEvent;

constexpr float kBinEdges[4] = {0.06388889f, 0.18888889f, 0.3138889f, 0.4388889f};
constexpr float kFarClass = 214.0f;  // 198 + 16
constexpr float kNearClass = 62.0f;
constexpr uint32_t kKindFlags[CONTACT_KINDS] = {CONTACTSEQ_KIND0, CONTACTSEQ_KIND1, CONTACTSEQ_KIND2};
constexpr int kContactGroup = 16;
constexpr int kPredictAhead = 6;
constexpr float kQuarterOfHalf = 0.125f;
constexpr float kNearBall = 80.0f;
constexpr float kMeetReach = 128.0f;
constexpr float kTargetBeyond = 32.0f;  // a target by the sequence's motion lies this much further
constexpr int kBallContactKind = 0x80;
constexpr int kCleanReaction = 5;
constexpr int kHoldingTask = 20;
constexpr int kDownTask = 7;
constexpr float kPairBlend = 8.0f;

const Sequence* g_tables[CONTACT_KINDS][CONTACT_CELLS];

// Task 32's scratch.
struct ContactScratch {
  int32_t contactTick;
  int32_t endTick;
  int32_t victim;  // record index (CONTACT_playerIndex): the scratch is hashed by its bytes
  int32_t linkIndex;
  int32_t linkTick;
  float startHeading;
  int32_t sequence;  // bank index
  float target[3];
};
static_assert(sizeof(ContactScratch) <= TASK_SCRATCH_BYTES);

ContactScratch& Scratch(MatchPlayer* p) { return *reinterpret_cast<ContactScratch*>(p->taskScratch); }

float HeadingXZ(const float* from, const float* to) {
  float d = 0.0f, h = 0.0f;
  MATH_distanceAndHeadingXZ(from, to, &d, &h);
  return h;
}

// The frame the contact-frame event gives (type 27), else the strike event's.
int ContactFrame(const Sequence* s) {
  if (const SequenceEvent* e = s->FindEvent(Animation::SEQEVENT_CONTACT)) return e->time;
  if (const SequenceEvent* e = s->FindEvent(Animation::SEQEVENT_STRIKE)) return e->time;
  return 0;
}

// Where the body stands after n ticks at its speed along its heading.
void BodyAfter(PlayerBody* body, int n, float* out) {
  const float* v = body->GetFacingVector();
  out[0] = body->GetPosition()[0] + v[0] * static_cast<float>(n);
  out[1] = body->GetPosition()[1];
  out[2] = body->GetPosition()[2] + v[2] * static_cast<float>(n);
}

// A ball-winning contact keeps its choice only when the ball will be where
// the target stands at the contact frame.
bool MeetsTheBall(const Sequence* s, const MatchPlayer* target, float b) {
  const int f = ContactFrame(s);
  float P2[3], Q[3];
  BALL_predictPosition(f, true, P2);
  BodyAfter(target->body, f, Q);
  const float e = MATH_distanceXZ(P2, Q);
  const float sTurn = Animation::WrapTurn(b - HeadingXZ(Q, P2));
  const float w = std::fabs(Animation::WrapTurn(BALL_state.travelHeading - target->body->GetHeading()));
  if (w < kQuarterOfHalf && MATH_distanceXZ(target->body->GetPosition(), BALL_state.position) < kNearBall &&
      e < kMeetReach)
    return true;
  return !(std::fabs(sTurn) > kQuarterOfHalf || e > kNearBall);
}

void SetTouchSerials(MatchPlayer* a, MatchPlayer* b) {
  a->touchSerial = BALL_state.kickSerial;
  if (b) b->touchSerial = BALL_state.kickSerial;
}

// The sequence played through on the body (the bank's sequence node, its
// root motion carrying him); false when nothing could be played.
bool Play(MatchPlayer* p, const Sequence* s) {
  return Animation::PlayClip(p->body, s, p->body->GetHeading(), kPairBlend) != nullptr;
}

// Slides the tackler so that the pair-synchronisation frames of the two
// sequences meet: where the victim's sequence carries him by its sync
// frame is where the tackler's must carry him by his.
void AlignPair(MatchPlayer* tackler, const Sequence* ts, MatchPlayer* victim, const Sequence* vs) {
  const SequenceEvent* te = nullptr;
  const SequenceEvent* ve = nullptr;
  const int tt = SEQUENCE_findSyncEvent(ts, &te) ? te->time : ts->GetDuration();
  const int vt = SEQUENCE_findSyncEvent(vs, &ve) ? ve->time : vs->GetDuration();
  float tDir = 0.0f, tDist = 0.0f, vDir = 0.0f, vDist = 0.0f;
  Sequence::MotionBetween(ts, 0.0f, static_cast<float>(tt), &tDir, &tDist);
  Sequence::MotionBetween(vs, 0.0f, static_cast<float>(vt), &vDir, &vDist);
  float tAt[3], vAt[3];
  Animation::PointAtDistance(tackler->body->GetPosition(), tDist, tackler->body->GetHeading() + tDir, tAt);
  Animation::PointAtDistance(victim->body->GetPosition(), vDist, victim->body->GetHeading() + vDir, vAt);
  tackler->body->SetMoveParameters(vAt[0] - tAt[0], vAt[2] - tAt[2], tt > 0 ? tt : 1, 0);
}

}  // namespace

void CONTACT_classify(float angle, float distance, int* bin, int* distanceClass) {
  const float size = std::fabs(angle);
  int b = 4;
  for (int i = 0; i < 4; ++i)
    if (size < kBinEdges[i]) {
      b = i;
      break;
    }
  *bin = angle < 0.0f ? 9 - b : b;
  *distanceClass = distance >= kFarClass ? 2 : (distance >= kNearClass ? 1 : 0);
}

int CONTACT_classifySequence(const Sequence* sequence) {
  const Sequence* alternative = sequence->AlternativeCount() ? sequence->Alternative(0) : nullptr;
  // The paired sequence's end relative to this one: its placing, then its
  // own travel from its start. This one loops (only a looping contest is
  // filed), so it has no end of its own and counts from where it starts.
  float dx = 0.0f, dz = 0.0f, turn = 0.0f;
  if (alternative) Sequence::OffsetTo(sequence, alternative, &dx, &dz, &turn);
  const float origin[3] = {0, 0, 0};
  float end[3], altEnd[3];
  std::memcpy(end, origin, sizeof end);
  const float altStart[3] = {dx, 0.0f, dz};
  if (alternative) {
    const Animation::SequenceEntry own = alternative->OwnTravel();
    Animation::PointAtDistance(altStart, own.travelDistance, own.travelDirection + turn, altEnd);
  } else {
    std::memcpy(altEnd, end, sizeof end);
  }
  float distance = 0.0f, direction = 0.0f;
  MATH_distanceAndHeadingXZ(end, altEnd, &distance, &direction);
  int bin = 0, distanceClass = 0;
  CONTACT_classify(direction, distance, &bin, &distanceClass);
  for (int k = 0; k < CONTACT_KINDS; ++k)
    if (sequence->flags & kKindFlags[k]) g_tables[k][bin * CONTACT_CLASSES + distanceClass] = sequence;
  return bin;
}

void CONTACT_initTasks() {
  std::memset(g_tables, 0, sizeof g_tables);
  // Mask -1: any flags; the filing rule tests them itself. The contests
  // loop back onto themselves.
  for (const Sequence* s =
           Animation::SequenceBank::FindFirst(Animation::SEQNODE_PLAIN, 1, kContactGroup, -1, false);
       s; s = Animation::SequenceBank::FindNext()) {
    if (s->GetNext() != s || !(s->flags & CONTACTSEQ_USABLE)) continue;
    if (!(s->flags & (CONTACTSEQ_WINS_BALL | CONTACTSEQ_FOULS))) continue;
    CONTACT_classifySequence(s);
  }
}

const Sequence* CONTACT_getTableEntry(int kind, int cell) {
  if (kind < 0 || kind >= CONTACT_KINDS || cell < 0 || cell >= CONTACT_CELLS) return nullptr;
  return g_tables[kind][cell];
}

void CONTACT_chooseSequence(const MatchPlayer* player, const MatchPlayer* target, const Sequence** sequence,
                            const Sequence** alternative, int kind) {
  *sequence = nullptr;
  *alternative = nullptr;
  if (kind < 0 || kind >= CONTACT_KINDS) return;
  float P[3];
  BALL_predictPosition(kPredictAhead, true, P);
  const float* t = target->body->GetPosition();
  const float b = HeadingXZ(t, P);
  const float c = HeadingXZ(t, player->body->GetPosition());
  const float a = Animation::WrapTurn(c - b);
  const float d = MATH_distanceXZ(t, player->body->GetPosition());
  if (d > CONTACT_MAX_DISTANCE) return;
  int bin = 0, distanceClass = 0;
  CONTACT_classify(a, d, &bin, &distanceClass);
  const Sequence* s = g_tables[kind][bin * CONTACT_CLASSES + distanceClass];
  if (!s) return;
  if ((s->flags & CONTACTSEQ_WINS_BALL) && !MeetsTheBall(s, target, b)) return;
  *sequence = s;
  *alternative = s->AlternativeCount() ? s->Alternative(0) : nullptr;
}

bool CONTACT_isFacing(const MatchPlayer* player, const MatchPlayer* target) {
  const float h = PLAYER_getHeadingToPlayer(player, target);
  return std::fabs(Animation::WrapTurn(player->body->GetHeading() - h)) < kQuarterOfHalf;
}

bool SEQUENCE_findSyncEvent(const Sequence* sequence, const SequenceEvent** event) {
  const SequenceEvent* e = sequence ? sequence->FindEvent(Animation::SEQEVENT_PAIRSYNC) : nullptr;
  if (event) *event = e;
  return e != nullptr;
}

bool CONTACT_tryStart(MatchPlayer*, MatchPlayer*, int) { return false; }

void CONTACT_startTask(MatchPlayer* player, MatchPlayer* victim, const Sequence* sequence) {
  PLAYER_setTask(player, CONTACT_TASK, 0, 0, 0);
  ContactScratch& s = Scratch(player);
  s.sequence = sequence->Index();
  s.victim = CONTACT_playerIndex(victim);
  s.startHeading = player->body->GetHeading();
  CONTACT_update(player);
}

void CONTACT_update(MatchPlayer* player) {
  ContactScratch& s = Scratch(player);
  const Sequence* seq = Animation::SequenceBank::Get(s.sequence);
  const int now = AI_getCurrentTick();
  PlayerBody* body = player->body;
  if (!seq) return;
  switch (player->taskStep) {
    case 0: {
      s.contactTick = now + ContactFrame(seq) - 1;
      s.endTick = now + seq->GetDuration();
      if (const SequenceEvent* e = seq->FindEvent(Animation::SEQEVENT_STRIKE)) {
        Animation::PointAtDistance(body->GetPosition(), e->distance, body->GetHeading() + e->angle, s.target);
      } else {
        float direction = 0.0f, distance = 0.0f;
        Sequence::MotionBetween(seq, 0.0f, static_cast<float>(seq->GetDuration()), &direction, &distance);
        Animation::PointAtDistance(body->GetPosition(), distance + kTargetBeyond,
                                   body->GetHeading() + direction, s.target);
      }
      s.target[1] = 0.0f;
      player->taskTimer = 0;
      if (seq->LinkCount()) {
        s.linkIndex = 0;
        const Animation::Bank::FollowUpRecord* link = seq->LinkRecord(0);
        s.linkTick = now + (link ? link->value : 0);
        player->taskStep = 1;
        return;
      }
      player->taskStep = 2;
      [[fallthrough]];
    }
    case 2: {
      if (now < s.contactTick) return;
      player->taskStep = 3;
      const SequenceEvent* contact = seq->FindEvent(Animation::SEQEVENT_STRIKE);
      const SequenceEvent* spin = seq->FindEvent(CONTACTEVENT_SPIN_KICK);
      if (contact) {
        // The poke plays the ball away without keeping it, but it is his
        // touch: he enters the possession chain as a body the ball meets
        // does, or the rules would blame the man he took it from for a ball
        // poked out of play. Whoever was meant to have it still is.
        MatchPlayer* receiver = BALL_getIntendedReceiver();
        BALL_takePossession(player, false);
        BALL_releasePossession(player, false, false);
        BALL_setIntendedReceiver(receiver);
        BALL_kickToTarget(player, s.target, contact->endTime - contact->time, 0);
        BALL_setContactType(kBallContactKind);
        SetTouchSerials(player, CONTACT_playerAt(s.victim));
        TACKLE_postClean(player, CONTACT_playerAt(s.victim), kCleanReaction, 0);
      } else if (spin) {
        // The kick event's surface: along the heading to the target, moving
        // at the event's distance a tick.
        const float h = HeadingXZ(body->GetPosition(), s.target);
        BallContact c{};
        c.hasHeading = 1;
        c.heading = h;
        c.normal[0] = c.direction[0] = std::sin(h * 6.2831855f);
        c.normal[2] = c.direction[2] = std::cos(h * 6.2831855f);
        c.speed = static_cast<float>(spin->distance);
        c.restitution = 0.5f;
        c.grip = 0.8f;
        // The pair's sequences play unmirrored.
        BALL_kickWithSpin(player, c, s.startHeading, 1.0f, false, true, h);
        BALL_setContactType(kBallContactKind);
        BALL_takePossession(player, true);
        TACKLE_postClean(player, CONTACT_playerAt(s.victim), kCleanReaction, 0);
      } else if (!seq->FindEvent(Animation::SEQEVENT_HANDS_FROM) && !seq->FindEvent(Animation::SEQEVENT_HANDS_UNTIL)) {
        const int ticks = s.endTick - now;
        BALL_kickToTarget(player, s.target, ticks > 0 ? ticks : 1, 0);
        SetTouchSerials(player, CONTACT_playerAt(s.victim));
        BALL_takePossession(player, true);
      } else {
        BALL_takePossession(player, false);
        GOALIE_setBallInHands(player, true);
        PLAYER_setTask(player, kHoldingTask, 0, 0, 0);
        BALL_postLooseBallEvent(player);
      }
      return;
    }
    case 1:
      player->taskStep = 2;
      return;
    case 3:
      if (now < s.endTick) return;
      player->taskStep = 4;
      TRAP_chooseStandAnimation(player, 0);
      return;
    default:
      return;
  }
}

bool CONTACT_startJostleTackle(MatchPlayer* tackler, MatchPlayer* victim, const Sequence* tacklerSequence,
                               const Sequence* victimSequence, float) {
  if (!tacklerSequence || !victimSequence || !TEAM_noMateInContact(tackler)) return false;
  TACKLE_postStart(tackler, victim, 4);
  if (tacklerSequence->flags & CONTACTSEQ_WINS_BALL) {
    SetTouchSerials(tackler, victim);
    Play(victim, victimSequence);
    PLAYER_setTask(victim, kDownTask, 1, victimSequence->GetDuration(), 0);
    CONTACT_startTask(tackler, victim, tacklerSequence);
    Play(tackler, tacklerSequence);
    AlignPair(tackler, tacklerSequence, victim, victimSequence);
    BALL_setIntendedReceiver(tackler);
  } else if (tacklerSequence->flags & CONTACTSEQ_FOULS) {
    BALL_releasePossessionQuiet(victim);
    PLAYER_setTask(victim, kDownTask, 1, victimSequence->GetDuration(), 0);
    PLAYER_setTask(tackler, kDownTask, 1, tacklerSequence->GetDuration(), 0);
    Play(victim, victimSequence);
    Play(tackler, tacklerSequence);
    AlignPair(tackler, tacklerSequence, victim, victimSequence);
    // Both play their own falls: no injury rides on the report.
    ++FOULSOURCES_counts.contactFouls;
    CONTACT_postFoulReport(tackler, victim, nullptr, 0, 0, 0, 0, 1);
  }
  return true;
}
