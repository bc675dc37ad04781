// A library context on the recording adapter with a 640x480 screen target
// opened on it (no window).
#pragma once

#include <gtest/gtest.h>

#include "os/gpu/recording.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/statecache.h"

class RecordingTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os::InitVideo("dummy"));  // the target's window
    facts_ = gpu::DefaultFacts();
    AdjustFacts(&facts_);
    VORN::UseRecordingAdapter(&facts_);
    context_ = new VORN::Context;
    ASSERT_TRUE(context_->Init());
    target_ = context_->CreateRenderTarget();
    target_->SetSize(640, 480);
    target_->GetDevice().SetDisplayMode(1);
    ASSERT_EQ(target_->Open(), 1);
    device_ = target_->GetGpuDevice();
    rec_ = gpu::RecordingDevice::From(device_);
    ASSERT_NE(rec_, nullptr);
  }
  // What the adapter answers (caps, ids), before the context starts.
  virtual void AdjustFacts(gpu::AdapterFacts*) {}
  void TearDown() override {
    context_->UnregisterSymbols();
    delete context_;
    VORN::UseRecordingAdapter(nullptr);
  }

  gpu::AdapterFacts facts_;
  VORN::Context* context_ = nullptr;
  VORN::RenderTarget* target_ = nullptr;
  gpu::Device* device_ = nullptr;
  gpu::RecordingDevice* rec_ = nullptr;
};
