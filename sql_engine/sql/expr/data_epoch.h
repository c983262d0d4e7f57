// The stamp of the events after which rows a query read earlier may no
// longer be what it would read now. Two parts:
// - data: a process-wide count of a row added, changed or deleted (in a
//   change buffer or in a table file), a transaction's changes applied or
//   dropped;
// - run: the calling thread's last statement run or parameter binding, a
//   number no other thread ever holds. These only concern the rows of the
//   statement that ran or was bound, and a statement's run (which reads its
//   parameters) goes on in one thread from its start, whose own step makes
//   every earlier stamp differ. So they step a number of the thread's own
//   instead of a count whose cache line the runs of every thread would
//   write.
// A subquery that reads no table of an enclosing query keeps its rows while
// the stamp stays the same, instead of running again for every row of the
// enclosing query.
//
// Contract: every path that changes what a query can read calls advance(),
// every run and binding advanceRun(); a missed path would let a subquery
// answer from stale rows. Both parts only grow; another thread's advance
// merely makes a reader run again.
#pragma once

#include <cstdint>

namespace lomasql::data_epoch {

struct Stamp {
  uint64_t data = 0;  // never 0 in a stamp of current(): 0 is "none kept"
  uint64_t run = 0;
  bool none() const { return data == 0; }
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp current();
void advance();     // data changed: every thread's kept rows
void advanceRun();  // a run begun or a parameter bound on this thread

}  // namespace lomasql::data_epoch
