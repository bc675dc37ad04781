// The settings text that describes objects to their constructors: items
// separated by ";", each a name, "=" and values separated by ",":
//
//   SHAPENAME=ball,1;SetFilterMode=VORN::FM_BILINEAR
//
// The parser splits a copy of the text in place. At the start of an item any
// ",", ";" and "=" are skipped (so empty items vanish); an item without "="
// has no values; values may be empty ("A=1,,2" has three, "A=" one); blanks
// are kept as they stand. Nothing past the given length or the first zero
// byte is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VORN {

struct SettingItem {
  const char* name;
  uint32_t count;
  const char* const* values;  // `count` texts
};

class SettingsText {
 public:
  explicit SettingsText(const char* text);  // up to its terminating zero
  SettingsText(const char* text, size_t length);
  SettingsText(const SettingsText&) = delete;
  SettingsText& operator=(const SettingsText&) = delete;

  uint32_t Count() const { return static_cast<uint32_t>(items_.size()); }
  const SettingItem& operator[](uint32_t i) const { return items_[i]; }
  const SettingItem* begin() const { return items_.data(); }
  const SettingItem* end() const { return items_.data() + items_.size(); }

 private:
  void Parse(const char* text, size_t length);

  std::vector<char> copy_;
  std::vector<const char*> values_;
  std::vector<SettingItem> items_;
};

}  // namespace VORN
