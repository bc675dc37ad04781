// The render manager's variable block: every variable that scene images bind
// by name through the render-method symbol table (render/rm/symboltable.h).
//
// The block is one static record, RM_vars, so that its variables lie
// together and can be cleared in one go at match set-up; `general.nProductID`
// is its first word. The 22 `rmad` pointer slots that the scene fills with
// the handles of the advertising boards' UV-offset variables lie outside it
// (RM_rmad) and survive that clear.
//
// Member names are the published names: `player[3].bOnField` in a scene is
// RM_vars.player[3].bOnField here. Name prefixes give the type: n a 32-bit
// integer, f a float, b a 32-bit integer holding 0 or 1, i a 32-bit index,
// p a pointer; a name ending in "transform" is a 4x4 float matrix (row
// vectors, platform/math.h), `pose` 51 such matrices. Records are native
// C++: the scene reaches them only through their addresses.
//
// The program is linked without PIE, so these statics lie below 2 GiB and a
// scene image's 32-bit words can hold their addresses.
#pragma once

#include <cstdint>

#include "platform/math.h"

// Enumerators that appear inside published names.
enum WVTeam { WV_TEAM_HOME = 0, WV_TEAM_AWAY = 1, WV_TEAM_COUNT = 2 };
enum WVKit {
  WV_KIT_HOME = 0,
  WV_KIT_HOMEGOALIE = 1,
  WV_KIT_AWAY = 2,
  WV_KIT_AWAYGOALIE = 3,
  WV_KIT_REF = 4,
  WV_KIT_LINESMEN = WV_KIT_REF,  // the linesmen wear the referee's kit
  WV_KIT_COUNT = 5
};
enum WVCrowd { WV_CROWD_EMPTY = 0, WV_CROWD_PARTIAL = 1, WV_CROWD_FULL = 2, WV_CROWD_COUNT = 3 };
enum WVBanner {
  WV_BANNER_BANNERA = 0,
  WV_BANNER_BANNERB,
  WV_BANNER_BANNERC,
  WV_BANNER_FLAGA,
  WV_BANNER_FLAGB,
  WV_BANNER_FLAGC,
  WV_BANNER_LOGOA,
  WV_BANNER_LOGOB,
  WV_BANNER_COUNT
};

constexpr int RM_PLAYER_RECORDS = 25;  // 0..10 home, 11..21 away, 22 referee, 23 and 24 linesmen
constexpr int RM_POSE_BONES = 51;
constexpr int RM_SHADOWS = 4;
constexpr int RM_HEAD_MORPH_WEIGHTS = 65;
constexpr int RM_SMALL_FLAGS_PER_SIDE = 15;  // home 15 placed; away 5 placed and 10 spare
constexpr int RM_AD_UV_SLOTS = 11;

// Distances of one level of detail.
struct RMLodRange {
  float fNear;
  float fFar;
};

// One kit (home and away outfield players, the goalkeepers, the referee).
// Fields in their set-up order; 32-bit integers but the two flag bytes.
struct KitRecord {
  int32_t jerseyColor1, jerseyColor2, jerseyColor3;  // colour table indices
  int32_t numberColor, nameColor;
  int32_t shortColor1, shortColor2, shortColor3, shortNumberColor;
  int32_t sockColor1, sockColor2;
  int32_t kitID;
  int32_t transitionId;  // home and away only
  int32_t kitType;       // requested on input, resulting after the lookup
  int32_t nDryWet;
  int32_t wetKit;
  int32_t crowdKitID;
  int32_t collarGeometry;
  uint8_t flagBytes[2];  // 0 and 1 after every fill
  int32_t kitFont;
  int32_t numberPlacementFront, numberPlacementBack;
  int32_t namePlacement, shortNumberPlacement;
  int32_t jerseyNumberColorID;
  int32_t shortsNumberColorID;
  int32_t shortsNumberHotSpot;
  int32_t isHome;
};

// The game face of a figure: morph weights, piece choices and hair switches.
struct RMHeadMorphInfo {
  float aHeadMorphWeights[RM_HEAD_MORPH_WEIGHTS];
  int32_t nNumHeadMorphWeights;  // 65 with a game face, else 0
  int32_t pieceChoices[9];       // random game faces only
  int32_t extraChoices[2];
  int32_t bEnableHairGeo[2][14];
  int32_t skinToneMod;
};

// One figure on the pitch. The bare name `player[i]` is the record's
// address, which is its position.
struct RMPlayerRecord {
  MathVec3 position;
  MathMat4 transform;
  MathMat4 pose[RM_POSE_BONES];
  MathMat4 shadowTransform[RM_SHADOWS];
  int32_t fullUpdate;  // 1 when the pose was updated in the last frame drawn
  MathVec3 footPoints[2];
  int32_t numberShown;
  int32_t bDrawShadow[RM_SHADOWS];
  float randomValue;
  int32_t bGlovesEnabled, bHandsEnabled;
  int32_t bSleeveShortCaptain, bSleeveShortLeft, bSleeveShortRight;
  int32_t bSleeveLongCaptain, bSleeveLongLeft, bSleeveLongRight;
  // Back number, front number, two shorts-number and two name placements.
  int32_t fontPlacement[6];
  int32_t bRedCardLeft, bRedCardRight, bYellowCardLeft, bYellowCardRight;
  int32_t collarType;
  int32_t bVCollar, bPCollar, bSCollar, bSCollar2, bRCollar, bSRCollar, bSRCollar2;
  int32_t sockType;
  int32_t bSSocks, bHiSocks, bLoSocks, bSSocks_Slim, bHSocks_Slim, bLoSocks_Slim;
  // Accessories: 0 not worn, otherwise the colour.
  int32_t nAccsBraceletLColourAndEnable, nAccsBraceletRColourAndEnable;
  int32_t nAccsEarringLColourAndEnable, nAccsEarringRColourAndEnable;
  int32_t nAccsFingertapeLColourAndEnable, nAccsFingertapeRColourAndEnable;
  int32_t nAccsGogglesColourAndEnable, nAccsHeadbandColourAndEnable;
  int32_t nAccsKneesockLColourAndEnable, nAccsKneesockRColourAndEnable;
  int32_t nAccsNecklaceColourAndEnable;
  int32_t nAccsWristtapeLColourAndEnable, nAccsWristtapeRColourAndEnable;
  int32_t nAccsAnklesockColourAndEnable;
  int32_t bFlagLeft, bFlagRight;
  int32_t dirt[8];
  int32_t iRenderingKit;
  int32_t iCrowdKit;
  int32_t iCleatID;
  int32_t bOnField;
  int32_t appearanceChanged;
  char16_t shirtNumberText[16];  // room for any 32-bit number and its zero
  char shirtName[64];
  char fullName[64];
  int32_t nJerseyNumber;
  int32_t playerKey;
  int32_t previousSlotKey;  // -1 while off the field
  int32_t goalkeeper;
  int32_t nHeadTypeID, nHairTypeHiDetID, nHairTypeID, nHairTextureID, nHairColourID, nFacialHairStyleID;
  int32_t genericHead[6];  // the same six ids for the generic head
  uint8_t forceGeneric;
  uint8_t gameFace;
  RMHeadMorphInfo headMorphInfo;
  int32_t skinValue;
  int32_t skinShade;
  float verticalScale, horizontalScale, depthScale;
  int32_t height, weight;  // centimetres, kilograms
  int32_t team;            // 0 home, 1 away, 2 officials
  int32_t indexInTeam;
  int32_t kitIndex;
  float depthOfField;
  int32_t visible;
};

// A small flag waved in the stands (its placement fields come from the
// stadium's placement file).
struct RMSmallFlagRecord {
  int32_t nWhichFlag;  // 0 not shown, 1 placed
  MathMat4 transform;
  int32_t variant;
  MathVec4 position;
  float rotation[3];  // degrees about x, y, z
  float placement[5];
  float lightness;
};

struct RMStadiumVars {
  float fLightInterpolation0[4];
  float fLightInterpolation1[4];
  MathMat4 skytransform;
  int32_t nSkyEnable, nPitchDetailEnable, nPitchShadowEnable, nCrowdEnable, nSLEEnable, nTrackEnable;
  int32_t nCrowdNetsEnable;
  int32_t nWhichStadium, nWhichBigFile, nPS2KValue;
  int32_t nBanner[WV_TEAM_COUNT];
  int32_t nBannerColour[WV_TEAM_COUNT][2];
  int32_t nBannerAssignment[WV_TEAM_COUNT][WV_BANNER_COUNT];
  int32_t bPitchLineEnable, bCornerFlagsEnable;
  int32_t nNettingColor;
};

struct RMCrowdGroup {
  int32_t nAnimationFrame[4];
};

struct RMCrowdVars {
  RMCrowdGroup group[WV_CROWD_COUNT];
};

struct RMPitchVars {
  int32_t nMowPattern, nDryWet, nLightType, nLevelOfWear, nPS2KValue;
  MathMat4 detailtransform;
};

struct RMBallVars {
  MathMat4 transform;
  MathMat4 transformHUD;
  MathMat4 shadowTransform[RM_SHADOWS];
  int32_t bDrawShadow[RM_SHADOWS];
  int32_t nWhichBall;
  RMLodRange high, low;
};

struct RMLightTuneSphere {
  MathMat4 transform;
  int32_t bActive;
};

struct RMLightingVars {
  float shadowColour[4][4];
  RMLightTuneSphere lightTuneSphere;
};

struct RMNetVars {
  MathMat4 transform;
  int32_t nLightType;
  int32_t bEnable;
  int32_t nShadowType;
  int32_t k;  // read by the net's render methods (-124 after set-up)
};

struct RMCornerFlagVars {
  MathMat4 transform;
  int32_t nAnimationFrame;
};

struct RMSmallFlagVars {
  RMSmallFlagRecord aFlag[WV_TEAM_COUNT][RM_SMALL_FLAGS_PER_SIDE];
  int32_t renderFlags;  // 1 while flags are animated and shown
};

struct RMTrophyVars {
  int32_t nWhichTrophy;
  int32_t bRender;
  MathMat4 transform;
};

struct RMAdboardVars {
  int32_t nTextures;
};

struct RMAllPlayersVars {
  int32_t nPS2KValue;
  RMLodRange high, medium, low, superLow, shadowHigh, shadowLow, headHigh, headMedium, headLow;
  int32_t nHighLOD;
};

struct RMGeneralVars {
  int32_t nProductID;
};

struct RMVariableBlock {
  RMGeneralVars general;  // first: the block's start
  RMStadiumVars stadium;
  RMCrowdVars crowd;
  RMPitchVars pitch;
  RMBallVars ball;
  RMLightingVars lighting;
  RMNetVars net[WV_TEAM_COUNT];
  RMCornerFlagVars cornerFlags[4];
  RMSmallFlagVars smallFlags;
  RMTrophyVars trophy;
  RMAdboardVars adboard;
  RMAllPlayersVars allplayers;
  int32_t zero;  // 0 and 1 for scene objects that want a constant
  int32_t one;
  KitRecord kit[WV_KIT_COUNT];
  RMPlayerRecord player[RM_PLAYER_RECORDS];
};

// The advertising boards' UV-offset variable handles, filled by the scene.
struct RMAdSlots {
  void* pVarItarUVOffset0[RM_AD_UV_SLOTS];
  void* pVarItarUVOffset1[RM_AD_UV_SLOTS];
};

extern RMVariableBlock RM_vars;
extern RMAdSlots RM_rmad;
