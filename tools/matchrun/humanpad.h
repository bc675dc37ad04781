// A scripted person at a pad, for matchrun --pad and the human-play tests.
//
// The pad's hands (both sticks, the held buttons) become the device entry
// the input system samples (word 0's directions and buttons, word 1's
// analog flag, the four stick bytes), which the input system's own decoder
// turns into the controller's input block: layout 4 for an analog pad,
// layout 3 for a digital one. The 96-byte command payload carries both
// blocks as the input system writes them, the new block in the controller's
// inactive half.
//
// ScriptedHuman plays one controller from what a person sees on the screen
// (his player, the ball, the players around him, the action context the pad
// is in) and his own seeded generator (the classic 15-bit one: the match's
// generator is never drawn). With the ball at his feet he plays to win: he
// runs to meet a pass and decides once what he makes of it, takes it the
// way he means to go, carries it up the pitch round the defender in his
// way, passes to an open teammate when he is closed down, runs into the
// area and shoots from close in; without it he closes the man on the ball
// down and tackles him from the front. Now and then he does something else:
// he holds chords (the modifier with each button), moves both sticks,
// sprints, switches, calls for runs and one-twos, plays sniper passes and
// lobs, fakes shots, works the tactics chord and takes the restarts, free
// kicks and penalties his side gets.
//
// HumanTally counts what the presses did: each action a press bound (by the
// action), the balls the controlled players kicked after it, and the
// actions seen in the match's records (switches, flicks, tricks, fake shots,
// one-twos, tactics changes, goalkeeper lending, sprinting); and how his
// side played (the ball at his feet and in the opponents' area, the fouls
// it suffered there and elsewhere, shots and goals). It reads the match
// only; it changes nothing the hash covers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "match/players/controller.h"
#include "shell/inputsys_record.h"

// Input channels of the pad as the action lists read them.
enum PadChannel : int {
  PAD_THROUGH = 6,    // through pass (lends the goalkeeper while defending)
  PAD_SHOT = 7,       // shot, clearance, restart
  PAD_PASS = 8,       // pass, switch
  PAD_LOB = 9,        // lob, cross, tackle
  PAD_MODIFIER = 10,  // call for a run; held: powered and alternative actions
  PAD_SPRINT = 11,    // sprint
  PAD_SNIPER = 12,    // sniper mode; with 13 the tactics chord
  PAD_TRICK = 13,     // with the shot a fake shot, with the pass a one-two
};

// What a person's hands do on one tick. Sticks run -1..1 (right and up
// positive); channels: bit c holds channel c (6-15 and 17).
struct PadHands {
  bool analog = true;
  float moveX = 0.0f, moveY = 0.0f;
  float aimX = 0.0f, aimY = 0.0f;
  uint32_t channels = 0;
  void Hold(int channel) { channels |= 1u << channel; }
  bool Held(int channel) const { return (channels >> channel) & 1u; }
};

// Entry `entry` of the record as the input system samples the pad.
void HUMANPAD_encodeEntry(const PadHands& hands, ControllerRecord* record, int entry);
// The input block the input system decodes from those hands.
void HUMANPAD_decode(const PadHands& hands, ControllerInputBlock* block);
// Controller n's command payload (AICMD_INPUTBYTES) for the coming tick:
// its active block as it stands and the new one in the other half.
void HUMANPAD_payload(int controller, const PadHands& hands, uint8_t* payload);
// The stick (x right, y up) that points the controlled player along a pitch
// heading (turns, the match's heading from x and z), with the view angle a
// zero camera heading gives.
void HUMANPAD_stickFor(float heading, float* x, float* y);

class ScriptedHuman {
 public:
  ScriptedHuman(int controller, int32_t seed);
  int Controller() const { return controller_; }
  // The hands for the coming tick.
  PadHands Next();

 private:
  struct Plan {
    uint32_t channels = 0;
    int ticks = 0;         // held for
    int againAfter = -1;   // tapped again after this many ticks let go (the alternate cross)
    bool flick = false;    // the second stick deflected
    bool gesture = false;  // the first stick swept through a skill gesture
    int chord = 0;         // the tactics chord: stick pulses up (1) or down (-1)
    bool aim = false;      // the stick on aimHeading (a pass to a teammate)
    float aimHeading = 0.0f;
    int modifierTail = 0;  // the modifier still held this many ticks after the press ends
    bool whenPlayable = false;  // a first-time press held back until the ball may be played
  };
  int Rand();
  int Below(int n) { return Rand() % n; }
  void Choose(int context, MatchPlayer* p);
  void Tap(int channel, int ticks = 2);
  void Carry(MatchPlayer* p);
  float CarryHeading(const MatchPlayer* p, bool* sprint) const;

  int controller_;
  uint32_t state_;
  Plan plan_;
  int planTick_ = 0;
  int rest_ = 0;
  int wobbleLeft_ = 0;
  float wobble_ = 0.0f;
  bool standing_ = false;
  bool sprinting_ = false;
  int lastContext_ = -2;
  int contextTicks_ = 0;
  float flickHeading_ = 0.0f;
  float shotAim_ = 0.0f;   // a shot's stick off the goal's centre (turns)
  bool backed_ = false;    // last tick: the ball at his feet, a jostler at his back
  int shieldLeft_ = 0;     // ticks he still holds the stick centred to shield
  int receiverTurn_ = -1;  // the set-play receiver he picks next (-1: not drawn yet)
  float dodge_ = 0.0f;     // a step aside while he carries the ball (turns)
  int ownTicks_ = 0;       // ticks the ball has been at his player's feet
  int modifierLeft_ = 0;   // ticks the modifier stays held after a press (a placed strike)
  bool receptionDrawn_ = false;  // what he makes of the ball coming to him is decided
  const MatchPlayer* receptionPlayer_ = nullptr;
  bool pressedThisStop_ = false;  // his one press of this set play (the wall's jump, the strike aim)
  int32_t stopKickSerial_ = 0;    // the ball's kick serial when the context began
};

// Counts of everything the scripted humans did, over any number of matches.
enum HumanAction : int {
  HUMAN_SMART_PASS,
  HUMAN_POWER_PASS,
  HUMAN_THROUGH_PASS,
  HUMAN_LOB_THROUGH,
  HUMAN_LOB,
  HUMAN_POWER_LOB,
  HUMAN_CROSS,
  HUMAN_CROSS_ALTERNATE,
  HUMAN_SHOT,
  HUMAN_PLACED_SHOT,
  HUMAN_CLEARANCE,
  HUMAN_FIRST_TIME_SHOT,
  HUMAN_FIRST_TIME_LOB,
  HUMAN_ONE_TWO_PASS,
  HUMAN_CALL_FOR_RUN,
  HUMAN_SNIPER_MODE,
  HUMAN_SNIPER_PASS,
  HUMAN_SNIPER_LOB,
  HUMAN_TACKLE,
  HUMAN_SWITCH_BUTTON,
  HUMAN_SWITCH_STICK,
  HUMAN_SWITCH_LANDING,
  HUMAN_AUTO_SWITCH,
  HUMAN_HAND_OVER,
  HUMAN_RESTART,
  HUMAN_THROW_IN,
  HUMAN_FREE_KICK,
  HUMAN_PENALTY,
  HUMAN_CORNER,
  HUMAN_WALL,
  HUMAN_KEEPER_DISTRIBUTION,
  HUMAN_SETPLAY_RECEIVER,
  HUMAN_FAKE_SHOT,
  HUMAN_SKILL_MOVE,
  HUMAN_HEEL_FLICK,
  HUMAN_FLICK_TICKS,
  HUMAN_ONE_TWO_ARMED,
  HUMAN_ONE_TWO_RETURNED,
  HUMAN_TACTICS_CHANGE,
  HUMAN_KEEPER_LENT,
  HUMAN_SPRINT_TICKS,
  HUMAN_BALLS_KICKED,
  HUMAN_ACTIONS
};

struct HumanTally {
  long counts[HUMAN_ACTIONS] = {};
  long kicked[HUMAN_ACTIONS] = {};  // balls kicked after the press, by the action pressed
  // How his side played (the first human's side): ticks his controlled
  // player had the ball, ticks his side had it in the opponents' penalty
  // area, the fouls the referee took up against his side's players (those in
  // the opponents' area among them), his side's shot attempts and goals
  // and the opponents' goals. The penalties the humans took (the penalty
  // kick, counted as an action) in a shoot-out are also counted here.
  long ballTicks = 0, boxTicks = 0, foulsWon = 0, foulsWonInBox = 0;
  long shots = 0, goalsFor = 0, goalsAgainst = 0, shootoutKicks = 0;
};

// Starts counting for a match played by controllers 0 .. humans - 1 (the
// press observer is installed; call after AI_startMatch).
void HUMANPAD_beginMatch(HumanTally* tally, int humans);
// After every AI tick: the records the tally watches.
void HUMANPAD_afterTick();
// Removes the press observer.
void HUMANPAD_endMatch();
const char* HUMANPAD_actionName(int action);
// One line per action ("name count" and the balls it kicked); false when
// any action stayed at 0.
bool HUMANPAD_print(std::FILE* out, const HumanTally& tally);
