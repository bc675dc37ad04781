// scenebuild: texts to images at the layout's offsets, images back to the
// same texts and bytes, and every refusal of a bad text or image with its
// line; the data set's scenes name only files the data set holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "render/sgr/sceneimage.h"
#include "tools/scenebuild/scene.h"

namespace {

namespace fs = std::filesystem;
namespace L = SGSMImage;

// Every statement of the text at least once.
const char kFull[] = R"(# a scene with every statement
render-groups 4
object stadium
  memory _stadium
  enable stadium.nWhichStadium 2
  visibility stadium.nSkyEnable
  bones player[3].pose
  matrix stadium.skytransform
  sphere 1.5 -2 3.25 -1
  int general.nProductID
  textures crw
    file data\crowd%02d_%x.fsh stadium.nWhichStadium kit[WV_KIT_HOME].kitID
    file data\fixed.fsh
    switch crwd crowd.group[WV_CROWD_FULL].nAnimationFrame[0]
  end
  model data\stand%d.ord stadium.nWhichBigFile
    group 3
    lod 2 allplayers.high.fNear -1
    float 0
    morph player[0].headMorphInfo.aHeadMorphWeights
    part roof stadium.nCrowdEnable
    part nets stadium.nCrowdNetsEnable
    export gLight lighting.lightTuneSphere.bActive
    matrix pitch.detailtransform
    enable one
    no-depth-write lighting.shadowColour[0]
  end
  model data\plain.ord
  end
  post-load RMSTADIUM_init
  render RMSTADIUM_render 1
  purge RMSTADIUM_purge
  user-data zero
end
object ball
  matrix ball.transform
  model data\ball.ord
  end
end
extra one
extra -
call LOADCB_initscene
load ball
load stadium
)";

// Copies the four bytes with memcpy, so the offset need not be aligned, and takes them in the
// host's byte order. The caller must pass an offset with four bytes of the image behind it.
uint32_t Word(const std::vector<uint8_t>& b, uint32_t at) {
  uint32_t w = 0;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}
// Copies up to the first zero byte, so the offset must point at a terminated string inside the
// image.
std::string StringAt(const std::vector<uint8_t>& b, uint32_t at) { return reinterpret_cast<const char*>(b.data() + at); }

// Parses and writes in one step, with && so that nothing is written from a text that failed to
// parse. The fixed name t.txt is what the expected messages of the refusal cases begin with.
bool Build(const std::string& text, std::vector<uint8_t>* image, std::string* error) {
  scenebuild::Scene scene;
  return scenebuild::ParseText(text, "t.txt", &scene, error) && scenebuild::WriteImage(scene, image, error);
}

// build, dump, build: the same bytes; the dump is a fixed point.
void ExpectRoundTrip(const std::string& text, const char* what) {
  std::vector<uint8_t> first, second;
  std::string error;
  // A failed ASSERT leaves just this helper, not the test that called it, so the caller goes on to
  // its next scene. The label in each message tells which scene failed.
  ASSERT_TRUE(Build(text, &first, &error)) << what << ": " << error;
  scenebuild::Scene read;
  ASSERT_TRUE(scenebuild::ReadImage(first, &read, &error)) << what << ": " << error;
  const std::string dumped = scenebuild::PrintText(read);
  // The dumped text is added to the message because a dump that does not parse can only be
  // understood by seeing the line the error names.
  ASSERT_TRUE(Build(dumped, &second, &error)) << what << ": " << error << "\n" << dumped;
  EXPECT_EQ(first, second) << what;
  // The Scene still holds the result of the first read, so equal text below also needs ReadImage
  // to replace old contents and not append to them.
  ASSERT_TRUE(scenebuild::ReadImage(second, &read, &error));
  EXPECT_EQ(scenebuild::PrintText(read), dumped) << what;
  // The loader's own check takes what the tool writes.
  char why[256] = "";
  EXPECT_TRUE(SGSM_checkSceneImage(first.data(), first.size(), why, sizeof why)) << what << ": " << why;
}

// Binary mode keeps every byte as it is, which matters because the data set test reads images
// through this helper too. A file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds the full text and follows the stored offsets from the header to the objects and on to
// their nested lists, comparing fields with the statements they came from. Expected values mirror
// kFull, so a changed statement there needs its check changed here.
TEST(SceneBuild, FieldsLandAtTheirOffsets) {
  std::vector<uint8_t> b;
  std::string error;
  ASSERT_TRUE(Build(kFull, &b, &error)) << error;
  // The header reads below need a whole header, so a shorter image has to stop the test here.
  ASSERT_GE(b.size(), L::Header::kSize);
  EXPECT_EQ(Word(b, L::Header::kLoaded), 0u);
  EXPECT_EQ(Word(b, L::Header::kRenderGroupCount), 4u);
  ASSERT_EQ(Word(b, L::Header::kObjectCount), 2u);
  EXPECT_EQ(Word(b, L::Header::kExtraCount), 2u);
  ASSERT_EQ(Word(b, L::Header::kLoadCount), 3u);

  // The names, in the order the fields first use them.
  std::vector<std::string> names;
  // The table is zero-terminated strings laid end to end, so the next one is found by stepping
  // over the length plus one. A name's position in this walk is the index that the fields store.
  for (uint32_t i = 0, at = Word(b, L::Header::kNameTable); i < Word(b, L::Header::kNameCount); ++i) {
    names.push_back(StringAt(b, at));
    at += static_cast<uint32_t>(names.back().size()) + 1;
  }
  // Turns a field's index into its name. An empty field holds kNoName and comes back as "-", which
  // differs from "-1" and "0", since those are real names with entries in the table. The at() call
  // throws on an index past the list where [] would read outside it.
  auto name = [&](uint32_t at) { return Word(b, at) == L::kNoName ? std::string("-") : names.at(Word(b, at)); };

  // Objects are stored in the order of the text, so the offset in the header leads straight to
  // stadium, and ball follows as object 1.
  const uint32_t o = Word(b, L::Header::kObjects);
  EXPECT_EQ(StringAt(b, Word(b, o + L::Object::kShortName)), "stadium");
  EXPECT_EQ(StringAt(b, Word(b, o + L::Object::kMemoryName)), "_stadium");
  EXPECT_EQ(name(o + L::Object::kEnableVariable), "stadium.nWhichStadium");
  EXPECT_EQ(Word(b, o + L::Object::kEnableValue), 2u);
  EXPECT_EQ(name(o + L::Object::kBonePalette), "player[3].pose");
  EXPECT_EQ(Word(b, o + L::Object::kHasSphere), 1u);
  // The radius is the fourth number of the sphere statement, stored as a float's bits, so it is
  // copied into a float and not read as an integer.
  float radius = 0;
  std::memcpy(&radius, b.data() + o + L::Object::kSphereRadius, 4);
  EXPECT_EQ(radius, -1.0f);
  EXPECT_EQ(name(o + L::Object::kRenderFunction), "RMSTADIUM_render");
  EXPECT_EQ(Word(b, o + L::Object::kRenderGroup), 1u);
  EXPECT_EQ(name(o + L::Object::kUserData), "zero");

  ASSERT_EQ(Word(b, o + L::Object::kTextureSetCount), 1u);
  const uint32_t ts = Word(b, o + L::Object::kTextureSets);
  EXPECT_EQ(StringAt(b, Word(b, ts + L::TextureSet::kSetName)), "crw");
  ASSERT_EQ(Word(b, ts + L::TextureSet::kFileCount), 2u);
  const uint32_t f = Word(b, ts + L::TextureSet::kFiles);
  EXPECT_EQ(StringAt(b, Word(b, f + L::FileEntry::kFormat)), "data\\crowd%02d_%x.fsh");
  ASSERT_EQ(Word(b, f + L::FileEntry::kArgumentCount), 2u);
  // Adding one Argument::kSize steps to the second record, whose variable word is a name index.
  // The order matters because the arguments fill the format's conversions from left to right: the
  // first goes to %02d, this one to %x.
  EXPECT_EQ(name(Word(b, f + L::FileEntry::kArguments) + L::Argument::kSize + L::Argument::kVariable),
            "kit[WV_KIT_HOME].kitID");
  // The second file, fixed.fsh, has no conversions and no arguments; an empty list is stored as
  // count 0 with offset 0.
  EXPECT_EQ(Word(b, f + L::FileEntry::kSize + L::FileEntry::kArgumentCount), 0u);
  EXPECT_EQ(Word(b, f + L::FileEntry::kSize + L::FileEntry::kArguments), 0u);
  const uint32_t sw = Word(b, ts + L::TextureSet::kSwitches);
  EXPECT_EQ(Word(b, sw + L::TextureSwitch::kTarget), 0x63727764u);  // "crwd", first character highest

  ASSERT_EQ(Word(b, o + L::Object::kModelCount), 2u);
  const uint32_t m = Word(b, o + L::Object::kModels);
  EXPECT_EQ(Word(b, m + L::Model::kRenderGroup), 3u);
  EXPECT_EQ(Word(b, m + L::Model::kLevelGroup), 2u);
  EXPECT_EQ(name(m + L::Model::kNearVariable), "allplayers.high.fNear");
  EXPECT_EQ(name(m + L::Model::kFarVariable), "-1");
  EXPECT_EQ(name(m + L::Model::kFloatVariable), "0");
  EXPECT_EQ(Word(b, m + L::Model::kPartSwitchCount), 2u);
  // Three steps in one line: the inner Word gives the start of the part switch list, adding kSize
  // moves to the second record, and the outer Word reads the offset of its part name.
  EXPECT_EQ(StringAt(b, Word(b, Word(b, m + L::Model::kPartSwitches) + L::PartSwitch::kSize + L::PartSwitch::kPartName)),
            "nets");
  EXPECT_EQ(StringAt(b, Word(b, Word(b, m + L::Model::kExports) + L::Export::kName)), "gLight");
  EXPECT_EQ(name(m + L::Model::kNoDepthWriteVariable), "lighting.shadowColour[0]");
  // The second model leaves every name field empty.
  const uint32_t plain = m + L::Model::kSize;
  // These fields must hold kNoName, since 0 is a valid index and would bind the first name of the
  // table to a model that asked for nothing.
  for (uint32_t field : {L::Model::kNearVariable, L::Model::kFarVariable, L::Model::kMorphWeights,
                         L::Model::kMatrixVariable, L::Model::kEnableVariable}) {
    EXPECT_EQ(Word(b, plain + field), L::kNoName) << field;
  }
  EXPECT_EQ(Word(b, plain + L::Model::kArgumentCount), 0u);

  const uint32_t x = Word(b, L::Header::kExtras);
  EXPECT_EQ(name(x + L::Extra::kName), "one");
  // The statement "extra -" still makes a record, with an empty name, which is why the header
  // counts two extras.
  EXPECT_EQ(Word(b, x + L::Extra::kSize + L::Extra::kName), L::kNoName);
  // The load list keeps the text's order: the call, then ball, then stadium. A nonzero kind marks
  // a function whose target is a name index; kind 0 marks an object whose target is an object
  // index.
  const uint32_t l = Word(b, L::Header::kLoadList);
  EXPECT_NE(Word(b, l + L::LoadEntry::kKind), 0u);
  EXPECT_EQ(name(l + L::LoadEntry::kTarget), "LOADCB_initscene");
  EXPECT_EQ(Word(b, l + L::LoadEntry::kSize + L::LoadEntry::kKind), 0u);
  EXPECT_EQ(Word(b, l + L::LoadEntry::kSize + L::LoadEntry::kTarget), 1u);  // ball
  // Stadium is loaded last but was defined first, so its target is 0: the entry holds the order of
  // definition, not of loading.
  EXPECT_EQ(Word(b, l + 2 * L::LoadEntry::kSize + L::LoadEntry::kTarget), 0u);
}

TEST(SceneBuild, BuildDumpBuildGivesTheSameBytes) {
  ExpectRoundTrip(kFull, "every statement");
  ExpectRoundTrip("", "an empty scene");
  // The two texts above need no files and have already run here, so a missing variable skips just
  // the scenes read from the source tree.
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  for (const char* scene : {"BEscene.txt", "FEscene.txt"}) {
    ExpectRoundTrip(ReadText(fs::path(source) / "tools" / "data_render" / scene), scene);
  }
}

// Runs a table of texts with one mistake each and compares the message with the expected start,
// line number included. The limits are tried at the first value past them: with render-groups 2
// the groups 0 and 1 are valid, so group 2 is refused.
TEST(SceneBuild, BadTextsAreRefusedWithTheirLine) {
  const std::string head = "render-groups 2\nobject a\n";  // lines 1, 2
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"an unknown variable", head + "  matrix player[25].transform\nend\n",
       "t.txt:3: 'player[25].transform' is not a name of the render manager"},
      {"a function for a variable", head + "  matrix RMPLAYER_init\nend\n",
       "t.txt:3: 'RMPLAYER_init' is a function, not a variable"},
      {"a variable for a function", head + "  post-load ball.transform\nend\n",
       "t.txt:3: 'ball.transform' is a variable, not a function"},
      {"a float conversion", head + "  model data\\a%f.ord one\n  end\nend\n",
       "t.txt:3: file name format 'data\\a%f.ord' may hold only integer conversions"},
      {"a string conversion", head + "  textures x\n    file %s one\n  end\nend\n", "t.txt:4: file name format '%s'"},
      {"a three-digit width", head + "  model a%100d.ord one\n  end\nend\n", "t.txt:3: file name format"},
      {"arguments short of the format", head + "  model a%d_%d.ord one\n  end\nend\n",
       "t.txt:3: 'a%d_%d.ord' takes 2 arguments, 1 given"},
      {"six arguments", head + "  model a%d%d%d%d%d%d.ord one one one one one one\n  end\nend\n",
       "t.txt:3: at most 5 arguments"},
      {"a group at the count", head + "  model a.ord\n    group 2\n  end\nend\n",
       "t.txt:4: render group 2 is not below render-groups 2"},
      {"a render function's group at the count", head + "  render RMPLAYER_render 5\nend\n",
       "t.txt:3: render group 5 is not below render-groups 2"},
      {"a level group of 10", head + "  model a.ord\n    lod 10 - -\n  end\nend\n",
       "t.txt:4: level-of-detail groups are 0 to 9"},
      {"a switch code of three characters", head + "  textures x\n    switch abc one\n  end\nend\n",
       "t.txt:4: a switch's target is a four-character code"},
      {"a key twice", head + "  matrix ball.transform\n  matrix ball.transform\nend\n", "t.txt:4: matrix given twice"},
      {"a model key twice", head + "  model a.ord\n    group 1\n    group 1\n  end\nend\n",
       "t.txt:5: group given twice"},
      {"an object twice", head + "end\nobject a\nend\n", "t.txt:4: object a defined twice"},
      {"load of no object", head + "end\nload b\n", "t.txt:4: load names no object b"},
      {"a missing end", head + "  model a.ord\nend\n", "t.txt:2: this block has no end"},
      {"an end too many", head + "end\nend\n", "t.txt:4: end without a block"},
      {"a statement out of place", head + "  group 1\nend\n", "t.txt:3: 'group' is not an object statement"},
      {"a word for a number", "render-groups many\n", "t.txt:1: 'many' is not a whole number"},
      {"too many render groups", "render-groups 1025\n", "t.txt:1: render-groups 0 to 1024"},
      {"a short memory name", head + "  memory x\nend\n", "t.txt:3: memory TEXT"},
      {"words missing", head + "  enable one\nend\n", "t.txt:3: usage: enable VARIABLE VALUE"},
  };
  for (const Case& c : cases) {
    // A fresh scene and error for each case keep an object or message of an earlier case from
    // affecting the next one.
    scenebuild::Scene scene;
    std::string error;
    EXPECT_FALSE(scenebuild::ParseText(c.text, "t.txt", &scene, &error)) << c.what;
    // The usage text promises a single line for a bad text, so a line break anywhere in the
    // message fails the case.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": one line";
    // A substring is enough, so a case may give just the start of a longer message, as "t.txt:3:
    // file name format" does.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

// Damages copies of one good image, a single word or its length at a time, and expects ReadImage
// to refuse each with a message for that damage.
TEST(SceneBuild, DumpRefusesImagesThatPointOutside) {
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(Build(kFull, &good, &error)) << error;
  // These offsets come from the intact image and hold for the copies too, because overwriting a
  // word moves nothing.
  const uint32_t o = Word(good, L::Header::kObjects);
  const uint32_t m = Word(good, o + L::Object::kModels);
  // Returns a changed copy and leaves the good image alone, so the cases do not build on one
  // another's damage.
  auto with = [&](uint32_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  std::vector<uint8_t> unterminated = good;
  unterminated.resize(unterminated.size() - 1);  // the last name loses its terminator
  // Used to place offsets near the end. The model list at size - 8 starts inside the image but its
  // two records do not fit, so the whole extent must be checked; the format at size + 4 already
  // starts outside. The changed load entry is the second, an object entry, where 2 is the first
  // index past the two objects.
  const auto size = static_cast<uint32_t>(good.size());
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    const char* error;
  } cases[] = {
      {"a short header", std::vector<uint8_t>(good.begin(), good.begin() + 40), "shorter than its header"},
      {"objects past the end", with(L::Header::kObjectCount, 1000), "the objects lie outside the image"},
      {"a model list past the end", with(o + L::Object::kModels, size - 8), "the models lie outside the image"},
      {"a name index past the table", with(o + L::Object::kMatrix, 5000), "lies outside the name table"},
      {"six arguments", with(m + L::Model::kArgumentCount, 6), "an argument count above 5"},
      {"a format outside", with(m + L::Model::kFileFormat, size + 4), "lies outside the image"},
      {"too many names", with(L::Header::kNameCount, 2597), "more than 2596 names"},
      {"an unterminated name", unterminated, "runs past the image's end"},
      {"a load entry past the objects", with(Word(good, L::Header::kLoadList) + L::LoadEntry::kSize + L::LoadEntry::kTarget, 2),
       "names object 2 of 2"},
  };
  // Both the refusal and its reason are checked, since an image refused for some other reason
  // would leave the intended check untested.
  for (const Case& c : cases) {
    scenebuild::Scene scene;
    std::string why;
    EXPECT_FALSE(scenebuild::ReadImage(c.image, &scene, &why)) << c.what;
    EXPECT_NE(why.find(c.error), std::string::npos) << c.what << ": " << why;
  }
}

// Every file the data set's scenes load is in the data set (their
// arguments are the shared constant 0, the stadium model or a figure's look).
TEST(SceneBuild, TheDataSetsScenesNameItsFiles) {
  // Fills in the file name formats of the built scenes with the values their variables can take
  // and looks for each resulting file below the build directory.
  const char* binary = std::getenv("KIVO_BINARY_DIR");
  if (!binary || !fs::exists(fs::path(binary) / "data" / "BEscene.cs")) GTEST_SKIP() << "no data set built";
  // The teams' asset ids (the database's text sources, column 2 of "teams").
  std::vector<int> assets;
  for (const auto& entry : fs::directory_iterator(fs::path(binary) / "datasrc" / "kivo")) {
    const std::string name = entry.path().filename().string();
    // The suffix is 10 characters long; the size test comes first because size() - 10 would wrap
    // around for a shorter name.
    if (name.size() < 10 || name.compare(name.size() - 10, 10, "_teams.csv") != 0) continue;
    std::istringstream lines(ReadText(entry.path()));
    std::string line;
    // Takes the heading line off before the rows are read. The check after it makes sure that
    // assetid really is the second column, which the parsing below relies on.
    std::getline(lines, line);
    ASSERT_EQ(line.rfind("teamid,assetid,", 0), 0u) << line;
    while (std::getline(lines, line)) {
      // The number starts after the first comma and atoi stops at the next one, so "7,120,x" gives
      // 120. A line without a comma, such as an empty one, is passed over.
      const size_t comma = line.find(',');
      if (comma != std::string::npos) assets.push_back(std::atoi(line.c_str() + comma + 1));
    }
  }
  for (const char* file : {"BEscene.cs", "FEscene.cs"}) {
    const std::string bytes = ReadText(fs::path(binary) / "data" / file);
    scenebuild::Scene scene;
    std::string error;
    ASSERT_TRUE(scenebuild::ReadImage(std::vector<uint8_t>(bytes.begin(), bytes.end()), &scene, &error)) << error;
    int models = 0;
    for (const scenebuild::Object& o : scene.objects) {
      for (const scenebuild::Model& m : o.models) {
        // The shared constant 0, or the world view's stadium model (0 before
        // it is set up, 1 to 24 after).
        int last = 0;
        // Heads are named by the figure's look (face, hair, level): the
        // heads' own tests check every look against the shipped heads.
        if (!m.file.arguments.empty() && m.file.arguments[0].rfind("player[", 0) == 0) continue;
        // The stadium variable widens the range to 0 to 24; any other argument must be the
        // constant 0, which leaves the range at the single value 0. A new variable in a scene
        // therefore fails here until its values are known to this test.
        for (const std::string& a : m.file.arguments) {
          if (a == "stadium.nWhichStadium") {
            last = 24;
            continue;
          }
          ASSERT_EQ(a, "0") << file;
        }
        // A format without conversions ignores the extra value passed to snprintf, so such a model
        // is looked up once.
        for (int value = 0; value <= last; ++value) {
          char buffer[260];
          std::snprintf(buffer, sizeof buffer, m.file.format.c_str(), value);
          std::string path(buffer);
          // The formats are written with backslashes, which are changed to slashes so that the
          // path also works on hosts where a backslash is an ordinary character.
          for (char& c : path)
            if (c == '\\') c = '/';
          EXPECT_TRUE(fs::exists(fs::path(binary) / path)) << file << ": " << path;
          // Changes the last letter to find the companion file that must lie beside each model:
          // x.ord needs x.orp.
          path.back() = 'p';
          EXPECT_TRUE(fs::exists(fs::path(binary) / path)) << file << ": " << path;
        }
        ++models;
      }
      // Page files named by a team's kit id (the figures' kits, the
      // supporters): one for every team of the database.
      for (const scenebuild::TextureSet& set : o.textureSets)
        for (const scenebuild::FileFormat& f : set.files) {
          if (f.arguments.empty() || f.arguments[0].rfind("kit[", 0) != 0) continue;
          // Digit pages are named by a colour id of the kit, made for every
          // colour of the kits' table: rmart's kit test reads them back.
          if (f.arguments[0].find(".kitID") == std::string::npos) continue;
          if (f.arguments[0].find("WV_KIT_REF") != std::string::npos) continue;  // the referees' kits: rmart's test
          // With no asset ids the loops below would run zero times and pass without having looked
          // for a file.
          ASSERT_FALSE(assets.empty()) << "no teams in the database's sources";
          // A second argument is the kit's dry (0) or wet (1) state.
          const int states = f.arguments.size() > 1 ? 2 : 1;
          for (int asset : assets)
            for (int wet = 0; wet < states; ++wet) {
              char buffer[260];
              // When the format has one conversion, wet stays 0 and snprintf ignores it; with two,
              // every asset is tried as 0 and as 1.
              std::snprintf(buffer, sizeof buffer, f.format.c_str(), asset, wet);
              std::string path(buffer);
              for (char& c : path)
                if (c == '\\') c = '/';
              EXPECT_TRUE(fs::exists(fs::path(binary) / path)) << file << ": " << path;
            }
        }
    }
    // Guards against a scene whose models were all skipped or that has none, where the loops would
    // have checked nothing.
    EXPECT_GT(models, 0) << file;
  }
}

// The match scene's crowd: its two page sets are the home and the away
// supporters' frames (by the kits' ids), and each of its strips' twelve
// textures cgGK is switched by group G's track K frame variable, in the
// home set for the long sides and the north end, the away set for the
// south end.
TEST(SceneBuild, TheCrowdsStripsAreSwitchedByTheirGroupsFrames) {
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  scenebuild::Scene scene;
  std::string error;
  const fs::path path = fs::path(source) / "tools" / "data_render" / "BEscene.txt";
  ASSERT_TRUE(scenebuild::ParseText(ReadText(path), "BEscene.txt", &scene, &error)) << error;
  // Points into scene.objects, so the scene must not change while it is used. It stays null when
  // no object is named crowd, which the assertion after the loop catches before the first use.
  const scenebuild::Object* crowd = nullptr;
  for (const scenebuild::Object& o : scene.objects)
    if (o.name == "crowd") crowd = &o;
  ASSERT_NE(crowd, nullptr);
  EXPECT_EQ(crowd->visibility, "stadium.nCrowdEnable");
  ASSERT_EQ(crowd->models.size(), 1u);
  EXPECT_EQ(crowd->models[0].file.format, "data\\cmn\\be\\crwd%02d.ord");
  EXPECT_EQ(crowd->models[0].file.arguments, std::vector<std::string>{"stadium.nWhichStadium"});
  ASSERT_EQ(crowd->textureSets.size(), 2u);
  const char* const kits[2] = {"kit[WV_KIT_HOME].kitID", "kit[WV_KIT_AWAY].kitID"};
  for (int t = 0; t < 2; ++t) {
    const scenebuild::TextureSet& set = crowd->textureSets[static_cast<size_t>(t)];
    ASSERT_EQ(set.files.size(), 1u);
    EXPECT_EQ(set.files[0].format, "data\\cmn\\be\\crowd%04d.fsh");
    EXPECT_EQ(set.files[0].arguments, std::vector<std::string>{kits[t]});
  }
  const char* const groups[3] = {"WV_CROWD_EMPTY", "WV_CROWD_PARTIAL", "WV_CROWD_FULL"};
  // Maps each target code to the index of its texture set and its variable. A code that appears
  // twice is kept once with its later entry, so the size counts distinct codes.
  std::map<uint32_t, std::pair<int, std::string>> switches;
  for (int t = 0; t < 2; ++t)
    for (const scenebuild::TextureSwitch& sw : crowd->textureSets[static_cast<size_t>(t)].switches)
      switches[sw.target] = {t, sw.value};
  // Three groups of four tracks make 12 codes. The size is checked before the lookups below
  // because [] adds an entry for a missing key.
  EXPECT_EQ(switches.size(), 12u);
  for (int g = 0; g < 3; ++g) {
    for (int k = 0; k < 4; ++k) {
      // Builds the code with its first character in the highest byte, as the scene stores it:
      // group 2, track 1 gives "cg21", or 0x63673231.
      const uint32_t target = 'c' << 24 | 'g' << 16 | ('0' + g) << 8 | ('0' + k);
      // A missing code yields an empty string here, so it shows up as a failed comparison.
      EXPECT_EQ(switches[target].second,
                std::string("crowd.group[") + groups[g] + "].nAnimationFrame[" + std::to_string(k) + "]")
          << g << " " << k;
      EXPECT_EQ(switches[target].first, g == 0 ? 1 : 0) << g << " " << k;  // the empty group: the away set
    }
  }
}

// The match scene's render slots as the scene renderer orders them (per
// group: each object in turn, its render function, then its models): the
// pitch's group opens with the camera's pitch near plane and the next group
// with the camera's own, so only the pitch's group draws with the former;
// the on-field drawing is set up and cleaned up with the scene.
TEST(SceneBuild, TheCameraSwitchFramesThePitchsGroup) {
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  scenebuild::Scene scene;
  std::string error;
  const fs::path path = fs::path(source) / "tools" / "data_render" / "BEscene.txt";
  ASSERT_TRUE(scenebuild::ParseText(ReadText(path), "BEscene.txt", &scene, &error)) << error;
  // Only objects of the load list are made, and so get render slots.
  std::vector<bool> loaded(scene.objects.size(), false);
  // Function entries are left out because their index does not refer to an object, and the range
  // test keeps a bad index from writing outside the vector.
  for (const scenebuild::LoadEntry& e : scene.load)
    if (e.object && e.index >= 0 && static_cast<size_t>(e.index) < loaded.size()) loaded[static_cast<size_t>(e.index)] = true;
  // The first slot of each group: a function's name or "model:" + object.
  std::map<int32_t, std::string> first;
  int32_t pitchGroup = -1;
  // The nesting repeats the order of drawing: group, then object, then the object's function
  // before its models. The count tests keep the first slot found in a group, so changing the order
  // of these loops would change the result.
  for (int32_t g = 0; g < scene.renderGroups; ++g) {
    for (size_t i = 0; i < scene.objects.size(); ++i) {
      const scenebuild::Object& o = scene.objects[i];
      if (!loaded[i]) continue;
      // The group alone does not show that a function exists, since it is 0 by default; the name
      // has to be set as well.
      if (!o.render.empty() && o.renderFunctionGroup == g && !first.count(g)) first[g] = o.render;
      for (const scenebuild::Model& m : o.models) {
        if (m.renderGroup != g) continue;
        if (!first.count(g)) first[g] = "model:" + o.name;
        if (m.file.format == "data\\cmn\\be\\pitch.ord") pitchGroup = g;
      }
    }
  }
  // The value stays -1 if no loaded object has the pitch model; stopping here keeps the next lines
  // from comparing the wrong groups.
  ASSERT_GE(pitchGroup, 0);
  EXPECT_EQ(first[pitchGroup], "RMCAMERAOP_setForPitch");
  // If the following group has no slots, the lookup gives an empty string and the comparison
  // fails, so the camera must be reset directly after the pitch's group.
  EXPECT_EQ(first[pitchGroup + 1], "RMCAMERAOP_resetToDefault");
  int setForPitch = 0, resetToDefault = 0;
  bool drawOnFieldInit = false, drawOnFieldCleanup = false;
  for (size_t i = 0; i < scene.objects.size(); ++i) {
    const scenebuild::Object& o = scene.objects[i];
    if (!loaded[i]) continue;
    // The comparison counts as 1 when true, so this adds up the loaded objects that use the
    // function.
    setForPitch += o.render == "RMCAMERAOP_setForPitch";
    resetToDefault += o.render == "RMCAMERAOP_resetToDefault";
    drawOnFieldInit = drawOnFieldInit || o.postLoad == "RMDRAWONFIELD_init";
    drawOnFieldCleanup = drawOnFieldCleanup || o.purge == "RMDRAWONFIELD_cleanup";
  }
  // Exactly one of each is needed: the checks above see the first slot of two groups, and a second
  // call elsewhere would switch the camera for other groups unnoticed.
  EXPECT_EQ(setForPitch, 1);
  EXPECT_EQ(resetToDefault, 1);
  EXPECT_TRUE(drawOnFieldInit);
  EXPECT_TRUE(drawOnFieldCleanup);
}

}  // namespace
