// Contact animations: every animation with which a player meets the ball
// (traps, first touches, volleys, headers, the contest reactions) is known
// to the match through a ContactAnimation record measured once from the
// sequence bank at AI init. The record says at which ball heights the
// animation takes the ball, over which directions a group's members spread,
// how fast and which way it carries the body, at which running phase it
// starts and where its contact point meets the ball (the sequence's contact
// event, type 27: ticks to contact, angle from the play heading, distance
// and height).
//
// The reach test (CONTACT_testReach) answers whether the animation, started
// now or a tick later, would have its contact point on the ball at its
// contact tick. It makes one ball-prediction query and a few roots and
// arctangents, and allocates nothing.
//
// A name missing from the bank, or a group without members, leaves its
// record at the defaults with no contact event and prints one alert line;
// the reach test and the trap start refuse such a record.
//
// Headings are turns wrapped to [-0.5, 0.5), distances match units, speeds
// units a tick, times AI ticks. Main thread only.
#pragma once

#include <cstdint>

#include "anim/contactrecord.h"
#include "anim/seqfwd.h"

struct MatchPlayer;

constexpr int CONTACT_RECORDS = 61;
constexpr int CONTACT_REACTIONS = 24;  // the contest reactions, the last 24 records
constexpr int CONTACT_REACTION_FIRST = CONTACT_RECORDS - CONTACT_REACTIONS;
constexpr int TRAP_RECORDS = 89;

// The first-time contact table (records 0..36 in the order of the binding
// list) with the contest reactions behind it: ContestReactionTable[i] is
// CONTACT_animations[CONTACT_REACTION_FIRST + i], i = side + 4 outcome + 12
// block.
extern ContactAnimation CONTACT_animations[CONTACT_RECORDS];
extern ContactAnimation* const ContestReactionTable;
// The trap table in its fixed order (the groups of TRAP_bindAnimations).
extern ContactAnimation TrapAnimationTable[TRAP_RECORDS];

// Fills record from a sequence (null: the defaults) and an optional mirror.
void CONTACT_measureAnimation(const Animation::Bank::Sequence* sequence, ContactAnimation* record,
                              const Animation::Bank::Sequence* mirror);
// Looks name (and mirror, when given) up in the bank and measures them.
void CONTACT_bindAnimation(const char* name, ContactAnimation* record, const char* mirror);
// AI init steps: the 61 contact records, the 89 trap records (14 with a
// mirror).
void CONTACT_bindAnimations();
void TRAP_bindAnimations();
// The names bound by the two steps, in binding order, mirrors included;
// for the data-set check. count out gets the number.
const char* const* CONTACT_boundNames(int* count);

// The heading at which the animation would be played: toward the ball for a
// standing record, else the target heading minus the travel direction.
float CONTACT_getPlayHeading(const MatchPlayer* player, const ContactAnimation* record);
// The reach test (delay 0: start now, 1: a tick later). out (may be null)
// gets the predicted ball height at contact (always), the direction error
// and the speed excess (on success). False for a record without a contact
// event and for contact less than one tick away.
bool CONTACT_testReach(const MatchPlayer* player, const ContactAnimation* record, float* out, int delay);
// The test with delay 0; on success the ball height goes to height (may be
// null).
bool CONTACT_canReach(const MatchPlayer* player, const ContactAnimation* record, float* height);
// True for direction groups and singles; for a variant group, whether the
// bank has a member for the play heading (a phase value of 0 turns from
// it) at that ball height.
bool CONTACT_hasAlternativeFor(const MatchPlayer* player, const ContactAnimation* record, float height);
// The member of a direction group nearest the heading by phase value (first
// wins ties), special members (node kind 4, flag 0x100) skipped unless
// takeSpecial, which takes the first special met; then that member's turn
// alternative for the body phase (Animation::ChooseTurnAlternative: the
// one ending as it does whose start phase is nearest). Null for a group
// without members.
const Animation::Bank::Sequence* CONTACT_chooseMemberByDirection(const ContactAnimation* record, float heading,
                                                           float phase, bool takeSpecial);
// Lowers min and raises max with every member's phase value.
void CONTACT_memberDirectionRange(const Animation::Bank::Sequence* group, float* min, float* max);

// toBall: the heading from the player to the ball (0 when they coincide);
// else his target heading.
float PLAYER_getTargetOrBallHeading(const MatchPlayer* player, bool toBall);
// Where other stands seen from player's body heading: 0 in front, 1 behind
// (beyond 0.375 turn), 2 the negative side (below -0.125), 3 the positive
// side (above 0.125).
int PLAYER_classifySideOf(const MatchPlayer* player, const MatchPlayer* other);
