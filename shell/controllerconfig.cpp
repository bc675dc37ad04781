/*
 * Reads and writes the mapping block in place as raw bytes, so it can be saved and loaded whole,
 * and finds a controller's model number from its product name. The accessors turn a pair, record
 * or button index into a byte offset and check it first, so a bad index reads as zero, false or an
 * empty text and writes nothing. The model number found by CONFIG_matchModel is also the index of
 * that model's record when the source is by model.
 */
#include "shell/controllerconfig.h"

#include <cstring>

#include "shell/inputsys_record.h"

namespace {

// Keyboard scan codes and button masks.
constexpr ButtonPair kDefaultPairs[USERMAP_PAIRS] = {
    {30, 1},    {31, 2},  {32, 4}, {16, 8}, {17, 16},  {18, 32},  {44, 64},  {46, 128},
    {63, 2048}, {1, 256}, {28, 4}, {1, 1},  {201, 16}, {209, 32}, {199, 64}, {207, 128},
};
constexpr ButtonPair kStartPairs[USERMAP_PAIRS] = {
    {30, 1},    {31, 2},  {32, 4}, {16, 8}, {17, 16},  {18, 32},  {44, 64},  {46, 128},
    {38, 2048}, {1, 256}, {28, 4}, {1, 1},  {201, 16}, {209, 32}, {199, 64}, {207, 128},
};

// A row's position is its model number less one, and saved records are indexed by that number.
// Inserting or reordering rows would attach saved mappings to other models.
struct ModelRow {
  const char* name;
  const char* second;  // null: the same as name
};
// Rows 1 to 59.
constexpr ModelRow kModels[CONFIG_MODELS] = {
    {"Keyboard", nullptr},
    {"Mouse", nullptr},
    {"Default", nullptr},
    {"DestroyerTiltpad", nullptr},
    {"EliminatorGamePadPro", "GravisEliminatorGamePadPro"},
    {"GamePad", "GravisGamePad"},
    {"GravisGamePadPro", nullptr},
    {"GamepadPro", "GamepadProUSB"},
    {"GamePadProUSB", nullptr},
    {"Xterminator", "GravisXterminatorDigitalGamePad"},
    {"Interact3DProgramPad", nullptr},
    {"InteractGamingDevice", "InterAct HammerHead Fx"},
    {"InteractGamingDevice", nullptr},
    {"AxisPad", nullptr},
    {"Logitech WingMan", "WingMan"},
    {"LogitechWingManGamepad", "WingManGamepad"},
    {"LogitechWingManGamePad(Black)", "LogitechWingManGamepadBlack"},
    {"LogitechWingManGamepadExtreme", "WingManGamepadExtreme"},
    {"LogitechWingManRumblePad", "WingManRumblePad"},
    {"WingmanRumad", "WingManblePad"},
    {"WingmanRumblePad", nullptr},
    {"LogitechCordlessRumblePad2", nullptr},
    {"LogitechDualActionUSB", "LogitechDualAction"},
    {"LogitechDualAction(USB)", nullptr},
    {"WingmanCordlessGamepad", "LogitechWingManCordlessGamepadUSB"},
    {"LogitechWingManActionPad", "WingManActionPad"},
    {"MicrosoftSidewinderFreeStylePro", nullptr},
    {"MicrosoftSideWindergamepad", "MicrosoftSideWinder"},
    {"MicrosoftSideWinderDualStrike", nullptr},
    {"SideWinderDualStrikeUSBversion1.0", nullptr},
    {"SideWinderGamePadUSBversion1.0", nullptr},
    {"Microsoft\xC2\xAESideWinder\xC2\xAEGamePadUSB", nullptr},
    {"Microsoft\xC2\xAESideWinder\xC2\xAEPlug&PlayGamePad", nullptr},
    {"SideWinderGamePadProUSBversion1.0", "MicrosoftSidewinderGamePadPro"},
    {"EliminatorAftershock", "GravisEliminatorAftershock"},
    {"SidewinderPlugandPlay", "MicrosoftSideWinderPlug&PlayGamePad"},
    {"MP-8866DualUSBJoypad", nullptr},
    {"DualUSBForceFeedbackJoypad(MP-8866)", nullptr},
    {"MP-8866DualUSBconverter", nullptr},
    {"WingManPrecisionUSB", nullptr},
    {"LogitechWingManPrecisionUSBGamepad", nullptr},
    {"CyborgForceRumblePad", nullptr},
    {"CyborgForceRumblePadUSB", nullptr},
    {"P880", nullptr},
    {"SaitekP880PadUSB", nullptr},
    {"P220", nullptr},
    {"SaitekP3000RFGame-Pad", nullptr},
    {"SaitekP2000", nullptr},
    {"SaitekP2000TiltPad", nullptr},
    {"SaitekP2000TiltPadUSB", nullptr},
    {"Thrustmastervibratinggamepad", nullptr},
    {"FireStormDualAnalog2", nullptr},
    {"Thrustmasteranaloggamepad", nullptr},
    {"FirestormWirelessGamepad", nullptr},
    {"2axis8buttongamepad", nullptr},
    {"USB2-Axis8-ButtonGamepad", nullptr},
    {"LogitechRumblePad2USB", nullptr},
    {"DualPSX-USBAdaptor", nullptr},
    {"BULLFROGGAMEPAD", nullptr},
};

// The empty suffix comes first so that the bare name is tried too. The bracketed forms fold to the
// same letters as the plain ones.
constexpr const char* kSuffixes[] = {"",       "USB",      "(USB)",       "GamePort",     "(GamePort)",
                                     "laptop", "(laptop)", "auto detect", "(auto detect)"};

// Appends the letters and digits of text, lower-cased; bytes of 128 and
// above, spaces and punctuation are left out. Stops when out is full.
void AppendFolded(const char* text, char* out, size_t size, size_t* used) {
  // Read as unsigned, so that bytes of 128 and above do not turn negative and pass the test below.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    unsigned char c = *p;
    if (c >= 128) continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) continue;
    if (*used + 1 >= size) return;
    out[(*used)++] = static_cast<char>(c);
  }
  // The terminator is not counted in used, so a second call writes over it and joins its text on:
  // "GamePad" and then "(USB)" give "gamepadusb".
  out[*used] = '\0';
}

}  // namespace

const ButtonPair* CONFIG_defaultPairs() { return kDefaultPairs; }
const ButtonPair* CONFIG_startPairs() { return kStartPairs; }

void ControllerConfig::Clear() { std::memset(bytes_, 0, sizeof bytes_); }

// Pair i starts at byte 1 + 8 * i, so pair 2 has its key at 17 and its mask at 21. These offsets
// are odd, hence the reads through GetLE32 instead of an int pointer.
ButtonPair ControllerConfig::AppliedPair(int i) const {
  if (i < 0 || i >= CONFIG_APPLIEDPAIRS) return {0, 0};
  const uint8_t* p = bytes_ + CONFIG_APPLIEDMAP + 8 * i;
  return {static_cast<int32_t>(GetLE32(p)), static_cast<int32_t>(GetLE32(p + 4))};
}

void ControllerConfig::SetAppliedPair(int i, ButtonPair pair) {
  if (i < 0 || i >= CONFIG_APPLIEDPAIRS) return;
  uint8_t* p = bytes_ + CONFIG_APPLIEDMAP + 8 * i;
  PutLE32(p, static_cast<uint32_t>(pair.key));
  PutLE32(p + 4, static_cast<uint32_t>(pair.mask));
}

ButtonPair ControllerConfig::ResetPair(int i) const {
  if (i < 0 || i >= USERMAP_PAIRS) return {0, 0};
  const uint8_t* p = bytes_ + CONFIG_RESETPAIRS + 8 * i;
  return {static_cast<int32_t>(GetLE32(p)), static_cast<int32_t>(GetLE32(p + 4))};
}

// The applied map has room for 12 pairs only, so the last four (key codes 201, 209, 199 and 207 in
// the defaults) are kept in the reset area alone. The caller must pass all 16.
void ControllerConfig::WriteReset(const ButtonPair pairs[USERMAP_PAIRS]) {
  for (int i = 0; i < CONFIG_APPLIEDPAIRS; ++i) SetAppliedPair(i, pairs[i]);
  for (int i = 0; i < USERMAP_PAIRS; ++i) {
    uint8_t* p = bytes_ + CONFIG_RESETPAIRS + 8 * i;
    PutLE32(p, static_cast<uint32_t>(pairs[i].key));
    PutLE32(p + 4, static_cast<uint32_t>(pairs[i].mask));
  }
  std::memset(bytes_ + CONFIG_RESETFLAGS, 0, 16);
}

bool ControllerConfig::RecordIsOwn(int r) const { return HasRecord(r) && Record(r)[0] != 0; }

void ControllerConfig::SetRecordOwn(int r, bool own) {
  if (HasRecord(r)) Record(r)[0] = own ? 1 : 0;
}

// The codes follow the flag byte: button 3 of record 2 lies at 154 + 2 * 69 + 1 + 2 * 3 = 299.
// Sixteen codes fill bytes 1 to 32 of a record, right up to the name at 33.
int16_t ControllerConfig::Code(int r, int button) const {
  if (!HasRecord(r) || button < 0 || button >= CONFIG_CODES) return 0;
  return static_cast<int16_t>(GetLE16(Record(r) + 1 + 2 * button));
}

void ControllerConfig::SetCode(int r, int button, int16_t code) {
  if (!HasRecord(r) || button < 0 || button >= CONFIG_CODES) return;
  PutLE16(Record(r) + 1 + 2 * button, static_cast<uint16_t>(code));
}

void ControllerConfig::SetName(int r, const char* name) {
  if (!HasRecord(r)) return;
  char* out = reinterpret_cast<char*>(Record(r) + CONFIG_NAMEOFFSET);
  // Clearing the whole field first removes the rest of a longer old name and supplies the
  // terminator, since at most 35 characters are copied. A null name just empties the field.
  std::memset(out, 0, CONFIG_NAMESIZE);
  if (name) std::strncpy(out, name, CONFIG_NAMESIZE - 1);
}

// The pointer leads into the block itself, so a later SetName, Load or Clear changes the text
// behind it.
const char* ControllerConfig::Name(int r) const {
  if (!HasRecord(r)) return "";
  return reinterpret_cast<const char*>(Record(r) + CONFIG_NAMEOFFSET);
}

bool ControllerConfig::Load(const uint8_t* data, size_t length) {
  if (!data || length != CONTROLLERCONFIG_SIZE) return false;
  std::memcpy(bytes_, data, CONTROLLERCONFIG_SIZE);
  // Names are read as texts: keep each one terminated.
  for (int r = 0; r < CONFIG_RECORDCOUNT; ++r) Record(r)[CONFIG_RECORDSIZE - 1] = 0;
  return true;
}

// Folds the product name once, then folds and compares each name and suffix pair in table order.
// The first hit wins: "GamePad Pro USB" becomes "gamepadprousb" and gives 8, from "GamepadPro"
// with "USB", although row 9 spells the name out in full.
int CONFIG_matchModel(const char* productName) {
  if (!productName) return 0;
  char wanted[300];
  size_t wantedUsed = 0;
  AppendFolded(productName, wanted, sizeof wanted, &wantedUsed);
  for (int row = 0; row < CONFIG_MODELS; ++row) {
    for (int form = 0; form < 2; ++form) {
      const char* name = form == 0 ? kModels[row].name : kModels[row].second;
      if (!name) continue;
      for (const char* suffix : kSuffixes) {
        char candidate[300];
        size_t used = 0;
        AppendFolded(name, candidate, sizeof candidate, &used);
        AppendFolded(suffix, candidate, sizeof candidate, &used);
        if (std::strcmp(candidate, wanted) == 0) return row + 1;
      }
    }
  }
  return 0;
}

const char* CONFIG_modelName(int model, int form) {
  if (model < 1 || model > CONFIG_MODELS) return "";
  const ModelRow& row = kModels[model - 1];
  // A row without a second name answers with its first name for both forms.
  return form == 0 || !row.second ? row.name : row.second;
}
