// rmart: the match art and the render text data, made from short texts
// (tools/data_render/). Each subcommand reads one source text of settings
// and makes a set of outputs: object descriptions for vornobj (one model
// each, so a scene names one file a model), the shapes those descriptions
// embed, and the same images as PNG files to look at.
//
// Source texts: one setting a line, "KEY VALUE...", "#" starts a comment.
// Each subcommand names the keys it reads; a missing, unknown, repeated or
// malformed key stops it with "FILE:LINE: what" (line 0 for a missing key).
//
// Art is in the match's units (48 a yard; x across the pitch, y up, z along
// it, the pitch's centre at the origin); a figure stands on y = 0 at its
// own origin, facing +z.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/shapetool/png_io.h"

namespace rmart {

// What a subcommand makes, by file name (no folders).
struct Outputs {
  std::map<std::string, std::string> texts;  // object descriptions (.txt)
  std::map<std::string, shapetool::Image> images;  // written as NAME.png
  std::map<std::string, std::vector<uint8_t>> shapes;  // one shape's bytes (.shp)
  std::map<std::string, std::string> tris;  // triangle lists the descriptions read (.tri)
};

// The settings of a source text, by key.
class Settings {
 public:
  // False with "NAME:LINE: what" in `error`.
  bool Parse(const std::string& text, const std::string& name, std::string* error);
  // A number, or `count` numbers; false with the error when the key is
  // missing or malformed. Every key read is marked.
  bool Number(const std::string& key, float* out, std::string* error);
  bool Numbers(const std::string& key, int count, float* out, std::string* error);
  // A colour word (0xAARRGGBB).
  bool Colour(const std::string& key, uint32_t* out, std::string* error);
  // A key's one word as it stands (false with the error for more words).
  bool Word(const std::string& key, std::string* out, std::string* error);
  // All of a key's words as they stand.
  bool List(const std::string& key, std::vector<std::string>* out, std::string* error);
  // Every key of the text, in line order.
  std::vector<std::string> Keys() const;
  // "NAME:LINE: " of a key (line 0 when it is not in the text), the start of
  // a generator's own error about it.
  std::string At(const std::string& key) const;
  const std::string& Name() const { return name_; }
  // After the reads: false when a key was never read.
  bool AllRead(std::string* error) const;

 private:
  struct Entry {
    int line;
    std::vector<std::string> words;
    bool read = false;
  };
  const Entry* Find(const std::string& key, std::string* error);
  std::string name_;
  std::map<std::string, Entry> entries_;
};

using Generator = bool (*)(Settings& settings, Outputs* out, std::string* error);

struct Command {
  const char* name;
  const char* summary;  // for the usage
  Generator run;
};

// The subcommand table, in the order the usage lists them.
const std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);

// Runs a subcommand over a source text (named `sourceName` in errors).
bool Run(const Command& command, const std::string& source, const std::string& sourceName, Outputs* out,
         std::string* error);

}  // namespace rmart
