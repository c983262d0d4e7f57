// The state of one tarvo8 model calculation and the statement protocol every
// rule block follows: computed flags and the operand check (code 4), fixed
// rule reports (codes 20, 21), the key-variable array and the row-flags
// buffer. Contract: a block function returns false exactly when a report
// that ends the calculation (3, 4, 20, 21, 38) is in the error record; the
// caller then goes straight to finish(). Codes 1 and 2 stay pending.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "kernel_runtime/computed_flags.h"
#include "kernel_runtime/error_record.h"
#include "tariff_gen8/key_slots.h"

enum model_var : int16_t {
#define MODEL_VARIABLE(name, in, start, value, key, out) V_##name,
#include "tariff_gen8/model_variables.def"
#undef MODEL_VARIABLE
  MODEL_VAR_COUNT
};

enum start_kind : uint8_t { START_INPUT, START_NONE, START_VALUE, START_DERIVED };

struct variable_info {
  const char* name;
  int16_t input_slot;    // -1: not an input
  start_kind start;
  double start_value;    // START_VALUE only
  int8_t key_slot;       // -1: not a table key
  int8_t output_slot;    // -1: not an output
};
extern const variable_info kVariables[MODEL_VAR_COUNT];

inline constexpr std::size_t kRowFlagsBytes = 72000;

// The allocator of the row-flags buffer; tests replace it to reach the
// out-of-memory path. Null restores the C library's malloc/free.
using row_flags_alloc_fn = void* (*)(std::size_t);
using row_flags_free_fn = void (*)(void*);
void set_row_flags_allocator(row_flags_alloc_fn alloc, row_flags_free_fn release);

// Reads input slot `slot` of the caller's input vector as a double.
using input_reader = double (*)(const void* input, int slot);

class model_run {
 public:
  model_run();
  ~model_run();   // frees the row-flags buffer if still held
  model_run(const model_run&) = delete;
  model_run& operator=(const model_run&) = delete;

  // Reads the inputs, builds the key array, allocates the row flags and sets
  // the start values. False (code 38 reported) when the allocation fails.
  bool start(const void* input, input_reader read);
  // The same for inputs given as 121 plain doubles, read without a call each.
  bool start(const double* input);

  double operator[](model_var v) const { return value_[v]; }
  bool computed(model_var v) const { return computed_.test(v); }
  const double* address(model_var v) const { return &value_[v]; }
  void set(model_var v, double x) {
    value_[v] = x;
    computed_.mark(v);
  }

  // Operand check of a statement: false with code 4 and the statement's
  // operand list (every name given, in the model's collation) when one of
  // them is not computed. The test is a mask over the computed flags; only
  // a failing check lists.
  [[gnu::always_inline]] bool operands(std::initializer_list<model_var> vars) {
    return computed_.all(vars) || operands_missing(vars);
  }
  // The same with the list's mask built beforehand (a table of rules).
  bool operands(const operand_mask<MODEL_VAR_COUNT>& mask, std::initializer_list<model_var> vars) {
    return computed_.all(mask) || operands_missing(vars);
  }
  // A plausibility rule that holds: reports its fixed text; always false.
  bool reject(int32_t code, const char* text);

  // The year of a YYYYMMDD date as the tariff takes it: the quotient by 10000
  // rounded half up (the rule name shows in a division report).
  double year_of(double date, const char* rule);
  // The accessor call form: accessor(keys, row flags, error record).
  template <typename Accessor>
  double look(Accessor accessor) {
    return accessor(keys_, row_flags_, &error_);
  }

  error_record* error() { return &error_; }
  const error_record& error_state() const { return error_; }
  key_vars keys() const { return keys_; }
  uint8_t* row_flags() { return row_flags_; }

  // Ends the call: writes the result code, and on failure (ok false or a
  // pending code) the 401 message bytes; frees the row flags. 0 or 1.
  int finish(bool ok, int32_t* code, char* message);

 private:
  // start() over a reader called as read(slot); defined and instantiated
  // in model_run.cpp only.
  template <typename Read>
  bool start_from(Read read);

  // Reports code 4 with the list's operand text; always false.
  bool operands_missing(std::initializer_list<model_var> vars);

  double value_[MODEL_VAR_COUNT];
  computed_flags<MODEL_VAR_COUNT> computed_;
  const double* keys_[KEY_SLOT_COUNT];   // point into value_
  uint8_t* row_flags_ = nullptr;         // owned, kRowFlagsBytes
  error_record error_;
};

// Comparisons of the model. Relational tests with a NaN operand: less and
// at-most hold, greater and at-least fail.
inline bool lt(double a, double b) { return std::isnan(a) || std::isnan(b) || a < b; }
inline bool le(double a, double b) { return std::isnan(a) || std::isnan(b) || a <= b; }
inline bool gt(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a > b; }
inline bool ge(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a >= b; }
// A variable equal to a non-zero constant: same bit pattern (NaN never).
// Inline, so that a test against a constant folds to one compare.
inline bool is(double v, double constant) { return std::memcmp(&v, &constant, sizeof v) == 0; }
// Any other equality (with 0, of two variables, of a lookup result): numeric,
// and true when either side is NaN.
inline bool eq(double a, double b) { return std::isnan(a) || std::isnan(b) || a == b; }

// A code in a list of codes: each compared as `is` does.
inline bool is_one_of(double v, std::initializer_list<double> codes) {
  for (double c : codes) {
    if (is(v, c)) return true;
  }
  return false;
}

// The operand list text of a statement: names sorted by their bytes with
// "Ae", "Oe" and "Ue" ordered as the umlauts, joined by ", ".
// Writes at most `capacity` - 1 characters and a NUL into `text`.
void operand_list_text(std::initializer_list<model_var> vars, char* text, std::size_t capacity);
