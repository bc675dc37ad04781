/*
 * Encodes a picture as a GST shape and measures the result. The picture is first copied into a
 * 32-bit shape, which is encoded in raster order, decoded again and compared with the original for
 * the PSNR figures. Where the size allows the swizzled layout, a second encoding is made and its
 * decoded pixels are compared with the first. The shapes live in the main heap, so that is started
 * before the first one is created, and the caller gets a byte copy of the chain.
 */
#include "tools/shapetool/gst.h"

#include <chrono>
#include <cstring>
#include <memory>

#include "platform/allocator.h"
#include "platform/gst_encode.h"
#include "platform/shape.h"
#include "platform/shape_gst.h"
#include "tools/shapetool/shapetool.h"

using NuvelShape::Shape;

namespace shapetool {

namespace {

// Shapes go back through SHAPE_free rather than delete, so each early return releases what was
// built so far.
struct ShapeDeleter {
  void operator()(Shape* s) const { SHAPE_free(s); }
};
using ShapePtr = std::unique_ptr<Shape, ShapeDeleter>;

ShapePtr FromImage(const Image& image) {
  ShapePtr s(SHAPE_create(image.width, image.height, 32, 0, 0, 0, 0, 0));
  if (!s) return s;
  uint8_t* p = SHAPE_leveldata(s.get());
  // Writes the lowest byte of each pixel first, whatever the machine's byte order: 0x11223344 is
  // stored as 44 33 22 11.
  for (size_t i = 0; i < image.pixels.size(); ++i)
    for (int k = 0; k < 4; ++k) p[4 * i + k] = static_cast<uint8_t>(image.pixels[i] >> (8 * k));
  return s;
}

// Encodes straight through the encoder (raster or swizzled order).
ShapePtr Encode(const Shape* argb, int type, int quality, bool swizzle, GstEncodeStats* stats, double* ms) {
  ShapePtr gst(SHAPE_gstcreate(type, argb, SHAPEPAL_8888, 0));
  if (!gst) return gst;
  GST_useallocator();
  // The source rows are packed, so the stride is four bytes times the width.
  const GstImage image{SHAPE_leveldata(argb), 4 * argb->Width(), argb->Width(), argb->Height(), 32, 0};
  int count = 256;
  // The clock covers only the encoder, not the creation of the shapes.
  const auto start = std::chrono::steady_clock::now();
  // Fills two blocks of the new shape: the block after the first gets the encoder's palette
  // output, the first one its level data.
  const bool ok = GST_encode(&image, type, SHAPE_leveldata(SHAPE_nextblock(gst.get())), &count,
                             SHAPE_leveldata(gst.get()), quality, swizzle, stats);
  const auto end = std::chrono::steady_clock::now();
  if (ms) *ms = std::chrono::duration<double, std::milli>(end - start).count();
  if (!ok) return nullptr;
  // Marks the layout on the shape, since ShapeToImage gets nothing but the shape to tell raster
  // from swizzled data.
  gst->SetSwizzled(swizzle);
  return gst;
}

}  // namespace

bool StartHeap() {
  // Makes repeated calls harmless: a heap that already runs is kept, whatever its size.
  if (NuvelMemory::Instance()) return true;
  return NuvelMemory::Startup(size_t{512} << 20);
}

bool GstEncode(const Image& image, int type, int quality, bool swizzle, std::vector<uint8_t>* chain,
               GstResult* result, std::string* error) {
  *result = GstResult{};
  result->type = type;
  result->quality = quality;
  if (!SHAPE_isgsttype(type)) {
    *error = "type " + std::to_string(type) + " is no GST type (8 to 15)";
    return false;
  }
  if (!GST_levelfits(type, image.width, image.height, false)) {
    *error = std::to_string(image.width) + "x" + std::to_string(image.height) +
             " cannot be stored in GST type " + std::to_string(type) +
             " (the width must be a multiple of 8, the height even)";
    return false;
  }
  // The stricter size rule counts only when swizzled output is asked for. A 40x10 picture encodes
  // in raster order but is refused here.
  if (swizzle && !GST_levelfits(type, image.width, image.height, true)) {
    *error =
        "a swizzled GST level needs a width that is a multiple of 32 and a height that is a multiple of 8";
    return false;
  }
  if (!StartHeap()) {
    *error = "cannot start the main heap";
    return false;
  }
  ShapePtr argb = FromImage(image);
  if (!argb) {
    *error = "cannot create a shape of the picture";
    return false;
  }
  GstEncodeStats stats{};
  ShapePtr linear = Encode(argb.get(), type, quality, false, &stats, &result->milliseconds);
  if (!linear) {
    *error = "encoding failed";
    return false;
  }
  result->clusters = stats.clusters;
  // Types with bit 4 set (12 to 15) have four palette entries per cluster, 8 to 11 have two: 16
  // clusters make 64 entries in type 12 and 32 in type 8.
  result->palette = stats.clusters * ((type & 4) ? 4 : 2);
  Image decoded;
  if (!ShapeToImage(linear.get(), 0, &decoded, error)) return false;
  result->psnr = Psnr(image, decoded);
  result->psnrrgb = Psnr(image, decoded, false);
  ShapePtr swizzled;
  // Runs even when raster output is wanted, as a check of one layout against the other. Sizes that
  // don't fit leave swizzletested false.
  if (GST_levelfits(type, image.width, image.height, true)) {
    swizzled = Encode(argb.get(), type, quality, true, nullptr, nullptr);
    Image other;
    result->swizzletested = swizzled && ShapeToImage(swizzled.get(), 0, &other, error);
    result->swizzlematch = result->swizzletested && other.pixels == decoded.pixels;
  }
  if (chain) {
    const Shape* out = swizzle ? swizzled.get() : linear.get();
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(out);
    // Copied because the shapes are freed on return. The bytes run from the first block's header
    // for the length of the whole chain.
    chain->assign(raw, raw + SHAPE_chainsize(out));
  }
  return true;
}

}  // namespace shapetool
