// The loader's and the run-time constructors of TARs, and the text values
// of their settings.
#include <cstdlib>
#include <cstring>
#include <new>

#include "vorn/gfx/memory.h"
#include "vorn/gfx/settings.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"

namespace {

using VORN::Print;

struct TextValue {
  const char* text;
  int32_t value;
};

constexpr TextValue kClampModes[] = {{"VORN::CM_CLAMP", 3}, {"VORN::CM_WRAP", 1}, {"VORN::CM_MIRROR", 2}};
constexpr TextValue kFilterModes[] = {{"VORN::FM_POINT", 1},       {"VORN::FM_BILINEAR", 2},
                                      {"VORN::FM_ANISOTROPIC", 3}, {"VORN::FM_QUINCUNX", -1},
                                      {"VORN::FM_GAUSSIANCUBIC", 5}};
constexpr TextValue kMipMapModes[] = {{"VORN::MMM_OFF", 0}, {"VORN::MMM_NEAREST", 1}, {"VORN::MMM_LINEAR", 2}};
constexpr TextValue kStages[] = {{"VORN::STAGE_ONE", 0},  {"VORN::STAGE_TWO", 1},  {"VORN::STAGE_THREE", 2},
                                 {"VORN::STAGE_FOUR", 3}, {"VORN::STAGE_FIVE", 4}, {"VORN::STAGE_SIX", 5}};
constexpr TextValue kPcClampModes[] = {{"VORN::PCCM_CLAMP", 3},
                                       {"VORN::PCCM_WRAP", 1},
                                       {"VORN::PCCM_MIRROR", 2},
                                       {"VORN::PCCM_BORDER", 4},
                                       {"VORN::PCCM_CLAMPTOEDGE", 5}};

// The texts of the TAR's settings API (clamp, filter, mip-map modes).
template <size_t N>
int32_t ApiValue(const TextValue (&table)[N], const char* text) {
  for (const TextValue& row : table) {
    if (std::strcmp(row.text, text) == 0) return row.value;
  }
  Print(1, "INTERNAL ERROR: Invalid TAR api function parameter '%s'\n", text);
  return 0;
}

// The texts of its stage and PC clamp settings.
template <size_t N>
int32_t PcValue(const TextValue (&table)[N], const char* text) {
  for (const TextValue& row : table) {
    if (std::strcmp(row.text, text) == 0) return row.value;
  }
  Print(1, "INTERNAL ERROR: Invalid TAR value %s\n", text);
  return 0;
}

constexpr const char* kTarTag = "Constructors::RuntimeAllocTARConstructor - TAR";
// Counts larger than this are a fault of the text, not a request.
constexpr long kMaxTars = 4096;

// One setting item (exactly one value) applied to the first TAR.
void ApplySetting(VORN::TAR* tar, const VORN::SettingItem& item, void* loader) {
  // Items with any other number of values are dropped without a message, so values[0] exists
  // below.
  if (item.count != 1) return;
  const char* name = item.name;
  const char* value = item.values[0];
  if (std::strcmp(name, "CLUTNAME") == 0) {
    const VORN::TARPrivate* r = tar->Private();
    // A shape without a palette block gives null and leaves the palette alone. Otherwise the
    // entries go into the record's own palette number, so every TAR sharing the record is
    // affected, and TAR::Refresh loads the shape's own palette again.
    const uint8_t* words = VORN::ShapePaletteWords(VORN::ResolveShapeName(value, loader));
    if (r && r->palette >= 0 && words) {
      if (gpu::Device* device = VORN::GetDevice()) {
        gpu::PaletteEntry entries[256];
        for (int i = 0; i < 256; ++i) {
          const uint8_t* w = words + 4 * i;
          // The words are stored low byte first, so blue is w[0] and alpha w[3]: bytes 20 40 FF 80
          // give FF, 40, 20, 80.
          entries[i] = {w[2], w[1], w[0], w[3]};
        }
        device->SetPaletteEntries(static_cast<uint32_t>(r->palette), entries);
      }
    }
  } else if (std::strncmp(name, "PCEXTOBJ", 8) == 0) {
    if (std::strcmp(name, "PCEXTOBJ_SetStage") == 0) {
      tar->SetStage(static_cast<uint32_t>(PcValue(kStages, value)));
    } else if (std::strcmp(name, "PCEXTOBJ_SetAnisotropy") == 0) {
      tar->maxAnisotropy = std::atoi(value);
    } else if (std::strcmp(name, "PCEXTOBJ_SetClampU") == 0) {
      tar->addressU = PcValue(kPcClampModes, value);
    } else if (std::strcmp(name, "PCEXTOBJ_SetClampV") == 0) {
      tar->addressV = PcValue(kPcClampModes, value);
    } else if (std::strcmp(name, "PCEXTOBJ_SetClampW") == 0) {
      tar->addressW = PcValue(kPcClampModes, value);
    }
  } else if (std::strcmp(name, "SetClampMode") == 0) {
    // Sets all three axes, so it overrides a PCEXTOBJ clamp item earlier in the text, while a
    // later one changes just its own axis.
    tar->clamp = tar->addressU = tar->addressV = tar->addressW = ApiValue(kClampModes, value);
  } else if (std::strcmp(name, "SetFilterMode") == 0) {
    tar->filter = ApiValue(kFilterModes, value);
  } else if (std::strcmp(name, "SetMIPMAPLODBias") == 0) {
    tar->lodBias = static_cast<float>(std::strtod(value, nullptr));
  } else if (std::strcmp(name, "SetMIPMAPMode") == 0) {
    tar->mipMode = ApiValue(kMipMapModes, value);
  }
}

}  // namespace

namespace Constructors {

void TARConstructor(void* object, void* loader, const char*) {
  auto* bytes = static_cast<uint8_t*>(object);
  char name[4];
  int32_t uFlag = 0, vFlag = 0;
  // The name and both flags must be read before the placement new below: the TAR is built in the
  // same memory, and its lodBias and mipMode land on the two flags.
  std::memcpy(name, bytes + 4, 4);
  std::memcpy(&uFlag, bytes + 28, 4);
  std::memcpy(&vFlag, bytes + 32, 4);
  char four[5] = {name[0], name[1], name[2], name[3], '\0'};
  auto* tar = new (object) VORN::TAR(VORN::ResolveShapeName(four, loader));
  if (uFlag == 0) {
    // U sets every axis and V then replaces only its own: U 0 with V 1 leaves U and W at CM_CLAMP
    // and V at CM_WRAP.
    tar->clamp = tar->addressU = tar->addressV = tar->addressW = VORN::CM_CLAMP;
  } else if (uFlag == 1) {
    tar->clamp = tar->addressU = tar->addressV = tar->addressW = VORN::CM_WRAP;
  } else {
    Print(1, "Constructors::TARConstructor() -- ERROR: Invalid U wrap/clamp setting '%d'. See VORN::FilterMode.\n",
          uFlag);
  }
  // A bad V flag leaves addressV as the U step left it; a bad U flag leaves the constructor's
  // CM_WRAP.
  if (vFlag == 0) {
    tar->addressV = VORN::CM_CLAMP;
  } else if (vFlag == 1) {
    tar->addressV = VORN::CM_WRAP;
  } else {
    Print(1, "Constructors::TARConstructor() -- ERROR: Invalid V wrap/clamp setting '%d'. See VORN::FilterMode.\n",
          vFlag);
  }
}

// Gives up the record but not the object's memory, in which TARConstructor built the TAR in place.
void TARDestructor(void* object) { static_cast<VORN::TAR*>(object)->Release(); }

// Items are taken in text order: a setting has an effect only after SHAPENAME has made the first
// TAR, while UID counts anywhere.
void* RuntimeAllocTARConstructor(const char* text, void* loader, uint32_t* count, uint32_t* keep, const char*) {
  VORN::SettingsText settings(text);
  VORN::TAR* tars = nullptr;
  long n = 1;
  for (const VORN::SettingItem& item : settings) {
    if (std::strcmp(item.name, "UID") == 0) {
      if (keep) *keep = 1;
    } else if (std::strcmp(item.name, "SHAPENAME") == 0) {
      // The first SHAPENAME that succeeds wins; its two values are the shape name and the number
      // of TARs.
      if (tars || item.count != 2) continue;
      const long wanted = std::strtol(item.values[1], nullptr, 10);
      // strtol gives 0 for text without digits, which is refused here too. The upper limit keeps
      // the byte size small: 4096 * 48 is 196608.
      if (wanted < 1 || wanted > kMaxTars) {
        Print(1, "Constructors::RuntimeAllocTARConstructor() -- ERROR: Invalid TAR count '%s'\n", item.values[1]);
        continue;
      }
      void* block = VORN::Alloc(static_cast<uint32_t>(wanted * sizeof(VORN::TAR)), kTarTag);
      if (!block) continue;
      n = wanted;
      // Only element 0 is constructed; the rest stays raw memory, which is what CopyFrom expects
      // of its target.
      tars = new (block) VORN::TAR(VORN::ResolveShapeName(item.values[0], loader));
    } else if (tars) {
      ApplySetting(tars, item, loader);
    }
  }
  if (!tars) {
    if (count) *count = 1;
    return nullptr;
  }
  // Runs after the last item so that the copies carry all the settings. Each adds a reference: 4
  // TARs on a new record end at a count of 4, matching the four releases in
  // RuntimeAllocTARDestructor.
  for (long i = 1; i < n; ++i) {
    auto* copy = static_cast<VORN::TAR*>(static_cast<void*>(&tars[i]));
    copy->CopyFrom(tars[0]);
  }
  if (count) *count = static_cast<uint32_t>(n);
  return tars;
}

void RuntimeAllocTARDestructor(void* object, uint32_t count) {
  // Covers the constructor's null result, which comes with a count of 1.
  if (!object) return;
  auto* tars = static_cast<VORN::TAR*>(object);
  for (uint32_t i = 0; i < count; ++i) tars[i].Release();
  // `count` must be the one the constructor reported, since it also gives the size of the block:
  // 192 bytes for 4 TARs.
  VORN::Free(object, static_cast<uint32_t>(count * sizeof(VORN::TAR)));
}

}  // namespace Constructors
