/*
 * Turns the ball's predicted path and the save catalogue into one planned save in the goalkeeper's
 * record. GOALIE_planSave runs PlanPass up to four times, changing the demands after a failure. A
 * pass estimates where the ball crosses him, settles on catch or parry, derives a window of ticks,
 * marks the fitting entries and keeps the lowest score in the window. Marks and contact points go
 * into the shared catalogue for one goalkeeper's position and heading, so GOALIE_markUsableSaves
 * must run before the searches that read them.
 */
#include "match/players/saveplan.h"

#include <cmath>
#include <initializer_list>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/shotthreat.h"
#include "match/core/simrand.h"
#include "match/core/tickprofile.h"
#include "match/players/ballcontact.h"
#include "match/players/contactgeom.h"
#include "match/players/goaliegeom.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receivequery.h"
#include "match/players/savecat.h"

namespace {

constexpr int kHorizon = 80;
constexpr float kPostX = 201.408f;
constexpr float kNoScore = 1e9f;
// Stays below kNoScore, so the first pick a pass finds can replace the empty best.
constexpr float kSlotScoreLimit = 1e6f;
constexpr float kMaxContactMiss = 256.0f;
constexpr int kWallTask = 44;

// Largest errors an entry may have: distance in percent of the ball's travel to the predicted
// point, angle in turns (1/36 is 10 degrees), height in world units.
struct Tolerance {
  float distance, angle, height;
};

bool PenaltyState() { return AI_state.gameState == GAMESTATE_PENALTY || AI_state.gameState == GAMESTATE_SHOOTOUT; }

void Predict(int ahead, float* out) { BALL_predictPosition(ahead, true, out); }

// Ticks ahead of an event of the prediction, when its entry is in the ring.
bool EventAhead(int slot, int* ahead, float* at = nullptr) {
  // Receives the position when the caller passes no buffer; on failure *ahead keeps its old value.
  float p[3];
  int offset = 0;
  if (!BALL_getPredictedAtTick(BALL_state.prediction.eventTicks[slot], at ? at : p, &offset, nullptr)) return false;
  *ahead = offset;
  return true;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

int WallCount(const MatchPlayer* keeper) {
  const MatchTeam* team = keeper->team;
  int n = 0;
  for (int i = 0; team && i < team->playerCount && i < TEAM_PLAYERS; ++i)
    if (team->players[i] && team->players[i]->task == kWallTask) ++n;
  return n;
}

// The landing rule: a catch never carries him over (or, at a penalty, near)
// his goal line, a parry never lands him in his own net.
bool LandsBadly(const SaveEntry& e, const float* landing) {
  const float hl = FIELD_pitch.halfLength;
  const float z = std::fabs(landing[2]);
  // At a penalty only catches can be refused, from 16 units short of the line; in open play the
  // margin for a catch is 48.
  if (PenaltyState()) return e.kind == GOALIE_CATCH && z > hl - 16.0f;
  if (e.kind == GOALIE_CATCH) return z > hl - 48.0f;
  return z > hl && std::fabs(landing[0]) < kPostX;
}

Tolerance TolerancesFor(int slot, int passMode, int highBall, bool desperate, float ballHeight) {
  if (desperate) return {1000.0f, 1.0f, 160.0f};
  if (passMode == 1) {
    Tolerance t = slot < 16 ? Tolerance{12.0f, 1.0f / 36.0f, 16.0f} : Tolerance{24.0f, 2.0f / 36.0f, 32.0f};
    // Slot 20 gets 51.2 here, but GOALIE_pickSaveAtSlot still caps the height error at 32 outside
    // penalties.
    if (highBall) t.height *= 1.6f;
    return t;
  }
  return {12.0f, 1.0f / 36.0f, ballHeight <= 8.0f ? 9.0f : (slot < 11 ? 16.0f : 32.0f)};
}

// One planning pass; false when it chose nothing (the retry rules decide).
struct PassResult {
  bool planned;
  int32_t horizon;
  int32_t crossing;
  int32_t catchMode;
};

PassResult PlanPass(MatchPlayer* keeper, float* outPoint, int32_t* outTick, int32_t passMode, int32_t forcedMode,
                    int32_t highBall, int32_t fallback, int32_t alertMode, int32_t noWaiting) {
  const int32_t now = AI_getCurrentTick();
  float v = 0.0f;
  int32_t c = -1;
  // Without a crossing estimate the catch or parry choice is judged at 20 ticks and nine tenths of
  // the present ground speed.
  int32_t catchTick = 20;
  if (GOALIE_estimateBallCrossing(keeper, &v, &c)) {
    catchTick = c;
  } else {
    c = -1;
    v = 0.9f * BALL_state.horizontalSpeed;
  }
  int32_t k;
  // A forced or beaten pass skips the choice and with it the random draw, so retries do not draw
  // again.
  if (forcedMode || passMode) {
    k = forcedMode;
  } else {
    k = GOALIE_chooseCatchOrParry(keeper, v, catchTick);
    // Three or more wall players override the choice: a pending request forces one catch and is
    // used up, otherwise a ball faster than 15 is parried.
    if (WallCount(keeper) >= 3) {
      GoalkeeperState& r = GOALIE_record(keeper);
      if (r.wallRequestsCatch) {
        r.wallRequestsCatch = 0;
        k = GOALIE_CHOOSE_CATCH;
      } else if (v > 15.0f) {
        k = GOALIE_CHOOSE_PARRY;
      }
    }
  }
  // H ends the search where the ball stops being playable. Out of play at 60 with the frame hit at
  // 40 gives 43, three ticks being left for the rebound.
  int32_t H = kHorizon;
  int d = 0;
  if (EventAhead(BALLEV_OUT_OF_PLAY, &d) && d > 0 && d < kHorizon) {
    H = d;
  } else if (EventAhead(BALLEV_GOAL, &d) && d < kHorizon) {
    H = d;
  }
  if (EventAhead(BALLEV_FRAME, &d) && d < H) H = d + 3;

  int32_t F, E;
  if (c == -1) {
    F = 7;
    E = H;
  } else {
    // E is exclusive: a crossing at 30 searches ticks 27 to 31. A crossing at 5 gives F = 7 and E
    // = 7, an empty window, so the pass fails unless the fallback widens it.
    F = c - 3 > 7 ? c - 3 : 7;
    E = c + 2 < H ? c + 2 : H;
  }
  if (fallback) {
    // The fallback stretches the window to reach a slot with at least 10 entries, then to tick 15
    // at least.
    const int s = GOALIE_findNearestSlot(false, F, 10);
    if (s >= E) {
      E = s + 1;
    } else if (s < F) {
      F = s;
    }
    if (E <= 15) E = 16;
  }
  if (E > kHorizon) E = kHorizon;

  if (passMode == 1) {
    // Mode 0 with the parry choice marks parries alone, so a beaten goalkeeper plays a parry
    // animation; contactKind below is what records it as no chance. Marking starts five slots
    // early because GOALIE_findSaveForTick looks back that far.
    GOALIE_markUsableSaves(keeper, F - 5, E, 0, GOALIE_CHOOSE_PARRY);
  } else {
    GOALIE_markUsableSaves(keeper, F - 5, E, passMode, k);
  }

  SavePick best{};
  best.score = kNoScore;
  int32_t T = -1;
  float D[3] = {0, 0, 0};
  for (int32_t t = F; t < E; ++t) {
    float at[3];
    Predict(t, at);
    SavePick pick{};
    if (!GOALIE_findSaveForTick(t, &pick, passMode, highBall, fallback != 0, noWaiting != 0)) continue;
    // Scores are relative to the ball's travel, so a long shot can score well with a wide miss;
    // the planar limit catches that.
    if (pick.score < best.score && MATH_distanceXZ(pick.contact, at) <= kMaxContactMiss) {
      best = pick;
      T = t;
      D[0] = at[0];
      D[1] = at[1];
      D[2] = at[2];
      // Each improvement overwrites the start tick, so the last write belongs to the winner. A
      // slot 27 save for tick 30 starts 3 ticks from now.
      GOALIE_setSaveStartTick(keeper, now + pick.wait);
    }
  }
  // Nothing has gone into the plan yet; the crossing and the choice go back so that
  // GOALIE_planSave can pick the next attempt.
  if (T < 0) return {false, H, c, k};

  const SaveEntry& e = *best.entry;
  const float* K = keeper->body->GetPosition();
  float C[3] = {best.contact[0], best.contact[1], best.contact[2]};
  const float dkx = D[0] - K[0], dkz = D[2] - K[2], dcx = D[0] - C[0], dcz = D[2] - C[2];
  const float kcx = K[0] - C[0], kcz = K[2] - C[2];
  // Slides only when the ball lies beyond the contact as seen from him. On one axis, with him at 0
  // and the contact at 10, a ball at 14 allows a slide; a ball at 8 would pull him back and a ball
  // at -5 is behind him.
  const bool skip = e.kind == GOALIE_NO_CHANCE || dkx * dcx + dkz * dcz < 0.0f || kcx * -dkx + kcz * -dkz < 0.0f;
  // The slide spreads the remaining miss over the save up to its ball event.
  const Animation::Bank::Sequence* seq = Animation::SequenceBank::FindByName(e.saveName);
  const Animation::SequenceEvent* ev = nullptr;
  int32_t eTime = T;
  // The first event type found, in this order, sets the slide's length; with none of them it lasts
  // until the contact tick.
  if (SEQUENCE_findEventType25(seq, &ev) || SEQUENCE_findEventType0(seq, &ev) || SEQUENCE_findEventType51(seq, &ev))
    eTime = ev->time;
  const float n = static_cast<float>(eTime + 1);
  // The limits are per tick. With the event at time 9, n is 10: a miss of 30 is closed at 3 a
  // tick, while a miss of 60 is held to 5 a tick and stays 10 short.
  const float dx = skip ? 0.0f : Clamp((D[0] - C[0]) / n, -5.0f, 5.0f);
  const float dz = skip ? 0.0f : Clamp((D[2] - C[2]) / n, -3.0f, 3.0f);
  const float moved[3] = {C[0] + n * dx, e.contactHeight, C[2] + n * dz};
  GOALIE_clearSlide(keeper);
  const float* contact = C;
  if (alertMode == 1) {
    // In this mode the contact is not moved, but the start may slip five ticks. An exact depth
    // match gives w = 32 and never slips; 20 units off in depth with no other error gives 12 and
    // does.
    const float w = std::fmax(0.0f, 32.0f - std::fabs(D[2] - C[2]));
    const float dy = D[1] - C[1], ddx = D[0] - C[0];
    if (std::sqrt(w * w + dy * dy + ddx * ddx) < 32.0f) GOALIE_setSaveStartTick(keeper, now + best.wait + 5);
  } else {
    GOALIE_setSlide(keeper, moved, C, eTime);
    contact = moved;
  }
  outPoint[0] = contact[0];
  outPoint[1] = contact[1];
  outPoint[2] = contact[2];
  *outTick = e.kind == GOALIE_PARRY ? T - 1 : T;

  GoalkeeperState& r = GOALIE_record(keeper);
  r.savePlanned = 1;
  r.actionAnimName = e.saveName;
  r.leadInAnimName = e.leadInName;
  // Follows the pass, not the entry: any nonzero mode is recorded as no chance even though the
  // entry is a catch or parry.
  r.contactKind = passMode ? GOALIE_NO_CHANCE : e.kind;
  // Absolute tick, unlike *outTick, which counts from now and is one earlier for a parry.
  r.actionTick = now + T;
  r.waitCount = 0;
  r.contactPoint[0] = contact[0];
  r.contactPoint[1] = contact[1];
  r.contactPoint[2] = contact[2];
  r.contactOutcome = e.outcome;
  r.saveSideMask = e.sideMask;
  r.planPosition[0] = K[0];
  r.planPosition[1] = K[1];
  r.planPosition[2] = K[2];
  r.getUpPoseName = e.endPose;
  r.getUpTimer = e.getUpTimer;
  // Each part is truncated before the sum: 100.9 and 50.9 give 150.
  GOALIE_saveReach = static_cast<int32_t>(e.contactDistance) + static_cast<int32_t>(e.contactHeight);
  r.collectPlanned = 0;
  return {true, H, c, k};
}

}  // namespace

bool GOALIE_judgeShot(MatchPlayer* keeper, float a, float b) {
  int d = 0;
  // Either event is enough to go on; on this exit GOALIE_saveReach keeps its previous value.
  if (!EventAhead(BALLEV_OUT_OF_PLAY, &d) && !EventAhead(BALLEV_FRAME, &d)) return true;
  if (BALL_state.owner && keeper->team && BALL_state.owner->team == keeper->team) {
    GOALIE_saveReach = 20;
    return true;
  }
  // The shot's target across the goal line: where the ball meets the frame,
  // else where it leaves play.
  float point[3] = {0.0f, 0.0f, 0.0f};
  if (!EventAhead(BALLEV_FRAME, &d, point)) EventAhead(BALLEV_OUT_OF_PLAY, &d, point);
  int32_t value = 0;
  const bool save = CPU_evaluateShotThreat(keeper, point[0], &value, a, b);
  GOALIE_saveReach = value;
  return save;
}

bool GOALIE_estimateBallCrossing(const MatchPlayer* keeper, float* outSpeed, int32_t* outTick) {
  int h = kHorizon, d = 0;
  if (EventAhead(BALLEV_OUT_OF_PLAY, &d) && d != 0) h = d >= kHorizon ? kHorizon : d;
  float E[3];
  Predict(h, E);
  float frame[3];
  // A frame hit bends the path, so the straight line used below must end there.
  if (EventAhead(BALLEV_FRAME, &d, frame)) {
    E[0] = frame[0];
    E[1] = frame[1];
    E[2] = frame[2];
    h = d;
  }
  const float* ball = BALL_state.position;
  // The signed depth of the goal he defends; multiplying by it makes one test serve both ends.
  const float G = keeper->team && keeper->team->attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  if ((E[2] - ball[2]) * G < 0.0f || ball[2] * G < 0.0f) return false;
  float t = 0.0f, dist = 0.0f;
  // t is his place along the ball's straight path as a fraction, and outside 0 to 1 the ball never
  // draws level with him. The depth at t is then compared with the predicted path to find the
  // actual tick.
  MATH_projectOntoSegmentXZ(ball, E, keeper->body->GetPosition(), &t, &dist);
  if (t > 1.0f || t < 0.0f) return false;
  const float line = std::fabs(ball[2] + t * (E[2] - ball[2]));
  // Stands when no earlier tick passes his depth.
  int i = h;
  for (int j = 1; j < h; ++j) {
    float p[3];
    Predict(j, p);
    if (std::fabs(p[2]) > line) {
      i = j;
      break;
    }
  }
  // Near the start fewer than five ticks are averaged, and the speed is 0 when the crossing is at
  // tick 0.
  const int u = i - 5 > 0 ? i - 5 : 0;
  float pi[3], pu[3];
  Predict(i, pi);
  Predict(u, pu);
  *outSpeed = i > u ? MATH_distanceXZ(pi, pu) / static_cast<float>(i - u) : 0.0f;
  *outTick = i;
  return true;
}

int GOALIE_chooseCatchOrParry(const MatchPlayer* keeper, float speed, int32_t tick) {
  float P[3];
  Predict(tick, P);
  // The clear cases return without a draw; this test comes first, so under 10 ticks is a parry
  // even for a slow ball.
  if ((P[1] > 80.0f && tick < 45 && speed > 23.0f) || speed > 38.0f || tick < 10) return GOALIE_CHOOSE_PARRY;
  if (speed < 16.0f && tick > 40) return GOALIE_CHOOSE_CATCH;
  const float s = Clamp(speed, 10.0f, 36.0f);
  const float t = Clamp(static_cast<float>(tick), 15.0f, 50.0f);
  const float c = Clamp(MATH_distanceXZ(keeper->body->GetPosition(), P), 0.0f, 160.0f);
  const float r = static_cast<float>(SIMRAND_range(0, 100));
  const float e = PLAYER_getAttributeGrade(keeper, 32) == 3 ? 1.0f : 0.0f;
  // The weights add up to 100: 8 for the top grade, 20 for nearness, 39 for time and 33 for a slow
  // ball. Speed 22, tick 30 and distance 40 without the grade give 15 + 16.7 + 17.8, a catch
  // chance of about 49.
  const float chance = 100.0f * (0.08f * e + 0.2f * (160.0f - c) * 0.00625f + 0.39f * (t - 15.0f) * 0.028571429f +
                                 0.33f * (36.0f - s) * 0.03846154f);
  return chance > r ? GOALIE_CHOOSE_CATCH : GOALIE_CHOOSE_PARRY;
}

void GOALIE_markUsableSaves(const MatchPlayer* keeper, int32_t first, int32_t end, int32_t passMode,
                            int32_t catchMode) {
  const float H = GOALIE_getReferenceHeading(keeper);
  const float* P = keeper->body->GetPosition();
  const float v = keeper->body->speed;
  const int32_t m = GOALIE_getSaveSideMask(keeper);
  if (end > SAVECAT_SLOTS) end = SAVECAT_SLOTS;
  for (int s = first > 0 ? first : 0; s < end; ++s) {
    SaveEntry* entries = SAVECAT_entries(s);
    for (int i = 0; i < SAVECAT_slot(s).count; ++i) {
      SaveEntry& e = entries[i];
      // Cleared before the filters so that a mark from an earlier pass or another goalkeeper
      // cannot survive in this range.
      e.usable = 0;
      if (!e.playable) continue;
      // Mode 1 drops catches and mode 2 drops parries; 0 keeps both. A nonzero passMode ignores
      // the choice.
      if (passMode == 0 && ((catchMode == 1 && e.kind == GOALIE_CATCH) || (catchMode == 2 && e.kind == GOALIE_PARRY)))
        continue;
      if ((e.kind == GOALIE_NO_CHANCE) != (passMode == 1)) continue;
      // On the move, a save without a lead-in must share a side bit with him, and a mask of
      // exactly 1 needs his to be exactly 1: his 3 accepts a save of 2 but not of 1.
      if (v > 6.0f && !e.leadInName && ((m & e.sideMask) == 0 || (m != 1 && e.sideMask == 1))) continue;
      float landing[3];
      Animation::PointAtDistance(P, e.landingDistance, H + e.landingHeading, landing);
      if (LandsBadly(e, landing)) continue;
      e.usable = 1;
      Animation::PointAtDistance(P, e.contactDistance, H + e.contactHeading, e.contactPoint);
      e.contactPoint[1] = e.contactHeight;
    }
  }
}

// Never returns s itself, and tries the later slot first at equal distance. Since 0 also means
// none, GOALIE_findSaveForTick treats slot 0 as a failure.
int GOALIE_findNearestSlot(bool needUsable, int32_t s, int32_t minCount) {
  for (int step = 1;; ++step) {
    const int up = s + step, down = s - step;
    if (up >= SAVECAT_SLOTS && down < 0) return 0;
    for (const int slot : {up, down}) {
      if (slot < 0 || slot >= SAVECAT_SLOTS || SAVECAT_slot(slot).count < minCount) continue;
      if (!needUsable) return slot;
      const SaveEntry* e = SAVECAT_entries(slot);
      for (int i = 0; i < SAVECAT_slot(slot).count; ++i)
        if (e[i].usable) return slot;
    }
  }
}

bool GOALIE_pickSaveAtSlot(int32_t slot, int32_t tick, SavePick* pick, int32_t passMode, int32_t highBall,
                           bool desperate, bool noLeadIn) {
  if (slot < 0 || slot >= SAVECAT_SLOTS || SAVECAT_slot(slot).count == 0) return false;
  float B[3];
  Predict(tick, B);
  const float* ball = BALL_state.position;
  float d0 = MATH_distanceXZ(ball, B);
  // Keeps the percentage below from dividing by zero when the ball hardly moves.
  if (d0 < 1.0f) d0 = 1.0f;
  const float a0 = MATH_headingTo(ball, B);
  const Tolerance tol = TolerancesFor(slot, passMode, highBall, desperate, B[1]);
  const bool penalty = PenaltyState();
  bool found = false;
  SaveEntry* entries = SAVECAT_entries(slot);
  for (int i = 0; i < SAVECAT_slot(slot).count; ++i) {
    SaveEntry& e = entries[i];
    if (!e.usable || (noLeadIn && e.leadInName)) continue;
    const float eh = std::fabs(e.contactHeight - B[1]);
    // Errors are taken as seen from the ball's present position: a predicted point 400 away and a
    // contact 420 away differ by 5 percent.
    const float ed = std::fabs((MATH_distanceXZ(ball, e.contactPoint) - d0) / d0 * 100.0f);
    const float ea = std::fabs(Animation::WrapTurn(a0 - MATH_headingTo(ball, e.contactPoint)));
    if (eh > tol.height || ed > tol.distance || ea > tol.angle) continue;
    float score;
    bool accept;
    if (desperate) {
      // Distance is left out of the score here, so direction and height alone decide.
      score = 3600.0f * 1.5f * ea + 3.125f * 0.8f * eh;
      accept = true;
    } else if (passMode == 1) {
      score = 3600.0f * 1.5f * ea + 25.0f / 3.0f * 0.2f * ed + 3.125f * 0.8f * eh;
      accept = penalty || (ed <= 24.0f && ea <= 2.0f / 36.0f && eh <= 32.0f);
    } else {
      // Scaled so that 10 degrees, 12 percent or 32 units of height each cost 100 points. The
      // beaten pass above weights them 1.5, 0.2 and 0.8, which favours direction.
      score = 3600.0f * ea + 25.0f / 3.0f * ed + 3.125f * eh;
      accept = penalty || (ed <= 12.0f && ea <= 1.0f / 36.0f);
    }
    // The caller must set pick->score beforehand, because it is the bar to beat.
    if (!accept || !(score < pick->score)) continue;
    pick->entry = &e;
    pick->contact[0] = e.contactPoint[0];
    pick->contact[1] = e.contactPoint[1];
    pick->contact[2] = e.contactPoint[2];
    pick->angleError = ea;
    pick->distanceError = ed;
    pick->heightError = eh;
    pick->score = score;
    found = true;
  }
  return found;
}

bool GOALIE_findSaveForTick(int32_t tick, SavePick* pick, int32_t passMode, int32_t highBall, bool desperate,
                            bool noWaiting) {
  pick->score = kSlotScoreLimit;
  pick->entry = nullptr;
  bool found = false;
  // The score carries over from slot to slot, so a later slot replaces the pick only when strictly
  // better, and a tie keeps the longer wait.
  for (int32_t s = noWaiting ? tick : (tick - 5 > 0 ? tick - 5 : 0); s <= tick; ++s) {
    if (GOALIE_pickSaveAtSlot(s, tick, pick, passMode, highBall, false, false)) {
      pick->wait = tick - s;
      found = true;
    }
  }
  if (!found && desperate) {
    const int s = GOALIE_findNearestSlot(true, tick, 10);
    if (s != 0 && GOALIE_pickSaveAtSlot(s, tick, pick, passMode, highBall, true, false)) {
      // A slot later than the tick needs more time than there is, so it starts at once: for tick
      // 12, slot 9 waits 3 and slot 14 waits 0.
      pick->wait = tick - s > 0 ? tick - s : 0;
      found = true;
    }
  }
  if (found && pick->wait < 0) pick->wait = 0;
  return found;
}

bool GOALIE_planSave(MatchPlayer* keeper, float* outPoint, int32_t* outTick, int32_t* passMode, int32_t forcedMode,
                     int32_t highBall, int32_t kickKind, int32_t fallback, int32_t alertMode, int32_t noWaiting) {
  TickPartScope profile(TICKPART_SAVE_PLANNING);
  (void)kickKind;
  if (!keeper || !keeper->body) return false;
  // The passes: as asked; parries only; the no-chance pass; the no-chance
  // pass with the fallback window. Each is a fresh plan.
  for (int pass = 0; pass < 4; ++pass) {
    const PassResult r = PlanPass(keeper, outPoint, outTick, *passMode, forcedMode, highBall, fallback, alertMode,
                                  noWaiting);
    if (r.planned) return true;
    // A failed catch is retried as a parry before he counts as beaten; a pass that already chose
    // parry skips this step.
    if (forcedMode == 0 && *passMode == 0 && r.catchMode != GOALIE_CHOOSE_PARRY) {
      forcedMode = 1;
    } else if (*passMode == 0) {
      // With 50 or more ticks of play ahead he is not written off as beaten, and the call fails
      // instead.
      if (r.horizon >= 50) return false;
      *passMode = 1;
      forcedMode = 0;
    } else {
      if (fallback) return false;
      *passMode = 1;
      forcedMode = 1;
      fallback = 1;
      // A crossing of -1, no estimate, also lands here and forbids waiting.
      noWaiting = r.crossing < 10 ? 1 : 0;
    }
  }
  return false;
}

float GOALIE_reachInTime(const MatchPlayer* keeper, float t, float heading) {
  const PlayerBody* body = keeper->body;
  // Turning comes first and covers no ground; a quarter turn costs about 16.7 ticks.
  const float h = 66.66667f * std::fabs(Animation::WrapTurn(heading - body->GetHeading()));
  if (t < h) return 0.0f;
  const float v = body->speed;
  // Ticks needed to speed up to 4 a tick. From standing that is 10 ticks and 20 units, so 40 ticks
  // straight ahead reach 20 + 30 * 4 = 140.
  const float l = (4.0f - v) * 2.5f;
  if (t < h + l) {
    const float r = t - h;
    return r * (v + r * ((4.0f - v) / l) * 0.5f);
  }
  return l * (v + (4.0f - v) * 0.5f) + (t - h - l) * 4.0f;
}

float GOALIE_timeToReach(const MatchPlayer* keeper, const float* point, float maxSpeed) {
  const PlayerBody* body = keeper->body;
  return PLAYER_timeToTurnAndRun(MATH_distanceXZ(body->GetPosition(), point),
                                 MATH_headingTo(body->GetPosition(), point), body->GetHeading(), body->speed,
                                 maxSpeed <= 0.0f ? body->topSpeed : maxSpeed);
}

bool GOALIE_isOutOfReach(const MatchPlayer* keeper, const float* point, int32_t t) {
  // The first 8 ticks count as no movement; at 20 ticks the limit is 175 + 90 = 265.
  return t - 8 < 0 ||
         MATH_distanceXZ(keeper->body->GetPosition(), point) - 175.0f > 7.5f * static_cast<float>(t - 8);
}

void GOALIE_releaseTouchReceiver() {
  MatchPlayer* player = GOALIE_getPendingTouchPlayer();
  if (player && !CONTACT_isReceptionCommitted(player)) PLAYER_setTask(player, 3, 0, 0, 0);
}

void GOALIE_logGoal(int, int) {}
void GOALIE_logStoppage(int) {}
void GOALIE_logPossession(MatchPlayer*) {}
