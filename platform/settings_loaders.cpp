// Settings loaders: value typing, ini text, the command line and the registry
// key file. Every source is outside input: names and values are cut to their
// buffers, never written past them.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/print.h"
#include "platform/settings.h"

namespace {

constexpr size_t kNameMax = 255;    // section, key and full key
constexpr size_t kValueMax = 1023;  // one value
constexpr size_t kRegistryFileMax = 1u << 20;
constexpr char kRegistryRoot[] = "Software\\KV PLAY\\";

// The registry key is read at start-up before the heaps exist, so the key
// file's buffer comes from the C library.
void* LoaderAlloc(size_t size) { return std::malloc(size); }
void LoaderFree(void* block) { std::free(block); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// A bounded text builder: characters past the capacity are dropped.
struct Text {
  char* buf;
  size_t cap;  // characters, not counting the terminator
  size_t len = 0;
  void Put(char c) {
    if (len < cap) buf[len++] = c;
    buf[len] = '\0';
  }
  void Add(const char* s) {
    for (; *s; ++s) Put(*s);
  }
  void Clear() {
    len = 0;
    buf[0] = '\0';
  }
};

// ---------------------------------------------------------------- ini text

struct IniTokenizer {
  char section[kNameMax + 1] = {};
  char pending[kNameMax + 1] = {};  // a section name until its "]"
  char key[kNameMax + 1] = {};
  char value[kValueMax + 1] = {};

  // Scans from pos until one value is complete. Returns the position after it
  // (for a value ended by "//", the position of the "//"), or -1 at the end of
  // the buffer. A section name or key left unfinished by its line is dropped.
  long Next(const char* buf, long len, long pos) {
    enum { kLineStart, kSection, kKey, kValue, kComment } state = kLineStart;
    Text sec{pending, kNameMax};
    Text k{key, kNameMax};
    Text v{value, kValueMax};
    sec.Clear();
    k.Clear();
    v.Clear();
    bool quoted = false;
    for (long i = pos; i < len; ++i) {
      char c = buf[i];
      if (c == '\r') continue;
      bool comment = c == '/' && i + 1 < len && buf[i + 1] == '/';
      switch (state) {
        case kLineStart:
          if (comment)
            state = kComment;
          else if (c == '[')
            state = kSection, sec.Clear();
          else if (c != '\n' && !IsBlank(c) && c != '"' && c != '/' && c != '=' && c != ']')
            k.Put(c), state = kKey;
          break;
        case kSection:
          if (c == '\n')
            state = kLineStart;
          else if (comment)
            state = kComment;
          else if (c == ']')
            std::memcpy(section, pending, sec.len + 1), state = kLineStart;
          else if (!IsBlank(c) && c != '"' && c != '=' && c != '[')
            sec.Put(c);
          break;
        case kKey:
          if (c == '\n')
            k.Clear(), state = kLineStart;
          else if (comment)
            k.Clear(), state = kComment;
          else if (c == '=')
            state = kValue;
          else if (!IsBlank(c) && c != '"' && c != '/' && c != '[' && c != ']')
            k.Put(c);
          break;
        case kValue:
          if (c == '\n') return i + 1;
          if (comment) return i;
          if (c == '"')
            quoted = !quoted;
          else if (!IsBlank(c) || v.len > 0 || quoted)
            v.Put(c);
          break;
        case kComment:
          if (c == '\n') state = kLineStart;
          break;
      }
    }
    return state == kValue ? len : -1;
  }
};

// ---------------------------------------------------------------- registry file

bool RegistrySeparator(char c) { return c == '\\' || c == '/'; }

// Compares two key paths without regard to case, "\" and "/" alike, ignoring
// separators at either end.
bool SameKeyPath(const char* a, size_t alen, const char* b, size_t blen) {
  while (alen && RegistrySeparator(*a)) ++a, --alen;
  while (alen && RegistrySeparator(a[alen - 1])) --alen;
  while (blen && RegistrySeparator(*b)) ++b, --blen;
  while (blen && RegistrySeparator(b[blen - 1])) --blen;
  if (alen != blen) return false;
  for (size_t i = 0; i < alen; ++i) {
    char x = a[i], y = b[i];
    if (RegistrySeparator(x) && RegistrySeparator(y)) continue;
    if (Upper(x) != Upper(y)) return false;
  }
  return true;
}

// The sub-key below "Software\KV PLAY\", or null for any other key.
const char* RelativeSubkey(const char* subkey) {
  const size_t n = sizeof(kRegistryRoot) - 1;
  for (size_t i = 0; i < n; ++i) {
    char c = subkey[i];
    if (c == '\0') return nullptr;
    if (RegistrySeparator(kRegistryRoot[i]) ? !RegistrySeparator(c) : Upper(c) != Upper(kRegistryRoot[i]))
      return nullptr;
  }
  return subkey + n;
}

// A quoted text with \\ and \" escapes, starting at the opening quote. Stores
// up to `cap` characters and counts all of them in *length. Returns the
// position after the closing quote, or null when it is missing.
const char* ParseQuoted(const char* p, const char* end, char* out, size_t cap, size_t* length) {
  Text t{out, cap};
  t.Clear();
  size_t n = 0;
  for (++p; p < end; ++p) {
    char c = *p;
    if (c == '"') {
      *length = n;
      return p + 1;
    }
    if (c == '\\' && p + 1 < end && (p[1] == '\\' || p[1] == '"')) c = *++p;
    t.Put(c);
    ++n;
  }
  return nullptr;
}

const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

}  // namespace

// ---------------------------------------------------------------- value typing

int SettingsStore::SetFromText(const char* key, const char* text) {
  if (!key) return 0;
  if (!text) text = "";
  char name[kNameMax + 1];
  // 1. "NAME:HANDLER": a registered handler takes the value as received;
  // otherwise NAME is set and the handler part is dropped.
  if (const char* colon = std::strchr(key, ':')) {
    const char* handler = colon + 1;
    Text n{name, kNameMax};
    n.Clear();
    for (const char* p = key; p < colon; ++p) n.Put(*p);
    if (SettingsHandlerFn fn = FindHandler(handler, std::strlen(handler))) {
      fn(name, text);
      return 0;
    }
    key = name;
  }
  // 2. Our own copy, cut to the value buffer; trailing blanks removed.
  char buf[kValueMax + 1];
  size_t len = strnlen(text, kValueMax);
  std::memcpy(buf, text, len);
  buf[len] = '\0';
  while (len > 0 && IsBlank(buf[len - 1])) buf[--len] = '\0';
  const char* start = buf;
  while (IsBlank(*start)) ++start;
  // 3. Prefix.
  const char* s = start;
  bool hex = false;
  bool isstring = false;
  bool isfloat = false;
  if (*s == '-') {
    ++s;
  } else if (s[0] == '0' && s[1] == 'x') {
    s += 2;
    hex = true;
  } else if (*s == '\0') {
    isstring = true;
  }
  // 4. Scan the rest.
  const char* lparen = nullptr;
  const char* rparen = nullptr;
  for (const char* q = s; *q; ++q) {
    if (*q == '(') lparen = q;
    if (*q == ')' && lparen) rparen = q;
    if (*q == '.' && !isfloat)
      isfloat = true;
    else if (!(hex ? IsHexDigit(*q) : IsDigit(*q)))
      isstring = true;
  }
  // 5. "FUNC(ARGS)" calls a registered handler; otherwise it is a string.
  if (lparen && rparen && rparen > lparen) {
    if (SettingsHandlerFn fn = FindHandler(buf, static_cast<size_t>(lparen - buf))) {
      char args[kValueMax + 1];
      size_t n = static_cast<size_t>(rparen - lparen - 1);
      std::memcpy(args, lparen + 1, n);
      args[n] = '\0';
      fn(key, args);
      return 0;
    }
    isstring = true;
  }
  // 6. Set.
  if (isstring) return SetString(key, buf);
  if (isfloat) {
    // The "%f" conversion reads decimal text only: a "0x" prefix leaves 0.
    float f = 0.0f;
    if (!hex) std::from_chars(start, buf + len, f, std::chars_format::general);
    return SetFloat(key, f);
  }
  uint32_t u = 0;  // "%d" and "0x%x" keep the low 32 bits of what they read
  if (hex) {
    for (const char* q = s; *q; ++q) u = u * 16u + static_cast<uint32_t>(HexValue(*q));
  } else {
    for (const char* q = s; *q; ++q) u = u * 10u + static_cast<uint32_t>(*q - '0');
    if (*start == '-') u = 0u - u;
  }
  return SetInt(key, static_cast<int>(u));
}

// ---------------------------------------------------------------- ini text

int SettingsStore::LoadIniText(const char* text, long length, const char* prefix) {
  if (!text || length <= 0) return 0;
  IniTokenizer tok;
  int count = 0;
  long pos = 0;
  while ((pos = tok.Next(text, length, pos)) >= 0) {
    if (tok.key[0] == '\0') continue;  // a key of a lone zero byte names nothing
    char full[kNameMax + 1];
    Text f{full, kNameMax};
    f.Clear();
    if (prefix && *prefix) f.Add(prefix), f.Put('/');
    if (tok.section[0]) f.Add(tok.section), f.Put('/');
    f.Add(tok.key);
    for (char* p = full; *p; ++p) *p = Upper(*p);
    SetFromText(full, tok.value);
    ++count;
  }
  return count;
}

// ---------------------------------------------------------------- command line

int SettingsStore::SetFromArgs(int count, const char* const* words, const char* section) {
  if (!words || count <= 0) return 0;
  for (int i = 0; i < count; ++i) {
    const char* w = words[i];
    if (!w) continue;
    char key[kNameMax + 1];
    Text k{key, kNameMax};
    k.Clear();
    if (section) k.Add(section), k.Put('/');
    if (*w == '-') ++w;
    for (; *w && *w != '='; ++w) k.Put(Upper(*w));
    if (*w == '=') {
      SetFromText(key, w + 1);
    } else {
      SettingsEntry flag;
      flag.type = SETTINGS_INT;
      flag.value = 1;
      SetEntry(key, flag);
    }
  }
  return count;
}

// ---------------------------------------------------------------- registry key file
//
// registry.ini holds the keys below HKEY_LOCAL_MACHINE\Software\KV PLAY in the
// style of a registry export:
//   ; comment (also "#")
//   [KIVO 2005]
//   "Windowed"=dword:00000001
//   "Home_Team"="Arsenal"
//   "Blob"=hex:01,02
// A section names a sub-key ("\" or "/" between levels, any case). A value
// name is quoted (with \\ and \" escapes) or bare up to "="; the data is a
// quoted string (REG_SZ), "dword:" and 1 to 8 hex digits (REG_DWORD), or
// another kind ("hex:", "qword:", ...) that is skipped and not counted.
// As with the registry's enumeration, reading ends at the first value whose
// name or string data does not fit (255 characters), and at a malformed line,
// which is reported.

int SettingsStore::LoadRegistryText(const char* text, size_t length, const char* subkey, const char* section,
                                    const char* origin) {
  if (!text || !subkey) return 0;
  const char* want = RelativeSubkey(subkey);
  if (!want) return 0;
  size_t wantlen = std::strlen(want);
  size_t prefix = section ? std::strlen(section) + 1 : 0;
  size_t nameroom = prefix < 256 ? 256 - prefix : 0;  // the name buffer, terminator included
  const char* end = text + length;
  bool inkey = false;
  int count = 0;
  int line = 0;
  for (const char* p = text; p < end;) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    const char* next = eol < end ? eol + 1 : end;
    ++line;
    while (eol > p && (eol[-1] == '\r' || IsBlank(eol[-1]))) --eol;
    p = SkipBlanks(p, eol);
    if (p == eol || *p == ';' || *p == '#') {
      p = next;
      continue;
    }
    bool malformed = false;
    if (*p == '[') {
      const char* close = static_cast<const char*>(std::memchr(p, ']', static_cast<size_t>(eol - p)));
      if (!close || close + 1 != eol) {
        malformed = true;
      } else {
        inkey = SameKeyPath(p + 1, static_cast<size_t>(close - p - 1), want, wantlen);
      }
    } else if (inkey) {
      char name[1024];
      size_t namelen = 0;
      const char* q;
      if (*p == '"') {
        q = ParseQuoted(p, eol, name, sizeof(name) - 1, &namelen);
      } else {
        const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(eol - p)));
        q = eq;
        if (eq) {
          const char* e = eq;
          while (e > p && IsBlank(e[-1])) --e;
          Text t{name, sizeof(name) - 1};
          t.Clear();
          for (const char* c = p; c < e; ++c) t.Put(*c);
          namelen = static_cast<size_t>(e - p);
        }
      }
      if (q) q = SkipBlanks(q, eol);
      if (!q || namelen == 0 || q == eol || *q != '=') {
        malformed = true;
      } else {
        q = SkipBlanks(q + 1, eol);
        char data[1024];
        size_t datalen = 0;
        enum { kString, kDword, kOther, kBad } kind = kBad;
        uint32_t dword = 0;
        if (q < eol && *q == '"') {
          q = ParseQuoted(q, eol, data, sizeof(data) - 1, &datalen);
          if (q && SkipBlanks(q, eol) == eol) kind = kString;
        } else if (eol - q > 6 && strncasecmp(q, "dword:", 6) == 0) {
          const char* h = q + 6;
          size_t digits = 0;
          while (h < eol && IsHexDigit(*h) && digits < 9) dword = dword * 16u + HexValue(*h++), ++digits;
          if (digits >= 1 && digits <= 8 && SkipBlanks(h, eol) == eol) kind = kDword;
        } else {
          const char* c = q;
          while (c < eol && *c != ':' && *c != '"' && !IsBlank(*c)) ++c;
          if (c > q && c < eol && *c == ':') kind = kOther;
        }
        if (kind == kBad) {
          malformed = true;
        } else if (kind != kOther) {
          // The enumeration fails, and so ends, at a name or string that does not fit.
          if (namelen + 1 > nameroom || (kind == kString && datalen + 1 > 256)) return count;
          char full[kNameMax + 1];
          Text f{full, kNameMax};
          f.Clear();
          if (section) f.Add(section), f.Put('/');
          f.Add(name);
          for (char* c = full; *c; ++c) *c = Upper(*c);
          if (kind == kString)
            SetString(full, data);
          else
            SetInt(full, static_cast<int>(dword));
          ++count;
        }
      }
    }
    if (malformed) {
      PRINT_alert("SettingsStore::LoadRegistry - %.200s LINE %d: MALFORMED, READING STOPS\n", origin, line);
      return count;
    }
    p = next;
  }
  return count;
}

int SettingsStore::LoadRegistryFile(const char* path, const char* subkey, const char* section) {
  if (!path || !subkey || !RelativeSubkey(subkey)) return 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return 0;
  }
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kRegistryFileMax) {
    close(fd);
    PRINT_alert("SettingsStore::LoadRegistry - %.200s: FILE TOO LARGE\n", path);
    return 0;
  }
  size_t size = static_cast<size_t>(st.st_size);
  char* buf = static_cast<char*>(LoaderAlloc(size + 1));
  if (!buf) {
    close(fd);
    return 0;
  }
  size_t got = 0;
  while (got < size) {
    ssize_t r = read(fd, buf + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  int count = LoadRegistryText(buf, got, subkey, section, path);
  LoaderFree(buf);
  return count;
}

int SettingsStore::LoadRegistry(const char* subkey, const char* section) {
  if (!subkey || !RelativeSubkey(subkey)) return 0;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  char path[4096];
  int n;
  if (config && config[0] == '/') {
    n = std::snprintf(path, sizeof(path), "%s/KV PLAY/registry.ini", config);
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return 0;
    n = std::snprintf(path, sizeof(path), "%s/.config/KV PLAY/registry.ini", home);
  }
  if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) return 0;
  return LoadRegistryFile(path, subkey, section);
}
