// Text <-> code translation by binary search over caller-owned sorted
// tables. A miss writes code 30 or 31 whatever the record held before.
#include "translation.h"

#include <cstdlib>
#include <cstring>

#include "field.h"

namespace {
// Shared result of translate_code for a miss and for a table entry whose text is null. It has
// static storage, so the caller gets a readable string that stays valid and is not to be freed.
const char kEmptyText[] = "";
}  // namespace

// A null text compares as the empty string, so a table entry without text must stand ahead of the
// non-empty ones for the binary search to work.
int cmp_text_entry(const void* key, const void* entry) {
  const char* a = static_cast<const translation_text_entry*>(key)->text;
  const char* b = static_cast<const translation_text_entry*>(entry)->text;
  return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "");
}

int cmp_code_entry(const void* key, const void* entry) {
  return cmp_int(static_cast<const translation_code_entry*>(key)->code,
                 static_cast<const translation_code_entry*>(entry)->code);
}

// Compares at most n bytes and stops at a NUL: with n = 3, "abcd" and "abcx" are equal, and n = 0
// makes any two texts equal.
int text_ncompare(const char* a, const char* b, std::size_t n) {
  return std::strncmp(a != nullptr ? a : "", b != nullptr ? b : "", n);
}

int32_t translate_text(const char* text, const translation_text_entry* table, int count,
                       const char* field_name, error_record* error) {
  // Only the text of the key is compared; its code is a filler. A null text is searched as "" and
  // can therefore hit an entry with an empty text.
  const translation_text_entry key{text != nullptr ? text : "", 0};
  const void* hit = nullptr;
  if (table != nullptr && count > 0) {
    hit = std::bsearch(&key, table, static_cast<std::size_t>(count), sizeof *table,
                       cmp_text_entry);
  }
  if (hit != nullptr) return static_cast<const translation_text_entry*>(hit)->code;
  error_set(error, RC_UNKNOWN_TRANSLATION_ENTRY, msg::kUnknownTranslationEntry, key.text,
            field_name != nullptr ? field_name : "");
  // An entry may carry code 0 as well, so the return value alone does not tell a miss from a hit.
  return 0;
}

const char* translate_code(int32_t code, const translation_text_entry* table,
                           const translation_code_entry* index, int count,
                           const char* field_name, error_record* error) {
  const translation_code_entry key{code, 0};
  const void* hit = nullptr;
  if (table != nullptr && index != nullptr && count > 0) {
    // The same count bounds this search and the position check below, so the index and the text
    // table must both have that many entries. With count 3, positions 0 to 2 are accepted.
    hit = std::bsearch(&key, index, static_cast<std::size_t>(count), sizeof *index,
                       cmp_code_entry);
  }
  if (hit != nullptr) {
    const int32_t position = static_cast<const translation_code_entry*>(hit)->position;
    // An index entry pointing outside the text table counts as a miss.
    if (position >= 0 && position < count) {
      const char* text = table[position].text;
      return text != nullptr ? text : kEmptyText;
    }
  }
  error_set(error, RC_UNKNOWN_TRANSLATION_VALUE, msg::kUnknownTranslationValue,
            static_cast<long>(code), field_name != nullptr ? field_name : "");
  return kEmptyText;
}
