// A process-wide count of the events after which rows a query read earlier
// may no longer be what it would read now: a row added, changed or deleted
// (in a change buffer or in a table file), a transaction's changes applied
// or dropped, a parameter bound to a new value, a statement run through a
// connection. A subquery that reads no table of an enclosing query keeps
// its rows while the count stays the same, instead of running again for
// every row of the enclosing query.
//
// Contract: every path that changes what a query can read calls advance();
// a missed path would let a subquery answer from stale rows. The count only
// grows; another thread's advance merely makes a reader run again.
#pragma once

#include <cstdint>

namespace lomasql::data_epoch {

uint64_t current();
void advance();

}  // namespace lomasql::data_epoch
