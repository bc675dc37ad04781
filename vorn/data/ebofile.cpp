// Reading a block's strings, type names, objects, imports and exports
// (ebofile.h).
#include "vorn/data/ebofile.h"

#include <cstring>

#include "platform/byteorder.h"
#include "vorn/data/interned.h"
#include "vorn/data/stringtable.h"

namespace VORN {

namespace {

const uint8_t* FromAddress(uint32_t a) { return reinterpret_cast<const uint8_t*>(uintptr_t{a}); }
uint32_t AddressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

const char* EboFile::GetString(uint32_t offset) const {
  if (offset == 0) return nullptr;
  const uint8_t* base;
  uint32_t bytes;
  if (stringCount) {
    if (strings >= size) return nullptr;
    base = Bytes() + strings;
    bytes = size - strings;
  } else {
    StringTable* table = nullptr;
    if (FindStringTable(strings, &table) != kStatusOk) return "StringTableNotLoaded";
    base = reinterpret_cast<const uint8_t*>(table);
    bytes = BYTES_getle32(base + 4);
  }
  if (offset >= bytes || !std::memchr(base + offset, 0, bytes - offset)) return nullptr;
  return reinterpret_cast<const char*>(base + offset);
}

const char* EboFile::GetTypeName(uint32_t i) const {
  if (i >= typeNameCount) return nullptr;
  return GetString(BYTES_getle32(Bytes() + typeNames + 4 * i));
}

int EboFile::GetObjectInfo(uint32_t i, uint32_t* value1, uint32_t* value2) const {
  if (i >= objectCount) return -250;
  const uint8_t* object = Bytes() + objects;
  for (uint32_t o = 0; o < i; ++o) object += BYTES_getle32(object + 16);
  if (value1) *value1 = BYTES_getle32(object + 8);
  if (value2) *value2 = BYTES_getle32(object + 12);
  return 1;
}

int EboFile::GetImport(uint32_t i, const char** name, uint32_t* asset, uint32_t* fields, const uint32_t** list) const {
  if (i >= importCount) return kStatusImportIndex;
  const uint8_t* record = Bytes() + imports + Ebo::kImportSize * i;
  if (name) *name = GetString(BYTES_getle32(record + 8));
  if (asset) *asset = BYTES_getle32(record + 12);
  if (fields) *fields = BYTES_getle32(record + 20);
  if (list) *list = reinterpret_cast<const uint32_t*>(FromAddress(AddressOf(record) + BYTES_getle32(record + 16)));
  return 1;
}

int EboFile::GetExport(uint32_t i, const char** name, uint32_t* asset, void** object) const {
  if (i >= exportCount) return kStatusExportIndex;
  const uint8_t* record = Bytes() + exports + Ebo::kExportSize * i;
  if (name) *name = GetString(BYTES_getle32(record));
  if (asset) *asset = BYTES_getle32(record + 4);
  if (object) *object = const_cast<uint8_t*>(FromAddress(AddressOf(record) + BYTES_getle32(record + 8)));
  return 1;
}

namespace {

bool ExportNamed(const EboFile& f, uint32_t i, const char* text) {
  const char* name = nullptr;
  return text && f.GetExport(i, &name, nullptr, nullptr) == 1 && name && std::strcmp(name, text) == 0;
}

}  // namespace

void* EboFile::FindExport(const String& name) {
  searchText = Ptr32<const char>::FromWord(name.Word());
  searchIndex = 0xFFFF;
  return FindNextExport();
}

void* EboFile::FindNextExport() {
  for (uint32_t i = searchIndex == 0xFFFF ? 0 : searchIndex + 1u; i < exportCount; ++i)
    if (ExportNamed(*this, i, searchText.get())) {
      searchIndex = static_cast<uint16_t>(i);
      void* object = nullptr;
      GetExport(i, nullptr, nullptr, &object);
      return object;
    }
  searchIndex = exportCount;
  return nullptr;
}

int EboFile::CheckExport() const {
  return searchIndex < exportCount && ExportNamed(*this, searchIndex, searchText.get()) ? 1 : kStatusExportSearch;
}

}  // namespace VORN
