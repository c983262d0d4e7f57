// Small tables for the data-file tests: descriptors from a field list, and
// whole-file reads for byte comparisons.
#pragma once

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/dbf_layout.h"

namespace lomasql::testing {

struct FieldSpec {
  const char* name;
  char type;
  uint8_t length;
  uint8_t decimals = 0;
  bool tagged = false;
};

inline std::vector<uint8_t> slotsFor(std::initializer_list<FieldSpec> fields, uint32_t* count) {
  std::vector<uint8_t> slots(64 * fields.size());
  uint32_t used = 0;
  for (const FieldSpec& f : fields) {
    used += dbf::makeDescriptor(slots.data() + 32 * used, f.name, f.type, f.length, f.decimals, f.tagged);
  }
  slots.resize(32 * used);
  *count = used;
  return slots;
}

// A letter and a number as one text ("P17"). Built by appending: GCC 12
// warns falsely (-Wrestrict) on a literal plus a temporary string.
inline std::string labelled(char letter, long long number) {
  std::string text(1, letter);
  text += std::to_string(number);
  return text;
}

inline std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace lomasql::testing
