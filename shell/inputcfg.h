// Controller identification: the table of known controller models, the
// brand defaults, and the reader of the controller text file "config.dat"
// (the user's copy "user/config.dat" under the user folder, the shipped one
// "data/system/config.dat").
//
// config.dat holds records, each: a quoted product name, a button count, a
// quoted second name, a number, then 16 button codes; whitespace separates
// the items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int INPUTCFG_MODELS = 60;
constexpr int INPUTCFG_CODES = 16;
constexpr int INPUTCFG_AFFIXES = 8;
constexpr int INPUTCFG_NAMEMAX = 260;  // a quoted name, its terminator included
constexpr const char* INPUTCFG_SHIPPEDCONFIG = "data/system/config.dat";

// The two name forms of a model (form 0 or 1); "" for none and for models
// outside 0..59.
const char* INPUTCFG_modelName(int model, int form);
// "USB", "(USB)", "GamePort", "(GamePort)", "laptop", "(laptop)",
// "auto detect", "(auto detect)".
const char* INPUTCFG_affix(int index);

// One record of a config.dat: its first name, its button count (clamped to
// 2..16), its codes and the model its name matches (0: none).
struct InputConfigRecord {
  char name[INPUTCFG_NAMEMAX] = {};
  int buttons = 0;
  int16_t codes[INPUTCFG_CODES] = {};
  int model = 0;
};
// Reads every whole record of the text (a cut or malformed record ends the
// list). False for no text.
bool INPUTCFG_parseConfig(const char* text, size_t length, std::vector<InputConfigRecord>* records);
// Model id of the first record whose name matches the product name and names
// a model, 0 when none; on a match the count and codes are stored.
int INPUTCFG_findConfigIn(const std::vector<InputConfigRecord>& records, const char* product, int* count,
                          int16_t* codes);
// Model id of the first record of the file whose name matches the product
// name, 0 when none (or the file is missing). On a match the record's button
// count (clamped to 2..16) and its 16 codes are stored; otherwise count and
// codes are left alone.
int INPUTCFG_findConfig(const char* file, const char* product, int* count, int16_t* codes);
// The same over text in memory.
int INPUTCFG_findConfigText(const char* text, size_t length, const char* product, int* count, int16_t* codes);
// Model id from the known-controller table (spaces removed from the name,
// each row's names and their affixed forms compared by prefix), 0 when none.
int INPUTCFG_matchModel(const char* name, int count);
// 0 when equal ignoring case, spaces, punctuation and leading bytes above
// 127; else -1 or 1.
int INPUTCFG_compareNames(const char* a, const char* b);
// Model id and the brand's 16 codes (codes may be null); 3 when no brand
// matches.
int INPUTCFG_brandDefaults(const char* product, int16_t* codes);
// True when a brand's text begins the product name.
bool INPUTCFG_hasBrand(const char* product);
// Model 3 ("Default") for 2 to 12 buttons, else 0.
int INPUTCFG_defaultModelForButtons(int count);
// Resets a model's 16 button bindings from the shipped config.dat.
void INPUTCFG_loadDefaultControllerMap(int model);
// The device's product name into the destination (size bytes); false for a
// device that does not exist.
bool INPUTCFG_getDeviceName(int device, char* destination, size_t size);

// Loads a config.dat ("\" taken as "/"); false when missing or unreadable.
// At most 1 MiB is read.
bool INPUTCFG_loadFile(const char* path, std::string* text);
