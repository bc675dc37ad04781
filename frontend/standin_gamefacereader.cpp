/*
 * Zeroes the face's weights, choices and hair switches whatever the text says, leaving its other
 * fields as they were. The log entry is made once per process, even for a null face.
 */
#include "frontend/standin_gamefacereader.h"

#include <cstring>

#include "render/rm/varblock.h"
#include "shell/standin_log.h"

void FE_readGameFaceText(const char*, RMHeadMorphInfo* face) {
  static bool noted = false;
  if (!noted) {
    noted = true;
    STANDIN_call("FE_readGameFaceText");
  }
  if (!face) return;
  std::memset(face->aHeadMorphWeights, 0, sizeof face->aHeadMorphWeights);
  std::memset(face->pieceChoices, 0, sizeof face->pieceChoices);
  std::memset(face->extraChoices, 0, sizeof face->extraChoices);
  std::memset(face->bEnableHairGeo, 0, sizeof face->bEnableHairGeo);
}
