/*
 * Turns a transition text into the bytes of a viewer file. Compile calls Parse, which replaces the
 * ${NAME} marks, splits the text into tokens with their line numbers and runs the Parser over
 * them. The Parser gathers camera, textures and objects, and only after the whole text is accepted
 * does Tree lay them out as nodes and items, working out the keyed movement and alpha for each
 * frame. The tree is then serialised and, on request, packed. Failures travel back as false with a
 * message in the caller's error string.
 */
#include "tools/tvbmake/tvbmake.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/lzpack.h"
#include "tools/shapetool/shapetool.h"

namespace tvbmake {

namespace {

// ---- ids and bytes -----------------------------------------------------------------

uint32_t Id4(const char* s) {
  // The first character lands in the top byte, so "GLOB" is 0x474C4F42. Going through uint8_t
  // keeps a negative char from spreading its sign over the other bytes.
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}
// Two letters and a 16-bit number share one id: ('M', 'D', 10) gives 0x4D44000A. A number of -1
// puts two spaces in the low half instead.
uint32_t Id2(char a, char b, int n) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 |
         (n == -1 ? 0x2020u : static_cast<uint32_t>(n) & 0xFFFFu);
}

// Writes the lowest byte first whatever the host's byte order. PutInt and PutFloat both end here,
// so the numbers Tree puts into items share that order.
void PutWord(std::vector<uint8_t>* out, uint32_t w) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(w >> (8 * k)));
}
void PutInt(std::vector<uint8_t>* out, int32_t v) { PutWord(out, static_cast<uint32_t>(v)); }
void PutFloat(std::vector<uint8_t>* out, float f) {
  uint32_t w;
  // Copies the bit pattern, not the value: 1.0f becomes 0x3F800000.
  std::memcpy(&w, &f, 4);
  PutWord(out, w);
}

reloctree::Item MakeItem(uint32_t id, std::vector<uint8_t> data) {
  reloctree::Item item;
  item.id = id;
  item.data = std::move(data);
  return item;
}

// ---- the block letters ---------------------------------------------------------------

struct GlyphRow {
  char c;
  // Seven rows from the top down, five dots each. Bit 4 is the leftmost dot and bit 0 the
  // rightmost, which is how Logo and Mesh test them.
  uint8_t rows[7];
};
// Glyph searches this from the front, so the order is free. It looks for the upper-case form of a
// letter, so an entry with a lower-case letter would never be found.
constexpr GlyphRow kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},                      {'-', {0, 0, 0, 0x1F, 0, 0, 0}},
    {'.', {0, 0, 0, 0, 0, 0x0C, 0x0C}},                {':', {0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0, 0x04}},
};

// ---- the text ------------------------------------------------------------------------

struct Token {
  std::string text;
  // Tells "12" in quotes from a bare 12: the number and colour readers refuse quoted tokens, and
  // Text accepts nothing else.
  bool quoted = false;
  int line = 0;
};

// Splits the text into words and quoted strings. A quoted string may hold spaces and '#', has no
// escapes and must close on its own line. Outside quotes '#' starts a comment even straight after
// a word, so "end#x" gives the word "end".
bool Tokenise(const std::string& text, std::vector<Token>* out, std::string* error) {
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      Token t{"", true, line};
      ++i;
      while (i < text.size() && text[i] != '"' && text[i] != '\n') t.text += text[i++];
      if (i >= text.size() || text[i] != '"') {
        *error = "line " + std::to_string(line) + ": unterminated text";
        return false;
      }
      ++i;
      out->push_back(t);
    } else {
      // White space, '#' and an opening quote were dealt with above, so this token gets at least
      // one character and the loop moves on. A quote further inside a word is just part of it.
      Token t{"", false, line};
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '#') t.text += text[i++];
      out->push_back(t);
    }
  }
  return true;
}

// A placement at one frame: the translation, the turn about z in degrees and the scale along x and
// y.
struct Key {
  int frame;
  float t[3], rot, scale[2];
};

// Names its frame member as Key does, because Between reads it from either type.
struct AlphaKey {
  int frame;
  float value;
};

// One mesh as the text describes it, before it is spread over frames. Positions and coordinates
// are added in step, vertex by vertex, so one corner index serves both arrays.
struct MeshDesc {
  std::vector<float> positions;  // 3 a vertex, object space
  std::vector<float> uvs;        // 2 a vertex
  std::vector<int32_t> corners;  // 3 a triangle
  // -1 means no texture. If grab is set as well, Tree writes -1 whatever stands here.
  int texture = -1;
  bool grab = false;
  // Kept apart from the colour because opaque white can also be asked for: without the 'colour'
  // word no colour items are written.
  bool hasColour = false;
  uint32_t colour = 0xFFFFFFFF;
  // Strictly rising in frames. Empty means that the mesh gets no alpha item at all.
  std::vector<AlphaKey> alpha;
};

struct ObjectDesc {
  // Holds at least one key once Object has returned true, which Between relies on when it takes
  // front() and back().
  std::vector<Key> keys;
  std::vector<MeshDesc> meshes;
};

// Reads the tokens once from front to back. Call Run first and Tree only if it returned true. The
// reading methods return false after setting the error, so callers pass the false on without
// adding a message. The error string belongs to the caller and must outlive the parser.
class Parser {
 public:
  Parser(std::vector<Token> tokens, std::string base, std::string* error)
      : t_(std::move(tokens)), base_(std::move(base)), error_(error) {}

  // Statements may come in any order and a repeated 'frames' or 'camera' setting replaces the
  // earlier one. The frame count is therefore checked at the end and not where the objects are
  // read.
  bool Run() {
    while (More()) {
      // The reference stays good while further tokens are read, because the token vector does not
      // change after construction.
      const Token& w = Next();
      if (w.text == "frames") {
        // With at most 4096 frames the last one is 4095, which is also the highest frame that
        // placement and alpha keys accept.
        if (!Int(&frames_, 1, 4096)) return false;
      } else if (w.text == "vertexanim") {
        vertexAnim_ = true;
      } else if (w.text == "camera") {
        if (!Camera()) return false;
      } else if (w.text == "texture") {
        if (!Texture()) return false;
      } else if (w.text == "object") {
        if (!Object()) return false;
      } else {
        return Fail(w, "unknown word '" + w.text + "'");
      }
    }
    if (frames_ == 0) return Fail(line_, "no frame count");
    return true;
  }

  reloctree::Node Tree() const;

 private:
  bool More() const { return pos_ < t_.size(); }
  // Needs a token to be left, so callers test More or Peek first. It notes the line, so an error
  // about something missing at the end of the text names the line of the last token read.
  const Token& Next() {
    const Token& tok = t_[pos_++];
    line_ = tok.line;
    return tok;
  }
  const Token* Peek() const { return More() ? &t_[pos_] : nullptr; }
  // Decides whether an optional number such as a mesh's z follows, without consuming it. The whole
  // word must be a number: "2x" is none. "inf" passes here and is then refused by Float with a
  // message.
  bool PeekNumber() const {
    const Token* p = Peek();
    if (!p || p->quoted) return false;
    char* end = nullptr;
    std::strtod(p->text.c_str(), &end);
    return end && *end == 0 && !p->text.empty();
  }
  bool Fail(const Token& at, const std::string& why) { return Fail(at.line, why); }
  bool Fail(int line, const std::string& why) {
    *error_ = "line " + std::to_string(line) + ": " + why;
    return false;
  }
  bool Float(float* out) {
    if (!More()) return Fail(line_, "a number is missing");
    const Token& tok = Next();
    char* end = nullptr;
    const double v = std::strtod(tok.text.c_str(), &end);
    if (tok.quoted || tok.text.empty() || *end != 0 || !std::isfinite(v)) return Fail(tok, "'" + tok.text + "' is not a number");
    *out = static_cast<float>(v);
    return true;
  }
  // Accepts lo to hi inclusive. Base 0 allows hexadecimal and reads a leading zero as octal, so
  // "010" is 8. A number too large for long comes back as its limit and fails the range test.
  bool Int(int* out, long lo, long hi) {
    if (!More()) return Fail(line_, "a number is missing");
    const Token& tok = Next();
    char* end = nullptr;
    const long v = std::strtol(tok.text.c_str(), &end, 0);
    if (tok.quoted || tok.text.empty() || *end != 0 || v < lo || v > hi)
      return Fail(tok, "'" + tok.text + "' is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    *out = static_cast<int>(v);
    return true;
  }
  bool Colour(uint32_t* out) {
    if (!More()) return Fail(line_, "a colour is missing");
    const Token& tok = Next();
    char* end = nullptr;
    const unsigned long v = std::strtoul(tok.text.c_str(), &end, 16);
    // Eight characters are required so that the alpha cannot be forgotten: "ff0000" is an error
    // and is not read as a colour with alpha 0.
    if (tok.quoted || tok.text.size() != 8 || *end != 0) return Fail(tok, "'" + tok.text + "' is not an AARRGGBB colour");
    *out = static_cast<uint32_t>(v);
    return true;
  }
  bool Text(std::string* out) {
    // A token of the wrong kind is left unread, so the message carries the line of the token
    // before it.
    if (!More() || !Peek()->quoted) return Fail(line_, "a quoted text is missing");
    *out = Next().text;
    return true;
  }

  bool Camera();
  bool Texture();
  bool Object();
  bool Mesh(ObjectDesc* object);
  bool Logo(const std::string& text, int w, int h, uint32_t fg, uint32_t bg, std::vector<uint8_t>* out);

  std::vector<Token> t_;
  size_t pos_ = 0;
  int line_ = 1;
  std::string base_;
  std::string* error_;

  // 0 marks a count not given yet. Int accepts nothing below 1, so the two cannot be mixed up.
  int frames_ = 0;
  bool vertexAnim_ = false;
  float view_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float near_ = 1.0f, far_ = 1000.0f, fov_ = 90.0f;
  // Finished items in the order of the text, which Tree copies into the root as they are.
  std::vector<reloctree::Item> textures_;
  std::vector<ObjectDesc> objects_;
};

// Takes settings in any order until a word it does not know, which it leaves for Run to read as
// the next statement.
bool Parser::Camera() {
  while (PeekNumber() == false && Peek() && !Peek()->quoted) {
    const std::string& w = Peek()->text;
    if (w == "fov") {
      Next();
      if (!Float(&fov_)) return false;
    } else if (w == "near") {
      Next();
      if (!Float(&near_)) return false;
    } else if (w == "far") {
      Next();
      if (!Float(&far_)) return false;
    } else if (w == "view") {
      Next();
      for (float& v : view_)
        if (!Float(&v)) return false;
    } else {
      break;
    }
  }
  // Tested after the last setting, so the order of near and far does not matter. Values not given
  // count with their defaults: "camera near 2000" alone fails because far is still 1000.
  if (!(near_ > 0.0f && far_ > near_ && fov_ > 0.0f && fov_ < 180.0f))
    return Fail(line_, "the camera needs 0 < near < far and a field of view between 0 and 180");
  return true;
}

bool Parser::Texture() {
  int index;
  // The index must fit the 16-bit number in the item's id.
  if (!Int(&index, 0, 0xFFFE)) return false;
  if (!More()) return Fail(line_, "a texture kind is missing");
  const Token& kind = Next();
  if (kind.text == "name") {
    std::string name;
    if (!Text(&name)) return false;
    std::vector<uint8_t> data(name.begin(), name.end());
    // The closing zero lets the reader use the item's bytes directly as a C string.
    data.push_back(0);
    textures_.push_back(MakeItem(Id2('T', 'N', index), std::move(data)));
  } else if (kind.text == "shape") {
    std::string path;
    if (!Text(&path)) return false;
    // A path that starts with '/' is used as it is and others are taken from the text's directory.
    // An empty path is not joined, so it fails to open instead of naming the directory.
    std::string full = path.empty() || path[0] == '/' ? path : base_ + "/" + path;
    std::ifstream in(full, std::ios::binary);
    if (!in) return Fail(kind, "cannot read '" + full + "'");
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A wrong file is reported here with its line, instead of ending up inside the output.
    if (!SHAPEFILE_check(data.data(), data.size())) return Fail(kind, "'" + full + "' is not a shape file");
    textures_.push_back(MakeItem(Id2('T', 'X', index), std::move(data)));
  } else if (kind.text == "logo") {
    std::string text;
    int w, h;
    uint32_t fg, bg;
    if (!Text(&text) || !Int(&w, 8, 1024) || !Int(&h, 8, 1024) || !Colour(&fg) || !Colour(&bg)) return false;
    std::vector<uint8_t> data;
    if (!Logo(text, w, h, fg, bg, &data)) return false;
    textures_.push_back(MakeItem(Id2('T', 'X', index), std::move(data)));
  } else {
    return Fail(kind, "a texture is 'name', 'shape' or 'logo'");
  }
  return true;
}

// Draws the text in block letters, centred on a plain background, and wraps the picture as a shape
// file, so a logo enters the tree just as an embedded file does.
bool Parser::Logo(const std::string& text, int w, int h, uint32_t fg, uint32_t bg, std::vector<uint8_t>* out) {
  if (text.empty()) return Fail(line_, "an empty logo text");
  shapetool::Image image;
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<size_t>(w) * h, bg);
  // Each letter is five dots wide with one empty column after it, except the last: "AB" takes 11
  // columns.
  const int columns = static_cast<int>(text.size()) * 6 - 1;
  // The largest whole dot size that leaves about two pixels free on each side. "AB" in 64 x 16
  // gives min(60 / 11, 12 / 7) = min(5, 1) = 1. The lower limit of 1 keeps a text that does not
  // fit visible in part.
  const int cell = std::max(1, std::min((w - 4) / columns, (h - 4) / 7));
  // Goes on the example above: x0 is (64 - 11) / 2 = 26 and y0 is (16 - 7) / 2 = 4. For a text
  // wider than the picture x0 is negative.
  const int x0 = (w - columns * cell) / 2, y0 = (h - 7 * cell) / 2;
  for (size_t ch = 0; ch < text.size(); ++ch) {
    uint8_t rows[7];
    if (!Glyph(text[ch], rows)) return Fail(line_, std::string("no block letter for '") + text[ch] + "'");
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c) {
        if (!(rows[r] >> (4 - c) & 1)) continue;
        for (int y = 0; y < cell; ++y)
          for (int x = 0; x < cell; ++x) {
            const int px = x0 + (static_cast<int>(ch) * 6 + c) * cell + x, py = y0 + r * cell + y;
            // Clips the dots of a text that is too wide. Without the test a negative x0 would
            // write outside the picture or into the row before.
            if (px >= 0 && px < w && py >= 0 && py < h) image.pixels[static_cast<size_t>(py) * w + px] = fg;
          }
      }
  }
  shapetool::BuildOptions options;
  std::vector<uint8_t> chain;
  std::string why;
  if (!shapetool::BuildShape(image, options, &chain, &why)) return Fail(line_, "the logo image: " + why);
  *out = shapetool::WriteShapeFile({{"logo", chain}});
  return true;
}

// Reads keys and meshes, in any mixture, up to 'end'. The object is stored only when it is closed.
bool Parser::Object() {
  ObjectDesc object;
  for (;;) {
    if (!More()) return Fail(line_, "an object is not closed with 'end'");
    const Token& w = Next();
    if (w.text == "end") break;
    if (w.text == "key") {
      Key k{};
      // Key k{} sets everything to zero, and a scale of zero would shrink the object to a point.
      k.scale[0] = k.scale[1] = 1.0f;
      if (!Int(&k.frame, 0, 4095) || !Float(&k.t[0]) || !Float(&k.t[1]) || !Float(&k.t[2])) return false;
      while (Peek() && !Peek()->quoted && (Peek()->text == "rot" || Peek()->text == "scale")) {
        const std::string what = Next().text;
        if (what == "rot") {
          if (!Float(&k.rot)) return false;
        } else if (!Float(&k.scale[0]) || !Float(&k.scale[1])) {
          return false;
        }
      }
      // Equal frames are refused too, because Between divides by the distance between neighbouring
      // keys.
      if (!object.keys.empty() && k.frame <= object.keys.back().frame) return Fail(w, "keys must go forward in frames");
      object.keys.push_back(k);
    } else if (w.text == "mesh") {
      if (!Mesh(&object)) return false;
    } else {
      return Fail(w, "unknown word '" + w.text + "' in an object");
    }
  }
  // An object without keys gets one that changes nothing, so it stands still at the origin and the
  // later steps need no special case.
  if (object.keys.empty()) {
    Key k{};
    k.scale[0] = k.scale[1] = 1.0f;
    object.keys.push_back(k);
  }
  objects_.push_back(std::move(object));
  return true;
}

// Adds four vertices of its own and counts its corners from those already there: the second quad
// of a mesh uses 4, 5, 6 and 4, 6, 7.
void AddQuad(MeshDesc* m, float x0, float y0, float x1, float y1, float z, float u0, float v0, float u1, float v1) {
  const int32_t base = static_cast<int32_t>(m->positions.size() / 3);
  // Bottom-left, bottom-right, top-right, top-left; v runs down the picture.
  const float p[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  const float t[4][2] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
  for (int i = 0; i < 4; ++i) {
    m->positions.insert(m->positions.end(), {p[i][0], p[i][1], z});
    m->uvs.insert(m->uvs.end(), {t[i][0], t[i][1]});
  }
  // Counter-clockwise as the camera sees them (x right, y up).
  m->corners.insert(m->corners.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Reads a shape with its numbers, then options up to 'end'. The z is optional because no option is
// a number, so one look ahead settles whether it was given.
bool Parser::Mesh(ObjectDesc* object) {
  MeshDesc m;
  if (!More()) return Fail(line_, "a mesh shape is missing");
  const Token& shape = Next();
  float z = 0.0f;
  if (shape.text == "rect") {
    float x0, y0, x1, y1;
    if (!Float(&x0) || !Float(&y0) || !Float(&x1) || !Float(&y1)) return false;
    if (PeekNumber() && !Float(&z)) return false;
    // Swapped edges would turn the triangles over, so they are refused and not sorted.
    if (!(x1 > x0 && y1 > y0)) return Fail(shape, "a rectangle needs x0 < x1 and y0 < y1");
    AddQuad(&m, x0, y0, x1, y1, z, 0, 0, 1, 1);
  } else if (shape.text == "disc") {
    float cx, cy, r;
    int segments;
    if (!Float(&cx) || !Float(&cy) || !Float(&r) || !Int(&segments, 3, 256)) return false;
    if (PeekNumber() && !Float(&z)) return false;
    if (!(r > 0.0f)) return Fail(shape, "a disc needs a radius above 0");
    // Vertex 0 is the centre and the rim follows as vertices 1 to segments.
    m.positions.insert(m.positions.end(), {cx, cy, z});
    m.uvs.insert(m.uvs.end(), {0.5f, 0.5f});
    for (int s = 0; s < segments; ++s) {
      const double a = 2.0 * 3.14159265358979 * s / segments;
      const float c = static_cast<float>(std::cos(a)), sn = static_cast<float>(std::sin(a));
      m.positions.insert(m.positions.end(), {cx + r * c, cy + r * sn, z});
      // The sine is subtracted because v runs down the picture while y runs up.
      m.uvs.insert(m.uvs.end(), {0.5f + 0.5f * c, 0.5f - 0.5f * sn});
    }
    // The remainder closes the fan: with 8 segments the last triangle is 0, 8, 1.
    for (int s = 0; s < segments; ++s) m.corners.insert(m.corners.end(), {0, 1 + s, 1 + (s + 1) % segments});
  } else if (shape.text == "text") {
    std::string text;
    float x, y, height;
    if (!Text(&text) || !Float(&x) || !Float(&y) || !Float(&height)) return false;
    if (PeekNumber() && !Float(&z)) return false;
    if (!(height > 0.0f) || text.empty()) return Fail(shape, "a text needs letters and a height above 0");
    // A letter is seven dots high and the text is centred on x and y. "AB" with height 7 has dots
    // of size 1 and a width of 11, so it starts at x - 5.5 and its top is y + 3.5.
    const float cell = height / 7.0f;
    const float width = (static_cast<float>(text.size()) * 6.0f - 1.0f) * cell;
    const float left = x - width * 0.5f, top = y + height * 0.5f;
    for (size_t ch = 0; ch < text.size(); ++ch) {
      uint8_t rows[7];
      if (!Glyph(text[ch], rows)) return Fail(shape, std::string("no block letter for '") + text[ch] + "'");
      for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c) {
          if (!(rows[r] >> (4 - c) & 1)) continue;
          const float cx0 = left + (static_cast<float>(ch) * 6.0f + static_cast<float>(c)) * cell;
          const float cy1 = top - static_cast<float>(r) * cell;
          // Every lit dot is a separate quad that shows the full texture. No vertices are shared
          // between dots.
          AddQuad(&m, cx0, cy1 - cell, cx0 + cell, cy1, z, 0, 0, 1, 1);
        }
    }
  } else {
    return Fail(shape, "a mesh is 'rect', 'disc' or 'text'");
  }
  for (;;) {
    if (!More()) return Fail(line_, "a mesh is not closed with 'end'");
    const Token& w = Next();
    if (w.text == "end") break;
    if (w.text == "texture") {
      if (!Int(&m.texture, 0, 0xFFFE)) return false;
    } else if (w.text == "grab") {
      m.grab = true;
    } else if (w.text == "colour") {
      if (!Colour(&m.colour)) return false;
      m.hasColour = true;
    } else if (w.text == "alpha") {
      // Takes words as long as they contain ':', so the next option ends the list. Keys of a
      // second 'alpha' are added to the first and must go on from its last frame.
      while (Peek() && !Peek()->quoted && Peek()->text.find(':') != std::string::npos) {
        const Token& k = Next();
        const size_t colon = k.text.find(':');
        char* e1 = nullptr;
        char* e2 = nullptr;
        const std::string f = k.text.substr(0, colon), v = k.text.substr(colon + 1);
        const long frame = std::strtol(f.c_str(), &e1, 10);
        const double value = std::strtod(v.c_str(), &e2);
        if (f.empty() || v.empty() || *e1 || *e2 || frame < 0 || frame > 4095 || !std::isfinite(value))
          return Fail(k, "an alpha key is FRAME:VALUE");
        // The same rule as for placement keys, and for the same division in Between.
        if (!m.alpha.empty() && frame <= m.alpha.back().frame) return Fail(k, "alpha keys must go forward in frames");
        m.alpha.push_back({static_cast<int>(frame), static_cast<float>(value)});
      }
      if (m.alpha.empty()) return Fail(w, "'alpha' needs FRAME:VALUE keys");
    } else {
      return Fail(w, "unknown word '" + w.text + "' in a mesh");
    }
  }
  object->meshes.push_back(std::move(m));
  return true;
}

// Linear between the keys, held before the first and after the last.
template <typename K, typename F>
void Between(const std::vector<K>& keys, int frame, F&& blend) {
  // Needs at least one key. With a single key one of these two tests applies for any frame, so the
  // loop below runs only between two keys.
  if (frame <= keys.front().frame) return blend(keys.front(), keys.front(), 0.0f);
  if (frame >= keys.back().frame) return blend(keys.back(), keys.back(), 0.0f);
  for (size_t i = 1; i < keys.size(); ++i)
    if (frame <= keys[i].frame) {
      // With keys at 0 and 30, frame 10 gives one third, so an x going from 0 to 3 stands at 1. On
      // the later key itself s is exactly 1.
      const float s = static_cast<float>(frame - keys[i - 1].frame) / static_cast<float>(keys[i].frame - keys[i - 1].frame);
      return blend(keys[i - 1], keys[i], s);
    }
}

// Scale, then the turn about z, then the translation (row vectors).
void Placement(const std::vector<Key>& keys, int frame, float m[16]) {
  Between(keys, frame, [&](const Key& a, const Key& b, float s) {
    auto mix = [s](float x, float y) { return x + (y - x) * s; };
    // Angles are mixed as plain numbers, not along the shorter way: from 350 to 10 the object
    // turns back through 180.
    const double rad = mix(a.rot, b.rot) * 3.14159265358979 / 180.0;
    const float c = static_cast<float>(std::cos(rad)), sn = static_cast<float>(std::sin(rad));
    const float sx = mix(a.scale[0], b.scale[0]), sy = mix(a.scale[1], b.scale[1]);
    // The first two rows are the scaled and turned x and y axes and the last is the translation.
    // With sx 2 and a turn of 90 degrees the point (1, 0) goes to (0, 2).
    const float out[16] = {sx * c, sx * sn, 0, 0, -sy * sn, sy * c, 0, 0, 0, 0, 1, 0,
                           mix(a.t[0], b.t[0]), mix(a.t[1], b.t[1]), mix(a.t[2], b.t[2]), 1};
    std::memcpy(m, out, sizeof out);
  });
}

// Must not be called with an empty list. Tree checks for that before it writes the alpha values.
float AlphaAt(const std::vector<AlphaKey>& keys, int frame) {
  float v = 0.0f;
  Between(keys, frame, [&](const AlphaKey& a, const AlphaKey& b, float s) { v = a.value + (b.value - a.value) * s; });
  return v;
}

// Works purely from what Run gathered and changes nothing in the parser. The order of the numbers
// inside an item is the file layout, so it has to stay in step with the reader.
reloctree::Node Parser::Tree() const {
  reloctree::Node root;
  root.id = Id4("TVBR");
  std::vector<uint8_t> glob;
  PutInt(&glob, static_cast<int32_t>(objects_.size()));
  PutInt(&glob, frames_);
  PutInt(&glob, vertexAnim_ ? 1 : 0);
  root.items.push_back(MakeItem(Id4("GLOB"), glob));
  std::vector<uint8_t> camr;
  // The item is 19 floats, 76 bytes: the matrix in the order of the text, then near, far and the
  // field of view.
  for (float v : view_) PutFloat(&camr, v);
  PutFloat(&camr, near_);
  PutFloat(&camr, far_);
  PutFloat(&camr, fov_);
  root.items.push_back(MakeItem(Id4("CAMR"), camr));
  for (const reloctree::Item& t : textures_) root.items.push_back(t);
  for (size_t i = 0; i < objects_.size(); ++i) {
    const ObjectDesc& o = objects_[i];
    reloctree::Node mo;
    mo.id = Id2('M', 'O', static_cast<int>(i));
    // One matrix of 64 bytes for each frame. With vertex animation the movement goes into the
    // vertices further down, and writing it here too would place the object twice.
    if (!vertexAnim_)
      for (int f = 0; f < frames_; ++f) {
        float m[16];
        Placement(o.keys, f, m);
        std::vector<uint8_t> md;
        for (float v : m) PutFloat(&md, v);
        mo.items.push_back(MakeItem(Id2('M', 'D', f), md));
      }
    for (size_t j = 0; j < o.meshes.size(); ++j) {
      const MeshDesc& m = o.meshes[j];
      reloctree::Node me;
      me.id = Id2('M', 'E', static_cast<int>(j));
      // Coordinates are written only for a mesh that shows a picture, though each shape produced
      // them while it was read.
      const bool hasUV = m.grab || m.texture >= 0;
      std::vector<uint8_t> user;
      PutInt(&user, hasUV ? 1 : 0);
      PutInt(&user, m.grab ? -1 : m.texture);
      PutInt(&user, m.hasColour ? 1 : 0);
      PutInt(&user, m.grab ? 1 : 0);
      PutInt(&user, static_cast<int32_t>(m.corners.size() / 3));
      me.items.push_back(MakeItem(Id4("USER"), user));
      // One array in object space, or one for each frame with the placement already applied.
      const int arrays = vertexAnim_ ? frames_ : 1;
      for (int f = 0; f < arrays; ++f) {
        float p[16];
        if (vertexAnim_) Placement(o.keys, f, p);
        std::vector<uint8_t> vt;
        for (size_t v = 0; v + 2 < m.positions.size(); v += 3) {
          const float x = m.positions[v], y = m.positions[v + 1], z = m.positions[v + 2];
          // The same product that a matrix item stands for, with the point as a row vector, so
          // both modes put the vertices in the same place.
          if (vertexAnim_) {
            PutFloat(&vt, x * p[0] + y * p[4] + z * p[8] + p[12]);
            PutFloat(&vt, x * p[1] + y * p[5] + z * p[9] + p[13]);
            PutFloat(&vt, x * p[2] + y * p[6] + z * p[10] + p[14]);
          } else {
            PutFloat(&vt, x);
            PutFloat(&vt, y);
            PutFloat(&vt, z);
          }
        }
        me.items.push_back(MakeItem(Id2('V', 'T', f), vt));
      }
      std::vector<uint8_t> corners;
      // The same bytes are also written as UVFA, which works because coordinate n belongs to
      // vertex n.
      for (int32_t c : m.corners) PutInt(&corners, c);
      me.items.push_back(MakeItem(Id4("VTFA"), corners));
      if (hasUV) {
        std::vector<uint8_t> uv;
        for (float v : m.uvs) PutFloat(&uv, v);
        me.items.push_back(MakeItem(Id4("UVUV"), uv));
        me.items.push_back(MakeItem(Id4("UVFA"), corners));
      }
      if (m.hasColour) {
        std::vector<uint8_t> colr, co;
        PutWord(&colr, m.colour);
        // The mesh has a single colour, so every corner points at entry 0.
        for (size_t c = 0; c < m.corners.size(); ++c) PutInt(&co, 0);
        me.items.push_back(MakeItem(Id4("COLR"), colr));
        me.items.push_back(MakeItem(Id2('C', 'O', 0), co));
      }
      if (!m.alpha.empty()) {
        std::vector<uint8_t> alph;
        // Spreads the keys into one float for each frame: "0:0 30:1" over 31 frames gives 31
        // values, with 0.5 at frame 15.
        for (int f = 0; f < frames_; ++f) PutFloat(&alph, AlphaAt(m.alpha, f));
        me.items.push_back(MakeItem(Id4("ALPH"), alph));
      }
      mo.children.push_back(std::move(me));
    }
    root.children.push_back(std::move(mo));
  }
  return root;
}

// Runs on the raw text before comments are removed, so a name used inside a comment must be
// defined as well. Failure shows only in the error string, since an empty result is also what an
// empty text gives.
std::string Substitute(const std::string& text, const Options& options, std::string* error) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "${") == 0) {
      const size_t close = text.find('}', i);
      if (close == std::string::npos) {
        *error = "an unclosed ${";
        return {};
      }
      // For "${N}" at position 0 the brace is at 3, so one character is taken from position 2.
      const std::string name = text.substr(i + 2, close - i - 2);
      const auto it = options.defines.find(name);
      if (it == options.defines.end()) {
        *error = "'" + name + "' is not defined (--define " + name + "=...)";
        return {};
      }
      // The value goes straight to the output and is not searched again, so a "${" inside it stays
      // as it is and a value cannot expand for ever.
      out += it->second;
      i = close + 1;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

// Both cases of a letter give the same shape. For an unknown character it returns false and leaves
// rows unfilled, so callers must check before drawing.
bool Glyph(char c, uint8_t rows[7]) {
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const GlyphRow& g : kGlyphs)
    if (g.c == u) {
      std::memcpy(rows, g.rows, 7);
      return true;
    }
  return false;
}

bool Parse(const std::string& text, const std::string& base_dir, const Options& options, reloctree::Node* root,
           std::string* error) {
  // A message left from an earlier call would look like a failure of Substitute in the test below.
  error->clear();
  const std::string expanded = Substitute(text, options, error);
  if (!error->empty()) return false;
  std::vector<Token> tokens;
  if (!Tokenise(expanded, &tokens, error)) return false;
  Parser parser(std::move(tokens), base_dir, error);
  // The root is assigned only after the whole text was accepted, so on failure the caller's node
  // is unchanged.
  if (!parser.Run()) return false;
  *root = parser.Tree();
  return true;
}

bool Compile(const std::string& text, const std::string& base_dir, const Options& options, std::vector<uint8_t>* out,
             std::string* error) {
  reloctree::Node root;
  if (!Parse(text, base_dir, options, &root, error)) return false;
  *out = reloctree::Write(root);
  // Packs the finished bytes as a whole, so unpacking gives exactly the file written without the
  // option.
  if (options.lz) *out = LZ_pack(out->data(), out->size());
  return true;
}

}  // namespace tvbmake
