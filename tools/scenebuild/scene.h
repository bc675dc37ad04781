// scenebuild: scene texts (docs/formats/scene.md) to scene images (".cs",
// render/sgr/sceneimage.h) and back.
//
// A scene is parsed into the records below, written as an image, and an
// image read back into the same records, which print as the text they came
// from: text -> image -> text -> image gives the same bytes. Names of the
// render manager (variables and functions a scene binds) are checked
// against the symbol table's list (render/rm/symbols.inc) as the text is
// read; "0" and "-1" are the shared constants (null in a plain field).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scenebuild {

// A name field: empty for none (index -1 in the image).
using Name = std::string;

struct FileFormat {
  std::string format;  // printf-style, integer conversions only
  std::vector<Name> arguments;  // int variables, one a conversion
};

struct TextureSwitch {
  uint32_t target = 0;  // four characters, the first in the highest byte
  Name value;
};

struct TextureSet {
  std::string setName;
  std::vector<FileFormat> files;
  std::vector<TextureSwitch> switches;
};

struct PartSwitch {
  std::string part;
  Name variable;
};

struct Export {
  std::string variable;  // the render-method variable's name
  Name receiver;  // int variable that receives its address
};

struct Model {
  FileFormat file;
  int32_t renderGroup = 0;
  int32_t levelGroup = 0;
  Name nearVariable, farVariable, floatVariable, morphWeights;
  std::vector<PartSwitch> parts;
  std::vector<Export> exports;
  Name matrix, enable, noDepthWrite;
};

struct Object {
  std::string name;  // the short name string; its first three characters name the scene object
  std::string memory;  // the memory name ("" for none)
  Name enableVariable;
  int32_t enableValue = 0;
  Name visibility, bonePalette, matrix, intVariable;
  bool hasSphere = false;
  float sphere[4] = {0, 0, 0, 0};
  Name postLoad, render, purge, userData;
  int32_t renderFunctionGroup = 0;
  std::vector<TextureSet> textureSets;
  std::vector<Model> models;
};

struct LoadEntry {
  bool object = true;
  int32_t index = 0;  // object index
  Name function;  // a function entry
};

struct Scene {
  int32_t renderGroups = 0;
  std::vector<Object> objects;
  std::vector<Name> extras;  // extra records: their name (int kind)
  std::vector<LoadEntry> load;
};

// The text to a scene; false with "FILE:LINE: what" (one line) in `error`.
bool ParseText(const std::string& text, const std::string& file, Scene* scene, std::string* error);
// The scene as text (ParseText reads it back to the same scene).
std::string PrintText(const Scene& scene);

// The scene as an image; false with what is wrong (a limit) in `error`.
bool WriteImage(const Scene& scene, std::vector<uint8_t>* image, std::string* error);
// An image to a scene; every count, offset and index is checked first.
bool ReadImage(const std::vector<uint8_t>& image, Scene* scene, std::string* error);

// Whether a name is the render manager's: 1 a variable, 2 a function, 0
// unknown. "0" and "-1" are variables.
int NameKind(const std::string& name);

// Integer conversions in a file name format, -1 when it holds anything else.
int FormatConversions(const std::string& format);

}  // namespace scenebuild
