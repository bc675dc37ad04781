// shapetool's GST commands: encoding a picture in the GST types at chosen
// qualities, with palette and cluster counts, PSNR and time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/shapetool/png_io.h"

namespace shapetool {

struct GstResult {
  int type = 0;
  int quality = 0;
  int palette = 0;   // palette entries written
  int clusters = 0;  // colour groups
  double psnr = 0;   // four channels, dB (infinity when exact)
  double psnrrgb = 0;
  double milliseconds = 0;
  bool swizzletested = false;  // the size has a swizzled layout
  bool swizzlematch = false;   // swizzled and linear encodings decode alike
};

// Encodes the picture as a GST shape; the shape's chain (raster order, or
// swizzled when asked and the size allows it) goes to *chain when not null.
// The main heap must be running (the encoder allocates from it).
bool GstEncode(const Image& image, int type, int quality, bool swizzle, std::vector<uint8_t>* chain,
               GstResult* result, std::string* error);

// Starts the main heap for the commands that need it (once).
bool StartHeap();

}  // namespace shapetool
