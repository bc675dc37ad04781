// The fixture of the method pictures: a GL context under a virtual X server,
// the game heap, a scratch folder for the files vornobj reads, and objects
// built by vornobj from a description and loaded as the scene renderer loads
// them (each kept, with its bytes, until the test ends).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tools/vornobj/vornobj.h"
#include "vorn/gfx/memory.h"
#include "vorn/loader.h"
#include "vorn/testing/gl_context_test.h"

namespace vornobjtest {

template <class Test>
class BuiltObjectGlTest : public VORN::testing::GlContextTest<Test> {
 protected:
  // `name` names the scratch folder (one per process).
  explicit BuiltObjectGlTest(const char* name) : name_(name) {}

  void SetUp() override {
    ASSERT_TRUE(VORN::UseGameHeap(32u << 20));
    VORN::testing::GlContextTest<Test>::SetUp();
    if (this->IsSkipped()) return;
    folder_ = std::filesystem::temp_directory_path() / (name_ + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    for (DynamicLoader* l : loaders_) delete l;
    for (auto& [p, n] : blocks_) VORN::Free(p, n);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    VORN::testing::GlContextTest<Test>::TearDown();
  }

  DynamicLoader* Load(const std::string& description) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(vornobj::Build(description, folder_.string(), &bytes, &error)) << error;
    auto* p = static_cast<uint8_t*>(VORN::Alloc(static_cast<uint32_t>(bytes.size()), "test object"));
    std::memcpy(p, bytes.data(), bytes.size());
    blocks_.push_back({p, static_cast<uint32_t>(bytes.size())});
    loaders_.push_back(new DynamicLoader(p, static_cast<uint32_t>(bytes.size())));
    return loaders_.back();
  }

  std::string name_;
  std::filesystem::path folder_;
  std::vector<DynamicLoader*> loaders_;
  std::vector<std::pair<uint8_t*, uint32_t>> blocks_;
};

}  // namespace vornobjtest
