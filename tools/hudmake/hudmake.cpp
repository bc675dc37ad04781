/*
 * Does two jobs for a HUD: it turns a layout text into a tree, and it paints the built-in images
 * onto pages. Parse fills Layout values, and Tree makes a group of each, with its name, an
 * optional anchor and one fixed-size record per element from ElementBytes. Pages packs the shapes
 * of the Drawings table into images and notes where they went; PageDescription writes those places
 * as text. PageHasImage looks in the same table, so a new entry there is known to both. The limits
 * Parse sets on instances and elements are what keep the ids in Tree within 16 bits.
 */
#include "tools/hudmake/hudmake.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

namespace hudmake {

namespace {

// The last value written, the fourth text colour, ends at byte 120; the remaining four stay zero.
constexpr size_t kElementBytes = 124;

// Low byte first on any host. The vector must already be long enough, which is why Tree resizes
// the anchor's data before filling it.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutFloat(std::vector<uint8_t>& out, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(out, at, v);
}

// Takes the token only if all of it is a number. A 0x prefix is read as hexadecimal, and a double
// holds any 32-bit colour exactly. Infinity and NaN are refused, which leaves NAN free for Parse
// to use as its mark for a word that is no number.
bool Number(const std::string& token, double* out) {
  if (token.empty()) return false;
  char* end = nullptr;
  const double v = token.compare(0, 2, "0x") == 0 ? static_cast<double>(std::strtoull(token.c_str(), &end, 16))
                                                  : std::strtod(token.c_str(), &end);
  if (*end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

struct FlagWord {
  const char* word;
  uint32_t bit;
};
// The values are separate bits, so words combine: mirror and hidden give 3.
constexpr FlagWord kFlagWords[] = {{"mirror", 1}, {"hidden", 2}, {"alignend", 4}, {"mirrorv", 8}};

// ---- drawing of the sub-images ---------------------------------------------------
using Alpha = std::function<float(float u, float v)>;  // u, v in -1..1 over the cell

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// A soft edge one pixel wide at distance d from the shape's border (d > 0
// inside), with `pixel` the size of a pixel in u, v units.
float Edge(float d, float pixel) { return Clamp01(d / pixel + 0.5f); }

// One shape and the page it belongs to. The page must match a code in Pages, or the shape is never
// drawn, and the name must keep to the four characters that Parse allows for an image.
struct Drawn {
  const char* name;
  int width, height;
  const char* page;
  std::function<float(float, float, float)> alpha;  // u, v, pixel
};

const std::vector<Drawn>& Drawings() {
  // Built on the first call and shared from then on. The order of entries is the packing order, so
  // inserting one moves the later shapes of its page.
  static const std::vector<Drawn> drawings = {
      // A plain box: bars, backgrounds, fills.
      {"blok", 16, 16, "indc", [](float, float, float) { return 1.0f; }},
      // A box fading from full at the top to a quarter at the bottom.
      {"grad", 16, 32, "indc", [](float, float v, float) { return 1.0f - 0.75f * (v + 1.0f) / 2.0f; }},
      // A box with a one-pixel frame darker than its inside.
      {"fram", 32, 32, "indc",
       [](float u, float v, float p) { return std::max(std::fabs(u), std::fabs(v)) > 1.0f - 2.5f * p ? 1.0f : 0.55f; }},
      // An arrow pointing down (over a player).
      {"arrw", 32, 32, "indc",
       [](float u, float v, float p) {
         // v grows downwards, so the half width falls from 1 at the top to 0 at the bottom, where
         // the tip is.
         const float half = (1.0f - v) * 0.5f;  // half width at this row
         // The smaller of two edges is the overlap of both shapes: the wedge, cut off at 0.9 above
         // and below.
         return std::min(Edge(half - std::fabs(u), p), Edge(0.9f - std::fabs(v), p));
       }},
      // An arrow pointing right (the off-screen arrow, turned by its angle).
      {"arro", 32, 32, "indc",
       [](float u, float v, float p) {
         const float half = (1.0f - u) * 0.5f;
         return std::min(Edge(half - std::fabs(v), p), Edge(0.9f - std::fabs(u), p));
       }},
      // A ring and a disc (player icons and markers, radar dots).
      {"ring", 32, 32, "indc",
       [](float u, float v, float p) {
         const float r = std::sqrt(u * u + v * v);
         // Inside the outer circle and outside the inner one, which leaves the band from 0.7 to
         // 0.95.
         return std::min(Edge(0.95f - r, p), Edge(r - 0.7f, p));
       }},
      {"disc", 32, 32, "indc", [](float u, float v, float p) { return Edge(0.95f - std::sqrt(u * u + v * v), p); }},
      {"dott", 8, 8, "indc", [](float u, float v, float p) { return Edge(0.95f - std::sqrt(u * u + v * v), p); }},
      // A rounded box behind digits and names.
      {"digb", 32, 32, "indc",
       [](float u, float v, float p) {
         // Measures how far the point lies outside an inner box of 0.6. Allowing 0.38 around that
         // box gives sides at 0.98 and round corners: at u = v = 0.98 the distance is about 0.54,
         // so the corner is clear.
         const float du = std::max(std::fabs(u) - 0.6f, 0.0f), dv = std::max(std::fabs(v) - 0.6f, 0.0f);
         return Edge(0.38f - std::sqrt(du * du + dv * dv), p) * 0.85f;
       }},
      // The radar's pitch: its outline, halfway line and centre circle.
      {"ptch", 64, 48, "indc",
       [](float u, float v, float p) {
         // For this 64-pixel width p is 0.03125 and the limit about 0.92, so the outline is two
         // pixels thick on each side.
         const float outline = std::max(std::fabs(u), std::fabs(v)) > 1.0f - 2.5f * p ? 1.0f : 0.0f;
         const float half = std::fabs(u) < 1.5f * p ? 1.0f : 0.0f;
         const float circle = std::fabs(std::sqrt(u * u * 0.5625f + v * v) - 0.3f) < 2.0f * p ? 1.0f : 0.0f;
         // The floor of 0.3 tints the whole field faintly, and the lines stand out at full
         // strength.
         return std::max({0.3f, outline, half, circle});
       }},
      // The slow-frame warning of the debug page.
      {"slow", 32, 32, "tpdb",
       [](float u, float v, float p) {
         // The bar and the dot below it form an exclamation mark, laid at full strength over a box
         // of half strength.
         const float bar = std::fabs(u) < 0.15f && v < 0.35f && v > -0.85f ? 1.0f : 0.0f;
         const float dot = std::sqrt(u * u + (v - 0.7f) * (v - 0.7f)) < 0.18f ? 1.0f : 0.0f;
         return std::max({Edge(0.95f - std::max(std::fabs(u), std::fabs(v)), p) * 0.5f, bar, dot});
       }},
      // The on-field marker of a throw or a free kick, and a bar.
      {"thrw", 64, 64, "indi",
       [](float u, float v, float p) {
         const float r = std::sqrt(u * u + v * v);
         return std::max(std::min(Edge(0.95f - r, p), Edge(r - 0.75f, p)), Edge(0.2f - r, p));
       }},
      {"vert", 16, 64, "indi", [](float u, float, float p) { return Edge(0.9f - std::fabs(u), p); }},
  };
  return drawings;
}

void Draw(shapetool::Image& image, int x0, int y0, const Drawn& d) {
  // The pixel size follows the longer side, so a 64 x 48 shape uses 2 / 64 in both directions.
  const float pixel = 2.0f / std::max(d.width, d.height);
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      // Samples at pixel centres: in a width of 8, u runs from -0.875 to 0.875.
      const float u = (x + 0.5f) / d.width * 2.0f - 1.0f, v = (y + 0.5f) / d.height * 2.0f - 1.0f;
      const float a = Clamp01(d.alpha(u, v, pixel));
      // Keeps white under every alpha. The rectangle is not checked against the image, so the
      // caller must place it inside.
      image.pixels[static_cast<size_t>(y0 + y) * image.width + x0 + x] =
          static_cast<uint32_t>(std::lround(a * 255.0f)) << 24 | 0xFFFFFFu;
    }
}

}  // namespace

bool Parse(const std::string& text, std::vector<Layout>* layouts, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // The two pointers are the parser's state: none open, inside a layout, or inside an element.
  // They stay valid because a vector grows only while nothing of its kind is open.
  Layout* layout = nullptr;
  Element* element = nullptr;
  auto fail = [&](const std::string& message) {
    *error = "line " + std::to_string(number) + ": " + message;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    if (w.empty()) continue;
    std::vector<double> v;
    for (size_t i = 1; i < w.size(); ++i) {
      double d;
      // Words that are no numbers are marked, not refused, since names are legal in some
      // statements. Note the shift: v[i] belongs to w[i + 1].
      v.push_back(Number(w[i], &d) ? d : NAN);
    }
    // True when the statement has exactly n arguments and all are numbers; the branches call it
    // before they read v.
    auto numbers = [&](size_t n) {
      if (w.size() != n + 1) return false;
      for (double d : v)
        if (std::isnan(d)) return false;
      return true;
    };
    const std::string& key = w[0];
    if (key == "layout") {
      if (layout) return fail("\"layout\" inside a layout");
      if (w.size() != 2 && !(w.size() == 4 && w[2] == "instance")) return fail("layout NAME [instance N]");
      layouts->emplace_back();
      layout = &layouts->back();
      layout->name = w[1];
      if (w.size() == 4) {
        // In layout NAME instance N the number is the fourth word and so v[2]. The upper limit is
        // there because Tree puts it into the low 16 bits of the group's id.
        if (std::isnan(v[2]) || v[2] < 0 || v[2] > 0xFFFF) return fail("an instance number is 0 to 65535");
        layout->instance = static_cast<int>(v[2]);
      }
    } else if (key == "end") {
      // Closes the innermost open thing, so a layout with an element open takes two end lines.
      if (element)
        element = nullptr;
      else if (layout)
        layout = nullptr;
      else
        return fail("\"end\" outside a layout");
    } else if (!layout) {
      // The order of the branches matters: from here on a layout is open, and past the next such
      // test an element is too, so both pointers can be used without a check.
      return fail("\"" + key + "\" outside a layout");
    } else if (key == "anchor" && !element) {
      if (!numbers(2)) return fail("anchor X Y");
      layout->anchor[0] = static_cast<float>(v[0]);
      layout->anchor[1] = static_cast<float>(v[1]);
    } else if (key == "noanchor" && !element) {
      layout->hasAnchor = false;
    } else if (key == "element" && !element) {
      // Elements are numbered in the low 16 bits of their item ids, so the count has to stay
      // within that range.
      if (layout->elements.size() == 0xFFFF) return fail("too many elements");
      layout->elements.emplace_back();
      element = &layout->elements.back();
      if (w.size() == 2) {
        if (std::isnan(v[0])) return fail("element [ID]");
        element->id = static_cast<int32_t>(v[0]);
      } else if (w.size() != 1) {
        return fail("element [ID]");
      }
    } else if (!element) {
      return fail("\"" + key + "\" outside an element");
    } else if (key == "image") {
      if (w.size() != 2 || w[1].size() > 4) return fail("image NAME (up to four characters)");
      element->image = w[1];
    } else if (key == "at") {
      if (!numbers(2)) return fail("at X Y");
      element->x = static_cast<float>(v[0]);
      element->y = static_cast<float>(v[1]);
    } else if (key == "size") {
      if (!numbers(2)) return fail("size W H");
      element->width = static_cast<float>(v[0]);
      element->height = static_cast<float>(v[1]);
    } else if (key == "colour") {
      if (!numbers(1)) return fail("colour RRGGBBAA");
      // One value for all four corners. It needs its 0x: FF8000FF alone is not a number and is
      // refused, while 0xFF8000FF is accepted.
      for (uint32_t& c : element->colours) c = static_cast<uint32_t>(v[0]);
    } else if (key == "corners") {
      if (!numbers(4)) return fail("corners C0 C1 C2 C3");
      for (int i = 0; i < 4; ++i) element->colours[i] = static_cast<uint32_t>(v[i]);
    } else if (key == "flags") {
      for (size_t i = 1; i < w.size(); ++i) {
        bool known = false;
        // Bits are only added, so a second flags line extends the first.
        for (const FlagWord& f : kFlagWords)
          if (w[i] == f.word) element->flags |= f.bit, known = true;
        if (!known) return fail("flags take mirror, hidden, alignend, mirrorv");
      }
    } else if (key == "id") {
      if (!numbers(1)) return fail("id N");
      element->id = static_cast<int32_t>(v[0]);
    } else if (key == "font") {
      if (!numbers(1) || v[0] <= 0) return fail("font SIZE (above 0)");
      element->fontSize = static_cast<float>(v[0]);
    } else if (key == "align") {
      // The position in this list is the stored value: left 0, right 1, centre 2. Reordering it
      // would change the output.
      static const char* const kAlign[] = {"left", "right", "centre"};
      const auto* found = std::find(std::begin(kAlign), std::end(kAlign), w.size() == 2 ? w[1] : "");
      if (found == std::end(kAlign)) return fail("align left, right or centre");
      element->alignment = static_cast<int32_t>(found - std::begin(kAlign));
    } else if (key == "text") {
      if (!numbers(4)) return fail("text R G B A (0 to 1)");
      for (int i = 0; i < 4; ++i) element->textColour[i] = static_cast<float>(v[i]);
    } else {
      return fail("unknown word \"" + key + "\"");
    }
  }
  if (element || layout) return fail("a layout or element is not closed");
  return true;
}

std::vector<uint8_t> ElementBytes(const Element& e) {
  // Bytes 52 to 55, 60 to 63, 68 to 95 and 120 to 123 are not written below and keep this zero.
  std::vector<uint8_t> out(kElementBytes, 0);
  PutFloat(out, 0, e.x);
  PutFloat(out, 4, e.y);
  PutFloat(out, 8, e.width);
  PutFloat(out, 12, e.height);
  for (int i = 0; i < 4; ++i) PutFloat(out, 16 + 4 * i, 1.0f);  // scales and extents
  for (int i = 0; i < 4; ++i) Put32(out, 32 + 4 * i, e.colours[i]);
  // Short names are padded with zero bytes, as four-character codes are.
  for (size_t i = 0; i < 4; ++i) out[48 + i] = i < e.image.size() ? static_cast<uint8_t>(e.image[i]) : 0;
  Put32(out, 56, e.flags);
  Put32(out, 64, static_cast<uint32_t>(e.id));
  PutFloat(out, 96, e.fontSize);
  Put32(out, 100, static_cast<uint32_t>(e.alignment));
  for (int i = 0; i < 4; ++i) PutFloat(out, 104 + 4 * i, e.textColour[i]);
  return out;
}

reloctree::Node Tree(const std::vector<Layout>& layouts) {
  reloctree::Node root;
  root.id = reloctree::IdFromChars("HUD ");
  for (const Layout& l : layouts) {
    reloctree::Node group;
    group.id = 0x47522020u;  // "GR  "
    if (l.instance >= 0) {
      // Instance 5 gives the id 0x47520005. A negative instance keeps the id with two spaces set
      // above.
      group.id = 0x47520000u | static_cast<uint32_t>(l.instance);
      group.instance = true;
    }
    reloctree::Item name;
    name.id = reloctree::IdFromChars("Name");
    name.data.assign(l.name.begin(), l.name.end());
    // The name is stored with a closing zero byte.
    name.data.push_back(0);
    group.items.push_back(name);
    // With noanchor the item is absent, which differs from an anchor at 0, 0.
    if (l.hasAnchor) {
      reloctree::Item tran;
      tran.id = reloctree::IdFromChars("TRAN");
      tran.data.resize(8);
      PutFloat(tran.data, 0, l.anchor[0]);
      PutFloat(tran.data, 4, l.anchor[1]);
      group.items.push_back(tran);
    }
    for (size_t i = 0; i < l.elements.size(); ++i) {
      reloctree::Item pr;
      // The index within the layout makes the id: the third element gets 0x50520002, so the order
      // in the text shows in the ids.
      pr.id = 0x50520000u | static_cast<uint32_t>(i);
      pr.data = ElementBytes(l.elements[i]);
      group.items.push_back(pr);
    }
    root.children.push_back(group);
  }
  return root;
}

std::vector<Page> Pages() {
  struct PageSize {
    const char* code;
    int width, height;
  };
  const PageSize sizes[] = {{"indc", 256, 128}, {"tpdb", 64, 64}, {"indi", 128, 64}};
  std::vector<Page> pages;
  for (const PageSize& s : sizes) {
    Page page;
    page.code = s.code;
    page.image.width = s.width;
    page.image.height = s.height;
    page.image.pixels.assign(static_cast<size_t>(s.width) * s.height, 0x00FFFFFFu);
    // Rows left to right, a pixel apart so that filtering keeps to a member.
    int x = 0, y = 0, row = 0;
    for (const Drawn& d : Drawings()) {
      if (std::string(d.page) != s.code) continue;
      // Starts a new row when the shape would cross the right edge. On indc, ptch would begin at x
      // = 241 and end at 305, past 256, so it goes to x = 0, y = 33.
      if (x + d.width > s.width) {
        x = 0;
        y += row + 1;
        row = 0;
      }
      Draw(page.image, x, y, d);
      std::string name = d.name;
      page.members.push_back({name, x, y, d.width, d.height});
      x += d.width + 1;
      // Keeps the tallest shape of the row, which sets where the next row starts. A page must be
      // high enough for the sum: indc's second row ends at 33 + 48 = 81 of 128.
      row = std::max(row, d.height);
    }
    pages.push_back(page);
  }
  return pages;
}

// Exact match on the name, whichever page the shape is on.
bool PageHasImage(const std::string& name) {
  for (const Drawn& d : Drawings())
    if (name == d.name) return true;
  return false;
}

std::string PageDescription(const std::vector<Page>& pages) {
  std::string out = "# The HUD's pages (hudmake --atlas).\n";
  // Writes the page and shape lines first, then a line per member with its place and size in
  // pixels, such as bar blok 0 0 16 16.
  for (const Page& p : pages) {
    out += "page " + p.code + " 1 0 " + std::to_string(p.image.width) + " " + std::to_string(p.image.height) + "\n";
    out += "shape " + p.code + " " + p.code + ".png\n";
    for (const SubImage& m : p.members) {
      out += "bar " + m.name + " " + std::to_string(m.x) + " " + std::to_string(m.y) + " " +
             std::to_string(m.width) + " " + std::to_string(m.height) + "\n";
    }
  }
  return out;
}

}  // namespace hudmake
