/*
 * Identifies game controllers by product name and supplies a model id and button codes for them.
 * Configuration text is parsed into records, each tied to a row of the model table by
 * INPUTCFG_matchModel, and a product is then looked up among them with a comparison that ignores
 * case, spaces and punctuation. Brand prefixes give fallback codes that need no file.
 * INPUTCFG_loadDefaultControllerMap works the other way, from a model id to a record, and passes
 * its codes to the device hooks as bindings.
 */
#include "shell/inputcfg.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dinput.h"
#include "shell/sysdevice.h"
#include "shell/sysdevice_internal.h"

namespace {

// The position in kModels is the model id. Inserting or removing a row shifts the ids after it,
// including those written as numbers in kBrands, so empty rows keep their place.
struct ModelRow {
  const char* name;
  const char* name2;
};

// Known controllers by model id; one name shown where both forms are equal.
constexpr ModelRow kModels[INPUTCFG_MODELS] = {
    {"", ""},
    {"Keyboard", "Keyboard"},
    {"Mouse", "Mouse"},
    {"Default", "Default"},
    {"DestroyerTiltpad", "DestroyerTiltpad"},
    {"EliminatorGamePadPro", "GravisEliminatorGamePadPro"},
    {"GamePad", "GravisGamePad"},
    {"GravisGamePadPro", "GravisGamePadPro"},
    {"GamepadPro", "GamepadProUSB"},
    {"GamePadProUSB", "GamePadProUSB"},
    {"Xterminator", "GravisXterminatorDigitalGamePad"},
    {"Interact3DProgramPad", "Interact3DProgramPad"},
    {"InteractGamingDevice", "InterAct HammerHead Fx"},
    {"InteractGamingDevice", "InteractGamingDevice"},
    {"AxisPad", "AxisPad"},
    {"Logitech WingMan", "WingMan"},
    {"LogitechWingManGamepad", "WingManGamepad"},
    {"LogitechWingManGamePad(Black)", "LogitechWingManGamepadBlack"},
    {"LogitechWingManGamepadExtreme", "WingManGamepadExtreme"},
    {"LogitechWingManRumblePad", "WingManRumblePad"},
    {"WingmanRumad", "WingManblePad"},
    {"WingmanRumblePad", "WingmanRumblePad"},
    {"LogitechCordlessRumblePad2", "LogitechCordlessRumblePad2"},
    {"LogitechDualActionUSB", "LogitechDualAction"},
    {"LogitechDualAction(USB)", "LogitechDualAction(USB)"},
    {"WingmanCordlessGamepad", "LogitechWingManCordlessGamepadUSB"},
    {"LogitechWingManActionPad", "WingManActionPad"},
    {"MicrosoftSidewinderFreeStylePro", "MicrosoftSidewinderFreeStylePro"},
    {"MicrosoftSideWindergamepad", "MicrosoftSideWinder"},
    {"MicrosoftSideWinderDualStrike", "MicrosoftSideWinderDualStrike"},
    {"SideWinderDualStrikeUSBversion1.0", "SideWinderDualStrikeUSBversion1.0"},
    {"SideWinderGamePadUSBversion1.0", "SideWinderGamePadUSBversion1.0"},
    {"", ""},
    {"", ""},
    {"SideWinderGamePadProUSBversion1.0", "MicrosoftSidewinderGamePadPro"},
    {"EliminatorAftershock", "GravisEliminatorAftershock"},
    {"SidewinderPlugandPlay", "MicrosoftSideWinderPlug&PlayGamePad"},
    {"MP-8866DualUSBJoypad", "MP-8866DualUSBJoypad"},
    {"DualUSBForceFeedbackJoypad(MP-8866)", "DualUSBForceFeedbackJoypad(MP-8866)"},
    {"MP-8866DualUSBconverter", "MP-8866DualUSBconverter"},
    {"WingManPrecisionUSB", "WingManPrecisionUSB"},
    {"LogitechWingManPrecisionUSBGamepad", "LogitechWingManPrecisionUSBGamepad"},
    {"CyborgForceRumblePad", "CyborgForceRumblePad"},
    {"CyborgForceRumblePadUSB", "CyborgForceRumblePadUSB"},
    {"P880", "P880"},
    {"SaitekP880PadUSB", "SaitekP880PadUSB"},
    {"P220", "P220"},
    {"SaitekP3000RFGame-Pad", "SaitekP3000RFGame-Pad"},
    {"SaitekP2000", "SaitekP2000"},
    {"SaitekP2000TiltPad", "SaitekP2000TiltPad"},
    {"SaitekP2000TiltPadUSB", "SaitekP2000TiltPadUSB"},
    {"Thrustmastervibratinggamepad", "Thrustmastervibratinggamepad"},
    {"FireStormDualAnalog2", "FireStormDualAnalog2"},
    {"Thrustmasteranaloggamepad", "Thrustmasteranaloggamepad"},
    {"FirestormWirelessGamepad", "FirestormWirelessGamepad"},
    {"2axis8buttongamepad", "2axis8buttongamepad"},
    {"USB2-Axis8-ButtonGamepad", "USB2-Axis8-ButtonGamepad"},
    {"LogitechRumblePad2USB", "LogitechRumblePad2USB"},
    {"DualPSX-USBAdaptor", "DualPSX-USBAdaptor"},
    {"BULLFROGGAMEPAD", "BULLFROGGAMEPAD"},
};

// Endings that may follow a model name. INPUTCFG_matchModel tries them on each row, and
// INPUTCFG_loadDefaultControllerMap appends them when it searches the records.
constexpr const char* kAffixes[INPUTCFG_AFFIXES] = {"USB",    "(USB)",    "GamePort",    "(GamePort)",
                                                    "laptop", "(laptop)", "auto detect", "(auto detect)"};

struct Brand {
  const char* prefix;
  int model;
  int16_t codes[INPUTCFG_CODES];
};
// The first prefix that fits wins, and it has to stand at the start: "Microsoft SideWinder" is
// found by "Microsoft", not by "Sidewinder". The model numbers are rows of kModels: 16 is
// "LogitechWingManGamepad", 28 "MicrosoftSideWindergamepad" and 7 "GravisGamePadPro".
constexpr Brand kBrands[] = {
    {"Logitech", 16, {1, 2, 3, 4, 5, 10, 7, 8, 9, 6, 11, 0, 0, 0, 0, 0}},
    {"Wingman", 16, {1, 2, 3, 4, 5, 10, 7, 8, 9, 6, 11, 0, 0, 0, 0, 0}},
    {"Microsoft", 28, {1, 2, 3, 4, 5, 10, 7, 8, 9, 6, 11, 0, 0, 0, 0, 0}},
    {"Sidewinder", 28, {1, 2, 3, 4, 5, 10, 7, 8, 9, 6, 11, 0, 0, 0, 0, 0}},
    {"Xterminator", 7, {1, 2, 3, 4, 5, 10, 7, 8, 9, 6, 11, 0, 0, 0, 0, 0}},
    {"Gravis", 7, {1, 2, 3, 5, 4, 9, 7, 8, 10, 6, 11, 0, 0, 0, 0, 0}},
    {"Eliminator", 7, {1, 2, 3, 5, 4, 9, 7, 8, 10, 6, 11, 0, 0, 0, 0, 0}},
};

// Compares without regard to case over the prefix's length, so whatever follows the brand is
// ignored. Null and unknown products both give null.
const Brand* FindBrand(const char* product) {
  if (!product) return nullptr;
  for (const Brand& b : kBrands) {
    if (strncasecmp(product, b.prefix, std::strlen(b.prefix)) == 0) return &b;
  }
  return nullptr;
}

// Case-insensitive: does text begin with prefix (over the prefix's length)?
bool BeginsWith(const std::string& text, const char* prefix, size_t prefixLength) {
  return text.size() >= prefixLength && strncasecmp(text.c_str(), prefix, prefixLength) == 0;
}

// A reader of config.dat text; every read stays inside the text.
class ConfigReader {
 public:
  // Keeps pointers into the caller's text and copies nothing, so the text must outlive the reader.
  // It needs no terminator, because the end comes from the length.
  ConfigReader(const char* text, size_t length) : p_(text), end_(text + length) {}

  // kEnd means the text ran out inside or before a field, kMalformed that a field began with the
  // wrong character. INPUTCFG_parseConfig stops on either.
  enum Result { kOk, kEnd, kMalformed };

  // A quoted name; a longer one is cut to INPUTCFG_NAMEMAX - 1 characters.
  Result Name(char* out) {
    SkipSpace();
    if (p_ >= end_) return kEnd;
    if (*p_ != '"') return kMalformed;
    ++p_;
    size_t n = 0;
    while (p_ < end_ && *p_ != '"') {
      // Characters beyond the limit are dropped but still read, so the reader ends up past the
      // closing quote and the next field starts in the right place. The test keeps one byte for
      // the terminator.
      if (n + 1 < INPUTCFG_NAMEMAX) out[n++] = *p_;
      ++p_;
    }
    out[n] = '\0';
    if (p_ >= end_) return kEnd;
    ++p_;  // the closing quote
    return kOk;
  }

  // A decimal integer with an optional sign (clamped to the int range).
  Result Number(long* out) {
    SkipSpace();
    if (p_ >= end_) return kEnd;
    bool negative = false;
    if (*p_ == '-' || *p_ == '+') {
      negative = *p_ == '-';
      ++p_;
      if (p_ >= end_) return kEnd;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p_))) return kMalformed;
    long value = 0;
    // Digits past the limit are still consumed, so they are not taken for the next number. Reading
    // stops at the first other character: "12x" gives 12 and leaves "x" for the next field.
    while (p_ < end_ && std::isdigit(static_cast<unsigned char>(*p_))) {
      if (value < 0x7FFFFFFF) value = value * 10 + (*p_ - '0');
      if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
      ++p_;
    }
    *out = negative ? -value : value;
    return kOk;
  }

 private:
  void SkipSpace() {
    while (p_ < end_ && std::isspace(static_cast<unsigned char>(*p_))) ++p_;
  }
  const char* p_;
  const char* end_;
};

bool Skippable(unsigned char c) { return c == ' ' || std::ispunct(c) || std::isspace(c); }

}  // namespace

const char* INPUTCFG_modelName(int model, int form) {
  if (model < 0 || model >= INPUTCFG_MODELS) return "";
  return form == 0 ? kModels[model].name : kModels[model].name2;
}

const char* INPUTCFG_affix(int index) {
  return index >= 0 && index < INPUTCFG_AFFIXES ? kAffixes[index] : "";
}

// Compares names loosely, returning -1, 0 or 1. "MP-8866 Dual USB Joypad" equals
// "MP-8866DualUSBJoypad". A leading run of bytes above 127 is dropped from each name, while such
// bytes further on do count. Null counts as an empty name.
int INPUTCFG_compareNames(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  auto ua = reinterpret_cast<const unsigned char*>(a);
  auto ub = reinterpret_cast<const unsigned char*>(b);
  while (*ua > 127) ++ua;
  while (*ub > 127) ++ub;
  for (;;) {
    while (*ua && Skippable(*ua)) ++ua;
    while (*ub && Skippable(*ub)) ++ub;
    const int ca = std::tolower(*ua);
    const int cb = std::tolower(*ub);
    // Skipping ran before these characters were read, so trailing spaces and punctuation make no
    // difference. A name that ends first yields 0 here and sorts lower: "P220" against "P2200"
    // gives -1.
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
    ++ua;
    ++ub;
  }
}

// Returns the lowest id whose name, alone or with an affix, begins with the given name once its
// spaces are removed. "GamePad Pro USB" becomes "GamePadProUSB" and gives 8, as row 8 is
// "GamepadPro" and the affix "USB" completes it before row 9 is reached. A short name takes the
// first row it begins, so "Logitech" gives 15.
int INPUTCFG_matchModel(const char* name, int count) {
  (void)count;
  if (!name) return 0;
  std::string wanted;
  for (const char* p = name; *p; ++p) {
    if (*p != ' ') wanted.push_back(*p);
  }
  // An empty name would begin every row.
  if (wanted.empty()) return 0;
  const size_t n = wanted.size();
  // Starts at 1 because 0 is the answer for no match.
  for (int id = 1; id < INPUTCFG_MODELS; ++id) {
    const ModelRow& row = kModels[id];
    // An empty row has to be skipped: with the affix added it would read "USB" and match a product
    // of that name.
    if (!row.name[0] || !row.name2[0]) continue;
    for (const char* form : {row.name, row.name2}) {
      if (BeginsWith(form, wanted.c_str(), n)) return id;
      for (const char* affix : kAffixes) {
        if (BeginsWith(std::string(form) + affix, wanted.c_str(), n)) return id;
      }
    }
  }
  return 0;
}

// A record is a quoted name, a button count, a second quoted name, a number and INPUTCFG_CODES
// codes. The result is false for null text and true otherwise, even when no record was read, so
// callers have to look at the list.
bool INPUTCFG_parseConfig(const char* text, size_t length, std::vector<InputConfigRecord>* records) {
  records->clear();
  if (!text) return false;
  ConfigReader reader(text, length);
  for (;;) {
    InputConfigRecord r;
    long buttons = 0, number = 0;
    // A cut or malformed record ends the scan; the records before it stand.
    if (reader.Name(r.name) != ConfigReader::kOk) return true;
    if (reader.Number(&buttons) != ConfigReader::kOk) return true;
    // The second name and the number after it are read to move past them, and are not kept in the
    // record.
    char name2[INPUTCFG_NAMEMAX];
    if (reader.Name(name2) != ConfigReader::kOk) return true;
    if (reader.Number(&number) != ConfigReader::kOk) return true;
    for (int i = 0; i < INPUTCFG_CODES; ++i) {
      long code = 0;
      if (reader.Number(&code) != ConfigReader::kOk) return true;
      r.codes[i] = static_cast<int16_t>(code);
    }
    // The count is held to 2 through 16: 1 becomes 2 and 20 becomes 16.
    r.buttons = buttons < 2 ? 2 : buttons > 16 ? 16 : static_cast<int>(buttons);
    // An unknown name gives model 0. The record is still stored, but INPUTCFG_findConfigIn passes
    // over it.
    r.model = INPUTCFG_matchModel(r.name, static_cast<int>(buttons));
    records->push_back(r);
  }
}

// The first matching record with a known model wins. count and codes may be null and are written
// on a match alone; codes needs room for INPUTCFG_CODES entries.
int INPUTCFG_findConfigIn(const std::vector<InputConfigRecord>& records, const char* product, int* count,
                          int16_t* codes) {
  if (!product) return 0;
  for (const InputConfigRecord& r : records) {
    if (!r.model || INPUTCFG_compareNames(r.name, product) != 0) continue;
    if (count) *count = r.buttons;
    if (codes) std::memcpy(codes, r.codes, sizeof(r.codes));
    return r.model;
  }
  return 0;
}

int INPUTCFG_findConfigText(const char* text, size_t length, const char* product, int* count,
                            int16_t* codes) {
  if (!text || !product) return 0;
  std::vector<InputConfigRecord> records;
  INPUTCFG_parseConfig(text, length, &records);
  return INPUTCFG_findConfigIn(records, product, count, codes);
}

bool INPUTCFG_loadFile(const char* path, std::string* text) {
  text->clear();
  if (!path || !*path) return false;
  std::string native(path);
  for (char& c : native) {
    // Paths may be written with backslashes, which fopen on a POSIX system would take as part of
    // the file name.
    if (c == '\\') c = '/';
  }
  FILE* f = std::fopen(native.c_str(), "rb");
  if (!f) return false;
  constexpr size_t kLimit = 1u << 20;
  char buffer[4096];
  size_t n;
  // A file over 1 MiB is cut at that size and still counts as loaded; the limit keeps a wrong path
  // from filling memory.
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0 && text->size() < kLimit) {
    text->append(buffer, std::min(n, kLimit - text->size()));
  }
  // Has to be asked before fclose, after which the stream may not be used. On a read error the
  // result is false, though text may hold the part already read.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Returns 0 both when the file cannot be read and when it has no matching record; count and codes
// then stay as the caller set them.
int INPUTCFG_findConfig(const char* file, const char* product, int* count, int16_t* codes) {
  std::string text;
  if (!INPUTCFG_loadFile(file, &text)) return 0;
  return INPUTCFG_findConfigText(text.data(), text.size(), product, count, codes);
}

int INPUTCFG_brandDefaults(const char* product, int16_t* codes) {
  const Brand* brand = FindBrand(product);
  // Model 3 is the "Default" row. codes is left untouched here, so the caller's array must already
  // hold usable values.
  if (!brand) return 3;
  if (codes) std::memcpy(codes, brand->codes, sizeof(brand->codes));
  return brand->model;
}

bool INPUTCFG_hasBrand(const char* product) { return FindBrand(product) != nullptr; }

// 2 to 12 buttons give the "Default" row, and other counts give 0, which stands for no model.
int INPUTCFG_defaultModelForButtons(int count) { return count >= 2 && count <= 12 ? 3 : 0; }

// Searches the shipped configuration for a record of this model, trying both forms of its name,
// each bare and then with the affixes. The first hit sets the bindings and ends the search;
// without one, no binding changes.
void INPUTCFG_loadDefaultControllerMap(int model) {
  if (model <= 0 || model >= INPUTCFG_MODELS) return;
  std::string text;
  if (!INPUTCFG_loadFile(INPUTCFG_SHIPPEDCONFIG, &text)) return;
  std::vector<InputConfigRecord> records;
  INPUTCFG_parseConfig(text.data(), text.size(), &records);
  for (int form = 0; form < 2; ++form) {
    const std::string base = INPUTCFG_modelName(model, form);
    if (base.empty()) continue;
    for (int affix = -1; affix < INPUTCFG_AFFIXES; ++affix) {
      const std::string name = affix < 0 ? base : base + kAffixes[affix];
      // Fresh for each name, because INPUTCFG_findConfigIn also fills them when the record it
      // finds belongs to another model.
      int count = 0;
      int16_t codes[INPUTCFG_CODES] = {};
      // A matching name is not enough, since the record's id came from the first fitting row. For
      // model 9, a record "GamePadProUSB" carries id 8 and is passed over.
      if (INPUTCFG_findConfigIn(records, name.c_str(), &count, codes) != model) continue;
      for (int b = 0; b < INPUTCFG_CODES; ++b) SysDeviceHooks().setButtonBinding(model, b, codes[b]);
      SysDeviceHooks().markConfigChanged();
      return;
    }
  }
}

bool INPUTCFG_getDeviceName(int device, char* destination, size_t size) {
  if (!destination || size == 0) return false;
  // Emptied first, so the caller has a valid string even when the device gives no information and
  // the result is false.
  destination[0] = '\0';
  auto* info = reinterpret_cast<const InputDeviceInfoRecord*>(INPUT_getstate(device, INPUT_STATE_ABOUT));
  if (!info) return false;
  // The precision stops the read at the end of the productName field, even if it holds no
  // terminator. A name longer than the destination is cut, and the result is still true.
  std::snprintf(destination, size, "%.*s", static_cast<int>(sizeof(info->productName)), info->productName);
  return true;
}
