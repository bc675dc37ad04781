/*
 * Splits a private copy of a settings text into items whose names and values point into that copy.
 * Both constructors settle the length and hand over to Parse, which overwrites separators with
 * zeros and completes the value table before it builds the items that point into it.
 */
#include "vorn/gfx/settings.h"

#include <cstring>

namespace VORN {

SettingsText::SettingsText(const char* text) { Parse(text, text ? std::strlen(text) : 0); }

SettingsText::SettingsText(const char* text, size_t length) {
  const void* zero = text ? std::memchr(text, 0, length) : nullptr;
  if (zero) length = static_cast<size_t>(static_cast<const char*>(zero) - text);
  Parse(text, text ? length : 0);
}

void SettingsText::Parse(const char* text, size_t length) {
  // The extra byte keeps the last name or value zero-terminated when no separator follows it.
  copy_.assign(length + 1, '\0');
  if (length) std::memcpy(copy_.data(), text, length);
  char* p = copy_.data();
  char* const stop = p + length;

  // Items first as (name, first value index, count): the value table may
  // still move while it grows.
  struct Pending {
    const char* name;
    size_t first;
    uint32_t count;
  };
  std::vector<Pending> pending;
  while (p < stop) {
    while (p < stop && (*p == ',' || *p == ';' || *p == '=')) ++p;
    if (p == stop) break;
    Pending item{p, values_.size(), 0};
    while (p < stop && *p != '=' && *p != ';') ++p;
    if (p < stop && *p == '=') {
      *p++ = '\0';
      for (;;) {
        values_.push_back(p);
        ++item.count;
        while (p < stop && *p != ',' && *p != ';') ++p;
        if (p < stop && *p == ',') {
          *p++ = '\0';
          continue;
        }
        break;
      }
    }
    if (p < stop) *p++ = '\0';  // the ";" that ends the item
    // For "A=1,2;B" the entries are (A, 0, 2) and (B, 2, 0); B has no values, so its value pointer
    // becomes null.
    pending.push_back(item);
  }
  items_.reserve(pending.size());
  for (const Pending& item : pending) {
    items_.push_back(SettingItem{item.name, item.count, item.count ? &values_[item.first] : nullptr});
  }
}

}  // namespace VORN
