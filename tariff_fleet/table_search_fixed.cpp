// The fixed-arity searches: each fills its key slots and calls table_search once.
#include "table_search_fixed.h"

#include "kernel_runtime/guarded_math.h"
#include "kernel_runtime/table_search.h"

namespace {
// Last step of the _int searches. The status is handed on unchanged, and *out is written whatever
// that status says, so out must point to a valid integer even for a search that may fail.
int32_t store_truncated(int32_t result, double found, int32_t* out) {
  *out = truncate_to_int32(found);
  return result;
}
}  // namespace

// Pattern for the whole family: the value and op pairs go into a local key array in parameter
// order, and the other arguments are passed on as they came. Nothing is checked here, so a wrong
// op or row count reaches table_search unchanged.
int32_t table_search_1(const double* table, int32_t rows, double value1, int32_t op1,
                       int32_t result_column, int32_t result_count, double* out, uint8_t* row_flags,
                       error_record* error) {
  const table_key keys[1] = {{value1, op1}};
  // The third argument is the number of keys plus result_count, here 1 + 3 = 4 for three result
  // columns. No separate key count is passed, so the added number has to match the size of the
  // array.
  return table_search(table, rows, result_count + 1, keys, result_column, result_count, out,
                      row_flags, error);
}

// Integer form of the search above. It goes through the double version instead of building keys
// itself, so the key layout is written down once for each number of keys.
int32_t table_search_1_int(const double* table, int32_t rows, double value1, int32_t op1,
                           int32_t result_column, int32_t result_count, int32_t* out,
                           uint8_t* row_flags, error_record* error) {
  // Starts at 0 so that a search that returns without writing a result still leaves a defined
  // value to convert; *out then comes from that 0.
  double found = 0.0;
  // The search writes into the local variable because out points to an integer and cannot be
  // passed as a double pointer. The caller's variable is not touched until the search is over.
  const int32_t result = table_search_1(table, rows, value1, op1, result_column, result_count,
                                        &found, row_flags, error);
  return store_truncated(result, found, out);
}

// With two keys, value1 and op1 fill the first slot and value2 and op2 the second. The callers
// must name them in the order the table expects.
int32_t table_search_2(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, int32_t result_column, int32_t result_count, double* out,
                       uint8_t* row_flags, error_record* error) {
  const table_key keys[2] = {{value1, op1}, {value2, op2}};
  // Two keys and one result column give 3 here.
  return table_search(table, rows, result_count + 2, keys, result_column, result_count, out,
                      row_flags, error);
}

// The pairs are passed on in the same order as they arrive. Since a double converts silently to an
// integer and back, a swapped value and op would still compile, so compare the order by eye after
// a change.
int32_t table_search_2_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, int32_t result_column, int32_t result_count,
                           int32_t* out, uint8_t* row_flags, error_record* error) {
  double found = 0.0;
  const int32_t result = table_search_2(table, rows, value1, op1, value2, op2, result_column,
                                        result_count, &found, row_flags, error);
  return store_truncated(result, found, out);
}

// The array size, the initialiser and the number added to result_count all say three; a change to
// one needs the other two.
int32_t table_search_3(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, int32_t result_column,
                       int32_t result_count, double* out, uint8_t* row_flags, error_record* error) {
  const table_key keys[3] = {{value1, op1}, {value2, op2}, {value3, op3}};
  return table_search(table, rows, result_count + 3, keys, result_column, result_count, out,
                      row_flags, error);
}

// row_flags and error go straight to the double version, so what the search leaves there is the
// same for both forms. Only the result value is converted.
int32_t table_search_3_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3,
                           int32_t result_column, int32_t result_count, int32_t* out,
                           uint8_t* row_flags, error_record* error) {
  double found = 0.0;
  // op3, result_column and result_count stand side by side as plain integers, so the compiler
  // would not notice if two of them changed places.
  const int32_t result = table_search_3(table, rows, value1, op1, value2, op2, value3, op3,
                                        result_column, result_count, &found, row_flags, error);
  return store_truncated(result, found, out);
}

// For four keys and two result columns the sum passed on is 6.
int32_t table_search_4(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, double value4, int32_t op4,
                       int32_t result_column, int32_t result_count, double* out, uint8_t* row_flags,
                       error_record* error) {
  const table_key keys[4] = {{value1, op1}, {value2, op2}, {value3, op3}, {value4, op4}};
  return table_search(table, rows, result_count + 4, keys, result_column, result_count, out,
                      row_flags, error);
}

// Choosing between this and the double form is checked by the compiler, because an int32_t pointer
// does not convert to a double pointer.
int32_t table_search_4_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3, double value4,
                           int32_t op4, int32_t result_column, int32_t result_count, int32_t* out,
                           uint8_t* row_flags, error_record* error) {
  double found = 0.0;
  const int32_t result = table_search_4(table, rows, value1, op1, value2, op2, value3, op3, value4,
                                        op4, result_column, result_count, &found, row_flags, error);
  // The conversion comes after the search has returned, so the status given back is that of the
  // search and says nothing about the conversion.
  return store_truncated(result, found, out);
}

// The key array lives on the stack for the length of this call. Nothing is allocated and nothing
// has to be released, on success or on failure.
int32_t table_search_5(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, double value4, int32_t op4,
                       double value5, int32_t op5, int32_t result_column, int32_t result_count,
                       double* out, uint8_t* row_flags, error_record* error) {
  const table_key keys[5] = {
      {value1, op1}, {value2, op2}, {value3, op3}, {value4, op4}, {value5, op5}};
  return table_search(table, rows, result_count + 5, keys, result_column, result_count, out,
                      row_flags, error);
}

// A caller that needs the fraction of a result must use the double form, as the value passes
// through truncate_to_int32 before it reaches out.
int32_t table_search_5_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3, double value4,
                           int32_t op4, double value5, int32_t op5, int32_t result_column,
                           int32_t result_count, int32_t* out, uint8_t* row_flags,
                           error_record* error) {
  double found = 0.0;
  const int32_t result =
      table_search_5(table, rows, value1, op1, value2, op2, value3, op3, value4, op4, value5, op5,
                     result_column, result_count, &found, row_flags, error);
  return store_truncated(result, found, out);
}

// Six keys with one result column make 7. The slots are filled without gaps, so a caller with
// fewer conditions should use the search of that size.
int32_t table_search_6(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, double value4, int32_t op4,
                       double value5, int32_t op5, double value6, int32_t op6,
                       int32_t result_column, int32_t result_count, double* out, uint8_t* row_flags,
                       error_record* error) {
  const table_key keys[6] = {{value1, op1}, {value2, op2}, {value3, op3},
                             {value4, op4}, {value5, op5}, {value6, op6}};
  return table_search(table, rows, result_count + 6, keys, result_column, result_count, out,
                      row_flags, error);
}

// As in the smaller forms, a failed search still overwrites *out; a caller that wants to keep its
// old value has to test the status before using the variable.
int32_t table_search_6_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3, double value4,
                           int32_t op4, double value5, int32_t op5, double value6, int32_t op6,
                           int32_t result_column, int32_t result_count, int32_t* out,
                           uint8_t* row_flags, error_record* error) {
  double found = 0.0;
  const int32_t result =
      table_search_6(table, rows, value1, op1, value2, op2, value3, op3, value4, op4, value5, op5,
                     value6, op6, result_column, result_count, &found, row_flags, error);
  return store_truncated(result, found, out);
}

// The seventh pair sits directly before result_column, so a key added later belongs between op7
// and that parameter to keep the order used across the family.
int32_t table_search_7(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, double value4, int32_t op4,
                       double value5, int32_t op5, double value6, int32_t op6, double value7,
                       int32_t op7, int32_t result_column, int32_t result_count, double* out,
                       uint8_t* row_flags, error_record* error) {
  const table_key keys[7] = {{value1, op1}, {value2, op2}, {value3, op3}, {value4, op4},
                             {value5, op5}, {value6, op6}, {value7, op7}};
  return table_search(table, rows, result_count + 7, keys, result_column, result_count, out,
                      row_flags, error);
}

// Holds no search logic of its own, so a change to how seven keys are passed is made in
// table_search_7 and takes effect here too.
int32_t table_search_7_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3, double value4,
                           int32_t op4, double value5, int32_t op5, double value6, int32_t op6,
                           double value7, int32_t op7, int32_t result_column, int32_t result_count,
                           int32_t* out, uint8_t* row_flags, error_record* error) {
  double found = 0.0;
  const int32_t result = table_search_7(table, rows, value1, op1, value2, op2, value3, op3, value4,
                                        op4, value5, op5, value6, op6, value7, op7, result_column,
                                        result_count, &found, row_flags, error);
  return store_truncated(result, found, out);
}

// Eight pairs and two result columns give 10 as the third argument.
int32_t table_search_8(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, double value4, int32_t op4,
                       double value5, int32_t op5, double value6, int32_t op6, double value7,
                       int32_t op7, double value8, int32_t op8, int32_t result_column,
                       int32_t result_count, double* out, uint8_t* row_flags, error_record* error) {
  const table_key keys[8] = {{value1, op1}, {value2, op2}, {value3, op3}, {value4, op4},
                             {value5, op5}, {value6, op6}, {value7, op7}, {value8, op8}};
  return table_search(table, rows, result_count + 8, keys, result_column, result_count, out,
                      row_flags, error);
}

int32_t table_search_8_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3, double value4,
                           int32_t op4, double value5, int32_t op5, double value6, int32_t op6,
                           double value7, int32_t op7, double value8, int32_t op8,
                           int32_t result_column, int32_t result_count, int32_t* out,
                           uint8_t* row_flags, error_record* error) {
  // The address of this variable is lent to the search for the one call; it is read again just
  // below, after the search has returned.
  double found = 0.0;
  const int32_t result = table_search_8(table, rows, value1, op1, value2, op2, value3, op3, value4,
                                        op4, value5, op5, value6, op6, value7, op7, value8, op8,
                                        result_column, result_count, &found, row_flags, error);
  return store_truncated(result, found, out);
}

// The largest size here. A tenth key would need a new pair of functions: one with ten slots that
// adds 10 to result_count, and an integer form that calls it.
int32_t table_search_9(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, double value4, int32_t op4,
                       double value5, int32_t op5, double value6, int32_t op6, double value7,
                       int32_t op7, double value8, int32_t op8, double value9, int32_t op9,
                       int32_t result_column, int32_t result_count, double* out, uint8_t* row_flags,
                       error_record* error) {
  const table_key keys[9] = {{value1, op1}, {value2, op2}, {value3, op3},
                             {value4, op4}, {value5, op5}, {value6, op6},
                             {value7, op7}, {value8, op8}, {value9, op9}};
  // Nine keys and one result column add up to 10.
  return table_search(table, rows, result_count + 9, keys, result_column, result_count, out,
                      row_flags, error);
}

// All nine pairs are forwarded by position, so the parameter list here and that of table_search_9
// have to change together.
int32_t table_search_9_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3, double value4,
                           int32_t op4, double value5, int32_t op5, double value6, int32_t op6,
                           double value7, int32_t op7, double value8, int32_t op8, double value9,
                           int32_t op9, int32_t result_column, int32_t result_count, int32_t* out,
                           uint8_t* row_flags, error_record* error) {
  double found = 0.0;
  const int32_t result = table_search_9(
      table, rows, value1, op1, value2, op2, value3, op3, value4, op4, value5, op5, value6, op6,
      value7, op7, value8, op8, value9, op9, result_column, result_count, &found, row_flags, error);
  return store_truncated(result, found, out);
}
