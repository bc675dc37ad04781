// The world view of a match: what the match scene shows that does not
// change while the match is played.
//
// WV_init runs once per back-end entry, after the kits are set up
// (RM_setupMatchKits, render/rm/kits.h) and before the scene is entered
// (RM_enterBE). It seeds the render side's generator from the match seed
// (so a picture repeats with its match), fills the variable block with the
// stadium, weather, lighting, nets, ball, pitch, trophy, banners, crowd
// colours and level-of-detail distances, builds the looks of the 25
// figures (RM_setupPlayerAppearance, render/rm/appearance.h) and
// subscribes three match events: the half-time menu (175: wet kits in
// rain, once), the crowd's mood (138, render/rm/sceneupdate.h) and the
// depth-of-field script command (143).
//
// The figure records keep fixed places: home 0..10, away 11..21, the
// referee 22 and the linesmen 23 and 24; a side's records beyond its
// on-field count are set up too (the scene update hides them), so a figure
// is always the same record.
//
// Reads the match set-up, the match's teams and pitch, the settings and
// the meta database ("stadiumdata", "goalpostdata", "stadiumcolours",
// "aigenericbannerids"); writes none of the match. Main thread only.
#pragma once

#include <cstdint>

// World-view state beside the named variables.
struct WVState {
  int32_t ready;  // 1 from the start of WV_init
  int32_t figureCount;
  int32_t figuresMinusOfficials;  // the officials' slot count (3)
  int32_t gameNumber;
  int32_t weather;   // 0 dry, 1 rain
  int32_t lighting;  // the lighting code of render/rm/kits.h
  int32_t night;
  float crowdLevels[4];  // flags, flares, flashes, streamers (0..1)
  char teamShortName[2][68];
  int32_t wetKitState;  // 0 not yet decided, 1 decided, 2 wet kits applied
  // Pitch width, length, half width, half length, goal width, goal height,
  // penalty area width and depth, centre circle radius (the corner flags'
  // and the HUD's measures).
  float pitchDims[9];
  uint32_t hudColours[4];
  float hudSizes[2];
  uint8_t figuresSetUp, linesmenShown, refereeShown;
  uint8_t trophyDisplay, trophyNeighbour;
  int32_t hudPopups, onFieldIndicators;
  float sceneDepthOfField;
  int32_t crowdMapping[3], crowdMode[3], seatColour[3];
};
extern WVState WV_state;

// Event ids and payload sizes the world view subscribes.
constexpr int WV_EVENT_HALFTIME_MENU = 175;
constexpr int WV_EVENT_CROWD_MOOD = 138;
constexpr int WV_EVENT_DEPTH_OF_FIELD = 143;

void WV_init();
// A night match (the "LIGHTING" of the set-up was 2): the hard shadows are
// cast from the floodlights as points.
bool WV_isNight();
// Crowd mapping (the home kit's first jersey colour's "crowdmapping"),
// mode 2, seat colour (the stadium's "seatcolours", 12 read as 1), frames
// lo00..lo03 for the three groups, all cheering; asks for an appearance
// refresh.
void RM_setCrowdColours();
// A team's generic banner colours from its kit's two jersey colours: the
// pair (a, b) when "aigenericbannerids" has it, else (b, a), else (0, a),
// else (0, b), else (0, 0). Team 0 or 1; the banner id becomes 0.
void RM_setBannerColours(int team);
bool RM_hasGenericBannerPair(int32_t primary, int32_t secondary);
// Event 175 (first int of the payload: the menu kind): at the first menu
// of kind 1, when it rains and both teams have wet kits, every kit turns
// wet and the looks are refreshed; later menus change nothing.
void RM_onHalfTimeMenu(int id, const void* payload);
// Event 143: "depthoffield" with a 16.16 value for target -3 (the scene)
// or 0..24 (a figure); other commands and targets do nothing.
void RM_onDepthOfField(int id, const void* payload);
void RM_initDepthOfField();

// The payload of event 143 as it travels: the command text, then at byte
// 20 a pointer word to the command's values.
struct WVDepthOfFieldValues {
  int32_t target;
  int32_t value;  // 16.16 fixed point
};
