// The built data set's animation kit as the preload leaves it, for tests
// that start the animation system over it: the working folder the build's
// (where data/cmn/be/flag.ebo is found), the built archive open and its
// ai.ebo, skl.ebo and skin_skl.ebo loaded. `ready` is false without a build
// tree named by KIVO_BINARY_DIR or without the data set.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "os/testing/treedirs.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/memory.h"

namespace animtest {

struct BuiltKit {
  BuiltKit() {
    const char* binary = ostest::BinaryDirText();
    if (!binary) return;
    // The file system stays as it was found: shut down after only when
    // started here.
    if (!FILESYS_isinitialized()) {
      if (!FILESYS_init(0, 0, 0)) return;
      filesystem = true;
    }
    folder = std::filesystem::current_path();
    std::filesystem::current_path(binary);
    moved = true;
    if (!FILE_openbigfile(archive.c_str(), 0, 100, &handle)) return;
    opened = true;
    uint32_t size = 0;
    for (int i = 0; i < 3; ++i) {
      const char* names[] = {"ai.ebo", "skl.ebo", "skin_skl.ebo"};
      blocks[i] = FILE_loadsizequiet((archive + "|" + names[i]).c_str(), &size, 0);
      if (!blocks[i]) return;
    }
    ready = true;
  }
  ~BuiltKit() {
    if (moved) std::filesystem::current_path(folder);
    for (void* b : blocks) MEM_free(b);
    if (opened) FILE_closebigfile(handle, 100);
    if (filesystem) FILESYS_shutdown();
  }
  std::string Structure() const { return archive + "|anmstruc.txt"; }
  std::string archive = "data\\cmn\\be\\dress0.big";  // as the preload opens it
  std::filesystem::path folder;
  int32_t handle = 0;
  bool filesystem = false, moved = false, opened = false, ready = false;
  void* blocks[3] = {};  // ai.ebo, skl.ebo, skin_skl.ebo
};

}  // namespace animtest
