// The scene image's check and its file name formats: a well-formed image of
// every record kind passes, each kind of damage is refused with its line,
// and file names are formatted within bounds from integer conversions only.
#include "render/sgr/sceneimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "render/sgr/tests/scene_fixture.h"

namespace {

using namespace SGSMImage;
using scenefixture::Built;

// The full scene is checked once with its names packed and once with three bytes of padding
// between them, so the check may not count on each name starting right behind the one before. The
// message is streamed into the failure, which names the rule that refused the image.
TEST(SceneImageCheck, AcceptsWellFormedImages) {
  for (int padding : {0, 3}) {
    scenefixture::Scene scene = scenefixture::FullScene();
    scene.namePadding = padding;
    const Built b = scenefixture::Write(scene);
    char error[200] = "";
    EXPECT_TRUE(SGSM_checkSceneImage(b.bytes.data(), b.bytes.size(), error, sizeof error)) << error;
  }
  // The empty scene: a header of zeros.
  const std::vector<uint8_t> empty(Header::kSize, 0);
  // Every count and offset is zero here, so the check has to pass without records, names or
  // strings. The null buffer of size 0 shows that a caller may do without the message.
  EXPECT_TRUE(SGSM_checkSceneImage(empty.data(), empty.size(), nullptr, 0));
}

// One row of the refusal table. The change is made in place on a copy of the good image and may
// resize it as well as overwrite words; the expected text is searched for as a substring, so a row
// pins only the part that tells its refusal from others.
struct Damage {
  const char* what;
  std::function<void(Built&)> apply;
  const char* line;  // a part of the refusal
};

// Each row breaks one rule of an otherwise good image, so a refusal can be put down to that rule.
// The offsets of the records come from the writer's own bookkeeping in the copy, so the rows hold
// when the layout of the full scene moves.
TEST(SceneImageCheck, RefusesEachKindOfDamage) {
  // Positive as a signed 32-bit number, yet far past the end of these small images, so the refusal
  // has to come from a bounds test and not from a test of the sign. Being a constant, it can be
  // used in the lambdas without a capture.
  const uint32_t big = 0x7FFFFFF0;
  const Damage cases[] = {
      {"too short for the header", [](Built& b) { b.bytes.resize(Header::kSize - 1); }, "hold no header"},
      {"too many names", [](Built& b) { b.Put(Header::kNameCount, SGSM_MAXNAMES + 1); }, "more than 2596"},
      {"more names than the table holds",
       [](Built& b) { b.Put(Header::kNameCount, static_cast<uint32_t>(b.names.size()) + 1); },
       "runs past the end"},
      {"last name unterminated", [](Built& b) { b.bytes.pop_back(); }, "runs past the end"},
      {"name table past the end", [](Built& b) { b.Put(Header::kNameTable, big); }, "name table"},
      {"name table on a record", [](Built& b) { b.Put(Header::kNameTable, b.objectAt[1]); },
       "lies on a record"},
      {"object count past the end", [](Built& b) { b.Put(Header::kObjectCount, big); }, "run past the end"},
      {"negative object count", [](Built& b) { b.Put(Header::kObjectCount, 0xFFFFFFFF); },
       "run past the end"},
      {"objects over the header", [](Built& b) { b.Put(Header::kObjects, 40); }, "overlap"},
      {"render group count", [](Built& b) { b.Put(Header::kRenderGroupCount, 0xFFFFFFFF); },
       "render group count"},
      {"a model's group past the count",
       [](Built& b) { b.Put(b.modelAt[1][0] + Model::kRenderGroup, b.Word(Header::kRenderGroupCount)); },
       "render group"},
      {"a negative model group", [](Built& b) { b.Put(b.modelAt[0][0] + Model::kRenderGroup, 0xFFFFFFFF); },
       "render group -1 outside"},
      {"a sphere that is no number",
       [](Built& b) {
         // The flag is set along with the damage so that the sphere counts as present. The words
         // are numbered from the centre: 0 to 2 are its coordinates and 3 is the radius.
         b.Put(b.objectAt[1] + Object::kHasSphere, 1);
         b.Put(b.objectAt[1] + Object::kSphereRadius, 0x7FC00000u);  // NaN
       },
       "object 1: bounding sphere word 3 is not a finite number"},
      {"an infinite sphere centre",
       [](Built& b) {
         b.Put(b.objectAt[0] + Object::kHasSphere, 1);
         // Four bytes into the centre is its second float, hence word 1 in the message.
         b.Put(b.objectAt[0] + Object::kSphereCentre + 4, 0x7F800000u);  // +inf
       },
       "object 0: bounding sphere word 1 is not a finite number"},
      {"name index past the table",
       [](Built& b) { b.Put(b.objectAt[1] + Object::kMatrix, static_cast<uint32_t>(b.names.size())); },
       "outside the"},
      {"negative name index other than -1",
       [](Built& b) { b.Put(b.modelAt[1][0] + Model::kFarVariable, 0xFFFFFFFE); }, "outside the"},
      {"model argument name", [](Built& b) { b.Put(b.argumentAt.back() + Argument::kVariable, 5000); },
       "arguments names"},
      {"switch value name",
       [](Built& b) {
         // The switch records have no entry in the writer's bookkeeping, so their place is read
         // from the set's own offset field in the image.
         const uint32_t sw = b.Word(b.setAt[1][0] + TextureSet::kSwitches);
         b.Put(sw + TextureSwitch::kValueVariable, 4000);
       },
       "switches names"},
      {"extra record name", [](Built& b) { b.Put(b.extrasAt + Extra::kName, 3000); }, "extra record"},
      {"extra record offset", [](Built& b) { b.Put(b.extrasAt + Extra::kOffset8, big); }, "extra record 0"},
      {"load list object index", [](Built& b) { b.Put(b.loadListAt + LoadEntry::kTarget, 2); },
       "object 2 outside"},
      {"load list function name",
       [](Built& b) { b.Put(b.loadListAt + 2 * LoadEntry::kSize + LoadEntry::kTarget, 9999); }, "load-list"},
      {"load list past the end", [](Built& b) { b.Put(Header::kLoadCount, 1u << 30); }, "load list"},
      {"file argument count 6", [](Built& b) { b.Put(b.fileAt[1] + FileEntry::kArgumentCount, 6); },
       "argument count 6 outside 0..5"},
      {"model argument count -1",
       [](Built& b) { b.Put(b.modelAt[1][0] + Model::kArgumentCount, 0xFFFFFFFF); }, "argument count -1"},
      {"texture sets past the end", [](Built& b) { b.Put(b.objectAt[1] + Object::kTextureSetCount, big); },
       "texture sets"},
      {"models share records", [](Built& b) { b.Put(b.objectAt[0] + Object::kModels, b.modelAt[1][0]); },
       "overlap"},
      {"arguments shared by two files",
       [](Built& b) {
         // Both offsets are good on their own, since the file's arguments are real records inside
         // the image. Only a check that compares the ranges of different owners can refuse this.
         b.Put(b.modelAt[1][0] + Model::kArguments, b.Word(b.fileAt[1] + FileEntry::kArguments));
       },
       "overlap"},
      {"part switches past the end",
       [](Built& b) {
         // The offset itself still lies inside the image, but only four bytes remain there, too
         // few for a record that holds a name offset and a variable. Testing the start alone would
         // let it pass.
         b.Put(b.modelAt[1][0] + Model::kPartSwitches, static_cast<uint32_t>(b.bytes.size()) - 4);
       },
       "part switches"},
      {"exports past the end", [](Built& b) { b.Put(b.modelAt[1][0] + Model::kExportCount, 1u << 29); },
       "exports"},
      {"memory name past the end", [](Built& b) { b.Put(b.objectAt[0] + Object::kMemoryName, big); },
       "does not end inside"},
      {"short name on a record",
       [](Built& b) { b.Put(b.objectAt[0] + Object::kShortName, b.objectAt[1] + Object::kEnableValue); },
       "lies on a record"},
      {"string running into the end",
       [](Built& b) {
         // The offset is taken before the insert, so it points at the first added byte. The string
         // then starts inside the grown image and reaches its end without a zero.
         b.Put(b.objectAt[0] + Object::kShortName, static_cast<uint32_t>(b.bytes.size()));
         b.bytes.insert(b.bytes.end(), {'S', 'T', 'A'});  // no terminator
       },
       "does not end inside"},
      {"missing model file name", [](Built& b) { b.Put(b.modelAt[0][0] + Model::kFileFormat, 0); },
       "missing"},
      {"missing texture file name", [](Built& b) { b.Put(b.fileAt[0] + FileEntry::kFormat, 0); }, "missing"},
      {"missing part name",
       [](Built& b) { b.Put(b.Word(b.modelAt[1][0] + Model::kPartSwitches) + PartSwitch::kPartName, 0); },
       "missing"},
      {"string conversion in a format",
       [](Built& b) {
         // In the format face_%d_%02x.tar the percent sign is character 5 and its d is character
         // 6, so this one byte turns the first conversion into %s.
         const uint32_t f = b.Word(b.fileAt[1] + FileEntry::kFormat);
         b.bytes[f + 6] = 's';  // face_%s_%02x.tar
       },
       "more than integer conversions"},
      {"more conversions than arguments", [](Built& b) { b.Put(b.fileAt[1] + FileEntry::kArgumentCount, 1); },
       "2 conversions for 1 arguments"},
      {"conversion in a fixed name",
       [](Built& b) {
         // The first object's model takes no arguments, and now borrows the name of a model whose
         // format has one conversion.
         b.Put(b.modelAt[0][0] + Model::kFileFormat, b.Word(b.modelAt[1][0] + Model::kFileFormat));
       },
       "1 conversions for 0 arguments"},
  };
  // The good image is written once and copied for each row, so damage never adds up from row to
  // row.
  const Built good = scenefixture::Write(scenefixture::FullScene());
  for (const Damage& d : cases) {
    Built b = good;
    d.apply(b);
    // Emptied for each row, so a refusal that writes no message cannot pass on the text of the row
    // before.
    char error[200] = "";
    EXPECT_FALSE(SGSM_checkSceneImage(b.bytes.data(), b.bytes.size(), error, sizeof error)) << d.what;
    EXPECT_NE(std::string(error).find(d.line), std::string::npos) << d.what << ": " << error;
    // The message has to be a single line, whichever rule refused the image.
    EXPECT_EQ(std::string(error).find('\n'), std::string::npos) << d.what;
  }
}

// The result is the number of values a format takes, or -1 when it has anything but plain int
// conversions. A doubled percent takes none. Five flags with a one-digit width and precision pass
// as one conversion, while six flags or three digits are refused, as are a star, which would take
// a value of its own, and a length modifier, which would read another size than int.
TEST(SceneImageFormat, CountsIntegerConversionsOnly) {
  const struct {
    const char* format;
    int conversions;
  } cases[] = {
      {"stadium.ord", 0}, {"head_%d.ord", 1}, {"%d%i%u%x%X%o", 6}, {"100%%_%-+ #05.3d", 1},
      {"%s.ord", -1},     {"%n", -1},         {"%f", -1},          {"%*d", -1},
      {"%ld", -1},        {"%123d", -1},      {"%.123d", -1},      {"end%", -1},
      {"%c", -1},         {"%p", -1},         {"%------d", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(SGSM_formatConversions(c.format), c.conversions) << c.format;
}

// The values are used in order, one for each conversion. In the first name -2 prints as fffffffe,
// because the 02 is a least width and cuts nothing, and the doubled percent leaves one sign
// without using a value.
TEST(SceneImageFormat, FormatsWithinBounds) {
  const int values[] = {7, -2, 255, 0, 3};
  char out[SGSM_FILENAMESIZE];
  EXPECT_TRUE(SGSM_formatFileName(out, sizeof out, "face_%d_%02x_%+d_%03i%%.tar", values, 5));
  EXPECT_STREQ(out, "face_7_fffffffe_+255_000%.tar");
  // Starting at the third value leaves 255, 0 and 3, so the count of 3 ends exactly at the end of
  // the array.
  EXPECT_TRUE(SGSM_formatFileName(out, sizeof out, "%-4d|%4X|%o", values + 2, 3));
  EXPECT_STREQ(out, "255 |   0|3");
  // Exactly fitting, one byte short, too few values, a refused format:
  // refusals leave an empty name.
  EXPECT_TRUE(SGSM_formatFileName(out, 12, "stadium.ord", values, 0));
  // The name has 11 characters and needs a twelfth byte for its terminator; the first refused row
  // below offers only 11.
  EXPECT_STREQ(out, "stadium.ord");
  const struct {
    const char* format;
    size_t capacity;
    int count;
  } refused[] = {
      {"stadium.ord", 11, 0}, {"head_%d.ord", 7, 1}, {"%d_%d", 64, 1}, {"%s", 64, 5}, {"%d", 0, 1}};
  for (const auto& r : refused) {
    // Filled before each call, so the empty name must come from this refusal and not from the one
    // before.
    std::strcpy(out, "x");
    EXPECT_FALSE(SGSM_formatFileName(out, r.capacity, r.format, values, r.count)) << r.format;
    // With a capacity of 0 there is no byte to write even a terminator to, so the buffer is not
    // looked at.
    if (r.capacity > 0) {
      EXPECT_STREQ(out, "") << r.format;
    }
  }
}

}  // namespace
