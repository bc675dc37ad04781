// The kit pages: two page files a kit id, dry and wet ("kitNNNN_0.fsh",
// "kitNNNN_1.fsh"), each holding one page a kit type that id has ("ktTT",
// TT the type in two digits); the wet pages are the dry ones darkened. A page is cut
// into cells of one colour each, one a piece of the kit; the figure's parts
// address the cells by their texture coordinates (docs/formats/figure.md),
// so one figure model wears any kit the page set binds over its "tp01".
//
// The team kits come from the database's text sources: each "teamkits" row
// (team id, kit type, colour ids) painted in the "coloridtorgb" colours.
// Each team with a home kit also gets its supporters: the crowd's fourteen
// frames ("crowdNNNN.fsh", rmart crowd's codes) with the people in its home
// shirt's colours.
// The kits no team owns (the referees', the generic goalkeeper's and the
// two training kits) take their colours from the source text.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shape.h"
#include "tools/rmart/art.h"
#include "tools/shapetool/shapetool.h"

namespace rmart {

namespace kitart {

// The cell of each piece: (column, row) of KIT_CELL-pixel squares.
constexpr int kCellColumns = RMART_KIT_PAGE_W / RMART_KIT_CELL;

// The database text: a header line of column names, then one row a line,
// the values separated by commas. Every row has the header's count of
// values, each a decimal integer.
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<long>> rows;
  int Column(const std::string& name) const {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == name) return static_cast<int>(i);
    return -1;
  }
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

bool ReadTable(const std::string& path, Table* table, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return *error = "kits: cannot read " + path, false;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> cells = Split(line);
    if (table->columns.empty()) {
      table->columns = std::move(cells);
      continue;
    }
    if (cells.size() != table->columns.size()) {
      return *error = path + ":" + std::to_string(number) + ": " + std::to_string(cells.size()) + " values, the header has " +
                      std::to_string(table->columns.size()),
             false;
    }
    std::vector<long> row;
    for (const std::string& c : cells) {
      char* end = nullptr;
      const long v = std::strtol(c.c_str(), &end, 10);
      if (c.empty() || *end != 0) return *error = path + ":" + std::to_string(number) + ": " + c + " is not a number", false;
      row.push_back(v);
    }
    table->rows.push_back(std::move(row));
  }
  if (table->columns.empty()) return *error = path + ": no header line", false;
  return true;
}

// A kit id's two page files: dry and wet.
using KitFiles = std::array<std::vector<shapetool::NamedShape>, 2>;

// One kit page, dry and wet (the kit's colours darkened by `wetShade`, the
// blank cell left white), as a shape of each page file.
bool AddPage(int kitId, int type, const uint32_t colours[RMART_KIT_CELLS], float wetShade, KitFiles* files,
             std::string* error) {
  char code[8];
  std::snprintf(code, sizeof code, "kt%02d", type);
  uint32_t wet[RMART_KIT_CELLS];
  for (int c = 0; c < RMART_KIT_CELLS; ++c) {
    wet[c] = colours[c];
    if (c == RMART_KIT_BLANK) continue;
    uint32_t v = colours[c] & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
      v |= static_cast<uint32_t>(std::lround(static_cast<float>((colours[c] >> shift) & 0xFF) * wetShade)) << shift;
    wet[c] = v;
  }
  for (int w = 0; w < 2; ++w) {
    std::vector<uint8_t> chain;
    if (!KitPageShape(w ? wet : colours, code, KitPageWord(kitId, type, w), &chain, error)) return false;
    (*files)[static_cast<size_t>(w)].push_back(shapetool::NamedShape{code, std::move(chain)});
  }
  return true;
}

// A kit the source text gives: KEY, seven colours.
bool TextKit(Settings& s, const std::string& key, uint32_t colours[RMART_KIT_CELLS], std::string* error) {
  std::vector<std::string> words;
  if (!s.List(key, &words, error)) return false;
  if (words.size() != RMART_KIT_CELLS - 1) {
    return *error = s.At(key) + key + " takes " + std::to_string(RMART_KIT_CELLS - 1) + " colours", false;
  }
  for (int i = 0; i < RMART_KIT_CELLS - 1; ++i) {
    const std::string& w = words[static_cast<size_t>(i)];
    char* end = nullptr;
    const unsigned long v = std::strtoul(w.c_str(), &end, 16);
    if (w.size() != 10 || w.compare(0, 2, "0x") != 0 || *end != 0) {
      return *error = s.At(key) + key + ": " + w + " is not a colour 0xAARRGGBB", false;
    }
    colours[i] = static_cast<uint32_t>(v);
  }
  colours[RMART_KIT_BLANK] = 0xFFFFFFFF;
  return true;
}

bool Ids(Settings& s, const std::string& key, std::vector<int>* ids, std::string* error) {
  std::vector<std::string> words;
  if (!s.List(key, &words, error)) return false;
  for (const std::string& w : words) {
    char* end = nullptr;
    const long v = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end != 0 || v < 0 || v > 99999) return *error = s.At(key) + key + ": " + w + " is no kit id", false;
    ids->push_back(static_cast<int>(v));
  }
  return true;
}

// The digits' own art: a 5 x 7 pixel face, a row a string.
constexpr const char* kDigitFace[10][7] = {
    {"01110", "10001", "10011", "10101", "11001", "10001", "01110"},
    {"00100", "01100", "00100", "00100", "00100", "00100", "01110"},
    {"01110", "10001", "00001", "00010", "00100", "01000", "11111"},
    {"11110", "00001", "00001", "01110", "00001", "00001", "11110"},
    {"00010", "00110", "01010", "10010", "11111", "00010", "00010"},
    {"11111", "10000", "11110", "00001", "00001", "10001", "01110"},
    {"00110", "01000", "10000", "11110", "10001", "10001", "01110"},
    {"11111", "00001", "00010", "00100", "01000", "01000", "01000"},
    {"01110", "10001", "10001", "01110", "10001", "10001", "01110"},
    {"01110", "10001", "10001", "01111", "00001", "00010", "01100"}};

// One colour id's digit page: the ten digits side by side in cells of
// RMART_DIGIT_CELL_W x the page's height, clear between the strokes.
bool DigitPage(char letter, int cellWidth, int height, int pageWidth, uint32_t colour, uint32_t word,
               std::vector<uint8_t>* chain, std::string* error) {
  shapetool::Image im;
  im.width = pageWidth;
  im.height = height;
  im.pixels.assign(static_cast<size_t>(pageWidth) * static_cast<size_t>(height), colour & 0x00FFFFFFu);
  shapetool::BuildOptions o;
  o.type = SHAPE_4444;
  o.mips = false;
  // A margin of one pixel a side round a face stretched over the rest.
  const int faceW = cellWidth - 2, faceH = height - 2;
  for (int d = 0; d < 10; ++d) {
    for (int y = 0; y < faceH; ++y)
      for (int x = 0; x < faceW; ++x) {
        if (kDigitFace[d][y * 7 / faceH][x * 5 / faceW] != '1') continue;
        const size_t at = static_cast<size_t>(y + 1) * static_cast<size_t>(pageWidth) +
                          static_cast<size_t>(d * cellWidth + x + 1);
        im.pixels[at] = colour | 0xFF000000u;
      }
    o.bars.push_back({std::string{letter, 'n', 'u', static_cast<char>('0' + d)}, d * cellWidth, 0, cellWidth, height});
  }
  char layout[64];
  std::snprintf(layout, sizeof layout, "TXLY,%cNum,1,0,%d,%d,%u,x", letter, pageWidth, height, word);
  o.layout = layout;
  return shapetool::BuildShape(im, o, chain, error);
}

// The kit dirt of every figure: "blnk" (clear) and DT11..DT32, mud
// speckles of three patterns (the variant) in two strengths (the level).
bool DirtPages(std::vector<shapetool::NamedShape>* pages, std::string* error) {
  shapetool::BuildOptions o;
  o.type = SHAPE_4444;
  o.mips = false;
  shapetool::Image blank;
  blank.width = blank.height = 8;
  blank.pixels.assign(64, 0x00FFFFFFu);
  char layout[64];
  std::snprintf(layout, sizeof layout, "TXLY,blnk,1,0,8,8,%u,x", RMART_DIRT_WORD);
  o.layout = layout;
  std::vector<uint8_t> chain;
  if (!shapetool::BuildShape(blank, o, &chain, error)) return false;
  pages->push_back({"blnk", std::move(chain)});
  constexpr int kSide = 32;
  for (int variant = 0; variant < 3; ++variant)
    for (int level = 1; level <= 2; ++level) {
      shapetool::Image im;
      im.width = im.height = kSide;
      im.pixels.assign(kSide * kSide, 0x004A3520u);
      // Blobs at fixed places of the variant's pattern; the second level
      // has twice as many and larger ones.
      uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(variant + 1);
      const int blobs = 5 * level;
      for (int b = 0; b < blobs; ++b) {
        seed = seed * 1664525u + 1013904223u;
        const int cx = static_cast<int>(seed >> 8) % kSide, cy = static_cast<int>(seed >> 16) % kSide;
        const int r = 2 + level + static_cast<int>(seed >> 28) % 3;
        for (int y = std::max(0, cy - r); y < std::min(kSide, cy + r + 1); ++y)
          for (int x = std::max(0, cx - r); x < std::min(kSide, cx + r + 1); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
              im.pixels[static_cast<size_t>(y * kSide + x)] = level == 1 ? 0xFF6B4E2Eu : 0xFF4A3520u;
      }
      const std::string code = "DT" + std::to_string(variant + 1) + std::to_string(level);
      std::snprintf(layout, sizeof layout, "TXLY,%s,1,0,%d,%d,%u,x", code.c_str(), kSide, kSide,
                    RMART_DIRT_WORD + static_cast<uint32_t>(variant * 2 + level));
      o.layout = layout;
      chain.clear();
      if (!shapetool::BuildShape(im, o, &chain, error)) return false;
      pages->push_back({code, std::move(chain)});
    }
  return true;
}

}  // namespace kitart

bool DirtPageFile(std::vector<uint8_t>* file, std::string* error) {
  std::vector<shapetool::NamedShape> pages;
  if (!kitart::DirtPages(&pages, error)) return false;
  *file = shapetool::WriteShapeFile(pages);
  return true;
}

bool NumberPageShapes(int colourId, uint32_t colour, std::vector<uint8_t>* shirt, std::vector<uint8_t>* shorts,
                      std::string* error) {
  using namespace kitart;
  std::vector<uint8_t> j, s;
  if (!DigitPage('J', RMART_SHIRT_DIGIT_W, RMART_SHIRT_DIGIT_H, RMART_SHIRT_DIGITS_W, colour,
                 RMART_NUMBER_WORD + 2u * static_cast<uint32_t>(colourId), &j, error) ||
      !DigitPage('S', RMART_SHORTS_DIGIT_W, RMART_SHORTS_DIGIT_H, RMART_SHORTS_DIGITS_W, colour,
                 RMART_NUMBER_WORD + 2u * static_cast<uint32_t>(colourId) + 1u, &s, error))
    return false;
  *shirt = shapetool::WriteShapeFile({{"JNum", std::move(j)}});
  *shorts = shapetool::WriteShapeFile({{"SNum", std::move(s)}});
  return true;
}

uint32_t KitPageWord(int kitId, int type, int wet) {
  return (static_cast<uint32_t>(kitId) * 128u + static_cast<uint32_t>(type)) * 2u + (wet ? 1u : 0u) + 1u;
}

void KitCellUv(int cell, float uv[4]) {
  const int column = cell % kitart::kCellColumns, row = cell / kitart::kCellColumns;
  // A quarter of a cell in from each side: the filtered texels at the
  // rectangle's edge are still the cell's own colour.
  const float inset = RMART_KIT_CELL / 4.0f;
  uv[0] = (static_cast<float>(column * RMART_KIT_CELL) + inset) / RMART_KIT_PAGE_W;
  uv[1] = (static_cast<float>(row * RMART_KIT_CELL) + inset) / RMART_KIT_PAGE_H;
  uv[2] = (static_cast<float>((column + 1) * RMART_KIT_CELL) - inset) / RMART_KIT_PAGE_W;
  uv[3] = (static_cast<float>((row + 1) * RMART_KIT_CELL) - inset) / RMART_KIT_PAGE_H;
}

shapetool::Image KitPage(const uint32_t colours[RMART_KIT_CELLS]) {
  shapetool::Image im;
  im.width = RMART_KIT_PAGE_W;
  im.height = RMART_KIT_PAGE_H;
  im.pixels.resize(static_cast<size_t>(im.width) * static_cast<size_t>(im.height));
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      const int cell = (y / RMART_KIT_CELL) * kitart::kCellColumns + x / RMART_KIT_CELL;
      im.pixels[static_cast<size_t>(y) * static_cast<size_t>(im.width) + static_cast<size_t>(x)] = colours[cell];
    }
  return im;
}

bool KitPageShape(const uint32_t colours[RMART_KIT_CELLS], const std::string& code, uint32_t word,
                  std::vector<uint8_t>* chain, std::string* error) {
  shapetool::BuildOptions o;
  o.type = SHAPE_8888;
  o.mips = false;
  char layout[64];
  std::snprintf(layout, sizeof layout, "TXLY,%s,1,0,%d,%d,%u,x", code.c_str(), RMART_KIT_PAGE_W, RMART_KIT_PAGE_H,
                word);
  o.layout = layout;
  return shapetool::BuildShape(KitPage(colours), o, chain, error);
}

bool MakeKits(Settings& s, Outputs* out, std::string* error) {
  using namespace kitart;
  std::string kitsPath, coloursPath;
  uint32_t referee[RMART_KIT_CELLS], goalie[RMART_KIT_CELLS], trainingHome[RMART_KIT_CELLS],
      trainingAway[RMART_KIT_CELLS];
  std::vector<int> refereeIds;
  float ids[3] = {}, crowdSize[2] = {}, crowdPeople = 0, wetShade = 0;
  CrowdLook crowd;
  if (!s.Numbers("crowd-frame-size", 2, crowdSize, error) || !s.Number("crowd-people", &crowdPeople, error) ||
      !s.Colour("crowd-backdrop", &crowd.backdrop, error) || !s.Colour("crowd-skin-a", &crowd.skins[0], error) ||
      !s.Colour("crowd-skin-b", &crowd.skins[1], error)) {
    return false;
  }
  crowd.width = static_cast<int>(crowdSize[0]);
  crowd.height = static_cast<int>(crowdSize[1]);
  crowd.people = static_cast<int>(crowdPeople);
  const auto pow2 = [](int n) { return n >= 8 && n <= 256 && (n & (n - 1)) == 0; };
  if (!pow2(crowd.width) || !pow2(crowd.height) || crowd.people < 1 || crowd.width / crowd.people < 4) {
    return *error = s.At("crowd-frame-size") + "kits: crowd frame sides that are powers of two from 8 to 256, and "
                                               "people at least 4 pixels wide",
           false;
  }
  if (!s.Number("wet-shade", &wetShade, error)) return false;
  if (wetShade <= 0 || wetShade > 1) return *error = s.At("wet-shade") + "kits: a wet shade above 0, at most 1", false;
  if (!s.Word("teamkits", &kitsPath, error) || !s.Word("colours", &coloursPath, error) ||
      !Ids(s, "referee-kits", &refereeIds, error) || !TextKit(s, "referee", referee, error) ||
      !TextKit(s, "generic-goalie", goalie, error) || !TextKit(s, "training-home", trainingHome, error) ||
      !TextKit(s, "training-away", trainingAway, error) || !s.Numbers("other-kit-ids", 3, ids, error)) {
    return false;
  }
  Table kits, colours;
  if (!ReadTable(kitsPath, &kits, error) || !ReadTable(coloursPath, &colours, error)) return false;
  // The colour table: id -> opaque RGB; an id without a row is black.
  const int cid = colours.Column("colorid"), red = colours.Column("red"), green = colours.Column("green"),
            blue = colours.Column("blue");
  if (cid < 0 || red < 0 || green < 0 || blue < 0) return *error = coloursPath + ": colorid, red, green, blue", false;
  std::map<long, uint32_t> rgb;
  auto component = [](long v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (const auto& row : colours.rows)
    rgb[row[static_cast<size_t>(cid)]] = 0xFF000000u | component(row[static_cast<size_t>(red)]) << 16 |
                                         component(row[static_cast<size_t>(green)]) << 8 |
                                         component(row[static_cast<size_t>(blue)]);
  auto colourOf = [&rgb](long id) {
    const auto it = rgb.find(id);
    return it == rgb.end() ? 0xFF000000u : it->second;
  };
  // The cells in KitCell order and the "teamkits" column each takes.
  static const char* const kCellColumn[RMART_KIT_CELLS - 1] = {"jerseycolor1", "jerseycolor3", "jerseycolor2",
                                                                "shortcolor1",  "shortcolor2",  "sockcolor1",
                                                                "sockcolor2"};
  int at[RMART_KIT_CELLS - 1];
  for (int c = 0; c < RMART_KIT_CELLS - 1; ++c) {
    at[c] = kits.Column(kCellColumn[c]);
    if (at[c] < 0) return *error = kitsPath + ": no column " + kCellColumn[c], false;
  }
  const int team = kits.Column("teamid"), type = kits.Column("kittype");
  if (team < 0 || type < 0) return *error = kitsPath + ": no column teamid or kittype", false;

  std::map<int, KitFiles> files;
  std::map<std::pair<long, long>, bool> seen;
  for (const auto& row : kits.rows) {
    const long id = row[static_cast<size_t>(team)], kind = row[static_cast<size_t>(type)];
    if (id < 0 || id > 99999 || kind < 0 || kind > 99) {
      return *error = kitsPath + ": team " + std::to_string(id) + " kit type " + std::to_string(kind) + " out of range",
             false;
    }
    // The game reads the first row of a (team, type); so does the art.
    if (!seen.emplace(std::make_pair(id, kind), true).second) continue;
    uint32_t cells[RMART_KIT_CELLS];
    for (int c = 0; c < RMART_KIT_CELLS - 1; ++c) cells[c] = colourOf(row[static_cast<size_t>(at[c])]);
    cells[RMART_KIT_BLANK] = 0xFFFFFFFF;
    if (!AddPage(static_cast<int>(id), static_cast<int>(kind), cells, wetShade, &files[static_cast<int>(id)], error)) return false;
    // The team's supporters wear its home shirt: three of four people in
    // its first colour, one in its second.
    if (kind == 0) {
      CrowdLook look = crowd;
      const uint32_t first = cells[RMART_KIT_SHIRT], second = cells[RMART_KIT_TRIM];
      const uint32_t shirts[4] = {first, second, first, first};
      std::copy(shirts, shirts + 4, look.shirts);
      std::vector<shapetool::NamedShape> frames;
      if (!CrowdFramePages(look, &frames, error)) return false;
      char name[24];
      std::snprintf(name, sizeof name, "crowd%04ld.fsh", id);
      out->shapes[name] = shapetool::WriteShapeFile(frames);
    }
  }
  // Kits no team owns: pages of their own types, beside a team's pages
  // when a team has the same id.
  const int goalieId = static_cast<int>(ids[0]), homeTrainingId = static_cast<int>(ids[1]),
            awayTrainingId = static_cast<int>(ids[2]);
  struct Other {
    int id, type;
    const uint32_t* colours;
    const char* key;
  };
  std::vector<Other> others;
  for (int id : refereeIds) others.push_back({id, RMART_KIT_TYPE_REFEREE, referee, "referee-kits"});
  others.push_back({goalieId, RMART_KIT_TYPE_GOALIE, goalie, "other-kit-ids"});
  others.push_back({homeTrainingId, RMART_KIT_TYPE_TRAINING, trainingHome, "other-kit-ids"});
  others.push_back({awayTrainingId, RMART_KIT_TYPE_TRAINING, trainingAway, "other-kit-ids"});
  for (const Other& o : others) {
    if (!seen.emplace(std::make_pair(o.id, o.type), true).second) {
      return *error = s.At(o.key) + "kit id " + std::to_string(o.id) + " has a kit of type " + std::to_string(o.type) +
                      " already",
             false;
    }
    if (!AddPage(o.id, o.type, o.colours, wetShade, &files[o.id], error)) return false;
  }
  // The digits in every colour a kit's numbers may take (an id without a
  // row, 0 among them, in black), and the figures' dirt.
  std::map<long, uint32_t> numberColours = rgb;
  numberColours.emplace(0, 0xFF000000u);
  for (const auto& [colourId, value] : numberColours) {
    if (colourId < 0 || colourId > 9999) continue;
    std::vector<uint8_t> shirt, shorts;
    if (!NumberPageShapes(static_cast<int>(colourId), value, &shirt, &shorts, error)) return false;
    char name[24];
    std::snprintf(name, sizeof name, "jnum%04ld.fsh", colourId);
    out->shapes[name] = std::move(shirt);
    std::snprintf(name, sizeof name, "snum%04ld.fsh", colourId);
    out->shapes[name] = std::move(shorts);
  }
  if (!DirtPageFile(&out->shapes["plrdirt.fsh"], error)) return false;
  for (auto& [id, pages] : files)
    for (int w = 0; w < 2; ++w) {
      char name[24];
      std::snprintf(name, sizeof name, "kit%04d_%d.fsh", id, w);
      out->shapes[name] = shapetool::WriteShapeFile(pages[static_cast<size_t>(w)]);
    }
  return true;
}

}  // namespace rmart
