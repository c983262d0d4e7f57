// The key ranges a search of a character tag needs so that it finds every
// text the German collation places between two bounds. Character keys keep
// the text's bytes (upper-cased, ä ö ü as Ä Ö Ü, ß as it is), so they sort
// by byte while values compare by the collation, where Ä equals AE, Ö OE,
// Ü UE and ß SS: 'äx' is stored under 0x8E 'X', far from 'AEX'. The ranges
// together are a superset of the keys of qualifying texts; a caller tests
// every record found against its condition.
//
// Contracts: the bounds are value texts (any case and spelling), a null
// bound leaves its side open; keyLength is the tag's count of significant
// key bytes. The first range is the bounds' own span written in collation
// bytes, the others hold keys that begin with an umlaut or sharp s spelling
// of a stretch of the high bound. Ranges are closed and compared the way an
// ascending character tag compares a search key with a stored one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lomasql {

struct CharKeyRange {
  std::string low;   // search key text; meaningless when openLow
  std::string high;  // search key text; meaningless when openHigh
  bool openLow = false;
  bool openHigh = false;
};

std::vector<CharKeyRange> collationKeyRanges(const char* low, uint32_t lowLength, const char* high,
                                             uint32_t highLength, uint32_t keyLength);

}  // namespace lomasql
