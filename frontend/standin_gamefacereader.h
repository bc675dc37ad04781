// The front end's reader of a player's game-face text (the "dna" field of
// the player's row): the morph weights, the face piece choices and the hair
// switches of the face it describes.
//
// Stand-in until the face editor is built: no face text has been written
// by our front end yet, so the reader gives a neutral face (every weight,
// choice and switch 0). Its first call is noted in the shared stand-in log.
#pragma once

struct RMHeadMorphInfo;

void FE_readGameFaceText(const char* text, RMHeadMorphInfo* face);
