// Render methods: registration, preparation, copies, streams and the
// interpreter loop with its handlers.
#include "vorn/gfx/rendermethod.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "os/gpu/codes.h"
#include "vorn/gfx/buffers.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/effect.h"
#include "vorn/loader.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/pcode_skin.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/statecache.h"

namespace VORN {

// The interpreter's registers, shared by Run and the handlers. Earlier ops leave the indices, base
// vertex and state here and the draw op reads them, so the order of ops in a section matters.
// Being global, they serve one Run at a time.
PcodeState gPcode = {};
// Selects which frame of static streams, stage textures and morphed data is used.
uint32_t gDataFrame = 0;

namespace {

RenderMethod* g_methods = nullptr;  // static registrations, newest first
RenderMethod* g_pending = nullptr;  // copies waiting for their parent
uint32_t g_lastStripLink = 0;       // StripRepeatedSetup's remembered link word
// Set at the first out-of-range data frame, so the message in OpStaticStream prints once rather
// than at each draw.
bool g_frameReported = false;

// Holds OpStateCopy's copy, and serves as the state in Run while no op has yet set one.
GeoPrimState g_scratch;

// Device-lifetime caches (-1 / NaN-free sentinels: unknown).
int32_t g_lightingCache = -1;
// Wider than a colour so that -1 cannot equal one: opaque white, 0xFFFFFFFF, stays distinct from
// unknown.
int64_t g_ambientCache = -1;  // the packed ambient colour
bool g_irradianceSet = false;   // an irradiance form is on the device (op 50, enable 2)
int32_t g_fogEnableCache = -1;
int32_t g_fogVertexModeCache = -1;
int32_t g_fogTableModeCache = -1;
float g_fogStartCache = -1.0f;
float g_fogEndCache = -1.0f;
float g_fogKey[6] = {};  // projection parameters, start, end of the last conversion
bool g_fogKeyValid = false;
float g_fogConverted[2] = {};

template <typename T>
T* FromWord(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}
template <typename T>
uint32_t ToWord(T* p) {
  return Ptr32<T>(p).word();
}

// Buffers take the pipeline kind in their own numbering.
uint32_t BufferKind(uint32_t sectionKind) {
  return sectionKind == 1 ? kFixedFunctionPipeline : kVertexShaderPipeline;
}
bool RunsInHardware(uint32_t sectionKind) {
  return sectionKind == 1 ? HasHardwareTnL() : UseHardwareVertexShaders();
}

// Counts names up to the null entry that ends the table; a null table counts 0. Pcode::Verify gets
// the result as the number of variables.
uint32_t VariableCount(const RenderMethod* m) {
  const Ptr32<const char>* names = m->variableNames.get();
  uint32_t n = 0;
  if (names) {
    while (names[n]) ++n;
  }
  return n;
}

const char* MethodName(const RenderMethod* m) { return m->name ? m->name.get() : "(unnamed)"; }

ETTObject* BuildEffect(const uint32_t* description) {
  return gEffectHooks.build ? gEffectHooks.build(description) : nullptr;
}

// Visits every op 4, 7 and 75 of a section, top level and nested in pass
// blocks 64 and 65 (`f(op, nested)`).
template <typename F>
void ForEachStreamOp(uint32_t* section, F f) {
  // The callback gets each op, not just the stream ops, so callers test the op index themselves.
  // The two pass blocks are replaced by their contents; other ops count as top level. The walk
  // steps by each op's own length and stops at the 0 word.
  for (uint32_t* p = section; *p != 0; p += OpLength(*p)) {
    const uint32_t op = OpIndex(*p);
    if (op == PC_PASSES || op == PC_PASSESINDEXED) {
      uint32_t* end = p + OpLength(*p);
      for (uint32_t* q = p + 1; q < end; q += OpLength(*q)) f(q, true);
    } else {
      f(p, false);
    }
  }
}

// Op 4's buffer table for the section's pipeline: |w8| entries, every one a
// buffer of its own frame, or all the first's when w8 is negative.
void MakeStaticStream(uint32_t* op, uint32_t sectionKind) {
  // Widened before negating, since the lowest 32-bit value has no positive counterpart. A w8 of -8
  // makes eight entries that share one buffer; 8 makes eight entries with a buffer each.
  const int32_t frames = static_cast<int32_t>(op[8]);
  const uint32_t count = static_cast<uint32_t>(frames < 0 ? -static_cast<int64_t>(frames) : frames);
  auto* table = static_cast<StaticStreamEntry*>(Alloc(count * sizeof(StaticStreamEntry), "Static stream table"));
  // Bytes of one frame: a w2 of 32 and a w7 of 100 give 3200 bytes, so frame 2's data starts at
  // byte 6400.
  const uint32_t bytes = op[2] * op[7];
  const uint8_t* data = FromWord<const uint8_t>(op[6]);
  for (uint32_t k = 0; k < count; ++k) {
    table[k].baseVertex = 0;
    if (frames < 0 && k > 0) {
      table[k].buffer = table[0].buffer;
      continue;
    }
    VertexBuffer* vb = VertexBuffer::CreateFilled(bytes, op[2], gpu::USAGE_WRITEONLY, op[3],
                                                  data ? data + size_t{k} * bytes : nullptr, BufferKind(sectionKind));
    table[k].buffer = ToWord(vb);
  }
  op[4] = ToWord(table);
  // Marks the table as this op's own. ShareStreams writes 0 here for a borrowed table, and
  // ReleaseStreams relies on the difference.
  op[9] = 1;
}

void MakeStaticIndices(uint32_t* op, uint32_t sectionKind) {
  IndexBuffer* ib = IndexBuffer::CreateFilled(op[1] * op[5], FromWord<const void>(op[4]), gpu::USAGE_WRITEONLY,
                                              BufferKind(sectionKind));
  op[3] = ToWord(ib);
  // For index buffers w2 is the ownership mark, as w9 is for streams.
  op[2] = 1;
}

void ReleaseStaticStream(uint32_t* op) {
  auto* table = FromWord<StaticStreamEntry>(op[4]);
  if (!table) return;
  const int32_t frames = static_cast<int32_t>(op[8]);
  const uint32_t count = static_cast<uint32_t>(frames < 0 ? -static_cast<int64_t>(frames) : frames);
  // With a negative w8 the entries repeat one buffer, which must be released once only. The
  // table's size still follows the full count, to match its allocation.
  const uint32_t owned = frames < 0 ? 1 : count;
  for (uint32_t k = 0; k < owned; ++k) {
    VertexBuffer* vb = FromWord<VertexBuffer>(table[k].buffer);
    VertexBuffer::Release(&vb, op[1]);
  }
  Free(table, count * sizeof(StaticStreamEntry));
  // A second release then returns early, and OpStaticStream skips the op.
  op[4] = 0;
}

bool SoftwareUsage(uint32_t usage) { return (usage & gpu::USAGE_SOFTWAREPROCESSING) != 0; }

// Op 75's frames: one per data frame, one when w8 is 0 or negative (every
// frame shares the first's data).
uint32_t SkinFrames(const uint32_t* op) {
  const int32_t frames = static_cast<int32_t>(op[8]);
  return frames > 0 ? static_cast<uint32_t>(frames) : 1;
}
// Bytes of one packed source vertex: x, y, z and the palette entry, then the
// normal and one more word when the vertex format has normals.
uint32_t PackedVertexBytes(const uint32_t* op) { return (op[3] & 0x10u) ? 32 : 16; }
size_t PackedSourceBytes(const uint32_t* op) { return size_t{SkinFrames(op)} * op[7] * PackedVertexBytes(op); }

// Op 75's skinning buffer: the first frame's vertex data in one region, a
// frame slot per data frame.
void MakeSkinningBuffer(uint32_t* op, uint32_t sectionKind, bool singleRegion) {
  SkinningVertexBuffer* sb =
      SkinningVertexBuffer::Create(SkinFrames(op), op[2] * op[7], op[2], gpu::USAGE_DYNAMIC | gpu::USAGE_WRITEONLY,
                                   op[3], FromWord<const void>(op[6]), BufferKind(sectionKind), singleRegion);
  op[4] = sb ? ToWord(sb) : 0;
  op[9] = 1;
}

// Op 75's packed source (w10) refilled from `data`, which holds every frame's
// vertices of w2 bytes.
void FillPackedSource(uint32_t* op, const uint8_t* data) {
  auto* packed = FromWord<uint8_t>(op[10]);
  if (!packed || !data) return;
  const uint32_t bytes = PackedVertexBytes(op), count = SkinFrames(op) * op[7];
  // Copies just the leading 16 or 32 bytes of each vertex: with normals, a 48-byte source vertex
  // leaves its last 16 bytes behind.
  for (uint32_t v = 0; v < count; ++v) std::memcpy(packed + size_t{v} * bytes, data + size_t{v} * op[2], bytes);
}

void MakePackedSource(uint32_t* op) {
  const size_t bytes = PackedSourceBytes(op);
  // The size is passed to Alloc as 32 bits, so a larger total is refused rather than cut short.
  // Two frames of 100 vertices with normals need 2 x 100 x 32 = 6400 bytes.
  void* packed = bytes && bytes <= UINT32_MAX ? Alloc(static_cast<uint32_t>(bytes), "Packed skinning source") : nullptr;
  op[10] = packed ? ToWord(packed) : 0;
  // Without source data FillPackedSource copies nothing, and the block would keep whatever the
  // memory held.
  if (packed && !op[6]) std::memset(packed, 0, bytes);
  FillPackedSource(op, FromWord<const uint8_t>(op[6]));
}

void ReleaseSkinningBuffer(uint32_t* op) {
  VertexBuffer* vb = FromWord<VertexBuffer>(op[4]);
  VertexBuffer::Release(&vb, op[1]);
}

// Whether the pass block around `nested` (or the section, at top level)
// holds an op 4: the skinning buffer then keeps one region.
bool HasStaticStreamAround(uint32_t* section, uint32_t* nested) {
  // Finds the pass block that contains `nested` by address. The answer then comes from that block
  // alone; a static stream elsewhere in the section does not count. An op outside the blocks gets
  // the whole section's answer.
  for (uint32_t* p = section; *p != 0; p += OpLength(*p)) {
    if (!Pcode::IsPassBlock(OpIndex(*p)) || nested < p || nested >= p + OpLength(*p)) continue;
    for (uint32_t* q = p + 1; q < p + OpLength(*p); q += OpLength(*q)) {
      if (OpIndex(*q) == PC_STATICSTREAM) return true;
    }
    return false;
  }
  return Pcode::HasStaticStream(section);
}

}  // namespace

GeoPrimState& ScratchGeoPrimState() { return g_scratch; }

// Marks each remembered device state unknown, so that its next use sends it again; a stale match
// would suppress a needed call. Clearing identity likewise makes OpWorldScreen resend view and
// projection.
void ResetPcodeCaches() {
  g_lightingCache = g_fogEnableCache = g_fogVertexModeCache = g_fogTableModeCache = -1;
  g_ambientCache = -1;
  g_irradianceSet = false;
  g_fogStartCache = g_fogEndCache = -1.0f;
  g_fogKeyValid = false;
  gPcode.identity = 0;
  Skin::Reset();
}

// Registration and copies.

RenderMethod::RenderMethod(uint32_t* pcodeBlock, const uint32_t* description, ETTObject* effectObject,
                           const Ptr32<const char>* names, uint32_t noStatic, const char* methodName)
    : pcode(pcodeBlock),
      effectDescription(description),
      effect(effectObject),
      next(g_methods),
      variableNames(names),
      noStaticStreams(noStatic),
      ownsPcode(0),
      techniqueVariable(-1),
      name(methodName) {
  // Only linked here: effect, section table and stream buffers wait for Prepare, which PrepareAll
  // calls for each listed method.
  g_methods = this;
}

// A copy needs its parent's effect. If that is not built yet, the copy joins the pending list and
// PrepareAll completes it after the registered methods. ownsPcode is set either way: it marks a
// copy, whose Pcode block is its own to free but whose static buffers belong to the parent.
RenderMethod::RenderMethod(RenderMethod& from)
    : noStaticStreams(0), ownsPcode(1), parent(&from), techniqueVariable(-1) {
  if (from.effect) {
    CopyFromParent();
  } else {
    next = g_pending;
    g_pending = this;
  }
}

RenderMethod::~RenderMethod() {
  // Done before the ownership test, so that static registrations are unlinked too and neither list
  // keeps a pointer to a dead method.
  Unlist(this);
  if (!ownsPcode) return;
  if (pcode) {
    Release(this);
    // Reads the ops to find the buffers, so the block is freed after it. The allocation starts one
    // word before the first op, at the size word.
    ReleaseDynamicBuffers(true);
    uint32_t* block = pcode.get() - 1;
    Free(block, block[0]);
    pcode = Ptr32<uint32_t>();
  }
}

bool RenderMethod::IsPending() const {
  for (const RenderMethod* m = g_pending; m; m = m->next.get()) {
    if (m == this) return true;
  }
  return false;
}

void RenderMethod::Unlist(RenderMethod* method) {
  // One next link serves both lists, so a method is in at most one of them and the search ends at
  // the first hit.
  for (RenderMethod** list : {&g_methods, &g_pending}) {
    if (*list == method) {
      *list = method->next.get();
      method->next = Ptr32<RenderMethod>();
      return;
    }
    for (RenderMethod* m = *list; m; m = m->next.get()) {
      if (m->next.get() == method) {
        m->next = method->next;
        method->next = Ptr32<RenderMethod>();
        return;
      }
    }
  }
}

RenderMethod* RenderMethod::FirstMethod() { return g_methods; }

// The effect is shared with the parent, not built again, and Release leaves it alone for a method
// with a parent. The list link and the section table start empty because they are kept per method.
void RenderMethod::CopyFromParent() {
  RenderMethod* from = parent.get();
  effectDescription = from->effectDescription;
  noStaticStreams = from->noStaticStreams;
  variableNames = from->variableNames;
  effect = from->effect;
  streamBlock = from->streamBlock;
  techniqueVariable = from->techniqueVariable;
  loader = from->loader;
  next = Ptr32<RenderMethod>();
  pcodeToUse = Ptr32<Ptr32<uint32_t>>();
  name = from->name;
  const uint32_t* source = from->pcode.get();
  if (!source) return;
  // The parent's block is measured within the bound its size word gives;
  // a block that fails the check is not copied.
  Pcode::Layout layout{};
  uint32_t where = 0;
  const char* error = Pcode::Verify(source, Pcode::CapacityOf(source), VariableCount(from), &layout, &where);
  if (error) {
    Print(1, "VORN: render method %s: Pcode refused at word %u: %s\n", MethodName(from), where, error);
    pcode = Ptr32<uint32_t>();
    return;
  }
  // The block's words without the closing 0 pair, plus the pair.
  const uint32_t measured = layout.words - 2;
  // The 12 bytes cover the size word and the closing pair of 0 words. A layout of 50 words
  // measures 48, so 48 x 4 + 12 = 204 bytes: one size word and 50 copied words.
  const uint32_t bytes = measured * 4 + 12;
  auto* block = static_cast<uint32_t*>(
      Alloc(bytes, "VORN::RenderMethod(RenderMethod &parent) allocating PCode block"));
  block[0] = bytes;
  std::memcpy(block + 1, source, size_t{measured + 2} * 4);
  pcode = block + 1;
  BuildTable();
}

// Preparation.

uint32_t RenderMethod::SlotCount() const {
  const Ptr32<uint32_t>* table = pcodeToUse.get();
  if (!table) return 0;
  // The size word in front of the table counts itself: three slots take 16 bytes, and (16 - 4) / 4
  // gives 3 again.
  return (reinterpret_cast<const uint32_t*>(table)[-1] - 4) / 4;
}

// Null for a slot out of range, while there is no table, and for a slot that selected no section.
uint32_t* RenderMethod::Section(uint32_t slot) const {
  if (!pcodeToUse || slot >= SlotCount()) return nullptr;
  return pcodeToUse.get()[slot].get();
}

// Maps each effect slot to the section its selected technique names; without an effect there is
// one slot, which takes section 0. An old table is freed first, so a method can be prepared again.
// Entries start null and stay so where no section fits. False means the Pcode failed its check,
// which leaves the whole table null.
bool RenderMethod::BuildTable() {
  if (pcodeToUse) {
    uint32_t* old = reinterpret_cast<uint32_t*>(pcodeToUse.get()) - 1;
    Free(old, old[0]);
  }
  ETTObject* e = effect.get();
  const uint32_t slots = (e && gEffectHooks.slotCount) ? gEffectHooks.slotCount(e) : 1;
  const uint32_t bytes = slots * 4 + 4;
  auto* table = static_cast<uint32_t*>(Alloc(bytes, "Pcode to Use"));
  std::memset(table, 0, bytes);
  table[0] = bytes;
  pcodeToUse = reinterpret_cast<Ptr32<uint32_t>*>(table + 1);
  uint32_t* block = pcode.get();
  if (!block) return true;
  Pcode::Layout layout{};
  uint32_t where = 0;
  const char* error = Pcode::Verify(block, Pcode::CapacityOf(block), VariableCount(this), &layout, &where);
  if (error) {
    Print(1, "VORN: render method %s: Pcode refused at word %u: %s\n", MethodName(this), where, error);
    return false;
  }
  // Copies run their parent's stream buffers (their words were copied);
  // only the method that made them owns them.
  const bool streams = noStaticStreams == 0 && streamBlock && !ownsPcode;
  // The first section reached makes the buffers; later ones borrow from it where they can.
  uint32_t* reference = nullptr;
  Ptr32<uint32_t>* entries = pcodeToUse.get();
  for (uint32_t i = 0; i < slots; ++i) {
    const int32_t c = (e && gEffectHooks.selectedTechnique) ? gEffectHooks.selectedTechnique(e, i) : (i == 0 ? 0 : -1);
    if (entries[i] || c < 0) continue;
    if (static_cast<uint32_t>(c) >= layout.sections) {
      Print(1, "VORN: render method %s: slot %u selects section %d of %u\n", MethodName(this), i, c,
            layout.sections);
      continue;
    }
    uint32_t* section = Pcode::FindSection(c, block);
    entries[i] = section;
    if (!streams) continue;
    if (!reference) {
      CreateStreams(section);
      reference = section;
    } else if (section != reference &&
               std::none_of(entries, entries + i, [section](const Ptr32<uint32_t>& e) { return e.get() == section; })) {
      ShareStreams(section, reference);  // once a section, whatever slots select it
    }
  }
  return true;
}

namespace {

// The section of `object` holding [address, address + bytes), or null.
const LoadedObject::Section* SectionHolding(const LoadedObject* object, uintptr_t address, uint64_t bytes) {
  // The range test subtracts before it compares, so a large address or length cannot wrap round.
  // In a 100-byte section, 4 bytes at offset 96 fit and 8 do not. A null object yields null.
  for (uint32_t s = 0; object && s < object->sectionCount; ++s) {
    const LoadedObject::Section& sec = object->sections[s];
    const auto begin = reinterpret_cast<uintptr_t>(sec.data);
    if (sec.data && address >= begin && address - begin <= sec.size && bytes <= sec.size - (address - begin))
      return &sec;
  }
  return nullptr;
}

// A zero-terminated text wholly inside one section.
bool TextInside(const LoadedObject* object, uintptr_t address) {
  const LoadedObject::Section* sec = SectionHolding(object, address, 1);
  if (!sec) return false;
  const uintptr_t left = reinterpret_cast<uintptr_t>(sec->data) + sec->size - address;
  // The search stops at the section's end, so an unterminated text is rejected without reading
  // past it.
  return std::memchr(reinterpret_cast<const void*>(address), 0, left) != nullptr;
}

// A block behind its size word (Pcode, effect description): the word and
// the bytes it counts inside one section.
bool SizedBlockInside(const LoadedObject* object, uintptr_t at) {
  // The size word is read only after its own four bytes are known to lie inside. The size includes
  // that word, so 8, the word and one more, is the least accepted.
  if (at % 4 != 0 || at < 4 || !SectionHolding(object, at - 4, 4)) return false;
  const uint32_t size = reinterpret_cast<const uint32_t*>(at)[-1];
  return size >= 8 && size % 4 == 0 && SectionHolding(object, at - 4, size) != nullptr;
}

}  // namespace

// Returns null for an acceptable record, otherwise the first reason found against it. The record
// itself is checked first, because the later tests read its fields.
const char* RenderMethod::CheckStored(const RenderMethod* m, const LoadedObject* object) {
  if (!SectionHolding(object, reinterpret_cast<uintptr_t>(m), sizeof(RenderMethod)))
    return "the record is not inside the object";
  // These words are filled in at run time. A stored value would pass for a live pointer: Prepare,
  // for one, builds no effect when the word is already set.
  if (m->pcodeToUse.word() || m->effect.word() || m->next.word() || m->parent.word() || m->loader.word())
    return "a run-time word is set";
  if (m->ownsPcode) return "it claims to own its Pcode";
  if (m->name.word() && !TextInside(object, m->name.word())) return "its name is outside the object";
  uint32_t variables = 0;
  if (const uint32_t table = m->variableNames.word()) {
    // Counts the names while checking them; the count then bounds the technique variable and goes
    // to Pcode::Verify.
    for (;; ++variables) {
      const uintptr_t entry = table + uintptr_t{variables} * 4;
      if (entry % 4 != 0 || !SectionHolding(object, entry, 4)) return "its variable names run outside the object";
      const uint32_t name = *reinterpret_cast<const uint32_t*>(entry);
      if (!name) break;
      if (!TextInside(object, name)) return "a variable name is outside the object";
    }
  }
  // -1 stands for no technique variable, in which case Run takes slot 0.
  if (m->techniqueVariable != -1 &&
      (m->techniqueVariable < 0 || static_cast<uint32_t>(m->techniqueVariable) >= variables))
    return "its technique variable is not one of its variables";
  if (const uint32_t description = m->effectDescription.word(); description && !SizedBlockInside(object, description))
    return "its effect description is outside the object";
  if (const uint32_t block = m->streamBlock.word(); block && (block % 4 != 0 || !SectionHolding(object, block, 4)))
    return "its stream block is outside the object";
  if (const uint32_t* pcode = m->pcode.get()) {
    if (!SizedBlockInside(object, m->pcode.word())) return "its Pcode is outside the object";
    Pcode::Layout layout{};
    uint32_t where = 0;
    if (const char* error = Pcode::Verify(pcode, Pcode::CapacityOf(pcode), variables, &layout, &where))
      return error;
    // The static buffers the constructor makes read their data from the
    // object: each op's whole range must lie inside it.
    const bool streams = m->noStaticStreams == 0 && m->streamBlock;
    const char* why = nullptr;
    for (uint32_t c = 0; streams && !why && c < layout.sections; ++c) {
      // The const_cast only suits ForEachStreamOp's parameter; the callback reads the ops and
      // writes none.
      ForEachStreamOp(Pcode::FindSection(c, const_cast<uint32_t*>(pcode)), [&](uint32_t* op, bool nested) {
        if (why) return;
        const uint32_t index = OpIndex(*op);
        if (index == PC_STATICSTREAM) {
          const int32_t frames = static_cast<int32_t>(op[8]);
          // With a negative frame count the entries share the first frame's data, so only that
          // much has to be present.
          const uint64_t count = frames < 0 ? 1 : static_cast<uint64_t>(frames);
          const uint64_t bytes = uint64_t{op[2]} * op[7];
          if (frames < -256 || frames > 256) {
            why = "a static stream has more than 256 frames";
          } else if (op[6] && bytes && !SectionHolding(object, op[6], bytes * count)) {
            why = "a static stream's data is outside the object";
          }
        } else if (index == PC_STATICINDICES && !nested && op[3] == 0xFFFFFFFFu) {
          const uint64_t bytes = uint64_t{op[1]} * op[5];
          if (op[4] && bytes && !SectionHolding(object, op[4], bytes)) why = "static indices are outside the object";
        }
      });
    }
    if (why) return why;
  }
  return nullptr;
}

// The effect comes before the table because BuildTable asks it for slots and techniques. A copy
// with static streams takes its parent's effect, building it there first if needed, so both use
// one object. The slot count is returned even when the Pcode was refused, as the table exists then
// too.
uint32_t RenderMethod::Prepare(RenderMethod* method, void* loaderObject) {
  method->loader = loaderObject;
  if (method->parent && method->noStaticStreams == 0) {
    RenderMethod* from = method->parent.get();
    if (!from->effect) from->effect = BuildEffect(from->effectDescription.get());
    method->effect = from->effect;
  } else if (!method->effect) {
    method->effect = BuildEffect(method->effectDescription.get());
  }
  method->BuildTable();
  return method->SlotCount();
}

void RenderMethod::CreateStreams(uint32_t* section) {
  // Word 1 of the section op is the pipeline kind, the same word OpSection reads at the draw.
  const uint32_t kind = section[1];
  ForEachStreamOp(section, [&](uint32_t* op, bool nested) {
    if (!nested) Pcode::SelectProcessorVariant(op);
    const uint32_t index = OpIndex(*op);
    if (index == PC_STATICSTREAM) {
      MakeStaticStream(op, kind);
    } else if (index == PC_SOFTSKIN) {
      MakeSkinningBuffer(op, kind, nested ? HasStaticStreamAround(section, op) : Pcode::HasStaticStream(section));
      if (Skin::SourceFits(FromWord<const uint8_t>(op[6]), op[2], SkinFrames(op) * op[7], section, MethodName(this))) {
        MakePackedSource(op);
      } else {
        // A 0 in w10 marks that there is no packed source; UploadMorphedStreams tests for it
        // before writing.
        op[10] = 0;
      }
    } else if (index == PC_STATICINDICES && !nested && op[3] == 0xFFFFFFFFu) {
      // Only an op still marked 0xFFFFFFFF gets a buffer here, so a repeated call leaves an
      // existing one in place.
      MakeStaticIndices(op, kind);
    }
  });
}

// Gives a section the reference section's buffers where possible. Streams match by the stream
// number in w1, index buffers by position: the second top-level op 7 pairs with the second one in
// the reference. The reference must already have its buffers.
void RenderMethod::ShareStreams(uint32_t* section, uint32_t* reference) {
  const uint32_t kind = section[1];
  const bool software = !RunsInHardware(kind);
  uint32_t indexOrdinal = 0;
  ForEachStreamOp(section, [&](uint32_t* op, bool nested) {
    if (!nested) Pcode::SelectProcessorVariant(op);
    const uint32_t index = OpIndex(*op);
    if (index == PC_STATICSTREAM) {
      uint32_t* match = nullptr;
      ForEachStreamOp(reference, [&](uint32_t* r, bool) {
        if (!match && OpIndex(*r) == PC_STATICSTREAM && r[1] == op[1]) match = r;
      });
      const auto* table = match ? FromWord<StaticStreamEntry>(match[4]) : nullptr;
      const VertexBuffer* first = table ? FromWord<VertexBuffer>(table[0].buffer) : nullptr;
      // A buffer made for software vertex processing is not shared with a section that runs in
      // hardware, nor the reverse; such a section gets its own.
      if (first && SoftwareUsage(first->usage) == software) {
        op[4] = match[4];
        op[9] = 0;
      } else {
        MakeStaticStream(op, kind);
      }
    } else if (index == PC_SOFTSKIN) {
      uint32_t* match = nullptr;
      ForEachStreamOp(reference, [&](uint32_t* r, bool) {
        if (!match && OpIndex(*r) == PC_SOFTSKIN && r[1] == op[1]) match = r;
      });
      const VertexBuffer* theirs = match ? FromWord<VertexBuffer>(match[4]) : nullptr;
      if (theirs && SoftwareUsage(theirs->usage) == software) {
        op[4] = match[4];
        op[9] = 0;
      } else {
        MakeSkinningBuffer(op, kind, nested ? HasStaticStreamAround(section, op) : Pcode::HasStaticStream(section));
      }
      const bool fits =
          Skin::SourceFits(FromWord<const uint8_t>(op[6]), op[2], SkinFrames(op) * op[7], section, MethodName(this));
      // The packed source is borrowed even where the skinning buffer is not, so ReleaseStreams
      // frees it through the owner section only.
      op[10] = match && fits ? match[10] : 0;
    } else if (index == PC_STATICINDICES && !nested) {
      uint32_t ordinal = 0;
      uint32_t* match = nullptr;
      for (uint32_t* r = reference; *r != 0; r += OpLength(*r)) {
        if (OpIndex(*r) == PC_STATICINDICES && ordinal++ == indexOrdinal) match = r;
      }
      ++indexOrdinal;
      const IndexBuffer* ib = match ? FromWord<IndexBuffer>(match[3]) : nullptr;
      if (ib && SoftwareUsage(ib->usage) == software) {
        op[3] = match[3];
        op[2] = 0;
      } else if (op[3] == 0xFFFFFFFFu || op[2] == 0) {
        // Reached for an op that has no buffer or only a borrowed one; an op that owns its buffer,
        // with w2 at 1, keeps it.
        MakeStaticIndices(op, kind);
      }
    }
  });
}

// For the owner section, streams are released whatever w9 says. For the others only those marked 1
// go, since the rest point at the owner's buffers. Index buffers follow w2 in both cases.
void RenderMethod::ReleaseStreams(uint32_t* section, bool owner) {
  ForEachStreamOp(section, [&](uint32_t* op, bool) {
    const uint32_t index = OpIndex(*op);
    if (index == PC_STATICSTREAM && (owner || op[9] == 1)) {
      ReleaseStaticStream(op);
      if (!owner) op[9] = 0;
    } else if (index == PC_SOFTSKIN && owner) {
      ReleaseSkinningBuffer(op);
      op[4] = 0;
      if (void* packed = FromWord<void>(op[10])) Free(packed, static_cast<uint32_t>(PackedSourceBytes(op)));
      op[10] = 0;
    } else if (index == PC_SOFTSKIN && op[9] == 1) {
      ReleaseSkinningBuffer(op);
      // The packed source is only forgotten here, not freed, because this section borrowed it.
      op[4] = op[10] = 0xFFFFFFFFu;
      op[9] = 0;
    } else if (index == PC_STATICINDICES && op[2] == 1) {
      IndexBuffer* ib = FromWord<IndexBuffer>(op[3]);
      IndexBuffer::Release(&ib);
      op[3] = 0xFFFFFFFFu;
      op[2] = 0;
    }
  });
}

// Undoes Prepare but leaves the Pcode, so the method can be prepared again. Static streams are
// released under the same conditions in which BuildTable makes them, so a copy never releases its
// parent's. The table goes last, since the sections are found through it.
void RenderMethod::Release(RenderMethod* method) {
  Ptr32<uint32_t>* entries = method->pcodeToUse.get();
  const uint32_t slots = method->SlotCount();
  if (entries && method->streamBlock && method->noStaticStreams == 0 && !method->ownsPcode) {
    uint32_t* slot0 = entries[0].get();
    if (slot0) method->ReleaseStreams(slot0, true);
    for (uint32_t i = 1; i < slots; ++i) {
      uint32_t* s = entries[i].get();
      // A section selected by several slots comes round again, but its ownership marks are cleared
      // by then and the repeat does nothing.
      if (s && s != slot0) method->ReleaseStreams(s, false);
    }
  }
  // The buffer manager's buffers go with the library: the dynamic buffers
  // are made again at their next draw.
  if (!method->ownsPcode) method->ReleaseDynamicBuffers(false);
  // A copy may point at its parent's effect, so only a method without a parent destroys it.
  if (!method->parent && method->effect) {
    if (gEffectHooks.destroy) gEffectHooks.destroy(method->effect.get());
    method->effect = Ptr32<ETTObject>();
  }
  if (entries) {
    uint32_t* table = reinterpret_cast<uint32_t*>(entries) - 1;
    Free(table, table[0]);
    method->pcodeToUse = Ptr32<Ptr32<uint32_t>>();
  }
}

// Dynamic buffers: ops 5 and 76 and op 8, everywhere in the block.
void RenderMethod::ReleaseDynamicBuffers(bool forGood) {
  uint32_t* block = pcode.get();
  Pcode::Layout layout{};
  uint32_t where = 0;
  // Measured first because the walk below covers the whole block, including sections that no slot
  // selects. A refused block is left as it is.
  if (!block || Pcode::Verify(block, Pcode::CapacityOf(block), 0, &layout, &where)) return;
  auto visit = [forGood](uint32_t* op) {
    const uint32_t index = OpIndex(*op);
    if ((index == PC_DYNAMICSTREAM || index == PC_DYNAMICSTREAMVAR) && op[4] != 0xFFFFFFFFu) {
      VertexBuffer* vb = FromWord<VertexBuffer>(op[4]);
      VertexBuffer::Release(&vb, op[1]);
      // For good, words 1 to 5 are all wiped, the stream number and stride included, which suits a
      // block about to be freed. Otherwise only the buffer and its capacity are reset, so that
      // DynamicStream can make a new one.
      if (forGood) {
        for (int w = 1; w <= 5; ++w) op[w] = 0xFFFFFFFFu;
      } else {
        op[4] = 0xFFFFFFFFu;
        op[5] = 0;
      }
    } else if (index == PC_DYNAMICINDICES && op[2] != 0xFFFFFFFFu) {
      IndexBuffer* ib = FromWord<IndexBuffer>(op[2]);
      IndexBuffer::Release(&ib);
      if (forGood) op[1] = 0xFFFFFFFFu;
      op[2] = 0xFFFFFFFFu;
    }
  };
  // Zero words between sections are stepped over one at a time. After an op, its length minus 1 is
  // added because the loop adds the last word: an op of 11 words adds 10 below and 1 here.
  for (uint32_t* p = block; p < block + layout.words; ++p) {
    if (*p == 0) continue;
    visit(p);
    if (Pcode::IsPassBlock(OpIndex(*p))) {
      for (uint32_t* q = p + 1; q < p + OpLength(*p); q += OpLength(*q)) visit(q);
    }
    p += OpLength(*p) - 1;
  }
}

void RenderMethod::PrepareAll() {
  ResetPcodeCaches();
  // The first open prepares the methods before it starts the buffer manager:
  // the static streams need it now (its start is once only).
  if (const Context* context = GetContext(); context && !BufferManager::IsInitialised()) {
    BufferManager::Init(context->GetMaxVertexBuffers(), context->GetMaxIndexBuffers());
  }
  // Registered methods come first: a pending copy takes over its parent's effect and the buffer
  // addresses in its Pcode, which Prepare puts there.
  for (RenderMethod* m = g_methods; m; m = m->next.get()) Prepare(m, nullptr);
  while (RenderMethod* m = g_pending) {
    // Taken off the list before the copy is made, because CopyFromParent clears the link.
    g_pending = m->next.get();
    m->next = Ptr32<RenderMethod>();
    m->CopyFromParent();
  }
}

void RenderMethod::ReleaseAll() {
  // Walks the registered methods only; a finished copy is on neither list, so this does not reach
  // it.
  for (RenderMethod* m = g_methods; m; m = m->next.get()) Release(m);
}

// Morphed vertex data into the streams of the sections the geoprim can run.
void RenderMethod::UploadMorphedStreams(RenderMethod* method, Geoprim* geoprim) {
  RenderVariable* vars = geoprim->Variables();
  const uint32_t variables = VariableCount(method);
  uint32_t slots = 1;
  if (method->techniqueVariable != -1) {
    if (static_cast<uint32_t>(method->techniqueVariable) >= variables) return;
    const auto* select = static_cast<const int16_t*>(vars[method->techniqueVariable].data.get());
    // The second 16-bit value is the highest slot to update: 2 gives slots 0, 1 and 2. A null or
    // negative selection leaves none. Run takes the slot it draws from the first value.
    slots = select && select[1] >= 0 ? static_cast<uint32_t>(select[1]) + 1 : 0;
  }
  const uint32_t frame = gDataFrame;
  uint32_t* section = nullptr;
  auto morph = [frame, method, &section](uint32_t* op, const RenderVariable& v, bool nested) {
    const auto* data = static_cast<const uint8_t*>(v.data.get());
    if (!data) return;
    if (OpIndex(*op) == PC_STATICSTREAM) {
      auto* table = FromWord<StaticStreamEntry>(op[4]);
      const int32_t frames = static_cast<int32_t>(op[8]);
      const uint32_t count = frames < 0 ? 1 : static_cast<uint32_t>(frames);
      if (!table) return;
      // A frame beyond the data is frame 0, as at the draw.
      const uint32_t f = frames < 0 || frame >= count ? 0 : frame;
      const size_t bytes = size_t{op[2]} * op[7];
      // One flag word per frame follows the vertex data. With 32-byte vertices, 100 a frame and
      // four frames, the flags start at byte 12800 and frame 2's is at 12808. Bit 0 asks for an
      // upload and is cleared below, so unchanged data is not sent again.
      auto* dirty = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(data) + bytes * count) + f;
      if (!(*dirty & 1u)) return;
      if (VertexBuffer* vb = FromWord<VertexBuffer>(table[f].buffer)) {
        vb->Upload(data + bytes * f, static_cast<uint32_t>(bytes));
      }
      *dirty &= ~1u;
    } else if (OpIndex(*op) == PC_SOFTSKIN) {
      auto* sb = FromWord<SkinningVertexBuffer>(op[4]);
      auto* packed = FromWord<uint8_t>(op[10]);
      // Both 0 and 0xFFFFFFFF stand for no buffer, since creation and release leave one or the
      // other.
      if (!sb || op[4] == 0xFFFFFFFFu || !packed || op[10] == 0xFFFFFFFFu) return;
      const uint32_t bytes = PackedVertexBytes(op);
      const uint32_t current = frame < sb->slotCount ? frame : 0;
      const bool one = !nested && bytes == 32;
      // Top-level ops with normals refill the current frame only; the others refill all frames.
      // For frame 2 of 100 vertices the first case copies vertices 200 to 299.
      const uint32_t from = one ? current : 0, to = one ? current + 1 : SkinFrames(op);
      const uint8_t* start = data + size_t{from} * op[7] * op[2];
      if (!Skin::SourceFits(start, op[2], (to - from) * op[7], section, MethodName(method))) return;
      for (uint32_t v = from * op[7]; v < to * op[7]; ++v) {
        std::memcpy(packed + size_t{v} * bytes, data + size_t{v} * op[2], bytes);
      }
      sb->MarkDirty(static_cast<int32_t>(current));
    }
  };
  for (uint32_t slot = 0; slot < slots; ++slot) {
    // The callback holds `section` by reference, so this assignment also sets the section it
    // passes to the source check.
    section = method->Section(slot);
    if (!section) continue;
    // The variable each op reads: the header's and the next op's is 0, then
    // one more an op; nested ops read their block's.
    uint32_t k = 0;
    for (uint32_t* p = section; *p != 0; p += OpLength(*p), ++k) {
      // The same pairing as in Run, which does not advance the operand after the section op:
      // positions 0, 1, 2 and 3 read variables 0, 0, 1 and 2.
      const uint32_t index = k == 0 ? 0 : k - 1;
      if (index >= variables) break;
      const uint32_t op = OpIndex(*p);
      if (op == PC_PASSES || op == PC_PASSESINDEXED) {
        for (uint32_t* q = p + 1; q < p + OpLength(*p); q += OpLength(*q)) morph(q, vars[index], true);
      } else {
        morph(p, vars[index], false);
      }
    }
  }
}

// The first call with a new link word only remembers it; a later call with the same word and an
// index of at least 1 rewrites the ops. The change stays in the method's block. Ops inside pass
// blocks are not touched, as the walk steps over a block whole.
void RenderMethod::StripRepeatedSetup(RenderMethod* method, Geoprim*, uint32_t index) {
  const uint32_t link = method->next.word();
  if (link != g_lastStripLink) {
    g_lastStripLink = link;
    return;
  }
  uint32_t* block = method->pcode.get();
  Pcode::Layout layout{};
  uint32_t where = 0;
  if (index < 1 || !block || Pcode::Verify(block, Pcode::CapacityOf(block), 0, &layout, &where)) return;
  for (uint32_t* p = block; p < block + layout.words;) {
    if (*p == 0) {
      ++p;
      continue;
    }
    const uint32_t op = OpIndex(*p);
    // Op 1 is a Nop. Keeping the length and the position keeps both the walk and the operand count
    // in Run in step.
    if (op == PC_VSCONSTANTS || op == PC_STATE || op == PC_VSMATRIX) *p = OpWord(1, OpLength(*p));
    p += OpLength(*p);
  }
}

// The interpreter.

namespace {

using Handler = void (*)(uint32_t* op);

// The variable of the op being run. Run advances it once per top-level op, so ops inside a pass
// block share the block's.
RenderVariable& Current() { return *gPcode.operand; }
RenderVariable& Variable(uint32_t index) { return gPcode.base[index]; }
template <typename T>
T* DataOf(const RenderVariable& v) {
  return static_cast<T*>(v.data.get());
}

gpu::Device* Dev() { return GetDevice(); }

// An op without work still uses up its variable, since Run advances the operand after it.
void Nop(uint32_t*) {}

// Without an effect the draw happens once. With one, setPass is handed the state before Apply, so
// a change it makes there takes effect in that pass's draw.
void Passes(void (*draw)()) {
  ETTObject* e = gPcode.effect;
  GeoPrimState* state = gPcode.state;
  const uint32_t passes = (e && gEffectHooks.passCount) ? gEffectHooks.passCount(e, state) : 1;
  for (uint32_t i = 0; i < passes; ++i) {
    if (e && gEffectHooks.setPass) gEffectHooks.setPass(e, i, state);
    state->Apply();
    draw();
  }
  if (e && gEffectHooks.endPasses) gEffectHooks.endPasses(e);
}

void BindIndices() {
  // The index buffer and the base vertex are left by separate ops and meet only here, just before
  // an indexed draw.
  SetPendingIndices(gPcode.indices);
  SetPendingBaseVertex(gPcode.baseVertex);
  ApplyIndices();
}

uint32_t Counted(uint32_t count) {
  return PrimitiveCount(static_cast<uint32_t>(gPcode.state->primitiveType), count);
}

// The params are variable 0's data, copied in Run. The plain draws take their primitive count
// ready-made from params[2]; the counted ones derive it from the state's primitive type.
void DrawPlain() { DrawPrimitive(0, gPcode.params[1], gPcode.params[2]); }
void DrawIndexedPlain() {
  BindIndices();
  DrawIndexed(0, gPcode.params[1], 0, 0, gPcode.params[2]);
}
void DrawCountedPlain() { DrawPrimitive(0, gPcode.params[1], Counted(gPcode.params[1])); }
// Counts by params[0] where DrawCountedPlain counts by params[1]; the pass block uses this one and
// op 47 the other.
void DrawCountedFromElements() { DrawPrimitive(0, gPcode.params[1], Counted(gPcode.params[0])); }
void DrawIndexedCounted() {
  BindIndices();
  DrawIndexed(0, gPcode.params[1], 0, 0, Counted(gPcode.params[0]));
}

void OpDraw(uint32_t*) { Passes(&DrawPlain); }
void OpDrawIndexed(uint32_t*) { Passes(&DrawIndexedPlain); }
void OpDrawCounted(uint32_t*) { Passes(&DrawCountedPlain); }
void OpDrawIndexedCounted(uint32_t*) { Passes(&DrawIndexedCounted); }

void OpVsConstants(uint32_t* op) {
  // The shift turns a count of floats into one of four-float registers: 16 gives 4, the count
  // OpVsMatrix passes for a whole matrix. A remainder is dropped.
  SetVertexShaderConstant(op[1], Current().data.get(), static_cast<uint32_t>(static_cast<int32_t>(op[2]) >> 2));
}
void OpPsConstants(uint32_t* op) {
  SetPixelShaderConstant(op[1], Current().data.get(), static_cast<uint32_t>(static_cast<int32_t>(op[2]) >> 2));
}
// Swaps rows and columns: m[1] goes to out[4]. Each register then holds a column of the source, so
// four dot products transform a row vector.
void Transposed(const float* m, float out[16]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = m[c * 4 + r];
  }
}
void OpVsMatrix(uint32_t* op) {
  float t[16];
  Transposed(DataOf<float>(Current()), t);
  SetVertexShaderConstant(op[1], t, 4);
}
void OpPsMatrix(uint32_t* op) {
  float t[16];
  Transposed(DataOf<float>(Current()), t);
  SetPixelShaderConstant(op[1], t, 4);
}

void OpStaticStream(uint32_t* op) {
  const auto* table = FromWord<StaticStreamEntry>(op[4]);
  if (!table) return;  // streams never made (a method without a stream block)
  const int32_t frames = static_cast<int32_t>(op[8]);
  // Tables with a negative w8 have an entry for each frame too, so the lookup needs no separate
  // case for them.
  const uint32_t count = static_cast<uint32_t>(frames < 0 ? -static_cast<int64_t>(frames) : frames);
  uint32_t frame = gDataFrame;
  if (frame >= count) {
    if (!g_frameReported) {
      Print(1, "VORN: static stream drawn with data frame %u of %u: frame 0 used\n", frame, count);
      g_frameReported = true;
    }
    frame = 0;
  }
  SetStreamSource(op[1], FromWord<VertexBuffer>(table[frame].buffer));
  gPcode.baseVertex = table[frame].baseVertex;
}

void DynamicStream(uint32_t* op, const RenderVariable& v) {
  const uint32_t n = v.count;
  // Word 5 is the capacity in vertices. The second test is needed because an op without a buffer
  // may hold 0xFFFFFFFF there too, which is never below n.
  if (op[5] < n || (op[4] == 0xFFFFFFFFu && n > 0)) {
    if (op[4] != 0xFFFFFFFFu) {
      VertexBuffer* old = FromWord<VertexBuffer>(op[4]);
      VertexBuffer::Release(&old, op[1]);
    }
    // Four times the need is reserved, so a slowly growing count seldom replaces the buffer: 100
    // vertices of 32 bytes make 12800 bytes, which hold 400, and a draw of 300 reuses them.
    VertexBuffer* vb = VertexBuffer::Create(4 * n * op[2], op[2], gpu::USAGE_DYNAMIC | gpu::USAGE_WRITEONLY, op[3],
                                            BufferKind(gPcode.pipelineKind), 0);
    ForgetStreams();
    op[4] = vb ? ToWord(vb) : 0xFFFFFFFFu;
    op[5] = vb ? 4 * n : 0;
  }
  VertexBuffer* vb = FromWord<VertexBuffer>(op[4]);
  // There is no buffer when creation failed or when no draw has had any vertices yet; the stream
  // is then left as it was.
  if (op[4] == 0xFFFFFFFFu) return;
  // The data is the draw's, lent for this draw only (the method's buffer
  // outlives it), so it never becomes the buffer's source. A buffer that
  // holds less than the draw needs (just made, or emptied by a device reset)
  // is written even when the draw says its data is already uploaded.
  const uint32_t bytes = n * op[2];
  if (gPcode.params[3] == 0 || vb->filled < bytes) vb->Write(v.data.get(), bytes);
  SetStreamSource(op[1], vb);
}
void OpDynamicStream(uint32_t* op) { DynamicStream(op, Current()); }
void OpDynamicStreamVar(uint32_t* op) { DynamicStream(op, Variable(op[10])); }

void OpStaticIndices(uint32_t* op) {
  gPcode.indices = op[3] == 0xFFFFFFFFu ? nullptr : FromWord<IndexBuffer>(op[3]);
}

void OpDynamicIndices(uint32_t* op) {
  const RenderVariable& v = Current();
  const uint32_t bytes = op[1] * v.count;
  IndexBuffer* ib = op[2] == 0xFFFFFFFFu ? nullptr : FromWord<IndexBuffer>(op[2]);
  if (!ib || ib->size < bytes) {
    if (ib) IndexBuffer::Release(&ib);
    // Capacity is compared in bytes here. For 300 indices of 2 bytes, 600 are needed and 2400
    // allocated, so up to 1200 indices fit before the buffer is replaced.
    ib = IndexBuffer::Create(4 * bytes, BufferKind(gPcode.pipelineKind), gpu::USAGE_DYNAMIC | gpu::USAGE_WRITEONLY);
    op[2] = ib ? ToWord(ib) : 0xFFFFFFFFu;
    ForgetIndices();
  }
  // As the dynamic streams: the draw's indices are never the buffer's source.
  if (ib && (gPcode.params[3] == 0 || ib->filled < bytes)) ib->Write(v.data.get(), bytes);
  gPcode.indices = ib;
}

void OpStageTexture(uint32_t* op) {
  auto* base = DataOf<uint8_t>(Current());
  // Word 2 is the byte distance between frames: 8 with data frame 3 reads at base + 24, and 0 uses
  // the same entry for each frame.
  gStageTextureTable[op[1]] = base ? reinterpret_cast<TAR*>(base + size_t{op[2]} * gDataFrame) : nullptr;
}

// Points at the variable's own state, so later steps act on that record itself; OpStateCopy puts a
// copy in between.
void OpState(uint32_t*) { gPcode.state = DataOf<GeoPrimState>(Current()); }

void OpStateCopy(uint32_t*) {
  g_scratch.CopyFrom(*DataOf<GeoPrimState>(Current()));
  gPcode.state = &g_scratch;
}

const gpu::Matrix* MatrixOf(uint32_t index) { return DataOf<const gpu::Matrix>(Variable(index)); }

void OpWorld(uint32_t* op) {
  Dev()->SetTransform(gpu::TS_WORLD, MatrixOf(op[1]));
  // The identity flag says that view and projection hold the identity matrix. OpWorld, OpView and
  // OpProjection clear it, which makes the next OpWorldScreen send both again.
  gPcode.identity = 0;
}
void OpView(uint32_t* op) {
  Dev()->SetTransform(gpu::TS_VIEW, MatrixOf(op[1]));
  gPcode.identity = 0;
}
void OpProjection(uint32_t* op) {
  Dev()->SetTransform(gpu::TS_PROJECTION, MatrixOf(op[1]));
  gPcode.identity = 0;
}
void OpTextureMatrix(uint32_t* op) {
  // The stage is the op's distance from PC_TEXTUREMATRIX, so the texture matrix ops must stay
  // consecutive in the numbering.
  Dev()->SetTransform(gpu::TS_TEXTURE0 + OpIndex(op[0]) - PC_TEXTUREMATRIX, MatrixOf(op[1]));
}
void OpWorldScreen(uint32_t* op) {
  Dev()->SetTransform(gpu::TS_WORLD, MatrixOf(op[1]));
  // In a run of such draws only the world matrix changes; view and projection are sent for the
  // first of them.
  if (!gPcode.identity) {
    const gpu::Matrix* identity = reinterpret_cast<const gpu::Matrix*>(&GetIdentityMatrix());
    Dev()->SetTransform(gpu::TS_PROJECTION, identity);
    Dev()->SetTransform(gpu::TS_VIEW, identity);
  }
  gPcode.identity = 1;
}

// Each component x 255, rounded to nearest or truncated, kept within a byte
// (clamped as a float first: a huge or NaN component has no integer).
uint32_t PackColour(const float* c, bool round) {
  auto byte = [round](float v) {
    float s = v * 255.0f;
    // Written as a negated test because NaN fails each comparison and so becomes 0 as well.
    if (!(s > 0.0f)) s = 0.0f;
    if (s > 255.0f) s = 255.0f;
    return static_cast<uint32_t>(round ? std::lround(s) : static_cast<long>(s));
  };
  // The input is red, green, blue, alpha; the result has alpha on top. (1, 0.5, 0, 1) gives
  // 0xFFFF7F00 truncated and 0xFFFF8000 rounded.
  return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

void OpTextureFactor(uint32_t* op) { SetTextureFactor(PackColour(DataOf<float>(Variable(op[1])), false)); }

// An enable of 2 is ours: the variable is an irradiance record (40 floats)
// and the device lights by its quadratic form instead of by lights, so a
// figure takes the light of where it stands (the device has no vertex
// shaders to evaluate the form in).
void ClearIrradiance() {
  // Run calls this after each section it completes, so the flag spares a device call when no form
  // was set.
  if (!g_irradianceSet) return;
  Dev()->SetIrradiance(nullptr);
  g_irradianceSet = false;
}

void OpLighting(uint32_t* op) {
  const int32_t on = op[2] != 0;
  if (g_lightingCache != on) {
    Dev()->SetRenderState(gpu::RS_LIGHTING, static_cast<uint32_t>(on));
    g_lightingCache = on;
  }
  if (op[2] == 2) {
    const float* record = DataOf<float>(Variable(op[1]));
    // A record the device refuses (not finite) leaves the form unset: the
    // vertices light by the lights then, never by another object's form.
    g_irradianceSet = record && !gpu::Failed(Dev()->SetIrradiance(record));
    if (!g_irradianceSet) Dev()->SetIrradiance(nullptr);
    return;
  }
  ClearIrradiance();
  if (!on) return;
  const float* record = DataOf<float>(Variable(op[1]));
  // Floats 24 to 27 are the ambient colour, straight after the three lights' diffuse colours at 12
  // to 23.
  const uint32_t ambient = PackColour(record + 24, true);
  if (g_ambientCache != int64_t{ambient}) {
    Dev()->SetRenderState(gpu::RS_AMBIENT, ambient);
    g_ambientCache = ambient;
  }
  const CapabilityRecord* caps = GetDeviceCaps();
  // At most three lights, as many as the record holds, and fewer if the device supports fewer;
  // without a capability record none is set.
  const uint32_t lights = caps ? (caps->caps.maxActiveLights < 3 ? caps->caps.maxActiveLights : 3) : 0;
  for (uint32_t i = 0; i < lights; ++i) {
    gpu::Light light{};
    light.type = gpu::LIGHT_DIRECTIONAL;
    light.diffuse = {record[12 + 4 * i], record[13 + 4 * i], record[14 + 4 * i], record[15 + 4 * i]};
    // Directions are stored by component: light 1 reads floats 1, 5 and 9. They are negated
    // because the record's vectors run opposite to the direction the device expects.
    light.direction = {-record[i], -record[4 + i], -record[8 + i]};
    Dev()->SetLight(i, &light);
  }
}

void SetCachedState(int32_t* cache, uint32_t state, uint32_t value) {
  // The cache must mirror the device. Setting one of these states directly would leave it wrong,
  // and a later call that is needed would be skipped.
  if (*cache != static_cast<int32_t>(value)) {
    Dev()->SetRenderState(state, value);
    *cache = static_cast<int32_t>(value);
  }
}

uint32_t FloatBits(float f) {
  uint32_t w;
  // Render states travel as 32-bit words, so the float's bits are passed unchanged instead of a
  // converted integer.
  std::memcpy(&w, &f, 4);
  return w;
}

void SetCachedFloat(float* cache, uint32_t state, float value) {
  if (*cache != value) {
    Dev()->SetRenderState(state, FloatBits(value));
    *cache = value;
  }
}

void OpSection(uint32_t* op) {
  gpu::Device* device = Dev();
  const CapabilityRecord* caps = GetDeviceCaps();
  const uint32_t card = caps ? caps->cardId : 0;
  if (card == 0x104A0010u || (card & 0x80860000u) == 0x80860000u) {
    for (uint32_t s = 0; s < 8; ++s) device->SetTextureStageState(s, gpu::TSS_TEXCOORDINDEX, s);
  }
  // Each section starts unlit; an OpLighting later in it turns lighting on again.
  if (g_lightingCache != 0) {
    device->SetRenderState(gpu::RS_LIGHTING, 0);
    g_lightingCache = 0;
  }
  // Only the section that sets a form is lit by it.
  ClearIrradiance();
  const uint32_t kind = op[1];
  gPcode.pipelineKind = kind;
  // ShareStreams uses the same test to decide whether a buffer suits a section, so the processing
  // mode and the buffers agree.
  SetSoftwareVertexProcessing(!RunsInHardware(kind));
  const RenderTarget* target = GetCurrentRenderTarget();
  const uint32_t enable = target ? target->GetFogEnable() : 0;
  SetCachedState(&g_fogEnableCache, gpu::RS_FOGENABLE, enable);
  if (enable) {
    float start = target->GetFogStart(), end = target->GetFogEnd();
    // Kind 1 leaves fog to the device. Other kinds get their fog through shader constants, so the
    // device's own fog modes are set to 0 for them.
    if (kind == 1) {
      SetCachedState(&g_fogVertexModeCache, gpu::RS_FOGVERTEXMODE, target->GetFogVertexMode());
      SetCachedState(&g_fogTableModeCache, gpu::RS_FOGTABLEMODE, target->GetFogTableMode());
      const bool wFog = caps && (caps->caps.rasterCaps & 0x100000u) != 0;
      if (!wFog) {
        const ViewPort* port = target->GetCurrentViewPort();
        float key[6] = {};
        if (port) port->GetProjectionParams(&key[0], &key[1], &key[2], &key[3]);
        key[4] = start;
        key[5] = end;
        // The conversion is redone only when a projection parameter, the start or the end differs
        // from last time. Comparing bytes is enough: a false difference merely costs a
        // recalculation.
        if (!g_fogKeyValid || std::memcmp(key, g_fogKey, sizeof key) != 0) {
          std::memcpy(g_fogKey, key, sizeof key);
          g_fogKeyValid = true;
          const Matrix44 identity = GetIdentityMatrix();
          const Matrix44& p = port ? port->Projection() : identity;
          // Turns each fog distance into depth after projection, z / w. With key[2] 0, m[2][2]
          // 1.25, m[3][2] -1.25, m[2][3] 1 and m[3][3] 0, a distance of 2 gives 1.25 / 2 = 0.625.
          // A w of 0 gives 0 rather than a division by zero.
          for (int i = 0; i < 2; ++i) {
            const float z = key[4 + i] - key[2];
            const float pz = z * p.m[2][2] + p.m[3][2];
            const float pw = z * p.m[2][3] + p.m[3][3];
            g_fogConverted[i] = pw != 0.0f ? pz / pw : 0.0f;
          }
        }
        start = g_fogConverted[0];
        end = g_fogConverted[1];
        if (caps && (caps->quirks & QUIRK_NEGATED_FOG_RANGE)) {
          start = -start;
          end = -end;
        }
      }
      SetCachedFloat(&g_fogStartCache, gpu::RS_FOGSTART, start);
      SetCachedFloat(&g_fogEndCache, gpu::RS_FOGEND, end);
    } else {
      float* fog = RenderMethodConstants::gFogParameters;
      // Coefficients of a linear factor, distance x fog[0] + fog[1]. Start 10 and end 50 give
      // -0.025 and 1.25, so the factor is 1 at 10, 0.5 at 30 and 0 at 50.
      fog[0] = -1.0f / (end - start);
      fog[1] = end / (end - start);
      const uint32_t mode = target->GetFogVertexMode();
      // Modes other than 1 and 2 leave fog[3] at its previous value.
      if (mode == 1) fog[3] = target->GetFogDensity() * 1.442695f;
      if (mode == 2) fog[3] = target->GetFogDensity() * 1.2011224f;
      SetCachedState(&g_fogVertexModeCache, gpu::RS_FOGVERTEXMODE, 0);
      SetCachedState(&g_fogTableModeCache, gpu::RS_FOGTABLEMODE, 0);
    }
  }
  // A section that binds no static stream then draws from base 0 instead of the base an earlier
  // section left.
  gPcode.baseVertex = 0;
}

// Declared ahead because of a circle: OpPassBlock calls RunNested, which uses kHandlers, which
// holds OpPassBlock.
void RunNested(uint32_t* end);

// For each pass, runs the nested ops up to the next end of pass, then applies the state and draws.
// With two passes and the ops A, end, B, end, pass 0 runs A and pass 1 runs B. When there are more
// passes than groups, the cursor stays at the block's end and the extra passes draw with what is
// already set.
template <void (*Draw)()>
void OpPassBlock(uint32_t* op) {
  ETTObject* e = gPcode.effect;
  GeoPrimState* state = gPcode.state;
  const uint32_t passes = (e && gEffectHooks.passCount) ? gEffectHooks.passCount(e, state) : 1;
  uint32_t* const block = op;
  uint32_t* const end = op + OpLength(*op);
  gPcode.cursor = op + 1;
  for (uint32_t i = 0; i < passes; ++i) {
    RunNested(end);
    // Taken from gPcode rather than from `state`, since a nested op may have switched the state in
    // between.
    if (e && gEffectHooks.setPass) gEffectHooks.setPass(e, i, gPcode.state);
    gPcode.state->Apply();
    Draw();
    if (gPcode.cursor < end) gPcode.cursor += OpLength(*gPcode.cursor);  // over the end of pass
  }
  if (e && gEffectHooks.endPasses) gEffectHooks.endPasses(e);
  // Back on the block's own word, because Run steps on by the length it finds at the cursor.
  gPcode.cursor = block;
}

// Indexed by op number, so the entries must keep their positions; dropping one would shift all
// that follow. The lookups make no range check of their own, and an op without work needs Nop, as
// a null entry would be called.
const Handler kHandlers[kPcodeOpCount] = {
    /* 0 */ Nop, Nop, OpVsConstants, Nop, OpStaticStream, OpDynamicStream, Nop, OpStaticIndices,
    /* 8 */ OpDynamicIndices, OpStageTexture, OpState, Nop, OpVsMatrix, Nop, Nop, Nop,
    /* 16 */ OpDraw, OpDrawIndexed, OpDrawIndexed, PcodeOps::SkinPaletteX87, PcodeOps::SkinPaletteSse,
    /* 21 */ PcodeOps::SkinPalette3DNow, PcodeOps::SoftPaletteX87, PcodeOps::SoftPaletteSse,
    /* 24 */ PcodeOps::SoftPalette3DNow, Nop, Nop, Nop, PcodeOps::SkinWeights, Nop, OpVsConstants, OpVsConstants,
    /* 32 */ OpStageTexture, OpStateCopy, Nop, OpVsMatrix, Nop, PcodeOps::SkinPaletteX87, PcodeOps::SkinPaletteSse,
    /* 39 */ PcodeOps::SkinPalette3DNow, PcodeOps::SoftPaletteX87, PcodeOps::SoftPaletteSse,
    /* 42 */ PcodeOps::SoftPalette3DNow, Nop, Nop, Nop, OpVsConstants, OpDrawCounted,
    /* 48 */ OpDrawIndexedCounted, OpDrawIndexedCounted, OpLighting, OpWorld, OpView, OpTextureMatrix,
    /* 54 */ OpTextureMatrix, OpTextureMatrix, OpTextureMatrix, OpTextureMatrix, OpTextureMatrix, OpTextureMatrix,
    /* 60 */ OpTextureMatrix, OpProjection, OpWorldScreen, Nop, OpPassBlock<DrawPlain>,
    /* 65 */ OpPassBlock<DrawIndexedPlain>, OpPassBlock<DrawCountedFromElements>, OpPassBlock<DrawIndexedCounted>,
    /* 68 */ Nop, OpSection, OpPsMatrix, OpPsMatrix, OpPsConstants, OpPsConstants, Nop, PcodeOps::SoftSkin,
    /* 76 */ OpDynamicStreamVar, OpTextureFactor,
};

// Nested ops of one pass: up to its end of pass or the block's end.
void RunNested(uint32_t* end) {
  // Advances the cursor but not the operand, and stops on the end of pass without stepping over
  // it; OpPassBlock does that.
  while (gPcode.cursor < end && OpIndex(*gPcode.cursor) != PC_ENDPASS) {
    kHandlers[OpIndex(*gPcode.cursor)](gPcode.cursor);
    gPcode.cursor += OpLength(*gPcode.cursor);
  }
}

}  // namespace

// Runs the section that the geoprim's technique variable selects. Variable 0 has to point at the
// draw parameters, which are copied before the first op runs. A negative slot, or one without a
// section, draws nothing.
void RenderMethod::Run(Geoprim* geoprim) {
  RenderMethod* m = geoprim->method.get();
  ClearStageTextureTable();
  gPcode.indices = nullptr;  // a buffer of an earlier draw may be gone
  RenderVariable* base = geoprim->Variables();
  gPcode.base = gPcode.operand = base;
  const int32_t slot = m->techniqueVariable == -1 ? 0 : *DataOf<const int16_t>(base[m->techniqueVariable]);
  ETTObject* e = m->effect.get();
  if (e && gEffectHooks.setCurrentSlot) gEffectHooks.setCurrentSlot(e, static_cast<uint32_t>(slot));
  gPcode.effect = e;
  std::memcpy(gPcode.params, base[0].data.get(), sizeof gPcode.params);
  uint32_t* section = slot < 0 ? nullptr : m->Section(static_cast<uint32_t>(slot));
  if (!section) return;
  // The state carries over from the previous draw when a section sets none; the scratch state
  // covers the first draw of all.
  if (!gPcode.state) gPcode.state = &g_scratch;
  gPcode.cursor = section;
  // The section op runs outside the loop so that the operand does not advance after it: the next
  // op starts at variable 0.
  kHandlers[OpIndex(*gPcode.cursor)](gPcode.cursor);
  gPcode.cursor += OpLength(*gPcode.cursor);
  while (*gPcode.cursor != 0) {
    kHandlers[OpIndex(*gPcode.cursor)](gPcode.cursor);
    gPcode.cursor += OpLength(*gPcode.cursor);
    ++gPcode.operand;
  }
  // Draws made outside the methods never light by a method's form.
  ClearIrradiance();
}

void SetLightingAndFogOff() {
  if (!Dev()) return;
  ClearIrradiance();
  // Going through the caches lets the next section or OpLighting see that the states are off and
  // turn them on again where needed.
  SetCachedState(&g_lightingCache, gpu::RS_LIGHTING, 0);
  SetCachedState(&g_fogEnableCache, gpu::RS_FOGENABLE, 0);
}

}  // namespace VORN

namespace Constructors {
// Ties preparation to an object's loading: Prepare keeps the loader pointer in the method, and the
// slot count it returns is dropped here.
void RenderMethodConstructor(void* object, void* loader, const char*) {
  VORN::RenderMethod::Prepare(static_cast<VORN::RenderMethod*>(object), loader);
}
// Gives back what Prepare made; the memory of the object itself is not freed here.
void RenderMethodDestructor(void* object) { VORN::RenderMethod::Release(static_cast<VORN::RenderMethod*>(object)); }
}  // namespace Constructors
