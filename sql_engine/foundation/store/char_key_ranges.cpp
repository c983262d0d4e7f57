// Key ranges of a character tag that cover a collation range.
//
// Why these ranges suffice: a key without an umlaut or sharp s reads as its
// collation bytes, so the bounds' span in collation bytes holds it exactly
// when its text qualifies. A key whose first such letter comes after a
// stretch A of plain bytes compares, byte by byte, at or above its
// collation bytes (0x8E and up against a letter), so the low bound never
// loses it; the high bound loses it only when A is a beginning of the high
// bound's collation bytes. Those keys begin with A and the letter: one
// prefix range for each place of the high bound and each of the four
// letters whose spelling can still lie within the bounds.
#include "sql_engine/foundation/store/char_key_ranges.h"

#include <algorithm>
#include <cstring>

#include "sql_engine/foundation/text/text_functions.h"

namespace lomasql {
namespace {

struct Spelling {
  char key;        // the byte a character key stores
  char first;      // its two collation bytes
  char second;
};
constexpr Spelling kSpellings[] = {
    {'\x8E', 'A', 'E'}, {'\x99', 'O', 'E'}, {'\x9A', 'U', 'E'}, {'\xE1', 'S', 'S'}};

std::string collationText(const char* text, uint32_t length) {
  std::string out(2 * static_cast<size_t>(length), '\0');
  out.resize(germanCollationBytes(text, length, reinterpret_cast<unsigned char*>(out.data())));
  return out;
}

// Byte order, unsigned, a proper beginning first.
int compareBytes(const std::string& a, const std::string& b) {
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// A stored key is its text padded with blanks, so a byte below the blank (a
// control character) sorts below the padding: 'B\x01' is keyed below 'B',
// where the collation places every text after the texts it begins with.
// The span widens to hold the keys of both orders, and its bounds still
// compare as texts the way a range needs (low not above high). Both bounds
// are cut before their first byte below the blank. The high bound's cut
// holds the texts it begins with, keyed at or below the cut. The low
// bound's cut, without its trailing blanks, steps back to the last text
// before it (its last byte one lower, then the highest bytes): above that
// lie the keys of the texts that begin with the cut and go on with such a
// byte. The lower byte is one a key can hold: the search key is built as a
// stored key is, and a byte a key never holds (a to z, ä, ö, ü) would come
// back upper-cased, above the cut ('e\x85' stepped back to 'E\x84' and was
// searched under 'E\x8E').
void widenForBytesBelowBlank(CharKeyRange& span, uint32_t keyLength) {
  auto belowBlank = [](char c) { return static_cast<unsigned char>(c) < 0x20; };
  if (!span.openLow) {
    span.low.erase(std::find_if(span.low.begin(), span.low.end(), belowBlank), span.low.end());
    while (!span.low.empty() && span.low.back() == ' ') span.low.pop_back();
    if (span.low.empty()) {
      span.openLow = true;
    } else if (span.low.size() <= keyLength) {
      unsigned char last = static_cast<unsigned char>(span.low.back());
      do --last; while (upperChar(last) != last);
      span.low.back() = static_cast<char>(last);
      span.low.append(keyLength - span.low.size(), '\xFF');
    }
  }
  if (!span.openHigh) {
    const auto below = std::find_if(span.high.begin(), span.high.end(), belowBlank);
    if (below != span.high.end()) {
      span.high.erase(below, span.high.end());
      span.openHigh = span.high.empty();
    }
  }
}

}  // namespace

std::vector<CharKeyRange> collationKeyRanges(const char* low, uint32_t lowLength, const char* high,
                                             uint32_t highLength, uint32_t keyLength) {
  std::vector<CharKeyRange> out(1);
  CharKeyRange& span = out[0];
  span.openLow = low == nullptr;
  span.openHigh = high == nullptr;
  if (low != nullptr) span.low = collationText(low, lowLength);
  if (high == nullptr) {
    widenForBytesBelowBlank(span, keyLength);
    return out;
  }
  span.high = collationText(high, highLength);
  const std::string lo = span.low;
  const std::string hi = span.high;
  widenForBytesBelowBlank(span, keyLength);
  const size_t places = std::min<size_t>(hi.size(), keyLength);
  std::string spelled;
  for (size_t i = 0; i < places; ++i) {
    for (const Spelling& s : kSpellings) {
      // The collation bytes every text under this prefix begins with.
      spelled.assign(hi, 0, i);
      spelled += s.first;
      spelled += s.second;
      if (compareBytes(spelled, hi) > 0) continue;
      if (low != nullptr && compareBytes(spelled, lo) < 0 && lo.compare(0, spelled.size(), spelled) != 0) continue;
      CharKeyRange prefix;
      prefix.low.assign(hi, 0, i);
      prefix.low += s.key;
      prefix.high = prefix.low;
      // Stored keys are blank-padded text: no byte below 0x01 or above 0xFF.
      prefix.low.append(keyLength, '\x01');
      prefix.high.append(keyLength, '\xFF');
      out.push_back(std::move(prefix));
    }
  }
  return out;
}

}  // namespace lomasql
