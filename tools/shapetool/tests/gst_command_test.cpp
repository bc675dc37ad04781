// shapetool's GST encoding: every type at qualities 0, 50 and 100, swizzled
// and linear alike, written to a shape file and decoded again.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/shape.h"
#include "tools/shapetool/gst.h"
#include "tools/shapetool/shapetool.h"

namespace {

using shapetool::Image;

// Red and green are ramps, blue is an 8-pixel checkerboard, and alpha is 255 in the left half and
// a vertical ramp in the right. The noise is XORed into the low three bits of red, so the result
// stays within 8 bits and never touches alpha.
Image Picture(int w, int h) {
  Image img;
  img.width = w;
  img.height = h;
  uint32_t seed = 777;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 214013 + 2531011;
      const uint32_t noise = (seed >> 16) & 7;
      const uint32_t r = 255u * x / w, g = 255u * y / h, b = ((x / 8 + y / 8) & 1) ? 220 : 30;
      const uint32_t a = (x < w / 2) ? 255u : 255u * y / h;
      img.pixels.push_back(a << 24 | (r ^ noise) << 16 | g << 8 | b);
    }
  return img;
}

TEST(ShapetoolGst, EveryTypeAndQuality) {
  const Image image = Picture(128, 64);
  std::string error;
  for (int type = 8; type <= 15; ++type) {
    double psnr0 = 0;
    for (int quality : {0, 50, 100}) {
      shapetool::GstResult r;
      std::vector<uint8_t> chain;
      // Each type is encoded in both orders: linear at qualities 0 and 100, swizzled at 50.
      ASSERT_TRUE(shapetool::GstEncode(image, type, quality, quality == 50, &chain, &r, &error)) << error;
      EXPECT_TRUE(r.swizzletested);
      EXPECT_TRUE(r.swizzlematch) << type << " " << quality;
      // Types 12 to 15 have bit 2 set and must report four palette entries per cluster, types 8 to
      // 11 two.
      EXPECT_EQ(r.palette, r.clusters * ((type & 4) ? 4 : 2));
      EXPECT_GT(r.psnr, 25.0);
      // Quality 0 comes first in the list, so its figure is ready when quality 100 is compared
      // with it.
      if (quality == 0) psnr0 = r.psnr;
      if (quality == 100) {
        EXPECT_GE(r.psnr, psnr0) << type;
      }
      // The written shape file decodes to the picture the PSNR was taken of.
      const std::vector<uint8_t> file = shapetool::WriteShapeFile({{"gst", chain}});
      ASSERT_TRUE(SHAPEFILE_check(file.data(), file.size()));
      const auto* f = reinterpret_cast<const NuvelShape::ShapeFile*>(file.data());
      EXPECT_EQ(SHAPEFILE_getshape(f, 0)->Type(), type);
      EXPECT_EQ(SHAPEFILE_getshape(f, 0)->Swizzled(), quality == 50);
      Image decoded;
      ASSERT_TRUE(shapetool::ShapeToImage(SHAPEFILE_getshape(f, 0), 0, &decoded, &error)) << error;
      // Both figures cover all four channels, so the tolerance leaves room for rounding only.
      EXPECT_NEAR(shapetool::Psnr(image, decoded), r.psnr, 1e-9);
    }
  }
  // Swizzled sizes that are multiples of 32 by 8 without being powers of two
  // pass the file check as they are written.
  for (int type = 8; type <= 15; ++type) {
    shapetool::GstResult r;
    std::vector<uint8_t> chain;
    ASSERT_TRUE(shapetool::GstEncode(Picture(96, 24), type, 0, true, &chain, &r, &error)) << error;
    const std::vector<uint8_t> file = shapetool::WriteShapeFile({{"gst", chain}});
    // Stays null when the check gives no reason, hence the fallback to "" in the message.
    const char* reason = nullptr;
    EXPECT_TRUE(SHAPEFILE_check(file.data(), file.size(), &reason)) << type << ": " << (reason ? reason : "");
    EXPECT_TRUE(SHAPEFILE_getshape(reinterpret_cast<const NuvelShape::ShapeFile*>(file.data()), 0)->Swizzled());
  }
  shapetool::GstResult r;
  // Three refusals: a width of 12, a swizzled 16 x 16 image, whose width is not a multiple of 32,
  // and type 16, just past the range 8 to 15.
  EXPECT_FALSE(shapetool::GstEncode(Picture(12, 8), 15, 0, false, nullptr, &r, &error));
  EXPECT_FALSE(shapetool::GstEncode(Picture(16, 16), 14, 0, true, nullptr, &r, &error));
  EXPECT_FALSE(shapetool::GstEncode(Picture(16, 16), 16, 0, false, nullptr, &r, &error));
}

}  // namespace
