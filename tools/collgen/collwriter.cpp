// collgen's text reader and file writer.
#include "tools/collgen/collwriter.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace collgen {
namespace {

// Turns a text of boxes, triangle objects and vertex pairs into a list of Objects, and that list
// into a little-endian binary image. ParseText goes line by line and works on the last object: a
// box is complete at once, while a triangle object stays open until the next box or object, or the
// end of the text, closes it and sets its bounds. Vertices and normals are stored once per object,
// and faces refer to them by 16-bit index. The cap on every list lets WriteImage narrow the counts
// to 16 bits without loss.
constexpr size_t kMaxCount = 65535;

// The words are views into the caller's text, not copies, so that text must outlive them. Treating
// '\r' as a blank lets files with CRLF line ends parse the same.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    if (end > i) words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

// from_chars takes no leading '+', so one is skipped here. The whole word must be used up: "1.5x"
// fails, and "inf" or "nan" parse but are refused by the finite test.
bool Number(std::string_view word, float* out) {
  const char* first = word.data();
  const char* last = first + word.size();
  if (first != last && *first == '+') ++first;
  const auto result = std::from_chars(first, last, *out);
  return result.ec == std::errc() && result.ptr == last && std::isfinite(*out);
}

// Reads into a wider type first, so 70000 is refused instead of wrapping to 4464. Signs are
// refused too, since from_chars accepts none for an unsigned value.
bool Index(std::string_view word, uint16_t* out) {
  unsigned value = 0;
  const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  if (result.ec != std::errc() || result.ptr != word.data() + word.size() || value > kMaxCount) return false;
  *out = static_cast<uint16_t>(value);
  return true;
}

// Adds v to the list unless it is there already; false when the list is full.
bool Intern(std::vector<Vec>* list, const Vec& v, uint16_t* index) {
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i] == v) {
      *index = static_cast<uint16_t>(i);
      return true;
    }
  // Tested after the search, so a full list still yields the index of a vector it already holds.
  // The highest index handed out is 65534, which keeps the count itself within 16 bits.
  if (list->size() >= kMaxCount) return false;
  *index = static_cast<uint16_t>(list->size());
  list->push_back(v);
  return true;
}

Vec Minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Adds triangle abc; "" or the reason it cannot.
std::string AddTriangle(Object* o, const Vec& a, const Vec& b, const Vec& c) {
  // The corner order decides which way the normal points: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1),
  // and swapping the last two gives (0,0,-1).
  const Vec n = Cross(Minus(b, a), Minus(c, a));
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Written as a negated comparison so that NaN is refused along with zero. Corners so far apart
  // that the length overflows to infinity end here as well.
  if (!(length > 0.0f) || !std::isfinite(length)) return "a triangle without area";
  if (o->faces.size() >= kMaxCount) return "more than 65535 faces in one object";
  // Slot 0 holds the normal's index, slots 1 to 3 the corners in winding order.
  std::array<uint16_t, 4> face{};
  if (!Intern(&o->normals, {n[0] / length, n[1] / length, n[2] / length}, &face[0]) ||
      !Intern(&o->vertices, a, &face[1]) || !Intern(&o->vertices, b, &face[2]) || !Intern(&o->vertices, c, &face[3]))
    return "more than 65535 vertices or normals in one object";
  o->faces.push_back(face);
  return "";
}

// The box's 6 sides as two triangles each, wound so that their normals
// point out of the box.
void AddBox(Object* o, const Vec& lo, const Vec& hi) {
  // Each bit picks the high end of one axis: 1 for x, 2 for y, 4 for z. corner(5) is high x, low
  // y, high z.
  auto corner = [&](int bits) {
    return Vec{bits & 1 ? hi[0] : lo[0], bits & 2 ? hi[1] : lo[1], bits & 4 ? hi[2] : lo[2]};
  };
  for (int axis = 0; axis < 3; ++axis) {
    // For axis 2, u is 1 and v is 2; the high side has base 4, so its quad runs through corners 4,
    // 5, 7 and 6.
    const int u = 1 << ((axis + 1) % 3), v = 1 << ((axis + 2) % 3);
    for (int side = 0; side < 2; ++side) {
      const int base = side ? 1 << axis : 0;
      Vec quad[4] = {corner(base), corner(base | u), corner(base | u | v), corner(base | v)};
      // (u, v, axis) is a cyclic order of the axes, so this winding faces +axis.
      if (side == 0) std::swap(quad[1], quad[3]);
      // Both triangles use the diagonal from quad[0] to quad[2]. Interning merges what the sides
      // share: a unit box ends with 8 vertices, 6 normals and 12 faces.
      AddTriangle(o, quad[0], quad[1], quad[2]);
      AddTriangle(o, quad[0], quad[2], quad[3]);
    }
  }
}

// Starts from the first vertex, so the object must have one; both callers run it after faces were
// added. Slots 0 to 2 hold the minimum, 3 to 5 the maximum.
void SetBounds(Object* o) {
  for (int k = 0; k < 3; ++k) {
    o->box[k] = o->vertices[0][k];
    o->box[k + 3] = o->vertices[0][k];
  }
  for (const Vec& v : o->vertices)
    for (int k = 0; k < 3; ++k) {
      o->box[k] = std::fmin(o->box[k], v[k]);
      o->box[k + 3] = std::fmax(o->box[k + 3], v[k]);
    }
}

void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
// Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and is written as 00
// 00 80 3F.
void PutFloat(std::vector<uint8_t>* out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  Put32(out, bits);
}

}  // namespace

// On failure, error names the line and objects keeps what was read up to there, possibly a
// half-built last entry, so callers must not use the list. On success error is left untouched.
bool ParseText(std::string_view text, std::vector<Object>* objects, std::string* error) {
  objects->clear();
  int line = 0;
  int objectLine = 0;       // line of the open triangle object's "object"
  bool triangles = false;   // the last object takes "tri" lines
  auto fail = [&](int at, const std::string& why) {
    *error = "line " + std::to_string(at) + ": " + why;
    return false;
  };
  // Does nothing unless a triangle object is open, so it can be called before each new object and
  // once more at the end. Bounds wait until here because every tri line may add vertices.
  auto closeObject = [&]() {
    if (!triangles) return true;
    triangles = false;
    if (objects->back().faces.empty()) return fail(objectLine, "an object without triangles");
    SetBounds(&objects->back());
    return true;
  };
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so reported numbers match the text as an
    // editor shows it.
    ++line;
    const size_t end = text.find('\n');
    std::string_view row = text.substr(0, end);
    // A last line without a newline leaves the rest empty, which ends the loop after that line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t hash = row.find('#');
    if (hash != std::string_view::npos) row = row.substr(0, hash);
    const std::vector<std::string_view> words = Words(row);
    if (words.empty()) continue;
    const std::string_view word = words[0];
    if (word == "box" || word == "object") {
      // Must run before emplace_back, while back() is still the object to be closed.
      if (!closeObject()) return false;
      if (objects->size() >= kMaxCount) return fail(line, "more than 65535 objects");
    }
    if (word == "box") {
      float v[6];
      if (words.size() != 7) return fail(line, "box takes 6 numbers");
      for (int k = 0; k < 6; ++k)
        if (!Number(words[k + 1], &v[k])) return fail(line, "not a finite number: " + std::string(words[k + 1]));
      // Equal bounds are refused too, since a flat box would have sides without area.
      if (!(v[0] < v[3] && v[1] < v[4] && v[2] < v[5])) return fail(line, "a box needs min < max on every axis");
      objects->emplace_back();
      AddBox(&objects->back(), {v[0], v[1], v[2]}, {v[3], v[4], v[5]});
      SetBounds(&objects->back());
    } else if (word == "object") {
      if (words.size() != 1) return fail(line, "object takes nothing");
      objects->emplace_back();
      triangles = true;
      objectLine = line;
    } else if (word == "tri") {
      if (!triangles) return fail(line, "tri outside an object");
      if (words.size() != 10) return fail(line, "tri takes 9 numbers");
      float v[9];
      for (int k = 0; k < 9; ++k)
        if (!Number(words[k + 1], &v[k])) return fail(line, "not a finite number: " + std::string(words[k + 1]));
      const std::string why = AddTriangle(&objects->back(), {v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
      if (!why.empty()) return fail(line, why);
    } else if (word == "pair") {
      if (objects->empty()) return fail(line, "pair outside an object");
      std::array<uint16_t, 2> pair{};
      if (words.size() != 3 || !Index(words[1], &pair[0]) || !Index(words[2], &pair[1]))
        return fail(line, "pair takes 2 vertex indices");
      // Indices count distinct vertices in order of first use: after one triangle they are 0 to 2,
      // so "pair 0 3" is refused until a later tri adds a vertex.
      Object& o = objects->back();
      // A triangle object may still gain vertices: its pairs are checked
      // against the vertices it has so far.
      if (pair[0] >= o.vertices.size() || pair[1] >= o.vertices.size())
        return fail(line, "pair index past the object's " + std::to_string(o.vertices.size()) + " vertices");
      if (o.pairs.size() >= kMaxCount) return fail(line, "more than 65535 pairs in one object");
      o.pairs.push_back(pair);
    } else {
      return fail(line, "unknown statement " + std::string(word));
    }
  }
  // Closes a triangle object that the end of the text left open. An empty text succeeds with no
  // objects.
  return closeObject();
}

std::vector<uint8_t> WriteImage(const std::vector<Object>& objects) {
  std::vector<uint8_t> out = {'K', 'V', 'C', 'O', 'L', 'L', '0', '1'};
  Put32(&out, static_cast<uint32_t>(objects.size()));
  // Each object is its box, four 16-bit counts, then vertices, normals, faces and pairs in the
  // order of those counts, with no padding. A reader needs the counts to find the next object. A
  // unit box without pairs takes 24 + 8 + 96 + 72 + 96 = 296 bytes.
  for (const Object& o : objects) {
    for (float f : o.box) PutFloat(&out, f);
    Put16(&out, static_cast<uint16_t>(o.vertices.size()));
    Put16(&out, static_cast<uint16_t>(o.normals.size()));
    Put16(&out, static_cast<uint16_t>(o.faces.size()));
    Put16(&out, static_cast<uint16_t>(o.pairs.size()));
    for (const Vec& v : o.vertices)
      for (float f : v) PutFloat(&out, f);
    for (const Vec& n : o.normals)
      for (float f : n) PutFloat(&out, f);
    for (const auto& face : o.faces)
      for (uint16_t i : face) Put16(&out, i);
    for (const auto& pair : o.pairs)
      for (uint16_t i : pair) Put16(&out, i);
  }
  return out;
}

}  // namespace collgen
