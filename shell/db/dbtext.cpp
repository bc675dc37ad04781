// Engine texts.
#include "shell/db/dbtext.h"

#include <cstring>
#include <utility>

#include "platform/strings.h"
#include "shell/db/dbcontext.h"

// Holds the out-of-line half of a text value that keeps up to 15 characters inside the object and
// puts longer ones in an allocator block. Assign, in the header, handles the plain short case and
// passes the rest to AssignSlow, which picks the storage; Release gives a block back. A block
// returns to the allocator that supplied it, so heap_ and allocator_ travel together, also when a
// text is moved.
DbText::DbText(const char* text, size_t length) {
  inline_[0] = 0;
  Assign(text, text ? length : 0);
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

// Leaves length_ and inline_ as they were, so a caller that keeps the object in use sets them
// afterwards; the destructor has no need to.
void DbText::Release() {
  if (heap_) allocator_->Free(heap_);
  heap_ = nullptr;
  allocator_ = nullptr;
}

void DbText::AssignSlow(const char* text, size_t length) {
  if (!text) length = 0;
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
  // Comes after the copy, because text may point into the block freed here, as when a long text is
  // assigned a part of itself.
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
