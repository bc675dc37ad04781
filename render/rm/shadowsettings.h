// The shadow settings of a lighting condition ("shad_%i.shd", one file a
// condition 0..6): which kinds of player shadow the condition asks for, the
// soft quads' and the foot blobs' alphas and sizes, the colours and light
// positions of the four hard shadows and the four soft lights.
//
// The file is plain text of 63 lines in a fixed order, each "KEY VALUE"
// (docs/formats/shadows.md). A line fills the setting of its place in the
// file, whatever number its key carries; a line that does not read as its
// pattern leaves that setting as it was and reading goes on. Reading stops
// at the end of the data, at a NUL or 0xFF byte before a line feed, and at a
// last line without its line feed (the light manager's line rule).
//
// The shadow switches (player shadow count, soft shadow count, foot switch)
// follow from the settings and three keys of the render configuration
// (ShadowSwitchesFor). Pure: no loader, no scene, so the tools, tests and
// the fuzz target take it alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace RM {

constexpr int kShadowLights = 4;     // hard shadows and soft lights alike
constexpr int kShadowFileLines = 63;

struct ShadowSettings {
  int32_t numHard, numSoft, drawFoot;
  float softMinDistAlpha, softMaxDistAlpha;  // 0..255
  float footMinDistance, footMaxDistance;    // foot height, world units
  float footMinAlpha, footMaxAlpha;          // 0..255
  float footMinSize, footMaxSize;            // blob width
  float hardColour[kShadowLights][4];        // r, g, b, a
  float hardPosition[kShadowLights][3];
  float softMult[kShadowLights][3];  // h_mult (width), v_mult (length), adj (alpha)
  float softPosition[kShadowLights][3];
};

// The values before any file: all 0 but the foot blobs' (7.4, 56.5, 42, 0,
// 6.4, 48).
ShadowSettings ShadowSettingsDefaults();

// Reads the text over `s`. True when all 63 lines were read (each line,
// the last included, ended by a line feed); false when reading stopped
// early, the settings read so far keeping their new values. A number that
// is not finite, or an integer beyond 32 bits, leaves its line unread.
bool ParseShadowSettings(const char* text, size_t length, ShadowSettings* s);

// The text of the settings, 63 lines, each ended by a line feed, as the
// parse reads it back. Returns the length, or 0 when `room` is too small
// (nothing useful is written then).
size_t FormatShadowSettings(const ShadowSettings& s, char* out, size_t room);

struct ShadowSwitches {
  int players;  // hard shadows in use, 0..4
  int soft;     // soft lights in use, 0..4
  int foot;     // foot blobs, 0 or 1
};

// The switches from the render configuration's PLAYERSHADOW_ENABLED,
// PLAYERSHADOW_USELOWENDSOFTSHADOWS and PLAYERSHADOW_REPLACEHARDWITHSOFT
// (0 when absent): off gives 0, 0, 0; low-end 0, 1, 1; hard kept the file's
// counts; hard replaced 0, m, (m > 0) with m the larger count. Counts are
// limited to 0..4 (there are four lights of each kind); the foot switch is
// 0 or 1.
ShadowSwitches ShadowSwitchesFor(int enabled, int lowEnd, int replaceHard, const ShadowSettings& s);

}  // namespace RM
