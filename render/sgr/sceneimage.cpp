// The scene image's check and its file name formats.
#include "render/sgr/sceneimage.h"

#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/print.h"

namespace {

// One integer conversion of a file name format, as parsed.
struct FileNameConversion {
  // At most five flag characters and their terminator, so the field can be printed with %s when
  // the conversion is rebuilt.
  char flags[6];
  int width;      // -1: none
  int precision;  // -1: none
  char type;
};

// strchr also finds the terminator of its search string, so without the test for '\0' a format
// ending in a lone '%' would pass as an integer conversion and the parser would step past its end.
bool IsFileNameIntegerType(char c) { return c != '\0' && std::strchr("diuxXo", c) != nullptr; }

// Parses the conversion after the '%' at *p; p moves past it. False for
// anything but an integer conversion (a "%%" is handled by the caller).
bool ParseFileNameConversion(const char*& p, FileNameConversion& c) {
  // Flags are taken before the width, so a leading zero counts as a flag: "%02d" gives flags "0",
  // width 2, precision -1 and type 'd'.
  int flags = 0;
  while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) {
    if (flags == 5) return false;
    c.flags[flags++] = *p++;
  }
  c.flags[flags] = '\0';
  // Reads at most two digits and leaves -1 when there are none; a third digit refuses the format.
  // For "12", out goes from -1 to 1 to 12. The limit of 99 is what lets SGSM_formatFileName use
  // fixed buffers.
  auto digits = [&p](int& out) {
    out = -1;
    int n = 0;
    while (*p >= '0' && *p <= '9') {
      if (n == 2) return false;
      out = (out < 0 ? 0 : out * 10) + (*p++ - '0');
      ++n;
    }
    return true;
  };
  if (!digits(c.width)) return false;
  c.precision = -1;
  if (*p == '.') {
    ++p;
    if (!digits(c.precision)) return false;
    // A point without digits means precision 0, as in C, and must stay distinct from -1, which
    // leaves the precision out altogether.
    if (c.precision < 0) c.precision = 0;
  }
  // The type must follow at once, so length modifiers and a '*' are refused as well: "%ld" and
  // "%*d" both fail here.
  if (!IsFileNameIntegerType(*p)) return false;
  c.type = *p++;
  return true;
}

// A string field set aside while the records are walked. It can only be judged once every record
// has claimed its bytes, so the offset, the limits and the wording for a refusal are kept until
// then.
struct SceneImageString {
  uint32_t offset;
  bool required;
  int maxConversions;  // -1: not a file name format
  std::string what;
};

// Walks the image from the header through its records without changing it and stops at the first
// fault. Each record array is claimed before its fields are read, which keeps every Word call
// inside the block. One checker serves one Run, since the strings gathered are never cleared.
class SceneImageChecker {
 public:
  SceneImageChecker(const uint8_t* image, size_t size, char* error, size_t capacity)
      : image_(image), size_(size), error_(error), capacity_(capacity) {}

  // The order matters: the name, group and object counts are read before the checks that compare
  // against them, and the name table and strings come last because they are tested against the
  // finished map of claimed bytes.
  bool Run() {
    if (image_ == nullptr || size_ < SGSMImage::Header::kSize)
      return Fail("%zu bytes hold no header of %u", image_ == nullptr ? size_t{0} : size_,
                  SGSMImage::Header::kSize);
    claimed_.assign(size_, 0);
    // The result can be ignored: the size was checked just above and nothing else is claimed yet.
    // Claiming the header makes any later record or text that lies on it fail.
    Claim(0, 1, SGSMImage::Header::kSize, "the header");
    nameCount_ = Word(SGSMImage::Header::kNameCount);
    if (nameCount_ > static_cast<uint32_t>(SGSM_MAXNAMES))
      return Fail("%u names, more than %d", nameCount_, SGSM_MAXNAMES);
    const uint32_t groups = Word(SGSMImage::Header::kRenderGroupCount);
    // The comparison is unsigned, so a negative count in the image becomes a huge one and is
    // refused too; the message prints it as signed again.
    if (groups > static_cast<uint32_t>(SGSM_MAXRENDERGROUPS))
      return Fail("render group count %d outside 0..%d", static_cast<int>(groups), SGSM_MAXRENDERGROUPS);
    groups_ = groups;
    objectCount_ = Word(SGSMImage::Header::kObjectCount);
    const uint32_t objects = Word(SGSMImage::Header::kObjects);
    if (!Claim(objects, objectCount_, SGSMImage::Object::kSize, "the objects")) return false;
    for (uint32_t i = 0; i < objectCount_; ++i)
      if (!CheckObject(objects + i * SGSMImage::Object::kSize, i)) return false;
    if (!CheckExtras() || !CheckLoadList() || !CheckNames()) return false;
    for (const SceneImageString& s : strings_)
      if (!CheckString(s)) return false;
    return true;
  }

 private:
  uint32_t Word(uint32_t at) const { return BYTES_getle32(image_ + at); }

  // The format attribute counts the hidden object argument, hence 2 and 3. The finished line is
  // passed on through "%s", so text from the image that contains '%' is not read as a format
  // again. Lines longer than 255 characters are cut.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return PRINT_refusal(error_, capacity_, "scene image: %s", line);
  }

  // Claims count records of `size` bytes at `offset`: inside the block and
  // on no other record's bytes.
  bool Claim(uint32_t offset, uint32_t count, uint32_t size, const char* what) {
    // The sum is made in 64 bits so that a large count cannot wrap: offset 16 with 0x40000000
    // records of 4 bytes ends at 4294967312, where 32 bits would give 16 again and pass.
    const uint64_t end = uint64_t{offset} + uint64_t{count} * size;
    // An empty array claims nothing and passes with any offset up to and including the block's
    // size, so a zero count may go with a zero offset.
    if (offset > size_ || end > size_)
      return Fail("%s (%u of %u bytes at %u) run past the end of %zu bytes", what, count, size, offset,
                  size_);
    // Each byte can be claimed only once, so all successful claims together cost no more steps
    // than the block has bytes, however large the counts in it are.
    for (uint64_t b = offset; b < end; ++b) {
      if (claimed_[b] != 0)
        return Fail("%s (at %u) overlap another record at byte %llu", what, offset,
                    static_cast<unsigned long long>(b));
      claimed_[b] = 1;
    }
    return true;
  }

  // Only the index is tested here; that the table really holds that many terminated names is left
  // to CheckNames.
  bool Name(uint32_t record, uint32_t field, const char* what) {
    const uint32_t index = Word(record + field);
    if (index == SGSMImage::kNoName || index < nameCount_) return true;
    return Fail("%s names index %d outside the %u names", what, static_cast<int>(index), nameCount_);
  }

  // The caller must have claimed the record already, because its offset field is read now; the
  // text it points to is not touched until CheckString.
  void String(uint32_t record, uint32_t field, bool required, int maxConversions, std::string what) {
    strings_.push_back({Word(record + field), required, maxConversions, std::move(what)});
  }

  bool Arguments(uint32_t record, uint32_t countField, uint32_t listField, const std::string& what) {
    const uint32_t count = Word(record + countField);
    // The limit comes before the claim, and callers then use the same count as the conversion
    // limit of a format: being small, it cannot turn negative in the cast and be taken for -1,
    // "not a format".
    if (count > static_cast<uint32_t>(SGSM_MAXARGUMENTS))
      return Fail("%s: argument count %d outside 0..%d", what.c_str(), static_cast<int>(count),
                  SGSM_MAXARGUMENTS);
    const uint32_t list = Word(record + listField);
    const std::string label = what + " arguments";
    if (!Claim(list, count, SGSMImage::Argument::kSize, label.c_str())) return false;
    for (uint32_t i = 0; i < count; ++i)
      if (!Name(list + i * SGSMImage::Argument::kSize, SGSMImage::Argument::kVariable, label.c_str()))
        return false;
    return true;
  }

  bool CheckObject(uint32_t at, uint32_t index) {
    const std::string what = "object " + std::to_string(index);
    const char* w = what.c_str();
    for (uint32_t field :
         {SGSMImage::Object::kEnableVariable, SGSMImage::Object::kVisibilityVariable,
          SGSMImage::Object::kBonePalette, SGSMImage::Object::kMatrix, SGSMImage::Object::kIntVariable,
          SGSMImage::Object::kPostLoadFunction, SGSMImage::Object::kRenderFunction,
          SGSMImage::Object::kPurgeFunction, SGSMImage::Object::kUserData})
      if (!Name(at, field, w)) return false;
    // The sphere culls the object every frame: one that is not finite
    // would hide it or show it at random.
    if (Word(at + SGSMImage::Object::kHasSphere) != 0) {
      for (uint32_t k = 0; k < 4; ++k) {
        // The word is copied bit for bit into a float, which reads the stored number without
        // converting the integer's value.
        float v;
        const uint32_t bits = Word(at + SGSMImage::Object::kSphereCentre + 4 * k);
        std::memcpy(&v, &bits, 4);
        if (!std::isfinite(v)) return Fail("%s: bounding sphere word %u is not a finite number", w, k);
      }
    }
    // A group past the count never gets a render slot: the object or model
    // would never be drawn.
    const int32_t functionGroup = static_cast<int32_t>(Word(at + SGSMImage::Object::kRenderGroup));
    // The group matters only when a render function is named; without one, any value in the field
    // is accepted.
    if (Word(at + SGSMImage::Object::kRenderFunction) != SGSMImage::kNoName &&
        (functionGroup < 0 || static_cast<uint32_t>(functionGroup) >= groups_))
      return Fail("%s: render function group %d outside 0..%d", w, functionGroup, static_cast<int>(groups_) - 1);
    // Both names may be absent: offset 0 passes for them, unlike for file formats, part names and
    // export names.
    String(at, SGSMImage::Object::kMemoryName, false, -1, what + " memory name");
    String(at, SGSMImage::Object::kShortName, false, -1, what + " short name");

    const uint32_t setCount = Word(at + SGSMImage::Object::kTextureSetCount);
    const uint32_t sets = Word(at + SGSMImage::Object::kTextureSets);
    if (!Claim(sets, setCount, SGSMImage::TextureSet::kSize, (what + " texture sets").c_str())) return false;
    for (uint32_t s = 0; s < setCount; ++s)
      if (!CheckTextureSet(sets + s * SGSMImage::TextureSet::kSize,
                           what + " texture set " + std::to_string(s)))
        return false;

    const uint32_t modelCount = Word(at + SGSMImage::Object::kModelCount);
    const uint32_t models = Word(at + SGSMImage::Object::kModels);
    if (!Claim(models, modelCount, SGSMImage::Model::kSize, (what + " models").c_str())) return false;
    for (uint32_t m = 0; m < modelCount; ++m)
      if (!CheckModel(models + m * SGSMImage::Model::kSize, what + " model " + std::to_string(m)))
        return false;
    return true;
  }

  bool CheckTextureSet(uint32_t at, const std::string& what) {
    String(at, SGSMImage::TextureSet::kSetName, false, -1, what + " name");
    const uint32_t fileCount = Word(at + SGSMImage::TextureSet::kFileCount);
    const uint32_t files = Word(at + SGSMImage::TextureSet::kFiles);
    if (!Claim(files, fileCount, SGSMImage::FileEntry::kSize, (what + " files").c_str())) return false;
    for (uint32_t f = 0; f < fileCount; ++f) {
      const uint32_t entry = files + f * SGSMImage::FileEntry::kSize;
      const std::string label = what + " file " + std::to_string(f);
      // This must precede the String call below, which relies on the argument count having been
      // limited.
      if (!Arguments(entry, SGSMImage::FileEntry::kArgumentCount, SGSMImage::FileEntry::kArguments, label))
        return false;
      String(entry, SGSMImage::FileEntry::kFormat, true,
             static_cast<int>(Word(entry + SGSMImage::FileEntry::kArgumentCount)), label + " format");
    }
    const uint32_t switchCount = Word(at + SGSMImage::TextureSet::kSwitchCount);
    const uint32_t switches = Word(at + SGSMImage::TextureSet::kSwitches);
    const std::string label = what + " switches";
    if (!Claim(switches, switchCount, SGSMImage::TextureSwitch::kSize, label.c_str())) return false;
    for (uint32_t s = 0; s < switchCount; ++s)
      if (!Name(switches + s * SGSMImage::TextureSwitch::kSize, SGSMImage::TextureSwitch::kValueVariable,
                label.c_str()))
        return false;
    return true;
  }

  bool CheckModel(uint32_t at, const std::string& what) {
    const char* w = what.c_str();
    const int32_t group = static_cast<int32_t>(Word(at + SGSMImage::Model::kRenderGroup));
    // Unlike an object's function group, a model's group is required in every case, so an image
    // with a group count of 0 can hold no models.
    if (group < 0 || static_cast<uint32_t>(group) >= groups_)
      return Fail("%s: render group %d outside 0..%d", w, group, static_cast<int>(groups_) - 1);
    for (uint32_t field :
         {SGSMImage::Model::kNearVariable, SGSMImage::Model::kFarVariable, SGSMImage::Model::kFloatVariable,
          SGSMImage::Model::kMorphWeights, SGSMImage::Model::kMatrixVariable,
          SGSMImage::Model::kEnableVariable, SGSMImage::Model::kNoDepthWriteVariable})
      if (!Name(at, field, w)) return false;
    if (!Arguments(at, SGSMImage::Model::kArgumentCount, SGSMImage::Model::kArguments, what)) return false;
    String(at, SGSMImage::Model::kFileFormat, true,
           static_cast<int>(Word(at + SGSMImage::Model::kArgumentCount)), what + " file format");

    const uint32_t partCount = Word(at + SGSMImage::Model::kPartSwitchCount);
    const uint32_t parts = Word(at + SGSMImage::Model::kPartSwitches);
    std::string label = what + " part switches";
    if (!Claim(parts, partCount, SGSMImage::PartSwitch::kSize, label.c_str())) return false;
    for (uint32_t p = 0; p < partCount; ++p) {
      const uint32_t sw = parts + p * SGSMImage::PartSwitch::kSize;
      if (!Name(sw, SGSMImage::PartSwitch::kVariable, label.c_str())) return false;
      String(sw, SGSMImage::PartSwitch::kPartName, true, -1, label + " " + std::to_string(p) + " part name");
    }
    const uint32_t exportCount = Word(at + SGSMImage::Model::kExportCount);
    const uint32_t exports = Word(at + SGSMImage::Model::kExports);
    label = what + " exports";
    if (!Claim(exports, exportCount, SGSMImage::Export::kSize, label.c_str())) return false;
    for (uint32_t e = 0; e < exportCount; ++e) {
      const uint32_t ex = exports + e * SGSMImage::Export::kSize;
      if (!Name(ex, SGSMImage::Export::kVariable, label.c_str())) return false;
      String(ex, SGSMImage::Export::kName, true, -1, label + " " + std::to_string(e) + " name");
    }
    return true;
  }

  bool CheckExtras() {
    const uint32_t count = Word(SGSMImage::Header::kExtraCount);
    const uint32_t extras = Word(SGSMImage::Header::kExtras);
    if (!Claim(extras, count, SGSMImage::Extra::kSize, "the extra records")) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t at = extras + i * SGSMImage::Extra::kSize;
      // These offsets must point at a byte of the block, so the block's size itself is refused
      // here, though it passes as the offset of an empty array.
      for (uint32_t field :
           {SGSMImage::Extra::kOffset0, SGSMImage::Extra::kOffset4, SGSMImage::Extra::kOffset8})
        if (Word(at + field) >= size_)
          return Fail("extra record %u: offset %u outside %zu bytes", i, Word(at + field), size_);
      if (!Name(at, SGSMImage::Extra::kName, "an extra record")) return false;
    }
    return true;
  }

  bool CheckLoadList() {
    const uint32_t count = Word(SGSMImage::Header::kLoadCount);
    const uint32_t list = Word(SGSMImage::Header::kLoadList);
    if (!Claim(list, count, SGSMImage::LoadEntry::kSize, "the load list")) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t at = list + i * SGSMImage::LoadEntry::kSize;
      // The kind decides how the target is read: non-zero makes it a name index, which may also be
      // "no name"; zero makes it an object index, which must exist.
      if (Word(at + SGSMImage::LoadEntry::kKind) != 0) {
        if (!Name(at, SGSMImage::LoadEntry::kTarget, "a load-list entry")) return false;
      } else if (Word(at + SGSMImage::LoadEntry::kTarget) >= objectCount_) {
        return Fail("load-list entry %u: object %d outside the %u objects", i,
                    static_cast<int>(Word(at + SGSMImage::LoadEntry::kTarget)), objectCount_);
      }
    }
    return true;
  }

  // Walks the names as the loader collects them: each must end inside the
  // block, and none of the walked bytes may lie on a record.
  bool CheckNames() {
    const uint32_t table = Word(SGSMImage::Header::kNameTable);
    if (table > size_) return Fail("name table at %u outside %zu bytes", table, size_);
    size_t pos = table;
    for (uint32_t i = 0; i < nameCount_; ++i) {
      // Any run of zero bytes between names is skipped, so only the first name can be empty. For
      // "a", three zeros, "b", zero and two names, the first ends at byte 1, the walk resumes at
      // byte 4 and stops at position 6.
      if (i > 0)
        while (pos < size_ && image_[pos] == 0) ++pos;
      const void* end = pos < size_ ? std::memchr(image_ + pos, 0, size_ - pos) : nullptr;
      if (end == nullptr) return Fail("name %u of %u runs past the end of the block", i, nameCount_);
      pos = static_cast<size_t>(static_cast<const uint8_t*>(end) - image_) + 1;
    }
    // The range covers terminators and padding as well. Text bytes are not claimed in turn, so
    // names and strings may share bytes with each other. With no names the range is empty.
    for (size_t b = table; b < pos; ++b)
      if (claimed_[b] != 0) return Fail("the name table lies on a record at byte %zu", b);
    return true;
  }

  bool CheckString(const SceneImageString& s) {
    if (s.offset == 0) {
      if (s.required) return Fail("%s missing", s.what.c_str());
      return true;
    }
    // The search is bounded by the block, so an unterminated string is refused without reading
    // past the end. Once it succeeds, the text can be used as an ordinary C string below.
    const void* end = s.offset < size_ ? std::memchr(image_ + s.offset, 0, size_ - s.offset) : nullptr;
    if (end == nullptr) return Fail("%s at %u does not end inside the block", s.what.c_str(), s.offset);
    const size_t last = static_cast<size_t>(static_cast<const uint8_t*>(end) - image_);
    // The terminator is included: a string whose closing zero belongs to a record is refused,
    // since a change to that record could leave the string without an end.
    for (size_t b = s.offset; b <= last; ++b)
      if (claimed_[b] != 0) return Fail("%s at %u lies on a record", s.what.c_str(), s.offset);
    if (s.maxConversions >= 0) {
      const char* text = reinterpret_cast<const char*>(image_ + s.offset);
      const int conversions = SGSM_formatConversions(text);
      if (conversions < 0) return Fail("%s \"%s\" holds more than integer conversions", s.what.c_str(), text);
      // Fewer conversions than arguments are accepted; more would leave a conversion without a
      // value.
      if (conversions > s.maxConversions)
        return Fail("%s \"%s\" has %d conversions for %d arguments", s.what.c_str(), text, conversions,
                    s.maxConversions);
    }
    return true;
  }

  const uint8_t* image_;
  size_t size_;
  char* error_;
  size_t capacity_;
  uint32_t nameCount_ = 0;
  uint32_t objectCount_ = 0;
  uint32_t groups_ = 0;
  std::vector<uint8_t> claimed_;
  std::vector<SceneImageString> strings_;
};

}  // namespace

bool SGSM_checkSceneImage(const uint8_t* image, size_t size, char* error, size_t capacity) {
  return SceneImageChecker(image, size, error, capacity).Run();
}

// Uses the same parser as SGSM_formatFileName, so both agree on what a conversion is. "%d%%%02x"
// gives 2, an empty format 0, and "%s" or a trailing '%' gives -1.
int SGSM_formatConversions(const char* format) {
  int count = 0;
  for (const char* p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    if (*p == '%') {
      ++p;
      continue;
    }
    FileNameConversion c;
    if (!ParseFileNameConversion(p, c)) return -1;
    ++count;
  }
  return count;
}

// Writes the whole name or, on failure, an empty string, never a cut one. "a%02d_%d" with 3 and 12
// gives "a03_12"; with only one value it fails. Values left over are ignored. With capacity 0 not
// even a terminator fits, so out stays untouched.
bool SGSM_formatFileName(char* out, size_t capacity, const char* format, const int* values, int count) {
  if (capacity == 0) return false;
  out[0] = '\0';
  size_t used = 0;
  int next = 0;
  auto put = [&](const char* text, size_t length) {
    // Using >= keeps one byte for the terminator: a capacity of 8 takes 7 characters. On refusal
    // nothing is copied, and the caller empties the output.
    if (used + length >= capacity) return false;
    std::memcpy(out + used, text, length);
    used += length;
    out[used] = '\0';
    return true;
  };
  for (const char* p = format; *p != '\0';) {
    if (*p != '%' || p[1] == '%') {
      if (!put(p, 1)) {
        out[0] = '\0';
        return false;
      }
      // Of a "%%" only one '%' was copied, but both are stepped over.
      p += *p == '%' ? 2 : 1;
      continue;
    }
    ++p;
    FileNameConversion c;
    if (!ParseFileNameConversion(p, c) || next >= count) {
      out[0] = '\0';
      return false;
    }
    // The conversion is rebuilt from its parsed parts and takes one int:
    // nothing of the format reaches the C library's formatter as it stands.
    char conversion[16];
    int n = std::snprintf(conversion, sizeof conversion, "%%%s", c.flags);
    if (c.width >= 0) n += std::snprintf(conversion + n, sizeof conversion - n, "%d", c.width);
    if (c.precision >= 0) n += std::snprintf(conversion + n, sizeof conversion - n, ".%d", c.precision);
    conversion[n++] = c.type;
    conversion[n] = '\0';
    // Width and precision stop at 99, so the longest field is "0x" with 99 digits, 101 characters.
    // The returned length is therefore the length really stored, and put copies only written
    // bytes.
    char field[128];
    const int value = values[next++];
    // The other types (u, x, X, o) expect an unsigned argument, hence the cast; a value of -1
    // prints as ffffffff with "%x" where int has 32 bits.
    const int length = (c.type == 'd' || c.type == 'i')
                           ? std::snprintf(field, sizeof field, conversion, value)
                           : std::snprintf(field, sizeof field, conversion, static_cast<unsigned>(value));
    if (length < 0 || !put(field, static_cast<size_t>(length))) {
      out[0] = '\0';
      return false;
    }
  }
  return true;
}
