// Source texts and the subcommand table (rmart.h); the generators are in
// art.cpp and cfg.cpp.
#include "tools/rmart/rmart.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tools/rmart/art.h"
#include "tools/rmart/cfg.h"
#include "tools/rmart/floodlights.h"
#include "tools/rmart/hotspots.h"
#include "tools/rmart/screenfx.h"
#include "tools/rmart/shadows.h"
#include "tools/wordlines.h"

namespace rmart {

// Starts from an empty map, so a Settings object can be parsed into again. Every entry stored has
// at least one word, which lets Colour look at words[0] before it checks the count.
bool Settings::Parse(const std::string& text, const std::string& name, std::string* error) {
  name_ = name;
  entries_.clear();
  return kvtool::ForEachWordLine(text, [&](int number, std::vector<std::string>& w) {
    const std::string at = name + ":" + std::to_string(number) + ": ";
    // The comma expression sets the error first and then gives false as the return value. The same
    // form is used for the other errors here.
    if (w.size() < 2) return *error = at + w[0] + " has no value", false;
    const std::string key = w[0];
    // With the key dropped, the words are the values alone: "noise-range 100 155" is stored under
    // noise-range as "100" and "155".
    w.erase(w.begin());
    // emplace leaves an existing entry alone and gives false in second, which is how a repeated
    // key is found. The message names the line of the repeat, not of the first use.
    if (!entries_.emplace(key, Entry{number, w}).second) return *error = at + key + " given twice", false;
    return true;
  });
}

// The only place that marks a key as read, so a new getter must fetch its entry through here or
// AllRead will reject the key. The pointer goes into the map and holds until the next Parse clears
// it.
const Settings::Entry* Settings::Find(const std::string& key, std::string* error) {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    *error = name_ + ":0: " + key + " is missing";
    return nullptr;
  }
  it->second.read = true;
  return &it->second;
}

// The caller's array must have room for count floats. When a later word is bad, the elements
// before it have already been overwritten, so the array means something only after a true result.
bool Settings::Numbers(const std::string& key, int count, float* out, std::string* error) {
  const Entry* e = Find(key, error);
  if (!e) return false;
  const std::string at = name_ + ":" + std::to_string(e->line) + ": ";
  if (static_cast<int>(e->words.size()) != count) {
    return *error = at + key + " takes " + std::to_string(count) + (count == 1 ? " number" : " numbers"), false;
  }
  for (int i = 0; i < count; ++i) {
    const std::string& w = e->words[static_cast<size_t>(i)];
    char* end = nullptr;
    out[i] = std::strtof(w.c_str(), &end);
    // Three ways to fail: nothing was converted, text is left over (for "12x" end stops at the x),
    // or the value is not finite. The last catches "nan" and "inf", which strtof accepts, and
    // overflow such as 1e99.
    if (end == w.c_str() || *end != 0 || !std::isfinite(out[i])) {
      return *error = at + key + ": " + w + " is not a number", false;
    }
  }
  return true;
}

bool Settings::Number(const std::string& key, float* out, std::string* error) {
  return Numbers(key, 1, out, error);
}

// Exactly one word in the full ten-character form is accepted, and out is written only on success.
bool Settings::Colour(const std::string& key, uint32_t* out, std::string* error) {
  const Entry* e = Find(key, error);
  if (!e) return false;
  const std::string at = name_ + ":" + std::to_string(e->line) + ": ";
  const std::string& w = e->words[0];
  char* end = nullptr;
  const unsigned long v = std::strtoul(w.c_str(), &end, 16);
  // strtoul alone would also take short or unprefixed hex. Ten characters starting with 0x leave
  // exactly eight digits, so the value fits 32 bits and the alpha cannot be left out: 0xFF8000 has
  // eight characters and is refused.
  if (e->words.size() != 1 || w.size() != 10 || w.compare(0, 2, "0x") != 0 || *end != 0) {
    return *error = at + key + " takes a colour 0xAARRGGBB", false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

bool Settings::Word(const std::string& key, std::string* out, std::string* error) {
  const Entry* e = Find(key, error);
  if (!e) return false;
  if (e->words.size() != 1) return *error = At(key) + key + " takes one value", false;
  *out = e->words[0];
  return true;
}

// There is no count to check here, but the list is never empty after a successful Parse, which
// refuses a key without a value.
bool Settings::List(const std::string& key, std::vector<std::string>* out, std::string* error) {
  const Entry* e = Find(key, error);
  if (!e) return false;
  *out = e->words;
  return true;
}

// The map runs in key order, so the line numbers are paired with the keys and sorted to get back
// the order of the text. Listing the keys does not mark them as read.
std::vector<std::string> Settings::Keys() const {
  std::vector<std::pair<int, std::string>> byLine;
  for (const auto& [key, e] : entries_) byLine.emplace_back(e.line, key);
  std::sort(byLine.begin(), byLine.end());
  std::vector<std::string> keys;
  for (const auto& [line, key] : byLine) keys.push_back(key);
  return keys;
}

// Looks in the map directly instead of through Find, so building an error prefix neither marks the
// key as read nor fails on a missing one.
std::string Settings::At(const std::string& key) const {
  const auto it = entries_.find(key);
  return name_ + ":" + std::to_string(it == entries_.end() ? 0 : it->second.line) + ": ";
}

bool Settings::AllRead(std::string* error) const {
  for (const auto& [key, e] : entries_) {
    if (!e.read) return *error = name_ + ":" + std::to_string(e.line) + ": " + key + " is not a setting here", false;
  }
  return true;
}

const std::vector<Command>& Commands() {
  // Built on the first call and not changed afterwards, so the pointers FindCommand hands out stay
  // valid for the rest of the run.
  static const std::vector<Command> commands = {
      {"stadium", "the stands round the pitch's surrounds, the sky dome and the advertising boards on the low ring "
                  "(stands.txt, sky.txt, adbd.txt with its page of three adverts adbd.shp)", MakeStadium},
      {"pitch", "the mown pitch with its markings, its surrounds, and the two goals (pitch.txt, goals.txt)",
       MakePitch},
      {"ball", "the ball, white with dark patches, and its hard shadow, as one object (ball.txt)", MakeBall},
      {"figure-static", "a standing figure in a kit, not skinned (figure.txt)", MakeFigure},
      {"figure", "the match figure in a kit, skinned to the match skeleton (figure.txt)", MakeSkinnedFigure},
      {"heads", "the generic heads skinned to the head bone: a face and hair style a high head "
                "(head-F_S_0.txt), a face a medium and a low one (headm-F.txt, headl-F.txt), and a page a hair "
                "colour (hair.fsh) (heads.txt)", MakeHeads},
      {"net", "the goal net's texture, strings round clear holes (nett.fsh, a scene page), and the static nets "
              "at both goals in the settled rest shape, as one object (nets.txt)", MakeNet},
      {"crowd", "the crowd's frames lo00-lo03 and hi00-hi09 in one page set (crowd.fsh) and a crowd model a "
                "stadium model on its stands' rows (crwd00.txt ... crwd24.txt)", MakeCrowd},
      {"flags", "the four corner flags, a pole with a cloth at its top, as one object (cflag.txt), and the cloth's waving frames "
                "flga-flgd in one page set (flags.fsh); the crowd's small flag on the flag skeleton (sflag.txt), "
                "its three cloths _fla-_flc (sflags.fsh) and where the flags stand in each stadium (sle1.loc ... "
                "sle24.loc) (flags.txt)", MakeFlags},
      {"kits", "two kit page files a kit id, dry and wet (kitNNNN_0.fsh, kitNNNN_1.fsh), with a page a kit type "
               "(ktTT), in the database's colours, and each team's supporters (crowdNNNN.fsh) (kits.txt)",
       MakeKits},
      {"cfg", "a render configuration (cfg_def.txt ... cfg_pc_h.txt) as its settings file (cfg_def.ini ...)",
       MakeRenderConfig},
      {"hotspots", "where the shorts numbers go, one file a style (hotspotshortnumber1.fsh ... 3.fsh)", MakeHotSpots},
      {"lighting", "the light manager's files: light colours a lighting condition (direct_od.ini ... direct_gf.ini, "
                   "baked.ini), irradiance a stadium model and condition (i_1_0.irr ... i_24_5.irr, i_xx_0.irr ... "
                   "i_xx_6.irr) and the stands' shade on the pitch (covmapMM.fsh) (lighting.txt)",
       MakeLighting},
      {"screenfx", "the screen effects' settings a stadium number, dry and in rain (scfxN.txt, scfxRN.txt), and "
                   "the film grain's noise page (noiz.fsh)", MakeScreenFx},
      {"shadows", "the shadow settings a lighting condition (shad_0.shd ... shad_6.shd) and the soft shadows' "
                  "texture page (soft.fsh) (shadows.txt)",
       MakeShadows},
      {"floodlights", "the floodlight and warning-light positions of each stadium model for the effects' flares "
                      "(flr01.loc ... flr24.loc) (stadium.txt)",
       MakeFloodlights},
  };
  return commands;
}

// Names must match exactly, including case. Null means there is no such command, and the caller
// has to check for it.
const Command* FindCommand(const std::string& name) {
  for (const Command& c : Commands()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// The unread-key check has to come last, because the marks are complete only once the generator
// has read everything it wants. It can therefore fail after out has been filled, so a caller must
// drop the outputs when this returns false.
bool Run(const Command& command, const std::string& source, const std::string& sourceName, Outputs* out,
         std::string* error) {
  Settings settings;
  if (!settings.Parse(source, sourceName, error)) return false;
  if (!command.run(settings, out, error)) return false;
  return settings.AllRead(error);
}

}  // namespace rmart
