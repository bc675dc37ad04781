// collgen's text: what it refuses, by line, and the boxes it builds.
#include "tools/collgen/collwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the text parser from both sides: statements it must refuse, with the exact message and
// line number, and one box whose geometry is verified. The first test runs a table of bad texts,
// each parsed into a fresh object list. The second works from the built faces, normals and
// vertices, so it does not depend on the order they are stored in.
TEST(CollgenText, StatementsItRefuse) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"box 0 0 0 1 1\n", "line 1: box takes 6 numbers"},
      {"\n# c\nbox 0 0 0 1 1 x\n", "line 3: not a finite number: x"},
      {"box 0 0 0 1 1 1e39\n", "line 1: not a finite number: 1e39"},
      {"box 0 0 0 1 0 1\n", "line 1: a box needs min < max on every axis"},
      {"tri 0 0 0 1 0 0 0 0 1\n", "line 1: tri outside an object"},
      {"object\ntri 0 0 0 1 0 0 2 0 0\n", "line 2: a triangle without area"},
      {"object\ntri 0 0 0 1 0 0 0 0\n", "line 2: tri takes 9 numbers"},
      {"object\n\nbox 0 0 0 1 1 1\n", "line 1: an object without triangles"},
      {"object\n", "line 1: an object without triangles"},
      {"pair 0 1\n", "line 1: pair outside an object"},
      {"box 0 0 0 1 1 1\npair 0 8\n", "line 2: pair index past the object's 8 vertices"},
      {"box 0 0 0 1 1 1\npair 0 -1\n", "line 2: pair takes 2 vertex indices"},
      {"sphere 0 0 0 5\n", "line 1: unknown statement sphere"},
  };
  for (const Row& r : rows) {
    std::vector<collgen::Object> objects;
    std::string error;
    EXPECT_FALSE(collgen::ParseText(r.text, &objects, &error)) << r.text;
    EXPECT_EQ(error, r.error) << r.text;
  }
}

TEST(CollgenText, BoxNormalsPointOut) {
  std::vector<collgen::Object> objects;
  std::string error;
  ASSERT_TRUE(collgen::ParseText("box -1 2 -3  4 5 6  # a box\n", &objects, &error)) << error;
  ASSERT_EQ(objects.size(), 1u);
  const collgen::Object& o = objects[0];
  const float box[6] = {-1, 2, -3, 4, 5, 6};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(o.box[k], box[k]);
  // Each face's normal points away from the box's centre, and each of the
  // six directions is used by two faces.
  const float centre[3] = {1.5f, 3.5f, 1.5f};
  std::vector<int> uses(o.normals.size());
  for (const auto& f : o.faces) {
    const collgen::Vec& n = o.normals[f[0]];
    const collgen::Vec& a = o.vertices[f[1]];
    float outward = 0;
    // One vertex is enough, as a face's points all lie equally far along its normal. On the side x
    // = 4 the normal (1, 0, 0) gives 4 - 1.5 = 2.5.
    for (int k = 0; k < 3; ++k) outward += n[k] * (a[k] - centre[k]);
    EXPECT_GT(outward, 0.0f);
    ++uses[f[0]];
  }
  // Comparing whole vectors also checks that exactly six normals are stored.
  EXPECT_EQ(uses, std::vector<int>(6, 2));
}

}  // namespace
