/*
 * Builds a table block in a local buffer, record by record behind a zeroed header, and hands it
 * over only on success, so a failed call leaves the caller's block unchanged.
 */
#include "vorn/data/stringtable_writer.h"

#include "platform/byteorder.h"
#include "vorn/data/stringtable.h"

namespace VORN {

bool WriteStringTable(const std::vector<std::string>& texts, uint32_t key, std::vector<uint8_t>* block,
                      std::string* error) {
  std::vector<uint8_t> out(kStringTableHeaderSize, 0);
  for (const std::string& text : texts) {
    if (text.find('\0') != std::string::npos) {
      if (error) *error = "a text holds a zero byte";
      return false;
    }
    out.insert(out.end(), 5, 0);  // slot byte and link bytes
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    // The header is 29 bytes long, so keeping the total odd after each record starts every record
    // at an odd offset.
    if (out.size() % 2 == 0) out.push_back(0);
    if (out.size() > 0x7FFFFFFF) {
      if (error) *error = "the table would not fit 31 bits";
      return false;
    }
  }
  BYTES_putle32(out.data(), static_cast<uint32_t>(texts.size()));
  BYTES_putle32(out.data() + 4, static_cast<uint32_t>(out.size()));
  BYTES_putle32(out.data() + 16, key);
  *block = std::move(out);
  return true;
}

}  // namespace VORN
