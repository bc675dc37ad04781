// The GL back end: OpenGL 3.3 core in the device window (made with
// os::WINDOW_OPENGL), entry points through SDL_GL_GetProcAddress.
//
// The back buffer and depth-stencil are renderbuffers of a framebuffer
// object (colour RGBA8 whatever 16- or 32-bit format is reported, depth 24
// with stencil 8); `Present` blits the back buffer to the window, scaled
// with its aspect kept, and swaps (presentation interval IMMEDIATE: swap
// interval 0, else 1). Draws run the fixed-function pipeline (ffp/): the
// draw's state makes a key, the key a generated program kept in a cache of
// 256; its uniforms go up when they differ from what that program last
// had. Output states (depth, stencil, blending, colour mask, fill, culling,
// depth bias) are GL state sent when changed; flat shading takes the first
// vertex's colours. Each texture stage has its own unit and sampler object.
// Texture levels are expanded to 32-bit colour on the CPU (format.h) and
// uploaded when first drawn after a change (P8 also when the palette
// changes). After its programs and buffers exist the device allocates
// nothing per draw or frame.
//
// Conventions (device.h): the framebuffer's rows are stored top down (clip
// y is turned over), so viewports, clears and readbacks use the device's own
// rows and GL's edge rule includes the top and left edges as the device's
// does; clip z runs 0..w (z' = 2z - w); pixel centres move by half a pixel,
// so screen position (10, 10) is the centre of pixel (10, 10). Present turns
// the picture upright for the window.
#include <GL/glcorearb.h>
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/gpu/backends.h"
#include "os/gpu/ffp/cache.h"
#include "os/gpu/ffp/generate.h"
#include "os/gpu/format.h"
#include "os/window.h"

namespace gpu {

namespace {

// The GL entry points the device uses.
#define KIVO_GL_FUNCTIONS(X)                                           \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                             \
  X(PFNGLATTACHSHADERPROC, AttachShader)                               \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                   \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                   \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                         \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                       \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                 \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                 \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                         \
  X(PFNGLBLENDEQUATIONPROC, BlendEquation)                             \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                                     \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                         \
  X(PFNGLBUFFERDATAPROC, BufferData)                                   \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                             \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)           \
  X(PFNGLCLEARPROC, Clear)                                             \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                   \
  X(PFNGLCLEARDEPTHPROC, ClearDepth)                                   \
  X(PFNGLCLEARSTENCILPROC, ClearStencil)                               \
  X(PFNGLCOLORMASKPROC, ColorMask)                                     \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                             \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                             \
  X(PFNGLCREATESHADERPROC, CreateShader)                               \
  X(PFNGLCULLFACEPROC, CullFace)                                       \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                             \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                   \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                             \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                 \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                           \
  X(PFNGLDELETESHADERPROC, DeleteShader)                               \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                           \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                   \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                     \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                     \
  X(PFNGLDEPTHRANGEPROC, DepthRange)                                   \
  X(PFNGLDISABLEPROC, Disable)                                         \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)       \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                   \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)           \
  X(PFNGLENABLEPROC, Enable)                                           \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)         \
  X(PFNGLFINISHPROC, Finish)                                           \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)         \
  X(PFNGLFRONTFACEPROC, FrontFace)                                     \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                   \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                         \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                       \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                                 \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                 \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                         \
  X(PFNGLGETERRORPROC, GetError)                                       \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                     \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                               \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                       \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                 \
  X(PFNGLGETSTRINGPROC, GetString)                                     \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                   \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                 \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                 \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                                 \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                             \
  X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex)                         \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                                   \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                   \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                 \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                     \
  X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                   \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                     \
  X(PFNGLSCISSORPROC, Scissor)                                         \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                               \
  X(PFNGLSTENCILFUNCPROC, StencilFunc)                                 \
  X(PFNGLSTENCILMASKPROC, StencilMask)                                 \
  X(PFNGLSTENCILOPPROC, StencilOp)                                     \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                   \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                             \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                     \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                     \
  X(PFNGLUNIFORM4FPROC, Uniform4f)                                     \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                   \
  X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)                       \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                       \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                   \
  X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                           \
  X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer)               \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                 \
  X(PFNGLVIEWPORTPROC, Viewport)

// The list above is expanded twice, into null pointers and into the code that fills them, so a new
// GL call needs one more line there and nothing here. Load goes on after a name that is not found,
// so a false result can leave some pointers set and others null.
struct Gl {
#define KIVO_GL_MEMBER(type, name) type name = nullptr;
  KIVO_GL_FUNCTIONS(KIVO_GL_MEMBER)
#undef KIVO_GL_MEMBER
  bool Load() {
    bool ok = true;
// The member's name is joined to "gl": Clear is looked up as glClear.
#define KIVO_GL_LOAD(type, name)                                                 \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));              \
  ok = ok && name != nullptr;
    KIVO_GL_FUNCTIONS(KIVO_GL_LOAD)
#undef KIVO_GL_LOAD
    return ok;
  }
};

GLenum Compare(uint32_t f) {
  // Both sides list the eight comparisons in the same order, so the distance from NEVER is enough:
  // CMP_NEVER + 3 becomes GL_NEVER + 3, which is GL_LEQUAL. A value out of range passes
  // everything.
  return f >= CMP_NEVER && f <= CMP_ALWAYS ? GL_NEVER + (f - CMP_NEVER) : GL_ALWAYS;
}

GLenum BlendFactor(uint32_t b) {
  switch (b) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_ONE: return GL_ONE;
    case BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA: return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR: return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

// A factor over a target whose alpha is always 1.
uint32_t OpaqueTarget(uint32_t factor) {
  // StorageFor gives colour surfaces an RGBA8 renderbuffer whatever their format, so GL has a
  // stored alpha even where the device's format has none. Swapping the factors keeps that alpha
  // out of the blend.
  switch (factor) {
    case BLEND_DESTALPHA: return BLEND_ONE;
    case BLEND_INVDESTALPHA: return BLEND_ZERO;
    case BLEND_SRCALPHASAT: return BLEND_ZERO;  // min(source alpha, 1 - 1)
    default: return factor;
  }
}

GLenum BlendOp(uint32_t op) {
  switch (op) {
    case 2: return GL_FUNC_SUBTRACT;
    case 3: return GL_FUNC_REVERSE_SUBTRACT;
    case 4: return GL_MIN;
    case 5: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum StencilOpOf(uint32_t op) {
  // Indexed by the interface's number; 0 is treated as keep. Entries 4 and 5 stop at the ends of
  // the range, as GL_INCR and GL_DECR do, while 7 and 8 wrap around.
  static const GLenum kOps[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP,
                                GL_DECR_WRAP};
  return op < 9 ? kOps[op] : GL_KEEP;
}

GLenum Wrap(uint32_t mode) {
  switch (mode) {
    case TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case TADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

GLenum Mode(uint32_t primitive) {
  // Index 0 and anything past 6 fall back to points.
  static const GLenum kModes[] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                                  GL_TRIANGLE_FAN};
  return primitive < 7 ? kModes[primitive] : GL_POINTS;
}

// For row vectors, so a applies before b: world times view takes a vertex through the world first.
// out must be neither a nor b, because it is written while both are still being read.
void Multiply(const Matrix& a, const Matrix& b, Matrix* out) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      out->m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
}

// out = the transpose of the inverse of a's upper 3x3 (row-major); zeros for
// a singular matrix.
void NormalMatrix(const Matrix& a, float out[9]) {
  // Normals need this matrix to stay perpendicular to their surface under uneven scaling. A scale
  // of (2, 1, 1) has the diagonal cofactors 1, 2, 2 and determinant 2, and gives (0.5, 1, 1).
  const float(*m)[4] = a.m;
  float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  // Dividing by such a determinant would spread infinities or NaN through the matrix.
  if (det == 0.0f || !std::isfinite(det)) {
    std::memset(out, 0, 9 * sizeof(float));
    return;
  }
  float inv = 1.0f / det;
  // The cofactor matrix over the determinant is the inverse's transpose.
  out[0] = c00 * inv;
  out[1] = c01 * inv;
  out[2] = c02 * inv;
  out[3] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
  out[4] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
  out[5] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
  out[6] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
  out[7] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
  out[8] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
}

// Takes 0xAARRGGBB to red, green, blue, alpha in 0..1: 0x80FF0000 gives (1, 0, 0, 0.502).
void ColourOf(uint32_t argb, float out[4]) {
  out[0] = ((argb >> 16) & 255) / 255.0f;
  out[1] = ((argb >> 8) & 255) / 255.0f;
  out[2] = (argb & 255) / 255.0f;
  out[3] = (argb >> 24) / 255.0f;
}

// States are 32-bit words, and those with a float value hold its bits: 0x3F800000 is 1.0. Copying
// the bytes avoids reading an integer through a float pointer, which C++ does not allow.
float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// What the generated programs' uniforms hold, in groups that go up apart.
struct Uniforms {
  // The members are arrays because Differs compares and copies a group by its sizeof; this is why
  // even alphaRef is an array, of one.
  float viewport[4];
  float worldView[16];
  float projection[16];
  float normal[9];
  // Five vec4s: diffuse, ambient, specular, emissive, then the power followed by zeros.
  float material[20];
  float ambient[4];
  // 8 lights of 6 vec4s make 192 floats.
  float lights[ffp::kLightSlots * ffp::kLightVec4s * 4];
  float irradiance[40];
  float worldNormal[9];
  float fog[4];
  float fogColour[4];
  float factor[4];
  float alphaRef[1];
  float texMatrix[STAGE_COUNT][16];
};

constexpr GLsizeiptr kStreamBytes = 1 << 20;  // the ring for draws from memory

}  // namespace

// Carries out the Device hooks on one GL context. A draw turns the current state into a program,
// GL states, textures, uniforms and attributes, and sends just what differs from the shadow
// (shadow_ and known_) or from what the program's uniforms last held. Code that changes GL state
// without going through the shadow must record the change or forget the slots it touched;
// otherwise a later draw would skip a call it needs.
class GlDevice : public Device {
 public:
  GlDevice(Adapter* adapter, const CreationParameters& creation, const PresentParameters& parameters)
      : Device(adapter, creation, parameters) {}
  ~GlDevice() override;
  bool Start();
  PipelineStats GetPipelineStats() const override {
    return PipelineStats{programsMade_, static_cast<uint32_t>(cache_.Size()), cache_.Evictions(), programFailures_};
  }
  void Finish() override {
    MakeCurrent();
    gl_.Finish();
  }

 private:
  void DoClear(const Rect& area, uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
  void DoDraw(const DrawRequest& draw) override;
  Result DoPresent() override;
  Result DoReset() override;
  void DoReadSurface(Surface* surface) override;
  void DoBufferChanged(Buffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) override;
  // Nothing goes up here. UploadTexture looks at the texture's dirtyLevels at the next draw that
  // samples it, so several changes between two draws cost one upload.
  void DoTextureChanged(Texture*, uint32_t) override {}
  void DoRenderTargetChanged() override;
  void DoForget(Unknown* object) override;
  Result DoValidate(uint32_t* passes) override {
    *passes = 1;
    return OK;
  }
  bool DoWindowLost() override {
    // A windowed device is not reported lost; a full-screen one is while its window is minimised.
    return !parameters_.windowed && os::IsMinimised(static_cast<os::WindowHandle>(parameters_.deviceWindow));
  }

  // The last values handed to GL, so that a draw sends only what changed.
  enum Slot {
    kFramebuffer, kProgram, kVertexArray, kViewport, kDepthRange, kDepthTest, kDepthFunc,
    kDepthMask, kCull, kBlend, kBlendFunc, kBlendOp, kColourMask, kStencilTest, kStencilFunc, kStencilOp,
    kStencilMask, kPolygonMode, kDepthBias, kActiveUnit, kElementBuffer, kAttribute0,
    // From kAttribute0 on, the slots are ranges: one per vertex input, then five per stage in
    // StageSlot order. A new single slot goes before kAttribute0, and a new StageSlot needs the 5
    // raised both here and in StageSlotOf.
    kStage0 = kAttribute0 + ffp::kAttribCount,
    kSlotCount = kStage0 + STAGE_COUNT * 5
  };
  // Per stage: the bound texture, filters, addressing, border colour, level
  // of detail.
  enum StageSlot { kStageTexture, kStageFilter, kStageWrap, kStageBorder, kStageLod };
  static Slot StageSlotOf(uint32_t stage, StageSlot k) { return static_cast<Slot>(kStage0 + stage * 5 + k); }
  // The value of one slot, with unused words zero. Inside this class the plain name Key means this
  // type, so the pipeline's key has to be written ffp::Key.
  struct Key {
    uint32_t v[5];
  };
  // Records the value and returns true when it differs from what GL is known to have. It makes no
  // GL call itself: a caller that gets true must make the call, and one that has already made it
  // can use Change merely to note the fact.
  bool Change(Slot slot, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0, uint32_t e = 0) {
    Key k{{a, b, c, d, e}};
    if (known_[slot] && std::memcmp(&shadow_[slot], &k, sizeof(k)) == 0) return false;
    shadow_[slot] = k;
    known_[slot] = true;
    return true;
  }
  // The next Change of this slot returns true whatever its value, so the state is sent again.
  void Forget(Slot slot) { known_[slot] = false; }
  void ForgetAllState() { std::memset(known_, 0, sizeof(known_)); }
  // Lets floats sit in the shadow's words and be compared exactly.
  static uint32_t Bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
  }
  void Toggle(Slot slot, GLenum cap, bool on) {
    if (!Change(slot, on)) return;
    if (on) {
      gl_.Enable(cap);
    } else {
      gl_.Disable(cap);
    }
  }

  // A generated program and what its uniforms last held.
  struct Program {
    // 0 when the build for this slot failed; ProgramFor then gives no program and the draw is
    // skipped.
    GLuint name = 0;
    // -1 stands for a uniform the linked program does not use. GL ignores uniform calls at
    // location -1, so most of SendUniforms need not test for it.
    GLint uViewport = -1, uWorldView = -1, uProjection = -1, uNormalMatrix = -1, uMaterial = -1, uAmbient = -1,
          uLight = -1, uIrradiance = -1, uWorldNormalMatrix = -1, uFog = -1, uTexMatrix = -1, uFactor = -1, uFogColour = -1, uAlphaRef = -1;
    bool known = false;  // `last` holds what went up
    Uniforms last;
  };

  // GL calls go to whichever context is current on the thread, and another may have been made
  // current since the last hook ran. Asking first avoids a switch when nothing has changed.
  void MakeCurrent() {
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
  }
  bool StorageFor(Surface* surface);
  void ApplyStates();
  Program* ProgramFor(const DrawRequest& d);
  bool Build(Program* p);
  void SendUniforms(Program* p);
  void BindTextures();
  void UploadTexture(uint32_t stage, Texture* texture);
  void SetAttribute(GLuint location, const VertexElement* element, GLuint buffer, GLsizei stride, uintptr_t base);
  GLintptr StreamUpload(GLuint buffer, GLintptr* cursor, const void* data, size_t bytes);
  // Full screen waits for the refresh unless the interval is immediate; a
  // windowed present shows at once unless its swap effect asks for the
  // refresh (a program that paces its windowed frames itself is not held
  // up a second time).
  void SwapInterval() {
    const bool vsync = parameters_.windowed ? parameters_.swapEffect == SWAPEFFECT_COPY_VSYNC
                                            : parameters_.fullScreenPresentationInterval != PRESENT_INTERVAL_IMMEDIATE;
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
  }

  Gl gl_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  GLuint vao_ = 0, fbo_ = 0, readFbo_ = 0, samplers_[STAGE_COUNT] = {};
  GLuint streamVertices_ = 0, streamIndices_ = 0;
  // Byte offsets of the next free place in the two stream buffers; StreamUpload advances them in
  // multiples of 16.
  GLintptr vertexCursor_ = 0, indexCursor_ = 0;
  // An entry means something only where known_ is true, so it needs no initial value.
  Key shadow_[kSlotCount];
  bool known_[kSlotCount] = {};
  std::vector<uint32_t> expanded_;  // texture levels on their way up
  std::vector<uint8_t> pixels_;     // readbacks

  // The pipeline: the draw's key, the cache of programs by slot, the
  // uniforms of the draw, the source text of a program being made.
  ffp::Key key_;
  ffp::ProgramCache cache_;
  // Indexed by cache slot. It is not resized after Start, so the pointers ProgramFor returns stay
  // valid.
  std::vector<Program> programs_;  // ProgramCache::kCapacity, made at start
  Uniforms uniforms_;
  std::string vertexSource_, fragmentSource_;
  uint64_t programsMade_ = 0;
  uint64_t programFailures_ = 0;
};

// Returns null when Start fails, so a caller can tell that this back end is not available on the
// window.
Device* MakeGlDevice(Adapter* adapter, const CreationParameters& creation, const PresentParameters& parameters) {
  GlDevice* device = new GlDevice(adapter, creation, parameters);
  if (!device->Start()) {
    device->Release();
    return nullptr;
  }
  return device;
}

bool GlDevice::Start() {
  window_ = static_cast<SDL_Window*>(parameters_.deviceWindow);
  if (!window_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL)) return false;
  // SDL reads these attributes when it makes the context, so they come first. They are reset right
  // after, whether or not that worked, so that contexts made later do not inherit them.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  context_ = SDL_GL_CreateContext(window_);
  SDL_GL_ResetAttributes();
  if (!context_) return false;
  MakeCurrent();
  // Looked up with the context current, because on some platforms the entry points belong to a
  // context.
  if (!gl_.Load()) return false;

  gl_.GenVertexArrays(1, &vao_);
  // A core profile does not draw without a vertex array. This one serves all draws, and it
  // remembers the attribute pointers and the index buffer binding, so it has to be bound before
  // either is set.
  gl_.BindVertexArray(vao_);
  gl_.GenBuffers(1, &streamVertices_);
  gl_.BindBuffer(GL_ARRAY_BUFFER, streamVertices_);
  gl_.BufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
  gl_.GenBuffers(1, &streamIndices_);
  gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndices_);
  gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
  gl_.GenSamplers(STAGE_COUNT, samplers_);
  // Sampler s stays on unit s for the device's life, so BindTextures has only parameters to
  // change. A bound sampler object takes the place of the texture's own filter and wrap settings.
  for (GLuint unit = 0; unit < STAGE_COUNT; ++unit) gl_.BindSampler(unit, samplers_[unit]);
  // Flat shading takes the first vertex's colours.
  gl_.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  programs_.resize(ffp::ProgramCache::kCapacity);
  vertexSource_.reserve(16384);
  fragmentSource_.reserve(16384);
  gl_.GenFramebuffers(1, &fbo_);
  gl_.GenFramebuffers(1, &readFbo_);
  gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Counted in pixels: levels up to 256 x 256 fit without a further allocation, and a larger one
  // grows the vector when it is first uploaded.
  expanded_.reserve(256 * 256);
  if (!Init()) return false;
  SwapInterval();
  // Attaches the targets to fbo_ and leaves it bound, which the completeness check below relies
  // on.
  DoRenderTargetChanged();
  return gl_.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

GlDevice::~GlDevice() {
  // Start can fail before there is a context, and then no GL object exists either.
  if (!context_) return;
  MakeCurrent();
  if (gl_.DeleteProgram) {
    ForgetAll();
    for (Program& p : programs_) {
      if (p.name) gl_.DeleteProgram(p.name);
    }
    gl_.DeleteVertexArrays(1, &vao_);
    gl_.DeleteBuffers(1, &streamVertices_);
    gl_.DeleteBuffers(1, &streamIndices_);
    gl_.DeleteSamplers(STAGE_COUNT, samplers_);
    gl_.DeleteFramebuffers(1, &fbo_);
    gl_.DeleteFramebuffers(1, &readFbo_);
  }
  // The context is taken off the thread before it is deleted, so nothing is left current that no
  // longer exists.
  SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_DeleteContext(context_);
}

// Makes the surface's renderbuffer at its first use and keeps the name in backendName, so later
// calls do nothing. A null surface counts as done, which lets the depth target be absent. New
// storage has undefined contents until it is cleared or drawn to.
bool GlDevice::StorageFor(Surface* surface) {
  if (!surface) return true;
  if (surface->backendName) return true;
  GLuint name = 0;
  gl_.GenRenderbuffers(1, &name);
  gl_.BindRenderbuffer(GL_RENDERBUFFER, name);
  // D16 also gets 24 bits with stencil, so any depth surface fits the combined depth-stencil
  // attachment.
  gl_.RenderbufferStorage(GL_RENDERBUFFER, IsDepthFormat(surface->Format()) ? GL_DEPTH24_STENCIL8 : GL_RGBA8,
                          static_cast<GLsizei>(surface->Width()), static_cast<GLsizei>(surface->Height()));
  surface->backendName = name;
  return true;
}

void GlDevice::DoRenderTargetChanged() {
  if (!vao_) return;  // during Init, before the GL objects exist
  MakeCurrent();
  StorageFor(renderTarget_);
  StorageFor(depthTarget_);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderTarget_->backendName);
  // Name 0 detaches, so the depth buffer of an earlier target does not stay in use when there is
  // none now.
  gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depthTarget_ ? depthTarget_->backendName : 0);
  // The bind above went past the shadow, so what it says of the framebuffer may no longer hold.
  ForgetAllState();
}

Result GlDevice::DoReset() {
  MakeCurrent();
  // A renderbuffer keeps the size it was made with. With backendName at 0, StorageFor makes new
  // ones from the surfaces' size at the next attach.
  for (Surface* s : {backBuffer_, depthStencil_}) {
    if (s && s->backendName) {
      GLuint name = s->backendName;
      gl_.DeleteRenderbuffers(1, &name);
      s->backendName = 0;
    }
  }
  SwapInterval();
  return OK;  // the targets are attached again by the default states
}

void GlDevice::DoForget(Unknown* object) {
  // Before the entry points are loaded no GL name can have been made, so there is nothing to
  // delete.
  if (!object || !gl_.DeleteTextures) return;
  MakeCurrent();
  ForgetAllState();  // a deleted name is unbound, and GL may hand it out again
  // Zeroing the name matters as much as deleting it: UploadTexture, DoBufferChanged and StorageFor
  // take 0 to mean that the object is still to be made.
  if (auto* t = dynamic_cast<Texture*>(object)) {
    if (t->backendName) gl_.DeleteTextures(1, &t->backendName);
    t->backendName = 0;
  } else if (auto* b = dynamic_cast<Buffer*>(object)) {
    if (b->backendName) gl_.DeleteBuffers(1, &b->backendName);
    b->backendName = 0;
  } else if (auto* s = dynamic_cast<Surface*>(object)) {
    if (s->backendName) gl_.DeleteRenderbuffers(1, &s->backendName);
    s->backendName = 0;
  }
}

void GlDevice::DoClear(const Rect& area, uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  MakeCurrent();
  gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl_.Enable(GL_SCISSOR_TEST);
  // glClear ignores the viewport, so the scissor is what confines it to the area. The stored rows
  // run top down, so area.top is GL's y as it stands.
  gl_.Scissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
  GLbitfield mask = 0;
  if (flags & CLEAR_TARGET) {
    // glClear obeys the write masks, and an earlier draw may have closed them. Here and for depth
    // and stencil below, the mask is opened before clearing.
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.ClearColor(((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f,
                   (colour >> 24) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & CLEAR_ZBUFFER) {
    gl_.DepthMask(GL_TRUE);
    gl_.ClearDepth(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & CLEAR_STENCIL) {
    gl_.StencilMask(0xFF);
    gl_.ClearStencil(static_cast<GLint>(stencil & 0xFF));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  gl_.Clear(mask);
  gl_.Disable(GL_SCISSOR_TEST);
  // The framebuffer's binding is certain, so it is recorded. The masks were opened behind the
  // shadow, so they are forgotten and the next draw sets its own again.
  Change(kFramebuffer, fbo_);
  Forget(kColourMask);
  Forget(kDepthMask);
  Forget(kStencilMask);
}

// Works out the GL state for the coming draw from the render states. The details of a switched-off
// feature, such as the depth function, blend factors or stencil operations, are left as they are,
// since GL does not use them then; they are compared again once the feature is back on.
void GlDevice::ApplyStates() {
  const uint32_t* rs = renderStates_;
  const Viewport& v = viewport_;
  if (Change(kViewport, v.x, v.y, v.width, v.height)) {
    gl_.Viewport(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width),
                 static_cast<GLsizei>(v.height));
  }
  // The shadow holds words, so the two depths are compared by their bits.
  if (Change(kDepthRange, Bits(v.minZ), Bits(v.maxZ))) gl_.DepthRange(v.minZ, v.maxZ);

  bool depth = depthTarget_ && rs[RS_ZENABLE] != 0;
  Toggle(kDepthTest, GL_DEPTH_TEST, depth);
  if (depth && Change(kDepthFunc, rs[RS_ZFUNC])) gl_.DepthFunc(Compare(rs[RS_ZFUNC]));
  bool depthWrite = depth && rs[RS_ZWRITEENABLE];
  if (Change(kDepthMask, depthWrite)) gl_.DepthMask(depthWrite ? GL_TRUE : GL_FALSE);

  // Rows are stored top down, so GL's y runs down the screen as the
  // device's does, and GL's counter-clockwise (with y up) is clockwise on
  // screen: CULL_CW culls GL's counter-clockwise faces (front face CCW).
  uint32_t cull = rs[RS_CULLMODE] == CULL_CW || rs[RS_CULLMODE] == CULL_CCW ? rs[RS_CULLMODE] : CULL_NONE;
  // GL_FRONT below means counter-clockwise, GL's default front face, which nothing in this class
  // changes. A cull mode that is neither CW nor CCW has become CULL_NONE above.
  if (Change(kCull, cull)) {
    if (cull == CULL_NONE) {
      gl_.Disable(GL_CULL_FACE);
    } else {
      gl_.Enable(GL_CULL_FACE);
      gl_.CullFace(cull == CULL_CW ? GL_FRONT : GL_BACK);
    }
  }

  bool blend = rs[RS_ALPHABLENDENABLE] != 0;
  Toggle(kBlend, GL_BLEND, blend);
  if (blend) {
    // BOTHSRCALPHA and BOTHINVSRCALPHA as the source factor set both.
    uint32_t src = rs[RS_SRCBLEND], dest = rs[RS_DESTBLEND];
    if (src == BLEND_BOTHSRCALPHA) src = BLEND_SRCALPHA, dest = BLEND_INVSRCALPHA;
    if (src == BLEND_BOTHINVSRCALPHA) src = BLEND_INVSRCALPHA, dest = BLEND_SRCALPHA;
    // A target without alpha reads a destination alpha of 1.
    if (renderTarget_->Format() != FMT_A8R8G8B8) {
      // Done before Change, so the shadow holds the factors really in force. Moving between
      // targets with and without alpha then sends them again exactly when they differ.
      src = OpaqueTarget(src);
      dest = OpaqueTarget(dest);
    }
    if (Change(kBlendFunc, src, dest)) gl_.BlendFunc(BlendFactor(src), BlendFactor(dest));
    if (Change(kBlendOp, rs[RS_BLENDOP])) gl_.BlendEquation(BlendOp(rs[RS_BLENDOP]));
  }
  uint32_t cw = rs[RS_COLORWRITEENABLE] & 0xF;
  // Bits 0 to 3 are red, green, blue and alpha: a mask of 7 writes the colour and keeps the stored
  // alpha.
  if (Change(kColourMask, cw)) gl_.ColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);

  // D16 and D24X8 surfaces also have stencil bits in GL, because StorageFor uses one depth format.
  // The device's format has none, so the test stays off for them.
  bool stencil = depthTarget_ && depthTarget_->Format() == FMT_D24S8 && rs[RS_STENCILENABLE];
  Toggle(kStencilTest, GL_STENCIL_TEST, stencil);
  if (stencil) {
    if (Change(kStencilFunc, rs[RS_STENCILFUNC], rs[RS_STENCILREF], rs[RS_STENCILMASK])) {
      gl_.StencilFunc(Compare(rs[RS_STENCILFUNC]), static_cast<GLint>(rs[RS_STENCILREF]), rs[RS_STENCILMASK]);
    }
    if (Change(kStencilOp, rs[RS_STENCILFAIL], rs[RS_STENCILZFAIL], rs[RS_STENCILPASS])) {
      gl_.StencilOp(StencilOpOf(rs[RS_STENCILFAIL]), StencilOpOf(rs[RS_STENCILZFAIL]),
                    StencilOpOf(rs[RS_STENCILPASS]));
    }
    if (Change(kStencilMask, rs[RS_STENCILWRITEMASK])) gl_.StencilMask(rs[RS_STENCILWRITEMASK]);
  }
  if (Change(kPolygonMode, rs[RS_FILLMODE])) {
    // Mode 1 draws points, 2 lines, and any other value solid faces.
    gl_.PolygonMode(GL_FRONT_AND_BACK, rs[RS_FILLMODE] == 1 ? GL_POINT : rs[RS_FILLMODE] == 2 ? GL_LINE : GL_FILL);
  }
  // Depth bias: each step of ZBIAS pulls the surface one depth unit closer.
  uint32_t bias = rs[RS_ZBIAS] & 0xFF;
  if (Change(kDepthBias, bias)) {
    // GL has a separate offset switch for each polygon mode. Setting all three together keeps the
    // bias in force when the fill mode changes without the bias changing.
    for (GLenum cap : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT}) {
      if (bias) {
        gl_.Enable(cap);
      } else {
        gl_.Disable(cap);
      }
    }
    gl_.PolygonOffset(0.0f, -static_cast<float>(bias));
  }
}

void GlDevice::UploadTexture(uint32_t stage, Texture* texture) {
  bool palette = texture->Format() == FMT_P8;
  uint32_t dirty = texture->dirtyLevels;
  // A new palette changes no byte of the levels, so dirtyLevels cannot show it; comparing
  // generations does, and then the whole texture is expanded again.
  if (palette && texture->paletteGeneration != paletteGeneration_) dirty = 0xFFFFFFFFu;
  bool fresh = texture->backendName == 0;
  if (fresh) {
    gl_.GenTextures(1, &texture->backendName);
    dirty = 0xFFFFFFFFu;
  }
  // Change stands last so that it runs just for an existing, unchanged texture; if it returns
  // true, the bind below follows. With levels to upload, the bind is made even when the slot
  // already matches, because TexImage2D works on the active unit and that may be another one.
  if (!fresh && dirty == 0 && !Change(StageSlotOf(stage, kStageTexture), texture->backendName)) return;
  if (Change(kActiveUnit, stage)) gl_.ActiveTexture(GL_TEXTURE0 + stage);
  gl_.BindTexture(GL_TEXTURE_2D, texture->backendName);
  Change(StageSlotOf(stage, kStageTexture), texture->backendName);
  // GL's default for this limit is 1000. Without it, a texture whose levels stop before 1 x 1
  // would count as incomplete under a mipmap filter and sample as black.
  if (fresh) gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(texture->GetLevelCount() - 1));
  if (dirty == 0) return;
  const PaletteEntry* entries =
      currentPalette_ < PALETTE_COUNT ? &palettes_[size_t{currentPalette_} * 256] : nullptr;
  for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
    // dirtyLevels has 32 bits, and shifting by 32 or more is undefined, so a level past 31 goes up
    // whenever anything does.
    if (level < 32 && !(dirty & (1u << level))) continue;
    Surface* s = texture->LevelSurface(level);
    size_t count = size_t{s->Width()} * s->Height();
    // The vector grows but does not shrink, so repeated uploads of the same sizes allocate
    // nothing.
    if (expanded_.size() < count) expanded_.resize(count);
    if (!ExpandToArgb(s->Format(), s->Bits(), s->Bytes(), s->Pitch(), s->Width(), s->Height(), entries,
                      expanded_.data())) {
      // A level that cannot be expanded goes up as transparent black; otherwise expanded_ could
      // still hold colours from an earlier level.
      std::memset(expanded_.data(), 0, count * 4);
    }
    gl_.TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, static_cast<GLsizei>(s->Width()),
                   static_cast<GLsizei>(s->Height()), 0, GL_BGRA, GL_UNSIGNED_BYTE, expanded_.data());
  }
  // Cleared after the loop, once each marked level has gone up. The palette generation is stored
  // for other formats too, but is read for P8 alone.
  texture->dirtyLevels = 0;
  texture->paletteGeneration = paletteGeneration_;
}

void GlDevice::BindTextures() {
  for (uint32_t s = 0; s < STAGE_COUNT; ++s) {
    const ffp::StageKey& sk = key_.stages[s];
    // BuildKey leaves colourOp at 0 from the end of the chain on.
    if (sk.colourOp == 0) break;
    // ProgramFor sets the textured flags from textures_, so past this test the stage's pointer is
    // not null.
    if (!sk.sampled || !sk.textured) continue;
    Texture* texture = textures_[s];
    UploadTexture(s, texture);
    const uint32_t* st = stageStates_[s];
    GLuint sampler = samplers_[s];
    // Point 1, linear 2; anisotropic 3 is linear with the stage's
    // anisotropy; the flat-cubic and Gaussian filters are drawn linear.
    bool linearMin = st[TSS_MINFILTER] >= TEXF_LINEAR;
    bool linearMag = st[TSS_MAGFILTER] >= TEXF_LINEAR;
    // With a single level the mip filter can change nothing, so it is dropped and does not cause a
    // new call.
    uint32_t mip = texture->GetLevelCount() > 1 ? st[TSS_MIPFILTER] : TEXF_NONE;
    GLenum min = linearMin ? GL_LINEAR : GL_NEAREST;
    if (mip == TEXF_POINT) {
      min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    } else if (mip >= TEXF_LINEAR) {
      min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    // Either filter being anisotropic is enough. The degree is held to 1..16: 0 gives 1 and 40
    // gives 16. Without anisotropy it is 1, which puts the sampler back to plain filtering.
    uint32_t aniso = st[TSS_MINFILTER] == TEXF_ANISOTROPIC || st[TSS_MAGFILTER] == TEXF_ANISOTROPIC
                         ? (st[TSS_MAXANISOTROPY] < 1 ? 1 : st[TSS_MAXANISOTROPY] > 16 ? 16 : st[TSS_MAXANISOTROPY])
                         : 1;
    if (Change(StageSlotOf(s, kStageFilter), min, linearMag, aniso)) {
      gl_.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
      gl_.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
      gl_.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(aniso));
      gl_.GetError();  // a driver without anisotropy refuses the last call
    }
    if (Change(StageSlotOf(s, kStageWrap), st[TSS_ADDRESSU], st[TSS_ADDRESSV], st[TSS_ADDRESSW])) {
      gl_.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(Wrap(st[TSS_ADDRESSU])));
      gl_.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(Wrap(st[TSS_ADDRESSV])));
      gl_.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(Wrap(st[TSS_ADDRESSW])));
    }
    if (Change(StageSlotOf(s, kStageBorder), st[TSS_BORDERCOLOR])) {
      float border[4];
      ColourOf(st[TSS_BORDERCOLOR], border);
      gl_.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    }
    // The level-of-detail bias is a float's bits; MAXMIPLEVEL names the
    // largest level drawn, so it bounds the level of detail from below.
    if (Change(StageSlotOf(s, kStageLod), st[TSS_MIPMAPLODBIAS], st[TSS_MAXMIPLEVEL])) {
      float bias = FloatOf(st[TSS_MIPMAPLODBIAS]);
      gl_.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, std::isfinite(bias) ? bias : 0.0f);
      gl_.SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(st[TSS_MAXMIPLEVEL] & 0xFF));
    }
  }
}

void GlDevice::SetAttribute(GLuint location, const VertexElement* e, GLuint buffer, GLsizei stride, uintptr_t base) {
  Slot slot = static_cast<Slot>(kAttribute0 + location);
  // Points one location at an element of the vertex, or switches it off when the layout has none.
  if (!e) {
    if (Change(slot, 0)) gl_.DisableVertexAttribArray(location);
    return;
  }
  uintptr_t offset = base + e->offset;
  // These five words, with the leading 1 for enabled, are all that the calls below depend on. A
  // draw from the same buffer, place and layout as the last one therefore sends nothing.
  if (!Change(slot, 1, buffer, static_cast<uint32_t>(stride), static_cast<uint32_t>(offset), e->type)) return;
  // VertexAttribPointer captures the buffer bound at this moment, so the bind has to come before
  // it. The binding is not used afterwards and has no slot in the shadow.
  gl_.BindBuffer(GL_ARRAY_BUFFER, buffer);
  const void* at = reinterpret_cast<const void*>(offset);
  gl_.EnableVertexAttribArray(location);
  switch (e->type) {
    case VT_COLOUR:
      // Colours lie in memory as B, G, R, A; GL_BGRA puts them in order for the shader, and
      // GL_TRUE scales the bytes to 0..1.
      gl_.VertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at);
      break;
    case VT_UBYTE4:
      gl_.VertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, at);
      break;
    case VT_SHORT2:
    case VT_SHORT4:
      gl_.VertexAttribPointer(location, e->type == VT_SHORT2 ? 2 : 4, GL_SHORT, GL_FALSE, stride, at);
      break;
    default:
      // The float types are numbered in a row, so the distance from VT_FLOAT1 gives the component
      // count: VT_FLOAT3 gives 3.
      gl_.VertexAttribPointer(location, e->type - VT_FLOAT1 + 1, GL_FLOAT, GL_FALSE, stride, at);
      break;
  }
}

GLintptr GlDevice::StreamUpload(GLuint buffer, GLintptr* cursor, const void* data, size_t bytes) {
  // Appends the data to a stream buffer and returns the byte offset where it starts. Bytes already
  // written are not overwritten until the buffer gets fresh storage, so draws that GL has queued
  // still find their data.
  GLenum target = buffer == streamIndices_ ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  gl_.BindBuffer(target, buffer);
  // The bind has been made already; this keeps the shadow true. Without it, a later draw from an
  // index buffer could take its own binding to be still in place.
  if (target == GL_ELEMENT_ARRAY_BUFFER) Change(kElementBuffer, buffer);
  if (static_cast<GLsizeiptr>(bytes) > kStreamBytes) {
    // Larger than the ring: a buffer of its own size, once.
    gl_.BufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STREAM_DRAW);
    *cursor = kStreamBytes;  // the next draw starts the ring again
    return 0;
  }
  if (*cursor + static_cast<GLintptr>(bytes) > kStreamBytes) {
    // Null data gives the same name new storage, while GL keeps the old until queued draws are
    // done with it. Attribute pointers refer to the name, so those recorded in the shadow stay
    // good.
    gl_.BufferData(target, kStreamBytes, nullptr, GL_STREAM_DRAW);  // a fresh ring
    *cursor = 0;
  }
  // The next start is rounded up to 16: 100 bytes written at 0 leave the cursor at 112. The ring's
  // size is itself a multiple of 16, so rounding cannot go past its end.
  GLintptr at = *cursor;
  gl_.BufferSubData(target, at, static_cast<GLsizeiptr>(bytes), data);
  *cursor = (at + static_cast<GLintptr>(bytes) + 15) & ~GLintptr{15};
  return at;
}

bool GlDevice::Build(Program* p) {
  // Works from key_, so it has to run while key_ is still the key the slot was taken for. On
  // failure p is left untouched and its name stays 0.
  ffp::GenerateVertexShader(key_, &vertexSource_);
  ffp::GenerateFragmentShader(key_, &fragmentSource_);
  auto compile = [this](GLenum kind, const std::string& text) {
    GLuint sh = gl_.CreateShader(kind);
    const char* source = text.c_str();
    gl_.ShaderSource(sh, 1, &source, nullptr);
    gl_.CompileShader(sh);
    GLint ok = 0;
    gl_.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      gl_.GetShaderInfoLog(sh, sizeof(log) - 1, nullptr, log);
      std::fprintf(stderr, "gpu: a fixed-function %s shader does not compile: %s\n%s",
                   kind == GL_VERTEX_SHADER ? "vertex" : "fragment", log, text.c_str());
      gl_.DeleteShader(sh);
      return GLuint{0};
    }
    return sh;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, vertexSource_);
  GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragmentSource_) : 0;
  if (!vs || !fs) {
    if (vs) gl_.DeleteShader(vs);
    return false;
  }
  GLuint program = gl_.CreateProgram();
  gl_.AttachShader(program, vs);
  gl_.AttachShader(program, fs);
  gl_.LinkProgram(program);
  // A shader attached to a program lives on until the program goes, so both can be given up here
  // whether or not the link succeeded.
  gl_.DeleteShader(vs);
  gl_.DeleteShader(fs);
  GLint linked = 0;
  gl_.GetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[1024] = {};
    gl_.GetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
    std::fprintf(stderr, "gpu: a fixed-function program does not link: %s\n", log);
    gl_.DeleteProgram(program);
    return false;
  }
  p->name = program;
  // `last` may still hold the values of the program that had this slot before, so the first
  // SendUniforms must not compare against it.
  p->known = false;
  p->uViewport = gl_.GetUniformLocation(program, "uViewport");
  p->uWorldView = gl_.GetUniformLocation(program, "uWorldView");
  p->uProjection = gl_.GetUniformLocation(program, "uProjection");
  p->uNormalMatrix = gl_.GetUniformLocation(program, "uNormalMatrix");
  p->uMaterial = gl_.GetUniformLocation(program, "uMaterial");
  p->uAmbient = gl_.GetUniformLocation(program, "uAmbient");
  p->uLight = gl_.GetUniformLocation(program, "uLight");
  p->uIrradiance = gl_.GetUniformLocation(program, "uIrradiance");
  p->uWorldNormalMatrix = gl_.GetUniformLocation(program, "uWorldNormalMatrix");
  p->uFog = gl_.GetUniformLocation(program, "uFog");
  p->uTexMatrix = gl_.GetUniformLocation(program, "uTexMatrix");
  p->uFactor = gl_.GetUniformLocation(program, "uTFactor");
  p->uFogColour = gl_.GetUniformLocation(program, "uFogColour");
  p->uAlphaRef = gl_.GetUniformLocation(program, "uAlphaRef");
  // Uniform1i writes to the program in use, so the new one is made current here. That goes past
  // the shadow, hence the Forget. Stage s reads unit s for the program's whole life, so the
  // samplers are set once and not per draw.
  gl_.UseProgram(program);
  Forget(kProgram);
  for (uint32_t s = 0; s < STAGE_COUNT; ++s) {
    char name[16];
    std::snprintf(name, sizeof(name), "uSampler%u", s);
    GLint at = gl_.GetUniformLocation(program, name);
    if (at >= 0) gl_.Uniform1i(at, static_cast<GLint>(s));
  }
  ++programsMade_;
  return true;
}

GlDevice::Program* GlDevice::ProgramFor(const DrawRequest& d) {
  // Goes from state to key, from key to hash, and from hash to a cache slot, building a program
  // when the key is new. It leaves the key in key_, where Build, BindTextures and SendUniforms
  // read it, so it has to run before them.
  ffp::KeyInputs in{};
  in.renderStates = renderStates_;
  in.stageStates = stageStates_;
  in.layout = d.layout;
  uint32_t found = 0;
  for (size_t i = 0; i < lights_.size() && found < ffp::kLightSlots; ++i) {
    // Enabled lights are taken in list order, and SendUniforms does the same. The two loops must
    // agree, or the kind of one light would be used with the values of another.
    if (lights_[i].enabled) in.lightTypes[found++] = static_cast<uint8_t>(lights_[i].light.type);
  }
  for (uint32_t s = 0; s < STAGE_COUNT; ++s) {
    if (textures_[s]) in.texturedStages |= static_cast<uint8_t>(1u << s);
  }
  in.irradiance = irradianceOn_;
  ffp::BuildKey(in, &key_);
  uint64_t hash = ffp::HashKey(key_);
  int slot = cache_.Find(key_, hash);
  // A cached slot without a name is a key whose build failed. It gives null at once and is not
  // compiled again while it stays in the cache.
  if (slot >= 0) return programs_[slot].name ? &programs_[slot] : nullptr;
  bool evicted = false;
  slot = cache_.Insert(key_, hash, &evicted);
  Program& p = programs_[slot];
  // Insert may hand back the slot of an older key. Its program is deleted, and as GL may give the
  // same name to the next one, the shadow must not take the two for the same.
  if (p.name) {
    gl_.DeleteProgram(p.name);
    p.name = 0;
    Forget(kProgram);
  }
  if (!Build(&p)) {
    ++programFailures_;  // the slot stays empty: later draws of this key are skipped
    return nullptr;
  }
  return &p;
}

namespace {
// T is an array type taken by reference, so sizeof covers the whole group. `last` is not read
// unless `known` is true, since it may never have been written. The comparison is by bytes, so a
// NaN that stays the same is not sent again.
template <typename T>
bool Differs(bool known, const T& now, T& last) {
  if (known && std::memcmp(now, last, sizeof(now)) == 0) return false;
  std::memcpy(last, now, sizeof(now));
  return true;
}
}  // namespace

void GlDevice::SendUniforms(Program* p) {
  const ffp::Key& k = key_;
  Uniforms& u = uniforms_;
  Uniforms& last = p->last;
  // One flag serves all the groups. This holds because which groups are sent depends on the key
  // and on the program's uniform locations, both fixed for a program: a group skipped now is
  // skipped at its other draws too. A condition on other state would break this and needs a flag
  // of its own.
  bool known = p->known;
  p->known = true;
  const Viewport& v = viewport_;
  u.viewport[0] = static_cast<float>(v.x), u.viewport[1] = static_cast<float>(v.y);
  u.viewport[2] = static_cast<float>(v.width), u.viewport[3] = static_cast<float>(v.height);
  if (Differs(known, u.viewport, last.viewport)) gl_.Uniform4fv(p->uViewport, 1, u.viewport);
  const uint32_t* rs = renderStates_;
  if (!k.pretransformed) {
    Matrix wv;
    Multiply(transforms_[TS_WORLD], transforms_[TS_VIEW], &wv);
    std::memcpy(u.worldView, &wv.m[0][0], sizeof(u.worldView));
    std::memcpy(u.projection, &transforms_[TS_PROJECTION].m[0][0], sizeof(u.projection));
    // Row-major rows as GL's columns: GL computes M^T v, which is v M.
    if (Differs(known, u.worldView, last.worldView)) gl_.UniformMatrix4fv(p->uWorldView, 1, GL_FALSE, u.worldView);
    if (Differs(known, u.projection, last.projection)) {
      gl_.UniformMatrix4fv(p->uProjection, 1, GL_FALSE, u.projection);
    }
    // The inverse is worked out only for programs that use it.
    if (p->uNormalMatrix >= 0) {
      NormalMatrix(wv, u.normal);
      if (Differs(known, u.normal, last.normal)) gl_.UniformMatrix3fv(p->uNormalMatrix, 1, GL_FALSE, u.normal);
    }
  }
  if (k.lighting) {
    const Material& m = material_;
    const ColourValue* cols[4] = {&m.diffuse, &m.ambient, &m.specular, &m.emissive};
    for (int i = 0; i < 4; ++i) std::memcpy(&u.material[i * 4], cols[i], 16);
    u.material[16] = m.power, u.material[17] = u.material[18] = u.material[19] = 0.0f;
    if (Differs(known, u.material, last.material)) gl_.Uniform4fv(p->uMaterial, 5, u.material);
    ColourOf(rs[RS_AMBIENT], u.ambient);
    if (Differs(known, u.ambient, last.ambient)) gl_.Uniform4fv(p->uAmbient, 1, u.ambient);
    // Unused light slots are zeroed, so values left from an earlier draw with more lights do not
    // make the block look changed.
    std::memset(u.lights, 0, sizeof(u.lights));
    const Matrix& view = transforms_[TS_VIEW];
    uint32_t slot = 0;
    for (size_t i = 0; i < lights_.size() && slot < ffp::kLightSlots; ++i) {
      if (!lights_[i].enabled) continue;
      const Light& l = lights_[i].light;
      float* o = &u.lights[slot++ * ffp::kLightVec4s * 4];
      std::memcpy(o + 0, &l.diffuse, 16);
      std::memcpy(o + 4, &l.specular, 16);
      std::memcpy(o + 8, &l.ambient, 16);
      const Vector3& p3 = l.position;
      for (int c = 0; c < 3; ++c) {
        // A row vector times the view matrix. Row 3, the translation, is added because this is a
        // point; the direction below leaves it out.
        o[12 + c] = p3.x * view.m[0][c] + p3.y * view.m[1][c] + p3.z * view.m[2][c] + view.m[3][c];
      }
      o[15] = 1.0f;
      const Vector3& d3 = l.direction;
      float dir[3];
      for (int c = 0; c < 3; ++c) dir[c] = d3.x * view.m[0][c] + d3.y * view.m[1][c] + d3.z * view.m[2][c];
      float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      // The view may scale and the given direction need not have unit length, so it is normalised
      // after the transform. A zero direction stays zero instead of dividing by zero.
      for (int c = 0; c < 3; ++c) o[16 + c] = len > 0.0f ? dir[c] / len : 0.0f;
      o[20] = l.range, o[21] = l.attenuation0, o[22] = l.attenuation1, o[23] = l.attenuation2;
    }
    // The 48 vec4s go up together when any one of them differs.
    if (Differs(known, u.lights, last.lights)) {
      gl_.Uniform4fv(p->uLight, static_cast<GLsizei>(ffp::kLightSlots * ffp::kLightVec4s), u.lights);
    }
    if (k.irradiance) {
      std::memcpy(u.irradiance, irradiance_, sizeof(u.irradiance));
      if (Differs(known, u.irradiance, last.irradiance)) gl_.Uniform4fv(p->uIrradiance, 10, u.irradiance);
      // Built from the world matrix alone, without the view, so these normals stay in world space.
      NormalMatrix(transforms_[TS_WORLD], u.worldNormal);
      if (Differs(known, u.worldNormal, last.worldNormal)) {
        gl_.UniformMatrix3fv(p->uWorldNormalMatrix, 1, GL_FALSE, u.worldNormal);
      }
    }
  }
  if (k.fogSource != ffp::FOGSRC_NONE) {
    u.fog[0] = FloatOf(rs[RS_FOGSTART]), u.fog[1] = FloatOf(rs[RS_FOGEND]), u.fog[2] = FloatOf(rs[RS_FOGDENSITY]);
    u.fog[3] = 0.0f;
    if (Differs(known, u.fog, last.fog)) gl_.Uniform4fv(p->uFog, 1, u.fog);
    ColourOf(rs[RS_FOGCOLOR], u.fogColour);
    if (Differs(known, u.fogColour, last.fogColour)) gl_.Uniform4fv(p->uFogColour, 1, u.fogColour);
  }
  ColourOf(rs[RS_TEXTUREFACTOR], u.factor);
  if (Differs(known, u.factor, last.factor)) gl_.Uniform4fv(p->uFactor, 1, u.factor);
  if (k.alphaFunc) {
    u.alphaRef[0] = static_cast<float>(rs[RS_ALPHAREF] & 0xFF);
    if (Differs(known, u.alphaRef, last.alphaRef)) gl_.Uniform1f(p->uAlphaRef, u.alphaRef[0]);
  }
  // The matrices of the stages go up as one array. Stages without a transform are zeroed, so
  // matrices left in uniforms_ by another program do not cause an upload.
  bool transforms = false;
  for (uint32_t s = 0; s < STAGE_COUNT; ++s) {
    if (k.stages[s].transformCount) {
      std::memcpy(u.texMatrix[s], &transforms_[TS_TEXTURE0 + s].m[0][0], sizeof(u.texMatrix[s]));
      transforms = true;
    } else {
      std::memset(u.texMatrix[s], 0, sizeof(u.texMatrix[s]));
    }
  }
  if (transforms && Differs(known, u.texMatrix, last.texMatrix)) {
    gl_.UniformMatrix4fv(p->uTexMatrix, STAGE_COUNT, GL_FALSE, &u.texMatrix[0][0]);
  }
}

void GlDevice::DoDraw(const DrawRequest& d) {
  MakeCurrent();
  // The order below matters. ProgramFor fills key_ for the steps after it, the program must be in
  // use before its uniforms are sent, and the vertex array must be bound before the attributes and
  // index buffer it stores.
  Program* program = ProgramFor(d);
  if (!program) return;
  if (Change(kFramebuffer, fbo_)) gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  if (Change(kProgram, program->name)) gl_.UseProgram(program->name);
  if (Change(kVertexArray, vao_)) gl_.BindVertexArray(vao_);
  ApplyStates();
  BindTextures();
  SendUniforms(program);

  // Inputs by location: position, normal, diffuse, specular, sets 0-7.
  const VertexLayout& layout = *d.layout;
  const VertexElement* used[ffp::kAttribCount];
  // Find gives null for an element the layout lacks, and SetAttribute then switches that location
  // off.
  used[ffp::kAttribPosition] = layout.Find(VR_POSITION);
  used[ffp::kAttribNormal] = layout.Find(VR_NORMAL);
  used[ffp::kAttribDiffuse] = layout.Find(VR_DIFFUSE);
  used[ffp::kAttribSpecular] = layout.Find(VR_SPECULAR);
  for (uint32_t i = 0; i < 8; ++i) used[ffp::kAttribTexCoord0 + i] = layout.Find(VR_TEXCOORD0 + i);

  GLenum mode = Mode(d.primitive);
  GLsizei count = static_cast<GLsizei>(d.vertexCount);
  if (d.memoryVertices) {
    // The ring offset goes into the attribute pointers, so the draw counts its vertices from 0 and
    // the offset need not be a multiple of the stride.
    GLintptr at = StreamUpload(streamVertices_, &vertexCursor_, d.memoryVertices, d.memoryVertexBytes);
    for (GLuint loc = 0; loc < ffp::kAttribCount; ++loc) {
      SetAttribute(loc, used[loc], streamVertices_, static_cast<GLsizei>(d.memoryStride), static_cast<uintptr_t>(at));
    }
    if (d.memoryIndices) {
      // For an indexed draw vertexCount is the number of indices, at two bytes each.
      GLintptr iat = StreamUpload(streamIndices_, &indexCursor_, d.memoryIndices, size_t{d.vertexCount} * 2);
      gl_.DrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(iat), 0);
    } else {
      gl_.DrawArrays(mode, 0, count);
    }
    return;
  }
  for (GLuint loc = 0; loc < ffp::kAttribCount; ++loc) {
    const VertexElement* e = used[loc];
    if (e) {
      const StreamSlot& s = streams_[e->stream];
      // A buffer that GL does not have yet goes up whole at its first draw. The upload uses the
      // copy target, so it can happen between attributes without disturbing the vertex array.
      if (!s.buffer->backendName) DoBufferChanged(s.buffer, 0, s.buffer->Length(), 0);
      SetAttribute(loc, e, s.buffer->backendName, static_cast<GLsizei>(s.stride), 0);
    } else {
      SetAttribute(loc, nullptr, 0, 0, 0);
    }
  }
  if (d.indexed) {
    if (!indices_->backendName) DoBufferChanged(indices_, 0, indices_->Length(), 0);
    if (Change(kElementBuffer, indices_->backendName)) gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->backendName);
    // GL wants the start in bytes: a firstIndex of 6 becomes offset 12. GL adds baseVertex to each
    // index it reads, so the attribute pointers can stay at the start of the buffer.
    gl_.DrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t{d.firstIndex} * 2),
                               d.baseVertex);
  } else {
    gl_.DrawArrays(mode, static_cast<GLint>(d.firstVertex), count);
  }
}

void GlDevice::DoBufferChanged(Buffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) {
  MakeCurrent();
  // The buffer's own binding point would disturb the vertex array's index
  // binding, so uploads go through the copy target.
  GLenum target = GL_COPY_WRITE_BUFFER;
  // At first use the whole buffer is copied, so offset and size do not matter here.
  if (!buffer->backendName) {
    gl_.GenBuffers(1, &buffer->backendName);
    gl_.BindBuffer(target, buffer->backendName);
    gl_.BufferData(target, buffer->Length(), buffer->Data(),
                   (buffer->Usage() & USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return;
  }
  gl_.BindBuffer(target, buffer->backendName);
  // A discard replaces the storage, so GL need not wait for queued draws that read the old
  // contents. Otherwise just the given range is overwritten in place.
  if (flags & LOCK_DISCARD) {
    gl_.BufferData(target, buffer->Length(), buffer->Data(),
                   (buffer->Usage() & USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  } else {
    gl_.BufferSubData(target, offset, size, buffer->Data() + offset);
  }
}

void GlDevice::DoReadSurface(Surface* surface) {
  // Depth surfaces are not read back; their bytes stay as they were.
  if (IsDepthFormat(surface->Format())) return;
  MakeCurrent();
  if (!surface->backendName) return;  // never drawn to
  uint32_t w = surface->Width(), h = surface->Height();
  pixels_.resize(size_t{w} * h * 4);
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  // A framebuffer of its own is used for reading, so the attachments of fbo_ need not change for a
  // surface that is not the current target.
  gl_.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->backendName);
  gl_.ReadBuffer(GL_COLOR_ATTACHMENT0);
  gl_.ReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA, GL_UNSIGNED_BYTE, pixels_.data());
  // Reading goes back to fbo_, which DoRenderTargetChanged binds for both reading and drawing. The
  // drawing side was not touched, so the shadow still holds.
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  // The surface in its own format.
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = pixels_.data() + size_t{y} * w * 4;
    uint8_t* dst = surface->Bits() + size_t{y} * surface->Pitch();
    if (surface->Format() == FMT_R5G6B5) {
      for (uint32_t x = 0; x < w; ++x) {
        // Pixels arrive as B, G, R, A and keep their top bits: red 255, green 128, blue 0 give 31,
        // 32 and 0, which is 0xFC00, stored low byte first.
        uint32_t v = ((src[x * 4 + 2] >> 3) << 11) | ((src[x * 4 + 1] >> 2) << 5) | (src[x * 4] >> 3);
        dst[x * 2] = static_cast<uint8_t>(v), dst[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
      }
    } else if (surface->Format() == FMT_X8R8G8B8 || surface->Format() == FMT_A8R8G8B8) {
      // The four bytes already have the surface's order. Colour formats other than these three
      // leave the surface's bytes unchanged.
      std::memcpy(dst, src, size_t{w} * 4);
    }
  }
}

Result GlDevice::DoPresent() {
  MakeCurrent();
  int ww = 0, wh = 0;
  SDL_GL_GetDrawableSize(window_, &ww, &wh);
  GLint bw = static_cast<GLint>(backBuffer_->Width()), bh = static_cast<GLint>(backBuffer_->Height());
  // The back buffer scaled into the window with its aspect kept.
  GLint dw = ww, dh = wh;
  // Products are compared instead of ratios, which avoids rounding. A 640 x 480 picture in a 1920
  // x 1080 window has 921600 > 691200, so the window is too wide: dw becomes 1440 and dx 240, with
  // a bar on either side. Otherwise the full width is used and dh is worked out.
  if (int64_t{ww} * bh > int64_t{wh} * bw) {
    dw = static_cast<GLint>(int64_t{wh} * bw / bh);
  } else {
    dh = static_cast<GLint>(int64_t{ww} * bh / bw);
  }
  GLint dx = (ww - dw) / 2, dy = (wh - dh) / 2;
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  gl_.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backBuffer_->backendName);
  gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The scissor would cut the blit, and the last draw's colour mask would limit the clear of the
  // bars.
  gl_.Disable(GL_SCISSOR_TEST);
  gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The bars beside a picture that does not fill the window are black.
  if (dw != ww || dh != wh) {
    gl_.ClearColor(0, 0, 0, 1);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
  }
  // The back buffer's rows run top down, the window's bottom up.
  gl_.BlitFramebuffer(0, 0, bw, bh, dx, dy + dh, dx + dw, dy, GL_COLOR_BUFFER_BIT,
                      dw == bw && dh == bh ? GL_NEAREST : GL_LINEAR);
  SDL_GL_SwapWindow(window_);
  // Drawing returns to fbo_. The colour mask and the framebuffer bindings were changed without the
  // shadow, so the next draw sends its state afresh.
  gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  ForgetAllState();
  return OK;
}

}  // namespace gpu
