/*
 * Tests a tweak menu in layers: pointer input and colour conversion first, then the folder
 * registry, the text form of its values, and finally the menu on screen. Input takes two steps: a
 * scripted source sets the raw button and delta values and polls, then the tweaker's HandleInput
 * works from the edges and pointer position that poll produced. Callbacks come from a probe that
 * records what they receive and counts their live copies, so both calls and destruction can be
 * checked. A fresh tweaker is built for each registry and menu test, but the item pool is shared
 * by the whole process, so a test has to hand back what it took before the suite's closing
 * shutdown can succeed. Menu layout is checked through item coordinates and through a recording
 * renderer that keeps the draw calls.
 */
#include "platform/tweaker.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/print.h"
#include "platform/tests/fake_tweakrenderer.h"
#include "platform/tweakinput.h"

namespace {

// An input source whose raw state the test sets before each poll.
class ScriptInput : public TweakInput {
 public:
  using TweakInput::TweakInput;
  // Poll fetches the values through the protected overrides, so the fields must be set before it
  // runs. The deltas default to zero and are overwritten on each call, so a step that names only
  // buttons does not repeat the last movement.
  void Step(uint32_t buttons, int dx = 0, int dy = 0) {
    buttons_ = buttons;
    dx_ = dx;
    dy_ = dy;
    Poll();
  }
  // Counts the calls made by Poll; the edge test expects exactly one refresh for each poll.
  int refreshes = 0;

 protected:
  void Refresh() override { ++refreshes; }
  uint32_t ButtonWord() override { return buttons_; }
  int DeltaX() override { return dx_; }
  int DeltaY() override { return dy_; }

 private:
  uint32_t buttons_ = 0;
  int dx_ = 0, dy_ = 0;
};

// ---------------------------------------------------------------------------
// Pointer input

TEST(TweakInputTest, EdgeWordsHoldOnlyThisPollsChanges) {
  struct Poll {
    uint32_t buttons;
    int dx, dy;
    uint32_t pressed, released;
    bool changed;
  };
  // The rows form one sequence, because edges are taken against the row before. Going from
  // 0x80000002 to 0x40, pressed is new and not old, 0x40, and released is old and not new,
  // 0x80000002. The row that only moves the pointer has no edges yet still counts as changed, so
  // reordering rows means recomputing both edge columns.
  const Poll polls[] = {
      {0x1, 0, 0, 0x1, 0, true},                // bit 0 goes down
      {0x1, 0, 0, 0, 0, false},                 // no change: both edges clear
      {0x80000003, 0, 0, 0x80000002, 0, true},  // more bits, the top one too
      {0x80000002, 0, 0, 0, 0x1, true},         // bit 0 comes up
      {0x80000002, 3, 0, 0, 0, true},           // the pointer moves
      {0x40, 0, 0, 0x40, 0x80000002, true},     // down and up in one poll
      {0, 0, 0, 0, 0x40, true},
  };
  ScriptInput in;
  for (const Poll& p : polls) {
    in.Step(p.buttons, p.dx, p.dy);
    EXPECT_EQ(in.Buttons(), p.buttons);
    EXPECT_EQ(in.Pressed(), p.pressed) << std::hex << p.buttons;
    EXPECT_EQ(in.Released(), p.released) << std::hex << p.buttons;
    EXPECT_EQ(in.Changed(), p.changed) << std::hex << p.buttons;
  }
  EXPECT_EQ(in.refreshes, 7);
}

TEST(TweakInputTest, PointerNeverLeavesTheScreen) {
  ScriptInput in;  // starts at the centre
  EXPECT_EQ(in.X(), 500);
  EXPECT_EQ(in.Y(), 400);
  in.Step(0, 10, -20);
  EXPECT_EQ(in.X(), 510);
  EXPECT_EQ(in.Y(), 380);
  EXPECT_TRUE(in.Moved());
  // The positions accumulate from (510, 380). Adding INT_MAX to 510 would overflow an int, so
  // these rows need the sum to be limited without wrapping. After the third row the pointer is at
  // (999, 0), so {-1, 5000} gives (998, 799) and {1, -1} then gives (999, 798).
  const int deltas[][2] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {-1, 5000}, {1, -1}};
  const int expect[][2] = {{999, 799}, {0, 0}, {999, 0}, {998, 799}, {999, 798}};
  for (int i = 0; i < 5; ++i) {
    in.Step(0, deltas[i][0], deltas[i][1]);
    EXPECT_EQ(in.X(), expect[i][0]) << i;
    EXPECT_EQ(in.Y(), expect[i][1]) << i;
  }
  // The starting position given to the constructor is clamped by the same limits as a movement:
  // -50 becomes 0 and 12345 becomes 799.
  ScriptInput outside(-50, 12345);
  EXPECT_EQ(outside.X(), 0);
  EXPECT_EQ(outside.Y(), 799);
}

// ---------------------------------------------------------------------------
// Colours

TEST(TweakColourTest, PackPutsChannelZeroInTheTopByteAndTruncates) {
  const TweakColour c = TweakColour::FromARGB(0x80FF4000);
  EXPECT_FLOAT_EQ(c.channel[0], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.channel[1], 1.0f);
  EXPECT_FLOAT_EQ(c.channel[2], 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.channel[3], 0.0f);
  // Pack truncates, so this round trip also needs 128/255 scaled back by 255 to come out as 128
  // and not just below it.
  EXPECT_EQ(c.Pack(), 0x80FF4000u);
  EXPECT_EQ((TweakColour{{0.5f, 0.999f, 0.0f, 1.0f}}.Pack()), 0x7FFE00FFu);  // 127.5 and 254.7 truncate
  // Out of range (and NaN) channels pack clamped, never as wrapped bytes.
  EXPECT_EQ((TweakColour{{-0.5f, 2.0f, NAN, 1.0f}}.Pack()), 0x00FF00FFu);
}

TEST(TweakColourTest, HsvViewsFollowTheSixSectorRule) {
  struct Case {
    float r, g, b, h, s, v;
  };
  // The last row traced: the maximum is 0.8 and the spread 0.8 - 0.2 = 0.6, so s = 0.6 / 0.8 =
  // 0.75. Blue is largest, so h = (4 + (0.2 - 0.4) / 0.6) / 6 = 0.6111. Greys have no spread, and
  // both h and s are expected to be 0 instead of the result of a division by zero.
  const Case cases[] = {
      {1, 0, 0, 0, 1, 1},
      {0, 1, 0, 1.0f / 3, 1, 1},
      {0, 0, 1, 2.0f / 3, 1, 1},
      {1, 1, 0, 1.0f / 6, 1, 1},  // red and green tie: red's rule
      {1, 0, 1, 5.0f / 6, 1, 1},  // red and blue tie: red's rule, wrapped
      {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
      {0, 0, 0, 0, 0, 0},
      {0.2f, 0.4f, 0.8f, 0.6111111f, 0.75f, 0.8f},
  };
  for (const Case& k : cases) {
    TweakColour c{{0.25f, k.r, k.g, k.b}};
    float h, s, v;
    c.ToHSV(&h, &s, &v);
    EXPECT_NEAR(h, k.h, 1e-5) << k.r << " " << k.g << " " << k.b;
    EXPECT_NEAR(s, k.s, 1e-5);
    EXPECT_NEAR(v, k.v, 1e-5);
    // The nines lie outside the channel range, so a colour channel that SetHSV failed to write
    // would show up below. Channel 0 has no part in HSV and must keep its 0.25.
    TweakColour back{{0.25f, 9, 9, 9}};
    back.SetHSV(h, s, v);
    EXPECT_FLOAT_EQ(back.channel[0], 0.25f);
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(back.channel[i], c.channel[i], 1e-5);
  }
}

// ---------------------------------------------------------------------------
// Registry

// Callbacks that record their calls; `token.use_count() - 1` counts the live
// copies of a callback.
struct Probe {
  // Each callback holds its own reference to this token beside a plain pointer to the Probe. A
  // callback must not be called once its Probe is gone, but destroying one later only drops a
  // reference, which matters because local probes die before the fixture's tweaker does.
  std::shared_ptr<int> token = std::make_shared<int>(0);
  std::vector<int> bytes;
  std::vector<TweakColour> colours;
  int actions = 0;
  // What the getter hands out. A test changes it to play the part of a bound variable that was
  // altered outside the menu.
  uint8_t byteSource = 0;
  TweakColour colourSource;

  // Setters and getters share one function type that takes a reference: a setter reads the value
  // through it, a getter writes through it.
  TweakFunction<uint8_t> ByteSetter() {
    // The local copy lets the lambda capture the shared pointer by value. Reaching the token
    // through the captured this would leave the use count unchanged, and Copies would see nothing.
    auto t = token;
    return TweakFunction<uint8_t>([this, t](uint8_t& v) { bytes.push_back(v); });
  }
  TweakFunction<uint8_t> ByteGetter() {
    auto t = token;
    return TweakFunction<uint8_t>([this, t](uint8_t& v) { v = byteSource; });
  }
  TweakFunction<TweakColour> ColourSetter() {
    auto t = token;
    return TweakFunction<TweakColour>([this, t](TweakColour& c) { colours.push_back(c); });
  }
  TweakFunction<TweakColour> ColourGetter() {
    auto t = token;
    return TweakFunction<TweakColour>([this, t](TweakColour& c) { c = colourSource; });
  }
  TweakAction Action() {
    auto t = token;
    return TweakAction([this, t] { ++actions; });
  }
  // One reference belongs to the Probe itself and is taken off, so zero means that no callback is
  // left alive anywhere.
  long Copies() const { return token.use_count() - 1; }
};

// Serves as setter, getter or action wherever a test does not care about the callback.
const TweakCallback kEmpty;

// The googletest framework constructs this fixture anew for each test, so no folder, focus or pane
// state carries over. The suites derived from it inherit the closing pool check as well.
class TweakerTest : public ::testing::Test {
 protected:
  // Every item has gone back: the pool's heap leaves its slot.
  static void TearDownTestSuite() { EXPECT_TRUE(QUORIN_shutdown()); }

  // Walks down from the root one component at a time and returns null as soon as one is not found;
  // an empty path gives the root. It splits at '/' only and creates nothing, unlike the Add calls.
  // For "a/b" it looks up "a", moves start to 2, looks up "b", and stops with start at 4, past the
  // length of 3.
  TweakFolder* FolderAt(const char* path) {
    TweakFolder* f = tw_.Root();
    std::string p = path;
    size_t start = 0;
    while (f && start < p.size()) {
      size_t end = p.find('/', start);
      if (end == std::string::npos) end = p.size();
      f = f->FindFolder(p.substr(start, end - start).c_str());
      start = end + 1;
    }
    return f;
  }

  // One poll with the given buttons, then the menu's step.
  void Feed(uint32_t buttons, int dx = 0, int dy = 0) {
    // The poll has to come first, since HandleInput works on the edges and position it leaves
    // behind.
    in_.Step(buttons, dx, dy);
    tw_.HandleInput(in_);
  }
  // Press and let go.
  void Tap(uint32_t buttons) {
    // Buttons that are already held stay down through both polls, so a tap can be combined with
    // them. The second poll is the one that carries the release edge, on which buttons and check
    // boxes act.
    Feed(in_.Buttons() | buttons);
    Feed(in_.Buttons() & ~buttons);
  }
  // Turns an absolute target into the delta from the present position and keeps the held buttons
  // down, so moving the pointer adds no button edges.
  void PointTo(int x, int y) { Feed(in_.Buttons(), x - in_.X(), y - in_.Y()); }

  Tweaker tw_;
  ScriptInput in_;
};

// Names are folded to lower case when filed, so the second call finds the existing chain and swaps
// the item inside the same folder instead of building another.
TEST_F(TweakerTest, OnePathInAnyCaseFilesOneFolderChainAndTheSecondItemReplacesTheFirst) {
  Probe first, second;
  EXPECT_TRUE(tw_.AddButton("Rendering/Ball", "Swap", first.Action()));
  EXPECT_EQ(first.Copies(), 1);  // the item keeps its own copy
  EXPECT_TRUE(tw_.AddButton("rendering/ball", "swap", second.Action()));
  ASSERT_EQ(tw_.Root()->FolderCount(), 1);
  TweakFolder* rendering = tw_.Root()->FolderAt(0);
  EXPECT_STREQ(rendering->Name(), "rendering");
  ASSERT_EQ(rendering->FolderCount(), 1);
  TweakFolder* ball = rendering->FolderAt(0);
  EXPECT_STREQ(ball->Name(), "ball");
  EXPECT_EQ(rendering->ItemCount(), 0);
  ASSERT_EQ(ball->ItemCount(), 1);
  EXPECT_STREQ(ball->ItemAt(0)->Name(), "swap");
  EXPECT_EQ(ball->ItemAt(0)->Parent(), ball);
  EXPECT_EQ(first.Copies(), 0);  // the replaced button is gone with its callback
  EXPECT_EQ(second.Copies(), 1);
}

TEST_F(TweakerTest, NamesAndPathComponentsCountTheirFirstFifteenCharacters) {
  // Leading, doubled and trailing separators of either kind produce no empty components, so this
  // path has just two. The 20 letters are cut to 15, which equals the first 15 of
  // "abcdefghijklmnoZZZ", and both item names are cut to "twenty characte", so the next call meets
  // the same folder and the same item.
  EXPECT_TRUE(tw_.AddCheckbox("\\\\ABCDEFGHIJKLMNOPQRST//x\\", "Twenty Characters!!!", kEmpty, kEmpty));
  EXPECT_TRUE(tw_.AddCheckbox("abcdefghijklmnoZZZ/X", "twenty characters", kEmpty, kEmpty));
  ASSERT_EQ(tw_.Root()->FolderCount(), 1);
  TweakFolder* f = tw_.Root()->FolderAt(0);
  EXPECT_STREQ(f->Name(), "abcdefghijklmno");
  ASSERT_EQ(f->FolderCount(), 1);
  ASSERT_EQ(f->FolderAt(0)->ItemCount(), 1);  // the second replaced the first
  EXPECT_STREQ(f->FolderAt(0)->ItemAt(0)->Name(), "twenty characte");
  // A path of separators only files into the root.
  EXPECT_TRUE(tw_.AddCheckbox("/\\/", "Top", kEmpty, kEmpty));
  // A null path means the root too, so both boxes end up there under different names.
  EXPECT_TRUE(tw_.AddCheckbox(nullptr, "other", kEmpty, kEmpty));
  EXPECT_EQ(tw_.Root()->ItemCount(), 2);
}

TEST_F(TweakerTest, FullFolderFilesNothingMoreAndDiscardsTheItem) {
  Probe rejected;
  char path[32];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(path, sizeof(path), "f%d", i);
    ASSERT_TRUE(tw_.AddCheckbox(path, "x", kEmpty, kEmpty));
  }
  // The root already has 16 sub-folders, so the path fails at "f16" and no part of it is created.
  // The item goes, and both callbacks with it.
  EXPECT_FALSE(tw_.AddCheckbox("f16/deeper", "x", rejected.ByteSetter(), rejected.ByteGetter()));
  EXPECT_EQ(tw_.Root()->FolderCount(), 16);
  EXPECT_EQ(rejected.Copies(), 0);

  for (int i = 0; i < 15; ++i) {  // with "x", 16 items
    std::snprintf(path, sizeof(path), "item %d", i);
    ASSERT_TRUE(tw_.AddColour("f0", path, kEmpty, kEmpty));
  }
  EXPECT_FALSE(tw_.AddButton("f0", "one more", rejected.Action()));
  EXPECT_EQ(rejected.Copies(), 0);
  TweakFolder* f0 = FolderAt("f0");
  EXPECT_EQ(f0->ItemCount(), 16);
  // A name already there still replaces in a full folder.
  EXPECT_TRUE(tw_.AddButton("F0", "ITEM 3", kEmpty));
  EXPECT_EQ(f0->ItemCount(), 16);
  // The replacement keeps the position of the old item: "x" has index 0, so "item 3" sits at index
  // 4.
  EXPECT_STREQ(f0->ItemAt(4)->Name(), "item 3");
  EXPECT_EQ(f0->ItemAt(4)->Height(), 40);  // a button now, not a colour
}

TEST_F(TweakerTest, RemovingAFolderDestroysEverythingInItAndTheSceneReAddsItsPasses) {
  Probe p;
  ASSERT_TRUE(tw_.AddCheckbox("rendering/passes/group 0", "pass 0", p.ByteSetter(), p.ByteGetter()));
  ASSERT_TRUE(tw_.AddColour("rendering/passes", "tint", p.ColourSetter(), p.ColourGetter()));
  ASSERT_TRUE(tw_.AddButton("rendering", "keep", kEmpty));
  // Two items with a setter and a getter each, and one live copy of every callback.
  EXPECT_EQ(p.Copies(), 4);

  // A null name asks for the folder itself to go, together with its items and everything in its
  // sub-folders.
  tw_.Remove("Rendering/Passes", nullptr);
  EXPECT_EQ(p.Copies(), 0);
  TweakFolder* rendering = FolderAt("rendering");
  ASSERT_NE(rendering, nullptr);
  EXPECT_EQ(rendering->FolderCount(), 0);
  EXPECT_EQ(rendering->ItemCount(), 1);

  int filed = 0;
  char name[32], path[64];
  std::snprintf(path, sizeof(path), "rendering/passes/group %d", 0);
  // The first call builds "passes" and "group 0" again after the removal. Names 0 to 15 fill the
  // folder and the last four calls return false.
  for (int i = 0; i < 20; ++i) {
    std::snprintf(name, sizeof(name), "pass %d", i);
    filed += tw_.AddCheckbox(path, name, kEmpty, kEmpty) ? 1 : 0;
  }
  EXPECT_EQ(filed, 16);  // a folder holds 16 items
  EXPECT_EQ(FolderAt("rendering/passes/group 0")->ItemCount(), 16);
}

TEST_F(TweakerTest, RemovingAnItemMovesTheRestUpAndUnknownNamesDoNothing) {
  for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(tw_.AddCheckbox("x/y", n, kEmpty, kEmpty));
  TweakFolder* y = FolderAt("x/y");
  // Remove accepts either separator and any case, as adding does.
  tw_.Remove("X\\Y", "B");
  ASSERT_EQ(y->ItemCount(), 2);
  EXPECT_STREQ(y->ItemAt(0)->Name(), "a");
  EXPECT_STREQ(y->ItemAt(1)->Name(), "c");
  tw_.Remove("x/y", "nothing");
  tw_.Remove("x/nowhere", "a");
  tw_.Remove("x/nowhere", nullptr);
  // Far longer than a stored name can be, this path must end as just another unknown one and leave
  // the tree alone.
  tw_.Remove(std::string(400, 'q').c_str(), nullptr);
  EXPECT_EQ(y->ItemCount(), 2);
  // The root is never removed.
  tw_.Remove("", nullptr);
  tw_.Remove("//", nullptr);
  EXPECT_EQ(tw_.Root()->FolderCount(), 1);
  EXPECT_EQ(tw_.Pane(0).folder, tw_.Root());
}

TEST_F(TweakerTest, ARemovedFolderLeavesNoPaneFocusOrOpenColumnPointingAtIt) {
  ASSERT_TRUE(tw_.AddCheckbox("a/b", "box", kEmpty, kEmpty));
  TweakFolder* a = FolderAt("a");
  TweakFolder* b = FolderAt("a/b");
  tw_.OpenInPane(b);
  ASSERT_EQ(tw_.Pane(1).folder, b);
  // From here the subtree is held in several places at once: the current pane shows b, and the
  // focus steps below pass through a, b and the box. Each of those pointers has to be cleared when
  // the subtree goes.
  tw_.ActivatePane(1);
  tw_.SetFocus(b->ItemAt(0));
  tw_.SetFocus(a);
  tw_.SetFocus(b);
  tw_.SetFocus(b->ItemAt(0));
  // Removes the parent, not the folder the pane shows, so the clean-up must reach descendants of
  // the named folder as well. The current pane then falls back to 0.
  tw_.Remove("a", nullptr);
  EXPECT_EQ(tw_.Focus(), nullptr);
  EXPECT_EQ(tw_.Pane(1).folder, nullptr);
  EXPECT_FALSE(tw_.Pane(1).active);
  EXPECT_EQ(tw_.CurrentPane(), 0);
  EXPECT_EQ(tw_.Root()->OpenFolder(), nullptr);
  fake::RecordingTweakRenderer r;
  tw_.Draw(r);  // nothing dangles (checked under the address sanitizer)
  // Nothing has the focus now. Pane 0 alone still shows a folder, so the pane key comes round to
  // it and focuses its heading.
  Tap(TWEAKBTN_RIGHT);
  EXPECT_EQ(tw_.Focus(), tw_.Root());
}

// Allocations seen by the heap hook (no allocation inside the hook).
struct SeenAlloc {
  char tag[64];
  size_t size;
  uint32_t flags;
  void* data;
};
SeenAlloc g_seen[16];
int g_seenCount = 0;

void RecordAlloc(const MemHookRecord* r) {
  // The array is fixed and further records are dropped, so the hook should be installed only
  // around a few allocations.
  if (g_seenCount >= 16) return;
  SeenAlloc& s = g_seen[g_seenCount++];
  // The tag is copied, cut to 63 characters if need be, so the comparison later does not depend on
  // the record outliving the hook call. A null tag becomes an empty string.
  std::snprintf(s.tag, sizeof(s.tag), "%s", r->tag ? r->tag : "");
  s.size = r->size;
  s.flags = r->flags;
  s.data = r->data;
}

TEST_F(TweakerTest, ItemsLiveInThePoolsOwnHeapMadeOnFirstUse) {
  // A tweaker that has no items yet does not hold the pool open, so this succeeds although tw_
  // already exists.
  ASSERT_TRUE(QUORIN_shutdown());  // start without a pool
  g_seenCount = 0;
  MEM_sethooks(nullptr, RecordAlloc, nullptr, nullptr);
  const bool filed = tw_.AddCheckbox("", "box", kEmpty, kEmpty);
  // The hook comes off before the ASSERT, which leaves the test on failure and would otherwise
  // keep it installed for the tests that follow.
  MEM_sethooks(nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(filed);
  TweakItem* box = tw_.Root()->ItemAt(0);
  bool poolSeen = false;
  bool itemSeen = false;
  for (int i = 0; i < g_seenCount; ++i) {
    const SeenAlloc& s = g_seen[i];
    if (std::strcmp(s.tag, "System::Quorin Class Alloc") == 0) {
      EXPECT_EQ(s.size, QUORIN_POOLSIZE);
      EXPECT_EQ(MEM_blockflags(s.data) & MEMF_HEAPMASK, 0u);  // from the main heap
      poolSeen = true;
    }
    if (std::strcmp(s.tag, "System::Quorin Item") == 0 && s.data == box) itemSeen = true;
  }
  EXPECT_TRUE(itemSeen);
  EXPECT_TRUE(poolSeen);
  // A block's flags carry the number of its heap. For the item this leads to the pool's own heap,
  // while the pool block above has zero in those bits.
  const int heap = static_cast<int>(MEM_blockflags(box) & MEMF_HEAPMASK);
  ASSERT_NE(MEM_getheap(heap), nullptr);
  EXPECT_EQ(std::strncmp(MEM_getheap(heap)->name, "Quorin", 6), 0);
  EXPECT_TRUE(MEM_checkallheaps());
  // Shutdown refuses while a pool block is in use. The fixture's destructor gives the item back,
  // and the shutdown at the end of the suite can then succeed.
  EXPECT_FALSE(QUORIN_shutdown());  // an item remains
}

TEST_F(TweakerTest, AnExhaustedPoolFilesNothingAndSaysSo) {
  ASSERT_TRUE(tw_.AddCheckbox("a", "first", kEmpty, kEmpty));
  std::vector<void*> blocks;
  testing::internal::CaptureStdout();
  // The sizes fall so that large blocks take the bulk and smaller ones fill the gaps left over.
  // Once even one byte is refused, no item or folder can find room.
  for (size_t size : {4096, 256, 16, 1})
    while (void* b = QUORIN_alloc(size)) blocks.push_back(b);
  Probe p;
  EXPECT_FALSE(tw_.AddCheckbox("a", "second", p.ByteSetter(), kEmpty));
  // The folder does not exist yet, so this fails without an empty folder staying behind; the
  // folder count below checks that.
  EXPECT_FALSE(tw_.AddCheckbox("new folder", "x", kEmpty, kEmpty));
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Quorin out of memory. Increase quorinMemoryBufferSize\n"), std::string::npos);
  EXPECT_GT(blocks.size(), 100u);
  EXPECT_EQ(p.Copies(), 0);
  EXPECT_EQ(tw_.Root()->FolderCount(), 1);
  // The blocks must go back before the next call can succeed, and also before the suite's
  // shutdown, which fails while any is out.
  for (void* b : blocks) QUORIN_free(b);
  EXPECT_TRUE(tw_.AddCheckbox("a", "second", kEmpty, kEmpty));
  EXPECT_EQ(FolderAt("a")->ItemCount(), 2);
}

TEST_F(TweakerTest, MessageKeepsSixtyThreeCharactersAndTurnsOpaque) {
  EXPECT_STREQ(tw_.Message(), "Welcome to the Quorin Tweaker System");
  EXPECT_EQ(tw_.MessageColour().Pack(), 0xFFFFFFFFu);
  EXPECT_FALSE(tw_.Active());
  const std::string long70(70, 'm');
  tw_.SetMessage(long70.c_str());
  EXPECT_EQ(std::string(tw_.Message()), long70.substr(0, 63));
  EXPECT_FLOAT_EQ(tw_.MessageColour().channel[0], 1.0f);
  EXPECT_EQ(Tweaker::Instance(), Tweaker::Instance());
}

// ---------------------------------------------------------------------------
// Value text

class TweakerTextTest : public TweakerTest {
 protected:
  void SetUp() override {
    PRINT_init();
    // The console device is switched off for the process, not just for this test, so TearDown has
    // to switch it on again.
    PRINT_setdeviceon(PRINTDEV_CONSOLE, 0);  // refusals are reported; keep the log quiet
    // Set before AddColour, because a colour item reads its getter when it is created.
    probe_.colourSource = TweakColour{{0.25f, 0.5f, 0.75f, 1.0f}};
    ASSERT_TRUE(tw_.AddColour("A/B", "Col", probe_.ColourSetter(), probe_.ColourGetter()));
    ASSERT_TRUE(tw_.AddButton("a", "btn", kEmpty));
    // Without a getter nothing refreshes the byte before a flip, so the box goes from 0 to 1 by
    // itself.
    ASSERT_TRUE(tw_.AddCheckbox("a", "box", probe_.ByteSetter(), kEmpty));
    ASSERT_TRUE(tw_.AddCheckbox("", "top", kEmpty, kEmpty));
  }
  void TearDown() override { PRINT_setdeviceon(PRINTDEV_CONSOLE, 1); }

  static constexpr const char* kText =
      "\"/start/a/b\" \"col\" \"0.250 0.500 0.750 1.000 \"\n"
      "\"/start/a\" \"box\" \"1\"\n"
      "\"/start\" \"top\" \"0\"\n";

  Probe probe_;
};

TEST_F(TweakerTextTest, WritesOneLineATweakSubFoldersFirst) {
  // Flip the check box through its own input handling.
  TweakItem* box = FolderAt("a")->FindItem("box");
  // The box is not focused, so the input goes straight to it and past the tweaker. Two polls are
  // needed because the flip happens on the release edge, which only the second one carries.
  in_.Step(TWEAKBTN_ACCEPT);
  in_.Step(0);
  box->HandleInput(in_);
  char buffer[512];
  const size_t n = tw_.WriteValues(buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, kText);
  EXPECT_EQ(n, std::strlen(kText));
}

TEST_F(TweakerTextTest, WritingStopsAtTheBufferSize) {
  char all[512];
  const size_t full = tw_.WriteValues(all, sizeof(all));
  // Only the length is comparable here: "box" was not flipped, so its line holds "0" where kText
  // has "1".
  ASSERT_EQ(full, std::strlen(kText));
  // The sizes surround the limits. 47 holds exactly the first line and its terminator, 48 one
  // character more; full loses the last character, and full + 1 is the smallest size that takes
  // everything.
  for (size_t size : {size_t{1}, size_t{7}, size_t{47}, size_t{48}, full, full + 1, full + 2}) {
    // Eight spare bytes behind the stated size keep their '#' unless the writer runs over.
    std::vector<char> buffer(size + 8, '#');
    const size_t n = tw_.WriteValues(buffer.data(), size);
    EXPECT_EQ(n, std::min(full, size - 1)) << size;
    EXPECT_EQ(buffer[n], '\0') << size;
    EXPECT_EQ(buffer[size], '#') << size;  // nothing past the buffer
  }
  char untouched = '#';
  // With size 0 there is no room even for a terminator, so nothing may be written.
  EXPECT_EQ(tw_.WriteValues(&untouched, 0), 0u);
  EXPECT_EQ(untouched, '#');
}

TEST_F(TweakerTextTest, WrittenColoursReadBack) {
  char buffer[512];
  const size_t n = tw_.WriteValues(buffer, sizeof(buffer));
  Tweaker other;
  Probe q;
  ASSERT_TRUE(other.AddColour("a/b", "col", q.ColourSetter(), kEmpty));
  // A refused line does not stop the reader: it goes on to the end and counts the three lines
  // separately.
  const TweakReadResult r = other.ReadValues(buffer, n);
  EXPECT_EQ(r.refused, 2);  // the other tweaker has no "box" and no "top"
  EXPECT_EQ(r.applied, 1);
  ASSERT_EQ(q.colours.size(), 1u);
  // Three decimals represent these four values exactly, so the trip through text loses nothing.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(q.colours[0].channel[i], probe_.colourSource.channel[i]);
}

TEST_F(TweakerTextTest, ReadsWellFormedLinesAndClampsColours) {
  // Five lines with four results: the empty first line counts neither as applied nor as refused.
  // In the second, -0.5 and 2 are clamped to 0 and 1, and the setter receives {0, 1, 0.5, 0}.
  const std::string text =
      "\n"
      "\"/start/a/b\" \"col\" \"-0.5\t2 .5 0.\"\r\n"  // tab, CRLF, bare point forms
      "\"\\start\\a\\b\\\" \"col\" \" 1 0 0 1 \"\n"   // either separator
      "\"/start/a\" \"box\" \"whatever\"\n"           // check boxes ignore their value
      "\"/start/a/b\" \"col\" \"0 0 0 0.125\"";       // the last line may end without a line feed
  const TweakReadResult r = tw_.ReadValues(text.data(), text.size());
  EXPECT_EQ(r.refused, 0) << (r.firstReason ? r.firstReason : "");
  EXPECT_EQ(r.applied, 4);
  ASSERT_EQ(probe_.colours.size(), 3u);
  const float expect[3][4] = {{0, 1, 0.5f, 0}, {1, 0, 0, 1}, {0, 0, 0, 0.125f}};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(probe_.colours[k].channel[i], expect[k][i]) << k << i;
  // The check box line counts as applied, yet the setter is not called for it.
  EXPECT_TRUE(probe_.bytes.empty());
}

TEST_F(TweakerTextTest, MalformedLinesAreRefusedWithAReason) {
  // One character more than the 15 a name can have, so it is refused as a bad name and not looked
  // up in shortened form.
  const std::string longName(16, 'n');
  struct Case {
    std::string line;
    const char* reason;
  };
  // Each reason is matched as a part of the reported text, so the wording around it may change.
  // Fields are separated by exactly one space and nothing may follow the last quote. Numbers are
  // plain decimals, without exponent or hexadecimal form, and a colour needs exactly four. The
  // last line is put together from pieces, because a string built from one literal would end at
  // the embedded zero character.
  const Case cases[] = {
      {"\"/start/a/b\" \"col\"", "separated"},
      {"/start/a/b \"col\" \"1 1 1 1\"", "double quote"},
      {"\"/start/a/b\"  \"col\" \"1 1 1 1\"", "double quote"},
      {"\"/start/a/b\" \"col\" \"1 1 1 1", "closing"},
      {"\"/start/a/b\" \"col\" \"1 1 1 1\" ", "after"},
      {"\"/start/a/b\" \"col\" \"1 1 1\"", "malformed value"},
      {"\"/start/a/b\" \"col\" \"1 1 1 1 1\"", "malformed value"},
      {"\"/start/a/b\" \"col\" \"1e0 0 0 0\"", "malformed value"},
      {"\"/start/a/b\" \"col\" \"1.2.3 0 0 0\"", "malformed value"},
      {"\"/start/a/b\" \"col\" \"- 0 0 0\"", "malformed value"},
      {"\"/start/a/b\" \"col\" \"0x1 0 0 0\"", "malformed value"},
      {"\"/start/a/b\" \"COL\" \"1 1 1 1\"", "no such tweak"},  // item names compare exactly
      {"\"/a/b\" \"col\" \"1 1 1 1\"", "no such tweak"},        // outside the root
      {"\"\" \"top\" \"1\"", "no such tweak"},
      {"\"/start/a/b\" \"\" \"1\"", "name"},
      {"\"/start/a/b\" \"" + longName + "\" \"1\"", "name"},
      {"\"/" + std::string(200, 'p') + "\" \"col\" \"1 1 1 1\"", "path too long"},
      {"\"/start/a/b\" \"col\" \"" + std::string(200, '1') + "\"", "value too long"},
      {"\"/start/a/b\" \"col\" \"" + std::string(600, ' ') + "\"", "line too long"},
      {std::string("\"/start/a/b\" \"col\" \"1 1") + '\0' + " 1 1\"", "control character"},
  };
  for (const Case& c : cases) {
    const TweakReadResult r = tw_.ReadValues(c.line.data(), c.line.size());
    EXPECT_EQ(r.applied, 0) << c.line;
    // This has to be an ASSERT: firstReason is made into a string below and may be null when
    // nothing was refused.
    ASSERT_EQ(r.refused, 1) << c.line;
    EXPECT_EQ(r.firstRefusedLine, 1);
    EXPECT_NE(std::string(r.firstReason).find(c.reason), std::string::npos)
        << c.line << ": " << r.firstReason;
  }
  EXPECT_TRUE(probe_.colours.empty());

  // The reader stops at the length it is given and counts lines.
  const std::string two = std::string(kText) + "\"/start/a/b\" \"col\" \"1 1 1 1\"";
  const TweakReadResult r = tw_.ReadValues(two.data(), two.size() - 3);
  EXPECT_EQ(r.applied, 3);
  EXPECT_EQ(r.refused, 1);
  EXPECT_EQ(r.firstRefusedLine, 4);
  EXPECT_EQ(tw_.ReadValues(nullptr, 100).applied, 0);
}

// ---------------------------------------------------------------------------
// Menu

class TweakerMenuTest : public TweakerTest {};

TEST_F(TweakerMenuTest, DrawingMapsTheVirtualScreenOntoTheRendererArea) {
  // The virtual screen is 1000 by 800, so this area is half scale with an offset: x becomes 10 + x
  // / 2 and y becomes 20 + y / 2. The heading at (0, 20), 200 by 40, lands at (10, 30) and
  // measures 100 by 20.
  fake::RecordingTweakRenderer r(10, 20, 500, 400);
  tw_.Draw(r);
  // The root heading at (0, 20) to (200, 60), focused.
  const fake::TweakDrawCall* back = r.FindRect(10, 30, 100, 20);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->colour, 0xFF481375u);
  const fake::TweakDrawCall* name = r.FindText("start");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->v[0], 15);
  EXPECT_EQ(name->v[1], 36);
  EXPECT_EQ(name->colour, 0xFFFFFFFFu);
  const fake::TweakDrawCall* message = r.FindText("Welcome to the Quorin Tweaker System");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->colour, 0xFFFFFFFFu);
  int frame = 0;
  for (const auto& c : r.calls) frame += c.kind == fake::TweakDrawCall::kLine && c.colour == 0xFFB4B4B4u;
  EXPECT_EQ(frame, 4);

  // Coordinates truncate: 333 x 1 / 1000 is 0.
  fake::RecordingTweakRenderer odd(0, 0, 333, 799);
  tw_.Draw(odd);
  // The top edge is 20 x 799 / 800 = 19 and the bottom edge 60 x 799 / 800 = 59, which leaves a
  // height of 40. Scaling the height on its own would give 39. The width is 200 x 333 / 1000 = 66.
  EXPECT_NE(odd.FindRect(0, 19, 66, 40), nullptr);
}

TEST_F(TweakerMenuTest, KeysWalkTheTreeAndColumnsOpenBesideTheirFolders) {
  ASSERT_TRUE(tw_.AddCheckbox("a", "x", kEmpty, kEmpty));
  ASSERT_TRUE(tw_.AddCheckbox("a", "y", kEmpty, kEmpty));
  ASSERT_TRUE(tw_.AddCheckbox("b", "z", kEmpty, kEmpty));
  ASSERT_TRUE(tw_.AddButton("", "top", kEmpty));
  TweakFolder* a = FolderAt("a");
  TweakFolder* b = FolderAt("b");
  TweakItem* top = tw_.Root()->ItemAt(0);
  ASSERT_EQ(tw_.Focus(), tw_.Root());
  // The root's column hangs below its heading from y = 60: folders, then items.
  EXPECT_TRUE(a->Visible());
  EXPECT_EQ(a->X(), 0);
  EXPECT_EQ(a->Y(), 60);
  EXPECT_EQ(b->Y(), 100);
  EXPECT_EQ(top->Y(), 140);

  Tap(TWEAKBTN_ACCEPT);  // into the first child
  EXPECT_EQ(tw_.Focus(), a);
  EXPECT_EQ(tw_.Root()->OpenFolder(), a);
  EXPECT_EQ(a->ItemAt(0)->X(), 200);  // beside, to the right
  EXPECT_EQ(a->ItemAt(0)->Y(), 60);
  EXPECT_EQ(a->ItemAt(1)->Y(), 100);
  EXPECT_TRUE(a->ItemAt(1)->Visible());

  Tap(TWEAKBTN_NEXT);
  EXPECT_EQ(tw_.Focus(), b);
  EXPECT_FALSE(a->ItemAt(0)->Visible());  // the sibling's column closed
  EXPECT_TRUE(b->ItemAt(0)->Visible());
  // A column starts level with its folder, here at 100, where a's column started at 60.
  EXPECT_EQ(b->ItemAt(0)->Y(), 100);
  Tap(TWEAKBTN_NEXT);
  EXPECT_EQ(tw_.Focus(), top);
  Tap(TWEAKBTN_NEXT);
  EXPECT_EQ(tw_.Focus(), a);  // round again
  // Going back from the first entry wraps to the last, across the boundary between folders and
  // items.
  Tap(TWEAKBTN_PREVIOUS);
  EXPECT_EQ(tw_.Focus(), top);
  Tap(TWEAKBTN_RIGHT);  // a button has no children: nothing
  EXPECT_EQ(tw_.Focus(), top);
  // From an item without a selection of its own, back moves the focus to the parent's heading.
  Tap(TWEAKBTN_BACK);
  EXPECT_EQ(tw_.Focus(), tw_.Root());
  Tap(TWEAKBTN_RIGHT);  // on a heading, right moves between panes; only pane 0 shows one
  EXPECT_EQ(tw_.Focus(), tw_.Root());
  EXPECT_EQ(tw_.CurrentPane(), 0);

  // Items beside the focused one are drawn on black.
  tw_.SetFocus(a);
  // The focus goes into a's column, so "y" gets the opaque background while "top", in the root's
  // column, keeps the translucent one.
  tw_.SetFocus(a->ItemAt(0));
  fake::RecordingTweakRenderer r;
  tw_.Draw(r);
  const fake::TweakDrawCall* x = r.FindRect(200, 60, 200, 40);
  const fake::TweakDrawCall* y = r.FindRect(200, 100, 200, 40);
  const fake::TweakDrawCall* top2 = r.FindRect(0, 140, 200, 40);
  ASSERT_TRUE(x && y && top2);
  EXPECT_EQ(x->colour, 0xFF481375u);
  EXPECT_EQ(y->colour, 0xFF000000u);
  EXPECT_EQ(top2->colour, 0x50000000u);
}

TEST_F(TweakerMenuTest, AColumnIsMovedUpToEndAboveTheBottomButNeverAboveTheTop) {
  char path[8];
  for (int i = 0; i < 10; ++i) {
    std::snprintf(path, sizeof(path), "f%d", i);
    ASSERT_TRUE(tw_.AddButton(path, "x", kEmpty));
  }
  ASSERT_TRUE(tw_.AddColour("f9", "c1", kEmpty, kEmpty));
  ASSERT_TRUE(tw_.AddColour("f9", "c2", kEmpty, kEmpty));
  TweakFolder* f9 = FolderAt("f9");
  // Nine folders of height 40 stand above it: 60 + 9 x 40 = 420.
  EXPECT_EQ(f9->Y(), 420);
  tw_.SetFocus(f9);
  // The column is 40 + 2 x 200 = 440 high and would end at 860 if it began level with f9. It is
  // moved up to end at 770, which puts its top at 330.
  EXPECT_EQ(f9->ItemAt(0)->Y(), 330);  // 40 + 400 + 400 would pass 770
  EXPECT_EQ(f9->ItemAt(1)->Y(), 370);
  EXPECT_EQ(f9->ItemAt(2)->Y(), 570);
  ASSERT_TRUE(tw_.AddColour("f9", "c3", kEmpty, kEmpty));  // an open column lays itself out again
  ASSERT_TRUE(tw_.AddColour("f9", "c4", kEmpty, kEmpty));
  // Now it is 40 + 4 x 200 = 840 high, and ending at 770 would need a top of -70. The top stops at
  // 60 instead, and the last item starts at 60 + 40 + 3 x 200 = 700.
  EXPECT_EQ(f9->ItemAt(0)->Y(), 60);
  EXPECT_EQ(f9->ItemAt(4)->Y(), 700);
}

TEST_F(TweakerMenuTest, ACheckBoxFlipsCallsItsSetterAndOpensItsFolderInAPane) {
  Probe p;
  ASSERT_TRUE(tw_.AddCheckbox("a", "box", p.ByteSetter(), p.ByteGetter()));
  ASSERT_TRUE(tw_.AddCheckbox("b", "box", kEmpty, kEmpty));
  TweakFolder* a = FolderAt("a");
  TweakItem* box = a->ItemAt(0);
  tw_.SetFocus(a);
  tw_.SetFocus(box);
  // The getter supplies 0, the flip makes it 1, and the setter receives that 1. The same release
  // opens the parent folder in a pane, which changes the layout checked below but neither the
  // focus nor the current pane.
  Tap(TWEAKBTN_ACCEPT);
  EXPECT_EQ(p.bytes, std::vector<int>{1});
  EXPECT_EQ(tw_.Pane(1).folder, a);  // the lowest use count among the panes other than the current
  EXPECT_EQ(tw_.Pane(1).useCount, 1);
  EXPECT_EQ(a->X(), 200);
  EXPECT_EQ(a->Y(), 20);
  EXPECT_EQ(box->X(), 200);  // its column now hangs below the pane's heading
  EXPECT_EQ(box->Y(), 60);
  EXPECT_EQ(tw_.Focus(), box);
  EXPECT_EQ(tw_.CurrentPane(), 0);
  EXPECT_EQ(FolderAt("b")->Y(), 60);  // b moved up in the root's column

  p.byteSource = 1;     // the getter refreshes the byte before the flip
  Tap(TWEAKBTN_CLICK);  // the pointer is outside: the click takes the focus away instead
  EXPECT_EQ(tw_.Focus(), nullptr);
  EXPECT_EQ(p.bytes.size(), 1u);
  // Inside the box, which now covers x 200 to 399 and y 60 to 99. Moving over an entry is enough
  // to focus it.
  PointTo(210, 70);
  EXPECT_EQ(tw_.Focus(), box);
  Tap(TWEAKBTN_CLICK);
  EXPECT_EQ(p.bytes, (std::vector<int>{1, 0}));
  EXPECT_EQ(static_cast<TweakCheckbox*>(box)->Checked(), 0);

  // Panes fill by use count, the first on ties, never the current one.
  for (const char* f : {"c", "d", "e", "f"}) ASSERT_TRUE(tw_.AddButton(f, "x", kEmpty));
  // b, c and d go to the panes not yet used, 2 to 4. Then the candidates are level at one use
  // each, so e takes pane 1 as the first of them, and a loses its pane.
  for (const char* f : {"b", "c", "d", "e"}) tw_.OpenInPane(FolderAt(f));
  EXPECT_EQ(tw_.Pane(2).folder, FolderAt("b"));
  EXPECT_EQ(tw_.Pane(4).folder, FolderAt("d"));
  EXPECT_EQ(tw_.Pane(1).folder, FolderAt("e"));
  EXPECT_TRUE(a->Visible());  // back in the root's shown column
  EXPECT_EQ(a->X(), 0);
  EXPECT_EQ(a->Y(), 60);
  tw_.ActivatePane(1);
  // Pane 1 is current and is passed over, so f goes to pane 2 and replaces b.
  tw_.OpenInPane(FolderAt("f"));
  EXPECT_EQ(tw_.Pane(2).folder, FolderAt("f"));
  EXPECT_EQ(tw_.Pane(1).folder, FolderAt("e"));
}

TEST_F(TweakerMenuTest, PaneKeysOnAHeadingAndPointerFocus) {
  ASSERT_TRUE(tw_.AddButton("a", "x", kEmpty));
  TweakFolder* a = FolderAt("a");
  PointTo(50, 70);  // over "a" in the root's column
  EXPECT_EQ(tw_.Focus(), a);
  Tap(TWEAKBTN_CLICK);  // opens it in a pane
  EXPECT_EQ(tw_.Pane(1).folder, a);
  PointTo(50, 30);
  EXPECT_EQ(tw_.Focus(), tw_.Root());
  // On the root heading this key changes panes instead of entering the column, and the focus goes
  // to the new pane's heading.
  Tap(TWEAKBTN_RIGHT);
  EXPECT_EQ(tw_.CurrentPane(), 1);
  EXPECT_EQ(tw_.Focus(), a);
  EXPECT_EQ(a->Y(), 20);
  EXPECT_EQ(a->ItemAt(0)->X(), 200);
  EXPECT_EQ(a->ItemAt(0)->Y(), 60);
  Tap(TWEAKBTN_RIGHT);  // round to pane 0
  EXPECT_EQ(tw_.CurrentPane(), 0);
  // Two panes show a folder, so going left from pane 0 wraps round to pane 1.
  Tap(TWEAKBTN_LEFT);
  EXPECT_EQ(tw_.CurrentPane(), 1);
  // A right click outside drops the focus; then the pane keys still work.
  PointTo(900, 700);
  // Fed as a press without a release, to show that the focus is lost as soon as the button goes
  // down.
  Feed(TWEAKBTN_RIGHTCLICK);
  EXPECT_EQ(tw_.Focus(), nullptr);
  Feed(0);
  Tap(TWEAKBTN_LEFT);
  EXPECT_EQ(tw_.Focus(), tw_.Root());
}

TEST_F(TweakerMenuTest, AButtonIsDrawnPressedWhileHeldAndActsWhenLetGo) {
  Probe p;
  ASSERT_TRUE(tw_.AddButton("", "go", p.Action()));
  TweakItem* go = tw_.Root()->ItemAt(0);
  PointTo(20, 70);
  ASSERT_EQ(tw_.Focus(), go);
  Feed(TWEAKBTN_CLICK);
  EXPECT_TRUE(static_cast<TweakButton*>(go)->Pressed());
  EXPECT_EQ(p.actions, 0);
  fake::RecordingTweakRenderer r;
  tw_.Draw(r);
  // The face is the 200 by 40 entry at (0, 60) drawn 6 units in from each side, hence 188 by 28.
  const fake::TweakDrawCall* face = r.FindRect(6, 66, 188, 28);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->colour, 0xFFAAAAAAu);
  Feed(0);
  EXPECT_EQ(p.actions, 1);
  EXPECT_FALSE(static_cast<TweakButton*>(go)->Pressed());
  // The key works like the pointer: the focused button acts once when it is let go, not again for
  // the press.
  Tap(TWEAKBTN_ACCEPT);
  EXPECT_EQ(p.actions, 2);
}

TEST_F(TweakerMenuTest, AColourItemEditsItsChannels) {
  Probe p;
  p.colourSource = TweakColour{{0.5f, 0.5f, 0.5f, 0.5f}};
  ASSERT_TRUE(tw_.AddColour("", "tint", p.ColourSetter(), p.ColourGetter()));
  auto* tint = static_cast<TweakColourItem*>(tw_.Root()->ItemAt(0));
  EXPECT_EQ(tint->Height(), 200);
  EXPECT_FLOAT_EQ(tint->Colour().channel[1], 0.5f);  // from the getter at creation
  tw_.SetFocus(tint);
  // The getter refreshes the colour before each step; the setter sees every
  // step. Keep the getter following the setter, as a bound value would.
  auto step = [&](uint32_t buttons) {
    // Back() needs at least one recorded colour, hence the check. A failed ASSERT here leaves only
    // the lambda; the test itself goes on.
    Feed(buttons);
    ASSERT_FALSE(p.colours.empty());
    p.colourSource = p.colours.back();
  };
  step(TWEAKBTN_ACCEPT);
  step(0);
  // Channels are selected as 1 to 4, with 0 meaning none, so selected channel 2 edits channel[1].
  EXPECT_EQ(tint->SelectedChannel(), 1);
  step(TWEAKBTN_NEXT);
  step(0);
  EXPECT_EQ(tint->SelectedChannel(), 2);
  step(TWEAKBTN_RIGHT);  // pressed in this poll: +0.005
  EXPECT_NEAR(tint->Colour().channel[1], 0.505f, 1e-6);
  step(TWEAKBTN_RIGHT);  // held only: nothing
  EXPECT_NEAR(tint->Colour().channel[1], 0.505f, 1e-6);
  step(TWEAKBTN_RIGHT | TWEAKBTN_FAST);  // 0.02 a poll while held with Shift
  step(TWEAKBTN_RIGHT | TWEAKBTN_FAST);
  // Two polls at 0.02 on top of 0.505. With the speed key down a step is taken on each poll, not
  // only on the press edge.
  EXPECT_NEAR(tint->Colour().channel[1], 0.545f, 1e-6);
  step(TWEAKBTN_LEFT | TWEAKBTN_MEDIUM);  // 0.01 with Control
  EXPECT_NEAR(tint->Colour().channel[1], 0.535f, 1e-6);
  // 30 x 0.02 = 0.6 would take 0.535 to 1.135, so the upper limit is reached well before the loop
  // ends.
  for (int i = 0; i < 30; ++i) step(TWEAKBTN_RIGHT | TWEAKBTN_FAST);
  EXPECT_FLOAT_EQ(tint->Colour().channel[1], 1.0f);  // clamped
  step(0);
  step(TWEAKBTN_PREVIOUS);
  step(0);
  step(TWEAKBTN_PREVIOUS);
  step(0);
  EXPECT_EQ(tint->SelectedChannel(), 4);  // wrapped from 1
  EXPECT_EQ(tw_.Focus(), tint);           // stepping channels does not navigate

  // The pointer slides the channel: (x - 34) x 256 / 79.
  const size_t before = p.colours.size();
  // PointTo goes past the step helper, so colourSource is brought up to date by hand after each
  // move. Otherwise the getter would undo the slide at the next poll.
  PointTo(tint->X() + 34 + 40, tint->Y() + 100);
  EXPECT_EQ(p.colours.size(), before + 1);
  p.colourSource = p.colours.back();
  // An offset of 74 gives (74 - 34) x 256 / 79 = 129 after truncation. The offsets 199 and 2 below
  // give 534 and a negative value, which are clamped to 255 and 0.
  EXPECT_FLOAT_EQ(tint->Colour().channel[3], 129.0f / 255.0f);
  PointTo(tint->X() + 199, tint->Y() + 100);
  p.colourSource = p.colours.back();
  EXPECT_FLOAT_EQ(tint->Colour().channel[3], 1.0f);
  PointTo(tint->X() + 2, tint->Y() + 100);
  p.colourSource = p.colours.back();
  EXPECT_FLOAT_EQ(tint->Colour().channel[3], 0.0f);
  // While a channel is selected, back only drops the selection; the focus stays on the item.
  step(TWEAKBTN_BACK);
  step(0);
  EXPECT_EQ(tint->SelectedChannel(), 0);
  EXPECT_EQ(tw_.Focus(), tint);

  // Without a selection: the boxes step a channel by 1/255, the heading
  // toggles HSV, where channel 2 is the hue.
  PointTo(tint->X() + 200 - 75, tint->Y() + 40 + 20);  // "+" of channel 1
  step(TWEAKBTN_CLICK);
  step(0);
  EXPECT_NEAR(tint->Colour().channel[0], 0.5f + 1.0f / 255.0f, 1e-6);
  PointTo(tint->X() + 25, tint->Y() + 120 + 10);  // "-" of channel 3
  step(TWEAKBTN_CLICK);
  step(0);
  EXPECT_NEAR(tint->Colour().channel[2], 0.5f - 1.0f / 255.0f, 1e-6);
  PointTo(tint->X() + 100, tint->Y() + 10);
  step(TWEAKBTN_CLICK);
  step(0);
  EXPECT_TRUE(tint->HsvMode());
  // Replaced only after the heading click, because the step helper copies the last set colour back
  // into colourSource and would overwrite it.
  p.colourSource = TweakColour{{1, 1, 0, 0}};  // pure red: hue 0
  step(TWEAKBTN_ACCEPT);
  step(0);
  step(TWEAKBTN_NEXT);
  step(0);
  step(TWEAKBTN_RIGHT | TWEAKBTN_FAST);
  for (int i = 0; i < 15; ++i) step(TWEAKBTN_RIGHT | TWEAKBTN_FAST);  // hue 0.32: almost green
  // Sixteen polls at 0.02 give hue 0.32, and 0.32 x 6 = 1.92 lies in the second sector, where
  // green is full and red falls: 1 - 0.92 = 0.08.
  EXPECT_NEAR(tint->Colour().channel[1], 0.08f, 1e-4);
  EXPECT_NEAR(tint->Colour().channel[2], 1.0f, 1e-6);
  EXPECT_NEAR(tint->Colour().channel[3], 0.0f, 1e-6);

  fake::RecordingTweakRenderer r;
  tw_.Draw(r);
  EXPECT_NE(r.FindText("HSV"), nullptr);
  EXPECT_NE(r.FindText("H"), nullptr);
}

}  // namespace
