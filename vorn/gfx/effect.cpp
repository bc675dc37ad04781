/*
 * Turns a word-coded effect description into techniques, finds out which of them the device can
 * run, and applies the chosen one while drawing. Create checks the layout, copies the device
 * capabilities, builds the techniques, validates each on the device and then picks one per slot.
 * To draw, GetPassCount applies the technique-wide assignments and SetPass those of one pass; both
 * write primitive states into the caller's GeoPrimState, while shaders and textures are set at
 * once. The capability copy and gStageTextureTable are shared by all effects.
 */
#include "vorn/gfx/effect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "vorn/gfx/caps.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/shaders.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"

namespace VORN {

// Stage-texture assignments name a slot of this table, not a texture, so whatever TAR is installed
// at the moment of Apply gets bound. The table does not own its entries: clearing only drops the
// pointers.
TAR* gStageTextureTable[kStageTextureSlots] = {};

void ClearStageTextureTable() {
  for (TAR*& t : gStageTextureTable) t = nullptr;
}

namespace {

// Effects with more slots than this are not believed (the render methods'
// compiler writes a handful).
constexpr uint32_t kMaxSlots = 256;
constexpr uint32_t kDeclarationEnd = 0xFFFFFFFFu;
constexpr uint32_t kPassUnreadWords = 4;  // (not read), a, b, (not read)

// Cards that validate with software vertex processing.
constexpr uint32_t kSoftwareValidationCards[] = {0x104A0010u, 0x10024C57u, 0x10025157u,
                                                 0x10390330u, 0x10DE0171u, 0x53339102u};
// A card that runs no pixel shader, whatever it reports.
constexpr uint32_t kNoPixelShaderCard = 0x10390330u;
// Cards whose TFACTOR argument is broken.
constexpr uint32_t kFirstNoTFactorCard = 0x10025041u, kLastNoTFactorCard = 0x100250FEu;

// Bits 24 and 25, which HasFlag reads for operations 25 and 26. StageBlockValid takes either bit
// as the sign that a stage may use a third argument.
constexpr uint32_t kOpMultiplyAddLerp = 0x3000000u;
// The low four bits of an argument choose its source; the bits above them are modifiers and are
// masked off before the source is compared.
constexpr uint32_t kArgSelectMask = 0x0Fu;
constexpr uint32_t kArgCurrent = 1, kArgTFactor = 3, kArgTemp = 5;

bool g_capsCopied = false;
gpu::Caps g_caps{};
uint32_t g_cardId = 0;

// Copies once and then keeps the result until ForgetEffectCaps. Without a capability record the
// device is asked directly and the card id becomes 0, which matches none of the card lists above.
// With neither, the flag stays false and the next call tries again.
void CopyCaps() {
  if (g_capsCopied) return;
  if (const CapabilityRecord* record = GetDeviceCaps()) {
    g_caps = record->caps;
    g_cardId = record->cardId;
  } else if (gpu::Device* device = GetDevice()) {
    device->GetDeviceCaps(&g_caps);
    g_cardId = 0;
  } else {
    return;
  }
  g_capsCopied = true;
}

uint32_t DeviceStages() {
  return std::min<uint32_t>(g_caps.maxTextureBlendStages, TextureStageBlock::kStages);
}

// Bit (value - 1) of `caps`; values outside the 32 flags have none.
bool HasFlag(uint32_t caps, uint32_t value) {
  // The enumerations start at 1, so value 1 tests bit 0 and value 32 tests bit 31. The range test
  // comes first because a shift by value - 1 would be undefined for 0 or for anything above 32.
  return value >= 1 && value <= 32 && (caps & (1u << (value - 1))) != 0;
}

bool TexturingOpValid(uint32_t op) { return op >= 1 && op <= 26 && HasFlag(g_caps.textureOpCaps, op); }

bool StageBlockValid(const TextureStageBlock& b) {
  // lastStage is an index, not a count: on a device with 4 stages, 3 passes and 4 fails. The
  // second test keeps the loop below inside the block's columns.
  if (b.lastStage >= g_caps.maxTextureBlendStages || b.lastStage >= TextureStageBlock::kStages) return false;
  const bool temp = (g_caps.primitiveMiscCaps & gpu::PMISCCAPS_TSSARGTEMP) != 0;
  const bool arg0 = (g_caps.textureOpCaps & kOpMultiplyAddLerp) != 0;
  const bool noTFactor = g_cardId >= kFirstNoTFactorCard && g_cardId <= kLastNoTFactorCard;
  // Rows: 0 COLOROP, 1..3 COLORARG0..2, 4 ALPHAOP, 5..7 ALPHAARG0..2, 8 RESULTARG.
  for (uint32_t s = 0; s <= b.lastStage; ++s) {
    if (!TexturingOpValid(b.rows[0][s]) || !TexturingOpValid(b.rows[4][s])) return false;
    // The third argument must be exactly "current", modifiers included, unless the device has one
    // of the operations that read it. A temporary source also needs the temporary-register
    // capability.
    for (uint32_t row : {1u, 5u}) {
      const uint32_t v = b.rows[row][s];
      if (v != kArgCurrent && !arg0) return false;
      if ((v & kArgSelectMask) == kArgTemp && !temp) return false;
    }
    for (uint32_t row : {2u, 3u, 6u, 7u}) {
      const uint32_t select = b.rows[row][s] & kArgSelectMask;
      if (select == kArgTemp && !temp) return false;
      if (select == kArgTFactor && noTFactor) return false;
    }
    // A stage that writes anywhere but to "current" writes to the temporary register, so it needs
    // the same capability as reading from it.
    if (b.rows[8][s] != kArgCurrent && !temp) return false;
  }
  return true;
}

bool PrimStateValid(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kDepthTestOffset:
      return HasFlag(g_caps.zCmpCaps, value);
    case kAlphaTestOffset:
      return HasFlag(g_caps.alphaCmpCaps, value);
    case kBlendOperationOffset:
      return (g_caps.primitiveMiscCaps & gpu::PMISCCAPS_BLENDOP) != 0 && HasFlag(g_caps.srcBlendCaps, value);
    case kSourceBlendOffset:
      return HasFlag(g_caps.srcBlendCaps, value);
    case kDestinationBlendOffset:
      return HasFlag(g_caps.destBlendCaps, value);
    // States without a case here have no capability flag tested and pass; a pass that sets them
    // still has to get through ValidateDevice.
    default:
      return true;
  }
}

// A pixel shader the device cannot run: its version token above the
// reported version, or a card that runs none.
bool PixelShaderRefused(const uint32_t* tokens, uint32_t n) {
  if (n == 0) return false;
  if (g_cardId == kNoPixelShaderCard) return true;
  // The low 16 bits of a version token hold major and minor version. A 1.4 shader (0x0104) is
  // refused on a device reporting 1.1 (0x0101), while a 1.1 shader is accepted on a 1.4 device.
  return (tokens[0] & 0xFFFFu) > (g_caps.pixelShaderVersion & 0xFFFFu);
}

// Shader records are built with placement new in Alloc memory, so the destructor is called by hand
// before Free. Entries that were never read hold null pointers and are passed over, which lets a
// half-built list be released. Count must be the allocated length, since Free is given the size.
void ReleaseAssignments(ETTStateAssignment* list, uint32_t count) {
  if (!list) return;
  for (uint32_t i = 0; i < count; ++i) {
    ETTStateAssignment& a = list[i];
    if (a.block) Free(a.block, sizeof(TextureStageBlock));
    if (a.vertexShader) {
      a.vertexShader->~VertexShaderRecord();
      Free(a.vertexShader, sizeof(VertexShaderRecord));
    }
    if (a.pixelShader) {
      a.pixelShader->~PixelShaderRecord();
      Free(a.pixelShader, sizeof(PixelShaderRecord));
    }
  }
  Free(list, count * static_cast<uint32_t>(sizeof(ETTStateAssignment)));
}

void ReleaseTechnique(ETTTechnique& t) {
  ReleaseAssignments(t.assignments, t.count);
  if (t.passes) {
    for (uint32_t p = 0; p < t.passCount; ++p) ReleaseAssignments(t.passes[p].assignments, t.passes[p].count);
    Free(t.passes, t.passCount * static_cast<uint32_t>(sizeof(ETTPass)));
  }
  // Back to the empty state, so releasing the same technique again finds nothing to free.
  t = ETTTechnique{};
}

// The device back to the state every effect starts from.
void ResetDeviceAfterValidation() {
  GeoPrimState defaults;
  defaults.Apply();
  TextureStageBlock::ResetDevice();
  ClearPixelShader();
  ResetDeviceStateCache();
  UnbindTextureStages();
  if (gpu::Device* device = GetDevice()) {
    for (uint32_t s = 0; s < DeviceStages(); ++s) device->SetTexture(s, nullptr);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading the description. The walk runs twice: first to check the layout
// (nothing made), then to build, when the checks cannot fail any more.

class EffectReader {
 public:
  // Null words are treated as length 0, so Read fails on the header and never touches the pointer.
  // A null effect selects the checking walk.
  EffectReader(const uint32_t* words, uint32_t count, ETTObject* effect)
      : w_(words), n_(words ? count : 0), effect_(effect) {}

  // The header is the slot count, one unread word, the declaration's length and words, then the
  // technique count. Counts are compared with the words left by division, so a huge count cannot
  // wrap around in a multiplication: 23 words left allow at most 4 techniques.
  bool Read() {
    uint32_t slots = 0, declWords = 0, techniques = 0;
    if (!Word(&slots) || !Skip(1) || !Word(&declWords)) return Fault("the header is cut");
    if (slots > kMaxSlots) return Fault("too many technique slots");
    const uint32_t* declaration = Take(declWords);
    if (!declaration) return Fault("the declaration runs past the end");
    // MakeShader hands the declaration on without a length, so the end token is the only thing
    // there that marks where it stops.
    if (declWords &&
        std::find(declaration, declaration + declWords, kDeclarationEnd) == declaration + declWords) {
      return Fault("the declaration has no end token");
    }
    if (!Word(&techniques)) return Fault("the technique count is cut");
    // A technique takes at least five words.
    if (techniques > Left() / 5) return Fault("the technique count runs past the end");
    if (effect_) {
      // This points into the caller's words and is no copy, so the description has to stay in
      // memory for as long as declaration_ is read.
      effect_->declaration_ = declWords ? declaration : nullptr;
      effect_->declarationWords_ = declWords;
      if (!Allocate(effect_, slots, techniques)) return Fault("no memory");
    }
    for (uint32_t t = 0; t < techniques; ++t) {
      if (!ReadTechnique(slots, effect_ ? &effect_->techniques_[t] : nullptr)) return false;
    }
    return true;
  }

  const char* why() const { return why_; }

 private:
  // Cannot wrap below zero, because Word and Take move pos_ only after checking that it stays
  // within n_.
  uint32_t Left() const { return n_ - pos_; }
  bool Word(uint32_t* out) {
    if (pos_ >= n_) return false;
    *out = w_[pos_++];
    return true;
  }
  bool Skip(uint32_t k) { return Take(k) != nullptr || k == 0; }
  // Returns a pointer into the description itself, valid only while the caller's words are. On
  // failure the position does not move.
  const uint32_t* Take(uint32_t k) {
    if (k > Left()) return nullptr;
    const uint32_t* at = w_ + pos_;
    pos_ += k;
    return at;
  }
  // Keeps the first reason given and returns false, so callers can report and leave in one
  // statement.
  bool Fault(const char* why) {
    if (!why_) why_ = why;
    return false;
  }

  static bool Allocate(ETTObject* e, uint32_t slots, uint32_t techniques) {
    if (techniques) {
      e->techniqueValid_ = static_cast<uint8_t*>(Alloc(techniques, "ETTObject::mpTechniqueValid"));
      e->techniques_ = static_cast<ETTTechnique*>(
          Alloc(techniques * static_cast<uint32_t>(sizeof(ETTTechnique)), "ETTObject::mpTechniques"));
      // techniqueCount_ is still 0 here, and the destructor would free with that size. A single
      // surviving array is therefore freed on the spot with its real size.
      if (!e->techniqueValid_ || !e->techniques_) {
        if (e->techniqueValid_) Free(e->techniqueValid_, techniques);
        if (e->techniques_) Free(e->techniques_, techniques * static_cast<uint32_t>(sizeof(ETTTechnique)));
        e->techniqueValid_ = nullptr;
        e->techniques_ = nullptr;
        return false;
      }
      std::memset(e->techniqueValid_, 0, techniques);
      for (uint32_t i = 0; i < techniques; ++i) new (&e->techniques_[i]) ETTTechnique{};
      e->techniqueCount_ = techniques;
    }
    if (slots) {
      // Set before the two arrays are made, so that if one allocation fails the destructor frees
      // the other with the right size.
      e->slotCount_ = slots;
      e->selectedTechnique_ = static_cast<const ETTTechnique**>(
          Alloc(slots * static_cast<uint32_t>(sizeof(ETTTechnique*)), "ETTObject::mppSelectedTechnique"));
      e->selectedIndex_ = static_cast<int32_t*>(
          Alloc(slots * static_cast<uint32_t>(sizeof(int32_t)), "ETT Selected Techinque Indices"));
      if (!e->selectedTechnique_ || !e->selectedIndex_) return false;
      for (uint32_t s = 0; s < slots; ++s) {
        e->selectedTechnique_[s] = nullptr;
        e->selectedIndex_[s] = -1;
      }
    }
    return true;
  }

  // `count` assignments; each takes at least two words.
  // The list is counted whole as soon as it exists, so that a build stopped
  // half way releases it (an assignment not read holds nothing).
  bool ReadAssignments(uint64_t count, ETTStateAssignment** out, uint32_t* listed) {
    // The count is 64 bits wide because it is a sum of two description words: 0xFFFFFFFF + 1 stays
    // 0x100000000 and is refused here instead of wrapping to 0.
    if (count > Left() / 2) return Fault("an assignment count runs past the end");
    if (count * sizeof(ETTStateAssignment) > UINT32_MAX) return Fault("too many assignments");
    if (out) {
      *out = nullptr;
      if (count) {
        *out = static_cast<ETTStateAssignment*>(
            Alloc(static_cast<uint32_t>(count * sizeof(ETTStateAssignment)), tag_));
        if (!*out) return Fault("no memory");
        for (uint64_t i = 0; i < count; ++i) new (&(*out)[i]) ETTStateAssignment{};
        *listed = static_cast<uint32_t>(count);
      }
    }
    for (uint64_t i = 0; i < count; ++i) {
      if (!ReadAssignment(out ? &(*out)[i] : nullptr)) return false;
    }
    return true;
  }

  // With a null assignment the words are only checked and stepped over. Stage textures and
  // primitive states take three words with the kind, a stage block one more than kWords, and
  // shaders two plus their tokens.
  bool ReadAssignment(ETTStateAssignment* a) {
    uint32_t kind = 0, x = 0, y = 0;
    if (!Word(&kind)) return Fault("an assignment is cut");
    if (a) a->kind = kind;
    switch (kind) {
      case kAssignStageTexture:
        if (!Word(&x) || !Word(&y)) return Fault("a stage-texture assignment is cut");
        if (y >= kStageTextureSlots) return Fault("a stage-texture slot is past the table");
        if (a) a->first = x, a->second = y;
        return true;
      case kAssignStageBlock: {
        const uint32_t* words = Take(TextureStageBlock::kWords);
        if (!words) return Fault("a texture-stage block is cut");
        if (a) {
          a->block = static_cast<TextureStageBlock*>(Alloc(sizeof(TextureStageBlock), "TextureStageBlock"));
          if (!a->block) return Fault("no memory");
          // Take checked kWords words but the copy is sized by the struct, so the struct must stay
          // exactly that many words long.
          std::memcpy(a->block, words, sizeof(TextureStageBlock));
        }
        return true;
      }
      case kAssignPrimState:
        if (!Word(&x) || !Word(&y)) return Fault("a primitive-state assignment is cut");
        // Apply writes four bytes at this offset. The last one allowed is therefore the size less
        // 4: in a 64-byte state, offsets 0, 4 and so on up to 60.
        if (x % 4 != 0 || x > sizeof(GeoPrimState) - 4)
          return Fault("a primitive-state offset is outside the state");
        if (a) a->first = x, a->second = y;
        return true;
      case kAssignVertexShader:
      case kAssignPixelShader:
      case kAssignFixedFunction: {
        if (!Word(&x)) return Fault("a shader assignment is cut");
        const uint32_t* tokens = Take(x);
        if (!tokens) return Fault("a shader's tokens run past the end");
        // MakeShader reads tokens[0] as the format without looking at the count, so an empty list
        // has to stop here.
        if (kind == kAssignFixedFunction && x == 0) return Fault("a fixed-function assignment has no format");
        if (a) return MakeShader(a, tokens, x);
        return true;
      }
      default:
        return Fault("an assignment of unknown kind");
    }
  }

  bool MakeShader(ETTStateAssignment* a, const uint32_t* tokens, uint32_t n) {
    if (a->kind == kAssignPixelShader) {
      // No tokens means "draw without a pixel shader". The assignment stays valid, and Apply
      // clears the pixel shader for it.
      if (n == 0) return true;
      if (PixelShaderRefused(tokens, n)) {
        // A refused shader is not a build error. It makes IsValid false for its technique, so the
        // effect can still fall back on another one.
        a->refused = true;
        return true;
      }
      void* block = Alloc(sizeof(PixelShaderRecord), "VORN::PixelShaderRecord");
      if (!block) return Fault("no memory");
      a->pixelShader = new (block) PixelShaderRecord(tokens, n);
      // A shader the device would not make draws as none: refused too.
      a->refused = a->pixelShader->handle == 0;
      return true;
    }
    void* block = Alloc(sizeof(VertexShaderRecord), "VORN::VertexShaderRecord");
    if (!block) return Fault("no memory");
    if (a->kind == kAssignFixedFunction) {
      a->vertexShader = new (block) VertexShaderRecord(tokens[0]);
    } else {
      // A handle of 0 is not looked at here; IsValid turns such an assignment down later. The
      // fixed-function branch above passes only a format and needs no declaration.
      a->vertexShader = new (block) VertexShaderRecord(effect_->declaration_, tokens, n);
    }
    return true;
  }

  // A technique is one unread word, its slot, two assignment counts, the assignments, a pass count
  // and the passes. The two counts are simply added, and their assignments lie in one list.
  bool ReadTechnique(uint32_t slots, ETTTechnique* t) {
    uint32_t slot = 0, a = 0, b = 0, passes = 0;
    if (!Skip(1) || !Word(&slot) || !Word(&a) || !Word(&b)) return Fault("a technique is cut");
    if (slot >= slots) return Fault("a technique's slot is past the slot count");
    if (t) t->slot = slot;
    tag_ = "ETTTechnique::mpStateAssignments";
    if (!ReadAssignments(uint64_t{a} + b, t ? &t->assignments : nullptr, t ? &t->count : nullptr))
      return false;
    if (!Word(&passes)) return Fault("a pass count is cut");
    // A pass takes at least four words and three assignments.
    if (passes > Left() / (kPassUnreadWords + 6)) return Fault("a pass count runs past the end");
    if (t && passes) {
      t->passes = static_cast<ETTPass*>(
          Alloc(passes * static_cast<uint32_t>(sizeof(ETTPass)), "ETTTechnique::mpPasses"));
      if (!t->passes) return Fault("no memory");
      for (uint32_t p = 0; p < passes; ++p) new (&t->passes[p]) ETTPass{};
      // Stored before any pass is read, so that a build stopped in a later pass still releases the
      // whole array.
      t->passCount = passes;
    }
    for (uint32_t p = 0; p < passes; ++p) {
      uint32_t pa = 0, pb = 0;
      if (!Skip(1) || !Word(&pa) || !Word(&pb) || !Skip(1)) return Fault("a pass is cut");
      tag_ = "ETTPass::mpStateAssignments";
      ETTPass* pass = t ? &t->passes[p] : nullptr;
      // A pass holds three assignments more than its two counts say: counts of 2 and 1 mean 6
      // assignments to read.
      if (!ReadAssignments(uint64_t{pa} + pb + 3, pass ? &pass->assignments : nullptr,
                           pass ? &pass->count : nullptr)) {
        return false;
      }
    }
    return true;
  }

  const uint32_t* w_;
  uint32_t n_;
  uint32_t pos_ = 0;
  ETTObject* effect_;
  const char* why_ = nullptr;
  const char* tag_ = "";
};

// Runs the reader without an effect, so nothing is allocated and no device is needed. On success
// why is set to an empty string; a reason too long for the buffer is cut to fit.
bool CheckEffectDescription(const uint32_t* description, uint32_t words, char* why, size_t whySize) {
  EffectReader reader(description, words, nullptr);
  const bool ok = reader.Read();
  if (why && whySize) std::snprintf(why, whySize, "%s", ok ? "" : reader.why());
  return ok;
}

// ---------------------------------------------------------------------------
// Validity and application.

bool ETTStateAssignment::IsValid() const {
  switch (kind) {
    case kAssignStageTexture:
      return first < g_caps.maxTextureBlendStages;
    case kAssignStageBlock:
      return block && StageBlockValid(*block);
    case kAssignPrimState:
      return PrimStateValid(first, second);
    case kAssignVertexShader:
      return vertexShader && vertexShader->handle != 0;
    case kAssignPixelShader:
      return !refused;
    case kAssignFixedFunction:
      return vertexShader != nullptr;
    default:
      return false;
  }
}

// Primitive states go into the given state, not to the device, and take effect when the caller
// applies that state. Stage blocks are skipped when stageBlocks is false. A stage texture whose
// table slot is empty leaves the stage as it is.
void ETTStateAssignment::Apply(GeoPrimState* state, bool stageBlocks) const {
  switch (kind) {
    case kAssignStageTexture:
      if (first < TextureStageBlock::kStages && second < kStageTextureSlots) {
        if (TAR* tar = gStageTextureTable[second]) {
          tar->SetStage(first);
          tar->Apply();
        }
      }
      break;
    case kAssignStageBlock:
      if (stageBlocks && block) TextureStageBlock::Apply(*block);
      break;
    case kAssignPrimState:
      if (state) std::memcpy(reinterpret_cast<uint8_t*>(state) + first, &second, sizeof second);
      break;
    case kAssignVertexShader:
    case kAssignFixedFunction:
      if (vertexShader) SetVertexShader(vertexShader->handle);
      break;
    case kAssignPixelShader:
      if (pixelShader && !refused) {
        SetPixelShader(pixelShader->handle);
      } else {
        ClearPixelShader();
      }
      break;
    default:
      break;
  }
}

void ETTPass::ApplyForValidation() const {
  TAR* texture = TAR::CreateFromShape(DefaultShape());
  if (texture) {
    for (uint32_t s = 0; s < DeviceStages(); ++s) {
      texture->SetStage(s);
      texture->Apply();
      gStageTextureTable[s] = texture;
    }
  }
  GeoPrimState scratch;
  for (uint32_t i = 0; i < count; ++i) assignments[i].Apply(&scratch, true);
  scratch.Apply();
  ClearStageTextureTable();
  if (texture) {
    texture->Release();
    Free(texture, sizeof(TAR));
  }
}

bool ETTPass::IsValid() const {
  // The capability tests come first because they need no device work; one failure spares the pass
  // the full setup below.
  for (uint32_t i = 0; i < count; ++i) {
    if (!assignments[i].IsValid()) return false;
  }
  gpu::Device* device = GetDevice();
  if (!device) return false;
  ApplyForValidation();
  uint32_t passes = 0;
  gpu::Result r = device->ValidateDevice(&passes);
  // Restoring a lost device does not bring the pass's states back, so the pass is applied again
  // before the second and last try. The device pointer is also fetched afresh.
  if (r == gpu::ERR_DEVICELOST) {
    if (RenderTarget* target = GetCurrentRenderTarget()) target->GetDevice().WaitAndRestore();
    device = GetDevice();
    if (!device) return false;
    ApplyForValidation();
    passes = 0;
    r = device->ValidateDevice(&passes);
  }
  // ValidateDevice reports how many passes the hardware would need. Anything but 1 means the
  // states cannot be drawn as the single pass the description asks for.
  return r == gpu::OK && passes == 1;
}

bool ETTTechnique::IsValid() const {
  for (uint32_t i = 0; i < count; ++i) {
    if (!assignments[i].IsValid()) return false;
  }
  for (uint32_t p = 0; p < passCount; ++p) {
    if (!passes[p].IsValid()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The effect.

ETTObject* ETTObject::Create(const uint32_t* description, uint32_t words) {
  char why[96];
  // The whole layout is checked before anything is allocated or set on the device, so a malformed
  // description leaves no trace but the message.
  if (!CheckEffectDescription(description, words, why, sizeof why)) {
    Print(1, "ETTObject -- ERROR: malformed effect description (%s); refused.\n", why);
    return nullptr;
  }
  // Must come before the build, because MakeShader decides from these capabilities whether a pixel
  // shader is refused.
  CopyCaps();
  ETTObject* effect = new ETTObject;
  if (!effect) return nullptr;
  uint32_t card = g_cardId;
  const bool software = std::find(std::begin(kSoftwareValidationCards), std::end(kSoftwareValidationCards),
                                  card) != std::end(kSoftwareValidationCards) ||
                        !HasHardwareTnL();
  // Switched on before the build so that shaders are made and validated in the same mode. Every
  // way out below has to switch it off again.
  SetSoftwareVertexProcessing(software);
  EffectReader reader(description, words, effect);
  if (!reader.Read()) {
    Print(1, "ETTObject -- ERROR: the effect could not be built (%s).\n", reader.why());
    SetSoftwareVertexProcessing(false);
    delete effect;
    return nullptr;
  }
  for (uint32_t t = 0; t < effect->techniqueCount_; ++t) {
    effect->techniqueValid_[t] = effect->techniques_[t].IsValid() ? 1 : 0;
    ResetDeviceAfterValidation();
  }
  SetSoftwareVertexProcessing(false);
  effect->SelectTechniques();
  effect->currentSlot_ = 0;
  return effect;
}

// Also runs on an effect whose build stopped half way, so each pointer is tested and each size
// comes from the count stored with it.
ETTObject::~ETTObject() {
  if (techniques_) {
    for (uint32_t t = 0; t < techniqueCount_; ++t) ReleaseTechnique(techniques_[t]);
  }
  if (techniques_) Free(techniques_, techniqueCount_ * static_cast<uint32_t>(sizeof(ETTTechnique)));
  if (techniqueValid_) Free(techniqueValid_, techniqueCount_);
  if (selectedTechnique_) Free(selectedTechnique_, slotCount_ * static_cast<uint32_t>(sizeof(ETTTechnique*)));
  if (selectedIndex_) Free(selectedIndex_, slotCount_ * static_cast<uint32_t>(sizeof(int32_t)));
}

// One forward sweep serves all slots, so techniques must be grouped by rising slot with the
// preferred one first in each group. Take slots 0, 0, 1 and validity 0, 1, 1: slot 0 skips
// technique 0 and takes 1, the sweep moves on to index 2, and slot 1 takes technique 2.
void ETTObject::SelectTechniques() {
  uint32_t i = 0;
  for (uint32_t a = 0; a < slotCount_; ++a) {
    while (i < techniqueCount_ && techniqueValid_[i] != 1) ++i;
    if (i < techniqueCount_) {
      selectedIndex_[a] = static_cast<int32_t>(i);
      selectedTechnique_[a] = &techniques_[i];
    } else {
      selectedIndex_[a] = -1;
      selectedTechnique_[a] = nullptr;
    }
    // On to the next slot's group; a search that already ran into a later
    // group stays there.
    while (i < techniqueCount_ && techniques_[i].slot < a + 1) ++i;
  }
}

const ETTTechnique* ETTObject::Current() const {
  const ETTTechnique* t = GetSelectedTechnique(currentSlot_);
  // The flag belongs to the effect, not the slot, so the message is printed once in the effect's
  // life instead of at every draw.
  if (!t && !emptySlotReported_) {
    const_cast<ETTObject*>(this)->emptySlotReported_ = true;
    Print(1, "ETTObject -- ERROR: slot %u has no technique this device can run; nothing is drawn.\n",
          currentSlot_);
  }
  return t;
}

// More than a query: it applies the technique-wide assignments, so it belongs before the first
// SetPass. Stage blocks among them are left out. Without a usable technique it returns 0, and a
// loop over the passes draws nothing.
uint32_t ETTObject::GetPassCount(uint32_t* count, GeoPrimState* state) {
  const ETTTechnique* t = Current();
  uint32_t passes = 0;
  if (t) {
    for (uint32_t i = 0; i < t->count; ++i) t->assignments[i].Apply(state, false);
    passes = t->passCount;
  }
  if (count) *count = passes;
  return passes;
}

// Pass assignments go on top of the technique's, so a primitive state set by both ends with the
// pass's value. The caller still has to apply the state to the device.
void ETTObject::SetPass(uint32_t pass, GeoPrimState* state) {
  const ETTTechnique* t = Current();
  if (!t || pass >= t->passCount) return;
  const ETTPass& p = t->passes[pass];
  for (uint32_t i = 0; i < p.count; ++i) p.assignments[i].Apply(state, true);
}

// A slot out of range gives -1, the same answer as a slot without a usable technique.
int32_t ETTObject::GetSelectedIndex(uint32_t slot) const {
  return slot < slotCount_ ? selectedIndex_[slot] : -1;
}

const ETTTechnique* ETTObject::GetSelectedTechnique(uint32_t slot) const {
  return slot < slotCount_ ? selectedTechnique_[slot] : nullptr;
}

const ETTTechnique* ETTObject::GetTechnique(uint32_t index) const {
  return index < techniqueCount_ ? &techniques_[index] : nullptr;
}

bool ETTObject::IsTechniqueValid(uint32_t index) const {
  return index < techniqueCount_ && techniqueValid_[index] == 1;
}

const gpu::Caps* EffectCaps() { return g_capsCopied ? &g_caps : nullptr; }
uint32_t EffectCardId() { return g_cardId; }

// The next Create copies the capabilities afresh. Effects already built keep the validity and
// selection they were given.
void ForgetEffectCaps() {
  g_capsCopied = false;
  g_caps = gpu::Caps{};
  g_cardId = 0;
}

}  // namespace VORN
