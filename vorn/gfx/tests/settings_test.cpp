#include "vorn/gfx/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An item as "name:v1|v2" (":" only when it has values).
std::vector<std::string> Items(const VORN::SettingsText& s) {
  std::vector<std::string> out;
  for (const VORN::SettingItem& item : s) {
    std::string text = item.name;
    for (uint32_t i = 0; i < item.count; ++i) text += (i ? "|" : ":") + std::string(item.values[i]);
    out.push_back(text);
  }
  return out;
}

TEST(SettingsText, SplitsItemsNamesAndValues) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"A=1,2;B=x", {"A:1|2", "B:x"}},
      {";;,=A=1", {"A:1"}},                  // leading separators skipped
      {"A=1;;;B=2;", {"A:1", "B:2"}},        // empty items vanish
      {"UID;SHAPENAME=ball,3", {"UID", "SHAPENAME:ball|3"}},  // an item without "="
      {"A=1,,2", {"A:1||2"}},                // empty values kept
      {"A=;B", {"A:", "B"}},                 // "=" then nothing: one empty value
      {" A = 1 , 2", {" A : 1 | 2"}},        // blanks kept
      {"A=b=c", {"A:b=c"}},                  // a later "=" is part of the value
      {";,=;;=,", {}},                       // only separators
      {"", {}},
  };
  for (const Case& c : cases) {
    VORN::SettingsText s(c.text);
    EXPECT_EQ(Items(s), c.items) << c.text;
  }
}

TEST(SettingsText, ReadsNothingPastTheLengthOrTheFirstZero) {
  // A text without a terminating zero, at the very end of its allocation.
  const std::string source = "A=1,2;B=xyz";
  std::vector<char> exact(source.begin(), source.end());
  VORN::SettingsText cut(exact.data(), 9);  // "A=1,2;B=x"
  EXPECT_EQ(Items(cut), (std::vector<std::string>{"A:1|2", "B:x"}));

  const char zero[] = {'A', '=', '1', '\0', ';', 'B', '=', '2'};
  VORN::SettingsText stopped(zero, sizeof zero);
  EXPECT_EQ(Items(stopped), (std::vector<std::string>{"A:1"}));

  VORN::SettingsText none(nullptr, 12);
  EXPECT_EQ(none.Count(), 0u);
}

}  // namespace
