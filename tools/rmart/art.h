// rmart's generators (rmart.h's subcommand table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/rmart/rmart.h"
#include "tools/shapetool/shapetool.h"

namespace rmart {

// The stadium: the default stands ("stands", and "stad00"), one stands
// model per stadium model 1..RMART_STADIUM_MODELS ("stad01".."stad24") and
// the sky.
bool MakeStadium(Settings& s, Outputs* out, std::string* error);
constexpr int RMART_STADIUM_MODELS = 24;
// Rows of a stadium model's stands for its capacity in thousands: one row
// a 6,000 seats, 2 to 12 rows.
int StadiumTiers(float capacityThousands);
// The "seatcolours" index of stadium model m (1..24): 5 m mod 13, the rule
// the database's writer (tools/data/db/generate.py) follows.
int StadiumSeatColour(int model);
bool MakePitch(Settings& s, Outputs* out, std::string* error);
bool MakeBall(Settings& s, Outputs* out, std::string* error);
bool MakeFigure(Settings& s, Outputs* out, std::string* error);
bool MakeNet(Settings& s, Outputs* out, std::string* error);
// The crowd: its frames in one page set ("crowd.fsh": "lo00".."lo03" seated,
// "hi00".."hi09" cheering, each a page of its own image) and one crowd
// model a stadium model ("crwd00".."crwd24"), strips on its rows whose
// twelve textures "cgGK" (group G, track K) the scene switches.
bool MakeCrowd(Settings& s, Outputs* out, std::string* error);
constexpr int RMART_CROWD_FRAME_COUNT = 14;
extern const char* const RMART_CROWD_FRAMES[RMART_CROWD_FRAME_COUNT];
// What a crowd frame shows: its size, the people across it, the backdrop,
// four shirt colours (person p wears shirt (3p + 1) mod 4) and two skins.
struct CrowdLook {
  int width = 0, height = 0, people = 0;
  uint32_t backdrop = 0;
  uint32_t shirts[4] = {};
  uint32_t skins[2] = {};
};
// The fourteen frames of a look, each a page of its own image under its
// code (RMART_CROWD_FRAMES), in that order.
bool CrowdFramePages(const CrowdLook& look, std::vector<shapetool::NamedShape>* pages, std::string* error);
// The match figure skinned to the match skeleton: each part follows one
// bone of the bind pose (51-bone palette), named "Player____model60".
bool MakeSkinnedFigure(Settings& s, Outputs* out, std::string* error);

// The kit pages (docs/formats/figure.md): a page of RMART_KIT_PAGE_W x
// RMART_KIT_PAGE_H pixels cut into square cells of one colour, one a piece
// of the kit, the figure's parts addressing them by texture coordinates.
enum KitCell {
  RMART_KIT_SHIRT,
  RMART_KIT_SLEEVE,
  RMART_KIT_TRIM,  // collar and cuffs
  RMART_KIT_SHORTS,
  RMART_KIT_SHORTS_TRIM,
  RMART_KIT_SOCKS,
  RMART_KIT_SOCK_TOP,
  RMART_KIT_BLANK,  // white: skin, hair and boots take their vertex colours
  RMART_KIT_CELLS
};
constexpr int RMART_KIT_PAGE_W = 32, RMART_KIT_PAGE_H = 16, RMART_KIT_CELL = 8;
// The kit types of the kits no team owns (render/rm/kits.h's numbers).
constexpr int RMART_KIT_TYPE_GOALIE = 2, RMART_KIT_TYPE_REFEREE = 5, RMART_KIT_TYPE_TRAINING = 6;
// The texture rectangle (u0, v0, u1, v1) of a cell's inner part.
void KitCellUv(int cell, float uv[4]);
shapetool::Image KitPage(const uint32_t colours[RMART_KIT_CELLS]);
// The page as a shape: layout "TXLY,CODE,1,0,W,H,WORD" (the page as it
// stands, shared between page sets by its code and word).
bool KitPageShape(const uint32_t colours[RMART_KIT_CELLS], const std::string& code, uint32_t word,
                  std::vector<uint8_t>* chain, std::string* error);
// The word of kit (id, type)'s dry or wet page: one a page, never 0.
uint32_t KitPageWord(int kitId, int type, int wet);
// "kitNNNN_0.fsh" (dry) and "kitNNNN_1.fsh" (wet: darkened by the source's
// "wet-shade") a kit id, with a page "ktTT" a kit type: the database's
// "teamkits" rows in its "coloridtorgb" colours, the referees', the generic
// goalkeeper's and the two training kits from the source text; and
// "crowdNNNN.fsh" a team with a home kit: the crowd's frames with the
// people in that kit's shirt colours.
bool MakeKits(Settings& s, Outputs* out, std::string* error);
// The light manager's files: light colours and irradiance a lighting
// condition, irradiance a stadium model and condition, and the cover maps
// of the stadium models whose stands shade the pitch.
bool MakeLighting(Settings& s, Outputs* out, std::string* error);

// The generic heads (docs/formats/figure.md): a head model a face and hair
// style at the high level, "head%d_%d_0" over (head id, style) (the scene's
// third argument, the high-detail switch, is always 0), and a head a face
// at the medium and low levels, "headm%d" and "headl%d"; the faces are
// ids -1 .. -RMART_GENERIC_FACES, the referee's RMART_HEAD_REFEREE and the
// game face's RMART_HEAD_GAME_FACE (these two bald: style 0 only). Each is
// skinned to the head bone and draws its hair and brows in the hair cell of
// its page "hr01"; "hair.fsh" holds that page in each hair colour C
// (0 .. RMART_HAIR_COLOURS - 1), coded "hcCC". The render manager's look
// set-up folds the database's ids onto these (render/rm/appearance.h).
bool MakeHeads(Settings& s, Outputs* out, std::string* error);
constexpr int RMART_GENERIC_FACES = 25, RMART_HAIR_STYLES = 11, RMART_HAIR_COLOURS = 13, RMART_SKIN_TONES = 5;
constexpr int RMART_HEAD_REFEREE = -1003, RMART_HEAD_GAME_FACE = -999999;
// The layout word of "gface.fsh"'s page "gfac" (the game face's plain skin).
constexpr uint32_t RMART_GAME_FACE_WORD = 0x7E000001u;
// The head page's cells: the hair (and brows) and the blank the skin, eyes
// and lips take their vertex colours over.
constexpr int RMART_HEAD_HAIR = RMART_KIT_SHIRT, RMART_HEAD_BLANK = RMART_KIT_BLANK;
// A head model's file name without ".ord": level 0 high (by head and
// style), 1 medium, 2 low (by head).
std::string HeadFileName(int level, int head, int hair);
// The word of hair colour c's page: one a colour, never 0, apart from the
// kit pages' words.
uint32_t HairPageWord(int colour);
void HeadPageColours(uint32_t hair, uint32_t out[RMART_KIT_CELLS]);
// Also made by `rmart kits`: a colour id's digit pages, "jnumCCCC.fsh"
// (page "JNum", the shirt digits Jnu0..Jnu9 in its bar block) and
// "snumCCCC.fsh" (page "SNum", Snu0..Snu9), 4-4-4-4 pixels, the digits in
// the colour on clear; and "plrdirt.fsh", every figure's "blnk" (clear)
// and dirt pages DT11..DT32 (docs/formats/figure.md).
constexpr int RMART_SHIRT_DIGIT_W = 16, RMART_SHIRT_DIGIT_H = 32, RMART_SHIRT_DIGITS_W = 256;
constexpr int RMART_SHORTS_DIGIT_W = 8, RMART_SHORTS_DIGIT_H = 16, RMART_SHORTS_DIGITS_W = 128;
// The layout words of those pages (above every kit page's word).
constexpr uint32_t RMART_NUMBER_WORD = 0x40000000u, RMART_DIRT_WORD = 0x50000000u;
bool NumberPageShapes(int colourId, uint32_t colour, std::vector<uint8_t>* shirt, std::vector<uint8_t>* shorts,
                      std::string* error);
bool DirtPageFile(std::vector<uint8_t>* file, std::string* error);

// The corner flags ("cflag.txt": one object of four models "cflag0" ..
// "cflag3", each lying along z, sharing the cloth's texture "cflg") and the
// cloth's waving frames "flga".."flgd" (flags.fsh) (flags.txt).
bool MakeFlags(Settings& s, Outputs* out, std::string* error);
constexpr int RMART_CORNER_FLAGS = 4;
constexpr int RMART_FLAG_FRAME_COUNT = 4;
extern const char* const RMART_FLAG_FRAMES[RMART_FLAG_FRAME_COUNT];

// The advertising boards (adbd.txt, adbd.shp) on the inner faces of the low
// ring of half extents (rx, rz): a page of three adverts stacked, slid by
// the model's texture matrix.
constexpr int RMART_ADBOARD_FRAMES = 3;
bool MakeAdBoards(float rx, float rz, float height, Outputs* out, std::string* error);
shapetool::Image AdBoardPage();

}  // namespace rmart
