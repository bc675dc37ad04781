// Helpers of the database tests: an engine over image bytes held in memory,
// a byte builder for hand-made images, and allocators that count or fail.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/db/database.h"
#include "shell/db/dbmemoryreader.h"

// An engine over a copy of the image: whole-image mode by default, paged
// with the given page and buffer sizes.
class TestDb {
 public:
  explicit TestDb(std::vector<uint8_t> image, int pageSize = 0, int bufferSize = 0,
                  DbAllocator* allocator = DbMallocAllocator::Instance())
      : image_(std::move(image)), reader_(image_.data(), image_.size()) {
    if (pageSize == 0) bufferSize = pageSize = static_cast<int>(image_.size());
    buffer_.assign(bufferSize > 0 ? bufferSize : 1, 0xEE);
    db_.Create(&reader_, allocator, buffer_.data(), bufferSize, pageSize);
  }
  REDUX::Database& db() { return db_; }
  DbMemoryReader& reader() { return reader_; }
  DbPageStore& store() { return *db_.MakeCurrent(); }
  const std::vector<uint8_t>& image() const { return image_; }

 private:
  std::vector<uint8_t> image_;
  DbMemoryReader reader_;
  std::vector<uint8_t> buffer_;
  REDUX::Database db_;
};

// Little-endian words and strings at chosen offsets.
class ImageBuilder {
 public:
  explicit ImageBuilder(size_t size) : bytes_(size, 0) {}
  ImageBuilder& Word(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }
  ImageBuilder& Bytes(size_t at, std::initializer_list<uint8_t> b) {
    std::copy(b.begin(), b.end(), bytes_.begin() + at);
    return *this;
  }
  ImageBuilder& String(size_t at, const std::string& s) {
    bytes_[at] = static_cast<uint8_t>(s.size());
    bytes_[at + 1] = static_cast<uint8_t>(s.size() >> 8);
    std::memcpy(bytes_.data() + at + 2, s.data(), s.size());
    return *this;
  }
  std::vector<uint8_t> Build() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Counts blocks and can be told to fail from the nth allocation on.
class CountingAllocator : public DbAllocator {
 public:
  void* Alloc(size_t size) override {
    if (failFrom_ >= 0 && allocs_ >= failFrom_) return nullptr;
    ++allocs_;
    ++live_;
    return DbMallocAllocator::Instance()->Alloc(size);
  }
  void Free(void* block) override {
    --live_;
    DbMallocAllocator::Instance()->Free(block);
  }
  void FailFrom(int n) { failFrom_ = n; }
  int Live() const { return live_; }
  int Allocs() const { return allocs_; }

 private:
  int allocs_ = 0;
  int live_ = 0;
  int failFrom_ = -1;
};

// The folder of dbbuild's sample sources (KIVO_SOURCE_DIR/tools/dbbuild/
// sample), or "" when the source folder is not at hand; tests that need it
// skip then.
inline std::string DB_sampleFolder() {
  const char* root = std::getenv("KIVO_SOURCE_DIR");
  if (!root) return "";
  const std::string folder = std::string(root) + "/tools/dbbuild/sample";
  return std::filesystem::exists(folder) ? folder : "";
}
#define DB_SKIP_WITHOUT_SAMPLE()                                  \
  if (DB_sampleFolder().empty())                                  \
  GTEST_SKIP() << "the source folder is not at hand (KIVO_SOURCE_DIR/tools/dbbuild/sample)"
