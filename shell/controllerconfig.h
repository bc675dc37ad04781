// The button mappings of the input system: the ControllerConfig block that is
// saved whole as the pad mappings "user\mappings.dat", the user's key map
// with its defaults, and the table of known controller models.
//
// ControllerConfig (4457 bytes):
//   0     saved flag
//   1     the applied user map: 12 pairs of 32-bit words {key code, mask}
//   109   configuration source (0 the devices' own maps, 1 maps chosen by
//         controller model, other values the fixed defaults)
//   154   records of 69 bytes, indexed by controller slot (source 0) or
//         model number (source 1): a flag marking the record as the user's
//         own, 16 16-bit button codes, the name (36 bytes, zero-terminated)
//   4294  the reset's 16 pairs {key code, mask}
//   4422  the reset's 16 per-entry bytes
// Records 0 to 59 exist (slots 0-7 and models 1-59); the reset's pairs and
// bytes lie behind them, clear of the source byte.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int CONTROLLERCONFIG_SIZE = 4457;
constexpr int CONFIG_SAVEDFLAG = 0;
constexpr int CONFIG_APPLIEDMAP = 1;
constexpr int CONFIG_APPLIEDPAIRS = 12;
constexpr int CONFIG_SOURCE = 109;
constexpr int CONFIG_RECORDS = 154;
constexpr int CONFIG_RECORDSIZE = 69;
constexpr int CONFIG_RECORDCOUNT = 60;
constexpr int CONFIG_CODES = 16;
constexpr int CONFIG_NAMEOFFSET = 33;  // within a record
constexpr int CONFIG_NAMESIZE = CONFIG_RECORDSIZE - CONFIG_NAMEOFFSET;
constexpr int CONFIG_RESETPAIRS = CONFIG_RECORDS + CONFIG_RECORDSIZE * CONFIG_RECORDCOUNT;  // 4294
constexpr int CONFIG_RESETFLAGS = CONFIG_RESETPAIRS + 16 * 8;                               // 4422
static_assert(CONFIG_RESETFLAGS + 16 <= CONTROLLERCONFIG_SIZE);

constexpr int CONFIG_SOURCE_DEVICE = 0;
constexpr int CONFIG_SOURCE_MODEL = 1;

// One pair of the user's key map: a key code (-1 unbound) and a button mask.
struct ButtonPair {
  int32_t key;
  int32_t mask;
};
constexpr int USERMAP_PAIRS = 16;

// The 16 default pairs; the user map at start (the same but L for F5).
const ButtonPair* CONFIG_defaultPairs();
const ButtonPair* CONFIG_startPairs();

class ControllerConfig {
 public:
  ControllerConfig() { Clear(); }
  void Clear();

  uint8_t* Bytes() { return bytes_; }
  const uint8_t* Bytes() const { return bytes_; }

  bool Saved() const { return bytes_[CONFIG_SAVEDFLAG] != 0; }
  void SetSaved(bool saved) { bytes_[CONFIG_SAVEDFLAG] = saved ? 1 : 0; }
  int Source() const { return bytes_[CONFIG_SOURCE]; }
  void SetSource(int source) { bytes_[CONFIG_SOURCE] = static_cast<uint8_t>(source); }

  // Pair i (0-11) of the applied user map.
  ButtonPair AppliedPair(int i) const;
  void SetAppliedPair(int i, ButtonPair pair);
  // Pair i (0-15) of the reset area.
  ButtonPair ResetPair(int i) const;
  // Writes the 16 pairs of a reset: the first 12 where the applied map lives,
  // all 16 into the reset area, and clears the 16 per-entry bytes.
  void WriteReset(const ButtonPair pairs[USERMAP_PAIRS]);

  // Records: false (and no change, 0 read) for an index outside 0-59.
  static bool HasRecord(int r) { return r >= 0 && r < CONFIG_RECORDCOUNT; }
  bool RecordIsOwn(int r) const;
  void SetRecordOwn(int r, bool own);
  int16_t Code(int r, int button) const;
  void SetCode(int r, int button, int16_t code);
  void SetName(int r, const char* name);
  const char* Name(int r) const;  // "" for a bad index

  // Takes a saved block: false (block unchanged) unless length is the size of
  // the block.
  bool Load(const uint8_t* data, size_t length);

 private:
  uint8_t* Record(int r) { return bytes_ + CONFIG_RECORDS + CONFIG_RECORDSIZE * r; }
  const uint8_t* Record(int r) const { return bytes_ + CONFIG_RECORDS + CONFIG_RECORDSIZE * r; }
  uint8_t bytes_[CONTROLLERCONFIG_SIZE];
};

// The table of known controller models: the model number (1-59) of the first
// row whose name or second name, as it stands or with one of the suffixes
// "USB", "(USB)", "GamePort", "(GamePort)", "laptop", "(laptop)",
// "auto detect", "(auto detect)", equals the product name when case, spaces,
// punctuation and bytes of 128 and above are ignored; 0 when none matches.
int CONFIG_matchModel(const char* productName);
// The two names of a model (form 0 or 1); "" outside 1-59.
const char* CONFIG_modelName(int model, int form);
constexpr int CONFIG_MODELS = 59;
