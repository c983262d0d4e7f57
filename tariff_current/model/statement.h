// Shorthand for the statements inside a block function (a function taking
// `model_state& m` and returning bool). Include only in block sources.
// NEED(...) is the operand check that opens every statement, over a list of
// constant variables whose mask is built at compile time; NEED_VARIABLES(...)
// is the same check where a listed variable is only known at run time.
// REPORT ends the call with a plausibility code and text.
#pragma once

#include "tariff_current/model/model_state.h"

#define NEED(...)                                                               \
  do {                                                                          \
    static constexpr ::tarvo_model::var kNeedReads_[] = {__VA_ARGS__};          \
    static constexpr ::operand_mask<::tarvo_model::kVarCount>      \
        kNeedMask_(kNeedReads_, sizeof kNeedReads_ / sizeof kNeedReads_[0]);    \
    if (!m.need(kNeedMask_, kNeedReads_, sizeof kNeedReads_ / sizeof kNeedReads_[0])) \
      return false;                                                             \
  } while (0)

#define NEED_VARIABLES(...)                   \
  do {                                        \
    if (!m.need({__VA_ARGS__})) return false; \
  } while (0)

#define REPORT(code, text) return m.report((code), (text))

// A plausibility statement: operand check, then report if the condition holds.
#define RULE21(condition, text, ...) \
  do {                               \
    NEED(__VA_ARGS__);               \
    if (condition) REPORT(21, text); \
  } while (0)
