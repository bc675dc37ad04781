// The back-end scene update: before every back-end frame RM_updateBEScene
// copies the match (or the replay being shown) into the render manager's
// variables, so that the frame draws what the match holds.
//
// It fills the camera block (render/rm/manager.h) from the playback state's
// view (or the presentation camera's in replays and camera shot 30; the
// debug camera's with "USE_DEBUG_CAMERA"), puts the 25 figures and the ball
// where the state has them (figure 22 is the state's entity 24, the
// referee; figures 23 and 24 its entities 22 and 23, the linesmen), decides
// which figures are on the field, rebuilds the look of a figure whose
// player has changed (a substitute, a line-up change), points the sky at
// the camera, recomputes the HUD switches and steps the crowd's animation.
// It reads the match and never writes it; nothing here draws a random
// number, and a frame allocates nothing.
//
// The caption setters fill the caption block that the indicators show on
// the director's request.
//
// Main thread, once per back-end frame before RM_renderBE.
#pragma once

#include <cstdint>

#include "render/rm/varblock.h"

// ---- HUD switches ------------------------------------------------------------
struct RMHudState {
  int32_t clockShown, scoreShown, radarShown, hudEventsShown, popupsShown;
  int32_t clockSeconds, stoppageSeconds;
  int32_t homeScore, awayScore;
  float powerUpLevel[2];
  int32_t powerUpKind[2];
  // The set-piece display flag and the two five-entry marker tables as the
  // indicators show them (1 as 2, 2 as 1, else 0). The render manager keeps
  // its own copies: drawing never writes the match.
  int32_t setPieceDisplay;
  int32_t markerDisplay[2][5];
  int32_t replayPlaying;
  int32_t disablePopups;
};

// ---- captions ----------------------------------------------------------------
constexpr int RM_CAPTION_TEXTS = 4;
constexpr int RM_CAPTION_TEXT_BYTES = 50;
struct RMCaption {
  int32_t kind;  // 0, 1 or 2
  float duration, fadeIn, fadeOut;  // sixtieths of a second
  int32_t elapsed;
  uint8_t colourFlag;
  char text[RM_CAPTION_TEXTS][RM_CAPTION_TEXT_BYTES];
};

// ---- crowd animation -----------------------------------------------------------
enum RMCrowdSet { RM_CROWD_CALM = 0, RM_CROWD_IDLE = 1, RM_CROWD_CHEER = 2, RM_CROWD_SETS = 3 };
constexpr int RM_CROWD_TRACKS = 4;  // per set

struct RMCrowdTrack {
  const int32_t* frames;  // four-character codes, first character highest
  int32_t frameCount;
  float rate;   // frames per game-time step
  float phase;
};

// The four-character code of a crowd texture name ("lo00" is 0x6c6f3030).
constexpr int32_t RM_fourCC(char a, char b, char c, char d) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 |
                              static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

// ---- the update's own state ------------------------------------------------------
struct RMSceneState {
  float figurePosition[RM_PLAYER_RECORDS][3];  // figure order
  int32_t onFieldCount[2];
  float ballPosition[3];  // raised by the ball's radius
  RMHudState hud;
  RMCaption caption;
  RMCrowdTrack tracks[RM_CROWD_SETS][RM_CROWD_TRACKS];
  int32_t groupSet[WV_CROWD_COUNT];  // the set each crowd group plays
  uint8_t playerFrameFlag;
  // Looks rebuilt by the line-up check since the reset (tests, diagnostics).
  int32_t figureRebuilds;
};
extern RMSceneState RM_scene;

// The per-frame update (above).
void RM_updateBEScene();
// The HUD switches and the HUD event queue's filtering; called by the update.
void RM_updateHudState();
// Steps the 12 crowd tracks by the frame's game-time step and writes each
// crowd group's four frames (only while the crowd switch of the render
// configuration is on); called by the update.
void RM_updateCrowdAnimation();
// The same for a given step (in game-time sixtieths), whatever the switch.
void RM_advanceCrowd(float step);
// Match event 138 (payload: one int): 0 sets every crowd group cheering,
// anything else back to idle.
void RM_onCrowdMoodEvent(int id, const void* payload);

// Captions: kind 0 with colour flag 1; kind 1 with the given flag; kind 2
// keeps texts and flag. Times in sixtieths of a second; a null text is
// stored as "null string", a longer one cut to 49 characters.
void RM_setCaption(int duration, int fadeIn, int fadeOut, const char* text1, const char* text2, const char* text3,
                   const char* text4);
void RM_setCaptionMode1(int duration, int fadeIn, int fadeOut, const char* text1, const char* text2,
                        const char* text3, const char* text4, uint8_t colourFlag);
void RM_setCaptionNoText(int duration, int fadeIn, int fadeOut);

// The figure flag of the frame (the player-figure throttle's; kept).
void RM_setPlayerFrameFlag(uint8_t flag);

// The tracks at their start phases, every group on the calm set, the HUD
// and caption cleared (match entry and tests).
void RM_resetSceneState();
// Binds the settings the update reads through variables ("USE_DEBUG_CAMERA",
// "LOCK_DEBUG_CAMERA", each created as 0 when missing) and creates
// "DISABLE_POPUPS": at every back-end entry (a key bound again keeps its
// one binding), so that no frame makes a setting.
void RM_bindSceneUpdateSettings();
