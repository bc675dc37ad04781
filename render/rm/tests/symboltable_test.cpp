// The render-method symbol table: its order, where each name's address lies
// and what type it has, and the resolver the scene loader asks.
#include "render/rm/symboltable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/hashtable.h"
#include "platform/memory.h"
#include "render/rm/rmplayer.h"
#include "render/rm/varblock.h"
#include "render/font/scenefont.h"
#include "render/screenfx/screenfx.h"

namespace {

void* EmptyFn() { return reinterpret_cast<void*>(&RM_emptySceneFunction); }

// What a listed entry stands for, read from the list itself.
enum class Kind { Var, Slot, Fn, Empty };
struct Listed {
  const char* name;
  Kind kind;
  char type;  // 'i' 32-bit integer, 'f' float, 'm' matrix, 'p' pointer, 'r' record, '?' other
  size_t size;
};

template <typename T>
constexpr char TypeOf() {
  using U = std::remove_cvref_t<T>;
  using E = std::remove_all_extents_t<U>;
  if constexpr (std::is_same_v<E, MathMat4>) return 'm';
  if constexpr (std::is_same_v<E, float>) return 'f';
  if constexpr (std::is_same_v<E, int32_t>) return 'i';
  if constexpr (std::is_same_v<E, void*>) return 'p';
  if constexpr (std::is_same_v<E, RMPlayerRecord> || std::is_same_v<E, RMSmallFlagRecord>) return 'r';
  return '?';
}

const Listed kListed[] = {
#define RM_SYMBOL_VAR(name, path) {name, Kind::Var, TypeOf<decltype(RM_vars.path)>(), sizeof(RM_vars.path)},
#define RM_SYMBOL_SLOT(name, path) {name, Kind::Slot, TypeOf<decltype(RM_rmad.path)>(), sizeof(RM_rmad.path)},
#define RM_SYMBOL_FN(name, fn) {name, Kind::Fn, '?', 0},
#define RM_SYMBOL_EMPTY(name) {name, Kind::Empty, '?', 0},
#include "render/rm/symbols.inc"
#undef RM_SYMBOL_VAR
#undef RM_SYMBOL_SLOT
#undef RM_SYMBOL_FN
#undef RM_SYMBOL_EMPTY
};

// The type and size a published name promises: its prefix, a name ending in
// "transform", `pose`, or the few names the table types by hand.
struct Expected {
  char type;
  size_t size;
};
Expected ExpectedFor(const std::string& name) {
  const bool bare = name.back() == ']';
  if (bare && name.rfind("player[", 0) == 0 && name.find('.') == std::string::npos)
    return {'r', sizeof(RMPlayerRecord)};
  if (bare && name.rfind("smallFlags.aFlag[", 0) == 0) return {'r', sizeof(RMSmallFlagRecord)};
  std::string last = name.substr(name.rfind('.') + 1);
  last = last.substr(0, last.find('['));
  if (last == "pose") return {'m', 51 * sizeof(MathMat4)};
  if (last == "transformHUD" || last.ends_with("transform") || last.ends_with("Transform"))
    return {'m', sizeof(MathMat4)};
  if (last == "fLightInterpolation0" || last == "fLightInterpolation1" || last == "shadowColour")
    return {'f', 16};
  if (last == "aHeadMorphWeights") return {'f', 65 * sizeof(float)};
  switch (last[0]) {
    case 'f':
      return {'f', 4};
    case 'n':
    case 'b':
    case 'i':
      return {'i', 4};
    case 'p':
      return {'p', sizeof(void*)};
  }
  // Names without a type prefix that hold 32-bit integers.
  static const std::set<std::string> kIntegers = {"kitID",
                                                  "crowdKitID",
                                                  "transitionId",
                                                  "jerseyNumberColorID",
                                                  "shortsNumberColorID",
                                                  "k",
                                                  "renderFlags",
                                                  "skinToneMod",
                                                  "zero",
                                                  "one"};
  if (kIntegers.count(last)) return {'i', 4};
  return {'?', 0};
}

bool Inside(const void* p, size_t size, const void* base, size_t baseSize) {
  const auto* a = static_cast<const char*>(p);
  const auto* b = static_cast<const char*>(base);
  return a >= b && a + size <= b + baseSize;
}

// A text of the same length as `name` with the same hash: two neighbouring
// characters c, d become c + 1, d - 33 (h * 33 + c: the same sum).
std::string ForgeHashTwin(const std::string& name) {
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    const int c = name[i] + 1, d = name[i + 1] - 33;
    if (c > 32 && c < 127 && d > 32 && d < 127) {
      std::string twin = name;
      twin[i] = static_cast<char>(c);
      twin[i + 1] = static_cast<char>(d);
      return twin;
    }
  }
  return {};
}

std::string Warning(const std::string& name) {
  return "WARNING: couldn't bind '" + name + "' to a variable!\n";
}

TEST(RMSymbolTableTest, EntriesFollowTheGroupsInOrder) {
  static_assert(sizeof(kListed) / sizeof(kListed[0]) == RM_SYMBOL_COUNT);
  struct Anchor {
    int index;
    const char* name;
  };
  // The first entry of every group, and a few inside them.
  const Anchor anchors[] = {
      {0, "general.nProductID"},
      {1, "stadium.fLightInterpolation0"},
      {18, "stadium.nBannerColour[WV_TEAM_AWAY][0]"},
      {20, "stadium.nBannerAssignment[WV_TEAM_HOME][WV_BANNER_BANNERA]"},
      {35, "stadium.nBannerAssignment[WV_TEAM_AWAY][WV_BANNER_LOGOB]"},
      {38, "stadium.nNettingColor"},
      {39, "crowd.group[WV_CROWD_FULL].nAnimationFrame[0]"},
      {50, "crowd.group[WV_CROWD_EMPTY].nAnimationFrame[3]"},
      {51, "pitch.nMowPattern"},
      {57, "ball.transform"},
      {72, "lighting.shadowColour[0]"},
      {80, "net[WV_TEAM_HOME].transform"},
      {87, "net[WV_TEAM_AWAY].nShadowType"},
      {90, "cornerFlags[0].transform"},
      {98, "smallFlags.aFlag[WV_TEAM_HOME][0]"},
      {117, "smallFlags.aFlag[WV_TEAM_AWAY][4]"},
      {118, "smallFlags.aFlag[WV_TEAM_HOME][0].transform"},
      {138, "smallFlags.aFlag[WV_TEAM_HOME][0].nWhichFlag"},
      {158, "smallFlags.renderFlags"},
      {159, "RMFLAG_init"},
      {166, "trophy.nWhichTrophy"},
      {170, "allplayers.nPS2KValue"},
      {189, "allplayers.nHighLOD"},
      {190, "RMSCREENFX_init"},
      {238, "RMCAMERAOP_resetToDefault"},
      {239, "zero"},
      {240, "one"},
      {241, "kit[WV_KIT_HOME].transitionId"},
      {245, "kit[WV_KIT_HOMEGOALIE].kitID"},
      {250, "kit[WV_KIT_LINESMEN].kitID"},
      {274, "kit[WV_KIT_LINESMEN].shortsNumberColorID"},
      {275, "player[0].transform"},
      {275 + 62, "player[0]"},
      {275 + 7 * 93 + 47, "player[7].bOnField"},
      {2599, "player[24].headMorphInfo.skinToneMod"},
      {2600, "LOADCB_beginPlayers"},
      {2609, "LOADCB_loadAuxBigs"},
      {2610, "rmad.pVarItarUVOffset0[0]"},
      {2611, "rmad.pVarItarUVOffset1[0]"},
      {2631, "rmad.pVarItarUVOffset1[10]"},
  };
  for (const Anchor& a : anchors) EXPECT_STREQ(RM_symbolTable[a.index].name, a.name) << a.index;

  // The light-tune sphere's two entries come twice, with one address each.
  for (int i : {76, 77}) {
    EXPECT_STREQ(RM_symbolTable[i].name, RM_symbolTable[i + 2].name);
    EXPECT_EQ(RM_symbolTable[i].address, RM_symbolTable[i + 2].address);
  }
  EXPECT_STREQ(RM_symbolTable[76].name, "lighting.lightTuneSphere.transform");
  EXPECT_STREQ(RM_symbolTable[77].name, "lighting.lightTuneSphere.bActive");

  // Everything else is listed once, and written as scenes write it.
  std::set<std::string> names;
  for (const RMSymbol& s : RM_symbolTable) {
    names.insert(s.name);
    EXPECT_EQ(std::strpbrk(s.name, " \t\n"), nullptr) << s.name;
  }
  EXPECT_EQ(names.size(), 2630u);
}

TEST(RMSymbolTableTest, NoTwoNamesShareAHash) {
  std::set<std::string> seenNames;
  std::set<uint32_t> hashes;
  for (const RMSymbol& s : RM_symbolTable) {
    if (!seenNames.insert(s.name).second) continue;  // the two duplicates
    EXPECT_TRUE(hashes.insert(HASH_string(s.name, HASH_SEED)).second) << s.name;
  }
}

TEST(RMSymbolTableTest, AddressesLieWhereTheNamesSayAndMatchTheirTypes) {
  std::set<void*> functions;
  for (int i = 0; i < RM_SYMBOL_COUNT; ++i) {
    const RMSymbol& s = RM_symbolTable[i];
    const Listed& l = kListed[i];
    SCOPED_TRACE(s.name);
    ASSERT_STREQ(s.name, l.name);
    ASSERT_NE(s.address, nullptr);
    // Scene images keep 32-bit addresses.
    EXPECT_LT(reinterpret_cast<uintptr_t>(s.address), uintptr_t{1} << 31);
    switch (l.kind) {
      case Kind::Var:
      case Kind::Slot: {
        const bool inBlock = Inside(s.address, l.size, &RM_vars, sizeof RM_vars);
        const bool inSlots = Inside(s.address, l.size, &RM_rmad, sizeof RM_rmad);
        EXPECT_TRUE(l.kind == Kind::Var ? inBlock : inSlots);
        const Expected e = ExpectedFor(s.name);
        EXPECT_EQ(l.type, e.type);
        EXPECT_EQ(l.size, e.size);
        break;
      }
      case Kind::Fn:
        EXPECT_NE(s.address, EmptyFn());
        EXPECT_FALSE(Inside(s.address, 1, &RM_vars, sizeof RM_vars));
        // Every sub-module function is its own.
        EXPECT_TRUE(functions.insert(s.address).second);
        break;
      case Kind::Empty:
        EXPECT_EQ(s.address, EmptyFn());
        break;
    }
  }
  // The block starts with the product id.
  EXPECT_EQ(RM_symbolTable[0].address, static_cast<void*>(&RM_vars));
}

class RMSymbolResolveTest : public ::testing::Test {
 protected:
  void SetUp() override { RM_buildSymbolTable(); }
  void TearDown() override { RM_freeSymbolTable(); }

  // The resolver's answer and what it printed.
  static void* Resolve(const std::string& name, std::string* printed) {
    testing::internal::CaptureStderr();
    void* p = RM::SceneLoadHelper::NameToPointerResolver(name.c_str());
    *printed = testing::internal::GetCapturedStderr();
    return p;
  }
};

TEST_F(RMSymbolResolveTest, NamesGiveTheirAddressesAndUnknownNamesWarn) {
  const std::string forged = ForgeHashTwin("player[24].headMorphInfo.skinToneMod");
  ASSERT_FALSE(forged.empty());
  ASSERT_NE(forged, "player[24].headMorphInfo.skinToneMod");
  ASSERT_EQ(HASH_string(forged.c_str(), HASH_SEED),
            HASH_string("player[24].headMorphInfo.skinToneMod", HASH_SEED));

  struct Case {
    std::string name;
    void* address;  // null: not bound, with the warning
  };
  const Case cases[] = {
      {"player[24].headMorphInfo.skinToneMod", &RM_vars.player[24].headMorphInfo.skinToneMod},
      {"player[3]", &RM_vars.player[3].position},
      {"smallFlags.aFlag[WV_TEAM_AWAY][4]", &RM_vars.smallFlags.aFlag[WV_TEAM_AWAY][4]},
      {"lighting.lightTuneSphere.transform", &RM_vars.lighting.lightTuneSphere.transform},
      {"kit[WV_KIT_LINESMEN].kitID", &RM_vars.kit[WV_KIT_REF].kitID},
      {"rmad.pVarItarUVOffset1[10]", &RM_rmad.pVarItarUVOffset1[10]},
      {"RMPLAYER_purge", EmptyFn()},
      {"LOADCB_loadAuxBigs", EmptyFn()},
      {"RMPLAYER_render", reinterpret_cast<void*>(&RMPLAYER_render)},
      {"player[25].transform", nullptr},
      {"Player[0].transform", nullptr},
      {"general.nProductID ", nullptr},
      {"", nullptr},
      {forged, nullptr},  // shares the hash of a published name
  };
  for (const Case& c : cases) {
    std::string printed;
    EXPECT_EQ(Resolve(c.name, &printed), c.address) << c.name;
    EXPECT_EQ(printed, c.address ? "" : Warning(c.name)) << c.name;
  }
}

TEST_F(RMSymbolResolveTest, EveryPublishedNameResolvesToItsEntry) {
  testing::internal::CaptureStderr();
  for (const RMSymbol& s : RM_symbolTable)
    EXPECT_EQ(RM::SceneLoadHelper::NameToPointerResolver(s.name), s.address) << s.name;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // What the scene renderer then calls: the sub-module's own function (the
  // pitch lines' render sets their switch); a listed name that does nothing
  // is the shared empty function.
  RM_vars.stadium.bPitchLineEnable = 0;
  auto render = reinterpret_cast<RMSceneFunction>(RM::SceneLoadHelper::NameToPointerResolver("RMLINE_render"));
  render(nullptr, nullptr);
  EXPECT_EQ(RM_vars.stadium.bPitchLineEnable, 1);
  EXPECT_EQ(RM::SceneLoadHelper::NameToPointerResolver("RMLINE_purge"), EmptyFn());
}

TEST(RMSymbolTableTest, TheHashTableLivesFromBuildToFree) {
  // No table: nothing binds.
  testing::internal::CaptureStderr();
  EXPECT_EQ(RM::SceneLoadHelper::NameToPointerResolver("zero"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), Warning("zero"));

  // Nothing else allocates between the measurements.
  const uint32_t freeBefore = MEM_totalfree(0);
  RM_buildSymbolTable();
  const uint32_t freeBuilt = MEM_totalfree(0);
  void* const zero = RM::SceneLoadHelper::NameToPointerResolver("zero");
  // A second build replaces the table rather than leaving the first behind.
  RM_buildSymbolTable();
  void* const one = RM::SceneLoadHelper::NameToPointerResolver("one");
  RM_freeSymbolTable();
  const uint32_t freeAfter = MEM_totalfree(0);
  RM_freeSymbolTable();  // nothing held: nothing happens
  const uint32_t freeAfterSecondFree = MEM_totalfree(0);

  EXPECT_LT(freeBuilt, freeBefore);
  EXPECT_EQ(zero, &RM_vars.zero);
  EXPECT_EQ(one, &RM_vars.one);
  EXPECT_EQ(freeAfter, freeBefore);
  EXPECT_EQ(freeAfterSecondFree, freeBefore);

  testing::internal::CaptureStderr();
  EXPECT_EQ(RM::SceneLoadHelper::NameToPointerResolver("one"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), Warning("one"));
}

}  // namespace
