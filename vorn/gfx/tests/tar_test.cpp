/*
 * Checks how shapes become TARs with textures, on a recording device whose calls can be counted.
 * Each fixture test opens a context with a 320x240 target, makes TARs directly, from setting text
 * or from a loaded object, and then compares their records, the device calls and the messages
 * gathered in g_messages. The two text and loader paths find shapes through gSymbolPool, where
 * they are registered with a "shape_" prefix. A record may lie inside the shape's own info block,
 * so the tests let go of their TARs before the shape's memory goes. The format tables are checked
 * last, without a device.
 */
#include "vorn/gfx/tar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "os/gpu/recording.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/symbols.h"
#include "vorn/gfx/tests/tar_shapes.h"

namespace {

std::vector<std::string> g_messages;
void Collect(int, const char* text) { g_messages.emplace_back(text); }

// A library context on the recording adapter with a screen target open.
class TarTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(gpu::DefaultFacts()); }
  // Kept apart from SetUp so that a test can call TearDown and open again with other facts. The
  // adapter receives a pointer to the member copy, so the caller's facts may be a local.
  void Open(const gpu::AdapterFacts& facts) {
    ASSERT_TRUE(os::InitVideo("dummy"));
    facts_ = facts;
    VORN::UseRecordingAdapter(&facts_);
    context_ = new VORN::Context;
    ASSERT_TRUE(context_->Init());
    target_ = context_->CreateRenderTarget();
    target_->SetSize(320, 240);
    target_->GetDevice().SetDisplayMode(1);
    ASSERT_EQ(target_->Open(), 1);
    rec_ = gpu::RecordingDevice::From(target_->GetGpuDevice());
    ASSERT_NE(rec_, nullptr);
    // The stage cache is not part of the context. Values left from an earlier test would make
    // Apply skip calls that the new device has not had.
    VORN::ResetTextureStageCache();
    // Cleared last, just before the hook goes in, so that text printed while opening does not
    // count in a test's messages.
    g_messages.clear();
    VORN::SetPrintHook(Collect);
  }
  void TearDown() override {
    VORN::SetPrintHook(nullptr);
    // Nothing to undo when Open failed before it made a context. Setting the pointer to null below
    // keeps this true after a test has called TearDown itself.
    if (!context_) return;
    context_->UnregisterSymbols();
    delete context_;
    context_ = nullptr;
    VORN::UseRecordingAdapter(nullptr);
  }
  // Counts since the last ClearLog, or since the device was opened when the log was not cleared.
  uint32_t Calls(gpu::Call kind) const { return rec_->Count(kind); }
  // TARs hold their own address in 32 bits: they live on the game heap.
  VORN::TAR& Make(const NuvelShape::Shape* shape) {
    // Each TAR has its own allocation, so growing the vector moves only the pointers. The
    // references handed out stay valid and a TAR never leaves the address it holds of itself.
    tars_.push_back(std::make_unique<VORN::TAR>(shape));
    return *tars_.back();
  }
  // Destroyed with the fixture, after TearDown has deleted the context and after the shapes local
  // to the test are gone. That is why the test bodies release their TARs themselves.
  std::vector<std::unique_ptr<VORN::TAR>> tars_;

  gpu::AdapterFacts facts_;
  VORN::Context* context_ = nullptr;
  VORN::RenderTarget* target_ = nullptr;
  gpu::RecordingDevice* rec_ = nullptr;
};

TEST_F(TarTest, TarsFromOneShapeShareItsEmbeddedRecordAndTexture) {
  HeapShape shape(ShapeLayout{SHAPE_565, 16, 16, 1, 0, VORN::kTarInfoRoom});
  VORN::TAR& a = Make(shape.get());
  VORN::TAR& b = Make(shape.get());
  EXPECT_EQ(Calls(gpu::Call::kCreateTexture), 1u);
  ASSERT_NE(a.Private(), nullptr);
  EXPECT_EQ(a.Private(), b.Private());
  // The offset is 16 bytes of image header, 16 x 16 x 2 = 512 bytes of pixels and 16 bytes of info
  // header: 544.
  EXPECT_EQ(std::memcmp(shape.bytes() + 16 + 512 + 16, "USED", 4), 0);  // the info block's data
  EXPECT_EQ(a.Private()->refs, 2u);
  EXPECT_EQ(a.GetShape(), shape.get());
  EXPECT_EQ(a.settings.get(), &a);

  // Takes the count from 2 to 1, so the texture has to stay.
  a.Release();
  EXPECT_NE(b.Private()->texture, nullptr);  // still held by b
  // Fetched before the last release. The record lies in the shape's memory, so it can still be
  // read afterwards.
  VORN::TARPrivate* record = b.Private();
  b.Release();
  EXPECT_EQ(record->texture, nullptr);
  EXPECT_EQ(std::memcmp(shape.bytes() + 16 + 512 + 16, "USED", 4), 0);  // stays marked

  // The block is still marked but nobody holds the record. The third TAR takes the same record and
  // has to create a texture again, which brings the count to 2.
  VORN::TAR& c = Make(shape.get());
  EXPECT_EQ(Calls(gpu::Call::kCreateTexture), 2u);
  EXPECT_EQ(c.Private(), record);
  EXPECT_NE(c.Private()->texture, nullptr);
  c.Release();
}

// Two TARs can share a texture only through a record kept in the shape. With no room there, each
// gets a heap record and a texture of its own.
TEST_F(TarTest, WithoutRoomForTheRecordEverySetUpHasItsOwn) {
  for (int room : {0, 64}) {  // no info block; one too small for the native record
    HeapShape shape(ShapeLayout{SHAPE_565, 8, 8, 1, 0, room});
    // The log is not cleared between the rounds, so the creations are counted from here.
    const uint32_t before = Calls(gpu::Call::kCreateTexture);
    VORN::TAR& a = Make(shape.get());
    VORN::TAR& b = Make(shape.get());
    EXPECT_NE(a.Private(), b.Private()) << room;
    EXPECT_EQ(Calls(gpu::Call::kCreateTexture), before + 2) << room;
    EXPECT_TRUE(a.Private()->flags & VORN::TARPRIVATE_HEAP);
    a.Release();
    b.Release();
  }
}

TEST_F(TarTest, SetUpReadsTheShapesLevelsPaletteAndFormat) {
  // Three levels of 16x8, 8x4 and 4x2 at one byte a pixel: the pitch falls from 16 to 4 at level
  // 2, and each level is one upload.
  HeapShape shape(ShapeLayout{SHAPE_P8, 16, 8, 3, 256, VORN::kTarInfoRoom});
  VORN::TAR& tar = Make(shape.get());
  const VORN::TARPrivate* r = tar.Private();
  EXPECT_EQ(r->width, 16u);
  EXPECT_EQ(r->height, 8u);
  EXPECT_EQ(r->levels, 3u);
  EXPECT_EQ(r->bpp, 8u);
  EXPECT_EQ(r->format, gpu::FMT_P8);
  EXPECT_EQ(r->pitch[0], 16u);
  EXPECT_EQ(r->pitch[2], 4u);
  ASSERT_GE(r->palette, 0);
  gpu::PaletteEntry entries[256];
  ASSERT_EQ(target_->GetGpuDevice()->GetPaletteEntries(static_cast<uint32_t>(r->palette), entries), gpu::OK);
  // Word i is 0xFF00ii00 | (255 - i): red i, blue 255 - i.
  EXPECT_EQ(entries[7].red, 7);
  // Entry 7 is built as the word 0xFF0700F8: 0xF8 is 248, and the top byte 0xFF arrives in the
  // flags.
  EXPECT_EQ(entries[7].blue, 248);
  EXPECT_EQ(entries[7].flags, 255);
  EXPECT_EQ(Calls(gpu::Call::kTextureUpload), 3u);

  // Another paletted shape takes another number; a refresh a third.
  HeapShape other(ShapeLayout{SHAPE_P8, 4, 4, 1, 256, 0});
  VORN::TAR& second = Make(other.get());
  EXPECT_NE(second.Private()->palette, r->palette);
  // Refresh changes the number in the same record, so the old one must be saved first.
  const int32_t before = second.Private()->palette;
  second.Refresh();
  EXPECT_NE(second.Private()->palette, before);
  EXPECT_NE(second.Private()->palette, r->palette);
  tar.Release();
  second.Release();
}

// A format that the device lacks and a null shape both end in the default shape without a message,
// unlike the malformed shapes of the next test, which print one each.
TEST_F(TarTest, ShapesTheDeviceDoesNotTakeAreDrawnWithTheDefaultShape) {
  // Closes what SetUp opened, since the list of formats must be changed before the context is
  // made.
  TearDown();
  gpu::AdapterFacts facts = gpu::DefaultFacts();
  facts.textureFormats.erase(std::remove(facts.textureFormats.begin(), facts.textureFormats.end(), gpu::FMT_DXT3),
                             facts.textureFormats.end());
  Open(facts);
  HeapShape dxt3(ShapeLayout{SHAPE_DXT3, 16, 16});
  HeapShape dxt5(ShapeLayout{SHAPE_DXT5, 16, 16});
  VORN::TAR& a = Make(dxt3.get());
  VORN::TAR& b = Make(dxt5.get());
  VORN::TAR& none = Make(static_cast<const NuvelShape::Shape*>(nullptr));
  EXPECT_EQ(a.GetShape(), VORN::DefaultShape());
  // DXT5 is still in the list, so this shape is kept: only the missing format is replaced.
  EXPECT_EQ(b.GetShape(), dxt5.get());
  EXPECT_EQ(none.GetShape(), VORN::DefaultShape());
  // The record describes the substitute, not the DXT3 shape that was passed in.
  EXPECT_EQ(a.Private()->format, gpu::FMT_R5G6B5);
  EXPECT_TRUE(g_messages.empty());  // silently
  a.Release();
  b.Release();
  none.Release();
}

TEST_F(TarTest, ShapesWhoseBlocksDoNotFitAreRefusedWithOneMessage) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    Bytes (*make)();
  };
  const Case cases[] = {
      {"more levels than pixel data",
       [] {
         Bytes b = BuildShapeBytes(ShapeLayout{SHAPE_565, 8, 8, 1, 256, 0});
         // Levels of 8x8, 4x4, 2x2 and 1x1 at two bytes a pixel need 128 + 32 + 8 + 2 = 170 bytes,
         // but the palette starts after 128.
         b[15] = 3 << 4;  // four levels claimed; the palette follows level 0
         return b;
       }},
      {"palette of 16 entries", [] { return BuildShapeBytes(ShapeLayout{SHAPE_P8, 8, 8, 1, 16, 0}); }},
      {"palette words past their block",
       [] {
         Bytes b = BuildShapeBytes(ShapeLayout{SHAPE_P8, 8, 8, 1, 256, 64});
         // 256 words take 1024 bytes. Starting 240 bytes in, they end at 1264, while the info
         // block begins 1040 bytes after the palette block.
         b[80 + 13] |= 0x10;  // self-relative: the words 240 bytes in
         b[80 + 16] = 0xF0;
         return b;
       }},
      {"info room past the next block",
       [] {
         Bytes b = BuildShapeBytes(ShapeLayout{SHAPE_565, 8, 8, 1, 0, 64});
         const size_t info = 16 + 128;
         // The info block claims 16 + 1024 bytes, though the link written below puts the next
         // block only 80 bytes on.
         b[info + 4] = 0x00, b[info + 5] = 0x04;  // room 1024
         b[info + 1] = 0x50;                      // and a palette 80 bytes on
         // Gives the palette block its full 16 + 256 x 4 bytes, so it does not run off the end of
         // the buffer.
         b.resize(info + 80 + 16 + 1024, 0);
         b[info + 80] = SHAPEPAL_8888;
         b[info + 80 + 5] = 1;  // 256 entries
         return b;
       }},
      {"negative width",
       [] {
         Bytes b = BuildShapeBytes(ShapeLayout{SHAPE_565, 8, 8});
         // Sets the sign bit of the 16-bit width: 0x8008 reads as -32760.
         b[5] = 0x80;
         return b;
       }},
  };
  for (const Case& c : cases) {
    HeapShape shape(c.make());
    // Cleared for each case, so the count below is this shape's alone.
    g_messages.clear();
    VORN::TAR& tar = Make(shape.get());
    EXPECT_EQ(tar.GetShape(), VORN::DefaultShape()) << c.what;
    EXPECT_EQ(g_messages.size(), 1u) << c.what;
    // The check can also be called directly with the byte count, and returns null only for a shape
    // it accepts.
    EXPECT_NE(VORN::TextureShapeFault(shape.get(), shape.size()), nullptr) << c.what;
    tar.Release();
  }
  HeapShape good(ShapeLayout{SHAPE_P8, 8, 8, 4, 256, VORN::kTarInfoRoom});
  EXPECT_EQ(VORN::TextureShapeFault(good.get(), good.size()), nullptr);
  EXPECT_NE(VORN::TextureShapeFault(good.get(), good.size() - 1), nullptr);  // the last block cut short
  // A size of 0 does not make the default shape fail, so 0 is not taken here as a buffer of no
  // bytes.
  EXPECT_EQ(VORN::TextureShapeFault(VORN::DefaultShape(), 0), nullptr);
  EXPECT_TRUE(SHAPEFILE_check(VORN::DefaultShapeFile(), VORN::DefaultShapeFileBytes()));
}

TEST_F(TarTest, AnEmbeddedRecordThatNoLiveTarMadeIsStartedAfresh) {
  HeapShape shape(ShapeLayout{SHAPE_565, 8, 8, 1, 0, VORN::kTarInfoRoom});
  // A shape read from outside that already says "USED", its record garbage.
  uint8_t* data = shape.bytes() + 16 + 128 + 16;
  std::memcpy(data, "USED", 4);
  // The record starts 8 bytes into the info data, behind the mark. Had the mark been enough, the
  // garbage count would have been raised instead of starting at 1.
  std::memset(data + 8, 0xAB, sizeof(VORN::TARPrivate));
  VORN::TAR& tar = Make(shape.get());
  EXPECT_EQ(tar.Private()->refs, 1u);
  EXPECT_NE(tar.Private()->texture, nullptr);
  EXPECT_EQ(tar.Private()->shape, shape.get());
  tar.Release();
}

TEST_F(TarTest, ApplySetsOnlyWhatTheStageCacheDoesNotHold) {
  HeapShape shape(ShapeLayout{SHAPE_P8, 8, 8, 1, 256, 0});
  VORN::TAR& tar = Make(shape.get());
  tar.SetStage(2);
  tar.filter = VORN::FM_POINT;
  tar.lodBias = -0.5f;
  // Drops the calls made while the TAR was set up, so that only those of Apply are counted.
  rec_->ClearLog();
  tar.Apply();
  EXPECT_EQ(Calls(gpu::Call::kSetTexture), 1u);
  EXPECT_EQ(Calls(gpu::Call::kSetCurrentTexturePalette), 1u);
  EXPECT_EQ(Calls(gpu::Call::kSetTextureStageState), 8u);  // U, V, W, anisotropy, mag, min, mip, bias
  uint32_t value = 0;
  target_->GetGpuDevice()->GetTextureStageState(2, gpu::TSS_MINFILTER, &value);
  EXPECT_EQ(value, 1u);
  target_->GetGpuDevice()->GetTextureStageState(2, gpu::TSS_MIPMAPLODBIAS, &value);
  // The bias travels as the bits of a float: -0.5f is 0xBF000000.
  EXPECT_EQ(value, 0xBF000000u);

  rec_->ClearLog();
  tar.Apply();
  EXPECT_EQ(Calls(gpu::Call::kSetTexture), 0u);
  EXPECT_EQ(Calls(gpu::Call::kSetTextureStageState), 0u);
  EXPECT_EQ(Calls(gpu::Call::kSetCurrentTexturePalette), 1u);  // the palette every time

  // The last release unbinds the stage it is bound on.
  rec_->ClearLog();
  gpu::Texture* bound = nullptr;
  tar.Release();
  ASSERT_EQ(Calls(gpu::Call::kSetTexture), 1u);
  target_->GetGpuDevice()->GetTexture(2, &bound);
  EXPECT_EQ(bound, nullptr);
  // The cache must be emptied along with the device. If it still held the old texture, a later
  // Apply could take the stage as already set.
  EXPECT_EQ(VORN::CachedStageTexture(2), nullptr);
}

TEST_F(TarTest, RuntimeConstructorBuildsCopiesWithTheFinalSettings) {
  HeapShape shape(ShapeLayout{SHAPE_565, 8, 8, 1, 0, VORN::kTarInfoRoom});
  // The text below says only "ball"; the constructor looks the shape up with the "shape_" prefix.
  VORN::gSymbolPool.AddSymbol("shape_ball", shape.get());
  uint32_t count = 0, keep = 0;
  auto* tars = static_cast<VORN::TAR*>(Constructors::RuntimeAllocTARConstructor(
      "UID;SHAPENAME=ball,3;SetFilterMode=VORN::FM_QUINCUNX;SetClampMode=VORN::CM_CLAMP;"
      "PCEXTOBJ_SetClampV=VORN::PCCM_BORDER;PCEXTOBJ_SetStage=VORN::STAGE_THREE;PCEXTOBJ_SetAnisotropy=4;"
      "SetMIPMAPLODBias=1.5;SetMIPMAPMode=VORN::MMM_NEAREST;SetFilterMode=x,y",
      nullptr, &count, &keep, "RUNTIME_ALLOC::x"));
  ASSERT_NE(tars, nullptr);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(keep, 1u);
  // Three TARs but one texture, because the shape has room for a shared record.
  EXPECT_EQ(Calls(gpu::Call::kCreateTexture), 1u);
  for (uint32_t i = 0; i < 3; ++i) {
    // The closing "SetFilterMode=x,y" is not handled as an unknown value: that would have stored 0
    // and printed a message.
    EXPECT_EQ(tars[i].filter, -1) << i;
    EXPECT_EQ(tars[i].clamp, 3);
    EXPECT_EQ(tars[i].addressU, 3);
    // SetClampMode sets both axes to 3, then the V setting changes this one alone to 4 and leaves
    // clamp and U as they were.
    EXPECT_EQ(tars[i].addressV, 4);
    // Stages count from 0, so STAGE_THREE is 2.
    EXPECT_EQ(tars[i].stage, 2);
    EXPECT_EQ(tars[i].maxAnisotropy, 4);
    EXPECT_EQ(tars[i].lodBias, 1.5f);
    EXPECT_EQ(tars[i].mipMode, 1);
    // Each copy must point to its own settings and not to those of the TAR it was copied from.
    EXPECT_EQ(tars[i].settings.get(), &tars[i]);
    EXPECT_EQ(tars[i].Private(), tars[0].Private());
  }
  EXPECT_EQ(tars[0].Private()->refs, 3u);
  EXPECT_TRUE(g_messages.empty());
  // Needs the count the constructor returned, and runs while the shape that holds the shared
  // record still exists.
  Constructors::RuntimeAllocTARDestructor(tars, count);
  VORN::gSymbolPool.RemoveSymbol("shape_ball");
}

TEST_F(TarTest, RuntimeConstructorTextFaults) {
  uint32_t count = 0, keep = 0;
  // Without "SHAPENAME" nothing is made; settings before it are ignored.
  EXPECT_EQ(Constructors::RuntimeAllocTARConstructor("CLUTNAME=pal0;SetFilterMode=VORN::FM_POINT", nullptr,
                                                     &count, &keep, ""),
            nullptr);
  // The count is 1 although nothing was made, so a caller must test the returned pointer and not
  // the count.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(keep, 0u);
  EXPECT_EQ(Calls(gpu::Call::kSetPaletteEntries), 0u);
  EXPECT_TRUE(g_messages.empty());

  // A count that is no count makes nothing.
  EXPECT_EQ(Constructors::RuntimeAllocTARConstructor("SHAPENAME=ball,0", nullptr, &count, &keep, ""), nullptr);
  EXPECT_EQ(g_messages.size(), 1u);

  // Unknown values: the two messages, and 0 stored.
  g_messages.clear();
  auto* tar = static_cast<VORN::TAR*>(Constructors::RuntimeAllocTARConstructor(
      "SHAPENAME=none,1;SetFilterMode=VORN::FM_BEST;PCEXTOBJ_SetClampU=VORN::CM_CLAMP", nullptr, &count, &keep, ""));
  ASSERT_NE(tar, nullptr);
  EXPECT_EQ(tar->GetShape(), VORN::DefaultShape());  // an unknown shape name
  EXPECT_EQ(tar->filter, 0);
  EXPECT_EQ(tar->addressU, 0);
  // Just the two bad settings are reported; the unknown shape name falls back to the default shape
  // without a message.
  ASSERT_EQ(g_messages.size(), 2u);
  EXPECT_EQ(g_messages[0], "INTERNAL ERROR: Invalid TAR api function parameter 'VORN::FM_BEST'\n");
  EXPECT_EQ(g_messages[1], "INTERNAL ERROR: Invalid TAR value VORN::CM_CLAMP\n");
  Constructors::RuntimeAllocTARDestructor(tar, count);
}

TEST_F(TarTest, ClutNameLoadsAnotherShapesPaletteIntoTheTars) {
  HeapShape image(ShapeLayout{SHAPE_P8, 8, 8, 1, 256, 0});
  std::vector<uint8_t> bytes = BuildShapeBytes(ShapeLayout{SHAPE_P8, 1, 1, 1, 256, 0});
  for (size_t i = 32; i < bytes.size(); i += 4) bytes[i + 2] = 0x44;  // every red 0x44
  HeapShape clut(bytes);
  VORN::gSymbolPool.AddSymbol("shape_img0", image.get());
  VORN::gSymbolPool.AddSymbol("shape_pal0", clut.get());
  uint32_t count = 0, keep = 0;
  auto* tar = static_cast<VORN::TAR*>(
      Constructors::RuntimeAllocTARConstructor("SHAPENAME=img0,1;CLUTNAME=pal0", nullptr, &count, &keep, ""));
  ASSERT_NE(tar, nullptr);
  gpu::PaletteEntry entries[256];
  target_->GetGpuDevice()->GetPaletteEntries(static_cast<uint32_t>(tar->Private()->palette), entries);
  // In the image's own palette entry 3 has red 3, so 0x44 can only come from the other shape.
  EXPECT_EQ(entries[3].red, 0x44);
  Constructors::RuntimeAllocTARDestructor(tar, count);
  VORN::gSymbolPool.RemoveSymbol("shape_img0");
  VORN::gSymbolPool.RemoveSymbol("shape_pal0");
}

TEST_F(TarTest, LoaderConstructorReadsTheNameAndWrapFlags) {
  HeapShape shape(ShapeLayout{SHAPE_565, 8, 8, 1, 0, 0});
  VORN::gSymbolPool.AddSymbol("shape_grss", shape.get());
  struct Case {
    int32_t u, v;
    int32_t clamp, addressU, addressV;
    size_t messages;
  };
  // The clamp field takes the same value as U in each row. A flag of 0 gives 3 and a flag of 1
  // gives 1. A flag of 2 prints one message: as U it ends up as 1, and as V beside a U of 0 it
  // ends up as 3.
  const Case cases[] = {
      {0, 0, 3, 3, 3, 0}, {1, 1, 1, 1, 1, 0}, {1, 0, 1, 1, 3, 0}, {2, 1, 1, 1, 1, 1}, {0, 2, 3, 3, 3, 1},
  };
  for (const Case& c : cases) {
    auto holder = std::make_unique<std::array<uint8_t, 48>>();
    uint8_t* object = holder->data();
    std::fill(holder->begin(), holder->end(), 0);
    // The loader's input is the object's own raw bytes: the name at 4, the U flag at 28 and the V
    // flag at 32. The constructor builds the TAR over them, so they are filled in afresh for each
    // case.
    std::memcpy(object + 4, "grss", 4);
    std::memcpy(object + 28, &c.u, 4);
    std::memcpy(object + 32, &c.v, 4);
    g_messages.clear();
    Constructors::TARConstructor(object, nullptr, "grass");
    auto* tar = reinterpret_cast<VORN::TAR*>(object);
    EXPECT_EQ(tar->GetShape(), shape.get());
    EXPECT_EQ(tar->clamp, c.clamp) << c.u << c.v;
    EXPECT_EQ(tar->addressU, c.addressU) << c.u << c.v;
    EXPECT_EQ(tar->addressV, c.addressV) << c.u << c.v;
    EXPECT_EQ(tar->mipMode, VORN::MMM_LINEAR);
    EXPECT_EQ(tar->lodBias, 0.0f);
    EXPECT_EQ(g_messages.size(), c.messages) << c.u << c.v;
    // Ends the TAR in place; its 48 bytes belong to the holder.
    Constructors::TARDestructor(object);
  }
  // The messages are cleared for each case, so the last one comes from the final row, whose V is
  // 2.
  EXPECT_EQ(g_messages.back(),
            "Constructors::TARConstructor() -- ERROR: Invalid V wrap/clamp setting '2'. See VORN::FilterMode.\n");
  VORN::gSymbolPool.RemoveSymbol("shape_grss");
}

TEST_F(TarTest, CreateFromShapeUsesItsOwnHeapRecord) {
  HeapShape shape(ShapeLayout{SHAPE_8888, 4, 4, 1, 0, VORN::kTarInfoRoom});
  VORN::TAR* tar = VORN::TAR::CreateFromShape(shape.get());
  ASSERT_NE(tar, nullptr);
  // The shape has room for an embedded record, yet this way of creating a TAR does not use it.
  EXPECT_TRUE(tar->Private()->flags & VORN::TARPRIVATE_HEAP);
  EXPECT_EQ(tar->Private()->refs, 1u);
  EXPECT_EQ(tar->GetShape(), shape.get());
  EXPECT_TRUE(tar->SetShape(nullptr));  // to the default shape
  EXPECT_EQ(tar->GetShape(), VORN::DefaultShape());
  tar->Release();
  // Release lets go of the texture record only. The TAR itself goes back to the library
  // separately, with its size.
  VORN::Free(tar, sizeof(VORN::TAR));
}

// Needs no fixture, as both lookups work on plain values and shape bytes without a device.
TEST(TarTables, FormatsBothWays) {
  struct Row {
    int type;
    uint32_t format;
  };
  const Row rows[] = {{SHAPE_DXT1, gpu::FMT_DXT1}, {SHAPE_DXT3, gpu::FMT_DXT3},   {SHAPE_DXT5, gpu::FMT_DXT5},
                      {SHAPE_A8, 28},              {SHAPE_AL88, 60},              {SHAPE_4444, 26},
                      {SHAPE_565, 23},             {SHAPE_P8, 41},                {SHAPE_8888, 21},
                      {SHAPE_1555, 25},            {SHAPE_888, 20}};
  for (const Row& r : rows) {
    std::vector<uint8_t> b = BuildShapeBytes(ShapeLayout{r.type, 4, 4});
    auto* s = reinterpret_cast<NuvelShape::Shape*>(b.data());
    EXPECT_EQ(VORN::TextureFormatOfShape(s), r.format) << r.type;
    EXPECT_EQ(VORN::ShapeTypeOfFormat(r.format), r.type) << r.type;
    b[13] |= 0x20;  // swizzled: never a supported format
    // The top bit marks the format as unsupported while the low bits still name the base format.
    EXPECT_EQ(VORN::TextureFormatOfShape(s), r.format | 0x80000000u) << r.type;
    b[0] |= 0x80;  // the packed bit is not part of the type
    EXPECT_EQ(VORN::TextureFormatOfShape(s), r.format | 0x80000000u) << r.type;
  }
  // These formats have no row above but still map to some shape type, whereas L8 maps to 0,
  // meaning none.
  for (uint32_t format : {22u, 24u, 30u}) EXPECT_NE(VORN::ShapeTypeOfFormat(format), 0) << format;
  EXPECT_EQ(VORN::ShapeTypeOfFormat(gpu::FMT_L8), 0);
  std::vector<uint8_t> yuv = BuildShapeBytes(ShapeLayout{SHAPE_YUV422, 4, 4});
  EXPECT_EQ(VORN::TextureFormatOfShape(reinterpret_cast<NuvelShape::Shape*>(yuv.data())), 0u);
}

}  // namespace
