// The token vocabulary shared by the tokenizer, the parser and the catalog:
// the keyword table and the display names are generated at build time from
// tokens.tsv (tools/sql_tokens.py); the classification of a token text and
// the names used in "Expected ..., got ..." messages are written here.
//
// Contracts: codes are compared whole (group, member bit and flags);
// classifyToken never fails (any text has a code, "illegal token" at worst);
// tokenName never returns null.
#pragma once

#include <cstdint>

#include "sql_engine/sql/parser/token_codes.h"

namespace lomasql {

struct KeywordEntry {
  const char* spelling;  // upper case
  uint32_t code;
};

// Generated: the keyword spellings in ascending byte order.
extern const KeywordEntry kKeywordTable[];
extern const uint32_t kKeywordTableSize;
// Generated: the display name of a code, null for a code not in the list.
const char* tokenDisplayName(uint32_t code);

// The code of a word of length bytes compared without regard to case, or
// tok::kIdentifier when it is no keyword.
uint32_t keywordCode(const char* word, uint32_t length);

// The code of a token text. numberKind is the literal kind the scanner found
// for a text that begins with a digit (0: decide from the text).
uint32_t classifyToken(const char* text, uint32_t numberKind = 0);

// The display name of a code; "unknown token" for a value not in the list.
const char* tokenName(uint32_t code);

}  // namespace lomasql
