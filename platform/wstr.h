// Wide strings: zero-terminated strings of 16-bit code units (the text of
// on-screen labels), a printf-style formatter writing 16-bit units, "%1"/"%2"
// placeholder substitution, and readers for string-table images.
//
// Units are char16_t and compare as unsigned numbers. Every function that
// builds a string from a format takes the size of its output buffer in units
// (terminator included) and never writes beyond it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

constexpr int WSTR_NOTFOUND = 0xFFFF;

int WSTR_length(const char16_t* s);
void WSTR_copy(char16_t* dst, const char16_t* src);
// Copies at most n units and terminates (dst needs n + 1 units); n <= 0 gives
// an empty string. Returns the position in src after the last unit copied.
const char16_t* WSTR_ncopy(char16_t* dst, const char16_t* src, int n);
// Widens 8-bit characters (as unsigned bytes); returns the length.
int WSTR_fromascii(char16_t* dst, const char* text);

// 0 when the first n units agree, else a[i] - b[i] at the first difference;
// the comparison ends with a's terminator.
int WSTR_ncompare(const char16_t* a, const char16_t* b, int n);
int WSTR_compare(const char16_t* a, const char16_t* b);
// Index of the first c (or of the first occurrence of t), else WSTR_NOTFOUND.
int WSTR_find(const char16_t* s, char16_t c);
int WSTR_findstr(const char16_t* s, const char16_t* t);

// Copies format into out, replacing each "%1" by first and each "%2" by
// second (nothing for a null text); any other "%" stands as it is. The result
// is cut to outsize - 1 units and always terminated (outsize > 0).
void WSTR_subst2(char16_t* out, size_t outsize, const char16_t* format, const char16_t* first,
                 const char16_t* second);
void WSTR_subst1(char16_t* out, size_t outsize, const char16_t* format, const char16_t* first);

// printf-style formatting into at most outsize units (terminator included).
// Returns the number of units written before the terminator. Conversions:
// d i u o x X p P c C s S f e E g G (the last four print as f); flags
// " #+-0", width and precision (digits or "*"). Integer arguments are 32-bit,
// floating ones double. "%n" is not supported: its argument is skipped.
int WSTR_sprintf(char16_t* out, size_t outsize, const char16_t* format, ...);
int WSTR_vsprintf(char16_t* out, size_t outsize, const char16_t* format, va_list args);

// ---- table images ---------------------------------------------------------
// A table image holds sub-tables (such as languages) of entries selected by
// id, optionally through a sorted key table. Layout (byte offsets, 32-bit
// little-endian words unless said):
//   image: 4 key-table offset, 8 flags (bit 0 keyed), 12 (16-bit) sub-table
//          count, 14 (16-bit) current sub-table, 16 one offset per sub-table;
//   key table: 8 key count, 16 pairs {16-bit key, 16-bit entry index};
//   sub-table: 12 entry count, 16 one offset per entry from its start.
// Every reader takes the image's size and checks each count and offset
// against it.

// The unsigned little-endian integer of 1 to 4 bytes at p (0 for other sizes).
uint32_t TABLE_readint(int size, const void* p);
void TABLE_writeint(uint32_t value, int size, void* p);

// 0 current sub-table, 1 sub-table count, 2 entry count of the current
// sub-table, 3 keyed flag; other values (and damaged images) 0.
int TABLE_info(const uint8_t* image, size_t size, int what);
// When flag is 0 and index names a sub-table, makes it the current one.
void TABLE_select(uint8_t* image, size_t size, int flag, int index);
// Binary search of the key table's pairs: the entry index, or -1.
int TABLE_lookupkey(const uint8_t* keytable, size_t size, int key);
// The entry for id (through the key table in a keyed image), or null when
// there is none in the current sub-table or the image is damaged.
const uint8_t* TABLE_entry(const uint8_t* image, size_t size, int id);
