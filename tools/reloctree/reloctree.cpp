#include "tools/reloctree/reloctree.h"

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/relocnode.h"

namespace reloctree {

namespace {

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// Stable, so that equal ids keep their written order (the reader's binary
// search finds the first of them).
template <typename T>
std::vector<const T*> Ordered(const std::vector<T>& list, bool sorted) {
  std::vector<const T*> order;
  for (const T& t : list) order.push_back(&t);
  if (sorted) std::stable_sort(order.begin(), order.end(), [](const T* a, const T* b) { return a->id < b->id; });
  return order;
}

struct Layout {
  size_t records = 1;  // the root's own record
  std::vector<std::pair<const Item*, size_t>> item_records;  // item, its record's offset
};

// Gives every array its place, pre-order: a node's array, then its
// children's arrays in turn.
void Place(const Node& node, size_t node_at, std::vector<uint8_t>& out, Layout& layout) {
  const auto kids = Ordered(node.children, node.sorted);
  const auto items = Ordered(node.items, node.sorted);
  const size_t count = kids.size() + items.size();
  uint32_t flags = RelocNode::kRelative | static_cast<uint32_t>(kids.size() << 5);
  if (node.sorted) flags |= RelocNode::kItemsSorted | RelocNode::kChildrenSorted;
  if (node.instance) flags |= 1u;
  const size_t array_at = layout.records * 16;
  Put32(out, node_at, node.id);
  Put32(out, node_at + 4, flags);
  Put32(out, node_at + 8, static_cast<uint32_t>(items.size()));
  Put32(out, node_at + 12, count ? static_cast<uint32_t>((array_at - node_at) / 16) : 0);
  layout.records += count;
  out.resize(layout.records * 16);
  for (size_t i = 0; i < items.size(); ++i)
    layout.item_records.emplace_back(items[i], array_at + (kids.size() + i) * 16);
  for (size_t i = 0; i < kids.size(); ++i) Place(*kids[i], array_at + i * 16, out, layout);
}

struct Reader {
  const std::string& text;
  const std::string& base;
  std::string* error;
  size_t pos = 0;
  int line = 1;

  bool Fail(const std::string& message) {
    if (error) *error = "line " + std::to_string(line) + ": " + message;
    return false;
  }

  // The next token: a word, a "string" (kind '"') or an 'id' (kind '\'');
  // kind 0 at the end.
  bool Next(std::string* token, char* kind) {
    for (;;) {
      while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        if (text[pos] == '\n') ++line;
        ++pos;
      }
      if (pos < text.size() && text[pos] == '#') {
        while (pos < text.size() && text[pos] != '\n') ++pos;
        continue;
      }
      break;
    }
    token->clear();
    if (pos >= text.size()) {
      *kind = 0;
      return true;
    }
    const char c = text[pos];
    if (c == '"' || c == '\'') {
      *kind = c;
      ++pos;
      while (pos < text.size() && text[pos] != c) {
        char ch = text[pos++];
        if (ch == '\n') return Fail("unfinished quote");
        if (ch == '\\' && pos < text.size()) {
          ch = text[pos++];
          if (ch == 'n') ch = '\n';
          else if (ch == 't') ch = '\t';
          else if (ch == '0') ch = '\0';
          else if (ch != '\\' && ch != '"' && ch != '\'') return Fail(std::string("unknown escape \\") + ch);
        }
        token->push_back(ch);
      }
      if (pos >= text.size()) return Fail("unfinished quote");
      ++pos;
      return true;
    }
    *kind = 'w';
    while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])) && text[pos] != '#')
      token->push_back(text[pos++]);
    return true;
  }
};

bool ParseId(Reader& r, std::string* token, char* kind, uint32_t* id) {
  if (!r.Next(token, kind)) return false;
  if (*kind == '\'') {
    if (token->empty() || token->size() > 4) return r.Fail("an id has 1 to 4 characters: '" + *token + "'");
    *id = IdFromChars(*token);
    return true;
  }
  if (*kind == 'w') {
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(token->c_str(), &end, 0);
    if (!token->empty() && (*token)[0] != '-' && *end == 0 && errno == 0 && v <= 0xFFFFFFFFull) {
      *id = static_cast<uint32_t>(v);
      return true;
    }
  }
  return r.Fail("expected an id ('ABCD' or a number), found \"" + *token + "\"");
}

bool AddValue(Reader& r, const std::string& mode, const std::string& token, char kind, std::vector<uint8_t>& data) {
  auto push32 = [&data](uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  if (mode == "string") {
    if (kind != '"') return r.Fail("string takes \"quoted\" texts, found " + token);
    data.insert(data.end(), token.begin(), token.end());
    data.push_back(0);
    return true;
  }
  if (mode == "file") {
    const std::string path = (token.empty() || token[0] == '/' || r.base.empty()) ? token : r.base + "/" + token;
    std::ifstream in(path, std::ios::binary);
    if (!in) return r.Fail("cannot read file " + path);
    data.insert(data.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  }
  if (kind != 'w') return r.Fail(mode + " takes numbers, found " + token);
  errno = 0;
  char* end = nullptr;
  if (mode == "int32") {
    const long long v = std::strtoll(token.c_str(), &end, 0);
    if (*end || errno || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX))
      return r.Fail("not a 32-bit integer: " + token);
    push32(static_cast<uint32_t>(v));
  } else if (mode == "float") {
    const float f = std::strtof(token.c_str(), &end);
    if (*end || errno || !std::isfinite(f)) return r.Fail("not a finite float: " + token);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    push32(bits);
  } else if (mode == "bytes") {
    const unsigned long v = std::strtoul(token.c_str(), &end, 16);
    if (*end || errno || token.size() > 2 || v > 0xFF) return r.Fail("not a hex byte: " + token);
    data.push_back(static_cast<uint8_t>(v));
  } else if (mode == "zeros") {
    const long long v = std::strtoll(token.c_str(), &end, 0);
    if (*end || errno || v < 0 || v > (1 << 24)) return r.Fail("not a zero count: " + token);
    data.insert(data.end(), static_cast<size_t>(v), 0);
  }
  return true;
}

bool IsDataWord(const std::string& w) {
  return w == "int32" || w == "float" || w == "bytes" || w == "string" || w == "file" || w == "zeros";
}

void DumpNode(RelocNode* node, int depth, const uint8_t* end, std::string& out) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  char line[96];
  auto id_text = [](uint32_t id) {
    std::string s;
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(id >> (8 * i)));
    while (!s.empty() && s.back() == 0) s.pop_back();
    bool printable = !s.empty();
    for (char c : s)
      if (c < 0x21 || c > 0x7E || c == '\'' || c == '\\') printable = false;
    if (printable) return "'" + s + "'";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", id);
    return std::string(hex);
  };
  const bool sorted = (node->flags & (RelocNode::kItemsSorted | RelocNode::kChildrenSorted)) != 0;
  out += indent + "node " + id_text(node->id) + (sorted ? " sorted" : "") + ((node->flags & 1u) ? " instance" : "") +
         "\n";
  const uint32_t kids = RelocNode::ChildCount(node);
  RelocNode* children = RelocNode::Children(node);
  for (uint32_t i = 0; i < kids; ++i) DumpNode(&children[i], depth + 1, end, out);
  RelocItem* items = RelocNode::Items(node);
  for (uint32_t i = 0; i < node->itemcount; ++i) {
    const uint8_t* d = static_cast<const uint8_t*>(RelocItem::Data(&items[i]));
    // The size word is ours (the game does not read it): trust it only as
    // far as the data reaches.
    const size_t n = std::min<size_t>(items[i].reserved, static_cast<size_t>(end - d));
    out += indent + "  item " + id_text(items[i].id) + "\n";
    for (size_t at = 0; at < n; at += 16) {
      out += indent + "    bytes";
      for (size_t k = at; k < n && k < at + 16; ++k) {
        std::snprintf(line, sizeof line, " %02x", d[k]);
        out += line;
      }
      out += "\n";
    }
  }
  out += indent + "end\n";
}

}  // namespace

uint32_t IdFromChars(const std::string& chars) {
  uint32_t id = 0;
  for (size_t i = 0; i < 4; ++i)
    id = (id << 8) | (i < chars.size() ? static_cast<uint8_t>(chars[i]) : 0u);
  return id;
}

std::vector<uint8_t> Write(const Node& root) {
  std::vector<uint8_t> out(16);
  Layout layout;
  Place(root, 0, out, layout);
  for (const auto& [item, at] : layout.item_records) {
    const size_t data_at = Align4(out.size());
    out.resize(data_at + item->data.size());
    std::copy(item->data.begin(), item->data.end(), out.begin() + static_cast<std::ptrdiff_t>(data_at));
    Put32(out, at, item->id);
    Put32(out, at + 4, RelocNode::kRelative);
    Put32(out, at + 8, static_cast<uint32_t>(item->data.size()));
    Put32(out, at + 12, static_cast<uint32_t>(data_at - at));
  }
  out.resize(Align4(out.size()));
  return out;
}

bool Parse(const std::string& text, const std::string& base_dir, Node* root, std::string* error) {
  Reader r{text, base_dir, error};
  std::vector<Node*> open;
  Item* item = nullptr;
  std::string mode;
  bool have_root = false;
  std::string token;
  char kind = 0;
  for (;;) {
    if (!r.Next(&token, &kind)) return false;
    if (kind == 0) break;
    if (kind == 'w' && token == "node") {
      uint32_t id;
      if (!ParseId(r, &token, &kind, &id)) return false;
      Node* node;
      if (open.empty()) {
        if (have_root) return r.Fail("a second root node");
        *root = Node{};
        node = root;
        have_root = true;
      } else {
        open.back()->children.emplace_back();
        node = &open.back()->children.back();
      }
      node->id = id;
      const size_t save = r.pos;
      const int save_line = r.line;
      if (!r.Next(&token, &kind)) return false;
      if (kind == 'w' && token == "sorted")
        node->sorted = true;
      else if (kind == 'w' && token == "instance")
        node->instance = true;
      else
        r.pos = save, r.line = save_line;
      open.push_back(node);
      item = nullptr;
      mode.clear();
    } else if (kind == 'w' && token == "end") {
      if (open.empty()) return r.Fail("\"end\" without a node");
      open.pop_back();
      item = nullptr;
      mode.clear();
    } else if (kind == 'w' && token == "item") {
      if (open.empty()) return r.Fail("an item outside any node");
      uint32_t id;
      if (!ParseId(r, &token, &kind, &id)) return false;
      open.back()->items.push_back(Item{id, {}});
      item = &open.back()->items.back();
      mode.clear();
    } else if (kind == 'w' && IsDataWord(token)) {
      if (!item) return r.Fail(token + " outside an item");
      mode = token;
    } else {
      if (!item || mode.empty()) return r.Fail("unexpected \"" + token + "\"");
      if (!AddValue(r, mode, token, kind, item->data)) return false;
    }
  }
  if (!have_root) return r.Fail("no node");
  if (!open.empty()) return r.Fail("node without \"end\"");
  return true;
}

bool Dump(const uint8_t* data, size_t size, std::string* out, std::string* error) {
  if (size < 16) {
    if (error) *error = "shorter than one record";
    return false;
  }
  // The fixed-up links are 32-bit addresses: the copy must lie below 2 GiB.
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (block == MAP_FAILED) {
    if (error) *error = "no memory below 2 GiB";
    return false;
  }
  std::memcpy(block, data, size);
  RelocNode* root = RelocNode::Fixup(static_cast<RelocNode*>(block), 1, block, size);
  bool ok = root != nullptr;
  if (ok) {
    out->clear();
    const uint8_t* begin = static_cast<const uint8_t*>(block);
    DumpNode(root, 0, begin + size, *out);
  } else if (error) {
    *error = "the reader refuses the tree (a link leaves the data)";
  }
  munmap(block, size);
  return ok;
}

}  // namespace reloctree
