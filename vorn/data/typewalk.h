// Reading record instances by their types, for the type records and the
// block fix-up (not for other callers). Every read is checked against the
// end of the data it may touch; a swapped view reads 16- and 32-bit values
// byte-swapped (a block before its first fix-up).
#pragma once

#include <cstdint>

#include "vorn/data/typedb.h"

namespace VORN::typewalk {

struct View {
  const uint8_t* end;  // null: unchecked
  bool swapped;
};

inline bool Fits(const View& v, const uint8_t* at, uint64_t bytes) {
  return !v.end || (at <= v.end && bytes <= static_cast<uint64_t>(v.end - at));
}

// Bytes of n elements of the type at the address; false when they run past
// the view's end.
bool SizeOf(const TypeRecord* type, const uint8_t* at, uint64_t n, const View& v, uint64_t* bytes);
// The member's count in the record instance at the address.
bool MemberCount(const TypeRecord* record, const TypeMember& member, const uint8_t* at, const View& v,
                 uint64_t* count);
// The field the path names (i32 32 bits, i16 and i8 unsigned); 0 for a path
// that names nothing or a field of another kind.
bool ReadPath(const TypeRecord* record, const char* path, const uint8_t* at, const View& v, uint64_t* value);

}  // namespace VORN::typewalk
