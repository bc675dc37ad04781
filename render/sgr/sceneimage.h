// The scene image (".cs"): one block that describes everything the scene
// renderer draws, loaded whole and worked on in place.
//
// All fields are 32-bit little-endian words, read and written by field at the
// offsets below (never by overlaying a C++ struct). An "offset" field is a
// byte offset from the start of the image (0: none); the loader turns it into
// a 32-bit address in place. A "name" field holds an index into the image's
// name table (kNoName: none); the loader replaces it in place by what the
// name resolves to. "Run time" fields are written by the scene renderer in
// the loaded block; a writer leaves them 0.
//
// Name table: `name count` NUL-terminated strings one after another; any
// number of zero bytes may follow a string and are skipped before the next
// one (so no name but the first can be empty).
//
// SGSM_checkSceneImage refuses, before anything is patched, every image whose
// loading or drawing would read or write outside the block or misread it:
//   - the block holds the header; every count and offset keeps its records
//     inside the block; at most SGSM_MAXNAMES names, each ending inside it;
//   - every name field is kNoName or an index into the name table; every
//     load-list entry of kind 0 indexes the object array;
//   - argument counts are 0..SGSM_MAXARGUMENTS; every file name format (of
//     texture-set file entries and models) is present, ends inside the
//     block and holds only integer conversions ("%d" "%i" "%u" "%x" "%X"
//     "%o" with flags "-+ #0", a width and a precision of up to two digits
//     each), no more of them than the entry's arguments, and "%%";
//   - every other string offset is 0 or a string ending inside the block;
//   - records (header included) do not overlap or share bytes, and no
//     string lies on a record's bytes, since patching a record must neither
//     patch a word twice nor change a string the loader still reads;
//   - the render group count is 0..SGSM_MAXRENDERGROUPS, and every model's
//     render group and every render function's group lie below it;
//   - an object's bounding sphere, when it has one, is four finite numbers.
// Strings may be shared by any number of fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SGSMImage {

constexpr uint32_t kNoName = 0xFFFFFFFF;

struct Header {
  static constexpr uint32_t kSize = 92;    // words 0..12 are not read
  static constexpr uint32_t kLoaded = 52;  // run time: 1 once loaded
  static constexpr uint32_t kNameCount = 56;
  static constexpr uint32_t kNameTable = 60;  // offset
  static constexpr uint32_t kObjectCount = 64;
  static constexpr uint32_t kObjects = 68;  // offset of Object records
  static constexpr uint32_t kRenderGroupCount = 72;
  static constexpr uint32_t kExtraCount = 76;
  static constexpr uint32_t kExtras = 80;  // offset of Extra records
  static constexpr uint32_t kLoadCount = 84;
  static constexpr uint32_t kLoadList = 88;  // offset of LoadEntry records
};

struct Object {
  static constexpr uint32_t kSize = 108;
  static constexpr uint32_t kEnableVariable = 0;       // name, plain: int variable
  static constexpr uint32_t kEnableValue = 4;          // int
  static constexpr uint32_t kActive = 8;               // run time
  static constexpr uint32_t kVisibilityVariable = 12;  // name, plain: int variable
  static constexpr uint32_t kLastVisibility = 16;      // run time
  static constexpr uint32_t kBonePalette = 20;         // name, plain
  static constexpr uint32_t kMatrix = 24;              // name, plain: 4x4 world matrix
  static constexpr uint32_t kHasSphere = 28;           // int
  static constexpr uint32_t kSphereCentre = 32;        // 3 floats
  static constexpr uint32_t kSphereRadius = 44;        // float; negative: always visible
  static constexpr uint32_t kIntVariable = 48;         // name, int kind
  static constexpr uint32_t kUnread52 = 52;
  static constexpr uint32_t kTextureSetCount = 56;
  static constexpr uint32_t kTextureSets = 60;  // offset of TextureSet records
  static constexpr uint32_t kModelCount = 64;
  static constexpr uint32_t kModels = 68;            // offset of Model records
  static constexpr uint32_t kPostLoadFunction = 72;  // name, plain
  static constexpr uint32_t kRenderFunction = 76;    // name, plain
  static constexpr uint32_t kRenderGroup = 80;       // int: the render function's group
  static constexpr uint32_t kPurgeFunction = 84;     // name, plain
  static constexpr uint32_t kUserData = 88;          // name, plain: the functions' argument
  static constexpr uint32_t kSceneObject = 92;       // run time
  static constexpr uint32_t kMemoryName = 96;        // offset of a string (read from its second character)
  static constexpr uint32_t kShortName = 100;        // offset of a string (its first three characters)
  static constexpr uint32_t kUnread104 = 104;
};

struct TextureSet {
  static constexpr uint32_t kSize = 24;
  static constexpr uint32_t kFileCount = 0;
  static constexpr uint32_t kFiles = 4;  // offset of FileEntry records
  static constexpr uint32_t kSwitchCount = 8;
  static constexpr uint32_t kSwitches = 12;  // offset of TextureSwitch records
  static constexpr uint32_t kSetName = 16;   // offset of a string
  static constexpr uint32_t kPageSet = 20;   // run time
};

struct FileEntry {
  static constexpr uint32_t kSize = 12;
  static constexpr uint32_t kFormat = 0;         // offset of the file name format
  static constexpr uint32_t kArgumentCount = 4;  // 0..SGSM_MAXARGUMENTS
  static constexpr uint32_t kArguments = 8;      // offset of Argument records
};

struct Argument {
  static constexpr uint32_t kSize = 8;
  static constexpr uint32_t kVariable = 0;   // name, int kind
  static constexpr uint32_t kLastValue = 4;  // run time
};

struct TextureSwitch {
  static constexpr uint32_t kSize = 20;
  static constexpr uint32_t kTarget = 0;            // four-character code, first character highest
  static constexpr uint32_t kValueVariable = 4;     // name, int kind
  static constexpr uint32_t kLastValue = 8;         // run time
  static constexpr uint32_t kTargetReference = 12;  // run time
  static constexpr uint32_t kUseCount = 16;         // run time
};

struct Model {
  static constexpr uint32_t kSize = 88;
  static constexpr uint32_t kRenderGroup = 0;   // int
  static constexpr uint32_t kFileFormat = 4;    // offset of the file name format
  static constexpr uint32_t kNearVariable = 8;  // name, float kind
  static constexpr uint32_t kLastNear = 12;     // run time
  static constexpr uint32_t kFarVariable = 16;  // name, float kind
  static constexpr uint32_t kLastFar = 20;      // run time
  static constexpr uint32_t kLevelGroup = 24;   // int, 0..9
  static constexpr uint32_t kUnread28 = 28;
  static constexpr uint32_t kFloatVariable = 32;  // name, float kind
  static constexpr uint32_t kMorphWeights = 36;   // name, plain
  static constexpr uint32_t kArgumentCount = 40;  // 0..SGSM_MAXARGUMENTS
  static constexpr uint32_t kArguments = 44;      // offset of Argument records
  static constexpr uint32_t kPartSwitchCount = 48;
  static constexpr uint32_t kPartSwitches = 52;  // offset of PartSwitch records
  static constexpr uint32_t kExportCount = 56;
  static constexpr uint32_t kExports = 60;               // offset of Export records
  static constexpr uint32_t kMatrixVariable = 64;        // name, plain
  static constexpr uint32_t kEnableVariable = 68;        // name, plain: int variable
  static constexpr uint32_t kLastEnable = 72;            // run time
  static constexpr uint32_t kNoDepthWriteVariable = 76;  // name, plain
  static constexpr uint32_t kModelData = 80;             // run time
  static constexpr uint32_t kModelInstance = 84;         // run time
};

struct PartSwitch {
  static constexpr uint32_t kSize = 12;
  static constexpr uint32_t kPartName = 0;   // offset of a string
  static constexpr uint32_t kVariable = 4;   // name, int kind
  static constexpr uint32_t kLastValue = 8;  // run time
};

struct Export {
  static constexpr uint32_t kSize = 8;
  static constexpr uint32_t kName = 0;      // offset of a string: the render-method variable
  static constexpr uint32_t kVariable = 4;  // name, int kind: receives its address
};

struct Extra {
  static constexpr uint32_t kSize = 20;
  static constexpr uint32_t kOffset0 = 0;  // three offsets, relocated, not read
  static constexpr uint32_t kOffset4 = 4;
  static constexpr uint32_t kOffset8 = 8;
  static constexpr uint32_t kName = 12;  // name, int kind
  static constexpr uint32_t kUnread16 = 16;
};

struct LoadEntry {
  static constexpr uint32_t kSize = 8;
  static constexpr uint32_t kKind = 0;    // 0: an object, else a function
  static constexpr uint32_t kTarget = 4;  // kind 0: object index; else name, plain
};

}  // namespace SGSMImage

constexpr int SGSM_MAXNAMES = 2596;
constexpr int SGSM_MAXARGUMENTS = 5;
constexpr int SGSM_MAXRENDERGROUPS = 1024;
constexpr int SGSM_FILENAMESIZE = 512;

// Checks an image of `size` bytes as the header says. On refusal returns
// false and writes one printable line saying what is wrong into `error`
// (capacity bytes, may be null).
bool SGSM_checkSceneImage(const uint8_t* image, size_t size, char* error, size_t capacity);

// The number of integer conversions in a file name format, or -1 when it
// holds anything else ("%s", "%n", "%f", "*", lengths, a lone "%", ...).
int SGSM_formatConversions(const char* format);

// Formats a file name: each integer conversion of `format` takes the next of
// `values` (signed for d and i, the 32-bit pattern for u, x, X and o).
// Returns false, leaving an empty string, when the format is not one
// SGSM_formatConversions accepts, asks for more than `count` values, or the
// name does not fit `capacity` bytes with its terminator.
bool SGSM_formatFileName(char* out, size_t capacity, const char* format, const int* values, int count);
