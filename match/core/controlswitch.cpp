/*
 * Scores teammates by distance and by how far they stand off the line between their own goal and
 * the ball, and moves a human controller to the best one. The tick's automatic path takes one
 * controlled player of the side that has the ball or is due to receive it, and sends him through
 * the search that manual calls also use, under stricter gates. A switch made by that search stamps
 * g_switch with the tick and the stick heading, which the cooldowns and the held-stick query read
 * later. CONTROLLER_startMatchSwitching has to run before the first tick of a match.
 */
#include "match/core/controlswitch.h"

#include <cmath>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/matchapi.h"
#include "match/players/controller.h"
#include "match/players/handover.h"
#include "match/players/pendingtouch.h"
#include "match/players/ballcontact.h"
#include "match/rules/setplaystate.h"
#include "platform/math.h"
#include "platform/settings.h"

namespace {

SwitchState g_switch;

// Weight of the angle term against distance, indexed by score type: type 0 cares most about being
// goal-side, type 1 least.
constexpr float kTypeWeight[4] = {0.15f, 0.02f, 0.06f, 0.04f};

const float* Pos(const MatchPlayer* p) { return p->body->GetPosition(); }
int32_t Now() { return AI_clock.matchTick; }

float Planar(const float* a, const float* b) {
  const float dx = a[0] - b[0], dz = a[2] - b[2];
  return MATH_sqrt(dx * dx + dz * dz);
}

float FoldedTurn(float d) {
  float j = std::fabs(CONTROLLER_wrapHeading(d));
  return j > 0.5f ? 1.0f - j : j;
}

bool InAttackedArea(const float* point, const MatchTeam* team) {
  // The sign flip makes the attacked end positive for both directions, so one set of bounds
  // serves; the upper bound leaves out points behind the goal line.
  const float z = team->attackDir ? -point[2] : point[2];
  return std::fabs(point[0]) < FIELD_pitch.penaltyAreaHalfWidth && z > FIELD_pitch.penaltyAreaLine &&
         z <= FIELD_pitch.halfLength;
}

}  // namespace

SwitchState& CONTROLLER_switchState() { return g_switch; }

void CONTROLLER_clearSwitchRequests() { g_switch.switchRequest[0] = g_switch.switchRequest[1] = 0; }

void CONTROLLER_refreshSwitching(int side) {
  if (side == 0 || side == 1) g_switch.switchRequest[side] = 0;
}

void CONTROLLER_startMatchSwitching() {
  g_switch = SwitchState{};
  // Without the key the scale is 0, which makes the allowed share of the score 0 too. Only a
  // candidate on task 31 can then still win an automatic switch.
  g_switch.autoSwitchScale = SettingsStore::Instance()->GetFloat("AUTO_SWITCH_SCALE", 0.0f);
}

float CONTROLLER_scoreSwitchCandidate(const MatchPlayer* candidate, const MatchPlayer*, const MatchPlayer*,
                                      int scoreType, float* angleTerm, float* distanceTerm) {
  MatchPlayer* owner = BALL_getOwner();
  const MatchPlayer* ref = owner ? owner : BALL_getIntendedReceiver();
  if (!ref || !candidate || !candidate->team) return SWITCH_TOO_FAR;
  // With an owner the angles are taken to the ball, while the distance below is still measured to
  // the owner himself.
  const float* refPoint = owner ? BALL_getState().position : Pos(ref);
  const float g = std::fabs(Pos(candidate)[0] - Pos(ref)[0]) + std::fabs(Pos(candidate)[2] - Pos(ref)[2]);
  if (g > 5000.0f) return SWITCH_TOO_FAR;
  const float k = 1.0f / (2.0f * (FIELD_pitch.halfWidth + FIELD_pitch.halfLength));
  float u = g * k;
  // For type 3 each unit beyond 720 counts double: a distance of 1000 scores as 720 + 2 * 280 =
  // 1280.
  if (scoreType == 3 && g > 720.0f) u = 720.0f * k + (u - 720.0f * k) * 2.0f;
  const float ownGoalZ = candidate->team->attackDir ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  // Both headings point at the reference: b from a spot on the centre line at 0.9 of the way to
  // the candidate's own goal, gh from the candidate. Equal headings mean he stands goal-side; half
  // a turn apart means he is on the far side.
  const float b = MATH_atan2rev(refPoint[0], refPoint[2] - 0.9f * ownGoalZ);
  const float gh = MATH_atan2rev(refPoint[0] - Pos(candidate)[0], refPoint[2] - Pos(candidate)[2]);
  const float j = FoldedTurn(gh - b);
  float o;
  // The three pieces meet at their joints. Up to 1/12 turn costs a flat 1/6, a slope of 2 brings
  // it to about 0.417 at 0.2083, and a slope of 8 takes it to about 2.75 at half a turn.
  if (j > 0.2083f)
    o = (j - 0.2083f) * 8.0f + 0.41667f;
  else if (j > 1.0f / 12.0f)
    o = 2.0f * j;
  else
    o = 1.0f / 6.0f;
  if (angleTerm) *angleTerm = o;
  if (distanceTerm) *distanceTerm = u;
  const int type = scoreType >= 0 && scoreType < 4 ? scoreType : 0;
  const float score = u + kTypeWeight[type] * o;
  return score < 0.0f ? 0.0f : score > 1.0f ? 1.0f : score;
}

// Returns true only after calling the hand-over and stamping the switch; each refusal returns
// before any switch state is written. The level is read for automatic switches alone.
bool CONTROLLER_findSwitchCandidate(MatchPlayer* controlled, bool automatic, float level) {
  if (!controlled || !controlled->team || !controlled->controller || controlled->task == 47) return false;
  MatchPlayer* receiver = BALL_getIntendedReceiver();
  if (!receiver) return false;
  HumanController* c = controlled->controller;
  const float* ball = BALL_getState().position;
  const float d = Planar(Pos(controlled), ball);
  if (automatic) {
    // Close to the ball the human keeps his player: within 128 anywhere, and within 192 when both
    // he and the ball are in the area the receiver's team attacks.
    if (d < 128.0f) return false;
    if (receiver->team && InAttackedArea(ball, receiver->team) &&
        InAttackedArea(Pos(controlled), receiver->team) && d < 192.0f)
      return false;
  }
  const int since = Now() - c->switchTick;
  int type = 3;
  // A manual switch 1 to 119 ticks after this controller's last one moves on to the next score
  // type, so repeated presses can reach different teammates. Cause 0 gives type 1, while 2 and -1
  // both give 0.
  if (!automatic) type = since >= 1 && since <= 119 ? (c->switchCause + 1) % 3 : 0;
  const int f = Now() - g_switch.lastSwitchTick;
  if (automatic && (since < 75 || f < 20)) return false;
  // The shared cooldown of 10 ticks does not hold back a controller whose own last switch is at
  // most 10 ticks old, so he can press again at once.
  if (!automatic && f < 10 && since > 10) return false;

  float ownAngle = 0.0f, ownDistance = 0.0f;
  const float ownScore =
      CONTROLLER_scoreSwitchCandidate(controlled, receiver, controlled, type, &ownAngle, &ownDistance);
  MatchTeam* team = controlled->team;
  MatchPlayer* best = nullptr;
  // The start value lies above SWITCH_TOO_FAR, so an out-of-range teammate can still be the best
  // of a poor lot. An automatic switch turns him down later, since the allowed share is at most
  // 0.9.
  float bestScore = 1000000.0f, bestAngle = 0.0f, bestDistance = 0.0f;
  // Slot 0 is left out of the search, and teammates with a controller are skipped so that no other
  // human loses his player.
  for (int i = 1; i < team->playerCount; ++i) {
    MatchPlayer* q = team->players[i];
    if (!q || q == controlled || q->controller) continue;
    float angle = 0.0f, distance = 0.0f;
    float score = CONTROLLER_scoreSwitchCandidate(q, receiver, controlled, type, &angle, &distance);
    // A teammate clearly farther off, hardly better in angle and well off the goal side is
    // multiplied by 100. That puts him behind each unpenalised teammate in range without ruling
    // him out. He escapes it when he is within 240 of the ball and over a third of a turn round
    // from the receiver.
    if (score < SWITCH_TOO_FAR && distance > 1.2f * ownDistance && ownAngle - angle < 1.0f / 12.0f &&
        angle > 0.5f) {
      const float facing = FoldedTurn(MATH_atan2rev(ball[0] - Pos(q)[0], ball[2] - Pos(q)[2]) -
                                      MATH_atan2rev(ball[0] - Pos(receiver)[0], ball[2] - Pos(receiver)[2]));
      if (!(facing > 1.0f / 3.0f && Planar(Pos(q), ball) < 240.0f)) score *= 100.0f;
    }
    if (score < bestScore) {
      best = q;
      bestScore = score;
      bestAngle = angle;
      bestDistance = distance;
    }
  }
  if (!best) return false;

  if (automatic) {
    if (controlled->task == 27 || controlled->task == 28 || controlled->task == 38) return false;
    MatchPlayer* toucher = nullptr;
    int32_t touchTick = 0;
    // With the next touch more than 20 ticks away and the candidate over 384 from the ball, the
    // automatic switch waits.
    if (CONTACT_getPendingTouch(&toucher, &touchTick, nullptr) && touchTick > Now() + 20 &&
        Planar(Pos(best), ball) > 384.0f)
      return false;
    float t = static_cast<float>(f < 0     ? 0
                                 : f > 250 ? 250
                                           : f) +
              (controlled->autoSwitchMark ? 150.0f : 50.0f);
    // The share a grows with the time since the last switch. At level 0.5 and 100 ticks, unmarked,
    // it is 150 * 0.5 / 300 = 0.25; a marked player at 250 ticks or more gets 0.67.
    float a = t * level / 300.0f;
    if (f > 100 || best->task == 31) {
      // A candidate better in both terms, and in one of them by the factor b, is judged by the
      // looser b instead: 0.25 becomes 0.375.
      const float b = std::fmin(1.5f * a, 0.9f);
      if ((bestAngle < ownAngle && bestDistance < b * ownDistance) ||
          (bestAngle < b * ownAngle && bestDistance < ownDistance))
        a = b;
    }
    if (a > 0.9f) a = 0.9f;
    if (best->task == 31 && ((Pos(best)[2] - ball[2] < 0.0f) == (Pos(controlled)[2] - ball[2] < 0.0f)))
      a = 0.9f;
    // The hysteresis: with an own score of 0.4 and a share of 0.25, the candidate must score 0.1
    // or less.
    if (ownScore * a < bestScore) return false;
    if ((2.0f - a) * 10.0f > static_cast<float>(f)) return false;
  } else if (controlled->autoSwitchMark && Now() - controlled->controllerTick < 20 && ownScore < bestScore) {
    return false;
  }

  // The receiver a throw-in request chose keeps his control: the switch
  // would go to himself, so none is made and no switch is stamped.
  if (THROWIN_getRequestedReceiver() == controlled) return false;
  float heading = 0.0f;
  CONTROLLER_getStickHeading(c, &heading);
  // Kept so that CONTROLLER_isSwitchStickHeld can tell whether the stick still points where it did
  // at the switch.
  g_switch.stickHeadingAtSwitch = heading;
  CONTROLLER_switchPlayer(controlled, best, 1, automatic ? 1 : 0, automatic ? -1 : type);
  g_switch.lastSwitchTick = Now();
  return true;
}

void CONTROLLER_autoSwitchTick() {
  if (AI_state.gameState != GAMESTATE_INPLAY || (AI_state.flags & MATCHF_SETPLAY_ACTIVE)) return;
  MatchPlayer* holder = BALL_getOwner() ? BALL_getOwner() : BALL_getIntendedReceiver();
  if (!holder || !holder->team) return;
  const int side = holder->team->side;
  MatchTeam& team = AI_teams[side];
  MatchPlayer* player = nullptr;
  // Only the first controlled player in line-up order is considered in a tick.
  for (int i = 0; i < team.playerCount && !player; ++i)
    if (team.players[i] && team.players[i]->controller) player = team.players[i];
  if (!player || PLAYER_isInputChannel10HeldNoChord(player)) return;
  int level = SettingsStore::Instance()->GetInt(
      side == 0 ? "OPTIONS/HOME_AUTO_SWITCH_LEVEL" : "OPTIONS/AWAY_AUTO_SWITCH_LEVEL", 0);
  // Integer division shares the level among the side's humans: 50 with three of them gives 16.
  if (team.humanControllers > 1) level /= team.humanControllers;
  if (level > 0)
    CONTROLLER_findSwitchCandidate(player, true,
                                   static_cast<float>(level) * 0.01f * g_switch.autoSwitchScale);
}

bool CONTROLLER_isSwitchStickHeld(MatchPlayer* player) {
  const int since = Now() - g_switch.lastSwitchTick;
  if (since > 25 || since < 0) return false;
  float heading;
  if (player && player->controller && CONTROLLER_getStickHeading(player->controller, &heading)) {
    if (FoldedTurn(heading - g_switch.stickHeadingAtSwitch) < 0.0611f) return true;
    // This query changes state. Once the stick leaves the stored heading by about 22 degrees the
    // stamp is cleared, so the hold does not resume if it swings back, and the search's shared
    // cooldown ends as well.
    g_switch.lastSwitchTick = 0;
  }
  const int after = Now() - g_switch.lastSwitchTick;
  // With no stick heading to compare, the switch counts as held for ticks 1 to 9 after it.
  return player && player->controller && after >= 1 && after <= 9;
}

int CONTROLLER_compareCandidateScores(const SwitchCandidatePair* a, const SwitchCandidatePair* b) {
  if (a->score < b->score) return -1;
  if (a->score == b->score) return 0;
  return 1;
}

void CONTROLLER_clearSwitchScratch(float* a, float* b, int* count) {
  // Both arrays must have room for three floats.
  for (int i = 0; i < 3; ++i) a[i] = b[i] = 0.0f;
  *count = 0;
}

int CONTROLLER_switchToPlayer(MatchPlayer* player, MatchPlayer* leaveOut) {
  if (!player || player->controller || !player->team || player->team->humanControllers < 1) return 0;
  MatchTeam* team = player->team;
  MatchPlayer* farthest = nullptr;
  float far = -1.0f;
  for (int i = 0; i < team->playerCount; ++i) {
    MatchPlayer* q = team->players[i];
    if (!q || !q->controller || q == leaveOut || q == player) continue;
    const float dx = std::fabs(Pos(q)[0] - Pos(player)[0]), dz = std::fabs(Pos(q)[2] - Pos(player)[2]);
    // An estimate without a square root: offsets of 300 and 400 give 700 - 150 = 550, where the
    // true distance is 500. Equal estimates keep the earlier player.
    const float approx = dx + dz - std::fmin(dx, dz) * 0.5f;
    if (approx > far) {
      farthest = q;
      far = approx;
    }
  }
  if (!farthest) return 0;
  CONTROLLER_switchPlayer(farthest, player, 1, 0, -1);
  // Read back from the player, so a hand-over that left him without a controller reports 0.
  return player->controller ? 1 : 0;
}

int CONTROLLER_autoSwitchToReceiver(MatchPlayer* player) {
  if (!player || player->controller) return 0;
  MatchPlayer* kicker = BALL_state.lastKicker;
  MatchPlayer* leaveOut = nullptr;
  // With two or more humans the kicker keeps his own and another one moves to the receiver. A lone
  // human must follow the ball, so he is not left out.
  if (kicker && kicker->team == player->team && player->team && player->team->humanControllers >= 2)
    leaveOut = kicker;
  return CONTROLLER_switchToPlayer(player, leaveOut);
}
