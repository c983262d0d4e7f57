// Warning line of the number and calendar code on standard error.
#include "sql_engine/foundation/numbers/number_warnings.h"

#include <cstdio>

void numberWarning(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
