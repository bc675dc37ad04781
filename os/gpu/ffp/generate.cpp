// Uniforms of the generated programs:
//   vertex:   uViewport (x, y, width, height), uWorldView, uProjection (row
//             vectors: uploaded as stored, so M * v is v * M), uNormalMatrix
//             (the inverse transpose of world x view), uMaterial[5] (diffuse,
//             ambient, specular, emissive, power in x), uAmbient, uLight[8 x 6],
//             uFog (start, end, density), uTexMatrix[8]; lit by an
//             irradiance form: uIrradiance[10] (its rows) and
//             uWorldNormalMatrix (the inverse transpose of world)
//   fragment: uSampler0-7, uTFactor, uFogColour, uFog, uAlphaRef (0..255)
#include "os/gpu/ffp/generate.h"

#include <cstdio>

namespace gpu::ffp {

namespace {

void Add(std::string* s, const char* text) { s->append(text); }

// Formats into a 512-byte buffer: snprintf returns the length it wanted, so a longer piece is cut
// to 511 characters, and a negative result adds nothing. Keep each formatted piece below that, or
// the shader text loses its end.
template <typename... A>
void Addf(std::string* s, const char* format, A... args) {
  char line[512];
  int n = std::snprintf(line, sizeof(line), format, args...);
  if (n > 0) s->append(line, static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1);
}

// Lighting needs a normal, and so does a sampled stage that generates its coordinates from the
// normal or the reflection vector. The vertex generator ignores this answer for pretransformed
// vertices.
bool NeedsNormal(const Key& k) {
  if (k.lighting) return true;
  for (const StageKey& sk : k.stages) {
    if (sk.sampled && (sk.texGen == TEXGEN_NORMAL || sk.texGen == TEXGEN_REFLECTION)) return true;
  }
  return false;
}

// Writes FogOf, which returns the share of the unfogged colour: 1 is clear, 0 is all fog. With
// start 10 and end 50, a depth of 20 gives (50 - 20) / 40 = 0.75. Equal start and end would divide
// by zero, so that case becomes a step at the end distance. A mode that is neither exponential is
// treated as linear.
void AddFogFunction(std::string* s, uint8_t mode) {
  Add(s, "float FogOf(float d) {\n");
  switch (mode) {
    case FOG_EXP: Add(s, "  return clamp(exp(-d * uFog.z), 0.0, 1.0);\n"); break;
    case FOG_EXP2: Add(s, "  float e = d * uFog.z;\n  return clamp(exp(-e * e), 0.0, 1.0);\n"); break;
    default:
      Add(s, "  float r = uFog.y - uFog.x;\n"
             "  return r != 0.0 ? clamp((uFog.y - d) / r, 0.0, 1.0) : (d < uFog.y ? 1.0 : 0.0);\n");
      break;
  }
  Add(s, "}\n");
}

// The names returned are locals of the generated main, so they must be declared before the text
// that uses them. A source that is neither vertex colour falls back to the material row.
const char* SourceOf(uint8_t src, int material) {
  static const char* kMaterial[] = {"uMaterial[0]", "uMaterial[1]", "uMaterial[2]", "uMaterial[3]"};
  if (src == SRC_DIFFUSE) return "diffuse";
  if (src == SRC_SPECULAR) return "specular";
  return kMaterial[material];
}

// An argument as a vec4 expression.
void ArgExpr(std::string* s, uint8_t arg) {
  // The table is indexed by the selector's number, so its order must follow the ARG_ codes; a
  // selector past ARG_TEMP reads current. `tex` is declared only in the block of a sampled stage,
  // so a key whose argument reads it must mark that stage as sampled.
  static const char* kBase[] = {"diffuse", "current", "tex", "uTFactor", "specular", "temp"};
  uint32_t sel = arg & ARG_SELECTMASK;
  const char* base = sel <= ARG_TEMP ? kBase[sel] : "current";
  const char* swizzle = (arg & ARG_ALPHAREPLICATE) ? ".aaaa" : "";
  if (arg & ARG_COMPLEMENT) {
    Addf(s, "(vec4(1.0) - %s%s)", base, swizzle);
  } else {
    Addf(s, "%s%s", base, swizzle);
  }
}

// The operation over arguments x0, x1, x2 of one channel set (`c` ".rgb" or
// ".a"; `one` "vec3(1.0)" or "1.0").
void OpExpr(std::string* s, uint8_t op, bool alpha) {
  // Results are left unclamped here; the caller clamps once the whole stage is done. The blends
  // pass x2 first to mix, so a weight of 1 gives x1 and a weight of 0 gives x2.
  const char* c = alpha ? ".a" : ".rgb";
  switch (op) {
    case OP_SELECTARG1: Addf(s, "x1%s", c); break;
    case OP_SELECTARG2: Addf(s, "x2%s", c); break;
    case OP_MODULATE: Addf(s, "x1%s * x2%s", c, c); break;
    case OP_MODULATE2X: Addf(s, "x1%s * x2%s * 2.0", c, c); break;
    case OP_MODULATE4X: Addf(s, "x1%s * x2%s * 4.0", c, c); break;
    case OP_ADD: Addf(s, "x1%s + x2%s", c, c); break;
    case OP_ADDSIGNED: Addf(s, "x1%s + x2%s - 0.5", c, c); break;
    case OP_ADDSIGNED2X: Addf(s, "(x1%s + x2%s - 0.5) * 2.0", c, c); break;
    case OP_SUBTRACT: Addf(s, "x1%s - x2%s", c, c); break;
    case OP_ADDSMOOTH: Addf(s, "x1%s + x2%s - x1%s * x2%s", c, c, c, c); break;
    case OP_BLENDDIFFUSEALPHA: Addf(s, "mix(x2%s, x1%s, diffuse.a)", c, c); break;
    case OP_BLENDTEXTUREALPHA: Addf(s, "mix(x2%s, x1%s, tex.a)", c, c); break;
    case OP_BLENDFACTORALPHA: Addf(s, "mix(x2%s, x1%s, uTFactor.a)", c, c); break;
    case OP_BLENDTEXTUREALPHAPM: Addf(s, "x1%s + x2%s * (1.0 - tex.a)", c, c); break;
    case OP_BLENDCURRENTALPHA: Addf(s, "mix(x2%s, x1%s, current.a)", c, c); break;
    // This operation and the next three feed x1's alpha into the colour, which has no counterpart
    // in the alpha channel, so there they just pass x1.a.
    case OP_MODULATEALPHA_ADDCOLOR: Add(s, alpha ? "x1.a" : "x1.rgb + x1.a * x2.rgb"); break;
    case OP_MODULATECOLOR_ADDALPHA: Add(s, alpha ? "x1.a" : "x1.rgb * x2.rgb + x1.a"); break;
    case OP_MODULATEINVALPHA_ADDCOLOR: Add(s, alpha ? "x1.a" : "(1.0 - x1.a) * x2.rgb + x1.rgb"); break;
    case OP_MODULATEINVCOLOR_ADDALPHA: Add(s, alpha ? "x1.a" : "(vec3(1.0) - x1.rgb) * x2.rgb + x1.a"); break;
    case OP_DOTPRODUCT3:
      // The factor 4 comes from expanding both arguments from 0..1 to -1..1: (2a - 1)(2b - 1) =
      // 4(a - 0.5)(b - 0.5). Two arguments of (0.5, 0.5, 1.0) give 4 x 0.25 = 1.
      Add(s, alpha ? "4.0 * (x1.a - 0.5) * (x2.a - 0.5)" : "vec3(4.0 * dot(x1.rgb - 0.5, x2.rgb - 0.5))");
      break;
    case OP_MULTIPLYADD: Addf(s, "x0%s + x1%s * x2%s", c, c, c); break;
    case OP_LERP: Addf(s, "mix(x2%s, x1%s, x0%s)", c, c, c); break;
    default: Add(s, alpha ? "current.a" : "current.rgb"); break;
  }
}

}  // namespace

// The text depends on the key alone; values that change between draws go through uniforms. Two
// equal keys therefore give the same program, which is what lets it be cached. Anything new that
// alters the text must also be part of the key.
void GenerateVertexShader(const Key& k, std::string* s) {
  s->clear();
  Add(s, "#version 330 core\n");
  Add(s, "layout(location = 0) in vec4 aPosition;\n");
  bool normal = NeedsNormal(k) && !k.pretransformed;
  // Optional inputs are declared only if the key says the vertices carry them. The fixed locations
  // 0 to 3 have to agree with the attribute numbers the back end binds.
  if (normal && k.hasNormal) Add(s, "layout(location = 1) in vec3 aNormal;\n");
  if (k.hasDiffuse) Add(s, "layout(location = 2) in vec4 aDiffuse;\n");
  if (k.hasSpecular) Add(s, "layout(location = 3) in vec4 aSpecular;\n");
  // One bit per coordinate set, so stages that share a set declare its input once: stages 0 and 1
  // both reading set 0 leave sets at 1. A second declaration of the same name would not compile.
  uint32_t sets = 0;
  for (const StageKey& sk : k.stages) {
    if (sk.sampled && sk.texGen == TEXGEN_NONE && sk.setSize) sets |= 1u << sk.texCoordSet;
  }
  for (uint32_t i = 0; i < 8; ++i) {
    if (sets & (1u << i)) Addf(s, "layout(location = %u) in vec4 aTex%u;\n", kAttribTexCoord0 + i, i);
  }
  Add(s, "uniform vec4 uViewport;\n"
         "uniform mat4 uWorldView;\n"
         "uniform mat4 uProjection;\n"
         "uniform mat3 uNormalMatrix;\n"
         "uniform vec4 uMaterial[5];\n"
         "uniform vec4 uAmbient;\n"
         "uniform vec4 uLight[48];\n"
         "uniform vec4 uFog;\n"
         "uniform mat4 uTexMatrix[8];\n");
  if (k.lighting && k.irradiance) {
    Add(s, "uniform vec4 uIrradiance[10];\n"
           "uniform mat3 uWorldNormalMatrix;\n"
           "vec4 Irradiance(vec3 v) {\n"
           "  return uIrradiance[0] + uIrradiance[1] * (v.x * v.x) + uIrradiance[2] * (v.y * v.y) +\n"
           "         uIrradiance[3] * (v.z * v.z) + uIrradiance[4] * (v.x * v.y) + uIrradiance[5] * (v.x * v.z) +\n"
           "         uIrradiance[6] * (v.y * v.z) + uIrradiance[7] * v.x + uIrradiance[8] * v.y + uIrradiance[9] * v.z;\n"
           "}\n");
  }
  // The fragment generator makes the same choices from the same key. Names, types and the flat
  // qualifier must match on both sides, or the program does not link.
  const char* flat = k.flat ? "flat " : "";
  Addf(s, "%sout vec4 vDiffuse;\n%sout vec4 vSpecular;\n", flat, flat);
  bool vertexFog = k.fogSource == FOGSRC_VERTEX || k.fogSource == FOGSRC_SPECULAR;
  if (vertexFog) Add(s, "out float vFog;\n");
  for (uint32_t st = 0; st < STAGE_COUNT; ++st) {
    if (k.stages[st].sampled) Addf(s, "out vec4 vTex%u;\n", st);
  }
  if (k.fogSource == FOGSRC_VERTEX) AddFogFunction(s, k.fogMode);

  Add(s, "void main() {\n");
  // Missing colours become white diffuse and zero specular. With fog taken from specular alpha,
  // vertices without a specular colour therefore come out fully fogged.
  Add(s, k.hasDiffuse ? "  vec4 diffuse = aDiffuse;\n" : "  vec4 diffuse = vec4(1.0);\n");
  Add(s, k.hasSpecular ? "  vec4 specular = aSpecular;\n" : "  vec4 specular = vec4(0.0);\n");
  // Multiplying by w cancels GL's later divide while keeping perspective-correct interpolation. In
  // a viewport at 0 of width 640, x = 319.5 gives 2 x 320 / 640 - 1 = 0, the centre. Y is not
  // negated, so the top row lands at GL's -1, as in the other branch. eye.z carries w so that fog
  // still has a depth.
  if (k.pretransformed) {
    // Screen positions with 1/w: pixel centres at whole coordinates.
    Add(s, "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
           "  float x = 2.0 * (aPosition.x + 0.5 - uViewport.x) / uViewport.z - 1.0;\n"
           "  float y = 2.0 * (aPosition.y + 0.5 - uViewport.y) / uViewport.w - 1.0;\n"
           "  gl_Position = vec4(x * w, y * w, (2.0 * aPosition.z - 1.0) * w, w);\n"
           "  vec4 eye = vec4(0.0, 0.0, w, 1.0);\n");
  } else {
    // Depth 0..w is stretched to GL's -w..w. A pixel spans 2 / width in normalised coordinates, so
    // adding p.w / width shifts the picture by half a pixel, which puts pixel centres at whole
    // coordinates. Y is flipped and shifted likewise, so both branches store the top row first.
    Add(s, "  vec4 eye = uWorldView * vec4(aPosition.xyz, 1.0);\n"
           "  vec4 p = uProjection * eye;\n"
           "  p.z = 2.0 * p.z - p.w;\n"
           "  p.x += p.w / uViewport.z;\n"
           "  p.y = p.w / uViewport.w - p.y;\n"
           "  gl_Position = p;\n");
  }
  if (normal) {
    Add(s, k.hasNormal ? "  vec3 n = uNormalMatrix * aNormal;\n" : "  vec3 n = vec3(0.0);\n");
    // Without this step a scaled world matrix changes the light: a scale of 2 makes the inverse
    // transpose halve the normal, and so the diffuse term. The length test is there because
    // normalize of a zero vector is undefined.
    if (k.normalize) Add(s, "  if (dot(n, n) > 0.0) n = normalize(n);\n");
    Add(s, k.localViewer ? "  vec3 toEye = dot(eye.xyz, eye.xyz) > 0.0 ? -normalize(eye.xyz) : vec3(0.0, 0.0, -1.0);\n"
                         : "  vec3 toEye = vec3(0.0, 0.0, -1.0);\n");
  }
  if (k.lighting) {
    Addf(s, "  vec4 md = %s;\n  vec4 ma = %s;\n  vec4 ms = %s;\n  vec4 me = %s;\n", SourceOf(k.diffuseSource, 0),
         SourceOf(k.ambientSource, 1), SourceOf(k.specularSource, 2), SourceOf(k.emissiveSource, 3));
    // amb, dif and spe gather light only; the material colours are applied once, after the last
    // light.
    Add(s, "  vec3 amb = uAmbient.rgb;\n  vec3 dif = vec3(0.0);\n  vec3 spe = vec3(0.0);\n");
    if (k.irradiance) {
      // The form in red, green and blue over the world normal, its fourth
      // channel over the view normal; the form is the whole light.
      Add(s, k.hasNormal ? "  vec3 nw = uWorldNormalMatrix * aNormal;\n" : "  vec3 nw = vec3(0.0);\n");
      // n may still be unnormalised, so the form uses its own unit copy. Setting amb to zero drops
      // uAmbient. The loop below still adds any light the key lists, so the form stands alone only
      // if the key leaves the lights at KL_NONE.
      Add(s, "  if (dot(nw, nw) > 0.0) nw = normalize(nw);\n"
             "  vec3 nv = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0);\n"
             "  amb = vec3(0.0);\n"
             "  dif = max(Irradiance(nw).rgb, vec3(0.0)) + vec3(max(Irradiance(nv).a, 0.0));\n");
    }
    for (uint32_t i = 0; i < kLightSlots; ++i) {
      if (k.lights[i] == KL_NONE) continue;
      // Rows from b: 0 diffuse, 1 specular, 2 ambient, 3 position, 4 direction, 5 range and the
      // three attenuation factors. With six rows to a light, light 2 starts at 12 and its
      // direction is uLight[16].
      uint32_t b = i * kLightVec4s;
      Add(s, "  {\n    vec3 L;\n    float att;\n");
      if (k.lights[i] == KL_DIRECTIONAL) {
        // The stored direction is the way the light travels, so it is negated to point at the
        // light. It is not normalised here: it must be uploaded at unit length and in view space,
        // like n.
        Addf(s, "    L = -uLight[%u].xyz;\n    att = 1.0;\n", b + 4);
      } else {
        // Positions are in view space too, since eye is subtracted from them. With range 100 and
        // factors 1, 0 and 0.01, a distance of 10 gives 1 / (1 + 1) = 0.5, and 101 gives 0. The
        // 1e-6 floor avoids a division by zero when all three factors are 0.
        Addf(s,
             "    vec3 d = uLight[%u].xyz - eye.xyz;\n"
             "    float dist = length(d);\n"
             "    L = dist > 0.0 ? d / dist : vec3(0.0);\n"
             "    vec4 k = uLight[%u];\n"
             "    att = dist <= k.x ? 1.0 / max(k.y + k.z * dist + k.w * dist * dist, 1e-6) : 0.0;\n",
             b + 3, b + 5);
      }
      Addf(s,
           "    float nl = max(dot(n, L), 0.0);\n"
           "    amb += uLight[%u].rgb * att;\n"
           "    dif += uLight[%u].rgb * (nl * att);\n",
           b + 2, b + 0);
      if (k.specularEnable) {
        // The nl test keeps highlights off surfaces turned away from the light. A power of 0 is
        // handled apart because pow(0, 0) is undefined in GLSL.
        Addf(s,
             "    if (nl > 0.0) {\n"
             "      vec3 h = normalize(L + toEye);\n"
             "      float sp = uMaterial[4].x > 0.0 ? pow(max(dot(n, h), 0.0), uMaterial[4].x) : 1.0;\n"
             "      spe += uLight[%u].rgb * (sp * att);\n"
             "    }\n",
             b + 1);
      }
      Add(s, "  }\n");
    }
    // Colours are clamped per vertex, before interpolation. Alpha comes from the diffuse and
    // specular sources alone; lights do not change it.
    Add(s, "  vec4 litDiffuse = vec4(clamp(me.rgb + ma.rgb * amb + md.rgb * dif, 0.0, 1.0), clamp(md.a, 0.0, 1.0));\n"
           "  vec4 litSpecular = vec4(clamp(ms.rgb * spe, 0.0, 1.0), clamp(ms.a, 0.0, 1.0));\n"
           "  vDiffuse = litDiffuse;\n  vSpecular = litSpecular;\n");
  } else {
    Add(s, "  vDiffuse = diffuse;\n  vSpecular = specular;\n");
  }
  // The depth in front of the eye whichever way the view looks: the
  // library's cameras look down -z, where eye.z is negative.
  if (k.fogSource == FOGSRC_VERTEX) Add(s, "  vFog = FogOf(abs(eye.z));\n");
  // This reads the vertex's own alpha, not litSpecular's, so lighting cannot disturb a fog factor
  // stored there.
  if (k.fogSource == FOGSRC_SPECULAR) Add(s, "  vFog = specular.a;\n");

  for (uint32_t st = 0; st < STAGE_COUNT; ++st) {
    const StageKey& sk = k.stages[st];
    if (!sk.sampled) continue;
    Add(s, "  {\n");
    // The pretransformed path declares neither n nor toEye, so every generated mode turns into the
    // position there.
    uint32_t gen = k.pretransformed && sk.texGen != TEXGEN_NONE ? uint32_t{TEXGEN_POSITION} : sk.texGen;
    switch (gen) {
      case TEXGEN_NORMAL: Add(s, "    vec4 t = vec4(n, 1.0);\n"); break;
      case TEXGEN_POSITION: Add(s, "    vec4 t = vec4(eye.xyz, 1.0);\n"); break;
      case TEXGEN_REFLECTION: Add(s, "    vec4 t = vec4(2.0 * dot(toEye, n) * n - toEye, 1.0);\n"); break;
      default: {
        // A set of fewer than four components continues with 1 then 0s.
        static const char* kExpand[] = {"vec4(0.0, 0.0, 1.0, 0.0)", "vec4(aTex%u.x, 1.0, 0.0, 0.0)",
                                        "vec4(aTex%u.xy, 1.0, 0.0)", "vec4(aTex%u.xyz, 1.0)", "aTex%u"};
        // A set of size 0 has no declared input, so its entry is a constant and the extra format
        // argument goes unused. A two-component set becomes (u, v, 1, 0): with row vectors, a 2D
        // offset therefore sits in the third row of the texture matrix.
        Add(s, "    vec4 t = ");
        Addf(s, kExpand[sk.setSize <= 4 ? sk.setSize : 0], sk.texCoordSet);
        Add(s, ";\n");
        break;
      }
    }
    if (sk.transformCount) Addf(s, "    t = uTexMatrix[%u] * t;\n", st);
    Addf(s, "    vTex%u = t;\n  }\n", st);
  }
  Add(s, "}\n");
}

void GenerateFragmentShader(const Key& k, std::string* s) {
  s->clear();
  Add(s, "#version 330 core\n");
  const char* flat = k.flat ? "flat " : "";
  Addf(s, "%sin vec4 vDiffuse;\n%sin vec4 vSpecular;\n", flat, flat);
  bool vertexFog = k.fogSource == FOGSRC_VERTEX || k.fogSource == FOGSRC_SPECULAR;
  if (vertexFog) Add(s, "in float vFog;\n");
  for (uint32_t st = 0; st < STAGE_COUNT; ++st) {
    // A sampled stage without a texture still gets its input, as the vertex shader writes it; only
    // the sampler is left out.
    if (!k.stages[st].sampled) continue;
    Addf(s, "in vec4 vTex%u;\n", st);
    if (k.stages[st].textured) Addf(s, "uniform sampler2D uSampler%u;\n", st);
  }
  Add(s, "uniform vec4 uTFactor;\nuniform vec4 uFogColour;\nuniform vec4 uFog;\nuniform float uAlphaRef;\n"
         "out vec4 oColour;\n");
  if (k.fogSource == FOGSRC_TABLE) AddFogFunction(s, k.fogMode);
  Add(s, "void main() {\n"
         "  vec4 diffuse = vDiffuse;\n"
         "  vec4 specular = vSpecular;\n"
         "  vec4 current = diffuse;\n"
         "  vec4 temp = vec4(0.0);\n");
  for (uint32_t st = 0; st < STAGE_COUNT; ++st) {
    const StageKey& sk = k.stages[st];
    // A colour operation of 0 ends the chain, whatever later stages hold. If stage 0 has it, the
    // diffuse colour goes through unchanged.
    if (sk.colourOp == 0) break;
    Add(s, "  {\n");
    if (sk.sampled) {
      if (sk.textured) {
        if (sk.projected) {
          // The divisor is the last transformed component: a count of 3 divides by vTex[2], a
          // count of 4 by vTex[3]. A projected stage must have a count of at least 1, or the index
          // wraps round.
          Addf(s, "    float q = vTex%u[%u];\n", st, sk.transformCount - 1u);
          Addf(s, "    vec4 tex = texture(uSampler%u, q != 0.0 ? vTex%u.xy / q : vTex%u.xy);\n", st, st, st);
        } else {
          Addf(s, "    vec4 tex = texture(uSampler%u, vTex%u.xy);\n", st, st);
        }
      } else {
        // No texture: white, with the alpha coming in (so the first
        // stage's default states pass the diffuse colour and alpha).
        Add(s, "    vec4 tex = vec4(1.0, 1.0, 1.0, current.a);\n");
      }
    }
    // Colour.
    Add(s, "    vec3 rc;\n    float ra;\n    {\n");
    // Argument 0 is read only by the two three-argument operations, and the select operations read
    // just one. An unread argument is not emitted, so it may name a `tex` this stage lacks. The
    // inner braces let the alpha part reuse the names x0 to x2.
    for (int a = 0; a < 3; ++a) {
      bool read = a == 0 ? (sk.colourOp == OP_MULTIPLYADD || sk.colourOp == OP_LERP)
                         : a == 1 ? sk.colourOp != OP_SELECTARG2 : sk.colourOp != OP_SELECTARG1;
      if (!read) continue;
      Addf(s, "      vec4 x%d = ", a);
      ArgExpr(s, sk.colourArg[a]);
      Add(s, ";\n");
    }
    Add(s, "      rc = ");
    OpExpr(s, sk.colourOp, false);
    Add(s, ";\n");
    // The dot product fills alpha as well, so the stage's alpha operation is skipped.
    if (sk.colourOp == OP_DOTPRODUCT3) Add(s, "      ra = rc.x;\n");
    Add(s, "    }\n");
    if (sk.colourOp != OP_DOTPRODUCT3) {
      if (sk.alphaOp == OP_DISABLE) {
        Add(s, "    ra = current.a;\n");
      } else {
        Add(s, "    {\n");
        for (int a = 0; a < 3; ++a) {
          bool read = a == 0 ? (sk.alphaOp == OP_MULTIPLYADD || sk.alphaOp == OP_LERP)
                             : a == 1 ? sk.alphaOp != OP_SELECTARG2 : sk.alphaOp != OP_SELECTARG1;
          if (!read) continue;
          Addf(s, "      vec4 x%d = ", a);
          ArgExpr(s, sk.alphaArg[a]);
          Add(s, ";\n");
        }
        Add(s, "      ra = ");
        OpExpr(s, sk.alphaOp, true);
        Add(s, ";\n    }\n");
      }
    }
    // Clamping after each stage means the next one sees 0..1: 0.75 + 0.75 carries on as 1, not
    // 1.5. A stage that writes temp leaves current alone, and only current reaches the output.
    Addf(s, "    %s = clamp(vec4(rc, ra), 0.0, 1.0);\n  }\n", sk.resultTemp ? "temp" : "current");
  }
  Add(s, "  vec4 c = current;\n");
  if (k.specularEnable) Add(s, "  c.rgb = min(c.rgb + specular.rgb, vec3(1.0));\n");
  if (k.alphaFunc) {
    static const char* kCompare[] = {"", "false", "a < uAlphaRef", "a == uAlphaRef", "a <= uAlphaRef",
                                     "a > uAlphaRef", "a != uAlphaRef", "a >= uAlphaRef", "true"};
    // Alpha is rounded to a whole number of 0..255 so that equality with the reference works: 0.5
    // becomes floor(128.0) = 128. Function 0 emits no test, and a code above 8 passes every pixel.
    Addf(s, "  float a = floor(c.a * 255.0 + 0.5);\n  if (!(%s)) discard;\n", kCompare[k.alphaFunc <= 8 ? k.alphaFunc : 8]);
  }
  if (k.fogSource == FOGSRC_TABLE) {
    // gl_FragCoord.w holds 1 / w of the clip position, so its inverse gives back w, which for a
    // perspective projection is the depth along the view.
    Add(s, "  float f = FogOf(gl_FragCoord.w > 0.0 ? 1.0 / gl_FragCoord.w : 0.0);\n");
  } else if (vertexFog) {
    Add(s, "  float f = clamp(vFog, 0.0, 1.0);\n");
  }
  // Fog comes after the specular sum and the alpha test, and leaves alpha as it is. A factor of
  // 0.25 keeps a quarter of the colour and takes the rest from the fog.
  if (k.fogSource != FOGSRC_NONE) Add(s, "  c.rgb = mix(uFogColour.rgb, c.rgb, f);\n");
  Add(s, "  oColour = c;\n}\n");
}

}  // namespace gpu::ffp
