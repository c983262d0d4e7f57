// Classification of token texts and the display names of token codes, over
// the generated keyword table.
#include "sql_engine/sql/parser/token_table.h"

#include <cstring>

namespace lomasql {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Compares a word (any case, length bytes) with an upper-case spelling.
int compareWord(const char* word, uint32_t length, const char* spelling) {
  // The word is counted by length while the spelling ends at a zero byte, so that byte is tested
  // before the characters are compared and the spelling is never read past its end. CREATED
  // against CREATE meets the zero at index 6 and sorts after it. Both bytes are unsigned so the
  // order agrees with the table's ascending byte order.
  for (uint32_t i = 0; i < length; ++i) {
    const unsigned char a = static_cast<unsigned char>(upper(word[i]));
    const unsigned char b = static_cast<unsigned char>(spelling[i]);
    if (b == 0) return 1;
    if (a != b) return a < b ? -1 : 1;
  }
  // All length bytes matched; a spelling that goes on makes the word a mere prefix, sorted before
  // it: CREAT gives -1 against CREATE.
  return spelling[length] == 0 ? 0 : -1;
}

}  // namespace

uint32_t keywordCode(const char* word, uint32_t length) {
  uint32_t low = 0;
  uint32_t high = kKeywordTableSize;
  // Binary search over the half-open range low to high. It relies on the table's sort order: an
  // entry out of place could be missed and its keyword returned as an identifier.
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    const int order = compareWord(word, length, kKeywordTable[mid].spelling);
    if (order == 0) return kKeywordTable[mid].code;
    if (order < 0) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return tok::kIdentifier;
}

uint32_t classifyToken(const char* text, uint32_t numberKind) {
  if (text == nullptr || text[0] == 0) return tok::kIllegal;
  const char first = text[0];
  if (first >= '0' && first <= '9') {
    // The scanner's kind wins because the text alone can mislead: 3000000000 is all digits and
    // would be called an integer below, though scanNumber found it too large for one.
    if (numberKind != 0) return numberKind;
    if (std::strchr(text, '.') != nullptr) return tok::kNumericConstant;
    if (std::strchr(text, 'E') != nullptr || std::strchr(text, 'e') != nullptr) return tok::kFloatConstant;
    return tok::kIntegerConstant;
  }
  const char second = text[1];
  switch (first) {
    case '\'':
    case '"':
      return tok::kStringConstant;
    case '(':
      // Only the full three characters make the outer join mark; "(+" without the closing
      // parenthesis is illegal, not an open parenthesis followed by a plus.
      if (second != '+') return tok::kOpenParen;
      return text[2] == ')' ? tok::kOuterJoinMark : tok::kIllegal;
    case '*':
      return second == '/' ? tok::kCommentEnd : tok::kStar;
    case '/':
      return second == '*' ? tok::kOpenComment : tok::kSlash;
    case '<':
      if (second == '=') return tok::kLessEqual;
      return second == '>' ? tok::kNotEqual : tok::kLess;
    case '>':
      return second == '=' ? tok::kGreaterEqual : tok::kGreater;
    case '!':
      return second == '=' ? tok::kNotEqual : tok::kIllegal;
    case '|':
      return second == '|' ? tok::kConcat : tok::kIllegal;
    case ')': return tok::kCloseParen;
    case ',': return tok::kComma;
    case ';': return tok::kSemicolon;
    case '=': return tok::kEqual;
    case '+': return tok::kPlus;
    case '-': return tok::kMinus;
    case '.': return tok::kDot;
    case '?': return tok::kQuestion;
    case '{': return tok::kOpenBrace;
    case '}': return tok::kCloseBrace;
    default:
      break;
  }
  if (isLetter(first)) return keywordCode(text, static_cast<uint32_t>(std::strlen(text)));
  return tok::kIllegal;
}

const char* tokenName(uint32_t code) {
  const char* name = tokenDisplayName(code);
  return name != nullptr ? name : "unknown token";
}

}  // namespace lomasql
