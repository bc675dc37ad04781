/*
 * Packs the device state that shapes a generated program into a key of plain bytes, hashes and
 * compares such keys, and checks a stage chain against what can be drawn. BuildKey clears the key
 * and then fills in just what can matter: lighting for untransformed vertices, one fog source, and
 * the stages before the end of the chain. HashKey and SameKey treat the result as raw memory,
 * which works because the bytes BuildKey does not set stay zero. ValidateStages walks the same
 * chain with the same ArgsRead table, but reports an unsupported operation where BuildKey ends the
 * chain or turns the alpha operation off.
 */
#include "os/gpu/ffp/key.h"

#include <cstring>

namespace gpu::ffp {

namespace {

// Which of arg0, arg1, arg2 an operation reads (bit 0 arg0 ...).
uint32_t ArgsRead(uint32_t op) {
  switch (op) {
    case OP_DISABLE: return 0;
    case OP_SELECTARG1: return 2;
    case OP_SELECTARG2: return 4;
    case OP_MULTIPLYADD:
    case OP_LERP: return 7;
    // The remaining operations combine arg1 and arg2, hence bits 1 and 2.
    default: return 6;
  }
}

bool ReadsTexture(const uint32_t* st, bool colour, bool alpha) {
  auto reads = [](uint32_t op, uint32_t a0, uint32_t a1, uint32_t a2) {
    uint32_t used = ArgsRead(op);
    // These two take their blend factor from the texture's alpha, so the texture is needed even
    // when no argument selects it.
    if (op == OP_BLENDTEXTUREALPHA || op == OP_BLENDTEXTUREALPHAPM) return true;
    return ((used & 1) && (a0 & ARG_SELECTMASK) == ARG_TEXTURE) ||
           ((used & 2) && (a1 & ARG_SELECTMASK) == ARG_TEXTURE) ||
           ((used & 4) && (a2 & ARG_SELECTMASK) == ARG_TEXTURE);
  };
  return (colour && reads(st[TSS_COLOROP], st[TSS_COLORARG0], st[TSS_COLORARG1], st[TSS_COLORARG2])) ||
         (alpha && reads(st[TSS_ALPHAOP], st[TSS_ALPHAARG0], st[TSS_ALPHAARG1], st[TSS_ALPHAARG2]));
}

uint8_t Source(uint32_t state, bool colourVertex, bool hasDiffuse, bool hasSpecular) {
  if (!colourVertex) return SRC_MATERIAL;
  // A request for diffuse on a vertex that has just a specular colour does not fall over to
  // specular; it ends at the material.
  if (state == 1 && hasDiffuse) return SRC_DIFFUSE;
  if (state == 2 && hasSpecular) return SRC_SPECULAR;
  return SRC_MATERIAL;
}

// A mode out of range becomes FOG_NONE, so BuildKey moves on to the next fog source.
uint8_t FogMode(uint32_t v) { return static_cast<uint8_t>(v <= FOG_LINEAR ? v : 0u); }

uint32_t ComponentsOf(uint8_t type) {
  switch (type) {
    case VT_FLOAT1: return 1;
    case VT_FLOAT2:
    case VT_SHORT2: return 2;
    case VT_FLOAT3: return 3;
    default: return 4;
  }
}

}  // namespace

void BuildKey(const KeyInputs& in, Key* k) {
  // Padding has to be cleared too: leftover bytes would make equal states hash and compare as
  // different.
  std::memset(k, 0, sizeof(*k));
  const uint32_t* rs = in.renderStates;
  const VertexLayout& layout = *in.layout;
  k->pretransformed = layout.pretransformed;
  k->hasNormal = layout.Find(VR_NORMAL) != nullptr;
  k->hasDiffuse = layout.Find(VR_DIFFUSE) != nullptr;
  k->hasSpecular = layout.Find(VR_SPECULAR) != nullptr;
  k->lighting = !layout.pretransformed && rs[RS_LIGHTING] != 0;
  k->specularEnable = rs[RS_SPECULARENABLE] != 0;
  // Left at zero when unlit, so changes to these states do not split the keys of unlit draws.
  if (k->lighting) {
    k->normalize = rs[RS_NORMALIZENORMALS] != 0;
    k->localViewer = rs[RS_LOCALVIEWER] != 0;
    bool cv = rs[RS_COLORVERTEX] != 0;
    k->diffuseSource = Source(rs[RS_DIFFUSEMATERIALSOURCE], cv, k->hasDiffuse, k->hasSpecular);
    k->specularSource = Source(rs[RS_SPECULARMATERIALSOURCE], cv, k->hasDiffuse, k->hasSpecular);
    k->ambientSource = Source(rs[RS_AMBIENTMATERIALSOURCE], cv, k->hasDiffuse, k->hasSpecular);
    k->emissiveSource = Source(rs[RS_EMISSIVEMATERIALSOURCE], cv, k->hasDiffuse, k->hasSpecular);
    k->irradiance = in.irradiance != 0;
    // The form replaces the lights: they do not shape the program then.
    for (uint32_t i = 0; i < kLightSlots && !k->irradiance; ++i) {
      uint8_t t = in.lightTypes[i];
      k->lights[i] = t == LIGHT_DIRECTIONAL ? KL_DIRECTIONAL : (t == LIGHT_POINT || t == LIGHT_SPOT) ? KL_POINT : KL_NONE;
    }
  }
  if (rs[RS_FOGENABLE]) {
    uint8_t table = FogMode(rs[RS_FOGTABLEMODE]), vertex = FogMode(rs[RS_FOGVERTEXMODE]);
    // In order of precedence: the table mode, the vertex mode, then the specular colour. If none
    // applies, fogSource stays FOGSRC_NONE although fog is enabled.
    if (table != FOG_NONE) {
      k->fogSource = FOGSRC_TABLE;
      k->fogMode = table;
    } else if (!layout.pretransformed && vertex != FOG_NONE) {
      k->fogSource = FOGSRC_VERTEX;
      k->fogMode = vertex;
    } else if (k->hasSpecular) {
      k->fogSource = FOGSRC_SPECULAR;
    }
  }
  k->flat = rs[RS_SHADEMODE] == SHADE_FLAT;
  k->alphaFunc = rs[RS_ALPHATESTENABLE] && rs[RS_ALPHAFUNC] >= CMP_NEVER && rs[RS_ALPHAFUNC] <= CMP_ALWAYS
                     ? static_cast<uint8_t>(rs[RS_ALPHAFUNC])
                     : 0;
  // A test that passes everything equals no test, so both share one program.
  if (k->alphaFunc == CMP_ALWAYS) k->alphaFunc = 0;

  for (uint32_t s = 0; s < STAGE_COUNT; ++s) {
    const uint32_t* st = in.stageStates[s];
    uint32_t cop = st[TSS_COLOROP];
    // An operation that is not emulated ends the chain as DISABLE does. The zero colourOp left in
    // the next stage marks the end for readers of the key.
    if (cop == OP_DISABLE || !EmulatedOp(cop)) break;
    uint32_t aop = EmulatedOp(st[TSS_ALPHAOP]) ? st[TSS_ALPHAOP] : OP_DISABLE;
    StageKey& sk = k->stages[s];
    sk.colourOp = static_cast<uint8_t>(cop);
    sk.alphaOp = static_cast<uint8_t>(aop);
    uint32_t cu = ArgsRead(cop), au = ArgsRead(aop);
    const uint32_t cargs[3] = {st[TSS_COLORARG0], st[TSS_COLORARG1], st[TSS_COLORARG2]};
    const uint32_t aargs[3] = {st[TSS_ALPHAARG0], st[TSS_ALPHAARG1], st[TSS_ALPHAARG2]};
    for (int a = 0; a < 3; ++a) {
      // 0x3F keeps the selector and the two modifier bits: 0x12 is TEXTURE with COMPLEMENT.
      if (cu & (1u << a)) sk.colourArg[a] = static_cast<uint8_t>(cargs[a] & 0x3F);
      if (au & (1u << a)) sk.alphaArg[a] = static_cast<uint8_t>(aargs[a] & 0x3F);
    }
    sk.resultTemp = (st[TSS_RESULTARG] & ARG_SELECTMASK) == ARG_TEMP;
    sk.sampled = ReadsTexture(st, true, aop != OP_DISABLE);
    if (!sk.sampled) continue;
    sk.textured = (in.texturedStages >> s) & 1;
    uint32_t index = st[TSS_TEXCOORDINDEX];
    // An index of 0x20001 gives texGen 2, TEXGEN_POSITION; its set number 1 is then not stored.
    sk.texGen = static_cast<uint8_t>((index >> 16) & 3);
    if (sk.texGen == TEXGEN_NONE) {
      sk.texCoordSet = static_cast<uint8_t>(index & 7);
      const VertexElement* e = layout.Find(VR_TEXCOORD0 + sk.texCoordSet);
      sk.setSize = e ? static_cast<uint8_t>(ComponentsOf(e->type)) : 0;
    }
    uint32_t flags = st[TSS_TEXTURETRANSFORMFLAGS];
    uint32_t count = flags & 0xFF;
    sk.transformCount = static_cast<uint8_t>(count <= 4 ? count : 0);
    // The divide needs at least two components, so the flag is dropped for counts 0 and 1.
    sk.projected = sk.transformCount >= 2 && (flags & TTFF_PROJECTED) != 0;
  }
}

// Equal keys give equal hashes, but different keys may share one, so a match still needs SameKey.
uint64_t HashKey(const Key& key) {
  uint64_t words[sizeof(Key) / 8];
  std::memcpy(words, &key, sizeof(Key));
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (uint64_t w : words) {
    h ^= w;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return h;
}

bool SameKey(const Key& a, const Key& b) { return std::memcmp(&a, &b, sizeof(Key)) == 0; }

Result ValidateStages(const uint32_t (*stageStates)[STAGE_STATE_COUNT]) {
  // 0x25 (TEMP with ALPHAREPLICATE) passes; 0x06 has no such selector and 0x42 sets a bit outside
  // the mask.
  auto argOk = [](uint32_t arg) { return (arg & ~0x3Fu) == 0 && (arg & ARG_SELECTMASK) <= ARG_TEMP; };
  for (uint32_t s = 0; s < STAGE_COUNT; ++s) {
    const uint32_t* st = stageStates[s];
    uint32_t cop = st[TSS_COLOROP];
    if (cop == OP_DISABLE) break;
    if (!EmulatedOp(cop)) return ERR_UNSUPPORTEDCOLOROPERATION;
    uint32_t aop = st[TSS_ALPHAOP];
    if (!EmulatedOp(aop)) return ERR_UNSUPPORTEDALPHAOPERATION;
    uint32_t cu = ArgsRead(cop), au = ArgsRead(aop);
    const uint32_t cargs[3] = {st[TSS_COLORARG0], st[TSS_COLORARG1], st[TSS_COLORARG2]};
    const uint32_t aargs[3] = {st[TSS_ALPHAARG0], st[TSS_ALPHAARG1], st[TSS_ALPHAARG2]};
    for (int a = 0; a < 3; ++a) {
      if ((cu & (1u << a)) && !argOk(cargs[a])) return ERR_UNSUPPORTEDCOLORARG;
      if ((au & (1u << a)) && !argOk(aargs[a])) return ERR_UNSUPPORTEDALPHAARG;
    }
    // The destination is compared whole, so modifier bits are refused here.
    uint32_t result = st[TSS_RESULTARG];
    if (result != ARG_CURRENT && result != ARG_TEMP) return ERR_UNSUPPORTEDCOLORARG;
  }
  return OK;
}

}  // namespace gpu::ffp
