// The object writer: the .data section an object description fills item by
// item, its symbols and relocations, and the ELF32 file around them
// (docs/formats/vorn-object.md).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vornobj {

void Put32(std::vector<uint8_t>* b, uint32_t v);
void Set32(std::vector<uint8_t>* b, size_t at, uint32_t v);
void Set16(std::vector<uint8_t>* b, size_t at, uint32_t v);
uint32_t Get32(const uint8_t* p);
uint32_t Get16(const uint8_t* p);
bool ReadFile(const std::string& path, std::vector<uint8_t>* out);
// The name a symbol string stands for once the loader has read it:
// "__Type:::name" gives "name".
std::string BareName(const std::string& symbol);

class Writer {
 public:
  uint32_t Align(uint32_t n) {
    while (data_.size() % n) data_.push_back(0);
    return Here();
  }
  uint32_t Here() const { return static_cast<uint32_t>(data_.size()); }
  void Word(uint32_t v) { Put32(&data_, v); }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data_.insert(data_.end(), b, b + n);
  }
  uint32_t String(const std::string& s) {
    const uint32_t at = Here();
    Bytes(s.c_str(), s.size() + 1);
    return at;
  }
  // The word at `at` holds an offset in this object: its address once linked.
  void RelocateLocal(uint32_t at) { rels_.push_back({at, "", true}); }
  // A word holding the address of the symbol named `name` (the name a
  // symbol of this object has, or an import).
  void Reference(const std::string& name, uint32_t addend = 0) {
    rels_.push_back({Here(), name, false});
    Word(addend);
  }
  void Patch(uint32_t at, uint32_t v) { Set32(&data_, at, v); }
  void RelocateAt(uint32_t at, const std::string& name) { rels_.push_back({at, name, false}); }
  bool Define(const std::string& symbol, uint32_t value, uint32_t size, std::string* error) {
    if (defined_.count(BareName(symbol))) {
      *error = "symbol " + BareName(symbol) + " defined twice";
      return false;
    }
    defined_[BareName(symbol)] = static_cast<uint32_t>(symbols_.size());
    symbols_.push_back({symbol, value, size, true});
    return true;
  }

  // The object file.
  std::vector<uint8_t> Finish();

 private:
  struct Symbol {
    std::string name;
    uint32_t value, size;
    bool defined;
  };
  struct Rel {
    uint32_t offset;
    std::string name;
    bool local;
  };

  std::vector<uint8_t> data_;
  std::vector<Symbol> symbols_;  // defined, in item order
  std::map<std::string, uint32_t> defined_;
  std::vector<Rel> rels_;
};


// A render method from a pcodeasm image (docs/formats/vorn-object.md):
// the record, its Pcode and effect behind their size words, the
// variable-name table and the strings; the symbol "__RenderMethod:::" + the
// method's name. False with the reason in `error`.
bool WriteMethod(Writer* w, const std::vector<uint8_t>& image, std::string* error);

}  // namespace vornobj
