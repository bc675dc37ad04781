/*
 * Fills a figure's render record: body scale, kit, sleeves, socks, collar, head, accessories and
 * shadows. RM_refreshPlayerAppearances walks both teams and hands each flagged record to
 * RM_setupPlayerAppearance, which sends it on to the officials' or the players' set-up. Those read
 * the match set-up and the kits in RM_vars, then call the small setters. Order matters throughout,
 * because settings and random looks overwrite values written earlier, and the setters read fields
 * such as kitIndex, height and weight that must be in place first.
 */
#include "render/rm/appearance.h"

#include <cstdio>
#include <cstring>

#include "frontend/standin_gamefacereader.h"
#include "match/core/matchteam.h"
#include "platform/settings.h"
#include "render/face/gameface.h"
#include "render/rm/manager.h"
#include "render/rm/softshadow.h"
#include "render/rmrand.h"
#include "shell/matchsetup.h"

namespace {

constexpr int kOfficialsKit = WV_KIT_REF;
constexpr int kOfficialsRenderingKit = 5;
constexpr int kHomeCrowdKit = 7;
constexpr int kAwayCrowdKit = 8;
constexpr int kOfficialHeight = 178;
constexpr int kOfficialWeight = 72;
constexpr int kOfficialWristTape = 2;
constexpr int kFacePieceKinds = 9;

// Body scale: the height and weight the figure is modelled at, and the
// lower limit of the vertical scale's change.
constexpr float kModelHeight = 178.0f;
constexpr float kModelWeight = 72.0f;
// Short players shrink by at most 2 percent, far less than tall ones may grow.
constexpr float kMinVerticalChange = -0.02f;

// The 14 accessory words by accessory id (1..14).
int32_t RMPlayerRecord::*const kAccessoryWords[14] = {
    &RMPlayerRecord::nAccsHeadbandColourAndEnable,    &RMPlayerRecord::nAccsNecklaceColourAndEnable,
    &RMPlayerRecord::nAccsGogglesColourAndEnable,     &RMPlayerRecord::nAccsAnklesockColourAndEnable,
    &RMPlayerRecord::nAccsKneesockLColourAndEnable,   &RMPlayerRecord::nAccsKneesockRColourAndEnable,
    &RMPlayerRecord::nAccsWristtapeLColourAndEnable,  &RMPlayerRecord::nAccsWristtapeRColourAndEnable,
    &RMPlayerRecord::nAccsFingertapeLColourAndEnable, &RMPlayerRecord::nAccsFingertapeRColourAndEnable,
    &RMPlayerRecord::nAccsEarringLColourAndEnable,    &RMPlayerRecord::nAccsEarringRColourAndEnable,
    &RMPlayerRecord::nAccsBraceletLColourAndEnable,   &RMPlayerRecord::nAccsBraceletRColourAndEnable,
};

// The record's figure index in the variable block, -1 for a record outside it.
int FigureIndex(const RMPlayerRecord* record) {
  const RMPlayerRecord* first = RM_vars.player;
  if (record < first || record >= first + RM_PLAYER_RECORDS) return -1;
  return static_cast<int>(record - first);
}

// Cuts a name to 63 characters plus the closing zero; a null name becomes an empty one.
void CopyName(char (&to)[64], const char* from) { std::snprintf(to, sizeof to, "%s", from ? from : ""); }

void SetNumberText(RMPlayerRecord* r, const char* digits) {
  size_t i = 0;
  // Stops one place early to leave room for the closing zero. Widening char by char is right for
  // the plain digits passed here.
  for (; digits[i] && i + 1 < sizeof r->shirtNumberText / sizeof r->shirtNumberText[0]; ++i)
    r->shirtNumberText[i] = static_cast<char16_t>(digits[i]);
  r->shirtNumberText[i] = 0;
}

void ClearAccessories(RMPlayerRecord* r) {
  for (int32_t RMPlayerRecord::*word : kAccessoryWords) r->*word = 0;
}

void SetHeadSet(RMPlayerRecord* r, int32_t head, int32_t hiDetail, int32_t hairType, int32_t hairTexture,
                int32_t hairColour, int32_t facialHair) {
  r->nHeadTypeID = head;
  r->nHairTypeHiDetID = hiDetail;
  r->nHairTypeID = hairType;
  r->nHairTextureID = hairTexture;
  r->nHairColourID = hairColour;
  r->nFacialHairStyleID = facialHair;
}

// The head set in use becomes the generic one too.
void SetGenericHead(RMPlayerRecord* r) {
  // The order must match the indices 0 to 5 that SetupPlayer writes into genericHead.
  const int32_t set[6] = {r->nHeadTypeID, r->nHairTypeHiDetID, r->nHairTypeID, r->nHairTextureID, r->nHairColourID,
                          r->nFacialHairStyleID};
  std::memcpy(r->genericHead, set, sizeof set);
}

// An id folded onto first..first + count - 1, past the end starting again.
int Fold(int id, int first, int count) {
  // The remainder keeps the sign of id - first, hence the correction below. With first 1 and count
  // 10, id 11 gives 1, while id 0 gives -1, then 9, and so 10.
  const int k = (id - first) % count;
  return first + (k < 0 ? k + count : k);
}

void SetupOfficial(RMPlayerRecord* r) {
  CopyName(r->shirtName, "Ref");
  CopyName(r->fullName, "Ref");
  SetNumberText(r, "00");
  r->nJerseyNumber = -1;
  r->kitIndex = kOfficialsKit;
  r->iRenderingKit = kOfficialsRenderingKit;
  if (r->indexInTeam == 0) {
    // (The original draws once from the match's generator here and drops
    // the value; the look never moves that generator.)
    SetHeadSet(r, RM_HEAD_REFEREE, 0, 1, RM_HEAD_REFEREE, 0, 0);
    SetGenericHead(r);
    // Read after the generic copy is made, so an override changes the head in use and leaves the
    // generic one as the standard referee.
    SettingsStore::Instance()->ReadInt("REF_HEAD_OVERRIDE", &r->nHeadTypeID);
    SettingsStore::Instance()->ReadInt("REF_HEAD_OVERRIDE", &r->nHairTextureID);
  } else {
    r->nFacialHairStyleID = 1;
    r->nHeadTypeID = RM_HEAD_LINESMAN;
    r->nHairTypeHiDetID = 1;
    r->nHairTextureID = -1;
    r->nHairColourID = 1;
    SetGenericHead(r);
    // The flag goes in the left hand when the draw is a multiple of 10, otherwise in the right. It
    // is drawn anew at each set-up.
    const bool left = RMRAND_next() % 10 == 0;
    r->bFlagLeft = left ? 1 : 0;
    r->bFlagRight = left ? 0 : 1;
  }
  r->forceGeneric = 0;
  RM_setPlayerKitType(r, 0);
  r->bHandsEnabled = 1;
  r->bGlovesEnabled = 0;
  std::memset(r->fontPlacement, 0, sizeof r->fontPlacement);
  r->nAccsWristtapeLColourAndEnable = r->nAccsWristtapeRColourAndEnable = kOfficialWristTape;
  // Weight and height have to be stored before RM_setPlayerScale, which reads them from the
  // record.
  r->weight = kOfficialWeight;
  r->height = kOfficialHeight;
  RM_setPlayerScale(r);
  r->iCleatID = -1;
  RM_setSockType(r, 1);
  RM_setCollarType(r, 1);
}

// Needs team 0 or 1 and an index within the team, since both index arrays unchecked;
// RM_setupPlayerAppearance tests them first. Later steps deliberately win over earlier ones, so
// moving a step changes which setting prevails.
void SetupPlayer(RMPlayerRecord* r) {
  const int team = r->team;
  const int index = r->indexInTeam;
  MatchSetupTeam& setupTeam = MatchSetup::Instance()->teams[team];
  // The AI's player at this place; until the AI has its players, the
  // set-up's line-up slot of the same index.
  const MatchPlayer* aiPlayer = AI_teams[team].players[index];
  MatchSetupPlayer* slot = aiPlayer ? setupTeam.FindPlayerSlotOrNull(aiPlayer->playerId) : nullptr;
  // The line-up place also serves when the AI's player has no slot in the set-up. The key then
  // still is the AI player's id, not the slot's.
  if (!slot) slot = setupTeam.GetPlayerSlot(index);
  const int32_t key = aiPlayer ? aiPlayer->playerId : slot->playerId;
  // Has to be worked out before playerKey is overwritten below; afterwards the two would always be
  // equal.
  const bool changed = key != r->playerKey;
  const int figure = FigureIndex(r);

  // 1.
  r->goalkeeper = slot->GetEffectivePosition() == 0 ? 1 : 0;
  // 2.
  ClearAccessories(r);
  for (int k = 0; k < 5; ++k) RM_setAccessory(r, slot->accessoryId[k], slot->accessoryColor[k]);
  if (Settings_GetInt("FORCE_SHOWACCS") == 1)
    for (int32_t RMPlayerRecord::*word : kAccessoryWords) r->*word = 1;
  // 3.
  r->kitIndex = (team == 0 ? WV_KIT_HOME : WV_KIT_AWAY) + r->goalkeeper;
  const KitRecord& kit = RM_vars.kit[r->kitIndex];
  r->iRenderingKit = kit.kitType;
  int collar = kit.collarGeometry;
  int socks = slot->legTypeId;
  // 4.
  const bool allGeneric = Settings_GetInt("FORCE_ALL_PLAYERS_GENERIC") != 0;
  if (allGeneric) {
    collar = 1;
    socks = RMRAND_next() % 6 + 1;
  }
  // Read after the generic choice, so a forced sock or collar type also beats the random one.
  SettingsStore::Instance()->ReadInt("FORCE_SOCKTYPE", &socks);
  SettingsStore::Instance()->ReadInt("FORCE_COLLARTYPE", &collar);
  RM_setSockType(r, socks);
  RM_setCollarType(r, collar);
  // 5.
  CopyName(r->fullName, slot->fullName.Text());
  CopyName(r->shirtName, slot->surname.Text());
  r->playerKey = key;
  r->nJerseyNumber = slot->jerseyNumber;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(slot->jerseyNumber));
  SetNumberText(r, digits);
  // Takes its placements from the kit at kitIndex, which was chosen above.
  RM_applyKitNumberFont(r);
  r->iCleatID = slot->shoeColor;
  r->weight = slot->weight;
  r->height = slot->height;
  RM_setPlayerScale(r);
  // 6.
  SetHeadSet(r, slot->assetId, 0, slot->assetId, slot->assetId, 0, 0);
  // The database's looks folded onto the heads the art ships.
  const int face = RM_genericFace(slot->faceTypeId), hair = RM_genericHairStyle(slot->hairTypeId);
  // Face and hair are stored negated, except the high-detail hair in entry 1. Face 3 with hair 4
  // gives -3, 4, -4, -4.
  r->genericHead[0] = -face;
  r->genericHead[1] = hair;
  r->genericHead[2] = -hair;
  r->genericHead[3] = -hair;
  r->genericHead[4] = RM_genericHairColour(slot->hairColorId);
  r->genericHead[5] = slot->facialHairStyleId;
  r->forceGeneric = static_cast<uint8_t>(slot->starHeadDisabled);
  // 7.
  if (allGeneric) {
    // Replaces only the head set in use; genericHead keeps the values from the player's slot.
    r->nHeadTypeID = RMRAND_next() % 25 + 1;
    r->nHairTypeHiDetID = RMRAND_next() % 10 + 1;
    r->nHairColourID = RMRAND_next() % 5 + 1;
    r->nHairTypeID = r->nHairTextureID = r->nHairTypeHiDetID;
    r->nFacialHairStyleID = RMRAND_next() % 5 + 1;
  }
  // 8.
  const bool randomFaces = Settings_GetInt("FORCE_ALL_PLAYERS_GAME_FACE_RANDOM") != 0;
  if (randomFaces) {
    r->gameFace = 1;
    r->headMorphInfo.nNumHeadMorphWeights = RM_HEAD_MORPH_WEIGHTS;
    float multiplier = 1.0f;
    SettingsStore::Instance()->ReadFloat("FORCE_ALL_PLAYERS_GAME_FACE_RANDOM_MULTIPLIER", &multiplier);
    RM_randomGameFace(r, multiplier);
    // Marked only when the record has taken on another player, and only for a record inside the
    // variable block, as others have no figure index.
    if (changed && figure >= 0) GAMEFACE_markDirty(figure);
  }
  // 9.
  const char* faceText = slot->dna.Text();
  // A player with face text gets that face even when random faces are forced, because this runs
  // after the random one and overwrites it.
  if (faceText && faceText[0]) {
    r->gameFace = 1;
    r->headMorphInfo.nNumHeadMorphWeights = RM_HEAD_MORPH_WEIGHTS;
    r->nHairTypeHiDetID = 0;
    r->nHeadTypeID = RM_HEAD_GAME_FACE;
    r->nHairColourID = r->nFacialHairStyleID = r->nHairTextureID = 1;
    FE_readGameFaceText(faceText, &r->headMorphInfo);
    if (changed && figure >= 0) GAMEFACE_markDirty(figure);
  } else if (!randomFaces) {
    r->headMorphInfo.nNumHeadMorphWeights = 0;
    r->headMorphInfo.skinToneMod = 0;
    r->gameFace = 0;
    std::memset(r->headMorphInfo.bEnableHairGeo, 0, sizeof r->headMorphInfo.bEnableHairGeo);
  }
  // 10.
  r->bGlovesEnabled = r->goalkeeper ? 1 : 0;
  r->bHandsEnabled = r->goalkeeper ? 0 : 1;
  // 11.
  const bool longSleeves = (r->goalkeeper && !r->gameFace) || (r->gameFace && slot->sleeveLength == 1);
  const bool captain = setupTeam.IsCaptain(key);
  RM_setPlayerKitType(r, longSleeves ? (captain ? 3 : 1) : (captain ? 2 : 0));
}

// Two flags that a placement value of 0, 1 or 2 switches: 0 neither, 1 the
// first, 2 the second; other values leave both.
void ApplyPlacementPair(int32_t placement, int32_t* first, int32_t* second) {
  if (placement == 0) {
    *first = *second = 0;
  } else if (placement == 1) {
    *first = 1;
    *second = 0;
  } else if (placement == 2) {
    *first = 0;
    *second = 1;
  }
}

}  // namespace

// Resets the shared state, then branches by team. A record with another team or an index out of
// range gets only the common fields and shadows, which keeps SetupPlayer's array lookups in
// bounds.
void RM_setupPlayerAppearance(RMPlayerRecord* r) {
  // 1.
  r->visible = 0;
  r->bOnField = 1;
  RM_requestAppearanceRefresh();
  std::memset(r->dirt, 0, sizeof r->dirt);
  r->iCrowdKit = r->team == 0 ? kHomeCrowdKit : kAwayCrowdKit;
  // 2. and 3.
  if (r->team == RM_TEAM_OFFICIALS) {
    SetupOfficial(r);
  } else if ((r->team == 0 || r->team == 1) && r->indexInTeam >= 0 && r->indexInTeam < RM_FIGURES_PER_TEAM) {
    SetupPlayer(r);
  }
  // 4.
  const int shadows = RMSOFTSHADOW_getPlayerShadowCount();
  // With a shadow count of 2, flags 0 and 1 are set and the rest cleared.
  for (int k = 0; k < RM_SHADOWS; ++k) r->bDrawShadow[k] = shadows > k ? 1 : 0;
}

void RM_refreshPlayerAppearances() {
  for (int team = 0; team < 2; ++team) {
    for (int index = 0; index < RM_FIGURES_PER_TEAM; ++index) {
      RMPlayerRecord* r = &RM_vars.player[team * RM_FIGURES_PER_TEAM + index];
      // Written before the flag is tested, because the set-up reads both to find the player. The
      // record's place in the block decides them.
      r->team = team;
      r->indexInTeam = index;
      if (r->appearanceChanged == 1) {
        RM_setupPlayerAppearance(r);
        // Cleared only after the set-up, so each request is served once.
        r->appearanceChanged = 0;
      }
    }
  }
}

void RM_setCollarType(RMPlayerRecord* r, int type) {
  // Everything is cleared first so that styles cannot mix. An unknown type ends with no collar
  // piece, though collarType still records it.
  r->bVCollar = r->bPCollar = r->bSCollar = r->bSCollar2 = r->bRCollar = r->bSRCollar = r->bSRCollar2 = 0;
  r->collarType = type;
  switch (type) {
    case 1:
      r->bRCollar = 1;
      break;
    case 2:
      r->bSCollar = r->bSCollar2 = 1;
      break;
    case 3:
      r->bVCollar = 1;
      break;
    case 4:
      r->bSRCollar = r->bSRCollar2 = 1;
      break;
    case 5:
      r->bPCollar = 1;
      break;
    default:
      break;
  }
}

void RM_setSockType(RMPlayerRecord* r, int type) {
  // The order is the sock type's numbering from 1: three slim pieces, then three regular ones.
  // Type 4 therefore switches on bLoSocks.
  int32_t* const pieces[6] = {&r->bLoSocks_Slim, &r->bSSocks_Slim, &r->bHSocks_Slim,
                              &r->bLoSocks,      &r->bSSocks,      &r->bHiSocks};
  for (int32_t* p : pieces) *p = 0;
  r->sockType = type;
  if (type >= 1 && type <= 6) *pieces[type - 1] = 1;
}

void RM_setAccessory(RMPlayerRecord* r, int accessory, int colour) {
  // Ids start at 1, so id 1 is word 0, the headband. Anything outside 1..14, such as an empty
  // slot's 0, is ignored.
  if (accessory >= 1 && accessory <= 14) r->*kAccessoryWords[accessory - 1] = colour;
}

void RM_setPlayerKitType(RMPlayerRecord* r, int kind) {
  // Both sleeve lengths are cleared first, as a player may switch between them. For captains the
  // captain's piece takes the place of the left sleeve, so left and captain are not set together.
  r->bSleeveShortCaptain = r->bSleeveShortLeft = r->bSleeveShortRight = 0;
  r->bSleeveLongCaptain = r->bSleeveLongLeft = r->bSleeveLongRight = 0;
  switch (kind) {
    case 0:
      r->bSleeveShortLeft = r->bSleeveShortRight = 1;
      break;
    case 1:
      r->bSleeveLongLeft = r->bSleeveLongRight = 1;
      break;
    case 2:
      r->bSleeveShortCaptain = r->bSleeveShortRight = 1;
      break;
    case 3:
      r->bSleeveLongCaptain = r->bSleeveLongRight = 1;
      break;
    default:
      break;
  }
}

void RM_applyKitNumberFont(RMPlayerRecord* r) {
  // For a kit index outside the table the placements stay as they were.
  if (r->kitIndex >= 0 && r->kitIndex < WV_KIT_COUNT) {
    const KitRecord& kit = RM_vars.kit[r->kitIndex];
    r->fontPlacement[0] = kit.numberPlacementBack;
    r->fontPlacement[1] = kit.numberPlacementFront;
    ApplyPlacementPair(kit.shortNumberPlacement, &r->fontPlacement[2], &r->fontPlacement[3]);
    ApplyPlacementPair(kit.namePlacement, &r->fontPlacement[4], &r->fontPlacement[5]);
  }
  // Comes last so that the debug setting shows every placement, whatever the kit asks for.
  if (Settings_GetInt("FONTS_DEBUG_PLACEMENT") == 1)
    for (int32_t& flag : r->fontPlacement) flag = 1;
}

void RM_randomGameFace(RMPlayerRecord* r, float multiplier) {
  RMHeadMorphInfo& face = r->headMorphInfo;
  // Drawn before the facial pieces, because the number of pieces on offer depends on the skin
  // value.
  r->skinValue = RMRAND_next() & 3;
  r->nHeadTypeID = RM_HEAD_GAME_FACE;
  r->nHairTypeHiDetID = 0;
  r->nHairColourID = r->nFacialHairStyleID = r->nHairTextureID = 1;
  for (float& weight : face.aHeadMorphWeights)
    weight = static_cast<float>(RMRAND_next() % 100) * multiplier * 0.01f;
  for (int i = 0; i < kFacePieceKinds; ++i) {
    const int count = GAMEFACE_getFacialPieceCount(r->skinValue, i);
    // A kind without pieces falls back to choice 0, which also avoids a remainder by zero.
    face.pieceChoices[i] = count > 0 ? RMRAND_next() % count : 0;
  }
  face.extraChoices[0] = RMRAND_next() & 3;
  face.extraChoices[1] = RMRAND_next() & 3;
  r->nHairTextureID = RMRAND_next() % 11 + 1;
  r->nHairColourID = (RMRAND_next() & 3) + 1;
  // Skin value 1 gives tone 2; values 0, 2 and 3 give tone 1. Tone and hair texture count from 1,
  // so both are reduced by one to index the hair table below.
  face.skinToneMod = ((r->skinValue % 3) & 1) + 1;
  face.bEnableHairGeo[face.skinToneMod - 1][r->nHairTextureID - 1] = 1;
}

void RM_setPlayerScale(RMPlayerRecord* r) {
  // 1.
  float perCm = 0.0064f, maxVertical = 0.1f, perKg = 0.001f, maxHorizontal = 0.06f;
  SettingsStore* s = SettingsStore::Instance();
  s->ReadFloat("PLAYERSCALE_VSCALE_PER_CM", &perCm);
  s->ReadFloat("PLAYERSCALE_MAX_VSCALE", &maxVertical);
  s->ReadFloat("PLAYERSCALE_HSCALE_PER_KG", &perKg);
  s->ReadFloat("PLAYERSCALE_MAX_HSCALE", &maxHorizontal);
  int height = r->height, weight = r->weight;
  // Replaces the real body with extremes by odd or even index. Odd gives 240 cm and 150 kg:
  // vertical is capped at 1.1, and 53 kg above the expected 97 makes the horizontal scale 1.153.
  if (Settings_GetInt("PLAYER_SCALE_USE_EXTREMES") == 1) {
    const bool odd = (r->indexInTeam & 1) != 0;
    height = odd ? 240 : 140;
    weight = odd ? 150 : 40;
  }
  // 2.
  float v = static_cast<float>(height - static_cast<int>(kModelHeight)) * perCm;
  if (v > maxVertical) v = maxVertical;
  if (v < kMinVerticalChange) v = kMinVerticalChange;
  r->verticalScale = 1.0f + v;
  // 3.
  const int expected = static_cast<int>(static_cast<float>(height) * (1.0f / kModelHeight) * kModelWeight);
  float h = static_cast<float>(weight - expected) * perKg;
  if (h > maxHorizontal) h = maxHorizontal;
  if (h < -maxHorizontal) h = -maxHorizontal;
  // Built on the vertical scale, so a taller player widens in proportion and the weight only adds
  // to or takes from that.
  r->horizontalScale = r->verticalScale + h;
  r->depthScale = 1.0f;
  // 4.
  s->ReadFloat("PLAYER_VERTICAL_SCALE_OVERRIDE", &r->verticalScale);
}

// Applies the same rule as the set-up to every record, officials included, and to the ball, so a
// changed shadow count takes effect without redoing appearances.
void RM_setShadowFlags() {
  const int shadows = RMSOFTSHADOW_getPlayerShadowCount();
  for (int k = 0; k < RM_SHADOWS; ++k) {
    for (RMPlayerRecord& r : RM_vars.player) r.bDrawShadow[k] = shadows > k ? 1 : 0;
    RM_vars.ball.bDrawShadow[k] = shadows > k ? 1 : 0;
  }
}

// Returns an index into the whole block, not a place within the team. If a key occurs twice the
// lower index wins.
int RM_findPlayerRecordByModel(int team, int32_t model) {
  if (team != 0 && team != 1) return -1;
  for (int i = team * RM_FIGURES_PER_TEAM; i < team * RM_FIGURES_PER_TEAM + RM_FIGURES_PER_TEAM; ++i)
    if (RM_vars.player[i].playerKey == model) return i;
  return -1;
}

int RM_genericFace(int faceTypeId) { return Fold(faceTypeId, 1, RM_GENERIC_FACES); }

int RM_genericHairStyle(int hairTypeId) {
  // Style 0 stays 0 and is never reached by folding; other ids wrap within 1 to
  // RM_GENERIC_HAIR_STYLES - 1.
  return hairTypeId == 0 ? 0 : Fold(hairTypeId, 1, RM_GENERIC_HAIR_STYLES - 1);
}

int RM_genericHairColour(int hairColorId) { return Fold(hairColorId, 0, RM_HAIR_COLOURS); }
