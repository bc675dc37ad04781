// Graphics-card quirks and the device's capabilities.
//
// Once at start-up, before SGR_init, the shell has the renderer look at the
// device through a temporary library context: SGR_applyCardQuirks fills
// the capability flags, marks which of the game's ten display modes the
// device shows, and applies the table of known cards (identified by words
// of their lower-cased description) that switches features and display
// modes off. Every matching row applies, in table order; a matching row
// rewrites the switched-off byte of all ten modes. The shell reads the flags
// to choose its defaults; the renderer reads some itself.
//
// Our device reports its GL renderer's name (no card row matches it), a
// hardware type and shader versions 0: "shader capable" and "point lights
// allowed" are 0, so models light through light blocks.
#pragma once

#include <cstdint>

struct SGRCardFlags {
  uint8_t hardwareDevice = 1;
  uint8_t shaderCapable = 1;
  uint8_t stencilShadows = 0;
  uint8_t dxt1Textures = 0;
  uint8_t argbTextures = 0;
  uint8_t noHardwareLights = 0;
  uint8_t vsyncAllowed = 1;
  uint8_t lowEndCard = 0;
  uint8_t playerShadowsAllowed = 1;
  uint8_t halfSizeTextures = 0;
};
SGRCardFlags& SGR_cardFlags();

constexpr int SGR_DISPLAYMODES = 10;
struct SGRDisplayMode {
  uint8_t available;
  uint8_t switchedOff;
  int width, height, bits;
};
// The ten modes: 640 x 480, 800 x 600, 1024 x 768, 1280 x 1024 and
// 1600 x 1200 at 16 bits (0..4), the same at 32 bits (5..9). The setting
// OPTIONS/RESOLUTION indexes it.
SGRDisplayMode* SGR_displayModes();

// The card table's rows.
struct SGRCardRow {
  const char* keywords;  // all must occur; commas separate them
  uint8_t vsyncOff, lowEnd, shadowsOff, halfSize;
  int8_t modesOff[SGR_DISPLAYMODES + 1];  // ends at -1
};
constexpr int SGR_CARDROWS = 24;
extern const SGRCardRow SGR_cardTable[SGR_CARDROWS];

// The check (see above).
void SGR_applyCardQuirks();
// The card table applied to a description (lower-cased here): the flags
// and switched-off bytes it changes (the check's step 5).
int SGR_applyCardRows(const char* description);
// Flags and modes back to their start values (tests).
void SGR_resetCardFlags();

// The shell's readers of the card's facts, answered from the flags (the
// mapping is in docs/porting/render.md).
int SGR_getVideoMemoryMB();      // the renderer's video memory in megabytes
int SGR_hasHardwareTnL();        // hardware device
int SGR_isLimitedCard();         // low-end card
int SGR_hasShadowSupport();      // player shadows allowed
int SGR_isCardSupported();       // hardware device
int SGR_wantsAutoVSync();        // vertical sync allowed
int SGR_wantsHalfSizeTextures(); // half-size textures
int SGR_wantsBakedLighting();    // no hardware lights
