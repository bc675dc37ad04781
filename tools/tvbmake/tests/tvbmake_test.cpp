/*
 * Compiles small transition texts in memory and reads the results back through the reader in
 * render/transition, so writer and reader are held to the same layout. A shared fade text is
 * checked field by field, then compiled again with vertex animation, and the stored points are
 * compared with the matrices of the first file. Another text covers packing, the screen grab and
 * the two ways to give a texture. The last test feeds broken texts and looks for the expected part
 * of each message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/lz.h"
#include "render/transition/tests/lowcopy.h"
#include "render/transition/tvbfile.h"
#include "tools/tvbmake/tvbmake.h"

namespace {

// Shadows tvbmake::Compile for texts that must succeed. A failure is recorded with the compiler's
// message and the test goes on with an empty vector, since ASSERT_TRUE cannot be used in a
// function that returns a value.
std::vector<uint8_t> Compile(const std::string& text, const tvbmake::Options& options = {}) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(tvbmake::Compile(text, ".", options, &out, &error)) << error;
  return out;
}

// The object slides 3 units along x in 30 steps while its alpha climbs from 0 to 1, so values at
// frames between the keys are easy to work out.
const char kFade[] =
    "frames 31\n"
    "camera fov 90 near 0.5 far 100\n"
    "object\n"
    "  key 0 0 0 0\n"
    "  key 30 3 0 0\n"
    "  mesh rect -2 -1 2 1 -1\n"
    "    colour ff000000\n"
    "    alpha 0:0 30:1\n"
    "  end\n"
    "end\n";

// The game's reader takes what the writer wrote: the camera, the frame
// count, the keyed matrices and a rectangle's two triangles with one
// colour and an alpha a frame.
TEST(TvbMake, TheGamesReaderTakesTheWrittenFile) {
  LowCopy file(Compile(kFade));
  RelocNode* root = file.Fixup();
  ASSERT_NE(root, nullptr);
  TvbFile f;
  ASSERT_TRUE(f.Open(root, file.end(), "fade"));
  EXPECT_EQ(f.frameCount, 31);
  EXPECT_EQ(f.objectCount, 1);
  EXPECT_EQ(f.vertexAnimated, 0);
  EXPECT_EQ(f.camera.fov, 90.0f);
  EXPECT_EQ(f.camera.nearZ, 0.5f);
  EXPECT_EQ(f.camera.farZ, 100.0f);
  // The text gives no view, so the parser's identity matrix must come through.
  EXPECT_EQ(f.camera.view[0], 1.0f);
  EXPECT_EQ(f.camera.view[15], 1.0f);
  ASSERT_EQ(f.objects.size(), 1u);
  ASSERT_EQ(f.meshes.size(), 1u);
  const TvbMesh& m = f.meshes[0];
  EXPECT_EQ(m.triangles, 2);
  EXPECT_EQ(m.hasUV, 0);
  EXPECT_EQ(m.hasColour, 1);
  // Corner 5 is the last corner of the second triangle, so the colour indices must reach the end
  // of the mesh.
  EXPECT_EQ(m.colours[m.colourIndex[5]], 0xFF000000u);
  ASSERT_NE(m.alpha, nullptr);
  // Frame 15 is halfway between the keys 0:0 and 30:1.
  EXPECT_FLOAT_EQ(m.alpha[15], 0.5f);
  EXPECT_FLOAT_EQ(m.alpha[30], 1.0f);
  // Key 0 at x 0 to key 30 at x 3: frame 10 stands at x 1.
  EXPECT_FLOAT_EQ(f.matrices[10][12], 1.0f);
  EXPECT_EQ(f.matrices[10][0], 1.0f);
  const float* vt = f.Vertices(m, 0);
  EXPECT_EQ(vt[3 * m.vertexIndex[0] + 2], -1.0f);
}

// With vertex animation the vertices are stored placed, one array a frame,
// and the objects carry no matrices: the same points as matrix x vertex.
TEST(TvbMake, VertexAnimationStoresThePlacedVertices) {
  std::string text = kFade;
  // Statements may come in any order, so the word can stand before the frame count.
  text.insert(0, "vertexanim\n");
  LowCopy plain(Compile(kFade)), placed(Compile(text));
  TvbFile a, b;
  ASSERT_TRUE(a.Open(plain.Fixup(), plain.end(), "a"));
  ASSERT_TRUE(b.Open(placed.Fixup(), placed.end(), "b"));
  EXPECT_EQ(b.vertexAnimated, 1);
  EXPECT_TRUE(b.matrices.empty());
  // The first key, a frame between the keys and the last key take the three different ways through
  // the interpolation.
  for (int frame : {0, 10, 30}) {
    const float* md = a.matrices[static_cast<size_t>(frame)];
    const float* v0 = a.Vertices(a.meshes[0], frame);
    const float* v1 = b.Vertices(b.meshes[0], frame);
    for (int v = 0; v < 4; ++v)
      for (int k = 0; k < 3; ++k) {
        // Row vector times matrix: elements 12 to 14 hold the translation. For frame 10 the first
        // corner goes from x -2 to x -1.
        const float want = v0[3 * v] * md[k] + v0[3 * v + 1] * md[4 + k] + v0[3 * v + 2] * md[8 + k] + md[12 + k];
        EXPECT_FLOAT_EQ(v1[3 * v + k], want) << frame << " " << v << " " << k;
      }
  }
}

// --lz packs the same tree; a grab mesh has coordinates and the grab flag;
// a logo texture is an embedded shape the reader accepts.
TEST(TvbMake, PackedGrabAndLogo) {
  // Words are separated by any white space, so a mesh's options and its end can share a line.
  // Texture numbers need not start at 0.
  const std::string text =
      "frames 2\n"
      "texture 3 logo \"AB\" 64 16 ffffffff ff000000\n"
      "texture 4 name \"tvlg.fsh\"\n"
      "object\n"
      "  mesh rect -1 -1 1 1\n grab\n end\n"
      "  mesh rect -1 -1 1 1\n texture 3\n end\n"
      "  mesh disc 0 0 1 8\n texture 4\n end\n"
      "end\n";
  const std::vector<uint8_t> plain = Compile(text);
  tvbmake::Options lz;
  lz.lz = true;
  const std::vector<uint8_t> packed = Compile(text, lz);
  // The size is checked first because the buffer for unpacking is sized from the plain file.
  ASSERT_EQ(LZ_unpackedsize(packed.data(), packed.size()), plain.size());
  std::vector<uint8_t> back(plain.size());
  ASSERT_EQ(LZ_unpack(packed.data(), packed.size(), back.data(), back.size()), plain.size());
  EXPECT_EQ(back, plain);

  LowCopy file(plain);
  TvbFile f;
  ASSERT_TRUE(f.Open(file.Fixup(), file.end(), "logo"));
  ASSERT_EQ(f.meshes.size(), 3u);
  EXPECT_EQ(f.meshes[0].grab, 1);
  EXPECT_EQ(f.meshes[0].hasUV, 1);
  // A grab mesh is written with texture index -1, yet it still carries coordinates.
  EXPECT_EQ(f.meshes[0].textureIndex, -1);
  ASSERT_NE(f.meshes[1].embedded, nullptr);
  EXPECT_EQ(f.meshes[1].embedded->Width(), 64);
  EXPECT_EQ(f.meshes[2].embedded, nullptr);
  ASSERT_NE(f.meshes[2].textureName, nullptr);
  EXPECT_STREQ(f.meshes[2].textureName, "tvlg.fsh");
  // A disc has one triangle for each segment, all sharing the centre vertex.
  EXPECT_EQ(f.meshes[2].triangles, 8);
}

// Messages are matched by a part of their text, so the wording around it may change. An undefined
// name is found before the text is split into words, which is why that case expects no line
// number.
TEST(TvbMake, BadTextsNameTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"object\nend\n", "no frame count"},
      {"frames 0\n", "line 1: '0' is not a whole number"},
      {"frames 2\nobject\n mesh rect 1 0 0 1\n end\nend\n", "line 3: a rectangle needs"},
      {"frames 2\nobject\n key 5 0 0 0\n key 5 1 0 0\nend\n", "line 4: keys must go forward"},
      {"frames 2\nobject\n mesh rect 0 0 1 1\n  alpha 1:0 0:1\n end\nend\n", "line 4: alpha keys must go forward"},
      {"frames 2\nobject\n mesh text \"a~\" 0 0 1\n end\nend\n", "line 3: no block letter for '~'"},
      {"frames 2\nobject\n mesh rect 0 0 1 1\n", "a mesh is not closed"},
      {"frames 2\ncamera near 5 far 1\n", "0 < near < far"},
      {"frames 2\ntexture 0 shape \"missing.fsh\"\n", "line 2: cannot read"},
      {"frames 2\nwobble\n", "line 2: unknown word 'wobble'"},
      {"frames ${N}\n", "'N' is not defined"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(tvbmake::Compile(c.text, ".", {}, &out, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
}

}  // namespace
