// The jersey-number creator: digits cut from a number texture and stretched
// into the shirt and shorts layouts, their reference counts, and the shorts
// hot-spot files read through the loader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/asynchloader.h"
#include "platform/exit.h"
#include "platform/filedevice.h"
#include "platform/shape.h"
#include "platform/shape_blit.h"
#include "render/rm/jerseynumbers.h"
#include "render/rm/rmplayer.h"
#include "shell/feloop.h"
#include "tools/rmart/hotspots.h"
#include "tools/rmart/rmart.h"

namespace fs = std::filesystem;
using RM::NumberLayout;
using RM::NumberRect;
using RM::PlayerJerseyNumberCreator;

namespace {

// Goes through rmart's own writer, so the reader is tested against the bytes the tool really
// produces rather than a layout spelled out here a second time.
std::vector<uint8_t> HotSpots(const NumberRect* rects, int count) {
  std::vector<std::array<int, 4>> r;
  for (int i = 0; i < count; ++i) r.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
  return rmart::HotSpotFileBytes(r);
}

// Digit d's colour in the test number texture.
uint32_t DigitColour(int d) { return 0xFF000000u | static_cast<uint32_t>(0x10 + d * 0x15) << 8 | 0x40u; }

// A 320 x 64 number texture: digit d fills the 32 x 64 cell at x = 32 d.
struct NumberTexture {
  NuvelShape::Shape* shape = SHAPE_create(320, 64, 8888, 0, 0, 0, 0, 0);
  NumberRect rects[10];
  NumberTexture() {
    // Each cell is one flat colour, so a pixel read back names its digit however far the digit was
    // stretched. The green byte carries the digit: 3 gives 0x10 + 3 * 0x15 = 0x4F, and 9 gives
    // 0xCD, which still fits the byte.
    for (int d = 0; d < 10; ++d) {
      rects[d] = NumberRect{32 * d, 0, 32, 64};
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x) SHAPE_setpixel(shape, 32 * d + x, y, 0, DigitColour(d));
    }
  }
  // The texture is a local of the test body, so it is freed before TearDown destroys the creator.
  ~NumberTexture() { SHAPE_free(shape); }
};

class JerseyNumbers : public ::testing::Test {
 protected:
  // Starts each test in match mode with zeroed render variables. FE_setRunning comes first because
  // the front end keeps a different waiting list, as the last test shows.
  void SetUp() override {
    FE_setRunning(false);
    std::memset(&RM_vars, 0, sizeof RM_vars);
    // Rows 0 to 10 wear kit 0 and the rest kit 2, so two rows of one side share a kit and its
    // digits.
    for (int row = 0; row < RM_PLAYER_RECORDS; ++row) RM_vars.player[row].kitIndex = row < 11 ? 0 : 2;
    // A nonzero number colour is what lets CreateNumbers set the shirt layout; with 0 the kit gets
    // none.
    RM_vars.kit[0].jerseyNumberColorID = 3;
    PlayerJerseyNumberCreator::Create();
    creator = PlayerJerseyNumberCreator::Inst();
    ASSERT_NE(creator, nullptr);
  }
  void TearDown() override { PlayerJerseyNumberCreator::Destroy(); }

  // Borrowed from the singleton: valid from Create in SetUp to Destroy in TearDown, and not
  // deleted here.
  PlayerJerseyNumberCreator* creator = nullptr;
};

// Which digit's colour (or -1 for the fill, -2 for anything else) each
// column of the middle row of the target shows.
std::vector<int> Columns(const NuvelShape::Shape* target, uint32_t fill) {
  std::vector<int> out;
  for (int x = 0; x < target->Width(); ++x) {
    const uint32_t p = SHAPE_getpixel(target, x, target->Height() / 2, 0);
    // A blended or leftover pixel matches neither the fill nor a digit and stays -2, which no
    // expectation lists, so a smeared edge fails the test.
    int seen = p == fill ? -1 : -2;
    for (int d = 0; d < 10; ++d)
      if (p == DigitColour(d)) seen = d;
    out.push_back(seen);
  }
  return out;
}

// A lone digit takes the middle half of the 64 columns (16 to 47), while two digits take 0 to 31
// and 32 to 63. The expectations are therefore given in bands of 16, the largest step that
// separates both cases.
TEST_F(JerseyNumbers, ShirtNumbersLandInTheirRectanglesOnly) {
  NumberTexture texture;
  creator->CreateNumbers(0);
  creator->LoadDigitsFromImage(texture.shape, texture.rects, 0, 0);
  NuvelShape::Shape* target = SHAPE_create(64, 64, 8888, 0, 0, 0, 0, 0);
  const struct {
    int number;
    std::vector<int> expect;  // per column band of 16: 0-15, 16-31, 32-47, 48-63
  } cases[] = {
      {7, {-1, 7, 7, -1}},
      {10, {1, 1, 0, 0}},
      {99, {9, 9, 9, 9}},
      {0, {-1, 0, 0, -1}},
      {100, {-1, -1, -1, -1}},  // outside 0..99: the target is only filled
      {-3, {-1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    SHAPE_settarget(target);
    // The marker is neither 0 nor a digit's colour. A column that DrawNumber leaves alone reads as
    // -2, so the -1 bands prove that the target was cleared to 0 and not merely skipped.
    SHAPE_filltarget(0x12345678u);
    SHAPE_resettarget();
    // DrawNumber takes no number as an argument; it reads the player's record at the time of the
    // call, so the record must be set first.
    RM_vars.player[0].nJerseyNumber = c.number;
    creator->DrawNumber(target, 0, 0);
    const std::vector<int> columns = Columns(target, 0u);
    for (int band = 0; band < 4; ++band)
      for (int x = band * 16; x < band * 16 + 16; ++x) ASSERT_EQ(columns[x], c.expect[band]) << "column " << x;
  }
  SHAPE_free(target);
}

TEST_F(JerseyNumbers, AnEightBitTargetIsFilledWith255) {
  NumberTexture texture;
  creator->CreateNumbers(0);
  creator->LoadDigitsFromImage(texture.shape, texture.rects, 0, 0);
  NuvelShape::Shape* target = SHAPE_create(64, 64, 8, 32, 0, 0, 0, 0);
  ASSERT_NE(target, nullptr);
  RM_vars.player[0].nJerseyNumber = 4;
  creator->DrawNumber(target, 0, 0);
  // The single digit 4 covers columns 16 to 47, so columns 2 and 60 show the background. On this
  // format it is 255, where a 32-bit target gets 0.
  EXPECT_EQ(SHAPE_getpixel(target, 2, 30, 0), 255u);
  EXPECT_EQ(SHAPE_getpixel(target, 60, 30, 0), 255u);
  SHAPE_free(target);
}

TEST_F(JerseyNumbers, NothingIsDrawnUntilBothDigitsAndLayoutAreReady) {
  NumberTexture texture;
  NuvelShape::Shape* target = SHAPE_create(64, 64, 8888, 0, 0, 0, 0, 0);
  // Repaints the marker, draws, and looks at the corner. The lone 5 never reaches the corner, so a
  // change there comes from the clearing that precedes the digits: true means DrawNumber returned
  // before touching the target.
  auto untouched = [&] {
    SHAPE_settarget(target);
    SHAPE_filltarget(0x12345678u);
    SHAPE_resettarget();
    creator->DrawNumber(target, 0, 0);
    return SHAPE_getpixel(target, 0, 0, 0) == 0x12345678u;
  };
  RM_vars.player[0].nJerseyNumber = 5;
  EXPECT_TRUE(untouched());  // neither
  // Digits may arrive before the layout. They are kept, and the last step below draws with them
  // without loading them again.
  creator->LoadDigitsFromImage(texture.shape, texture.rects, 0, 0);
  EXPECT_TRUE(untouched());  // digits without a layout
  RM_vars.kit[0].jerseyNumberColorID = 0;
  creator->CreateNumbers(0);
  EXPECT_TRUE(untouched());  // a kit without a number colour sets no layout
  RM_vars.kit[0].jerseyNumberColorID = 3;
  creator->CreateNumbers(0);
  EXPECT_FALSE(untouched());
  SHAPE_free(target);
}

TEST_F(JerseyNumbers, OverlappingKitApplicationsKeepTheDigitsUntilBothRelease) {
  NumberTexture texture;
  creator->CreateNumbers(0);
  creator->LoadDigitsFromImage(texture.shape, texture.rects, 0, 0);
  // The row comes before the shirt-or-shorts index here and in ReleaseDigits, whereas DrawNumber
  // takes that index first. Both rows resolve to kit 0, so the second load adds a reference to the
  // same set.
  creator->LoadDigitsFromImage(texture.shape, texture.rects, 1, 0);  // row 1 wears the same kit
  EXPECT_EQ(creator->Digits(0, 0).references, 2);
  creator->ReleaseDigits(0, 0);
  ASSERT_EQ(creator->Digits(0, 0).state, RM::DigitSet::kReady);
  ASSERT_NE(creator->Digits(0, 0).digits[3], nullptr);
  creator->ReleaseDigits(1, 0);
  EXPECT_EQ(creator->Digits(0, 0).state, RM::DigitSet::kEmpty);
  // The last release also clears the pointers, so a stale digit can't be drawn from an emptied
  // set.
  for (const NuvelShape::Shape* d : creator->Digits(0, 0).digits) EXPECT_EQ(d, nullptr);
  creator->ReleaseDigits(1, 0);  // one release too many changes nothing
  EXPECT_EQ(creator->Digits(0, 0).references, 0);
}

// Hot-spot files as rmart writes them, and damaged ones.
TEST(HotSpotFile, RectanglesAreReadOrTheFileIsRefused) {
  // The right edges are 15, 31 and 24, all inside the 32-pixel-wide number texture.
  const NumberRect good[3] = {{1, 2, 14, 28}, {17, 2, 14, 28}, {8, 2, 16, 28}};
  NumberRect out[3];
  std::vector<uint8_t> bytes = HotSpots(good, 3);
  ASSERT_TRUE(RM::ReadHotSpotRects(bytes.data(), bytes.size(), out));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].x, good[i].x);
    EXPECT_EQ(out[i].y, good[i].y);
    EXPECT_EQ(out[i].width, good[i].width);
    EXPECT_EQ(out[i].height, good[i].height);
  }
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"two records", HotSpots(good, 2)},
      {"cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size()) - 40)},
      {"header only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12)},
      {"past the right edge", [&] {
         // 20 + 14 = 34 passes the width of 32. The bad rectangle is the second one, so the reader
         // has to check beyond the first record.
         NumberRect r[3] = {good[0], {20, 2, 14, 28}, good[2]};
         return HotSpots(r, 3);
       }()},
      {"negative x", [&] {
         NumberRect r[3] = {{-1, 2, 14, 28}, good[1], good[2]};
         return HotSpots(r, 3);
       }()},
      {"empty", [&] {
         NumberRect r[3] = {good[0], good[1], {8, 2, 0, 28}};
         return HotSpots(r, 3);
       }()},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    // The 9s stand out from the file's values. In the cases whose first record is good, a reader
    // that stored records as it went would leave x = 1 here; the output must stay whole until
    // every rectangle has passed.
    NumberRect keep[3] = {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
    EXPECT_FALSE(RM::ReadHotSpotRects(b.bytes.data(), b.bytes.size(), keep));
    EXPECT_EQ(keep[0].x, 9);  // nothing written on refusal
  }
  EXPECT_FALSE(RM::ReadHotSpotRects(nullptr, 0, out));
}

// rmart hotspots: the shipped styles read back whole; a style that leaves
// the texture stops the tool with the key's line.
TEST(HotSpotFile, TheShippedStylesReadBack) {
  // The shipped style list is read from the source tree, so this test fails, rather than skips,
  // when the variable is unset.
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  ASSERT_NE(dir, nullptr);
  std::ifstream in(fs::path(dir) / "tools" / "data_render" / "hotspots.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(rmart::Run(*rmart::FindCommand("hotspots"), text, "hotspots.txt", &out, &error)) << error;
  for (int style = 1; style <= 3; ++style) {
    const std::vector<uint8_t>& bytes = out.shapes.at("hotspotshortnumber" + std::to_string(style) + ".fsh");
    std::vector<uint8_t> aligned(bytes);  // vector storage is aligned enough for the reader
    NumberRect rects[3];
    EXPECT_TRUE(RM::ReadHotSpotRects(aligned.data(), aligned.size(), rects)) << style;
  }
  const std::string bad = "style1 0 4 16 24 16 4 17 24 8 4 16 24\nstyle2 0 4 16 24 16 4 16 24 8 4 16 24\n"
                          "style3 0 4 16 24 16 4 16 24 8 4 16 24\n";
  EXPECT_FALSE(rmart::Run(*rmart::FindCommand("hotspots"), bad, "bad.txt", &out, &error));
  EXPECT_NE(error.find("bad.txt:1:"), std::string::npos) << error;
}

// The shorts layouts through the loader, from loose files in a folder.
class ShortsNumbers : public JerseyNumbers {
 protected:
  void SetUp() override {
    JerseyNumbers::SetUp();
    ASSERT_TRUE(FILESYS_init(0, 0, 0));
    // The process id keeps test runs going on at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("rm_jerseynumbers_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    ASSERT_NE(getcwd(oldcwd_, sizeof oldcwd_), nullptr);
    // The hot-spot files are written and asked for by bare name, so the working directory decides
    // which ones are found.
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, 64);
    loader->InitFat("none.fat", 64);
    ASSERT_TRUE(loader->InitRequests(32));
    // Home (kit 0) has shorts numbers of style 2; the away kit (2) none.
    RM_vars.kit[0].shortsNumberColorID = 4;
    RM_vars.kit[0].shortsNumberHotSpot = 2;
  }
  // The order matters: the loader goes while the creator still exists, and the working directory
  // is restored before its folder is deleted. Taking the exit handler off keeps the file system
  // from being shut down again at exit.
  void TearDown() override {
    AsynchLoader::DestroyInstance();
    ASSERT_EQ(chdir(oldcwd_), 0);
    fs::remove_all(folder_);
    FILESYS_shutdown();
    removeexithandler(FILESYS_shutdown);
    JerseyNumbers::TearDown();
  }
  // The name carries the style that a kit's shortsNumberHotSpot selects. The stream is a
  // temporary, so the file is closed and complete when the call returns.
  static void WriteStyle(int style, const NumberRect rects[3]) {
    const std::vector<uint8_t> bytes = HotSpots(rects, 3);
    std::ofstream("hotspotshortnumber" + std::to_string(style) + ".fsh", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Serves the queued requests before returning; until then a requested layout stays in kLoading.
  static void Flush() { AsynchLoader::Instance()->Flush(nullptr, true); }

  fs::path folder_;
  char oldcwd_[4096] = {};
};

TEST_F(ShortsNumbers, TheShortsNumberComesWhenItsFileArrives) {
  const NumberRect rects[3] = {{0, 4, 16, 24}, {16, 4, 16, 24}, {8, 4, 16, 24}};
  WriteStyle(2, rects);
  NumberTexture texture;
  creator->CreateAllNumbers();
  NumberLayout& shorts = creator->Layout(1, 0);
  EXPECT_EQ(shorts.state, NumberLayout::kLoading);
  // Every home row waits, and the away rows (no hot-spot style) join them.
  EXPECT_EQ(shorts.waitingCount, RM_PLAYER_RECORDS);
  // The shorts digits are ready from here on, so the missing number below can only be due to the
  // layout.
  creator->LoadDigitsFromImage(texture.shape, texture.rects, 0, 1);
  NuvelShape::Shape* target = SHAPE_create(32, 32, 8888, 0, 0, 0, 0, 0);
  RM_vars.player[0].nJerseyNumber = 23;
  SHAPE_settarget(target);
  SHAPE_filltarget(0x12345678u);
  SHAPE_resettarget();
  creator->DrawNumber(target, 1, 0);
  EXPECT_EQ(SHAPE_getpixel(target, 4, 16, 0), 0x12345678u);  // still loading: no number
  Flush();
  ASSERT_EQ(shorts.state, NumberLayout::kReady);
  EXPECT_EQ(shorts.rects[1].x, 16);
  EXPECT_EQ(shorts.rects[2].height, 24);
  creator->DrawNumber(target, 1, 0);
  // 23 puts the 2 in columns 0 to 15 and the 3 in 16 to 31; x = 4 and x = 20 sample one each. The
  // rectangles cover rows 4 to 27, so row 16 is inside and row 1 above them.
  EXPECT_EQ(SHAPE_getpixel(target, 4, 16, 0), DigitColour(2));
  EXPECT_EQ(SHAPE_getpixel(target, 20, 16, 0), DigitColour(3));
  EXPECT_EQ(SHAPE_getpixel(target, 4, 1, 0), 0u);  // above the rectangles: the fill
  SHAPE_free(target);
}

TEST_F(ShortsNumbers, AMissingOrDamagedFileLeavesTheLayoutNotSetAndALaterRequestRetries) {
  creator->CreateNumbers(0);
  NumberLayout& shorts = creator->Layout(1, 0);
  EXPECT_EQ(shorts.state, NumberLayout::kLoading);
  Flush();
  EXPECT_EQ(shorts.state, NumberLayout::kNotSet);
  // A file whose rectangles leave the number texture is refused alike.
  const NumberRect wide[3] = {{0, 0, 40, 24}, {16, 4, 16, 24}, {8, 4, 16, 24}};
  WriteStyle(2, wide);
  // A failed load goes back to kNotSet, not to a lasting error, which is why the next row's call
  // starts a new request.
  creator->CreateNumbers(1);
  EXPECT_EQ(shorts.state, NumberLayout::kLoading);
  Flush();
  EXPECT_EQ(shorts.state, NumberLayout::kNotSet);
  const NumberRect rects[3] = {{0, 4, 16, 24}, {16, 4, 16, 24}, {8, 4, 16, 24}};
  WriteStyle(2, rects);
  creator->CreateNumbers(2);
  Flush();
  EXPECT_EQ(shorts.state, NumberLayout::kReady);
  // Rows 0, 1 and 2 are all listed: the two failed loads did not drop the rows that were already
  // waiting.
  EXPECT_EQ(shorts.waitingCount, 3);
}

TEST_F(ShortsNumbers, WithoutAnyShortsStyleRowZerosKitAsksForStyleOneForEveryone) {
  // Kit 2 has style 0 from SetUp's clearing, so now neither side names a style.
  RM_vars.kit[0].shortsNumberHotSpot = 0;
  creator->CreateAllNumbers();
  const NumberLayout& shorts = creator->Layout(1, 0);
  EXPECT_EQ(shorts.state, NumberLayout::kLoading);
  ASSERT_EQ(shorts.waitingCount, RM_PLAYER_RECORDS);
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) EXPECT_EQ(shorts.waiting[i], i);
  Flush();  // no style-1 file here
  EXPECT_EQ(shorts.state, NumberLayout::kNotSet);
}

TEST_F(ShortsNumbers, TheFrontEndKeepsOnlyTheRowItShows) {
  FE_setRunning(true);
  creator->CreateNumbers(0);
  // In a match this would append row 3 after row 0; with the front end running it replaces row 0,
  // leaving a count of 1.
  creator->CreateNumbers(3);
  EXPECT_EQ(creator->Layout(1, 0).waitingCount, 1);
  EXPECT_EQ(creator->Layout(1, 0).waiting[0], 3);
  // The flag is global and outlives the fixture, so it is put back for tests that don't use this
  // SetUp.
  FE_setRunning(false);
}

}  // namespace
