// A scratch working folder with the asynchronous loader over loose files
// (no archive index), for tests of the match's file loads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/asynchloader.h"

struct ScratchLoader {
  std::string dir;
  char oldcwd[4096] = "";
  // Enters a fresh folder named after `prefix` and starts the loader.
  void Enter(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    ASSERT_NE(getcwd(oldcwd, sizeof oldcwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, 16);
    loader->InitFat("none.fat", 16);
    ASSERT_TRUE(loader->InitRequests(8));
  }
  void Leave() {
    AsynchLoader::DestroyInstance();
    ASSERT_EQ(chdir(oldcwd), 0);
    std::filesystem::remove_all(dir);
  }
};
