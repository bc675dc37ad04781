#include "match/core/standin_neighbours.h"

#include "match/core/aiframe.h"
#include "match/core/matchstate.h"
#include "match/core/standin_calls.h"
#include "shell/matchstep.h"

namespace {
AnimationStandin g_animation;
}

AnimationStandin& ANIMATION_standin() { return g_animation; }

namespace Animation {
void Init(const char*, void* animation, void*, void*, void* animationList) {
  STANDINCALLS_note("Animation::Init");
  g_animation.animation = animation;
  g_animation.animationList = animationList;
}
void Shutdown() { STANDINCALLS_note("Animation::Shutdown"); }
void SplitAdvance(MatchPlayer*, int32_t) { STANDINCALLS_note("Animation::SplitAdvance"); }
}  // namespace Animation

void CONTACT_bindAnimations() { STANDINCALLS_note("CONTACT_bindAnimations"); }
void TRAP_bindAnimations() { STANDINCALLS_note("TRAP_bindAnimations"); }
void JOSTLE_init() { STANDINCALLS_note("JOSTLE_init"); }
void JOSTLE_exit() { STANDINCALLS_note("JOSTLE_exit"); }
void ONETWO_registerEvents() { STANDINCALLS_note("ONETWO_registerEvents"); }
void ONETWO_tick() { STANDINCALLS_note("ONETWO_tick"); }
bool CONTACT_getPendingTouch(MatchPlayer**, int32_t*, float*) { return false; }
void TRAP_chooseStandAnimation(MatchPlayer*, int) { STANDINCALLS_note("TRAP_chooseStandAnimation"); }

int PLAYER_evaluateBallRace(const BallRaceEntry** entries) {
  STANDINCALLS_note("PLAYER_evaluateBallRace");
  *entries = nullptr;
  return 0;
}

float PLAYER_remainingAnimationTime(const MatchPlayer*) { return -1.0f; }

// ---- rules: a clock that plays two periods -----------------------------------

namespace {
constexpr int32_t kPositioningTicks = 25;
}

void RULES_reset() {
  STANDINCALLS_note("RULES_reset");
  AI_clock.periodFlags |= PERIODF_HALTED;
  AI_state.flags &= ~(MATCHF_RULES_RESTART | MATCHF_RULES_CLOCK | MATCHF_RULES_WIDE);
  AI_state.gameState = GAMESTATE_WHISTLE;
}

void RULES_registerEvents() { STANDINCALLS_note("RULES_registerEvents"); }

void RULES_tick() {
  STANDINCALLS_note("RULES_tick");
  if (AI_state.gameState == GAMESTATE_PERIODSTART) {
    // Half a second for the teams to take their places, then the kick-off.
    if (AI_clock.matchTick - AI_state.stateTick >= kPositioningTicks)
      AI_setGameState(GAMESTATE_INPLAY, AI_state.restartTeam);
    return;
  }
  if (AI_state.gameState != GAMESTATE_INPLAY) return;
  AI_clock.subSecondTicks += AI_clock.ticksThisStep;
  while (AI_clock.subSecondTicks >= 50) {
    AI_clock.subSecondTicks -= 50;
    ++AI_clock.periodSeconds;
    ++AI_clock.totalSeconds;
  }
  if (AI_clock.periodDurationSeconds <= 0 || AI_clock.periodSeconds < AI_clock.periodDurationSeconds) return;
  AI_setGameState(GAMESTATE_CLOCKSTOP, 0);
  AI_clock.periodFlags |= PERIODF_HALTED;
  if (AI_clock.currentPeriod >= 1) {
    AI_clock.periodFlags |= PERIODF_MATCH_OVER;
    BE_setExitCode(BE_EXIT_FINISHED);
  }
}

void RULES_startPeriod() { STANDINCALLS_note("RULES_startPeriod"); }
int RULES_getMode() { return 0; }
void RULES_checkAdvantage(MatchPlayer*) { STANDINCALLS_note("RULES_checkAdvantage"); }
void RULES_setupPracticeSetPiece(int) { STANDINCALLS_note("RULES_setupPracticeSetPiece"); }
void REFEREE_init() { STANDINCALLS_note("REFEREE_init"); }
void REFEREE_exit() { STANDINCALLS_note("REFEREE_exit"); }
void REFEREE_startMatch() { STANDINCALLS_note("REFEREE_startMatch"); }
void REFEREE_startHalf(int32_t) { STANDINCALLS_note("REFEREE_startHalf"); }
void REFEREE_setState(int32_t) { STANDINCALLS_note("REFEREE_setState"); }
void REFEREE_advanceBody(int32_t) { STANDINCALLS_note("REFEREE_advanceBody"); }
void LINESMAN_init() { STANDINCALLS_note("LINESMAN_init"); }
void LINESMAN_exit() { STANDINCALLS_note("LINESMAN_exit"); }
void LINESMAN_startMatch() { STANDINCALLS_note("LINESMAN_startMatch"); }
void LINESMAN_startHalf() { STANDINCALLS_note("LINESMAN_startHalf"); }
void LINESMAN_tick() { STANDINCALLS_note("LINESMAN_tick"); }
void LINESMAN_registerEvents() { STANDINCALLS_note("LINESMAN_registerEvents"); }
void LINESMAN_advanceBodies(int32_t) { STANDINCALLS_note("LINESMAN_advanceBodies"); }
void SETPLAY_initLibrary(void*, void*) { STANDINCALLS_note("SETPLAY_initLibrary"); }
void SETPLAY_exitLibrary() { STANDINCALLS_note("SETPLAY_exitLibrary"); }
void SETPLAY_initZones() { STANDINCALLS_note("SETPLAY_initZones"); }
bool SETPLAY_isCornerInProgress() { return false; }

void PBP_resetState() { STANDINCALLS_note("PBP_resetState"); }
void PBP_trackPossession() { STANDINCALLS_note("PBP_trackPossession"); }
void PBP_analyserTick() { STANDINCALLS_note("PBP_analyserTick"); }
void EXCITE_init() { STANDINCALLS_note("EXCITE_init"); }
