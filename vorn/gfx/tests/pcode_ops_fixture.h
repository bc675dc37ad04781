// Runs hand-written Pcode blocks on the recording device: a method without
// an effect (one slot, one pass), a geoprim of up to eight variables with the
// draw parameters in variable 0, and the library's messages captured.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "vorn/gfx/effect.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/pcode_skin.h"
#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/tests/recording_target.h"

class PcodeOpsTest : public RecordingTargetTest {
 protected:
  struct Prim {
    VORN::Geoprim head;
    VORN::RenderVariable vars[8];
  };

  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }

  void SetUp() override {
    RecordingTargetTest::SetUp();
    Messages().clear();
    VORN::SetPrintHook([](int, const char* text) { Messages().emplace_back(text); });
    saved_ = VORN::gEffectHooks;
    VORN::gEffectHooks = VORN::EffectHooks{};
    VORN::gDataFrame = 0;
    VORN::ResetPcodeCaches();
    port_ = target_->CreateViewPort();
    port_->Begin();
    params_ = new VORN::DrawParameters{3, 3, 1, 0};
    prim_ = new Prim{};
    prim_->vars[0] = {1, params_};
    rec_->ClearLog();
  }
  void TearDown() override {
    for (VORN::RenderMethod* m : methods_) {
      VORN::RenderMethod::Release(m);
      VORN::RenderMethod::Unlist(m);
      uint32_t* block = m->pcode.get();
      delete m;
      delete[] (block - 1);
    }
    port_->End();
    delete prim_;
    delete params_;
    VORN::gEffectHooks = saved_;
    VORN::SetPrintHook(nullptr);
    VORN::ClearProcessorFeaturesOverride();
    RecordingTargetTest::TearDown();
  }

  // A prepared method over `words` (a block with its size word in front);
  // with `streams`, its load-time streams are made as for a loaded method.
  VORN::RenderMethod* Method(std::initializer_list<uint32_t> words, bool streams = false) {
    auto* b = new uint32_t[words.size() + 1];
    b[0] = static_cast<uint32_t>((words.size() + 1) * 4);
    std::copy(words.begin(), words.end(), b + 1);
    static const Ptr32<const char> kNames[] = {"P", "A", "B", "C", "D", "E", "F", "G", Ptr32<const char>()};
    auto* m = new VORN::RenderMethod(b + 1, nullptr, nullptr, kNames, streams ? 0 : 1, "Test");
    if (streams) m->streamBlock = b;
    methods_.push_back(m);
    VORN::RenderMethod::Prepare(m, nullptr);
    return m;
  }
  void Run(VORN::RenderMethod* m) {
    prim_->head.method = m;
    VORN::RenderMethod::Run(&prim_->head);
  }
  static uint32_t Op(uint32_t op, uint32_t length) { return VORN::OpWord(op, length); }

  VORN::ViewPort* port_ = nullptr;
  VORN::DrawParameters* params_ = nullptr;
  Prim* prim_ = nullptr;
  std::vector<VORN::RenderMethod*> methods_;
  VORN::EffectHooks saved_{};
};
