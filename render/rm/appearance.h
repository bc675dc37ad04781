// Player appearance: the look of each of the 25 figures on the pitch.
//
// Every figure is drawn from one record of the variable block
// (RM_vars.player[i]: 0..10 the home team, 11..21 the away team, 22 the
// referee, 23 and 24 the linesmen; the record's `team` and `indexInTeam`
// say which). RM_setupPlayerAppearance fills a record's look from the match
// set-up and the kit records (render/rm/kits.h, which must be set up
// first): head and hair, the kit and its pieces (sleeves, collar, socks,
// the captain's band, gloves), accessories, the shirt name and number,
// the body scale from height and weight, and the game face (a head
// described by morph weights).
//
// Visual chance (generic heads and socks, random game faces, the linesman's
// flag hand) draws from the render side's generator (render/rmrand.h),
// never from the match's, so the look can change nothing in the match.
// Main thread only.
#pragma once

#include <cstdint>

#include "render/rm/varblock.h"

constexpr int RM_TEAM_OFFICIALS = 2;
constexpr int RM_FIGURES_PER_TEAM = 11;
// Head ids of the officials and of game faces.
constexpr int RM_HEAD_REFEREE = -1003;
constexpr int RM_HEAD_LINESMAN = -19;
constexpr int RM_HEAD_GAME_FACE = -999999;

// The generic heads the art ships (tools/rmart heads): faces 1..25 (head
// ids -1..-25), hair styles 0..10 (0 shaved) and hair colours 0..12. The
// database's look ids run wider (faces 0..40, hair 0..60); each folds onto
// the shipped range so that every player's generic head names a file:
// an id past the range starts it again (face 26 is face 1, hair style 11 is
// style 1), face 0 is face 25, and a negative id counts from the range's
// end. Shaved (hair 0) stays shaved.
constexpr int RM_GENERIC_FACES = 25;
constexpr int RM_GENERIC_HAIR_STYLES = 11;
constexpr int RM_HAIR_COLOURS = 13;
int RM_genericFace(int faceTypeId);  // 1..25
int RM_genericHairStyle(int hairTypeId);  // 0..10
int RM_genericHairColour(int hairColorId);  // 0..12

// Fills the look of the record for its `team` and `indexInTeam` (below).
// Officials: "Ref", number "00", the referee's kit, fixed heads
// ("REF_HEAD_OVERRIDE" replaces the referee's), short sleeves, hands, two
// wrist tapes, 178 cm and 72 kg, boot -1. Players: the match AI's player at
// that index in the team (before the AI has its players, the set-up's slot
// of that index) and his set-up slot give accessories, kit and its pieces
// (with the settings "FORCE_SHOWACCS", "FORCE_ALL_PLAYERS_GENERIC",
// "FORCE_SOCKTYPE", "FORCE_COLLARTYPE"), names and number, scale, heads,
// the game face ("FORCE_ALL_PLAYERS_GAME_FACE_RANDOM", its multiplier, or
// the player's game-face text), gloves or hands, and the sleeves with the
// captain's band. Names longer than the record's 63 bytes are cut. A
// player's generic head set is his database look folded onto the shipped
// heads (above); an official's is his own fixed head, so a referee's head
// override that names no head file falls back to the referee's head.
void RM_setupPlayerAppearance(RMPlayerRecord* record);
// For the 22 player records in order: writes team and index into the
// record and rebuilds it when its appearance-changed flag is 1 (clearing
// the flag). The officials are not touched.
void RM_refreshPlayerAppearances();

// Collar type 1..5: clears the seven collar pieces, stores the type and
// sets its pieces (1 round, 2 the two S pieces, 3 V, 4 the two SR pieces,
// 5 polo); another type sets none.
void RM_setCollarType(RMPlayerRecord* record, int type);
// Sock type 1..6: clears the six sock pieces, stores the type and sets its
// piece (1 low slim, 2 S slim, 3 high slim, 4 low, 5 S, 6 high).
void RM_setSockType(RMPlayerRecord* record, int type);
// Accessory 1..14 (1 headband, 2 necklace, 3 goggles, 4 ankle sock, 5 and 6
// left and right knee sock, 7 and 8 wrist tapes, 9 and 10 finger tapes, 11
// and 12 earrings, 13 and 14 bracelets; left before right) worn in the
// colour (0: not worn). Other ids do nothing.
void RM_setAccessory(RMPlayerRecord* record, int accessory, int colour);
// Sleeves, kind 0..3: 0 short, 1 long, 2 short with the captain's band on
// the left, 3 long with the band. Clears the six sleeve pieces first.
void RM_setPlayerKitType(RMPlayerRecord* record, int kind);
// The six font placement flags from the record's kit (kit index 0..4);
// "FONTS_DEBUG_PLACEMENT" 1 sets them all.
void RM_applyKitNumberFont(RMPlayerRecord* record);
// A random game face: skin value, morph weights ((draw mod 100) x
// multiplier x 0.01), face pieces by the piece counts of the skin, hair
// texture, colour, skin tone set and its hair switch.
void RM_randomGameFace(RMPlayerRecord* record, float multiplier);
// Body scale from height and weight: vertical 1 + (height - 178) x 0.0064,
// limited to -0.02..0.1; horizontal = vertical + (weight - the weight
// expected for the height) x 0.001, limited to +-0.06; depth 1. The settings
// "PLAYERSCALE_VSCALE_PER_CM", "PLAYERSCALE_MAX_VSCALE",
// "PLAYERSCALE_HSCALE_PER_KG", "PLAYERSCALE_MAX_HSCALE",
// "PLAYER_SCALE_USE_EXTREMES" and "PLAYER_VERTICAL_SCALE_OVERRIDE" change it.
void RM_setPlayerScale(RMPlayerRecord* record);
// The shadow switches of all 25 records and the ball from the player shadow
// count.
void RM_setShadowFlags();
// The figure index (team x 11 + n) of the team's record whose player key is
// the given one; -1 when none has it or the team is not 0 or 1.
int RM_findPlayerRecordByModel(int team, int32_t model);
