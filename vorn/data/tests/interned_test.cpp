// Interned strings and asset names: one entry per text, references, static
// entries, the "_0x" id suffix, GetText's buffer rule, running out of memory,
// and a long random run against a reference count per text.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "vorn/data/alloc.h"
#include "vorn/data/assetname.h"
#include "vorn/data/interned.h"
#include "vorn/data/tests/recording_allocator.h"

namespace {

using VORN::AssetName;
using VORN::String;
using VORN::StringPool;

// Both texts live at namespace scope because an entry that joins the pool in place is never freed.
// The pool goes on pointing into g_staticFresh after its test has ended, so storage on a test's
// stack would leave a dangling entry.
VORN::StaticText g_staticTaken{"interned test: taken"};
VORN::StaticText g_staticFresh{"interned test: fresh"};

TEST(VornString, OneEntryPerTextFreedAfterTheLastRelease) {
  // Totals are compared with these starting values, not with zero, since other tests may leave
  // entries behind, such as the static one.
  const int32_t start = VornCore::GetBytesInUse();
  const int entries = StringPool::CountEntries();
  {
    String a("interned test: shared");
    String b("interned test: shared");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.RefCount(), 2);
    EXPECT_EQ(StringPool::CountEntries(), entries + 1);
    a = String();
    // Find hands back the entry's word without taking a reference: the count on the next line is
    // still 1, held by b alone.
    EXPECT_EQ(StringPool::Find("interned test: shared"), b.Word());
    EXPECT_EQ(b.RefCount(), 1);
  }
  EXPECT_EQ(StringPool::Find("interned test: shared"), 0u);
  EXPECT_EQ(StringPool::CountEntries(), entries);
  EXPECT_EQ(VornCore::GetBytesInUse(), start);

  // Null and the empty text are two different values: a null pointer gives a String without an
  // entry, while "" gets an entry of its own.
  EXPECT_TRUE(String(nullptr).IsNull());
  const String empty("");
  EXPECT_FALSE(empty.IsNull());
  EXPECT_EQ(empty, String(""));
  EXPECT_TRUE(String::Equals(String(), nullptr));
  EXPECT_TRUE(String::Differs(String(), ""));
  EXPECT_TRUE(String::Equals(empty, ""));
}

TEST(VornString, StaticTextJoinsInPlaceUnlessPooledAlready) {
  const String live("interned test: taken");
  const String takenStatic(g_staticTaken.text, true);
  EXPECT_EQ(takenStatic, live);  // the live entry; the static storage stays unused
  EXPECT_EQ(live.RefCount(), 2);
  const unsigned char zeros[8] = {};
  // The eight header bytes are still zero, so the constructor looked for a live entry before
  // writing anything to the static storage.
  EXPECT_EQ(std::memcmp(g_staticTaken.header, zeros, 8), 0);

  const int32_t start = VornCore::GetBytesInUse();
  {
    const String fresh(g_staticFresh.text, true);
    EXPECT_EQ(fresh.Text(), g_staticFresh.text);
    // One holder but a count of 2: the extra reference keeps the entry in the pool once fresh has
    // gone out of scope.
    EXPECT_EQ(fresh.RefCount(), 2);
    EXPECT_EQ(String("interned test: fresh"), fresh);
  }
  EXPECT_EQ(StringPool::Find("interned test: fresh"), String(g_staticFresh.text).Word());  // never freed
  EXPECT_EQ(VornCore::GetBytesInUse(), start);
}

TEST(VornString, OutOfMemoryGivesNullAndLeavesThePool) {
  const int entries = StringPool::CountEntries();
  {
    InstalledAllocator installed;
    installed.allocator.fail = true;
    char text[] = "interned test: no room";
    int status = 0;
    const String s = String::Intern(text, &status);
    EXPECT_TRUE(s.IsNull());
    // SetString below passes the same -98 on and leaves its word at 0, so a failed call never
    // holds half a name.
    EXPECT_EQ(status, -98);
    EXPECT_EQ(StringPool::CountEntries(), entries);
    AssetName name;
    EXPECT_EQ(name.SetString(text), -98);
    EXPECT_EQ(name.Word(), 0u);
  }
  const String s("interned test: no room");
  EXPECT_EQ(s.RefCount(), 1);
}

TEST(VornString, DeleteBoxDropsTheReferenceAndTheHolder) {
  const int32_t start = VornCore::GetBytesInUse();
  const String keep("interned test: boxed");
  // DeleteBox frees the holder as well as releasing its text, so the box has to come from the
  // VornCore allocator and is filled by placement new.
  void* box = VornCore::AllocNamed(4, "box", 0);
  auto* holder = new (box) String(keep);
  EXPECT_EQ(keep.RefCount(), 2);
  String::DeleteBox(holder, 1);
  EXPECT_EQ(keep.RefCount(), 1);
  // What remains is the entry of keep alone: 20 characters + 9 = 29 bytes, with nothing left of
  // the 4-byte box.
  EXPECT_EQ(VornCore::GetBytesInUse(), start + static_cast<int32_t>(std::strlen(keep.Text()) + 9));
}

TEST(VornAssetName, IdSuffixesNamesAndText) {
  struct Case {
    const char* text;
    int status;          // SetFromText
    uint32_t id;         // 0: held as a name
  };
  const Case cases[] = {
      {"skeleton_0x00000123", 1, 0x123},
      {"skeleton_0xABCDEF01", 1, 0xABCDEF01},
      {"skeleton_0x80000001", 1, 0x80000001},  // the top bit is part of the id
      {"skeleton_0x00000122", -197, 0},        // even: no id
      {"skeleton_0x0000012g", 1, 0},           // not eight hex digits: a name
      {"skeleton_0x+0000123", 1, 0},
      {"_0x00000123", 1, 0},                   // the suffix alone: a name
      {"skeleton-0x00000123", 1, 0},
      {"plain name", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AssetName set;
    // SetFromText and the constructor differ on an even suffix: the first answers -197 and leaves
    // the word 0, the second keeps the whole text as a name.
    EXPECT_EQ(set.SetFromText(c.text), c.status);
    AssetName made(c.text);
    if (c.id) {
      EXPECT_EQ(set.Word(), c.id);
      EXPECT_EQ(made.Word(), c.id);
      EXPECT_TRUE(made.IsId());
    } else {
      EXPECT_STREQ(made.Name(), c.text);
      EXPECT_EQ(set.Word(), c.status == 1 ? made.Word() : 0u);
    }
    // SetString does not look for a suffix: even "skeleton_0x00000123" stays a name.
    AssetName asString;
    asString.SetString(c.text);
    EXPECT_STREQ(asString.Name(), c.text);
  }

  AssetName id;
  id.SetId(0x1234);
  // SetId sets the lowest bit, which marks a word as an id: 0x1234 becomes 0x1235. Zero is the
  // exception and stays 0, the empty asset name.
  EXPECT_EQ(id.Word(), 0x1235u);
  char buffer[32];
  // GetText wants one byte more than text and terminator take: 16 characters + 1 = 17 is refused
  // and 18 accepted, as are 5 and 6 for "four".
  EXPECT_EQ(id.GetText(buffer, 17), -194);
  EXPECT_EQ(id.GetText(buffer, 18), 1);
  EXPECT_STREQ(buffer, "ASSET_0x00001235");
  id.SetId(0);
  EXPECT_EQ(id.Word(), 0u);

  AssetName name("four");
  EXPECT_EQ(name.GetText(buffer, 5), -194);
  EXPECT_EQ(name.GetText(buffer, 6), 1);
  EXPECT_STREQ(buffer, "four");
}

TEST(VornAssetName, CopiesShareTheNameReference) {
  AssetName a("asset name: copied");
  const String probe("asset name: copied");
  EXPECT_EQ(probe.RefCount(), 2);
  {
    AssetName b(a);
    AssetName c;
    c = b;
    EXPECT_EQ(probe.RefCount(), 4);
    const AssetName& same = c;
    // Assigning a name to itself must leave the count at 4; the reference hides the
    // self-assignment from the compiler.
    c = same;
    EXPECT_EQ(probe.RefCount(), 4);
    c.SetId(7);
    b.Reset();
    EXPECT_EQ(probe.RefCount(), 2);
  }
  a.SetFromText("asset name: other_0x00000001");
  EXPECT_EQ(probe.RefCount(), 1);
}

TEST(VornString, RandomInternAndReleaseMatchAReferenceCount) {
  const int32_t start = VornCore::GetBytesInUse();
  const int entries = StringPool::CountEntries();
  std::mt19937 rng(20050101);
  std::vector<String> held;
  std::map<std::string, int> expected;
  for (int step = 0; step < 100000; ++step) {
    if (held.empty() || rng() % 100 < 55) {
      const std::string text = "random " + std::to_string(rng() % 700);
      held.emplace_back(text.c_str());
      ++expected[text];
      ASSERT_STREQ(held.back().Text(), text.c_str());
    } else {
      const size_t i = rng() % held.size();
      // Copied before the release, because the entry and its characters may be freed by the next
      // two lines.
      const std::string text = held[i].Text();
      // The last element fills the gap, so removal does not depend on the vector's order. When i
      // is the last index the element is moved onto itself, which must not lose or double its
      // reference.
      held[i] = std::move(held.back());
      held.pop_back();
      if (--expected[text] == 0) expected.erase(text);
    }
    if (step % 5000 == 0) {
      for (const auto& [text, count] : expected) {
        const String probe = String::FromWord(StringPool::Find(text.c_str()));
        ASSERT_FALSE(probe.IsNull()) << text;
        // The probe holds a reference of its own, hence count + 1. It is gone again before the
        // entries are counted.
        ASSERT_EQ(probe.RefCount(), count + 1) << text;
      }
      ASSERT_EQ(StringPool::CountEntries(), entries + static_cast<int>(expected.size()));
    }
  }
  held.clear();
  EXPECT_EQ(StringPool::CountEntries(), entries);
  EXPECT_EQ(VornCore::GetBytesInUse(), start);
}

}  // namespace
