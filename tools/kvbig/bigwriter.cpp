/*
 * Builds BIG archives in memory and handles the files around them. Members are packed first, if
 * asked, because WriteArchive derives every offset from the stored sizes. It then makes two passes
 * over the members, one to measure the directory and one to write it, and appends the data in the
 * same order. WriteBigHeader works from the finished image, not from the member list, so its rows
 * repeat what the directory says. Failures come back as false, with a message where the function
 * takes an error string.
 */
#include "tools/kvbig/bigwriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/bigfile.h"
#include "platform/lz.h"
#include "platform/lzpack.h"

namespace kvbig {

namespace {

// Appends v big-endian in exactly width bytes: 0x1234 in 3 bytes becomes 00 12 34. Bytes beyond
// the eighth are written as zero because shifting a 64-bit value by 64 or more is undefined. High
// bytes that do not fit are dropped silently, so callers check the range first.
void PutBe(Bytes* b, uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) b->push_back(static_cast<uint8_t>(i >= 8 ? 0 : v >> (8 * i)));
}

// The width test comes first to avoid a shift by 64. For width 3 the limit is 0x1000000, so
// 0xFFFFFF still fits.
bool Fits(uint64_t v, int width) { return width >= 8 || v < (uint64_t{1} << (8 * width)); }

}  // namespace

size_t PackedMemberSize(const uint8_t* data, size_t size) {
  // The size test must come first, since the next two read data[0] and data[1]. The mask ignores
  // the lowest bit, which accepts both 0x10 and 0x11.
  if (size < 2 || data[1] != 0xFB || (data[0] & 0xFE) != 0x10) return 0;
  size_t length = 0;
  const size_t total = LZ_packedlength(data, size, &length);
  // The block must end exactly at the member's end; trailing bytes make it an ordinary member.
  if (length != size || total == 0) return 0;
  return LZ_inplacesafe(data, size, total + LZ_INPLACEMARGIN) ? total : 0;
}

void PackMembers(std::vector<Member>* members, const Options& options) {
  if (!options.pack) return;
  for (Member& m : *members) {
    Bytes packed;
    // Members already marked packed are passed over, so a second call does not pack them again. If
    // packing is declined, the data stays as it was.
    if (!m.packed && LZ_packmember(m.data.data(), m.data.size(), &packed)) {
      m.data = std::move(packed);
      m.packed = true;
    }
  }
}

// A bad kind, name or directory size is found before image is cleared. A member that does not fit
// is found during writing, so image then holds a partial directory and must not be used.
bool WriteArchive(const std::vector<Member>& members, const Options& o, Bytes* image, std::string* error) {
  if (o.kind < 1 || o.kind > 3 || (o.kind == 3 && (o.width < 1 || o.width > 8))) {
    *error = "unknown archive kind";
    return false;
  }
  const int offw = o.kind == 1 ? 3 : o.kind == 2 ? 4 : o.width;
  // Size fields stop at 4 bytes even when offsets are wider: width 6 gives 6-byte offsets and
  // 4-byte sizes.
  const int sizew = o.kind == 1 ? 3 : o.kind == 2 ? 4 : std::min(o.width, 4);
  // The fixed part is 2 + 2 + 2 bytes for kind 1 and four 4-byte fields for the others.
  uint64_t header = o.kind == 1 ? 6 : 16;
  for (const Member& m : members) {
    // Names are stored with a closing zero byte, so a zero inside one would end it early and shift
    // every later entry.
    if (m.name.empty() || m.name.find('\0') != std::string::npos) {
      *error = "empty member name";
      return false;
    }
    // For kind 2, "a/b.txt" takes 4 + 4 + 7 + 1 = 16 bytes.
    header += offw + sizew + m.name.size() + 1;
  }
  const uint64_t count = members.size();
  // Kind 1 stores the header length less its first 4 bytes in 2 bytes, so a header of 65539 bytes
  // is the largest that fits.
  if ((o.kind == 1 && (header - 4 > 0xFFFF || count > 0xFFFF)) || header > 0xFFFFFFFFu) {
    *error = "directory too large for this archive kind";
    return false;
  }
  image->clear();
  if (o.kind == 1) {
    *image = {0xC0, 0xFB};
    PutBe(image, header - 4, 2);
    PutBe(image, count, 2);
  } else {
    *image = {'B', 'I', 'G', static_cast<uint8_t>(o.kind == 2 ? 'F' : '0' + o.width)};
    PutBe(image, 0, 4);  // not read
    PutBe(image, count, 4);
    PutBe(image, header, 4);
  }
  // Offsets count from the start of the archive, and the first member follows the directory
  // directly. The measured header must therefore equal the bytes written here.
  uint64_t offset = header;
  for (const Member& m : members) {
    if (!Fits(offset, offw) || !Fits(m.data.size(), sizew) || offset + m.data.size() > 0xFFFFFFFFu) {
      *error = "member " + m.name + " lies beyond what the archive kind's fields hold";
      return false;
    }
    PutBe(image, offset, offw);
    PutBe(image, m.data.size(), sizew);
    image->insert(image->end(), m.name.begin(), m.name.end());
    image->push_back(0);
    offset += m.data.size();
  }
  // Same order and no padding, as the offsets above assume.
  for (const Member& m : members) image->insert(image->end(), m.data.begin(), m.data.end());
  return true;
}

// The result is 16 bytes plus 8 per entry, so two members give 32 bytes. The image is checked
// before its entries are read.
bool WriteBigHeader(const Bytes& image, Bytes* header, std::string* error) {
  if (const char* fault = BIGFILE_check(image.data(), image.size())) {
    *error = fault;
    return false;
  }
  const uint32_t count = BIGFILE_count(image.data(), image.size());
  *header = {'B', 'I', 'G', 'H', 0, 0, 0, 0};
  PutBe(header, count, 4);
  PutBe(header, 0, 4);  // not read
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0, size = 0;
    BIGFILE_lookup(image.data(), image.size(), nullptr, static_cast<int>(i), &offset, &size);
    PutBe(header, offset, 4);
    PutBe(header, size, 4);
  }
  return true;
}

std::string BigHeaderPath(const std::string& archive) {
  return archive.size() < 4 ? archive + ".bh" : archive.substr(0, archive.size() - 4) + ".bh";
}

bool ReadFile(const std::string& path, Bytes* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

// Parent folders are created as needed. An error there is not reported by itself; it shows when
// the file cannot be opened.
bool WriteFile(const std::string& path, const Bytes& data) {
  const std::filesystem::path p(path);
  std::error_code ec;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(f);
}

bool ListFolder(const std::string& folder, std::vector<std::string>* out, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  out->clear();
  if (!fs::is_directory(folder, ec)) {
    *error = folder + " is not a folder";
    return false;
  }
  // The error_code forms keep the walk from throwing; an error ends the loop and is reported below
  // it.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    out->push_back(fs::relative(it->path(), folder, ec).generic_string());
  }
  if (ec) {
    *error = "cannot list " + folder + ": " + ec.message();
    return false;
  }
  // Folder iteration has no defined order, so sorting is what gives the same tree the same member
  // order each time.
  std::sort(out->begin(), out->end());
  return true;
}

bool SafeMemberName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
      name.find(':') != std::string::npos)
    return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    const std::string part =
        name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Empty parts cover "a//b" and a trailing slash as in "a/". For "a/../b" the first part passes
    // and the second is refused.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace kvbig
