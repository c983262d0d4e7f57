// The bounds of an index range as the column's keys can be searched with.
// A key is built from a bound's text, so a bound is only of use when its
// keys order as the values compare: a value of another family, or a FLOAT
// whose text a whole-number key would misread (an exponent), could make
// the search miss qualifying records.
//
// Contracts: rangeBound consumes the value. Its answer either leaves the
// range a superset of the qualifying records (every record found is tested
// again against the whole condition) or says the bound cannot narrow the
// search at all.
#pragma once

#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

class SQLColumn;

struct RangeBound {
  SQLConst* key;    // one reference, or null: that end of the range is open
  bool searchable;  // false: the search must take every record
};

// The bound for column's index of a value compared from below (low) or
// from above: the value itself when its keys order as it compares; a
// FLOAT bound of an exact numeric column rounded outwards to a whole
// number; an open end for NULL (which sorts below every value) and for a
// number too large for a key. A missing value, or one of another family
// (or another date and time type), is not searchable.
RangeBound rangeBound(SQLConst* value, SQLColumn* column, bool low);

}  // namespace lomasql
