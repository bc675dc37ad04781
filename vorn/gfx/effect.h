// Effects: the techniques of a render method, checked against the device once
// and chosen per technique slot.
//
// An effect description is a run of 32-bit words (the render method's
// compiled effect):
//   word 0     technique slots
//   word 1     (not read)
//   word 2     n, then n vertex-shader declaration tokens ending with
//              0xFFFFFFFF (shared by every vertex shader of the effect)
//   next       the number of techniques, then the techniques.
// Technique: (not read), its slot, a, b, then a + b state assignments (its
// own), the number of passes, then the passes.
// Pass: (not read), a, b, (not read: 548), then a + b + 3 state assignments.
// Assignment, by its first word (the kind):
//   3  stage, slot      bind StageTextureTable[slot] to texture stage `stage`
//   4  137 words        a TextureStageBlock, applied (in passes)
//   5  offset, value    the GeoPrimState word at that byte offset = value
//   6  n, n tokens      a vertex shader: the declaration and this function
//   7  n, n tokens      a pixel shader (n = 0: none)
//   8  n, n words       the fixed-function pipeline; the first word is the
//                       vertex format code
//
// ETTObject::Create reads the description, checks every count, token run and
// kind against its length (a malformed effect is refused: null and one
// message), builds the techniques (their shader records are made), checks
// each on the device (its assignments against the capability record copied
// by the first effect, then each pass applied and ValidateDevice asked for a
// single pass) and selects for each slot the first valid technique of its
// group; a group with none spills into the next. The description must stay
// alive as long as the effect: shader records and blocks refer to its words.
//
// Drawing: the render method sets the current slot, GetPassCount applies the
// selected technique's own assignments and gives its pass count, SetPass
// applies one pass. A slot with no technique draws nothing (0 passes) and is
// reported once per effect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/gpu/codes.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/stageblock.h"

namespace VORN {

class GeoPrimState;
class TAR;
class VertexShaderRecord;
class PixelShaderRecord;

// The textures of the running render method by slot (the interpreter's
// stage-texture op fills them); kind-3 assignments bind them to stages.
constexpr uint32_t kStageTextureSlots = 8;
extern TAR* gStageTextureTable[kStageTextureSlots];
void ClearStageTextureTable();

enum AssignmentKind : uint32_t {
  kAssignStageTexture = 3,
  kAssignStageBlock = 4,
  kAssignPrimState = 5,
  kAssignVertexShader = 6,
  kAssignPixelShader = 7,
  kAssignFixedFunction = 8,
};

// The byte offsets of GeoPrimState words that validation checks.
enum PrimStateOffset : uint32_t {
  kDepthTestOffset = 16,
  kAlphaTestOffset = 32,
  kBlendOperationOffset = 48,
  kSourceBlendOffset = 52,
  kDestinationBlendOffset = 56,
};

struct ETTStateAssignment {
  uint32_t kind;
  // 3: stage and slot; 5: byte offset and value.
  uint32_t first;
  uint32_t second;
  TextureStageBlock* block;          // 4 (a copy of the description's words)
  VertexShaderRecord* vertexShader;  // 6 and 8
  PixelShaderRecord* pixelShader;    // 7 (null: no pixel shader)
  bool refused;                      // 7: the device cannot run the shader

  // Whether the device can take the assignment (the copied capabilities).
  bool IsValid() const;
  // On the device (kind 4 only when `stageBlocks`), kind 5 into `state`.
  void Apply(GeoPrimState* state, bool stageBlocks) const;
};

class ETTPass {
 public:
  ETTStateAssignment* assignments;  // tag "ETTPass::mpStateAssignments"
  uint32_t count;

  // Every assignment valid, and the device validates the pass applied on
  // default-shape textures in one pass (a lost device is restored and asked
  // once more).
  bool IsValid() const;
  void ApplyForValidation() const;
};

class ETTTechnique {
 public:
  ETTStateAssignment* assignments;  // tag "ETTTechnique::mpStateAssignments"
  uint32_t count;
  uint32_t passCount;
  ETTPass* passes;  // tag "ETTTechnique::mpPasses"
  uint32_t slot;

  bool IsValid() const;
};

class ETTObject : public HookAllocated {
 public:
  // The effect of the description's `words` words, built, validated and
  // selected on the current device; null (one message) when malformed.
  static ETTObject* Create(const uint32_t* description, uint32_t words);
  // Every shader record the assignments made released, the arrays freed.
  ~ETTObject();
  ETTObject(const ETTObject&) = delete;
  ETTObject& operator=(const ETTObject&) = delete;

  // The selected technique of the current slot: its own assignments applied
  // to the device and to `state`; its pass count (also in *count when given).
  // 0 when the slot has no technique.
  uint32_t GetPassCount(uint32_t* count, GeoPrimState* state);
  // Pass `pass` of that technique applied (nothing when out of range).
  void SetPass(uint32_t pass, GeoPrimState* state);
  // The end of the passes: nothing to do.
  void EndPasses() {}

  // Set by the render method for each draw; a slot past the last is kept and
  // draws nothing.
  void SetCurrentSlot(uint32_t slot) { currentSlot_ = slot; }
  uint32_t GetCurrentSlot() const { return currentSlot_; }
  uint32_t GetSlotCount() const { return slotCount_; }
  uint32_t GetTechniqueCount() const { return techniqueCount_; }
  // The technique selected for `slot` (its index is also the number of the
  // Pcode section the render method runs); -1 and null for none.
  int32_t GetSelectedIndex(uint32_t slot) const;
  const ETTTechnique* GetSelectedTechnique(uint32_t slot) const;
  const ETTTechnique* GetTechnique(uint32_t index) const;
  bool IsTechniqueValid(uint32_t index) const;
  const uint32_t* GetDeclaration() const { return declaration_; }
  uint32_t GetDeclarationWords() const { return declarationWords_; }

  // Running index over the slot groups: each slot takes the first valid
  // technique from where the last group's search stopped.
  void SelectTechniques();

 private:
  ETTObject() = default;
  const ETTTechnique* Current() const;

  const uint32_t* declaration_ = nullptr;
  uint32_t declarationWords_ = 0;
  uint32_t techniqueCount_ = 0;
  uint8_t* techniqueValid_ = nullptr;                 // "ETTObject::mpTechniqueValid"
  ETTTechnique* techniques_ = nullptr;                // "ETTObject::mpTechniques"
  const ETTTechnique** selectedTechnique_ = nullptr;  // "ETTObject::mppSelectedTechnique"
  int32_t* selectedIndex_ = nullptr;                  // "ETT Selected Techinque Indices"
  uint32_t slotCount_ = 0;
  uint32_t currentSlot_ = 0;
  bool emptySlotReported_ = false;

  friend class EffectReader;
};

// Only checks the description's layout (no device): true when Create would
// read it. `why` (when given) receives the first fault.
bool CheckEffectDescription(const uint32_t* description, uint32_t words, char* why, size_t whySize);

// The capabilities the first effect copied (valid once one was built), and
// the card id beside them.
const gpu::Caps* EffectCaps();
uint32_t EffectCardId();
// Forgets the copy: the adapter it describes is gone.
void ForgetEffectCaps();

}  // namespace VORN
