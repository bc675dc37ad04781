/*
 * Checks that a render method keeps its words through text, image and back, and that bad input is
 * refused with a useful message. Sample sources go through Assemble, WriteImage, ReadImage, Dump
 * and a second Assemble; the textured one is also compared word by word, and the static one
 * supplies an image to cut and patch. The tests share just these constant texts, so they can run
 * in any order.
 */
#include "tools/pcodeasm/pcodeasm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vorn/gfx/pcode.h"
#include "vorn/gfx/stageblock.h"

namespace {

using VORN::OpWord;

// The variables line must come before the ops, because a name is looked up among those already
// read and becomes its position: WVP is 1 here.
const char kTextured[] = R"(# an indexed, textured quad in two passes
method Quad
variables Parameters WVP State Coordinates Indices Texture
section 1
  PC_WORLDSCREEN WVP
  PC_STATE
  PC_DYNAMICSTREAM 0 24 0x142 -1 0
  PC_DYNAMICINDICES 2 -1
  PC_STAGETEXTURE 0 0
  PC_PASSESINDEXED {
    PC_ENDPASS
    op 54 WVP         # a texture matrix by number
    PC_ENDPASS
  }
end
effect 1
declaration 0x20000000 0xFFFFFFFF
technique 0
  fvf 0x142
  pass
    texture 0 0
    state srcblend 2
    state destblend 2
    stages 1
      0 COLOROP 4
      1 COLOROP 7
      1 COLORARG2 0
    end-stages
end-effect
)";

// &cube_vertices is stored as a 0 at word 11 plus a relocation that holds 11 and the name. The
// operand 1.5 is stored as its float bits, so Dump prints it as the integer 1069547520, which
// assembles to the same word.
const char kStatic[] = R"(method Cube
variables Parameters WVP
static-streams
technique-variable Parameters
section 1
  PC_NOP
  PC_WORLDSCREEN WVP
  PC_STATICSTREAM 0 16 0x42 0 0 &cube_vertices 36 2 0
  PC_DRAWCOUNTED
end
section 0
  PC_NOP 1.5 -2 0x7fffffff
  PC_DRAW
end
)";

// Effect words that do not read as an effect (an assignment of kind 9).
const char kRawEffect[] = R"(method Raw
variables Parameters
effect-words 1 0 0 1 0 0 1 0 9 7 0
section 1
  PC_DRAW
end
)";

// Dump works on the method read back from the image, so a loss in either the image or the text
// shows up in the comparisons with `m`.
TEST(PcodeAsmTest, AssembleDumpAssembleGivesTheSameWords) {
  for (const char* source : {kTextured, kStatic, kRawEffect}) {
    pcodeasm::Method m, back, again;
    std::string error;
    ASSERT_TRUE(pcodeasm::Assemble(source, &m, &error)) << error;
    const std::vector<uint8_t> image = pcodeasm::WriteImage(m);
    ASSERT_TRUE(pcodeasm::ReadImage(image.data(), image.size(), &back, &error)) << error;
    const std::string text = pcodeasm::Dump(back);
    ASSERT_TRUE(pcodeasm::Assemble(text, &again, &error)) << error << "\n" << text;
    // An effect is dumped as its statements when it reads as one.
    if (source == kTextured) {
      for (const char* line : {"effect 1\n", "declaration 0x20000000 0xFFFFFFFF\n", "technique 0\n", "  fvf 0x142\n",
                                "    state srcblend 2\n", "    stages 1\n", "      1 COLOROP 7\n", "end-effect\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
      }
    }
    // Kind 9 makes EffectText give up, so the raw effect alone must fall back to effect-words
    // lines. `source` is compared by address, not by content.
    EXPECT_EQ(text.find("effect-words") != std::string::npos, source == kRawEffect) << text;
    EXPECT_EQ(again.pcode, m.pcode) << text;
    EXPECT_EQ(again.effect, m.effect);
    EXPECT_EQ(again.variables, m.variables);
    EXPECT_EQ(again.noStaticStreams, m.noStaticStreams);
    EXPECT_EQ(again.techniqueVariable, m.techniqueVariable);
    ASSERT_EQ(again.relocations.size(), m.relocations.size());
    for (size_t i = 0; i < m.relocations.size(); ++i) {
      EXPECT_EQ(again.relocations[i].word, m.relocations[i].word);
      EXPECT_EQ(again.relocations[i].symbol, m.relocations[i].symbol);
    }
  }
}

TEST(PcodeAsmTest, WordsOfOpsBlocksAndTheEffect) {
  pcodeasm::Method m;
  std::string error;
  ASSERT_TRUE(pcodeasm::Assemble(kTextured, &m, &error)) << error;
  // An op word's length counts the word itself: PC_WORLDSCREEN with one operand has 2, PC_STATE
  // with none has 1.
  const std::vector<uint32_t> head = {OpWord(69, 2), 1, OpWord(62, 2), 1, OpWord(10, 1)};
  EXPECT_EQ(std::vector<uint32_t>(m.pcode.begin(), m.pcode.begin() + 5), head);
  // The pass block covers its nested ops; the block ends with two 0 words.
  const size_t block = m.pcode.size() - 7;
  // 5 = the opening word, PC_ENDPASS, op 54 with its operand, and PC_ENDPASS. With the two closing
  // zeros that makes the 7 subtracted above.
  EXPECT_EQ(m.pcode[block], OpWord(65, 5));
  EXPECT_EQ(m.pcode[block + 2], OpWord(54, 2));
  EXPECT_EQ(m.pcode[block + 3], 1u);
  // The section's `end` emits this 0, and Finish adds the last one.
  EXPECT_EQ(m.pcode[m.pcode.size() - 2], 0u);
  EXPECT_EQ(m.pcode.back(), 0u);

  // Effect: slots, unread word, declaration, one technique with its own fvf
  // assignment, one pass of four assignments (a = 1 beyond the three).
  const std::vector<uint32_t>& e = m.effect;
  ASSERT_GE(e.size(), 30u);
  EXPECT_EQ(std::vector<uint32_t>(e.begin(), e.begin() + 14),
            (std::vector<uint32_t>{1, 0, 2, 0x20000000, 0xFFFFFFFF, 1, 0, 0, 1, 0, 8, 1, 0x142, 1}));
  EXPECT_EQ(std::vector<uint32_t>(e.begin() + 14, e.begin() + 18), (std::vector<uint32_t>{0, 1, 0, 548}));
  // Each assignment starts with its kind: 3 for texture, 5 for state, where srcblend and destblend
  // have become 52 and 56.
  EXPECT_EQ(std::vector<uint32_t>(e.begin() + 18, e.begin() + 27),
            (std::vector<uint32_t>{3, 0, 0, 5, 52, 2, 5, 56, 2}));
  ASSERT_EQ(e[27], 4u);
  ASSERT_EQ(e.size(), 28u + VORN::TextureStageBlock::kWords);
  VORN::TextureStageBlock b;
  std::memcpy(&b, &e[28], sizeof b);
  EXPECT_EQ(b.rows[0][0], 4u);
  EXPECT_EQ(b.rows[0][1], 7u);
  EXPECT_EQ(b.rows[3][1], 0u);
  // Row 13 is TEXCOORDINDEX, which the source never sets.
  EXPECT_EQ(b.rows[13][5], 5u);  // defaults kept
  EXPECT_EQ(b.lastStage, 1u);
}

TEST(PcodeAsmTest, ErrorsNameTheLine) {
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"method M\nsection 1\n  PC_BOGUS\nend\n", "line 3: unknown op"},
      {"method M\nsection 1\n  PC_WORLD Nobody\n  PC_DRAW\nend\n", "line 3: not a number"},
      {"method M\nsection 1\n  PC_STATE\nend\n", "line 4: section does not end in a draw"},
      {"method M\nsection 1\n  PC_PASSES {\n  PC_NOP\n  }\nend\n", "line 3: pass block not closed"},
      {"method M\nsection 1\n  PC_DRAW\n", "line 3: block runs past its end"},
      {"method M\nsection 1\n  PC_STATICSTREAM 0 16 0 0 0 0 3 0 0\n  PC_DRAW\nend\n", "line 3: static stream"},
      {"method M\neffect 1\ntechnique 0\npass\n texture 0 0\nend-effect\n", "line 6: a pass has at least"},
      {"section 1\n  PC_DRAW\nend\n", "no method name"},
  };
  for (const Case& c : cases) {
    pcodeasm::Method m;
    std::string error;
    EXPECT_FALSE(pcodeasm::Assemble(c.source, &m, &error)) << c.source;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error << " / expected " << c.expected;
  }
}

TEST(PcodeAsmTest, ImageReaderRefusesEveryCutAndBadCounts) {
  pcodeasm::Method m, back;
  std::string error;
  ASSERT_TRUE(pcodeasm::Assemble(kStatic, &m, &error)) << error;
  std::vector<uint8_t> image = pcodeasm::WriteImage(m);
  // Cuts below 36 bytes fail as shorter than the header; longer ones fail because the counts no
  // longer add up to the size.
  for (size_t size = 0; size < image.size(); ++size) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(pcodeasm::ReadImage(cut.data(), cut.size(), &back, &error)) << size;
  }
  std::vector<uint8_t> bad = image;
  // Counts are stored low byte first, so 1 becomes 255 and the expected size grows by 254 * 8 =
  // 2032 bytes.
  bad[28] = 0xFF;  // relocation count
  EXPECT_FALSE(pcodeasm::ReadImage(bad.data(), bad.size(), &back, &error));
  // Starts from the intact image again; with the bad count left in, the size check would fail
  // before the words were looked at.
  bad = image;
  bad[36 + 4 * 3] = 78;  // an op word's index byte beyond the table
  bad[36 + 4 * 3 + 2] = 78;
  EXPECT_FALSE(pcodeasm::ReadImage(bad.data(), bad.size(), &back, &error));
  // A C++ source cannot hold the data reference.
  std::string cpp;
  EXPECT_FALSE(pcodeasm::WriteCpp(m, &cpp, &error));
  EXPECT_NE(error.find("cube_vertices"), std::string::npos);
}

}  // namespace
