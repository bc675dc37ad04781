// Scene texts (scene.h, docs/formats/scene.md): reading and printing.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "tools/scenebuild/scene.h"
#include "tools/wordlines.h"

namespace scenebuild {

namespace {

// One name with its sort: kind 1 is a variable and 2 a function. 0 is kept for NameKind to return
// when a name isn't in the table, so no entry may use it.
struct Symbol {
  const char* name;
  int kind;
};

// The render manager's names, from the symbol table's own list.
#define RM_SYMBOL_VAR(name, path) {name, 1},
// Slots get the same kind as variables, so a field that wants a variable takes a slot's name too.
// The path is dropped because only names are checked here.
#define RM_SYMBOL_SLOT(name, path) {name, 1},
#define RM_SYMBOL_FN(name, fn) {name, 2},
#define RM_SYMBOL_EMPTY(name) {name, 2},
const Symbol kSymbols[] = {
#include "render/rm/symbols.inc"
};
#undef RM_SYMBOL_VAR
#undef RM_SYMBOL_SLOT
#undef RM_SYMBOL_FN
#undef RM_SYMBOL_EMPTY

// Builds the lookup once, on the first call, and returns the same map from then on. The keys are
// views of the text that kSymbols points at, so nothing is copied. If a name is listed twice,
// emplace keeps the first kind.
const std::map<std::string_view, int>& SymbolKinds() {
  static const std::map<std::string_view, int> kinds = [] {
    std::map<std::string_view, int> m;
    for (const Symbol& s : kSymbols) m.emplace(s.name, s.kind);
    // The two constants are entered as variables, so NameKind answers 1 for them instead of 0.
    m.emplace("0", 1);
    m.emplace("-1", 1);
    return m;
  }();
  return kinds;
}

// The limits are also spelled out in the error texts of Format and of the lod statement, so a new
// value has to be changed there as well.
constexpr int kMaxArguments = 5;
constexpr int kMaxLevelGroup = 9;

// Reads one scene text line by line.
class Reader {
 public:
  Reader(const std::string& file, Scene* scene, std::string* error) : file_(file), scene_(scene), error_(error) {}

  // Takes the words of one line, of which there must be at least one, since w[0] is read without a
  // test. False means the error text has been set.
  bool Line(int number, const std::vector<std::string>& w);
  bool Finish();

 private:
  // Textures and model blocks open only inside an object, and objects only at the top. The depth
  // is therefore known from the block itself, and no stack is needed.
  enum class Block { kTop, kObject, kTextures, kModel };
  // Returns false in every case, so a caller can report and leave in one statement. The text
  // quotes line_, so a check made after its line has passed must set line_ first.
  bool Fail(const std::string& what) {
    *error_ = file_ + ":" + std::to_string(line_) + ": " + what;
    return false;
  }
  // The count includes the keyword itself: "object NAME" is 2.
  bool Words(const std::vector<std::string>& w, size_t count, const char* usage) {
    return w.size() == count || Fail(std::string("usage: ") + usage);
  }
  // A name field: "-" for none; a variable (want 1) or function (want 2).
  bool NameField(const std::string& word, int want, Name* out);
  bool Int(const std::string& word, int32_t* out);
  bool Float(const std::string& word, float* out);
  bool Format(const std::vector<std::string>& w, FileFormat* out);
  // Keys look like "object.memory" or "model.group". The message drops the part up to the dot,
  // giving "memory given twice".
  bool Once(const std::string& key) {
    return seen_.insert(key).second || Fail(key.substr(key.find('.') + 1) + " given twice");
  }
  // Valid only once an object has been opened. The reference dies when the next object is
  // appended, so it must not be kept across lines.
  Object& CurrentObject() { return scene_->objects.back(); }

  std::string file_;
  // Scene and error text belong to the caller and must outlive the reader.
  Scene* scene_;
  std::string* error_;
  int line_ = 0;
  Block block_ = Block::kTop;
  std::set<std::string> seen_;  // keys of the open block
  std::set<std::string> topSeen_;
  // Maps an object's name to its position in scene_->objects. It catches double definitions and
  // lets Finish resolve the load lines.
  std::map<std::string, int> objectIndex_;
  // Runs in step with scene_->load, one entry for each. A call line adds an empty name just to
  // keep the two aligned.
  std::vector<std::pair<std::string, int>> loads_;  // object names, with their line
  bool renderGroupsGiven_ = false;
  // Index 0 holds the line that opened the last object, 1 the last textures block and 2 the last
  // model, so that Finish can point at a block left open.
  int openedAt_[3] = {0, 0, 0};
  // Render groups to check against the count once it is known: object,
  // model (SIZE_MAX: the render function's group), line.
  struct GroupUse {
    // Positions are stored instead of pointers because both vectors grow while reading, which
    // would leave pointers dangling.
    size_t object, model;
    int line;
  };
  // The check waits for Finish because render-groups may stand below the objects that use it.
  std::vector<GroupUse> groups_;  // the lines that opened the object, textures or model block
};

// An empty Name means none, and "-" succeeds with it. A statement that cannot do without a name
// must therefore test for empty itself, as call and Format do.
bool Reader::NameField(const std::string& word, int want, Name* out) {
  if (word == "-") {
    out->clear();
    return true;
  }
  // The shared constants stand in any field (null in a plain one).
  if (word == "0" || word == "-1") {
    *out = word;
    // This returns before the kind is compared, so "0" and "-1" pass in a function field too,
    // although the table lists them as variables.
    return true;
  }
  const int kind = NameKind(word);
  if (kind == 0) return Fail("'" + word + "' is not a name of the render manager");
  if (kind != want) {
    return Fail("'" + word + "' is a " + (kind == 1 ? "variable" : "function") + ", not a " +
                (want == 1 ? "variable" : "function"));
  }
  *out = word;
  return true;
}

// Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. On failure the output is
// left as it was.
bool Reader::Int(const std::string& word, int32_t* out) {
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 0);
  // An overflowing number makes strtoll return its own largest or smallest value, which the range
  // test then refuses. The end test refuses trailing characters, as in "12a".
  if (word.empty() || *end != 0 || v < INT32_MIN || v > INT32_MAX) return Fail("'" + word + "' is not a whole number");
  *out = static_cast<int32_t>(v);
  return true;
}

bool Reader::Float(const std::string& word, float* out) {
  char* end = nullptr;
  *out = std::strtof(word.c_str(), &end);
  // strtof reads "inf" and "nan" and turns an overflow into infinity, so the finite test is needed
  // on top of the end test.
  if (word.empty() || *end != 0 || !std::isfinite(*out)) return Fail("'" + word + "' is not a number");
  return true;
}

// Reads the format from w[1] and its arguments from w[2] on. The caller must have made sure that
// w[1] exists.
bool Reader::Format(const std::vector<std::string>& w, FileFormat* out) {
  out->format = w[1];
  const int conversions = FormatConversions(out->format);
  if (conversions < 0) {
    return Fail("file name format '" + out->format + "' may hold only integer conversions (%d %i %u %x %X %o) and %%");
  }
  // The keyword and the format are not arguments: "file a%d_%02d x y" has four words, so 2 are
  // given, matching its 2 conversions.
  const int given = static_cast<int>(w.size()) - 2;
  if (given > kMaxArguments) return Fail("at most 5 arguments");
  if (conversions != given) {
    return Fail("'" + out->format + "' takes " + std::to_string(conversions) + " arguments, " + std::to_string(given) +
                " given");
  }
  for (size_t i = 2; i < w.size(); ++i) {
    Name n;
    if (!NameField(w[i], 1, &n)) return false;
    // NameField accepts "-" as none, but each conversion needs a value to print.
    if (n.empty()) return Fail("an argument must name a variable");
    out->arguments.push_back(n);
  }
  return true;
}

// Handles "end" first, whatever the block, then hands the line to the open block's statements.
// Each branch returns, so a line is read by exactly one block.
bool Reader::Line(int number, const std::vector<std::string>& w) {
  // Set before anything can fail, because Fail quotes it.
  line_ = number;
  const std::string& k = w[0];
  if (k == "end") {
    if (!Words(w, 1, "end")) return false;
    switch (block_) {
      case Block::kTop:
        return Fail("end without a block");
      case Block::kObject:
        block_ = Block::kTop;
        break;
      case Block::kTextures:
      case Block::kModel:
        // Both inner blocks fall back to the object that holds them, which still needs its own
        // end.
        block_ = Block::kObject;
        break;
    }
    return true;
  }

  if (block_ == Block::kTop) {
    if (k == "render-groups") {
      if (!Words(w, 2, "render-groups N") || !Int(w[1], &scene_->renderGroups)) return false;
      if (renderGroupsGiven_) return Fail("render-groups given twice");
      if (scene_->renderGroups < 0 || scene_->renderGroups > 1024) return Fail("render-groups 0 to 1024");
      renderGroupsGiven_ = true;
      return true;
    }
    if (k == "object") {
      if (!Words(w, 2, "object NAME")) return false;
      // The size before the append is the position the new object is about to get. This line has
      // to stay ahead of emplace_back.
      if (!objectIndex_.emplace(w[1], static_cast<int>(scene_->objects.size())).second) {
        return Fail("object " + w[1] + " defined twice");
      }
      scene_->objects.emplace_back();
      CurrentObject().name = w[1];
      block_ = Block::kObject;
      openedAt_[0] = number;
      // Drops the keys of the object before, including those of its last model.
      seen_.clear();
      return true;
    }
    if (k == "extra") {
      Name n;
      if (!Words(w, 2, "extra VARIABLE") || !NameField(w[1], 1, &n)) return false;
      scene_->extras.push_back(n);
      return true;
    }
    // Only the name is noted. The object may be defined further down, so Finish fills in the
    // index.
    if (k == "load") {
      if (!Words(w, 2, "load OBJECT")) return false;
      LoadEntry e;
      e.object = true;
      scene_->load.push_back(e);
      loads_.push_back({w[1], number});
      return true;
    }
    if (k == "call") {
      LoadEntry e;
      e.object = false;
      if (!Words(w, 2, "call FUNCTION") || !NameField(w[1], 2, &e.function)) return false;
      // "-" passes NameField with an empty name, so it is refused here.
      if (e.function.empty()) return Fail("call needs a function");
      scene_->load.push_back(e);
      loads_.push_back({"", number});
      return true;
    }
    return Fail("'" + k + "' is not a statement here (render-groups, object, extra, load, call)");
  }

  if (block_ == Block::kObject) {
    Object& o = CurrentObject();
    // Textures and model are handled before the Once test below, so an object can have several of
    // each.
    if (k == "textures") {
      if (!Words(w, 2, "textures SETNAME")) return false;
      o.textureSets.emplace_back();
      o.textureSets.back().setName = w[1];
      block_ = Block::kTextures;
      openedAt_[1] = number;
      return true;
    }
    if (k == "model") {
      if (w.size() < 2) return Fail("usage: model FORMAT [VARIABLE...]");
      o.models.emplace_back();
      block_ = Block::kModel;
      openedAt_[2] = number;
      // Entered even if no group line follows, so the group a model starts out with is checked as
      // well. Until a group line comes, an error points at the model line.
      groups_.push_back({scene_->objects.size() - 1, o.models.size() - 1, number});
      // A model's keys are its own; the object's stay seen.
      for (auto it = seen_.begin(); it != seen_.end();) it = it->rfind("model.", 0) == 0 ? seen_.erase(it) : std::next(it);
      return Format(w, &o.models.back().file);
    }
    // The prefix keeps the object's statements apart from a model's of the same name: matrix and
    // enable exist in both.
    if (!Once("object." + k)) return false;
    if (k == "memory") {
      if (!Words(w, 2, "memory TEXT")) return false;
      if (w[1].size() < 2) return Fail("memory TEXT: the memory is named from the text's second character on");
      o.memory = w[1];
      return true;
    }
    // The chain stops at the first part that fails, so the error text is the one from that part.
    if (k == "enable") {
      return Words(w, 3, "enable VARIABLE VALUE") && NameField(w[1], 1, &o.enableVariable) && Int(w[2], &o.enableValue);
    }
    if (k == "visibility") return Words(w, 2, "visibility VARIABLE") && NameField(w[1], 1, &o.visibility);
    if (k == "bones") return Words(w, 2, "bones VARIABLE") && NameField(w[1], 1, &o.bonePalette);
    if (k == "matrix") return Words(w, 2, "matrix VARIABLE") && NameField(w[1], 1, &o.matrix);
    if (k == "int") return Words(w, 2, "int VARIABLE") && NameField(w[1], 1, &o.intVariable);
    if (k == "sphere") {
      if (!Words(w, 5, "sphere X Y Z RADIUS")) return false;
      for (int i = 0; i < 4; ++i) {
        if (!Float(w[static_cast<size_t>(i) + 1], &o.sphere[i])) return false;
      }
      // Set only after all four numbers were read, words 1 to 4 going to elements 0 to 3 with the
      // radius last.
      o.hasSphere = true;
      return true;
    }
    if (k == "post-load") return Words(w, 2, "post-load FUNCTION") && NameField(w[1], 2, &o.postLoad);
    if (k == "render") {
      if (!Words(w, 3, "render FUNCTION GROUP") || !NameField(w[1], 2, &o.render) ||
          !Int(w[2], &o.renderFunctionGroup)) {
        return false;
      }
      if (o.renderFunctionGroup < 0) return Fail("render groups are 0 or more");
      // SIZE_MAX can't be a model's position, so it marks the group of the render function.
      groups_.push_back({scene_->objects.size() - 1, SIZE_MAX, number});
      return true;
    }
    if (k == "purge") return Words(w, 2, "purge FUNCTION") && NameField(w[1], 2, &o.purge);
    if (k == "user-data") return Words(w, 2, "user-data VARIABLE") && NameField(w[1], 1, &o.userData);
    return Fail("'" + k + "' is not an object statement");
  }

  if (block_ == Block::kTextures) {
    TextureSet& t = CurrentObject().textureSets.back();
    if (k == "file") {
      if (w.size() < 2) return Fail("usage: file FORMAT [VARIABLE...]");
      t.files.emplace_back();
      return Format(w, &t.files.back());
    }
    if (k == "switch") {
      if (!Words(w, 3, "switch CODE VARIABLE")) return false;
      if (w[1].size() != 4) return Fail("a switch's target is a four-character code");
      TextureSwitch s;
      // The first character ends up in the top byte: "ABCD" becomes 0x41424344. The cast to
      // uint8_t stops a character above 0x7F from being sign-extended over the bytes already
      // packed.
      for (char c : w[1]) s.target = s.target << 8 | static_cast<uint8_t>(c);
      if (!NameField(w[2], 1, &s.value)) return false;
      t.switches.push_back(s);
      return true;
    }
    return Fail("'" + k + "' is not a texture-set statement (file, switch, end)");
  }

  // Only a model block is left at this point.
  Model& m = CurrentObject().models.back();
  // Part and export come before the Once test, since a model may have many of them.
  if (k == "part") {
    PartSwitch p;
    if (!Words(w, 3, "part NAME VARIABLE") || !NameField(w[2], 1, &p.variable)) return false;
    p.part = w[1];
    m.parts.push_back(p);
    return true;
  }
  if (k == "export") {
    Export e;
    if (!Words(w, 3, "export NAME VARIABLE") || !NameField(w[2], 1, &e.receiver)) return false;
    e.variable = w[1];
    m.exports.push_back(e);
    return true;
  }
  if (!Once("model." + k)) return false;
  if (k == "group") {
    if (!Words(w, 2, "group RENDERGROUP") || !Int(w[1], &m.renderGroup)) return false;
    if (m.renderGroup < 0) return Fail("render groups are 0 or more");
    // The last entry is this model's own: nothing else is added to groups_ while a model block is
    // open. Errors now point at the group line.
    groups_.back().line = number;
    return true;
  }
  if (k == "lod") {
    if (!Words(w, 4, "lod LEVELGROUP NEAR FAR") || !Int(w[1], &m.levelGroup) || !NameField(w[2], 1, &m.nearVariable) ||
        !NameField(w[3], 1, &m.farVariable)) {
      return false;
    }
    if (m.levelGroup < 0 || m.levelGroup > kMaxLevelGroup) return Fail("level-of-detail groups are 0 to 9");
    return true;
  }
  if (k == "float") return Words(w, 2, "float VARIABLE") && NameField(w[1], 1, &m.floatVariable);
  if (k == "morph") return Words(w, 2, "morph VARIABLE") && NameField(w[1], 1, &m.morphWeights);
  if (k == "matrix") return Words(w, 2, "matrix VARIABLE") && NameField(w[1], 1, &m.matrix);
  if (k == "enable") return Words(w, 2, "enable VARIABLE") && NameField(w[1], 1, &m.enable);
  if (k == "no-depth-write") return Words(w, 2, "no-depth-write VARIABLE") && NameField(w[1], 1, &m.noDepthWrite);
  return Fail("'" + k + "' is not a model statement");
}

// Makes the checks that need the whole text, so it must run after the last line. It stops at the
// first problem: an open block, then an unknown load, then a group out of range.
bool Reader::Finish() {
  if (block_ != Block::kTop) {
    // Without this the error would name the last line read instead of the one that opened the
    // block.
    line_ = openedAt_[block_ == Block::kObject ? 0 : block_ == Block::kTextures ? 1 : 2];
    return Fail("this block has no end");
  }
  size_t i = 0;
  for (LoadEntry& e : scene_->load) {
    // The counter moves on for call entries too, before they are skipped, which keeps both lists
    // in step.
    const auto& [name, line] = loads_[i++];
    if (!e.object) continue;
    auto it = objectIndex_.find(name);
    if (it == objectIndex_.end()) {
      line_ = line;
      return Fail("load names no object " + name);
    }
    e.index = it->second;
  }
  // Groups the slots do not reach would never be drawn.
  for (const GroupUse& g : groups_) {
    const Object& o = scene_->objects[g.object];
    // The value is read only now, so a group line that came after the entry was made is taken into
    // account.
    const int32_t group = g.model == SIZE_MAX ? o.renderFunctionGroup : o.models[g.model].renderGroup;
    // Groups count from 0: with render-groups 4, group 3 passes and group 4 fails.
    if (group >= scene_->renderGroups) {
      line_ = g.line;
      return Fail("render group " + std::to_string(group) + " is not below render-groups " +
                  std::to_string(scene_->renderGroups));
    }
  }
  return true;
}

// Undoes the packing of the switch statement. The shifts are 24, 16, 8 and 0, so 0x41424344 gives
// "ABCD".
std::string Code(uint32_t code) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(code >> (24 - 8 * i));
  return s;
}

// Writes the "-" that NameField reads as none.
std::string N(const Name& n) { return n.empty() ? "-" : n; }

std::string F(float f) {
  char b[32];
  // Nine significant digits are enough for any float to read back as the same value.
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(f));
  return b;
}

std::string FormatLine(const char* key, const FileFormat& f) {
  std::string s = std::string(key) + " " + f.format;
  for (const Name& a : f.arguments) s += " " + N(a);
  return s;
}

}  // namespace

// Gives 1 for a variable, 2 for a function and 0 for an unknown name.
int NameKind(const std::string& name) {
  auto it = SymbolKinds().find(name);
  return it == SymbolKinds().end() ? 0 : it->second;
}

// Counts the conversions that take one integer argument, or returns -1 if the text holds anything
// else after a percent sign. "t%02d%%_%d" gives 2: the flag 0 and width 2 are skipped, d counts,
// %% doesn't, and the last d counts.
int FormatConversions(const std::string& f) {
  int count = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    ++i;
    // The loop's own step then passes the second percent sign.
    if (i < f.size() && f[i] == '%') continue;
    while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos) ++i;
    int digits = 0;
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i, ++digits;
    // Width, and precision further down, may have two digits at most, so 99 is the largest.
    if (digits > 2) return -1;
    if (i < f.size() && f[i] == '.') {
      ++i;
      digits = 0;
      while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i, ++digits;
      if (digits > 2) return -1;
    }
    // Refuses a text that ends inside a conversion, such as "%5". It also refuses "*", which would
    // use up another argument, and length letters as in "%ld".
    if (i >= f.size() || std::string_view("diuxXo").find(f[i]) == std::string_view::npos) return -1;
    ++count;
  }
  return count;
}

bool ParseText(const std::string& text, const std::string& file, Scene* scene, std::string* error) {
  *scene = Scene{};
  // The scene starts out empty, and after a failure it holds what had been read up to then.
  Reader reader(file, scene, error);
  if (!kvtool::ForEachWordLine(text, [&](int number, const std::vector<std::string>& w) { return reader.Line(number, w); }))
    return false;
  return reader.Finish();
}

// Prints in a fixed order, whatever the order of the source was, and leaves out statements whose
// fields are empty or zero. Load and call lines come last, in their own order, after the objects
// they name.
std::string PrintText(const Scene& s) {
  std::ostringstream t;
  t << "render-groups " << s.renderGroups << "\n";
  for (const Object& o : s.objects) {
    t << "object " << o.name << "\n";
    if (!o.memory.empty()) t << "  memory " << o.memory << "\n";
    // Printed if either half is set, so a value without a variable isn't lost: "enable - 3".
    if (!o.enableVariable.empty() || o.enableValue != 0) t << "  enable " << N(o.enableVariable) << " " << o.enableValue << "\n";
    if (!o.visibility.empty()) t << "  visibility " << o.visibility << "\n";
    if (!o.bonePalette.empty()) t << "  bones " << o.bonePalette << "\n";
    if (!o.matrix.empty()) t << "  matrix " << o.matrix << "\n";
    if (o.hasSphere) {
      t << "  sphere " << F(o.sphere[0]) << " " << F(o.sphere[1]) << " " << F(o.sphere[2]) << " " << F(o.sphere[3]) << "\n";
    }
    if (!o.intVariable.empty()) t << "  int " << o.intVariable << "\n";
    for (const TextureSet& ts : o.textureSets) {
      t << "  textures " << ts.setName << "\n";
      for (const FileFormat& f : ts.files) t << "    " << FormatLine("file", f) << "\n";
      for (const TextureSwitch& sw : ts.switches) t << "    switch " << Code(sw.target) << " " << N(sw.value) << "\n";
      t << "  end\n";
    }
    for (const Model& m : o.models) {
      t << "  " << FormatLine("model", m.file) << "\n";
      if (m.renderGroup != 0) t << "    group " << m.renderGroup << "\n";
      // The three values share one line, so one that is set brings the others along, with "-" for
      // a missing name.
      if (m.levelGroup != 0 || !m.nearVariable.empty() || !m.farVariable.empty()) {
        t << "    lod " << m.levelGroup << " " << N(m.nearVariable) << " " << N(m.farVariable) << "\n";
      }
      if (!m.floatVariable.empty()) t << "    float " << m.floatVariable << "\n";
      if (!m.morphWeights.empty()) t << "    morph " << m.morphWeights << "\n";
      for (const PartSwitch& p : m.parts) t << "    part " << p.part << " " << N(p.variable) << "\n";
      for (const Export& e : m.exports) t << "    export " << e.variable << " " << N(e.receiver) << "\n";
      if (!m.matrix.empty()) t << "    matrix " << m.matrix << "\n";
      if (!m.enable.empty()) t << "    enable " << m.enable << "\n";
      if (!m.noDepthWrite.empty()) t << "    no-depth-write " << m.noDepthWrite << "\n";
      t << "  end\n";
    }
    if (!o.postLoad.empty()) t << "  post-load " << o.postLoad << "\n";
    if (!o.render.empty() || o.renderFunctionGroup != 0) t << "  render " << N(o.render) << " " << o.renderFunctionGroup << "\n";
    if (!o.purge.empty()) t << "  purge " << o.purge << "\n";
    if (!o.userData.empty()) t << "  user-data " << o.userData << "\n";
    t << "end\n";
  }
  for (const Name& e : s.extras) t << "extra " << N(e) << "\n";
  for (const LoadEntry& e : s.load) {
    if (e.object) {
      // A scene built by other means than ParseText may carry an index outside the objects; it
      // prints as "?" instead of reading past the list.
      t << "load " << (e.index >= 0 && static_cast<size_t>(e.index) < s.objects.size() ? s.objects[static_cast<size_t>(e.index)].name : "?") << "\n";
    } else {
      t << "call " << N(e.function) << "\n";
    }
  }
  return t.str();
}

}  // namespace scenebuild
