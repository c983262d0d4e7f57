// The state of one model call: variable values with their computed flags,
// the table-key list, the borrowed row-flags buffer and the error record,
// plus the statement protocol every rule follows.
// Contracts: a statement first calls need() with every variable it reads
// (false = the call has ended with code 4); report() ends the call with a
// plausibility code; set() assigns and marks computed. Not copyable: the
// key list points into the state's own values.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "kernel_runtime/computed_flags.h"
#include "kernel_runtime/error_record.h"
#include "kernel_runtime/guarded_math.h"
#include "tariff_current/model/lookup_interface.h"
#include "tariff_current/model/variables.h"

namespace tarvo_model {

inline constexpr int kRowFlagsSize = kRowFlagsBytes;   // rows of the largest table
static_assert(kRowFlagsSize == 8246);

// The variables that key the table lookups, at the positions the lookups
// read them (table_key_vars.h).
extern const var kTableKeyVars[kTableKeyVarCount];

class model_state {
 public:
  model_state();
  model_state(const model_state&) = delete;
  model_state& operator=(const model_state&) = delete;

  double operator[](var v) const { return value_[v]; }
  bool computed(var v) const { return computed_.test(v); }
  void set(var v, double x) {
    value_[v] = x;
    computed_.mark(v);
  }
  // Many values at once, as a call starts: assign() writes a value without
  // marking it, and mark_computed() then marks every variable of the mask
  // (which must list each variable assigned so).
  void assign(var v, double x) { value_[v] = x; }
  void mark_computed(const operand_mask<kVarCount>& mask) { computed_.mark_all(mask); }
  // Test seam and start of a call: a value without marking it.
  void set_uncomputed(var v, double x) {
    value_[v] = x;
    computed_.unmark(v);
  }

  // The operand check: true when every listed variable is computed; else
  // code 4 with the sorted operand list, the call has ended, false. The
  // test is a mask over the computed flags; only a failing check lists.
  [[gnu::always_inline]] bool need(std::initializer_list<var> reads) {
    return need(reads.begin(), reads.size());
  }
  [[gnu::always_inline]] bool need(const var* reads, std::size_t count) {
    // A list known only at run time is short: a bit test for each variable
    // costs less than building its mask.
    for (std::size_t i = 0; i < count; ++i) {
      if (!computed_.test(reads[i])) return operands_missing(reads, count);
    }
    return true;
  }
  // The same with the list's mask built beforehand (a table of statements).
  [[gnu::always_inline]] bool need(const operand_mask<kVarCount>& mask, const var* reads,
                                   std::size_t count) {
    return computed_.all(mask) || operands_missing(reads, count);
  }

  // Ends the call with a plausibility code (20 or 21) and its fixed text.
  // Always returns false, so a rule can `return m.report(...)`.
  bool report(int32_t code, const char* text);
  // Ends the call with the out-of-memory code for the row-flags buffer.
  void report_out_of_memory();
  // Ends the call with code 3 for output slot `slot` (variable `v`): not
  // assigned, or not a finite number.
  void report_output_not_computed(int slot, var v);

  bool ended() const { return ended_; }
  const error_record& error() const { return error_; }
  error_record* error_ptr() { return &error_; }

  // Table lookup with this call's keys, flags and error record.
  double lookup(lookup_fn fn) { return fn(key_vars_, row_flags_, &error_); }

  // Guarded arithmetic under a rule name, and rounding (half up).
  double div(double a, double b, const char* rule) { return safe_divide(a, b, rule, &error_); }
  double mod(double a, double b, const char* rule) { return safe_int_mod(a, b, rule, &error_); }
  double round(double x, int decimals) { return round_half_up(decimals, x, &error_); }

  // Lends the call's row-flags buffer (owned by the frame) to the lookups.
  void lend_row_flags(uint8_t* flags) { row_flags_ = flags; }
  void clear_error();

 private:
  // Reports code 4 with the list's operand text; always false.
  bool operands_missing(const var* reads, std::size_t count);

  double value_[kVarCount];
  computed_flags<kVarCount> computed_;
  const double* key_vars_[kTableKeyVarCount];   // point into value_
  uint8_t* row_flags_ = nullptr;                // borrowed for the call
  error_record error_;
  bool ended_ = false;
};

// Operand list text of a statement: names sorted by their Windows-1252
// bytes with Ae, Oe, Ue read as the umlauts, duplicates dropped, joined
// by ", ". Written into `out` (cut to out_size - 1 characters).
void operand_list_text(const var* reads, std::size_t count, char* out, std::size_t out_size);

inline bool one_of(double x, std::initializer_list<double> values) {
  for (double v : values)
    if (x == v) return true;
  return false;
}

}  // namespace tarvo_model
