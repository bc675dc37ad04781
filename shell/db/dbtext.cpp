// Engine texts.
#include "shell/db/dbtext.h"

#include <cstring>
#include <utility>

#include "platform/strings.h"
#include "shell/db/dbcontext.h"

DbText::DbText(const char* text) {
  inline_[0] = 0;
  if (text) Assign(text, std::strlen(text));
}

DbText::DbText(const char* text, size_t length) {
  inline_[0] = 0;
  Assign(text, text ? length : 0);
}

DbText::DbText(const DbText& other) {
  inline_[0] = 0;
  Assign(other.c_str(), other.length_);
}

DbText::DbText(DbText&& other) noexcept {
  std::memcpy(inline_, other.inline_, sizeof inline_);
  heap_ = other.heap_;
  length_ = other.length_;
  allocator_ = other.allocator_;
  other.heap_ = nullptr;
  other.length_ = 0;
  other.inline_[0] = 0;
  other.allocator_ = nullptr;
}

DbText& DbText::operator=(const DbText& other) {
  if (this != &other) Assign(other.c_str(), other.length_);
  return *this;
}

DbText& DbText::operator=(DbText&& other) noexcept {
  if (this != &other) {
    Release();
    std::memcpy(inline_, other.inline_, sizeof inline_);
    heap_ = other.heap_;
    length_ = other.length_;
    allocator_ = other.allocator_;
    other.heap_ = nullptr;
    other.length_ = 0;
    other.inline_[0] = 0;
    other.allocator_ = nullptr;
  }
  return *this;
}

DbText::~DbText() { Release(); }

void DbText::Release() {
  if (heap_) allocator_->Free(heap_);
  heap_ = nullptr;
  allocator_ = nullptr;
}

namespace {
// Copies n <= 16 bytes with a few fixed-size moves (two that may overlap)
// in place of a library call: the engine makes such a text for nearly every
// name it is handed.
inline void CopyShort(char* to, const char* from, size_t n) {
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}
}  // namespace

void DbText::Assign(const char* text, size_t length) {
  if (!text) length = 0;
  const uintptr_t at = reinterpret_cast<uintptr_t>(text), room = reinterpret_cast<uintptr_t>(inline_);
  const bool own = at >= room && at < room + sizeof inline_;
  if (length <= kInline && !heap_ && !own) {
    // Nothing to release and no overlap: straight into the room.
    CopyShort(inline_, text, length);
    inline_[length] = 0;
    length_ = length;
    return;
  }
  if (length <= kInline) {
    // The source may be this text's own heap block or room: copy before
    // releasing.
    char copy[kInline + 1];
    CopyShort(copy, text, length);
    Release();
    CopyShort(inline_, copy, length);
    inline_[length] = 0;
    length_ = length;
    return;
  }
  DbAllocator* allocator = DbContext::GetAllocator();
  if (!allocator) allocator = DbMallocAllocator::Instance();
  char* block = static_cast<char*>(allocator->Alloc(length + 1));
  if (!block) {
    // No room: the text stays empty.
    Release();
    inline_[0] = 0;
    length_ = 0;
    return;
  }
  std::memcpy(block, text, length);
  block[length] = 0;
  Release();
  heap_ = block;
  allocator_ = allocator;
  length_ = length;
}

bool DbText::Equals(const char* text) const {
  if (!text) return length_ == 0;
  return std::strlen(text) == length_ && std::memcmp(text, c_str(), length_) == 0;
}

bool DbText::operator==(const DbText& other) const {
  return other.length_ == length_ && std::memcmp(other.c_str(), c_str(), length_) == 0;
}

// Number texts are the string type's, so the database and the rest of the
// program write a value the same way.
DbText DbText::FromInt(int32_t value) { return DbText(SystemString::FromInt(value).Text()); }

DbText DbText::FromFloat(float value) { return DbText(SystemString::FromFloat(value).Text()); }
