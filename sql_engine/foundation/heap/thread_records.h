// A record of its own for each thread, on a list kept for the process: a
// thread takes one a thread before it gave back (at its end), or adds a new
// one. Records are never freed, so a reader may walk the list at any time
// (every record stays reachable from its head), and the list only grows to
// the most threads that ever used it at once.
#pragma once

#include <atomic>

namespace lomasql {

// Record has `std::atomic<bool> taken` (true while a thread owns it; a new
// record starts taken) and `Record* next` (set before the record is
// published, then fixed). The owner gives it back by storing false in
// taken with release order.
template <class Record>
Record* takeThreadRecord(std::atomic<Record*>& list) {
  for (Record* r = list.load(std::memory_order_acquire); r != nullptr; r = r->next) {
    bool taken = false;
    if (!r->taken.load(std::memory_order_relaxed) && r->taken.compare_exchange_strong(taken, true)) return r;
  }
  Record* fresh = new Record;
  Record* head = list.load(std::memory_order_relaxed);
  do {
    fresh->next = head;
  } while (!list.compare_exchange_weak(head, fresh, std::memory_order_release, std::memory_order_relaxed));
  return fresh;
}

}  // namespace lomasql
