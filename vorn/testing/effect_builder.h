// Writes effect descriptions as words (the layout vorn/gfx/effect.h reads):
// for tests, fuzz corpora and the render-method compiler.
//
//   EffectBuilder e(1);                       // one technique slot
//   e.Declaration({...});                     // ends with 0xFFFFFFFF
//   e.Technique(0).FixedFunction(0x142);      // the technique's own assignments
//   e.Pass().FixedFunction(0x142).PixelShader({}).StageBlock(block);
//   std::vector<uint32_t> words = e.Words();
//
// Assignments go to the last pass begun, or to the technique before its
// first pass. A pass holds at least three assignments (its count is stored
// as a + b + 3); Words() is empty when one holds fewer.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vorn/gfx/effect.h"
#include "vorn/gfx/stageblock.h"

namespace VORN::testing {

class EffectBuilder {
 public:
  explicit EffectBuilder(uint32_t slots) : slots_(slots) {}

  EffectBuilder& Declaration(std::vector<uint32_t> tokens) {
    declaration_ = std::move(tokens);
    return *this;
  }
  EffectBuilder& Technique(uint32_t slot) {
    techniques_.push_back(TechniqueWords{slot, {}, 0, {}});
    return *this;
  }
  EffectBuilder& Pass() {
    techniques_.back().passes.emplace_back();
    return *this;
  }

  EffectBuilder& StageTexture(uint32_t stage, uint32_t slot) {
    return Add({kAssignStageTexture, stage, slot});
  }
  EffectBuilder& StageBlock(const TextureStageBlock& block) {
    std::vector<uint32_t> w(1 + TextureStageBlock::kWords);
    w[0] = kAssignStageBlock;
    std::memcpy(&w[1], &block, sizeof block);
    return Add(std::move(w));
  }
  EffectBuilder& PrimState(uint32_t offset, uint32_t value) { return Add({kAssignPrimState, offset, value}); }
  EffectBuilder& VertexShader(const std::vector<uint32_t>& function) {
    return Tokens(kAssignVertexShader, function);
  }
  // Empty: no pixel shader.
  EffectBuilder& PixelShader(const std::vector<uint32_t>& function) {
    return Tokens(kAssignPixelShader, function);
  }
  EffectBuilder& FixedFunction(uint32_t fvf) { return Tokens(kAssignFixedFunction, {fvf}); }

  std::vector<uint32_t> Words() const {
    std::vector<uint32_t> out = {slots_, 0, static_cast<uint32_t>(declaration_.size())};
    out.insert(out.end(), declaration_.begin(), declaration_.end());
    out.push_back(static_cast<uint32_t>(techniques_.size()));
    for (const TechniqueWords& t : techniques_) {
      out.insert(out.end(), {0u, t.slot, t.count, 0u});
      out.insert(out.end(), t.words.begin(), t.words.end());
      out.push_back(static_cast<uint32_t>(t.passes.size()));
      for (const PassWords& p : t.passes) {
        if (p.count < 3) return {};
        out.insert(out.end(), {0u, p.count - 3, 0u, TextureStageBlock::kWords * 4});
        out.insert(out.end(), p.words.begin(), p.words.end());
      }
    }
    return out;
  }

 private:
  struct PassWords {
    uint32_t count = 0;
    std::vector<uint32_t> words;
  };
  struct TechniqueWords {
    uint32_t slot;
    std::vector<uint32_t> words;
    uint32_t count;
    std::vector<PassWords> passes;
  };

  EffectBuilder& Tokens(uint32_t kind, const std::vector<uint32_t>& tokens) {
    std::vector<uint32_t> w = {kind, static_cast<uint32_t>(tokens.size())};
    w.insert(w.end(), tokens.begin(), tokens.end());
    return Add(std::move(w));
  }
  EffectBuilder& Add(std::vector<uint32_t> words) {
    TechniqueWords& t = techniques_.back();
    if (t.passes.empty()) {
      t.words.insert(t.words.end(), words.begin(), words.end());
      ++t.count;
    } else {
      t.passes.back().words.insert(t.passes.back().words.end(), words.begin(), words.end());
      ++t.passes.back().count;
    }
    return *this;
  }

  uint32_t slots_;
  std::vector<uint32_t> declaration_;
  std::vector<TechniqueWords> techniques_;
};

}  // namespace VORN::testing
