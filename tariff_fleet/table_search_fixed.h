// Range search of a numeric table with a fixed number of keys (1 to 9), each
// key given as a value and an operator instead of a table_key array.
// Contract: the table has exactly k key columns followed by `result_count`
// result columns, and `row_flags` holds at least `rows` bytes. The double
// form returns table_search's result (0 hit, 1 miss) and leaves its value in
// *out (0.0 on a miss); the _int form stores that value truncated toward
// zero (NaN gives 0, values beyond the 32-bit range saturate).
#pragma once

#include <cstdint>

#include "kernel_runtime/error_record.h"

// Declares keyed lookups in a numeric table, a double and an _int function for each key count from
// 1 to 9. The number in the name fixes how many value and operator pairs are passed, and so how
// many leading key columns the table must have; no argument carries the table's width. Both
// functions of a pair take the same inputs and differ in the type stored through `out`. The caller
// supplies the table, the `row_flags` memory and the `out` cell before the call, and tests the
// return value before using `*out`.
int32_t table_search_1(const double* table, int32_t rows, double value1, int32_t op1,
                       int32_t result_column, int32_t result_count, double* out, uint8_t* row_flags,
                       error_record* error);
// For example, 7.9 is stored as 7, -7.9 as -7 and 3e9 as 2147483647. A miss stores 0, since the
// double value is then 0.0, and a hit on a cell holding 0.4 or NaN stores 0 too, so only the
// return value tells a miss from such a hit.
int32_t table_search_1_int(const double* table, int32_t rows, double value1, int32_t op1,
                           int32_t result_column, int32_t result_count, int32_t* out,
                           uint8_t* row_flags, error_record* error);
// Each value stands directly before its own operator. C++ converts between double and int32_t
// silently in a call, so exchanging value2 and op2 still compiles and searches with the wrong
// condition.
int32_t table_search_2(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, int32_t result_column, int32_t result_count, double* out,
                       uint8_t* row_flags, error_record* error);
int32_t table_search_2_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, int32_t result_column, int32_t result_count,
                           int32_t* out, uint8_t* row_flags, error_record* error);
// With three keys and a `result_count` of 2 a row has 5 cells, so 40 rows need 200 doubles.
// Passing that table to table_search_2 with the same `result_count` breaks the contract, which
// would then expect 4 cells a row.
int32_t table_search_3(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, int32_t result_column,
                       int32_t result_count, double* out, uint8_t* row_flags, error_record* error);
// `result_column` and `result_count` are neighbours of the same type, so the compiler can't notice
// when they are exchanged. `out` is better protected: a double* doesn't convert to int32_t*, so
// calling the wrong form of a pair fails to compile.
int32_t table_search_3_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3,
                           int32_t result_column, int32_t result_count, int32_t* out,
                           uint8_t* row_flags, error_record* error);
int32_t table_search_4(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, double value4, int32_t op4,
                       int32_t result_column, int32_t result_count, double* out, uint8_t* row_flags,
                       error_record* error);
int32_t table_search_4_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3, double value4,
                           int32_t op4, int32_t result_column, int32_t result_count, int32_t* out,
                           uint8_t* row_flags, error_record* error);
// The size of `row_flags` follows from `rows` alone, not from the number of keys: 40 rows need 40
// bytes here and in table_search_9 alike. One buffer sized for the largest table can therefore
// serve successive calls. It is passed as writable memory, so concurrent calls should each have
// their own.
int32_t table_search_5(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, double value4, int32_t op4,
                       double value5, int32_t op5, int32_t result_column, int32_t result_count,
                       double* out, uint8_t* row_flags, error_record* error);
int32_t table_search_5_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3, double value4,
                           int32_t op4, double value5, int32_t op5, int32_t result_column,
                           int32_t result_count, int32_t* out, uint8_t* row_flags,
                           error_record* error);
int32_t table_search_6(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, double value4, int32_t op4,
                       double value5, int32_t op5, double value6, int32_t op6,
                       int32_t result_column, int32_t result_count, double* out, uint8_t* row_flags,
                       error_record* error);
int32_t table_search_6_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3, double value4,
                           int32_t op4, double value5, int32_t op5, double value6, int32_t op6,
                           int32_t result_column, int32_t result_count, int32_t* out,
                           uint8_t* row_flags, error_record* error);
// There is no argument for leaving a key out. A table with fewer key columns needs the function
// with the lower number, because the contract counts every key column before the first result
// column.
int32_t table_search_7(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, double value4, int32_t op4,
                       double value5, int32_t op5, double value6, int32_t op6, double value7,
                       int32_t op7, int32_t result_column, int32_t result_count, double* out,
                       uint8_t* row_flags, error_record* error);
int32_t table_search_7_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3, double value4,
                           int32_t op4, double value5, int32_t op5, double value6, int32_t op6,
                           double value7, int32_t op7, int32_t result_column, int32_t result_count,
                           int32_t* out, uint8_t* row_flags, error_record* error);
int32_t table_search_8(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, double value4, int32_t op4,
                       double value5, int32_t op5, double value6, int32_t op6, double value7,
                       int32_t op7, double value8, int32_t op8, int32_t result_column,
                       int32_t result_count, double* out, uint8_t* row_flags, error_record* error);
int32_t table_search_8_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3, double value4,
                           int32_t op4, double value5, int32_t op5, double value6, int32_t op6,
                           double value7, int32_t op7, double value8, int32_t op8,
                           int32_t result_column, int32_t result_count, int32_t* out,
                           uint8_t* row_flags, error_record* error);
int32_t table_search_9(const double* table, int32_t rows, double value1, int32_t op1, double value2,
                       int32_t op2, double value3, int32_t op3, double value4, int32_t op4,
                       double value5, int32_t op5, double value6, int32_t op6, double value7,
                       int32_t op7, double value8, int32_t op8, double value9, int32_t op9,
                       int32_t result_column, int32_t result_count, double* out, uint8_t* row_flags,
                       error_record* error);
// A call with k keys takes 7 + 2k arguments, here 7 + 18 = 25. A tenth key has no function in this
// family and needs the search that takes a table_key array.
int32_t table_search_9_int(const double* table, int32_t rows, double value1, int32_t op1,
                           double value2, int32_t op2, double value3, int32_t op3, double value4,
                           int32_t op4, double value5, int32_t op5, double value6, int32_t op6,
                           double value7, int32_t op7, double value8, int32_t op8, double value9,
                           int32_t op9, int32_t result_column, int32_t result_count, int32_t* out,
                           uint8_t* row_flags, error_record* error);
