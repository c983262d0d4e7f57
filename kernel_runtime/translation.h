// Translation between a field's texts and its numeric codes through two
// sorted read-only tables (binary search). Misses report codes 30 and 31,
// replacing whatever the record holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "error_record.h"

struct translation_text_entry {   // sorted by text (byte order)
  const char* text;
  int32_t code;
};
struct translation_code_entry {   // sorted by code
  int32_t code;
  int32_t position;               // index into the text table
};

int32_t translate_text(const char* text, const translation_text_entry* table, int count,
                       const char* field_name, error_record* error);
const char* translate_code(int32_t code, const translation_text_entry* table,
                           const translation_code_entry* index, int count,
                           const char* field_name, error_record* error);
int cmp_text_entry(const void* key, const void* entry);
int cmp_code_entry(const void* key, const void* entry);
int text_ncompare(const char* a, const char* b, std::size_t n);
