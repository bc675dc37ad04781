// The Pcode assembler and its image reader and writer.
#include "tools/pcodeasm/pcodeasm.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "vorn/gfx/pcode.h"
#include "vorn/gfx/stageblock.h"

namespace pcodeasm {
namespace {

constexpr uint32_t kMagic = 0x444F4350u;  // "PCOD"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderBytes = 36;

std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  std::string cut = line.substr(0, line.find('#'));
  std::istringstream in(cut);
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

bool ParseNumber(const std::string& text, uint32_t* out) {
  if (text.empty()) return false;
  const bool isFloat = text.find('.') != std::string::npos ||
                       (text.back() == 'f' && text.find("0x") == std::string::npos && text.size() > 1);
  errno = 0;
  char* end = nullptr;
  if (isFloat) {
    const float f = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || (*end != 0 && !(*end == 'f' && end[1] == 0)) || errno) return false;
    std::memcpy(out, &f, 4);
    return true;
  }
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (end == text.c_str() || *end != 0 || errno || v < INT32_MIN || v > int64_t{UINT32_MAX}) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool IsIdentifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// A variable name: identifiers joined by "::" ("GeomName::TextureMatrix").
bool IsVariableName(const std::string& s) {
  size_t start = 0;
  for (;;) {
    const size_t mark = s.find("::", start);
    if (!IsIdentifier(s.substr(start, mark == std::string::npos ? std::string::npos : mark - start))) return false;
    if (mark == std::string::npos) return true;
    start = mark + 2;
  }
}

// State names of the texture-stage block's rows, in row order.
const char* const kRowNames[VORN::TextureStageBlock::kRows] = {
    "COLOROP",      "COLORARG0",    "COLORARG1",    "COLORARG2",     "ALPHAOP",       "ALPHAARG0",
    "ALPHAARG1",    "ALPHAARG2",    "RESULTARG",    "BUMPENVMAT00",  "BUMPENVMAT01",  "BUMPENVMAT10",
    "BUMPENVMAT11", "TEXCOORDINDEX", "BUMPENVLSCALE", "BUMPENVLOFFSET", "TEXTURETRANSFORMFLAGS"};

// GeoPrimState fields that assignments of kind 5 name.
struct Field {
  const char* name;
  uint32_t offset;
};
constexpr Field kFields[] = {{"depthtest", 16}, {"alphatest", 32}, {"blendop", 48}, {"srcblend", 52},
                             {"destblend", 56}};

struct Pass {
  std::vector<std::vector<uint32_t>> assignments;
};
struct Technique {
  uint32_t slot = 0;
  std::vector<std::vector<uint32_t>> assignments;
  std::vector<Pass> passes;
};
struct Effect {
  bool open = false, done = false;
  uint32_t slots = 0;
  std::vector<uint32_t> declaration;
  std::vector<Technique> techniques;
};

class Assembler {
 public:
  explicit Assembler(Method* out) : m_(out) {}

  bool Line(const std::vector<std::string>& t, int line) {
    line_ = line;
    const std::string& k = t[0];
    if (stages_) return StageLine(t);
    if (effect_.open && !effect_.done) return EffectLine(t);
    if (k == "method") {
      if (t.size() != 2 || !IsIdentifier(t[1])) return Fail("method takes one name (letters, digits, _)");
      m_->name = t[1];
      return true;
    }
    if (k == "variables") {
      for (size_t i = 1; i < t.size(); ++i) {
        if (!IsVariableName(t[i])) return Fail("variable names are identifiers (or joined by ::)");
        m_->variables.push_back(t[i]);
      }
      return true;
    }
    if (k == "static-streams") {
      m_->noStaticStreams = 0;
      return t.size() == 1 || Fail("static-streams takes nothing");
    }
    if (k == "technique-variable") {
      uint32_t v = 0;
      if (t.size() != 2 || !Operand(t[1], &v, false)) return Fail("technique-variable takes a variable");
      m_->techniqueVariable = static_cast<int32_t>(v);
      return true;
    }
    if (k == "effect-words") {
      for (size_t i = 1; i < t.size(); ++i) {
        uint32_t v = 0;
        if (!ParseNumber(t[i], &v)) return Fail("not a number: " + t[i]);
        m_->effect.push_back(v);
      }
      return true;
    }
    if (k == "effect") {
      if (effect_.done || !m_->effect.empty()) return Fail("one effect per method");
      if (t.size() != 2 || !ParseNumber(t[1], &effect_.slots)) return Fail("effect takes its slot count");
      effect_.open = true;
      return true;
    }
    if (k == "end") {
      if (t.size() != 1 || blockStart_ >= 0) return Fail("end closes a section (close the pass block first)");
      Emit(0);
      return true;
    }
    if (k == "}") {
      if (blockStart_ < 0) return Fail("} without a pass block");
      const size_t length = m_->pcode.size() - static_cast<size_t>(blockStart_);
      if (length > 0xFFFF) return Fail("pass block longer than 65535 words");
      m_->pcode[blockStart_] |= static_cast<uint32_t>(length);
      blockStart_ = -1;
      return true;
    }
    return OpLine(t);
  }

  bool Finish(std::string* error) {
    if (stages_ || (effect_.open && !effect_.done)) return FailAt(error, "effect not closed by end-effect");
    if (blockStart_ >= 0) return FailAt(error, "pass block not closed by }");
    if (m_->name.empty()) return FailAt(error, "no method name");
    Emit(0);
    VORN::Pcode::Layout layout{};
    uint32_t where = 0;
    const char* problem = VORN::Pcode::Verify(m_->pcode.data(), static_cast<uint32_t>(m_->pcode.size()),
                                              static_cast<uint32_t>(m_->variables.size()), &layout, &where);
    if (problem) {
      line_ = where < lines_.size() ? lines_[where] : line_;
      return FailAt(error, problem);
    }
    if (layout.words != m_->pcode.size()) {
      line_ = layout.words < lines_.size() ? lines_[layout.words] : line_;
      return FailAt(error, "words after the block's end");
    }
    if (m_->techniqueVariable >= static_cast<int32_t>(m_->variables.size()) && !m_->variables.empty()) {
      return FailAt(error, "technique variable beyond the variables");
    }
    return true;
  }

  std::string error;

 private:
  bool Fail(const std::string& text) {
    error = "line " + std::to_string(line_) + ": " + text;
    return false;
  }
  bool FailAt(std::string* out, const std::string& text) {
    Fail(text);
    *out = error;
    return false;
  }
  void Emit(uint32_t w) {
    m_->pcode.push_back(w);
    lines_.push_back(line_);
  }

  bool Operand(const std::string& t, uint32_t* out, bool allowData) {
    if (ParseNumber(t, out)) return true;
    for (size_t i = 0; i < m_->variables.size(); ++i) {
      if (m_->variables[i] == t) {
        *out = static_cast<uint32_t>(i);
        return true;
      }
    }
    if (allowData && t.size() > 1 && t[0] == '&' && IsIdentifier(t.substr(1))) {
      m_->relocations.push_back({static_cast<uint32_t>(m_->pcode.size()), t.substr(1)});
      *out = 0;
      return true;
    }
    return false;
  }

  bool OpLine(const std::vector<std::string>& t) {
    size_t first = 1;
    int32_t op = -1;
    if (t[0] == "op") {
      uint32_t n = 0;
      if (t.size() < 2 || !ParseNumber(t[1], &n) || n >= VORN::kPcodeOpCount) return Fail("op takes a number below 78");
      op = static_cast<int32_t>(n);
      first = 2;
    } else if (t[0] == "section") {
      op = VORN::PC_SECTION;
    } else {
      op = VORN::Pcode::OpByName(t[0].data(), t[0].size());
      if (op < 0) return Fail("unknown op or directive: " + t[0]);
    }
    const bool opens = t.back() == "{";
    const size_t last = opens ? t.size() - 1 : t.size();
    if (opens) {
      if (!VORN::Pcode::IsPassBlock(static_cast<uint32_t>(op))) return Fail("only pass blocks open with {");
      if (blockStart_ >= 0) return Fail("pass blocks do not nest");
      if (last != first) return Fail("a pass block op takes no operands");
      blockStart_ = static_cast<int32_t>(m_->pcode.size());
      Emit(VORN::OpWord(static_cast<uint32_t>(op), 0));
      return true;
    }
    if (last - first + 1 > 0xFFFF) return Fail("too many operands");
    Emit(VORN::OpWord(static_cast<uint32_t>(op), static_cast<uint32_t>(last - first + 1)));
    for (size_t i = first; i < last; ++i) {
      uint32_t v = 0;
      if (!Operand(t[i], &v, true)) return Fail("not a number, variable or &datum: " + t[i]);
      Emit(v);
    }
    return true;
  }

  std::vector<std::vector<uint32_t>>* Assignments() {
    if (effect_.techniques.empty()) return nullptr;
    Technique& tech = effect_.techniques.back();
    return tech.passes.empty() ? &tech.assignments : &tech.passes.back().assignments;
  }

  bool Words(const std::vector<std::string>& t, size_t from, std::vector<uint32_t>* out) {
    for (size_t i = from; i < t.size(); ++i) {
      uint32_t v = 0;
      if (!ParseNumber(t[i], &v)) return Fail("not a number: " + t[i]);
      out->push_back(v);
    }
    return true;
  }

  bool EffectLine(const std::vector<std::string>& t) {
    const std::string& k = t[0];
    if (k == "declaration") return Words(t, 1, &effect_.declaration);
    if (k == "technique") {
      Technique tech;
      if (t.size() != 2 || !ParseNumber(t[1], &tech.slot)) return Fail("technique takes its slot number");
      effect_.techniques.push_back(tech);
      return true;
    }
    if (k == "pass") {
      if (effect_.techniques.empty() || t.size() != 1) return Fail("pass belongs to a technique and takes nothing");
      effect_.techniques.back().passes.emplace_back();
      return true;
    }
    if (k == "end-effect") {
      for (const Technique& tech : effect_.techniques) {
        for (const Pass& p : tech.passes) {
          if (p.assignments.size() < 3) return Fail("a pass has at least three assignments");
        }
      }
      effect_.done = true;
      SerializeEffect();
      return true;
    }
    auto* list = Assignments();
    if (!list) return Fail("assignments belong to a technique or a pass");
    std::vector<uint32_t> a;
    if (k == "texture") {
      a = {3};
      if (t.size() != 3 || !Words(t, 1, &a)) return Fail("texture takes a stage and a slot");
    } else if (k == "state") {
      a = {5, 0, 0};
      if (t.size() != 3) return Fail("state takes a field and a value");
      bool named = false;
      for (const Field& f : kFields) {
        if (t[1] == f.name) {
          a[1] = f.offset;
          named = true;
        }
      }
      if ((!named && !ParseNumber(t[1], &a[1])) || !ParseNumber(t[2], &a[2])) return Fail("bad state assignment");
    } else if (k == "vshader" || k == "pshader" || k == "fvf") {
      std::vector<uint32_t> body;
      if (!Words(t, 1, &body)) return false;
      if (k == "fvf" && body.empty()) return Fail("fvf takes a vertex format code");
      a = {k == "vshader" ? 6u : (k == "pshader" ? 7u : 8u), static_cast<uint32_t>(body.size())};
      a.insert(a.end(), body.begin(), body.end());
    } else if (k == "stages") {
      if (effect_.techniques.back().passes.empty()) return Fail("stage blocks belong to passes");
      uint32_t lastStage = 0;
      if (t.size() != 2 || !ParseNumber(t[1], &lastStage) || lastStage > 7) return Fail("stages takes a last stage 0..7");
      block_.SetDefaults();
      block_.lastStage = lastStage;
      stages_ = true;
      return true;
    } else {
      return Fail("unknown effect line: " + k);
    }
    list->push_back(a);
    return true;
  }

  bool StageLine(const std::vector<std::string>& t) {
    if (t[0] == "end-stages") {
      std::vector<uint32_t> a = {4};
      const auto* words = reinterpret_cast<const uint32_t*>(&block_);
      a.insert(a.end(), words, words + VORN::TextureStageBlock::kWords);
      Assignments()->push_back(a);
      stages_ = false;
      return true;
    }
    uint32_t stage = 0, value = 0;
    if (t.size() != 3 || !ParseNumber(t[0], &stage) || stage > 7 || !ParseNumber(t[2], &value)) {
      return Fail("stage lines are: STAGE STATE VALUE");
    }
    for (uint32_t row = 0; row < VORN::TextureStageBlock::kRows; ++row) {
      if (t[1] == kRowNames[row]) {
        block_.rows[row][stage] = value;
        return true;
      }
    }
    return Fail("unknown texture-stage state: " + t[1]);
  }

  void SerializeEffect() {
    std::vector<uint32_t>& e = m_->effect;
    e = {effect_.slots, 0, static_cast<uint32_t>(effect_.declaration.size())};
    e.insert(e.end(), effect_.declaration.begin(), effect_.declaration.end());
    e.push_back(static_cast<uint32_t>(effect_.techniques.size()));
    auto put = [&e](const std::vector<std::vector<uint32_t>>& list) {
      for (const auto& a : list) e.insert(e.end(), a.begin(), a.end());
    };
    for (const Technique& tech : effect_.techniques) {
      e.insert(e.end(), {0u, tech.slot, static_cast<uint32_t>(tech.assignments.size()), 0u});
      put(tech.assignments);
      e.push_back(static_cast<uint32_t>(tech.passes.size()));
      for (const Pass& p : tech.passes) {
        e.insert(e.end(), {0u, static_cast<uint32_t>(p.assignments.size() - 3), 0u, 548u});
        put(p.assignments);
      }
    }
  }

  Method* m_;
  int line_ = 0;
  std::vector<int> lines_;  // source line of each word
  int32_t blockStart_ = -1;
  Effect effect_;
  bool stages_ = false;
  VORN::TextureStageBlock block_{};
};

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

bool Assemble(const std::string& text, Method* out, std::string* error) {
  *out = Method{};
  Assembler a(out);
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string> t = Tokens(line);
    if (t.empty()) continue;
    if (!a.Line(t, number)) {
      *error = a.error;
      return false;
    }
  }
  return a.Finish(error);
}

bool AssembleImageFile(const std::string& text, const std::string& path, std::string* error) {
  Method m;
  if (!Assemble(text, &m, error)) return false;
  const std::vector<uint8_t> image = WriteImage(m);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!out) return *error = "cannot write " + path, false;
  return true;
}

std::vector<uint8_t> WriteImage(const Method& m) {
  std::string strings = m.name + '\0';
  for (const std::string& v : m.variables) strings += v + '\0';
  std::vector<uint32_t> symbolOffsets;
  for (const Relocation& r : m.relocations) {
    symbolOffsets.push_back(static_cast<uint32_t>(strings.size()));
    strings += r.symbol + '\0';
  }
  std::vector<uint8_t> out;
  for (uint32_t v : {kMagic, kVersion, m.noStaticStreams, static_cast<uint32_t>(m.techniqueVariable),
                     static_cast<uint32_t>(m.pcode.size()), static_cast<uint32_t>(m.effect.size()),
                     static_cast<uint32_t>(m.variables.size()), static_cast<uint32_t>(m.relocations.size()),
                     static_cast<uint32_t>(strings.size())}) {
    Put32(&out, v);
  }
  for (uint32_t w : m.pcode) Put32(&out, w);
  for (uint32_t w : m.effect) Put32(&out, w);
  for (size_t i = 0; i < m.relocations.size(); ++i) {
    Put32(&out, m.relocations[i].word);
    Put32(&out, symbolOffsets[i]);
  }
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

bool ReadImage(const uint8_t* bytes, size_t size, Method* out, std::string* error) {
  *out = Method{};
  auto fail = [error](const char* text) {
    *error = text;
    return false;
  };
  if (size < kHeaderBytes) return fail("image shorter than its header");
  if (Get32(bytes) != kMagic) return fail("not a Pcode image");
  if (Get32(bytes + 4) != kVersion) return fail("unknown image version");
  out->noStaticStreams = Get32(bytes + 8);
  out->techniqueVariable = static_cast<int32_t>(Get32(bytes + 12));
  const uint64_t pcode = Get32(bytes + 16), effect = Get32(bytes + 20), variables = Get32(bytes + 24),
                 relocations = Get32(bytes + 28), strings = Get32(bytes + 32);
  const uint64_t need = kHeaderBytes + 4 * (pcode + effect) + 8 * relocations + strings;
  if (need != size) return fail("image size does not match its counts");
  const uint8_t* p = bytes + kHeaderBytes;
  for (uint64_t i = 0; i < pcode; ++i, p += 4) out->pcode.push_back(Get32(p));
  for (uint64_t i = 0; i < effect; ++i, p += 4) out->effect.push_back(Get32(p));
  const uint8_t* relocs = p;
  const char* blob = reinterpret_cast<const char*>(p + 8 * relocations);
  auto text = [&](uint64_t offset, std::string* s) {
    if (offset >= strings) return false;
    const void* nul = std::memchr(blob + offset, 0, strings - offset);
    if (!nul) return false;
    s->assign(blob + offset, static_cast<const char*>(nul));
    return true;
  };
  uint64_t at = 0;
  if (!text(at, &out->name)) return fail("method name outside the strings");
  at += out->name.size() + 1;
  for (uint64_t i = 0; i < variables; ++i) {
    std::string v;
    if (!text(at, &v)) return fail("variable name outside the strings");
    at += v.size() + 1;
    out->variables.push_back(v);
  }
  for (uint64_t i = 0; i < relocations; ++i) {
    Relocation r;
    r.word = Get32(relocs + 8 * i);
    if (r.word >= pcode) return fail("relocation outside the Pcode");
    if (!text(Get32(relocs + 8 * i + 4), &r.symbol)) return fail("relocation name outside the strings");
    out->relocations.push_back(r);
  }
  VORN::Pcode::Layout layout{};
  uint32_t where = 0;
  const char* problem = VORN::Pcode::Verify(out->pcode.data(), static_cast<uint32_t>(out->pcode.size()),
                                            static_cast<uint32_t>(out->variables.size()), &layout, &where);
  if (problem) {
    *error = "Pcode word " + std::to_string(where) + ": " + problem;
    return false;
  }
  if (layout.words != pcode) return fail("words after the Pcode block's end");
  return true;
}

namespace {

// The effect description as its statements (docs/formats/pcode.md), or ""
// when its words do not read as the assembler writes them.
class EffectText {
 public:
  explicit EffectText(const std::vector<uint32_t>& words) : w_(words) {}

  std::string Read() {
    uint32_t slots = 0, declarations = 0, techniques = 0;
    if (!Take(&slots) || !Zero() || !Take(&declarations) || declarations > Left()) return "";
    out_ << "effect " << slots << "\n";
    if (declarations) {
      out_ << "declaration";
      for (uint32_t i = 0; i < declarations; ++i) out_ << ' ' << Hex(w_[at_++]);
      out_ << "\n";
    }
    if (!Take(&techniques)) return "";
    for (uint32_t t = 0; t < techniques; ++t) {
      uint32_t slot = 0, count = 0, passes = 0;
      if (!Zero() || !Take(&slot) || !Take(&count) || !Zero()) return "";
      out_ << "technique " << slot << "\n";
      if (!Assignments(count, "  ", false) || !Take(&passes)) return "";
      for (uint32_t p = 0; p < passes; ++p) {
        uint32_t extra = 0, marker = 0;
        if (!Zero() || !Take(&extra) || extra > UINT32_MAX - 3 || !Zero() || !Take(&marker) || marker != 548) {
          return "";
        }
        out_ << "  pass\n";
        if (!Assignments(extra + 3, "    ", true)) return "";
      }
    }
    if (at_ != w_.size()) return "";
    out_ << "end-effect\n";
    return out_.str();
  }

 private:
  size_t Left() const { return w_.size() - at_; }
  bool Take(uint32_t* v) {
    if (at_ >= w_.size()) return false;
    *v = w_[at_++];
    return true;
  }
  bool Zero() {
    uint32_t v = 1;
    return Take(&v) && v == 0;
  }
  static std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
  }

  bool Assignments(uint32_t count, const char* indent, bool inPass) {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t kind = 0, a = 0, b = 0;
      if (!Take(&kind)) return false;
      switch (kind) {
        case 3:
          if (!Take(&a) || !Take(&b)) return false;
          out_ << indent << "texture " << a << ' ' << b << "\n";
          break;
        case 4:
          if (!inPass || !Stages(indent)) return false;
          break;
        case 5: {
          if (!Take(&a) || !Take(&b)) return false;
          std::string field = std::to_string(a);
          for (const Field& f : kFields) {
            if (f.offset == a) field = f.name;
          }
          out_ << indent << "state " << field << ' ' << static_cast<int32_t>(b) << "\n";
          break;
        }
        case 6:
        case 7:
        case 8:
          if (!Take(&a) || a > Left() || (kind == 8 && a == 0)) return false;
          out_ << indent << (kind == 6 ? "vshader" : kind == 7 ? "pshader" : "fvf");
          for (uint32_t k = 0; k < a; ++k) out_ << ' ' << Hex(w_[at_++]);
          out_ << "\n";
          break;
        default:
          return false;
      }
    }
    return true;
  }

  // A stage block: its last stage, then the rows that differ from the
  // defaults.
  bool Stages(const char* indent) {
    if (Left() < VORN::TextureStageBlock::kWords) return false;
    VORN::TextureStageBlock block{}, defaults{};
    std::memcpy(&block, w_.data() + at_, sizeof block);
    at_ += VORN::TextureStageBlock::kWords;
    if (block.lastStage > 7) return false;
    defaults.SetDefaults();
    out_ << indent << "stages " << block.lastStage << "\n";
    for (uint32_t stage = 0; stage < VORN::TextureStageBlock::kStages; ++stage) {
      for (uint32_t row = 0; row < VORN::TextureStageBlock::kRows; ++row) {
        if (block.rows[row][stage] == defaults.rows[row][stage]) continue;
        out_ << indent << "  " << stage << ' ' << kRowNames[row] << ' ' << block.rows[row][stage] << "\n";
      }
    }
    out_ << indent << "end-stages\n";
    return true;
  }

  const std::vector<uint32_t>& w_;
  size_t at_ = 0;
  std::ostringstream out_;
};

// The effect's statements when they assemble to its very words; else the
// words as they are.
std::string EffectStatements(const Method& m) {
  std::string text = EffectText(m.effect).Read();
  if (!text.empty()) {
    Method check;
    std::string error;
    if (Assemble("method check\n" + text + "section 1\nPC_DRAW\nend\n", &check, &error) &&
        check.effect == m.effect) {
      return text;
    }
  }
  std::ostringstream out;
  for (size_t i = 0; i < m.effect.size(); i += 8) {
    out << "effect-words";
    for (size_t j = i; j < m.effect.size() && j < i + 8; ++j) out << ' ' << m.effect[j];
    out << "\n";
  }
  return out.str();
}

}  // namespace

std::string Dump(const Method& m) {
  std::ostringstream out;
  out << "method " << m.name << "\n";
  if (!m.variables.empty()) {
    out << "variables";
    for (const std::string& v : m.variables) out << ' ' << v;
    out << "\n";
  }
  if (m.noStaticStreams == 0) out << "static-streams\n";
  if (m.techniqueVariable != -1) out << "technique-variable " << m.techniqueVariable << "\n";
  if (!m.effect.empty()) out << EffectStatements(m);
  auto symbol = [&m](size_t word) -> const std::string* {
    for (const Relocation& r : m.relocations) {
      if (r.word == word) return &r.symbol;
    }
    return nullptr;
  };
  auto op = [&](size_t at, const char* indent) {
    const uint32_t index = VORN::OpIndex(m.pcode[at]);
    out << indent;
    if (const char* name = VORN::Pcode::OpName(index)) {
      out << name;
    } else {
      out << "op " << index;
    }
  };
  size_t blockEnd = 0;
  for (size_t at = 0; at + 1 < m.pcode.size();) {
    const uint32_t w = m.pcode[at];
    if (blockEnd && at == blockEnd) {
      out << "  }\n";
      blockEnd = 0;
    }
    if (w == 0) {
      out << "end\n";
      ++at;
      continue;
    }
    const uint32_t index = VORN::OpIndex(w), length = VORN::OpLength(w);
    op(at, blockEnd ? "    " : "  ");
    if (VORN::Pcode::IsPassBlock(index) && !blockEnd) {
      out << " {\n";
      blockEnd = at + length;
      ++at;
      continue;
    }
    for (size_t i = 1; i < length; ++i) {
      if (const std::string* s = symbol(at + i)) {
        out << " &" << *s;
      } else {
        out << ' ' << static_cast<int32_t>(m.pcode[at + i]);
      }
    }
    out << "\n";
    at += length;
  }
  if (blockEnd) out << "  }\n";
  return out.str();
}

bool WriteCpp(const Method& m, std::string* out, std::string* error) {
  if (!m.relocations.empty()) {
    *error = "data references (&" + m.relocations[0].symbol + ") need the binary image";
    return false;
  }
  std::ostringstream s;
  s << "// Made by pcodeasm: the render method \"" << m.name << "\". Do not edit.\n"
    << "#include <cstdint>\n\n#include \"vorn/gfx/rendermethod.h\"\n\nnamespace {\n\n"
    << "// The block, behind its size word.\nuint32_t g_block[] = {\n    " << (m.pcode.size() + 1) * 4 << "u,";
  for (size_t i = 0; i < m.pcode.size(); ++i) s << (i % 8 == 7 ? "\n    " : " ") << m.pcode[i] << "u,";
  s << "\n};\n";
  if (!m.effect.empty()) {
    s << "// The effect description, behind its size word.\nconst uint32_t g_effect[] = {\n    "
      << (m.effect.size() + 1) * 4 << "u,";
    for (size_t i = 0; i < m.effect.size(); ++i) s << (i % 8 == 7 ? "\n    " : " ") << m.effect[i] << "u,";
    s << "\n};\n";
  }
  s << "const Ptr32<const char> g_names[] = {";
  for (const std::string& v : m.variables) s << "\"" << v << "\", ";
  s << "Ptr32<const char>()};\n\n}  // namespace\n\n"
    << "VORN::RenderMethod g_" << m.name << "(g_block + 1, " << (m.effect.empty() ? "nullptr" : "g_effect + 1")
    << ", nullptr, g_names, " << m.noStaticStreams << ", \"" << m.name << "\");\n";
  if (m.techniqueVariable != -1) {
    s << "[[maybe_unused]] const bool g_" << m.name << "_technique = (g_" << m.name
      << ".techniqueVariable = " << m.techniqueVariable << ", true);\n";
  }
  *out = s.str();
  return true;
}

}  // namespace pcodeasm
