// hudmake: the HUD's layout file "indctors.hud" from a layout text, and the
// HUD's texture pages (the indicator atlas "indc", the debug page "tpdb"
// and the on-field page "indi") as PNGs with a shapetool page description.
// The formats are described in docs/formats/hud-layout.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/reloctree/reloctree.h"
#include "tools/shapetool/png_io.h"

namespace hudmake {

struct Element {
  float x = 0, y = 0, width = 0, height = 0;
  uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // RGBA
  std::string image;  // up to four characters
  uint32_t flags = 0;
  int32_t id = 0;
  float fontSize = 0;  // 0: a quad element
  int32_t alignment = 0;
  float textColour[4] = {1, 1, 1, 1};
};

struct Layout {
  std::string name;
  int instance = -1;  // -1: the plain group id
  bool hasAnchor = true;
  float anchor[2] = {0, 0};
  std::vector<Element> elements;
};

// Reads a layout text; false with a message naming the line.
bool Parse(const std::string& text, std::vector<Layout>* layouts, std::string* error);

// The element's 124 bytes as the game reads them.
std::vector<uint8_t> ElementBytes(const Element& element);

// The file's tree: a root "HUD " whose children are the groups in order.
reloctree::Node Tree(const std::vector<Layout>& layouts);

// ---- the texture pages ---------------------------------------------------------
struct SubImage {
  std::string name;
  int x, y, width, height;
};
struct Page {
  std::string code;  // four characters
  shapetool::Image image;
  std::vector<SubImage> members;
};
// The three pages, their sub-images drawn white with their shapes in alpha.
std::vector<Page> Pages();
// The names every page holds (for checks of a layout text against them).
bool PageHasImage(const std::string& name);
// A shapetool page description of the pages, each read from "CODE.png".
std::string PageDescription(const std::vector<Page>& pages);

}  // namespace hudmake
