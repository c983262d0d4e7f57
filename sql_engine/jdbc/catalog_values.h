// The constants catalog rows are made of: each a new reference.
#pragma once

#include <cstdint>
#include <cstring>

#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"

namespace lomasql {

inline SQLConst* catalogText(const char* text) {
  return SQLCharConst::create(text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
}

inline SQLConst* catalogInt(int32_t value) { return SQLIntConst::fromInt(value); }

inline SQLConst* catalogFlag(bool value) { return SQLBitConst::fromInt(value ? 1 : 0); }

}  // namespace lomasql
