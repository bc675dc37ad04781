// shapetool: shapes and shape files from PNG images and back.
//
//   shapetool make OUT.fsh [--type T] [--palette D] [--quality Q] [--mips] [--swizzle] [--pack] [--tar-info]
//                          [--txly CODE,MODE,MIPS,W,H,WORD] [--at X,Y] [--bar NAME,X,Y,W,H]... [NAME=]IN.png...
//   shapetool png IN.fsh OUT.png [--shape N|NAME] [--level L]
//   shapetool page OUT.fsh DESCRIPTION.txt
//   shapetool info IN.fsh
//   shapetool roundtrip IN.png [OUTDIR]
//   shapetool compose OUT.png
//   shapetool gst IN.png [--type 8..15|all] [--quality Q[,Q...]] [--swizzle] [--out OUT.fsh]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/shapetool/gst.h"
#include "tools/shapetool/shapetool.h"
#include "tools/usage.h"

namespace {

constexpr const char* kUsage =
      "usage:\n"
      "  shapetool make OUT.fsh [--type T] [--palette 15|16|18|24|32] [--quality 0-100] [--mips] [--swizzle] "
      "[--pack] [--tar-info] [--txly CODE,MODE,MIPS,W,H,WORD] [--at X,Y] [--bar NAME,X,Y,W,H]... "
      "[NAME=]IN.png...\n"
      "  shapetool png IN.fsh OUT.png [--shape INDEX|NAME] [--level L]\n"
      "  shapetool page OUT.fsh DESCRIPTION.txt\n"
      "  shapetool info IN.fsh\n"
      "  shapetool roundtrip IN.png [OUTDIR]\n"
      "  shapetool compose OUT.png\n"
      "  shapetool gst IN.png [--type 8..15|all] [--quality Q[,Q...]] [--swizzle] [--out OUT.fsh]\n"
      "types: 8888 888 565 1555 4444 6666 2101010 yuv al88 p8 p4 p4h a8 dxt1 dxt3 dxt5, or a type number (0x7d)\n"
      "--quality: block-compressed types, 0 (fastest) to 100 (full search; the default)\n"
      "--tar-info: an info block with room for the graphics library's texture record\n"
      "--txly, --at: the texture-page layout text and position of the images that follow;\n"
      "  --bar: a member rectangle of the next image (docs/formats/texture-pages.md)\n"
      "page: a shape file from a page description (docs/formats/texture-pages.md)\n";

// Wrong command lines end with 2, failures during the work with 1 (see Fail).
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "shapetool: %s\n", message.c_str());
  return 1;
}

// Reads its words from left to right, and an option acts on the images that come after it. Type,
// quality, layout and position stay in force for later images until set again; the bars are
// dropped after each one.
int Make(int argc, char** argv) {
  if (argc < 1) return Usage();
  const std::string out = argv[0];
  shapetool::BuildOptions options;
  std::vector<shapetool::NamedShape> shapes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--type" && i + 1 < argc) {
      options.type = shapetool::ParseType(argv[++i]);
      // ParseType gives 0 for a name it doesn't know. By now i has moved on to the value, so
      // argv[i] is the refused word.
      if (!options.type) return Fail(std::string("unknown shape type ") + argv[i]);
    } else if (arg == "--palette" && i + 1 < argc) {
      options.palettedepth = std::atoi(argv[++i]);
    } else if (arg == "--quality" && i + 1 < argc) {
      options.quality = std::atoi(argv[++i]);
      if (options.quality < 0 || options.quality > 100) return Fail("quality must be 0 to 100");
    } else if (arg == "--mips") {
      options.mips = true;
    } else if (arg == "--swizzle") {
      options.swizzle = true;
    } else if (arg == "--pack") {
      options.pack = true;
    } else if (arg == "--tar-info") {
      options.tarInfo = true;
    } else if (arg == "--txly" && i + 1 < argc) {
      std::string error;
      if (!shapetool::ParseLayoutOption(argv[++i], &options.layout, &error)) return Fail(error);
    } else if (arg == "--at" && i + 1 < argc) {
      std::string error;
      if (!shapetool::ParsePositionOption(argv[++i], &options.atX, &options.atY, &error)) return Fail(error);
      options.at = true;
    } else if (arg == "--bar" && i + 1 < argc) {
      std::string error;
      // The entry is added first and then filled in place. If parsing fails the command ends, so a
      // half-filled bar isn't used.
      options.bars.emplace_back();
      if (!shapetool::ParseBarOption(argv[++i], &options.bars.back(), &error)) return Fail(error);
    } else if (arg.rfind("--", 0) == 0) {
      // Also reached by a known option that lacks its value, such as a closing "--type".
      return Usage();
    } else {
      std::string name, path = arg;
      const size_t eq = arg.find('=');
      // The first "=" parts name and path. A path that itself holds "=" therefore needs a name in
      // front: "n=a=b.png" gives the name "n" and the path "a=b.png".
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        path = arg.substr(eq + 1);
      } else {
        // Without a name the file's stem serves: "art/logo.png" becomes "logo".
        name = std::filesystem::path(path).stem().string();
      }
      // Shape names hold four bytes, so "stadium" becomes "stad". Longer names that start alike
      // end up equal: "goal1" and "goal2" both become "goal".
      if (name.size() > 4) name.resize(4);
      shapetool::Image image;
      std::string error;
      if (!shapetool::ReadPng(path, &image, &error)) return Fail(error);
      shapetool::NamedShape shape{name, {}};
      if (!shapetool::BuildShape(image, options, &shape.chain, &error)) return Fail(path + ": " + error);
      shapes.push_back(std::move(shape));
      options.bars.clear();  // member rectangles belong to one image
    }
  }
  // Options alone make no file; at least one image is needed.
  if (shapes.empty()) return Usage();
  std::string error;
  // Written once all images are built, so an error in a later image leaves an existing output file
  // as it was.
  if (!shapetool::WriteFile(out, shapetool::WriteShapeFile(shapes), &error)) return Fail(error);
  return 0;
}

// The output comes first and the description second, the same order as in "make".
int Page(int argc, char** argv) {
  if (argc != 2) return Usage();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!shapetool::ReadFile(argv[1], &bytes, &error)) return Fail(error);
  std::vector<shapetool::NamedShape> shapes;
  // The description's own folder goes along with its text; it is empty when the file is named
  // without one.
  const std::string folder = std::filesystem::path(argv[1]).parent_path().string();
  if (!shapetool::BuildPageFile(std::string(bytes.begin(), bytes.end()), folder, &shapes, &error))
    return Fail(std::string(argv[1]) + ": " + error);
  if (!shapetool::WriteFile(argv[0], shapetool::WriteShapeFile(shapes), &error)) return Fail(error);
  return 0;
}

// Reads a file and has SHAPEFILE_check go over it before a caller treats the bytes as a ShapeFile.
// On failure the error names the path and the reason. The buffer must outlive pointers into the
// file.
bool LoadChecked(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  if (!shapetool::ReadFile(path, bytes, error)) return false;
  const char* why = nullptr;
  if (!SHAPEFILE_check(bytes->data(), bytes->size(), &why)) {
    *error = path + ": not a sound shape file: " + why;
    return false;
  }
  return true;
}

int Png(int argc, char** argv) {
  if (argc < 2) return Usage();
  // The default picks the first shape by its index.
  std::string which = "0";
  int level = 0;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--shape") && i + 1 < argc)
      which = argv[++i];
    else if (!std::strcmp(argv[i], "--level") && i + 1 < argc)
      level = std::atoi(argv[++i]);
    else
      return Usage();
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!LoadChecked(argv[0], &bytes, &error)) return Fail(error);
  const auto* file = reinterpret_cast<const NuvelShape::ShapeFile*>(bytes.data());
  int index = -1;
  for (uint32_t i = 0; i < SHAPEFILE_count(file); ++i) {
    uint32_t name = 0;
    SHAPEFILE_getname(file, static_cast<int>(i), &name);
    // The fifth byte stays zero, so a name that uses all four bytes still ends as a string.
    char text[5] = {};
    std::memcpy(text, &name, 4);
    // A shape matches by name or by index, and the search goes on to the end, so the last match
    // wins. If shape 0 is named "2" in a file of three shapes, "--shape 2" picks the one at index
    // 2.
    if (which == text || which == std::to_string(i)) index = static_cast<int>(i);
  }
  if (index < 0) return Fail("no shape " + which);
  shapetool::Image image;
  if (!shapetool::ShapeToImage(SHAPEFILE_getshape(file, index), level, &image, &error)) return Fail(error);
  if (!shapetool::WritePng(argv[1], image, &error)) return Fail(error);
  return 0;
}

// Reads the file without LoadChecked, so Describe also gets files that the check would refuse. Its
// text is printed either way, and only the exit code tells whether it succeeded.
int Info(int argc, char** argv) {
  if (argc != 1) return Usage();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!shapetool::ReadFile(argv[0], &bytes, &error)) return Fail(error);
  std::string text;
  const bool ok = shapetool::Describe(bytes.data(), bytes.size(), &text);
  std::fputs(text.c_str(), stdout);
  return ok ? 0 : 1;
}

// PNG -> every buildable type -> shape file -> PNG on disk -> PSNR.
int Roundtrip(int argc, char** argv) {
  if (argc < 1 || argc > 2) return Usage();
  // Without a folder the decoded pictures go to the system's temporary folder.
  const std::filesystem::path dir = argc == 2 ? argv[1] : std::filesystem::temp_directory_path();
  shapetool::Image original;
  std::string error;
  if (!shapetool::ReadPng(argv[0], &original, &error)) return Fail(error);
  std::printf("%-6s %-44s %10s %10s\n", "type", "", "PSNR ARGB", "PSNR RGB");
  auto db = [](double v) {
    char text[32];
    // Equal pictures have an infinite PSNR, shown as "exact". That format uses no argument, and
    // printf-style functions ignore the extra one.
    std::snprintf(text, sizeof(text), std::isinf(v) ? "exact" : "%.2f dB", v);
    return std::string(text);
  };
  // One line of the table: a shape type with the quality it is built at.
  struct Run {
    int type, quality;
  };
  std::vector<Run> runs;
  for (int type : shapetool::BuildableTypes()) {
    // Quality matters to the block-compressed types, so these run at 0, 50 and 100; the others run
    // once.
    if (SHAPE_isblocktype(type))
      for (int quality : {0, 50, 100}) runs.push_back({type, quality});
    else
      runs.push_back({type, 100});
  }
  for (const Run& run : runs) {
    const int type = run.type;
    shapetool::BuildOptions options;
    options.type = type;
    options.quality = run.quality;
    shapetool::NamedShape shape{"rt", {}};
    if (!shapetool::BuildShape(original, options, &shape.chain, &error)) return Fail(error);
    const std::vector<uint8_t> file = shapetool::WriteShapeFile({shape});
    // Checks the bytes just built in memory before they are read as a shape file, in place of
    // LoadChecked.
    if (!SHAPEFILE_check(file.data(), file.size())) return Fail("written file refused");
    shapetool::Image decoded, reread;
    const auto* f = reinterpret_cast<const NuvelShape::ShapeFile*>(file.data());
    if (!shapetool::ShapeToImage(SHAPEFILE_getshape(f, 0), 0, &decoded, &error)) return Fail(error);
    char name[32];
    // Type and quality are both in the name, so runs of one type don't overwrite each other: type
    // 0x7d at quality 100 gives "roundtrip_7d_q100.png".
    std::snprintf(name, sizeof(name), "roundtrip_%02x_q%d.png", type, run.quality);
    const std::string path = (dir / name).string();
    // The picture read back from disk is the one measured, so a loss in writing or reading the PNG
    // would show in the figures as well.
    if (!shapetool::WritePng(path, decoded, &error) || !shapetool::ReadPng(path, &reread, &error))
      return Fail(error);
    std::string label = shapetool::TypeName(type);
    if (SHAPE_isblocktype(type)) label += ", quality " + std::to_string(run.quality);
    std::printf("0x%02x   %-44s %10s %10s\n", type, label.c_str(),
                db(shapetool::Psnr(original, reread)).c_str(),
                db(shapetool::Psnr(original, reread, false)).c_str());
  }
  return 0;
}

int Compose(int argc, char** argv) {
  if (argc != 1) return Usage();
  shapetool::Image card;
  std::string error;
  // The PNG is written only if the card could be composed; either step leaves its reason in error.
  if (!shapetool::Compose(&card, &error) || !shapetool::WritePng(argv[0], card, &error)) return Fail(error);
  return 0;
}

// GST encoding of a picture per type and quality: palette and cluster
// counts, PSNR, time, and whether the swizzled encoding decodes alike.
// With --out (one type and one quality) the GST shape is written to a shape
// file, which "png" decodes.
int Gst(int argc, char** argv) {
  if (argc < 1) return Usage();
  std::vector<int> types = {8, 9, 10, 11, 12, 13, 14, 15};
  std::vector<int> qualities = {0, 50, 100};
  bool swizzle = false;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--type" && i + 1 < argc) {
      const std::string v = argv[++i];
      // The word "all" leaves the list as it stands; a number replaces it with that single type.
      if (v != "all") types = {std::atoi(v.c_str())};
    } else if (arg == "--quality" && i + 1 < argc) {
      qualities.clear();
      // Walks the list by hand: in "0,50,100" atoi reads 0 and stops at the comma, the pointer
      // moves past it, and the next rounds read 50 and 100. The defaults were cleared first, so
      // only the listed qualities run.
      for (const char* p = argv[++i]; *p;) {
        qualities.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
      }
    } else if (arg == "--swizzle") {
      swizzle = true;
    } else if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      return Usage();
    }
  }
  // Each round would write the same file, so more than one type or quality is refused before any
  // work is done.
  if (!out.empty() && (types.size() != 1 || qualities.size() != 1))
    return Fail("--out needs one --type and one --quality");
  shapetool::Image image;
  std::string error;
  if (!shapetool::ReadPng(argv[0], &image, &error)) return Fail(error);
  std::printf("%-5s %-8s %8s %9s %11s %11s %10s  %s\n", "type", "quality", "palette", "clusters", "PSNR ARGB",
              "PSNR RGB", "time", "swizzled");
  auto db = [](double v) {
    char text[32];
    std::snprintf(text, sizeof(text), std::isinf(v) ? "exact" : "%.2f dB", v);
    return std::string(text);
  };
  for (int type : types) {
    for (int quality : qualities) {
      shapetool::GstResult r;
      std::vector<uint8_t> chain;
      // The chain is asked for only when there is a file to write; the figures in r are filled
      // either way.
      if (!shapetool::GstEncode(image, type, quality, swizzle, out.empty() ? nullptr : &chain, &r, &error))
        return Fail(error);
      std::printf("%-5d %-8d %8d %9d %11s %11s %7.1f ms  %s\n", type, quality, r.palette, r.clusters,
                  db(r.psnr).c_str(), db(r.psnrrgb).c_str(), r.milliseconds,
                  !r.swizzletested ? "n/a"
                  : r.swizzlematch ? "decodes alike"
                                   : "DIFFERS");
      // Comes after the table line, so the row marked DIFFERS is seen before the command fails,
      // and ahead of the writing, so no file is made from that encoding.
      if (r.swizzletested && !r.swizzlematch) return Fail("swizzled and linear encodings decode differently");
      // The chain is moved into the file's single shape, named "gst"; a new one is declared for
      // each round.
      if (!out.empty() &&
          !shapetool::WriteFile(out, shapetool::WriteShapeFile({{"gst", std::move(chain)}}), &error))
        return Fail(error);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Answers a call for help before a command is looked up, so it needs no valid command.
  if (kvtool::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  // Each command gets the words after its own name, so its argv[0] is its first argument, not the
  // program.
  if (command == "make") return Make(argc - 2, argv + 2);
  if (command == "png") return Png(argc - 2, argv + 2);
  if (command == "page") return Page(argc - 2, argv + 2);
  if (command == "info") return Info(argc - 2, argv + 2);
  if (command == "roundtrip") return Roundtrip(argc - 2, argv + 2);
  if (command == "compose") return Compose(argc - 2, argv + 2);
  if (command == "gst") return Gst(argc - 2, argv + 2);
  // An unknown command word ends here.
  return Usage();
}
