/*
 * Runs one of three tuning measurements on a single player, driven by the task step and by
 * settings keys read on each call. The sequence test is a loop between two functions:
 * MeasureSequence puts the body at the origin, starts a clip and stores the contact point in the
 * task scratch, then the end callback writes a result line, moves taskParam1 on and sets step 1 so
 * that the next call measures again. Step 2 means a clip is still playing and nothing is to be
 * done. The other two tests use the step only to do their setup once.
 */
#include "match/players/kicktest.h"

#include <cstdio>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "platform/print.h"
#include "platform/settings.h"

// The extern declarations in the header give these constants external linkage; without them a
// const at namespace scope would be private to this unit. The names stand in the order in which
// PLAYER_runKickTestTask checks them.
const char* const KICKTEST_KEYS[] = {"ANIM_TEST", "MOVE_TEST", "BALL_TRAJECTORY_SCALING"};
const int KICKTEST_KEY_COUNT = sizeof KICKTEST_KEYS / sizeof KICKTEST_KEYS[0];

namespace {

// The contact point of the last measured sequence, kept in the task
// scratch so that a sequence without contact events repeats it.
struct KickTestScratch {
  float contact[3];
  int32_t value;
};
// Scratch lays this struct over the raw task bytes, so a field added here must still fit in them.
static_assert(sizeof(KickTestScratch) <= TASK_SCRATCH_BYTES);

KickTestScratch& Scratch(MatchPlayer* p) { return *reinterpret_cast<KickTestScratch*>(p->taskScratch); }

constexpr float kTrajectoryKick[3] = {0.0f, 15.0f, 30.0f};
constexpr int kTrajectoryTicks = 180;
constexpr float kHeightScan = 2097152.0f;
constexpr float kMoveTestTopSpeed = 6.0f;  // 393216 in 16.16

// One alert a run for a results file that cannot be opened.
bool g_alerted = false;

std::FILE* OpenResults(const char* mode) {
  std::FILE* f = std::fopen(KICKTEST_RESULTS, mode);
  if (!f && !g_alerted) {
    g_alerted = true;
    PRINT_alert("PLAYER_runKickTestTask - %s cannot be opened; the test goes on without it\n", KICKTEST_RESULTS);
  }
  return f;
}

// The timer restarts with each step, so it counts from the step's start and not from the task's.
void NextStep(MatchPlayer* p, int step) {
  p->taskStep = step;
  p->taskTimer = 0;
}

void TrajectoryTest(MatchPlayer* p) {
  // Step 1 is never left by this test, so the kick happens once for each time the task starts at
  // step 0.
  if (p->taskStep != 0) return;
  const float origin[3] = {0, 0, 0};
  BALL_place(origin, false);
  BALL_kickWithVelocity(p, kTrajectoryKick, 0.0f, 0.0f, 0, 0);
  BALL_simulateFlight(&BALL_state, &BALL_state.prediction, kTrajectoryTicks);
  if (BALL_beginHeightScan(kHeightScan)) {
    float at[3];
    int ahead;
    uint32_t flags;
    while (BALL_nextHeightCrossing(at, &ahead, &flags)) {
    }
  }
  NextStep(p, 1);
}

void MoveTest(MatchPlayer* p) {
  PlayerBody* body = p->body;
  if (p->taskStep == 0) {
    // A stand: it gives way to the movement once the body is sent somewhere.
    if (Animation::AnimationController* c = Animation::ClipNode(Animation::SequenceBank::FindByName("G_STAND"), 1.0f))
      body->SetController(c, body->GetHeading(), 8.0f);
    NextStep(p, 1);
  }
  if (MatchPlayer* owner = BALL_getOwner()) BALL_releasePossession(owner, false, true);
  // Written on each call, after the release above. A top speed of 7 asks for 6, one of 5 asks for
  // 5.
  body->requestedSpeed = body->topSpeed < kMoveTestTopSpeed ? body->topSpeed : kMoveTestTopSpeed;
}

void MeasureSequence(MatchPlayer* p) {
  const int index = static_cast<int>(p->taskParam1);
  const Animation::Bank::Sequence* seq = Animation::SequenceBank::Get(index);
  // The step stays at 1 here, so later calls come back to this line and do nothing: this is how
  // the walk ends.
  if (!seq) return;  // past the end of the bank
  PlayerBody* body = p->body;
  const float origin[3] = {0, 0, 0};
  body->SetPosition(origin);
  body->SetSpeed(0.0f);
  body->StopMovement();
  // The sequence plays through on the bank's node, its root motion carrying
  // the body; its end measures it. A set (no clip sequence) plays nothing.
  const Animation::AnimationController* c =
      Animation::PlayClip(body, seq, body->GetHeading(), 0.0f, 1.0f, 0.0f, false, PLAYER_onAnimTestSequenceEnd, p);
  BALL_takePossession(p, true);
  BALL_markHeldByOwner(p);
  KickTestScratch& s = Scratch(p);
  const Animation::SequenceEvent* e = nullptr;
  // Each round scans the events again for the n-th match and overwrites the contact point, so the
  // last match stands. It is taken now, while the body is still at the origin; the callback
  // compares it with where the body ends up.
  for (int n = 0; SEQUENCE_findBallContactEvent(seq, &e, 0.0f, n); ++n) {
    float direction, distance;
    Animation::Bank::Sequence::MotionBetween(seq, 0.0f, static_cast<float>(e->time), &direction, &distance);
    Animation::PointAtDistance(body->GetPosition(), distance,
                               Animation::WrapTurn(body->GetHeading() + direction), s.contact);
    Animation::PointAtDistance(body->GetPosition(), static_cast<float>(e->distance), e->angle, s.contact);
    s.value = e->height;
  }
  NextStep(p, 2);
  // Has to follow NextStep(p, 2): the callback sets step 1, and in the reverse order the task
  // would wait in step 2 for a clip that was not started.
  if (!c) PLAYER_onAnimTestSequenceEnd(p);  // nothing plays: measure the next one
}

void AnimTest(MatchPlayer* p) {
  if (p->taskStep == 0) {
    int first = -1;
    Animation::SequenceBank::FindByName(KICKTEST_FIRST, &first);
    // An unknown first name gives an index past the bank, so MeasureSequence stops at once instead
    // of starting from some other sequence.
    p->taskParam1 = first >= 0 ? first : Animation::SequenceBank::Count();
    std::memset(&Scratch(p), 0, sizeof(KickTestScratch));
    g_alerted = false;
    if (std::FILE* f = OpenResults("w")) std::fclose(f);
    NextStep(p, 1);
  }
  // Not an else: step 0 has just set step 1, so the first sequence starts in the same call.
  if (p->taskStep == 1) MeasureSequence(p);
}

}  // namespace

void PLAYER_runKickTestTask(MatchPlayer* p) {
  if (!p || !p->body) return;
  if (Settings_GetInt("ANIM_TEST") != 0) return AnimTest(p);
  if (Settings_GetInt("MOVE_TEST") != 0) return MoveTest(p);
  if (Settings_GetInt("BALL_TRAJECTORY_SCALING") != 0) return TrajectoryTest(p);
}

void PLAYER_onAnimTestSequenceEnd(void* context) {
  MatchPlayer* p = static_cast<MatchPlayer*>(context);
  if (!p || !p->body) return;
  const Animation::Bank::Sequence* seq = Animation::SequenceBank::Get(static_cast<int>(p->taskParam1));
  // Opened and closed for each line, so the lines already written are on file even if the test is
  // cut short.
  if (std::FILE* f = OpenResults("a")) {
    const KickTestScratch& s = Scratch(p);
    char line[128];
    // The game runs with LC_NUMERIC "C": a point, never a comma.
    std::snprintf(line, sizeof line, "%s, %f, %f\n", seq ? seq->name : "",
                  static_cast<double>(s.contact[0] - p->body->GetPosition()[0]),
                  static_cast<double>(s.contact[2] - p->body->GetPosition()[2]));
    std::fputs(line, f);
    std::fclose(f);
  }
  // The index moves on even when the file could not be opened, so a failed write does not hold up
  // the walk.
  NextStep(p, 1);
  p->taskParam1 += 1;
}

bool SEQUENCE_findBallContactEvent(const Animation::Bank::Sequence* seq, const Animation::SequenceEvent** out,
                                   float from, int n) {
  if (!seq) return false;
  for (int i = 0; i < seq->GetEventCount(); ++i) {
    const Animation::SequenceEvent& e = *seq->GetEvent(i);
    if (e.type != Animation::SEQEVENT_CONTACT || static_cast<float>(e.time) < from) continue;
    // n counts down over matching events only: with n = 1 the first match is passed over and the
    // second returned. Matches come in list order, not sorted by time.
    if (n-- == 0) {
      *out = &e;
      return true;
    }
  }
  return false;
}

const Animation::Bank::Sequence* SEQUENCE_getPlayableByIndex(int index) {
  // A negative index is turned away before it reaches the bank.
  const Animation::Bank::Sequence* seq = index >= 0 ? Animation::SequenceBank::Get(index) : nullptr;
  return seq && seq->GetNodeKind() == Animation::SEQNODE_PLAIN ? seq : nullptr;
}
