// The tests that read the data set or the text sources find the build and
// source trees from the test program itself when the environment does not
// name them (a program started by hand or from a debugger): they used to
// skip, or fail, for want of two variables that only CTest sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "os/testing/treedirs.h"

namespace {

// Takes a variable out of the environment for the scope.
struct Unset {
  explicit Unset(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) was_ = v;
    unsetenv(name);
  }
  ~Unset() {
    if (was_) setenv(name_, was_->c_str(), 1);
  }
  const char* name_;
  std::optional<std::string> was_;
};

TEST(TestTrees, FoundFromTheProgramWithoutTheEnvironment) {
  namespace fs = std::filesystem;
  fs::path binary, source;
  {
    Unset b("KIVO_BINARY_DIR"), s("KIVO_SOURCE_DIR");
    binary = ostest::BinaryDir();
    source = ostest::SourceDir();
  }
  ASSERT_FALSE(binary.empty()) << ostest::WhyNoTree(binary, "build");
  EXPECT_TRUE(fs::is_regular_file(binary / "CMakeCache.txt")) << binary;
  EXPECT_TRUE(fs::is_regular_file(source / "anim/tests/testtrees_test.cpp")) << source;
  // The program lies inside the tree it names.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(self.string().rfind(binary.string() + "/", 0), 0u) << self << " " << binary;
  // What a test that cannot run says.
  EXPECT_NE(ostest::WhyNoTree({}, "build").find("KIVO_BINARY_DIR"), std::string::npos);
  EXPECT_NE(ostest::WhyNoTree(binary, "build", "no/such/file").find("no/such/file is missing"), std::string::npos);
}

}  // namespace
