// Ball-contact animations: short authored moves in which a player plays the
// ball off or away from an opponent (a poke, a block, a nick from a
// dribbler). At AI start-up the bank's contact sequences (kind 1, group 16,
// usable, ball-winning or fouling, looping back on themselves) are filed in
// three tables, one per contact kind, by where the paired victim sequence
// ends relative to the player's: ten direction bins by three distance
// classes, the last sequence filed for a cell winning.
//
// Task 32 plays one: the player waits for the contact frame, then plays the
// ball to its target (by the contact event, a spin kick, a plain kick), or
// gathers it into his hands (a catch: task 20), and at the end chooses a
// stand animation. The jostle tackle pairs a tackler's and a victim's
// sequence: a ball-winning one gives the tackler the ball through task 32
// and puts the victim down; a fouling one puts both down and reports the
// foul.
//
// Direction bins of a wrapped turn a: |a| below 0.06388889 bin 0, 0.18888889
// bin 1, 0.3138889 bin 2, 0.4388889 bin 3, else 4; a negative a takes 9
// minus that (bins 5-9 mirror 4-0). Distance classes: 2 from 214, 1 from 62,
// else 0. Nothing is offered beyond 246.
//
// Task 35 keeps its row in the task table, but no code switches a player
// into it. Nothing allocates; main thread only, inside the AI tick.
#pragma once

#include <cstdint>

#include "anim/matchbank.h"

struct MatchPlayer;

constexpr int CONTACT_KINDS = 3;  // sequence flags 8, 4, 2
constexpr int CONTACT_BINS = 10;
constexpr int CONTACT_CLASSES = 3;
constexpr int CONTACT_CELLS = CONTACT_BINS * CONTACT_CLASSES;
constexpr int CONTACT_TASK = 32;
constexpr float CONTACT_MAX_DISTANCE = 246.0f;

// Sequence flags the contact code reads.
constexpr uint32_t CONTACTSEQ_USABLE = 0x1;
constexpr uint32_t CONTACTSEQ_KIND2 = 0x2;
constexpr uint32_t CONTACTSEQ_KIND1 = 0x4;
constexpr uint32_t CONTACTSEQ_KIND0 = 0x8;
constexpr uint32_t CONTACTSEQ_WINS_BALL = 0x20;
constexpr uint32_t CONTACTSEQ_FOULS = 0x40;

// Event types besides the bank's named ones.
constexpr uint16_t CONTACTEVENT_SPIN_KICK = 51;

// Clears the tables and files every qualifying sequence of the bank.
void CONTACT_initTasks();
// Files one sequence in every table whose kind flag it carries; returns
// its bin.
int CONTACT_classifySequence(const Animation::Bank::Sequence* sequence);
void CONTACT_classify(float angle, float distance, int* bin, int* distanceClass);
// The table's entry of a kind and cell (null when none or out of range).
const Animation::Bank::Sequence* CONTACT_getTableEntry(int kind, int cell);

// The contact animation for the player against the target (a player on or
// near the ball) of a kind 0-2, and its first alternative (the victim's
// sequence); both null when none fits.
void CONTACT_chooseSequence(const MatchPlayer* player, const MatchPlayer* target, const Animation::Bank::Sequence** sequence,
                            const Animation::Bank::Sequence** alternative, int kind);
// Within an eighth of a turn of facing the target.
bool CONTACT_isFacing(const MatchPlayer* player, const MatchPlayer* target);
// The sequence's first pair-synchronisation event (type 14).
bool SEQUENCE_findSyncEvent(const Animation::Bank::Sequence* sequence, const Animation::SequenceEvent** event);
// No contact task starts through this entry: false (the tackle entry then
// slides).
bool CONTACT_tryStart(MatchPlayer* player, MatchPlayer* target, int kind);
// Task 32 for the player against the victim with the sequence, its first
// step run at once.
void CONTACT_startTask(MatchPlayer* player, MatchPlayer* victim, const Animation::Bank::Sequence* sequence);
// The update of task 32.
void CONTACT_update(MatchPlayer* player);
// The paired tackle the jostle starts; false when a sequence is missing or
// a teammate of the tackler is in task 32 or 37 already.
bool CONTACT_startJostleTackle(MatchPlayer* tackler, MatchPlayer* victim, const Animation::Bank::Sequence* tacklerSequence,
                               const Animation::Bank::Sequence* victimSequence, float heading);
