// Render methods: the library's unit of drawing. A method holds a Pcode
// block (pcode.h) with one section per technique of its effect, and the
// effect that picks for each technique slot the section to run. A Geoprim
// names the method and supplies the data of each of its variables;
// RenderMethod::Run draws one.
//
// The method record is thirteen 32-bit words in a fixed order, because
// relocatable objects carry methods laid out in place; its references are
// 32-bit words (Ptr32).
//
// Life: static methods register themselves before main on the method list.
// The first open of a render target prepares every listed method (the
// Pcode-to-use table, the static streams) and then completes the copies that
// waited for their parent; the target's going releases them.
#pragma once

#include <cstdint>

#include "platform/ptr32.h"
#include "vorn/gfx/pcode.h"

struct LoadedObject;

namespace VORN {

class ETTObject;
class GeoPrimState;
class TAR;
struct IndexBuffer;

// What a render method asks of its effect (rendermethod_effect.cpp answers
// through ETTObject; tests may put their own). A method without an effect
// (no description, or one the effect refused) has one slot, runs section 0
// and draws one pass.
struct EffectHooks {
  ETTObject* (*build)(const uint32_t* description);
  void (*destroy)(ETTObject* effect);
  uint32_t (*slotCount)(const ETTObject* effect);
  // The technique (and section) selected for the slot; negative: none.
  int32_t (*selectedTechnique)(const ETTObject* effect, uint32_t slot);
  void (*setCurrentSlot)(ETTObject* effect, uint32_t slot);
  uint32_t (*passCount)(ETTObject* effect, GeoPrimState* state);
  void (*setPass)(ETTObject* effect, uint32_t pass, GeoPrimState* state);
  void (*endPasses)(ETTObject* effect);
};
extern EffectHooks gEffectHooks;

struct RenderVariable {
  uint32_t count;
  Ptr32<void> data;
};
static_assert(sizeof(RenderVariable) == 8);

// Variable 0's data.
struct DrawParameters {
  uint32_t elements;    // indices for indexed draws, vertices otherwise
  uint32_t vertices;
  uint32_t primitives;
  uint32_t uploaded;    // nonzero: the dynamic data is already in its buffers
};

class RenderMethod;

// The draw record: the method, then one RenderVariable per variable.
struct Geoprim {
  Ptr32<RenderMethod> method;
  RenderVariable* Variables() { return reinterpret_cast<RenderVariable*>(&method + 1); }
};

// One entry of op 4's buffer table.
struct StaticStreamEntry {
  uint32_t baseVertex;
  uint32_t buffer;  // VertexBuffer*
};

class RenderMethod {
 public:
  // A static method: pushed onto the method list. The Pcode block must have
  // its size word in front (pcode.h).
  RenderMethod(uint32_t* pcode, const uint32_t* effectDescription, ETTObject* effect,
               const Ptr32<const char>* variableNames, uint32_t noStaticStreams, const char* name);
  // A copy with its own Pcode block: made at once when the parent has its
  // effect, else when the device is next set up.
  explicit RenderMethod(RenderMethod& parent);
  RenderMethod(const RenderMethod&) = delete;
  RenderMethod& operator=(const RenderMethod&) = delete;
  ~RenderMethod();

  // The "RenderMethod" constructor: the Pcode-to-use table and the streams.
  // Returns the slot count. A block that fails the check gets a table of null
  // entries (nothing drawn) and one message.
  static uint32_t Prepare(RenderMethod* method, void* loader);
  // Streams, the effect (when not shared from a parent) and the table freed.
  static void Release(RenderMethod* method);
  // A method stored in a loaded object, before its constructor runs: every
  // word the constructor follows must be as the object writer leaves it.
  // The run-time words (the Pcode-to-use table, the effect, the list link,
  // the parent, the loader) and the owned-Pcode flag are 0; the Pcode block
  // and the effect description (when present) lie whole, with their size
  // words, inside one section of the object and the Pcode passes its check;
  // the variable-name table and every name it lists, the method's name and
  // the stream block lie inside the object; the technique variable is -1 or
  // one of the variables. Null when it may be constructed, else the reason.
  static const char* CheckStored(const RenderMethod* method, const LoadedObject* object);
  static void Run(Geoprim* geoprim);
  // After a morph changed vertex data: every op 4 of the sections the
  // geoprim can run uploads its current frame when the frame's dirty word
  // (after the frames' data in the op's variable) has bit 0, which is
  // cleared; every op 75 refreshes its packed source from the variable and
  // has its skinning buffer refill the current frame.
  static void UploadMorphedStreams(RenderMethod* method, Geoprim* geoprim);
  // Model construction: ops 2, 10 and 12 become no-ops for every geoprim of
  // a model after its first that uses the method most recently passed.
  static void StripRepeatedSetup(RenderMethod* method, Geoprim* geoprim, uint32_t index);

  // The device's life: the first set-up prepares the method list and
  // completes the pending copies; the release releases the list.
  static void PrepareAll();
  static void ReleaseAll();
  static RenderMethod* FirstMethod();
  // Takes a static method off the list (tests, unloaded modules).
  static void Unlist(RenderMethod* method);
  bool IsPending() const;

  void CopyFromParent();
  uint32_t SlotCount() const;
  // The slot's section, or null.
  uint32_t* Section(uint32_t slot) const;

  Ptr32<uint32_t> pcode;                       // 0
  Ptr32<Ptr32<uint32_t>> pcodeToUse;           // 1
  Ptr32<const uint32_t> effectDescription;     // 2
  Ptr32<ETTObject> effect;                     // 3
  Ptr32<RenderMethod> next;                    // 4
  Ptr32<const Ptr32<const char>> variableNames;  // 5
  uint32_t noStaticStreams;                    // 6
  uint32_t ownsPcode;                          // 7
  Ptr32<RenderMethod> parent;                  // 8
  Ptr32<uint32_t> streamBlock;                 // 9
  int32_t techniqueVariable;                   // 10
  Ptr32<const char> name;                      // 11
  Ptr32<void> loader;                          // 12

 private:
  bool BuildTable();
  void CreateStreams(uint32_t* section);
  void ShareStreams(uint32_t* section, uint32_t* reference);
  void ReleaseStreams(uint32_t* section, bool owner);
  // Ops 5, 76 and 8 give up their buffers: for good (the destructor: their
  // operands become -1) or to be made again at their next draw.
  void ReleaseDynamicBuffers(bool forGood);
};
static_assert(sizeof(RenderMethod) == 13 * 4, "the method record is thirteen words");

// The interpreter's state, one set for the library.
struct PcodeState {
  uint32_t* cursor;
  RenderVariable* operand;
  RenderVariable* base;
  uint32_t params[4];
  ETTObject* effect;
  GeoPrimState* state;
  uint32_t baseVertex;
  uint32_t pipelineKind;  // 1 fixed function, 0 vertex shader
  IndexBuffer* indices;
  uint8_t identity;
};
extern PcodeState gPcode;
// The current data frame of the model being drawn (0 until models set it).
extern uint32_t gDataFrame;
// The state the interpreter starts from and that op 33 copies into.
GeoPrimState& ScratchGeoPrimState();
// The device-lifetime caches of the section header and the transform ops
// forgotten (a new device).
void ResetPcodeCaches();
// Lighting and fog switched off, each only when the cache says it is on or
// unknown (the font runs).
void SetLightingAndFogOff();

}  // namespace VORN

namespace Constructors {
// The "RenderMethod" constructor type of the loader: Prepare and Release.
void RenderMethodConstructor(void* object, void* loader, const char* symbol);
void RenderMethodDestructor(void* object);
}  // namespace Constructors
