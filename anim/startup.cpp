#include "anim/startup.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "anim/body.h"
#include "anim/dribbletables.h"
#include "anim/idles.h"
#include "anim/matchbank.h"
#include "anim/playerbody.h"
#include "anim/turnchoice.h"
#include "anim/vornanim/eval/soa_allocator.h"
#include "anim/vornanim/manager/kit.h"
#include "anim/vornanim/manager/manager.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/print.h"

namespace Animation {
namespace {

// Whether Init installed the library's allocator itself (no library
// started), the aligned copies of kit blocks that came unaligned, the
// corner flag's block, the evaluator context and why the main bank is
// missing.
bool g_ownAllocator = false;
void* g_copies[kKitBlocks] = {};
void* g_flagBlock = nullptr;
void* g_evaluatorContext = nullptr;
char g_bankFault[160] = "seqbank: not loaded";
constexpr size_t kBlockAlignment = 128;  // data blocks register at multiples of 128
constexpr const char* kFlagPath = "data\\cmn\\be\\flag.ebo";

// The block, or its copy on a 128-byte boundary: the preload gives its
// blocks the heap's alignment. Null without memory for the copy.
void* OnBoundary(void* block, int slot, uint32_t* size) {
  if (!block) return nullptr;
  *size = static_cast<uint32_t>(MEM_blocksize(block));
  if (reinterpret_cast<uintptr_t>(block) % kBlockAlignment == 0) return block;
  g_copies[slot] = MEM_allocaligned("Animation::Block", *size, kBlockAlignment, 0, 0);
  if (g_copies[slot]) std::memcpy(g_copies[slot], block, *size);
  return g_copies[slot];
}

void FreeBlocks() {
  for (void*& copy : g_copies) {
    MEM_free(copy);
    copy = nullptr;
  }
  MEM_free(g_flagBlock);
  g_flagBlock = nullptr;
}

// The corner flag's block (data/cmn/be/flag.ebo) in the fourth slot and its
// graph. A missing file is fatal; a block that cannot be read, registered or
// built leaves the flag unbuilt and its matrices identities, with one line.
void LoadFlag(AnimationManager* m) {
  const uint32_t size = FILE_size(kFlagPath);
  if (!size) {
    fatalerror("Animation::Init - NO FLAG ANIMATION %s\n", kFlagPath);
    return;
  }
  g_flagBlock = MEM_allocaligned("SGSM::FlagAnim", size, kBlockAlignment, 0, 0);
  std::string why;
  bool registered = false;
  if (!g_flagBlock) {
    why = "Out of memory allocating the flag animation";
  } else if (FILE_loadat(kFlagPath, g_flagBlock, static_cast<int32_t>(size)) != size) {
    why = "flag.ebo cannot be read";
  } else if (const int status = m->AddDataBlock(g_flagBlock, size); status != 1) {
    why = "flag.ebo does not register (status " + std::to_string(status) + ")";
  } else {
    registered = true;
    why = m->BuildFlag(g_flagBlock);
  }
  if (why.empty()) return;
  PRINT_alert("Animation::Init - %s: the corner flags stand still\n", why.c_str());
  if (registered) m->RemoveDataBlock(g_flagBlock);
  MEM_free(g_flagBlock);
  g_flagBlock = nullptr;
}

// The manager over the kit (or the skeleton block alone): its library, the
// blocks, the figure and the flag. One line when the figure cannot be had.
void StartManager(void* clipBlock, void* skeletonBlock, void* skinBlock, const char* structurePath) {
  AnimationManager* m = CreateAnimationManager();
  std::string why;
  const bool kit = clipBlock && skinBlock;
  void* const given[kKitBlocks] = {clipBlock, skeletonBlock, skinBlock};
  void* blocks[kKitBlocks] = {};
  uint32_t sizes[kKitBlocks] = {};
  bool memory = m != nullptr;
  for (int i = 0; i < kKitBlocks && memory; ++i) {
    blocks[i] = OnBoundary(given[i], i, &sizes[i]);
    memory = !given[i] || blocks[i];
  }
  int status = 0;
  if (!memory) {
    why = m ? "Out of memory allocating the animation blocks" : "Out of memory allocating the animation manager";
  } else if ((status = m->StartLibrary(structurePath)) != 1) {
    why = "the animation library did not start (" + std::to_string(status) + ")";
  } else if (kit) {
    why = AddKit(m, blocks, sizes);
  } else if ((status = m->AddDataBlock(blocks[1], sizes[1])) != 1) {
    why = "skl.ebo not registered (" + std::to_string(status) + ")";
  } else {
    why = m->BuildFigure(blocks[1]);
  }
  if (why.empty() && kit) LoadFlag(m);
  if (!why.empty()) {
    PRINT_alert("Animation::Init - %s: bodies stand without the figure\n", why.c_str());
    if (m) m->ShutdownGraph();
    FreeBlocks();
  }
}

// The main bank from the image (freed here) or from its file.
bool LoadMainBank(void* bankImage) {
  bool loaded = false;
  if (bankImage) {
    loaded = SequenceBank::Load(static_cast<const uint8_t*>(bankImage), MEM_blocksize(bankImage), g_bankFault,
                                sizeof g_bankFault, g_evaluatorContext);
    MEM_free(bankImage);
  } else {
    loaded = SequenceBank::LoadFile(SEQBANK_PATH, g_bankFault, sizeof g_bankFault, g_evaluatorContext);
  }
  if (loaded) {
    g_bankFault[0] = '\0';
  } else if (!g_bankFault[0]) {
    std::snprintf(g_bankFault, sizeof g_bankFault, "seqbank: not loaded");
  }
  return loaded;
}

}  // namespace

bool Init(void* clipBlock, void* skeletonBlock, void* skinBlock, const char* structurePath, void* bankImage) {
  if (!g_evaluatorContext) g_evaluatorContext = MEM_allocaligned("Animation::EvaluatorContext", 1, 16, 0, 0);
  if (skeletonBlock) StartManager(clipBlock, skeletonBlock, skinBlock, structurePath);
  const bool bank = LoadMainBank(bankImage);
  SequenceInstancePool::Reset();
  // The movement tables built from the bank come here, in their order:
  // dribbling, turns, idles.
  BuildDribbleTables(bank ? SequenceMainBank() : nullptr);
  BuildTurnDataSet();
  SetBodyTurnSet(&GetTurnDataSet());
  BuildIdleTable();
  const AnimationManager* m = GetAnimationManager();
  g_ownAllocator = !(m && m->Started());
  if (g_ownAllocator) InstallLibraryAllocator();
  return bank;
}

void Shutdown() {
  if (AnimationManager* m = GetAnimationManager()) m->ShutdownGraph();
  if (g_ownAllocator) RemoveLibraryAllocator();
  g_ownAllocator = false;
  FreeBlocks();
  ClearIdleTable();
  BuildDribbleTables(nullptr);  // they point into the bank
  SetBodyTurnSet(nullptr);
  ClearTurnDataSet();
  SequenceBank::Clear();
  SequenceInstancePool::Reset();
  MEM_free(g_evaluatorContext);
  g_evaluatorContext = nullptr;
  std::snprintf(g_bankFault, sizeof g_bankFault, "seqbank: not loaded");
}

const char* BankFault() { return g_bankFault; }

const void* EvaluatorContext() { return g_evaluatorContext; }

}  // namespace Animation
