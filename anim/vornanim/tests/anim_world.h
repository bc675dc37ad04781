// The data side for evaluator tests: blocks written by our tools' writers,
// fixed with the shipped declarations and registered, and evaluator nodes
// built in memory with a template that binds one plug-in.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/skeleton.h"
#include "anim/vornanim/eval/library.h"
#include "anim/vornanim/tests/record_bytes.h"
#include "platform/memory.h"
#include "vorn/data/alloc.h"
#include "vorn/data/dataobjects.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/typedb.h"

namespace animtest {

// Holds a type database and the blocks fixed with it for the length of a test. The data object
// manager it starts is global, so only one world should be alive at a time.
struct AnimWorld {
  AnimWorld() {
    EXPECT_EQ(VORN::InitDataObjects(), 1);
    EXPECT_EQ(db.AddBuiltInTypes(), 1);
    EXPECT_EQ(db.ParseText(VornAnim::ChannelDeclarations()), 1) << "line " << db.Line();
  }
  ~AnimWorld() {
    // The manager goes down first because it still has the blocks registered; only then are they
    // unfixed and freed.
    VORN::ShutdownDataObjects();
    for (uint8_t* b : blocks) {
      db.Unfix(b);
      MEM_free(b);
    }
  }
  // A written block, fixed and registered.
  VORN::EboFile* Load(const std::vector<uint8_t>& bytes) {
    // The block is fixed in place and stays registered, so it needs its own copy that outlives the
    // caller's vector; the destructor frees it.
    auto* b = static_cast<uint8_t*>(MEM_allocaligned("anim test", bytes.size(), 128, 0, 0));
    std::memcpy(b, bytes.data(), bytes.size());
    blocks.push_back(b);
    EXPECT_EQ(db.Fix(b, static_cast<uint32_t>(bytes.size())), 1);
    EXPECT_EQ(VORN::GetDataObjectManager()->RegisterPlain(b, static_cast<uint32_t>(bytes.size())), 1);
    return reinterpret_cast<VORN::EboFile*>(b);
  }
  // Registers the caller's bytes without copying them, so they must outlive the world; they are
  // neither fixed nor freed here.
  void Plain(const Bytes& b) {
    EXPECT_EQ(VORN::GetDataObjectManager()->RegisterPlain(const_cast<uint8_t*>(b.P()), static_cast<uint32_t>(b.Size())), 1);
  }
  // Takes skeleton text through parser, writer and loader, so the records returned come from a
  // fixed block. Failed steps are reported but do not stop the later ones.
  VornAnim::SkeletonRecords Skeleton(const std::string& text) {
    VornAnim::SkeletonIn s;
    EXPECT_EQ(VornAnim::ParseSkeleton(text, &s), "");
    std::vector<uint8_t> bytes;
    EXPECT_EQ(VornAnim::WriteSkeletonBlock(s, &db, &bytes), "");
    VornAnim::SkeletonRecords r;
    EXPECT_EQ(VornAnim::FindSkeletonRecords(Load(bytes), &r), "");
    return r;
  }
  const void* Find(VORN::EboFile* block, const std::string& name) {
    return block->FindExport(VORN::String(name.c_str()));
  }
  VORN::TypeDatabase db;
  std::vector<uint8_t*> blocks;
};

inline const VornAnim::EvalPlugin* Plugin(const char* name) {
  const VornAnim::EvalPlugin* p = VornAnim::StaticEvalPlugins();
  for (int i = 0; i < VornAnim::kStaticEvalPlugins; ++i)
    if (VORN::String::Equals(p[i].name, name)) return &p[i];
  return nullptr;
}

// An evaluator node of `bytes` bytes whose template binds the animation
// type to the plug-in with the init data; evaluation starts at the plug-in.
struct EvalNode {
  EvalNode(const char* plugin, const char* animationType, std::vector<uint16_t> init, uint32_t bytes)
      : type(animationType), size(bytes) {
    const VornAnim::EvalPlugin* p = Plugin(plugin);
    EXPECT_NE(p, nullptr) << plugin;
    inputs = p->attributeCount;
    entry.U32(0, Word(p));
    // Init values follow the 4-byte plug-in word as 16-bit values: init[0] at byte 4, init[3] at
    // byte 10.
    for (size_t i = 0; i < init.size(); ++i) entry.U16(4 + 2 * i, init[i]);
    entry.Grow(0, 16);
    objectInfo.U16(0, 3);
    objectInfo.U32(8, bytes);
    objectInfo.U32(28, 1);
    objectInfo.U32(32, type.Word());
    objectInfo.U32(36, Word(entry.P()));
    memory = static_cast<uint8_t*>(VornCore::Alloc(size, 16, "test node", 0));
    std::memset(memory, 0, size);
    Put(VornAnim::kNodeTypeRecordAt, Word(objectInfo.P()));
    Put(VornAnim::kNodeInputCountAt, static_cast<uint32_t>(inputs));
    // The function's address is narrowed to 32 bits here and widened again in Run, so it must fit
    // in 32 bits.
    Put(VornAnim::kNodeEvaluateAt, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p->evaluate)));
    // Inputs are constructed in place over the zeroed memory, which is why the destructor has to
    // destroy them by hand before freeing it.
    for (int32_t i = 0; i < inputs; ++i) new (VornAnim::GetExternalVariable(memory, i)) VORN::NodeInput();
  }
  ~EvalNode() {
    for (int32_t i = 0; i < inputs; ++i) VornAnim::GetExternalVariable(memory, i)->~NodeInput();
    VornCore::Free(memory, size);
  }
  void Put(uint32_t at, uint32_t w) { std::memcpy(memory + at, &w, 4); }
  void Set(int32_t i, const void* value) {
    // A failed assertion returns from Set only; the calling test goes on.
    ASSERT_EQ(VORN::NodeInput::SetConstant(VornAnim::GetExternalVariable(memory, i), value), 1);
  }
  // Calls through the address stored in the node, not the plug-in record, so a changed entry is
  // followed on the next run.
  void Run() {
    uint32_t w;
    std::memcpy(&w, memory + VornAnim::kNodeEvaluateAt, 4);
    reinterpret_cast<VornAnim::EvalEvaluateFn>(static_cast<uintptr_t>(w))(memory);
  }
  VORN::String type;
  uint32_t size;
  int32_t inputs = 0;
  Bytes entry, objectInfo;
  uint8_t* memory = nullptr;
};

// Counts the lines the evaluators log.
struct LogLines {
  LogLines() {
    lines = 0;
    VornAnim::SetChannelLog([](const char*, const char*) { ++lines; });
  }
  ~LogLines() { VornAnim::SetChannelLog(nullptr); }
  // Static because the captureless log callback has no object to count in; each new LogLines
  // resets it to 0.
  static inline int lines = 0;
};

}  // namespace animtest
