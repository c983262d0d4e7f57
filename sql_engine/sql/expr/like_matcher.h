// The LIKE matcher: "%" stands for any sequence of characters (the empty
// one included), "_" for exactly one; there is no escape character. Letters
// a-z and A-Z match without regard to case; every other byte, those above
// 127 included, matches only itself.
// Contract: works in place on two NUL-terminated texts and allocates
// nothing; it backtracks only to the last "%" met, so its cost is at most
// the product of the two lengths.
#pragma once

#include <cstdint>

namespace lomasql {

bool likeMatches(const char* text, const char* pattern);
// The length of the pattern's literal prefix (up to the first "%" or "_").
int32_t likePrefixLength(const char* pattern);

}  // namespace lomasql
