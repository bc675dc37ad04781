// reloctree: writes a relocatable tree from its text form, and prints a
// written tree back through the game's reader.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/reloctree/reloctree.h"
#include "tools/usage.h"

namespace {

const char kHelp[] =
    "usage: reloctree TEXT OUT\n"
    "       reloctree --dump FILE\n"
    "\n"
    "TEXT OUT    writes the tree described in TEXT to OUT: 16-byte node and item\n"
    "            records with self-relative links, then the items' data.\n"
    "--dump FILE fixes FILE up as the game does and prints it in the text form\n"
    "            (item data as bytes).\n"
    "\n"
    "Text form (# starts a comment):\n"
    "  node ID [sorted]   opens a node; sorted stores children and items by id\n"
    "  item ID            starts an item of the open node\n"
    "  int32 N...  float F...  bytes HH...  string \"T\"...  file \"PATH\"...\n"
    "  zeros N            the item's data, in order, little-endian\n"
    "  end                closes the node\n"
    "ID is 'ABCD' (first character most significant, short names padded with\n"
    "zero bytes) or a number. Files are relative to TEXT's folder.\n";

bool ReadAll(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "reloctree: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (kvtool::AnswerHelp(argc, argv, kHelp)) return 0;
  if (argc == 3 && std::string(argv[1]) == "--dump") {
    std::string bytes, text, error;
    if (!ReadAll(argv[2], &bytes)) return Fail(std::string("cannot read ") + argv[2]);
    if (!reloctree::Dump(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &text, &error))
      return Fail(std::string(argv[2]) + ": " + error);
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-') {
    std::fputs(kHelp, stderr);
    return 2;
  }
  std::string text, error;
  if (!ReadAll(argv[1], &text)) return Fail(std::string("cannot read ") + argv[1]);
  reloctree::Node root;
  const std::string base = std::filesystem::path(argv[1]).parent_path().string();
  if (!reloctree::Parse(text, base, &root, &error)) return Fail(std::string(argv[1]) + ": " + error);
  const std::vector<uint8_t> out = reloctree::Write(root);
  std::ofstream file(argv[2], std::ios::binary);
  if (!file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size())) ||
      !file.flush())
    return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
