/*
 * Keeps vertex and pixel shader records in two linked lists and creates and deletes the device
 * shaders behind them. A vertex record first looks for a live record with equal tokens and joins
 * its shader; a pixel record asks the device for its own. ReleaseAll and RecreateAll walk the
 * lists around a device loss and build again from the caller's tokens, which therefore have to
 * outlive the records.
 */
#include "vorn/gfx/shaders.h"

#include "vorn/gfx/caps.h"
#include "vorn/gfx/statecache.h"

namespace VORN {

namespace {

constexpr uint32_t kDeclarationEnd = 0xFFFFFFFFu;
// Declarations and functions longer than this are not believed.
constexpr uint32_t kMaxTokens = 0x10000;

VertexShaderRecord* g_vertexShaders = nullptr;
PixelShaderRecord* g_pixelShaders = nullptr;

// Tokens of a declaration up to and including its end token (0 when none
// within the limit).
uint32_t DeclarationWords(const uint32_t* declaration) {
  if (!declaration) return 0;
  for (uint32_t i = 0; i < kMaxTokens; ++i) {
    if (declaration[i] == kDeclarationEnd) return i + 1;
  }
  return 0;
}

bool SameTokens(const uint32_t* a, const uint32_t* b, uint32_t words) {
  // Also true for two null functions, so records that are declarations alone can share a shader.
  if (a == b) return true;
  if (!a || !b) return false;
  for (uint32_t i = 0; i < words; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

template <typename T>
void Link(T* record, T** head) {
  record->next = *head;
  if (*head) (*head)->prev = record;
  *head = record;
}

template <typename T>
void Unlink(T* record, T** head) {
  if (record->prev) record->prev->next = record->next;
  if (record->next) record->next->prev = record->prev;
  if (*head == record) *head = record->next;
  record->next = record->prev = nullptr;
}

}  // namespace

// Vertex shaders.

// A shader without function tokens is a declaration alone: the fixed
// function draws over the streams it maps, so it is no program.
VertexShaderRecord::VertexShaderRecord(const uint32_t* decl, const uint32_t* func, uint32_t words)
    : declaration(decl), function(words ? func : nullptr), functionWords(words) {
  Make();
  Link(this, &g_vertexShaders);
}

VertexShaderRecord::VertexShaderRecord(uint32_t fvf) : handle(fvf), fixedFunction(true) {
  Link(this, &g_vertexShaders);
}

VertexShaderRecord::~VertexShaderRecord() {
  Unlink(this, &g_vertexShaders);
  if (!fixedFunction) Drop();
}

void VertexShaderRecord::Make() {
  const uint32_t words = DeclarationWords(declaration);
  // A null or unterminated declaration leaves handle 0 and no user count.
  if (words == 0) return;
  for (VertexShaderRecord* r = g_vertexShaders; r; r = r->next) {
    // The constructor calls Make before Link, but RecreateAll calls it on linked records, hence
    // the test against this. Records without a count hold no shader at the moment and cannot be
    // joined.
    if (r == this || r->fixedFunction || !r->users || r->handle == 0 || r->functionWords != functionWords) continue;
    if (DeclarationWords(r->declaration) != words || !SameTokens(r->declaration, declaration, words) ||
        !SameTokens(r->function, function, functionWords)) {
      continue;
    }
    handle = r->handle;
    users = r->users;
    ++*users;
    return;
  }
  gpu::Device* device = GetDevice();
  if (!device) return;
  const bool hardware = UseHardwareVertexShaders();
  // Puts the device in the mode that the usage flag below names. A change of mode also empties the
  // state cache, so bindings have to be set again afterwards.
  SetSoftwareVertexProcessing(!hardware);
  uint32_t made = 0;
  if (gpu::Failed(device->CreateVertexShader(declaration, words, function, &made,
                                             hardware ? 0u : static_cast<uint32_t>(gpu::USAGE_SOFTWAREPROCESSING)))) {
    return;
  }
  handle = made;
  users = new uint32_t(1);
}

void VertexShaderRecord::Drop() {
  if (!users) return;
  // The count is one heap word shared by the whole group. With three equal records ReleaseAll
  // takes it from 3 to 0 and the third deletes the shader; RecreateAll then makes it once with
  // count 1, and the other two raise it to 3.
  if (--*users == 0) {
    if (gpu::Device* device = GetDevice()) device->DeleteVertexShader(handle);
    delete users;
  }
  // Cleared for every record, not just the last, so a second Drop does nothing and RecreateAll
  // sees that the shader is gone.
  users = nullptr;
  handle = 0;
}

void VertexShaderRecord::ReleaseAll() {
  for (VertexShaderRecord* r = g_vertexShaders; r; r = r->next) {
    // A fixed-function handle is a format code that stays valid without a device object.
    if (!r->fixedFunction) r->Drop();
  }
}

void VertexShaderRecord::RecreateAll() {
  for (VertexShaderRecord* r = g_vertexShaders; r; r = r->next) {
    if (!r->fixedFunction && !r->users && r->declaration) r->Make();
  }
}

VertexShaderRecord* VertexShaderRecord::Head() { return g_vertexShaders; }

// Pixel shaders.

PixelShaderRecord::PixelShaderRecord(const uint32_t* func, uint32_t count) : function(func), words(count) {
  Make();
  Link(this, &g_pixelShaders);
}

PixelShaderRecord::~PixelShaderRecord() {
  Unlink(this, &g_pixelShaders);
  Drop();
}

void PixelShaderRecord::Make() {
  gpu::Device* device = GetDevice();
  uint32_t made = 0;
  // Failure leaves handle 0, which Drop reads as nothing to release and RecreateAll as a record to
  // try again.
  if (!device || !function || words == 0 || gpu::Failed(device->CreatePixelShader(function, words, &made))) return;
  handle = made;
  refs = 1;
}

void PixelShaderRecord::Drop() {
  if (handle == 0) return;
  if (--refs == 0) {
    if (gpu::Device* device = GetDevice()) device->DeletePixelShader(handle);
  }
  handle = 0;
  refs = 0;
}

void PixelShaderRecord::ReleaseAll() {
  for (PixelShaderRecord* r = g_pixelShaders; r; r = r->next) r->Drop();
}

void PixelShaderRecord::RecreateAll() {
  for (PixelShaderRecord* r = g_pixelShaders; r; r = r->next) {
    if (r->handle == 0) r->Make();
  }
}

}  // namespace VORN
