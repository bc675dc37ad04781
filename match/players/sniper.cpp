/*
 * Keeps one global record of up to three offered teammates and lets the passer's stick direct the
 * run of one of them. Opening fills the slots and selects the first; presses then move the
 * selection until a steer has been stored, after which a press closes the window. The tick turns
 * the stick into a run target and speed, which PASS_getSniperTarget hands to whoever moves the
 * runner. Closing clears the flag, the passer and the steer tick but leaves the slots and the
 * selection in place, so those can still be read afterwards.
 */
#include "match/players/sniper.h"
#include "match/players/sniperkick.h"

#include <cstring>
#include <initializer_list>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/hashstate.h"
#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/core/cpusupport.h"
#include "match/players/controller.h"
#include "match/players/passmath.h"
#include "match/players/playertask.h"
#include "match/players/shield.h"
#include "match/players/ballcontact.h"

SniperState PASS_sniper;

namespace {

constexpr float kNearest = 240.0f, kFarthest = 2400.0f;  // from the ball
constexpr float kRunSpeedBase = 3.0f;
constexpr float kFullStick = 0.8f;  // deflections above count as full
constexpr int kStartTime = 6, kEndTime = 5;
constexpr int kAnyLine = -1;

// The line of a formation position code: 0 goalkeeper, 1 defence,
// 2 midfield, 3 attack; -1 for a code outside 0 to 31.
int PositionLine(int code) {
  if (code == 0) return 0;
  if (code >= 1 && code <= 8) return 1;
  if (code >= 9 && code <= 25) return 2;
  if (code >= 26 && code <= 31) return 3;
  return -1;
}

int Now() { return AI_clock.matchTick; }

void PostWindowEvent(int id, const char* key, int missing, const MatchPlayer* passer) {
  SettingsStore* store = SettingsStore::Instance();
  const int32_t words[2] = {passer ? CONTROLLER_getNumber(passer->controller) : -1,
                            store->Exists(key) ? store->GetInt(key) : missing};
  EVENT_post(id, words, sizeof words);
}

// The last collecting pass walks the same list without a line test and meets the earlier picks
// again; this keeps a man from filling two slots.
bool Taken(const MatchPlayer* p, int count) {
  for (int i = 0; i < count; ++i)
    if (PASS_sniper.candidates[i] == p) return true;
  return false;
}

}  // namespace

void PASS_resetSniperState() {
  PASS_sniper = SniperState{};
  PASS_setPassTargetPlayer(nullptr);
}

bool PASS_isSniperMode() { return PASS_sniper.active != 0; }

// Fills slots from 0 without gaps, in up to three walks of the team list. The attack and midfield
// walks need the distance limits; the last one drops both tests and takes whoever is left, a
// goalkeeper included. With one forward and one midfielder in range, slots 0 and 1 hold them and
// slot 2 gets the highest-numbered remaining entry.
int PASS_collectSniperCandidates(const MatchPlayer* passer) {
  SniperState& s = PASS_sniper;
  for (MatchPlayer*& c : s.candidates) c = nullptr;
  if (!passer || !passer->team) return 0;
  const MatchTeam& team = *passer->team;
  const int count = team.playerCount < TEAM_PLAYERS ? team.playerCount : TEAM_PLAYERS;
  const MatchPlayer* receiver = BALL_state.intendedReceiver;
  int taken = 0;
  for (const int line : {3, 2, kAnyLine}) {
    for (int k = count - 1; k >= 0 && taken < SNIPER_SLOTS; --k) {
      MatchPlayer* p = team.players[k];
      if (!p || p == receiver || Taken(p, taken)) continue;
      if (line != kAnyLine) {
        const float d = PASS_planar(PASS_pos(p), BALL_state.position);
        if (PositionLine(p->positionIndex) != line || !(d > kNearest && d < kFarthest)) continue;
      }
      s.candidates[taken++] = p;
    }
  }
  return taken;
}

void PASS_startSniperMode(MatchPlayer* passer) {
  SniperState& s = PASS_sniper;
  if (PASS_collectSniperCandidates(passer) == 0) {
    PASS_updateSniperMode();
    return;
  }
  // The search has no upper bound; it ends because the collection above reported at least one
  // filled slot.
  s.currentSlot = 0;
  while (!s.candidates[s.currentSlot]) ++s.currentSlot;
  s.active = 1;
  s.passer = passer;
  s.lastSteerTick = -1;
  PostWindowEvent(EVENT_SNIPER_START, "SNIPER_MODE_START_TIME", kStartTime, passer);
}

void PASS_cycleSniperCandidate() {
  SniperState& s = PASS_sniper;
  if (s.lastSteerTick == -1) {
    // The third step comes back to the current slot, so a lone candidate stays selected and the
    // window remains open. From slot 2 the first slot tried is (2 + 1) % 3 = 0.
    for (int step = 1; step <= SNIPER_SLOTS; ++step) {
      const int slot = (s.currentSlot + step) % SNIPER_SLOTS;
      if (s.candidates[slot]) {
        s.currentSlot = slot;
        return;
      }
    }
  }
  PASS_updateSniperMode();
}

void PASS_updateSniperMode() {
  SniperState& s = PASS_sniper;
  // Read before the record is cleared, because the end event still needs his controller number.
  const MatchPlayer* passer = s.passer;
  s.active = 0;
  s.passer = nullptr;
  s.lastSteerTick = -1;
  PostWindowEvent(EVENT_SNIPER_END, "SNIPER_MODE_END_TIME", kEndTime, passer);
}

void PASS_tickSniperMode(MatchPlayer* passer) {
  SniperState& s = PASS_sniper;
  MatchPlayer* q = s.currentSlot >= 0 && s.currentSlot < SNIPER_SLOTS ? s.candidates[s.currentSlot] : nullptr;
  if (!q) {
    PASS_updateSniperMode();
    return;
  }
  // A candidate who has the ball or is under human control keeps his task and takes no steer; the
  // expiry below still runs.
  if (q != BALL_state.owner && !q->controller) {
    // The runner leaves whatever he does for free play, a shield first.
    if (q->task == TASK_SHIELD_SECOND)
      SHIELD_end(q);
    else if (q->task != TASK_POSITIONING && q->task != TASK_KEEPER_POSITIONING)  // a keeper's free play is 13
      PLAYER_setTask(q, TASK_POSITIONING, 0, 0, 0);
    float heading, magnitude;
    // The first steer is taken at once; after one at tick 100 the next is accepted at tick 108.
    if (passer && CONTROLLER_readStick(passer->controller, &heading, &magnitude) &&
        (s.lastSteerTick == -1 || Now() - s.lastSteerTick >= SNIPER_STEER_GAP)) {
      s.lastSteerTick = Now();
      Animation::PointAtDistance(PASS_pos(q), SNIPER_RUN_LENGTH, heading, s.runTarget);
      FIELD_clampToPitchWithMargin(&s.runTarget[0], &s.runTarget[2], SNIPER_PITCH_MARGIN);
      // With a top speed of 7, a deflection of 0.5 gives 3 + 4 * 0.5 = 5, and 0.9 counts as 1 and
      // gives 7.
      if (magnitude > kFullStick) magnitude = 1.0f;
      const float top = q->body ? q->body->topSpeed : kRunSpeedBase;
      s.runSpeed = kRunSpeedBase + (top - kRunSpeedBase) * magnitude;
    }
  }
  // Counts from the last steer, so a window that was never steered does not time out here.
  if (s.lastSteerTick != -1 && Now() - s.lastSteerTick >= SNIPER_EXPIRY) {
    PASS_updateSniperMode();
    return;
  }
  const int number = passer && passer->controller ? CONTROLLER_getNumber(passer->controller)
                                                  : (q->team ? q->team->side : 0);
  for (int i = 0; i < SNIPER_SLOTS; ++i) {
    MatchPlayer* c = s.candidates[i];
    if (!c) continue;
    const bool current = i == s.currentSlot;
    // Before the first steer all filled slots are marked; afterwards only the chosen runner is.
    if (current || s.lastSteerTick == -1)
      HUDEVENT_post(c, HUD_SNIPER_MARKER, 2, static_cast<float>(i), current ? 1.0f : 0.0f,
                    static_cast<float>(number), 0.0f);
  }
}

void PASS_hashSniperState(StateHasher& h) {
  const SniperState& s = PASS_sniper;
  // Players are hashed by their place in AI_players, since raw addresses can differ between runs
  // of the same match.
  auto index = [](const MatchPlayer* p) { return p ? static_cast<int32_t>(p - AI_players) : -1; };
  h.Word(s.active);
  for (const MatchPlayer* c : s.candidates) h.Int(index(c));
  h.Int(s.currentSlot);
  h.Int(index(s.passer));
  h.Int(s.lastSteerTick);
  for (float f : s.runTarget) h.Float(f);
  h.Float(s.runSpeed);
}

MatchPlayer* PASS_getSniperPasser() { return PASS_sniper.passer; }

bool PASS_isSniperTarget(const MatchPlayer* p) {
  if (!p) return false;
  for (const MatchPlayer* c : PASS_sniper.candidates)
    if (c == p) return true;
  return false;
}

// The outputs are written only on true, and either may be null.
bool PASS_getSniperTarget(const MatchPlayer* p, float* targetOut, float* speedOut) {
  const SniperState& s = PASS_sniper;
  if (!s.active || !p || s.lastSteerTick == -1 || s.currentSlot < 0 || s.currentSlot >= SNIPER_SLOTS ||
      s.candidates[s.currentSlot] != p)
    return false;
  if (targetOut) std::memcpy(targetOut, s.runTarget, sizeof s.runTarget);
  if (speedOut) *speedOut = s.runSpeed;
  return true;
}
