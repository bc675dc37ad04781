// Services of the neighbouring subsystems that the AI frame calls: the
// animation system, the other share of the player actions (contact, trap,
// jostle, one-two, the ball race), the rules with the referee, linesmen and
// set plays, and the commentary.
//
// Stand-in until the match-core seams land in their owners' folders. Each
// call counts itself in the stand-in log (match/core/standin_calls.h). The
// rules keep the clock as the frame needs it to play a match headless: a
// period start puts the ball in play after 25 ticks of positioning, every 50 ticks are a
// second of play, and at the period's end the rules halt the tick; the
// second period's end finishes the match (exit code 2).
#pragma once

#include <cstdint>

struct MatchPlayer;

// ---- animation system --------------------------------------------------------
namespace Animation {
void Init(const char* structureFile, void* animation, void* skeleton, void* skinSkeleton, void* animationList);
void Shutdown();
// Advances a body by the ticks of this step and runs its per-frame update.
void SplitAdvance(MatchPlayer* body, int32_t ticks);
}  // namespace Animation
// What the animation system was last started with, for tests.
struct AnimationStandin {
  void* animation = nullptr;
  void* animationList = nullptr;
};
AnimationStandin& ANIMATION_standin();

// ---- player actions (other share) ------------------------------------------
void CONTACT_bindAnimations();
void TRAP_bindAnimations();
void JOSTLE_init();
void JOSTLE_exit();
void ONETWO_registerEvents();
void ONETWO_tick();
bool CONTACT_getPendingTouch(MatchPlayer** player, int32_t* tick, float* position);
void TRAP_chooseStandAnimation(MatchPlayer* player, int flag);
struct BallRaceEntry {
  MatchPlayer* player;
  int32_t arrivalTicks;
  int32_t busy;
};
// Fills the ball race; the entries stay valid until the next evaluation.
int PLAYER_evaluateBallRace(const BallRaceEntry** entries);
// The remaining ticks of the body's current animation, or -1 when it is not
// animating.
float PLAYER_remainingAnimationTime(const MatchPlayer* player);

// ---- rules, referee, linesmen, set plays -----------------------------------
void RULES_reset();
void RULES_registerEvents();
void RULES_tick();
void RULES_startPeriod();
int RULES_getMode();  // 2: the rules start periods themselves
void RULES_checkAdvantage(MatchPlayer* player);
void RULES_setupPracticeSetPiece(int flag);
void REFEREE_init();
void REFEREE_exit();
void REFEREE_startMatch();
void REFEREE_startHalf(int32_t periodType);
void REFEREE_setState(int32_t state);
void REFEREE_advanceBody(int32_t ticks);
void LINESMAN_init();
void LINESMAN_exit();
void LINESMAN_startMatch();
void LINESMAN_startHalf();
void LINESMAN_tick();
void LINESMAN_registerEvents();
void LINESMAN_advanceBodies(int32_t ticks);
void SETPLAY_initLibrary(void* index, void* archive);
void SETPLAY_exitLibrary();
void SETPLAY_initZones();
bool SETPLAY_isCornerInProgress();

// ---- commentary and crowd ----------------------------------------------------
void PBP_resetState();
void PBP_trackPossession();
void PBP_analyserTick();
void EXCITE_init();
